// The player started as the README shows it: relative paths taken against
// the folder it is started in, the full-screen mode it starts in without
// "-w", and the per-game settings' warnings in the per-user log. Each run
// is a few frames of the demo.
#include "playerRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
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
// files, the unpacked demo and the usage. The game's own "config.ini"
// carries a bad value; its warning goes to the per-user log, not to the
// start folder's.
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
    {
        SCOPED_TRACE("build/player --help");
        TPlayerRun run(dir, {"--help"}, {}, "build/player");
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(240), 0) << run.Stderr();
        const std::string printed = run.Stdout() + run.Stderr();
        EXPECT_NE(printed.find("Usage:"), std::string::npos) << printed;
    }
}

// Without "-w" the player fills the screen (the suite's X server is 1280 x
// 1024, not wide: the game keeps its 640 x 480 and its frames are scaled
// through the renderer's framebuffer into the letterbox of the screen). The
// snapshot is the window as the player shows it: the scene twice its size
// in the 1280 x 960 letterbox, 32 black rows above and below. The player
// has an X server of its own (of the same size): on the suite's server,
// busy with the windows of other tests, its first frame was now and then
// still its window's 640 x 480 (as it was for most of 16 such players at
// once on one server, and for none of 16 on servers of their own).
TEST(PlayerPaths, FullScreenByDefaultQuitsNormallyWithItsLetterboxedFrame)
{
    TempDir dir("qvplayer");
    LayOutAsTheReadme(dir);
    TOwnDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "no X server of the test's own (Xvfb) started";
    // The intro movie plays first and takes the switch to full screen from
    // the queue: it hands it back, and the game's first frame is already
    // letterboxed.
    TPlayerRun run(dir, {"--no-dialogs", "build/demo/demo.qor"},
                   {"QV_TEST_FRAMES=2", "QV_TEST_SNAPSHOT=" + dir.Path("shots"), "DISPLAY=" + display.Display()},
                   "build/player");
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(120), 0) << run.Stderr() << ReadText(UserLog(dir));
    TRgbImage frame;
    ASSERT_TRUE(frame.Load(dir.Path("shots/frame1.png"))) << run.Stdout();
    ASSERT_EQ(frame.width, 1280);
    ASSERT_EQ(frame.height, 1024);
    const int barHeight = 32;
    EXPECT_EQ(frame.Count(0x000000, 0, 0, frame.width, barHeight), frame.width * barHeight) << "bar above";
    EXPECT_EQ(frame.Count(0x000000, 0, frame.height - barHeight, frame.width, barHeight), frame.width * barHeight)
        << "bar below";
    // Game pixel (x, y) covers window pixels from (2x, 2y + 32); the probes
    // lie inside plain areas, so the scaling's filter leaves their colour.
    for (const auto& [probe, colour] : {std::pair{kWallProbe, kWall}, std::pair{kFloorProbe, kFloor}})
    {
        const TProbe scaled{probe.what, probe.x * 2, probe.y * 2 + barHeight};
        ExpectColour(frame, scaled, colour);
    }
    // The scene starts in the letterbox's first row, and the floor's last
    // game row (399) covers window row 830 (the row below mixes in the
    // black under the floor: the demo scales linearly).
    EXPECT_LT(frame.Count(0x000000, 0, barHeight, frame.width, 1), frame.width);
    EXPECT_EQ(frame.At(kFloorProbe.x * 2, 399 * 2 + barHeight), kFloor);
    const std::string log = ReadText(UserLog(dir));
    EXPECT_NE(log.find("Using Framebuffer with texture."), std::string::npos) << log;
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
}
} // namespace
