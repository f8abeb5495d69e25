// The player's three log files in turn, each closed once, a log file that
// cannot be opened, and the log written whole before the player's end
// where it stands.
#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/playerLog.h"
#include "support/hangBound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using filetest::TempDir;
namespace fs = std::filesystem;

// Runs the test in a working directory of its own at full log level.
class PlayerLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldDirectory = fs::current_path();
        fs::current_path(dir.Root());
        m_oldLevel = TLog::GetLevel();
        TLog::SetLevel(eLogEverything);
    }
    void TearDown() override
    {
        TLog::SetLevel(m_oldLevel);
        fs::current_path(m_oldDirectory);
    }

    TempDir dir{"qvlog"};

private:
    fs::path m_oldDirectory;
    int m_oldLevel = 0;
};

std::vector<std::string> Lines(const std::string& path)
{
    const filetest::Bytes bytes = filetest::ReadFile(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// True while a descriptor of this process refers to `path`.
bool IsOpen(const std::string& path)
{
    const fs::path wanted = fs::canonical(path);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
    {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target == wanted)
            return true;
    }
    return false;
}
}

TEST_F(PlayerLog, ThreeFilesInTurnEachClosedOnce)
{
    const std::string start = dir.Path("messages.log");
    const std::string given = dir.Path("lf/deeper/given.log");
    const std::string user = dir.Path("state/Foo.log");
    {
        TPlayerLog log;
        log.OpenStartLog(".");
        EXPECT_EQ(log.GetPath(), wxString::FromUTF8(start));
        QLOG_MESSAGE("first");
        EXPECT_TRUE(IsOpen(start));

        // Relative, in folders that do not exist yet.
        ASSERT_TRUE(log.SwitchTo("lf/deeper/given.log"));
        EXPECT_EQ(g_logfile.GetFullPath(), wxString::FromUTF8(given));
        QLOG_WARNING("second");
        EXPECT_FALSE(IsOpen(start));
        EXPECT_TRUE(IsOpen(given));

        ASSERT_TRUE(log.SwitchTo(wxString::FromUTF8(user)));
        QLOG_ERROR("third");
        EXPECT_FALSE(IsOpen(given));
        EXPECT_TRUE(IsOpen(user));
        log.Close();
        EXPECT_FALSE(IsOpen(user));
        EXPECT_TRUE(log.GetPath().empty());
    }  // the destructor closes nothing twice

    const auto one = [](const std::string& path, const std::string& end) {
        const std::vector<std::string> lines = Lines(path);
        ASSERT_EQ(lines.size(), 1u) << path;
        EXPECT_TRUE(EndsWith(lines[0], end)) << lines[0];
    };
    one(start, ": first");
    one(given, ": Warning: second");
    one(user, ": Error: third");
}

