// A log file's target that writes through a thread of its own (queued): the
// records of every thread reach a slow file whole and in order, a file that
// takes nothing loses what passes the queue's bound and says how many where
// they went missing once it takes lines again, a stop on such a file ends
// and counts what it could not write, and a process that dies of a fatal
// error or a sanitizer's report writes what it logged first.
#include "baselib/log.h"
#include "support/hangBound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
        std::string read;
        for (;;)
        {
            pollfd in{log[0], POLLIN, 0};
            char bytes[4096];
            const ssize_t got =
                poll(&in, 1, hangbound::kMilliseconds) == 1 ? ::read(log[0], bytes, sizeof bytes) : -1;
            if (got <= 0)
                break;
            read.append(bytes, static_cast<size_t>(got));
        }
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
