// A log file's target that writes through a thread of its own (queued): the
// records of every thread reach a slow file whole and in order, a file that
// takes nothing loses what passes the queue's bound and says how many where
// they went missing once it takes lines again, a stop on such a file ends
// and counts what it could not write, and so does one on a file that takes
// the lines slowly, at the stop's bound; the writing thread never waits for
// itself, and a process that dies of a fatal error, a sanitizer's report or
// a fault's signal sent from outside writes what it logged first.
#include "baselib/log.h"
#include "support/hangBound.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// A queued target that keeps what it is told.
class TTellingTarget : public TLogFileTarget
{
public:
    TTellingTarget(FILE* file, const TQueueLimits& limits) : TLogFileTarget(file, limits) {}
    ~TTellingTarget() override { Stop(); }
    std::atomic<long> lost{0};
    std::atomic<int> lostCalls{0};

protected:
    void OnRecordsLost(long count) override
    {
        lost += count;
        ++lostCalls;
    }
};

// A pipe as the log's file (non-blocking on the log's side, as the player
// opens one) and a reader of its other end that reads only while it is let,
// in small bites with a pause between them: a slow file.
class LogQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        m_readEnd = ends[0];
        ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
        m_file = fdopen(ends[1], "a");
        ASSERT_NE(m_file, nullptr);
        m_oldLevel = TLog::GetLevel();
        TLog::SetLevel(eLogEverything);
        m_reader = std::thread([this] { Read(); });
    }
    void TearDown() override
    {
        Detach();
        if (m_file)
            fclose(m_file);
        m_file = nullptr;
        m_reading = true;
        m_end = true;
        if (m_reader.joinable())
            m_reader.join();
        close(m_readEnd);
        TLog::SetLevel(m_oldLevel);
    }

    void Attach(const TLogFileTarget::TQueueLimits& limits)
    {
        m_target = std::make_unique<TTellingTarget>(m_file, limits);
        m_previous = TLog::SetTarget(m_target.get());
    }
    void Detach()
    {
        if (!m_target)
            return;
        TLog::SetTarget(m_previous);
        m_target->Stop();
    }
    // Detaches and stops the target, closes the file and waits for the
    // reader to see its end; the lines read.
    std::vector<std::string> Finish()
    {
        Detach();
        fclose(m_file);
        m_file = nullptr;
        m_reading = true;
        const auto deadline = hangbound::Deadline();
        while (!m_ended && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(m_ended) << "the reader never saw the pipe's end";
        std::lock_guard<std::mutex> lock(m_mutex);
        std::istringstream in(m_read);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Logs "record N" for N from `from` on, `count` of them, on a thread of
    // their own while the reader does not read. False when the logging
    // waited for the file: the reader is then let go after the bound on a
    // hang, so that the test ends.
    bool LogUnread(int from, int count)
    {
        m_reading = false;
        std::future<void> logged = std::async(std::launch::async, [from, count] {
            for (int n = from; n < from + count; ++n)
                QLOG_MESSAGE("record %d %s", n, Padding());
        });
        const bool quick = logged.wait_for(hangbound::kBound) == std::future_status::ready;
        if (!quick)
            m_reading = true;
        logged.wait();
        return quick;
    }
    // Waits until the target wrote what it was given (up to the bound on a
    // hang: a slow reader on a busy machine takes its time).
    bool WaitUntilWritten()
    {
        const auto deadline = hangbound::Deadline();
        do
        {
            if (m_target->WaitUntilWritten())
                return true;
        } while (Clock::now() < deadline);
        return false;
    }
    // The bounds of a test that does not check the giving up on a file:
    // the reader may get no processor for a second or more on a busy
    // machine, which must not make a wait or the stop give up and lose
    // records. The bounds only end a hang.
    static TLogFileTarget::TQueueLimits Patient()
    {
        TLogFileTarget::TQueueLimits limits;
        limits.patienceMs = hangbound::kMilliseconds;
        limits.boundMs = hangbound::kMilliseconds;
        return limits;
    }
    static wxString Padding() { return wxString(60, '.'); }

    std::unique_ptr<TTellingTarget> m_target;
    std::atomic<bool> m_reading{true};
    std::atomic<bool> m_end{false};   // the reader stops at once
    std::atomic<bool> m_ended{false}; // the pipe's end was read

private:
    void Read()
    {
        while (!m_end)
        {
            if (!m_reading)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            pollfd in{m_readEnd, POLLIN, 0};
            if (poll(&in, 1, 50) != 1)
                continue;
            char bite[512];
            const ssize_t got = read(m_readEnd, bite, sizeof bite);
            if (got <= 0)
            {
                m_ended = got == 0;
                if (got == 0)
                    return;
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_read.append(bite, static_cast<size_t>(got));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int m_readEnd = -1;
    FILE* m_file = nullptr;
    wxLog* m_previous = nullptr;
    int m_oldLevel = 0;
    std::thread m_reader;
    std::mutex m_mutex;
    std::string m_read;
};

// The line's text after its time stamp; empty when it has none.
std::string AfterStamp(const std::string& line)
{
    if (!TLogFileTarget::StartsWithTimeStamp(line.c_str(), line.size()) || line.size() < 10)
        return std::string();
    return line.substr(10);
}

// The count a line that says records are missing gives; -1 for any other.
long MissingCount(const std::string& text)
{
    const std::string said = TLogFileTarget::LostRecordsText(1234567).utf8_string();
    const size_t at = said.find("1234567");
    const std::string before = said.substr(0, at), after = said.substr(at + 7);
    const std::string level = "Warning: ";
    if (text.compare(0, level.size() + before.size(), level + before) != 0 || text.size() < after.size() ||
        text.compare(text.size() - after.size(), after.size(), after) != 0)
        return -1;
    return std::atol(text.c_str() + level.size() + before.size());
}
} // namespace

// Four threads (the main one among them) log 3000 records at full speed
// into a pipe that is read slowly: every record arrives once, whole, after
// its time stamp, and each thread's records in the order they were logged.
TEST_F(LogQueue, EveryThreadsRecordsReachASlowFileWholeAndInOrder)
{
    Attach(Patient());
    constexpr int kThreads = 4, kEach = 750;
    const auto work = [](int thread) {
        for (int n = 0; n < kEach; ++n)
            QLOG_MESSAGE("thread %d record %d %s", thread, n, Padding());
    };
    std::vector<std::thread> others;
    for (int thread = 1; thread < kThreads; ++thread)
        others.emplace_back(work, thread);
    work(0);
    for (std::thread& other : others)
        other.join();
    // More than the pipe holds; all of it is written as it is read.
    EXPECT_TRUE(WaitUntilWritten());
    const std::vector<std::string> lines = Finish();
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines)
    {
        const std::string text = AfterStamp(line);
        int thread = -1, n = -1;
        char padding[128] = {};
        ASSERT_EQ(std::sscanf(text.c_str(), "thread %d record %d %127s", &thread, &n, padding), 3) << line;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        EXPECT_EQ(n, next[thread]) << line;
        EXPECT_EQ(padding, Padding().utf8_string()) << line;
        next[thread] = n + 1;
    }
    for (int thread = 0; thread < kThreads; ++thread)
        EXPECT_EQ(next[thread], kEach) << "thread " << thread;
    EXPECT_EQ(m_target->lostCalls, 0);
}

// The file takes nothing while 3000 records come, past what the pipe and
// a queue of 16 KB hold: the records that found the queue full are lost.
// The logging never waits. Once the file is read again, a warning where
// records went missing says how many, once for each gap; then the file
// gets every later record.
TEST_F(LogQueue, AFileThatTakesNothingLosesWhatPassesTheBoundAndSaysHowManyOnceItTakesAgain)
{
    TLogFileTarget::TQueueLimits limits = Patient();
    limits.bytes = 16 * 1024;
    Attach(limits);
    constexpr int kBurst = 3000, kLater = 50;
    EXPECT_TRUE(LogUnread(0, kBurst)) << "the logging waited for the file";
    m_reading = true;
    EXPECT_TRUE(WaitUntilWritten());
    for (int n = kBurst; n < kBurst + kLater; ++n)
        QLOG_MESSAGE("record %d %s", n, Padding());
    const std::vector<std::string> lines = Finish();

    int previous = -1;
    long said = 0;
    int gaps = 0;
    long saidHere = -1; // the count said before the next record; -1: none
    for (const std::string& line : lines)
    {
        const std::string text = AfterStamp(line);
        ASSERT_FALSE(text.empty()) << line;
        const long missing = MissingCount(text);
        if (missing >= 0)
        {
            EXPECT_EQ(saidHere, -1) << "said twice: " << line;
            EXPECT_GT(missing, 0) << line;
            saidHere = missing;
            continue;
        }
        int n = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), "record %d", &n), 1) << line;
        ASSERT_GT(n, previous) << line;
        // A gap has its warning just before the record after it, with the
        // gap's size.
        if (n != previous + 1)
        {
            ++gaps;
            EXPECT_EQ(saidHere, n - previous - 1) << "before " << line;
        }
        else
            EXPECT_EQ(saidHere, -1) << "before " << line;
        said += saidHere > 0 ? saidHere : 0;
        saidHere = -1;
        previous = n;
    }
    EXPECT_EQ(previous, kBurst + kLater - 1);
    EXPECT_GE(gaps, 1) << "nothing was lost: the test did not fill the queue";
    EXPECT_EQ(said + static_cast<long>(lines.size()) - gaps, kBurst + kLater);
    EXPECT_EQ(m_target->lostCalls, 0) << "said in the file, not again at the stop";
}

