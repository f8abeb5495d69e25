// Conditions (evaluation, cycles, setting) and values (random draws), with
// their console listings.
#include "tabletestsupport.h"

#include "baselib/log.h"
#include "qstables/condition.h"
#include "qstables/value.h"

#include <climits>
#include <list>
#include <memory>
#include <set>
#include <string>

namespace
{
// Tests how conditions evaluate and are set, and how values draw random numbers, on a fresh game
// with one scene for each test. The helpers Variable and Expression build records without sending
// events, so a test sees just the events its own calls cause. Expressions link to other conditions
// as operands, and the tests combine them into trees, loops and long chains before asking IsTrue
// for the result. Handles refer to records that live in m_game, so they must not be used once
// TearDown has destroyed it.
class ConditionsTest : public GameTablesTest
{
protected:
    void SetUp() override
    {
        GameTablesTest::SetUp();
        m_game = std::make_unique<TQuorvellanGame>();
        m_scene = NewRecord(*m_game, eScenes, m_game->GetGame(), Fld::GameSceneLinks, "Scene");
    }
    void TearDown() override
    {
        // The handle into the game is emptied before the game goes, and the base fixture is torn
        // down last, the reverse of SetUp.
        m_scene.Clear();
        m_game.reset();
        GameTablesTest::TearDown();
    }

    // Conditions of the scene; `loose` ones belong to no record (a list of
    // thousands of conditions is not what these tests are about).
    TTCondition Variable(const char* name, bool value, bool loose = false)
    {
        TTCondition condition(NewRecord(*m_game, eConditions, loose ? TQuorvellanObject() : m_scene,
                                        loose ? -1 : Fld::SceneConditions, name));
        condition.SetValue(Fld::ConditionValue, value, eSendEventNever);
        return condition;
    }
    TTCondition Expression(const char* name, const TQuorvellanObject& first,
                           const TQuorvellanObject& second, int op, bool loose = false)
    {
        TTCondition condition(NewRecord(*m_game, eConditions, loose ? TQuorvellanObject() : m_scene,
                                        loose ? -1 : Fld::SceneConditions, name));
        // A new condition starts as a variable, so this flag has to be cleared before operator and
        // operands count.
        condition.SetValue(Fld::ConditionIsVariable, false, eSendEventNever);
        condition.SetValue(Fld::ConditionOperator, op, eSendEventNever);
        // An empty operand leaves its link unset. The tests use this for expressions with one
        // operand or none, and for loops whose links are added later.
        if (!first.IsEmpty())
            condition.SetLink(Fld::ConditionCondition1, first, false);
        if (!second.IsEmpty())
            condition.SetLink(Fld::ConditionCondition2, second, false);
        return condition;
    }

    std::unique_ptr<TQuorvellanGame> m_game;
    TQuorvellanObject m_scene;
};

// Counts the change events of one field.
class TFieldEvents : public TEventHandlerInterface
{
public:
    explicit TFieldEvents(int field) : m_field(field) {}
    void OnEvent(TEventEnum /*kind*/, int field, TQuorvellanObject* /*object*/) override
    {
        // Handlers hear of changes to other fields of the record too; those must not disturb the
        // count.
        if (field == m_field)
            ++count;
    }
    // A running total that is not reset between steps, so expected numbers are cumulative.
    int count = 0;

private:
    int m_field;
};
} // namespace

TEST_F(ConditionsTest, ANewConditionIsAVariableCombiningWithAnd)
{
    // Created directly, because Variable and Expression would overwrite the defaults this test
    // checks.
    TQuorvellanObject condition = m_game->CreateObject(eConditions, m_scene, Fld::SceneConditions);
    EXPECT_TRUE(condition.GetBool(Fld::ConditionIsVariable));
    EXPECT_EQ(condition.GetInt(Fld::ConditionOperator), 0);
    // A fresh variable holds false, so evaluating it gives false as well.
    EXPECT_FALSE(TTCondition(condition).IsTrue());
}

