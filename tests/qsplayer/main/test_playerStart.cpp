// The player's start, end to end: a start without a usable display, a quit
// signal before the game starts, while the platform layer starts and while
// the game loads, the log option that touches no other file, one warning
// for a bad window size, a project whose files were never made, the
// scripted input read from a pipe with a long text line, a failed start
// said in one line with its cause, what the user asked for never ignored
// without a word, and a huge command-line value quoted shortened.
#include "playerRun.h"
#include "support/hangBound.h"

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
#include <functional>
#include <sstream>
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

// Waits until `path` exists (or the run ended, or the bound on a hang
// passed).
bool WaitForFile(TPlayerRun& run, const std::string& path)
{
    const auto deadline = hangbound::Deadline();
    while (!std::filesystem::exists(path))
    {
        if (Clock::now() >= deadline || run.Wait(0) != -1)
            return std::filesystem::exists(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// True once the run's process has taken `signal` (it is no longer pending
// for the process), or once the process has ended; false when the bound on
// a hang passed.
bool WaitUntilTaken(TPlayerRun& run, int signal)
{
    const auto deadline = hangbound::Deadline();
    const std::string status = "/proc/" + std::to_string(run.Pid()) + "/status";
    for (;;)
    {
        // An ended process's status can no longer be read (once reaped).
        run.Wait(0);
        const std::string text = ReadText(status);
        const size_t at = text.find("\nShdPnd:\t");
        if (at == std::string::npos ||
            (std::stoull(text.substr(at + 9, 16), nullptr, 16) & (1ull << (signal - 1))) == 0)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Opens the pipe `path` for writing once the player opened it for reading;
// -1 when the run ended first or the bound on a hang passed.
int OpenPipeOnceRead(TPlayerRun& run, const std::string& path)
{
    const auto deadline = hangbound::Deadline();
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

// A run in `dir` whose start a quit signal ended before the game was
// loaded: the start log says so, the settings are as they were, and no
// per-user log was made.
void ExpectTheStartEndedByTheQuit(const TempDir& dir)
{
    EXPECT_NE(ReadText(dir.Path("messages.log")).find(": A quit signal came before the game started; the player "
                                                      "ends.\n"),
              std::string::npos)
        << ReadText(dir.Path("messages.log"));
    EXPECT_EQ(ReadText(SettingsFile(dir)), kSettings);
    EXPECT_FALSE(std::filesystem::exists(UserLog(dir)));
}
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
        // A name that is no UTF-8 text is shown with its odd bytes escaped
        // (it used to vanish from the message).
        {"a DISPLAY that is no UTF-8 text", {"DISPLAY=\xff:0"},
         "the X server of DISPLAY '\\xFF:0' cannot be reached or does not let the player in"},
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
        // The bound on a hang only ends a player that plays on unseen.
        const int exit = run.Wait();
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
        // One line, which names the log.
        EXPECT_NE(run.Stderr().find(line + " (SDL_VIDEODRIVER=offscreen runs the player without a window on "
                                           "purpose.) For more info view " +
                                    std::filesystem::canonical(dir.Root()).string() + "/messages.log.\n"),
                  std::string::npos)
            << run.Stderr();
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
            const int input = OpenPipeOnceRead(run, dir.Path("input.fifo"));
            ASSERT_GE(input, 0) << "the player never read its input\n" << run.Stderr();
            EXPECT_TRUE(std::filesystem::exists(dir.Path("messages.log")));
            run.Signal(signal);
            WriteAndClose(input, "1 key Escape\n");
            EXPECT_EQ(run.Wait(), 0) << "-1: ended by the signal or still running\n" << run.Stderr();
            ExpectTheStartEndedByTheQuit(dir);
        }
        {
            SCOPED_TRACE("as soon as the start log appears");
            TempDir dir("qvplayer");
            WriteText(SettingsFile(dir), kSettings);
            TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", QV_DEMO_GAME}, {});
            ASSERT_TRUE(run.Started());
            ASSERT_TRUE(WaitForFile(run, dir.Path("messages.log"))) << run.Stderr();
            run.Signal(signal);
            EXPECT_EQ(run.Wait(), 0) << "-1: ended by the signal or still running\n" << run.Stderr();
            const std::string settings = ReadText(SettingsFile(dir));
            EXPECT_TRUE(settings == kSettings || settings == kSettingsWritten) << settings;
        }
    }
}

// SIGTERM, SIGINT and SIGHUP while the platform layer starts end the
// player with exit code 0 and the quit in its log, before the game is
// loaded: the player's own handlers stand from its first line, and the
// platform layer sets none of its own. A library loaded into the player
// holds the platform layer's first start call, at its beginning or once it
// is done, until the signal has been taken. (The platform layer's start
// came before its own handlers, and a signal there ended the player by the
// signal, without a word.)
TEST(PlayerStart, QuitSignalsWhileThePlatformLayerStartsEndWith0)
{
    struct TCase
    {
        int signal;
        bool afterTheStart;
    };
    const TCase cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.afterTheStart ? " once it started" : " as it starts"));
        TempDir dir("qvplayer");
        WriteText(SettingsFile(dir), kSettings);
        std::vector<std::string> env = {"QV_TEST_FRAMES=50", std::string("LD_PRELOAD=") + QV_HOLD_INIT_LIB,
                                        "HOLDINIT_HELD=" + dir.Path("held"), "HOLDINIT_RELEASE=" + dir.Path("release")};
        if (c.afterTheStart)
            env.push_back("HOLDINIT_AFTER=1");
        TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", QV_DEMO_GAME}, env);
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(WaitForFile(run, dir.Path("held"))) << "the platform layer never started\n" << run.Stderr();
        run.Signal(c.signal);
        EXPECT_TRUE(WaitUntilTaken(run, c.signal)) << "the signal is still pending";
        WriteText(dir.Path("release"), "");
        EXPECT_EQ(run.Wait(), 0) << "-1: ended by the signal or still running\n" << run.Stderr();
        ExpectTheStartEndedByTheQuit(dir);
        EXPECT_EQ(SanitizerReport(run.Stderr()), "");
    }
}

