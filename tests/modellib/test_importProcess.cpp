// Work in a process of its own within bounds, made either way: a child
// forked from the caller, or a worker of the reader process (not a copy of
// the caller), which does one work after another.
// What the child writes comes back when it exits; a crash, endless work, a
// memory hunger, a peak of memory or of processor time between two looks, a
// flood of output, a child that waits for ever, one killed from outside and
// one that never finishes each end the child (never the test process), are
// told apart, and are held to be the work's doing or the machine's (the
// processor time among the machine's: a busy machine spends more); a child
// of the caller waiting for a lock a thread of the caller held at the fork
// is killed as stopped; a child that cannot be set up for its work ends as
// the machine's doing; a child reaped by someone else is not taken for a
// clean exit; the child keeps no descriptor but its pipe and blocks no
// signal; its log records reach neither the log nor the log file. A child of
// the reader works on the bytes handed to it, in the caller's folder;
// several threads run children at once; the reader and the children
// outlive the terminal's quit signals; a reader that is gone, or could not
// be started, leaves the children to forks of the caller, with one warning;
// a stop of the whole process group does not count against a child's wait.
// A worker does the next work only after a work that went well (exit code
// 0, output taken) and while it has not grown, each work measured on its
// own.
//
// Every case is decided by what the child does, not by how busy or slow
// the machine is: the processor time, stop and wait bounds only guard
// against a hang (generous), unless a case's point, which the case then
// provokes by work that never ends or that goes over the bound by its own
// measure.
#include "modellib/importProcess.h"

#include "baselib/file_test_support.h"
#include "baselib/log.h"

#include "groupStop.h"
#include "support/hangBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace modellib;

