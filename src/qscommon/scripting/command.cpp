// Script commands: base class, registry, call pattern and command queue.
#include "qscommon/scripting/command.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "qscommon/objAccess.h"
#include "qscommon/scripting/qorLua.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>
#include <string>

TArgument TCommand::Result;
int TCommand::s_liveCount = 0;
TCommandSyntaxPtrMap RegisteredCommands;
TCommandQueue* CommandQueue = nullptr;
void (*CommandCallback)() = nullptr;
TQuorvellanGame* Game = nullptr;

// --- TCommand ------------------------------------------------------------------------------

TCommand::TCommand()
{
    // Each construction and destruction moves this plain static counter once. Copying is deleted,
    // so there is no other way for a command object to appear without being counted.
    ++s_liveCount;
}

TCommand::~TCommand()
{
    --s_liveCount;
}

int TCommand::LiveCount()
{
    return s_liveCount;
}

void TCommand::PushResult() const
{
    Result.ToLua(parser.GetState());
}

const TArgument* TCommand::Argument(int index) const
{
    // The parser reports through its return value whether the index was given. The pointer is
    // handed on only after a true, so callers have a single null test to make.
    const TArgument* argument = nullptr;
    return parser.GetArgument(index, &argument) ? argument : nullptr;
}

const TArgument* TCommand::Flag(const wxString& name) const
{
    return parser.FindFlagArgument(name);
}

// --- registry and framework ----------------------------------------------------------------

bool RegisterCommand(const wxString& name, TArgSyntax* syntax)
{
    // The registry owns a syntax only after a true answer. With either false the pointer has not
    // been stored, and freeing it remains the caller's job.
    if (!syntax)
        return false;
    // The test has to come before operator[], which would find the existing entry, and reset would
    // then delete a syntax that earlier callers of FindCommandSyntax may still point to.
    if (RegisteredCommands.count(name))
    {
        QLOG_ERROR("Command \"%s\" already defined.", name);
        return false;
    }
    RegisteredCommands[name].reset(syntax);
    return true;
}

void UnregisterCommands()
{
    RegisteredCommands.clear();
}

const TArgSyntax* FindCommandSyntax(const wxString& name)
{
    const auto found = RegisteredCommands.find(name);
    return found == RegisteredCommands.end() ? nullptr : found->second.get();
}

bool InitCommands(TQuorvellanGame* game, const wxString& localAppDir)
{
    // Leftover registry entries count as a running framework even without a queue. Without this
    // close, registering the same names again would be refused as duplicates.
    if (CommandQueue || !RegisteredCommands.empty())
        CloseCommands();
    Game = game;
    // A false from InitLua does not stop the set-up: the object access and the queue are still
    // created, so CloseCommands is needed after a failed start as well. While InitLua runs,
    // CommandQueue is still null.
    const bool ready = InitLua(game, localAppDir);
    InitObjectAccess(game);
    CommandQueue = new TCommandQueue();
    return ready;
}

void CloseCommands()
{
    // Result is static and would otherwise outlive the Lua state. The queue goes next, while the
    // syntaxes, the Lua state and Game are still there for the CleanUp of its commands.
    TCommand::Result.Clear();
    delete CommandQueue;
    CommandQueue = nullptr;
    UnregisterCommands();
    CloseLua();
    // The database goes after this (the player's shut-down deletes it next):
    // nothing may reach it through the scripts' pointers any more.
    Game = nullptr;
    InitObjectAccess(nullptr);
}

bool RegisterScriptCommand(const char* name, lua_CFunction entry, void (*fill)(TArgSyntax&))
{
    std::string error;
    // Storing a global can raise a Lua error, for instance when memory runs out. The protected
    // call turns that into a false answer with the message in `error`.
    if (!LuaProtectedCall(
            L,
            [name, entry](lua_State* L) {
                lua_pushcfunction(L, entry);
                lua_setfield(L, LUA_GLOBALSINDEX, name);
            },
            &error))
    {
        QLOG_ERROR("Command %s could not be registered: %s", TextFromUtf8(name),
                   TextFromUtf8(error));
        return false;
    }
    auto syntax = std::make_unique<TArgSyntax>();
    fill(*syntax);
    // The unique_ptr keeps the syntax until the registry has accepted it. After a refusal it
    // deletes the syntax on return; after success it must let go, or the registry would hold a
    // deleted pointer.
    if (!RegisterCommand(TextFromUtf8(name), syntax.get()))
        return false;
    syntax.release();
    return true;
}