// A stop while the file takes nothing ends (it does not wait for the
// reader) and counts the records that did not reach the file: with those
// in the pipe, every record. Were it to wait, the reader is let go after
// the bound on a hang, far beyond the stop's own, and the test fails.
TEST_F(LogQueue, AStopOnAFileThatTakesNothingEndsAndCountsWhatItLeaves)
{
    TLogFileTarget::TQueueLimits limits;
    limits.patienceMs = 200;
    Attach(limits);
    constexpr int kRecords = 3000;
    EXPECT_TRUE(LogUnread(0, kRecords)) << "the logging waited for the file";
    m_reading = false;
    // The pipe fills up: the target then waits for it.
    EXPECT_FALSE(m_target->WaitUntilWritten());
    std::future<void> stopped = std::async(std::launch::async, [this] { Detach(); });
    const bool ended = stopped.wait_for(hangbound::kBound) == std::future_status::ready;
    m_reading = true;
    stopped.wait();
    EXPECT_TRUE(ended) << "the stop waited for a file that takes nothing";
    const std::vector<std::string> lines = Finish();
    EXPECT_EQ(m_target->lostCalls, 1);
    EXPECT_EQ(m_target->lost + static_cast<long>(lines.size()), kRecords) << lines.size() << " in the pipe";
    EXPECT_GT(m_target->lost, 0);
    for (const std::string& line : lines)
        EXPECT_EQ(MissingCount(AfterStamp(line)), -1) << line;
}

