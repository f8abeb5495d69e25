// The player's start, end to end: a start without a usable display, a quit
// signal before the game starts and while it loads, the log option that touches no other
// file, one warning for a bad window size, a project whose files were never
// made, and the scripted input read from a pipe with a long text line.
#include "playerRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace playertest;
using Clock = std::chrono::steady_clock;

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// True when something accepts connections on the local X socket of display
// `number` (in the abstract name space or in /tmp/.X11-unix).
bool SomethingListensAt(int number)
{
    for (const bool abstract : {true, false})
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        const bool connected = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0;
        if (fd >= 0)
            close(fd);
        if (connected)
            return true;
    }
    return false;
}

// A display name where no X server runs (from :987 on).
std::string DisplayWithoutAServer()
{
    for (int number = 987; number < 1087; ++number)
        if (!SomethingListensAt(number) && !std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            return ":" + std::to_string(number);
    return std::string();
}

// Waits until `path` exists (or the run ended, or `seconds` passed).
bool WaitForFile(TPlayerRun& run, const std::string& path, int seconds)
{
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!std::filesystem::exists(path))
    {
        if (Clock::now() >= deadline || run.Wait(0) != -1)
            return std::filesystem::exists(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Opens the pipe `path` for writing once the player opened it for reading;
// -1 when the run ended first or `seconds` passed.
int OpenPipeOnceRead(TPlayerRun& run, const std::string& path, int seconds)
{
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;)
    {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO || Clock::now() >= deadline || run.Wait(0) != -1)
            return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Writes `text` to the pipe `fd` and closes it. A reader that is gone (a
// player that ended) makes it fail quietly: the broken pipe's signal is
// held back from this process and taken.
bool WriteAndClose(int fd, const std::string& text)
{
    sigset_t brokenPipe, previous;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    const timespec none{0, 0};
    while (sigtimedwait(&brokenPipe, nullptr, &none) == SIGPIPE)
    {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

const std::string kSettings = "# my settings\nMusicVolume = 40\n";
const std::string kSettingsWritten = kSettings + "SoundVolume = 100\nSpeechVolume = 100\nMovieVolume = 100\n"
                                                 "GlobalVolume = 100\n";
} // namespace

// A start that cannot show a window ends within seconds with exit code 255
// and says why on standard error (and in the log): no display at all
// (an ssh login without X forwarding), a display where no X server runs,
// and an X server that does not let the user in. SDL would fall back to a
// video driver that shows nothing and play the game unseen for ever. A
// driver the user chose through SDL_VIDEODRIVER is taken: "offscreen" plays.
TEST(PlayerStart, NoUsableDisplayEndsTheStartWith255)
{
    // Where SDL may use a graphics card directly (its "kmsdrm" driver, on a
    // machine's own console), a start without a display can show a window:
    // the fallback this test is about does not happen there.
    for (int card = 0; card < 8; ++card)
        if (access(("/dev/dri/card" + std::to_string(card)).c_str(), R_OK | W_OK) == 0)
            GTEST_SKIP() << "SDL may take /dev/dri/card" << card << " as a display";
    const std::string noServer = DisplayWithoutAServer();
    ASSERT_FALSE(noServer.empty()) << "every display from :987 to :1086 has a server";
    TempDir authority("qvauth");
    TOwnDisplay refusing(authority.Path("server.auth"));
    ASSERT_FALSE(refusing.Display().empty()) << "no X server of the test's own (Xvfb) started";
    struct TCase
    {
        const char* name;
        std::vector<std::string> env;
        std::string said; // on standard error and in the log; empty: the game plays
    };
    const TCase cases[] = {
        {"DISPLAY unset", {"DISPLAY"}, "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"no X server at DISPLAY", {"DISPLAY=" + noServer}, "no X server runs at DISPLAY '" + noServer + "'"},
        {"an X server that does not let the user in",
         {"DISPLAY=" + refusing.Display(), "XAUTHORITY=" + authority.Path("no-cookies")},
         "the X server at DISPLAY '" + refusing.Display() + "' does not let the player in"},
        // SDL unloads the EGL libraries with the window, and their own
        // allocations then show as leaks of an unknown module: the player's
        // leaks are checked in the other runs.
        {"SDL_VIDEODRIVER=offscreen chosen by the user",
         {"DISPLAY", "SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"},
         ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvplayer");
        WriteText(SettingsFile(dir), kSettings);
        // The suite's SDL_VIDEODRIVER=x11 is the user's choice: it goes.
        std::vector<std::string> env = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "QV_TEST_FRAMES=3"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", QV_DEMO_GAME}, env);
        ASSERT_TRUE(run.Started());
        // The bound only ends a player that plays on unseen.
        const int exit = run.Wait(120);
        if (c.said.empty())
        {
            EXPECT_EQ(exit, 0) << run.Stderr();
            EXPECT_NE(ReadText(UserLog(dir)).find("doublebuffer"), std::string::npos);
            continue;
        }
        EXPECT_EQ(exit, 255) << "-1: still running or ended by a signal\n" << run.Stderr();
        const std::string line = "The player cannot show its window: " + c.said +
                                 "; SDL fell back to its video driver 'offscreen', which shows nothing.";
        EXPECT_NE(run.Stderr().find(line), std::string::npos) << run.Stderr();
        EXPECT_NE(ReadText(dir.Path("messages.log")).find("Error: " + line), std::string::npos)
            << ReadText(dir.Path("messages.log"));
        // Nothing of the game was loaded: no per-user log, the settings as
        // they were.
        EXPECT_FALSE(std::filesystem::exists(UserLog(dir)));
        EXPECT_EQ(ReadText(SettingsFile(dir)), kSettings);
    }
}

// SIGTERM, SIGINT and SIGHUP end the player with exit code 0 from the
// moment its own code runs. The player is held where its start log has
// appeared and the platform layer is not up yet: it reads its scripted input
// from a pipe that the test fills only after the signal. The start then ends
// before the game is loaded, with no file written but the log. A signal as
// soon as the start log appears, without the hold, ends the player with 0
// too, the settings written whole or not at all.
TEST(PlayerStart, QuitSignalsBeforeTheGameStartsEndWith0)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        {
            SCOPED_TRACE("held before the platform layer");
            TempDir dir("qvplayer");
            WriteText(SettingsFile(dir), kSettings);
            ASSERT_EQ(mkfifo(dir.Path("input.fifo").c_str(), 0600), 0);
            TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", QV_DEMO_GAME},
                           {"QV_TEST_INPUT=input.fifo", "QV_TEST_FRAMES=50"});
            ASSERT_TRUE(run.Started());
            const int input = OpenPipeOnceRead(run, dir.Path("input.fifo"), 120);
            ASSERT_GE(input, 0) << "the player never read its input\n" << run.Stderr();
            EXPECT_TRUE(std::filesystem::exists(dir.Path("messages.log")));
            run.Signal(signal);
            WriteAndClose(input, "1 key Escape\n");
            EXPECT_EQ(run.Wait(120), 0) << "-1: ended by the signal or still running\n" << run.Stderr();
            EXPECT_NE(ReadText(dir.Path("messages.log")).find(": A quit signal came before the game started; the "
                                                              "player ends.\n"),
                      std::string::npos)
                << ReadText(dir.Path("messages.log"));
            EXPECT_EQ(ReadText(SettingsFile(dir)), kSettings);
            EXPECT_FALSE(std::filesystem::exists(UserLog(dir)));
        }
        {
            SCOPED_TRACE("as soon as the start log appears");
            TempDir dir("qvplayer");
            WriteText(SettingsFile(dir), kSettings);
            TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", QV_DEMO_GAME}, {});
            ASSERT_TRUE(run.Started());
            ASSERT_TRUE(WaitForFile(run, dir.Path("messages.log"), 120)) << run.Stderr();
            run.Signal(signal);
            EXPECT_EQ(run.Wait(120), 0) << "-1: ended by the signal or still running\n" << run.Stderr();
            const std::string settings = ReadText(SettingsFile(dir));
            EXPECT_TRUE(settings == kSettings || settings == kSettingsWritten) << settings;
        }
    }
}

// A quit signal while the game loads (its loading screen) ends the player
// with exit code 0 once the load is done, before the game's first frame,
// the way every quit ends it: the per-user log closed, the volumes written
// back to the settings. The player is held in its load: the loading
// screen's picture is a pipe, which the test fills only after the signal.
TEST(PlayerStart, QuitSignalsWhileTheGameLoadsEndBeforeItsFirstFrame)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir("qvplayer");
        const std::string game = CopyUnpackedDemo(dir);
        ASSERT_FALSE(game.empty());
        const std::string loading = dir.Path("game/pictures/loading.png");
        const std::string picture = ReadText(loading);
        ASSERT_FALSE(picture.empty());
        ASSERT_EQ(std::remove(loading.c_str()), 0);
        ASSERT_EQ(mkfifo(loading.c_str(), 0600), 0);
        WriteText(SettingsFile(dir), kSettings);
        TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", game}, {"QV_TEST_FRAMES=50"});
        ASSERT_TRUE(run.Started());
        const int pipe = OpenPipeOnceRead(run, loading, 120);
        ASSERT_GE(pipe, 0) << "the player never read its loading picture\n" << run.Stderr();
        // The game is loading: its log is the per-user log by now.
        EXPECT_NE(ReadText(UserLog(dir)).find(": Time needed for preloading game: "), std::string::npos);
        run.Signal(signal);
        WriteAndClose(pipe, picture);
        EXPECT_EQ(run.Wait(120), 0) << "-1: ended by the signal or still running\n" << run.Stderr();
        const std::string log = ReadText(UserLog(dir));
        EXPECT_NE(log.find(": A quit came while the game was loading; the player ends before its first frame.\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(ReadText(SettingsFile(dir)), kSettingsWritten);
    }
}

// The log option touches no file but the one it names: a "messages.log" of
// an earlier run in the start folder keeps every byte (and none is made
// when there was none); a log in a folder that does not exist makes no
// folder, standard error says so, and the default logs take the records.
TEST(PlayerStart, LogOptionTouchesNoOtherFile)
{
    const std::string earlier = "10:00:00: a line of an earlier run\n";
    for (const bool earlierLog : {true, false})
    {
        SCOPED_TRACE(earlierLog ? "an earlier start log" : "no start log");
        TempDir dir("qvplayer");
        if (earlierLog)
            WriteText(dir.Path("messages.log"), earlier);
        TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", "-lf", "x.log", QV_DEMO_GAME}, {"QV_TEST_FRAMES=2"});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(120), 0) << run.Stderr();
        EXPECT_NE(ReadText(dir.Path("x.log")).find(": Engine Version: 3.7.1"), std::string::npos);
        if (earlierLog)
            EXPECT_EQ(ReadText(dir.Path("messages.log")), earlier);
        else
            EXPECT_FALSE(std::filesystem::exists(dir.Path("messages.log")));
        EXPECT_FALSE(std::filesystem::exists(UserLog(dir)));
    }
    {
        SCOPED_TRACE("a folder that does not exist");
        TempDir dir("qvplayer");
        TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", "-lf", "missing/deeper/x.log", QV_DEMO_GAME},
                       {"QV_TEST_FRAMES=2"});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(120), 0) << run.Stderr();
        const std::string said =
            "Cannot open the log file '" + dir.Path("missing/deeper/x.log") + "'; the default log is used (";
        EXPECT_NE(run.Stderr().find(said), std::string::npos) << run.Stderr();
        EXPECT_FALSE(std::filesystem::exists(dir.Path("missing")));
        EXPECT_NE(ReadText(dir.Path("messages.log")).find("Warning: " + said), std::string::npos);
        EXPECT_NE(ReadText(UserLog(dir)).find(": Engine Version: 3.7.1"), std::string::npos);
    }
}

// A window size no window can have, in a window: its own warning, and not
// the warning for a full-screen resolution given in a window as well.
TEST(PlayerStart, OneWarningForAnImpossibleWindowSize)
{
    TempDir dir("qvplayer");
    TPlayerRun run(dir, {"-w", "-r", "0x0", "-nv", "--no-dialogs", QV_DEMO_GAME}, {"QV_TEST_FRAMES=2"});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Wait(120), 0) << run.Stderr();
    // The command line's warnings are logged before the game's name is
    // known: in the start log.
    const std::string log = ReadText(dir.Path("messages.log")) + ReadText(UserLog(dir));
    EXPECT_EQ(Occurrences(log, "Warning: The window size 0x0 of command line parameter 'resolution' is impossible"),
              1u)
        << log;
    EXPECT_EQ(Occurrences(log, "'resolution'"), 1u) << log;
}

// A project whose pictures and sounds were never made (the repository's
// demo project before the build draws them) starts, and standard error says
// that its start logged errors, the first of them and where the log is.
TEST(PlayerStart, AStartWithErrorsSaysSoOnStandardError)
{
    TempDir dir("qvplayer");
    WriteText(dir.Path("game/demo.qpf"), ReadText(QV_DEMO_PROJECT));
    TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", dir.Path("game/demo.qpf")}, {"QV_TEST_FRAMES=2"});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Wait(120), 0) << run.Stderr();
    // The start log holds the records before the game's name was known.
    const std::string log = ReadText(dir.Path("messages.log")) + ReadText(UserLog(dir));
    // The start's errors, not those of the game's frames after it.
    long said = -1;
    const size_t at = run.Stderr().find("The game started with ");
    ASSERT_NE(at, std::string::npos) << run.Stderr();
    ASSERT_EQ(std::sscanf(run.Stderr().c_str() + at, "The game started with %ld errors", &said), 1);
    EXPECT_GT(said, 10);
    EXPECT_LE(said, static_cast<long>(Occurrences(log, ": Error: "))) << log;
    EXPECT_EQ(run.Stderr().compare(at, std::string::npos, "The game started with " + std::to_string(said) +
                                                           " errors in its log, the first: Could not open file '"
                                                           "pictures/loading.png'\nThe log is " +
                                                           UserLog(dir) + ".\n"),
              0)
        << run.Stderr();
    EXPECT_NE(log.find(": Error: Could not open file 'pictures/loading.png'\n"), std::string::npos);
}

// The scripted input comes from a pipe (a shell's process substitution),
// and a text line as long as the console's example is typed whole: the
// console sets the demo's Score and prints it through Lua.
TEST(PlayerStart, ScriptedInputFromAPipeTypesALongTextLine)
{
    TempDir dir("qvplayer");
    const std::string game = CopyUnpackedDemo(dir);
    ASSERT_FALSE(game.empty());
    const std::string exec = "exec print(getObject('Values[Score]'):getInt(VValueInt))";
    ASSERT_EQ(exec.size(), 56u);
    ASSERT_EQ(mkfifo(dir.Path("input.fifo").c_str(), 0600), 0);
    TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", game}, {"QV_TEST_INPUT=input.fifo", "QV_TEST_FRAMES=20"});
    ASSERT_TRUE(run.Started());
    const int input = OpenPipeOnceRead(run, dir.Path("input.fifo"), 120);
    ASSERT_GE(input, 0) << "the player never read its input\n" << run.Stderr();
    const std::string lines = "2 key Tab\n4 text set value Score 7\n5 key Return\n7 text " + exec + "\n8 key Return\n";
    EXPECT_TRUE(WriteAndClose(input, lines));
    EXPECT_EQ(run.Wait(120), 0) << run.Stderr();
    EXPECT_NE(("\n" + run.Stdout()).find("\n7\n"), std::string::npos) << run.Stdout();
}
