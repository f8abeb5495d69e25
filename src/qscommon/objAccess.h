// Object access for scripts and the console: naming database objects as text.
//
// Two text forms name an object of the registered game database:
//
// - an id text "(table,object)", for example "(4,12)"; "(-1,-1)" names no
//   object and a table of -1 with any other object number the game record;
// - an object path: a table part, "Game" or a plural table name followed by
//   "[object name]", then any number of steps "." field name, where a Links
//   field takes "[object name]" after it and a Link field takes nothing, for
//   example "Game.GameCurrentScene" or "Scenes[Kitchen].SceneObjects[Door]".
//   An object name runs to the next "]", so it may hold "." and "[".
//
// All names compare exactly and case-sensitively. Syntax errors are always
// logged; an object that a name does not find is logged only when the caller
// asks for it (the report flag).
//
// Every lookup that hands out a handle pointer hands out a counted handle
// (one reference, given back with LuaDecRef), whatever form the text had.
//
// The schema of a table (its type group) comes from a mapping that the
// program sets at start-up (SetTypeGroupMapping): the player plugs the game
// schema's table-to-record-type mapping (GetGameTypeGroup) in when it starts
// its script commands (InitPlayerCommands), tests of other schemas plug in
// theirs. Without a mapping no path step finds its field. Main thread only.
#pragma once

#include "datastruct/id.h"
#include "datastruct/typegrp.h"

#include <wx/string.h>

#include <functional>

class TQuorvellan;
class TQuorvellanObject;

// The type group of a table's record type (-1 the game record), or null.
using TTypeGroupMapping = std::function<TTypeGroup*(int table)>;

// Sets the mapping used by GetTypeGroup; an empty function removes it.
void SetTypeGroupMapping(TTypeGroupMapping mapping);

// Registers the database that the path functions work on (null: none). The
// database must outlive its registration.
void InitObjectAccess(TQuorvellan* database);
TQuorvellan* GetObjectAccessDatabase();

// The type group of a table through the mapping; null for a table the
// mapping does not know or when no mapping is set.
TTypeGroup* GetTypeGroup(int table);
// The first definition of `field` in the group, or null (no message).
const TTypeData* GetTypeData(const TTypeGroup* group, int field);
// The value type of `field` in the table's type group; NoType (-1) when the
// table has no type group or the group has no such field.
eTypeData GetTypeData(int table, int field);

// "(table,object)"; the any-object handle reads "(-2,-2)".
wxString IdStr(const TId& id);
wxString IdStr(const TQuorvellanObject& object);

// An id text or an object path.
//
// Handle form: an empty text gives false and leaves the handle as it was;
// "(-1,-1)" gives true and leaves it as it was; every other failure gives
// false with the handle emptied.
//
// Pointer form: on success the pointer receives a counted handle (release it
// with LuaDecRef), except for "(-1,-1)", which leaves the pointer as it was
// and gives true; on failure the pointer is left as it was.
bool FindObjectByNameOrId(const wxString& text, TQuorvellanObject& out, bool report);
bool FindObjectByNameOrId(const wxString& text, TQuorvellanObject** out, bool report);

// An object path only. The handle form walks on the caller's handle: after a
// failing step it holds the object that the last successful step reached.
// The pointer form stores a counted handle only when the whole path resolves.
bool FindObjectByName(const wxString& path, TQuorvellanObject& out, bool report);
bool FindObjectByName(const wxString& path, TQuorvellanObject** out, bool report);

// Follows the steps of `rest` (".Field", ".Field[name]" ...) from the object
// that `object` holds; `object` ends on the last object reached.
bool FindObjectByNameRelative(const wxString& rest, TQuorvellanObject& object, bool report);

// The path of an object. With `full` it leads from the game record (when the
// chain of parents reaches it) or from the top-most ancestor down to the
// object; without it, it is "<table>[<name>]", or "Game" for the game record.
// Empty for an empty handle. Names are not escaped.
wxString CreateObjectPath(TQuorvellanObject object, bool full);

// The XML name number of the text without its first character (the field
// name after a "." or ":"), or -1.
int GetFieldId(const wxString& text);