// A stop on a file that takes the lines, but slowly, ends at the stop's
// bound (the longest a stop waits, however the file takes its lines) and
// counts the records it leaves; those written reach the file whole and in
// order. The reader takes at most 512 bytes a millisecond: the records
// (several times what the pipe holds) take it far longer than the bound,
// whatever the machine's pace. The patience ends nothing here: only the
// bound can. Were the stop to write on while the file takes lines, none
// would be lost.
TEST_F(LogQueue, AStopOnAFileThatTakesTheLinesSlowlyEndsAtTheBoundAndCountsWhatItLeaves)
{
    TLogFileTarget::TQueueLimits limits = Patient();
    limits.boundMs = 100;
    Attach(limits);
    constexpr int kRecords = 6000;
    EXPECT_TRUE(LogUnread(0, kRecords)) << "the logging waited for the file";
    m_reading = true;
    const std::vector<std::string> lines = Finish();
    EXPECT_EQ(m_target->lostCalls, 1);
    EXPECT_GT(m_target->lost, 0) << "the stop wrote on past its bound";
    EXPECT_EQ(m_target->lost + static_cast<long>(lines.size()), kRecords) << lines.size() << " written";
    int next = 0;
    for (const std::string& line : lines)
    {
        int n = -1;
        char padding[128] = {};
        ASSERT_EQ(std::sscanf(AfterStamp(line).c_str(), "record %d %127s", &n, padding), 2) << line;
        EXPECT_EQ(n, next++) << line;
        EXPECT_EQ(padding, Padding().utf8_string()) << line;
    }
}

