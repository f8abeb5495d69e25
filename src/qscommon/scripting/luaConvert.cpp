/*
 * Converts points, rectangles, sprites, object handles and lists of values between C++ and Lua.
 * ConvertToLua leaves one new value on top of the Lua stack, while ConvertFromLua reads the value
 * at a stack index and leaves the stack as high as it was. The list overloads hand the table work
 * to PushList and ReadList and supply only the step for one element, which often is the converter
 * of the single type. Except for the sprite reader, a reader that answers false may already have
 * written part of its output.
 */
#include "qscommon/scripting/luaConvert.h"

#include "baselib/charholder.h"
#include "datastruct/id.h"
#include "datastruct/object.h"
#include "qscommon/objAccess.h"
#include "qscommon/scripting/luaObject.h"
#include "qscommon/scripting/luaProtect.h"

#include <cstring>
#include <string>

namespace
{
// The table must be on top of the stack: pushing the value moves it to -2, where lua_setfield
// expects it and takes the value off again.
void SetIntKey(lua_State* L, const char* key, int value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
}

// Reads table[key] into `out` (a number read as Lua converts it; anything
// else 0). False, `out` unchanged, when the key holds nil.
bool ReadIntKey(lua_State* L, int table, const char* key, int& out)
{
    lua_getfield(L, table, key);
    const bool present = !lua_isnil(L, -1);
    if (present)
        out = LuaNumberToInt(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return present;
}

// table[key] when it is a Lua number, else `otherwise`.
int ReadNumberKeyOr(lua_State* L, int table, const char* key, int otherwise)
{
    lua_getfield(L, table, key);
    // The type test is strict: a text such as "5" yields `otherwise` here, while ReadIntKey would
    // convert it to 5.
    const int value = lua_type(L, -1) == LUA_TNUMBER ? LuaNumberToInt(lua_tonumber(L, -1)) : otherwise;
    lua_pop(L, 1);
    return value;
}

bool IsTable(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TTABLE;
}

// Pushes list[position] with an ordinary lookup.
void GetElement(lua_State* L, int list, int position)
{
    // The position is pushed before the table is used, so `list` has to be an absolute index; -1
    // would now mean the position itself.
    lua_pushnumber(L, position);
    lua_gettable(L, list);
}

// Appends the elements 1, 2, ... of the table at `index` until the first nil
// (true). `readOne(L, element, list)` reads the element on top of the stack
// and answers false to end the list with false.
template <class List, class ReadOne>
bool ReadList(lua_State* L, List& list, int index, ReadOne readOne)
{
    // Every element is pushed above the table, which would make a relative index point elsewhere.
    index = LuaAbsIndex(L, index);
    if (!IsTable(L, index))
        return false;
    // Elements are appended and the list is not cleared first. Reading {1, 2, "x"} as integers
    // adds 1 and 2 and then answers false; {1, nil, 3} adds 1 and answers true; an empty table
    // answers true and adds nothing.
    for (int position = 1;; ++position)
    {
        GetElement(L, index, position);
        if (lua_isnil(L, -1))
        {
            lua_pop(L, 1);
            return true;
        }
        // The element's index is absolute, so readOne may push values of its own. It must remove
        // them again, because only the element is popped afterwards.
        const bool read = readOne(L, lua_gettop(L), list);
        lua_pop(L, 1);
        if (!read)
            return false;
    }
}

template <class List, class PushOne>
void PushList(lua_State* L, const List& list, PushOne pushOne)
{
    lua_createtable(L, static_cast<int>(list.size()), 0);
    int position = 0;
    for (const auto& element : list)
    {
        // pushOne has to leave exactly one value, since lua_rawseti stores the top value in the
        // table right below it. The counter is raised first, so the keys start at 1 as Lua lists
        // expect.
        pushOne(L, element);
        lua_rawseti(L, -2, ++position);
    }
}

template <class Element>
bool ReadShape(lua_State* L, int element, std::vector<Element>& list)
{
    // Each element is read into a fresh value and appended only when complete, so a half-read
    // shape never enters the list.
    Element value;
    if (!ConvertFromLua(L, value, element))
        return false;
    list.push_back(value);
    return true;
}
} // namespace

const TCharHolder& SpritePath(const TSprite& sprite)
{
    // The sprite offers its path holder only through the non-const accessor;
    // it is only read here.
    return const_cast<TSprite&>(sprite).GetPathNonConst();
}

void PushLuaText(lua_State* L, const TCharHolder& text)
{
    // Lua turns a null pointer into nil, so an empty text is pushed instead and the script
    // receives a string in either case. Text after a zero byte is cut off.
    const char* bytes = text.data();
    lua_pushstring(L, bytes ? bytes : "");
}

void PushLuaPath(lua_State* L, const TCharHolder& path)
{
    const char* bytes = path.data();
    // The slashes are changed in a copy and the holder keeps its own spelling: images\door.png
    // reaches the script as images/door.png.
    std::string slashed(bytes ? bytes : "");
    for (char& c : slashed)
    {
        if (c == '\\')
            c = '/';
    }
    lua_pushlstring(L, slashed.data(), slashed.size());
}

// --- points, rectangles, sprites ---------------------------------------------------

void ConvertToLua(lua_State* L, const wxPoint& point)
{
    lua_createtable(L, 0, 2);
    SetIntKey(L, "x", point.x);
    SetIntKey(L, "y", point.y);
}

bool ConvertFromLua(lua_State* L, wxPoint& point, int index)
{
    index = LuaAbsIndex(L, index);
    // Reading stops at the first missing key, after earlier ones have been stored: {x=5} sets
    // point.x to 5, leaves point.y alone and answers false.
    return IsTable(L, index) && ReadIntKey(L, index, "x", point.x) && ReadIntKey(L, index, "y", point.y);
}

void ConvertToLua(lua_State* L, const wxRect& rect)
{
    lua_createtable(L, 0, 4);
    SetIntKey(L, "x", rect.x);
    SetIntKey(L, "y", rect.y);
    SetIntKey(L, "width", rect.width);
    SetIntKey(L, "height", rect.height);
}

bool ConvertFromLua(lua_State* L, wxRect& rect, int index)
{
    index = LuaAbsIndex(L, index);
    // All four keys are required and are read in this order, so a table without height has already
    // changed x, y and width when false is returned.
    return IsTable(L, index) && ReadIntKey(L, index, "x", rect.x) && ReadIntKey(L, index, "y", rect.y)
           && ReadIntKey(L, index, "width", rect.width) && ReadIntKey(L, index, "height", rect.height);
}

void ConvertToLua(lua_State* L, const TSprite& sprite)
{
    lua_createtable(L, 0, 5);
    PushLuaPath(L, SpritePath(sprite));
    lua_setfield(L, -2, "path");
    // The nested call leaves the finished point table on top, and lua_setfield then moves it into
    // the sprite table below.
    ConvertToLua(L, sprite.GetPosition());
    lua_setfield(L, -2, "position");
    SetIntKey(L, "transparency", sprite.GetTransparency());
    SetIntKey(L, "transpcolor", sprite.GetTransparentColor());
    SetIntKey(L, "pause", sprite.GetPause());
}

bool ConvertFromLua(lua_State* L, TSprite& sprite, int index)
{
    index = LuaAbsIndex(L, index);
    if (!IsTable(L, index))
        return false;
    // The path is the only key that a sprite table must have; the others fall back to defaults.
    lua_getfield(L, index, "path");
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        return false;
    }
    // A value without a text form (a table, a boolean) gives an empty path.
    const char* text = lua_tostring(L, -1);
    // The text belongs to the Lua value, which may be collected once it is popped, so it is copied
    // first.
    const TCharHolder path(text ? text : "");
    lua_pop(L, 1);

