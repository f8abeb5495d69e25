// The guard of the window's set-up, each case in a child process of its own
// (the guard's end is the process's end), with an X server of its own: a
// crash in the guarded step while the watched server is gone ends the
// process as a lost display does (the callback with the display's name,
// exit code 1); the same crash with the server there stays the crash it is,
// and so does a SIGSEGV that was sent (not a fault), server or no server.
#include "playerRun.h"

#include "qsplayer/main/lostDisplay.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

namespace
{
using namespace playertest;

char s_marker[512];

void NoteTheLoss(const char* display)
{
    std::ofstream(s_marker) << display;
}

// A plain store to an address no process maps.
bool Crash(void*)
{
    // Through a volatile pointer, so that the compiler neither drops the
    // store nor warns about the address.
    volatile int* volatile address = reinterpret_cast<volatile int*>(static_cast<uintptr_t>(16));
    *address = 1;
    return true;
}

// A SIGSEGV sent to the process, as `kill -SEGV` does.
bool SendSegv(void*)
{
    kill(getpid(), SIGSEGV);
    return true;
}

// The child: no core file, standard error into `errPath`; watches the
// display, says so on `ready`, waits for the word on `go`, then (when
// `gone`) until its watch sees the server's end (the bound on a hang), and
// runs `step` under the guard. Exit codes 3 to 6 say where it stopped
// short.
[[noreturn]] void Child(const std::string& display, const std::string& errPath, int ready, int go, bool gone,
                        bool (*step)(void*))
{
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err >= 0)
        dup2(err, STDERR_FILENO);
    setenv("DISPLAY", display.c_str(), 1);
    InstallLostDisplayHandler(NoteTheLoss);
    if (!WatchDisplay())
        _exit(3);
    char byte = 1;
    if (write(ready, &byte, 1) != 1 || read(go, &byte, 1) != 1)
        _exit(4);
    const auto deadline = hangbound::Deadline();
    while (gone && !IsDisplayGone())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            _exit(5);
        usleep(10000);
    }
    RunWhileDisplayMayGo(step, nullptr);
    _exit(6);
}

// Waits for the child's end up to the bound on a hang; kills it after that.
// False when it had to be killed.
bool WaitForChild(pid_t child, int& status)
{
    const auto deadline = hangbound::Deadline();
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (waitpid(child, &status, WNOHANG) == child)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}
} // namespace

TEST(LostDisplay, ACrashOnAServerThatIsGoneIsTheLostDisplayAndOnlyThen)
{
    struct TCase
    {
        const char* name;
        bool gone;
        bool (*step)(void*);
        bool lost; // ends as a lost display; else by the signal
    };
    const TCase cases[] = {
        {"a fault, the server gone", true, Crash, true},
        {"a fault, the server there", false, Crash, false},
        {"a sent SIGSEGV, the server gone", true, SendSegv, false},
        {"a sent SIGSEGV, the server there", false, SendSegv, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvlost");
        std::snprintf(s_marker, sizeof s_marker, "%s", dir.Path("lost").c_str());
        TOwnDisplay display;
        ASSERT_FALSE(display.Display().empty()) << "no X server of the test's own (Xvfb) started";
        int ready[2], go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t child = fork();
        if (child == 0)
            Child(display.Display(), dir.Path("stderr.txt"), ready[1], go[0], c.gone, c.step);
        ASSERT_GT(child, 0);
        close(ready[1]);
        close(go[0]);
        char byte = 0;
        const bool watching = read(ready[0], &byte, 1) == 1;
        if (watching && c.gone)
            display.Kill();
        EXPECT_EQ(write(go[1], &byte, 1), 1);
        int status = 0;
        const bool ended = WaitForChild(child, status);
        close(ready[0]);
        close(go[1]);
        ASSERT_TRUE(watching) << "the child did not watch the display";
        ASSERT_TRUE(ended) << "the child did not end";
        if (c.lost)
        {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), kLostDisplayExitCode);
            EXPECT_EQ(ReadText(dir.Path("lost")), display.Display());
        }
        else
        {
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
            // The fault's own handler ends it: the default one by the
            // signal, a sanitizer's with its report and an abort.
            EXPECT_TRUE(WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGABRT) << WTERMSIG(status);
            EXPECT_FALSE(std::ifstream(dir.Path("lost")).good()) << "taken for a lost display";
        }
        EXPECT_EQ(ReadText(dir.Path("stderr.txt")).find(kLostDisplayCutShort), std::string::npos);
    }
}
