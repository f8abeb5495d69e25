// How the player ends whatever goes away, and which files it writes: the X
// server lost during a cut-scene with sound and while the platform layer
// and the window start (each run with an X server of its own, killed at a
// point the run can see), the X server lost and a quit signal while a
// failed start's box is shown, the log option that names a file that is
// not a log, the temporary files an ended run left, and a window that
// cannot be had.
#include "playerRun.h"

#include "pcm.h"
#include "playerScreen.h"
#include "qsplayer/main/lostDisplay.h"
#include "support/hangBound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace playertest;
using Clock = std::chrono::steady_clock;

// The tone of the demo's intro movie.
constexpr double kIntroHz = 660.0;
// A tone is heard in a window of 100 ms from this amplitude on.
constexpr double kToneHeardFrom = 0.04;

std::string LostLine(const TOwnDisplay& display)
{
    return "Error: The connection to the X server '" + display.Display() + "' was lost; the player ends.\n";
}

std::string VolumesWritten(const std::string& music)
{
    return "MusicVolume = " + music +
           "\nSoundVolume = 100\nSpeechVolume = 100\nMovieVolume = 100\nGlobalVolume = 100\n";
}

// Waits until the wave capture at `path` holds a window of 100 ms in which
// the tone is heard (or the player ended, or the bound on a hang passed).
bool WaitForTone(TPlayerRun& run, const std::string& path, double hz)
{
    const auto deadline = hangbound::Deadline();
    while (Clock::now() < deadline && run.Wait(0) == -1)
    {
        pcm::Capture capture;
        if (pcm::ReadWave(path, capture) && capture.channels == 2 && capture.rate >= 10)
        {
            const size_t window = static_cast<size_t>(capture.rate) / 10;
            for (size_t at = 0; at + window <= capture.Frames(); at += window)
                if (pcm::ToneAmplitude(capture, 0, at, at + window, hz) >= kToneHeardFrom)
                    return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The processes that process `pid` started (any of its threads), as
// /proc lists them.
std::vector<pid_t> ChildrenOf(pid_t pid)
{
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
    {
        std::istringstream list(ReadText(task.path().string() + "/children"));
        for (pid_t child = 0; list >> child;)
            children.push_back(child);
    }
    return children;
}

// A process of the run: its id and its start time (field 22 of its
// /proc/PID/stat), so that a later process given the same id once it has
// ended is never taken for it.
struct TProcess
{
    pid_t pid;
    std::string start;
};

// The start time of process `pid`, and whether it runs (it exists and is no
// zombie); an empty start when there is no such process.
std::string StartTime(pid_t pid, bool* running = nullptr)
{
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(") ");
    if (running)
        *running = false;
    if (name == std::string::npos)
        return std::string();
    std::istringstream fields(stat.substr(name + 2));
    std::string field;
    std::string state;
    for (int at = 3; at <= 22 && fields >> field; ++at)
        if (at == 3)
            state = field;
    if (running)
        *running = !state.empty() && state != "Z";
    return field;
}

// True while the process `process` runs (the same process, no zombie).
bool Running(const TProcess& process)
{
    bool running = false;
    return StartTime(process.pid, &running) == process.start && running;
}

// A copy of the demo game as <dir>/game.qor.
std::string CopyOfTheDemo(const TempDir& dir)
{
    const std::string game = dir.Path("game.qor");
    std::filesystem::copy_file(QV_DEMO_GAME, game, std::filesystem::copy_options::overwrite_existing);
    return game;
}
} // namespace

// The X server goes away while the intro movie plays its tone: the movie's
// audio thread lets go of the sound manager and stops before the manager
// and the audio device go. Exit code 1, the loss logged, the volumes
// written, the device closed (the capture's sizes written), no report of a
// sanitizer.
TEST(PlayerEnds, LostXServerDuringACutSceneWithSound)
{
    TempDir dir("qvplayer");
    WriteText(SettingsFile(dir), "MusicVolume = 40\n");
    TOwnDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "no X server of the test's own (Xvfb) started";
    std::vector<std::string> environment = WaveCaptureEnvironment(dir);
    environment.push_back("QV_TEST_SNAPSHOT=" + dir.Path("shots"));
    environment.push_back("DISPLAY=" + display.Display());
    TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME}, environment);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForText(dir.Path("stdout.txt"), "snapshot: " + dir.Path("shots/intro-0.png")))
        << run.Stdout() << run.Stderr();
    ASSERT_TRUE(WaitForTone(run, dir.Path("capture.wav"), kIntroHz)) << "the intro's tone was never heard";
    display.Kill();
    EXPECT_EQ(run.Wait(), 1) << "-1: ended by a signal (a crash) or still running\n" << run.Stderr();
    EXPECT_EQ(run.Stderr().find(kLostDisplayCutShort), std::string::npos) << "the end was stuck";
    EXPECT_NE(ReadText(UserLog(dir)).find(LostLine(display)), std::string::npos) << ReadText(UserLog(dir));
    EXPECT_EQ(ReadText(SettingsFile(dir)), VolumesWritten("40"));
    EXPECT_EQ(SanitizerReport(run.Stderr()), "");
    pcm::Capture capture;
    ASSERT_TRUE(pcm::ReadWave(dir.Path("capture.wav"), capture));
    EXPECT_FALSE(capture.sizesOpen) << "the audio device was never closed";
}