// A quit signal while the game loads (its loading screen) ends the player
// with exit code 0 once the load is done, before the game's first frame,
// the way every quit ends it: the per-user log closed, the volumes written
// back to the settings. The player is held in its load: a library loaded
// into it holds the open of the loading screen's picture until the test,
// after the signal, lets it go.
TEST(PlayerStart, QuitSignalsWhileTheGameLoadsEndBeforeItsFirstFrame)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir("qvplayer");
        const std::string game = CopyUnpackedDemo(dir);
        ASSERT_FALSE(game.empty());
        WriteText(SettingsFile(dir), kSettings);
        TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", game},
                       {"QV_TEST_FRAMES=50", std::string("LD_PRELOAD=") + QV_HOLD_OPEN_LIB,
                        "HOLDOPEN_PATH=pictures/loading.png", "HOLDOPEN_HELD=" + dir.Path("held"),
                        "HOLDOPEN_RELEASE=" + dir.Path("release")});
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(WaitForFile(run, dir.Path("held"))) << "the player never read its loading picture\n"
                                                            << run.Stderr();
        // The game is loading: its log is the per-user log by now (the
        // log's own thread writes the line, maybe only after the hold).
        EXPECT_TRUE(run.WaitForText(UserLog(dir), ": Time needed for preloading game: ")) << ReadText(UserLog(dir));
        run.Signal(signal);
        WriteText(dir.Path("release"), "");
        EXPECT_EQ(run.Wait(), 0) << "-1: ended by the signal or still running\n" << run.Stderr();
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
        EXPECT_EQ(run.Wait(), 0) << run.Stderr();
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
        EXPECT_EQ(run.Wait(), 0) << run.Stderr();
        const std::string said =
            "Cannot open the log file '" + dir.Path("missing/deeper/x.log") + "'; the default log is used (";
        EXPECT_NE(run.Stderr().find(said), std::string::npos) << run.Stderr();
        EXPECT_FALSE(std::filesystem::exists(dir.Path("missing")));
        EXPECT_NE(ReadText(dir.Path("messages.log")).find("Warning: " + said), std::string::npos);
        EXPECT_NE(ReadText(UserLog(dir)).find(": Engine Version: 3.7.1"), std::string::npos);
    }
}

