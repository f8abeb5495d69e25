// The run command (scripts/run-demo.sh) without a display, run on the
// player and demo game this build made (QV_SKIP_BUILD=1 over the build
// folder): a Ctrl-C and a hang-up of its terminal end it the way a quit
// ends the player.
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
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using namespace playertest;

// The processes (not the ended ones waiting to be reaped) whose command
// line holds `text`, one "pid: command line" line each; with `kill`, each
// is killed too (what a failed run left behind).
std::string ProcessesNaming(const std::string& text, bool killThem = false)
{
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid()))
            continue;
        std::string command = ReadText(entry.path().string() + "/cmdline");
        const std::string stat = ReadText(entry.path().string() + "/stat");
        const size_t end = stat.rfind(") ");
        if (command.empty() || end == std::string::npos || stat.compare(end + 2, 1, "Z") == 0)
            continue;
        for (char& c : command)
            if (c == '\0')
                c = ' ';
        if (command.find(text) == std::string::npos)
            continue;
        found += pid + ": " + command + "\n";
        if (killThem)
            kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    }
    return found;
}

// The run command started in a process group of its own, as a terminal's
// shell starts a command: the group a Ctrl-C or a hang-up reaches (and
// that is killed should the test leave it running).
class TRunCommand : public TChildProcess
{
public:
    explicit TRunCommand(const TempDir& dir) : m_dir(dir)
    {
        m_killGroup = true;
        const char* data = std::getenv("QV_TEST_DATA");
        std::vector<std::string> environment = {
            "HOME=" + dir.Root(), "XDG_DATA_HOME=" + dir.Path("data"), "XDG_STATE_HOME=" + dir.Path("state"),
            // Its temporary folders (xvfb-run's) go here, where the test
            // looks for what is left.
            "TMPDIR=" + dir.Root(), std::string("QV_BUILD_DIR=") + QV_BUILD_DIR, "QV_SKIP_BUILD=1",
            // The player plays until the signal ends it.
            "QV_TEST_FRAMES=1000000", "QV_TEST_SNAPSHOT=" + dir.Path("shots"),
            std::string("LSAN_OPTIONS=suppressions=") + (data ? data : ".") +
                "/qsplayer/main/player-lsan.supp:intercept_tls_get_addr=0"};
        for (char** e = environ; *e; ++e)
        {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            // No display: the run command starts its own X server.
            if (name != "DISPLAY" && name != "XAUTHORITY" && name != "WAYLAND_DISPLAY" && name != "HOME" &&
                name != "TMPDIR" && name.compare(0, 4, "XDG_") != 0 && name.compare(0, 3, "QV_") != 0 &&
                name != "LSAN_OPTIONS")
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
        posix_spawn_file_actions_adddup2(&files, 1, 2);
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
    // Waits until the output holds `text` (or the command ended).
    bool WaitForOutput(const std::string& text, int seconds)
    {
        return WaitForText(m_dir.Path("out.txt"), text, seconds);
    }
    // Sends `signal` to the command's whole process group.
    void SignalGroup(int signal) { kill(-m_pid, signal); }

private:
    const TempDir& m_dir;
};
} // namespace

// A Ctrl-C (SIGINT to the run command's whole process group) and a hang-up
// of its terminal (SIGHUP to the group) reach the player as a quit: the
// player ends with exit code 0, and so does the run command, after its last
// line; its X server has ended and xvfb-run's temporary folder is gone.
// (They used to take the X server down first: exit code 1, or 129 and an
// X server left running.)
TEST(RunDemo, CtrlCAndAHangUpEndItAsAQuitAndLeaveNothingBehind)
{
    if (std::filesystem::path(QV_PLAYER_EXE) != std::filesystem::path(QV_BUILD_DIR) / "player")
        GTEST_SKIP() << "the player is not where the run command looks for it: " << QV_PLAYER_EXE;
    for (const int signal : {SIGINT, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir("qvrundemo");
        TRunCommand run(dir);
        ASSERT_TRUE(run.Started());
        // The bounds only guard against a run that does not come so far or
        // does not end.
        ASSERT_TRUE(run.WaitForOutput("/shots/frame1.png\n", 180)) << run.Output();
        EXPECT_NE(ProcessesNaming(dir.Root() + "/xvfb-run."), "") << "no X server of the run's own";
        run.SignalGroup(signal);
        EXPECT_EQ(run.Wait(120), 0) << "-1: still running or ended by a signal\n" << run.Output();
        const std::string output = run.Output();
        EXPECT_NE(output.find("\nrun-demo.sh: done in "), std::string::npos) << output;
        EXPECT_NE(output.find("; pictures in " + dir.Path("shots") + "\n"), std::string::npos) << output;
        EXPECT_EQ(SanitizerReport(output), "");
        EXPECT_EQ(ProcessesNaming(dir.Root(), true), "");
        for (const auto& entry : std::filesystem::directory_iterator(dir.Root()))
            EXPECT_NE(entry.path().filename().string().compare(0, 9, "xvfb-run."), 0) << entry.path();
    }
}
