// The player started as the README shows it: relative paths taken against
// the folder it is started in, the full-screen mode it starts in without
// "-w", and the per-game settings' warnings in the per-user log. Each run
// is a few frames of the demo.
#include "playerRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace playertest;
namespace fs = std::filesystem;

// A start folder laid out as the README's: "build" is the build folder (the
// player and the demo under it) and "demo" the demo's sources.
void LayOutAsTheReadme(const TempDir& dir)
{
    const fs::path player(QV_PLAYER_EXE);
    fs::create_directory_symlink(player.parent_path(), dir.Path("build"));
    fs::create_directory_symlink(fs::path(QV_DEMO_PROJECT).parent_path(), dir.Path("demo"));
}

// The README's own command lines, started in the folder that holds "build"
// and "demo": the packed demo, the walkthrough's hooks with their relative
// files, and the unpacked demo. The game's own "config.ini" carries a bad
// value; its warning goes to the per-user log, not to the start folder's.
TEST(PlayerPaths, TheReadmesCommandLinesRunFromTheFolderThatHoldsTheBuild)
{
    TempDir dir("qvplayer");
    LayOutAsTheReadme(dir);
    ASSERT_TRUE(fs::exists(dir.Path("build/demo/demo.qor")));
    ASSERT_TRUE(fs::exists(dir.Path("build/demo/demo-project/demo.qpf")));
    WriteText(SettingsFile(dir), "Resolution = huge\n");
    const char* const warning = "Warning: Invalid value for parameter Resolution in config file.";
    {
        SCOPED_TRACE("build/player -w build/demo/demo.qor");
        TPlayerRun run(dir, {"-w", "--no-dialogs", "build/demo/demo.qor"}, {"QV_TEST_FRAMES=2"}, "build/player");
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(120), 0) << run.Stderr() << ReadText(dir.Path("messages.log"));
        EXPECT_NE(ReadText(UserLog(dir)).find(warning), std::string::npos) << ReadText(UserLog(dir));
        EXPECT_EQ(ReadText(dir.Path("messages.log")).find(warning), std::string::npos)
            << ReadText(dir.Path("messages.log"));
    }
    {
        SCOPED_TRACE("QV_TEST_INPUT=demo/walkthrough.input QV_TEST_SNAPSHOT=shots build/player -w ...");
        TPlayerRun run(dir, {"-w", "--no-dialogs", "build/demo/demo.qor"},
                       {"QV_TEST_INPUT=demo/walkthrough.input", "QV_TEST_FRAMES=2", "QV_TEST_SNAPSHOT=shots"},
                       "build/player");
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(120), 0) << run.Stderr();
        EXPECT_NE(run.Stdout().find("snapshot: " + dir.Path("shots/frame1.png")), std::string::npos)
            << run.Stdout();
        TRgbImage frame;
        ASSERT_TRUE(frame.Load(dir.Path("shots/frame1.png")));
        EXPECT_EQ(frame.width, 640);
        ExpectColour(frame, kWallProbe, kWall);
    }
    {
        SCOPED_TRACE("build/player -w build/demo/demo-project/demo.qpf");
        TPlayerRun run(dir, {"-w", "--no-dialogs", "build/demo/demo-project/demo.qpf"},
                       {"QV_TEST_FRAMES=2", "QV_TEST_SNAPSHOT=unpacked"}, "build/player");
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(120), 0) << run.Stderr();
        TRgbImage frame;
        ASSERT_TRUE(frame.Load(dir.Path("unpacked/frame1.png"))) << run.Stdout();
        ExpectColour(frame, kWallProbe, kWall);
    }
}

// Without "-w" the player fills the screen (the suite's X server is 1280 x
// 1024, not wide: the game keeps its 640 x 480 and its frames are scaled
// through the renderer's framebuffer into the letterbox of the screen). The
// snapshot is the game's picture as the framebuffer holds it.
TEST(PlayerPaths, FullScreenByDefaultQuitsNormallyWithItsLetterboxedFrame)
{
    TempDir dir("qvplayer");
    LayOutAsTheReadme(dir);
    TPlayerRun run(dir, {"--no-dialogs", "build/demo/demo.qor"},
                   {"QV_TEST_FRAMES=2", "QV_TEST_SNAPSHOT=" + dir.Path("shots")}, "build/player");
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(120), 0) << run.Stderr() << ReadText(UserLog(dir));
    TRgbImage frame;
    ASSERT_TRUE(frame.Load(dir.Path("shots/frame1.png"))) << run.Stdout();
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
    ExpectColour(frame, kWallProbe, kWall);
    ExpectColour(frame, kFloorProbe, kFloor);
    const std::string log = ReadText(UserLog(dir));
    EXPECT_NE(log.find("Using Framebuffer with texture."), std::string::npos) << log;
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
}
} // namespace
