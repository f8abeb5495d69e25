// Object values: how scripts see database objects.
//
// An object value is a Lua full user data holding one counted handle on a
// database object (TQuorvellanObject::GetLuaRefCountObject); the value owns
// one script reference and gives it back when Lua collects it. Every push
// makes a new value, so two values of one object are not equal with ==
// (their getId results are). When the object is removed from the database
// the handle is emptied and the value answers as an empty object.
//
// The metatable, "Quorvellan.TQuorvellanObject" in the registry, hides
// itself behind the method table (__metatable), prints the object
// (__tostring: "Name (table,object)" or "---Empty---") and releases the
// handle (__gc). The method table holds the 25 methods and `new`; calling the
// method table is `new` too. It has no global name: scripts reach it through
// getmetatable, and whatever a script stores in it becomes a method of every
// object value.
//
// A method's receiver that is not an object value raises Lua's argument
// error; the receiver stays on the stack while the method runs, so it cannot
// be collected in the middle of the call. A field number must be a Lua
// number (a numeric string gives no result); it is truncated and saturated
// to an int. On an empty handle the getters give the database's defaults.
// setValue writes with "notify on change" (links always notify) and raises
//   "call to setValue on object %s (%s,%d) failed, first argument is not a number.\n"
//   "call to setValue on object %s (%s,%d) failed\n"
// for a field that is not a number and for a value the field does not take.
#pragma once

#include <lua.hpp>

class TQuorvellanObject;

// The registry name of the metatable.
extern const char* const kLuaObjectMetatable;

// Creates the method table and the metatable (no global). Stack as found.
void luaopen_QuorvellanObject(lua_State* L);

// Pushes a new object value on the object of `object` (an empty handle
// gives a value on an empty counted handle).
void CreateQuorvellanObject(lua_State* L, const TQuorvellanObject& object);

// The handle of the object value at `index`; raises Lua's argument error
// for anything else. A value whose handle was already released reads as an
// empty object.
TQuorvellanObject& CheckQuorvellanObject(lua_State* L, int index);