// A wait for the records on the log's own writing thread (what a crash
// handler or the sanitizer's death callback does when the crash came to
// that thread) ends at once: nothing writes while that thread waits. It is
// made where the target calls its subclass on that thread: as a write
// fails, on a pipe whose reader has gone. The target's patience is twice
// the bound on a hang, so that only a wait for itself could reach that
// bound.
TEST(LogQueueOwnThread, AWaitOnTheWritersOwnThreadEndsAtOnce)
{
    class TWaitingTarget : public TLogFileTarget
    {
    public:
        using TLogFileTarget::TLogFileTarget;
        ~TWaitingTarget() override { Stop(); }
        std::promise<bool> waited;

    protected:
        void OnWriteFailed(int) override { waited.set_value(WaitUntilWritten()); }
    };
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);
    FILE* file = fdopen(ends[1], "a");
    ASSERT_NE(file, nullptr);
    TLogFileTarget::TQueueLimits limits;
    limits.patienceMs = 2 * hangbound::kMilliseconds;
    limits.boundMs = 2 * hangbound::kMilliseconds;
    {
        TWaitingTarget target(file, limits);
        std::future<bool> waited = target.waited.get_future();
        // Given to the target itself: made the active one, it would be
        // flushed as it is put back.
        target.LogRecord(wxLOG_Message, "a record for nobody", wxLogRecordInfo(__FILE__, __LINE__, __func__, "qv"));
        ASSERT_EQ(waited.wait_for(hangbound::kBound), std::future_status::ready) << "the writer waited for itself";
        EXPECT_FALSE(waited.get()) << "the record it was writing is not written";
    }
    fclose(file);
}

#if defined(__SANITIZE_ADDRESS__)
#define QV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_ASAN 1
#endif
#endif

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What comes through a pipe until its writers close it; a pipe that stays
// silent for the bound on a hang counts as ended.
// The wait status of the child `child` once it has ended; a child that has
// not ended within the bound on a hang is killed.
static int AwaitChild(pid_t child)
{
    int status = 0;
    const auto deadline = hangbound::Deadline();
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended != child)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    return status;
}

static std::string ReadPipeToEnd(int fd)
{
    std::string read;
    for (;;)
    {
        pollfd in{fd, POLLIN, 0};
        char bytes[65536];
        const ssize_t got = poll(&in, 1, hangbound::kMilliseconds) == 1 ? ::read(fd, bytes, sizeof bytes) : -1;
        if (got <= 0)
            return read;
        read.append(bytes, static_cast<size_t>(got));
    }
}

