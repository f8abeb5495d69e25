// Logging facade over wxLog.
//
// Every record carries its level (1 error, 2 warning, 3 message, 5 info, and 0
// for a fatal error that ends the process), the source file, line and
// function. Records go to the active wxLog target. Records written on a
// thread other than the main thread are handed to the active target at once
// (wxLog would otherwise buffer them until the main thread flushes), so the
// sound and video threads reach the log file without waiting; all targets of
// ours are therefore thread-safe.
//
// A log file's target may write through a thread of its own
// (TLogFileTarget's queued form): whoever logs then never waits on the file
// (a pipe whose reader stopped reading, a terminal held by Ctrl-S). A test's
// capture target keeps every record at once, on the thread that logs it.
//
// Format strings are ASCII. Text arguments are passed as wxString (built with
// TextFromUtf8 from UTF-8 bytes): a const char* argument is converted
// with the C locale, which turns non-ASCII bytes into an empty text.
#pragma once

#include <wx/log.h>
#include <wx/string.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum TLogLevelEnum
{
    eLogFatal = 0,
    eLogError = 1,
    eLogWarning = 2,
    eLogMessage = 3,
    eLogInfo = 5,
    eLogEverything = 10000
};

class TLog
{
public:
    // True when a record of this level would be written (logging enabled and
    // the level at or below the current log level).
    static bool IsEnabled(int level);
    static void SetLevel(int level);
    static int GetLevel();

    // Writes one record. Level 0 writes the record and aborts the process.
    static void Write(int level, const char* file, int line, const char* func,
                      const wxString& message);
    [[noreturn]] static void Fatal(const char* file, int line, const char* func,
                                   const wxString& message);

    // Replaces the active target; returns the previous one (the caller owns
    // it). Use this instead of wxLog::SetActiveTarget so that a thread that is
    // writing a record never sees a target that is being deleted.
    static wxLog* SetTarget(wxLog* target);

    // Flushes the active target: a queued log file's target writes what
    // was logged before (TLogFileTarget::Flush).
    static void Flush();

    // Writes `line` and a line end to standard error, unless standard error
    // takes nothing for `patienceMs` (a pipe nobody reads): for what a
    // thread that must not be held up for ever has to say there. False when
    // the line was not written whole.
    static bool SayOnStandardError(const std::string& line, int patienceMs);
};

// Writes "time: Error: message" lines to a C file (the log file). It does not
// own the file; Close() or the owner closes it after the target is detached
// (and, queued, stopped).
// The time is the local time in the fixed form "hh:mm:ss" (whatever the
// locale), so that a log is told by its first line (StartsWithTimeStamp).
// The time is taken when the record is logged, also when it is written
// later.
//
// Written at once, a record is written on the thread that logs it, which
// waits for the file. Queued, the record's line is handed to a thread of
// the target's own, which writes the lines in the order they came (so each
// thread's records keep their order) through the file's descriptor, whole,
// one write at a time; whoever logs never waits for the file. While the
// file takes nothing (a pipe whose reader stopped reading), the lines wait,
// up to TQueueLimits::bytes of them; a record that would pass that is lost
// and counted. Once the file takes lines again, a warning line where the
// lost records would have been says how many were lost. Stop (or the
// destructor) writes what is still queued as long as the file takes it,
// within bounds, and counts the rest. The writing thread is named "log
// writer" (as ps -L and /proc/PID/task/TID/comm show it).
//
// A process that ends by a fault's signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT; where no one else handles it) writes what its queued log holds
// first, whichever thread took the signal: a writing thread that takes one
// sent to the process from outside writes what is queued (within the
// bounds of a stop) and then ends the process by it itself.
class TLogFileTarget : public wxLog
{
public:
    // The bounds of a queued target.
    struct TQueueLimits
    {
        // The most text that waits for the file, in bytes (each line counts
        // some more for its keeping). A single line larger than this is
        // still taken when nothing waits.
        size_t bytes = size_t(8) << 20;
        // How long Flush and Stop wait on a file that takes nothing (once a
        // wait gave up on it, later ones do not wait while it still took
        // nothing).
        int patienceMs = 1000;
        // The longest Flush or Stop waits, even for a file that takes its
        // lines slowly.
        int boundMs = 5000;
    };

