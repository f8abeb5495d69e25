// demobuilder: makes the demo game's main container from the project in
// demo/.
//
//   demobuilder [--leave-undrawn] <demo.qpf> <out.qor>
//
// It loads the XML project, draws the pictures the project names (each
// picture of the demo is drawn here by code: no picture file lives in the
// repository), packs them into a main container, rewrites the project's
// picture paths to the pseudo paths of their entries, and packs the project
// as the container's last entry (compressed and enciphered), all with the
// default main-container key. The drawn pictures and the project as it was
// read stay beside the container in <out>-project/: the unpacked demo.
//
// Every picture field of every record is packed: a sprite field or a sprite
// list of any table. So are the demo's sounds (tones the builder writes as
// WAV files, the cellar's music as MP3) named by path fields: the loading
// music, the scenes' music, the lamplighter's steps and the start action's
// chime, and the intro movie (pictures and a tone encoded with libavcodec).
// A picture the builder has no recipe for is an error; with --leave-undrawn
// it is left out of the container under its path (the player then reports
// it missing), which the player's tests use.
//
// The two paths are taken as bytes. The libraries read file names as UTF-8,
// so a path that is not UTF-8 (a checkout in such a folder) reaches them
// through its folder, opened here: "/proc/self/fd/<fd>/<file name>" names
// that very folder in UTF-8 whatever its own name, and stays valid when the
// working directory changes. So does a relative path while the working
// directory's name is not UTF-8, since the libraries would make it absolute
// through the working directory. The file name itself must be UTF-8.
// Messages name the paths as they were given, bytes that are not UTF-8 as
// \xNN.
#include "baselib/charholder.h"
#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "baselib/membuf.h"
#include "baselib/utils.h"
#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "datastruct/table.h"
#include "datastruct/tableids.h"
#include "datastruct/typegrp.h"
#include "graphicslib/picture_mem.h"
#include "graphicslib/picture_png.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include "skinnedModelWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct TRgb
{
    unsigned char r, g, b;
    unsigned char a = 255; // 0: a transparent pixel
};

const TRgb kClear{0, 0, 0, 0};

// The demo's colours; the player's end-to-end test looks for them.
const TRgb kNavy{32, 48, 96};
const TRgb kFrame{200, 190, 150};
const TRgb kAmber{232, 160, 40};
// The first scene: a dusky wall over a wooden floor, a window lit by the
// scene's enter action, a flickering lantern hanging in front of the window,
// a crate, the doormat the lamplighter starts on, and the lamplighter.
const TRgb kWall{64, 56, 88};
const TRgb kFloor{96, 72, 48};
const TRgb kWindow{160, 200, 240};
const TRgb kFlame{240, 192, 64};
const TRgb kFlicker{224, 112, 32};
const TRgb kCrate{140, 90, 43};
const TRgb kDoormat{150, 40, 40};
const TRgb kCoat{60, 140, 80};
const TRgb kBars{40, 36, 48};
const TRgb kSeam{90, 56, 26};
// The barrel standing in the way on the floor, and its hoops.
const TRgb kBarrel{112, 64, 32};
const TRgb kHoop{72, 72, 80};
// The lamplighter besides his coat: face, hair, eyes, open mouth, trousers
// and boots, and the shade between his legs.
const TRgb kSkin{232, 190, 150};
const TRgb kHair{80, 50, 30};
const TRgb kEye{20, 20, 20};
const TRgb kMouth{160, 32, 32};
const TRgb kTrousers{40, 40, 72};
const TRgb kBoots{24, 20, 16};
const TRgb kShade{36, 92, 52};
// The guide, who stands by the crate: a violet coat.
const TRgb kGuideCoat{120, 60, 140};
const TRgb kGuideShade{80, 40, 96};
// The cursors: the pointer's arrow (shown over nothing to use) and hand
// (over an object), and the "Use" command's pair.
const TRgb kArrow{248, 248, 248};
const TRgb kHand{255, 204, 160};
const TRgb kUseArrow{200, 60, 200};
const TRgb kUseHand{230, 130, 230};
const TRgb kOutline{16, 16, 16};
// The marker bars in the room's top rows, one every 128 pixels, that show
// how far the view has scrolled.
const TRgb kMarker{240, 230, 120};
// The verb bar at the bottom of the window and its lighter top edge.
const TRgb kBarWood{56, 40, 32};
const TRgb kBarEdge{120, 96, 72};
// The second scene, the cellar: a greenish wall over a dark floor, and a
// shelf.
const TRgb kCellarWall{40, 72, 64};
const TRgb kCellarFloor{70, 60, 56};
const TRgb kShelf{150, 110, 60};
// The candle on the crate (the item the lamplighter takes), the door to the
// cellar on the room's back wall and the cellar's stairs up to it.
const TRgb kCandle{230, 110, 170};
const TRgb kDoor{130, 84, 50};
const TRgb kDoorFrame{60, 40, 28};
const TRgb kDoorKnob{220, 190, 90};
const TRgb kStairs{110, 100, 90};
const TRgb kStairEdge{70, 62, 56};
// The savegame menu: its ground, the frames round its three savegame
// areas, and the ink of the savegames' names.
const TRgb kMenuGround{30, 38, 60};
const TRgb kMenuFrame{120, 130, 170};
const TRgb kSavegameInk{140, 220, 250};
// The verb bar's command buttons: inactive and active (lit) fills and
// labels; the place holders' inside, the scroll arrows and the action text.
const TRgb kVerb{88, 70, 52};
const TRgb kVerbLit{208, 168, 88};
const TRgb kLabel{236, 224, 188};
const TRgb kLabelDark{40, 28, 20};
const TRgb kSlot{36, 26, 20};
const TRgb kScrollArrow{232, 200, 120};
const TRgb kActionInk{250, 236, 170};
constexpr int kVerbWidth = 76;
constexpr int kVerbHeight = 26;
// The texts: the speech of the lamplighter and of the guide, and the
// dialog box's lines (the one under the mouse, and the others) over the
// box's ground, with its frame and scroll arrows (usable, and not).
const TRgb kLamplighterInk{176, 240, 176};
const TRgb kGuideInk{240, 176, 232};
const TRgb kDialogInk{255, 214, 90};
const TRgb kDialogDimInk{150, 160, 190};
const TRgb kDialogGround{24, 28, 52};
const TRgb kDialogArrow{200, 200, 230};
const TRgb kDialogArrowOff{60, 64, 96};
// The font sheets the builder draws, each in the demo font in its ink.
struct TFontLook
{
    const char* file;
    TRgb ink;
};
const TFontLook kFonts[] = {{"action", kActionInk},
                            {"lamplighter", kLamplighterInk},
                            {"guide", kGuideInk},
                            {"dialog", kDialogInk},
                            {"dialog-dim", kDialogDimInk},
                            {"savegame", kSavegameInk}};
// The lamplighter's five items, each drawn in a colour of its own.
struct TItemLook
{
    const char* file;
    TRgb colour;
};
const TItemLook kItems[] = {{"oilcan", {200, 170, 40}},
                            {"matches", {210, 70, 50}},
                            {"wick", {236, 236, 214}},
                            {"key", {120, 150, 200}},
                            {"map", {96, 176, 112}},
                            {"candle", kCandle}};
