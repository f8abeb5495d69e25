#include "modellib/importProcess.h"

#include "baselib/charholder.h"
#include "baselib/log.h"

#include <wx/log.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_SANITIZED_BUILD 1
#endif
#endif
#ifdef QV_SANITIZED_BUILD
#include <sanitizer/common_interface_defs.h>
#endif

namespace modellib
{

namespace
{
// The child's end of the pipe, the one descriptor it keeps besides 0 to 2,
// and the test gate after it (SetChildGateForTests).
constexpr int kChildOut = 3;
constexpr int kChildGate = 4;
// The reader's end of its socket.
constexpr int kReaderChannel = 3;
// A worker's end of its socket, beside a work's pipe and gate.
constexpr int kWorkerChannel = 5;
// A worker gives its heap's free memory back after a work that left it
// grown by more than this.
constexpr long kTrimAboveKb = 8 * 1024;

using TClock = std::chrono::steady_clock;

// A number of kB from a "Name:   1234 kB" line of /proc/<pid>/status.
long StatusKb(const char* status, const char* name)
{
    const char* line = std::strstr(status, name);
    return line ? std::strtol(line + std::strlen(name), nullptr, 10) : -1;
}

// Reads a small /proc file into `buffer` (NUL-terminated); false when it
// cannot be read.
bool ReadProcFile(const char* path, char* buffer, size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t used = 0;
    while (used + 1 < size)
    {
        const ssize_t got = read(fd, buffer + used, size - 1 - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += static_cast<size_t>(got);
    }
    close(fd);
    buffer[used] = '\0';
    return used > 0;
}

// What /proc tells of a running child: its peak resident size in kB
// (VmHWM; -1 when the status has none, as for a child that has just ended)
// and whether it is running or waiting to run.
struct TProcLook
{
    bool readable = false;
    long peakKb = -1;
    bool runnable = false;
    bool ended = false; // a zombie: ended, not yet reaped
};

TProcLook LookAt(pid_t pid)
{
    TProcLook look;
    char path[64], text[4096];
    std::snprintf(path, sizeof(path), "/proc/%d/status", static_cast<int>(pid));
    if (!ReadProcFile(path, text, sizeof(text)))
        return look;
    look.readable = true;
    look.peakKb = StatusKb(text, "VmHWM:");
    // "State:\tR (running)"
    const char* state = std::strstr(text, "State:");
    if (state)
    {
        state += std::strlen("State:");
        while (*state == ' ' || *state == '\t')
            ++state;
        look.runnable = *state == 'R';
        look.ended = *state == 'Z' || *state == 'X';
    }
    return look;
}

// The processor time (user and system) of the process with the clock
// `clock`, in seconds; -1 when unknown.
double ClockSeconds(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
        return -1;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double UsageSeconds(const rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The number of threads of this process; 0 when unknown.
long ThreadCount()
{
    char text[4096];
    return ReadProcFile("/proc/self/status", text, sizeof(text)) ? std::max(0L, StatusKb(text, "Threads:")) : 0;
}

// Closes every descriptor above `last`, by walking /proc/self/fd where the
// kernel cannot close a range (no allocation: a child forked beside other
// threads must not need a lock one of them may have held).
void CloseAbove(int last)
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, last + 1, ~0U, 0) == 0)
        return;
#endif
    const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    alignas(dirent64) char entries[4096];
    for (;;)
    {
        const long got = syscall(SYS_getdents64, dir, entries, sizeof(entries));
        if (got <= 0)
            break;
        for (long at = 0; at < got;)
        {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && fd > last && fd != dir)
                close(static_cast<int>(fd));
        }
    }
    close(dir);
}

// What a forked process (the reader, a child) sets up first: no signal
// blocked (the forking thread may have blocked some), every signal the
// program handles back at its default action (a handler of the player's
// has nothing to do there; the crash signals must end the process), no
// sanitizer death hook, no logging, no core file.
void LeaveTheParentsWays()
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
    {
        struct sigaction current;
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
            current.sa_handler != SIG_IGN)
            signal(sig, SIG_DFL);
    }
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE, SIGXCPU, SIGCHLD})
        signal(sig, SIG_DFL);
#ifdef QV_SANITIZED_BUILD
    __sanitizer_set_death_callback(nullptr);
#endif
    wxLog::EnableLogging(false);
    TLog::SetLevel(eLogFatal);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

// A terminal's Ctrl-C, Ctrl-\ and hang-up reach the player's whole process
// group: the player ends in order on them (or dies of them), and the reader
// and its children end with it, not before it (a read under way when the
// player begins to quit still finishes). Set before the signals are
// unblocked (LeaveTheParentsWays): one that came meanwhile is dropped.
constexpr int kTerminalsQuitSignals[] = {SIGINT, SIGQUIT, SIGHUP};

void IgnoreTheTerminalsQuitSignals()
{
    for (int sig : kTerminalsQuitSignals)
        signal(sig, SIG_IGN);
}

// Moves `fd` to a number of at least 10 (so that it survives the
// descriptors set up below it); -1 for -1.
int MoveUp(int fd)
{
    return fd < 0 ? -1 : fcntl(fd, F_DUPFD, 10);
}

// /dev/null as standard input, output and error.
void NullStandardDescriptors()
{
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO && null >= 0; ++fd)
        if (fd != null)
            dup2(null, fd);
}

// What a work starts with besides its bytes' owner.
struct TChildStart
{
    int out = -1;         // the write end of its pipe
    pid_t parent = -1;    // the process a child forked from the caller dies with
    int input = -1;       // a memory file holding the work's bytes (works of a worker)
    size_t inputSize = 0;
    int directory = -1;   // the requester's working directory (works of a worker)
    double cpuSeconds = 0;
    size_t memoryBytes = 0;
};

// The work as the process that does it calls it: its pipe, its bytes.
using TWorkCall = std::function<int(int, const void*, size_t)>;

// The kernel's limits on a work: processor time at cpuSeconds above what
// the process has used so far (rounded up, and a second more), address
// space at twice memoryBytes above the process's size now (reserved and
// never touched, it is no memory: a reader reserves room it never touches,
// Assimp's COLLADA reader about 40 % more than it touches; not in sanitizer
// builds, whose shadow memory takes the address space). A worker keeps its
// hard limits, so that its next work gets bounds of its own.
void LimitWork(const TChildStart& start, bool keepHardLimits)
{
    const double used = std::max(0.0, ClockSeconds(CLOCK_PROCESS_CPUTIME_ID));
    const rlim_t seconds = static_cast<rlim_t>(std::ceil(used + start.cpuSeconds)) + 1;
    rlimit cpu{seconds, seconds + 1};
    if (keepHardLimits && getrlimit(RLIMIT_CPU, &cpu) == 0)
        cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY ? seconds : std::min(seconds, cpu.rlim_max);
    setrlimit(RLIMIT_CPU, &cpu);
#ifndef QV_SANITIZED_BUILD
    char statm[256];
    const long pages = ReadProcFile("/proc/self/statm", statm, sizeof(statm)) ? std::strtol(statm, nullptr, 10) : -1;
    if (pages > 0)
    {
        const rlim_t size = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                            2 * static_cast<rlim_t>(start.memoryBytes);
        rlimit space{size, size};
        if (keepHardLimits && getrlimit(RLIMIT_AS, &space) == 0)
            space.rlim_cur = space.rlim_max == RLIM_INFINITY ? size : std::min(size, space.rlim_max);
        setrlimit(RLIMIT_AS, &space);
    }
#endif
}

