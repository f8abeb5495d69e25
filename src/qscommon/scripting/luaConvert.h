// Lua value shapes: how engine values cross into Lua and back.
//
//   point                 {x = int, y = int}
//   rectangle             {x, y, width, height}
//   sprite                {path = string, position = point, transparency = int,
//                          transpcolor = int, pause = int}
//   list                  {1 = element, ..., n = element}
//   database object       object value (luaObject.h)
//
// ConvertToLua pushes one new value. ConvertFromLua reads the value at a
// stack index (any index: absolute, or relative with -1 the top) into an
// engine value and answers whether it had the shape; a value that is not a
// table answers false for every table shape. Tables are read with ordinary
// lookups (metamethods apply) and the stack is left as found. A read that
// fails may leave the engine value partly filled; lists are appended to,
// never cleared first. Numbers read into ints are truncated and saturated
// (NaN reads 0). A sprite's path is written with "/" separators and read as
// the bytes of the Lua string.
//
// All of these run inside Lua: in a native function, or in the body of
// LuaProtectedCall (they may raise Lua errors, for example from a
// metamethod, or from GetObjectFromLua for a value that is no object).
#pragma once

#include "baselib/charholder.h"
#include "baselib/sprite.h"

#include <wx/gdicmn.h>

#include <lua.hpp>

#include <vector>

class TQList;
class TQuorvellanObject;

// Pushes the text's bytes (up to its first NUL) as a Lua string.
void PushLuaText(lua_State* L, const TCharHolder& text);
// The same for a path, every backslash given as "/".
void PushLuaPath(lua_State* L, const TCharHolder& path);

// The stored path of a sprite.
const TCharHolder& SpritePath(const TSprite& sprite);

void ConvertToLua(lua_State* L, const wxPoint& point);
// Reads x then y; false as soon as one of them is nil.
bool ConvertFromLua(lua_State* L, wxPoint& point, int index);

void ConvertToLua(lua_State* L, const wxRect& rect);
// Reads x, y, width, height; false as soon as one of them is nil.
bool ConvertFromLua(lua_State* L, wxRect& rect, int index);

void ConvertToLua(lua_State* L, const TSprite& sprite);
// False, the sprite unchanged, when `path` is nil. Otherwise the path (empty
// when the value has no text form), the position (a table read as a point
// into (0, 0), else (0, 0); the size stays), transparency, transpcolor and
// pause (each -1 when not a number) are set; true.
bool ConvertFromLua(lua_State* L, TSprite& sprite, int index);

void ConvertToLua(lua_State* L, const std::vector<int>& list);
void ConvertToLua(lua_State* L, const std::vector<float>& list);
void ConvertToLua(lua_State* L, const std::vector<wxPoint>& list);
void ConvertToLua(lua_State* L, const std::vector<wxRect>& list);
void ConvertToLua(lua_State* L, const std::vector<TSprite>& list);
// Strings and paths alike: the stored UTF-8 bytes.
void ConvertToLua(lua_State* L, const std::vector<TCharHolder>& list);

// Lists: the values at 1, 2, ... up to the first nil are appended; true
// when the list ended there. Ints and floats take Lua numbers only, texts
// Lua strings only (a number is refused), points and rectangles tables of
// their shape; sprites are read while the elements are tables and the list
// ends at the first element that is not (true only if that is nil).
bool ConvertFromLua(lua_State* L, std::vector<int>& list, int index);
bool ConvertFromLua(lua_State* L, std::vector<float>& list, int index);
bool ConvertFromLua(lua_State* L, std::vector<wxPoint>& list, int index);
bool ConvertFromLua(lua_State* L, std::vector<wxRect>& list, int index);
bool ConvertFromLua(lua_State* L, std::vector<TSprite>& list, int index);
bool ConvertFromLua(lua_State* L, std::vector<TCharHolder>& list, int index);

// Pushes an object value (CreateQuorvellanObject).
void ConvertToLua(lua_State* L, const TQuorvellanObject& object);
// Same as GetObjectFromLua with a handle.
bool ConvertFromLua(lua_State* L, TQuorvellanObject& object, int index);
// The value at index must be an object value (anything else raises Lua's
// argument error). The handle form makes `object` an ordinary handle on
// the same object; the pointer form stores a counted handle that the caller
// gives back with LuaDecRef. True.
bool GetObjectFromLua(lua_State* L, TQuorvellanObject& object, int index);
bool GetObjectFromLua(lua_State* L, TQuorvellanObject** object, int index);

void ConvertToLua(lua_State* L, const TQList& list);
// Object lists: an object value gives its object (a user data of another
// kind raises Lua's argument error), a string is resolved as an object path
// or an id text "(table,object)" (FindObjectByNameOrId, failures logged)
// and one that finds nothing answers false; any other value answers false.
// Objects are appended as ordinary handles.
bool ConvertFromLua(lua_State* L, TQList& list, int index);