// The X server goes away while the platform layer connects and while the
// window and its GL context are set up: killed just before the player
// waits for a chosen answer from it (the first Xlib waits for, and each of
// the first answers the GL driver waits for itself, which Xlib never hears
// of). Each run ends with exit code 1 (not cut short by the alarm of a
// stuck end), the loss logged in the log of that moment; the volumes are
// written once the sound manager had them (before the window opens).
// Never a crash, never a run on a dead display.
TEST(PlayerEnds, LostXServerWhileThePlatformLayerAndTheWindowStart)
{
    struct TCase
    {
        const char* name;
        const char* at;
        bool early; // before the game's name is known: the start log, no volumes yet
    };
    const TCase cases[] = {
        {"the platform layer's first answer", "xlib:1", true},
        {"the GL driver's first answer", "driver:1", false},
        {"the GL driver's second answer", "driver:2", false},
        {"the GL driver's third answer", "driver:3", false},
        {"the GL driver's fourth answer", "driver:4", false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvplayer");
        WriteText(SettingsFile(dir), "MusicVolume = 40\n");
        TOwnDisplay display;
        ASSERT_FALSE(display.Display().empty()) << "no X server of the test's own (Xvfb) started";
        TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", QV_DEMO_GAME},
                       {"QV_TEST_FRAMES=5", "DISPLAY=" + display.Display(),
                        std::string("LD_PRELOAD=") + QV_KILL_AT_REPLY_LIB,
                        "KILLATREPLY_PID=" + std::to_string(display.Pid()), std::string("KILLATREPLY_AT=") + c.at});
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(display.WaitForEnd()) << "the server was not killed\n" << run.Stderr();
        EXPECT_EQ(run.Wait(), 1) << "-1: ended by a signal (a crash) or still running\n" << run.Stderr();
        EXPECT_EQ(run.Stderr().find(kLostDisplayCutShort), std::string::npos) << "the end was stuck";
        const std::string log = ReadText(c.early ? dir.Path("messages.log") : UserLog(dir));
        EXPECT_NE(log.find(LostLine(display)), std::string::npos) << log;
        EXPECT_EQ(ReadText(SettingsFile(dir)), c.early ? std::string("MusicVolume = 40\n") : VolumesWritten("40"));
        EXPECT_EQ(SanitizerReport(run.Stderr()), "");
    }
}

