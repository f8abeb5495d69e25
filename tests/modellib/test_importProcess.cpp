// Work in a child process within bounds: what the child writes comes back
// when it exits; a crash, endless work, a memory hunger, a peak of memory or
// of processor time between two looks, a flood of output, a child that waits
// for ever or for a lock a thread of the parent held at the fork, and one
// that never finishes each end the child (never the test process) and are
// told apart; a child reaped by someone else is not taken for a clean exit;
// the child keeps no descriptor of the parent's but its pipe and blocks no
// signal; its log records reach neither the log nor the log file.
//
// Every case is decided by what the child does, not by how busy the machine
// is: each bound that could end a case early is lifted for it.
#include "modellib/importProcess.h"

#include "baselib/file_test_support.h"
#include "baselib/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace modellib;

namespace
{
constexpr size_t kMB = size_t(1) << 20;

// Small bounds, so that the cases end soon; no case ends by the wall clock
// unless it is the case's point.
TChildLimits TestLimits()
{
    TChildLimits limits;
    limits.cpuSeconds = 0.3;
    limits.memoryBytes = 64 * kMB;
    limits.outputBytes = 1 * kMB;
    limits.idleSeconds = 1.0;
    limits.waitSeconds = 120;
    return limits;
}

volatile int* volatile g_nowhere = nullptr;

int Recurse(int depth)
{
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth < 0)
        return frame[0];
    return Recurse(depth + 1) + frame[0];
}

// Touches 1 MB blocks until `total` bytes and frees them; 7 when an
// allocation fails.
int Touch(size_t total)
{
    std::vector<std::unique_ptr<char[]>> blocks;
    try
    {
        for (size_t got = 0; got < total; got += kMB)
        {
            blocks.emplace_back(new char[kMB]);
            std::memset(blocks.back().get(), 1, kMB);
        }
    }
    catch (const std::bad_alloc&)
    {
        return 7;
    }
    return 0;
}

// Touches 1 MB blocks up to 512 MB and keeps them, never finishing; 7 when
// an allocation fails (the address space limit, where it applies).
int Hunger()
{
    std::vector<char*> blocks;
    try
    {
        for (size_t got = 0; got < 512 * kMB; got += kMB)
        {
            blocks.push_back(new char[kMB]);
            std::memset(blocks.back(), 1, kMB);
        }
    }
    catch (const std::bad_alloc&)
    {
        return 7;
    }
    for (;;)
        pause();
}

double OwnCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Writes `count` bytes of `c` in blocks of 64 kB.
bool WriteMany(int out, size_t count, char c)
{
    const std::string block(65536, c);
    for (size_t left = count; left > 0;)
    {
        const size_t size = std::min(left, block.size());
        if (!WriteAll(out, block.data(), size))
            return false;
        left -= size;
    }
    return true;
}

struct TCase
{
    const char* what;
    std::function<int(int)> work;
    std::vector<TChildEnd> ends; // what may be seen
    int exitCode;                // for an exit
    const char* told;            // the start of the description
    std::function<void(TChildLimits&)> bounds = nullptr;
};

void Check(const TCase& c)
{
    SCOPED_TRACE(c.what);
    TChildLimits limits = TestLimits();
    if (c.bounds)
        c.bounds(limits);
    const TChildOutcome outcome = RunInChildProcess(c.work, limits);
    EXPECT_NE(std::find(c.ends.begin(), c.ends.end(), outcome.end), c.ends.end()) << static_cast<int>(outcome.end);
    if (outcome.end == TChildEnd::eExited)
        EXPECT_EQ(outcome.exitCode, c.exitCode);
    else
        EXPECT_EQ(outcome.output, "") << "only a clean exit hands back output";
    const std::string told = DescribeChildEnd(outcome, limits);
    EXPECT_FALSE(told.empty());
    if (c.told)
    {
        EXPECT_EQ(told.compare(0, std::strlen(c.told), c.told), 0) << told;
    }
}

// The bounds that a busy machine could make a case meet first, lifted.
void NoCpuOrIdleBound(TChildLimits& limits)
{
    limits.cpuSeconds = 60;
    limits.idleSeconds = 600;
}
void NoIdleBound(TChildLimits& limits)
{
    limits.idleSeconds = 600;
}
// The parent looks at the child when it starts (its first bytes) and not
// again before it ends: only what the kernel counted for the whole run can
// show that the child went over a bound.
void NoLooks(TChildLimits& limits)
{
    NoCpuOrIdleBound(limits);
    limits.lookMs = 600000;
}
} // namespace