// The soft limits of LimitWork lifted again, up to the hard ones.
void LiftWorkLimits()
{
    for (const int resource : {RLIMIT_CPU, RLIMIT_AS})
    {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0)
        {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(resource, &limit);
        }
    }
}

// Resets this process's peak resident size (the kernel's high-water mark)
// to its size now; false when the kernel cannot.
bool ResetPeak()
{
    const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool reset = write(fd, "5", 1) == 1;
    close(fd);
    return reset;
}

// The bytes handed to a work, as mapped for it.
struct TWorkBytes
{
    void* mapped = nullptr;
    size_t size = 0;
};

// One work in this process, with its pipe at kChildOut and its test gate
// (when `gated`) at kChildGate: its bytes mapped with every page touched
// (so that they count in its size at the start, as the caller's bytes do in
// a fork of it), its folder taken, its bounds set, its size at the start
// written first, the gate passed; then the work. The work's exit code, or
// kChildNotSetUp when it could not be set up for the work (its bytes not
// mapped, its folder not taken, its start size not written, its gate not
// passed): the machine's doing, not the work's. A `worker` goes on to other
// works: its peak is measured from this work's start (`peakReset` false
// when the kernel cannot reset it) and it keeps its hard limits.
int DoWork(const TChildStart& start, bool worker, bool gated, const TWorkCall& work, TWorkBytes& bytes,
           bool& peakReset, long& startKb)
{
    peakReset = false;
    startKb = -1;
    const void* data = nullptr;
    if (start.input >= 0)
    {
        if (start.inputSize > 0)
        {
            void* mapped = mmap(nullptr, start.inputSize, PROT_READ, MAP_PRIVATE | MAP_POPULATE, start.input, 0);
            if (mapped == MAP_FAILED)
                return kChildNotSetUp;
            bytes.mapped = mapped;
            bytes.size = start.inputSize;
            data = mapped;
        }
        close(start.input);
    }
    if (start.directory >= 0)
    {
        // Without it, names relative to the requester's folder would be
        // looked up in the reader's.
        if (fchdir(start.directory) != 0)
            return kChildNotSetUp;
        close(start.directory);
    }
    LimitWork(start, worker);
    // The size at the start, against which the caller measures growth.
    if (worker)
        peakReset = ResetPeak();
    char status[4096];
    const int64_t startSize = ReadProcFile("/proc/self/status", status, sizeof(status)) ? StatusKb(status, "VmHWM:") : 0;
    startKb = static_cast<long>(startSize);
    if (!WriteAll(kChildOut, &startSize, sizeof(startSize)))
        return kChildNotSetUp;
    if (gated)
    {
        const char byte = 'g';
        if (!WriteAll(kChildGate, &byte, 1))
            return kChildNotSetUp;
        for (pollfd wait{kChildGate, POLLIN, 0}; poll(&wait, 1, 0) <= 0; wait.revents = 0)
            sched_yield();
        char back = 0;
        if (read(kChildGate, &back, 1) != 1)
            return kChildNotSetUp;
        close(kChildGate);
    }
    int code = 1;
    try
    {
        code = work(kChildOut, data, start.inputSize);
    }
    catch (...)
    {
        code = 1;
    }
    return code == kChildNotSetUp ? 1 : code;
}

// A child forked from the caller: it sets itself up (it dies with its
// parent, keeps no descriptor but its pipe and gate, and none of its
// parent's ways), does its work and exits with the work's code. Whatever
// keeps it from setting itself up (its parent gone, its pipe not taken)
// ends it with kChildNotSetUp.
[[noreturn]] void RunChild(const TChildStart& start, int gateFd, const TWorkCall& work)
{
    // It dies with its parent, and at once when the parent is gone already.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != start.parent)
        _exit(kChildNotSetUp);
    IgnoreTheTerminalsQuitSignals();
    LeaveTheParentsWays();
    // Nothing of the child reaches the log, a core file or the terminal,
    // and it holds no descriptor but the pipe (and a test's gate).
    const int out = MoveUp(start.out);
    const int gate = MoveUp(gateFd);
    if (out < 0 || (gateFd >= 0 && gate < 0))
        _exit(kChildNotSetUp);
    NullStandardDescriptors();
    if (dup2(out, kChildOut) != kChildOut || (gate >= 0 && dup2(gate, kChildGate) != kChildGate))
        _exit(kChildNotSetUp);
    CloseAbove(gate >= 0 ? kChildGate : kChildOut);
    TWorkBytes bytes;
    bool peakReset = false;
    long startKb = -1;
    const int code = DoWork(start, false, gate >= 0, work, bytes, peakReset, startKb);
    close(kChildOut);
    _exit(code);
}

// --- the reader process and its workers ---

// What the player asks of the reader, and of a worker: one message of a
// socket pair (a sequenced-packet socket keeps each whole), the fixed head
// and then the kind's and the name's bytes; the descriptors ride along.
enum TAsk : uint32_t
{
    kWorker = 1, // (reader) fork a worker: descriptor: its end of its socket
    kReap = 2,   // (reader) wait for the worker `pid` and hand back how it ended
    kWork = 3,   // (worker) do a work: descriptors out, [input], directory, [gate]
};

constexpr uint32_t kHasInput = 1, kHasDirectory = 2, kHasGate = 4;
constexpr size_t kMaxAskBytes = 8192;

struct TAskHead
{
    uint32_t ask = 0;
    int32_t pid = -1;
    uint32_t descriptors = 0; // kHas...
    uint32_t kindLength = 0;
    uint32_t nameLength = 0;
    uint64_t inputSize = 0;
    double cpuSeconds = 0;
    uint64_t memoryBytes = 0;
};

struct TAnswer
{
    int32_t pid = -1;  // kWorker: the worker, or -1 with `error`
    int32_t error = 0; // errno of a failed fork or wait
    int32_t status = 0;
    int32_t reaped = 0;
    int64_t userUs = 0;
    int64_t systemUs = 0;
    int64_t maxRssKb = 0;
};

struct TWorkKind
{
    const char* kind = nullptr;
    TChildWork work = nullptr;
};
constexpr size_t kMaxWorks = 16;

TWorkKind* Works()
{
    static TWorkKind works[kMaxWorks];
    return works;
}

TChildWork FindWork(const char* kind, size_t length)
{
    for (size_t i = 0; i < kMaxWorks && Works()[i].kind; ++i)
        if (std::strlen(Works()[i].kind) == length && std::memcmp(Works()[i].kind, kind, length) == 0)
            return Works()[i].work;
    return nullptr;
}

