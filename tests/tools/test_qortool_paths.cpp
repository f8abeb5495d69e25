// qortool on paths it cannot use: every command says in one line on
// standard error what is wrong with the path (with the system's reason where
// there is one), and mentions the key only for a container that no key
// reads. The library's progress lines are shown on request only.
#include "qortool.h"
#include "qortool_test_support.h"

#include "baselib/composedfileManager.h"
#include "baselib/file_test_support.h"
#include "qstables/gamefill.h"
#include "support/hangBound.h"
#include "support/hangGuard.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

using namespace filetest;
using namespace qortooltest;

namespace
{

// The user the tests of an unreadable file run as when they run as root
// (who reads every file whatever its permissions).
constexpr uid_t kNobody = 65534;

class QorToolPathTest : public ::testing::Test
{
protected:
    void SetUp() override { TQuorvellanGame::ResetForTests(); }
    void TearDown() override
    {
        TComposedFileManager::ResetForTests();
        TQuorvellanGame::ResetForTests();
    }

    // Every command on the path `path`, by a name of the form the table
    // uses: "dump#" and "convert#" name entry 0 of a container at `path`.
    std::vector<std::pair<std::string, std::vector<std::string>>> Commands(const std::string& path) const
    {
        return {
            {"list", {"list", path}},
            {"cat", {"cat", path, "0"}},
            {"dump", {"dump", path}},
            {"dump#", {"dump", path + "#0"}},
            {"convert", {"convert", path, dir.Path("out.qpb")}},
            {"convert#", {"convert", path + "#0", dir.Path("out.qpb")}},
            {"pack", {"pack", dir.Path("out.qor"), path}},
        };
    }

    TempDir dir;
};

std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

} // namespace

TEST_F(QorToolPathTest, APathThatCannotBeUsedIsSaidInOneLine)
{
    WriteFile(dir.Path("notes.txt"), {'j', 'u', 's', 't', ' ', 'n', 'o', 't', 'e', 's'});
    ASSERT_EQ(mkdir(dir.Path("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(RunTool({"pack", "--key", "MYKEY", dir.Path("locked.qor"), dir.Path("notes.txt")}).code, 0);
    WriteFile(dir.Path("cut.qor"), {'Q', 'O', 'R', '3', 0, 0});

    const std::string noKey = " cannot be read as a container with the main-container key or the savegame "
                              "password (give its key with --key)";
    struct Case
    {
        const char* name;
        std::string path;
        // The line of every command that `others` does not name.
        std::string line;
        // Commands with another line; an empty one: the command succeeds.
        std::map<std::string, std::string> others;
    };
    const std::string missing = dir.Path("missing.qor");
    const std::string underFile = dir.Path("notes.txt/game.qor");
    const std::string folder = dir.Path("folder");
    const std::string fifo = dir.Path("fifo");
    const std::string text = dir.Path("notes.txt");
    const std::string locked = dir.Path("locked.qor");
    const std::string cut = dir.Path("cut.qor");
    const std::string notAProject = " cannot be loaded as a game project: Failed to read buffer of project file. "
                                    "File is corrupt. Error: expected < Position: just notes?";
    const std::string aContainer = " is a container, not a game project: name one of its entries, ";
    const Case cases[] = {
        {"a missing file", missing, Quoted(missing) + " cannot be read: No such file or directory", {}},
        // Reading a file that the user may not read is covered by
        // AFileTheUserMayNotReadIsSaidInOneLine; a path that leads through a
        // file fails the same way, for another reason.
        {"a path through a file", underFile, Quoted(underFile) + " cannot be read: Not a directory", {}},
        {"a folder", folder, Quoted(folder) + " cannot be read: Is a directory", {}},
        {"a FIFO", fifo, Quoted(fifo) + " cannot be read: Is a FIFO (named pipe), not a regular file", {}},
        {"a device", "/dev/null", "'/dev/null' cannot be read: Is a character device, not a regular file", {}},
        {"a text file",
         text,
         Quoted(text) + " is not a container file",
         {{"dump", Quoted(text) + notAProject}, {"convert", Quoted(text) + notAProject}, {"pack", ""}}},
        {"a container of another key",
         locked,
         Quoted(locked) + noKey,
         {{"dump", Quoted(locked) + aContainer + Quoted(locked + "#INDEX")},
          {"convert", Quoted(locked) + aContainer + Quoted(locked + "#INDEX")},
          {"pack", ""}}},
        {"a container cut short",
         cut,
         Quoted(cut) + " is a damaged container: its index does not fit the file",
         {{"dump", Quoted(cut) + aContainer + Quoted(cut + "#INDEX")},
          {"convert", Quoted(cut) + aContainer + Quoted(cut + "#INDEX")},
          {"pack", ""}}},
    };
    // The tool opens nothing in a way that waits (a FIFO that no one
    // writes): should it, the command fails at its bound, named, and is let
    // go, instead of holding the test until the test runner's own timeout.
    const auto release = hangguard::FifoRelease(fifo);
    hangguard::THangGuard guard("the commands", release);
    for (const Case& c : cases)
    {
        for (const auto& [command, args] : Commands(c.path))
        {
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            const auto other = c.others.find(command);
            const std::string line = other == c.others.end() ? c.line : other->second;
            guard.Step(std::string("qortool ") + command + " on " + c.name, release);
            const Result result = RunTool(args);
            if (line.empty())
            {
                EXPECT_EQ(result.code, 0) << result.err;
                continue;
            }
            EXPECT_EQ(result.code, 1);
            EXPECT_EQ(result.err, "qortool: " + line + "\n");
            if (command != "pack")
            {
                EXPECT_EQ(result.out, "");
            }
            EXPECT_FALSE(wxFileExists(wxString::FromUTF8(dir.Path("out.qpb"))));
        }
        std::error_code ignored;
        std::filesystem::remove(dir.Path("out.qor"), ignored);
    }
    // A container of another key opens with its key, and is then no
    // project either.
    const Result keyed = RunTool({"dump", locked + "#0", "--key", "MYKEY"});
    EXPECT_EQ(keyed.code, 1);
    EXPECT_EQ(keyed.err, "qortool: " + Quoted(locked + "#0") + notAProject + "\n");
}

// As root the tool runs as the user nobody, in a process of its own: the
// superuser reads every file whatever its permissions.
TEST_F(QorToolPathTest, AFileTheUserMayNotReadIsSaidInOneLine)
{
    ASSERT_EQ(chmod(dir.Root().c_str(), 0755), 0);
    const std::string secret = dir.Path("secret.qor");
    WriteFile(secret, {'Q', 'O', 'R', '3'});
    ASSERT_EQ(chmod(secret.c_str(), 0), 0);
    const auto commands = Commands(secret);

    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(channel[0]);
        std::string report;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            report = "cannot drop root: " + std::string(std::strerror(errno));
        else if (access(secret.c_str(), R_OK) == 0)
            report = "the file is readable";
        else
        {
            // One line per command: its exit code and its standard error.
            for (const auto& command : commands)
            {
                const Result result = RunTool(command.second);
                report += std::to_string(result.code) + " " + result.err;
            }
        }
        const char* at = report.data();
        size_t left = report.size();
        while (left > 0)
        {
            const ssize_t written = write(channel[1], at, left);
            if (written <= 0)
                break;
            at += written;
            left -= static_cast<size_t>(written);
        }
        _exit(0);
    }
    close(channel[1]);
    // The child ends on its own at once; the bound on a hang only keeps a
    // fault from hanging the test.
    std::string report;
    bool ended = false;
    for (;;)
    {
        pollfd ready = {channel[0], POLLIN, 0};
        if (poll(&ready, 1, hangbound::kMilliseconds) <= 0)
            break;
        char block[4096];
        const ssize_t got = read(channel[0], block, sizeof block);
        if (got <= 0)
        {
            ended = got == 0;
            break;
        }
        report.append(block, static_cast<size_t>(got));
    }
    close(channel[0]);
    if (!ended)
        kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(ended) << "the tool did not end";
    if (report.rfind("cannot drop root", 0) == 0 || report == "the file is readable")
        GTEST_SKIP() << report;

    std::string expected;
    for (size_t i = 0; i < commands.size(); ++i)
        expected += "1 qortool: " + Quoted(secret) + " cannot be read: Permission denied\n";
    EXPECT_EQ(report, expected);
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(dir.Path("out.qor"))));
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(dir.Path("out.qpb"))));
}