// A "messages.log" in the start folder that cannot be opened (a pipe
// nobody reads, a folder) is left as it is, and standard error says why,
// naming it: the start log goes there instead.
TEST(PlayerStart, AStartLogThatCannotBeOpenedSaysWhy)
{
    struct TCase
    {
        const char* name;
        bool fifo; // else a folder
        const char* why;
    };
    const TCase cases[] = {{"a pipe nobody reads", true, "No such device or address"},
                           {"a folder", false, "Is a directory"}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvplayer");
        const std::string start = dir.Path("messages.log");
        if (c.fifo)
        {
            ASSERT_EQ(mkfifo(start.c_str(), 0600), 0);
        }
        else
        {
            ASSERT_TRUE(std::filesystem::create_directory(start));
        }
        TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", QV_DEMO_GAME}, {"QV_TEST_FRAMES=2"});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), 0) << run.Stderr();
        const std::string err = run.Stderr();
        EXPECT_EQ(Occurrences(err, "Cannot open the log file '" + std::filesystem::canonical(dir.Root()).string() +
                                       "/messages.log'; the log goes to standard error (" + c.why + ").\n"),
                  1u)
            << err;
        // The start's records are there, and the log moves on as usual.
        EXPECT_NE(err.find(": Serialization finished. Needed time: "), std::string::npos) << err;
        EXPECT_NE(ReadText(UserLog(dir)).find(": Engine Version: 3.7.1"), std::string::npos);
        EXPECT_EQ(c.fifo, std::filesystem::is_fifo(start));
    }
}

// A window size no window can have, in a window: its own warning, and not
// the warning for a full-screen resolution given in a window as well.
TEST(PlayerStart, OneWarningForAnImpossibleWindowSize)
{
    TempDir dir("qvplayer");
    TPlayerRun run(dir, {"-w", "-r", "0x0", "-nv", "--no-dialogs", QV_DEMO_GAME}, {"QV_TEST_FRAMES=2"});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Wait(), 0) << run.Stderr();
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
    EXPECT_EQ(run.Wait(), 0) << run.Stderr();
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
    const int input = OpenPipeOnceRead(run, dir.Path("input.fifo"));
    ASSERT_GE(input, 0) << "the player never read its input\n" << run.Stderr();
    const std::string lines = "2 key Tab\n4 text set value Score 7\n5 key Return\n7 text " + exec + "\n8 key Return\n";
    EXPECT_TRUE(WriteAndClose(input, lines));
    EXPECT_EQ(run.Wait(), 0) << run.Stderr();
    EXPECT_NE(("\n" + run.Stdout()).find("\n7\n"), std::string::npos) << run.Stdout();
}

