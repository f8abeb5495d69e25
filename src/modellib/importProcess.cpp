#include "modellib/importProcess.h"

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

// What a child starts with besides its work.
struct TChildStart
{
    int out = -1;         // the write end of its pipe
    pid_t parent = -1;    // the process it dies with
    int input = -1;       // a memory file holding the work's bytes (children of the reader)
    size_t inputSize = 0;
    int directory = -1;   // the requester's working directory (children of the reader)
    int gate = -1;        // SetChildGateForTests
    double cpuSeconds = 0;
    size_t memoryBytes = 0;
};

// The child's side: bounds on itself, then the work, which gets the pipe
// and the bytes handed over (none for a child forked from the caller).
// Whatever keeps it from setting itself up for the work (its parent gone,
// its bytes not mapped, its folder or pipe not taken, its start size not
// written) is the machine's doing, not the work's: it ends with
// kChildNotSetUp.
[[noreturn]] void RunChild(const TChildStart& start, const std::function<int(int, const void*, size_t)>& work)
{
    // It dies with its parent, and at once when the parent is gone already.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != start.parent)
        _exit(kChildNotSetUp);
    IgnoreTheTerminalsQuitSignals();
    LeaveTheParentsWays();
    // The bytes of the work, every page touched now, so that they count in
    // the size at the start, as the caller's bytes do in a fork of it.
    const void* data = nullptr;
    if (start.input >= 0)
    {
        if (start.inputSize > 0)
        {
            void* mapped =
                mmap(nullptr, start.inputSize, PROT_READ, MAP_PRIVATE | MAP_POPULATE, start.input, 0);
            if (mapped == MAP_FAILED)
                _exit(kChildNotSetUp);
            data = mapped;
        }
        close(start.input);
    }
    if (start.directory >= 0)
    {
        // Without it, names relative to the requester's folder would be
        // looked up in the reader's.
        if (fchdir(start.directory) != 0)
            _exit(kChildNotSetUp);
        close(start.directory);
    }
    // Nothing of the child reaches the log, a core file or the terminal,
    // and it holds no descriptor but the pipe (and a test's gate).
    const int out = MoveUp(start.out);
    const int gate = MoveUp(start.gate);
    if (out < 0 || (start.gate >= 0 && gate < 0))
        _exit(kChildNotSetUp);
    NullStandardDescriptors();
    if (dup2(out, kChildOut) != kChildOut || (gate >= 0 && dup2(gate, kChildGate) != kChildGate))
        _exit(kChildNotSetUp);
    CloseAbove(gate >= 0 ? kChildGate : kChildOut);
    const rlim_t seconds = static_cast<rlim_t>(std::ceil(start.cpuSeconds)) + 1;
    rlimit cpu{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    // The size at the start, against which the parent measures growth.
    char status[4096];
    int64_t startKb = ReadProcFile("/proc/self/status", status, sizeof(status)) ? StatusKb(status, "VmHWM:") : 0;
#ifndef QV_SANITIZED_BUILD
    // Address space at twice the memory bound above the start: a reader
    // reserves room it never touches (Assimp's COLLADA reader about 40 %
    // more than it touches), which is no memory; the bound itself is held
    // by the looks and the kernel's peak. (A fork of the player had the
    // player's free heap besides; a child of the reader has next to none.)
    const long pages = ReadProcFile("/proc/self/statm", status, sizeof(status)) ? std::strtol(status, nullptr, 10) : -1;
    if (pages > 0)
    {
        const rlim_t size = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                            2 * static_cast<rlim_t>(start.memoryBytes);
        rlimit space{size, size};
        setrlimit(RLIMIT_AS, &space);
    }
#endif
    if (!WriteAll(kChildOut, &startKb, sizeof(startKb)))
        _exit(kChildNotSetUp);
    if (gate >= 0)
    {
        const char byte = 'g';
        if (!WriteAll(kChildGate, &byte, 1))
            _exit(kChildNotSetUp);
        for (pollfd wait{kChildGate, POLLIN, 0}; poll(&wait, 1, 0) <= 0; wait.revents = 0)
            sched_yield();
        char back = 0;
        if (read(kChildGate, &back, 1) != 1)
            _exit(kChildNotSetUp);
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
    close(kChildOut);
    _exit(code == kChildNotSetUp ? 1 : code);
}

// --- the reader process ---

// What the player asks of the reader: one message of a socket pair (a
// sequenced-packet socket keeps each whole), the fixed head and then the
// kind's and the name's bytes; the descriptors ride along.
enum TAsk : uint32_t
{
    kStart = 1, // fork a child: descriptors out, [input], [directory], [gate]
    kReap = 2,  // wait for the child `pid` and hand back how it ended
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
    int32_t pid = -1;  // kStart: the child, or -1 with `error`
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

// The reader's side: one request after the other until the player's end of
// the socket closes (or the player dies: the reader dies with it). The
// terminal's quit signals, which reach the whole process group, leave it
// to the player's end.
[[noreturn]] void ReaderMain(int channel, pid_t player)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != player)
        _exit(0);
    prctl(PR_SET_NAME, "model reader", 0, 0, 0);
    IgnoreTheTerminalsQuitSignals();
    LeaveTheParentsWays();
    channel = MoveUp(channel);
    NullStandardDescriptors();
    if (channel < 0 || dup2(channel, kReaderChannel) < 0)
        _exit(1);
    CloseAbove(kReaderChannel);
    const pid_t self = getpid();
    alignas(TAskHead) char buffer[kMaxAskBytes];
    for (;;)
    {
        iovec part{buffer, sizeof(buffer)};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        const ssize_t got = recvmsg(kReaderChannel, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            _exit(0);
        int fds[8];
        size_t fdCount = 0;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
            {
                const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i)
                {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
                    if (fdCount < 8)
                        fds[fdCount++] = fd;
                    else
                        close(fd);
                }
            }
        TAskHead head;
        TAnswer answer;
        answer.error = EINVAL;
        const size_t size = static_cast<size_t>(got);
        const bool whole = !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && size >= sizeof(head);
        if (whole)
            std::memcpy(&head, buffer, sizeof(head));
        const size_t expected = 1 + ((head.descriptors & kHasInput) ? 1 : 0) +
                                ((head.descriptors & kHasDirectory) ? 1 : 0) + ((head.descriptors & kHasGate) ? 1 : 0);
        if (whole && head.ask == kStart && size == sizeof(head) + head.kindLength + head.nameLength &&
            fdCount == expected)
        {
            const char* kind = buffer + sizeof(head);
            const TChildWork work = FindWork(kind, head.kindLength);
            if (work)
            {
                size_t next = 0;
                TChildStart start;
                start.out = fds[next++];
                start.parent = self;
                start.input = (head.descriptors & kHasInput) ? fds[next++] : -1;
                start.inputSize = start.input >= 0 ? static_cast<size_t>(head.inputSize) : 0;
                start.directory = (head.descriptors & kHasDirectory) ? fds[next++] : -1;
                start.gate = (head.descriptors & kHasGate) ? fds[next++] : -1;
                start.cpuSeconds = head.cpuSeconds;
                start.memoryBytes = static_cast<size_t>(head.memoryBytes);
                const pid_t pid = fork();
                if (pid == 0)
                {
                    const std::string name(kind + head.kindLength, head.nameLength);
                    RunChild(start,
                             [&](int out, const void* data, size_t bytes) { return work(out, name, data, bytes); });
                }
                answer.pid = pid;
                answer.error = pid < 0 ? errno : 0;
            }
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
                 wxString::FromUTF8(reader.failure));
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
bool Ask(const TAskHead& head, const char* kind, const std::string& name, const int* fds, size_t fdCount,
         TAnswer& answer, const TChildLimits& limits)
{
    char message[kMaxAskBytes];
    const size_t size = sizeof(head) + head.kindLength + head.nameLength;
    if (size > sizeof(message))
        return false;
    std::memcpy(message, &head, sizeof(head));
    if (head.kindLength > 0)
        std::memcpy(message + sizeof(head), kind, head.kindLength);
    if (head.nameLength > 0)
        std::memcpy(message + sizeof(head) + head.kindLength, name.data(), head.nameLength);
    TReaderHold& reader = Reader();
    std::lock_guard<std::mutex> hold(reader.lock);
    if (reader.channel < 0)
        return false;
    if (!SendAll(reader.channel, message, size, fds, fdCount))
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

// --- watching a child ---

// The caller's hold on a child until it is reaped: the read end of its
// pipe, its pidfd (a descriptor of the process itself, readable when it
// ends), and, should the wait end early (an exception), its kill and
// reaping.
//
// What holds of its process id: a child of the caller is reaped by the
// caller alone (unless SIGCHLD is ignored, when the kernel reaps it), a
// child of the reader by the reader, on request, once it has ended; so
// while the reader lives, the id is the child's until it is reaped. When
// the reader dies, its children die with it and the init process reaps
// them: from then on the id may be another process's. So the child is
// signalled through its pidfd (pidfd_send_signal), which reaches no other
// process, and the looks by its id (/proc, the kernel's clock of the
// child) are taken as the child's only when its pidfd says, after them,
// that it had not ended. The pidfd is opened right after the child is
// made, while its id is its own but for a reader dying in that instant.
// Without pidfds (kernels before 5.3) the id is used, and a child's end is
// seen at the next look.
class TChildHold
{
public:
    TChildHold(pid_t pid, int in, bool ofReader) : m_pid(pid), m_in(in), m_ofReader(ofReader)
    {
#ifdef SYS_pidfd_open
        m_ending = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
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
        if (m_ending >= 0)
            close(m_ending);
    }

    pid_t Pid() const { return m_pid; }
    int In() const { return m_in; }
    int Ending() const { return m_ending; }
    // Sends SIGKILL to the child: through its pidfd when it has one.
    void Kill() const
    {
#ifdef SYS_pidfd_send_signal
        if (m_ending >= 0)
        {
            syscall(SYS_pidfd_send_signal, m_ending, SIGKILL, nullptr, 0);
            return;
        }
#endif
        kill(m_pid, SIGKILL);
    }
    // Whether the child has ended by now, as its pidfd says (false without
    // one): what was looked at by its id before a false answer was the
    // child's.
    bool EndedByItsPidfd() const
    {
        if (m_ending < 0)
            return false;
        pollfd look{m_ending, POLLIN, 0};
        return poll(&look, 1, 0) > 0;
    }
    // Reaps the child (waiting for its end when `wait`). True when it is
    // reaped, or when it cannot be waited for (lost: another waiter took
    // it, or its reader is gone); false while it runs.
    bool Reap(int& status, rusage& usage, bool wait)
    {
        if (m_ofReader)
            return ReapThroughReader(status, usage, wait);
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
    // Whether the child has ended (its pidfd, else /proc and its id).
    bool Ended()
    {
        if (m_ending >= 0)
            return EndedByItsPidfd();
        const TProcLook look = LookAt(m_pid);
        return look.ended || (!look.readable && kill(m_pid, 0) != 0);
    }

private:
    bool ReapThroughReader(int& status, rusage& usage, bool wait)
    {
        if (!wait && !Ended())
            return false;
        TAskHead head;
        head.ask = kReap;
        head.pid = m_pid;
        TAnswer answer;
        TChildLimits limits;
        if (!Ask(head, nullptr, std::string(), nullptr, 0, answer, limits) || !answer.reaped)
        {
            m_lost = true;
            return m_reaped = true;
        }
        status = answer.status;
        usage = rusage{};
        usage.ru_utime.tv_sec = answer.userUs / 1000000;
        usage.ru_utime.tv_usec = answer.userUs % 1000000;
        usage.ru_stime.tv_sec = answer.systemUs / 1000000;
        usage.ru_stime.tv_usec = answer.systemUs % 1000000;
        usage.ru_maxrss = answer.maxRssKb;
        return m_reaped = true;
    }

    pid_t m_pid;
    int m_in;
    bool m_ofReader;
    int m_ending = -1;
    bool m_reaped = false;
    bool m_lost = false;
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

// Drains and watches the child until its end, then tells how it went.
TChildOutcome Watch(TChildHold& child, const TChildLimits& limits)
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
        pollfd waits[2];
        nfds_t count = 0;
        if (open)
            waits[count++] = {in, POLLIN, 0};
        if (child.Ending() >= 0)
            waits[count++] = {child.Ending(), POLLIN, 0};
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
        else if (cpu > limits.cpuSeconds)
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
TChildOutcome ForkAndWatch(const std::function<int(int, const void*, size_t)>& work, const TChildLimits& limits,
                           int gate)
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
        start.gate = gate;
        start.cpuSeconds = limits.cpuSeconds;
        start.memoryBytes = limits.memoryBytes;
        RunChild(start, work);
    }
    close(pipeEnds[1]);
    TChildHold child(pid, pipeEnds[0], false);
    return Watch(child, limits);
}

// A child of the reader, when it has one to make; `asked` false when the
// reader could not be asked (there is none, or it is gone).
TChildOutcome AskReaderAndWatch(const char* kind, const std::string& name, const void* data, size_t size,
                                const TChildLimits& limits, int gate, bool& asked)
{
    asked = false;
    TChildOutcome outcome;
    if (sizeof(TAskHead) + std::strlen(kind) + name.size() > kMaxAskBytes)
        return outcome;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
    {
        asked = true;
        outcome.startError = errno;
        return outcome;
    }
    int input = -1;
    if (size > 0)
    {
        input = static_cast<int>(syscall(SYS_memfd_create, "model reader input", MFD_CLOEXEC));
        if (input < 0 || !WriteAll(input, data, size))
        {
            asked = true;
            outcome.startError = input < 0 ? errno : EIO;
            if (input >= 0)
                close(input);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            return outcome;
        }
    }
    // Without its folder the child would look names up in the reader's.
    const int directory = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
    {
        asked = true;
        outcome.startError = errno;
        if (input >= 0)
            close(input);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return outcome;
    }
    TAskHead head;
    head.ask = kStart;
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
    TAnswer answer;
    asked = Ask(head, kind, name, fds, fdCount, answer, limits);
    close(pipeEnds[1]);
    if (input >= 0)
        close(input);
    close(directory);
    if (!asked || answer.pid <= 0)
    {
        outcome.startError = answer.error;
        close(pipeEnds[0]);
        return outcome;
    }
    TChildHold child(answer.pid, pipeEnds[0], true);
    return Watch(child, limits);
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
                                const TChildLimits& limits)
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
        TChildOutcome outcome = AskReaderAndWatch(kind, name, data, size, limits, gate, asked);
        if (asked)
            return outcome;
    }
    else
        SayNoReader();
    return ForkAndWatch([&](int out, const void*, size_t) { return work(out, name, data, size); }, limits, gate);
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