// Where the room's floor begins; the room's size (wider than the window:
// the view scrolls after the lamplighter).
constexpr int kFloorTop = 250;
constexpr int kRoomWidth = 1280;
constexpr int kRoomHeight = 400;

using TPainter = std::function<TRgb(int x, int y)>;

struct TPictureRecipe
{
    int width;
    int height;
    TPainter paint;
};

using TRecipes = std::map<wxString, TPictureRecipe>;

TPainter Plain(TRgb colour)
{
    return [colour](int, int) { return colour; };
}

// The demo's bitmap font: every glyph 7 bits high and 1 to 5 wide, drawn
// at a scale of 2 (a bit is 2 x 2 pixels). Lower-case letters are drawn as
// the capitals. The font sheets, the button labels and the fonts' letter
// rectangles in the project all come from these patterns.
struct TGlyph
{
    char letter;
    const char* rows[7]; // '#': a set bit
};
const TGlyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'.', {".", ".", ".", ".", ".", ".", "#"}},
    {',', {"..", "..", "..", "..", "..", ".#", "#."}},
    {'!', {"#", "#", "#", "#", "#", ".", "#"}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'\'', {"#", "#", ".", ".", ".", ".", "."}},
    {':', {".", ".", "#", ".", ".", "#", "."}},
    {'-', {"....", "....", "....", "####", "....", "....", "...."}},
    {'(', {".#", "#.", "#.", "#.", "#.", "#.", ".#"}},
    {')', {"#.", ".#", ".#", ".#", ".#", ".#", "#."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
};
constexpr int kGlyphScale = 2;
constexpr int kGlyphRows = 7;
// A glyph's rectangle is a row taller than its bits (the space below the
// line); one blank bit column between glyphs, a space 3 bits wide.
constexpr int kFontHeight = (kGlyphRows + 1) * kGlyphScale;
constexpr int kFontLetterSpacing = kGlyphScale;
constexpr int kFontSpaceWidth = 3 * kGlyphScale;

const TGlyph* FindGlyph(wxUniChar c)
{
    const wxUniChar upper = c >= 'a' && c <= 'z' ? wxUniChar(c - 'a' + 'A') : c;
    for (const TGlyph& glyph : kGlyphs)
        if (upper == static_cast<wxUniChar>(glyph.letter))
            return &glyph;
    return nullptr;
}

int GlyphWidth(const TGlyph& glyph)
{
    return static_cast<int>(std::strlen(glyph.rows[0])) * kGlyphScale;
}

bool GlyphBit(const TGlyph& glyph, int x, int y)
{
    const int column = x / kGlyphScale;
    const int row = y / kGlyphScale;
    return x >= 0 && y >= 0 && row < kGlyphRows && column < static_cast<int>(std::strlen(glyph.rows[0])) &&
           glyph.rows[row][column] == '#';
}

// A font sheet: the glyphs side by side in kGlyphs order, each followed by
// a blank column, on a transparent ground.
struct TFontSheet
{
    wxString alphabet;            // upper case, digits and signs, then lower case
    std::vector<wxRect> letters;  // one per character of the alphabet
    std::vector<int> glyphAt;     // the glyph column each x of the sheet belongs to, -1: none
    int width = 0;
};

const TFontSheet& FontSheet()
{
    static const TFontSheet sheet = [] {
        TFontSheet made;
        std::map<char, wxRect> placed;
        for (const TGlyph& glyph : kGlyphs)
        {
            const int width = GlyphWidth(glyph);
            placed[glyph.letter] = wxRect(made.width, 0, width, kFontHeight);
            made.alphabet += glyph.letter;
            made.letters.push_back(placed[glyph.letter]);
            made.width += width + kGlyphScale;
        }
        for (char c = 'a'; c <= 'z'; ++c)
        {
            made.alphabet += c;
            made.letters.push_back(placed[static_cast<char>(c - 'a' + 'A')]);
        }
        return made;
    }();
    return sheet;
}

TPainter FontSheetPainter(TRgb ink)
{
    return [ink](int x, int y) {
        for (const TGlyph& glyph : kGlyphs)
        {
            const wxRect& r = FontSheet().letters[static_cast<size_t>(&glyph - kGlyphs)];
            if (x >= r.x && x < r.x + r.width)
                return GlyphBit(glyph, x - r.x, y) ? ink : kClear;
        }
        return kClear;
    };
}

// The width of a text printed in the font (letter spacing between glyphs).
int TextWidth(const wxString& text)
{
    int width = 0;
    for (size_t i = 0; i < text.length(); ++i)
    {
        const TGlyph* glyph = FindGlyph(text[i]);
        width += (i > 0 ? kFontLetterSpacing : 0) + (glyph ? GlyphWidth(*glyph) : kFontSpaceWidth);
    }
    return width;
}

// The text's bit at (x, y), its first glyph's top left at (0, 0).
bool TextBit(const wxString& text, int x, int y)
{
    int left = 0;
    for (size_t i = 0; i < text.length() && left <= x; ++i)
    {
        const TGlyph* glyph = FindGlyph(text[i]);
        const int width = glyph ? GlyphWidth(*glyph) : kFontSpaceWidth;
        if (glyph && x < left + width)
            return GlyphBit(*glyph, x - left, y);
        left += width + kFontLetterSpacing;
    }
    return false;
}

// The loading screen's pictures.
void AddLoadingRecipes(TRecipes& recipes)
{
    // The loading background: navy with a thin light frame 8 pixels in.
    recipes.insert({"pictures/loading.png",
                    {640, 480, [](int x, int y) {
                         const bool frame = (x >= 8 && x < 632 && (y == 8 || y == 9 || y == 470 || y == 471)) ||
                                            (y >= 8 && y < 472 && (x == 8 || x == 9 || x == 630 || x == 631));
                         return frame ? kFrame : kNavy;
                     }}});
    // The cover bar that the loading uncovers.
    recipes.insert({"pictures/loadingcover.png", {400, 24, Plain(kAmber)}});
}

// The first scene's pictures: the background and its objects.
void AddFirstSceneRecipes(TRecipes& recipes)
{
    // Marker k (x 128k .. 128k + 7) is 4 (k + 1) rows tall, so a picture of
    // the view tells which one it shows.
    recipes.insert({"pictures/room.png", {kRoomWidth, kRoomHeight, [](int x, int y) {
                                              if (x % 128 < 8 && y < 4 * (x / 128 + 1))
                                                  return kMarker;
                                              return y < kFloorTop ? kWall : kFloor;
                                          }}});
    // Four panes between a cross of dark bars (x 48..51, y 38..41).
    recipes.insert({"pictures/window.png", {100, 80, [](int x, int y) {
                                                const bool bar = (x >= 48 && x < 52) || (y >= 38 && y < 42);
                                                return bar ? kBars : kWindow;
                                            }}});
    // The flame under a dark cap (the top 8 rows).
    const auto lantern = [](TRgb flame) {
        return [flame](int, int y) { return y < 8 ? kBars : flame; };
    };
    recipes.insert({"pictures/lantern1.png", {40, 60, lantern(kFlame)}});
    recipes.insert({"pictures/lantern2.png", {40, 60, lantern(kFlicker)}});
    // Planks: a dark seam every 30 rows (rows 29, 59, 89).
    recipes.insert({"pictures/crate.png", {120, 90, [](int, int y) { return y % 30 == 29 ? kSeam : kCrate; }}});
    recipes.insert({"pictures/doormat.png", {80, 16, Plain(kDoormat)}});
    // Two dark hoops (rows 10..13 and 56..59) round the staves.
    recipes.insert({"pictures/barrel.png", {60, 70, [](int, int y) {
                                                const bool hoop = (y >= 10 && y < 14) || (y >= 56 && y < 60);
                                                return hoop ? kHoop : kBarrel;
                                            }}});
}

// The cellar's pictures: its background, 640 x 400 (the wall above y 250),
// and the shelf, 160 x 60 with a dark board edge every 20 rows.
void AddCellarRecipes(TRecipes& recipes)
{
    recipes.insert(
        {"pictures/cellar.png", {640, 400, [](int, int y) { return y < kFloorTop ? kCellarWall : kCellarFloor; }}});
    recipes.insert({"pictures/shelf.png", {160, 60, [](int, int y) { return y % 20 == 19 ? kSeam : kShelf; }}});
    // The stairs up to the lantern room, 80 x 200: a dark edge every 25 rows.
    recipes.insert({"pictures/stairs.png", {80, 200, [](int, int y) { return y % 25 < 3 ? kStairEdge : kStairs; }}});
}

// The pictures the adventure adds to the lantern room: the candle standing
// on the crate, 12 x 36 (its flame in the top 8 rows), and the cellar door
// on the back wall, 60 x 110, in a 3-pixel frame with a knob.
void AddAdventureRecipes(TRecipes& recipes)
{
    recipes.insert({"pictures/candle.png", {12, 36, [](int, int y) { return y < 8 ? kFlame : kCandle; }}});
    recipes.insert({"pictures/door.png", {60, 110, [](int x, int y) {
                        if (x < 3 || y < 3 || x >= 57)
                            return kDoorFrame;
                        return x >= 46 && x < 52 && y >= 56 && y < 62 ? kDoorKnob : kDoor;
                    }}});
}

// A painter of a framed box (a 1-pixel kBarEdge frame round `fill`) with a
// label printed in the demo's font, centred.
TPainter LabelledBox(int width, int height, TRgb fill, TRgb ink, const wxString& label)
{
    const int left = (width - TextWidth(label)) / 2;
    const int top = (height - kGlyphRows * kGlyphScale) / 2;
    return [=](int x, int y) {
        if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
            return kBarEdge;
        return TextBit(label, x - left, y - top) ? ink : fill;
    };
}

// The verb bar: its background, 640 x 80, with a lighter top edge (rows
// 0..1); each command's button, 76 x 26, inactive (dark, light label) and
// active (lit, dark label); the item place holder's frame, 52 x 52; the
// scroll buttons, 28 x 24, with an arrow up or down; the items, 32 x 32, each
// its own colour inside a dark outline; and the action text's font sheet.
void AddInterfaceRecipes(TRecipes& recipes)
{
    recipes.insert({"pictures/verbbar.png", {640, 80, [](int, int y) { return y < 2 ? kBarEdge : kBarWood; }}});
    for (const char* verb : {"Walk", "Look", "Use", "Take", "Light", "Talk"})
    {
        const wxString name = wxString(verb).Lower();
        const wxString label = wxString(verb).Upper();
        recipes.insert({"pictures/verb-" + name + ".png",
                        {kVerbWidth, kVerbHeight, LabelledBox(kVerbWidth, kVerbHeight, kVerb, kLabel, label)}});
        recipes.insert({"pictures/verb-" + name + "-lit.png",
                        {kVerbWidth, kVerbHeight, LabelledBox(kVerbWidth, kVerbHeight, kVerbLit, kLabelDark, label)}});
    }
    recipes.insert({"pictures/slot.png", {52, 52, [](int x, int y) {
                        const bool frame = x < 2 || y < 2 || x >= 50 || y >= 50;
                        return frame ? kBarEdge : kSlot;
                    }}});
    const auto arrow = [](bool up) {
        return [up](int x, int y) {
            const int row = up ? y - 5 : 18 - y; // 0 at the tip
            const bool ink = row >= 0 && row < 14 && 4 * std::abs(x - 14) <= 3 * row;
            return ink ? kScrollArrow : kVerb;
        };
    };
    recipes.insert({"pictures/scroll-up.png", {28, 24, arrow(true)}});
    recipes.insert({"pictures/scroll-down.png", {28, 24, arrow(false)}});
    for (const TItemLook& item : kItems)
    {
        const TRgb fill = item.colour;
        recipes.insert({wxString("pictures/item-") + item.file + ".png", {32, 32, [fill](int x, int y) {
                            const bool edge = x < 2 || y < 2 || x >= 30 || y >= 30;
                            return edge ? kOutline : fill;
                        }}});
    }
}

// The savegame menu, 640 x 400: its ground with a 2-pixel frame round each
// of its three savegame areas (200 x 80, x 220 to 419, from y 30, 140 and
// 250), and its buttons, 120 x 40, labelled SAVE, LOAD and BACK.
void AddMenuRecipes(TRecipes& recipes)
{
    recipes.insert({"pictures/menu.png", {640, 400, [](int x, int y) {
                        const bool across = x >= 218 && x < 422;
                        for (const int top : {30, 140, 250})
                        {
                            const bool rows = y >= top - 2 && y < top + 82;
                            const bool inside = x >= 220 && x < 420 && y >= top && y < top + 80;
                            if (across && rows && !inside)
                                return kMenuFrame;
                        }
                        return kMenuGround;
                    }}});
    for (const char* label : {"Save", "Load", "Back"})
        recipes.insert({"pictures/menu-" + wxString(label).Lower() + ".png",
                        {120, 40, LabelledBox(120, 40, kVerb, kLabel, wxString(label).Upper())}});
}

// The dialog box: its ground over the window's bottom 80 rows (640 x 80,
// a (120, 96, 72) top edge of 2 rows), the scroll arrows (20 x 16, up and
// down, usable and not), and every font sheet.
void AddDialogRecipes(TRecipes& recipes)
{
    recipes.insert({"pictures/dialog.png", {640, 80, [](int, int y) { return y < 2 ? kBarEdge : kDialogGround; }}});
    const auto arrow = [](bool up, TRgb ink) {
        return [up, ink](int x, int y) {
            const int row = up ? y - 2 : 13 - y; // 0 at the tip
            return row >= 0 && row < 12 && std::abs(2 * x - 19) <= 2 * row ? ink : kDialogGround;
        };
    };
    recipes.insert({"pictures/dialog-up.png", {20, 16, arrow(true, kDialogArrow)}});
    recipes.insert({"pictures/dialog-up-off.png", {20, 16, arrow(true, kDialogArrowOff)}});
    recipes.insert({"pictures/dialog-down.png", {20, 16, arrow(false, kDialogArrow)}});
    recipes.insert({"pictures/dialog-down-off.png", {20, 16, arrow(false, kDialogArrowOff)}});
    for (const TFontLook& font : kFonts)
        recipes.insert({wxString("pictures/font-") + font.file + ".png",
                         {FontSheet().width, kFontHeight, FontSheetPainter(font.ink)}});
}

// A figure's pictures (the lamplighter's, and the guide's in a coat of
// another colour), `pictures/<who>-<front/back/left/right>-<stand/step/talk>.png`,
// 40 x 100, drawn with his feet at the character's position: for each direction he faces (front, back, left,
// right) standing, in his step (legs apart) and talking (mouth open). The
// head (rows 0..19) shows the direction: both eyes from the front, one eye
// on the side he faces, only hair from the back; the coat fills rows 20..79
// and the legs rows 80..99.
void AddFigureRecipes(TRecipes& recipes, const char* who, TRgb coat, TRgb shade)
{
    enum TPose
    {
        eStand,
        eStep,
        eTalk
    };
    struct TFacing
    {
        const char* name;
        int eyeLeft, eyeRight; // the eyes' left columns, -1: none
        int mouth;             // the open mouth's left column, -1: none
    };
    const TFacing facings[] = {{"front", 12, 24, 16}, {"back", -1, -1, -1}, {"left", 6, -1, 4}, {"right", 30, -1, 30}};
    const struct
    {
        TPose pose;
        const char* name;
    } poses[] = {{eStand, "stand"}, {eStep, "step"}, {eTalk, "talk"}};
    for (const TFacing& facing : facings)
    {
        for (const auto& pose : poses)
        {
            const TFacing f = facing;
            const TPose p = pose.pose;
            const TPainter paint = [f, p, coat, shade](int x, int y) {
                const auto within = [x](int left, int width) { return left >= 0 && x >= left && x < left + width; };
                if (y < 20)
                {
                    if (y < 6 || f.eyeLeft < 0)
                        return kHair;
                    if (y >= 9 && y < 12 && (within(f.eyeLeft, 4) || within(f.eyeRight, 4)))
                        return kEye;
                    if (p == eTalk && y >= 14 && y < 17 && within(f.mouth, 6))
                        return kMouth;
                    return kSkin;
                }
                if (y < 80)
                    return coat;
                if (y >= 96)
                    return kBoots;
                // Between the legs: a thin gap standing, a wedge in the step.
                const int gap = p == eStep ? (y - 80) / 2 + 2 : 1;
                return x >= 20 - gap && x < 20 + gap ? shade : kTrousers;
            };
            recipes.insert({wxString::Format("pictures/%s-%s-%s.png", who, facing.name, pose.name),
                            {40, 100, paint}});
        }
    }
}

// The cursors' pictures, their hot spot at the top left corner: an arrow of
// 12 x 18 (a triangle's lower edge cut off) and a hand of 16 x 18, each with
// a dark outline.
void AddCursorRecipes(TRecipes& recipes)
{
    const auto arrow = [](TRgb fill) {
        return [fill](int x, int y) {
            if (x == 0 || y == 17 || x == 11 || 2 * x == y + 6)
                return kOutline;
            return 2 * x < y + 6 ? fill : kOutline;
        };
    };
    const auto hand = [](TRgb fill) {
        return [fill](int x, int y) { return x == 0 || y == 0 || x == 15 || y == 17 ? kOutline : fill; };
    };
    recipes.insert({"pictures/arrow.png", {12, 18, arrow(kArrow)}});
    recipes.insert({"pictures/hand.png", {16, 18, hand(kHand)}});
    recipes.insert({"pictures/usearrow.png", {12, 18, arrow(kUseArrow)}});
    recipes.insert({"pictures/usehand.png", {16, 18, hand(kUseHand)}});
}

// Every picture the demo's project may name, by its path there.
const TRecipes& Recipes()
{
    static const TRecipes recipes = [] {
        TRecipes all;
        AddLoadingRecipes(all);
        AddFirstSceneRecipes(all);
        AddCellarRecipes(all);
        AddAdventureRecipes(all);
        AddMenuRecipes(all);
        AddFigureRecipes(all, "lamplighter", kCoat, kShade);
        AddFigureRecipes(all, "guide", kGuideCoat, kGuideShade);
        AddDialogRecipes(all);
        AddInterfaceRecipes(all);
        AddCursorRecipes(all);
        return all;
    }();
    return recipes;
}

// Writes the recipe's picture as a PNG; with an alpha channel when a pixel
// of it is transparent.
bool DrawPicture(const TPictureRecipe& recipe, const wxFileName& path)
{
    std::vector<TRgb> pixels;
    pixels.reserve(static_cast<size_t>(recipe.width) * recipe.height);
    bool alpha = false;
    for (int y = 0; y < recipe.height; ++y)
    {
        for (int x = 0; x < recipe.width; ++x)
        {
            pixels.push_back(recipe.paint(x, y));
            alpha = alpha || pixels.back().a != 255;
        }
    }
    const int bytes = alpha ? 4 : 3;
    TPictureMEM picture;
    picture.SetMemoryData(new char[static_cast<size_t>(recipe.width) * recipe.height * bytes], recipe.width,
                          recipe.height, alpha, true, false);
    const TRgb* c = pixels.data();
    for (int y = 0; y < recipe.height; ++y)
    {
        char* p = picture.GetLine(y);
        for (int x = 0; x < recipe.width; ++x, ++c)
            p = picture.InsertPixel(p, c->r, c->g, c->b, c->a);
    }
    TPicturePNG writer;
    return wxFileName::Mkdir(path.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL) &&
           writer.Write(path, picture, recipe.width, recipe.height, picture.GetBytesPerPixel(), alpha);
}

// The demo's sounds: sine tones, mono 16-bit PCM at 22050 Hz in WAV files
// (written through libavformat's WAV muxer), each a whole number of periods
// long so that a looping sound joins without a click; a recipe of a ".mp3"
// path is encoded by LAME instead.
struct TSoundRecipe
{
    double hz;
    int periods;
};

const std::map<wxString, TSoundRecipe>& SoundRecipes()
{
    static const std::map<wxString, TSoundRecipe> recipes = {
        // The loading screen's music: 330 Hz for 3 s.
        {"sounds/loading.wav", {330.0, 990}},
        // The lantern room's music: 220 Hz for 20 s, looped by the scene.
        {"sounds/room.wav", {220.0, 4400}},
        // The lamplighter's steps while he walks: 440 Hz for 0.5 s, looped.
        {"sounds/steps.wav", {440.0, 220}},
        // The chime the start action plays once (PLAY_SOUND): 880 Hz for 0.3 s.
        {"sounds/chime.wav", {880.0, 264}},
        // The cellar's music, as MP3: 550 Hz for 20 s.
        {"sounds/cellar.mp3", {550.0, 11000}},
    };
    return recipes;
}

bool WriteEncoded(const wxFileName& path, double hz, double seconds, int rate, bool pictures);

bool WriteSound(const TSoundRecipe& recipe, const wxFileName& path)
{
    constexpr int kRate = 22050;
    if (path.GetExt() != "wav")
        return WriteEncoded(path, recipe.hz, recipe.periods / recipe.hz, kRate, false);
    const int frames = static_cast<int>(std::lround(recipe.periods * kRate / recipe.hz));
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * recipe.hz * i / kRate)));

    if (!wxFileName::Mkdir(path.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return false;
    const std::string file = path.GetFullPath().utf8_string();
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "wav", file.c_str()) < 0 || !format)
        return false;
    AVStream* stream = avformat_new_stream(format, nullptr);
    bool ok = stream != nullptr;
    if (ok)
    {
        stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        stream->codecpar->sample_rate = kRate;
        stream->codecpar->bits_per_coded_sample = 16;
        av_channel_layout_default(&stream->codecpar->ch_layout, 1);
        stream->time_base = AVRational{1, kRate};
        ok = avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE) >= 0;
    }
    ok = ok && avformat_write_header(format, nullptr) >= 0;
    AVPacket* packet = ok ? av_packet_alloc() : nullptr;
    ok = ok && packet && av_new_packet(packet, frames * 2) >= 0;
    if (ok)
    {
        std::memcpy(packet->data, samples.data(), static_cast<size_t>(frames) * 2);
        packet->stream_index = stream->index;
        packet->pts = packet->dts = 0;
        packet->duration = frames;
        ok = av_write_frame(format, packet) >= 0 && av_write_trailer(format) >= 0;
    }
    av_packet_free(&packet);
    if (format->pb)
        avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}

