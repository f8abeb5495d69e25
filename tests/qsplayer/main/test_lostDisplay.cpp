// The guard of the window's set-up, each case in a child process of its own
// (the guard's end is the process's end), with an X server of its own: a
// crash in the guarded step while the watched server is gone ends the
// process as a lost display does (the callback with the display's name,
// exit code 1); the same crash with the server there stays the crash it is.
#include "playerRun.h"

#include "qsplayer/main/lostDisplay.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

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
    *reinterpret_cast<volatile int*>(static_cast<uintptr_t>(16)) = 1;
    return true;
}

// The child: watches the display, says so on `ready`, waits for the word
// on `go`, then (when `gone`) until its watch sees the server's end, and
// runs the crashing step under the guard. Exit codes 3 to 5 say where it
// stopped short.
[[noreturn]] void Child(const std::string& display, int ready, int go, bool gone)
{
    setenv("DISPLAY", display.c_str(), 1);
    InstallLostDisplayHandler(NoteTheLoss);
    if (!WatchDisplay())
        _exit(3);
    char byte = 1;
    if (write(ready, &byte, 1) != 1 || read(go, &byte, 1) != 1)
        _exit(4);
    for (int i = 0; gone && !IsDisplayGone(); ++i)
    {
        if (i > 6000)
            _exit(5);
        usleep(10000);
    }
    RunWhileDisplayMayGo(Crash, nullptr);
    _exit(6);
}
} // namespace

TEST(LostDisplay, ACrashOnAServerThatIsGoneIsTheLostDisplayAndOnlyThen)
{
    for (const bool gone : {true, false})
    {
        SCOPED_TRACE(gone ? "the server is gone" : "the server is there");
        TempDir dir("qvlost");
        std::snprintf(s_marker, sizeof s_marker, "%s", dir.Path("lost").c_str());
        TOwnDisplay display;
        ASSERT_FALSE(display.Display().empty()) << "no X server of the test's own (Xvfb) started";
        int ready[2], go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t child = fork();
        if (child == 0)
            Child(display.Display(), ready[1], go[0], gone);
        ASSERT_GT(child, 0);
        char byte = 0;
        const bool watching = read(ready[0], &byte, 1) == 1;
        if (watching && gone)
            display.Kill();
        EXPECT_EQ(write(go[1], &byte, 1), 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        for (const int fd : {ready[0], ready[1], go[0], go[1]})
            close(fd);
        ASSERT_TRUE(watching) << "the child did not watch the display";
        if (gone)
        {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), kLostDisplayExitCode);
            EXPECT_EQ(ReadText(dir.Path("lost")), display.Display());
        }
        else
        {
            EXPECT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
            EXPECT_FALSE(std::ifstream(dir.Path("lost")).good()) << "a crash was taken for a lost display";
        }
    }
}
