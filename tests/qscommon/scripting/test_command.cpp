// Script commands: the call pattern, the registry, the framework's start and
// close, and the command queue with undo groups.
#include "luaTestSupport.h"

#include "qscommon/objAccess.h"
#include "qscommon/scripting/command.h"

#include <string>
#include <vector>

using namespace luatest;

namespace
{
// check(n [, object]): fails for n = 0, answers n for n > 1 and nothing for
// n = 1.
class CmdCheck : public TCommand
{
public:
    static constexpr const char* kLuaName = "check";
    static void GetSyntax(TArgSyntax& syntax)
    {
        syntax.AddArg(eArgInt, true);
        syntax.AddArg(eArgObject, false);
    }
    bool Do() override
    {
        m_n = Argument(0)->GetInt();
        return m_n != 0 && Redo();
    }
    bool Redo() override
    {
        if (m_n > 1)
        {
            Result.Set(m_n);
            PushResult();
        }
        return true;
    }

private:
    int m_n = 0;
};
QV_COMMAND_FUNCTIONS(CmdCheck)

// push(n): appends n to the journal; can be undone.
std::vector<std::string> s_journal;

class CmdPush : public TCommand
{
public:
    static constexpr const char* kLuaName = "push";
    static void GetSyntax(TArgSyntax& syntax) { syntax.AddArg(eArgInt, true); }
    bool CanUndo() const override { return true; }
    bool Do() override
    {
        m_n = Argument(0)->GetInt();
        return Redo();
    }
    bool Redo() override
    {
        s_journal.push_back("do " + std::to_string(m_n));
        return true;
    }
    bool Undo() override
    {
        s_journal.push_back("undo " + std::to_string(m_n));
        return true;
    }
    void CleanUp() override { s_journal.push_back("cleanup " + std::to_string(m_n)); }

private:
    int m_n = 0;
};
QV_COMMAND_FUNCTIONS(CmdPush)

class Command : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        CloseLua();
        ASSERT_TRUE(InitCommands(db.get(), kSettingsDir));
        ASSERT_TRUE(Register_CmdCheck());
        ASSERT_TRUE(Register_CmdPush());
        s_journal.clear();
    }
    void TearDown() override
    {
        CloseCommands();
        LuaTest::TearDown();
    }
};

TEST_F(Command, EveryCallDeletesItsCommandObject)
{
    MakeScenes();
    // A Lua function that reaches the entry of a command that has no syntax.
    lua_register(L, "ghost", lua_CmdCheck);
    RegisteredCommands.erase("check");
    {
        TLogCapture log;
        EXPECT_EQ(Eval("select('#', ghost(2))"), "0");
        EXPECT_TRUE(log.Has(eLogError, "No syntax defined for command check"));
    }
    EXPECT_EQ(TCommand::LiveCount(), 0);
    ASSERT_TRUE(Register_CmdCheck());

    struct Case
    {
        const char* call;
        const char* result;
    };
    const Case cases[] = {
        {"select('#', check(1))", "0"},
        {"select('#', check(2))", "1"},
        {"check(3)", "3"},
        {"check(1)", ""},
        {"check(0)", "error: Failed to execute command check"},
        {"check('x')", "error: Invalid syntax for command check"},
        {"check(2, 'Scenes[Kitchen]')", "2"},
        // A Lua error inside the parser: a sprite value is no object value.
        {"check(2, createSprite('a.png'))", "error: (any Lua error)"},
        {"pcall(check, 0)", "false, 'Failed to execute command check'"},
    };
    for (const Case& c : cases)
    {
        const std::string result = EvalMessage(c.call);
        if (std::string(c.call).find("createSprite") != std::string::npos)
            EXPECT_EQ(result.rfind("error: ", 0), 0u) << c.call << ": " << result;
        else
            EXPECT_EQ(result, c.result) << c.call;
        EXPECT_EQ(TCommand::LiveCount(), 0) << c.call;
        EXPECT_EQ(lua_gettop(L), 0) << c.call;
    }
    // The last result keeps the counted handle of the object argument's
    // parse only until the command object goes; none is left.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(ScriptCount(kitchen), 0);
}

TEST_F(Command, RegistryAndClose)
{
    const TArgSyntax* first = FindCommandSyntax("check");
    ASSERT_NE(first, nullptr);
    {
        TLogCapture log;
        EXPECT_FALSE(Register_CmdCheck());
        EXPECT_TRUE(log.Has(eLogError, "Command \"check\" already defined."));
    }
    EXPECT_EQ(FindCommandSyntax("check"), first);
    EXPECT_FALSE(RegisterCommand("nothing", nullptr));
    EXPECT_NE(FindCommandSyntax("getObject"), nullptr);
    EXPECT_NE(FindCommandSyntax("getTime"), nullptr);

    EXPECT_EQ(Eval("check(5)"), "5");
    EXPECT_EQ(TCommand::Result.GetInt(), 5);
    EXPECT_NE(CommandQueue, nullptr);
    CloseCommands();
    EXPECT_TRUE(RegisteredCommands.empty());
    EXPECT_EQ(CommandQueue, nullptr);
    EXPECT_TRUE(TCommand::Result.IsNone());
    EXPECT_EQ(L, nullptr);
    EXPECT_EQ(Game, nullptr);
    EXPECT_EQ(GetObjectAccessDatabase(), nullptr);

    // Starting again over a running framework starts it fresh.
    TLogCapture log;
    ASSERT_TRUE(InitCommands(db.get(), kSettingsDir));
    ASSERT_TRUE(InitCommands(db.get(), kSettingsDir));
    EXPECT_EQ(log.Count(eLogError), 0);
    EXPECT_EQ(RegisteredCommands.size(), 2u);
}

