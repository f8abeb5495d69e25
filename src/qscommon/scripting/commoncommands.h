// The script commands that every program with a Lua state offers:
//
//   getObject(path_or_tuple [, logWarning])  the object an object path or an
//       id text "(table,object)" names; the empty object when none (a
//       warning is logged unless logWarning is false)
//   getTime([{flags=1, reset=true}])  milliseconds since the first call of
//       the process or the last reset, as a whole number; with reset the
//       stopwatch restarts after the time is read
//
// InitLua registers them (InitCommonCommands) right after the object and
// sprite values.
#pragma once

#include "qscommon/scripting/command.h"

class CmdGetObject : public TCommand
{
public:
    static constexpr const char* kLuaName = "getObject";
    static void GetSyntax(TArgSyntax& syntax);
    bool Do() override;
    bool Redo() override;

private:
    wxString m_path;
    bool m_logWarning = true;
};

class CmdGetTime : public TCommand
{
public:
    static constexpr const char* kLuaName = "getTime";
    static void GetSyntax(TArgSyntax& syntax);
    bool Do() override;
    bool Redo() override;

private:
    bool m_reset = false;
};

QV_COMMAND_FUNCTIONS(CmdGetObject)
QV_COMMAND_FUNCTIONS(CmdGetTime)

// Registers getObject, then getTime (in InitLua's protected call).
void InitCommonCommands();
