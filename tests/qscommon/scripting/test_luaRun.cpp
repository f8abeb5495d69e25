// Running Lua code, event handlers, hook functions and print.
#include "luaTestSupport.h"

#include "baselib/clock.h"
#include "baselib/file_test_support.h"
#include "support/hangGuard.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>

using namespace luatest;

namespace
{
// Lua chunks, event handlers, hooks, print and script files are run here, and what each returns,
// logs and writes to standard output is compared with exact expectations. The fixture defines
// small Lua functions once as globals, and the tests then reach them by name through the engine
// calls. A native function has no access to the fixture, so the test clock is shared through this
// pointer: it is set before a chunk can call `advance` and cleared at the end. Log captures and
// stdout captures are opened around the call under test, so that only its own output is compared.
TTestClock* s_clock = nullptr;

// advance(ms): lets the test clock run while a chunk runs.
int Advance(lua_State* L)
{
    // A missing or non-numeric argument raises a Lua error here, before the clock moves. Fractions
    // of a millisecond are dropped by the cast.
    s_clock->Advance(static_cast<int64_t>(luaL_checknumber(L, 1)));
    // The number of Lua results: `advance` returns nothing to the script.
    return 0;
}

// One expected or captured log record. Equality covers level and text, so a right message at the
// wrong level still fails.
struct TLogLine
{
    int level;
    std::string text;
    bool operator==(const TLogLine& other) const { return level == other.level && text == other.text; }
};

// Lets a failed comparison print the lines readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const TLogLine& line)
{
    return out << line.level << ": " << line.text;
}

// Copies the captured records in their order, so comparing with an expected list checks number and
// order as well as content.
std::vector<TLogLine> Lines(const TLogCapture& log)
{
    std::vector<TLogLine> lines;
    for (const TLogCapture::Record& record : log.Records())
        lines.push_back({record.level, record.message.utf8_string()});
    return lines;
}

class LuaRun : public LuaTest
{
protected:
    // The base class runs first, because registering a function and running the chunk need the
    // open state.
    void SetUp() override
    {
        LuaTest::SetUp();
        s_clock = &clock;
        lua_register(L, "advance", LuaNative<Advance>);
        ASSERT_EQ(RunChunk("function onObject(o) seen = tostring(o) end\n"
                      "function onMouse(m, p) seen = m .. ':' .. p.x .. ',' .. p.y end\n"
                      "function nilHook() return nil end\n"
                      "function trueHook(o) return o:getName() == 'Kitchen' end\n"
                      "function numberHook(p) return 42 end\n"
                      "function textHook(p) return 'Use ' .. p.x .. ' \xc3\xa4' end\n"
                      "function tableHook() return {} end\n"
                      "function failingHook() error('boom') end\n"),
                  "");
        // Creates the records behind `kitchen`, which the object handler and the boolean hook
        // receive.
        MakeScenes();
    }
    void TearDown() override
    {
        s_clock = nullptr;
        LuaTest::TearDown();
    }
};

// Each row performs one action and states everything it may leave behind: a result text, the
// complete log and the complete standard output. An empty log list therefore asserts silence.
TEST_F(LuaRun, CodeHandlersAndHooks)
{
    // 300 characters, with written newline escapes inside the first 121.
    std::string slow = "advance(25) s = 'a\\nb\\nc' --";
    // The text so far is 28 characters and ends in a Lua comment mark, so the 272 x's added here
    // lengthen the chunk without changing what it does.
    slow += std::string(300 - slow.size(), 'x');
    // The limit counts the written text: 121 characters hold the 28 of the code and 93 x's. Only
    // then does each two-character escape become one space, so 119 characters are shown.
    const std::string slowShown = "advance(25) s = 'a b c' --" + std::string(121 - 28, 'x');

    struct Row
    {
        const char* what;
        // Returns the observed result as text, so that chunks, handlers and both kinds of hook fit
        // one table.
        std::function<std::string()> act;
        std::string result;
        std::vector<TLogLine> log;
        std::string out;
    };
    // The text is captured by value because the returned function runs later, when this call's
    // parameter is gone.
    const auto doString = [](std::string text) {
        return [text] {
            LuaDoString(wxString::FromUTF8(text));
            return std::string();
        };
    };
    const auto boolean = [](bool value) { return std::string(value ? "true" : "false"); };
    // The rows share one Lua state and run in order. The one replacing `tostring` stands last,
    // since onObject calls `tostring` and would get the replacement in a later row. The pair of 20
    // and 21 ms marks the edge of the slow-script message: 20 is still silent, 21 is logged.
    const Row rows[] = {
        {"chunk that assigns", doString("x = 1"), "", {}, ""},
        {"chunk that returns values", doString("return 1, 2"), "", {}, ""},
        {"failing chunk",
         doString("x = "),
         "",
         {{eLogError, "Failed to run string in Lua: [string \"x = \"]:1: unexpected symbol near '<eof>'"},
          {eLogError, "String content: x = "}},
         ""},
        {"chunk failing at run time",
         doString("local t = nil; t.x = 1"),
         "",
         {{eLogError, "Failed to run string in Lua: [string \"local t = nil; t.x = 1\"]:1: attempt to index "
                      "local 't' (a nil value)"},
          {eLogError, "String content: local t = nil; t.x = 1"}},
         ""},
        {"chunk of 20 ms", doString("advance(20)"), "", {}, ""},
        {"chunk of 21 ms", doString("advance(21)"), "", {{eLogMessage, "Script advance(21) took 21 ms"}}, ""},
        {"slow long chunk", doString(slow), "", {{eLogMessage, "Script " + slowShown + " took 25 ms"}}, ""},
        {"handler with no argument",
         [] {
             // A null object reaches the script as nil, which `tostring` turns into the text
             // shown.
             LuaExecuteEventHandler("onObject", nullptr);
             return Eval("seen");
         },
         "'nil'", {}, ""},
        {"handler with an object",
         [this] {
             LuaExecuteEventHandler("onObject", &kitchen);
             return Eval("seen");
         },
         "'Kitchen (4,3)'", {}, ""},
        {"mouse handler",
         [] {
             LuaExecuteEventHandler("onMouse", eEvtMouseLeftButtonUp, wxPoint(3, -4));
             return Eval("seen");
         },
         "'4:3,-4'", {}, ""},
        {"missing handler",
         [] {
             // SetUp defines no mainLoop, so the lookup yields nil and the call itself fails.
             LuaExecuteEventHandler("mainLoop", nullptr);
             return std::string();
         },
         "",
         {{eLogError, "failed to execute event handler 'mainLoop': attempt to call a nil value"}},
         ""},
        {"boolean hook answering true",
         [&] { return boolean(LuaExecuteHookFunction("trueHook", &kitchen)); }, "true", {}, ""},
        {"boolean hook answering nil",
         [&] { return boolean(LuaExecuteHookFunction("nilHook", nullptr)); },
         "false",
         {{eLogError, "Hook function 'nilHook' must return a boolean value"}},
         ""},
        {"failing boolean hook",
         [&] { return boolean(LuaExecuteHookFunction("failingHook", nullptr)); },
         "false",
         {{eLogError, "Failed to execute hook function 'failingHook': [string \"function onObject(o) seen = "
                      "tostring(o) end...\"]:8: boom"}},
         ""},
        {"string hook answering 42",
         [] { return LuaExecuteHookFunction("numberHook", wxPoint(1, 2)).utf8_string(); }, "42", {}, ""},
        {"string hook answering UTF-8",
         [] { return LuaExecuteHookFunction("textHook", wxPoint(7, 2)).utf8_string(); },
         "Use 7 \xc3\xa4", {}, ""},
        {"string hook answering a table",
         [] { return LuaExecuteHookFunction("tableHook", wxPoint(1, 2)).utf8_string(); },
         "",
         {{eLogError, "Hook function 'tableHook' must return a string value"}},
         ""},
        {"print", doString("print('a', 1, nil)"), "", {}, "a\t1\tnil\n"},
        {"print without arguments", doString("print()"), "", {}, "\n"},
        {"print with a tostring that answers no string",
         doString("tostring = function() return {} end; print(1)"),
         "",
         {{eLogError, "Failed to run string in Lua: [string \"tostring = function() return {} end; print(...\"]:1: "
                      "'tostring' must return a string to 'print'"},
          {eLogError, "String content: tostring = function() return {} end; print(1)"}},
         ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TLogCapture log;
        // Capturing ends before the expectations run, so their failure messages are not swallowed
        // as output of the row.
        testing::internal::CaptureStdout();
        const std::string result = row.act();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(Lines(log), row.log);
        EXPECT_EQ(out, row.out);
        // Results, arguments and error messages must all be popped, on the failing paths too; a
        // leftover would pile up with each further call.
        EXPECT_EQ(lua_gettop(L), 0);
    }
}

TEST_F(LuaRun, RepeatedFailureIsLoggedOnce)
{
    TLogCapture log;
    // Stands for the main loop calling its handler once a frame, where an unsilenced error would
    // flood the log.
    const auto frame = [] { LuaExecuteEventHandler("mainLoop", nullptr); };
    frame();
    frame();
    frame();
    EXPECT_EQ(log.Count(eLogError), 1);

    // Succeeding ends the silence; failing otherwise is logged at once.
    ASSERT_EQ(RunChunk("function mainLoop() end"), "");
    frame();
    // Level 0 keeps Lua from putting a position before the message, so the log ends in plain
    // "broken".
    ASSERT_EQ(RunChunk("function mainLoop() error('broken', 0) end"), "");
    frame();
    frame();
    ASSERT_EQ(RunChunk("mainLoop = nil"), "");
    frame();
    // Seven frames give three lines: the first three fail alike, the fourth succeeds, two fail as
    // "broken", and the last fails with the first text again. That text is logged anew because
    // another outcome came between.
    EXPECT_EQ(Lines(log), (std::vector<TLogLine>{
                              {eLogError, "failed to execute event handler 'mainLoop': attempt to call a nil value"},
                              {eLogError, "failed to execute event handler 'mainLoop': broken"},
                              {eLogError, "failed to execute event handler 'mainLoop': attempt to call a nil value"},
                          }));

    // Hooks are remembered apart from handlers, each under its own name.
    log.Clear();
    // The two hooks alternate, so a memory of just the latest failure would log all six calls.
    // mainLoop also failed as a handler just before, and its hook failure is still logged.
    for (int i = 0; i < 3; ++i)
    {
        LuaExecuteHookFunction("nilHook", nullptr);
        LuaExecuteHookFunction("mainLoop", nullptr);
    }
    EXPECT_EQ(log.Count(eLogError, "must return a boolean value"), 1);
    EXPECT_EQ(log.Count(eLogError, "Failed to execute hook function 'mainLoop'"), 1);
}

// The print callbacks: one line a print call, or texts to a callback and
// the line end to standard output.
std::string s_printed;
// A plain function cannot capture anything, which is why the text is gathered in a file-scope
// string.
void Collect(const char* text)
{
    // Appending allows the text of one print call to arrive in several pieces.
    s_printed += text;
}

TEST_F(LuaRun, PrintCallbacks)
{
    TLogCapture log;
    // With this pair each print call becomes one log message, without a line end in its text.
    SetPrintCallback(LuaPrint, LuaPrintFinished);
    LuaDoString("print('a', 1, nil) print('\xc3\xa4')");
    EXPECT_EQ(Lines(log), (std::vector<TLogLine>{{eLogMessage, "a\t1\tnil"}, {eLogMessage, "\xc3\xa4"}}));

    s_printed.clear();
    // Without a finishing callback the line end alone goes to standard output, so the two checks
    // below split one print call between them.
    SetPrintCallback(Collect, nullptr);
    testing::internal::CaptureStdout();
    LuaDoString("print('b', 2)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
    EXPECT_EQ(s_printed, "b\t2");
    // Takes Collect out again, so that later print calls do not append to s_printed.
    SetPrintCallback(nullptr, nullptr);
}

TEST_F(LuaRun, Files)
{
    filetest::TempDir dir("qvlua");
    const wxFileName script = dir.Name("start.lua");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is run. The returned 1 is there for the stack check below.
    std::ofstream(script.GetFullPath().utf8_string()) << "fileRan = 7 return 1";
    TLogCapture log;
    LuaDoFile(script);
    EXPECT_EQ(Eval("fileRan"), "7");
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(log.Count(-1), 0);

    const wxFileName missing = dir.Name("missing.lua");
    LuaDoFile(missing);
    const std::string path = missing.GetFullPath().utf8_string();
    // The path appears twice, once from the outer message and once from the reason for the
    // failure.
    EXPECT_EQ(Lines(log), (std::vector<TLogLine>{
                              {eLogError, "Failed to load and run file '" + path + "' in Lua: cannot open " + path +
                                             ": No such file or directory"}}));

    // A FIFO is refused at once (Lua's own loader would wait on it: that
    // fails the test at its bound), and a first line of "#" is skipped as
    // Lua skips it, its line kept.
    const std::string fifo = dir.Path("pipe.lua");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TLogCapture fifoLog;
    {
        // The inner block ends the guard right after the run, so its time bound covers nothing
        // else.
        hangguard::THangGuard guard("the run of the FIFO " + fifo, hangguard::FifoRelease(fifo));
        LuaDoFile(fifo.c_str());
    }
    EXPECT_EQ(Lines(fifoLog), (std::vector<TLogLine>{{eLogError, "Failed to load and run file '" + fifo +
                                                                      "' in Lua: cannot open " + fifo +
                                                                      ": Is a FIFO (named pipe), not a regular file"}}));
    const wxFileName shebang = dir.Name("shebang.lua");
    std::ofstream(shebang.GetFullPath().utf8_string()) << "#!/usr/bin/lua\nerror('on this line')";
    TLogCapture shebangLog;
    LuaDoFile(shebang);
    EXPECT_TRUE(shebangLog.Has(eLogError, shebang.GetFullPath() + ":2: on this line")) << Lines(shebangLog).size();
}

// Needs no Lua state, hence no fixture. The limit is 121 characters, and nothing is added to mark
// a cut.
TEST(LuaMaxlen, ShortensForTheLog)
{
    // A written escape, backslash and n, becomes a space, while a real newline is kept.
    EXPECT_EQ(maxlen("a\\nb\nc"), "a b\nc");
    EXPECT_EQ(maxlen(wxString('x', 121)), wxString('x', 121));
    EXPECT_EQ(maxlen(wxString('x', 122)), wxString('x', 121));
    // an escape cut in half by the limit stays a backslash
    EXPECT_EQ(maxlen(wxString('x', 120) + "\\n"), wxString('x', 120) + "\\");
}
} // namespace