    // Missing coordinates count as 0.
    wxPoint position(0, 0);
    lua_getfield(L, index, "position");
    // A position that is no table leaves (0, 0), and a partial one keeps 0 for the missing part:
    // {y=7} gives (0, 7). That is why the answers of ReadIntKey are not used here.
    if (IsTable(L, -1))
    {
        const int table = lua_gettop(L);
        ReadIntKey(L, table, "x", position.x);
        ReadIntKey(L, table, "y", position.y);
    }
    lua_pop(L, 1);

    const int mode = ReadNumberKeyOr(L, index, "transparency", -1);
    const int colour = ReadNumberKeyOr(L, index, "transpcolor", -1);
    const int pause = ReadNumberKeyOr(L, index, "pause", -1);

    // The sprite is changed only after every key has been read, so a false answer or a Lua error
    // during a lookup leaves it as it was.
    sprite.SetPath(path);
    sprite.SetPosition(position, -1);
    sprite.SetTransparency(static_cast<eTransparencyMode>(mode), colour);
    sprite.SetPause(pause);
    return true;
}

// --- lists ---------------------------------------------------------------------------------

void ConvertToLua(lua_State* L, const std::vector<int>& list)
{
    PushList(L, list, [](lua_State* L, int value) { lua_pushnumber(L, value); });
}

void ConvertToLua(lua_State* L, const std::vector<float>& list)
{
    PushList(L, list, [](lua_State* L, float value) { lua_pushnumber(L, value); });
}

void ConvertToLua(lua_State* L, const std::vector<wxPoint>& list)
{
    PushList(L, list, [](lua_State* L, const wxPoint& value) { ConvertToLua(L, value); });
}

