// Lua loops for the scripting benchmarks: a chunk that returns a function of
// the call count is compiled once into the registry of the player's state,
// then run warm as often as the timing asks, through the engine's protected
// entry.
#pragma once

#include "bench_timing.h"

#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/qorLua.h"

#include <benchmark/benchmark.h>

namespace bench_lua
{
// Compiles `chunk` (it returns a function(n)) and keeps that function in the
// registry; LUA_NOREF when it does not compile.
inline int CompileLoop(const char* chunk)
{
    int reference = LUA_NOREF;
    LuaProtectedCall(L, [&](lua_State* L) {
        if (luaL_loadstring(L, chunk) != 0)
            lua_error(L);
        lua_call(L, 0, 1);
        reference = luaL_ref(L, LUA_REGISTRYINDEX);
    });
    return reference;
}

// Runs a compiled loop for `calls` calls; the number it returns.
inline double RunLoop(int reference, int calls)
{
    double result = 0;
    LuaProtectedCall(L, [&](lua_State* L) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
        lua_pushnumber(L, calls);
        lua_call(L, 1, 1);
        result = lua_tonumber(L, -1);
    });
    return result;
}

// Times the compiled loops `subject` and `baseline` of `calls` calls as a
// warm pair (bench_timing::TPairTiming); each run must return `expected`,
// or the benchmark stops with an error naming the loop that did not.
inline void TimeLoopPair(benchmark::State& state, int subject, int baseline, int calls, double expected,
                         double targetRatio, const char* baselineName)
{
    const auto loop = [&](int reference, const char* wrong) {
        return [&state, reference, calls, expected, wrong] {
            if (RunLoop(reference, calls) != expected)
                state.SkipWithError(wrong);
        };
    };
    const auto runSubject = loop(subject, "the measured loop returned a wrong result");
    const auto runBaseline = loop(baseline, "the baseline loop returned a wrong result");
    // Each side starts from a collected heap, so that neither pays for the
    // garbage the other left (the loops make objects).
    const auto collect = [] { lua_gc(L, LUA_GCCOLLECT, 0); };
    bench_timing::TPairTiming pair(state, bench_timing::TGoal::eTimeAtMost, targetRatio, baselineName);
    pair.WarmUp(runSubject, runBaseline);
    for (auto _ : state)
        pair.Run(collect, runSubject, collect, runBaseline);
    pair.Report();
    state.SetItemsProcessed(state.iterations() * calls);
}
} // namespace bench_lua
