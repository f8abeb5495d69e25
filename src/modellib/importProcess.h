// Work done in a process of its own, within bounds of processor time,
// memory, output and waiting: what the importer does with a model file
// cannot reach the player, whatever the file holds. A stack overflow, a
// null dereference or a heap overrun in that process ends only it; one
// that works too long, grows too large, writes too much or stops working
// is killed.
//
// Where the works run. A fork copies the page tables of the process that
// forks, and the child's end tears its copy down: for a player of 250 MB
// that is about 30 ms of processor time a child, 86 ms at 1 GB; even a fork
// of a small process, with Assimp's first read in it, costs 25-60 ms on a
// virtual machine whose page faults are dear, where a further read in the
// same process costs 0.1-0.3 ms. So the player starts a small reader
// process once, first thing in main (StartReaderProcess), while it is still
// small and has a single thread; the reader forks workers ("model worker"
// in ps), and a worker does one registered work (RegisterChildWork) after
// the other, as the player asks it over a socket pair of its own: the
// player hands it the write end of the work's output pipe, the work's bytes
// in a memory file, its own working directory and the bounds, and the
// worker answers with the work's exit code when it is done. A worker is
// used again only after a work that exited with 0 and whose output the
// caller took (TChildRun::accept): after any other end (a refusal, a crash,
// a bound, a stop) it is killed and its reader reaps it, so that nothing a
// work left in it reaches another work: after each work it closes every
// descriptor the work left open and sets the signals back as they were, and
// it is not kept after a work that left a thread running, after 64 works,
// when it has grown by more than 32 MB since its first work, or when two
// workers wait already. A worker that dies ends its work: its reader
// reaps it (handing back its exit status and the kernel's figures of its
// use) when the player asks. Should the reader die, its workers die with
// it, the init process reaps them and their ids may soon be other
// processes': the player signals a worker through its pidfd and trusts a
// look at it by its id only while the pidfd says it has not ended. The
// reader has one thread, so no worker of it meets a lock held by a thread
// that is not there (the player's loading, sound and driver threads).
// Without a reader (a program that did not start one, a reader that ended,
// a process forked from the one that started it) each work runs in a child
// forked from the caller, as RunInChildProcess(function) always does.
//
// A work's process logs nothing, writes no core dump, keeps no descriptor
// but its end of the pipe (a worker: and its socket; its standard input,
// output and error are /dev/null), blocks no signal, has its crash signals
// at their default action (a sanitizer's report and death hooks are off in
// it), ignores the terminal's quit signals as the reader does, dies with
// the process it was forked from (which dies with the player), and ends
// with _exit, so that nothing of its parent's (buffered output, exit
// handlers, the display connection) is run twice. A work of a worker runs
// in the requester's working directory on the bytes it was handed, mapped
// and touched before its size at the start is measured (the worker's peak
// resident size, the kernel's high-water mark, is reset then; a worker
// whose kernel cannot reset it does one work and exits). A work that cannot
// be set up (its bytes not mapped, its folder or its pipe not taken, its
// start size not written) ends its process with kChildNotSetUp: an end of
// the machine's, not of the work's. A requester that cannot open its own
// folder to hand it over starts no work.
//
// The caller drains the work's output and looks at its process every 10 ms
// and whenever output comes: its processor time since the work began (the
// kernel's clock of the process; a fresh worker's counts from its start),
// its peak resident memory above its size when the work started (/proc),
// its output so far. The kernel backs the processor time with RLIMIT_CPU
// and the memory with RLIMIT_AS at twice the memory bound above the
// process's size at the work's start (address space reserved and never
// touched is no memory; not in sanitizer builds, whose shadow memory takes
// the address space). A work never has a reason to wait: its bytes are in
// memory and the caller drains the pipe. So a work whose processor time has
// not grown for a second while it was not waiting to run (a child forked
// from the player that met a lock another thread held at the fork) is
// killed as stopped (the model importer then tries a new one, twice more at
// the most); whatever it does, a work still running after its wait bound (a
// machine too busy to give it the processor) is killed too. Those two
// bounds count only time in which the caller itself was running: an
// interval between two looks counts for at most 0.1 s, so that a stop of
// the whole process group (Ctrl-Z in a terminal) or a machine that did not
// run the caller for a while is not held against the work. After a work
// ended, the processor time and peak memory the kernel reports for it are
// held against the bounds again, so that a peak between two looks is not
// missed.
#pragma once

#include <sys/types.h>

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
    // How often the caller looks at a running child, at the latest.
    int lookMs = 10;
    // The most that one interval between two looks counts towards
    // idleSeconds and waitSeconds: a longer interval means the caller was
    // not running (stopped with its process group, or not given the
    // processor), and neither was the child, as a rule.
    double countedGapSeconds = 0.1;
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
    eNotStarted, // no child could be made: startError
    eNotSetUp    // the child could not set itself up for the work (its
                 // bytes, its folder, its pipe): it exited with
                 // kChildNotSetUp before the work began
};

