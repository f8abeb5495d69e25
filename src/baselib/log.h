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
// Format strings are ASCII. Text arguments are passed as wxString (built with
// wxString::FromUTF8 from UTF-8 bytes): a const char* argument is converted
// with the C locale, which turns non-ASCII bytes into an empty text.
#pragma once

#include <wx/log.h>
#include <wx/string.h>

#include <cstdio>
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

    // Flushes the active target.
    static void Flush();
};

// Writes "time: Error: message" lines to a C file (the log file). It does not
// own the file; Close() or the owner closes it after the target is detached.
// The time is the local time in the fixed form "hh:mm:ss" (whatever the
// locale), so that a log is told by its first line (StartsWithTimeStamp).
class TLogFileTarget : public wxLog
{
public:
    explicit TLogFileTarget(FILE* file);
    void Flush() override;

    // The text of one line as it is written, without the line end (also
    // without line ends the message itself ends in).
    static wxString FormatLine(int level, const wxString& message);
    // The time stamp that starts a line written now, with its ": ".
    static wxString TimeStamp();
    // True when `text` (of `length` bytes) starts with a time stamp of the
    // form TimeStamp writes.
    static bool StartsWithTimeStamp(const char* text, size_t length);

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg,
                     const wxLogRecordInfo& info) override;
    // Called once, the first time a line cannot be written whole (a full
    // disk, a pipe whose reader has gone: `error` is the system's error
    // number), under the target's lock; the records go on being tried.
    // Does nothing here.
    virtual void OnWriteFailed(int error);

private:
    FILE* m_file;
    std::mutex m_mutex;
    bool m_writeFailed = false;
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
