// The player's log files, in the order the start-up opens them: the file
// given on the command line ("lf") from the start, or else "messages.log"
// in the working directory (standard error when it cannot be opened) and
// then the per-user file once the game's name is known. Every file gets the
// lines of TLogFileTarget, written by the target's own thread (queued), so
// that a file that takes nothing for a while (a pipe nobody reads on, a
// terminal held) holds no frame up; targets are exchanged through
// TLog::SetTarget, and each file is closed exactly once, after its target
// wrote what it held (within bounds: what a file does not take is counted
// and said on standard error): when the log moves on, or at Close(). The
// error records are counted on the way, whichever file they go to, so
// that the start-up can say that there were some.
//
// Opening a log empties it, so the log takes only a file that is a log:
// one not there yet, an empty one, one whose first line is a line of this
// log (it starts with TLogFileTarget's time stamp, "hh:mm:ss: "), a
// character device or a pipe (writing to them empties nothing; a pipe that
// nobody reads cannot be opened, rather than holding the player up). Any
// other file (a game file named by mistake, a text of the user's, one that
// cannot be read) is left as it is, and so is a file the caller names as
// not a log (the game file): the log stays where it was, and standard error
// says why, as it does for a log that cannot be opened. The file is judged
// by the descriptor the log then writes to: nothing is emptied before.
#pragma once

#include "baselib/log.h"

#include <wx/string.h>

#include <cstdio>
#include <mutex>
#include <vector>

class TPlayerLog
{
public:
    TPlayerLog() = default;
    // A log whose files' targets keep `limits` (a test's bounds); the
    // player's log keeps TLogFileTarget's defaults.
    explicit TPlayerLog(const TLogFileTarget::TQueueLimits& limits) : m_limits(limits) {}
    ~TPlayerLog() { Close(); }
    TPlayerLog(const TPlayerLog&) = delete;
    TPlayerLog& operator=(const TPlayerLog&) = delete;

    // Opens the log of the start. When `named` is given (the command
    // line's "lf"; not null), that file is the log (made absolute, g_logfile set to
    // it) and no other file is opened or created: no folder is made for
    // it, and the start folder's log is left as it is. When it is not given,
    // or is refused (not a log, one of `notLogs`, or it cannot be opened,
    // also in a folder that does not exist), "messages.log" in `folder` is
    // opened for writing (emptied) and made the log, and the refusal is said
    // on standard error and logged there; when "messages.log" cannot be
    // opened (standard error says why), or is not a log, the log goes to
    // standard error. False when a named file was refused.
    bool OpenStartLog(const wxString& folder, const wxString* named = nullptr,
                      const std::vector<wxString>& notLogs = {});
    // Moves the log to `path` (made absolute; a missing folder is created)
    // and sets g_logfile to it. When the file is not a log, is one of
    // `notLogs` (absolute paths) or cannot be opened, the log stays where it
    // was, with a warning in the log and on standard error, and the result
    // is false.
    bool SwitchTo(const wxString& path, const std::vector<wxString>& notLogs = {});

    // Detaches the target (the one active before the player's log comes
    // back), lets it write what it holds (TLogFileTarget::Stop), deletes
    // it and closes the file. Safe to call more than once.
    void Close();

    // Ends the process with exit code `code` through std::exit, without the
    // player's clean-up (the caller may stand inside the game), once the
    // log has written what it holds and is closed, as at the normal end
    // (TLog::Flush, then Close). std::exit alone would leave that to the
    // log's destructor, which it runs for a static log only, and only after
    // every exit handler and static destructor that came later, while the
    // game's threads run on; a log of a function under way it never
    // destroys. Main thread.
    [[noreturn]] void CloseAndExit(int code);

    // The file being written; empty for standard error or when closed.
    const wxString& GetPath() const { return m_path; }

    // The error records written since the log was first opened, from any
    // thread and into any of its files: how many, and the first one's text.
    struct TErrors
    {
        long count = 0;
        wxString first;
    };
    TErrors GetErrors() const;
    // Marks the start of a step (of the start-up): FirstErrorOfStep gives
    // the text of the first error record written since (empty when none).
    void BeginStep();
    wxString FirstErrorOfStep() const;

private:
    // The target of each file: its lines, and the error records counted.
    class TCountingTarget;

    // Makes a target on `file` (owned unless it is stderr) the log.
    void Install(FILE* file, const wxString& path);
    // Makes the file at `absolute` the log (its folder made first when
    // `makeFolder`). An empty text when it was taken; else why not, ending
    // in `otherwise` (what the log does instead).
    wxString Take(const wxString& absolute, const std::vector<wxString>& notLogs, bool makeFolder,
                  const char* otherwise);

    TLogFileTarget::TQueueLimits m_limits;
    FILE* m_file = nullptr;
    TLogFileTarget* m_target = nullptr;
    wxLog* m_previous = nullptr;
    wxString m_path;
    mutable std::mutex m_errorsMutex;
    TErrors m_errors;
    long m_stepStart = 0;
    wxString m_stepFirst;
};
