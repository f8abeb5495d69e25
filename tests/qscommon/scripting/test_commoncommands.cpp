// getObject and getTime.
#include "luaTestSupport.h"

#include "qscommon/scripting/command.h"

using namespace luatest;

namespace
{
using CommonCommands = LuaTest;

// Eval turns the results of a call into text: a string shows in quotes, an object as its name with
// the table number first, so (4,3) is object 3 of table 4.
TEST_F(CommonCommands, GetObjectFindsByIdTextAndPath)
{
    MakeScenes();
    struct Case
    {
        const char* call;
        const char* result;
        // Compared both ways, so false also proves that the lookup kept quiet about Attic.
        bool warns;
    };
    // A path that finds nothing warns unless the second argument is false; leaving it out acts
    // like true. The id text (-1,-1) gives the empty object without a warning. Two lookups of one
    // object compare unequal because each makes its own value.
    const Case cases[] = {
        {"getObject('(4,3)')", "<Kitchen (4,3)>", false},
        {"getObject('Scenes[Cellar]')", "<Cellar (4,1)>", false},
        {"getObject('(-1,7)'):getId().tableId", "-1", false},
        {"getObject('(-1,-1)')", "<---Empty--->", false},
        {"getObject('Scenes[Attic]')", "<---Empty--->", true},
        {"getObject('Scenes[Attic]', false)", "<---Empty--->", false},
        {"getObject('Scenes[Attic]', true)", "<---Empty--->", true},
        {"getObject('(4,3)', false) == getObject('(4,3)')", "false", false},
        {"getObject('(4,3)'):getName()", "'Kitchen'", false},
    };
    for (const Case& c : cases)
    {
        TLogCapture log;
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
        EXPECT_EQ(log.Has(eLogWarning, "Can't find object \"Attic\" in table \"Scenes\"."), c.warns)
            << c.call;
        EXPECT_EQ(log.Count(eLogError), 0) << c.call;
    }
    EXPECT_EQ(EvalMessage("getObject()"), "error: Invalid syntax for command getObject");
    EXPECT_EQ(EvalMessage("getObject(3)"), "error: Invalid syntax for command getObject");

    // The value and the last result hold one reference each; the value's
    // goes with the collection, the result's with the next command.
    ASSERT_EQ(RunChunk("collectgarbage() k = getObject('(4,3)')"), "");
    // The collection that opens the chunk clears values left by the cases above, which would count
    // here too.
    EXPECT_EQ(ScriptCount(kitchen), 2);
    ASSERT_EQ(RunChunk("k = nil collectgarbage() getTime()"), "");
    EXPECT_EQ(ScriptCount(kitchen), 0);
}

TEST_F(CommonCommands, GetTimeCountsFromTheLastReset)
{
    EXPECT_EQ(Eval("type(getTime())"), "'number'");
    Eval("getTime({flags=1, reset=true})");
    clock.Advance(250);
    EXPECT_EQ(Eval("getTime()"), "250");
    // A reset answers the time up to it, by the long or the short name.
    clock.Advance(50);
    EXPECT_EQ(Eval("getTime({flags=1, reset=true})"), "300");
    EXPECT_EQ(Eval("getTime()"), "0");
    clock.Advance(40);
    EXPECT_EQ(Eval("getTime({flags=1, r=true})"), "40");
    clock.Advance(7);
    // With r=false the start stays where it was, so these 7 ms are still in the next reading:
    // 3000000000 + 7.
    EXPECT_EQ(Eval("getTime({flags=1, r=false})"), "7");
    // No wrap after 24.8 days.
    clock.Advance(3000000000LL);
    EXPECT_EQ(Eval("getTime()"), "3000000007");
    EXPECT_EQ(EvalMessage("getTime(1)"), "error: Invalid syntax for command getTime");
    EXPECT_EQ(EvalMessage("getTime({flags=1, reset='yes'})"), "error: Invalid syntax for command getTime");
}
} // namespace