// The intro movie the game plays before its start action: a night-blue
// picture in which a bar of lantern light grows from the left, from one
// 16-pixel column to the whole width, with a 660 Hz tone; 2 s at 25 pictures
// a second in 640 x 480 (the game's resolution). Matroska with MPEG-4 Part 2
// pictures and MP2 sound.
const TRgb kIntroNight{16, 24, 48};
const TRgb kIntroLight{240, 192, 64};
constexpr double kIntroHz = 660.0;
constexpr double kIntroSeconds = 2.0;
constexpr int kIntroRate = 44100;
constexpr int kIntroFps = 25;
constexpr int kIntroWidth = 640;
constexpr int kIntroHeight = 480;
// The bar: rows 224 to 255, from x 32 to the picture's growing end.
constexpr int kIntroBarTop = 224, kIntroBarBottom = 256, kIntroBarLeft = 32;

TRgb IntroPixel(int picture, int pictures, int x, int y)
{
    const int end = kIntroBarLeft + 16 * (1 + (kIntroWidth - 2 * kIntroBarLeft - 16) / 16 * picture / (pictures - 1));
    return y >= kIntroBarTop && y < kIntroBarBottom && x >= kIntroBarLeft && x < end ? kIntroLight : kIntroNight;
}

const char* const kIntroPath = "videos/intro.mkv";

