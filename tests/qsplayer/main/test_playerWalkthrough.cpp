// The demo played through end to end: the real player on the packed demo
// with demo/walkthrough.input as its scripted input, on an X server of its
// own (the player mutes its sound while its window has no input focus, which
// a player started later on a shared server would take), its audio device
// OpenAL Soft's wave writer. At each check point of the walkthrough a dump
// and a snapshot are judged against a table: what the game record and the
// lamplighter's record say, and the pixels a player sees there. Before the
// game the intro movie plays: its pictures are judged in the snapshots of
// its seconds, and the capture holds its tone, then the room's music, the
// cellar's (an MP3) while the lamplighter is down there, and the room's
// again. A second run skips the opening cut-scene with Escape and reaches
// the state that the walkthrough's click on the opening line reached.
#include "playerRun.h"

#include "pcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace playertest;

// Colours of the adventure's own pictures (drawn by the demo builder).
constexpr int kCandle = 0xE66EAA;
constexpr int kCellarWall = 0x284840;
constexpr int kMenuGround = 0x1E263C;
constexpr int kMenuFrame = 0x7882AA;
constexpr int kSavegameInk = 0x8CDCFA;
constexpr int kGuideInk = 0xF0B0E8;

// The frames the walkthrough runs: its last line and a few more.
constexpr int kWalkthroughFrames = 2110;

// The intro movie's pictures (drawn by the demo builder, then encoded, so
// only nearly): a night-blue ground in which a bar of lantern light, rows
// 224 to 255, grows from x 32 to 608 over its 2 s.
constexpr int kIntroNight = 0x101830;
constexpr int kIntroLight = 0xF0C040;
// The tones: the intro's, the lantern room's music and the cellar's music.
constexpr double kIntroHz = 660.0;
constexpr double kRoomMusicHz = 220.0;
constexpr double kCellarMusicHz = 550.0;
// A tone is heard in a 100 ms window from this amplitude on (full scale 1;
// the demo's tones reach about 0.2).
constexpr double kHeard = 0.04;