int RunScriptCommand(lua_State* state, std::unique_ptr<TCommand> command, const char* name)
{
    const TArgSyntax* syntax = FindCommandSyntax(TextFromUtf8(name));
    if (!syntax)
    {
        QLOG_ERROR("No syntax defined for command %s", TextFromUtf8(name));
        // Unlike the failures below, this one raises no Lua error: the script goes on and sees a
        // call without return values.
        return 0;
    }
    // Clearing before the parse means that a call which fails or sets nothing leaves Result empty,
    // not holding the value of the previous command.
    TCommand::Result.Clear();
    // The command object is deleted before an error is raised; a Lua error
    // inside the parser or Do unwinds through here and deletes it too.
    if (!command->parser.ParseArguments(*syntax, state))
    {
        command.reset();
        return luaL_error(state, "Invalid syntax for command %s", name);
    }
    // The results are what this call pushed: Result is shared, and a
    // command whose Do runs a handler that calls another command finds it
    // set by that one.
    const int before = lua_gettop(state);
    if (!command->Do())
    {
        command.reset();
        return luaL_error(state, "Failed to execute command %s", name);
    }
    // Only the growth of the stack counts. With two arguments on it before Do and three values
    // after, 3 - 2 gives one result. A Do that leaves the stack lower than it found it yields 0,
    // never a negative count.
    const int results = std::max(0, lua_gettop(state) - before);
    // A command enters the queue after its Do has finished, so commands called from inside that Do
    // are queued ahead of it. Without a queue, or when it cannot be undone, the unique_ptr deletes
    // it on return.
    if (CommandQueue && command->CanUndo())
        CommandQueue->AddCommand(command.release());
    return results;
}

// --- TCommandQueue -------------------------------------------------------------------------

TCommandQueue::~TCommandQueue()
{
    // Destroying the vector alone would delete the commands without calling their CleanUp.
    Clear();
}

TCommand* TCommandQueue::GetCommand(int index) const
{
    return index >= 0 && index < GetCount() ? m_commands[static_cast<size_t>(index)].get()
                                            : nullptr;
}

void TCommandQueue::DeleteAt(size_t index)
{
    // CleanUp runs while the command is still in the list. m_current is not touched here; each
    // caller has to put it right when the removed index was not beyond it.
    m_commands[index]->CleanUp();
    m_commands.erase(m_commands.begin() + static_cast<std::ptrdiff_t>(index));
}

void TCommandQueue::AddCommand(TCommand* command)
{
    std::unique_ptr<TCommand> owned(command);
    // Undone commands are dropped even when the pointer is null. With three commands and m_current
    // at 0, indexes 2 and 1 go, the new command takes index 1 and m_current becomes 1.
    DeleteUndone();
    if (!owned)
        return;
    m_commands.push_back(std::move(owned));
    ++m_current;
}

void TCommandQueue::DeleteUndone()
{
    // m_current + 1 is the number of commands still in effect. At -1 that is none, so the whole
    // list is emptied.
    while (GetCount() > m_current + 1)
        DeleteAt(m_commands.size() - 1);
}

bool TCommandQueue::DeleteCommand(int index)
{
    if (index < 0 || index >= GetCount())
        return false;
    DeleteAt(static_cast<size_t>(index));
    // Removing an entry at or before the current one shifts the current one down. With m_current
    // 2, deleting index 1 makes it 1, still the same command; deleting index 3 leaves it at 2.
    if (m_current >= index)
        --m_current;
    return true;
}

TCommand* TCommandQueue::GetFirstCmdOfGroup() const
{
    // The scan starts at the end of the list, not at m_current, so undone commands take part.
    // Whichever marker comes first decides: an end marker means that the last group is already
    // closed.
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it)
    {
        if ((*it)->groupMarker == TCommand::eGroupStart)
            return it->get();
        if ((*it)->groupMarker == TCommand::eGroupEnd)
            return nullptr;
    }
    return nullptr;
}

void TCommandQueue::Clear()
{
    while (!m_commands.empty())
        DeleteAt(m_commands.size() - 1);
    m_current = -1;
}

