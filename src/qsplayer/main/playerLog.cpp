#include "qsplayer/main/playerLog.h"

#include "baselib/log.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/platformPaths.h"

#include <wx/filename.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{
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

void TPlayerLog::OpenStartLog(const wxString& folder)
{
    const wxString path = AbsoluteFolder(folder, WorkingDirectory()) + "messages.log";
    FILE* file = OpenForWriting(path);
    Install(file ? file : stderr, path);
}

bool TPlayerLog::SwitchTo(const wxString& path)
{
    const wxString absolute = AbsolutePath(path, WorkingDirectory());
    FILE* file = nullptr;
    if (MakeFolder(wxFileName(absolute).GetPath()))
        file = OpenForWriting(absolute);
    if (!file)
    {
        QLOG_WARNING("Cannot open the log file '%s'; the log stays where it was.", absolute);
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
