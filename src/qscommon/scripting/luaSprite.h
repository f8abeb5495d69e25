// Sprite values: a sprite that a script holds as a value of its own.
//
// A Lua full user data that owns one sprite (TSprite), with the metatable
// "Quorvellan.TSprite", which is also its method table: __tostring, __gc,
// setPath, getPath, getWidth, getHeight, setPosition, getPosition. Methods
// keep the receiver at slot 1; a receiver of another kind raises Lua's
// argument error. The global createSprite(path) makes one; paths are UTF-8
// and are given back with "/" separators.
//
// The text form of sprites in the data model is a Lua chunk returning a
// sprite table; SetSpriteFromLuaString reads it back (the base library
// cannot call up into Lua).
#pragma once

#include <lua.hpp>
#include <wx/string.h>

class TSprite;

// The registry name of the metatable.
extern const char* const kLuaSpriteMetatable;

// Creates the metatable and sets the global createSprite. Stack as found.
void luaopen_Sprite(lua_State* L);

// Pushes a new sprite value owning a copy of `sprite` (image size
// included).
void CreateTSprite(lua_State* L, const TSprite& sprite);

// The sprite of the sprite value at `index`; raises Lua's argument error
// for anything else. Null for a value whose sprite was already released.
TSprite* CheckSprite(lua_State* L, int index);

// Runs `text`, a chunk that returns a sprite table (for example "return "
// followed by TSprite::ToLuaString()), in the Lua state and fills `sprite`
// from the table. False, the sprite unchanged, when there is no state, the
// chunk fails, or its last result is not a sprite table.
bool SetSpriteFromLuaString(TSprite& sprite, const wxString& text);