TEST_F(ConditionsTest, EvaluatesExpressions)
{
    const TTCondition yes = Variable("Yes", true);
    const TTCondition no = Variable("No", false);
    const TQuorvellanObject none;
    // The values are separate bits, so one number can carry several negations; the loop below
    // unpacks them into the three flags.
    enum Negate
    {
        kNone = 0,
        kFirst = 1,
        kSecond = 2,
        kResult = 4
    };
    // The operands are references, so the conditions and the empty handle above must outlive the
    // table.
    struct TCase
    {
        const char* label;
        const TQuorvellanObject& first;
        const TQuorvellanObject& second;
        int op;
        int negate;
        bool expected;
    };
    // Operator 0 is and, 1 is or, and other numbers take the first operand. Without operands an
    // expression is true before negation. With one operand that operand decides alone: "only the
    // first operand, or" is false, where a missing operand counted as true would have made it
    // true. Negations of operands come before the operator: "and, second negated" is yes and not
    // no, hence true.
    const TCase cases[] = {
        {"no operands", none, none, 0, kNone, true},
        {"no operands, first negated", none, none, 0, kFirst, false},
        {"no operands, result negated", none, none, 1, kResult, false},
        {"and", yes, no, 0, kNone, false},
        {"and, second negated", yes, no, 0, kSecond, true},
        {"or", no, yes, 1, kNone, true},
        {"or of two false", no, no, 1, kNone, false},
        {"or, result negated", no, yes, 1, kResult, false},
        {"only the second operand, and", none, no, 0, kNone, false},
        {"only the second operand, or, negated", none, no, 1, kSecond, true},
        {"only the first operand, or", no, none, 1, kNone, false},
        {"only the first operand, negated", no, none, 0, kFirst, true},
        {"operator 7 takes the first operand", no, yes, 7, kNone, false},
        {"operator 7, first true", yes, no, 7, kNone, true},
        {"operator -1, first negated", no, yes, -1, kFirst, true},
    };
    for (const TCase& test : cases)
    {
        // A new record for each case, so no flag or link carries over from the one before.
        TTCondition condition = Expression(test.label, test.first, test.second, test.op);
        condition.SetValue(Fld::ConditionCondition1Negate, (test.negate & kFirst) != 0, eSendEventNever);
        condition.SetValue(Fld::ConditionCondition2Negate, (test.negate & kSecond) != 0, eSendEventNever);
        condition.SetValue(Fld::ConditionReturnNegate, (test.negate & kResult) != 0, eSendEventNever);
        EXPECT_EQ(condition.IsTrue(), test.expected) << test.label;
    }

    // A variable is its value; the result negation does not apply to it.
    TTCondition negatedVariable = Variable("Negated variable", true);
    negatedVariable.SetValue(Fld::ConditionReturnNegate, true, eSendEventNever);
    EXPECT_TRUE(negatedVariable.IsTrue());
    // An expression of expressions, and an empty handle.
    EXPECT_TRUE(Expression("nested", Expression("inner", no, none, 0), yes, 1).IsTrue());
    EXPECT_TRUE(TTCondition().IsTrue());
}