bool WriteIntro(const wxFileName& path)
{
    return WriteEncoded(path, kIntroHz, kIntroSeconds, kIntroRate, true);
}

struct TEncoder
{
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
};

// Sends `frame` (null: the end) to the encoder and writes what comes out.
bool EncodeFrame(AVFormatContext* format, const TEncoder& encoder, AVFrame* frame, AVPacket* packet)
{
    if (avcodec_send_frame(encoder.codec, frame) < 0)
        return false;
    for (;;)
    {
        const int result = avcodec_receive_packet(encoder.codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        av_packet_rescale_ts(packet, encoder.codec->time_base, encoder.stream->time_base);
        packet->stream_index = encoder.stream->index;
        if (av_interleaved_write_frame(format, packet) < 0)
            return false;
    }
}

// Opens an encoder of `id` for a new stream of the output.
bool OpenEncoder(AVFormatContext* format, AVCodecID id, TEncoder& encoder,
                 const std::function<void(AVCodecContext&, const AVCodec&)>& setUp)
{
    const AVCodec* codec = avcodec_find_encoder(id);
    encoder.codec = codec ? avcodec_alloc_context3(codec) : nullptr;
    encoder.stream = encoder.codec ? avformat_new_stream(format, nullptr) : nullptr;
    if (!encoder.stream)
        return false;
    setUp(*encoder.codec, *codec);
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder.codec, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(encoder.stream->codecpar, encoder.codec) < 0)
        return false;
    encoder.stream->time_base = encoder.codec->time_base;
    return true;
}