bool TCommandQueue::Undo()
{
    if (m_current < 0)
    {
        QLOG_MESSAGE("No command to undo in queue.");
        return false;
    }
    bool result = true;
    // An end marker makes the whole group one step. With the markers none, start, none, end and
    // m_current 3, commands 3, 2 and 1 are undone and m_current ends at 0.
    if (m_commands[static_cast<size_t>(m_current)]->groupMarker == TCommand::eGroupEnd)
    {
        while (m_current >= 0)
        {
            TCommand& command = *m_commands[static_cast<size_t>(m_current)];
            // Undo stands left of && so that it runs even after an earlier member has failed.
            // m_current moves on regardless, and the failure shows only in the returned value.
            result = command.Undo() && result;
            --m_current;
            if (command.groupMarker == TCommand::eGroupStart)
                break;
        }
    }
    else
    {
        result = m_commands[static_cast<size_t>(m_current)]->Undo();
        --m_current;
    }
    if (CommandCallback)
        CommandCallback();
    return result;
}

bool TCommandQueue::Redo()
{
    if (m_current + 1 >= GetCount())
    {
        QLOG_MESSAGE("No command to redo in queue.");
        return false;
    }
    bool result = true;
    // This mirrors Undo: from m_current 0 with the markers none, start, none, end, commands 1, 2
    // and 3 run in that order. A group without an end marker runs to the end of the list.
    if (m_commands[static_cast<size_t>(m_current + 1)]->groupMarker == TCommand::eGroupStart)
    {
        while (m_current + 1 < GetCount())
        {
            ++m_current;
            TCommand& command = *m_commands[static_cast<size_t>(m_current)];
            result = command.Redo() && result;
            if (command.groupMarker == TCommand::eGroupEnd)
                break;
        }
    }
    else
    {
        ++m_current;
        result = m_commands[static_cast<size_t>(m_current)]->Redo();
    }
    if (CommandCallback)
        CommandCallback();
    return result;
}

wxString TCommandQueue::GetAsString(int index) const
{
    if (index < 0 || index >= GetCount())
    {
        QLOG_WARNING("Command-queue index out of bounds");
        return "NA";
    }
    return m_commands[static_cast<size_t>(index)]->commandString;
}

bool TCommandQueue::ExecuteCommand(const wxString& commandString, const TArgument** result,
                                   TCommand::GroupMarkerType marker, const wxString& displayText)
{
    const int before = m_current;
    const std::string chunk = ToUtf8Bytes(commandString);
    std::string error;
    const bool ran = LuaProtectedCall(
        L,
        [&chunk](lua_State* L) {
            // A text that does not compile leaves its message on the stack. lua_error raises it,
            // so syntax errors and run-time errors both arrive in `error`.
            if (luaL_loadbuffer(L, chunk.data(), chunk.size(), chunk.c_str()) != 0)
                lua_error(L);
            lua_call(L, 0, 0);
        },
        &error);
    if (!ran)
    {
        QLOG_ERROR("%s", TextFromUtf8(error));
        QLOG_ERROR("Command string: %s", commandString);
    }
    else
    {
        // The caller gets a pointer to the shared static, so the value must be used before the
        // next command call clears it. When the text fails, *result is not written.
        if (result)
            *result = &TCommand::Result;
        // A higher index shows that the text queued something. Only the last command gets the
        // labels: if the text queued three, the first two keep their own marker and texts.
        if (m_current > before && m_current >= 0)
        {
            TCommand& last = *m_commands[static_cast<size_t>(m_current)];
            last.groupMarker = marker;
            last.commandString = commandString;
            last.displayText = displayText;
        }
    }
    if (CommandCallback)
        CommandCallback();
    return ran;
}

void TCommandQueue::CloseOpenedCmdGroup()
{
    if (m_current < 0)
        return;
    TCommand& current = *m_commands[static_cast<size_t>(m_current)];
    // A group holding nothing but its start becomes an ordinary command. If the start marker
    // stayed, Redo would carry on from it through the commands that follow.
    if (current.groupMarker == TCommand::eGroupStart)
    {
        current.groupMarker = TCommand::eGroupNone;
        return;
    }
    for (int i = m_current - 1; i >= 0; --i)
    {
        if (m_commands[static_cast<size_t>(i)]->groupMarker == TCommand::eGroupStart)
        {
            current.groupMarker = TCommand::eGroupEnd;
            return;
        }
    }
}