TEST_F(ConditionsTest, ACycleIsReportedWithItsChainAndCountsAsFalse)
{
    // Loops of one, two and three expressions, each through its first
    // operand; the warning names where the evaluation began and the chain.
    for (int length = 1; length <= 3; ++length)
    {
        std::vector<TTCondition> loop;
        for (int i = 0; i < length; ++i)
        {
            const std::string name = "L" + std::to_string(length) + "C" + std::to_string(i);
            // Made without operands first, because a loop can be closed only when its members
            // exist.
            loop.push_back(Expression(name.c_str(), TQuorvellanObject(), TQuorvellanObject(), 0));
        }
        // The remainder closes the ring: for length 3 the links run 0 to 1, 1 to 2 and 2 to 0; for
        // length 1 the condition is its own operand.
        for (int i = 0; i < length; ++i)
            loop[i].SetLink(Fld::ConditionCondition1, loop[(i + 1) % length], false);
        auto entry = [](const TTCondition& c) {
            return wxString::Format("'%s' (id: %d)", c.GetName().c_str(), c.GetId().GetObjectId());
        };
        wxString chain;
        // For length 2 the chain reads L2C0 - L2C1 - L2C0, each name with its id: the starting
        // condition appears again at the end.
        for (const TTCondition& condition : loop)
            chain += entry(condition) + " - ";
        chain += entry(loop[0]);
        const wxString warning = "Tried to evaluate condition " + entry(loop[0]) +
                                 " which has a cyclic reference: " + chain;

        TLogCapture capture;
        EXPECT_FALSE(loop[0].IsTrue()) << length;
        const auto records = capture.Records();
        // Must be fatal, since the lines below read records[0]. One record also means the loop is
        // reported once and not once per member.
        ASSERT_EQ(records.size(), 1u) << length;
        EXPECT_EQ(records[0].level, eLogWarning);
        EXPECT_EQ(records[0].message, warning);
        EXPECT_NE(records[0].file.find("condition"), std::string::npos);
        EXPECT_EQ(records[0].function, "IsTrue");

        // The enclosing expression goes on with that false.
        loop[0].SetValue(Fld::ConditionCondition1Negate, true, eSendEventNever);
        // The false from the cycle travels back through the other members to the first operand of
        // loop[0], where the negation turns it into true.
        EXPECT_TRUE(loop[0].IsTrue()) << length;
    }
}

TEST_F(ConditionsTest, SharedOperandsAndLongChainsStayCheap)
{
    // Sixty levels whose two operands are both the level below: 2^60 paths
    // through the tree, one evaluation per condition.
    TTCondition below = Variable("Base", true, true);
    // The operator alternates between and and or; with two true operands both give true, so the
    // base value reaches the top. Visiting both operands anew at each level would never finish in
    // practice.
    for (int level = 0; level < 60; ++level)
        below = Expression("Level", below, below, level % 2, true);
    EXPECT_TRUE(below.IsTrue());

    // A chain far deeper than the call stack could follow.
    TTCondition chain = Variable("End", false, true);
    // Each link has a single operand and so passes on what lies below. The false at the far end
    // must come up through all 50000 links, which a recursive evaluation would need as many nested
    // calls for.
    for (int level = 0; level < 50000; ++level)
        chain = Expression("Link", chain, TQuorvellanObject(), 0, true);
    EXPECT_FALSE(chain.IsTrue());
}

