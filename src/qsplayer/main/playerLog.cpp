#include "qsplayer/main/playerLog.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/platformPaths.h"

#include <wx/filename.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
// Why a file was not made the log.
enum class TRefusal
{
    None,
    NotALog,   // a file of another kind, or one that cannot be read
    GameFile,  // one of the files the caller named as not a log
    CannotOpen // errno says why
};

bool SameFile(const struct stat& opened, const std::string& other)
{
    struct stat info;
    return stat(other.c_str(), &info) == 0 && info.st_dev == opened.st_dev && info.st_ino == opened.st_ino;
}

// True when the regular file opened for writing (`opened`, at `path`) is
// empty or starts with a line of the log. It is read through a descriptor
// of its own, which must be the same file: the log's is open for writing
// only, and a file that cannot be read cannot be told to be a log.
bool HoldsALog(const struct stat& opened, const std::string& path)
{
    if (opened.st_size == 0)
        return true;
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (reader < 0)
        return false;
    struct stat info;
    char start[32] = {};
    ssize_t got = -1;
    if (fstat(reader, &info) == 0 && info.st_dev == opened.st_dev && info.st_ino == opened.st_ino)
        got = ::pread(reader, start, sizeof start, 0);
    ::close(reader);
    return got > 0 && TLogFileTarget::StartsWithTimeStamp(start, static_cast<size_t>(got));
}

// Opens `path` for the log. Nothing is emptied before the opened file was
// looked at: it is opened without truncation, judged by what the
// descriptor refers to (so the file judged is the file emptied), and only
// a regular file that is a log is emptied then. A device and a pipe are
// written as they are: writing to them empties nothing; a pipe is opened
// without waiting, so one that nobody reads cannot hold the player up (it
// cannot be opened then). Every record is appended at the end of the file
// as it is then: after the console's CLEAR LOG empties the file, the next
// record starts at byte 0.
FILE* OpenLog(const std::string& path, const std::vector<wxString>& notLogs, TRefusal& refusal, int& error)
{
    refusal = TRefusal::None;
    for (const wxString& other : notLogs)
    {
        if (other.utf8_string() == path)
        {
            refusal = TRefusal::GameFile;
            return nullptr;
        }
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        error = errno;
        refusal = TRefusal::CannotOpen;
        return nullptr;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0)
    {
        error = errno;
        refusal = TRefusal::CannotOpen;
    }
    else if (S_ISREG(opened.st_mode))
    {
        for (const wxString& other : notLogs)
            if (refusal == TRefusal::None && SameFile(opened, other.utf8_string()))
                refusal = TRefusal::GameFile;
        if (refusal == TRefusal::None && !HoldsALog(opened, path))
            refusal = TRefusal::NotALog;
        if (refusal == TRefusal::None && opened.st_size > 0 && ftruncate(fd, 0) != 0)
        {
            error = errno;
            refusal = TRefusal::CannotOpen;
        }
    }
    else if (!S_ISCHR(opened.st_mode) && !S_ISFIFO(opened.st_mode))
        refusal = TRefusal::NotALog;
    // The descriptor stays non-blocking: the log's own thread waits for it
    // (TLogFileTarget), and is never held in a write when the log stops.
    FILE* file = refusal == TRefusal::None ? fdopen(fd, "a") : nullptr;
    if (!file)
    {
        if (refusal == TRefusal::None)
        {
            error = errno;
            refusal = TRefusal::CannotOpen;
        }
        ::close(fd);
    }
    return file;
}

// How long the log's own thread waits for standard error to take a line
// of its own.
constexpr int kStandardErrorPatienceMs = 1000;

// A log file's path as a message quotes it: the "lf" value of the command
// line is a path of any length the user typed (shortened past
// kQuotedPathCharacters, its length said).
wxString Quoted(const wxString& path)
{
    return QuotedValue(path, kQuotedPathCharacters);
}

// A warning in the log and on standard error.
void Say(const wxString& text)
{
    QLOG_WARNING("%s", text);
    std::fprintf(stderr, "%s\n", text.utf8_string().c_str());
    std::fflush(stderr);
}
} // namespace

class TPlayerLog::TCountingTarget : public TLogFileTarget
{
public:
    // The file's records are written by a thread of the target's own: a
    // log whose file takes nothing for a while (a pipe nobody reads on, a
    // terminal held) holds no frame up.
    TCountingTarget(FILE* file, TPlayerLog& log, const wxString& path)
        : TLogFileTarget(file, log.m_limits), m_log(log), m_path(file == stderr ? wxString() : path)
    {
    }
    ~TCountingTarget() override { Stop(); }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        if (level == eLogError)
        {
            std::lock_guard<std::mutex> lock(m_log.m_errorsMutex);
            if (m_log.m_errors.count++ == 0)
                m_log.m_errors.first = msg;
            if (m_log.m_errors.count > m_log.m_stepStart && m_log.m_stepFirst.empty())
                m_log.m_stepFirst = msg;
        }
        TLogFileTarget::DoLogRecord(level, msg, info);
    }
    // A log that cannot be written (a full disk, "-lf /dev/full", a pipe
    // whose reader has gone) is said once on standard error: the records
    // would be lost without a word. (A log on standard error has nowhere
    // else to say it.) Said by the log's own thread, which a standard
    // error that takes nothing does not hold for ever.
    void OnWriteFailed(int error) override
    {
        if (m_path.empty())
            return;
        m_failureSaid = true;
        TLog::SayOnStandardError(wxString::Format("The log file %s cannot be written (%s); its records are lost.",
                                                  Quoted(m_path), TextFromUtf8(std::strerror(error)))
                                     .utf8_string(),
                                 kStandardErrorPatienceMs);
    }
    // Records that the file did not take before the log stopped (a pipe
    // nobody reads on) are said on standard error, unless the failure of
    // the file was said.
    void OnRecordsLost(long count) override
    {
        if (m_path.empty() || m_failureSaid)
            return;
        TLog::SayOnStandardError(
            wxString::Format("The log file %s took nothing at the end; %ld of its records are lost.", Quoted(m_path),
                             count)
                .utf8_string(),
            kStandardErrorPatienceMs);
    }