// A start that fails says why on standard error in one line: the box's
// fixed message, the cause (with the system's reason where there is one)
// and the log to read. A game file that is missing, cannot be read, is a
// folder, a loop of links or no game at all; no game named at all; a video
// driver that does not start; a window size no window can have (which must
// not blame the game); a game file name that is no UTF-8 text (said before
// anything is written, so without a log).
TEST(PlayerStart, AFailedStartSaysWhyInOneLine)
{
    const std::string exeFolder = std::filesystem::path(QV_PLAYER_EXE).parent_path().string();
    // The fixed sentence once, then why: the claim that the game file is
    // missing or corrupted only where it was read and is no game.
    const std::string failed = "Init failed, could not load game. ";
    const std::string noGame = failed + "There is no game file or the game file is corrupted. ";
    struct TCase
    {
        const char* name;
        // Made in the run's folder before the run ("game.qor" is the game).
        std::function<bool(const TempDir&)> make;
        std::vector<std::string> args; // "@" stands for the run's folder
        std::vector<std::string> env;
        std::string line; // the whole line on standard error; "@" as above, "#" the user log
        // False: the start ends before its log is opened (no file is
        // written), and the line names none.
        bool logged = true;
    };
    const auto text = [](const TempDir& dir) {
        WriteText(dir.Path("game.qor"), "not a game\n");
        return true;
    };
    const std::vector<TCase> cases = {
        {"missing", [](const TempDir&) { return true; }, {"@/game.qor"}, {},
         failed + "The game file '@/game.qor' cannot be opened: No such file or directory. "
                  "For more info view @/messages.log."},
        {"a folder", [](const TempDir& dir) { return mkdir(dir.Path("game.qor").c_str(), 0700) == 0; },
         {"@/game.qor"}, {},
         failed + "The game file '@/game.qor' cannot be opened: Is a directory. For more info view @/messages.log."},
        {"a loop of links",
         [](const TempDir& dir) {
             return symlink("loop.qor", dir.Path("game.qor").c_str()) == 0 &&
                    symlink("game.qor", dir.Path("loop.qor").c_str()) == 0;
         },
         {"@/game.qor"}, {},
         failed + "The game file '@/game.qor' cannot be opened: Too many levels of symbolic links. "
                  "For more info view @/messages.log."},
        {"a text file", text, {"@/game.qor"}, {},
         noGame + "The file @/game.qor is not a composed file. For more info view @/messages.log."},
        {"no game named", [](const TempDir&) { return true; }, {}, {},
         failed + "No game file is named: the command line names none, and there is no '" + exeFolder +
             "/config.ini' to name one. For more info view @/messages.log."},
        {"a misspelt video driver", [](const TempDir&) { return true; }, {QV_DEMO_GAME}, {"SDL_VIDEODRIVER=x12"},
         "SDL Init failed: Couldn't init SDL. App will now quit. SDL's error: x12 not available. "
         "For more info view @/messages.log."},
        {"a window size no window can have", [](const TempDir&) { return true; },
         {"-r", "32767x32767", QV_DEMO_GAME}, {},
         failed + "The window of 32767 x 32767 pixels cannot be created: Window is too large. "
                  "For more info view #."},
        // A name that is no UTF-8 text used to come out empty: "no game
        // file is named".
        {"a game file name that is no UTF-8 text",
         [](const TempDir& dir) { return std::filesystem::copy_file(QV_DEMO_GAME, dir.Path("g\xE4me.qor")); },
         {"@/g\xE4me.qor"}, {},
         "The command line argument '@/g\\xE4me.qor' is no UTF-8 text: the player takes file names and values in "
         "UTF-8 only.",
         false},
        // Nor are bytes of a code beyond U+10FFFF, which wxWidgets' own
        // decoder would take as a character.
        {"a game file name of a code beyond U+10FFFF",
         [](const TempDir& dir) {
             return std::filesystem::copy_file(QV_DEMO_GAME, dir.Path("g\xF4\xBE\xA9\xBEme.qor"));
         },
         {"@/g\xF4\xBE\xA9\xBEme.qor"}, {},
         "The command line argument '@/g\\xF4\\xBE\\xA9\\xBEme.qor' is no UTF-8 text: the player takes file names "
         "and values in UTF-8 only.",
         false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "no game named" && std::filesystem::exists(exeFolder + "/config.ini"))
        {
            std::printf("skipped '%s': the executable's folder has a config.ini\n", c.name);
            continue;
        }
        TempDir dir("qvplayer");
        ASSERT_TRUE(c.make(dir));
        const auto expand = [&](std::string value) {
            // The start log lies in the working directory, as the system
            // names it (links resolved).
            const std::string startLog = "@/messages.log";
            const size_t log = value.find(startLog);
            if (log != std::string::npos)
                value.replace(log, startLog.size(), std::filesystem::canonical(dir.Root()).string() + "/messages.log");
            for (size_t at = value.find('@'); at != std::string::npos; at = value.find('@', at + 1))
                value.replace(at, 1, dir.Root()), at += dir.Root().size() - 1;
            const size_t user = value.find('#');
            if (user != std::string::npos)
                value.replace(user, 1, UserLog(dir));
            return value;
        };
        std::vector<std::string> args = {"-w", "-nv", "--no-dialogs"};
        for (const std::string& arg : c.args)
            args.push_back(expand(arg));
        std::vector<std::string> env = {"QV_TEST_FRAMES=3"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        TPlayerRun run(dir, args, env);
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), 255) << run.Stderr();
        const std::string err = "\n" + run.Stderr();
        EXPECT_NE(err.find("\n" + expand(c.line) + "\n"), std::string::npos) << run.Stderr();
        // Said once, in that one line.
        EXPECT_EQ(Occurrences(err, "For more info view"), c.logged ? 1u : 0u) << run.Stderr();
        if (!c.logged)
        {
            // The one line alone.
            EXPECT_EQ(run.Stderr(), expand(c.line) + "\n");
            EXPECT_FALSE(std::filesystem::exists(dir.Path("messages.log")));
            EXPECT_FALSE(std::filesystem::exists(dir.Path("state")));
        }
    }
    {
        SCOPED_TRACE("cannot be read");
        // The superuser reads every file: the player then runs as the user
        // nobody (its own video driver, which needs no X server that lets
        // that user in).
        std::string exe = QV_PLAYER_EXE;
        std::vector<std::string> args = {"-w", "-nv", "--no-dialogs"};
        if (geteuid() == 0)
        {
            bool reachable = std::filesystem::exists("/usr/bin/setpriv");
            for (std::filesystem::path p = QV_PLAYER_EXE; reachable && p != p.root_path(); p = p.parent_path())
            {
                struct stat info;
                reachable = stat(p.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) != 0;
            }
            if (!reachable)
            {
                std::printf("skipped 'cannot be read': the player cannot be run as another user here\n");
                return;
            }
            args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", QV_PLAYER_EXE});
            exe = "/usr/bin/setpriv";
        }
        TempDir dir("qvplayer");
        ASSERT_EQ(chmod(dir.Root().c_str(), 0777), 0);
        const std::string game = dir.Path("game.qor");
        WriteText(game, "not a game\n");
        ASSERT_EQ(chmod(game.c_str(), 0), 0);
        args.push_back(game);
        const std::vector<std::string> env = {"QV_TEST_FRAMES=3", "SDL_VIDEODRIVER=offscreen",
                                              "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
        TPlayerRun run(dir, args, env, exe);
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), 255) << run.Stderr();
        EXPECT_NE(("\n" + run.Stderr())
                      .find("\n" + failed + "The game file '" + game +
                            "' cannot be opened: Permission denied. For more info view " +
                            std::filesystem::canonical(dir.Root()).string() + "/messages.log.\n"),
                  std::string::npos)
            << run.Stderr();
    }
}