// A start that fails shows its box when dialogs are not turned off; the
// platform layer shows it in a child process of the player (forked, no
// exec) while the player waits for that child. The X server going away
// ends the box and the player as a lost display (exit code 1): the box's
// child runs nothing of the player's end, so no sanitizer report. A quit
// signal to the player ends the box and the player as the failed start it
// is (exit code 255), not at the quit's deadline; one to the box's process
// alone (as a terminal's Ctrl-C reaches it) ends that process at once,
// and the player ends as the failed start too. Either way no process of
// the run is left. A SIGKILL to the player, which nothing of the player's
// sees, leaves none either: the kernel ends the box's process and the
// model reader as the player dies (their parent-death signal), so none is
// running 5 s after the player's end, on any machine. The box is open
// once its window is on the server.
TEST(PlayerEnds, WhileAFailedStartShowsItsBox)
{
    enum class TEnd
    {
        eServerKilled,
        ePlayerQuits,
        eBoxQuits,
        ePlayerKilled
    };
    struct TCase
    {
        const char* name;
        TEnd end;
        int exit; // -1: ended by a signal
    };
    const TCase cases[] = {
        {"the X server ended", TEnd::eServerKilled, kLostDisplayExitCode},
        {"SIGTERM to the player", TEnd::ePlayerQuits, 255},
        {"SIGTERM to the box's process", TEnd::eBoxQuits, 255},
        {"SIGKILL to the player", TEnd::ePlayerKilled, -1},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvplayer");
        TOwnDisplay display;
        ASSERT_FALSE(display.Display().empty()) << "no X server of the test's own (Xvfb) started";
        TPlayerRun run(dir, {"-w", "nothere.qor"}, {"DISPLAY=" + display.Display()});
        ASSERT_TRUE(run.Started());
        bool open = false;
        {
            TXConnection x(display.Display());
            ASSERT_TRUE(x.Ok());
            const auto deadline = hangbound::Deadline();
            while (!open && Clock::now() < deadline && run.Wait(0) == -1)
            {
                open = WindowNamed(x.Get(), x.Root(), "Init failed") != 0;
                if (!open)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        ASSERT_TRUE(open) << "the box was never shown\n" << run.Stderr();
        // The model reader, and the box's process: named as the player.
        std::vector<TProcess> children;
        for (const pid_t child : ChildrenOf(run.Pid()))
            children.push_back({child, StartTime(child)});
        const std::string playerName = ReadText("/proc/" + std::to_string(run.Pid()) + "/comm");
        const auto box = std::find_if(children.begin(), children.end(), [&playerName](const TProcess& child) {
            return ReadText("/proc/" + std::to_string(child.pid) + "/comm") == playerName;
        });
        ASSERT_NE(box, children.end()) << "the box's process was not found";
        if (c.end == TEnd::eServerKilled)
            display.Kill();
        else if (c.end == TEnd::ePlayerQuits)
            run.Signal(SIGTERM);
        else if (c.end == TEnd::eBoxQuits)
            kill(box->pid, SIGTERM);
        else
            run.Signal(SIGKILL);
        const int exit = run.Wait();
        // The model reader ends as it sees the player gone; a box left
        // behind would run on. After a SIGKILL the kernel ends both as the
        // player dies: 5 s is what the test allows them, not a guard.
        const auto settled = c.end == TEnd::ePlayerKilled ? Clock::now() + std::chrono::seconds(5)
                                                          : hangbound::Deadline();
        const auto anyRunning = [&children] {
            return std::any_of(children.begin(), children.end(), Running);
        };
        while (anyRunning() && Clock::now() < settled)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<pid_t> left;
        for (const TProcess& child : children)
            if (Running(child))
            {
                left.push_back(child.pid);
                kill(child.pid, SIGKILL);
            }
        EXPECT_EQ(exit, c.exit) << "-1: ended by a signal or still running\n" << run.Stderr();
        EXPECT_TRUE(left.empty()) << left.size() << " processes of the run were left running";
        EXPECT_NE(run.Stderr().find("Init failed, could not load game."), std::string::npos) << run.Stderr();
        EXPECT_EQ(run.Stderr().find("did not end within 30 s of the quit signal"), std::string::npos)
            << run.Stderr();
        EXPECT_EQ(run.Stderr().find(kLostDisplayCutShort), std::string::npos) << "the end was stuck";
        EXPECT_EQ(SanitizerReport(run.Stderr()), "");
    }
}

// The log option never truncates a file that is not a log: the game file
// (named as the log, or as the log's value when the value was forgotten)
// and a text of the user's keep every byte, standard error says why, and
// the default log (the per-user log) is used. A log of an earlier run is
// written anew; a log that cannot be opened is said and the default used.
TEST(PlayerEnds, LogOptionNeverTruncatesAFileThatIsNotALog)
{
    struct TCase
    {
        const char* name;
        std::vector<std::string> args; // after "-w -nv --no-dialogs"
        const char* keptFile;          // a file that keeps its bytes; empty: none
        const char* said;              // on standard error; empty: nothing
        int exit;
        bool defaultLog; // the per-user log is written
    };
    const TCase cases[] = {
        {"the game file as the log", {"-lf", "game.qor", "game.qor"}, "game.qor", "is the game file", 0, true},
        {"the log's value forgotten", {"-lf", "game.qor"}, "game.qor", "is not a log of the player", 255, false},
        {"a text of the user's", {"-lf", "notes.txt", "game.qor"}, "notes.txt", "is not a log of the player", 0,
         true},
        {"a log of an earlier run", {"-lf", "earlier.log", "game.qor"}, "", "", 0, false},
        {"a log that cannot be opened", {"-lf", "notes.txt/x.log", "game.qor"}, "notes.txt",
         "Cannot open the log file", 0, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvplayer");
        const std::string game = CopyOfTheDemo(dir);
        WriteText(dir.Path("notes.txt"), "my notes\n");
        WriteText(dir.Path("earlier.log"), "10:00:00: a line of an earlier run\n");
        const std::string kept = c.keptFile[0] ? ReadText(dir.Path(c.keptFile)) : std::string();
        std::vector<std::string> args = {"-w", "-nv", "--no-dialogs"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        TPlayerRun run(dir, args, {"QV_TEST_FRAMES=2"});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), c.exit) << run.Stderr();
        if (c.keptFile[0])
        {
            EXPECT_TRUE(ReadText(dir.Path(c.keptFile)) == kept) << c.keptFile << " was changed";
        }
        EXPECT_TRUE(ReadText(game) == ReadText(QV_DEMO_GAME)) << "the game file was changed";
        if (c.said[0])
        {
            EXPECT_NE(run.Stderr().find(c.said), std::string::npos) << run.Stderr();
        }
        const std::string userLog = ReadText(UserLog(dir));
        if (c.defaultLog)
            EXPECT_NE(userLog.find(": Engine Version: 3.7.1"), std::string::npos) << userLog;
        else
            EXPECT_EQ(userLog, "");
        if (std::string(c.name) == "a log of an earlier run")
        {
            const std::string written = ReadText(dir.Path("earlier.log"));
            EXPECT_NE(written.find(": Engine Version: 3.7.1"), std::string::npos) << written;
            EXPECT_EQ(written.find("a line of an earlier run"), std::string::npos);
        }
    }
}

// A bookmark's (and the settings') temporary file that a run killed between
// its write and its rename left behind is gone after the next start once it
// is old enough; one of a process that still runs, one just written, and a
// temporary file of a name the player does not write stay.
TEST(PlayerEnds, TemporaryFilesOfAnEndedRunAreRemovedAtStart)
{
    TempDir dir("qvplayer");
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string settings = std::filesystem::path(SettingsFile(dir)).parent_path().string();
    const std::string gone = std::to_string(ended);
    const std::string left[] = {settings + "/Savegames/.bookmark03.dat.tmp" + gone + "_0",
                                settings + "/.config.ini.tmp" + gone + "_1"};
    const std::string kept[] = {settings + "/Savegames/.bookmark04.dat.tmp" + std::to_string(getpid()) + "_0",
                                settings + "/Savegames/.notes.txt.tmp" + gone + "_0"};
    const std::string young = settings + "/Savegames/.savegame05.dat.tmp" + gone + "_2";
    const timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const auto* group : {&left, &kept})
        for (const std::string& path : *group)
        {
            WriteText(path, "a whole copy of a bookmark\n");
            EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0) << path;
        }
    WriteText(young, "a write under way in another process-number space\n");
    WriteText(SettingsFile(dir), "MusicVolume = 40\n");

    TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", QV_DEMO_GAME}, {"QV_TEST_FRAMES=2"});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Wait(), 0) << run.Stderr();
    for (const std::string& path : left)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    for (const std::string& path : kept)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::exists(young));
    EXPECT_NE(ReadText(UserLog(dir)).find("2 temporary files of an earlier run were removed"), std::string::npos)
        << ReadText(UserLog(dir));
}

// A window that cannot be had (here: no GL library to load) is said on
// standard error, and the start fails.
TEST(PlayerEnds, WindowThatCannotBeCreatedIsSaidOnStandardError)
{
    TempDir dir("qvplayer");
    TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", QV_DEMO_GAME},
                   {"QV_TEST_FRAMES=2", "SDL_OPENGL_LIBRARY=" + dir.Path("no-such-gl.so")});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Wait(), 255);
    EXPECT_NE(run.Stderr().find("The window of 640 x 480 pixels cannot be created: "), std::string::npos)
        << run.Stderr();
    EXPECT_NE(ReadText(UserLog(dir)).find("Error: Unable to open screen surface."), std::string::npos);
}
