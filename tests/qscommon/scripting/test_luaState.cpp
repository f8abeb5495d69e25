// The Lua state: the exported globals, the internal names, opening and
// closing, and Lua errors unwinding through native functions.
#include "luaTestSupport.h"

#include "qscommon/scripting/luaObject.h"

using namespace luatest;

namespace
{
using LuaState = LuaTest;

TEST_F(LuaState, ExportsFieldsTablesEnumsAndObjects)
{
    struct Case
    {
        const char* expression;
        const char* shown;
    };
    const Case cases[] = {
        {"VActionPartCommand", "179"},
        {"VCharacterPosition", "512"},
        {"VScriptVariableItems", "698"},
        // the first and last names of the number space have no global
        {"VQuorvellanAdventure", "nil"},
        {"VQuorvellanAdventureMax", "nil"},
        {"eGame", "-1"},
        {"eCharacters", "0"},
        {"eLoadings", "21"},
        {"eModels", "35"},
        {"eTransparencyUndefined", "-1"},
        {"eTransparencyAlpha", "2"},
        {"eButtonGive", "2"},
        {"eExecutionTypeCalledByOtherAction", "5"},
        {"eAtEndOfScene", "32"},
        {"eSandardActionWithIndividual", "4"},
        {"eTunnelEffect", "7"},
        {"eAlignCenteredWithLeftPos", "5"},
        {"eGlobalVolume", "4"},
        {"eEvtMouseWheelDown", "13"},
        {"DIVIDING_POINT", "{x=-10000,y=-10000}"},
        {"localAppDir", "'/home/player/.local/share/Company/Game/'"},
        {"emptyObject:isEmpty()", "true"},
        {"game:getId()", "{id=1,tableId=-1}"},
        {"game == game", "true"},
        {"type(createSprite)", "'function'"},
        {"_VERSION", "'Lua 5.1'"},
        {"type(io.open), type(os.time), type(debug.traceback)", "'function', 'function', 'function'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.shown) << c.expression;

    // 657 field numbers, 37 tables, 112 constant names.
    EXPECT_EQ(Eval("(function() local n = 0 for k, v in pairs(_G) do"
                   " if k:sub(1, 1) == 'V' and type(v) == 'number' then n = n + 1 end end return n end)()"),
              "657");
    EXPECT_EQ(Eval("(function() local n = 0 for k, v in pairs(_G) do"
                   " if k:match('^e%u') and type(v) == 'number' then n = n + 1 end end return n end)()"),
              "149");
}

TEST_F(LuaState, InternalNamesAreTheGlobalsOfTheStart)
{
    ASSERT_EQ(RunChunk("myScore = 3; currentAction = emptyObject; game = 5"), "");
    struct Case
    {
        const char* name;
        bool internal;
    };
    const Case cases[] = {
        {"print", true},
        {"string", true},
        {"_G", true},
        {"createSprite", true},
        {"VActionPartCommand", true},
        {"eEvtMouseWheelDown", true},
        {"emptyObject", true},
        {"DIVIDING_POINT", true},
        {"localAppDir", true},
        // reassigned by a script, an exported name stays internal
        {"game", true},
        // a script's globals and the running action are not internal
        {"myScore", false},
        {"currentAction", false},
        {"Game", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsInternalGlobalVar(c.name), c.internal) << c.name;
    EXPECT_EQ(Eval("game"), "5");
}

TEST_F(LuaState, WithoutSettingsDirectoryOrGameThereIsNoLocalAppDir)
{
    ResetInternalGlobalVarsForTests();
    ASSERT_TRUE(InitLua(nullptr, ""));
    EXPECT_EQ(Eval("localAppDir"), "nil");
    EXPECT_FALSE(IsInternalGlobalVar("localAppDir"));
    EXPECT_EQ(Eval("game:isEmpty(), eGame, VActionPartCommand"), "true, nil, 179");
}

TEST_F(LuaState, CloseTwiceAndReopen)
{
    ASSERT_EQ(RunChunk("x = 1"), "");
    CloseLua();
    EXPECT_EQ(L, nullptr);
    CloseLua();
    EXPECT_EQ(L, nullptr);
    // Without a state, running code fails with a message instead of crashing.
    EXPECT_EQ(RunChunk("x = 1"), "Failed to run string in Lua: no Lua state");

    ASSERT_TRUE(InitLua(db.get(), ""));
    EXPECT_EQ(Eval("x, game:getName()"), "nil, 'Unnamed'");
}

// A native function that owns an object with a destructor and raises a Lua
// error: the C++ build of Lua unwinds the frame.
bool s_destroyed = false;
struct TMarksDestruction
{
    ~TMarksDestruction() { s_destroyed = true; }
};

int RaiseWithLocal(lua_State* L)
{
    TMarksDestruction local;
    return luaL_error(L, "raised from native code");
}

int ThrowOurs(lua_State*)
{
    throw std::runtime_error("an exception of ours");
}

TEST_F(LuaState, LuaErrorInNativeFunctionRunsDestructors)
{
    lua_register(L, "raiseWithLocal", LuaNative<RaiseWithLocal>);
    lua_register(L, "throwOurs", LuaNative<ThrowOurs>);
    s_destroyed = false;
    EXPECT_EQ(RunChunk("raiseWithLocal()"),
              "Failed to run string in Lua: [string \"raiseWithLocal()\"]:1: raised from native code");
    EXPECT_TRUE(s_destroyed);

    // pcall in the script sees our exception as an ordinary Lua error
    EXPECT_EQ(Eval("pcall(throwOurs)"), "false, 'an exception of ours'");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaState, UnprotectedErrorEndsTheProcessThroughTheLog)
{
    EXPECT_DEATH(
        {
            lua_pushnil(L);
            lua_call(L, 0, 0);
        },
        "");
}
} // namespace
