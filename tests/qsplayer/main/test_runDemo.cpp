// The run command (scripts/run-demo.sh), run on the player and demo game
// this build made (QV_SKIP_BUILD=1 over the build folder), without a display
// and with one: a TERM, INT or HUP at any moment of it ends it and leaves
// nothing behind.
#include "playerRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

extern char** environ;

namespace
{
using namespace playertest;

// The processes of a run whose folder is `root` (its HOME, where its
// temporary folders also go), found by their environment or command line,
// not the ended ones waiting to be reaped: one "pid: command line" line
// each; with `kill`, each is killed too (what a failed run left behind).
std::string ProcessesOfRun(const std::string& root, bool killThem = false)
{
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid()))
            continue;
        std::string command = ReadText(entry.path().string() + "/cmdline");
        const std::string environment = std::string(1, '\0') + ReadText(entry.path().string() + "/environ");
        const std::string stat = ReadText(entry.path().string() + "/stat");
        const size_t end = stat.rfind(") ");
        if (end == std::string::npos || stat.compare(end + 2, 1, "Z") == 0)
            continue;
        if (command.find(root) == std::string::npos &&
            environment.find(std::string(1, '\0') + "HOME=" + root + std::string(1, '\0')) == std::string::npos)
            continue;
        for (char& c : command)
            if (c == '\0')
                c = ' ';
        found += pid + ": " + command + "\n";
        if (killThem)
            kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    }
    return found;
}

