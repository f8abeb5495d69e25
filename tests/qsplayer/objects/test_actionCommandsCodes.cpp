// The command numbers that name no command: a part that carries one is passed
// over and the pass goes on with the next part, whatever its arguments.
#include "actionTestSupport.h"

#include "baselib/log.h"
#include "datastruct/dump.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace actiontest;

namespace
{
std::vector<std::string> Dump(const TQuorvellan& database)
{
    wxString text;
    DumpDatabase(database, text);
    std::vector<std::string> lines;
    std::istringstream in(text.utf8_string());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines of `b` that `a` lacks, marked "+", and those of `a` that `b`
// lacks, marked "-".
std::vector<std::string> Changed(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::string> changed;
    for (const std::string& line : b)
        if (std::find(a.begin(), a.end(), line) == a.end())
            changed.push_back("+" + line);
    for (const std::string& line : a)
        if (std::find(b.begin(), b.end(), line) == b.end())
            changed.push_back("-" + line);
    return changed;
}
} // namespace

// Among them the old numbers that the data migration rewrites, and numbers
// outside 5 to 156. Every part has all its arguments set, so that a number
// carried out by mistake would act on them.
TEST_F(ActionTest, NumbersWithoutACommandArePassedOverWithEveryArgumentSet)
{
    const int numbers[] = {-1, 0, 4,  7,  8,  9,  11, 15, 17, 18,  20,  21,  25,  26,  27,  28,  29,  33,
                           34, 35, 36, 37, 38, 39, 40, 41, 42, 43,  44,  57,  61,  62,  63,  64,  65,  67,
                           68, 74, 75, 76, 91, 93, 101, 102, 104, 108, 109, 113, 118, 120, 122, 128, 129, 157};
    TQuorvellanObject target = build.Value("target", 5);
    TQuorvellanObject other = build.Value("other", 6);
    TQuorvellanObject counter = build.Value("counter", 0);
    std::vector<TPart> parts;
    for (const int number : numbers)
        parts.push_back(
            Part(number).Link(target).AltLink(other).Int(1).AltInt(2).AltInt2(1).Path("sound.ogg").String("x = 1"));
    parts.push_back(Part(SET_VALUE).Link(counter).Int(1).AltInt(1));
    const TQuorvellanObject action = build.Action("numbers", parts);
    const std::vector<std::string> before = Dump(game.Database());

    TGAction::AddRunningAction(action);
    game.Frame();
    // One pass reached the last part and finished the action.
    EXPECT_EQ(ValueOf(counter), 1);
    EXPECT_TRUE(Running().empty() || Running()[0]->IsFinished());
    game.Frame();
    EXPECT_TRUE(Running().empty());
    // Nothing else changed but the number of the action's running record,
    // which came and went; nothing was logged above a message.
    counter.SetValue(Fld::ValueInt, 0, eSendEventNever);
    EXPECT_EQ(Changed(before, Dump(game.Database())),
              (std::vector<std::string>{"+Table ActiveActions id=25 newId=1 versionedId=-1 objects=0",
                                        "-Table ActiveActions id=25 newId=0 versionedId=-1 objects=0"}));
    EXPECT_EQ(game.log.Count(eLogError), 0);
    EXPECT_EQ(game.log.Count(eLogWarning), 0);
    EXPECT_EQ(game.LuaGlobal("x"), "nil");
}
