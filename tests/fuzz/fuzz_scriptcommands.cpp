// Script-command calls built from bytes, read against the syntax of every
// registered command (the two common ones and the player's 25) and then
// made as real calls.
//
// The bytes describe up to six argument values as Lua source text (op =
// byte % 12):
//   0 nil  1 a boolean  2 a small integer  3 a fraction  4 an edge number
//   (huge, NaN, infinite, the int limits)  5 a text from a dictionary
//   (object paths, id texts, sound paths, property names)  6 a table of up
//   to 6 entries (shape keys, flag names by short and long name, "flags",
//   list elements)  7 a flags table  8 an object value  9 a sprite value
//   10 a table whose __index raises  11 a function
// The text "__run(<values>)" runs in the player's Lua state: __run hands the
// values to one parse closure per syntax and to every command, each under
// pcall.
//
// Checks: no crash; every parse leaves the stack as it found it; after each
// input, with the values collected and the last result cleared, the script
// references on every object of the game are what they were at the start.
#include "fuzzCheck.h"
#include "baselib/log.h"
#include "datastruct/object.h"
#include "qscommon/scripting/command.h"
#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/scripting/desktop.h"
#include "qsplayer/scripting/playercommands.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using fuzzcheck::Check;

int ScriptCount(const TQuorvellanObject& object)
{
    TQuorvellanObject* counted = object.GetLuaRefCountObject();
    const int count = counted->GetLuaRefCount() - 1;
    counted->LuaDecRef();
    return count;
}

// Parses its call against the syntax named by its upvalue, reads every
// argument and flag back, and checks the stack.
int ParseCall(lua_State* L)
{
    const TArgSyntax* syntax = FindCommandSyntax(wxString::FromUTF8(lua_tostring(L, lua_upvalueindex(1))));
    Check(syntax != nullptr);
    const int top = lua_gettop(L);
    TArgParser parser;
    parser.ParseArguments(*syntax, L);
    Check(lua_gettop(L) == top);
    const TArgument* argument = nullptr;
    for (int i = 0; parser.GetArgument(i, &argument); ++i)
        argument->ToLua(L);
    for (const auto& flag : syntax->GetFlags())
    {
        if (const TArgument* given = parser.FindFlagArgument(flag->longName))
            given->ToLua(L);
    }
    lua_settop(L, top);
    return 0;
}

// The commands reach no real desktop: no browser is started.
class TQuietDesktop : public TPlayerDesktop
{
public:
    void WarpMouse(int, int) override {}
    void SetWindowTitle(const wxString&) override {}
    bool LaunchBrowser(const wxString&) override { return false; }
};

struct TWorld
{
    TQuietDesktop desktop;

    std::unique_ptr<TQuorvellanGame> db;
    std::vector<TQuorvellanObject> objects;
    std::vector<int> startCounts;

    TWorld()
    {
        fuzzcheck::DiscardLog();
        SetPlayerDesktop(&desktop);
        db = std::make_unique<TQuorvellanGame>();
        TQuorvellanObject game = db->GetGame();
        objects.push_back(game);
        const char* const scenes[] = {"Kitchen", "Hall"};
        for (const char* name : scenes)
        {
            TQuorvellanObject scene = db->CreateObject(eScenes, game, Fld::GameSceneLinks);
            scene.SetName(TCharHolder(name));
            objects.push_back(scene);
        }
        if (!InitPlayerCommands(db.get(), "/tmp/fuzz/"))
            __builtin_trap();
        // One parse closure per registered syntax, and the runner.
        const bool ready = LuaProtectedCall(L, [](lua_State* L) {
            lua_newtable(L);
            lua_newtable(L);
            int i = 0;
            for (const auto& entry : RegisteredCommands)
            {
                const std::string name = entry.first.utf8_string();
                lua_pushstring(L, name.c_str());
                lua_pushcclosure(L, LuaNative<ParseCall>, 1);
                lua_rawseti(L, -3, ++i);
                lua_getglobal(L, name.c_str());
                lua_rawseti(L, -2, i);
            }
            lua_setglobal(L, "__commands");
            lua_setglobal(L, "__parses");
            if (luaL_dostring(L, "function __run(...)\n"
                                 "  for _, f in ipairs(__parses) do pcall(f, ...) end\n"
                                 "  for _, c in ipairs(__commands) do pcall(c, ...) end\n"
                                 "end\n"
                                 "function __raise() error('raised by the fuzzer') end") != 0)
                lua_error(L);
        });
        Check(ready);
        for (const TQuorvellanObject& object : objects)
            startCounts.push_back(ScriptCount(object));
    }
    // The state goes first: its values hold references into the database.
    ~TWorld()
    {
        ClosePlayerCommands();
        SetPlayerDesktop(nullptr);
    }
};