// Writes a mono sine tone of `hz` for `seconds`, encoded in the format the
// file's extension names (MP3 through LAME, or, with `pictures`, the intro
// movie), with the intro's pictures when asked.
bool WriteEncoded(const wxFileName& path, double hz, double seconds, int rate, bool pictures)
{
    if (!wxFileName::Mkdir(path.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return false;
    const std::string file = path.GetFullPath().utf8_string();
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, nullptr, file.c_str()) < 0 || !format)
        return false;
    TEncoder video, audio;
    bool ok = true;
    if (pictures)
        ok = OpenEncoder(format, AV_CODEC_ID_MPEG4, video, [](AVCodecContext& c, const AVCodec&) {
            c.width = kIntroWidth;
            c.height = kIntroHeight;
            c.pix_fmt = AV_PIX_FMT_YUV420P;
            c.time_base = AVRational{1, kIntroFps};
            c.framerate = AVRational{kIntroFps, 1};
            c.gop_size = kIntroFps;
            c.max_b_frames = 0;
            // A fixed fine quantiser: flat colours come out nearly as drawn.
            c.flags |= AV_CODEC_FLAG_QSCALE;
            c.global_quality = FF_QP2LAMBDA * 2;
        });
    ok = ok && OpenEncoder(format, pictures ? AV_CODEC_ID_MP2 : AV_CODEC_ID_MP3, audio,
                           [rate](AVCodecContext& c, const AVCodec& codec) {
                               c.sample_rate = rate;
                               c.sample_fmt = codec.sample_fmts ? codec.sample_fmts[0] : AV_SAMPLE_FMT_S16;
                               av_channel_layout_default(&c.ch_layout, 1);
                               c.bit_rate = 64000;
                               c.time_base = AVRational{1, rate};
                           });
    ok = ok && avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(format, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ok = ok && packet && frame;

    const long samples = std::lround(seconds * rate);
    const int pictureCount = static_cast<int>(std::lround(seconds * kIntroFps));
    long sample = 0;
    const auto encodeSoundUntil = [&](long until) {
        if (!ok)
            return;
        const int block = audio.codec->frame_size > 0 ? audio.codec->frame_size : 1024;
        for (; ok && sample < until; sample += block)
        {
            av_frame_unref(frame);
            frame->format = audio.codec->sample_fmt;
            frame->nb_samples = block;
            frame->sample_rate = rate;
            ok = av_channel_layout_copy(&frame->ch_layout, &audio.codec->ch_layout) >= 0 &&
                 av_frame_get_buffer(frame, 0) >= 0;
            // Mono: the planar and the packed forms are the same.
            for (int i = 0; ok && i < block; ++i)
            {
                const double t = static_cast<double>(sample + i) / rate;
                const double value = sample + i < samples ? 0.37 * std::sin(2.0 * M_PI * hz * t) : 0.0;
                switch (audio.codec->sample_fmt)
                {
                case AV_SAMPLE_FMT_S16:
                case AV_SAMPLE_FMT_S16P:
                    reinterpret_cast<int16_t*>(frame->data[0])[i] = static_cast<int16_t>(std::lround(value * 32767));
                    break;
                case AV_SAMPLE_FMT_S32:
                case AV_SAMPLE_FMT_S32P:
                    reinterpret_cast<int32_t*>(frame->data[0])[i] =
                        static_cast<int32_t>(std::lround(value * 2147483647.0));
                    break;
                case AV_SAMPLE_FMT_FLT:
                case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(frame->data[0])[i] = static_cast<float>(value); break;
                default: ok = false;
                }
            }
            frame->pts = sample;
            ok = ok && EncodeFrame(format, audio, frame, packet);
        }
    };
    for (int picture = 0; ok && picture < (pictures ? pictureCount : 0); ++picture)
    {
        av_frame_unref(frame);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kIntroWidth;
        frame->height = kIntroHeight;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        // BT.601 studio range, the chroma of each 2 x 2 block from its top left.
        for (int y = 0; ok && y < kIntroHeight; ++y)
            for (int x = 0; x < kIntroWidth; ++x)
            {
                const TRgb c = IntroPixel(picture, pictureCount, x, y);
                frame->data[0][y * frame->linesize[0] + x] =
                    static_cast<uint8_t>(16 + (66 * c.r + 129 * c.g + 25 * c.b + 128) / 256);
                if (x % 2 == 0 && y % 2 == 0)
                {
                    frame->data[1][y / 2 * frame->linesize[1] + x / 2] =
                        static_cast<uint8_t>(128 + (-38 * c.r - 74 * c.g + 112 * c.b + 128) / 256);
                    frame->data[2][y / 2 * frame->linesize[2] + x / 2] =
                        static_cast<uint8_t>(128 + (112 * c.r - 94 * c.g - 18 * c.b + 128) / 256);
                }
            }
        frame->pts = picture;
        ok = ok && EncodeFrame(format, video, frame, packet);
        encodeSoundUntil(static_cast<long>(picture + 1) * rate / kIntroFps);
    }
    encodeSoundUntil(samples);
    ok = ok && (!pictures || EncodeFrame(format, video, nullptr, packet)) && EncodeFrame(format, audio, nullptr, packet) &&
         av_write_trailer(format) >= 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video.codec);
    avcodec_free_context(&audio.codec);
    if (format->pb)
        avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}

