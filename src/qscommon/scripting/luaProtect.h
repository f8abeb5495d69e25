// The rules by which engine code and Lua meet.
//
// Lua is the library built as C++: a Lua error is a C++ exception that Lua
// throws and catches itself, so it unwinds our frames and runs their
// destructors. Two consequences:
//
// - Engine code enters Lua only through LuaProtectedCall: the pushes, the
//   calls and the reads of one entry run in one protected call, and a
//   TLuaStackGuard puts the stack back to its height on every way out. An
//   unprotected error would reach the panic function, which ends the process.
// - A native function (called by Lua) never catches everything: a catch-all
//   would swallow Lua's own error. Our exceptions (std::bad_alloc and the
//   like) are caught as std::exception and raised again as a Lua error once
//   the catch block is left; LuaNative does that for every function we
//   register.
//
// Numbers that Lua hands to the engine as 32-bit ints saturate at the int
// range, and NaN reads as 0 (LuaNumberToInt).
#pragma once

#include <lua.hpp>

#include <exception>
#include <functional>
#include <string>

// Restores the stack of a Lua state to the height it had at construction.
class TLuaStackGuard
{
public:
    explicit TLuaStackGuard(lua_State* state);
    ~TLuaStackGuard();
    TLuaStackGuard(const TLuaStackGuard&) = delete;
    TLuaStackGuard& operator=(const TLuaStackGuard&) = delete;

private:
    lua_State* m_state;
    int m_top;
};

// Runs `body` on `state` in one protected call. True when it ran through;
// false on a Lua error (or an exception of ours raised inside), with the
// error text (UTF-8) in `error` when it is not null. The stack is left as
// found either way. A null state fails with the text "no Lua state".
bool LuaProtectedCall(lua_State* state, const std::function<void(lua_State*)>& body,
                      std::string* error = nullptr);

// The text of the error value at `index`, without running any Lua code: a
// string as it is, a number in "%.14g" form, anything else
// "(error object is a <type> value)".
std::string LuaErrorText(lua_State* L, int index);

// An index that names the same slot however the stack grows (pseudo-indices
// stay as they are).
inline int LuaAbsIndex(lua_State* L, int index)
{
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

// A Lua number as a 32-bit int: truncated toward zero, saturated at the int
// range; NaN gives 0.
int LuaNumberToInt(lua_Number value);
// A Lua number as a float: beyond the float range it becomes an infinity.
float LuaNumberToFloat(lua_Number value);

// Raises the text of an exception of ours as a Lua error. Kept apart so that
// the catch block has been left (and the exception destroyed) when Lua
// unwinds.
[[noreturn]] void LuaRaiseText(lua_State* L, const std::string& text);

// The native function F as Lua calls it: runs F and turns an exception of
// ours into a Lua error. Lua's own errors pass through untouched.
template <lua_CFunction F>
int LuaNative(lua_State* L)
{
    std::string failure;
    try
    {
        return F(L);
    }
    catch (const std::exception& e)
    {
        failure = e.what();
    }
    LuaRaiseText(L, failure);
}