void ConvertToLua(lua_State* L, const std::vector<wxRect>& list)
{
    PushList(L, list, [](lua_State* L, const wxRect& value) { ConvertToLua(L, value); });
}

void ConvertToLua(lua_State* L, const std::vector<TSprite>& list)
{
    PushList(L, list, [](lua_State* L, const TSprite& value) { ConvertToLua(L, value); });
}

void ConvertToLua(lua_State* L, const std::vector<TCharHolder>& list)
{
    PushList(L, list, [](lua_State* L, const TCharHolder& value) { PushLuaText(L, value); });
}

bool ConvertFromLua(lua_State* L, std::vector<int>& list, int index)
{
    return ReadList(L, list, index, [](lua_State* L, int element, std::vector<int>& out) {
        // Only real numbers are accepted. A text like "3" ends the list with false, although Lua
        // could convert it.
        if (lua_type(L, element) != LUA_TNUMBER)
            return false;
        out.push_back(LuaNumberToInt(lua_tonumber(L, element)));
        return true;
    });
}

bool ConvertFromLua(lua_State* L, std::vector<float>& list, int index)
{
    return ReadList(L, list, index, [](lua_State* L, int element, std::vector<float>& out) {
        if (lua_type(L, element) != LUA_TNUMBER)
            return false;
        out.push_back(LuaNumberToFloat(lua_tonumber(L, element)));
        return true;
    });
}

bool ConvertFromLua(lua_State* L, std::vector<wxPoint>& list, int index)
{
    return ReadList(L, list, index, ReadShape<wxPoint>);
}

bool ConvertFromLua(lua_State* L, std::vector<wxRect>& list, int index)
{
    return ReadList(L, list, index, ReadShape<wxRect>);
}

bool ConvertFromLua(lua_State* L, std::vector<TSprite>& list, int index)
{
    // The list also ends at the first element that is not a table; that is
    // a success only when it is nil, which ReadList sees first.
    return ReadList(L, list, index, ReadShape<TSprite>);
}

bool ConvertFromLua(lua_State* L, std::vector<TCharHolder>& list, int index)
{
    return ReadList(L, list, index, [](lua_State* L, int element, std::vector<TCharHolder>& out) {
        // The type is tested first because lua_tostring also accepts numbers and would change the
        // stack value into a string; here a number ends the list with false.
        if (lua_type(L, element) != LUA_TSTRING)
            return false;
        out.emplace_back(lua_tostring(L, element));
        return true;
    });
}

// --- objects -------------------------------------------------------------------------------

void ConvertToLua(lua_State* L, const TQuorvellanObject& object)
{
    CreateQuorvellanObject(L, object);
}

bool ConvertFromLua(lua_State* L, TQuorvellanObject& object, int index)
{
    return GetObjectFromLua(L, object, index);
}

bool GetObjectFromLua(lua_State* L, TQuorvellanObject& object, int index)
{
    // There is no false answer from here: whenever CheckQuorvellanObject returns, the conversion
    // counts as done.
    object = CheckQuorvellanObject(L, index);
    return true;
}

// This overload hands out the pointer that the checked handle reports, where the one above assigns
// the object to the caller's variable.
bool GetObjectFromLua(lua_State* L, TQuorvellanObject** object, int index)
{
    *object = CheckQuorvellanObject(L, index).GetLuaRefCountObject();
    return true;
}

void ConvertToLua(lua_State* L, const TQList& list)
{
    PushList(L, list, [](lua_State* L, const TQuorvellanObject* handle) {
        // A null handle is pushed as an empty object and not as nil. A nil would leave a hole, and
        // ReadList would stop there and lose the rest of the list.
        CreateQuorvellanObject(L, handle ? *handle : TQuorvellanObject());
    });
}

bool ConvertFromLua(lua_State* L, TQList& list, int index)
{
    return ReadList(L, list, index, [](lua_State* L, int element, TQList& out) {
        // Handles and texts may be mixed in one list. Numbers are not taken as texts, because
        // lua_type reports them as their own type and they reach the default case.
        switch (lua_type(L, element))
        {
        case LUA_TUSERDATA:
            out.push_back(CheckQuorvellanObject(L, element));
            return true;
        case LUA_TSTRING:
        {
            size_t length = 0;
            const char* text = lua_tolstring(L, element, &length);
            TQuorvellanObject found;
            // A name that finds nothing ends the whole list with false, with the warning switched
            // on; objects read before it stay in `out`.
            if (!FindObjectByNameOrId(TextFromUtf8(text, length), found, true))
                return false;
            out.push_back(found);
            return true;
        }
        default:
            return false;
        }
    });
}
