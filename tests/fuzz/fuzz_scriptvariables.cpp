// ScriptVariables records (table 34) built from bytes, loaded into the
// player's Lua state the way a savegame load does (LoadGlobalScriptVariables).
//
// The bytes are a small program of records (op = byte % 4):
//   0 a record: its parent (a global, or one of the table records made so
//     far), key type, value type, name and value text from dictionaries
//   1 one more link from a table record to any record made so far (a record
//     among its own items, shared records, cycles)
//   2 a chain of up to 48 tables inside each other
//   3 a record named by up to four raw bytes
//
// Checks: no crash or hang; the Lua stack and table 34 are empty afterwards;
// every internal global still holds its value; and what was loaded goes
// through a save and a second load unchanged (tables below the tenth level
// and tables with a "_temporary_" entry compared as a save keeps them).
#include "fuzzCheck.h"
#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "datastruct/tableids.h"
#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/scripting/playercommands.h"
#include "qsplayer/scripting/scriptingutils.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <wx/log.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using fuzzcheck::Check;

// The registry key of the table of internal globals and their values.
const char* const kSnapshot = "fuzz.internal";

struct TWorld
{
    std::unique_ptr<TQuorvellanGame> db;

    TWorld()
    {
        fuzzcheck::DiscardLog();
        db = std::make_unique<TQuorvellanGame>();
        Check(InitPlayerCommands(db.get(), "/tmp/fuzz/"));
        // Every global there is now is internal: keep their values.
        Check(LuaProtectedCall(L, [](lua_State* L) {
            lua_newtable(L);
            lua_pushnil(L);
            while (lua_next(L, LUA_GLOBALSINDEX) != 0)
            {
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, -4);
            }
            lua_setfield(L, LUA_REGISTRYINDEX, kSnapshot);
        }));
    }
    ~TWorld() { ClosePlayerCommands(); }
};

TWorld& World()
{
    static TWorld world;
    return world;
}

// True when every internal global holds its value; with `clear`, every other
// global goes.
bool InternalGlobalsKept(bool clear)
{
    bool kept = true;
    Check(LuaProtectedCall(L, [&kept, clear](lua_State* L) {
        lua_getfield(L, LUA_REGISTRYINDEX, kSnapshot);
        const int snapshot = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, snapshot) != 0)
        {
            lua_pushvalue(L, -2);
            lua_rawget(L, LUA_GLOBALSINDEX);
            kept = kept && lua_rawequal(L, -1, -2);
            lua_pop(L, 2);
        }
        if (!clear)
            return;
        std::vector<std::string> made;
        lua_pushnil(L);
        while (lua_next(L, LUA_GLOBALSINDEX) != 0)
        {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_rawget(L, snapshot);
            const bool internal = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (!internal)
            {
                // The load names globals by strings only.
                Check(lua_type(L, -1) == LUA_TSTRING);
                size_t length = 0;
                const char* name = lua_tolstring(L, -1, &length);
                made.emplace_back(name, length);
            }
        }
        for (const std::string& name : made)
        {
            lua_pushlstring(L, name.data(), name.size());
            lua_pushnil(L);
            lua_rawset(L, LUA_GLOBALSINDEX);
        }
    }));
    return kept;
}

std::string Canonical(lua_State* L, int index, int level);

std::string ValueText(lua_State* L, int index, int level)
{
    switch (lua_type(L, index))
    {
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "T" : "F";
    case LUA_TNUMBER:
    {
        const double value = lua_tonumber(L, index);
        if (value != value)
            return "nan";
        char text[64];
        return std::string(text, std::to_chars(text, text + sizeof(text), value).ptr);
    }
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return "'" + std::string(text, length) + "'";
    }
    case LUA_TTABLE: return Canonical(L, index, level + 1);
    default: return std::string("?") + lua_typename(L, lua_type(L, index));
    }
}

// The table at `index` (at `level`) as text, entries sorted, as a save keeps
// it: nothing past level 9, and tables with a "_temporary_" entry left out
// by their holder.
std::string Canonical(lua_State* L, int index, int level)
{
    if (level >= 10)
        return "{...}";
    index = LuaAbsIndex(L, index);
    std::vector<std::string> entries;
    lua_pushnil(L);
    while (lua_next(L, index) != 0)
    {
        bool kept = true;
        if (lua_type(L, -1) == LUA_TTABLE)
        {
            lua_getfield(L, -1, "_temporary_");
            kept = lua_isnil(L, -1);
            lua_pop(L, 1);
        }
        if (kept)
        {
            lua_pushvalue(L, -2);
            const std::string key = ValueText(L, -1, level);
            lua_pop(L, 1);
            entries.push_back(key + "=" + ValueText(L, -1, level));
        }
        lua_pop(L, 1);
    }
    std::sort(entries.begin(), entries.end());
    std::string text = "{";
    for (const std::string& entry : entries)
        text += entry + ",";
    return text + "}";
}