// The demo's 3D model: the automaton, the model writer's figure of three
// stacked boxes in teal with a lighter head, written as glTF text.
bool WriteAutomaton(const wxFileName& path)
{
    TSkinnedModelOptions options;
    const float colours[3][3] = {{0.10f, 0.70f, 0.65f}, {0.10f, 0.70f, 0.65f}, {0.30f, 0.90f, 0.85f}};
    std::copy(&colours[0][0], &colours[0][0] + 9, &options.colours[0][0]);
    return wxFileName::Mkdir(path.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL) && WriteSkinnedModel(path, options);
}

// A path argument: the path the libraries are handed, and how messages name
// it. A path that is UTF-8 (and absolute, or relative to a working directory
// whose name is UTF-8) is handed on as it is. Any other is handed on as
// "/proc/self/fd/<fd>/<file name>" over its folder, opened here and held
// open while the argument lives. The output's folder may be missing: it is
// then made (with those above it that are missing) and opened only by
// MakeFolder, once the project has loaded, as the libraries make the
// folders of a path they are handed only when they write there. A run that
// fails before then leaves no folder behind, whatever the path's bytes.
class TPathArgument
{
public:
    TPathArgument() = default;
    TPathArgument(const TPathArgument&) = delete;
    TPathArgument& operator=(const TPathArgument&) = delete;
    ~TPathArgument()
    {
        if (m_folder >= 0)
            close(m_folder);
    }

    // False, with the reason in `error`, when the path cannot be handed on.
    // With `output`, a folder to be opened that is missing is left to
    // MakeFolder.
    bool Take(const std::string& given, bool output, std::string& error)
    {
        m_given = given;
        if (IsUtf8Text(given.data(), given.size()) && (given.compare(0, 1, "/") == 0 || WorkingDirectoryIsUtf8()))
        {
            m_path = TextFromUtf8(given);
            return true;
        }
        const size_t slash = given.rfind('/');
        const std::string folder =
            slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : given.substr(0, slash);
        const std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
        if (!IsUtf8Text(name.data(), name.size()))
        {
            error = "the file name of '" + ShownAsUtf8(given.c_str()) +
                    "' is not UTF-8 (only its folder's may be other bytes)";
            return false;
        }
        m_shownFolder = slash == std::string::npos ? std::string() : ShownAsUtf8(given.substr(0, slash + 1).c_str());
        m_name = name;
        if (Open(folder))
            return true;
        if (output && errno == ENOENT)
        {
            m_missingFolder = folder;
            return true;
        }
        error = "cannot open the folder of '" + ShownAsUtf8(given.c_str()) + "': " + std::strerror(errno);
        return false;
    }

    // Makes and opens the folder that Take found missing, with the folders
    // above it that are missing; false, with the reason in `error`, when it
    // cannot. Path() is the path to hand on only after this.
    bool MakeFolder(std::string& error)
    {
        if (m_missingFolder.empty())
            return true;
        // Each folder from the top down; the first that cannot be made says
        // why when the folder cannot be opened after all.
        int failure = 0;
        size_t end = 0;
        do
        {
            end = m_missingFolder.find('/', end + 1);
            if (mkdir(m_missingFolder.substr(0, end).c_str(), 0777) != 0 && errno != EEXIST && failure == 0)
                failure = errno;
        } while (end != std::string::npos);
        if (!Open(m_missingFolder))
        {
            const int reason = failure != 0 ? failure : errno;
            error = "cannot make the folder of '" + ShownAsUtf8(m_given.c_str()) + "': " + std::strerror(reason);
            return false;
        }
        m_missingFolder.clear();
        return true;
    }