TEST(ImportProcess, WhatTheChildWritesComesBackWhenItExits)
{
    const TChildLimits limits = TestLimits();
    const TChildOutcome outcome = RunInChildProcess(
        [](int out) {
            const std::string text = "hello from the child";
            return WriteAll(out, text.data(), text.size()) ? 0 : 9;
        },
        limits);
    EXPECT_EQ(outcome.end, TChildEnd::eExited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "hello from the child");
    EXPECT_EQ(DescribeChildEnd(outcome, limits), "");

    // Output in many blocks, more than the pipe holds at once, up to the
    // bound exactly.
    const TChildOutcome large =
        RunInChildProcess([&](int out) { return WriteMany(out, limits.outputBytes, 'x') ? 0 : 9; }, limits);
    EXPECT_EQ(large.end, TChildEnd::eExited);
    EXPECT_EQ(large.output, std::string(limits.outputBytes, 'x'));

    // A peak measured above the child's start.
    const TChildOutcome touched = RunInChildProcess([](int) { return Touch(32 * kMB); }, limits);
    EXPECT_EQ(touched.end, TChildEnd::eExited);
    EXPECT_EQ(touched.exitCode, 0);
    EXPECT_GE(touched.peakBytes, 32 * kMB);
    EXPECT_LE(touched.peakBytes, limits.memoryBytes);
}

TEST(ImportProcess, EachWayAChildGoesWrongEndsOnlyTheChild)
{
    // A block the parent allocated and never touched: the child may touch
    // it within its address space limit, so the peak goes over the bound
    // even where that limit applies.
    std::unique_ptr<char[]> untouched(new char[128 * kMB]);
    char* const block = untouched.get();
    const TCase cases[] = {
        {"exit code 3", [](int) { return 3; }, {TChildEnd::eExited}, 3, "the importer failed (exit code 3)"},
        {"an exception", [](int) -> int { throw std::runtime_error("no"); }, {TChildEnd::eExited}, 1,
         "the importer failed (exit code 1)"},
        {"a null dereference", [](int) { return *g_nowhere = 1; }, {TChildEnd::eCrashed}, -1,
         "the importer crashed (signal "},
        {"a stack overflow", [](int) { return Recurse(0); }, {TChildEnd::eCrashed}, -1,
         "the importer crashed (signal "},
        {"endless work",
         [](int) {
             for (volatile unsigned long i = 0;; ++i)
             {
             }
             return 0;
         },
         {TChildEnd::eOverCpu}, -1, "reading it takes more than 0.3 s of processor time", NoIdleBound},
        {"processor time over the bound, then an exit with 0",
         [](int) {
             for (volatile unsigned long i = 0; OwnCpuSeconds() < 0.5; ++i)
             {
             }
             return 0;
         },
         {TChildEnd::eOverCpu}, -1, "reading it takes more than 0.3 s of processor time",
         [](TChildLimits& limits) {
             NoLooks(limits);
             limits.cpuSeconds = 0.3;
         }},
        // The address space limit turns the hunger into a failed allocation
        // where it applies (not under the sanitizers); elsewhere the child
        // holds what it touched and waits, until the parent sees it.
        {"a memory hunger", [](int) { return Hunger(); }, {TChildEnd::eOverMemory, TChildEnd::eExited}, 7,
         "reading it takes more than 64 MB of memory", NoCpuOrIdleBound},
        {"memory over the bound, freed, then an exit with 0",
         [block](int) {
             std::memset(block, 1, 128 * kMB);
             return 0;
         },
         {TChildEnd::eOverMemory}, -1, "reading it takes more than 64 MB of memory", NoLooks},
        {"a flood of output", [](int out) { return WriteMany(out, size_t(1) << 40, 'y') ? 0 : 9; },
         {TChildEnd::eOverOutput}, -1, "its scene takes more than 1 MB", NoCpuOrIdleBound},
        {"a byte of output over the bound, then an exit with 0",
         [](int out) { return WriteMany(out, kMB + 1, 'y') ? 0 : 9; }, {TChildEnd::eOverOutput}, -1,
         "its scene takes more than 1 MB", NoLooks},
        {"a wait for ever",
         [](int) {
             for (;;)
                 pause();
             return 0;
         },
         {TChildEnd::eStalled}, -1, "the importer stopped working (no processor time for 1.0 s)"},
        {"work that never finishes",
         [](int) {
             for (;;)
                 usleep(1000);
             return 0;
         },
         {TChildEnd::eOverTime}, -1, "the importer did not finish within 1 s",
         [](TChildLimits& limits) {
             NoCpuOrIdleBound(limits);
             limits.waitSeconds = 1;
         }},
    };
    for (const TCase& c : cases)
        Check(c);
    if (::testing::Test::HasFailure())
        return;
    // The test process goes on, and so does the next child.
    EXPECT_EQ(RunInChildProcess([](int) { return 0; }, TestLimits()).end, TChildEnd::eExited);
}