namespace
{
constexpr size_t kMB = size_t(1) << 20;

// The least peak that a child which touched `touched` bytes may be
// measured with. The kernel keeps its counts of resident pages per
// processor and adds them up loosely: a processor holds up to max(32, 2 x
// processors) pages of each kind (anonymous, file, shared) uncounted. Only
// the processors the child ran on in its start and its work hold its
// pages: a child of one thread, on a few of them, whatever the machine has
// (8 counted). And the high-water mark the peak is measured from may hold
// pages that the child's start let go again before its work, which its
// touch then reuses: 2 MB for those. (A plain build measured 32 MB touched
// as up to 350 kB less, and 48 MB as up to 430 kB less, on 8 processors.)
// On a machine of very many processors the batches alone could hide much
// of a touch: at least half of what was touched is counted then, so that
// the check still tells a peak measured from the child's start from none.
size_t PeakFloor(size_t touched)
{
    const size_t processors = static_cast<size_t>(std::max(1L, sysconf(_SC_NPROCESSORS_CONF)));
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t batch = std::max<size_t>(32, 2 * processors);
    const size_t slack = 2 * kMB + std::min<size_t>(processors, 8) * batch * 3 * page;
    return touched - std::min(slack, touched / 2);
}

// Small memory and output bounds, so that the cases end soon; the
// processor time, idle and wait bounds are the bound on a hang, which only
// ends a hang. A case that checks one of them sets it small itself.
TChildLimits TestLimits()
{
    TChildLimits limits;
    limits.cpuSeconds = hangbound::kSeconds;
    limits.memoryBytes = 64 * kMB;
    limits.outputBytes = 1 * kMB;
    limits.idleSeconds = hangbound::kSeconds;
    limits.waitSeconds = hangbound::kSeconds;
    return limits;
}

// The bounds of a case that checks one of the bounds the machine's speed
// moves, provoked by work that never ends (or goes over it by its own
// measure of processor time).
void CpuBound(TChildLimits& limits)
{
    limits.cpuSeconds = 0.3;
}
void IdleBound(TChildLimits& limits)
{
    limits.idleSeconds = 1.0;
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

// Touches `total` bytes of memory fresh from the kernel and lets them go; 7
// when there is none. (Blocks of the heap could be pages the process had
// touched before, which a fork of it already counts as resident.)
int Touch(size_t total)
{
    void* block = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return 7;
    std::memset(block, 1, total);
    munmap(block, total);
    return 0;
}

// Touches `total` bytes of memory fresh from the kernel and keeps them.
int Keep(size_t total)
{
    void* block = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return 7;
    std::memset(block, 1, total);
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

bool WriteText(int out, const std::string& text)
{
    return WriteAll(out, text.data(), text.size());
}

// "<fd>=<target> " for each descriptor of the child, then whether SIGUSR1
// is blocked, and " handled" when SIGSEGV is not at its default action.
int ListDescriptors(int out)
{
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
        const bool pipe = std::strncmp(target, "pipe:", 5) == 0, socket = std::strncmp(target, "socket:", 7) == 0;
        seen += std::string(entry->d_name) + "=" + (pipe ? "pipe" : socket ? "socket" : target) + " ";
    }
    closedir(dir);
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    seen += sigismember(&mask, SIGUSR1) ? "blocked" : "unblocked";
    struct sigaction segv;
    if (sigaction(SIGSEGV, nullptr, &segv) != 0 || segv.sa_handler != SIG_DFL)
        seen += " handled";
    return WriteText(out, seen) ? 0 : 9;
}

void IgnoreTheSignal(int)
{
}

// The works of this program's children, by name ("what:argument"): the
// same work runs in a child forked from the test and in a child of the
// reader, which knows it because it was registered before the reader was
// started.
int TestWork(int out, const std::string& name, const void* data, size_t size)
{
    const size_t colon = name.find(':');
    const std::string what = name.substr(0, colon);
    const std::string argument = colon == std::string::npos ? std::string() : name.substr(colon + 1);
    if (what == "hello")
        return WriteText(out, "hello from the child") ? 0 : 9;
    if (what == "many")
        return WriteMany(out, std::stoull(argument), 'x') ? 0 : 9;
    if (what == "touch")
        return Touch(std::stoull(argument) * kMB);
    if (what == "keep")
        return Keep(std::stoull(argument) * kMB);
    if (what == "reserve")
    {
        // Address space for `argument` MB, of which one MB is touched.
        const size_t size = std::stoull(argument) * kMB;
        void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            return 7;
        std::memset(block, 1, kMB);
        munmap(block, size);
        return 0;
    }
    if (what == "echo")
        return WriteAll(out, data, size) ? 0 : 9;
    if (what == "self")
        return WriteText(out, std::to_string(getpid())) ? 0 : 9;
    if (what == "quit")
    {
        // Its process ends with 0 after the output, without a word to the
        // caller.
        if (!WriteText(out, std::to_string(getpid())))
            return 9;
        close(out);
        _exit(0);
    }
    if (what == "where")
    {
        char folder[4096] = {};
        if (!getcwd(folder, sizeof(folder)))
            return 9;
        return WriteText(out, std::to_string(getppid()) + " " + folder) ? 0 : 9;
    }
    if (what == "exit")
        return std::stoi(argument);
    if (what == "throw")
        throw std::runtime_error("no");
    if (what == "null")
        return *g_nowhere = 1;
    if (what == "recurse")
        return Recurse(0);
    if (what == "endless")
        for (volatile unsigned long i = 0;; ++i)
        {
        }
    if (what == "cpu")
    {
        // Its own processor time, not its process's (a worker's includes
        // earlier works).
        const double start = OwnCpuSeconds();
        for (volatile unsigned long i = 0; OwnCpuSeconds() - start < std::stod(argument); ++i)
        {
        }
        return 0;
    }
    if (what == "hunger")
        return Hunger();
    if (what == "pause")
        for (;;)
            pause();
    if (what == "dawdle")
        for (;;)
            usleep(1000);
    if (what == "killed")
        return kill(getpid(), SIGKILL);
    if (what == "fds")
        return ListDescriptors(out);
    if (what == "leave")
    {
        // A descriptor left open, SIGUSR1 blocked, a handler of SIGSEGV.
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        signal(SIGSEGV, IgnoreTheSignal);
        const int fd = open("/dev/null", O_RDONLY);
        return fd >= 0 && fcntl(fd, F_DUPFD, 20) >= 0 ? 0 : 9;
    }
    if (what == "thread")
    {
        // A thread left waiting for ever.
        std::thread([] {
            for (;;)
                pause();
        }).detach();
        return 0;
    }
    if (what == "quit signals")
    {
        // A terminal's Ctrl-C, Ctrl-\ and hang-up, as they reach the whole
        // process group.
        for (int sig : {SIGINT, SIGQUIT, SIGHUP})
            raise(sig);
        return WriteText(out, "still here") ? 0 : 9;
    }
    if (what == "log")
    {
        QLOG_WARNING("from the child");
        return 0;
    }
    return 99;
}

const bool kTestWorkRegistered = RegisterChildWork("test", TestWork);

// How a child is made.
enum TWay
{
    eForked,   // forked from the test process
    eOfReader, // by the reader process
};

const char* WayName(TWay way)
{
    return way == eForked ? "forked from the caller" : "made by the reader";
}

// Runs the work `name` in a child made the given way.
TChildOutcome RunChild(TWay way, const std::string& name, const TChildLimits& limits, const std::string& bytes = "",
                       const TChildRun& run = TChildRun())
{
    if (way == eForked)
        return RunInChildProcess([&](int out) { return TestWork(out, name, bytes.data(), bytes.size()); }, limits);
    EXPECT_GT(ReaderProcessId(), 0) << "no reader process";
    return RunInChildProcess("test", name, bytes.data(), bytes.size(), limits, run);
}

struct TCase
{
    const char* what;
    std::string name;           // the work (TestWork)
    std::vector<TChildEnd> ends; // what may be seen
    int exitCode;                // for an exit
    const char* told;            // the start of the description
    bool machine;                // EndedByTheMachine
    std::function<void(TChildLimits&)> bounds = nullptr;
    // A work that needs what only a fork of the test has: run that way only.
    std::function<int(int)> forked = nullptr;
};

void Check(const TCase& c, TWay way)
{
    SCOPED_TRACE(std::string(c.what) + ", " + WayName(way));
    TChildLimits limits = TestLimits();
    if (c.bounds)
        c.bounds(limits);
    const TChildOutcome outcome = c.forked ? RunInChildProcess(c.forked, limits) : RunChild(way, c.name, limits);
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
    EXPECT_EQ(EndedByTheMachine(outcome), c.machine) << told;
}

// The parent looks at the child when it starts (its first bytes) and not
// again before it ends (or the bound on a hang passed): only what the
// kernel counted for the whole run can show that the child went over a
// bound.
void NoLooks(TChildLimits& limits)
{
    limits.lookMs = hangbound::kMilliseconds;
}
} // namespace

TEST(ImportProcess, WhatTheChildWritesComesBackWhenItExits)
{
    const TChildLimits limits = TestLimits();
    for (TWay way : {eForked, eOfReader})
    {
        SCOPED_TRACE(WayName(way));
        const TChildOutcome outcome = RunChild(way, "hello", limits);
        EXPECT_EQ(outcome.end, TChildEnd::eExited);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.output, "hello from the child");
        EXPECT_EQ(DescribeChildEnd(outcome, limits), "");
        EXPECT_FALSE(EndedByTheMachine(outcome));

        // Output in many blocks, more than the pipe holds at once, up to
        // the bound exactly.
        const TChildOutcome large = RunChild(way, "many:" + std::to_string(limits.outputBytes), limits);
        EXPECT_EQ(large.end, TChildEnd::eExited);
        EXPECT_EQ(large.output, std::string(limits.outputBytes, 'x'));

        // A peak measured above the child's start.
        const TChildOutcome touched = RunChild(way, "touch:32", limits);
        EXPECT_EQ(touched.end, TChildEnd::eExited);
        EXPECT_EQ(touched.exitCode, 0);
        EXPECT_GE(touched.peakBytes, PeakFloor(32 * kMB));
        EXPECT_LE(touched.peakBytes, limits.memoryBytes);

        // Address space beyond the memory bound, hardly touched: no memory,
        // and no reason to refuse (readers reserve more than they touch).
        const TChildOutcome reserved = RunChild(way, "reserve:96", limits);
        EXPECT_EQ(reserved.end, TChildEnd::eExited);
        EXPECT_EQ(reserved.exitCode, 0) << "7: the reservation was refused";
    }
}