// What the user asked for is not ignored without a word on standard error:
// a log file that cannot be written (said once), a language the game does
// not have (a huge one, from "config.ini" or the command line, quoted
// shortened), a savegame number out of range, and a settings folder that
// cannot be made (every save then fails, and says why).
TEST(PlayerStart, WhatTheUserAskedForIsNotIgnoredWithoutAWord)
{
    struct TCase
    {
        const char* name;
        std::vector<std::string> args;
        std::string said; // once on standard error; "@" stands for the run's folder
        bool dataFolderIsAFile;
        std::string config = std::string(); // the settings folder's "config.ini"; none when empty
    };
    // The largest argument Linux passes is 128 KiB less one byte.
    const std::string mib(1 << 20, 'x');
    const std::string argument((128 << 10) - 1, 'y');
    const TCase cases[] = {
        {"a language of 1 MiB in config.ini", {},
         "The game has no language '" + mib.substr(0, 80) +
             "...' (1048576 characters) (its languages: English); it plays in English.",
         false, "Language = " + mib + "\n"},
        {"a language of 128 KiB on the command line", {"-l", argument},
         "The game has no language '" + argument.substr(0, 80) +
             "...' (131071 characters) (its languages: English); it plays in English.",
         false},
        {"a log that cannot be written", {"-lf", "/dev/full"},
         "The log file '/dev/full' cannot be written (No space left on device); its records are lost.", false},
        {"an unknown language", {"-l", "Klingon"},
         "The game has no language 'Klingon' (its languages: English); it plays in English.", false},
        {"a savegame number out of range", {"-s", "-1"},
         "The savegame number -1 of command line parameter 'savegame' is out of range (savegames are numbered "
         "from 0 on); the game starts from its beginning.",
         false},
        {"a settings folder that cannot be made", {},
         "The settings folder '@/data/Quorvellan Samples/Lantern Demo/' cannot be created (Not a directory): no "
         "savegame, bookmark or setting of this game can be saved.",
         true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvplayer");
        if (c.dataFolderIsAFile)
            WriteText(dir.Path("data"), "a file where the data folder should be\n");
        if (!c.config.empty())
            WriteText(dir.Path(std::string("data/") + kCompany + "/" + kGameName + "/config.ini"), c.config);
        WriteText(dir.Path("input.txt"), "2 save 3\n");
        std::vector<std::string> args = {"-w", "-nv", "--no-dialogs"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(QV_DEMO_GAME);
        TPlayerRun run(dir, args, {"QV_TEST_FRAMES=4", "QV_TEST_INPUT=input.txt"});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), 0) << run.Stderr();
        std::string said = c.said;
        const size_t at = said.find('@');
        if (at != std::string::npos)
            said.replace(at, 1, dir.Root());
        EXPECT_EQ(Occurrences(run.Stderr(), said + "\n"), 1u) << run.Stderr().substr(0, 4000);
        // Every line a user reads is short, whatever the value.
        std::istringstream lines(run.Stderr() + ReadText(UserLog(dir)));
        for (std::string line; std::getline(lines, line);)
            EXPECT_LT(line.size(), 1000u) << line.substr(0, 200);
        if (!c.dataFolderIsAFile)
            continue;
        // The save fails, and its record says why.
        EXPECT_NE(run.Stdout().find("save 3: failed\n"), std::string::npos) << run.Stdout();
        EXPECT_NE(ReadText(UserLog(dir)).find("SaveGame: Write to disk failed: the savegame folder '" + dir.Root() +
                                              "/data/Quorvellan Samples/Lantern Demo/"),
                  std::string::npos)
            << ReadText(UserLog(dir));
        EXPECT_NE(ReadText(UserLog(dir)).find("' cannot be created (Not a directory)"), std::string::npos);
        // The user's save is lost: said once on standard error too.
        EXPECT_EQ(Occurrences(run.Stderr(), "The game was not saved: the savegame folder '" + dir.Root() +
                                                "/data/Quorvellan Samples/Lantern Demo/Savegames' cannot be "
                                                "created (Not a directory).\n"),
                  1u)
            << run.Stderr();
    }
}