TEST_F(ConditionsTest, SetToChangesOnlyAVariableThatDiffers)
{
    TTCondition variable = Variable("Door open", false);
    TTCondition expression = Expression("Both", variable, variable, 0);
    TFieldEvents events(Fld::ConditionValue);
    variable.RegisterEventHandler(&events, eEvtValueChanged);
    expression.RegisterEventHandler(&events, eEvtValueChanged);

    // SetTo returns whether it changed the stored value. The event count is a total over the cases
    // so far: it goes to 1, stays there for the repeated true, rises to 2 when the variable goes
    // back to false, and stays at 2 for the expression and the empty handle.
    struct TCase
    {
        TTCondition* condition;
        bool value;
        bool result;
        int events;
        bool stored;
    };
    TTCondition empty;
    const TCase cases[] = {
        {&variable, true, true, 1, true},
        {&variable, true, false, 1, true}, // unchanged: no event
        {&variable, false, true, 2, false},
        {&expression, true, false, 2, false},
        {&empty, true, false, 2, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const TCase& test = cases[i];
        EXPECT_EQ(test.condition->SetTo(test.value), test.result) << i;
        EXPECT_EQ(events.count, test.events) << i;
        EXPECT_EQ(test.condition->GetBool(Fld::ConditionValue), test.stored) << i;
    }
    // The counter is a local of this test while the records live until TearDown, so they must not
    // keep a pointer to it.
    variable.UnRegisterEventHandler(&events);
    expression.UnRegisterEventHandler(&events);
}

TEST_F(ConditionsTest, RandomValuesStayInTheirRange)
{
    TTValue value(NewValue(*m_game, "Dice", 0));
    // The same draws in every run, whatever second the game was made in.
    const TRandSeed seed(29);
    // The limits are long long because the widest case spans 4294967295, which does not fit an
    // int.
    struct TCase
    {
        int min;
        int max;
        long long low;
        long long high;
    };
    const TCase cases[] = {
        {3, 3, 3, 3},
        {1, 6, 1, 6},
        {6, 1, 1, 6},   // bounds the wrong way round
        {5, 4, 4, 5},   // the width would be 0
        {-10, -8, -10, -8},
        {INT_MIN, INT_MAX, INT_MIN, INT_MAX}, // the width overflows an int
        {INT_MAX, INT_MIN, INT_MIN, INT_MAX},
        {INT_MAX - 1, INT_MAX, INT_MAX - 1, INT_MAX},
    };
    for (const TCase& test : cases)
    {
        std::set<int> seen;
        // With 200 draws a narrow range is certain enough to show all its numbers, and the fixed
        // seed keeps the outcome the same in each run.
        for (int draw = 0; draw < 200; ++draw)
        {
            value.SetRandomValue(test.min, test.max);
            const int drawn = value.GetInt(Fld::ValueInt);
            EXPECT_GE(drawn, test.low) << test.min << " " << test.max;
            EXPECT_LE(drawn, test.high) << test.min << " " << test.max;
            seen.insert(drawn);
        }
        // Narrow ranges must yield each number, both bounds included: 1 to 6 has a difference of 5
        // and needs 6 distinct draws. The widest ranges cannot be covered, so there it is enough
        // that draws vary.
        if (test.high - test.low < 10)
            EXPECT_EQ(static_cast<long long>(seen.size()), test.high - test.low + 1)
                << test.min << " " << test.max;
        else
            EXPECT_GT(seen.size(), 100u) << test.min << " " << test.max;
    }

    // The draw notifies the value's handlers when the number changes.
    TFieldEvents events(Fld::ValueInt);
    value.RegisterEventHandler(&events, eEvtValueChanged);
    // Sets a known number other than 7 without an event. The first draw then changes 1 to 7 and
    // notifies; the second leaves 7 as it is and stays silent.
    value.SetValue(Fld::ValueInt, 1, eSendEventNever);
    value.SetRandomValue(7, 7);
    value.SetRandomValue(7, 7);
    EXPECT_EQ(events.count, 1);
    value.UnRegisterEventHandler(&events);
}

TEST_F(ConditionsTest, ConsoleListingsInNameOrder)
{
    std::list<wxString> lines;
    TTCondition::PrintConditions(lines, *m_game);
    TTValue::PrintValues(lines, *m_game);
    // Both functions append to the list they are given, so one list collects the two messages in
    // call order.
    EXPECT_EQ(lines, (std::list<wxString>{"This Game Has No Conditions", "This Game Has No Values"}));

    // Without operands this expression evaluates to true, yet the listing must say False, which
    // tells the stored value from the evaluation. Conditions and values are created in the reverse
    // of their name order, so a listing by id would fail.
    TTCondition gate = Expression("gate", TQuorvellanObject(), TQuorvellanObject(), 0);
    Variable("Lamp", true);
    Variable("Door", false);
    NewValue(*m_game, "Score", -12);
    NewValue(*m_game, "Coins", 30);
    // The earlier messages must go, as the print functions add to what is there.
    lines.clear();
    TTCondition::PrintConditions(lines, *m_game);
    TTValue::PrintValues(lines, *m_game);
    // Byte order: upper case before lower case. An expression shows its
    // stored value, not its evaluation.
    const int gateId = gate.GetId().GetObjectId();
    const std::list<wxString> expected = {
        "All Conditions:",
        wxString::Format("Condition: \"Door\" (Id: %d), Value: False", gateId + 2),
        wxString::Format("Condition: \"Lamp\" (Id: %d), Value: True", gateId + 1),
        wxString::Format("Condition: \"gate\" (Id: %d), Value: False", gateId),
        "All Values:",
        "Value: \"Coins\" (Id: 1), Value: 30",
        "Value: \"Score\" (Id: 0), Value: -12",
    };
    EXPECT_EQ(lines, expected);
}