TEST(ImportProcess, EachWayAChildGoesWrongEndsOnlyTheChild)
{
    // A block the parent allocated and never touched: the child may touch
    // it within its address space limit, so the peak goes over the bound
    // even where that limit applies.
    std::unique_ptr<char[]> untouched(new char[128 * kMB]);
    char* const block = untouched.get();
    const TCase cases[] = {
        {"exit code 3", "exit:3", {TChildEnd::eExited}, 3, "the importer failed (exit code 3)", false},
        {"an exception", "throw", {TChildEnd::eExited}, 1, "the importer failed (exit code 1)", false},
        // The code that says the child could not set itself up is never
        // the work's.
        {"the exit code of a child not set up", "exit:" + std::to_string(kChildNotSetUp), {TChildEnd::eExited}, 1,
         "the importer failed (exit code 1)", false},
        {"a null dereference", "null", {TChildEnd::eCrashed}, -1, "the importer crashed (signal ", false},
        {"a stack overflow", "recurse", {TChildEnd::eCrashed}, -1, "the importer crashed (signal ", false},
        // Processor time over the bound is the machine's: a busy machine
        // spends more of it on the same work.
        {"endless work", "endless", {TChildEnd::eOverCpu}, -1, "reading it takes more than 0.3 s of processor time",
         true, CpuBound},
        {"processor time over the bound, then an exit with 0", "cpu:0.5", {TChildEnd::eOverCpu}, -1,
         "reading it takes more than 0.3 s of processor time", true,
         [](TChildLimits& limits) {
             NoLooks(limits);
             CpuBound(limits);
         }},
        // The address space limit turns the hunger into a failed allocation
        // where it applies (not under the sanitizers); elsewhere the child
        // holds what it touched and waits, until the parent sees it.
        {"a memory hunger", "hunger", {TChildEnd::eOverMemory, TChildEnd::eExited}, 7,
         "reading it takes more than 64 MB of memory", false},
        {"memory over the bound, freed, then an exit with 0", "", {TChildEnd::eOverMemory}, -1,
         "reading it takes more than 64 MB of memory", false, NoLooks,
         [block](int) {
             std::memset(block, 1, 128 * kMB);
             return 0;
         }},
        {"a flood of output", "many:1099511627776", {TChildEnd::eOverOutput}, -1, "its scene takes more than 1 MB",
         false},
        {"a byte of output over the bound, then an exit with 0", "many:" + std::to_string(kMB + 1),
         {TChildEnd::eOverOutput}, -1, "its scene takes more than 1 MB", false, NoLooks},
        {"a wait for ever", "pause", {TChildEnd::eStalled}, -1,
         "the importer stopped working (no processor time for 1.0 s)", true, IdleBound},
        // As the kernel's out-of-memory killer ends a process.
        {"killed from outside", "killed", {TChildEnd::eCrashed}, -1, "the importer crashed (signal 9)", true},
        {"work that never finishes", "dawdle", {TChildEnd::eOverTime}, -1, "the importer did not finish within 1 s",
         true,
         [](TChildLimits& limits) { limits.waitSeconds = 1; }},
    };
    for (TWay way : {eForked, eOfReader})
        for (const TCase& c : cases)
            if (way == eForked || !c.forked)
                Check(c, way);
    if (::testing::Test::HasFailure())
        return;
    // The test process goes on, and so does the next child.
    for (TWay way : {eForked, eOfReader})
        EXPECT_EQ(RunChild(way, "exit:0", TestLimits()).end, TChildEnd::eExited);
    // A work nobody registered: no child.
    const TChildOutcome none = RunInChildProcess("no such work", "", nullptr, 0, TestLimits());
    EXPECT_EQ(none.end, TChildEnd::eNotStarted);
    EXPECT_EQ(DescribeChildEnd(none, TestLimits()).rfind("no process could be started to read it (", 0), 0u);
    EXPECT_TRUE(EndedByTheMachine(none));
}

