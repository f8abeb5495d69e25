// Work done in a child process of its own, within bounds of processor time,
// memory, output and waiting: what the importer does with a model file
// cannot reach the player, whatever the file holds. A stack overflow, a
// null dereference or a heap overrun in the child ends only the child; a
// child that works too long, grows too large or writes too much is killed.
//
// The child is a fork of the calling process. It logs nothing, writes no
// core dump, has its standard output and error on /dev/null and its crash
// signals at their default action (a sanitizer's report and death hooks
// are off in it), and ends with _exit, so that nothing of the parent's
// (buffered output, exit handlers, the display connection) is run twice.
// Its processor time and memory are watched by the parent every 10 ms and
// limited by the kernel as well: the processor time by RLIMIT_CPU, the
// address space by RLIMIT_AS (not in sanitizer builds, whose shadow memory
// takes the address space). Memory counts the child's peak resident size
// above its size when it started.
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
    // A child that neither ends nor works (it waits on something that will
    // not come) is killed after this long.
    int waitSeconds = 30;
};

enum class TChildEnd
{
    eExited,     // ended by itself: exitCode
    eCrashed,    // ended by a signal: signal
    eOverCpu,    // killed: more processor time than allowed
    eOverMemory, // killed: more memory than allowed
    eOverOutput, // killed: more output than allowed
    eStalled,    // killed: waited too long
    eNotStarted  // no child could be made
};

struct TChildOutcome
{
    TChildEnd end = TChildEnd::eNotStarted;
    int exitCode = -1;
    int signal = 0;
    // What the child wrote (all of it when it exited).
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
// child's end.
TChildOutcome RunInChildProcess(const std::function<int(int fd)>& work, const TChildLimits& limits);

// A line saying how a child that did not exit with 0 ended, for a warning:
// "the importer crashed (signal 11)", "reading it takes more than 1.5 s of
// processor time" and the like; empty for a child that exited with 0.
std::string DescribeChildEnd(const TChildOutcome& outcome, const TChildLimits& limits);

} // namespace modellib