    // The path the libraries open.
    const wxString& Path() const { return m_path; }
    // Whether the libraries reach it through its folder, opened here (or
    // to be made and opened by MakeFolder).
    bool ThroughFolder() const { return m_folder >= 0 || !m_missingFolder.empty(); }
    // The path as given, for messages.
    std::string Shown() const { return ShownAsUtf8(m_given.c_str()); }
    // A path the libraries were handed (this one, or one in its folder) as
    // messages name it: under the folder as it was given.
    std::string Shown(const wxString& path) const { return ShownIn(path.utf8_string()); }
    // A text that may name paths in the opened folder, with each of them
    // under the folder as it was given.
    std::string ShownIn(std::string text) const
    {
        if (m_prefix.empty())
            return text;
        for (size_t at = text.find(m_prefix); at != std::string::npos;
             at = text.find(m_prefix, at + m_shownFolder.size()))
            text.replace(at, m_prefix.size(), m_shownFolder);
        return text;
    }

private:
    // Opens `folder` and hands on the file in it; false, with errno set,
    // when it cannot be opened.
    bool Open(const std::string& folder)
    {
        m_folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folder < 0)
            return false;
        m_prefix = "/proc/self/fd/" + std::to_string(m_folder) + "/";
        m_path = TextFromUtf8(m_prefix + m_name);
        return true;
    }

    static bool WorkingDirectoryIsUtf8()
    {
        std::string cwd(4096, '\0');
        while (!getcwd(&cwd[0], cwd.size()))
        {
            if (errno != ERANGE)
                return false;
            cwd.resize(cwd.size() * 2);
        }
        cwd.resize(std::strlen(cwd.c_str()));
        return IsUtf8Text(cwd.data(), cwd.size());
    }

    std::string m_given;
    wxString m_path;
    std::string m_name;          // the file name, when reached through its folder
    std::string m_missingFolder; // the folder to be made by MakeFolder
    int m_folder = -1;
    std::string m_prefix;      // "/proc/self/fd/<fd>/", when the folder is held open
    std::string m_shownFolder; // the folder as given, up to its last '/'
};

// The libraries' log lines on standard error as the default target writes
// them, with the paths handed to them through an opened folder named as
// they were given.
class TShownPathsLog : public wxLogStderr
{
public:
    TShownPathsLog(const TPathArgument& first, const TPathArgument& second) : m_first(first), m_second(second) {}

protected:
    void DoLogText(const wxString& text) override
    {
        wxLogStderr::DoLogText(TextFromUtf8(m_second.ShownIn(m_first.ShownIn(text.utf8_string()))));
    }

private:
    const TPathArgument& m_first;
    const TPathArgument& m_second;
};

class TPacker
{
public:
    // `work`: the folder the files are written into, which is the working
    // directory while they are packed (the entries are named by their paths
    // relative to it).
    TPacker(TComposedFile& container, bool leaveUndrawn, wxString work)
        : m_container(container), m_leaveUndrawn(leaveUndrawn), m_work(std::move(work))
    {
    }

    // Writes the sound or the movie of a path field (when the demo knows
    // it), packs it once and points the field at its entry; false on an
    // error. Paths that name no demo sound or movie stay as they are.
    bool PackMedia(TQuorvellanObject& record, int field)
    {
        const wxString path = record.GetPath(field).GetFullPath(wxPATH_UNIX);
        const auto recipe = SoundRecipes().find(path);
        const bool intro = path == kIntroPath;
        if (recipe == SoundRecipes().end() && !intro)
            return true;
        const wxFileName file(path);
        if (m_packed.find(file.GetFullPath(wxPATH_UNIX)) == m_packed.end() &&
            !(intro ? WriteIntro(InWork(file)) : WriteSound(recipe->second, InWork(file))))
        {
            std::fprintf(stderr, "demobuilder: cannot write '%s'\n", path.utf8_string().c_str());
            return false;
        }
        wxFileName pseudo;
        return m_container.AddFile(file, pseudo, m_packed, 0) && record.SetValue(field, pseudo, eSendEventNever);
    }

    // Writes the demo's model file when the path field names it, packs it
    // once and points the field at its entry; false on an error.
    bool PackModel(TQuorvellanObject& record, int field)
    {
        const wxString path = record.GetPath(field).GetFullPath(wxPATH_UNIX);
        if (path != "models/automaton.gltf")
            return true;
        const wxFileName file(path);
        if (m_packed.find(path) == m_packed.end() && !WriteAutomaton(InWork(file)))
        {
            std::fprintf(stderr, "demobuilder: cannot write '%s'\n", path.utf8_string().c_str());
            return false;
        }
        wxFileName pseudo;
        return m_container.AddFile(file, pseudo, m_packed, 0) && record.SetValue(field, pseudo, eSendEventNever);
    }

    // Draws the sprite's picture (when the demo knows it), packs it once
    // and points the sprite at its entry; false on an error.
    bool Pack(TSprite& sprite)
    {
        const wxString path = sprite.GetPath().GetFullPath(wxPATH_UNIX);
        if (path.empty())
            return true;
        const auto recipe = Recipes().find(path);
        if (recipe == Recipes().end())
        {
            std::fprintf(stderr, "demobuilder: no picture is drawn for '%s'%s\n", path.utf8_string().c_str(),
                         m_leaveUndrawn ? ", left out" : "");
            return m_leaveUndrawn;
        }
        const wxFileName file(path);
        if (m_packed.find(file.GetFullPath(wxPATH_UNIX)) == m_packed.end() &&
            !DrawPicture(recipe->second, InWork(file)))
        {
            std::fprintf(stderr, "demobuilder: cannot write '%s'\n", path.utf8_string().c_str());
            return false;
        }
        wxFileName pseudo;
        if (!m_container.AddFile(file, pseudo, m_packed, 0))
            return false;
        sprite.SetPath(TCharHolder(pseudo.GetFullPath(wxPATH_UNIX)));
        return true;
    }

    // Every sprite, sprite list, demo sound and movie of the record's project
    // fields.
    bool PackRecord(TQuorvellanObject& record, const TTypeGroup& group)
    {
        for (const auto& type : group.GetTypes())
        {
            if (type->IsTempType() || !type->IsInFile() || !type->IsFittingSaveGameType(false))
                continue;
            const int field = type->GetDescription();
            if (type->GetType() == eTypeData::Sprite)
            {
                TSprite sprite = record.GetSprite(field);
                if (!sprite.GetPath().GetFullName().empty() &&
                    !(Pack(sprite) && record.SetValue(field, sprite, eSendEventNever)))
                    return false;
            }
            else if (type->GetType() == eTypeData::Path)
            {
                if (!PackMedia(record, field) || !PackModel(record, field))
                    return false;
            }
            else if (type->GetType() == eTypeData::VSprite)
            {
                std::vector<TSprite> sprites;
                if (record.GetSprites(field, sprites) == 0)
                    continue;
                for (TSprite& sprite : sprites)
                {
                    if (!Pack(sprite))
                        return false;
                }
                if (!record.SetValue(field, sprites, eSendEventNever))
                    return false;
            }
        }
        return true;
    }

