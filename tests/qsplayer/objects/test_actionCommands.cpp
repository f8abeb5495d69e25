// The action-part commands on values, conditions and scripts.
#include "actionTestSupport.h"

#include <climits>
#include <cstdlib>

using namespace actiontest;

// Each case builds a fresh value and runs one part on it. The part's Int picks the operation: 0
// sets, 1 adds, 2 subtracts, 3 multiplies, 4 divides, and another number such as 9 leaves the
// value alone. A division that can't be carried out keeps the old value and logs one warning.
TEST_F(ActionTest, SetValueComputesInSixtyFourBitsAndWrapsOnStore)
{
    struct TCase
    {
        const char* name;
        int start;
        int operation;
        int operand;
        bool operandFromValue;
        int expected;
        bool warns;
    };
    // Division truncates towards zero, so 7 / -2 gives -3. Results beyond int keep their low 32
    // bits: INT_MAX + 1 becomes INT_MIN, and 65536 * 65536, which is 2 to the 32nd, becomes 0. For
    // INT_MIN / -1 a wrapped quotient would also read INT_MIN, so only the warning shows that the
    // division was refused.
    const TCase cases[] = {
        {"set", 4, 0, 9, false, 9, false},
        {"add", 4, 1, 9, false, 13, false},
        {"subtract", 4, 2, 9, false, -5, false},
        {"multiply", 4, 3, 9, false, 36, false},
        {"divide", 40, 4, 9, false, 4, false},
        {"other operation", 4, 9, 9, false, 4, false},
        {"7 / -2", 7, 4, -2, false, -3, false},
        {"operand from a value", 4, 1, 5, true, 9, false},
        {"7 / 0", 7, 4, 0, false, 7, true},
        {"INT_MIN / -1", INT_MIN, 4, -1, false, INT_MIN, true},
        {"INT_MAX + 1", INT_MAX, 1, 1, false, INT_MIN, false},
        {"INT_MIN - 1", INT_MIN, 2, 1, false, INT_MAX, false},
        {"65536 * 65536", 65536, 3, 65536, false, 0, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.log.Clear();
        TQuorvellanObject value = build.Value("v", c.start);
        TQuorvellanObject operand = build.Value("operand", c.operand);
        TPart row = Part(SET_VALUE).Link(value).Int(c.operation);
        // The 1000 is a decoy: the linked operand must win, giving 4 + 5 = 9 and not 1004.
        if (c.operandFromValue)
            row.AltLink(operand).AltInt(1000);
        else
            row.AltInt(c.operand);
        RunOnce({row});
        EXPECT_EQ(ValueOf(value), c.expected);
        EXPECT_EQ(game.log.Count(eLogWarning, "in 'Set value' action part of action 'act'"), c.warns ? 1 : 0);
    }
    // An empty value: the warning, whether traced or not.
    game.log.Clear();
    TQuorvellanObject data = build.Action("empty", {Part(SET_VALUE).Int(0).AltInt(3)});
    TGAction::AddRunningAction(data);
    game.Frame();
    EXPECT_TRUE(game.log.Has(eLogWarning, wxString::Format("Value '' in 'Set value' action part of action 'empty' "
                                                           "(data id: %d) cannot be set because it is empty",
                                                           data.GetId().GetObjectId())));
}

TEST_F(ActionTest, SetRandomValueDrawsWithinItsBounds)
{
    TQuorvellanObject value = build.Value("v", 0);
    // The first draw after seeding predicts the command's result; 5 is the count of numbers from 3
    // to 7, both included. Seeding again replays that draw, so nothing may call rand between the
    // second srand and the frame.
    std::srand(7);
    const int first = 3 + std::rand() % 5;
    std::srand(7);
    TQuorvellanObject data = build.Action("random", {Part(SET_RANDOM_VALUE).Link(value).Int(3).AltInt(7)});
    TGAction::AddRunningAction(data);
    game.Frame();
    EXPECT_EQ(ValueOf(value), first);
    for (int i = 0; i < 50; ++i)
    {
        TGAction::AddRunningAction(data);
        game.Frame();
        EXPECT_GE(ValueOf(value), 3);
        EXPECT_LE(ValueOf(value), 7);
    }
}

TEST_F(ActionTest, SetConditionSetsVariablesOnly)
{
    struct TCase
    {
        const char* name;
        bool variable;
        bool start;
        int argument;
        bool expected;
    };
    // The argument is inverted: 0 stores true, anything else false. Each start value is the
    // opposite of what the argument would store, so a variable left untouched fails, and so does a
    // non-variable that gets written.
    const TCase cases[] = {{"0 makes true", true, false, 0, true},
                           {"1 makes false", true, true, 1, false},
                           {"other makes false", true, true, 5, false},
                           {"not a variable", false, false, 0, false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TQuorvellanObject condition = build.Condition("c", c.start, c.variable);
        RunOnce({Part(SET_CONDITION).Link(condition).Int(c.argument)});
        EXPECT_EQ(condition.GetBool(Fld::ConditionValue), c.expected);
    }
}

TEST_F(ActionTest, ScriptsSeeTheirActionAsCurrentActionOnlyWhileTheyRun)
{
    TQuorvellanObject script = build.Script("counting", "x = 1<br/>y = x + 1<br/>inScript = tostring(currentAction)");
    // The parts without a script or string must be passed over, and the pause keeps the action
    // alive for the checks after the frame.
    TGAction* action = TGAction::AddRunningAction(build.Action(
        "scripted", {Part(EXECUTE_SCRIPT).Link(script), Part(EXECUTE_SCRIPT),
                     Part(EXECUTE_LUA_STRING).String("inString = tostring(currentAction)<br/>error('broken')"),
                     Part(EXECUTE_LUA_STRING), Part(PAUSE).Int(10)}));
    const std::string expected =
        "scripted (" + std::to_string(eActiveActions) + "," + std::to_string(action->GetId().GetObjectId()) + ")";
    game.Frame();
    EXPECT_EQ(game.LuaGlobal("y"), "2");
    EXPECT_EQ(game.LuaGlobal("inScript"), expected);
    // The string assigns its global before it raises the error, so the name survives the failure.
    EXPECT_EQ(game.LuaGlobal("inString"), expected);
    EXPECT_TRUE(game.log.Has(eLogError, "broken"));
    // Afterwards, also after the failing string, no action is current.
    game.RunLua("after = tostring(currentAction)");
    EXPECT_EQ(game.LuaGlobal("after"), "---Empty---");
    // Counted from 0, part 4 is the pause: neither the empty parts nor the error ended the pass.
    EXPECT_EQ(PartIndex(action), 4);
}