TEST(ImportProcess, AChildWaitingForALockAThreadHeldAtTheForkIsKilledAsStopped)
{
    // A thread of the parent holds a lock while the child is made: the
    // child has the lock taken, and nobody to give it back.
    std::mutex lock, signal;
    std::condition_variable changed;
    bool held = false, release = false;
    std::thread holder([&] {
        std::lock_guard<std::mutex> holding(lock);
        std::unique_lock<std::mutex> talk(signal);
        held = true;
        changed.notify_all();
        changed.wait(talk, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> talk(signal);
        changed.wait(talk, [&] { return held; });
    }
    Check({"a lock held at the fork",
           [&lock](int) {
               std::lock_guard<std::mutex> taken(lock);
               return 0;
           },
           {TChildEnd::eStalled},
           -1,
           "the importer stopped working",
           nullptr});
    {
        std::lock_guard<std::mutex> talk(signal);
        release = true;
    }
    changed.notify_all();
    holder.join();
}

TEST(ImportProcess, AChildReapedBySomeoneElseIsNoCleanExit)
{
    // With SIGCHLD ignored the kernel reaps the child itself: its end and
    // its exit code are not seen.
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
    const TChildOutcome outcome = RunInChildProcess(
        [](int out) { return WriteAll(out, "x", 1) ? 0 : 9; }, TestLimits());
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(outcome.end, TChildEnd::eCrashed);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(DescribeChildEnd(outcome, TestLimits()), "the importer crashed (its end could not be seen)");
}

TEST(ImportProcess, TheChildKeepsNothingOfTheParentsButThePipe)
{
    // A descriptor without close-on-exec, and a blocked signal.
    const int kept = open("/dev/null", O_RDONLY);
    ASSERT_GE(kept, 0);
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    const TChildOutcome outcome = RunInChildProcess(
        [](int out) {
            // "<fd>=<target> " for each descriptor, then the blocked signals.
            std::string seen;
            DIR* dir = opendir("/proc/self/fd");
            if (!dir)
                return 9;
            for (dirent* entry = readdir(dir); entry; entry = readdir(dir))
            {
                if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir))
                    continue;
                char target[256] = {};
                const std::string path = std::string("/proc/self/fd/") + entry->d_name;
                if (readlink(path.c_str(), target, sizeof(target) - 1) < 0)
                    return 9;
                seen += std::string(entry->d_name) + "=" + (std::strncmp(target, "pipe:", 5) == 0 ? "pipe" : target) +
                        " ";
            }
            closedir(dir);
            sigset_t mask;
            sigprocmask(SIG_BLOCK, nullptr, &mask);
            seen += sigismember(&mask, SIGUSR1) ? "blocked" : "unblocked";
            return WriteAll(out, seen.data(), seen.size()) ? 0 : 9;
        },
        TestLimits());
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(kept);
    EXPECT_EQ(outcome.end, TChildEnd::eExited);
    EXPECT_EQ(outcome.output, "0=/dev/null 1=/dev/null 2=/dev/null 3=pipe unblocked");
}

TEST(ImportProcess, TheChildLogsNothing)
{
    filetest::TempDir dir("qvchild");
    const std::string path = dir.Path("log.txt");
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    {
        TLogCapture capture;
        wxLog* previous = TLog::SetTarget(new TLogFileTarget(file));
        QLOG_WARNING("before the child");
        const TChildOutcome outcome = RunInChildProcess(
            [](int) {
                QLOG_WARNING("from the child");
                return 0;
            },
            TestLimits());
        EXPECT_EQ(outcome.end, TChildEnd::eExited);
        QLOG_WARNING("after the child");
        delete TLog::SetTarget(previous);
    }
    std::fclose(file);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("before the child"), std::string::npos);
    EXPECT_NE(text.str().find("after the child"), std::string::npos);
    EXPECT_EQ(text.str().find("from the child"), std::string::npos) << text.str();
}