// Each channel of the two colours differs by at most `tolerance`.
bool NearColour(int colour, int expected, int tolerance = 16)
{
    for (const int shift : {0, 8, 16})
    {
        if (colour < 0 || std::abs(((colour >> shift) & 0xFF) - ((expected >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

void ExpectIntroColour(const TRgbImage& image, int x, int y, int expected)
{
    EXPECT_TRUE(NearColour(image.At(x, y), expected))
        << "(" << x << ", " << y << ") " << std::hex << image.At(x, y) << " is not near " << expected;
}

// Per 100 ms window of a capture, whether a tone of `hz` is heard on either
// channel.
std::vector<bool> HeardWindows(const pcm::Capture& capture, double hz)
{
    std::vector<bool> heard;
    const size_t length = static_cast<size_t>(capture.rate) / 10;
    for (size_t at = 0; length > 0 && at + length <= capture.Frames(); at += length)
    {
        double level = 0.0;
        for (int channel = 0; channel < capture.channels; ++channel)
            level = std::max(level, pcm::ToneAmplitude(capture, channel, at, at + length, hz));
        heard.push_back(level >= kHeard);
    }
    return heard;
}

// The first and the last window where the tone is heard and how many hear
// it; first is the number of windows when none does.
struct TStretch
{
    size_t first, last, count;
};

TStretch Stretch(const std::vector<bool>& heard, size_t from = 0)
{
    TStretch stretch{heard.size(), 0, 0};
    for (size_t i = from; i < heard.size(); ++i)
    {
        if (!heard[i])
            continue;
        stretch.first = std::min(stretch.first, i);
        stretch.last = i;
        ++stretch.count;
    }
    return stretch;
}

std::string SavegameFolder(const TempDir& dir)
{
    return dir.Path(std::string("data/") + kCompany + "/" + kGameName + "/Savegames");
}

// The pixels of `colour` in the rows of the scene (above the verb bar).
int SceneInk(const TRgbImage& image, int colour)
{
    return image.Count(colour, 0, 0, image.width, 400);
}

// The middle of the columns of the scene that hold `colour`; -1 without.
int InkMiddle(const TRgbImage& image, int colour)
{
    int left = -1, right = -1;
    for (int x = 0; x < image.width; ++x)
    {
        if (image.Count(colour, x, 0, 1, 400) == 0)
            continue;
        left = left < 0 ? x : left;
        right = x;
    }
    return left < 0 ? -1 : (left + right) / 2;
}

// What must hold at one check point: fields of the dump (the game record's
// and the lamplighter's; an empty value is not checked), the lamplighter's
// place (x -1: not checked), and a check of the snapshot (none: no
// snapshot at this point). A point without any dump field has no dump.
struct TCheckPoint
{
    const char* name;
    const char* scene;     // GameCurrentScene
    const char* cutscene;  // GameCutsceneAction: "none" or "set"
    const char* text;      // GameCurrentText: "none" or "set"
    const char* dialog;    // GameDialog
    int heroX, heroY, direction;
    std::function<void(const TRgbImage&, int scroll)> picture;
};

const char* const kRoom = "(4,0)";
const char* const kCellar = "(4,1)";
const char* const kMenu = "(4,2)";

void ExpectDump(const TempDir& dir, const TCheckPoint& point)
{
    if (!*point.scene && !*point.cutscene && !*point.text && !*point.dialog && point.heroX < 0)
        return; // a picture alone
    const std::string dump = ReadText(Shot(dir, std::string(point.name) + ".txt"));
    ASSERT_FALSE(dump.empty()) << "no dump";
    const auto expectSetOrNone = [&](const char* field, const char* expected) {
        if (!*expected)
            return;
        const std::string value = DumpedField(dump, "Game 1", field);
        if (std::string(expected) == "set")
        {
            EXPECT_NE(value, "none") << field;
        }
        else
        {
            EXPECT_EQ(value, expected) << field;
        }
    };
    expectSetOrNone("GameCurrentScene", point.scene);
    expectSetOrNone("GameCutsceneAction", point.cutscene);
    expectSetOrNone("GameCurrentText", point.text);
    expectSetOrNone("GameDialog", point.dialog);
    if (point.heroX >= 0)
    {
        const TDumpedHero hero = ReadDumpedHero(Shot(dir, std::string(point.name) + ".txt"));
        EXPECT_EQ(hero.x, point.heroX);
        EXPECT_EQ(hero.y, point.heroY);
        if (point.direction >= 0)
        {
            EXPECT_EQ(hero.direction, point.direction);
        }
    }
}

// Pictures of the check points: the lamplighter's coat shows in the window
// column of his place.
void ExpectCoatAt(const TRgbImage& image, int x)
{
    EXPECT_GT(CoatRows(image, x).second, 0) << "no coat in column " << x;
}

TEST(PlayerWalkthrough, DemoPlaysThroughItsWalkthrough)
{
    TempDir dir("qvwalk");
    const std::string input = ReadText(QV_DEMO_WALKTHROUGH);
    ASSERT_FALSE(input.empty());
    const TOwnDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "no X server of the run's own (Xvfb) started";
    std::vector<std::string> environment = WaveCaptureEnvironment(dir);
    environment.push_back("DISPLAY=" + display.Display());
    const TRunResult run = RunScripted(dir, QV_DEMO_GAME, kWalkthroughFrames, input, {}, environment);
    ASSERT_EQ(run.exit, 0) << run.err;
    const std::string log = ReadText(UserLog(dir));
    // Played by its normal paths, the demo leaves a log without an error or
    // a warning, and FFmpeg's dump of the intro stays off standard error.
    EXPECT_EQ(ErrorAndWarningLines(log), "") << log;
    EXPECT_EQ(run.err.find("Input #"), std::string::npos) << run.err;
    ExpectPrintedOnce(run.out, "Lantern Demo: the start action ran.\n");
    ExpectPrintedOnce(run.out, "Lantern Demo: the lamplighter reached the crate.\n");
    ExpectPrintedOnce(run.out, "Lantern Demo: the lamplighter stepped into the lamp corner.\n");

    const TCheckPoint points[] = {
        {"opening", kRoom, "set", "", "none", -1, -1, -1,
         [](const TRgbImage& p, int) {
             // The cut-scene hides the verb bar and the cursor.
             EXPECT_NE(p.At(320, 440), kBar);
             EXPECT_NE(p.At(kWalkButton.x, kWalkButton.y), kVerbLit);
         }},
        {"line", kRoom, "set", "set", "none", 320, 338, 270,
         [](const TRgbImage& p, int) {
             ExpectCoatAt(p, 320);
             EXPECT_GT(SceneInk(p, kLamplighterInk), 0);
             EXPECT_NEAR(InkMiddle(p, kLamplighterInk), 320, 3);
             EXPECT_NE(p.At(320, 440), kBar);
         }},
        {"play", kRoom, "none", "none", "none", 320, 338, 270,
         [](const TRgbImage& p, int) {
             ExpectColour(p, kWalkButton, kVerbLit);
             EXPECT_EQ(SceneInk(p, kLamplighterInk), 0);
             EXPECT_EQ(p.At(116, 175), kCandle); // the candle on the crate
         }},
        {"crate", kRoom, "none", "none", "none", 200, 300, 180, [](const TRgbImage& p, int) { ExpectCoatAt(p, 200); }},
        {"comment", kRoom, "none", "set", "none", 200, 300, -1,
         [](const TRgbImage& p, int) { EXPECT_NEAR(InkMiddle(p, kLamplighterInk), 200, 3); }},
        {"candle", kRoom, "none", "", "none", 200, 300, -1,
         [](const TRgbImage& p, int) {
             EXPECT_EQ(p.At(116, 175), kWall); // gone from the crate
             ExpectColour(p, kItemPlaces[2], kCandle); // the bar scrolled to it
         }},
        {"dialog", kRoom, "none", "none", "(11,0)", 200, 300, -1,
         [](const TRgbImage& p, int) {
             EXPECT_GT(p.Count(kDialogDimInk, 24, kDialogTop, 560, 3 * kDialogLineStep), 0);
         }},
        {"question", kRoom, "none", "set", "", 200, 300, -1,
         [](const TRgbImage& p, int) {
             EXPECT_NEAR(InkMiddle(p, kLamplighterInk), 200, 3);
             EXPECT_EQ(SceneInk(p, kGuideInk), 0);
         }},
        {"answer", kRoom, "none", "set", "", 200, 300, -1,
         [](const TRgbImage& p, int) {
             // The guide, at (250, 372), answers in his own font.
             EXPECT_NEAR(InkMiddle(p, kGuideInk), 250, 3);
             EXPECT_EQ(SceneInk(p, kLamplighterInk), 0);
         }},
        {"talked", kRoom, "none", "none", "none", 200, 300, -1, nullptr},
        {"cellar-black", "", "", "", "", -1, -1, -1,
         [](const TRgbImage& p, int) {
             // Between the halves of the scene change: the whole window black.
             EXPECT_EQ(p.Count(0x000000, 0, 0, p.width, p.height), p.width * p.height);
         }},
        {"cellar", kCellar, "none", "none", "none", 140, 340, 270,
         [](const TRgbImage& p, int) {
             EXPECT_EQ(p.At(600, 200), kCellarWall);
             ExpectCoatAt(p, 140);
         }},
        {"upstairs", kRoom, "none", "none", "none", 280, 262, 270,
         [](const TRgbImage& p, int) {
             ExpectColour(p, kWallProbe, kWall);
             ExpectCoatAt(p, 280);
         }},
        {"menu", kMenu, "none", "none", "none", 280, 262, -1,
         [](const TRgbImage& p, int) {
             // Three empty savegame areas in their frames, no name.
             EXPECT_EQ(p.At(30, 200), kMenuGround);
             for (const int top : {30, 140, 250})
             {
                 EXPECT_EQ(p.At(219, top + 40), kMenuFrame) << top;
                 EXPECT_EQ(p.At(320, top + 40), kMenuGround) << top;
             }
             EXPECT_EQ(p.Count(kSavegameInk, 0, 0, 640, 400), 0);
         }},
        {"saved", kMenu, "", "", "", 280, 262, -1,
         [](const TRgbImage& p, int) {
             // The first area shows the savegame's picture (the room, shrunk)
             // and its name below it; the others stay empty.
             EXPECT_LT(p.Count(kMenuGround, 220, 30, 200, 80), 200 * 80 / 2);
             EXPECT_GT(p.Count(kSavegameInk, 0, 109, 640, 31), 0);
             EXPECT_EQ(p.At(320, 180), kMenuGround);
             EXPECT_EQ(p.Count(kSavegameInk, 0, 219, 640, 181), 0);
         }},
        {"back", kRoom, "none", "none", "none", 280, 262, -1, nullptr},
        {"changed", kRoom, "none", "none", "none", 560, 300, -1, [](const TRgbImage& p, int scroll) { ExpectCoatAt(p, 560 - scroll); }},
        {"loaded", kRoom, "none", "none", "none", 280, 262, -1,
         [](const TRgbImage& p, int) {
             ExpectCoatAt(p, 280);
             EXPECT_EQ(CoatRows(p, 560).second, 0);
             EXPECT_EQ(p.At(116, 175), kWall); // the candle stays taken
         }},
        {"away", kRoom, "none", "none", "none", 400, 380, -1, nullptr},
        {"bookmark", kRoom, "none", "none", "none", 280, 262, -1,
         [](const TRgbImage& p, int) { ExpectCoatAt(p, 280); }},
    };
    for (const TCheckPoint& point : points)
    {
        SCOPED_TRACE(point.name);
        ExpectDump(dir, point);
        if (point.picture)
        {
            TRgbImage picture;
            ASSERT_TRUE(picture.Load(Shot(dir, std::string(point.name) + ".png"))) << run.out;
            // The view scrolls after him when he walks east of its middle.
            const int scroll = point.heroX >= 0 ? ReadDumpedScroll(Shot(dir, std::string(point.name) + ".txt")).first : 0;
            point.picture(picture, scroll);
        }
    }
    // The candle is the lamplighter's from the taking on, also in what was
    // saved and loaded.
    for (const char* name : {"candle", "saved", "loaded", "bookmark"})
        EXPECT_NE(DumpedField(ReadText(Shot(dir, std::string(name) + ".txt")), "Character 0", "CharacterItems")
                      .find("(6,13)"),
                  std::string::npos)
            << name;
    EXPECT_EQ(DumpedField(ReadText(Shot(dir, "play.txt")), "Character 0", "CharacterItems").find("(6,13)"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(SavegameFolder(dir) + "/savegame00.dat"));
    EXPECT_TRUE(std::filesystem::is_regular_file(SavegameFolder(dir) + "/bookmark01.dat"));

    {
        // The intro's first picture and its first of the next second: the
        // bar of light grows from the left over the night-blue ground. (A
        // machine loaded enough to hold the player back for a second drops
        // every picture of that second: then only the first is judged.)
        SCOPED_TRACE("intro pictures");
        TRgbImage first, later;
        ASSERT_TRUE(first.Load(Shot(dir, "intro-0.png"))) << run.out;
        const bool laterShown = later.Load(Shot(dir, "intro-1.png"));
        for (const TRgbImage* picture : {&first, &later})
        {
            if (picture == &later && !laterShown)
                continue;
            ASSERT_EQ(picture->width, 640);
            ExpectIntroColour(*picture, 320, 100, kIntroNight);
            ExpectIntroColour(*picture, 320, 400, kIntroNight);
            ExpectIntroColour(*picture, 40, 240, kIntroLight);
            ExpectIntroColour(*picture, 620, 240, kIntroNight);
        }
        ExpectIntroColour(first, 300, 240, kIntroNight);
        if (laterShown)
        {
            ExpectIntroColour(later, 300, 240, kIntroLight);
        }
    }
    {
        // What was heard: the intro's tone over most of its 2 s, the room's
        // music after it, the cellar's MP3 music once the lamplighter is down
        // there, and the room's music again when he is back up.
        SCOPED_TRACE("capture");
        pcm::Capture capture;
        std::string error;
        ASSERT_TRUE(pcm::ReadWave(dir.Path("capture.wav"), capture, &error)) << error;
        EXPECT_FALSE(capture.sizesOpen) << "the capture's sizes were never written";
        const TStretch intro = Stretch(HeardWindows(capture, kIntroHz));
        const std::vector<bool> roomHeard = HeardWindows(capture, kRoomMusicHz);
        const TStretch room = Stretch(roomHeard);
        const TStretch cellar = Stretch(HeardWindows(capture, kCellarMusicHz));
        ASSERT_GE(intro.count, 10u) << "the intro's tone is heard in too few windows";
        // Its 2 s once (twice would be 4 s): the time the intro's windows
        // are heard, counted in samples, however long a busy machine let its
        // sound run dry between (the room's music starts after them).
        const size_t windowFrames = static_cast<size_t>(capture.rate) / 10;
        const double introSeconds =
            pcm::AudibleSeconds(capture, 0.02f, intro.first * windowFrames, (intro.last + 1) * windowFrames);
        EXPECT_LE(introSeconds, 3.0) << "the intro's tone heard from window " << intro.first << " to " << intro.last;
        ASSERT_LT(room.first, roomHeard.size()) << "no room music";
        EXPECT_GT(room.first, intro.last) << "the room's music before the intro's end";
        ASSERT_GE(cellar.count, 3u) << "the cellar's music is heard in too few windows";
        EXPECT_GT(cellar.first, room.first) << "the cellar's music before the room's";
        EXPECT_GT(Stretch(roomHeard, cellar.last + 1).count, 0u) << "no room music after the cellar";
    }

    // A second run: Escape early in the opening (while he walks in, or, on
    // a slow machine, while his line waits) leads to the state that the
    // click on the line led to: the same fields in a dump at the same frame.
    SCOPED_TRACE("Escape in the opening");
    const std::string clicked = ReadText(Shot(dir, "play.txt"));
    TempDir escaped("qvwalk");
    const TRunResult skip = RunScripted(escaped, QV_DEMO_GAME, 161, "20 key Escape\n160 dump play\n");
    ASSERT_EQ(skip.exit, 0) << skip.err;
    const std::string dump = ReadText(Shot(escaped, "play.txt"));
    const char* const fields[][2] = {
        {"Game 1", "GameCurrentScene"},       {"Game 1", "GameCutsceneAction"},   {"Game 1", "GameHideInterfaces"},
        {"Game 1", "GameHideCursor"},         {"Game 1", "GameCurrentText"},      {"Game 1", "GameActiveCommand"},
        {"Character 0", "CharacterPosition"}, {"Character 0", "CharacterDirection"}, {"Character 0", "CharacterScene"},
        {"Character 0", "CharacterItems"},
    };
    for (const auto& field : fields)
    {
        EXPECT_FALSE(DumpedField(clicked, field[0], field[1]).empty()) << field[1];
        EXPECT_EQ(DumpedField(dump, field[0], field[1]), DumpedField(clicked, field[0], field[1])) << field[1];
    }
    ExpectPrintedOnce(skip.out, "Lantern Demo: the start action ran.\n");
}

} // namespace