// A child that cannot set itself up for its work (here its test gate,
// read-only, cannot be written) ends as the machine's doing, not the
// work's; so does a read whose requester cannot open its own folder to
// hand it to the reader (no descriptor left): the reader's child would
// work in the reader's folder.
TEST(ImportProcess, AChildThatCannotBeSetUpForItsWorkIsTheMachinesDoing)
{
    for (TWay way : {eForked, eOfReader})
    {
        SCOPED_TRACE(WayName(way));
        const int readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(readOnly, 0);
        SetChildGateForTests(readOnly);
        const TChildOutcome outcome = RunChild(way, "hello", TestLimits());
        close(readOnly);
        EXPECT_EQ(outcome.end, TChildEnd::eNotSetUp) << DescribeChildEnd(outcome, TestLimits());
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(DescribeChildEnd(outcome, TestLimits()), "the process to read it could not be set up");
        EXPECT_TRUE(EndedByTheMachine(outcome));
    }

    ASSERT_GT(ReaderProcessId(), 0);
    filetest::TempDir dir("qvnofolder");
    char before[4096] = {};
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
    ASSERT_EQ(chdir(dir.Path("").c_str()), 0);
    // A limit that leaves the two descriptors of the output pipe and no
    // third.
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
    rlim_t limit = 0;
    for (int free = 0; free < 2; ++limit)
        free += fcntl(static_cast<int>(limit), F_GETFD) < 0 ? 1 : 0;
    const rlimit low{limit, was.rlim_max};
    const bool lowered = setrlimit(RLIMIT_NOFILE, &low) == 0;
    const TChildOutcome outcome = RunChild(eOfReader, "where", TestLimits());
    setrlimit(RLIMIT_NOFILE, &was);
    ASSERT_EQ(chdir(before), 0);
    ASSERT_TRUE(lowered);
    EXPECT_EQ(outcome.end, TChildEnd::eNotStarted) << outcome.output;
    EXPECT_EQ(outcome.startError, EMFILE);
    EXPECT_TRUE(EndedByTheMachine(outcome));
    EXPECT_EQ(RunChild(eOfReader, "hello", TestLimits()).output, "hello from the child") << "the next one starts";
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
           "",
           {TChildEnd::eStalled},
           -1,
           "the importer stopped working",
           true,
           IdleBound,
           [&lock](int) {
               std::lock_guard<std::mutex> taken(lock);
               return 0;
           }},
          eForked);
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
    // its exit code are not seen. A child of the reader is the reader's to
    // reap, whatever the caller does with SIGCHLD.
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
    const TChildOutcome forked = RunChild(eForked, "many:1", TestLimits());
    const TChildOutcome ofReader = RunChild(eOfReader, "many:1", TestLimits());
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(forked.end, TChildEnd::eCrashed);
    EXPECT_EQ(forked.output, "");
    EXPECT_EQ(DescribeChildEnd(forked, TestLimits()), "the importer crashed (its end could not be seen)");
    EXPECT_TRUE(EndedByTheMachine(forked));
    EXPECT_EQ(ofReader.end, TChildEnd::eExited);
    EXPECT_EQ(ofReader.output, "x");
}