bool SendAll(int channel, const void* data, size_t size, const int* fds, size_t fdCount)
{
    iovec part{const_cast<void*>(data), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    if (fdCount > 0)
    {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * fdCount);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fdCount);
        std::memcpy(CMSG_DATA(header), fds, sizeof(int) * fdCount);
    }
    for (;;)
    {
        const ssize_t sent = sendmsg(channel, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        return sent == static_cast<ssize_t>(size);
    }
}

// A request as the reader or a worker receives it: its head (read only
// when the message and its descriptors came whole and hold one), the size
// of the message, and at most four descriptors (the rest closed).
struct TRequest
{
    TAskHead head;
    bool whole = false;
    size_t size = 0;
    int fds[4] = {-1, -1, -1, -1};
    size_t fdCount = 0;
};

// The next request from `channel`, its bytes in `buffer` (of kMaxAskBytes);
// the process ends (with 0) when the other end has closed.
TRequest NextRequest(int channel, char* buffer)
{
    TRequest request;
    for (;;)
    {
        iovec part{buffer, kMaxAskBytes};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        const ssize_t got = recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            _exit(0);
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
            {
                const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i)
                {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
                    if (request.fdCount < 4)
                        request.fds[request.fdCount++] = fd;
                    else
                        close(fd);
                }
            }
        request.size = static_cast<size_t>(got);
        request.whole = !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && request.size >= sizeof(TAskHead);
        if (request.whole)
            std::memcpy(&request.head, buffer, sizeof(request.head));
        return request;
    }
}

// What the reader and a worker do first: die with `parent` (at once when it
// is gone already), go by `name` in ps, ignore the terminal's quit signals,
// leave the parent's ways, and keep no descriptor but the standard ones
// (/dev/null) and `channel`, moved to `number`. Whatever keeps it from that
// ends the process with `failure`.
void BecomeServer(pid_t parent, const char* name, int channel, int number, int failure)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != parent)
        _exit(failure);
    prctl(PR_SET_NAME, name, 0, 0, 0);
    IgnoreTheTerminalsQuitSignals();
    LeaveTheParentsWays();
    channel = MoveUp(channel);
    NullStandardDescriptors();
    if (channel < 0 || dup2(channel, number) != number)
        _exit(failure);
    for (int fd = STDERR_FILENO + 1; fd < number; ++fd)
        close(fd);
    CloseAbove(number);
}

// A worker: one work after the other, as the player asks, until the
// player's end of its socket closes (or its reader dies: it dies with it).
// It does each work as a child would (DoWork), with the descriptors of the
// work where a child has them and its own socket beside them; after the
// work it lets go of the work's pipe, bytes and bounds, closes every
// descriptor the work left open, sets the signals back as they were before
// it, gives the heap's free memory back to the system when the work left
// much of it, and answers with the work's exit code (after a work that left
// a thread running it exits instead, with that code).
// A request it cannot take (which the player never sends) or a work it
// cannot set up ends it with kChildNotSetUp; where the kernel cannot reset
// its peak resident size it does one work and exits with its code, as a
// child does.
[[noreturn]] void WorkerMain(int channel, pid_t reader)
{
    BecomeServer(reader, "model worker", channel, kWorkerChannel, kChildNotSetUp);
    alignas(TAskHead) char buffer[kMaxAskBytes];
    for (;;)
    {
        const TRequest request = NextRequest(kWorkerChannel, buffer);
        const TAskHead& head = request.head;
        const bool whole = request.whole;
        const int* fds = request.fds;
        const size_t fdCount = request.fdCount;
        const size_t expected = 1 + ((head.descriptors & kHasInput) ? 1 : 0) +
                                ((head.descriptors & kHasDirectory) ? 1 : 0) + ((head.descriptors & kHasGate) ? 1 : 0);
        const TChildWork work = whole && head.ask == kWork ? FindWork(buffer + sizeof(head), head.kindLength) : nullptr;
        if (!work || request.size != sizeof(head) + head.kindLength + head.nameLength ||
            fdCount != expected || !(head.descriptors & kHasDirectory))
            _exit(kChildNotSetUp);
        // The work's descriptors where it expects them, no copy left over.
        int moved[4];
        for (size_t i = 0; i < fdCount; ++i)
        {
            moved[i] = MoveUp(fds[i]);
            close(fds[i]);
            if (moved[i] < 0)
                _exit(kChildNotSetUp);
        }
        size_t next = 0;
        const int out = moved[next++];
        TChildStart start;
        start.parent = reader;
        start.input = (head.descriptors & kHasInput) ? moved[next++] : -1;
        start.inputSize = start.input >= 0 ? static_cast<size_t>(head.inputSize) : 0;
        start.directory = moved[next++];
        const int gate = (head.descriptors & kHasGate) ? moved[next++] : -1;
        start.out = kChildOut;
        start.cpuSeconds = head.cpuSeconds;
        start.memoryBytes = static_cast<size_t>(head.memoryBytes);
        if (dup2(out, kChildOut) != kChildOut || (gate >= 0 && dup2(gate, kChildGate) != kChildGate))
            _exit(kChildNotSetUp);
        close(out);
        if (gate >= 0)
            close(gate);
        const std::string name(buffer + sizeof(head) + head.kindLength, head.nameLength);
        TWorkBytes bytes;
        bool peakReset = false;
        long startKb = -1;
        const int code = DoWork(
            start, true, gate >= 0, [&](int to, const void* data, size_t size) { return work(to, name, data, size); },
            bytes, peakReset, startKb);
        if (code == kChildNotSetUp)
            _exit(kChildNotSetUp);
        if (bytes.mapped)
            munmap(bytes.mapped, bytes.size);
        LiftWorkLimits();
        // Nothing the work left reaches the next: its descriptors are closed
        // and the signals are as they were before it.
        for (int fd = STDERR_FILENO + 1; fd < kWorkerChannel; ++fd)
            close(fd);
        CloseAbove(kWorkerChannel);
        IgnoreTheTerminalsQuitSignals();
        LeaveTheParentsWays();
        // What the work left in the heap goes back to the system when it is
        // much (a large model's); a little is kept for the next work, which
        // would fault it in again (dear on a virtual machine).
        char status[4096];
        const bool looked = ReadProcFile("/proc/self/status", status, sizeof(status));
        const long nowKb = looked ? StatusKb(status, "VmRSS:") : -1;
        if (nowKb < 0 || startKb < 0 || nowKb - (startKb - static_cast<long>(bytes.size / 1024)) > kTrimAboveKb)
            malloc_trim(0);
        // A worker left with a thread of the work's (or that cannot tell)
        // does no other work, nor one whose peak cannot be measured apart.
        if (!peakReset || !looked || StatusKb(status, "Threads:") != 1)
            _exit(code);
        const int32_t done = code;
        if (!SendAll(kWorkerChannel, &done, sizeof(done), nullptr, 0))
            _exit(0);
    }
}

