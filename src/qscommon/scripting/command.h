// Script commands: the base class, the registry of their syntaxes, the one
// call pattern every command follows, and the command queue.
//
// A script command is a global Lua function. Each is a class derived from
// TCommand with a static kLuaName and a static GetSyntax(TArgSyntax&);
// QV_COMMAND_FUNCTIONS(Class) gives it its registration function
// (Register_Class: sets the Lua global, fills a syntax and registers it) and
// its Lua entry function (lua_Class). A call from Lua:
//
//   1. creates a command object (held by a unique_ptr, so it is deleted on
//      every way out, a Lua error included);
//   2. looks its syntax up: none registered logs
//      "No syntax defined for command %s" and returns no value;
//   3. clears TCommand::Result;
//   4. parses the call: a refusal raises "Invalid syntax for command %s";
//   5. runs Do, which takes the arguments and runs Redo: false raises
//      "Failed to execute command %s";
//   6. returns the values Redo pushed (counted by the stack height, one
//      when it set and pushed a result, else none);
//      the object goes to the command queue when it can be undone, else it
//      is deleted.
//
// The command queue keeps the commands that can be undone (none of the
// player's can) with undo groups, and runs Lua texts that call commands
// (ExecuteCommand).
//
// The framework lives from InitCommands to CloseCommands. Main thread only.
#pragma once

#include "qscommon/scripting/argument.h"
#include "qscommon/scripting/argumentParser.h"
#include "qscommon/scripting/argumentSyntax.h"
#include "qscommon/scripting/luaProtect.h"

#include <wx/string.h>

#include <lua.hpp>

#include <map>
#include <memory>
#include <vector>

class TQuorvellanGame;

class TCommand
{
public:
    enum GroupMarkerType : int
    {
        eGroupNone = 0,
        eGroupStart = 1,
        eGroupEnd = 2
    };

    TCommand();
    virtual ~TCommand();
    TCommand(const TCommand&) = delete;
    TCommand& operator=(const TCommand&) = delete;

    virtual bool CanUndo() const { return false; }
    // Takes the parsed arguments and runs Redo; false when the command fails.
    virtual bool Do() = 0;
    // Performs the command; a command with a result sets Result and, last,
    // pushes it (PushResult).
    virtual bool Redo() = 0;
    virtual bool Undo() { return false; }
    // Called right before a queued command is deleted.
    virtual void CleanUp() {}

    TArgParser parser;
    wxString commandString;
    wxString displayText;
    wxString extraText;
    GroupMarkerType groupMarker = eGroupNone;

    // The result of the command being called; none at start, cleared before
    // every call and at shutdown.
    static TArgument Result;

    // How many command objects exist (tests check that none is left over).
    static int LiveCount();

protected:
    // Pushes Result onto the stack of the state that called the command.
    void PushResult() const;
    // Positional argument `index` (from 0), or null when not given.
    const TArgument* Argument(int index) const;
    // A flag's argument by name, or null when not given.
    const TArgument* Flag(const wxString& name) const;

private:
    static int s_liveCount;
};

// The registry: Lua command name -> its syntax (owned).
using TCommandSyntaxPtrMap = std::map<wxString, std::unique_ptr<TArgSyntax>>;
extern TCommandSyntaxPtrMap RegisteredCommands;

class TCommandQueue;
// Created by InitCommands, null before and after.
extern TCommandQueue* CommandQueue;
// Called after every ExecuteCommand, Undo and Redo of the queue when set.
extern void (*CommandCallback)();
// The game database given to InitCommands.
extern TQuorvellanGame* Game;

// Takes the syntax over under the name (true). False for a null syntax, and
// for a name already registered ("Command \"%s\" already defined.", the
// syntax stays with the caller).
bool RegisterCommand(const wxString& name, TArgSyntax* syntax);
// Removes every entry, deleting the syntaxes.
void UnregisterCommands();
// The syntax registered under the name, or null.
const TArgSyntax* FindCommandSyntax(const wxString& name);
// Sets Game, creates the Lua state (which registers the common commands),
// sets the database of object paths and creates the queue. A framework that
// is running is closed first. False when the Lua state cannot be made.
bool InitCommands(TQuorvellanGame* game, const wxString& localAppDir);
// Clears Result, deletes the queue (its commands last to first, each after
// its CleanUp), unregisters every command and closes the Lua state.
void CloseCommands();

// One registration: sets the Lua global `name` to `entry`, fills a new
// syntax with `fill` and registers it.
bool RegisterScriptCommand(const char* name, lua_CFunction entry, void (*fill)(TArgSyntax&));
// The call pattern above for a command object made by the entry function.
int RunScriptCommand(lua_State* state, std::unique_ptr<TCommand> command, const char* name);

template <class TCmd>
int LuaCommandEntry(lua_State* state)
{
    return RunScriptCommand(state, std::make_unique<TCmd>(), TCmd::kLuaName);
}

template <class TCmd>
bool RegisterCommandClass()
{
    return RegisterScriptCommand(TCmd::kLuaName, &LuaNative<&LuaCommandEntry<TCmd>>,
                                 &TCmd::GetSyntax);
}

// The syntax, registration and entry functions named after a command class.
#define QV_COMMAND_FUNCTIONS(Class)                                                        \
    [[maybe_unused]] inline void Class##_GetSyntax(TArgSyntax& syntax) { Class::GetSyntax(syntax); } \
    [[maybe_unused]] inline bool Register_##Class() { return RegisterCommandClass<Class>(); }         \
    [[maybe_unused]] inline int lua_##Class(lua_State* state) { return LuaNative<&LuaCommandEntry<Class>>(state); }

// The undo history of executed commands.
class TCommandQueue
{
public:
    TCommandQueue() = default;
    ~TCommandQueue();
    TCommandQueue(const TCommandQueue&) = delete;
    TCommandQueue& operator=(const TCommandQueue&) = delete;

    // Deletes the undone commands, then appends and owns the command.
    void AddCommand(TCommand* command);
    // Deletes every command after the current one, last first.
    void DeleteUndone();
    // Deletes the command at index (false when there is none).
    bool DeleteCommand(int index);
    // The start of the group the last commands are in, or null.
    TCommand* GetFirstCmdOfGroup() const;
    // Deletes every command, last first.
    void Clear();
    bool Undo();
    bool Redo();
    // The text that ran the command at index; "NA" with a warning for an
    // index out of range.
    wxString GetAsString(int index) const;
    // Runs a Lua text that calls commands; *result (when not null) is then
    // TCommand::Result. The chunk's own results are dropped. A command the
    // text queued is labelled with the marker and the texts. False, logged,
    // when the text fails.
    bool ExecuteCommand(const wxString& commandString, const TArgument** result = nullptr,
                        TCommand::GroupMarkerType marker = TCommand::eGroupNone,
                        const wxString& displayText = wxString());
    // Closes the group the last executed command belongs to.
    void CloseOpenedCmdGroup();

    int GetCurrent() const { return m_current; }
    int GetCount() const { return static_cast<int>(m_commands.size()); }
    TCommand* GetCommand(int index) const;

private:
    void DeleteAt(size_t index);

    int m_current = -1;
    std::vector<std::unique_ptr<TCommand>> m_commands;
};