// A process that dies of a fatal error, or of the address sanitizer's
// report, first writes what it logged into its queued log. The process (a
// fork of this one) logs more than its pipe holds, says on a pipe of its
// own that it is about to die, and dies; only then is its log read: the
// records still queued reach it only if the dying process waits for its
// log.
TEST(LogQueueDeathTest, ADyingProcessWritesWhatItLoggedFirst)
{
    enum TDeath
    {
        eFatal,
        eSanitizer,
        eFault,
        eAbort
    };
    std::vector<TDeath> deaths = {eFatal, eFault, eAbort};
#ifdef QV_TEST_ASAN
    deaths.push_back(eSanitizer);
#endif
    constexpr int kRecords = 2000;
    for (const TDeath death : deaths)
    {
        const char* const names[] = {"a fatal error", "a sanitizer's report", "a fault", "an abort"};
        SCOPED_TRACE(names[death]);
        char errPath[] = "/tmp/qvlogdeathXXXXXX";
        const int errFile = mkstemp(errPath);
        ASSERT_GE(errFile, 0);
        int log[2], dying[2];
        ASSERT_EQ(pipe2(log, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(dying, O_CLOEXEC), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            dup2(errFile, STDERR_FILENO);
            close(log[0]);
            close(dying[0]);
            fcntl(log[1], F_SETFL, O_NONBLOCK);
            TLogFileTarget::TQueueLimits limits;
            limits.patienceMs = hangbound::kMilliseconds;
            limits.boundMs = hangbound::kMilliseconds;
            TLog::SetTarget(new TLogFileTarget(fdopen(log[1], "a"), limits));
            TLog::SetLevel(eLogEverything);
            for (int n = 0; n < kRecords; ++n)
                QLOG_MESSAGE("record %d %s", n, wxString(60, '.'));
            if (write(dying[1], "x", 1) != 1)
                _exit(3);
            if (death == eFatal)
                QLOG_FATAL("the end of record %d", kRecords);
            if (death == eFault)
            {
                // A write to a page that takes none.
                void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (page == MAP_FAILED)
                    _exit(5);
                *static_cast<volatile char*>(page) = 1;
            }
            if (death == eAbort)
                std::abort();
            char* volatile bytes = new char[8];
            delete[] bytes;
            bytes[0] = 1;
            _exit(4);
        }
        close(log[1]);
        close(dying[1]);
        close(errFile);
        // The bound on a hang only ends a test whose process does not die.
        pollfd said{dying[0], POLLIN, 0};
        EXPECT_EQ(poll(&said, 1, hangbound::kMilliseconds), 1) << "the process never got to its end";
        // The sanitizer's report is written whole before the process dies
        // (its symbols looked up meanwhile): the log is read after it.
        const auto deadline = hangbound::Deadline();
        while (death == eSanitizer && ReadAll(errPath).find("SUMMARY: AddressSanitizer") == std::string::npos &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string read = ReadPipeToEnd(log[0]);
        int status = 0;
        if (waitpid(child, &status, WNOHANG) != child)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        close(log[0]);
        close(dying[0]);
        const std::string err = ReadAll(errPath);
        unlink(errPath);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) >= 3) << WEXITSTATUS(status) << err;
        std::istringstream lines(read);
        int next = 0;
        std::string last;
        for (std::string line; std::getline(lines, line);)
        {
            int n = -1;
            if (std::sscanf(AfterStamp(line).c_str(), "record %d", &n) == 1)
            {
                EXPECT_EQ(n, next++) << line;
            }
            last = line;
        }
        EXPECT_EQ(next, kRecords) << "records lost at the death";
        if (death == eFatal)
        {
            EXPECT_EQ(AfterStamp(last), "Fatal error: the end of record 2000");
            EXPECT_NE(err.find("Fatal error: the end of record 2000"), std::string::npos) << err;
        }
        else if (death == eSanitizer)
            EXPECT_NE(err.find("AddressSanitizer: heap-use-after-free"), std::string::npos) << err;
        else if (death == eAbort)
        {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status << err;
        }
        else
        {
#ifdef QV_TEST_ASAN
            // The sanitizer takes the fault, reports it and ends the process
            // its own way.
            EXPECT_NE(err.find("AddressSanitizer: SEGV"), std::string::npos) << err;
#else
            // Ended by the fault's own signal.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status << err;
#endif
        }
    }
}

// A process forked from the logging one has none of its threads, the
// log's writer neither: a wait there for what the log still holds (its
// crash handler's, at a fault of the message box's child) ends at once.
// The target's patience is twice the bound on a hang, so that only a wait
// for a writer that is not there could reach that bound.
TEST(LogQueueDeathTest, AWaitInAProcessForkedFromTheLoggingOneEndsAtOnce)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    FILE* file = fdopen(ends[1], "a");
    ASSERT_NE(file, nullptr);
    TLogFileTarget::TQueueLimits limits;
    limits.patienceMs = 2 * hangbound::kMilliseconds;
    limits.boundMs = 2 * hangbound::kMilliseconds;
    {
        TLogFileTarget target(file, limits);
        // More than the pipe holds: records stay queued, as nobody reads.
        // Given to the target itself: made the active one, it would be
        // flushed as it is put back.
        for (int n = 0; n < 3000; ++n)
            target.LogRecord(wxLOG_Message, wxString::Format("record %d %s", n, wxString(60, '.')),
                             wxLogRecordInfo(__FILE__, __LINE__, __func__, "qv"));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(target.WaitUntilWritten() ? 3 : 0);
        const int status = AwaitChild(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        // Without a reader the writer's lines fail at once, and the stop
        // ends.
        close(ends[0]);
    }
    fclose(file);
}