// The reader's side: one request after the other until the player's end of
// the socket closes (or the player dies: the reader dies with it). The
// terminal's quit signals, which reach the whole process group, leave it
// to the player's end.
[[noreturn]] void ReaderMain(int channel, pid_t player)
{
    BecomeServer(player, "model reader", channel, kReaderChannel, 1);
    const pid_t self = getpid();
    alignas(TAskHead) char buffer[kMaxAskBytes];
    for (;;)
    {
        const TRequest request = NextRequest(kReaderChannel, buffer);
        const TAskHead& head = request.head;
        const bool whole = request.whole;
        const int* fds = request.fds;
        const size_t fdCount = request.fdCount;
        const size_t size = request.size;
        TAnswer answer;
        answer.error = EINVAL;
        if (whole && head.ask == kWorker && size == sizeof(head) && fdCount == 1)
        {
            const pid_t pid = fork();
            if (pid == 0)
                WorkerMain(fds[0], self);
            answer.pid = pid;
            answer.error = pid < 0 ? errno : 0;
        }
        else if (whole && head.ask == kReap && size == sizeof(head) && fdCount == 0 && head.pid > 0)
        {
            int status = 0;
            rusage usage{};
            pid_t done;
            do
                done = wait4(head.pid, &status, 0, &usage);
            while (done < 0 && errno == EINTR);
            answer.pid = head.pid;
            answer.reaped = done == head.pid;
            answer.error = done == head.pid ? 0 : errno;
            answer.status = status;
            answer.userUs = static_cast<int64_t>(usage.ru_utime.tv_sec) * 1000000 + usage.ru_utime.tv_usec;
            answer.systemUs = static_cast<int64_t>(usage.ru_stime.tv_sec) * 1000000 + usage.ru_stime.tv_usec;
            answer.maxRssKb = usage.ru_maxrss;
        }
        for (size_t i = 0; i < fdCount; ++i)
            close(fds[i]);
        if (!SendAll(kReaderChannel, &answer, sizeof(answer), nullptr, 0))
            _exit(0);
    }
}

// The player's hold on its reader.
struct TReaderHold
{
    std::mutex lock; // one request and its answer at a time
    int channel = -1;
    pid_t pid = -1;
    std::atomic<pid_t> owner{-1}; // the process that started it
    std::atomic<bool> use{true};
    bool lostSaid = false;
    // A start that failed in the process `failedIn`, why, and whether that
    // was said.
    pid_t failedIn = -1;
    std::string failure;
    bool failureSaid = false;
};

TReaderHold& Reader()
{
    static TReaderHold reader;
    return reader;
}

// Whether this process has a reader to ask (not a fork of the process that
// started it, whose socket it shares).
bool ReaderUsable()
{
    TReaderHold& reader = Reader();
    return reader.use && reader.owner == getpid();
}

// Says once that this process reads without a reader because its start
// failed.
void SayNoReader()
{
    TReaderHold& reader = Reader();
    std::lock_guard<std::mutex> hold(reader.lock);
    if (!reader.use || reader.failedIn != getpid() || reader.failureSaid)
        return;
    reader.failureSaid = true;
    QLOG_WARNING("The process that reads model files could not be started (%s); each model file is read in a copy "
                 "of the player's process.",
                 TextFromUtf8(reader.failure));
}

