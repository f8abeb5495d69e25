#include "baselib/log.h"

#include "baselib/charholder.h"

#include <wx/datetime.h>
#include <wx/thread.h>

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <system_error>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_LOG_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_LOG_SANITIZED 1
#endif
#endif
#ifdef QV_LOG_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace
{
// Guards the exchange of the active target against writes from other threads.
std::mutex& TargetMutex()
{
    static std::mutex m;
    return m;
}

const char* const kComponent = "qv";

// What the crash handler reaches of a queued target's writer on the
// writer's own thread, where it takes no lock: whether lines wait, and the
// signal the writer is to end the process by.
struct TWriterMark
{
    // Items queued, and items the writer is done with (both changed under
    // the writer's lock).
    std::atomic<uint64_t> put{0};
    std::atomic<uint64_t> done{0};
    // A fault's signal sent to the process that came to the writer: the
    // writer ends the process by it once it has written what was queued.
    std::atomic<int> endBy{0};
};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the crash handler reads and sets the mark without a lock");

// On a queued target's writing thread, that target's writer's mark; null on
// every other thread. In the thread's static storage (initial-exec), so
// that a signal handler reads it without a call: the crash handler tells by
// it that it runs on a writer, and a writer never waits for itself.
[[gnu::tls_model("initial-exec")]] thread_local TWriterMark* tLogWriter = nullptr;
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
    fprintf(stderr, "Fatal error: %s\n", ToUtf8BytesReplacing(message).c_str());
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

bool TLog::SayOnStandardError(const std::string& line, int patienceMs)
{
    const std::string text = line + "\n";
    size_t at = 0;
    while (at < text.size())
    {
        // A pipe that poll calls writable takes PIPE_BUF bytes without
        // waiting.
        pollfd out{STDERR_FILENO, POLLOUT, 0};
        const int ready = poll(&out, 1, patienceMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !(out.revents & POLLOUT))
            return false;
        const ssize_t written = write(STDERR_FILENO, text.data() + at, std::min<size_t>(text.size() - at, PIPE_BUF));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += static_cast<size_t>(written);
    }
    return true;
}

namespace
{
// A process that dies of a sanitizer's report writes what its log still
// holds first (within the log's bounds). The active target is taken only
// when its lock is free soon: the dying thread may hold it. On the active
// target's own writing thread (a report or a signal that came to it) the
// flush waits for nothing: the thread waited for would be this one.
void FlushLogAtDeath()
{
    std::unique_lock<std::mutex> lock(TargetMutex(), std::defer_lock);
    for (int tries = 0; tries < 100 && !lock.try_lock(); ++tries)
        usleep(10000);
    if (!lock.owns_lock())
        return;
    if (wxLog* target = wxLog::GetActiveTarget())
        target->Flush();
}

// The crash handler's action, kept for the handler to set itself again.
struct sigaction s_crashAction;

// A crash (a fault, an abort) writes what the log still holds first too,
// then ends the process by the same signal. Taken only for the signals
// nobody else handles (a sanitizer has its own for faults, and calls
// FlushLogAtDeath through its death callback). Async-signal-safe up to the
// flush.
void OnCrashSignal(int signal, siginfo_t* info, void*)
{
    // A fault comes from the code that ran on this thread; any other
    // (si_code <= 0) was sent: by kill or tgkill from outside, or by abort.
    const bool sent = !info || info->si_code <= 0;
    if (sent && tLogWriter && tLogWriter->put.load() != tLogWriter->done.load())
    {
        // A writer of the log took a signal that was sent (the kernel gives
        // one sent to the process to any thread that does not block it, a
        // writer too), or one aimed at it, while lines wait. Waiting for the
        // log here would wait for this very thread; writing from here could
        // cut into the line it was writing or need the lock it holds; and
        // another thread it were handed on to may never take it (one that
        // blocks it, or has ended). So the writer ends the process itself:
        // the handler sets itself again (it was reset to the default as it
        // was entered) and returns, and the writer goes on from where it
        // was, writes what is queued as a stop does (within the stop's
        // bounds) and then ends the process by the signal (TWriter::Run).
        // With nothing queued, the process ends now (below).
        const int savedErrno = errno;
        int none = 0;
        tLogWriter->endBy.compare_exchange_strong(none, signal);
        sigaction(signal, &s_crashAction, nullptr);
        errno = savedErrno;
        return;
    }
    // The handler was reset to the default as it was entered. On a writer
    // of the log (a fault of its own, or a signal sent while nothing was
    // queued), the flush does not wait for it.
    FlushLogAtDeath();
    // A fault comes again as the handler returns and ends the process; a
    // signal that was sent (abort's) comes only once, so it is sent again:
    // it is blocked until the handler returns.
    if (sent)
        raise(signal);
}

void FlushLogAtCrashes()
{
    std::memset(&s_crashAction, 0, sizeof s_crashAction);
    s_crashAction.sa_sigaction = OnCrashSignal;
    s_crashAction.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&s_crashAction.sa_mask);
    for (const int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    {
        struct sigaction current;
        if (sigaction(crash, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
            current.sa_handler != SIG_DFL)
            continue;
        sigaction(crash, &s_crashAction, nullptr);
    }
}

void FlushLogAtDeathOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef QV_LOG_SANITIZED
        __sanitizer_set_death_callback(FlushLogAtDeath);
#endif
        FlushLogAtCrashes();
    });
}
} // namespace

