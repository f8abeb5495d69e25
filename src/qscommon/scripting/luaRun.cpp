// Running Lua code, event handlers and hook functions, and Lua's print.
#include "qscommon/scripting/qorLua.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "baselib/utils.h"
#include "qscommon/scripting/luaConvert.h"
#include "qscommon/scripting/luaFiles.h"
#include "qscommon/scripting/luaProtect.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace
{
// Chunks that take longer are reported.
constexpr int64_t kSlowChunkMs = 20;
// The most characters of a chunk a report carries.
constexpr size_t kReportLength = 121;

TLuaPrintCallback s_printCallback = nullptr;
TLuaPrintFinishedCallback s_printFinishedCallback = nullptr;
wxString s_strLuaPrint;

// The last failure of each handler and hook, by kind and name: a repeated
// failure is not logged again.
enum class TCallKind
{
    Handler,
    Hook
};
// A handler and a hook of the same name have separate entries. An entry lives until that call
// succeeds or ForgetHandlerFailures clears the map.
std::map<std::pair<TCallKind, std::string>, std::string> s_lastFailure;

// Logs `line` unless the same call failed with the same message last time.
void ReportFailure(TCallKind kind, const std::string& name, const std::string& message,
                   const wxString& line)
{
    // A first failure creates an empty entry here, so an empty message must not count as a repeat,
    // or it would never be logged.
    std::string& last = s_lastFailure[{kind, name}];
    if (last == message && !message.empty())
        return;
    last = message;
    QLOG_ERROR("%s", line);
}

// Forgetting the entry makes the next failure news again: fail, fail, success, fail with one
// message logs two lines. The emptiness test spares the usual call from building a key.
void ReportSuccess(TCallKind kind, const std::string& name)
{
    if (!s_lastFailure.empty())
        s_lastFailure.erase({kind, name});
}

void ReportHandlerFailure(const std::string& name, const std::string& error)
{
    ReportFailure(TCallKind::Handler, name, error,
                  wxString::Format("failed to execute event handler '%s': %s",
                                   TextFromUtf8(name), TextFromUtf8(error)));
}

void ReportHookFailure(const std::string& name, const std::string& error)
{
    ReportFailure(TCallKind::Hook, name, error,
                  wxString::Format("Failed to execute hook function '%s': %s",
                                   TextFromUtf8(name), TextFromUtf8(error)));
}

void ReportHookType(const std::string& name, const char* expected)
{
    const wxString line = wxString::Format("Hook function '%s' must return a %s value",
                                           TextFromUtf8(name), expected);
    // The log line doubles as the remembered message, so a hook that keeps returning the wrong
    // type is logged once, and again if it fails in another way in between.
    ReportFailure(TCallKind::Hook, name, line.utf8_string(), line);
}

// Pushes the global function `name` and the arguments `pushArguments` makes,
// calls it expecting `results` values and hands them to `read`; all in one
// protected call. False, with the error, when anything failed.
bool CallGlobal(const std::string& name, int results,
                const std::function<int(lua_State*)>& pushArguments,
                const std::function<void(lua_State*)>& read, std::string& error)
{
    // The lambda's L hides the global one and is the state that lua_cpcall hands in. The callbacks
    // run inside the protected call too, so they may raise Lua errors.
    return LuaProtectedCall(
        L,
        [&](lua_State* L) {
            // A missing global is pushed as nil, and calling it raises an error that comes back as
            // text like any other failure. The name is one plain key: "a.b" is not followed into a
            // table.
            lua_getglobal(L, name.c_str());
            const int arguments = pushArguments ? pushArguments(L) : 0;
            lua_call(L, arguments, results);
            if (read)
                read(L);
        },
        &error);
}

// A null object gives an empty function, which CallGlobal takes as no arguments. Otherwise only
// the pointer is captured, so the object must outlive the call.
std::function<int(lua_State*)> PushObject(const TQuorvellanObject* object)
{
    if (!object)
        return nullptr;
    return [object](lua_State* L) {
        ConvertToLua(L, *object);
        return 1;
    };
}

void WriteStdout(const char* text)
{
    std::fputs(text, stdout);
}

// Writes piece by piece: print("a", 2) sends "a", a tab and "2", then the finish. If an argument
// fails to convert, the ones before it have already been written.
int Print(lua_State* L)
{
    const int count = lua_gettop(L);
    // Looked up on each call, so a tostring that a script has replaced is used. It stays on top of
    // the stack between rounds, which is why the loop can copy it from -1.
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= count; ++i)
    {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const char* text = lua_tostring(L, -1);
        if (!text)
            return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1)
            (s_printCallback ? s_printCallback : WriteStdout)("\t");
        (s_printCallback ? s_printCallback : WriteStdout)(text);
        // Removes the converted text only after it was written, since the pointer is good only
        // while the string is on the stack; tostring is then on top again.
        lua_pop(L, 1);
    }
    if (s_printFinishedCallback)
        s_printFinishedCallback();
    else
        WriteStdout("\n");
    return 0;
}
} // namespace

