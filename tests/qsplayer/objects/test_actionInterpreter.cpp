// The action-part interpreter: waits, if/else nesting, the IF commands,
// jumps and the part limit, quitting, cutscenes and dialogs.
#include "actionTestSupport.h"

#include "datastruct/quorvellan.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/text.h"

#include <climits>

using namespace actiontest;

namespace
{
// A row that adds `bit` to the value.
TPart Add(const TQuorvellanObject& value, int bit)
{
    // Int 1 makes SET_VALUE add instead of set. The tests give each row its own power of two, so
    // the final sum tells exactly which rows ran: 43 can only be 1 + 2 + 8 + 32.
    return Part(SET_VALUE).Link(value).Int(1).AltInt(bit);
}
} // namespace

// Even a pause of zero ends the pass. The first pass starts the timer and stays at index 0, and
// only the next frame gets to the add.
TEST_F(ActionTest, APauseOfZeroGoesOnOneFrameLater)
{
    TQuorvellanObject value = build.Value("v", 0);
    TGAction* action = RunOnce({Part(PAUSE).Int(0), Add(value, 1)});
    EXPECT_EQ(ValueOf(value), 0);
    EXPECT_EQ(PartIndex(action), 0);
    EXPECT_TRUE(action->GetBool(Fld::ActionTimerStarted));
    game.Frames(1, 16);
    EXPECT_EQ(ValueOf(value), 1);
}

TEST_F(ActionTest, EachPassSeesThePartsAsTheyStandThen)
{
    // The parts are kept between passes; every change of the list between
    // two passes must still reach the next one. PAUSE 0 waits one frame.
    TQuorvellanObject value = build.Value("v", 0);
    // Five adds and pauses are built up in steps, and the value is checked after each pass: 0,
    // then 3, then 5, and 5 again at the end.
    TQuorvellanObject data = build.Action("changing", {Part(PAUSE).Int(0), Add(value, 1)});
    TGAction::AddRunningAction(data);
    game.Frames(1, 16); // waits at the pause
    // Appended parts run in the next pass.
    build.AddParts(data, {Add(value, 2), Part(PAUSE).Int(0), Add(value, 4)});
    game.Frames(1, 16); // 1 + 2, then waits at the second pause (index 3)
    EXPECT_EQ(ValueOf(value), 3);
    ASSERT_EQ(Running().size(), 1u);
    EXPECT_EQ(PartIndex(Running()[0]), 3);
    // The last add moves to the front: the list is now add 4, pause, add 1,
    // add 2, pause. The action resumes at index 3 and adds 2 before the
    // last pause; taken from before the change, the list would end the
    // pause at index 3 and add 4.
    TQList parts;
    data.GetList(Fld::ActionActionParts, parts);
    ASSERT_EQ(parts.size(), 5u);
    // An order one below that of the first part sorts the last part to the front without touching
    // the others.
    parts.at(4)->SetOrder(parts.at(0)->GetOrder() - 1);
    // Index 3 of the new order is add 2, so 3 becomes 5, and the action then waits at the pause at
    // index 4.
    game.Frames(1, 16);
    EXPECT_EQ(ValueOf(value), 5);
    // A removed part is gone from the next pass as well.
    data.GetList(Fld::ActionActionParts, parts);
    // The list was read again, so index 0 is now add 4. Its removal leaves four parts, indices 0
    // to 3, while the action was waiting at index 4. It must end without running an add a second
    // time.
    TQuorvellanObject(*parts.at(0)).Remove();
    game.Frames(2, 16);
    EXPECT_EQ(ValueOf(value), 5);
    EXPECT_TRUE(Running().empty());
}