    // The game record (the intro movie) and every record of every table.
    bool PackAll(TQuorvellanGame& game)
    {
        TQuorvellanObject gameRecord = game.GetGame();
        const TTypeGroup* gameGroup =
            gameRecord.GetDataGroup() ? gameRecord.GetDataGroup()->GetTypeGroupPtr() : nullptr;
        if (gameGroup && !PackRecord(gameRecord, *gameGroup))
            return false;
        for (int table = 0; table < eQuorvellanTableCount; ++table)
        {
            TTable* records = nullptr;
            if (!game.GetTable(table, &records) || !records || !records->GetTypeGroup())
                continue;
            for (size_t i = 0; i < static_cast<size_t>(records->GetCount()); ++i)
            {
                TQuorvellanObject record(records->GetObjectAt(i));
                if (!PackRecord(record, *records->GetTypeGroup()))
                    return false;
            }
        }
        return true;
    }

private:
    // The file `relative` of the work folder, by its full path: it is
    // written there through that path, not through the working directory,
    // whose name the libraries cannot read when it is not UTF-8 (a file
    // writer makes a relative path absolute).
    wxFileName InWork(const wxFileName& relative) const
    {
        return wxFileName(m_work + "/" + relative.GetFullPath(wxPATH_UNIX));
    }

    TComposedFile& m_container;
    bool m_leaveUndrawn;
    wxString m_work;
    TStringStringMap m_packed;
};

// Every font whose sheet the builder draws ("pictures/font-*.png") gets the
// sheet's alphabet and letter rectangles, its letter spacing and its space
// width, so the project never has to repeat the glyph patterns' sizes.
bool FillFonts(TQuorvellanGame& game)
{
    TTable* fonts = nullptr;
    if (!game.GetTable(eFonts, &fonts) || !fonts)
        return true;
    const TFontSheet& sheet = FontSheet();
    for (size_t i = 0; i < static_cast<size_t>(fonts->GetCount()); ++i)
    {
        TQuorvellanObject font(fonts->GetObjectAt(i));
        const wxString path = font.GetSprite(Fld::FontSprite).GetPath().GetFullPath(wxPATH_UNIX);
        if (!path.StartsWith("pictures/font-"))
            continue;
        if (!font.SetValue(Fld::FontAlphabet, sheet.alphabet, eSendEventNever) ||
            !font.SetValue(Fld::FontLetters, sheet.letters, eSendEventNever) ||
            !font.SetValue(Fld::FontLetterSpacing, kFontLetterSpacing, eSendEventNever) ||
            !font.SetValue(Fld::FontSpaceWidth, kFontSpaceWidth, eSendEventNever))
        {
            std::fprintf(stderr, "demobuilder: cannot fill the font '%s'\n", path.utf8_string().c_str());
            return false;
        }
    }
    return true;
}

int Build(const TPathArgument& projectPath, TPathArgument& outputPath, bool leaveUndrawn)
{
    const wxFileName project = wxFileName(projectPath.Path()).GetAbsolutePath();

    TQuorvellanGame game;
    if (!game.LoadDataGame(project, wxString(), eLoadingTypeComplete, false, nullptr, nullptr))
    {
        std::fprintf(stderr, "demobuilder: cannot load '%s'\n", projectPath.Shown().c_str());
        return 1;
    }

    if (!FillFonts(game))
        return 1;

    // The output's folder, when it is reached through an opened folder and
    // was missing, is made now: the project has loaded, and the unpacked
    // demo's folder below makes the output's folder at this point too when
    // the path is handed on as it is.
    std::string error;
    if (!outputPath.MakeFolder(error))
    {
        std::fprintf(stderr, "demobuilder: %s\n", error.c_str());
        return 1;
    }
    wxFileName output(outputPath.Path());
    output.MakeAbsolute();

    // The pictures are drawn into a folder beside the output, under the
    // names the project gives them, so the pseudo paths keep those names.
    // With the project's text written there as well, before its picture
    // paths become pseudo paths, the folder is the unpacked demo: a project
    // file the player opens directly, with the developer console.
    const wxString work = output.GetPath() + "/" + output.GetName() + "-project";
    const std::string unpackedText = game.SaveDataGameToString().utf8_string();
    if (!wxFileName::Mkdir(work, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
    {
        std::fprintf(stderr, "demobuilder: cannot make '%s'\n", outputPath.Shown(work).c_str());
        return 1;
    }
    // The working directory to go back to, held open: its name may be no
    // UTF-8.
    const int previous = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (chdir(work.utf8_string().c_str()) != 0)
    {
        std::fprintf(stderr, "demobuilder: cannot enter '%s': %s\n", outputPath.Shown(work).c_str(),
                     std::strerror(errno));
        if (previous >= 0)
            close(previous);
        return 1;
    }

    TComposedFile container;
    container.InitForWrite(-1, eContainerTypeMain, true);
    TPacker packer(container, leaveUndrawn, work);
    bool ok = packer.PackAll(game);

    if (ok)
    {
        wxFile unpacked;
        ok = !unpackedText.empty() && unpacked.Create(work + "/" + project.GetFullName(), true) &&
             unpacked.Write(unpackedText.data(), unpackedText.size()) == unpackedText.size();
        if (!ok)
            std::fprintf(stderr, "demobuilder: cannot write the unpacked project\n");
    }

    TMemoryBuffer projectBytes;
    if (ok)
    {
        const std::string text = game.SaveDataGameToString().utf8_string();
        ok = !text.empty() && projectBytes.AppendData(text.data(), static_cast<unsigned long>(text.size()));
    }
    wxFileName projectEntry;
    ok = ok && container.AddData(projectBytes, wxFileName(project.GetFullName()), projectEntry,
                                 static_cast<int>(eContentCompressed | eContentEncrypted));
    ok = ok && container.WriteToDisk(output, TKeySettings().GetMainContainerKey(), nullptr);
    if (previous >= 0)
    {
        (void)fchdir(previous);
        close(previous);
    }
    if (!ok)
    {
        std::fprintf(stderr, "demobuilder: cannot write '%s'\n", outputPath.Shown().c_str());
        return 1;
    }
    std::printf("demobuilder: wrote '%s' with %ld entries\n", outputPath.Shown(output.GetFullPath()).c_str(),
                container.GetNumberOfEntries());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // wxWidgets is given no arguments: it would convert each through the
    // locale and warn about those (the paths, the program's own path in a
    // build folder) that are not text in it. They are read here as bytes.
    char program[] = "demobuilder";
    char* wxArgv[] = {program, nullptr};
    int wxArgc = 1;
    wxInitializer initializer(wxArgc, wxArgv);
    const bool leaveUndrawn = argc == 4 && std::string(argv[1]) == "--leave-undrawn";
    if (!initializer.IsOk() || argc != 3 + (leaveUndrawn ? 1 : 0))
    {
        std::fprintf(stderr, "usage: demobuilder [--leave-undrawn] <demo.qpf> <out.qor>\n");
        return 2;
    }
    const int first = leaveUndrawn ? 2 : 1;
    TPathArgument project, output;
    std::string error;
    if (!project.Take(argv[first], false, error) || !output.Take(argv[first + 1], true, error))
    {
        std::fprintf(stderr, "demobuilder: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<TShownPathsLog> log;
    wxLog* previousLog = nullptr;
    if (project.ThroughFolder() || output.ThroughFolder())
    {
        log = std::make_unique<TShownPathsLog>(project, output);
        previousLog = TLog::SetTarget(log.get());
    }
    const int result = Build(project, output, leaveUndrawn);
    TQuorvellan::CleanUp();
    if (log)
        TLog::SetTarget(previousLog);
    return result;
}