// The exit code of a child that could not set itself up for its work. A
// work that returns it ends with exit code 1 instead, so that the code
// always means the machine, never the work.
constexpr int kChildNotSetUp = 125;

struct TChildOutcome
{
    TChildEnd end = TChildEnd::eNotStarted;
    int exitCode = -1;
    int signal = 0;
    int startError = 0; // errno of the failed pipe, memory file or fork
    // What the child wrote (all of it when it exited within the bounds).
    std::string output;
    // The child's processor time (user and system) and its peak resident
    // memory above its size at its start.
    double cpuSeconds = 0;
    size_t peakBytes = 0;
    // Whether the work ran in a worker that had done works before.
    bool reused = false;
};

// How a work of a registered kind is run, besides its bounds.
struct TChildRun
{
    // In a worker that has done no work before (the model importer
    // confirms there a refusal made in a worker that had done works).
    bool freshWorker = false;
    // Called with the output of a work that exited with 0; false refuses
    // it, and the worker that did the work is not used again.
    std::function<bool(const std::string& output)> accept;
};

// Whether the child's end says something of the machine rather than of the
// work: it could not be started or set up, went over its processor time
// (which a busy or slow machine makes longer for the same work), ran out of
// its wait, stopped working, was ended by a signal that is no crash
// (SIGKILL from the kernel's out-of-memory killer, a quit signal of the
// terminal) or its end was not seen. The same work may succeed another
// time. A crash, the work's exit code and the memory and output bounds,
// which the work alone decides, are the work's own.
bool EndedByTheMachine(const TChildOutcome& outcome);

// Writes all bytes to the descriptor (retrying short writes); false when it
// cannot.
bool WriteAll(int fd, const void* data, size_t size);

// A work a child can do: it gets the write end of its pipe (whose bytes
// become the outcome's output), a name and the bytes handed to it, and
// returns the child's exit code (an exception out of it is exit code 1).
using TChildWork = int (*)(int out, const std::string& name, const void* data, size_t size);

// Registers the work of `kind` (a literal; at static initialisation, so that
// a reader process forked later knows it too). At most 16 kinds.
bool RegisterChildWork(const char* kind, TChildWork work);

// Starts the reader process (above), once; true when it runs. It is started
// only while the calling process has a single thread: a reader forked
// beside other threads could keep a lock one of them held. Call it first
// thing in main, after the heap settings the children should have. When it
// cannot start, the first child of a registered work made without it says
// so, once, in a warning (the log may not be set up yet at the start).
// The reader ignores the terminal's quit signals (SIGINT, SIGQUIT, SIGHUP,
// which reach the player's whole process group; so do the children): it
// ends when the player closes its end of the socket, or dies.
bool StartReaderProcess();
// The reader's process id; -1 when there is none for this process.
pid_t ReaderProcessId();
// For tests: whether children of registered works come from the reader
// while it runs (the default) or are forked from the caller.
void UseReaderProcess(bool use);

// Runs the work of `kind` on `data` in a process of its own (a worker of the
// reader when there is one, else a child forked from the calling thread),
// which the calling thread watches until the work's end; several threads
// may each run one at a time, each in its own worker. Should the wait end
// early (an exception), the process is killed and reaped.
TChildOutcome RunInChildProcess(const char* kind, const std::string& name, const void* data, size_t size,
                                const TChildLimits& limits, const TChildRun& run = TChildRun());

// Ends the workers that wait for a next work (the next work gets a new
// one). For tests: each test starts without one, as a fresh process does,
// and those that move the reader to another process group end them.
void EndIdleWorkers();

// Runs `work` in a child forked from the calling thread: it gets the write
// end of a pipe whose bytes become the outcome's output, and returns the
// child's exit code (an exception out of it is exit code 1).
TChildOutcome RunInChildProcess(const std::function<int(int fd)>& work, const TChildLimits& limits);

// For tests: the next work run (by either way above) gets a duplicate of
// `fd` as its descriptor 4; before the work its process writes one byte to
// it, then waits, runnable all the while (it yields the processor in a
// loop), until it can read one byte from it. A test holds the work there,
// amid its work as far as its watcher can tell. -1 (the default) for none.
void SetChildGateForTests(int fd);

// A line saying how a child that did not exit with 0 ended, for a warning:
// "the importer crashed (signal 11)", "reading it takes more than 1.5 s of
// processor time" and the like; empty for a child that exited with 0.
std::string DescribeChildEnd(const TChildOutcome& outcome, const TChildLimits& limits);

} // namespace modellib