// A value of any length on the command line is quoted shortened wherever a
// message quotes it, on standard error and in the log: a path (the log
// option's, the game file's) by its first 4096 characters, any other value
// by its first 80, then "..." and its length. The log option names a file
// that cannot be opened (too long a name) or the game file; the game file
// cannot be opened; the language is not the game's; the savegame number
// and a parameter too many do not parse. The options whose message names
// no value (the window size, the texture and log level switches) and those
// that change nothing say no value either. No line of standard error or of
// the log is longer than a shortened path makes it.
TEST(PlayerStart, AHugeCommandLineValueIsQuotedShortened)
{
    const std::string huge(100000, 'v');
    // As a message quotes a path and another value.
    const auto path = [](const std::string& value) {
        return "'" + value.substr(0, 4096) + "...' (" + std::to_string(value.size()) + " characters)";
    };
    const auto value = [](const std::string& text) {
        return "'" + text.substr(0, 80) + "...' (" + std::to_string(text.size()) + " characters)";
    };
    struct TCase
    {
        const char* name;
        std::vector<std::string> args; // after "-w -nv --no-dialogs"
        int exit;
        // Given the run's folder as the system names it: the lines said
        // once on standard error, and texts found in the log.
        std::function<std::vector<std::string>(const std::string&)> said;
        std::function<std::vector<std::string>(const std::string&)> logged;
    };
    const auto none = [](const std::string&) { return std::vector<std::string>(); };
    const TCase cases[] = {
        {"the log file, which cannot be opened", {"-lf", huge, QV_DEMO_GAME}, 0,
         [&](const std::string& folder) {
             return std::vector<std::string>{"Cannot open the log file " + path(folder + "/" + huge) +
                                             "; the default log is used (File name too long)."};
         },
         [&](const std::string& folder) {
             return std::vector<std::string>{"Warning: Cannot open the log file " + path(folder + "/" + huge) +
                                             "; the default log is used (File name too long).\n"};
         }},
        {"the log file, which is the game file", {"-lf", huge, huge}, 255,
         [&](const std::string& folder) {
             return std::vector<std::string>{"The log file " + path(folder + "/" + huge) +
                                             " is the game file and is left as it is; the default log is used."};
         },
         [&](const std::string& folder) {
             return std::vector<std::string>{"Warning: The log file " + path(folder + "/" + huge) +
                                             " is the game file and is left as it is; the default log is used.\n"};
         }},
        {"the game file", {huge}, 255,
         [&](const std::string& folder) {
             return std::vector<std::string>{"Init failed, could not load game. The game file " +
                                             path(folder + "/" + huge) +
                                             " cannot be opened: File name too long. For more info view " + folder +
                                             "/messages.log."};
         },
         [&](const std::string& folder) {
             return std::vector<std::string>{"Error: The game file " + path(folder + "/" + huge) +
                                             " cannot be opened: File name too long.\n"};
         }},
        {"the language", {"-l", huge, QV_DEMO_GAME}, 0,
         [&](const std::string&) {
             return std::vector<std::string>{"The game has no language " + value(huge) +
                                             " (its languages: English); it plays in English."};
         },
         [&](const std::string&) {
             return std::vector<std::string>{"Warning: The game has no language " + value(huge) +
                                             " (its languages: English); it plays in English.\n"};
         }},
        {"the savegame number", {"-s", huge, QV_DEMO_GAME}, 255,
         [&](const std::string&) {
             return std::vector<std::string>{value(huge) + " is not a correct numeric value for option 's'."};
         },
         none},
        {"a parameter too many", {QV_DEMO_GAME, huge}, 255,
         [&](const std::string&) { return std::vector<std::string>{"Unexpected parameter " + value(huge)}; }, none},
        {"the options whose message names no value",
         {"-r", huge, "-utw", huge, "-ll", huge, "-g", huge, "-uld", huge, "-NSDocumentRevisionsDebugMode", huge,
          QV_DEMO_GAME},
         0,
         [](const std::string&) {
             return std::vector<std::string>{"Invalid value for command line parameter 'resolution'.",
                                             "Invalid value for command line parameter 'usetexforwidescreen'.",
                                             "Invalid value for command line parameter 'loglevel'."};
         },
         none},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvplayer");
        const std::string folder = std::filesystem::canonical(dir.Root()).string();
        std::vector<std::string> args = {"-w", "-nv", "--no-dialogs"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        TPlayerRun run(dir, args, {"QV_TEST_FRAMES=2"});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), c.exit) << run.Stderr().substr(0, 8000);
        const std::string err = "\n" + run.Stderr();
        for (const std::string& line : c.said(folder))
            EXPECT_EQ(Occurrences(err, "\n" + line + "\n"), 1u) << line.substr(0, 200) << "\n"
                                                                 << run.Stderr().substr(0, 8000);
        const std::string log = ReadText(dir.Path("messages.log")) + ReadText(UserLog(dir));
        for (const std::string& text : c.logged(folder))
            EXPECT_NE(log.find(text), std::string::npos) << text.substr(0, 200) << "\n" << log.substr(0, 8000);
        std::istringstream lines(run.Stderr() + log);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LT(line.size(), 4096u + 200u) << line.substr(0, 200);
    }
}