// A load's progress lines ("... finished. Needed time: ...") are shown with
// --verbose only, as the tool's lines without time stamps; the dump itself
// is the same either way.
TEST_F(QorToolPathTest, ProgressLinesOnlyWithVerbose)
{
    {
        TQuorvellanGame game;
        ASSERT_TRUE(gamefill::MakeProject(game, 1));
        // No random values: each load would draw them anew, from a seed
        // of the second the load runs in.
        gamefill::StableUnderLoad(game);
        const std::string text = game.SaveDataGameToString().utf8_string();
        WriteFile(dir.Path("game.qpf"), Bytes(text.begin(), text.end()));
    }
    TQuorvellanGame::ResetForTests();
    const Result quiet = RunTool({"dump", dir.Path("game.qpf")});
    ASSERT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");

    TQuorvellanGame::ResetForTests();
    const Result verbose = RunTool({"--verbose", "dump", dir.Path("game.qpf")});
    ASSERT_EQ(verbose.code, 0) << verbose.err;
    // The same dump (the GameId aside, which each run draws anew).
    EXPECT_EQ(WithoutGameId(verbose.out), WithoutGameId(quiet.out));
    for (const char* step : {"Serialization", "SetupParents", "SortLinks"})
    {
        const std::string line = std::string("\nqortool: ") + step + " finished. Needed time: ";
        EXPECT_NE(("\n" + verbose.err).find(line), std::string::npos) << step << " in:\n" << verbose.err;
    }
    // Every line is the tool's.
    std::istringstream lines(verbose.err);
    std::string line;
    while (std::getline(lines, line))
    {
        EXPECT_EQ(line.rfind("qortool: ", 0), 0u) << line;
    }

    const Result help = RunTool({"--help"});
    EXPECT_NE(help.out.find("\n  --verbose "), std::string::npos) << help.out;
}
