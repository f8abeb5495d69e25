// The one Lua state of the player and the engine's door into it.
//
// InitLua creates the state, opens the standard libraries (with the
// player's own ways of reading script files and C modules, luaFiles.h),
// installs the object and sprite values (luaObject.h, luaSprite.h) and
// fills the global table with what the engine exports to scripts: "V" + XML
// name for every field number from 101 to 757, the table numbers ("eGame"
// -1, "eCharacters" 0 ... "eModels" 35), the constants of the engine's
// enumerations, `emptyObject`, `game`, `DIVIDING_POINT` and `localAppDir`.
// It then records the name of every global that exists: these internal
// names never travel in savegames. The list of globals in qorLua.cpp is the
// one place where the engine's Lua globals are named.
//
// Running code: LuaDoString and LuaDoFile run a chunk and log what fails;
// chunks that take more than 20 ms are reported with their first 121
// characters. Both leave the Lua stack as they found it. Event handlers and
// hook functions are global Lua functions named by the scripts; a handler or
// hook that fails with the same message as its previous failure is not
// logged again until it succeeds or fails otherwise, so a missing "mainLoop"
// handler writes one line, not one a frame.
//
// Lua's print writes to standard output unless print callbacks are set
// (SetPrintCallback).
//
// Texts cross between the engine and Lua as UTF-8. Main thread only: the
// state is not guarded.
#pragma once

#include "baselib/sharedenums.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <lua.hpp>

#include <cstddef>
#include <functional>

class TQuorvellanGame;
class TQuorvellanObject;

// The Lua state of the process: null before InitLua and after CloseLua.
// Native functions work on the state Lua hands them (a coroutine has a
// stack of its own), never on this one.
extern lua_State* L;

// --- the state and its globals ---

// Creates and fills the state for the game database `game` (null: no table
// names and an empty `game` object) and the per-game settings directory.
// A state that exists already is closed first. False, with an error logged,
// when the state cannot be created or filled; L is then null.
bool InitLua(TQuorvellanGame* game, const wxString& localAppDir);
// Closes the state if there is one (every object and sprite value is
// collected, giving back its references) and sets L to null. The registered
// script commands (command.h) and the last command result go with it.
// Harmless when there is no state.
void CloseLua();
// The database given to InitLua.
TQuorvellanGame* GetLuaGame();

// The steps of InitLua, each in a protected call of its own.
void SetFields();
void SetField(int nr);
void SetTables();
void SetEnums();
void ExportEmptyObject();
void ExportGameObject();
void ExportDividingPoint();
// Sets `localAppDir` (UTF-8) when `dir` is not empty.
void ExportDirs(const wxString& dir);

// Adds the name of every global that exists now to the internal names.
// The set only grows; CloseLua keeps it.
void StoreNamesOfInternalGlobalVars();
// True for a name recorded as internal (exact comparison).
bool IsInternalGlobalVar(const wxString& name);
// The same for a name as Lua holds it (bytes, meant as UTF-8).
bool IsInternalGlobalVar(const char* utf8, size_t length);
// Tests only: forgets every internal name.
void ResetInternalGlobalVarsForTests();

// --- running code ---

// Runs `text` as a Lua chunk; failures and slow chunks are logged.
void LuaDoString(const wxString& text);
// The same for text that is already UTF-8.
void LuaDoString(const char* text);
// Loads and runs the file at the full path.
void LuaDoFile(const wxFileName& file);
void LuaDoFile(const char* path);

// Runs `utf8` like LuaDoString (the same log lines, `textForLog` in them)
// and, when it ran through, hands its results to `results` (the state, the
// index of the first result and their count) inside the same protected
// call. False when the chunk or `results` failed. The stack is left as
// found.
bool LuaDoStringWithResults(const char* utf8, const wxString& textForLog,
                            const std::function<void(lua_State*, int first, int count)>& results);

// The text shortened for a log line: at most its first 121 characters, and
// every backslash followed by "n" shown as one blank.
wxString maxlen(const wxString& text);

// --- event handlers and hook functions ---

// Calls the global function `function` with the object value of `object`,
// or with no argument for null.
void LuaExecuteEventHandler(const wxString& function, const TQuorvellanObject* object);
// Calls the global function with the message number and the position as a
// point table.
void LuaExecuteEventHandler(const wxString& function, TMessageEnum message,
                            const wxPoint& position);
// Calls the global function with the object value (or no argument) and
// answers the boolean it returns; false when it fails or returns another
// type.
bool LuaExecuteHookFunction(const wxString& function, const TQuorvellanObject* object);
// Calls the global function with the position as a point table and answers
// the string (or number) it returns; empty when it fails or returns another
// type.
wxString LuaExecuteHookFunction(const wxString& function, const wxPoint& position);

// --- print ---

using TLuaPrintCallback = void (*)(const char* utf8);
using TLuaPrintFinishedCallback = void (*)();

// Installs the callbacks of print (either may be null): the text callback
// gets each argument's text and a "\t" between arguments, the finished
// callback is called after the last one. Without them print writes to
// standard output.
void SetPrintCallback(TLuaPrintCallback textCallback, TLuaPrintFinishedCallback finishedCallback);
// A pair of callbacks that turns each print call into one log line
// (message level).
void LuaPrint(const char* utf8);
void LuaPrintFinished();