// A child keeps nothing of its parent's but its pipe; a worker nothing of
// the reader's or of its earlier works' (a descriptor left open, a signal
// blocked or handled) but its own socket beside the work's pipe (a fresh
// worker, and the same worker at its next work).
TEST(ImportProcess, TheChildKeepsNothingOfTheParentsButThePipe)
{
    // A descriptor without close-on-exec, and a blocked signal.
    const int kept = open("/dev/null", O_RDONLY);
    ASSERT_GE(kept, 0);
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    const TChildOutcome forked = RunChild(eForked, "fds", TestLimits());
    TChildRun fresh;
    fresh.freshWorker = true;
    const TChildOutcome ofReader = RunChild(eOfReader, "fds", TestLimits(), "some bytes", fresh);
    const TChildOutcome left = RunChild(eOfReader, "leave", TestLimits());
    const TChildOutcome again = RunChild(eOfReader, "fds", TestLimits(), "other bytes");
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(kept);
    EXPECT_EQ(forked.end, TChildEnd::eExited);
    EXPECT_EQ(forked.output, "0=/dev/null 1=/dev/null 2=/dev/null 3=pipe unblocked");
    for (const TChildOutcome& outcome : {ofReader, again})
    {
        EXPECT_EQ(outcome.end, TChildEnd::eExited);
        EXPECT_EQ(outcome.output, "0=/dev/null 1=/dev/null 2=/dev/null 3=pipe 5=socket unblocked");
    }
    EXPECT_FALSE(ofReader.reused);
    EXPECT_EQ(left.end, TChildEnd::eExited);
    EXPECT_EQ(left.exitCode, 0);
    EXPECT_TRUE(left.reused);
    EXPECT_TRUE(again.reused) << "the worker that did the work before, whatever it left";
}