// Ends and reaps a reader that does not answer as it should; later
// children are forked from the caller. Under the reader's lock.
void LoseReader(TReaderHold& reader)
{
    if (reader.pid > 0)
    {
        kill(reader.pid, SIGKILL);
        while (waitpid(reader.pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
    if (reader.channel >= 0)
        close(reader.channel);
    reader.channel = -1;
    reader.pid = -1;
    reader.owner = -1;
    if (!reader.lostSaid)
    {
        reader.lostSaid = true;
        QLOG_WARNING("The process that reads model files has ended; each model file is now read in a copy of the "
                     "player's process.");
    }
}

// Sends a request to the reader and waits for its answer, counting only
// the time this thread ran (TChildLimits::countedGapSeconds) against the
// wait bound; false when the reader is gone or does not answer in time (it
// is then ended and not asked again).
bool Ask(const TAskHead& head, const int* fds, size_t fdCount, TAnswer& answer, const TChildLimits& limits)
{
    TReaderHold& reader = Reader();
    std::lock_guard<std::mutex> hold(reader.lock);
    if (reader.channel < 0)
        return false;
    if (!SendAll(reader.channel, &head, sizeof(head), fds, fdCount))
    {
        LoseReader(reader);
        return false;
    }
    auto last = TClock::now();
    double counted = 0;
    for (;;)
    {
        pollfd wait{reader.channel, POLLIN, 0};
        const int ready = poll(&wait, 1, 100);
        if (ready > 0)
        {
            const ssize_t got = recv(reader.channel, &answer, sizeof(answer), 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got == static_cast<ssize_t>(sizeof(answer)))
                return true;
            break;
        }
        if (ready < 0 && errno != EINTR)
            break;
        const auto now = TClock::now();
        counted += std::min(std::chrono::duration<double>(now - last).count(), limits.countedGapSeconds);
        last = now;
        if (counted > limits.waitSeconds)
            break;
    }
    LoseReader(reader);
    return false;
}

// --- the workers the player holds ---

// A worker of the reader, as the player holds it between works: its
// process id, the player's end of its socket, its pidfd, the reader that
// made it (it dies with that reader), the works it has done and its
// resident size after its first (the measure of its growth).
struct TWorker
{
    pid_t pid = -1;
    int channel = -1;
    int ending = -1;
    pid_t reader = -1;
    unsigned works = 0;
    long baseKb = -1;
};

// A worker does at most this many works, and is not kept when it has grown
// by more than this since its first work (what its heap keeps of earlier
// works, fragments among them, is memory no work counts); at most this
// many wait for a next work.
constexpr unsigned kMaxWorksOfAWorker = 64;
constexpr long kMaxWorkerGrowthKb = 32 * 1024;
constexpr size_t kMaxIdleWorkers = 2;

struct TWorkerPool
{
    std::mutex lock;
    std::vector<TWorker> idle;
    pid_t owner = -1; // the process whose workers they are
};

TWorkerPool& Pool()
{
    static TWorkerPool pool;
    return pool;
}

// Whether the process behind a pidfd has ended (false without one).
bool EndedByPidfd(int pidfd)
{
    if (pidfd < 0)
        return false;
    pollfd look{pidfd, POLLIN, 0};
    return poll(&look, 1, 0) > 0;
}

void CloseWorker(TWorker& worker)
{
    if (worker.channel >= 0)
        close(worker.channel);
    if (worker.ending >= 0)
        close(worker.ending);
    worker = TWorker();
}

// Ends a worker: killed (through its pidfd; by its id only while its reader
// serves, which alone reaps it), reaped by its reader when `reap` (a worker
// already reaped, or whose reader is gone, is not), its descriptors closed.
void EndWorker(TWorker& worker, bool reap)
{
    if (worker.pid <= 0)
        return;
    const bool readerServes = worker.reader > 0 && worker.reader == ReaderProcessId();
    bool signalled = false;
#ifdef SYS_pidfd_send_signal
    if (worker.ending >= 0)
        signalled = syscall(SYS_pidfd_send_signal, worker.ending, SIGKILL, nullptr, 0) == 0;
#endif
    if (!signalled && reap && readerServes)
        kill(worker.pid, SIGKILL);
    if (reap && readerServes)
    {
        TAskHead head;
        head.ask = kReap;
        head.pid = worker.pid;
        TAnswer answer;
        Ask(head, nullptr, 0, answer, TChildLimits());
    }
    CloseWorker(worker);
}

// Whether the reader `pid` (a child of this process) has ended, as seen
// without reaping it.
bool ReaderEnded(pid_t pid)
{
    siginfo_t info{};
    return pid > 0 && waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// A worker that waits for a work, of the reader that serves now; false when
// none does (those of a reader that is gone are let go on the way; a
// reader that has ended is found gone by the next request to it).
bool TakeIdleWorker(TWorker& worker)
{
    const pid_t reader = ReaderProcessId();
    if (ReaderEnded(reader))
        return false;
    for (;;)
    {
        TWorker candidate;
        {
            TWorkerPool& pool = Pool();
            std::lock_guard<std::mutex> hold(pool.lock);
            if (pool.owner != getpid() || pool.idle.empty())
                return false;
            candidate = pool.idle.back();
            pool.idle.pop_back();
        }
        if (candidate.reader == reader && !EndedByPidfd(candidate.ending))
        {
            worker = candidate;
            return true;
        }
        EndWorker(candidate, candidate.reader == reader);
    }
}

// A new worker of the reader; false with the reason in `error`, and `asked`
// false when the reader could not be asked (there is none, or it is gone).
bool StartWorker(TWorker& worker, int& error, bool& asked)
{
    asked = false;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
    {
        asked = true;
        error = errno;
        return false;
    }
    TAskHead head;
    head.ask = kWorker;
    TAnswer answer;
    asked = Ask(head, &ends[1], 1, answer, TChildLimits());
    close(ends[1]);
    if (!asked || answer.pid <= 0)
    {
        close(ends[0]);
        error = answer.error;
        return false;
    }
    worker.pid = answer.pid;
    worker.channel = ends[0];
#ifdef SYS_pidfd_open
    worker.ending = static_cast<int>(syscall(SYS_pidfd_open, answer.pid, 0));
#endif
    worker.reader = ReaderProcessId();
    return true;
}

// The resident size of a process in kB; -1 when unknown.
long ResidentKb(pid_t pid)
{
    char path[64], text[4096];
    std::snprintf(path, sizeof(path), "/proc/%d/status", static_cast<int>(pid));
    return ReadProcFile(path, text, sizeof(text)) ? StatusKb(text, "VmRSS:") : -1;
}

// A worker after a work it did well: kept for the next work (before the
// worker that has waited longest, when enough wait), unless it has done its
// share of works or has grown too much.
void GiveBackWorker(TWorker& worker)
{
    const long residentKb = ResidentKb(worker.pid);
    if (worker.baseKb < 0 && worker.works > 0)
        worker.baseKb = residentKb;
    const bool fit = !EndedByPidfd(worker.ending) && worker.works < kMaxWorksOfAWorker && residentKb >= 0 &&
                     (worker.baseKb < 0 || residentKb - worker.baseKb <= kMaxWorkerGrowthKb);
    if (fit)
    {
        TWorkerPool& pool = Pool();
        std::lock_guard<std::mutex> hold(pool.lock);
        if (pool.owner != getpid())
        {
            pool.idle.clear();
            pool.owner = getpid();
        }
        // The worker used last is kept, before the one that waited longest.
        TWorker oldest;
        if (pool.idle.size() >= kMaxIdleWorkers)
        {
            oldest = pool.idle.front();
            pool.idle.erase(pool.idle.begin());
        }
        pool.idle.push_back(worker);
        worker = oldest;
    }
    EndWorker(worker, true);
}

// The worker a work is given to, ended unless it is given back (also when
// the wait for the work ends early: an exception).
class TWorkerLease
{
public:
    TWorkerLease() = default;
    TWorkerLease(const TWorkerLease&) = delete;
    TWorkerLease& operator=(const TWorkerLease&) = delete;
    ~TWorkerLease() { EndWorker(worker, true); }

    TWorker worker;
};

// --- watching a work ---

// The caller's hold on a work until its end: the read end of its pipe, the
// process that does it (a child forked from the caller, or a worker of the
// reader) with its pidfd (a descriptor of the process itself, readable when
// it ends), and, should the wait end early (an exception), its kill and
// reaping.
//
// A work of a worker ends with the worker's answer on its socket (its exit
// code); what it used is the worker's processor time since the work was
// asked for (the kernel's clock of the worker) and its peak resident size
// (its high-water mark, which the worker reset at the work's start), as the
// player reads them then. A worker that dies (or is killed) ends its work
// too: its reader reaps it and hands back its exit status and the kernel's
// figures of its use, of which the time before the work is not counted.
//
// What holds of a process id: a child of the caller is reaped by the caller
// alone (unless SIGCHLD is ignored, when the kernel reaps it), a worker by
// its reader, on request, once it has ended; so while the reader lives,
// the id is the worker's until it is reaped. When the reader dies, its
// workers die with it and the init process reaps them: from then on the
// id may be another process's. So the process is signalled through its
// pidfd (pidfd_send_signal), which reaches no other process, and the looks
// by its id (/proc, the kernel's clock of the process) are taken as its own
// only when its pidfd says, after them, that it had not ended. The pidfd is
// opened right after the process is made, while its id is its own but for
// a reader dying in that instant. Without pidfds (kernels before 5.3) the
// id is used, and an end is seen at the next look.
class TChildHold
{
public:
    // A child forked from the caller.
    TChildHold(pid_t pid, int in) : m_pid(pid), m_in(in)
    {
#ifdef SYS_pidfd_open
        m_ending = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
        m_ownsEnding = true;
    }
    // A work of `worker` (whose descriptors stay the worker's, closed with
    // it once it has been reaped), which had used `cpuBase` seconds of
    // processor time when it was asked for the work.
    TChildHold(TWorker& worker, int in, double cpuBase)
        : m_pid(worker.pid), m_in(in), m_channel(worker.channel), m_ending(worker.ending), m_cpuBase(cpuBase),
          m_worker(&worker)
    {
    }
    TChildHold(const TChildHold&) = delete;
    TChildHold& operator=(const TChildHold&) = delete;
    ~TChildHold()
    {
        if (!m_reaped)
        {
            Kill();
            int status = 0;
            rusage usage{};
            Reap(status, usage, true);
        }
        close(m_in);
        if (m_ownsEnding && m_ending >= 0)
            close(m_ending);
    }

    pid_t Pid() const { return m_pid; }
    int In() const { return m_in; }
    int Ending() const { return m_ending; }
    // The worker's socket; -1 for a child.
    int Channel() const { return m_channel; }
    // The process's processor time before the work (0 for a child).
    double CpuBase() const { return m_cpuBase; }
    // Sends SIGKILL to the process: through its pidfd when it has one.
    void Kill()
    {
        m_killed = true;
#ifdef SYS_pidfd_send_signal
        if (m_ending >= 0)
        {
            syscall(SYS_pidfd_send_signal, m_ending, SIGKILL, nullptr, 0);
            return;
        }
#endif
        kill(m_pid, SIGKILL);
    }
    // Whether the process has ended by now, as its pidfd says (false
    // without one): what was looked at by its id before a false answer was
    // the process's.
    bool EndedByItsPidfd() const { return EndedByPidfd(m_ending); }
    // Reaps the work (waiting for its end when `wait`). True when it has
    // ended, or when its end cannot be waited for (lost: another waiter
    // took the child, or the worker's reader is gone); false while it runs.
    bool Reap(int& status, rusage& usage, bool wait)
    {
        if (m_channel >= 0)
            return ReapWork(status, usage, wait);
        for (;;)
        {
            const pid_t done = wait4(m_pid, &status, wait ? 0 : WNOHANG, &usage);
            if (done == m_pid)
                return m_reaped = true;
            if (done == 0)
                return false;
            if (errno != EINTR)
            {
                m_lost = true;
                return m_reaped = true;
            }
        }
    }
    bool Lost() const { return m_lost; }
    // Whether the process has ended (its pidfd, else /proc and its id).
    bool Ended()
    {
        if (m_ending >= 0)
            return EndedByItsPidfd();
        const TProcLook look = LookAt(m_pid);
        return look.ended || (!look.readable && kill(m_pid, 0) != 0);
    }
    // Whether the worker answered for its work, alive and not killed: it
    // may do another.
    bool Answered() const { return m_answered && !m_killed; }
    // Whether the worker has ended and was reaped (or is lost).
    bool Gone() const { return m_gone; }

private:
    bool ReapWork(int& status, rusage& usage, bool wait)
    {
        if (!wait && !m_killed)
        {
            int32_t code = 0;
            const ssize_t got = recv(m_channel, &code, sizeof(code), MSG_DONTWAIT);
            if (got == static_cast<ssize_t>(sizeof(code)))
            {
                Answer(code, status, usage);
                return m_reaped = true;
            }
            const bool quiet = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
            if (quiet && !Ended())
                return false;
            // Its socket closed, or an answer that is none: the worker is
            // gone, or is not let go on.
            if (!quiet)
                Kill();
        }
        ReapThroughReader(status, usage);
        return m_reaped = true;
    }

    // The work's end as the worker answered it.
    void Answer(int32_t code, int& status, rusage& usage)
    {
        m_answered = true;
        status = (code & 0xFF) << 8;
        usage = rusage{};
        clockid_t clock{};
        const double cpu = clock_getcpuclockid(m_pid, &clock) == 0 ? ClockSeconds(clock) - m_cpuBase : -1;
        if (cpu > 0)
        {
            const auto us = static_cast<long>(cpu * 1e6);
            usage.ru_utime.tv_sec = us / 1000000;
            usage.ru_utime.tv_usec = us % 1000000;
        }
        usage.ru_maxrss = LookAt(m_pid).peakKb;
    }

    void ReapThroughReader(int& status, rusage& usage)
    {
        m_gone = true;
        TAskHead head;
        head.ask = kReap;
        head.pid = m_pid;
        TAnswer answer;
        const bool reaped = Ask(head, nullptr, 0, answer, TChildLimits()) && answer.reaped;
        // Its id is no longer its own: nothing is sent to it again.
        m_channel = -1;
        m_ending = -1;
        CloseWorker(*m_worker);
        if (!reaped)
        {
            m_lost = true;
            return;
        }
        status = answer.status;
        // What it used before the work is not the work's.
        const auto baseUs = static_cast<int64_t>(m_cpuBase * 1e6);
        const int64_t userUs = std::max<int64_t>(0, answer.userUs - baseUs);
        const int64_t systemUs = std::max<int64_t>(0, answer.systemUs - std::max<int64_t>(0, baseUs - answer.userUs));
        usage = rusage{};
        usage.ru_utime.tv_sec = userUs / 1000000;
        usage.ru_utime.tv_usec = userUs % 1000000;
        usage.ru_stime.tv_sec = systemUs / 1000000;
        usage.ru_stime.tv_usec = systemUs % 1000000;
        usage.ru_maxrss = answer.maxRssKb;
    }

    pid_t m_pid;
    int m_in;
    int m_channel = -1;
    int m_ending = -1;
    bool m_ownsEnding = false;
    double m_cpuBase = 0;
    bool m_reaped = false;
    bool m_lost = false;
    bool m_killed = false;
    bool m_answered = false;
    bool m_gone = false;
    TWorker* m_worker = nullptr;
};

// Says once in the process that the children's memory cannot be watched.
void WarnUnwatched(pid_t pid)
{
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true))
        QLOG_WARNING("The memory of the process reading a model file cannot be watched: /proc/%d/status cannot be "
                     "read; the kernel's limits alone bound it.",
                     static_cast<int>(pid));
}

// Drains and watches the work until its end, then tells how it went;
// `began` (when given) whether the work's process wrote its size at the
// start (it had begun the work).
TChildOutcome Watch(TChildHold& child, const TChildLimits& limits, bool* began = nullptr)
{
    TChildOutcome outcome;
    const pid_t pid = child.Pid();
    const int in = child.In();
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);

    // The child's bytes: its size at the start, then its output. Room for
    // all of it is reserved (address space, not memory, until it is
    // filled), so that the bytes are never copied to a larger block.
    std::string received;
    const size_t most = sizeof(int64_t) + limits.outputBytes;
    char block[65536];
    received.reserve(most + sizeof(block));
    bool open = true;
    auto drain = [&]() {
        for (;;)
        {
            const ssize_t got = read(in, block, sizeof(block));
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0)
                open = false;
            if (got <= 0)
                return;
            received.append(block, static_cast<size_t>(got));
            if (received.size() > most)
                return;
        }
    };
    auto startKb = [&]() -> long {
        int64_t kb = -1;
        if (received.size() >= sizeof(kb))
            std::memcpy(&kb, received.data(), sizeof(kb));
        return static_cast<long>(kb);
    };

    clockid_t clock{};
    const bool clocked = clock_getcpuclockid(pid, &clock) == 0;
    // The time held against the idle and wait bounds: each interval between
    // two looks, at most countedGapSeconds of it.
    auto lastLook = TClock::now();
    double waited = 0, idle = 0;
    double lastCpu = -1;
    int status = 0;
    rusage usage{};
    TChildEnd killedFor = TChildEnd::eExited;
    for (;;)
    {
        pollfd waits[3];
        nfds_t count = 0;
        if (open)
            waits[count++] = {in, POLLIN, 0};
        if (child.Ending() >= 0)
            waits[count++] = {child.Ending(), POLLIN, 0};
        if (child.Channel() >= 0)
            waits[count++] = {child.Channel(), POLLIN, 0};
        poll(waits, count, limits.lookMs);
        const size_t before = received.size();
        if (open)
            drain();
        if (child.Reap(status, usage, false))
        {
            if (open)
                drain();
            break;
        }
        const double cpu = clocked ? ClockSeconds(clock) : -1;
        const long start = startKb();
        const TProcLook look = LookAt(pid);
        // Ended meanwhile, its id may be another's already (its reader
        // gone): the next round reaps it.
        if (child.EndedByItsPidfd())
            continue;
        if (!look.readable && !child.Ended())
            WarnUnwatched(pid);
        const auto now = TClock::now();
        const double step = std::min(std::chrono::duration<double>(now - lastLook).count(), limits.countedGapSeconds);
        lastLook = now;
        waited += step;
        // Work is processor time used, output written, or a wait to run.
        if (cpu > lastCpu || received.size() > before || look.runnable)
        {
            lastCpu = std::max(lastCpu, cpu);
            idle = 0;
        }
        else
            idle += step;
        if (received.size() > most)
            killedFor = TChildEnd::eOverOutput;
        else if (cpu - child.CpuBase() > limits.cpuSeconds)
            killedFor = TChildEnd::eOverCpu;
        else if (start >= 0 && look.peakKb >= 0 &&
                 static_cast<size_t>(std::max(0L, look.peakKb - start)) * 1024 > limits.memoryBytes)
            killedFor = TChildEnd::eOverMemory;
        else if (cpu >= 0 && idle > limits.idleSeconds)
            killedFor = TChildEnd::eStalled;
        else if (waited > limits.waitSeconds)
            killedFor = TChildEnd::eOverTime;
        if (killedFor != TChildEnd::eExited)
        {
            child.Kill();
            child.Reap(status, usage, true);
            break;
        }
    }

    outcome.cpuSeconds = UsageSeconds(usage);
    const long start = startKb();
    if (began)
        *began = received.size() >= sizeof(int64_t);
    if (start >= 0 && usage.ru_maxrss > start)
        outcome.peakBytes = static_cast<size_t>(usage.ru_maxrss - start) * 1024;
    const bool overOutput = received.size() > most;
    if (received.size() >= sizeof(int64_t) && !overOutput)
    {
        received.erase(0, sizeof(int64_t));
        outcome.output = std::move(received);
    }
    if (killedFor != TChildEnd::eExited)
        outcome.end = killedFor;
    else if (child.Lost())
        outcome.end = TChildEnd::eCrashed;
    // What the kernel counted for the whole run, which the looks may have
    // missed (a peak between two of them, a quick end).
    else if (overOutput)
        outcome.end = TChildEnd::eOverOutput;
    else if (outcome.cpuSeconds > limits.cpuSeconds || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
        outcome.end = TChildEnd::eOverCpu;
    else if (outcome.peakBytes > limits.memoryBytes)
        outcome.end = TChildEnd::eOverMemory;
    else if (WIFEXITED(status) && WEXITSTATUS(status) == kChildNotSetUp)
        outcome.end = TChildEnd::eNotSetUp;
    else if (WIFEXITED(status))
    {
        outcome.end = TChildEnd::eExited;
        outcome.exitCode = WEXITSTATUS(status);
    }
    else
    {
        outcome.end = TChildEnd::eCrashed;
        outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    if (outcome.end != TChildEnd::eExited)
        outcome.output.clear();
    return outcome;
}

std::atomic<int> s_gate{-1};

// A child forked from the calling thread.
TChildOutcome ForkAndWatch(const TWorkCall& work, const TChildLimits& limits, int gate)
{
    TChildOutcome outcome;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
    {
        outcome.startError = errno;
        return outcome;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
    {
        outcome.startError = errno;
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return outcome;
    }
    if (pid == 0)
    {
        close(pipeEnds[0]);
        TChildStart start;
        start.out = pipeEnds[1];
        start.parent = parent;
        start.cpuSeconds = limits.cpuSeconds;
        start.memoryBytes = limits.memoryBytes;
        RunChild(start, gate, work);
    }
    close(pipeEnds[1]);
    TChildHold child(pid, pipeEnds[0]);
    return Watch(child, limits);
}

// The processor time a process has used, in seconds; 0 when unknown.
double ProcessCpuSeconds(pid_t pid)
{
    clockid_t clock{};
    return clock_getcpuclockid(pid, &clock) == 0 ? std::max(0.0, ClockSeconds(clock)) : 0.0;
}

// The work in a worker of the reader (one that waits, unless `run` asks for
// a fresh one, else a new one); `asked` false when the reader could not be
// asked (there is none, or it is gone). The worker is used again only after
// a work that exited with 0 and whose output `run.accept` took.
TChildOutcome WorkInWorker(const char* kind, const std::string& name, const void* data, size_t size,
                           const TChildLimits& limits, int gate, const TChildRun& run, bool& asked)
{
    asked = false;
    TChildOutcome outcome;
    if (sizeof(TAskHead) + std::strlen(kind) + name.size() > kMaxAskBytes)
        return outcome;
    TWorkerLease lease;
    // A waiting worker that has died meanwhile is replaced by a new one.
    for (int attempt = 0;; ++attempt)
    {
        const bool reused = !run.freshWorker && attempt == 0 && TakeIdleWorker(lease.worker);
        if (!reused)
        {
            int error = 0;
            if (!StartWorker(lease.worker, error, asked))
            {
                outcome.startError = error;
                return outcome;
            }
        }
        asked = true;
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        {
            outcome.startError = errno;
            GiveBackWorker(lease.worker);
            return outcome;
        }
        int input = -1;
        if (size > 0)
        {
            input = static_cast<int>(syscall(SYS_memfd_create, "model reader input", MFD_CLOEXEC));
            if (input < 0 || !WriteAll(input, data, size))
            {
                outcome.startError = input < 0 ? errno : EIO;
                if (input >= 0)
                    close(input);
                close(pipeEnds[0]);
                close(pipeEnds[1]);
                GiveBackWorker(lease.worker);
                return outcome;
            }
        }
        // Without its folder the work would look names up in the reader's.
        const int directory = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0)
        {
            outcome.startError = errno;
            if (input >= 0)
                close(input);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            GiveBackWorker(lease.worker);
            return outcome;
        }
        TAskHead head;
        head.ask = kWork;
        head.kindLength = static_cast<uint32_t>(std::strlen(kind));
        head.nameLength = static_cast<uint32_t>(name.size());
        head.inputSize = size;
        head.cpuSeconds = limits.cpuSeconds;
        head.memoryBytes = limits.memoryBytes;
        int fds[4];
        size_t fdCount = 0;
        fds[fdCount++] = pipeEnds[1];
        if (input >= 0)
        {
            head.descriptors |= kHasInput;
            fds[fdCount++] = input;
        }
        head.descriptors |= kHasDirectory;
        fds[fdCount++] = directory;
        if (gate >= 0)
        {
            head.descriptors |= kHasGate;
            fds[fdCount++] = gate;
        }
        char message[kMaxAskBytes];
        std::memcpy(message, &head, sizeof(head));
        std::memcpy(message + sizeof(head), kind, head.kindLength);
        std::memcpy(message + sizeof(head) + head.kindLength, name.data(), head.nameLength);
        // A fresh worker's processor time counts whole (its start is the
        // work's, as a child's is); a waiting one's from here.
        const double cpuBase = reused ? ProcessCpuSeconds(lease.worker.pid) : 0.0;
        const bool sent =
            SendAll(lease.worker.channel, message, sizeof(head) + head.kindLength + head.nameLength, fds, fdCount);
        close(pipeEnds[1]);
        if (input >= 0)
            close(input);
        close(directory);
        if (!sent)
        {
            close(pipeEnds[0]);
            EndWorker(lease.worker, true);
            if (reused)
                continue;
            outcome.startError = EPIPE;
            return outcome;
        }
        TChildHold child(lease.worker, pipeEnds[0], cpuBase);
        bool began = false;
        outcome = Watch(child, limits, &began);
        outcome.reused = reused;
        // The worker died with its reader before it began the work (it
        // still was when it was taken): the work is done without a reader.
        if (child.Lost() && !began && ReaderProcessId() <= 0)
        {
            CloseWorker(lease.worker);
            asked = false;
            return TChildOutcome();
        }
        // The output of a work that exited with 0 goes to the caller, also
        // when its worker ended after it instead of answering (one that does
        // a single work, as a child does); only a worker that answered is
        // kept.
        const bool exited = outcome.end == TChildEnd::eExited && outcome.exitCode == 0;
        const bool accepted = exited && (!run.accept || run.accept(outcome.output));
        if (accepted && child.Answered() && !child.Gone())
        {
            ++lease.worker.works;
            GiveBackWorker(lease.worker);
        }
        return outcome;
    }
}

bool IsCrashSignal(int signal)
{
    switch (signal)
    {
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS:
        return true;
    default:
        return false;
    }
}
} // namespace

bool EndedByTheMachine(const TChildOutcome& outcome)
{
    switch (outcome.end)
    {
    case TChildEnd::eOverCpu:
    case TChildEnd::eOverTime:
    case TChildEnd::eStalled:
    case TChildEnd::eNotStarted:
    case TChildEnd::eNotSetUp:
        return true;
    case TChildEnd::eCrashed:
        return !IsCrashSignal(outcome.signal);
    default:
        return false;
    }
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool RegisterChildWork(const char* kind, TChildWork work)
{
    for (size_t i = 0; i < kMaxWorks; ++i)
        if (!Works()[i].kind)
        {
            Works()[i] = {kind, work};
            return true;
        }
    return false;
}

bool StartReaderProcess()
{
    TReaderHold& reader = Reader();
    std::lock_guard<std::mutex> hold(reader.lock);
    if (reader.owner == getpid() && reader.channel >= 0)
        return true;
    const auto failed = [&reader](const char* reason, int error) {
        char text[128];
        reader.failedIn = getpid();
        reader.failure = error != 0 ? strerror_r(error, text, sizeof(text)) : reason;
        reader.failureSaid = false;
        return false;
    };
    if (ThreadCount() != 1)
        return failed("the process has more than one thread", 0);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return failed(nullptr, errno);
    // The terminal's quit signals blocked across the fork, so that none
    // ends the reader before it ignores them.
    sigset_t quit, former;
    sigemptyset(&quit);
    for (int sig : kTerminalsQuitSignals)
        sigaddset(&quit, sig);
    pthread_sigmask(SIG_BLOCK, &quit, &former);
    const pid_t player = getpid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(ends[0]);
        ReaderMain(ends[1], player);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &former, nullptr);
    close(ends[1]);
    if (pid < 0)
    {
        close(ends[0]);
        return failed(nullptr, forkError);
    }
    reader.channel = ends[0];
    reader.pid = pid;
    reader.owner = player;
    reader.lostSaid = false;
    reader.failedIn = -1;
    return true;
}

pid_t ReaderProcessId()
{
    TReaderHold& reader = Reader();
    if (reader.owner != getpid())
        return -1;
    std::lock_guard<std::mutex> hold(reader.lock);
    return reader.pid;
}

void UseReaderProcess(bool use)
{
    Reader().use = use;
}

void SetChildGateForTests(int fd)
{
    s_gate = fd;
}

TChildOutcome RunInChildProcess(const char* kind, const std::string& name, const void* data, size_t size,
                                const TChildLimits& limits, const TChildRun& run)
{
    const TChildWork work = kind ? FindWork(kind, std::strlen(kind)) : nullptr;
    if (!work)
    {
        TChildOutcome outcome;
        outcome.startError = EINVAL;
        return outcome;
    }
    const int gate = s_gate.exchange(-1);
    if (ReaderUsable())
    {
        bool asked = false;
        TChildOutcome outcome = WorkInWorker(kind, name, data, size, limits, gate, run, asked);
        if (asked)
            return outcome;
    }
    else
        SayNoReader();
    TChildOutcome outcome =
        ForkAndWatch([&](int out, const void*, size_t) { return work(out, name, data, size); }, limits, gate);
    if (outcome.end == TChildEnd::eExited && outcome.exitCode == 0 && run.accept)
        run.accept(outcome.output);
    return outcome;
}

void EndIdleWorkers()
{
    std::vector<TWorker> idle;
    {
        TWorkerPool& pool = Pool();
        std::lock_guard<std::mutex> hold(pool.lock);
        if (pool.owner != getpid())
            return;
        idle.swap(pool.idle);
    }
    const pid_t reader = ReaderProcessId();
    for (TWorker& worker : idle)
        EndWorker(worker, worker.reader == reader);
}

TChildOutcome RunInChildProcess(const std::function<int(int fd)>& work, const TChildLimits& limits)
{
    return ForkAndWatch([&](int out, const void*, size_t) { return work(out); }, limits, s_gate.exchange(-1));
}

std::string DescribeChildEnd(const TChildOutcome& outcome, const TChildLimits& limits)
{
    char text[200];
    switch (outcome.end)
    {
    case TChildEnd::eExited:
        if (outcome.exitCode == 0)
            return std::string();
        std::snprintf(text, sizeof(text), "the importer failed (exit code %d)", outcome.exitCode);
        break;
    case TChildEnd::eCrashed:
        if (outcome.signal > 0)
            std::snprintf(text, sizeof(text), "the importer crashed (signal %d)", outcome.signal);
        else
            std::snprintf(text, sizeof(text), "the importer crashed (its end could not be seen)");
        break;
    case TChildEnd::eOverCpu:
        std::snprintf(text, sizeof(text), "reading it takes more than %.1f s of processor time", limits.cpuSeconds);
        break;
    case TChildEnd::eOverMemory:
        std::snprintf(text, sizeof(text), "reading it takes more than %zu MB of memory", limits.memoryBytes >> 20);
        break;
    case TChildEnd::eOverOutput:
        std::snprintf(text, sizeof(text), "its scene takes more than %zu MB", limits.outputBytes >> 20);
        break;
    case TChildEnd::eStalled:
        std::snprintf(text, sizeof(text), "the importer stopped working (no processor time for %.1f s)",
                      limits.idleSeconds);
        break;
    case TChildEnd::eOverTime:
        std::snprintf(text, sizeof(text), "the importer did not finish within %.0f s", limits.waitSeconds);
        break;
    case TChildEnd::eNotSetUp:
        std::snprintf(text, sizeof(text), "the process to read it could not be set up");
        break;
    case TChildEnd::eNotStarted:
    {
        char reason[128];
        std::snprintf(text, sizeof(text), "no process could be started to read it (%s)",
                      strerror_r(outcome.startError, reason, sizeof(reason)));
        break;
    }
    }
    return text;
}

} // namespace modellib
