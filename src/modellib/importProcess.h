// Work done in a child process of its own, within bounds of processor time,
// memory, output and waiting: what the importer does with a model file
// cannot reach the player, whatever the file holds. A stack overflow, a
// null dereference or a heap overrun in the child ends only the child; a
// child that works too long, grows too large, writes too much or stops
// working is killed.
//
// The child is a fork of the calling process. It logs nothing, writes no
// core dump, keeps no descriptor of the parent's but its end of the pipe
// (its standard input, output and error are /dev/null), blocks no signal,
// has its crash signals at their default action (a sanitizer's report and
// death hooks are off in it), dies with its parent, and ends with _exit, so
// that nothing of the parent's (buffered output, exit handlers, the display
// connection) is run twice.
//
// The parent drains the child's output and looks at the child every 10 ms
// and whenever output comes: its processor time (the kernel's clock of the
// child), its peak resident memory above its size when it started (/proc),
// its output so far. The kernel backs the processor time with RLIMIT_CPU and the memory with
// RLIMIT_AS (not in sanitizer builds, whose shadow memory takes the address
// space). A child never has a reason to wait: its bytes are in memory and
// the parent drains the pipe. So a child whose processor time has not grown
// for a second while it was not waiting to run (a thread that was alive at
// the fork held a lock: the loader's, a static's being set up, the log's)
// is killed as stopped (the model importer then forks a new child, twice
// more at the most); whatever it does, a child still running after 10 s
// (a machine too busy to give it the processor) is killed too. After a
// child ended, the processor time and peak memory the kernel reports for it
// are held against the bounds again, so that a peak between two looks is
// not missed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace modellib
{

struct TChildLimits
{
    double cpuSeconds = 1.5;
    size_t memoryBytes = size_t(160) << 20;
    size_t outputBytes = size_t(32) << 20;
    // A child whose processor time has not grown for this long, while it
    // was not waiting to run and wrote nothing, is killed.
    double idleSeconds = 1.0;
    // A child still running after this long is killed.
    double waitSeconds = 10.0;
    // How often the parent looks at a running child, at the latest.
    int lookMs = 10;
};

enum class TChildEnd
{
    eExited,     // ended by itself: exitCode
    eCrashed,    // ended by a signal: signal (0 when its end was not seen)
    eOverCpu,    // more processor time than allowed
    eOverMemory, // more memory than allowed
    eOverOutput, // more output than allowed
    eStalled,    // killed: no processor time for idleSeconds
    eOverTime,   // killed: still running after waitSeconds
    eNotStarted  // no child could be made: startError
};

struct TChildOutcome
{
    TChildEnd end = TChildEnd::eNotStarted;
    int exitCode = -1;
    int signal = 0;
    int startError = 0; // errno of the failed pipe or fork
    // What the child wrote (all of it when it exited within the bounds).
    std::string output;
    // The child's processor time (user and system) and its peak resident
    // memory above its size at its start.
    double cpuSeconds = 0;
    size_t peakBytes = 0;
};

// Writes all bytes to the descriptor (retrying short writes); false when it
// cannot.
bool WriteAll(int fd, const void* data, size_t size);

// Runs `work` in a child process: it gets the write end of a pipe whose
// bytes become the outcome's output, and returns the child's exit code (an
// exception out of it is exit code 1). The calling thread waits for the
// child's end; should the wait end early (an exception), the child is killed
// and reaped.
TChildOutcome RunInChildProcess(const std::function<int(int fd)>& work, const TChildLimits& limits);

// A line saying how a child that did not exit with 0 ended, for a warning:
// "the importer crashed (signal 11)", "reading it takes more than 1.5 s of
// processor time" and the like; empty for a child that exited with 0.
std::string DescribeChildEnd(const TChildOutcome& outcome, const TChildLimits& limits);

} // namespace modellib