// Checks the exact moment at which a pause ends, for each unit and for a duration read from a
// value.
TEST_F(ActionTest, PauseUnitsAndDurationFromAValue)
{
    struct TCase
    {
        int amount;
        int unit;
        bool fromValue;
        int64_t waitsMs; // the last elapsed time that still waits
    };
    // Unit 0 counts milliseconds, 1 seconds and 2 minutes, so 1 with unit 2 waits 60000 ms. The
    // unlisted unit 7 is taken as milliseconds.
    const TCase cases[] = {{250, 0, false, 250}, {2, 1, false, 2000}, {1, 2, false, 60000}, {300, 7, true, 300}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.amount);
        TQuorvellanObject value = build.Value("v", 0);
        TQuorvellanObject duration = build.Value("duration", c.amount);
        TPart pause = Part(PAUSE).AltInt(c.unit);
        // The linked value wins over the int: with 99999 in the int the pause still lasts 300 ms.
        if (c.fromValue)
            pause.Link(duration).Int(99999);
        else
            pause.Int(c.amount);
        RunOnce({pause, Add(value, 1)});
        // A pause still holds when exactly its duration has passed and ends one millisecond later:
        // 250 ms waits, 251 ms goes on.
        game.Frames(1, c.waitsMs);
        EXPECT_EQ(ValueOf(value), 0);
        game.Frames(1, 1);
        EXPECT_EQ(ValueOf(value), 1);
    }
}

// The interpreter has to keep track of nesting while it skips. If the inner ELSE were taken for
// the outer one, a false outer condition would also add 4.
TEST_F(ActionTest, IfElseRunsOneBranchAndANestedElseInASkippedBranchKeepsSkipping)
{
    for (const bool outer : {true, false})
    {
        SCOPED_TRACE(outer);
        TQuorvellanObject value = build.Value("v", 0);
        TQuorvellanObject condition = build.Condition("outer", outer);
        TQuorvellanObject always = build.Condition("always", true);
        RunOnce({Part(IF_CONDITION).Link(condition), Add(value, 1),
                                    Part(IF_CONDITION).Link(always), Add(value, 2), Part(ELSE), Add(value, 4),
                                    Part(END_IF), Add(value, 8), Part(ELSE), Add(value, 16), Part(END_IF),
                                    Add(value, 32)});
        // With a true outer condition the inner ELSE skips 4 and the outer ELSE skips 16, which
        // gives 43. With a false one everything up to the outer ELSE is skipped, which gives 48.
        EXPECT_EQ(ValueOf(value), outer ? 1 + 2 + 8 + 32 : 16 + 32);
    }
}

// STOP_ACTION ends the action where it stands: the parts after it run
// neither in that pass nor in a later one, and the finished action is gone
// after the frame.
TEST_F(ActionTest, StopActionEndsTheActionBeforeItsLaterParts)
{
    TQuorvellanObject value = build.Value("v", 0);
    TGAction* action = TGAction::AddRunningAction(build.Action(
        "stopping", {Add(value, 1), Part(STOP_ACTION), Add(value, 2), Part(PAUSE).Int(0), Add(value, 4)}));
    // Executed directly instead of through a frame, because a frame would also delete the finished
    // action and the pointer could not be checked afterwards.
    action->Execute(false, nullptr);
    EXPECT_TRUE(action->IsFinished());
    EXPECT_EQ(ValueOf(value), 1);
    // Several frames, so that a pass resumed after the stop would have had time to get past the
    // zero pause and show in the value.
    game.Frames(3, 16);
    EXPECT_EQ(ValueOf(value), 1);
    EXPECT_TRUE(Running().empty());
}