    // Records written at once (a tool's log on standard error).
    explicit TLogFileTarget(FILE* file);
    // Records queued for a thread of the target's own. The descriptor may
    // be non-blocking (the writer waits for it with poll).
    TLogFileTarget(FILE* file, const TQueueLimits& limits);
    ~TLogFileTarget() override;
    TLogFileTarget(const TLogFileTarget&) = delete;
    TLogFileTarget& operator=(const TLogFileTarget&) = delete;

    // Written at once: flushes the file. Queued: WaitUntilWritten.
    void Flush() override;
    // Queued: waits until every record logged before is written, or the
    // file took nothing for patienceMs, or boundMs passed: false then (the
    // records stay queued). Safe at any time, also in a process that is
    // dying: the wait is bounded even when the caller was inside the
    // target. On the target's own writing thread (a crash handler that
    // runs there), and in a process forked from the one that made the
    // target, nothing writes: false at once. Written at once: true.
    bool WaitUntilWritten();

    // Queued: ends the writing thread. What is still queued is written as
    // long as the file takes it (it took nothing for patienceMs, or boundMs
    // passed: the rest is lost); records lost and not said in the file are
    // then told to OnRecordsLost, on the caller's thread. Call it after the
    // target is detached, before the file is closed. Safe to call more than
    // once; nothing after it reaches the file.
    void Stop();

    // The text of one line as it is written, without the line end (also
    // without line ends the message itself ends in).
    static wxString FormatLine(int level, const wxString& message);
    // The time stamp that starts a line written now, with its ": ".
    static wxString TimeStamp();
    // True when `text` (of `length` bytes) starts with a time stamp of the
    // form TimeStamp writes.
    static bool StartsWithTimeStamp(const char* text, size_t length);
    // The warning a queued target writes where `count` records were lost.
    static wxString LostRecordsText(long count);

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg,
                     const wxLogRecordInfo& info) override;
    // Called once, the first time a line cannot be written whole (a full
    // disk, a pipe whose reader has gone: `error` is the system's error
    // number): at once under the target's lock, queued on the writing
    // thread. The records go on being tried. Does nothing here.
    virtual void OnWriteFailed(int error);
    // Queued: called by Stop when `count` records never reached the file
    // and were not said in it. Does nothing here.
    virtual void OnRecordsLost(long count);

private:
    class TWriter;

    FILE* m_file;
    std::mutex m_mutex;
    bool m_writeFailed = false;
    std::unique_ptr<TWriter> m_writer;
};

// A log target that keeps every record (for tests, and for a tool that holds
// back the records of an attempt until it knows whether they matter).
// Installs itself as the active target while it lives and puts the previous
// target back afterwards.
class TLogCapture : public wxLog
{
public:
    struct Record
    {
        int level;
        wxString message;
        std::string file;
        int line;
        std::string function;
    };

    TLogCapture();
    ~TLogCapture() override;

    std::vector<Record> Records() const;
    // Number of records of `level` (any level when -1) whose message contains `text`.
    int Count(int level, const wxString& text = wxString()) const;
    bool Has(int level, const wxString& text) const { return Count(level, text) > 0; }
    void Clear();

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg,
                     const wxLogRecordInfo& info) override;

private:
    mutable std::mutex m_mutex;
    std::vector<Record> m_records;
    wxLog* m_previous = nullptr;
    int m_previousLevel = 0;
};

#define QLOG_AT(level, ...)                                                              \
    do {                                                                                 \
        if (::TLog::IsEnabled(level))                                                    \
            ::TLog::Write(level, __FILE__, __LINE__, __func__, wxString::Format(__VA_ARGS__)); \
    } while (0)

#define QLOG_ERROR(...) QLOG_AT(::eLogError, __VA_ARGS__)
#define QLOG_WARNING(...) QLOG_AT(::eLogWarning, __VA_ARGS__)
#define QLOG_MESSAGE(...) QLOG_AT(::eLogMessage, __VA_ARGS__)
#define QLOG_INFO(...) QLOG_AT(::eLogInfo, __VA_ARGS__)
#define QLOG_FATAL(...) ::TLog::Fatal(__FILE__, __LINE__, __func__, wxString::Format(__VA_ARGS__))
