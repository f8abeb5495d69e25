// A script reading a field: game:getInt(field) called from a Lua loop,
// beside the same loop calling a bare native function that reads the same
// field of the same object (no receiver check, no field check). Both loops
// run in the player's Lua state through the engine's protected entry.
//
// The goal: the object value's method takes at most twice the bare call.
#include "bench_gameSchema.h"
#include "bench_luaLoop.h"

#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "qscommon/objAccess.h"
#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/qorLua.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
using bench_lua::CompileLoop;
using bench_lua::TimeLoopPair;
using bench_game::TGameSchemaScope;

constexpr int kCalls = 200000;
constexpr double kTargetRatio = 2.0;

TQuorvellanObject* s_game = nullptr;

// The baseline: reads the field of the game record, nothing else.
int BareGetInt(lua_State* L)
{
    lua_pushnumber(L, s_game->GetInt(static_cast<int>(lua_tonumber(L, 1))));
    return 1;
}

// The loop of `call` (a Lua expression with g the game value, f the field
// number and get the bare function) as a function of its count.
std::string Loop(const char* call)
{
    return std::string("local g, get, f = game, bareGetInt, VGameFadeDelay\n"
                       "return function(n) local s = 0 for i = 1, n do s = s + ") +
           call + " end return s end";
}

void BM_LuaGetInt(benchmark::State& state)
{
    TGameSchemaScope scope;
    auto game = std::make_unique<TQuorvellanGame>();
    SetTypeGroupMapping(GetGameTypeGroup);
    InitObjectAccess(game.get());
    TQuorvellanObject record = game->GetGame();
    record.SetValue(Fld::GameFadeDelay, 3, eSendEventNever);
    s_game = &record;
    if (!InitLua(game.get(), ""))
    {
        state.SkipWithError("no Lua state");
        return;
    }
    lua_register(L, "bareGetInt", BareGetInt);
    const int subjectLoop = CompileLoop(Loop("g:getInt(f)").c_str());
    const int baselineLoop = CompileLoop(Loop("get(f)").c_str());

    TimeLoopPair(state, subjectLoop, baselineLoop, kCalls, 3.0 * kCalls, kTargetRatio,
                 "bare native call in the same loop");

    CloseLua();
    s_game = nullptr;
    InitObjectAccess(nullptr);
    SetTypeGroupMapping({});
    record = TQuorvellanObject();
    game.reset();
}
BENCHMARK(BM_LuaGetInt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(31);
} // namespace
