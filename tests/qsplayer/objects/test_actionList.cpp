// The list of running actions: starts, stops, the walk of a frame, menus,
// the console listing.
#include "actionTestSupport.h"

#include "qsplayer/control/gameControl.h"
#include "qsplayer/objects/traceFlags.h"

#include <list>

using namespace actiontest;

// Follows one data action through two instances. The counter goes up by 1 whenever an instance
// runs its first part, so it shows how often the action really started.
TEST_F(ActionTest, ASecondStartGivesTheRunningActionAndAFinishedOneMakesRoomForANewOne)
{
    TQuorvellanObject counter = build.Value("counter", 0);
    TQuorvellanObject data =
        build.Action("walk", {Part(SET_VALUE).Link(counter).Int(1).AltInt(1), Part(PAUSE).Int(1000)});
    TGAction* first = TGAction::AddRunningAction(data);
    ASSERT_NE(first, nullptr);
    // -1 means that no part has been reached yet. Adding an action does not run it; that happens
    // in the next frame.
    EXPECT_EQ(PartIndex(first), -1);
    EXPECT_EQ(first->GetName().c_str(), "walk");
    // The active record keeps a link to the data action, which is how an instance is matched to
    // what started it.
    EXPECT_EQ(first->GetLink(Fld::ActionSavedObject), data);
    game.Frame();
    EXPECT_EQ(ValueOf(counter), 1);

    // Running and unfinished: the same instance, its parts go on.
    EXPECT_EQ(TGAction::AddRunningAction(data), first);
    game.Frames(1, 10);
    // Still 1: the second start did not send the action back to its first part, and it goes on
    // waiting at index 1.
    EXPECT_EQ(ValueOf(counter), 1);
    EXPECT_EQ(PartIndex(first), 1);
    ASSERT_EQ(Running().size(), 1u);

    // Finished this frame: a second instance beside it until the next delete.
    TGAction::DeleteRunningAction(data, true);
    EXPECT_TRUE(first->IsStopped() && first->IsFinished());
    TGAction* second = TGAction::AddRunningAction(data);
    ASSERT_NE(second, first);
    EXPECT_EQ(Running().size(), 2u);
    game.Frame();
    ASSERT_EQ(Running().size(), 1u);
    EXPECT_EQ(Running()[0], second);
    // The new instance ran its first part, which adds 1 to the earlier 1.
    EXPECT_EQ(ValueOf(counter), 2);
    // The deleted action took its active record along.
    EXPECT_EQ(game.Database().GetListSize(eActiveActions), 1);
}

// The return value is null with or without tracing, so callers have to check it. An empty handle
// reports the id -1.
TEST_F(ActionTest, AnEmptyHandleStartsNothingAndWarnsOnlyWhileActionsAreTraced)
{
    EXPECT_EQ(TGAction::AddRunningAction(TQuorvellanObject()), nullptr);
    EXPECT_EQ(game.log.Count(-1, "Action not added"), 0);
    g_traceFlags = eTraceActions;
    EXPECT_EQ(TGAction::AddRunningAction(TQuorvellanObject()), nullptr);
    EXPECT_TRUE(game.log.Has(eLogWarning, "Action not added because it is empty: \"\" (data id: -1)"));
    EXPECT_TRUE(Running().empty());
}

// The flag of DeleteRunningAction says what the record is: true for a data action, false for the
// active record of one instance. A record of the wrong kind matches nothing.
TEST_F(ActionTest, StopsByDataActionAndByActiveRecord)
{
    g_traceFlags = eTraceActions;
    TQuorvellanObject a = build.Action("a", {Part(PAUSE).Int(1000)});
    TQuorvellanObject b = build.Action("b", {Part(PAUSE).Int(1000)});
    TGAction* runA = TGAction::AddRunningAction(a);
    TGAction* runB = TGAction::AddRunningAction(b);

    TGAction::DeleteRunningAction(*runB, false); // by its active record
    EXPECT_TRUE(runB->IsFinished());
    EXPECT_FALSE(runA->IsFinished());
    // The action itself is running, yet nothing is stopped, and the log reports it as not running.
    TGAction::DeleteRunningAction(*runA, true); // an active record is no data action
    EXPECT_FALSE(runA->IsFinished());
    EXPECT_TRUE(game.log.Has(eLogMessage, "Action was not stopped because it is not running: \"a\""));
    TGAction::DeleteRunningAction(a, true);
    EXPECT_TRUE(runA->IsFinished() && runA->IsStopped());
    EXPECT_TRUE(game.log.Has(eLogMessage, "Action stopped: \"a\""));
    game.Frame();
    EXPECT_TRUE(Running().empty());
    EXPECT_EQ(game.Database().GetListSize(eActiveActions), 0);
}

// The walk over the list has to reach actions that were added during the walk. Here CALL_ACTION
// adds the second one while the first is being executed.
TEST_F(ActionTest, AnActionStartedByAnEarlierOneRunsInTheSameFrame)
{
    TQuorvellanObject value = build.Value("v", 0);
    TQuorvellanObject called = build.Action("called", {Part(SET_VALUE).Link(value).Int(0).AltInt(5)});
    RunOnce({Part(CALL_ACTION).Link(called)}, "caller");
    EXPECT_EQ(ValueOf(value), 5);
    // Both ran to their end and were deleted in the same frame.
    EXPECT_TRUE(Running().empty());
}

