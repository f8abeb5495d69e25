// How a game's Lua code reads script files and C modules: dofile, loadfile,
// require's searchers and package.loadlib refuse a file that is no regular
// file at once, naming it and what it is, and otherwise load as Lua does.
#include "luaTestSupport.h"

#include "baselib/file_test_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace luatest;

namespace
{
// A FIFO whose every reader is answered at once with a chunk and the end of
// the file: a loader that opened it instead of refusing it reads that chunk
// rather than waiting for good, and the test fails instead of hanging.
class TAnsweredFifo
{
public:
    explicit TAnsweredFifo(const std::string& path) : m_path(path)
    {
        m_made = mkfifo(path.c_str(), 0600) == 0;
        if (m_made)
            m_thread = std::thread([this] { Answer(); });
    }
    ~TAnsweredFifo()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    TAnsweredFifo(const TAnsweredFifo&) = delete;
    TAnsweredFifo& operator=(const TAnsweredFifo&) = delete;

    bool Made() const { return m_made; }
    // How often a reader opened the FIFO.
    int Opened() const { return m_opened; }

private:
    void Answer()
    {
        static const char kChunk[] = "error('the FIFO was read')\n";
        while (!m_stop)
        {
            // Opening for writing without waiting succeeds only while a
            // reader has it open.
            const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
            {
                ++m_opened;
                const ssize_t written = write(fd, kChunk, sizeof kChunk - 1);
                (void)written;
                close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opened{0};
    std::thread m_thread;
};

void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The file of the C library that holds `symbol` (a library of the system
// the test process has loaded).
std::string LibraryOf(const void* symbol)
{
    Dl_info info{};
    return dladdr(symbol, &info) != 0 && info.dli_fname ? info.dli_fname : "";
}

class LuaFiles : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        // Modules are looked for in the test's folder only.
        ASSERT_EQ(RunChunk("package.path = '" + dir.Root() + "/?.lua;" + dir.Root() + "/?/init.lua' package.cpath = '" +
                           dir.Root() + "/?.so'"),
                  "");
    }

    filetest::TempDir dir{"qvluafiles"};
};
} // namespace

// A FIFO (or a link to one), a socket, a folder or a device in place of a
// script or a C module is refused at once by every way Lua code loads a
// file, with an error that names the file and what it is. (Lua's own
// loaders opened a FIFO and waited on it for good.)
TEST_F(LuaFiles, AFileThatIsNoRegularFileIsRefusedAtOnce)
{
    const std::string fifoWhy = "Is a FIFO (named pipe), not a regular file";
    struct TKind
    {
        const char* name;
        std::function<bool(const std::string&)> make;
        std::string why;
    };
    std::vector<std::unique_ptr<TAnsweredFifo>> fifos;
    const auto makeFifo = [&fifos](const std::string& path) {
        fifos.push_back(std::make_unique<TAnsweredFifo>(path));
        return fifos.back()->Made();
    };
    const TKind kinds[] = {
        {"a FIFO", makeFifo, fifoWhy},
        {"a link to a FIFO",
         [&](const std::string& path) {
             return makeFifo(path + ".fifo") && symlink((path + ".fifo").c_str(), path.c_str()) == 0;
         },
         fifoWhy},
        {"a socket", filetest::MakeSocketFile, "Is a socket, not a regular file"},
        {"a folder", [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }, "Is a directory"},
        {"a link to a device", [](const std::string& path) { return symlink("/dev/null", path.c_str()) == 0; },
         "Is a character device, not a regular file"},
    };
    for (const TKind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        std::filesystem::remove_all(dir.Path("mod.lua"));
        std::filesystem::remove_all(dir.Path("mod.so"));
        ASSERT_TRUE(kind.make(dir.Path("mod.lua")));
        ASSERT_TRUE(kind.make(dir.Path("mod.so")));
        const std::string lua = dir.Path("mod.lua");
        const std::string so = dir.Path("mod.so");
        // dofile and loadfile name the file as given.
        EXPECT_EQ(Eval("dofile('" + lua + "')"), "error: cannot open " + lua + ": " + kind.why);
        EXPECT_EQ(Eval("loadfile('" + lua + "')"), "nil, 'cannot open " + lua + ": " + kind.why + "'");
        // require's Lua searcher, its C searcher (no Lua file of the name)
        // and its searcher of a C module's root name.
        EXPECT_EQ(Eval("require('mod')"), "error: error loading module 'mod' from file '" + lua +
                                              "':\n\tcannot open " + lua + ": " + kind.why);
        ASSERT_EQ(RunChunk("package.path = ''"), "");
        EXPECT_EQ(Eval("require('mod')"), "error: error loading module 'mod' from file '" + so +
                                              "':\n\tcannot open " + so + ": " + kind.why);
        EXPECT_EQ(Eval("require('mod.part')"), "error: error loading module 'mod.part' from file '" + so +
                                                   "':\n\tcannot open " + so + ": " + kind.why);
        EXPECT_EQ(Eval("package.loadlib('" + so + "', 'luaopen_mod')"),
                  "nil, 'cannot open " + so + ": " + kind.why + "', 'open'");
        ASSERT_EQ(RunChunk("package.path = '" + dir.Root() + "/?.lua'"), "");
        // Nothing opened a FIFO (its answering ends before the next kind
        // takes its place).
        for (const auto& fifo : fifos)
            EXPECT_EQ(fifo->Opened(), 0);
        fifos.clear();
    }
}

// A regular file loads as Lua loads it: its results, its chunk named by the
// path given, a first line of "#" skipped with its line kept, a precompiled
// chunk (also after such a line), loadfile's nil and message for a syntax
// error; a path written in another case than the file's finds the file.
TEST_F(LuaFiles, ARegularFileLoadsAsLuaLoadsIt)
{
    const std::string script = dir.Path("scripts/extra.lua");
    WriteText(script, "#!/usr/bin/lua\nloaded = (loaded or 0) + 1\nreturn ..., 'two'\n");
    EXPECT_EQ(Eval("dofile('" + script + "')"), "nil, 'two'");
    EXPECT_EQ(Eval("loaded"), "1");
    EXPECT_EQ(Eval("loadfile('" + script + "')('x')"), "'x', 'two'");

    const std::string failing = dir.Path("failing.lua");
    WriteText(failing, "# a comment line\n\nerror('on line 3')\n");
    EXPECT_EQ(Eval("dofile('" + failing + "')"), "error: " + failing + ":3: on line 3");
    const std::string broken = dir.Path("broken.lua");
    WriteText(broken, "x = = 1\n");
    EXPECT_EQ(Eval("loadfile('" + broken + "')"), "nil, '" + broken + ":1: unexpected symbol near '=''");
    const std::string missing = dir.Path("missing.lua");
    EXPECT_EQ(Eval("loadfile('" + missing + "')"), "nil, 'cannot open " + missing + ": No such file or directory'");

    // A precompiled chunk, alone and after a "#" line.
    ASSERT_EQ(RunChunk("local f = io.open('" + dir.Path("compiled.luac") +
                       "', 'wb') f:write(string.dump(function(a) return a * 2 end)) f:close()"
                       "f = io.open('" + dir.Path("compiled2.luac") +
                       "', 'wb') f:write('#!/usr/bin/lua\\n' .. string.dump(function() return 'two' end)) f:close()"),
              "");
    EXPECT_EQ(Eval("loadfile('" + dir.Path("compiled.luac") + "')(21)"), "42");
    EXPECT_EQ(Eval("dofile('" + dir.Path("compiled2.luac") + "')"), "'two'");

    // Authored on a file system that ignores case.
    EXPECT_EQ(Eval("dofile('" + dir.Path("Scripts/Extra.LUA") + "')"), "nil, 'two'");
    EXPECT_EQ(Eval("loaded"), "3");
}

// require finds a module along package.path, hands it its name, keeps what
// it returns, and lists every file it tried when there is none; a module's
// name in another case than its file's finds the file; a C module is loaded
// by Lua's own loader from the file found.
TEST_F(LuaFiles, RequireSearchesAsLuaSearches)
{
    WriteText(dir.Path("scripts/extra.lua"), "local name = ... return {name = name}\n");
    WriteText(dir.Path("pack/init.lua"), "return 'the package'\n");
    EXPECT_EQ(Eval("require('scripts.extra').name"), "'scripts.extra'");
    EXPECT_EQ(Eval("require('scripts.extra') == package.loaded['scripts.extra']"), "true");
    EXPECT_EQ(Eval("require('pack')"), "'the package'");
    EXPECT_EQ(Eval("require('Scripts.Extra').name"), "'Scripts.Extra'");

    const std::string root = dir.Root();
    EXPECT_EQ(EvalMessage("require('nothing.here')"), "error: module 'nothing.here' not found:"
                                               "\n\tno field package.preload['nothing.here']"
                                               "\n\tno file '" + root + "/nothing/here.lua'"
                                               "\n\tno file '" + root + "/nothing/here/init.lua'"
                                               "\n\tno file '" + root + "/nothing/here.so'"
                                               "\n\tno file '" + root + "/nothing.so'");

    // A library of the system, linked under a module's name: it opens, and
    // a module it has no open function for is said so.
    const std::string math = LibraryOf(reinterpret_cast<const void*>(static_cast<double (*)(double)>(std::cos)));
    ASSERT_FALSE(math.empty());
    ASSERT_EQ(symlink(math.c_str(), dir.Path("m.so").c_str()), 0);
    const std::string m = dir.Path("m.so");
    EXPECT_EQ(Eval("type(package.loadlib('" + m + "', 'cos'))"), "'function'");
    EXPECT_EQ(Eval("select(3, package.loadlib('" + m + "', 'luaopen_nothing'))"), "'init'");
    const std::string failure = Eval("require('m.sub')");
    EXPECT_NE(failure.find("\n\tno module 'm.sub' in file '" + m + "'"), std::string::npos) << failure;
    // A file that is no library: the system loader's reason, for the file found.
    WriteText(dir.Path("text.so"), "not a library");
    const std::string text = Eval("require('Text')");
    EXPECT_EQ(text.rfind("error: error loading module 'Text' from file '" + dir.Path("Text.so") + "':\n\t", 0), 0u)
        << text;
    EXPECT_NE(text.find(dir.Path("text.so")), std::string::npos) << text;
}

// dofile and loadfile without a name read standard input only when it is a
// regular file; a device or a pipe there is refused at once. (Lua read
// it, and a terminal there would have been waited on.)
TEST_F(LuaFiles, StandardInputIsReadOnlyWhenItIsARegularFile)
{
    const std::string script = dir.Path("input.lua");
    WriteText(script, "return 'from standard input'\n");
    struct TCase
    {
        const char* name;
        std::function<int()> open; // the descriptor to read as standard input
        std::string why;          // empty: the script is read
    };
    const TCase cases[] = {
        {"a regular file", [&] { return open(script.c_str(), O_RDONLY | O_CLOEXEC); }, ""},
        {"a device", [] { return open("/dev/null", O_RDONLY | O_CLOEXEC); },
         "Is a character device, not a regular file"},
        // A pipe with a chunk in it and its writer gone: were it read, the
        // chunk would run.
        {"a pipe",
         [] {
             int ends[2];
             if (pipe2(ends, O_CLOEXEC) != 0)
                 return -1;
             static const char kChunk[] = "return 'from the pipe'";
             const ssize_t written = write(ends[1], kChunk, sizeof kChunk - 1);
             (void)written;
             close(ends[1]);
             return ends[0];
         },
         "Is a FIFO (named pipe), not a regular file"},
    };
    // Standard input is the process's: it is put back after each case, and
    // on any way out of the test (an assertion that fails too).
    struct TStandardInputBack
    {
        const int saved = dup(STDIN_FILENO);
        TStandardInputBack() = default;
        TStandardInputBack(const TStandardInputBack&) = delete;
        TStandardInputBack& operator=(const TStandardInputBack&) = delete;
        ~TStandardInputBack()
        {
            if (saved < 0)
                return;
            dup2(saved, STDIN_FILENO);
            close(saved);
        }
    } back;
    ASSERT_GE(back.saved, 0);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int fd = c.open();
        ASSERT_GE(fd, 0);
        const int moved = dup2(fd, STDIN_FILENO);
        close(fd);
        ASSERT_EQ(moved, STDIN_FILENO);
        const std::string message = "cannot open stdin: " + c.why;
        EXPECT_EQ(Eval("dofile()"), c.why.empty() ? "'from standard input'" : "error: " + message);
        EXPECT_EQ(Eval("loadfile()"), c.why.empty() ? "function" : "nil, '" + message + "'");
        EXPECT_EQ(dup2(back.saved, STDIN_FILENO), STDIN_FILENO);
    }
}