// ---------------------------------------------------------------------------

// The thread of a queued target and its queue. The queue holds lines (each
// with its line end) and, where records were lost because the queue was
// full, one mark with their count. The thread writes a line only when the
// descriptor takes bytes (poll), in pieces a pipe takes without waiting, so
// that it can always be told to stop.
class TLogFileTarget::TWriter
{
public:
    TWriter(TLogFileTarget& owner, int fd, const TQueueLimits& limits)
        : m_owner(owner), m_fd(fd), m_limits(limits), m_process(getpid())
    {
        struct stat info;
        m_regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        // The thread takes no signal meant for the process (a quit, the
        // alarm): those go to the threads that handle them. A write to a
        // pipe whose reader has gone gives EPIPE; its signal stays pending
        // on this thread and ends nothing, whatever the process does with
        // it. Faults still reach it, and so can a fault's signal sent to
        // the process from outside (kill -SEGV): the thread then writes
        // what is queued and ends the process by it (OnCrashSignal, Run).
        sigset_t all, previous;
        sigfillset(&all);
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT})
            sigdelset(&all, fault);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        try
        {
            // The thread marks itself a writer before the target takes a
            // line: from then on a signal that comes to it finds it marked.
            m_thread = std::thread([this] {
                tLogWriter = &m_mark;
                {
                    std::lock_guard<std::timed_mutex> lock(m_mutex);
                    m_marked = true;
                }
                m_progress.notify_all();
                Run();
            });
            std::unique_lock<std::timed_mutex> lock(m_mutex);
            while (!m_marked)
                m_progress.wait(lock);
            // Named, so that it is told apart in a list of the threads.
            pthread_setname_np(m_thread.native_handle(), "log writer");
        }
        catch (const std::system_error&)
        {
            // No thread to be had (a limit on the user's processes): the
            // target writes its lines itself.
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    ~TWriter() { Stop(); }
    // Whether its thread could be started.
    bool Running() const { return m_thread.joinable(); }
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;

    void Put(std::string text)
    {
        std::lock_guard<std::timed_mutex> lock(m_mutex);
        if (Stopping())
            return;
        const size_t cost = Cost(text);
        if (!m_queue.empty() && m_bytes + cost > m_limits.bytes)
        {
            // Full: counted on the mark at the queue's end.
            if (m_queue.back().lost > 0)
                ++m_queue.back().lost;
            else
            {
                m_queue.push_back(TItem{std::string(), 1});
                ++m_mark.put;
            }
            return;
        }
        m_bytes += cost;
        m_queue.push_back(TItem{std::move(text), 0});
        ++m_mark.put;
        m_wake.notify_one();
    }

    bool WaitUntilWritten()
    {
        // On the writer's own thread (a crash handler or a sanitizer's
        // death callback that runs there) nothing would write meanwhile,
        // nor in a process forked from the logging one, which has no
        // writing thread (a crash in the message box's child).
        if (tLogWriter == &m_mark || getpid() != m_process)
            return false;
        const auto start = Clock::now();
        const auto bound = start + std::chrono::milliseconds(m_limits.boundMs);
        const auto patience = std::chrono::milliseconds(m_limits.patienceMs);
        std::unique_lock<std::timed_mutex> lock(m_mutex, std::defer_lock);
        if (!lock.try_lock_until(std::min(bound, start + patience)))
            return false;
        const uint64_t wanted = m_mark.put;
        uint64_t done = m_mark.done;
        uint64_t written = m_written;
        // A file that took nothing since an earlier wait gave up on it is
        // not waited for again (the quit's flushes and stop follow one
        // another on a pipe nobody reads).
        if (m_mark.done < wanted && m_stalled && written == m_writtenWhenStalled)
            return false;
        auto lastProgress = start;
        while (m_mark.done < wanted && !m_finished)
        {
            m_progress.wait_for(lock, std::chrono::milliseconds(20));
            const auto now = Clock::now();
            if (m_mark.done != done || m_written != written)
            {
                done = m_mark.done;
                written = m_written;
                lastProgress = now;
            }
            if (now - lastProgress >= patience)
            {
                m_stalled = true;
                m_writtenWhenStalled = m_written;
            }
            if (now - lastProgress >= patience || now >= bound)
                return m_mark.done >= wanted;
        }
        return m_mark.done >= wanted;
    }

    // The records lost and not said in the file.
    long Stop()
    {
        {
            std::lock_guard<std::timed_mutex> lock(m_mutex);
            if (m_stopping)
                return 0;
            if (!m_ending)
                m_stopStart = Clock::now();
            m_stopping = true;
            m_wake.notify_all();
        }
        if (!m_thread.joinable())
            return 0;
        // A process forked from the logging one has no writing thread.
        if (getpid() != m_process)
        {
            m_thread.detach();
            return 0;
        }
        m_thread.join();
        return m_lostAtEnd;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct TItem
    {
        std::string text;
        long lost; // > 0: a mark of records lost here
    };
    enum class TOutcome
    {
        eWritten,
        eFailed, // an error of the file (m_error)
        eGaveUp  // stopping, and the file took nothing for too long
    };

    static size_t Cost(const std::string& text) { return text.size() + 64; }

    void Run()
    {
        long unsaid = 0; // lost records not said in the file yet
        for (;;)
        {
            TItem item;
            {
                std::unique_lock<std::timed_mutex> lock(m_mutex);
                while (m_queue.empty() && !Stopping())
                    m_wake.wait(lock);
                if (m_queue.empty())
                    break;
                // Past the stop's bound what is queued is lost, also when
                // the file still takes lines, only slowly: the writer stops
                // between lines (Write stops within one).
                if (BoundPassed())
                {
                    unsaid += DropQueued();
                    break;
                }
                item = std::move(m_queue.front());
                m_queue.pop_front();
                if (item.lost == 0)
                    m_bytes -= Cost(item.text);
            }
            unsaid += item.lost;
            TOutcome outcome = TOutcome::eWritten;
            if (unsaid > 0)
            {
                // Said where the records went missing, before what follows.
                const std::string notice =
                    FormatLine(eLogWarning, LostRecordsText(unsaid)).utf8_string() + "\n";
                outcome = Write(notice);
                if (outcome == TOutcome::eWritten)
                    unsaid = 0;
            }
            if (item.lost == 0)
            {
                if (outcome == TOutcome::eWritten)
                    outcome = Write(item.text);
                if (outcome != TOutcome::eWritten)
                    ++unsaid;
            }
            if (outcome == TOutcome::eFailed && !m_failed)
            {
                m_failed = true;
                m_owner.OnWriteFailed(m_error);
            }
            std::lock_guard<std::timed_mutex> lock(m_mutex);
            ++m_mark.done;
            // The file takes nothing: what is queued is lost.
            if (outcome == TOutcome::eGaveUp)
                unsaid += DropQueued();
            m_progress.notify_all();
        }
        {
            std::lock_guard<std::timed_mutex> lock(m_mutex);
            m_lostAtEnd = unsaid;
            m_finished = true;
            m_progress.notify_all();
        }
        // A fault's signal sent to the process came to this thread while
        // lines waited (OnCrashSignal): they are written (or given up on),
        // and the process ends by the signal, as its default action ends
        // it. The crash handler set itself again for it: it is put back to
        // the default first.
        if (const int signal = m_mark.endBy.load())
        {
            struct sigaction byDefault;
            std::memset(&byDefault, 0, sizeof byDefault);
            byDefault.sa_handler = SIG_DFL;
            sigemptyset(&byDefault.sa_mask);
            sigaction(signal, &byDefault, nullptr);
            raise(signal);
        }
    }

    // Under the lock: whether the writer stops, told to by Stop or by a
    // signal to end the process by (which it takes as a stop from the
    // moment it notices it: what is queued is written within the stop's
    // bounds, and nothing more is taken).
    bool Stopping()
    {
        if (!m_ending && m_mark.endBy.load() != 0)
        {
            m_ending = true;
            if (!m_stopping)
                m_stopStart = Clock::now();
        }
        return m_stopping || m_ending;
    }

    // Under the lock: whether the writer is stopping and the stop's bound
    // has passed.
    bool BoundPassed()
    {
        return Stopping() && Clock::now() - m_stopStart >= std::chrono::milliseconds(m_limits.boundMs);
    }

    // Under the lock: drops what is queued (given up on); the records lost.
    long DropQueued()
    {
        long lost = 0;
        for (const TItem& left : m_queue)
            lost += left.lost > 0 ? left.lost : 1;
        m_mark.done += m_queue.size();
        m_queue.clear();
        m_bytes = 0;
        return lost;
    }

    // True when the writer, stopping, waits no longer: the file took
    // nothing for the patience (counted from the stop at the earliest), or
    // the stop's bound passed.
    bool StopsWaiting(Clock::time_point lastProgress)
    {
        std::lock_guard<std::timed_mutex> lock(m_mutex);
        if (!Stopping())
            return false;
        if (m_stalled && m_written == m_writtenWhenStalled)
            return true;
        return Clock::now() - std::max(lastProgress, m_stopStart) >= std::chrono::milliseconds(m_limits.patienceMs) ||
               BoundPassed();
    }

    TOutcome Write(const std::string& text)
    {
        size_t at = 0;
        auto lastProgress = Clock::now();
        while (at < text.size())
        {
            pollfd out{m_fd, POLLOUT, 0};
            const int ready = poll(&out, 1, 50);
            if (ready < 0 && errno != EINTR)
            {
                m_error = errno;
                return TOutcome::eFailed;
            }
            ssize_t written = -1;
            errno = EAGAIN;
            if (ready > 0)
            {
                // A pipe that poll calls writable takes PIPE_BUF bytes
                // without waiting; a regular file takes the line whole.
                const size_t piece = m_regular ? text.size() - at : std::min<size_t>(text.size() - at, PIPE_BUF);
                written = write(m_fd, text.data() + at, piece);
            }
            if (written > 0)
            {
                at += static_cast<size_t>(written);
                lastProgress = Clock::now();
                m_written += static_cast<uint64_t>(written);
                // A line that the file takes slowly, piece by piece, is
                // given up on too once the stop's bound has passed.
                if (at < text.size() && StopsWaiting(lastProgress))
                    return TOutcome::eGaveUp;
                continue;
            }
            if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            {
                m_error = written == 0 ? EIO : errno;
                return TOutcome::eFailed;
            }
            if (StopsWaiting(lastProgress))
                return TOutcome::eGaveUp;
        }
        return TOutcome::eWritten;
    }

    TLogFileTarget& m_owner;
    const int m_fd;
    const TQueueLimits m_limits;
    const pid_t m_process;
    bool m_regular = false;
    std::thread m_thread;

    // Guards the queue and the counts; timed, so that a wait from a dying
    // thread that held it ends.
    std::timed_mutex m_mutex;
    std::condition_variable_any m_wake;     // the writer waits for lines
    std::condition_variable_any m_progress; // WaitUntilWritten waits for the writer
    std::deque<TItem> m_queue;
    size_t m_bytes = 0;
    TWriterMark m_mark;    // the items queued and done, the signal to end by
    bool m_marked = false; // the thread marked itself a writer
    bool m_stopping = false;
    bool m_ending = false; // the writer noticed a signal to end by
    bool m_finished = false;
    Clock::time_point m_stopStart;
    long m_lostAtEnd = 0;
    // A wait gave up on the file when it had taken m_writtenWhenStalled bytes.
    bool m_stalled = false;
    uint64_t m_writtenWhenStalled = 0;

    // The writer's own.
    std::atomic<uint64_t> m_written{0}; // bytes written
    bool m_failed = false;
    int m_error = 0;
};

TLogFileTarget::TLogFileTarget(FILE* file) : m_file(file)
{
}

TLogFileTarget::TLogFileTarget(FILE* file, const TQueueLimits& limits) : m_file(file)
{
    if (file)
    {
        m_writer = std::make_unique<TWriter>(*this, fileno(file), limits);
        if (!m_writer->Running())
            m_writer.reset();
    }
    FlushLogAtDeathOnce();
}

TLogFileTarget::~TLogFileTarget()
{
    // A target stopped only here tells nobody what was lost (a subclass's
    // OnRecordsLost is gone by now): its owner, or the subclass's
    // destructor, stops it first.
    if (m_writer)
        m_writer->Stop();
}

void TLogFileTarget::Stop()
{
    if (!m_writer)
        return;
    const long lost = m_writer->Stop();
    if (lost > 0)
        OnRecordsLost(lost);
}

bool TLogFileTarget::WaitUntilWritten()
{
    return !m_writer || m_writer->WaitUntilWritten();
}

wxString TLogFileTarget::LostRecordsText(long count)
{
    return wxString::Format("%ld records of the log are missing here: its file took nothing while they came.",
                            count);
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
    // Whole whatever the message holds: a character that UTF-8 cannot carry
    // is written as U+FFFD instead of costing the line.
    const std::string text = ToUtf8BytesReplacing(FormatLine(static_cast<int>(level), msg));
    if (m_writer)
    {
        m_writer->Put(text + "\n");
        return;
    }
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

void TLogFileTarget::OnRecordsLost(long)
{
}

void TLogFileTarget::Flush()
{
    if (m_writer)
    {
        m_writer->WaitUntilWritten();
        return;
    }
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