TWorld& World()
{
    static TWorld world;
    return world;
}

const char* const kTexts[] = {
    "''", "'x'", "'(4,0)'", "'(4,1)'", "'(-1,-1)'", "'(-2,-2)'", "'(4,99)'", "'Scenes[Kitchen]'",
    "'Scenes[Attic]'", "'Game.GameCurrentScene'", "'qorpath:a.ogg'", "'qorpath:'", "'mouseEvent'",
    "'mainLoop'", "'getActionText'", "'platform'", "'volume'", "'loop'", "'\\195\\164.png'", "'12'",
    "'\\0zero'", "'['",
};
const char* const kKeys[] = {"x", "y", "width", "height", "path", "flags", "r", "reset", "vol",
                             "volume", "bal", "balance", "lop", "loop", "ofs", "offset", "clr",
                             "clear", "edit", "m"};
const char* const kEdges[] = {"1e300", "-1e300", "2147483648", "-2147483649", "2147483647.9",
                              "(0/0)", "(1/0)", "(-1/0)", "-0.5", "1e-300"};

class TCallText
{
public:
    TCallText(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    std::string Build()
    {
        std::string text = "__run(";
        const int count = Next() % 7;
        for (int i = 0; i < count; ++i)
            text += (i ? ", " : "") + Value(0);
        return text + ")";
    }

private:
    uint8_t Next() { return m_position < m_size ? m_data[m_position++] : 0; }

    std::string Value(int depth)
    {
        switch (Next() % 12)
        {
        case 0: return "nil";
        case 1: return Next() & 1 ? "true" : "false";
        case 2: return std::to_string(static_cast<int8_t>(Next()));
        case 3: return std::to_string(static_cast<int8_t>(Next())) + "." + std::to_string(Next());
        case 4: return kEdges[Next() % std::size(kEdges)];
        case 5: return kTexts[Next() % std::size(kTexts)];
        case 6: return Table(depth, false);
        case 7: return Table(depth, true);
        case 8:
        {
            const char* const objects[] = {"emptyObject", "game", "getObject('(4,0)')",
                                           "getObject('Scenes[Hall]')"};
            return objects[Next() % std::size(objects)];
        }
        case 9: return "createSprite('a.png')";
        case 10: return "setmetatable(" + Table(depth, Next() & 1) + ", {__index = __raise})";
        default: return "print";
        }
    }

    std::string Table(int depth, bool flags)
    {
        std::string text = flags ? "{flags=1" : "{";
        bool first = !flags;
        const int entries = depth >= 3 ? 0 : Next() % 7;
        for (int i = 0; i < entries; ++i)
        {
            text += first ? "" : ", ";
            first = false;
            if (Next() & 1)
                text += std::string(kKeys[Next() % std::size(kKeys)]) + "=";
            text += Value(depth + 1);
        }
        return text + "}";
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    World();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWorld& world = World();
    const std::string call = TCallText(data, size).Build();
    LuaProtectedCall(L, [&call](lua_State* L) {
        if (luaL_loadstring(L, call.c_str()) != 0)
            lua_error(L);
        lua_call(L, 0, 0);
    });
    Check(lua_gettop(L) == 0);
    TCommand::Result.Clear();
    // What the commands started runs no further.
    TGAction::ClearActions();
    TGAnimation::ClearAnimations();
    lua_gc(L, LUA_GCCOLLECT, 0);
    for (size_t i = 0; i < world.objects.size(); ++i)
        Check(ScriptCount(world.objects[i]) == world.startCounts[i]);
    Check(TCommand::LiveCount() == 0);
    return 0;
}