// Kills what a run whose folder is `root` left running, on every way out of
// the test (an assertion that gave up on a wait too): the run command's
// X server and player run in sessions of their own, out of the reach of
// the kill of its process group, and a script killed so runs no trap of
// its own. Made before the run command, so that it looks only once the
// command itself is killed; it looks again until it finds nothing (a
// player's reader process may start while it kills). The bound only ends
// a hang.
class TRunCleanup
{
public:
    explicit TRunCleanup(std::string root) : m_root(std::move(root)) {}
    TRunCleanup(const TRunCleanup&) = delete;
    TRunCleanup& operator=(const TRunCleanup&) = delete;
    ~TRunCleanup()
    {
        for (int look = 0; look < 100 && !ProcessesOfRun(m_root, true).empty(); ++look)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

private:
    const std::string m_root;
};

// The lines of a run's output that neither the run command nor the player
// wrote: the script's own lines start with "run-demo.sh: " (the shell's
// diagnostics start with the script's path and a line number), the
// player's are the pictures it saved and the leak checker's summary of
// the suppressions it used.
std::string StrayLines(const std::string& output)
{
    std::istringstream lines(output);
    std::string stray;
    for (std::string line; std::getline(lines, line);)
    {
        const bool own = line.compare(0, 13, "run-demo.sh: ") == 0 && line.compare(13, 5, "line ") != 0;
        const bool picture = line.compare(0, 10, "snapshot: ") == 0;
        const bool leakSummary = line.empty() || line.find_first_not_of('-') == std::string::npos ||
                                 line == "Suppressions used:" || line[0] == ' ';
        if (!own && !picture && !leakSummary)
            stray += line + "\n";
    }
    return stray;
}

// The run command started in a process group of its own, as a terminal's
// shell starts a command: the group a Ctrl-C or a hang-up reaches (and
// that is killed should the test leave it running). Its standard output
// goes to <dir>/out.txt, its standard error to <dir>/err.txt, its
// temporary folders to <dir>/tmp.
class TRunCommand : public TChildProcess
{
public:
    // `display` empty: none (the run command starts its own X server).
    TRunCommand(const TempDir& dir, const std::string& display) : m_dir(dir)
    {
        m_killGroup = true;
        std::filesystem::create_directories(dir.Path("tmp"));
        const char* data = std::getenv("QV_TEST_DATA");
        std::vector<std::string> environment = {
            "HOME=" + dir.Root(), "XDG_DATA_HOME=" + dir.Path("data"), "XDG_STATE_HOME=" + dir.Path("state"),
            "TMPDIR=" + dir.Path("tmp"), std::string("QV_BUILD_DIR=") + QV_BUILD_DIR, "QV_SKIP_BUILD=1",
            // The player plays until the signal ends it.
            "QV_TEST_FRAMES=1000000", "QV_TEST_SNAPSHOT=" + dir.Path("shots"), "SDL_VIDEODRIVER=x11",
            "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null",
            std::string("LSAN_OPTIONS=suppressions=") + (data ? data : ".") +
                "/qsplayer/main/player-lsan.supp:intercept_tls_get_addr=0"};
        if (!display.empty())
            environment.push_back("DISPLAY=" + display);
        for (char** e = environ; *e; ++e)
        {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "XAUTHORITY" && name != "WAYLAND_DISPLAY" && name != "HOME" &&
                name != "TMPDIR" && name.compare(0, 4, "XDG_") != 0 && name.compare(0, 3, "QV_") != 0 &&
                name.compare(0, 4, "SDL_") != 0 && name != "ALSOFT_DRIVERS" && name != "LSAN_OPTIONS")
                environment.push_back(entry);
        }
        if (data)
            environment.push_back(std::string("QV_TEST_DATA=") + data);
        std::vector<std::string> argv = {"/bin/bash", QV_RUN_DEMO_SCRIPT};
        std::vector<char*> argp = TextPointers(argv);
        std::vector<char*> envp = TextPointers(environment);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, dir.Path("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, dir.Path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        m_started = posix_spawn(&m_pid, argp[0], &files, &attributes, argp.data(), envp.data()) == 0;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
    std::string Output() const { return ReadText(m_dir.Path("out.txt")); }
    std::string Errors() const { return ReadText(m_dir.Path("err.txt")); }
    // Waits until the output holds `text` (or the command ended).
    bool WaitForOutput(const std::string& text, int seconds)
    {
        return WaitForText(m_dir.Path("out.txt"), text, seconds);
    }
    // Waits until the command has started the player (a child process of
    // it runs the player executable, before the player's own first steps),
    // or the command ended.
    bool WaitForThePlayersStart(int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        const std::string parent = " " + std::to_string(m_pid) + " ";
        while (std::chrono::steady_clock::now() < deadline && !Reap())
        {
            for (const auto& entry : std::filesystem::directory_iterator("/proc"))
            {
                const std::string stat = ReadText(entry.path().string() + "/stat");
                const size_t end = stat.rfind(") ");
                // The fields after the name: state, parent's process id.
                if (end != std::string::npos && stat.compare(end + 3, parent.size(), parent) == 0)
                {
                    std::error_code failed;
                    if (std::filesystem::equivalent(std::filesystem::read_symlink(entry.path() / "exe", failed),
                                                     QV_PLAYER_EXE, failed))
                        return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Waits until the script catches TERM, INT and HUP (its first line sets
    // its traps; until bash has read that far, which a busy machine may
    // take longer than half a second for, a signal ends it as any program
    // that has not started yet), or the command ended.
    bool WaitForTheTraps(int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        const unsigned long long wanted =
            (1ull << (SIGHUP - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
        while (std::chrono::steady_clock::now() < deadline && !Reap())
        {
            const std::string status = ReadText("/proc/" + std::to_string(m_pid) + "/status");
            const size_t at = status.find("\nSigCgt:\t");
            if (at != std::string::npos &&
                (std::strtoull(status.c_str() + at + 9, nullptr, 16) & wanted) == wanted)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Sends `signal` to the command's whole process group (a Ctrl-C, a
    // hang-up of its terminal), or to the script alone (`kill PID`).
    void Signal(int signal, bool toGroup) { kill(toGroup ? -m_pid : m_pid, signal); }

private:
    const TempDir& m_dir;
};

// A moment of the run and the signal sent then.
enum class TWhen
{
    After,         // `afterMs` after the script has set its traps
    PlayersStart,  // as soon as the player process is there (still loading its libraries, as a rule)
    Play           // once the player plays (it saved its first game frame)
};
struct TSignalMoment
{
    const char* name;
    TWhen when;
    int afterMs;
    int signal;
    bool toGroup; // to the run's process group, or to the script alone
};

// Their count, with and without a display, is in tests/CMakeLists.txt too
// (the instances' count sets the number of shards).
const TSignalMoment kMoments[] = {
    {"At500msSIGHUP", TWhen::After, 500, SIGHUP, true},
    {"At1sSIGTERM", TWhen::After, 1000, SIGTERM, false},
    {"At2sSIGINT", TWhen::After, 2000, SIGINT, true},
    {"At3sSIGHUP", TWhen::After, 3000, SIGHUP, true},
    {"AtThePlayersStartSIGTERM", TWhen::PlayersStart, 0, SIGTERM, false},
    {"InPlaySIGINT", TWhen::Play, 0, SIGINT, true},
    {"InPlaySIGTERM", TWhen::Play, 0, SIGTERM, false},
};

void PrintTo(const TSignalMoment& moment, std::ostream* out)
{
    *out << moment.name;
}

class RunDemoSignalled : public ::testing::TestWithParam<std::tuple<TSignalMoment, bool>>
{
};
} // namespace

// A TERM, INT or HUP at a moment of the run, without a display (the run
// command starts its own X server) or with one. Where the moment falls
// depends on the machine's speed: the run's own lines say which phase the
// signal hit. Before the player was started, the run stops with the
// signal's code (128 + its number) and a line that says so; from the
// player's start on, the player ends as at a quit, however early in its
// start it is (exit code 0). Either way no process of the run is left (no
// X server, no player, no model reader), no temporary folder, a display
// the run was given is still there, and the output holds only the
// script's and the player's lines (no shell diagnostics such as
// unreadable /proc files or "Terminated").
TEST_P(RunDemoSignalled, EndsTheRunAndLeavesNothingBehind)
{
    if (std::filesystem::path(QV_PLAYER_EXE) != std::filesystem::path(QV_BUILD_DIR) / "player")
        GTEST_SKIP() << "the player is not where the run command looks for it: " << QV_PLAYER_EXE;
    const TSignalMoment& moment = std::get<0>(GetParam());
    const bool withDisplay = std::get<1>(GetParam());
    TempDir dir("qvrundemo");
    std::unique_ptr<TOwnDisplay> display;
    if (withDisplay)
    {
        display = std::make_unique<TOwnDisplay>();
        ASSERT_FALSE(display->Display().empty()) << "no X server for the test";
    }
    const TRunCleanup cleanup(dir.Root());
    TRunCommand run(dir, display ? display->Display() : std::string());
    ASSERT_TRUE(run.Started());
    // The bounds only guard against a run that does not come so far or does
    // not end.
    if (moment.when == TWhen::After)
    {
        ASSERT_TRUE(run.WaitForTheTraps(240)) << run.Output() << run.Errors();
        std::this_thread::sleep_for(std::chrono::milliseconds(moment.afterMs));
    }
    else if (moment.when == TWhen::PlayersStart)
    {
        ASSERT_TRUE(run.WaitForThePlayersStart(240)) << run.Output() << run.Errors();
    }
    else
    {
        ASSERT_TRUE(run.WaitForOutput("/shots/frame1.png\n", 240)) << run.Output() << run.Errors();
        EXPECT_NE(ProcessesOfRun(dir.Root()), "") << "the run's processes are not seen";
    }
    run.Signal(moment.signal, moment.toGroup);
    const int code = run.Wait(240);
    const std::string out = run.Output();
    const std::string err = run.Errors();
    const std::string stopped = std::string("run-demo.sh: stopped by SIG") + sigabbrev_np(moment.signal) + " during ";
    if (out.find(stopped) != std::string::npos)
    {
        EXPECT_EQ(moment.when, TWhen::After) << "stopped once the player was started:\n" << out;
        EXPECT_EQ(code, 128 + moment.signal) << out << err;
        EXPECT_EQ(out.find("run-demo.sh: done in "), std::string::npos) << out;
    }
    else
    {
        EXPECT_EQ(code, 0) << "-1: still running or ended by a signal\n" << out << err;
        EXPECT_NE(out.find(withDisplay ? "run-demo.sh: done in " : "; pictures in " + dir.Path("shots") + "\n"),
                  std::string::npos)
            << out;
        if (withDisplay)
        {
            EXPECT_NE(out.find("; the player quit normally\n"), std::string::npos) << out;
        }
    }
    // The run's last line (the phase the signal hit) in the test's record.
    const size_t last = out.rfind("run-demo.sh: ");
    RecordProperty("last_line", last == std::string::npos ? out : out.substr(last));
    EXPECT_EQ(StrayLines(out), "");
    EXPECT_EQ(StrayLines(err), "");
    EXPECT_EQ(SanitizerReport(err), "");
    EXPECT_EQ(ProcessesOfRun(dir.Root(), true), "");
    if (display)
    {
        EXPECT_FALSE(display->WaitForEnd(0)) << "the display the run was given has gone";
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("tmp")))
        ADD_FAILURE() << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Moments, RunDemoSignalled, ::testing::Combine(::testing::ValuesIn(kMoments), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TSignalMoment, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "WithADisplay" : "Headless");
                         });