// The script's globals as text.
std::string GlobalsText()
{
    std::string text;
    Check(LuaProtectedCall(L, [&text](lua_State* L) {
        lua_getfield(L, LUA_REGISTRYINDEX, kSnapshot);
        const int snapshot = lua_gettop(L);
        lua_newtable(L);
        const int own = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, LUA_GLOBALSINDEX) != 0)
        {
            lua_pushvalue(L, -2);
            lua_rawget(L, snapshot);
            const bool internal = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (internal)
            {
                lua_pop(L, 1);
                continue;
            }
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, own);
        }
        text = Canonical(L, own, 0);
    }));
    return text;
}

const char* const kNames[] = {"score", "t",  "x",     "1",        "1.5",       "-0",      "nan",
                              "inf",   "",   "game",  "print",    "_G",        "startAction",
                              "eFadeIn", "currentAction", "_temporary_", "1e400", "Grüße", "0x10"};
const char* const kValues[] = {"true", "false", "10", "0.5", "1e308", "-1e-320", "nan", "-inf", "",
                               "os.exit()", "12abc", "Grüße", "0.33333333333333", " 7", "1e999"};
const int kKeyTypes[] = {4, 3, 0, 6};
const int kValueTypes[] = {1, 3, 4, 5, 5, 0, 9, 2};

class TRecords
{
public:
    TRecords(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    void Build(TQuorvellanGame& db)
    {
        const int count = Next() % 64;
        for (int i = 0; i < count && m_position < m_size && m_all.size() < 512; ++i)
        {
            switch (Next() % 4)
            {
            case 0: Make(db, kNames[Next() % std::size(kNames)]); break;
            case 1:
            {
                if (m_tables.empty() || m_all.empty())
                    break;
                TQuorvellanObject& from = m_tables[Next() % m_tables.size()];
                from.SetLink(Fld::ScriptVariableItems, m_all[Next() % m_all.size()], false);
                break;
            }
            case 2:
            {
                const int depth = (Next() % 4 + 1) * 12;
                TQuorvellanObject parent = Parent(db);
                for (int level = 0; level < depth; ++level)
                    parent = Record(db, parent, "1", 3, 5, nullptr);
                break;
            }
            default:
            {
                std::string raw;
                const int length = 1 + Next() % 4;
                for (int k = 0; k < length; ++k)
                    raw += static_cast<char>(Next());
                Make(db, raw.c_str());
                break;
            }
            }
        }
    }

private:
    uint8_t Next() { return m_position < m_size ? m_data[m_position++] : 0; }

    TQuorvellanObject Parent(TQuorvellanGame&)
    {
        const size_t choice = Next() % (m_tables.size() + 1);
        return choice == 0 ? TQuorvellanObject() : m_tables[choice - 1];
    }

    void Make(TQuorvellanGame& db, const char* name)
    {
        const TQuorvellanObject parent = Parent(db);
        const int keyType = kKeyTypes[Next() % std::size(kKeyTypes)];
        const int valueType = kValueTypes[Next() % std::size(kValueTypes)];
        Record(db, parent, name, keyType, valueType, kValues[Next() % std::size(kValues)]);
    }

    TQuorvellanObject Record(TQuorvellanGame& db, const TQuorvellanObject& parent, const char* name, int keyType,
                             int valueType, const char* value)
    {
        TQuorvellanObject record = parent.IsEmpty() ? db.CreateActiveObject(eScriptVariables, TQuorvellanObject())
                                                    : db.CreateObject(eScriptVariables, parent, Fld::ScriptVariableItems);
        record.SetName(TCharHolder(name));
        record.SetValue(Fld::ScriptVariableKeyType, keyType, eSendEventNever);
        record.SetValue(Fld::ScriptVariableValueType, valueType, eSendEventNever);
        record.SetValue(Fld::ScriptVariableIsGlobalVar, parent.IsEmpty(), eSendEventNever);
        if (value)
            record.SetValue(Fld::ScriptVariableValue, value, eSendEventNever);
        m_all.push_back(record);
        if (valueType == 5)
            m_tables.push_back(record);
        return record;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    std::vector<TQuorvellanObject> m_all;
    std::vector<TQuorvellanObject> m_tables;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    World();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWorld& world = World();
    TQuorvellanGame& db = *world.db;
    {
        TRecords records(data, size);
        records.Build(db);
    }
    LoadGlobalScriptVariables(db);
    Check(lua_gettop(L) == 0);
    Check(db.GetListSize(eScriptVariables) == 0);
    Check(InternalGlobalsKept(false));

    // What was loaded survives a save and a load (a save walks every
    // global: only worth it when the load made some).
    const std::string loaded = GlobalsText();
    if (loaded == "{}")
    {
        Check(InternalGlobalsKept(true));
        return 0;
    }
    SaveGlobalScriptVariables(db);
    Check(InternalGlobalsKept(true));
    LoadGlobalScriptVariables(db);
    Check(GlobalsText() == loaded);
    Check(lua_gettop(L) == 0);
    Check(db.GetListSize(eScriptVariables) == 0);

    Check(InternalGlobalsKept(true));
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
