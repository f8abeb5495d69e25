// A Lua state over a fresh game database for the scripting tests, and a way
// to look at Lua values as text.
//
// Show() renders values compactly: nil, true, 42, 'text', lists as {1,2},
// tables with names as {x=1,y=2} (keys sorted), object and sprite values as
// <their tostring>, anything else by its type name.
#pragma once

#include "baselib/clock.h"
#include "baselib/log.h"
#include "datastruct/object.h"
#include "qscommon/objAccess.h"
#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/qorLua.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace luatest
{
inline std::string Show(lua_State* L, int index);

inline std::string ShowTable(lua_State* L, int index)
{
    index = LuaAbsIndex(L, index);
    std::vector<std::pair<std::string, std::string>> entries;
    bool sequence = true;
    lua_pushnil(L);
    while (lua_next(L, index) != 0)
    {
        std::string key;
        if (lua_type(L, -2) == LUA_TSTRING)
        {
            key = lua_tostring(L, -2);
            sequence = false;
        }
        else
            key = Show(L, -2);
        entries.emplace_back(key, Show(L, -1));
        lua_pop(L, 1);
    }
    if (sequence)
    {
        for (size_t i = 0; i < entries.size() && sequence; ++i)
            sequence = std::find_if(entries.begin(), entries.end(), [i](const auto& e) {
                           return e.first == std::to_string(i + 1);
                       }) != entries.end();
    }
    if (sequence)
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return std::stoi(a.first) < std::stoi(b.first); });
    else
        std::sort(entries.begin(), entries.end());
    std::string text = "{";
    for (const auto& entry : entries)
    {
        if (text.size() > 1)
            text += ",";
        text += sequence ? entry.second : entry.first + "=" + entry.second;
    }
    return text + "}";
}

inline std::string Show(lua_State* L, int index)
{
    index = LuaAbsIndex(L, index);
    switch (lua_type(L, index))
    {
    case LUA_TNIL:
        return "nil";
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TNUMBER:
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%.14g", static_cast<double>(lua_tonumber(L, index)));
        return text;
    }
    case LUA_TSTRING:
        return "'" + std::string(lua_tostring(L, index), lua_objlen(L, index)) + "'";
    case LUA_TTABLE:
        return ShowTable(L, index);
    case LUA_TUSERDATA:
    {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, index);
        lua_call(L, 1, 1);
        const std::string text = "<" + std::string(lua_tostring(L, -1)) + ">";
        lua_pop(L, 1);
        return text;
    }
    default:
        return lua_typename(L, lua_type(L, index));
    }
}

// The values `expression` evaluates to, shown and separated by ", "; the Lua
// error text when the evaluation fails.
inline std::string Eval(const std::string& expression)
{
    std::string shown;
    std::string error;
    const std::string chunk = "return " + expression;
    if (!LuaProtectedCall(
            L,
            [&](lua_State* L) {
                if (luaL_loadstring(L, chunk.c_str()) != 0)
                    lua_error(L);
                lua_call(L, 0, LUA_MULTRET);
                for (int i = 1; i <= lua_gettop(L); ++i)
                    shown += (i > 1 ? ", " : "") + Show(L, i);
            },
            &error))
        return "error: " + error;
    return shown;
}

// The message of a Lua error without the position Lua puts before it
// ("[string \"...\"]:1: ").
inline std::string WithoutPosition(const std::string& message)
{
    const std::string prefix = "[string \"";
    if (message.compare(0, prefix.size(), prefix) != 0)
        return message;
    const size_t end = message.find("\"]:");
    if (end == std::string::npos)
        return message;
    const size_t text = message.find(": ", end + 3);
    return text == std::string::npos ? message : message.substr(text + 2);
}

// Eval with the position taken off an error: "error: <message>".
inline std::string EvalMessage(const std::string& expression)
{
    const std::string shown = Eval(expression);
    return shown.compare(0, 7, "error: ") == 0 ? "error: " + WithoutPosition(shown.substr(7)) : shown;
}

// Runs `chunk` with LuaDoString; the text of the first error record, empty
// when there was none.
inline std::string RunChunk(const std::string& chunk)
{
    TLogCapture log;
    LuaDoString(wxString::FromUTF8(chunk));
    for (const TLogCapture::Record& record : log.Records())
    {
        if (record.level == eLogError)
            return record.message.utf8_string();
    }
    return std::string();
}

// The number of script references that Lua holds on the object.
inline int ScriptCount(const TQuorvellanObject& object)
{
    TQuorvellanObject* counted = object.GetLuaRefCountObject();
    const int count = counted->GetLuaRefCount() - 1;
    counted->LuaDecRef();
    return count;
}

// A Lua state over a new game database registered for object access.
class LuaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TQuorvellanGame::ResetForTests();
        ResetInternalGlobalVarsForTests();
        db = std::make_unique<TQuorvellanGame>();
        SetTypeGroupMapping(GetGameTypeGroup);
        InitObjectAccess(db.get());
        ASSERT_TRUE(InitLua(db.get(), kSettingsDir));
    }
    void TearDown() override
    {
        CloseLua();
        InitObjectAccess(nullptr);
        SetTypeGroupMapping({});
        db.reset();
        ResetInternalGlobalVarsForTests();
        TQuorvellanGame::ResetForTests();
    }

    TQuorvellanObject Create(int table, const TQuorvellanObject& parent, int field, const char* name)
    {
        TQuorvellanObject record = db->CreateObject(table, parent, field);
        record.SetName(TCharHolder(name));
        return record;
    }
    // Scenes Hall (4,0), Cellar (4,1), Garden (4,2) and Kitchen (4,3) under
    // the game.
    void MakeScenes()
    {
        TQuorvellanObject game = db->GetGame();
        hall = Create(eScenes, game, Fld::GameSceneLinks, "Hall");
        cellar = Create(eScenes, game, Fld::GameSceneLinks, "Cellar");
        Create(eScenes, game, Fld::GameSceneLinks, "Garden");
        kitchen = Create(eScenes, game, Fld::GameSceneLinks, "Kitchen");
    }

    static constexpr const char* kSettingsDir = "/home/player/.local/share/Company/Game/";
    // Time stands still unless a test advances it, so no chunk is reported
    // as slow on a busy machine.
    TTestClock clock;
    std::unique_ptr<TQuorvellanGame> db;
    TQuorvellanObject hall, cellar, kitchen;
};
} // namespace luatest
