// Skipping a cutscene: the skipped action and the actions it called run
// through to their end at once.
#include "actionTestSupport.h"

using namespace actiontest;

namespace
{
TPart Add(const TQuorvellanObject& value, int bit)
{
    return Part(SET_VALUE).Link(value).Int(1).AltInt(bit);
}
} // namespace

TEST_F(ActionTest, SkippingRunsCalledActionsThroughAlsoFromTheUndoPass)
{
    TQuorvellanObject value = build.Value("v", 0);
    TQuorvellanObject first = build.Action("first", {Part(PAUSE).Int(10).AltInt(1), Add(value, 1)});
    TQuorvellanObject second = build.Action("second", {Part(PAUSE).Int(10).AltInt(1), Add(value, 2)});
    TGAction* cutscene = TGAction::AddRunningAction(build.Action(
        "cutscene", {Part(CUTSCENE).Int(0), Part(CALL_ACTION).Link(first), Part(PAUSE).Int(10).AltInt(1),
                     Part(CALL_ACTION).Link(second), Part(CUTSCENE).Int(1), Add(value, 100), Part(PAUSE).Int(5)}));
    game.Frame();
    ASSERT_EQ(Running().size(), 2u);
    EXPECT_EQ(PartIndex(cutscene), 2);
    EXPECT_TRUE(build.Game().GetBool(Fld::GameHideCursor));

    TGAction::SkipCutscene();
    // "first" ran through from the undo pass, "second" from the skip pass;
    // the cutscene stopped after its end part.
    EXPECT_EQ(ValueOf(value), 3);
    EXPECT_EQ(PartIndex(cutscene), 5);
    EXPECT_FALSE(cutscene->GetBool(Fld::ActionTimerStarted));
    EXPECT_TRUE(build.Game().GetLink(Fld::GameCutsceneAction).IsEmpty());
    EXPECT_FALSE(build.Game().GetBool(Fld::GameHideCursor));
    EXPECT_FALSE(build.Game().GetBool(Fld::GameHideInterfaces));
    game.Frames(1, 1);
    EXPECT_EQ(ValueOf(value), 103);
    ASSERT_EQ(Running().size(), 1u);
    EXPECT_EQ(Running()[0], cutscene);
}

TEST_F(ActionTest, TheCutsceneLinkIsClearedAlsoWhenNoRunningActionMatches)
{
    TQuorvellanObject stale = build.Value("not an active action", 0);
    TQuorvellanObject game = build.Game();
    game.SetLink(Fld::GameCutsceneAction, stale, false);
    TGAction::SkipCutscene();
    EXPECT_TRUE(game.GetLink(Fld::GameCutsceneAction).IsEmpty());
}

TEST_F(ActionTest, SkippingASelfCallOrACycleOfCallsEnds)
{
    {
        SCOPED_TRACE("self call");
        TQuorvellanObject value = build.Value("v", 0);
        TQuorvellanObject self = build.Action("self", {});
        build.AddParts(self, {Part(CUTSCENE).Int(0), Part(CALL_ACTION).Link(self), Part(PAUSE).Int(1000),
                              Part(CALL_ACTION).Link(self), Add(value, 1)});
        TGAction* action = TGAction::AddRunningAction(self);
        game.Frame();
        TGAction::SkipCutscene();
        EXPECT_TRUE(action->IsFinished());
        EXPECT_EQ(ValueOf(value), 1);
        game.Frame();
    }
    {
        SCOPED_TRACE("a calls b calls a");
        TQuorvellanObject value = build.Value("v", 0);
        TQuorvellanObject a = build.Action("a", {});
        TQuorvellanObject b = build.Action("b", {Part(CALL_ACTION).Link(a), Part(PAUSE).Int(1000), Add(value, 1)});
        build.AddParts(a, {Part(CUTSCENE).Int(0), Part(CALL_ACTION).Link(b), Part(PAUSE).Int(1000), Add(value, 2)});
        TGAction* runA = TGAction::AddRunningAction(a);
        game.Frame();
        ASSERT_EQ(Running().size(), 2u);
        TGAction::SkipCutscene();
        EXPECT_TRUE(runA->IsFinished());
        EXPECT_TRUE(Running()[1]->IsFinished());
        EXPECT_EQ(ValueOf(value), 3);
    }
}