// Builds one game state and runs every IF command against it, once per row of the table.
TEST_F(ActionTest, TheIfCommandsTestTheirConditions)
{
    TQuorvellanObject five = build.Value("five", 5);
    TQuorvellanObject three = build.Value("three", 3);
    TQuorvellanObject yes = build.Condition("yes", true);
    TQuorvellanObject no = build.Condition("no", false);
    TQuorvellanObject english = build.Language("English");
    TQuorvellanObject german = build.Language("German");
    TTText::SetLanguage(german);
    // The active command is tested as a link to a record, so a plain value record is enough here.
    TQuorvellanObject look = build.Value("look command stand-in", 0);
    // This local hides the fixture's member of the same name for the rest of the test, which is
    // why the database is fetched through the record.
    TQuorvellanObject game = build.Game();
    game.SetLink(Fld::GameActiveCommand, look, false);
    // The current character, the hero, stands on the running scene, the
    // hall; the guide stands in the cellar.
    TQuorvellan& database = *game.GetQuorvellan();
    TQuorvellanObject hero = database.CreateObject(eCharacters, game, Fld::GameCharacterLinks);
    TQuorvellanObject guide = database.CreateObject(eCharacters, game, Fld::GameCharacterLinks);
    TQuorvellanObject hall = database.CreateObject(eScenes, game, Fld::GameSceneLinks);
    TQuorvellanObject cellar = database.CreateObject(eScenes, game, Fld::GameSceneLinks);
    hero.SetLink(Fld::CharacterScene, hall, false);
    guide.SetLink(Fld::CharacterScene, cellar, false);
    // IF_CHARACTER compares with this link. IF_CHARACTER_ON_SCENE falls back to it when the part
    // has no link, and to the current scene when the part has no alt link.
    game.SetLink(Fld::GameCurrentCharacter, hero, false);
    game.SetLink(Fld::GameCurrentScene, hall, false);

    struct TCase
    {
        const char* name;
        TPart test;
        bool runs;
    };
    // For IF_VALUE the int picks the comparison: 0 to 5 are ==, !=, <=, <, >= and >, and the
    // unlisted 9 lets the branch run. For IF_CURRENT_OBJECT, 0 asks for a current object and 1 for
    // none, and none is set here.
    const TCase cases[] = {
        {"5 == 5", Part(IF_VALUE).Link(five).Int(0).AltInt(5), true},
        {"5 == 3", Part(IF_VALUE).Link(five).Int(0).AltInt(3), false},
        {"5 != 3", Part(IF_VALUE).Link(five).Int(1).AltInt(3), true},
        {"5 != 5", Part(IF_VALUE).Link(five).Int(1).AltInt(5), false},
        {"5 <= 5", Part(IF_VALUE).Link(five).Int(2).AltInt(5), true},
        {"5 <= 4", Part(IF_VALUE).Link(five).Int(2).AltInt(4), false},
        {"5 < 6", Part(IF_VALUE).Link(five).Int(3).AltInt(6), true},
        {"5 < 5", Part(IF_VALUE).Link(five).Int(3).AltInt(5), false},
        {"5 >= 5", Part(IF_VALUE).Link(five).Int(4).AltInt(5), true},
        {"5 >= 6", Part(IF_VALUE).Link(five).Int(4).AltInt(6), false},
        {"5 > 4", Part(IF_VALUE).Link(five).Int(5).AltInt(4), true},
        {"5 > 5", Part(IF_VALUE).Link(five).Int(5).AltInt(5), false},
        // The alt link's value wins over the alt int.
        {"5 > value 3", Part(IF_VALUE).Link(five).Int(5).AltLink(three).AltInt(100), true},
        {"3 > value 5", Part(IF_VALUE).Link(three).Int(5).AltLink(five).AltInt(0), false},
        {"empty value is -1", Part(IF_VALUE).Int(0).AltInt(-1), true},
        {"other comparison", Part(IF_VALUE).Link(five).Int(9).AltInt(100), true},
        {"condition true", Part(IF_CONDITION).Link(yes), true},
        {"condition false", Part(IF_CONDITION).Link(no), false},
        {"condition, int 1", Part(IF_CONDITION).Link(yes).Int(1), false},
        {"language", Part(IF_LANGUAGE).Link(german), true},
        {"other language", Part(IF_LANGUAGE).Link(english), false},
        {"command", Part(IF_COMMAND).Link(look), true},
        {"other command", Part(IF_COMMAND).Link(five), false},
        {"the current character", Part(IF_CHARACTER).Link(hero), true},
        {"another character", Part(IF_CHARACTER).Link(guide), false},
        {"no character", Part(IF_CHARACTER), false},
        {"the current character on the running scene", Part(IF_CHARACTER_ON_SCENE), true},
        {"the current character on another scene", Part(IF_CHARACTER_ON_SCENE).AltLink(cellar), false},
        {"the current character on its scene", Part(IF_CHARACTER_ON_SCENE).AltLink(hall), true},
        {"a character elsewhere than the running scene", Part(IF_CHARACTER_ON_SCENE).Link(guide), false},
        {"a character on its scene", Part(IF_CHARACTER_ON_SCENE).Link(guide).AltLink(cellar), true},
        {"a current object", Part(IF_CURRENT_OBJECT).Int(0), false},
        {"no current object", Part(IF_CURRENT_OBJECT).Int(1), true},
        {"a savegame", Part(IF_SAVEGAME_EXISTS).Int(2), false},
        {"savegame, other int", Part(IF_SAVEGAME_EXISTS).Int(4), true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TQuorvellanObject value = build.Value("v", 0);
        // The second add stands behind END_IF and must run either way, so 3 means the branch ran
        // and 2 means only the branch was skipped. A value of 0 or 1 would mean that the skipping
        // did not end at END_IF.
        RunOnce({c.test, Add(value, 1), Part(END_IF), Add(value, 2)});
        EXPECT_EQ(ValueOf(value), c.runs ? 3 : 2);
    }
}

// An absolute jump counts parts from 1. Comparison 3 is "less than", so the value goes to 1 and
// jumps, to 2 and jumps, and at 3 the test fails and the action runs on to its end. The jump
// leaves from inside an open IF, which must not disturb the next round through the parts.
TEST_F(ActionTest, JumpToPartOneRestartsTheActionInTheSamePass)
{
    TQuorvellanObject value = build.Value("v", 0);
    TQuorvellanObject seen = build.Value("seen", 0);
    RunOnce({Add(value, 1), Part(IF_VALUE).Link(value).Int(3).AltInt(3),
                                Part(JUMP_TO_PART).Int(1).AltInt(1), Part(END_IF),
                                Part(SET_VALUE).Link(seen).AltLink(value)});
    EXPECT_EQ(ValueOf(value), 3);
    EXPECT_EQ(ValueOf(seen), 3);
    EXPECT_TRUE(Running().empty());
}

// The trace flags are not set here, so the warning has to appear without them. The limit counts
// processed parts, not jumps or rounds.
TEST_F(ActionTest, AnEndlessLoopIsCutAfter10001PartsWithAWarningAlsoUntraced)
{
    struct TCase
    {
        const char* name;
        int jumpBy;
        int expected; // SET_VALUE parts among the 10,001 processed
    };
    // A relative jump of 0 lands on itself: one add and then 10,000 jumps. A jump of -1 alternates
    // add and jump, and of 10,001 parts the odd ones are adds, which makes 5001.
    const TCase cases[] = {{"relative 0", 0, 1}, {"relative -1", -1, 5001}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.log.Clear();
        TQuorvellanObject value = build.Value("v", 0);
        TGAction* action = TGAction::AddRunningAction(
            build.Action("loop", {Add(value, 1), Part(JUMP_TO_PART).Int(0).AltInt(c.jumpBy)}));
        action->Execute(false, nullptr);
        EXPECT_TRUE(action->IsFinished());
        EXPECT_EQ(ValueOf(value), c.expected);
        EXPECT_EQ(game.log.Count(eLogWarning, "has executed more than 10000 action parts without a pause. Action is "
                                              "probably in an endless loop. Execution of action is stopped."),
                  1);
        // Lets the frame delete the finished action before the next case starts.
        game.Frame();
    }
}

// Covers both ends of the list for absolute and relative jumps. None of them is clamped to a valid
// part or wraps around.
TEST_F(ActionTest, AJumpOutsideThePartsFinishesTheActionAtIndexMinusOne)
{
    struct TCase
    {
        const char* name;
        int absolute;
        int by;
    };
    // There are three parts and the jump stands at index 1. Part 0 would be index -1 and part 4
    // index 3; by -2 leads to -1 and by 3 to 4. All four lie outside 0 to 2.
    const TCase cases[] = {{"to part 0", 1, 0}, {"past the end", 1, 4}, {"relative before", 0, -2},
                           {"relative past", 0, 3}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TQuorvellanObject value = build.Value("v", 0);
        TGAction* action = TGAction::AddRunningAction(build.Action(
            "jump", {Add(value, 1), Part(JUMP_TO_PART).Int(c.absolute).AltInt(c.by), Add(value, 2)}));
        action->Execute(false, nullptr);
        EXPECT_TRUE(action->IsFinished());
        EXPECT_EQ(PartIndex(action), -1);
        // Still 1: the jump neither ran the first add again nor fell through to the add behind it.
        EXPECT_EQ(ValueOf(value), 1);
        game.Frame();
    }
}

TEST_F(ActionTest, AnActionWithoutPartsFinishesInItsFirstPass)
{
    TGAction* action = TGAction::AddRunningAction(build.Action("empty", {}));
    // The finished state has to be reached within this one call, with no part to carry it there.
    action->Execute(false, nullptr);
    EXPECT_TRUE(action->IsFinished());
    EXPECT_FALSE(action->IsExecuting());
    // Codes without effect are passed over.
    TQuorvellanObject value = build.Value("v", 0);
    // Unlisted codes, a negative one included, and a CHANGE_SCENE without a link must not end the
    // pass, or the add behind them would be lost.
    RunOnce({Part(7), Part(CHANGE_SCENE), Part(500), Part(-3), Add(value, 1)});
    EXPECT_EQ(ValueOf(value), 1);
}

// Quitting differs from stopping: the pass breaks off at once, the action is not marked finished,
// and the cleanup that other endings do is left out.
TEST_F(ActionTest, QuitGameEndsThePassWithoutTheEndSteps)
{
    TQuorvellanObject value = build.Value("v", 0);
    TGAction* action = RunOnce({Part(CUTSCENE).Int(0), Part(QUIT_GAME), Add(value, 1)});
    EXPECT_TRUE(game.Control().GetQuitGame());
    EXPECT_EQ(ValueOf(value), 0);
    EXPECT_FALSE(action->IsFinished());
    // The cutscene is not closed and the action does not go on.
    EXPECT_EQ(build.Game().GetLink(Fld::GameCutsceneAction), *action);
    // Later frames must not resume the action at the add either.
    game.Frames(2, 10);
    EXPECT_EQ(ValueOf(value), 0);
}

// The action has no closing CUTSCENE part. Its end has to clear both hide flags and the link, and
// must report the omission once.
TEST_F(ActionTest, ACutsceneLeftOpenIsClosedWhenItsActionEnds)
{
    for (const bool traced : {false, true})
    {
        SCOPED_TRACE(traced);
        // Tracing changes only the level of the report, from message to warning. The text is the
        // same and appears in both cases.
        g_traceFlags = traced ? eTraceActions : 0;
        game.log.Clear();
        TQuorvellanObject data = build.Action("scene", {Part(CUTSCENE).Int(0), Part(PAUSE).Int(10)});
        TGAction* action = TGAction::AddRunningAction(data);
        game.Frame();
        TQuorvellanObject record = build.Game();
        EXPECT_TRUE(record.GetBool(Fld::GameHideCursor));
        EXPECT_TRUE(record.GetBool(Fld::GameHideInterfaces));
        // The link points to the active record of the instance, while the report below names the
        // data action by its id.
        EXPECT_EQ(record.GetLink(Fld::GameCutsceneAction), *action);
        // Each frame advances 11 ms and so passes the pause of 10.
        game.Frames(2, 11);
        EXPECT_FALSE(record.GetBool(Fld::GameHideCursor));
        EXPECT_FALSE(record.GetBool(Fld::GameHideInterfaces));
        EXPECT_TRUE(record.GetLink(Fld::GameCutsceneAction).IsEmpty());
        const wxString message = wxString::Format("A cutscene was started in action \"%s\" (data id: %d) but was not "
                                                  "terminated",
                                                  data.GetNameWithParents(3), data.GetId().GetObjectId());
        EXPECT_EQ(game.log.Count(traced ? eLogWarning : eLogMessage, message), 1);
    }
}

TEST_F(ActionTest, EndAndStartDialogInOnePassStartNoDialogInTwoPassesTheyDo)
{
    TQuorvellanObject first = build.Dialog("first");
    TQuorvellanObject second = build.Dialog("second");
    struct TCase
    {
        const char* name;
        bool pauseBetween;
    };
    for (const TCase& c : {TCase{"one pass", false}, TCase{"two passes", true}})
    {
        SCOPED_TRACE(c.name);
        // A running dialog is not replaced by StartDialog, so whatever the previous round left has
        // to end first.
        game.Control().EndDialog();
        game.Control().StartDialog(first);
        EXPECT_EQ(build.Game().GetLink(Fld::GameDialog), first);
        std::vector<TPart> rows = {Part(END_DIALOG)};
        // The zero pause ends the pass, so START_DIALOG runs one frame after END_DIALOG.
        if (c.pauseBetween)
            rows.push_back(Part(PAUSE).Int(0));
        rows.push_back(Part(START_DIALOG).Link(second));
        RunOnce(rows);
        game.Frames(1, 1);
        // The link in the game record and the dialog held by the control must agree. In one pass
        // the old dialog ends and the second one is not started, so both are empty.
        EXPECT_EQ(build.Game().GetLink(Fld::GameDialog), c.pauseBetween ? second : TQuorvellanObject());
        EXPECT_EQ(game.Control().GetDialog(), c.pauseBetween ? second : TQuorvellanObject());
    }
    // A dialog does not replace a running one.
    game.Control().StartDialog(first);
    // Relies on the two-pass case being the last of the loop: it leaves the second dialog running,
    // which the call above must not push aside.
    EXPECT_EQ(game.Control().GetDialog(), second);
}

// A fade blocks only the parts that would change the scene or load a game. The add behind them
// still runs in the same pass.
TEST_F(ActionTest, SceneAndSavegamePartsArePassedOverWhileTheSceneFades)
{
    // Needed for the warnings checked below.
    g_traceFlags = eTraceActions;
    game.Control().GetScene().SetFadingToNewScene(true);
    TQuorvellanObject value = build.Value("v", 0);
    TQuorvellanObject data = build.Action("fade", {Part(CHANGE_SCENE), Part(LOAD_SAVE_GAME), Add(value, 1)});
    TGAction* action = TGAction::AddRunningAction(data);
    game.Frame();
    EXPECT_EQ(ValueOf(value), 1);
    EXPECT_TRUE(game.log.Has(eLogWarning, wxString::Format("'Change scene' action part of action 'fade' (data id: "
                                                           "%d) was not executed because scene is currently faded.",
                                                           data.GetId().GetObjectId())));
    EXPECT_TRUE(game.log.Has(eLogWarning, "'Load/Save game' action part of action 'fade'"));
    // While the scene fades, finished actions stay.
    EXPECT_TRUE(action->IsFinished());
    EXPECT_EQ(Running().size(), 1u);
    // Once the fade is over, the next frame deletes the action it had held back.
    game.Control().GetScene().SetFadingToNewScene(false);
    game.Frame();
    EXPECT_TRUE(Running().empty());
}
