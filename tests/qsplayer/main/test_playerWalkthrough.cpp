// The demo played through end to end: the real player on the packed demo
// with demo/walkthrough.input as its scripted input, under the suite's X
// server. At each check point of the walkthrough a dump and a snapshot are
// judged against a table: what the game record and the lamplighter's record
// say, and the pixels a player sees there. A second run skips the opening
// cut-scene with Escape and reaches the state that the walkthrough's click
// on the opening line reached.
#include "playerRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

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
    const TRunResult run = RunScripted(dir, QV_DEMO_GAME, kWalkthroughFrames, input);
    ASSERT_EQ(run.exit, 0) << run.err;
    const std::string log = ReadText(UserLog(dir));
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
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
