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
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
// The child's end of the pipe, the one descriptor it keeps besides 0 to 2.
constexpr int kChildOut = 3;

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

// Closes every descriptor above kChildOut, by walking /proc/self/fd where
// the kernel cannot close a range (no allocation: the child of a process
// with threads must not need a lock another thread may have held).
void CloseTheOthers()
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, kChildOut + 1, ~0U, 0) == 0)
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
            if (end != entry->d_name && *end == '\0' && fd > kChildOut && fd != dir)
                close(static_cast<int>(fd));
        }
    }
    close(dir);
}

// The child's side: bounds on itself, then the work.
[[noreturn]] void RunChild(int out, pid_t parent, const std::function<int(int)>& work, const TChildLimits& limits)
{
    // It dies with the parent, and at once when the parent is gone already.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != parent)
        _exit(1);
    // No signal blocked (the forking thread may have blocked some), the
    // crash signals at their default action.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE, SIGXCPU})
        signal(sig, SIG_DFL);
#ifdef QV_SANITIZED_BUILD
    __sanitizer_set_death_callback(nullptr);
#endif
    // Nothing of the child reaches the log, a core file or the terminal,
    // and it holds no descriptor of the parent's but the pipe.
    wxLog::EnableLogging(false);
    TLog::SetLevel(eLogFatal);
    if (out != kChildOut)
    {
        if (dup2(out, kChildOut) < 0)
            _exit(1);
        out = kChildOut;
    }
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO && null >= 0; ++fd)
        if (fd != null)
            dup2(null, fd);
    CloseTheOthers();
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const rlim_t seconds = static_cast<rlim_t>(std::ceil(limits.cpuSeconds)) + 1;
    rlimit cpu{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    // The size at the start, against which the parent measures growth.
    char status[4096];
    int64_t startKb = ReadProcFile("/proc/self/status", status, sizeof(status)) ? StatusKb(status, "VmHWM:") : 0;
#ifndef QV_SANITIZED_BUILD
    const long pages = ReadProcFile("/proc/self/statm", status, sizeof(status)) ? std::strtol(status, nullptr, 10) : -1;
    if (pages > 0)
    {
        const rlim_t size = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                            static_cast<rlim_t>(limits.memoryBytes);
        rlimit space{size, size};
        setrlimit(RLIMIT_AS, &space);
    }
#endif
    int code = 1;
    if (WriteAll(out, &startKb, sizeof(startKb)))
    {
        try
        {
            code = work(out);
        }
        catch (...)
        {
            code = 1;
        }
    }
    close(out);
    _exit(code);
}

// The parent's hold on a child until it is reaped: the read end of its
// pipe, a descriptor that becomes readable when it ends, and, should the
// wait end early (an exception), its kill and reaping.
class TChildHold
{
public:
    TChildHold(pid_t pid, int in) : m_pid(pid), m_in(in)
    {
#ifdef SYS_pidfd_open
        // Without it the child's end is seen at the next look.
        m_ending = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
    }
    TChildHold(const TChildHold&) = delete;
    TChildHold& operator=(const TChildHold&) = delete;
    ~TChildHold()
    {
        if (!m_reaped)
        {
            kill(m_pid, SIGKILL);
            int status = 0;
            rusage usage{};
            Reap(status, usage, true);
        }
        close(m_in);
        if (m_ending >= 0)
            close(m_ending);
    }

    int In() const { return m_in; }
    int Ending() const { return m_ending; }
    // Reaps the child (waiting for its end when `wait`). True when it is
    // reaped, or when it cannot be waited for (lost: another waiter took
    // it); false while it runs.
    bool Reap(int& status, rusage& usage, bool wait)
    {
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

private:
    pid_t m_pid;
    int m_in;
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
} // namespace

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

TChildOutcome RunInChildProcess(const std::function<int(int fd)>& work, const TChildLimits& limits)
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
        RunChild(pipeEnds[1], parent, work, limits);
    }
    close(pipeEnds[1]);
    TChildHold child(pid, pipeEnds[0]);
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
    using TClock = std::chrono::steady_clock;
    const auto started = TClock::now();
    auto lastWork = started;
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
        if (!look.readable && kill(pid, 0) == 0)
            WarnUnwatched(pid);
        const auto now = TClock::now();
        // Work is processor time used, output written, or a wait to run.
        if (cpu > lastCpu || received.size() > before || look.runnable)
        {
            lastCpu = std::max(lastCpu, cpu);
            lastWork = now;
        }
        if (received.size() > most)
            killedFor = TChildEnd::eOverOutput;
        else if (cpu > limits.cpuSeconds)
            killedFor = TChildEnd::eOverCpu;
        else if (start >= 0 && look.peakKb >= 0 &&
                 static_cast<size_t>(std::max(0L, look.peakKb - start)) * 1024 > limits.memoryBytes)
            killedFor = TChildEnd::eOverMemory;
        else if (cpu >= 0 && std::chrono::duration<double>(now - lastWork).count() > limits.idleSeconds)
            killedFor = TChildEnd::eStalled;
        else if (std::chrono::duration<double>(now - started).count() > limits.waitSeconds)
            killedFor = TChildEnd::eOverTime;
        if (killedFor != TChildEnd::eExited)
        {
            kill(pid, SIGKILL);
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