// Installed over the base library's print by InitLua.
int LuaPrintFunction(lua_State* L)
{
    return LuaNative<Print>(L);
}

void ForgetHandlerFailures()
{
    s_lastFailure.clear();
}

// --- running code ---------------------------------------------------------------

bool LuaDoStringWithResults(const char* utf8, const wxString& textForLog,
                            const std::function<void(lua_State*, int, int)>& results)
{
    TTimer timer;
    std::string error;
    const bool ran = LuaProtectedCall(
        L,
        [&](lua_State* L) {
            // A failed load leaves its message on the stack; raising it sends syntax errors down
            // the same path as run-time errors.
            if (luaL_loadstring(L, utf8) != 0)
                lua_error(L);
            lua_call(L, 0, LUA_MULTRET);
            // The stack was empty before the chunk was loaded, so its results fill slots 1 to the
            // top, and the count is 0 when it returns nothing. An error raised by the callback
            // counts as a failure of the chunk.
            if (results)
                results(L, 1, lua_gettop(L));
        },
        &error);
    if (!ran)
    {
        QLOG_ERROR("Failed to run string in Lua: %s", TextFromUtf8(error));
        QLOG_ERROR("String content: %s", textForLog);
    }
    // Failed chunks are timed as well. The limit itself is not reported: 20 ms is silent, 21 ms is
    // logged.
    if (timer.GetTime() > kSlowChunkMs)
    {
        // Only this report shortens the chunk; a failure logs the whole text.
        const wxString shortened = maxlen(textForLog);
        QLOG_MESSAGE("Script %s took %d ms", shortened, static_cast<int>(timer.GetTime()));
    }
    return ran;
}

void LuaDoString(const wxString& text)
{
    const std::string utf8 = ToUtf8Bytes(text);
    LuaDoStringWithResults(utf8.c_str(), text, nullptr);
}

void LuaDoString(const char* text)
{
    if (!text)
        text = "";
    LuaDoStringWithResults(text, TextFromUtf8(text), nullptr);
}

void LuaDoFile(const wxFileName& file)
{
    const std::string path = ToUtf8Bytes(file.GetFullPath());
    LuaDoFile(path.c_str());
}

void LuaDoFile(const char* path)
{
    if (!path)
        path = "";
    // Read as a game's own dofile reads (luaFiles.h): Lua's loader would
    // open a FIFO and wait on it.
    std::string error;
    const bool ran = LuaProtectedCall(
        L,
        [path](lua_State* L) {
            if (LuaLoadFile(L, path) != 0)
                lua_error(L);
            // Asks for no results, so whatever the file returns is dropped.
            lua_call(L, 0, 0);
        },
        &error);
    if (!ran)
        QLOG_ERROR("Failed to load and run file '%s' in Lua: %s", TextFromUtf8(path),
                   TextFromUtf8(error));
}

