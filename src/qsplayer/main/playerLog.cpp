#include "qsplayer/main/playerLog.h"

#include "baselib/log.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/platformPaths.h"

#include <wx/filename.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace
{
// The start of a line of the log: "hh:mm:ss: ".
bool StartsWithTimeStamp(const char* text, size_t length)
{
    static const char kForm[] = "00:00:00: ";
    const size_t size = sizeof kForm - 1;
    if (length < size)
        return false;
    for (size_t i = 0; i < size; ++i)
    {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (kForm[i] == '0' ? !digit : text[i] != kForm[i])
            return false;
    }
    return true;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return a == b;
}

// A warning in the log and on standard error.
void Say(const wxString& text)
{
    QLOG_WARNING("%s", text);
    std::fprintf(stderr, "%s\n", text.utf8_string().c_str());
    std::fflush(stderr);
}

// Truncated, and every record appended at the end of the file as it is
// then: after the console's CLEAR LOG empties the file, the next record
// starts at byte 0.
FILE* OpenForWriting(const wxString& path)
{
    const int fd = ::open(path.utf8_string().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, "a");
    if (!file)
        ::close(fd);
    return file;
}
} // namespace

void TPlayerLog::Install(FILE* file, const wxString& path)
{
    TLogFileTarget* target = new TLogFileTarget(file);
    wxLog* old = TLog::SetTarget(target);
    if (m_target)
    {
        // The previous file's target is detached: no record reaches it any
        // more, so it and its file can go.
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

bool TPlayerLog::IsLogFile(const wxString& path)
{
    const std::string name = path.utf8_string();
    struct stat info;
    if (stat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || S_ISCHR(info.st_mode))
        return true;
    if (!S_ISREG(info.st_mode))
        return false;
    if (info.st_size == 0)
        return true;
    char start[16] = {};
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const ssize_t got = ::read(fd, start, sizeof start);
    ::close(fd);
    return got > 0 && StartsWithTimeStamp(start, static_cast<size_t>(got));
}

void TPlayerLog::OpenStartLog(const wxString& folder)
{
    const wxString path = AbsoluteFolder(folder, WorkingDirectory()) + "messages.log";
    if (!IsLogFile(path))
    {
        std::fprintf(stderr, "'%s' is not a log of the player and is left as it is; the log goes to standard error.\n",
                     path.utf8_string().c_str());
        Install(stderr, path);
        return;
    }
    FILE* file = OpenForWriting(path);
    Install(file ? file : stderr, path);
}

bool TPlayerLog::SwitchTo(const wxString& path, const std::vector<wxString>& notLogs)
{
    const wxString absolute = AbsolutePath(path, WorkingDirectory());
    for (const wxString& other : notLogs)
    {
        if (SameFile(absolute.utf8_string(), other.utf8_string()))
        {
            Say(wxString::Format("The log file '%s' is the game file and is left as it is; the log stays where it "
                                 "was.",
                                 absolute));
            return false;
        }
    }
    if (!IsLogFile(absolute))
    {
        Say(wxString::Format("The log file '%s' is not a log of the player and is left as it is; the log stays "
                             "where it was.",
                             absolute));
        return false;
    }
    FILE* file = nullptr;
    if (MakeFolder(wxFileName(absolute).GetPath()))
        file = OpenForWriting(absolute);
    if (!file)
    {
        const int error = errno;
        Say(wxString::Format("Cannot open the log file '%s'; the log stays where it was (%s).", absolute,
                             wxString::FromUTF8(std::strerror(error))));
        return false;
    }
    Install(file, absolute);
    g_logfile = wxFileName(absolute);
    return true;
}

void TPlayerLog::Close()
{
    if (!m_target)
        return;
    TLog::SetTarget(m_previous);
    delete m_target;
    if (m_file)
        fclose(m_file);
    m_target = nullptr;
    m_file = nullptr;
    m_previous = nullptr;
    m_path.clear();
}