TEST_F(PlayerLog, UnopenableFileKeepsTheLogWhereItWas)
{
    filetest::WriteFile(dir.Path("blocker"), {'x'});
    TPlayerLog log;
    log.OpenStartLog(wxString::FromUTF8(dir.Root()));
    g_logfile.Clear();
    EXPECT_FALSE(log.SwitchTo(wxString::FromUTF8(dir.Path("blocker/x.log"))));
    EXPECT_FALSE(log.SwitchTo(wxString::FromUTF8(dir.Root())));  // a folder
    QLOG_MESSAGE("still here");
    EXPECT_EQ(log.GetPath(), wxString::FromUTF8(dir.Path("messages.log")));
    EXPECT_FALSE(g_logfile.IsOk());
    log.Close();

    const std::vector<std::string> lines = Lines(dir.Path("messages.log"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("Warning: Cannot open the log file '" + dir.Path("blocker/x.log") + "'"),
              std::string::npos);
    EXPECT_TRUE(EndsWith(lines[2], ": still here"));
}

TEST_F(PlayerLog, StartLogFallsBackToStandardError)
{
    filetest::WriteFile(dir.Path("blocker"), {'x'});
    TPlayerLog log;
    log.OpenStartLog(wxString::FromUTF8(dir.Path("blocker")));
    EXPECT_TRUE(log.GetPath().empty());
    QLOG_MESSAGE("to standard error");
    ASSERT_TRUE(log.SwitchTo(wxString::FromUTF8(dir.Path("later.log"))));
    log.Close();
    EXPECT_NE(fcntl(STDERR_FILENO, F_GETFD), -1);  // standard error is never closed
    EXPECT_EQ(Lines(dir.Path("later.log")).size(), 0u);
}

// Opening a log empties it: only a file that is a log is taken. Any other
// file keeps every byte, the log stays where it was, and standard error
// (and the log) says why. A pipe is taken when someone reads it, and
// refused at once when nobody does.
TEST_F(PlayerLog, AFileThatIsNotALogIsLeftAsItIs)
{
    const auto bytes = [](const std::string& text) { return filetest::Bytes(text.begin(), text.end()); };
    filetest::WriteFile(dir.Path("game.qor"), bytes("QOR3 the container's bytes\n"));
    filetest::WriteFile(dir.Path("notes.txt"), bytes("my notes\n"));
    filetest::WriteFile(dir.Path("earlier.log"), bytes("12:34:56: a line of an earlier run\n"));
    filetest::WriteFile(dir.Path("empty.log"), {});
    filetest::WriteFile(dir.Path("empty.qor"), {});
    // A game file that happens to start like a log is still the game file.
    filetest::WriteFile(dir.Path("stamped.qor"), bytes("01:02:03: not a log\n"));
    filetest::WriteFile(dir.Path("secret.txt"), bytes("12:34:56: unreadable\n"));
    ASSERT_EQ(chmod(dir.Path("secret.txt").c_str(), 0200), 0);
    // root reads any file: there the unreadable one is judged by its bytes.
    const bool unreadable = access(dir.Path("secret.txt").c_str(), R_OK) != 0;
    ASSERT_EQ(mkfifo(dir.Path("read.fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.Path("unread.fifo").c_str(), 0600), 0);
    const int reader = open(dir.Path("read.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    struct TCase
    {
        const char* name;
        std::string path;
        std::vector<wxString> notLogs;
        const char* refused; // what the start log says; empty: taken
    };
    const std::vector<TCase> cases = {
        {"a file not there yet", dir.Path("new/x.log"), {}, ""},
        {"an empty file", dir.Path("empty.log"), {}, ""},
        {"a log of an earlier run", dir.Path("earlier.log"), {}, ""},
        {"a character device", "/dev/null", {}, ""},
        {"a pipe someone reads", dir.Path("read.fifo"), {}, ""},
        {"a pipe nobody reads", dir.Path("unread.fifo"), {}, "Warning: Cannot open the log file"},
        {"the game container", dir.Path("game.qor"), {}, "is not a log of the player and is left as it is"},
        {"a text of the user's", dir.Path("notes.txt"), {}, "is not a log of the player and is left as it is"},
        {"the game file, empty", "empty.qor", {wxString::FromUTF8(dir.Path("./empty.qor"))}, "is the game file"},
        {"the game file, stamped", "stamped.qor", {wxString::FromUTF8(dir.Path("stamped.qor"))},
         "is the game file"},
        {"a file that cannot be read", dir.Path("secret.txt"), {}, unreadable ? "is not a log of the player" : ""},
    };
    // The bytes of a regular file (a pipe is not read: that would wait).
    const auto contents = [](const std::string& path) {
        struct stat info;
        return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? filetest::ReadFile(path)
                                                                         : filetest::Bytes();
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const filetest::Bytes before = contents(c.path);
        TPlayerLog log;
        log.OpenStartLog(".");
        const bool taken = log.SwitchTo(wxString::FromUTF8(c.path), c.notLogs);
        EXPECT_EQ(taken, c.refused[0] == 0);
        QLOG_MESSAGE("the line of %s", c.name);
        log.Close();
        const std::vector<std::string> start = Lines(dir.Path("messages.log"));
        if (!taken)
        {
            EXPECT_EQ(contents(c.path), before) << "changed";
            ASSERT_FALSE(start.empty());
            EXPECT_NE(start[0].find(c.refused), std::string::npos) << start[0];
            EXPECT_TRUE(EndsWith(start.back(), std::string(": the line of ") + c.name)) << start.back();
            continue;
        }
        EXPECT_TRUE(start.empty());
        std::vector<std::string> written;
        if (c.path == dir.Path("read.fifo"))
        {
            char got[512] = {};
            const ssize_t n = read(reader, got, sizeof got - 1);
            std::istringstream in(std::string(got, n > 0 ? n : 0));
            for (std::string line; std::getline(in, line);)
                written.push_back(line);
        }
        else if (c.path != "/dev/null")
            written = Lines(c.path);
        if (c.path != "/dev/null")
        {
            ASSERT_EQ(written.size(), 1u) << "the file was not emptied first";
            EXPECT_TRUE(EndsWith(written[0], std::string(": the line of ") + c.name)) << written[0];
        }
    }
    close(reader);
}

// A "messages.log" in the start folder that is no log is left as it is: the
// log goes to standard error until it moves on.
TEST_F(PlayerLog, StartLogLeavesAFileThatIsNotALog)
{
    filetest::WriteFile(dir.Path("messages.log"), {'m', 'i', 'n', 'e', '\n'});
    TPlayerLog log;
    log.OpenStartLog(".");
    EXPECT_TRUE(log.GetPath().empty());
    QLOG_MESSAGE("to standard error");
    log.Close();
    EXPECT_EQ(filetest::ReadFile(dir.Path("messages.log")), (filetest::Bytes{'m', 'i', 'n', 'e', '\n'}));
}

// The log of the command line is the log from the start and the only file
// opened: a "messages.log" of an earlier run keeps every byte. One in a
// folder that does not exist makes no folder: the start log is used and
// says so (as standard error does).
TEST_F(PlayerLog, NamedStartLogTouchesNoOtherFile)
{
    const filetest::Bytes earlier = {'1', '0', ':', '0', '0', ':', '0', '0', ':', ' ', 'e', '\n'};
    filetest::WriteFile(dir.Path("messages.log"), earlier);
    {
        TPlayerLog log;
        g_logfile.Clear();
        const wxString given = "given.log";
        EXPECT_TRUE(log.OpenStartLog(".", &given));
        EXPECT_EQ(log.GetPath(), wxString::FromUTF8(dir.Path("given.log")));
        EXPECT_EQ(g_logfile.GetFullPath(), wxString::FromUTF8(dir.Path("given.log")));
        QLOG_MESSAGE("named");
        log.Close();
    }
    EXPECT_EQ(filetest::ReadFile(dir.Path("messages.log")), earlier);
    ASSERT_EQ(Lines(dir.Path("given.log")).size(), 1u);
    {
        TPlayerLog log;
        const wxString missing = "missing/deeper/x.log";
        EXPECT_FALSE(log.OpenStartLog(".", &missing));
        EXPECT_EQ(log.GetPath(), wxString::FromUTF8(dir.Path("messages.log")));
        QLOG_MESSAGE("default");
        log.Close();
    }
    EXPECT_FALSE(fs::exists(dir.Path("missing")));
    const std::vector<std::string> lines = Lines(dir.Path("messages.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Warning: Cannot open the log file '" + dir.Path("missing/deeper/x.log") +
                            "'; the default log is used ("),
              std::string::npos)
        << lines[0];
    EXPECT_TRUE(EndsWith(lines[1], ": default"));
    {
        // "-lf" with an empty value names the folder itself: refused.
        TPlayerLog log;
        const wxString empty;
        EXPECT_FALSE(log.OpenStartLog(".", &empty));
        EXPECT_EQ(log.GetPath(), wxString::FromUTF8(dir.Path("messages.log")));
    }
}

// The error records are counted whichever file they go to; the first one's
// text is kept.
TEST_F(PlayerLog, ErrorRecordsAreCountedAcrossItsFiles)
{
    TPlayerLog log;
    log.OpenStartLog(".");
    EXPECT_EQ(log.GetErrors().count, 0);
    QLOG_ERROR("the first");
    QLOG_WARNING("not an error");
    ASSERT_TRUE(log.SwitchTo("later.log"));
    QLOG_ERROR("the second");
    const TPlayerLog::TErrors errors = log.GetErrors();
    EXPECT_EQ(errors.count, 2);
    EXPECT_EQ(errors.first, "the first");
    log.Close();
}

namespace
{
// Where the exit handler of the child below writes its mark.
int s_exitMarkFd = -1;
constexpr char kExitMark[] = "the exit began\n";

// The first exit handler of the child below (registered after its log was
// opened): marks in the log's pipe where the exit began and ends the process
// there. What would follow (the test program's static destructors, a
// sanitizer's leak check) is not the log's business.
void MarkTheExit()
{
    const ssize_t written = write(s_exitMarkFd, kExitMark, sizeof kExitMark - 1);
    _exit(written == static_cast<ssize_t>(sizeof kExitMark - 1) ? 3 : 4);
}
} // namespace

// A process that ends through CloseAndExit (the player's end where it
// stands: std::exit, which destroys no log of a function under way, and a
// static one only after every exit handler registered later) has written
// its whole log before the exit begins. The log is a FIFO whose buffer the
// records fill while nobody reads it, so that most of them are still
// queued when the process is told to end; the reader reads from then on.
// The exit's first handler writes a mark into the same FIFO: every record,
// the last one included, comes before it.
TEST_F(PlayerLog, CloseAndExitWritesTheWholeLogBeforeTheExit)
{
    constexpr int kRecords = 2000; // about 200 KB: more than a pipe holds
    const std::string fifo = dir.Path("log.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Open for reading first: the log opens a FIFO only when it has a reader.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    int ending[2];
    ASSERT_EQ(pipe2(ending, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(reader);
        close(ending[0]);
        // The bounds of the wait for the FIFO only guard against a hang.
        TLogFileTarget::TQueueLimits limits;
        limits.patienceMs = hangbound::kMilliseconds;
        limits.boundMs = hangbound::kMilliseconds;
        TPlayerLog log(limits);
        const wxString named = wxString::FromUTF8(fifo);
        if (!log.OpenStartLog(".", &named))
            _exit(5);
        s_exitMarkFd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (s_exitMarkFd < 0 || std::atexit(MarkTheExit) != 0)
            _exit(6);
        for (int n = 0; n < kRecords; ++n)
            QLOG_MESSAGE("record %d %s", n, wxString(80, '.'));
        if (write(ending[1], "x", 1) != 1)
            _exit(7);
        log.CloseAndExit(8);
    }
    close(ending[1]);
    pollfd told{ending[0], POLLIN, 0};
    EXPECT_EQ(poll(&told, 1, hangbound::kMilliseconds), 1) << "the child never got to its end";
    close(ending[0]);
    std::string read;
    for (;;)
    {
        pollfd in{reader, POLLIN, 0};
        char bytes[4096];
        const ssize_t got = poll(&in, 1, hangbound::kMilliseconds) == 1 ? ::read(reader, bytes, sizeof bytes) : -1;
        if (got <= 0)
            break;
        read.append(bytes, static_cast<size_t>(got));
    }
    close(reader);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3) << "4: the mark not written; 5, 6, 7: the child not set up";
    const size_t mark = read.find(kExitMark);
    ASSERT_NE(mark, std::string::npos) << "no exit";
    EXPECT_EQ(mark + sizeof kExitMark - 1, read.size()) << "the exit is not the end";
    std::istringstream lines(read.substr(0, mark));
    int records = 0;
    for (std::string line; std::getline(lines, line);)
    {
        const std::string expected = ": record " + std::to_string(records) + " ";
        EXPECT_NE(line.find(expected), std::string::npos) << line;
        ++records;
    }
    EXPECT_EQ(records, kRecords) << "records before the exit";
}
