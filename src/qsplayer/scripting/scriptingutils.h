// The scripts' own Lua globals in savegames.
//
// A save turns every global that a game script made (not the engine's
// internal names, see IsInternalGlobalVar) and whose value is a boolean, a
// number, a string or a table into a record of the savegame table
// ScriptVariables (34): the key as the record's name, ScriptVariableKeyType
// (3 number, 4 string), ScriptVariableValueType (1 boolean, 3 number,
// 4 string, 5 table), ScriptVariableValue (the value as text) and
// ScriptVariableIsGlobalVar. A table's entries are the records of its
// ScriptVariableItems, in the order Lua's traversal meets them. A load turns
// the records back into globals.
//
// Texts: numbers and number keys are written in the shortest text that
// reads back as the same double ("10", "0.5", "1e+21", "inf"); older saves
// with 14 significant digits or truncated keys read as they stand. Strings
// are stored as their UTF-8 bytes; a string that is not UTF-8 or holds a NUL
// is not saved (a warning names the global).
//
// Limits: a table held directly by a global is level 1; tables of levels 1
// to 9 are saved with their entries, a table at level 10 without them (one
// warning per global, which names the global). An entry whose table is one
// of the tables that hold it (a table that refers to itself) is left out,
// with one warning per global. A table with a non-nil entry "_temporary_"
// is never saved. A save that would need more than its record limit
// (kMaxScriptVariableRecords: tables shared many times over can multiply)
// fails as a whole with an error, and the savegame is not written: no data
// is dropped silently.
//
// A save also writes one record that is no global and has no parent
// (named "(script state)"): the savegame carries the scripts' state, even
// when no global of a stored kind existed. Loading a savegame that carries
// it (or, of an earlier version, holds any global) first removes the
// globals that a save would store (the same test both ways: booleans,
// numbers, strings of clean UTF-8, tables whose "_temporary_" entry, looked
// up with their metamethods, is nil, under names the engine does not own)
// that the savegame does not hold, so globals made after the save are
// gone; functions, userdata, temporary tables and the engine's names stay.
// A savegame without either (older, or written without a Lua state)
// changes no global. The load runs nothing from the save: it makes
// booleans, numbers, strings
// and fresh tables only, never assigns an internal name (skipped with a
// warning), skips tables past level 10 and records met a second time (one
// warning per global), and assigns each global in a protected call of its
// own, so a game's __newindex on the globals that raises for one name is
// logged and the other globals still load.
//
// Both run on the main thread, do nothing to Lua without a Lua state (L
// null), never throw and leave the Lua stack as they found it.
#pragma once

class TQuorvellanGame;

// The most records one save writes (a bound on the savegame's memory).
constexpr int kMaxScriptVariableRecords = 1000000;

// Creates the ScriptVariables records of the scripts' globals in `game`,
// and the record that says the savegame carries them. The caller empties the table once the savegame is written
// (ResetActiveData(34)). False, with an error logged and the table emptied,
// when the globals need more than `limit` records: the game must not be
// saved.
bool SaveGlobalScriptVariables(TQuorvellanGame& game, int limit = kMaxScriptVariableRecords);

// Turns the ScriptVariables records of `game` whose global flag is set back
// into Lua globals, then empties the table. When the records carry the
// scripts' state, the globals a save would store that the records do not
// name are removed first.
void LoadGlobalScriptVariables(TQuorvellanGame& game);
