// Savegames end to end: the real player on the demo (packed without the
// start action's opening cut-scene, so that the lamplighter starts on the
// doormat and goes where scripted input sends him) saves a bookmark through scripted input, loads
// it again in the same run and in a later one, refuses a truncated one and
// starts from a savegame named with -s, or normally when that one is
// damaged.
#include "playerRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
using namespace playertest;

std::string SavegameFolder(const TempDir& dir)
{
    return dir.Path(std::string("data/") + kCompany + "/" + kGameName + "/Savegames");
}

// The lamplighter's place in a dump, as "x,y".
std::string HeroAt(const TempDir& dir, const std::string& dump)
{
    const TDumpedHero hero = ReadDumpedHero(Shot(dir, dump + ".txt"));
    return std::to_string(hero.x) + "," + std::to_string(hero.y);
}

// The lamplighter's coat shows in the snapshot at scene column x.
bool CoatShownAt(const TempDir& dir, const std::string& name, int x)
{
    TRgbImage picture;
    if (!picture.Load(Shot(dir, name + ".png")))
        return false;
    const int scrolled = ReadDumpedScroll(Shot(dir, name + ".txt")).first;
    return CoatRows(picture, x - scrolled).second > 0;
}

// He starts on the doormat at (320, 338); a click on the crate sends him to
// (200, 300), one on the floor at the back to (560, 275).
TEST(PlayerSavegame, ABookmarkBringsTheLamplighterBackAndADamagedOneChangesNothing)
{
    TempDir dir("qvplayersave");
    const std::string bookmark = SavegameFolder(dir) + "/bookmark07.dat";
    {
        SCOPED_TRACE("saved at the crate, walked away, loaded in the same run");
        const TRunResult run = RunWithoutTheOpening(dir, 560,
                                                     "2 click 120 230\n"
                                                     "250 save 7\n"
                                                     "250 dump saved\n"
                                                     "251 click 560 275\n"
                                                     "550 dump away\n"
                                                     "550 load 7\n"
                                                     "555 dump loaded\n");
        ASSERT_EQ(run.exit, 0) << run.err;
        ExpectPrintedOnce(run.out, "save 7: ok\n");
        ExpectPrintedOnce(run.out, "load 7: ok\n");
        EXPECT_EQ(HeroAt(dir, "saved"), "200,300");
        // On his way to the floor at the back, far from the crate.
        const TDumpedHero away = ReadDumpedHero(Shot(dir, "away.txt"));
        EXPECT_GT(away.x, 400);
        EXPECT_LT(away.y, 300);
        EXPECT_EQ(HeroAt(dir, "loaded"), "200,300");
        EXPECT_EQ(ReadDumpedHero(Shot(dir, "loaded.txt")).direction, 180);
        ASSERT_TRUE(std::filesystem::is_regular_file(bookmark));
    }
    const std::string game = dir.Path("packed/game.qor");
    {
        SCOPED_TRACE("loaded by a later run");
        const TRunResult run = RunScripted(dir, game, 20,
                                           "5 dump before\n"
                                           "10 load 7\n"
                                           "15 dump after\n"
                                           "15 snapshot after\n");
        ASSERT_EQ(run.exit, 0) << run.err;
        ExpectPrintedOnce(run.out, "load 7: ok\n");
        EXPECT_EQ(HeroAt(dir, "before"), "320,338");
        EXPECT_EQ(HeroAt(dir, "after"), "200,300");
        EXPECT_TRUE(CoatShownAt(dir, "after", 200));
        EXPECT_FALSE(CoatShownAt(dir, "after", 320));
    }
    // Kept for the start from a savegame below.
    std::filesystem::copy_file(bookmark, SavegameFolder(dir) + "/savegame02.dat");
    {
        SCOPED_TRACE("a truncated bookmark");
        std::filesystem::resize_file(bookmark, std::filesystem::file_size(bookmark) / 2);
        const TRunResult run = RunScripted(dir, game, 20,
                                           "2 click 120 230\n"
                                           "10 load 7\n"
                                           "20 dump after\n");
        ASSERT_EQ(run.exit, 0) << run.err;
        ExpectPrintedOnce(run.out, "load 7: failed\n");
        // He walks on towards the crate as before the failed load (on a
        // loaded machine he may have reached it by then).
        const TDumpedHero hero = ReadDumpedHero(Shot(dir, "after.txt"));
        EXPECT_LT(hero.x, 320);
        EXPECT_LT(hero.y, 338);
        EXPECT_GE(hero.x, 200);
        EXPECT_GE(hero.y, 300);
        EXPECT_NE(ReadText(UserLog(dir)).find("rror"), std::string::npos) << ReadText(UserLog(dir));
    }
}

TEST(PlayerSavegame, DashSStartsFromTheSavegameOrNormallyWhenItIsDamaged)
{
    TempDir dir("qvplayersave");
    const std::string savegame = SavegameFolder(dir) + "/savegame02.dat";
    {
        SCOPED_TRACE("a savegame saved at the crate");
        const TRunResult run = RunWithoutTheOpening(dir, 250, "2 click 120 230\n250 save 2\n");
        ASSERT_EQ(run.exit, 0) << run.err;
        ExpectPrintedOnce(run.out, "save 2: ok\n");
        std::filesystem::rename(SavegameFolder(dir) + "/bookmark02.dat", savegame);
    }
    const std::string game = dir.Path("packed/game.qor");
    {
        SCOPED_TRACE("-s 2");
        const TRunResult run = RunScripted(dir, game, 5, "1 dump first\n5 dump fifth\n5 snapshot fifth\n", {"-s", "2"});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(HeroAt(dir, "first"), "200,300");
        EXPECT_EQ(HeroAt(dir, "fifth"), "200,300");
        EXPECT_TRUE(CoatShownAt(dir, "fifth", 200));
    }
    {
        SCOPED_TRACE("-s 2 damaged");
        std::string bytes = ReadText(savegame);
        for (size_t i = 8; i < bytes.size(); i += 7)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        WriteText(savegame, bytes);
        const TRunResult run = RunScripted(dir, game, 5, "1 dump first\n", {"-s", "2"});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(HeroAt(dir, "first"), "320,338");
        EXPECT_NE(ReadText(UserLog(dir)).find("The savegame 2 could not be loaded"), std::string::npos)
            << ReadText(UserLog(dir));
    }
}

} // namespace