namespace
{
// The descriptors the child below gets from its parent: the write ends of
// its log's pipe and of the pipe on which it says it is ready, and the
// read end of the pipe on which its parent says that the signal was sent.
constexpr int kChildLogFd = 50;
constexpr int kChildReadyFd = 51;
constexpr int kChildSentFd = 52;
constexpr int kSignalledRecords = 3000;
// Records that the pipe holds, all written before the signal comes.
constexpr int kWrittenRecords = 10;
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The thread of this process named "log writer" (the queued target's
// writer names its thread so); 0 when there is none.
long LogWriterThread()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0;
    long found = 0;
    while (dirent* task = readdir(tasks))
    {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "log writer")
            found = std::atol(task->d_name);
    }
    closedir(tasks);
    return found;
}

// True while a fault's signal sent to this process waits for a thread to
// take it.
bool FaultPendingOnTheProcess()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
    {
        if (line.compare(0, 7, "ShdPnd:") != 0)
            continue;
        const unsigned long long pending = std::strtoull(line.c_str() + 7, nullptr, 16);
        for (const int fault : kFaultSignals)
            if (pending & (1ULL << (fault - 1)))
                return true;
        return false;
    }
    return false;
}

// Whether the thread `thread` of this process has ended (a main thread
// that called pthread_exit stays a zombie while the others run).
bool ThreadEnded(pid_t thread)
{
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "State:") == 0)
            return line.find_first_of("ZX", 6) != std::string::npos;
    return true;
}

// Waits until the bound on a hang has passed, then ends the process: the
// signal ends it sooner.
[[noreturn]] void AwaitTheSignal(std::chrono::steady_clock::time_point deadline)
{
    while (Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    _exit(5);
}
} // namespace