wxString maxlen(const wxString& text)
{
    wxString shortened = text.Left(kReportLength);
    shortened.Replace("\\n", " ");
    return shortened;
}

// --- event handlers and hook functions ----------------------------------------------

void LuaExecuteEventHandler(const wxString& function, const TQuorvellanObject* object)
{
    const std::string name = ToUtf8Bytes(function);
    std::string error;
    if (CallGlobal(name, 0, PushObject(object), nullptr, error))
        ReportSuccess(TCallKind::Handler, name);
    else
        ReportHandlerFailure(name, error);
}

void LuaExecuteEventHandler(const wxString& function, TMessageEnum message, const wxPoint& position)
{
    const std::string name = ToUtf8Bytes(function);
    std::string error;
    // The push order is the handler's parameter order: the message number first, then the
    // position.
    const auto arguments = [message, &position](lua_State* L) {
        lua_pushnumber(L, message);
        ConvertToLua(L, position);
        return 2;
    };
    if (CallGlobal(name, 0, arguments, nullptr, error))
        ReportSuccess(TCallKind::Handler, name);
    else
        ReportHandlerFailure(name, error);
}

// False can mean that the hook answered false, failed, or returned something other than a boolean;
// only the log tells these apart.
bool LuaExecuteHookFunction(const wxString& function, const TQuorvellanObject* object)
{
    const std::string name = ToUtf8Bytes(function);
    std::string error;
    bool isBoolean = false;
    bool answer = false;
    const auto read = [&](lua_State* L) {
        // No truth conversion is made: nil, 0 or a string is reported as a wrong type. A hook that
        // returns nothing lands here too, as lua_call fills the one requested result with nil.
        isBoolean = lua_type(L, -1) == LUA_TBOOLEAN;
        answer = isBoolean && lua_toboolean(L, -1) != 0;
    };
    if (!CallGlobal(name, 1, PushObject(object), read, error))
    {
        ReportHookFailure(name, error);
        return false;
    }
    if (!isBoolean)
    {
        ReportHookType(name, "boolean");
        return false;
    }
    ReportSuccess(TCallKind::Hook, name);
    return answer;
}

wxString LuaExecuteHookFunction(const wxString& function, const wxPoint& position)
{
    const std::string name = ToUtf8Bytes(function);
    std::string error;
    bool isString = false;
    std::string answer;
    const auto arguments = [&position](lua_State* L) {
        ConvertToLua(L, position);
        return 1;
    };
    const auto read = [&](lua_State* L) {
        // Numbers pass this test as well, so a hook that returns 12 answers "12".
        isString = lua_isstring(L, -1) != 0;
        if (isString)
        {
            // Copied with its length, so zero bytes inside survive, and copied now because Lua may
            // free the string once the protected call has cleared the stack.
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            answer.assign(text, length);
        }
    };
    if (!CallGlobal(name, 1, arguments, read, error))
    {
        ReportHookFailure(name, error);
        return wxString();
    }
    if (!isString)
    {
        ReportHookType(name, "string");
        return wxString();
    }
    ReportSuccess(TCallKind::Hook, name);
    return TextFromUtf8(answer.data(), answer.size());
}

// --- print ----------------------------------------------------------------------------

void SetPrintCallback(TLuaPrintCallback textCallback, TLuaPrintFinishedCallback finishedCallback)
{
    // Each callback falls back on its own when null: with only the text callback set, the text
    // goes there but the closing line break goes to stdout.
    s_printCallback = textCallback;
    s_printFinishedCallback = finishedCallback;
}

// Collects pieces until LuaPrintFinished logs them as one entry. With both set as the callbacks,
// print("a", 2) becomes a single log message.
void LuaPrint(const char* utf8)
{
    s_strLuaPrint += TextFromUtf8(utf8 ? utf8 : "");
}

void LuaPrintFinished()
{
    QLOG_MESSAGE("%s", s_strLuaPrint);
    s_strLuaPrint.clear();
}