private:
    TPlayerLog& m_log;
    const wxString m_path;
    // Written by the log's thread, read after it ended (Stop).
    bool m_failureSaid = false;
};

TPlayerLog::TErrors TPlayerLog::GetErrors() const
{
    std::lock_guard<std::mutex> lock(m_errorsMutex);
    return m_errors;
}

void TPlayerLog::BeginStep()
{
    std::lock_guard<std::mutex> lock(m_errorsMutex);
    m_stepStart = m_errors.count;
    m_stepFirst.clear();
}

wxString TPlayerLog::FirstErrorOfStep() const
{
    std::lock_guard<std::mutex> lock(m_errorsMutex);
    return m_stepFirst;
}

void TPlayerLog::Install(FILE* file, const wxString& path)
{
    TLogFileTarget* target = new TCountingTarget(file, *this, path);
    wxLog* old = TLog::SetTarget(target);
    if (m_target)
    {
        // The previous file's target is detached: no record reaches it any
        // more, so once it has written what it holds, it and its file can
        // go.
        m_target->Stop();
        delete m_target;
        if (m_file)
            fclose(m_file);
    }
    else
        m_previous = old;
    m_target = target;
    m_file = file == stderr ? nullptr : file;
    m_path = m_file ? path : wxString();
}

bool TPlayerLog::OpenStartLog(const wxString& folder, const wxString* named, const std::vector<wxString>& notLogs)
{
    wxString refused;
    if (named)
    {
        // The named file alone: no folder is made for it, and the start
        // folder's log is not touched when it is taken.
        const wxString absolute = AbsolutePath(*named, WorkingDirectory());
        refused = Take(absolute, notLogs, false, "the default log is used");
        if (refused.empty())
            return true;
        std::fprintf(stderr, "%s\n", refused.utf8_string().c_str());
        std::fflush(stderr);
    }
    const wxString path = AbsoluteFolder(folder, WorkingDirectory()) + "messages.log";
    TRefusal refusal = TRefusal::None;
    int error = 0;
    FILE* file = OpenLog(path.utf8_string(), {}, refusal, error);
    if (refusal == TRefusal::NotALog)
    {
        std::fprintf(stderr, "%s is not a log of the player and is left as it is; the log goes to standard error.\n",
                     Quoted(path).utf8_string().c_str());
        std::fflush(stderr);
    }
    else if (refusal == TRefusal::CannotOpen)
    {
        // A folder or a pipe nobody reads by that name, a start folder
        // that cannot be written: said, not only done.
        std::fprintf(stderr, "Cannot open the log file %s; the log goes to standard error (%s).\n",
                     Quoted(path).utf8_string().c_str(), std::strerror(error));
        std::fflush(stderr);
    }
    Install(file ? file : stderr, path);
    if (!refused.empty())
        QLOG_WARNING("%s", refused);
    return refused.empty();
}

bool TPlayerLog::SwitchTo(const wxString& path, const std::vector<wxString>& notLogs)
{
    const wxString refused =
        Take(AbsolutePath(path, WorkingDirectory()), notLogs, true, "the log stays where it was");
    if (refused.empty())
        return true;
    Say(refused);
    return false;
}

wxString TPlayerLog::Take(const wxString& absolute, const std::vector<wxString>& notLogs, bool makeFolder,
                          const char* otherwise)
{
    TRefusal refusal = TRefusal::CannotOpen;
    int error = ENOENT;
    FILE* file = nullptr;
    if (!makeFolder || MakeFolder(wxFileName(absolute).GetPath()))
        file = OpenLog(absolute.utf8_string(), notLogs, refusal, error);
    else
        error = errno;
    switch (refusal)
    {
    case TRefusal::None: break;
    case TRefusal::GameFile:
        return wxString::Format("The log file %s is the game file and is left as it is; %s.", Quoted(absolute),
                                otherwise);
    case TRefusal::NotALog:
        return wxString::Format("The log file %s is not a log of the player and is left as it is; %s.",
                                Quoted(absolute), otherwise);
    case TRefusal::CannotOpen:
        return wxString::Format("Cannot open the log file %s; %s (%s).", Quoted(absolute), otherwise,
                                TextFromUtf8(std::strerror(error)));
    }
    Install(file, absolute);
    g_logfile = wxFileName(absolute);
    return wxString();
}

void TPlayerLog::Close()
{
    if (!m_target)
        return;
    TLog::SetTarget(m_previous);
    m_target->Stop();
    delete m_target;
    if (m_file)
        fclose(m_file);
    m_target = nullptr;
    m_file = nullptr;
    m_previous = nullptr;
    m_path.clear();
}

void TPlayerLog::CloseAndExit(int code)
{
    TLog::Flush();
    Close();
    std::exit(code);
}
