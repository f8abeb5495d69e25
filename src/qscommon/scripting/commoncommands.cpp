// getObject and getTime.
#include "qscommon/scripting/commoncommands.h"

#include "baselib/utils.h"
#include "datastruct/object.h"
#include "qscommon/objAccess.h"

namespace
{
// Both commands pass this group name to DumpWiki.
const char* const kCommonGroup = "QorObjectCmds";

// The stopwatch of getTime: started by the first call of the process,
// restarted only by a call with the reset flag.
TTimer& GetTimeStopwatch()
{
    static TTimer stopwatch;
    return stopwatch;
}
} // namespace

void CmdGetObject::GetSyntax(TArgSyntax& syntax)
{
    // The order of the AddArg calls fixes the positions that Do reads: the path is Argument(0),
    // logWarning is Argument(1). A new argument placed between them would shift the second.
    syntax.AddArg(eArgString, true);
    syntax.AddArgDoc(
        L"path_or_tuple",
        L"The path of the object: a table name followed by the object name in brackets (the "
        L"game table takes no brackets), optionally followed by a link or links field name after "
        L"a dot, where a links field is followed by an object name in brackets, for example "
        L"Scenes[Kitchen].SceneObjects[Door]. Alternatively the table and object number in "
        L"parentheses, such as \"(0,3)\".");
    syntax.AddArg(eArgBool, false);
    syntax.AddArgDoc(L"logWarning", L"If true (default) a warning will be printed to the log "
                                    L"file if the object could not be found.");
    syntax.AddReturnDoc(L"quorvellanObject",
                        L"The found quorvellan object or an empty object if no object was found.");
    syntax.AddExampleDoc(L"", L"local door = getObject(\"Scenes[Kitchen].SceneObjects[Door]\")");
    syntax.DumpWiki(kLuaName, kCommonGroup);
}

bool CmdGetObject::Do()
{
    // Both arguments are tested for null before use. A missing logWarning counts as true, as the
    // argument's documentation promises.
    m_path = Argument(0) ? Argument(0)->GetString() : wxString();
    m_logWarning = Argument(1) ? Argument(1)->GetBool() : true;
    return Redo();
}

bool CmdGetObject::Redo()
{
    TQuorvellanObject found;
    // The answer of the lookup is not used: a miss is no failure of the command, so the script
    // receives an object value to test and no Lua error.
    FindObjectByNameOrId(m_path, found, m_logWarning);
    Result.Set(static_cast<const TQuorvellanObject*>(found.GetLuaRefCountObject()));
    PushResult();
    return true;
}

void CmdGetTime::GetSyntax(TArgSyntax& syntax)
{
    syntax.detailedDescription =
        "Returns the number of milli seconds since the command was called the first time (or "
        "the timer was reset). Use this command for relative time measurements. E.g. call this "
        "command twice at different locations and calculate the time differential to see the "
        "time passed. ";
    // Do looks this flag up by its long name, "reset", so the two spellings have to stay the same.
    syntax.AddFlag("r", "reset", eArgBool, false);
    syntax.AddFlagDoc("r", L"If true the timer will be reset and the next call(s) will return "
                           L"the time passed since this call.");
    syntax.AddReturnDoc(L"time", L"Milli seconds");
    syntax.AddExampleDoc(L"", L"local start = getTime()\n-- ...\nlocal passed = getTime() - start");
    syntax.DumpWiki(kLuaName, kCommonGroup);
}

bool CmdGetTime::Do()
{
    const TArgument* reset = Flag("reset");
    // Giving the flag with the value false is the same as leaving it out.
    m_reset = reset && reset->GetBool();
    return Redo();
}

bool CmdGetTime::Redo()
{
    TTimer& stopwatch = GetTimeStopwatch();
    // The time is read before the restart, so a resetting call still returns the old span. If 500
    // ms have passed it returns 500, and a call 20 ms later returns 20.
    const int64_t elapsed = stopwatch.GetTime();
    if (m_reset)
        stopwatch.SetTime();
    // A whole number of milliseconds; a Lua number holds it exactly far
    // beyond the 24.8 days after which a 32-bit count would wrap.
    Result.Set(static_cast<double>(elapsed));
    PushResult();
    return true;
}

void InitCommonCommands()
{
    // The Lua state must already exist, because registering sets a global in it. The answers are
    // dropped: a refused registration shows up only in the log.
    Register_CmdGetObject();
    Register_CmdGetTime();
}
