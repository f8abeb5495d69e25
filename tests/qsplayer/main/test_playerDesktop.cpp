// The script commands that reach the desktop, in the real player with its
// default desktop (the scripting tests put a recording one in its place):
// typed into the console of the unpacked demo, on an X server of the run's
// own, so that no other run moves the pointer meanwhile.
#include "playerScreen.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
using namespace playertest;

// setWindowTitle names the player's window, setCursorPos puts the pointer
// on the window pixel of that game position (the window shows the game
// unscaled), and startDefaultBrowser starts "xdg-open" (a stand-in on the
// PATH that writes down its argument) with the address.
TEST(PlayerDesktop, TheDesktopCommandsTitleTheWindowMoveThePointerAndStartTheBrowser)
{
    TempDir dir("qvplayer");
    const std::string game = CopyUnpackedDemo(dir);
    ASSERT_FALSE(game.empty());
    WriteText(dir.Path("bin/xdg-open"), "#!/bin/sh\nprintf '%s' \"$1\" > '" + dir.Path("browsed.tmp") + "'\nmv '" +
                                            dir.Path("browsed.tmp") + "' '" + dir.Path("browsed.txt") + "'\n");
    ASSERT_EQ(chmod(dir.Path("bin/xdg-open").c_str(), 0755), 0);
    TOwnDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "no X server of the run's own";

    const char* const title = "Lantern title test";
    WriteText(dir.Path("input.txt"), "2 key Tab\n"
                                     "4 text exec setWindowTitle('" + std::string(title) + "')\n5 key Return\n"
                                     "7 text exec setCursorPos({x=200, y=150})\n8 key Return\n"
                                     "10 text exec startDefaultBrowser('https://example.org/lantern')\n"
                                     "11 key Return\n13 dump done\n");
    const char* path = std::getenv("PATH");
    TPlayerRun run(dir, {"-w", "--no-dialogs", "-nv", game},
                   {"DISPLAY=" + display.Display(), "QV_TEST_INPUT=input.txt",
                    "QV_TEST_FRAMES=1000000", "PATH=" + dir.Path("bin") + ":" + (path ? path : "/usr/bin:/bin")});
    ASSERT_TRUE(run.Started());
    // The dump's line is written at once, after the commands' frames.
    ASSERT_TRUE(run.WaitForText(dir.Path("stdout.txt"), "dump: ")) << run.Stderr();

    xcb_connection_t* connection = xcb_connect(display.Display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t window = WindowNamed(connection, root, title);
    EXPECT_NE(window, 0u) << "no window titled \"" << title << "\"";
    if (window)
    {
        xcb_query_pointer_reply_t* pointer =
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, window), nullptr);
        ASSERT_NE(pointer, nullptr);
        EXPECT_EQ(pointer->win_x, 200);
        EXPECT_EQ(pointer->win_y, 150);
        std::free(pointer);
    }
    xcb_disconnect(connection);

    // The browser is started aside: its file comes when it has run.
    const auto deadline = hangbound::Deadline();
    while (!std::filesystem::exists(dir.Path("browsed.txt")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadText(dir.Path("browsed.txt")), "https://example.org/lantern");

    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 0) << run.Stderr();
}

} // namespace