// Time spent in the menu must not count towards a pause. Of the 14.9 seconds that pass before the
// first check, 5 belong to the menu.
TEST_F(ActionTest, APauseOfTenSecondsWithFiveInAMenuWaitsTenSecondsOfSceneTime)
{
    TQuorvellanObject value = build.Value("v", 0);
    TGAction* action =
        RunOnce({Part(PAUSE).Int(10).AltInt(1), Part(SET_VALUE).Link(value).Int(0).AltInt(1)}, "pause");
    game.Frames(1, 3000);
    // The menu: play stops and the stop stopwatch restarts (its lines are
    // traced lines).
    g_traceFlags = eTraceActions;
    // Stopping is called directly and no menu scene is shown, so the test restarts the stop time
    // itself.
    TGAction::StopRunningActions();
    TGameControl::s_stopTime.SetTime();
    EXPECT_TRUE(action->IsStopped());
    game.Frames(1, 5000);
    TGAction::ContinueStoppedActions();
    EXPECT_FALSE(action->IsStopped());
    EXPECT_TRUE(game.log.Has(eLogMessage, "The following actions are stopped because changing from scene to a menu:"));
    EXPECT_TRUE(game.log.Has(eLogMessage, "---end of continued actions---"));
    // 3000 + 6900 = 9900 ms of scene time, just short of the 10000. The 200 ms that follow make it
    // 10100 and end the pause.
    game.Frames(1, 6900);
    EXPECT_EQ(ValueOf(value), 0);
    game.Frames(1, 200);
    EXPECT_EQ(ValueOf(value), 1);
}

// Numbers without a mapping, the negative one included, must give the "none" event.
TEST_F(ActionTest, ConvertToEventMapsTheMouseButtons)
{
    const std::pair<int, TMouseEventEnum> cases[] = {{0, eMouseEventLeftClick},    {1, eMouseEventRightClick},
                                                     {2, eMouseEventNone},         {3, eMouseEventLeftDblClick},
                                                     {4, eMouseEventLeftHold},     {7, eMouseEventNone},
                                                     {-1, eMouseEventNone}};
    for (const auto& [button, event] : cases)
        EXPECT_EQ(TGAction::ConvertToEvent(static_cast<TMouseButton>(button)), event) << button;
}

TEST_F(ActionTest, ListsTheRunningActionsWithTheirCurrentPart)
{
    std::list<wxString> lines;
    TGAction::PrintRunningActions(lines);
    // An empty list still prints a line.
    EXPECT_EQ(lines, std::list<wxString>{"No actions running"});

    TQuorvellanObject data = build.Action("wait", {Part(PAUSE).Int(100), Part(PAUSE).Int(100)});
    TGAction* action = TGAction::AddRunningAction(data);
    const int active = action->GetId().GetObjectId();
    const int dataId = data.GetId().GetObjectId();
    lines.clear();
    TGAction::PrintRunningActions(lines);
    // Before the first pass there is no current part.
    EXPECT_EQ(lines, (std::list<wxString>{"Running Actions:",
                                          wxString::Format("Action \"wait\" (active id: %d, data id: %d)", active, dataId),
                                          "Current action part: \"\" (id: -1, nr: 0/2)", ""}));
    // The first frame starts the first pause. The second, 150 ms later, finds its 100 ms over and
    // moves on to the second pause.
    game.Frames(2, 150);
    TQList parts;
    data.GetList(Fld::ActionActionParts, parts);
    lines.clear();
    TGAction::PrintRunningActions(lines);
    // The third line describes the current part. Its number is the part index plus one, so index 1
    // prints as 2/2 and the -1 before the first pass as 0/2.
    EXPECT_EQ(*std::next(lines.begin(), 2), wxString::Format("Current action part: \"part 2\" (id: %d, nr: 2/2)",
                                                             parts.at(1)->GetId().GetObjectId()));
    // Looked up by name and number.
    EXPECT_EQ(TGAction::GetActionByName("wait"), *action);
    // The number is the id of the active record, not that of the data action.
    EXPECT_EQ(TGAction::GetActionById(active), *action);
    EXPECT_TRUE(TGAction::GetActionByName("other").IsEmpty());
    TQList all;
    TGAction::GetActions(all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(*all.at(0), *action);
}

// ExecuteStartingAction runs a pass at once, up to the first pause, so the value is 3 before any
// frame has passed.
TEST_F(ActionTest, TheStartActionRunsItsFirstPartsBeforeTheFirstFrame)
{
    TQuorvellanObject value = build.Value("v", 0);
    build.StartAction({Part(SET_VALUE).Link(value).Int(0).AltInt(3), Part(PAUSE).Int(100),
                       Part(SET_VALUE).Link(value).Int(0).AltInt(4)});
    game.Control().ExecuteStartingAction();
    EXPECT_EQ(ValueOf(value), 3);
    // Two frames of 60 ms: the first is still within the pause of 100, and the second reaches 120
    // and lets the last part run.
    game.Frames(2, 60);
    EXPECT_EQ(ValueOf(value), 4);
    EXPECT_TRUE(Running().empty());
}

TEST_F(ActionTest, TheGameControlDeletesItsActionsAndTheirRecords)
{
    TGAction::AddRunningAction(build.Action("a", {Part(PAUSE).Int(100)}));
    EXPECT_EQ(Running().size(), 1u);
    // Unlike a stop, this empties the list and deletes the active records at once, without waiting
    // for a frame and although the action is still in its pause.
    TGAction::ClearActions();
    EXPECT_TRUE(Running().empty());
    EXPECT_EQ(game.Database().GetListSize(eActiveActions), 0);
}