// The child of the test below, in a process of its own: logs more records
// into a pipe that nobody reads than the pipe holds, says on a second pipe
// which thread writes its log, and waits for the signal that ends it. Its
// main thread, as the test asks (QV_LOG_SIGNAL_CHILD): runs; holds the
// faults' signals blocked until one that was sent to the process was taken
// (only the log's writer can take it then); blocks them for good; or ends
// (as by pthread_exit) with a thread that blocks them living on, which says
// which thread writes the log once the main thread has ended. Asked to
// (QV_LOG_SIGNAL_WRITTEN), it logs only what the pipe holds and waits until
// that is written: nothing is queued when the signal comes.
TEST(LogQueueSignalChild, LogsIntoAFullPipeUntilASignalEndsIt)
{
    const char* role = std::getenv("QV_LOG_SIGNAL_CHILD");
    if (!role)
        GTEST_SKIP() << "run by LogQueueDeathTest.AFaultSignalSentFromOutsideEndsTheProcessWithEveryRecordWritten";
    const std::string mainDoes = role;
    sigset_t faults;
    sigemptyset(&faults);
    for (const int fault : kFaultSignals)
        sigaddset(&faults, fault);
    if (mainDoes != "run")
        pthread_sigmask(SIG_BLOCK, &faults, nullptr);
    TLogFileTarget::TQueueLimits limits;
    limits.patienceMs = hangbound::kMilliseconds;
    limits.boundMs = hangbound::kMilliseconds;
    auto* target = new TLogFileTarget(fdopen(kChildLogFd, "a"), limits);
    TLog::SetTarget(target);
    TLog::SetLevel(eLogEverything);
    const bool written = std::getenv("QV_LOG_SIGNAL_WRITTEN") != nullptr;
    for (int n = 0; n < (written ? kWrittenRecords : kSignalledRecords); ++n)
        QLOG_MESSAGE("record %d %s", n, wxString(60, '.'));
    if (written && !target->WaitUntilWritten())
        _exit(6);
    const std::string writer = std::to_string(LogWriterThread()) + "\n";
    // The signal ends the process; the bounds only end a child it never
    // reaches.
    const auto deadline = hangbound::Deadline();
    if (mainDoes == "exit")
    {
        // The thread inherits the blocked faults.
        const pid_t mainThread = getpid();
        std::thread([writer, mainThread, deadline] {
            while (!ThreadEnded(mainThread) && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (write(kChildReadyFd, writer.data(), writer.size()) != static_cast<ssize_t>(writer.size()))
                _exit(3);
            AwaitTheSignal(deadline);
        }).detach();
        // The main thread ends as pthread_exit ends it, a zombie while the
        // process lives on, but without unwinding the test program's
        // frames: their destructors would flush and stop the log.
        syscall(SYS_exit, 0);
    }
    if (write(kChildReadyFd, writer.data(), writer.size()) != static_cast<ssize_t>(writer.size()))
        _exit(3);
    if (mainDoes == "hold")
    {
        pollfd sent{kChildSentFd, POLLIN, 0};
        if (poll(&sent, 1, hangbound::kMilliseconds) != 1)
            _exit(4);
        while (FaultPendingOnTheProcess() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
    }
    AwaitTheSignal(deadline);
}

// A fault's signal sent to the process from outside (a watchdog's or a
// user's kill -SEGV, kill -ABRT) ends it by that signal, and the log keeps
// every record, whichever thread takes the signal: also the log's own
// writing thread, which then must not wait for itself. The signal is aimed
// at the writing thread (tgkill), or sent to the process (kill), which the
// kernel gives to the main thread, or to the writer when the other threads
// hold it blocked. No thread but the writer may be able to take it: a main
// thread that blocks the faults' signals for good, or that has ended (as
// pthread_exit ends it) while a thread that blocks them lives on, must not
// keep the process from ending. The process (this test program run again,
// with the address sanitizer's handlers of faults off so that the log's
// own handler takes them) logs more than its pipe holds; the pipe is read
// only once the signal was sent, so the records still queued reach it only
// if the dying process lets its writer write them.
TEST(LogQueueDeathTest, AFaultSignalSentFromOutsideEndsTheProcessWithEveryRecordWritten)
{
    enum TAim
    {
        eWriter, // tgkill to the log's writing thread
        eProcess // kill
    };
    // What the child's main thread does meanwhile (QV_LOG_SIGNAL_CHILD).
    enum TMain
    {
        eRuns,   // takes the faults' signals
        eHolds,  // blocks them until the one sent was taken
        eBlocks, // blocks them for good
        eExits   // ends; a thread that blocks them lives on
    };
    struct TCase
    {
        int signal;
        TAim aim;
        TMain main;
        // Every record was written before the signal: nothing is queued.
        bool written = false;
    };
    const TCase cases[] = {
        {SIGSEGV, eWriter, eRuns},         {SIGABRT, eWriter, eRuns},   {SIGBUS, eWriter, eRuns},
        {SIGSEGV, eProcess, eRuns},        {SIGABRT, eProcess, eRuns},  {SIGSEGV, eProcess, eHolds},
        {SIGABRT, eProcess, eHolds},       {SIGSEGV, eWriter, eBlocks}, {SIGABRT, eProcess, eBlocks},
        {SIGSEGV, eProcess, eExits},       {SIGABRT, eWriter, eExits},  {SIGSEGV, eWriter, eBlocks, true},
        {SIGABRT, eProcess, eExits, true},
    };
    std::vector<std::string> environment;
    std::string asan = "ASAN_OPTIONS=";
    for (char** e = environ; *e; ++e)
    {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
            asan = *e;
        else if (std::strncmp(*e, "GTEST_", 6) != 0 && std::strncmp(*e, "QV_LOG_SIGNAL_", 14) != 0)
            environment.emplace_back(*e);
    }
    asan += std::string(asan.size() > 13 ? ":" : "") + "handle_segv=0:handle_sigbus=0:handle_abort=0:detect_leaks=0";
    environment.push_back(asan);
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=LogQueueSignalChild.*";
    char* const argv[] = {exe.data(), filter.data(), nullptr};

    for (const TCase& test : cases)
    {
        const char* const aims[] = {"to the log's writer", "to the process"};
        const char* const mains[] = {"run", "hold", "block", "exit"};
        SCOPED_TRACE(std::string(strsignal(test.signal)) + " " + aims[test.aim] + ", the main thread: " +
                     mains[test.main] + (test.written ? ", every record written before" : ""));
        std::vector<std::string> childEnvironment = environment;
        childEnvironment.push_back(std::string("QV_LOG_SIGNAL_CHILD=") + mains[test.main]);
        if (test.written)
            childEnvironment.push_back("QV_LOG_SIGNAL_WRITTEN=1");
        const int records = test.written ? kWrittenRecords : kSignalledRecords;
        std::vector<char*> envp;
        for (std::string& e : childEnvironment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char outPath[] = "/tmp/qvlogsignalXXXXXX";
        const int outFile = mkstemp(outPath);
        ASSERT_GE(outFile, 0);
        int log[2], ready[2], sent[2];
        ASSERT_EQ(pipe2(log, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(sent, O_CLOEXEC), 0);
        ASSERT_EQ(fcntl(log[1], F_SETFL, O_NONBLOCK), 0);
        // The records are several times what the pipe holds, or much less.
        if (test.written)
            EXPECT_GT(fcntl(log[0], F_GETPIPE_SZ), kWrittenRecords * 200);
        else
            EXPECT_LT(fcntl(log[0], F_GETPIPE_SZ) * 3, kSignalledRecords * 80);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&files, outFile, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&files, outFile, STDERR_FILENO);
        posix_spawn_file_actions_adddup2(&files, log[1], kChildLogFd);
        posix_spawn_file_actions_adddup2(&files, ready[1], kChildReadyFd);
        posix_spawn_file_actions_adddup2(&files, sent[0], kChildSentFd);
        pid_t child = -1;
        const int spawned = posix_spawn(&child, exe.c_str(), &files, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&files);
        // The read end of the pipe of the word "sent" stays open here too:
        // the word never meets a pipe without a reader.
        for (const int fd : {outFile, log[1], ready[1]})
            close(fd);
        ASSERT_EQ(spawned, 0);

        // The child says which thread writes its log once it logged every
        // record.
        std::string said;
        for (char c = 0; c != '\n';)
        {
            pollfd in{ready[0], POLLIN, 0};
            if (poll(&in, 1, hangbound::kMilliseconds) != 1 || read(ready[0], &c, 1) != 1)
                break;
            said += c;
        }
        const long writer = std::atol(said.c_str());
        EXPECT_GT(writer, 0) << "no thread of the child's log found: \"" << said << "\"";
        if (writer > 0)
        {
            if (test.aim == eWriter)
                EXPECT_EQ(syscall(SYS_tgkill, child, writer, test.signal), 0);
            else
                EXPECT_EQ(kill(child, test.signal), 0);
            EXPECT_EQ(write(sent[1], "x", 1), 1);
        }
        const std::string read = ReadPipeToEnd(log[0]);
        // The pipe's end came with the child's end, or the bound on a hang
        // passed: the child's end is waited for up to that bound as well.
        const int status = AwaitChild(child);
        for (const int fd : {log[0], ready[0], sent[0], sent[1]})
            close(fd);
        const std::string out = ReadAll(outPath);
        unlink(outPath);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == test.signal)
            << "status " << status << ", the child's output:\n"
            << out;
        std::istringstream lines(read);
        int next = 0;
        for (std::string line; std::getline(lines, line);)
        {
            int n = -1;
            ASSERT_EQ(std::sscanf(AfterStamp(line).c_str(), "record %d", &n), 1) << line;
            ASSERT_EQ(n, next++) << line;
        }
        EXPECT_EQ(next, records) << "records lost at the signal";
    }
}
