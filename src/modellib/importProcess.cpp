#include "modellib/importProcess.h"

#include "baselib/log.h"

#include <wx/log.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
constexpr int kPollMs = 10;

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

// The peak resident size of process `pid` in kB (VmHWM), -1 when unknown.
long PeakResidentKb(pid_t pid)
{
    char path[64], status[4096];
    std::snprintf(path, sizeof(path), "/proc/%d/status", static_cast<int>(pid));
    return ReadProcFile(path, status, sizeof(status)) ? StatusKb(status, "VmHWM:") : -1;
}

// The processor time (user and system) process `pid` has used, in seconds;
// -1 when unknown.
double CpuSeconds(pid_t pid)
{
    char path[64], stat[1024];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    if (!ReadProcFile(path, stat, sizeof(stat)))
        return -1;
    // The command name in parentheses may hold anything; the fields after
    // it are the state (field 3) ... utime (14), stime (15).
    const char* at = std::strrchr(stat, ')');
    if (!at)
        return -1;
    ++at;
    for (int field = 3; field <= 13 && at; ++field)
        at = std::strchr(at + 1, ' ');
    if (!at)
        return -1;
    char* end = nullptr;
    const unsigned long long user = std::strtoull(at, &end, 10);
    const unsigned long long system = std::strtoull(end, nullptr, 10);
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The child's side: bounds on itself, then the work.
[[noreturn]] void RunChild(int out, const std::function<int(int)>& work, const TChildLimits& limits)
{
    // Nothing of the child reaches the log, a core file or the terminal.
    wxLog::EnableLogging(false);
    TLog::SetLevel(eLogFatal);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE, SIGXCPU})
        signal(sig, SIG_DFL);
#ifdef QV_SANITIZED_BUILD
    __sanitizer_set_death_callback(nullptr);
#endif
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0)
    {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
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
        return outcome;
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return outcome;
    }
    if (pid == 0)
    {
        close(pipeEnds[0]);
        RunChild(pipeEnds[1], work, limits);
    }
    close(pipeEnds[1]);
    const int in = pipeEnds[0];
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);

    // The child's bytes: its size at the start, then its output.
    std::string received;
    const size_t most = sizeof(int64_t) + limits.outputBytes;
    bool open = true;
    auto drain = [&]() {
        char chunk[65536];
        for (;;)
        {
            const ssize_t got = read(in, chunk, sizeof(chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0)
                open = false;
            if (got <= 0)
                return;
            received.append(chunk, static_cast<size_t>(got));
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

    const auto started = std::chrono::steady_clock::now();
    // A descriptor that becomes readable when the child ends, so that its
    // end is seen at once (without it, at the next look).
    const int ending = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    rusage usage{};
    bool ended = false;
    TChildEnd killedFor = TChildEnd::eExited;
    while (!ended)
    {
        pollfd waits[2];
        nfds_t count = 0;
        if (open)
            waits[count++] = {in, POLLIN, 0};
        if (ending >= 0)
            waits[count++] = {ending, POLLIN, 0};
        poll(waits, count, kPollMs);
        if (open)
            drain();
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid || (done < 0 && errno != EINTR))
        {
            ended = true;
            if (open)
                drain();
            break;
        }
        const long start = startKb();
        const long peak = start >= 0 ? PeakResidentKb(pid) : -1;
        if (received.size() > most)
            killedFor = TChildEnd::eOverOutput;
        else if (CpuSeconds(pid) > limits.cpuSeconds)
            killedFor = TChildEnd::eOverCpu;
        else if (peak >= 0 && static_cast<size_t>(std::max(0L, peak - start)) * 1024 > limits.memoryBytes)
            killedFor = TChildEnd::eOverMemory;
        else if (std::chrono::steady_clock::now() - started > std::chrono::seconds(limits.waitSeconds))
            killedFor = TChildEnd::eStalled;
        if (killedFor != TChildEnd::eExited)
        {
            kill(pid, SIGKILL);
            while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR)
            {
            }
            ended = true;
        }
    }
    close(in);
    if (ending >= 0)
        close(ending);

    outcome.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const long start = startKb();
    if (start >= 0 && usage.ru_maxrss > start)
        outcome.peakBytes = static_cast<size_t>(usage.ru_maxrss - start) * 1024;
    if (received.size() >= sizeof(int64_t))
    {
        received.erase(0, sizeof(int64_t));
        if (received.size() > limits.outputBytes)
            received.resize(limits.outputBytes);
        outcome.output = std::move(received);
    }
    if (killedFor != TChildEnd::eExited)
        outcome.end = killedFor;
    else if (WIFEXITED(status))
    {
        outcome.end = TChildEnd::eExited;
        outcome.exitCode = WEXITSTATUS(status);
    }
    else if (WIFSIGNALED(status))
    {
        // The kernel's own limits end the child with these.
        outcome.signal = WTERMSIG(status);
        const bool cpu =
            outcome.signal == SIGXCPU || (outcome.signal == SIGKILL && outcome.cpuSeconds > limits.cpuSeconds);
        outcome.end = cpu ? TChildEnd::eOverCpu : TChildEnd::eCrashed;
    }
    else
        outcome.end = TChildEnd::eCrashed;
    return outcome;
}

std::string DescribeChildEnd(const TChildOutcome& outcome, const TChildLimits& limits)
{
    char text[160];
    switch (outcome.end)
    {
    case TChildEnd::eExited:
        if (outcome.exitCode == 0)
            return std::string();
        std::snprintf(text, sizeof(text), "the importer failed (exit code %d)", outcome.exitCode);
        break;
    case TChildEnd::eCrashed:
        std::snprintf(text, sizeof(text), "the importer crashed (signal %d)", outcome.signal);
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
        std::snprintf(text, sizeof(text), "the importer did not finish within %d s", limits.waitSeconds);
        break;
    case TChildEnd::eNotStarted:
        std::snprintf(text, sizeof(text), "no process could be started to read it");
        break;
    }
    return text;
}

} // namespace modellib
