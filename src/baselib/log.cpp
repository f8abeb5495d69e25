#include "baselib/log.h"

#include <wx/datetime.h>
#include <wx/thread.h>

#include <stdio_ext.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
// Guards the exchange of the active target against writes from other threads.
std::mutex& TargetMutex()
{
    static std::mutex m;
    return m;
}

const char* const kComponent = "qv";
}

bool TLog::IsEnabled(int level)
{
    return wxLog::IsEnabled() && level <= static_cast<int>(wxLog::GetLogLevel());
}

void TLog::SetLevel(int level)
{
    wxLog::SetLogLevel(static_cast<wxLogLevel>(level));
}

int TLog::GetLevel()
{
    return static_cast<int>(wxLog::GetLogLevel());
}

void TLog::Write(int level, const char* file, int line, const char* func, const wxString& message)
{
    if (level == eLogFatal)
        Fatal(file, line, func, message);
    wxLogRecordInfo info(file, line, func, kComponent);
    if (wxThread::IsMain())
    {
        wxLog::OnLog(static_cast<wxLogLevel>(level), message, info);
        return;
    }
    std::lock_guard<std::mutex> lock(TargetMutex());
    if (wxLog* target = wxLog::GetActiveTarget())
        target->LogRecord(static_cast<wxLogLevel>(level), message, info);
}

void TLog::Fatal(const char* file, int line, const char* func, const wxString& message)
{
    {
        std::lock_guard<std::mutex> lock(TargetMutex());
        wxLogRecordInfo info(file, line, func, kComponent);
        if (wxLog* target = wxLog::GetActiveTarget())
        {
            target->LogRecord(wxLOG_FatalError, message, info);
            target->Flush();
        }
    }
    fprintf(stderr, "Fatal error: %s\n", message.utf8_string().c_str());
    fflush(stderr);
    abort();
}

wxLog* TLog::SetTarget(wxLog* target)
{
    std::lock_guard<std::mutex> lock(TargetMutex());
    return wxLog::SetActiveTarget(target);
}

void TLog::Flush()
{
    std::lock_guard<std::mutex> lock(TargetMutex());
    if (wxLog* target = wxLog::GetActiveTarget())
        target->Flush();
}

// ---------------------------------------------------------------------------

TLogFileTarget::TLogFileTarget(FILE* file) : m_file(file)
{
}

namespace
{
// The form of the time stamp that starts every line, written and read:
// strftime's fields, then the separator.
const char* const kTimeStampFormat = "%H:%M:%S";
const char* const kTimeStampEnd = ": ";
} // namespace

wxString TLogFileTarget::TimeStamp()
{
    return wxDateTime::Now().Format(kTimeStampFormat) + kTimeStampEnd;
}

bool TLogFileTarget::StartsWithTimeStamp(const char* text, size_t length)
{
    // strptime reads a terminated text; a stamp is short.
    char start[32] = {};
    std::memcpy(start, text, std::min(length, sizeof start - 1));
    std::tm parsed{};
    const char* end = strptime(start, kTimeStampFormat, &parsed);
    if (!end)
        return false;
    // Written again in the same form, the time gives the same text (the
    // reading alone would take " 1:2:3" too).
    char again[32] = {};
    const size_t written = std::strftime(again, sizeof again, kTimeStampFormat, &parsed);
    const size_t read = static_cast<size_t>(end - start);
    return written == read && std::memcmp(again, start, read) == 0 &&
           std::strncmp(end, kTimeStampEnd, std::strlen(kTimeStampEnd)) == 0;
}

wxString TLogFileTarget::FormatLine(int level, const wxString& message)
{
    wxString line = TimeStamp();
    if (level == eLogFatal)
        line += "Fatal error: ";
    else if (level == eLogError)
        line += "Error: ";
    else if (level == eLogWarning)
        line += "Warning: ";
    line += message;
    // A record is one line: a line end that a message text carries at its
    // end (several do, as their texts are given) leaves no empty line.
    while (!line.empty() && (line.Last() == '\n' || line.Last() == '\r'))
        line.RemoveLast();
    return line;
}

void TLogFileTarget::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    const std::string text = FormatLine(static_cast<int>(level), msg).utf8_string();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file)
        return;
    errno = 0;
    bool written = fputs(text.c_str(), m_file) != EOF;
    written = fputc('\n', m_file) != EOF && written;
    written = fflush(m_file) == 0 && written;
    if (written)
        return;
    const int error = errno != 0 ? errno : EIO;
    // What could not be written is dropped; the next record is tried anew.
    __fpurge(m_file);
    clearerr(m_file);
    if (m_writeFailed)
        return;
    m_writeFailed = true;
    OnWriteFailed(error);
}

void TLogFileTarget::OnWriteFailed(int)
{
}

void TLogFileTarget::Flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file)
        fflush(m_file);
}

// ---------------------------------------------------------------------------

TLogCapture::TLogCapture()
{
    m_previousLevel = TLog::GetLevel();
    TLog::SetLevel(eLogEverything);
    m_previous = TLog::SetTarget(this);
}

TLogCapture::~TLogCapture()
{
    TLog::SetTarget(m_previous);
    TLog::SetLevel(m_previousLevel);
}

void TLogCapture::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.push_back(Record{static_cast<int>(level), msg, info.filename ? info.filename : "",
                               info.line, info.func ? info.func : ""});
}

std::vector<TLogCapture::Record> TLogCapture::Records() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

int TLogCapture::Count(int level, const wxString& text) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const Record& r : m_records)
        if ((level < 0 || r.level == level) && r.message.Contains(text))
            ++n;
    return n;
}

void TLogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}
