// The player started as the README shows it: relative paths taken against
// the folder it is started in, the full-screen mode it starts in without
// "-w", and the per-game settings' warnings in the per-user log. Each run
// is a few frames of the demo (the full-screen ones play on until the test
// has looked at the screen).
#include "playerScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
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
        ASSERT_EQ(run.Wait(), 0) << run.Stderr() << ReadText(dir.Path("messages.log"));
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
        ASSERT_EQ(run.Wait(), 0) << run.Stderr();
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
        ASSERT_EQ(run.Wait(), 0) << run.Stderr();
        TRgbImage frame;
        ASSERT_TRUE(frame.Load(dir.Path("unpacked/frame1.png"))) << run.Stdout();
        ExpectColour(frame, kWallProbe, kWall);
    }
    {
        SCOPED_TRACE("build/player --help");
        TPlayerRun run(dir, {"--help"}, {}, "build/player");
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(), 0) << run.Stderr();
        const std::string printed = run.Stdout() + run.Stderr();
        EXPECT_NE(printed.find("Usage:"), std::string::npos) << printed;
    }
}

// The demo's 640 x 480 in full screen on the suite's 1280 x 1024 screen
// (not wide: the game keeps its 640 x 480 and its frames are scaled through
// the renderer's framebuffer into the letterbox of the screen): the picture
// twice its size in the 1280 x 960 letterbox, 32 black rows above and
// below.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kBarHeight = 32;

// What differs in `picture` from a letterboxed picture on the screen (the
// screen's size, black bars above and below, the picture from the
// letterbox's first row on); empty when nothing does.
std::string LetterboxMismatch(const TRgbImage& picture)
{
    if (picture.width != kScreenWidth || picture.height != kScreenHeight)
        return "a picture of " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
    std::string mismatch;
    if (picture.Count(0x000000, 0, 0, kScreenWidth, kBarHeight) != kScreenWidth * kBarHeight)
        mismatch += " the bar above is not black;";
    if (picture.Count(0x000000, 0, kScreenHeight - kBarHeight, kScreenWidth, kBarHeight) != kScreenWidth * kBarHeight)
        mismatch += " the bar below is not black;";
    if (picture.Count(0x000000, 0, kBarHeight, kScreenWidth, 1) == kScreenWidth)
        mismatch += " the letterbox's first row is black;";
    return mismatch;
}

// The same for the demo's first scene in the letterbox: game pixel (x, y)
// covers screen pixels from (2x, 2y + 32); the probes lie inside plain
// areas, so the scaling's filter leaves their colour, and the floor's last
// game row (399) covers screen row 830 (the row below mixes in the black
// under the floor: the demo scales linearly).
std::string SceneMismatch(const TRgbImage& picture)
{
    std::string mismatch = LetterboxMismatch(picture);
    if (picture.width != kScreenWidth || picture.height != kScreenHeight)
        return mismatch;
    for (const auto& [probe, colour] : {std::pair{kWallProbe, kWall}, std::pair{kFloorProbe, kFloor},
                                        std::pair{TProbe{"the floor's last row", kFloorProbe.x, 399}, kFloor}})
    {
        const int found = picture.At(probe.x * 2, probe.y * 2 + kBarHeight);
        if (found != colour)
        {
            char text[96];
            std::snprintf(text, sizeof text, " %s is 0x%06x, not 0x%06x;", probe.what, found, colour);
            mismatch += text;
        }
    }
    return mismatch;
}

// One full-screen run of the demo on an X server of its own, looked at
// after its first frame; `otherWindow`: with another client's window made
// as the player shows its own.
void ExpectAFullScreenRunFillsTheScreen(bool otherWindow)
{
    TempDir dir("qvplayer");
    LayOutAsTheReadme(dir);
    TOwnDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "no X server of the test's own (Xvfb) started";
    std::vector<std::string> env = {"QV_TEST_FRAMES=1000000", "QV_TEST_SNAPSHOT=" + dir.Path("shots"),
                                    "DISPLAY=" + display.Display()};
    if (otherWindow)
    {
        env.push_back(std::string("LD_PRELOAD=") + QV_WINDOW_ABOVE_LIB);
        env.push_back("WINDOWABOVE_MADE=" + dir.Path("window-above"));
    }
    TPlayerRun run(dir, {"--no-dialogs", "build/demo/demo.qor"}, env, "build/player");
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForText(dir.Path("stdout.txt"), "snapshot: " + dir.Path("shots/frame1.png")))
        << run.Stderr() << ReadText(UserLog(dir));
    if (otherWindow)
    {
        EXPECT_TRUE(std::filesystem::exists(dir.Path("window-above"))) << "no other client's window was made";
    }

    // The last loading frame, the intro's first picture and the game's
    // first frame, as the player drew them.
    for (const char* name : {"loading.png", "intro-0.png", "frame1.png"})
    {
        TRgbImage picture;
        ASSERT_TRUE(picture.Load(dir.Path("shots/") + name)) << name << "\n" << run.Stdout();
        EXPECT_EQ(LetterboxMismatch(picture), "") << name;
    }
    TRgbImage frame;
    ASSERT_TRUE(frame.Load(dir.Path("shots/frame1.png")));
    EXPECT_EQ(SceneMismatch(frame), "") << "frame1.png";

    // The window and the screen, as the X server has them.
    TXConnection x(display.Display());
    ASSERT_TRUE(x.Ok());
    const xcb_window_t window = WindowNamed(x.Get(), x.Root(), kGameName);
    ASSERT_NE(window, 0u) << "no window titled \"" << kGameName << "\"";
    TScreenRectangle rectangle;
    ASSERT_TRUE(WindowOnScreen(x, window, rectangle));
    ASSERT_EQ(rectangle.Text(), TScreenRectangle({0, 0, kScreenWidth, kScreenHeight}).Text())
        << "the player's window";
    // The game plays on: the screen shows its scene once the server
    // has put a frame there.
    TRgbImage screen;
    std::string mismatch = "the screen could not be read";
    const auto deadline = hangbound::Deadline();
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (ReadScreen(x, screen) && (mismatch = SceneMismatch(screen)).empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(mismatch, "") << "the screen";

    run.Signal(SIGTERM);
    ASSERT_EQ(run.Wait(), 0) << run.Stderr() << ReadText(UserLog(dir));
    const std::string log = ReadText(UserLog(dir));
    EXPECT_NE(log.find("Using Framebuffer with texture."), std::string::npos) << log;
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
}

// Without "-w" the player fills the screen from its first picture on: its
// window is the screen's size from the start, and the loading screen, the
// intro and the game are drawn letterboxed into it, on the screen as in the
// snapshots. Each run has an X server of its own, whose screen only its
// player shows. Once, the player is alone there; once, another client makes
// a window while the player shows its own (support/windowabove): the X
// server then describes the player's window to it with its real size, as
// it does now and then on a server that other clients use at the same time.
// (The window used to be made at the game's 640 x 480 and left to a window
// manager to fill the screen: without one it never did. The platform layer
// still reported the screen's size, and the frames were drawn for it into
// the smaller window, which showed a corner of them; after such a
// description of the window, the frames were 640 x 480.)
TEST(PlayerPaths, FullScreenByDefaultFillsTheScreenFromItsFirstPictureAndQuitsNormally)
{
    for (const bool otherWindow : {false, true})
    {
        SCOPED_TRACE(otherWindow ? "another client's window made as the player shows its own"
                                 : "alone on its X server");
        ExpectAFullScreenRunFillsTheScreen(otherWindow);
    }
}
} // namespace
