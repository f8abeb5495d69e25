// Lua loops for the scripting benchmarks: a chunk that returns a function of
// the call count is compiled once into the registry of the player's state,
// then run warm as often as the timing asks, through the engine's protected
// entry.
#pragma once

#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/qorLua.h"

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
} // namespace bench_lua