TEST_F(Command, QueueUndoesAndRedoesGroups)
{
    ASSERT_NE(CommandQueue, nullptr);
    TCommandQueue& queue = *CommandQueue;
    int callbacks = 0;
    static int* s_callbacks = nullptr;
    s_callbacks = &callbacks;
    CommandCallback = [] { ++*s_callbacks; };

    const TArgument* result = nullptr;
    ASSERT_TRUE(queue.ExecuteCommand("push(1)", &result, TCommand::eGroupStart, "first"));
    EXPECT_EQ(result, &TCommand::Result);
    ASSERT_TRUE(queue.ExecuteCommand("push(2)"));
    ASSERT_TRUE(queue.ExecuteCommand("push(3)"));
    queue.CloseOpenedCmdGroup();
    ASSERT_EQ(queue.GetCount(), 3);
    EXPECT_EQ(queue.GetCommand(0)->groupMarker, TCommand::eGroupStart);
    EXPECT_EQ(queue.GetCommand(1)->groupMarker, TCommand::eGroupNone);
    EXPECT_EQ(queue.GetCommand(2)->groupMarker, TCommand::eGroupEnd);
    EXPECT_EQ(queue.GetAsString(0), "push(1)");
    EXPECT_EQ(queue.GetCommand(0)->displayText, "first");
    EXPECT_EQ(queue.GetFirstCmdOfGroup(), nullptr);

    s_journal.clear();
    EXPECT_TRUE(queue.Undo());
    EXPECT_EQ(queue.GetCurrent(), -1);
    EXPECT_TRUE(queue.Redo());
    EXPECT_EQ(queue.GetCurrent(), 2);
    EXPECT_EQ(s_journal, (std::vector<std::string>{"undo 3", "undo 2", "undo 1", "do 1", "do 2", "do 3"}));
    EXPECT_EQ(callbacks, 5);

    // Single commands: an undone command is cleaned up and dropped when a
    // new one comes.
    queue.Clear();
    ASSERT_TRUE(queue.ExecuteCommand("push(4) push(5)"));
    ASSERT_TRUE(queue.ExecuteCommand("push(6)"));
    EXPECT_EQ(queue.GetAsString(0), "");
    EXPECT_EQ(queue.GetAsString(1), "push(4) push(5)");
    s_journal.clear();
    EXPECT_TRUE(queue.Undo());
    ASSERT_TRUE(queue.ExecuteCommand("push(7)"));
    // The new command runs first; the queue then drops the undone one.
    EXPECT_EQ(s_journal, (std::vector<std::string>{"undo 6", "do 7", "cleanup 6"}));
    EXPECT_EQ(queue.GetCount(), 3);
    {
        TLogCapture log;
        EXPECT_EQ(queue.GetAsString(3), "NA");
        EXPECT_TRUE(log.Has(eLogWarning, "Command-queue index out of bounds"));
    }

    // Deleting the current command moves to the one before it.
    EXPECT_TRUE(queue.DeleteCommand(2));
    EXPECT_EQ(queue.GetCurrent(), 1);
    EXPECT_FALSE(queue.DeleteCommand(2));

    // A group of one command carries no marker; a group left open is found.
    ASSERT_TRUE(queue.ExecuteCommand("push(8)", nullptr, TCommand::eGroupStart));
    EXPECT_EQ(queue.GetFirstCmdOfGroup(), queue.GetCommand(2));
    queue.CloseOpenedCmdGroup();
    EXPECT_EQ(queue.GetCommand(2)->groupMarker, TCommand::eGroupNone);

    // Nothing to undo or redo, and a failing text.
    queue.Clear();
    TLogCapture log;
    EXPECT_FALSE(queue.Undo());
    EXPECT_FALSE(queue.Redo());
    EXPECT_TRUE(log.Has(eLogMessage, "No command to undo in queue."));
    EXPECT_TRUE(log.Has(eLogMessage, "No command to redo in queue."));
    EXPECT_FALSE(queue.ExecuteCommand("push('x')"));
    EXPECT_TRUE(log.Has(eLogError, "Invalid syntax for command push"));
    EXPECT_TRUE(log.Has(eLogError, "Command string: push('x')"));
    EXPECT_FALSE(queue.ExecuteCommand("push("));
    // The chunk's own results are dropped.
    EXPECT_TRUE(queue.ExecuteCommand("return 1, 2, 3"));
    EXPECT_EQ(lua_gettop(L), 0);
    CommandCallback = nullptr;
}
} // namespace
