// The player's three log files in turn, each closed once, and a log file
// that cannot be opened.
#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/playerLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Opening a log truncates it: only a file that is a log is opened. Any
// other file keeps every byte, the log stays where it was, and standard
// error says why.
TEST_F(PlayerLog, AFileThatIsNotALogIsLeftAsItIs)
{
    const std::string game = dir.Path("game.qor");
    const std::string text = "QOR3 the container's bytes\n";
    filetest::WriteFile(game, filetest::Bytes(text.begin(), text.end()));
    const std::string notes = dir.Path("notes.txt");
    filetest::WriteFile(notes, {'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'});
    const std::string earlier = dir.Path("earlier.log");
    const std::string earlierText = "12:34:56: a line of an earlier run\n";
    filetest::WriteFile(earlier, filetest::Bytes(earlierText.begin(), earlierText.end()));
    filetest::WriteFile(dir.Path("empty.log"), {});
    filetest::WriteFile(dir.Path("fifo.log"), {});
    ASSERT_EQ(unlink(dir.Path("fifo.log").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.Path("fifo.log").c_str(), 0600), 0);

    struct TCase
    {
        const char* name;
        std::string path;
        bool isLog;
    };
    const TCase cases[] = {
        {"a file not there yet", dir.Path("new/x.log"), true},
        {"an empty file", dir.Path("empty.log"), true},
        {"a log of an earlier run", earlier, true},
        {"a device", "/dev/null", true},
        {"the game container", game, false},
        {"a text of the user's", notes, false},
        {"a pipe", dir.Path("fifo.log"), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TPlayerLog::IsLogFile(wxString::FromUTF8(c.path)), c.isLog) << c.name;

    TPlayerLog log;
    log.OpenStartLog(".");
    EXPECT_FALSE(log.SwitchTo(wxString::FromUTF8(notes)));
    EXPECT_FALSE(log.SwitchTo("game.qor"));
    // The game file is never the log, whatever it holds.
    filetest::WriteFile(dir.Path("empty.qor"), {});
    EXPECT_FALSE(log.SwitchTo("empty.qor", {wxString::FromUTF8(dir.Path("./empty.qor"))}));
    QLOG_MESSAGE("still in the start log");
    EXPECT_EQ(log.GetPath(), wxString::FromUTF8(dir.Path("messages.log")));
    ASSERT_TRUE(log.SwitchTo(wxString::FromUTF8(earlier)));
    QLOG_MESSAGE("in the earlier log's place");
    log.Close();

    EXPECT_EQ(filetest::ReadFile(game), filetest::Bytes(text.begin(), text.end()));
    EXPECT_EQ(filetest::ReadFile(notes), (filetest::Bytes{'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'}));
    EXPECT_TRUE(filetest::ReadFile(dir.Path("empty.qor")).empty());
    const std::vector<std::string> start = Lines(dir.Path("messages.log"));
    ASSERT_EQ(start.size(), 4u);
    EXPECT_NE(start[0].find("Warning: The log file '" + notes + "' is not a log of the player and is left as it is"),
              std::string::npos)
        << start[0];
    EXPECT_NE(start[2].find("Warning: The log file '" + dir.Path("empty.qor") + "' is the game file"),
              std::string::npos)
        << start[2];
    const std::vector<std::string> replaced = Lines(earlier);
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_TRUE(EndsWith(replaced[0], ": in the earlier log's place"));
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