// A terminal's Ctrl-C, Ctrl-\ and hang-up reach the player's whole process
// group: the player quits in order on them, and neither its reader nor a
// child reading a file under way ends before it. The reader serves on.
TEST(ImportProcess, TheReaderAndTheChildrenOutliveTheTerminalsQuitSignals)
{
    const pid_t reader = ReaderProcessId();
    ASSERT_GT(reader, 0);
    TLogCapture log;
    for (int sig : {SIGINT, SIGQUIT, SIGHUP})
        ASSERT_EQ(kill(reader, sig), 0);
    const TChildOutcome where = RunChild(eOfReader, "where", TestLimits());
    EXPECT_EQ(where.end, TChildEnd::eExited);
    EXPECT_EQ(where.output.substr(0, where.output.find(' ')), std::to_string(reader)) << "made by the same reader";
    EXPECT_EQ(ReaderProcessId(), reader);
    for (TWay way : {eForked, eOfReader})
    {
        const TChildOutcome outcome = RunChild(way, "quit signals", TestLimits());
        EXPECT_EQ(outcome.end, TChildEnd::eExited) << WayName(way) << ": " << DescribeChildEnd(outcome, TestLimits());
        EXPECT_EQ(outcome.output, "still here") << WayName(way);
    }
    EXPECT_EQ(log.Count(eLogWarning), 0);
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
        for (TWay way : {eForked, eOfReader})
            EXPECT_EQ(RunChild(way, "log", TestLimits()).end, TChildEnd::eExited);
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

// A child of the reader is the reader's child, not a copy of the caller:
// it works on the bytes handed to it, which do not count against its
// memory bound, and in the caller's working directory of the moment.
TEST(ImportProcess, AReadersChildWorksOnTheBytesHandedToItInTheCallersFolder)
{
    const pid_t reader = ReaderProcessId();
    ASSERT_GT(reader, 0);
    std::string bytes(16 * kMB, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    TChildLimits limits = TestLimits();
    limits.outputBytes = bytes.size();
    const TChildOutcome echoed = RunChild(eOfReader, "echo", limits, bytes);
    EXPECT_EQ(echoed.end, TChildEnd::eExited);
    EXPECT_TRUE(echoed.output == bytes) << echoed.output.size() << " bytes came back";
    // Counted as the work's, the bytes would make a peak of at least 16 MB
    // less the slack of the measure.
    EXPECT_LT(echoed.peakBytes, bytes.size() / 2) << "the bytes handed over count in the child's size at its start";
    EXPECT_EQ(RunChild(eOfReader, "echo", TestLimits()).output, "") << "no bytes";

    filetest::TempDir dir("qvreaderdir");
    char before[4096] = {};
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
    ASSERT_EQ(chdir(dir.Path("").c_str()), 0);
    char here[4096] = {};
    const bool found = getcwd(here, sizeof(here)) != nullptr;
    const TChildOutcome where = RunChild(eOfReader, "where", TestLimits());
    ASSERT_EQ(chdir(before), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(where.end, TChildEnd::eExited);
    EXPECT_EQ(where.output, std::to_string(reader) + " " + here);
}

TEST(ImportProcess, SeveralThreadsRunChildrenOfTheReaderAtOnce)
{
    ASSERT_GT(ReaderProcessId(), 0);
    constexpr int kThreads = 4, kRuns = 6;
    std::vector<std::string> wrong(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &wrong] {
            for (int run = 0; run < kRuns; ++run)
            {
                const std::string bytes(1000 + static_cast<size_t>(t * 100 + run), static_cast<char>('a' + t));
                const TChildOutcome outcome =
                    RunInChildProcess("test", "echo", bytes.data(), bytes.size(), TestLimits());
                if (outcome.end != TChildEnd::eExited || outcome.output != bytes)
                    wrong[static_cast<size_t>(t)] += "run " + std::to_string(run) + ": " +
                                                     DescribeChildEnd(outcome, TestLimits()) + "; ";
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[static_cast<size_t>(t)], "") << "thread " << t;
}

// A worker does the next work only after a work that went well, and each
// work is measured on its own: neither the processor time nor the peak of
// memory of the works before counts. After a work that did not go well (an
// exit code, a crash, processor time over the bound, a stop, output the
// caller refused), after a work that left it grown by more than 32 MB or
// left a thread running, and after 64 works, the next work gets a new
// worker.
TEST(ImportProcess, AWorkerDoesTheNextWorkOnlyAfterAWorkThatWentWell)
{
    ASSERT_GT(ReaderProcessId(), 0);
    const auto self = [](const TChildRun& run = TChildRun()) {
        const TChildOutcome outcome = RunChild(eOfReader, "self", TestLimits(), "", run);
        EXPECT_EQ(outcome.end, TChildEnd::eExited);
        return outcome.output;
    };
    TChildRun fresh;
    fresh.freshWorker = true;

    const std::string worker = self(fresh);
    const TChildOutcome busy = RunChild(eOfReader, "cpu:1", TestLimits());
    const TChildOutcome touched = RunChild(eOfReader, "touch:48", TestLimits());
    const TChildOutcome next = RunChild(eOfReader, "hello", TestLimits());
    EXPECT_EQ(self(), worker) << "the same worker throughout";
    EXPECT_EQ(busy.end, TChildEnd::eExited);
    EXPECT_GE(busy.cpuSeconds, 1.0);
    EXPECT_GE(touched.peakBytes, PeakFloor(48 * kMB));
    EXPECT_EQ(next.output, "hello from the child");
    EXPECT_TRUE(next.reused);
    EXPECT_LT(next.cpuSeconds, 1.0) << "the processor time of the works before is not this work's";
    EXPECT_LT(next.peakBytes, touched.peakBytes / 2) << "the peak of the works before is not this work's";

    const struct
    {
        const char* what;
        std::string name;
        std::function<void(TChildLimits&)> bounds;
        bool refused;
    } spoilers[] = {
        {"an exit code", "exit:3", nullptr, false},
        {"a crash", "null", nullptr, false},
        {"processor time over the bound", "endless", CpuBound, false},
        {"a stop", "pause", IdleBound, false},
        {"output the caller refused", "hello", nullptr, true},
        {"a growth of 40 MB", "keep:40", nullptr, false},
        {"a thread left running", "thread", nullptr, false},
    };
    for (const auto& spoiler : spoilers)
    {
        SCOPED_TRACE(spoiler.what);
        const std::string before = self();
        ASSERT_EQ(self(), before);
        TChildLimits limits = TestLimits();
        if (spoiler.bounds)
            spoiler.bounds(limits);
        TChildRun run;
        bool offered = false;
        if (spoiler.refused)
            run.accept = [&offered](const std::string& output) {
                offered = output == "hello from the child";
                return false;
            };
        const TChildOutcome outcome = RunChild(eOfReader, spoiler.name, limits, "", run);
        EXPECT_TRUE(outcome.reused);
        EXPECT_EQ(offered, spoiler.refused);
        EXPECT_NE(self(), before) << "a new worker";
    }

    const std::string first = self(fresh);
    int works = 1;
    while (works < 100 && self() == first)
        ++works;
    EXPECT_EQ(works, 64) << "the works of one worker";
}

// A work whose process ends with 0 after its output without answering for
// it (as a worker does whose kernel cannot reset its peak resident size: it
// does one work, as a child does) hands its output to the caller, as a
// child's exit with 0 does; the next work gets a new worker.
TEST(ImportProcess, AWorkWhoseWorkerEndsWith0AfterItHandsItsOutputToTheCaller)
{
    ASSERT_GT(ReaderProcessId(), 0);
    std::vector<std::string> offered;
    TChildRun run;
    run.accept = [&offered](const std::string& output) {
        offered.push_back(output);
        return true;
    };
    const TChildOutcome quit = RunChild(eOfReader, "quit", TestLimits(), "", run);
    EXPECT_EQ(quit.end, TChildEnd::eExited);
    EXPECT_EQ(quit.exitCode, 0);
    EXPECT_FALSE(quit.output.empty());
    EXPECT_EQ(offered, std::vector<std::string>{quit.output});
    const TChildOutcome next = RunChild(eOfReader, "self", TestLimits());
    EXPECT_EQ(next.end, TChildEnd::eExited);
    EXPECT_NE(next.output, quit.output) << "a new worker";
}

// Runs alone (a ctest test of its own): it ends this process's reader.
// A child whose reader is killed dies with it, and its end is the
// machine's; later children are forked from the caller, after one warning;
// a reader started anew serves again.
TEST(ImportProcess, AReaderThatIsGoneLeavesTheChildrenToForksOfTheCaller)
{
    const pid_t reader = ReaderProcessId();
    ASSERT_GT(reader, 0);
    int gate[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gate), 0);
    // Once the child is under way, its reader is killed.
    std::thread killer([&] {
        char byte = 0;
        if (read(gate[1], &byte, 1) == 1)
            kill(reader, SIGKILL);
    });
    SetChildGateForTests(gate[0]);
    TLogCapture log;
    // The child yields the processor in a loop at the gate until it dies:
    // its processor time is not the point (the test's bound on it only ends
    // a hang).
    const TChildLimits limits = TestLimits();
    const TChildOutcome orphan = RunChild(eOfReader, "hello", limits);
    killer.join();
    close(gate[0]);
    close(gate[1]);
    EXPECT_EQ(orphan.end, TChildEnd::eCrashed);
    EXPECT_TRUE(EndedByTheMachine(orphan)) << DescribeChildEnd(orphan, TestLimits());
    EXPECT_EQ(ReaderProcessId(), -1);
    for (int run = 0; run < 2; ++run)
    {
        const TChildOutcome outcome = RunInChildProcess("test", "hello", nullptr, 0, TestLimits());
        EXPECT_EQ(outcome.end, TChildEnd::eExited);
        EXPECT_EQ(outcome.output, "hello from the child");
    }
    EXPECT_EQ(log.Count(eLogWarning, "The process that reads model files has ended"), 1);
    EXPECT_EQ(log.Count(eLogWarning), 1);

    ASSERT_TRUE(StartReaderProcess());
    EXPECT_GT(ReaderProcessId(), 0);
    EXPECT_NE(ReaderProcessId(), reader);
    const TChildOutcome again = RunChild(eOfReader, "where", TestLimits());
    EXPECT_EQ(again.output.substr(0, again.output.find(' ')), std::to_string(ReaderProcessId()));
}

// Runs alone (a ctest test of its own): it ends this process's reader.
// A process whose reader could not be started (here: it has another
// thread) says so once, in a warning, when it first makes a child without
// it; the children are forked from the caller.
TEST(ImportProcess, AReaderThatCouldNotBeStartedIsSaidOnce)
{
    const pid_t reader = ReaderProcessId();
    ASSERT_GT(reader, 0);
    ASSERT_EQ(kill(reader, SIGKILL), 0);
    // Its end, seen without reaping it (the reader's hold reaps it).
    siginfo_t ended{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(reader), &ended, WEXITED | WNOWAIT), 0);
    {
        TLogCapture lost;
        EXPECT_EQ(RunInChildProcess("test", "hello", nullptr, 0, TestLimits()).output, "hello from the child");
        EXPECT_EQ(lost.Count(eLogWarning, "The process that reads model files has ended"), 1);
    }
    ASSERT_EQ(ReaderProcessId(), -1);
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread other([&] {
        std::unique_lock<std::mutex> talk(lock);
        changed.wait(talk, [&] { return done; });
    });
    const bool started = StartReaderProcess();
    TLogCapture log;
    for (int run = 0; run < 2; ++run)
    {
        const TChildOutcome outcome = RunInChildProcess("test", "where", nullptr, 0, TestLimits());
        EXPECT_EQ(outcome.end, TChildEnd::eExited);
        EXPECT_EQ(outcome.output.substr(0, outcome.output.find(' ')), std::to_string(getpid())) << "forked";
    }
    {
        std::lock_guard<std::mutex> talk(lock);
        done = true;
    }
    changed.notify_all();
    other.join();
    EXPECT_FALSE(started) << "a reader forked beside another thread";
    EXPECT_EQ(log.Count(eLogWarning, "The process that reads model files could not be started (the process has "
                                     "more than one thread); each model file is read in a copy of the player's "
                                     "process."),
              1);
    EXPECT_EQ(log.Count(eLogWarning), 1);

    ASSERT_TRUE(StartReaderProcess());
    TLogCapture after;
    const TChildOutcome again = RunChild(eOfReader, "where", TestLimits());
    EXPECT_EQ(again.output.substr(0, again.output.find(' ')), std::to_string(ReaderProcessId()));
    EXPECT_EQ(after.Count(eLogWarning), 0);
}

// Runs alone (a ctest test of its own): it stops its own process group.
// A child under way when the whole process group is stopped for longer
// than the child's wait bound (a terminal's Ctrl-Z, then "fg") finishes
// when the group goes on: the stop is not held against it. Either way of
// making the child.
TEST(ImportProcess, AStopOfTheWholeProcessGroupDoesNotCountAgainstTheChild)
{
    // The wait bound below the stop, so that a wait counted by the wall
    // clock would end the child, and far above what the child's start and
    // end count on a busy machine (a fork of this process under the
    // sanitizers, the watcher's wake-ups); the child's processor time (it
    // yields the processor in a loop at the gate, until its watcher lets
    // it go) is not the point (the test's bound on it only ends a hang).
    TChildLimits limits = TestLimits();
    limits.waitSeconds = 5;
    for (TWay way : {eForked, eOfReader})
    {
        SCOPED_TRACE(WayName(way));
        modeltest::TGroupStop stop(7);
        ASSERT_TRUE(stop.Ready());
        const TChildOutcome outcome = RunChild(way, "hello", limits);
        EXPECT_TRUE(stop.Done()) << "the watcher stopped and continued the group";
        EXPECT_EQ(outcome.end, TChildEnd::eExited) << DescribeChildEnd(outcome, limits);
        EXPECT_EQ(outcome.output, "hello from the child");
    }
}
