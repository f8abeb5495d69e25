/*
 * Carries control between engine code and Lua in both directions. A body enters Lua through
 * lua_cpcall and the trampoline; a std::exception it throws is turned into a Lua error there, and
 * the caller copies the error text before the guard cuts the stack back. The number helpers test
 * the range before they cast, because casting an out-of-range value is undefined in C++.
 */
#include "qscommon/scripting/luaProtect.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

namespace
{
// What the protected call carries into its trampoline.
struct TProtectedBody
{
    const std::function<void(lua_State*)>* body;
};

int ProtectedTrampoline(lua_State* L)
{
    const auto* box = static_cast<const TProtectedBody*>(lua_touserdata(L, 1));
    // Drops the box pointer from slot 1, so that the body starts on an empty stack and can count
    // its own values from 1.
    lua_settop(L, 0);
    std::string failure;
    try
    {
        (*box->body)(L);
        return 0;
    }
    catch (const std::exception& e)
    {
        failure = e.what();
    }
    LuaRaiseText(L, failure);
}
} // namespace

TLuaStackGuard::TLuaStackGuard(lua_State* state)
    : m_state(state), m_top(state ? lua_gettop(state) : 0)
{
}

TLuaStackGuard::~TLuaStackGuard()
{
    if (m_state)
        lua_settop(m_state, m_top);
}

bool LuaProtectedCall(lua_State* state, const std::function<void(lua_State*)>& body,
                      std::string* error)
{
    if (!state)
    {
        if (error)
            *error = "no Lua state";
        return false;
    }
    TLuaStackGuard guard(state);
    TProtectedBody box{&body};
    if (lua_cpcall(state, ProtectedTrampoline, &box) == 0)
        return true;
    // The error value is still on the stack here; the guard removes it only when this function
    // returns.
    if (error)
        *error = LuaErrorText(state, -1);
    return false;
}

std::string LuaErrorText(lua_State* L, int index)
{
    switch (lua_type(L, index))
    {
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return std::string(text, length);
    }
    // Formatted by hand because lua_tolstring would turn the number in the stack slot itself into
    // a string.
    case LUA_TNUMBER:
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%.14g", static_cast<double>(lua_tonumber(L, index)));
        return text;
    }
    default:
        return std::string("(error object is a ") + lua_typename(L, lua_type(L, index)) + " value)";
    }
}

int LuaNumberToInt(lua_Number value)
{
    if (std::isnan(value))
        return 0;
    // 3e9 gives INT_MAX and -2.7 passes both tests and becomes -2.
    if (value >= static_cast<lua_Number>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<lua_Number>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

float LuaNumberToFloat(lua_Number value)
{
    if (value > static_cast<lua_Number>(FLT_MAX))
        return HUGE_VALF;
    if (value < -static_cast<lua_Number>(FLT_MAX))
        return -HUGE_VALF;
    return static_cast<float>(value);
}

void LuaRaiseText(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
    lua_error(L);
    // lua_error does not return.
    std::terminate();
}
