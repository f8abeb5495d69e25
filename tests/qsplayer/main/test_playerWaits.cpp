// What the player never waits on, end to end: a FIFO (or a link to one, or
// a socket) where the game file, a picture, a sound, the intro movie, a
// font picture or a file that a game script loads should be is refused at
// once with a message naming it and what it is, and a quit signal sent at
// that moment ends the player with exit code 0; a quit while the player is
// held up in the open of a file (a file system that does not answer) ends
// it with 0 all the same; a standard output or a log on a pipe whose reader
// has gone ends nothing; a log on a pipe whose reader stops reading holds
// no frame up; and a program a game script starts has the broken pipe's
// signal at its default all the same.
#include "playerRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace playertest;

const std::string kHeldSettings = "# my settings\nMusicVolume = 40\n";
const std::string kHeldSettingsWritten =
    kHeldSettings + "SoundVolume = 100\nSpeechVolume = 100\nMovieVolume = 100\nGlobalVolume = 100\n";

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Waits until `path` exists (or the run ended, or the bound on a hang
// passed).
bool WaitForPath(TPlayerRun& run, const std::string& path)
{
    const auto deadline = hangbound::Deadline();
    while (!std::filesystem::exists(path))
    {
        if (std::chrono::steady_clock::now() >= deadline || run.Wait(0) != -1)
            return std::filesystem::exists(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A FIFO, a link to a FIFO, or a socket at `path`.
enum class TSpecial
{
    Fifo,
    LinkToFifo,
    Socket
};

bool MakeSpecial(const std::string& path, TSpecial kind)
{
    std::filesystem::remove(path);
    if (kind == TSpecial::Fifo)
        return mkfifo(path.c_str(), 0600) == 0;
    if (kind == TSpecial::LinkToFifo)
        return mkfifo((path + ".fifo").c_str(), 0600) == 0 && symlink((path + ".fifo").c_str(), path.c_str()) == 0;
    return filetest::MakeSocketFile(path);
}

const char* const kFifoWhy = "Is a FIFO (named pipe), not a regular file";
} // namespace

// A game file that is a FIFO (or a link to one, or a socket) is refused at
// once: exit code 255 and one line on standard error that names it and
// what it is, and the log. (It used to wait for ever for a writer.)
TEST(PlayerWaits, AGameFileThatIsNoRegularFileIsRefusedAtOnce)
{
    struct TCase
    {
        const char* name;
        TSpecial kind;
        const char* why;
    };
    const TCase cases[] = {{"a FIFO", TSpecial::Fifo, kFifoWhy},
                           {"a link to a FIFO", TSpecial::LinkToFifo, kFifoWhy},
                           {"a socket", TSpecial::Socket, "Is a socket, not a regular file"}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvwaits");
        const std::string game = dir.Path("game.qor");
        ASSERT_TRUE(MakeSpecial(game, c.kind));
        TPlayerRun run(dir, {"-w", "--no-dialogs", game}, {"QV_TEST_FRAMES=3"});
        ASSERT_TRUE(run.Started());
        // The bound on a hang only ends a player that waits on the file.
        EXPECT_EQ(run.Wait(), 255) << "-1: still waiting\n" << run.Stderr();
        const std::string line = "The game file '" + game + "' cannot be opened: " + c.why + ".";
        EXPECT_NE(run.Stderr().find("Init failed, could not load game. " + line + " For more info view " +
                                    std::filesystem::canonical(dir.Root()).string() + "/messages.log.\n"),
                  std::string::npos)
            << run.Stderr();
        EXPECT_NE(ReadText(dir.Path("messages.log")).find("Error: " + line), std::string::npos);
    }
}

// A FIFO (or a link to one) where the game has a picture, a sound, its
// intro movie or a font picture is refused with an error naming it and
// what it is, and the game plays on; a quit signal sent as soon as the
// refusal is logged (where the player used to wait for ever) ends the
// player with exit code 0 and the volumes written back.
TEST(PlayerWaits, AFifoInTheGameIsRefusedAndAQuitThenEndsThePlayer)
{
    struct TCase
    {
        const char* file; // in the unpacked demo's folder
        TSpecial kind;
    };
    const TCase cases[] = {{"pictures/loading.png", TSpecial::Fifo},
                           {"sounds/room.wav", TSpecial::LinkToFifo},
                           {"videos/intro.mkv", TSpecial::Fifo},
                           {"pictures/font-action.png", TSpecial::LinkToFifo}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        TempDir dir("qvwaits");
        const std::string game = CopyUnpackedDemo(dir);
        ASSERT_FALSE(game.empty());
        ASSERT_TRUE(MakeSpecial(dir.Path(std::string("game/") + c.file), c.kind));
        WriteText(SettingsFile(dir), kHeldSettings);
        // The game would play on for long: only the quit ends it.
        TPlayerRun run(dir, {"-w", "--no-dialogs", game}, {"QV_TEST_FRAMES=1000000"});
        ASSERT_TRUE(run.Started());
        const std::string refused =
            std::string("Error: The file '") + c.file + "' is not read: " + kFifoWhy + ".\n";
        ASSERT_TRUE(run.WaitForText(UserLog(dir), refused))
            << "the player never refused the file\n"
            << run.Stderr() << ReadText(UserLog(dir));
        run.Signal(SIGTERM);
        EXPECT_EQ(run.Wait(), 0) << "-1: ended by the signal or still running\n" << run.Stderr();
        EXPECT_EQ(ReadText(SettingsFile(dir)), kHeldSettingsWritten);
        EXPECT_EQ(SanitizerReport(run.Stderr()), "");
    }
}

// A FIFO (or a link to one) in place of a file that the game's script
// loads (dofile, require of a Lua file or of a C module) is refused at
// once with an error in the log that names it and what it is, and the game
// plays on; a quit signal then ends the player at once with exit code 0.
// (Lua's own loaders waited on it for good: the game froze, and the quit
// ended it only at its deadline.)
TEST(PlayerWaits, AFifoThatAGameScriptLoadsIsRefusedAndTheGamePlaysOn)
{
    struct TCase
    {
        const char* call;     // the start action's script, as the project holds it
        const char* file;     // in the unpacked demo's folder
        TSpecial kind;
        const char* refused;  // the script's error, up to its first line end
        const char* fileName; // as the error names it
    };
    const TCase cases[] = {
        {"dofile(&quot;scripts/extra.lua&quot;)", "scripts/extra.lua", TSpecial::Fifo, "cannot open scripts/extra.lua:",
         "scripts/extra.lua"},
        {"require(&quot;scripts.extra&quot;)", "scripts/extra.lua", TSpecial::LinkToFifo,
         "error loading module 'scripts.extra' from file './scripts/extra.lua':", "./scripts/extra.lua"},
        {"require(&quot;native&quot;)", "native.so", TSpecial::Fifo,
         "error loading module 'native' from file './native.so':", "./native.so"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.call);
        TempDir dir("qvwaits");
        const std::string game = CopyUnpackedDemo(dir);
        ASSERT_FALSE(game.empty());
        std::string project = ReadText(game);
        ASSERT_TRUE(ReplaceIn(project, "print(&quot;Lantern Demo: the start action ran.&quot;)", c.call));
        WriteText(game, project);
        std::filesystem::create_directories(dir.Path("game/scripts"));
        ASSERT_TRUE(MakeSpecial(dir.Path(std::string("game/") + c.file), c.kind));
        WriteText(dir.Path("input.txt"), "30 snapshot later\n");
        // The game would play on for long: only the quit ends it. Lua's
        // search paths are its own, whatever the test runs with.
        TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", game},
                       {"QV_TEST_FRAMES=1000000", "QV_TEST_INPUT=input.txt", "QV_TEST_SNAPSHOT=" + dir.Path("shots"),
                        "LUA_PATH", "LUA_CPATH"});
        ASSERT_TRUE(run.Started());
        // Frame 30 comes, long after the start action ran. The log's own
        // thread writes the error's lines, maybe later still.
        ASSERT_TRUE(run.WaitForText(dir.Path("stdout.txt"), "later.png\n"))
            << "the game did not play on\n"
            << run.Stderr() << ReadText(UserLog(dir));
        EXPECT_TRUE(run.WaitForText(UserLog(dir), std::string("Error: Failed to run string in Lua: ") + c.refused))
            << ReadText(UserLog(dir));
        EXPECT_TRUE(run.WaitForText(UserLog(dir), std::string("cannot open ") + c.fileName + ": " + kFifoWhy))
            << ReadText(UserLog(dir));
        run.Signal(SIGTERM);
        EXPECT_EQ(run.Wait(), 0) << "-1: ended by the signal or still running\n" << run.Stderr();
        EXPECT_EQ(run.Stderr().find("The player did not end within 30 s of the quit signal"), std::string::npos)
            << run.Stderr();
        EXPECT_EQ(SanitizerReport(run.Stderr()), "");
    }
}

// A quit signal while the player is held up in the open of a file of its
// game (a file system that does not answer; here a library loaded into the
// player holds the open of the loading screen's picture for good) ends the
// player with exit code 0 all the same, once its grace has passed, with a
// line on standard error that says so.
TEST(PlayerWaits, AQuitEndsThePlayerWhateverItWaitsOn)
{
    for (const int signal : {SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir("qvwaits");
        const std::string game = CopyUnpackedDemo(dir);
        ASSERT_FALSE(game.empty());
        TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", game},
                       {"QV_TEST_FRAMES=50", std::string("LD_PRELOAD=") + QV_HOLD_OPEN_LIB,
                        "HOLDOPEN_PATH=pictures/loading.png", "HOLDOPEN_HELD=" + dir.Path("held")});
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(WaitForPath(run, dir.Path("held"))) << "the player never opened its loading picture\n"
                                                            << run.Stderr();
        run.Signal(signal);
        // The grace is 30 s; the bound on a hang only ends a player held
        // for good.
        EXPECT_EQ(run.Wait(), 0) << "-1: ended by the signal or still held\n" << run.Stderr();
        EXPECT_NE(run.Stderr().find("The player did not end within 30 s of the quit signal and was ended where it "
                                    "stood.\n"),
                  std::string::npos)
            << run.Stderr();
    }
}

// A standard output (or a log on standard output) piped into a reader that
// stops after the first line ("player ... | head -n 1") ends nothing: the
// player plays on to its end, exit code 0, and writes the volumes back. A
// log that cannot be written any more is said once on standard error.
TEST(PlayerWaits, AReaderOfTheOutputThatStopsEndsNothing)
{
    struct TCase
    {
        const char* name;
        std::vector<std::string> args;
        std::string said; // once on standard error; empty: nothing
    };
    const TCase cases[] = {
        {"the snapshots' lines", {}, ""},
        {"the log on standard output",
         {"-lf", "/dev/stdout"},
         "The log file '/dev/stdout' cannot be written (Broken pipe); its records are lost.\n"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvwaits");
        WriteText(SettingsFile(dir), kHeldSettings);
        // Standard output is a pipe: the run's output file is a FIFO, whose
        // reading end is open here before the player opens it for writing.
        ASSERT_EQ(mkfifo(dir.Path("stdout.txt").c_str(), 0600), 0);
        const int reader = open(dir.Path("stdout.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        std::vector<std::string> args = {"-w", "-nv", "--no-dialogs"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(QV_DEMO_GAME);
        TPlayerRun run(dir, args, {"QV_TEST_FRAMES=20", "QV_TEST_SNAPSHOT=" + dir.Path("shots")});
        ASSERT_TRUE(run.Started());
        // The first line, as "head -n 1" reads it; then the reader goes.
        std::string first;
        const auto deadline = hangbound::Deadline();
        while (first.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline &&
               run.Wait(0) == -1)
        {
            pollfd wait{reader, POLLIN, 0};
            char byte = 0;
            if (poll(&wait, 1, 100) == 1 && read(reader, &byte, 1) == 1)
                first += byte;
        }
        close(reader);
        EXPECT_NE(first.find('\n'), std::string::npos) << "no line came\n" << run.Stderr();
        EXPECT_EQ(run.Wait(), 0) << "-1: ended by the broken pipe's signal or still running\n" << run.Stderr();
        EXPECT_EQ(ReadText(SettingsFile(dir)), kHeldSettingsWritten);
        if (!c.said.empty())
        {
            EXPECT_EQ(CountOf(run.Stderr(), c.said), 1u) << run.Stderr();
        }
        EXPECT_EQ(SanitizerReport(run.Stderr()), "");
    }
}

// A log on a pipe whose reader holds it open but stops reading (a pager
// nobody pages, a stopped "tee") holds no frame up: once the pipe is full,
// the player draws its frames on, each scripted load of a bookmark that
// does not exist logging an error record for the pipe and printing its
// line on standard output, the frames' count here. A quit signal then ends
// it at once (not through the quit signal's 30 s deadline) with exit code
// 0, the volumes written back, and standard error says that the log's
// last records are lost. The reader reads the log until the game plays;
// then what it leaves unread fills the pipe (the test writes it full).
TEST(PlayerWaits, ALogOnAPipeWhoseReaderStopsReadingHoldsNoFrameUp)
{
    TempDir dir("qvwaits");
    WriteText(SettingsFile(dir), kHeldSettings);
    const std::string fifo = dir.Path("log.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string input;
    for (int frame = 5; frame <= 50000; frame += 5)
        input += std::to_string(frame) + " load 97\n";
    WriteText(dir.Path("input.txt"), input);
    TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", "-lf", fifo, QV_DEMO_GAME}, {"QV_TEST_INPUT=input.txt"});
    ASSERT_TRUE(run.Started());
    const std::string loaded = "load 97: failed\n";
    // The bound on a hang only ends a run that stopped drawing.
    const auto waitForLoads = [&](size_t count, bool reading, std::string& into) {
        const auto deadline = hangbound::Deadline();
        while (CountOf(run.Stdout(), loaded) < count && std::chrono::steady_clock::now() < deadline &&
               run.Wait(0) == -1)
        {
            char bytes[4096];
            ssize_t got = 0;
            while (reading && (got = read(reader, bytes, sizeof bytes)) > 0)
                into.append(bytes, static_cast<size_t>(got));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return CountOf(run.Stdout(), loaded);
    };
    std::string log;
    ASSERT_GE(waitForLoads(2, true, log), 2u) << "the game never played\n" << run.Stderr();
    // The log's own thread writes a load's record, maybe after the load's
    // line on standard output: the reader reads on until the log holds it.
    const auto readLogUntil = [&](const std::string& text) {
        const auto deadline = hangbound::Deadline();
        for (;;)
        {
            const bool ended = run.Wait(0) != -1;
            char bytes[4096];
            ssize_t got = 0;
            while ((got = read(reader, bytes, sizeof bytes)) > 0)
                log.append(bytes, static_cast<size_t>(got));
            if (log.find(text) != std::string::npos)
                return true;
            if (ended || std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    EXPECT_TRUE(readLogUntil(": Engine Version: 3.7.1")) << log;
    EXPECT_TRUE(readLogUntil(": Error: The load of the savegame slot 97 failed: the file ")) << log;

    // The reader stops reading; the pipe fills up.
    const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const std::string unread = std::string(1023, '#') + "\n";
    size_t filled = 0;
    while (write(filler, unread.data(), unread.size()) == static_cast<ssize_t>(unread.size()))
        filled += unread.size();
    EXPECT_EQ(errno, EAGAIN);
    close(filler);
    EXPECT_GT(filled, 0u);
    const size_t atFull = CountOf(run.Stdout(), loaded);
    std::string none;
    EXPECT_GE(waitForLoads(atFull + 20, false, none), atFull + 20) << "the frames stopped with the pipe full\n"
                                                                   << run.Stderr();

    run.Signal(SIGTERM);
    // The quit's own bound is far shorter; the bound on a hang ends a player
    // held.
    EXPECT_EQ(run.Wait(), 0) << "-1: ended by the signal or still running\n" << run.Stderr();
    const std::string err = run.Stderr();
    EXPECT_EQ(err.find("The player did not end within 30 s of the quit signal"), std::string::npos) << err;
    const std::string lost = "The log file '" + fifo + "' took nothing at the end; ";
    EXPECT_EQ(CountOf(err, lost), 1u) << err;
    long count = 0;
    char rest[64] = {};
    if (err.find(lost) != std::string::npos)
        std::sscanf(err.c_str() + err.find(lost) + lost.size(), "%ld %63[^\n]", &count, rest);
    EXPECT_GT(count, 0) << err;
    EXPECT_STREQ(rest, "of its records are lost.") << err;
    EXPECT_EQ(ReadText(SettingsFile(dir)), kHeldSettingsWritten);
    EXPECT_EQ(SanitizerReport(err), "");
    close(reader);
}

// The broken pipe's signal ends nothing of the player's own, but a program
// that a game script starts (os.execute) has it at its default, as a
// program started from a shell has: an ignored signal would stay ignored
// across the exec (a program in a pipeline whose reader stops would meet
// write errors instead of ending quietly).
TEST(PlayerWaits, AProgramAGameScriptStartsHasTheBrokenPipesSignalAtItsDefault)
{
    TempDir dir("qvwaits");
    const std::string game = CopyUnpackedDemo(dir);
    ASSERT_FALSE(game.empty());
    // The start action's line is replaced by a command whose program
    // writes down its own signal dispositions.
    std::string project = ReadText(game);
    const std::string status = dir.Path("status.txt");
    ASSERT_TRUE(ReplaceIn(project, "print(&quot;Lantern Demo: the start action ran.&quot;)",
                          "os.execute(&quot;cat /proc/self/status &gt; &apos;" + status + "&apos;&quot;)"));
    WriteText(game, project);
    // The game would play on for long: the quit ends it once the command ran.
    TPlayerRun run(dir, {"-w", "-nv", "--no-dialogs", game}, {"QV_TEST_FRAMES=1000000"});
    ASSERT_TRUE(run.Started());
    // The line after the ignored signals' one: that one is written whole.
    ASSERT_TRUE(run.WaitForText(status, "\nSigCgt:")) << "the command never ran\n"
                                                           << run.Stderr() << ReadText(UserLog(dir));
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 0) << run.Stderr();
    const std::string text = ReadText(status);
    const size_t at = text.find("\nSigIgn:\t");
    ASSERT_NE(at, std::string::npos) << text;
    const unsigned long long ignored = std::stoull(text.substr(at + 9, 16), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << text;
}
