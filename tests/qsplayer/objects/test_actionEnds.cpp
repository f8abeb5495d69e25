// How running actions end and what they leave behind: a cutscene is closed
// by whatever stops its action, a script part runs under a game that
// forbids new globals, and the menu's stop and continue lines follow the
// actions trace bit.
#include "actionTestSupport.h"

#include "qsplayer/control/gameControl.h"
#include "qsplayer/objects/traceFlags.h"
#include "qsplayer/scripting/playercommands.h"

#include <functional>
#include <string>

using namespace actiontest;

namespace
{

// Fixture for actions that run scripts. Scripts here call stopAction and read currentAction, so
// the player commands are set up on the game's database before each test, and a failed setup skips
// the test body. On the way out the actions are cleared first and the commands closed after them,
// so no action outlives the commands its script parts may use.
class ActionEnds : public ActionTest
{
protected:
    void SetUp() override { ASSERT_TRUE(InitPlayerCommands(&game.Database(), wxString())); }
    void TearDown() override
    {
        TGAction::ClearActions();
        ClosePlayerCommands();
    }
    // The record as the object path of its table and number.
    static std::string Path(const TQuorvellanObject& record)
    {
        // The quotes belong to the result, so it can be pasted into Lua source as a string
        // argument: table 5 and object 12 give '(5,12)'.
        return "'(" + std::to_string(record.GetId().GetTableId()) + "," +
               std::to_string(record.GetId().GetObjectId()) + ")'";
    }
    // Finished instances are skipped because a stopped action can stay in the list until a later
    // frame deletes it. A null result therefore means "no longer running", whether the instance is
    // gone or only marked.
    THAction* RunningOf(const TQuorvellanObject& data)
    {
        for (THAction* action : Running())
            if (action->GetDataObject() == data && !action->IsFinished())
                return action;
        return nullptr;
    }
};

TEST_F(ActionEnds, AStoppedCutsceneIsClosedByEveryWayOfStopping)
{
    struct TCase
    {
        // Shown by SCOPED_TRACE, so a failure tells which way of stopping broke.
        const char* name;
        // Stops the running cutscene action `running` of the data action.
        std::function<void(const TQuorvellanObject& data, THAction& running)> stop;
    };
    const TCase cases[] = {
        {"a call of another action with int 1",
         [&](const TQuorvellanObject& data, THAction&) { RunOnce({Part(CALL_ACTION).Link(data).Int(1)}, "stopper"); }},
        {"stopAction from another action's script",
         [&](const TQuorvellanObject&, THAction& running) {
             // The path names the active record of the running instance, not the data action it
             // was started from.
             RunOnce({Part(EXECUTE_SCRIPT).Link(build.Script("stop", "stopAction(" + Path(running) + ")"))},
                     "scripted");
         }},
        {"the console (by the active record)",
         [&](const TQuorvellanObject&, THAction& running) { TGAction::DeleteRunningAction(running, false); }},
        {"its own script",
         [&](const TQuorvellanObject&, THAction&) { game.RunLua("stopOwn = true"); }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The Lua global outlives a round. The reset keeps the cutscene's own script passive
        // unless the case itself sets the flag.
        game.RunLua("stopOwn = false");
        // The closing CUTSCENE part is the last one, behind two pauses of 10 seconds, so at the
        // moment of the stop the cutscene is still open.
        const TQuorvellanObject data = build.Action(
            "cutscene", {Part(CUTSCENE).Int(0), Part(PAUSE).Int(10).AltInt(1),
                         Part(EXECUTE_SCRIPT).Link(build.Script("own", "if stopOwn then stopAction(currentAction) end")),
                         Part(PAUSE).Int(10).AltInt(1), Part(CUTSCENE).Int(1)});
        TGAction::AddRunningAction(data);
        game.Frame();
        THAction* running = RunningOf(data);
        ASSERT_NE(running, nullptr);
        TQuorvellanObject record = game.Game();
        // These checks before the stop give the ones after it their meaning: the fields were set
        // and then cleared.
        ASSERT_TRUE(record.GetBool(Fld::GameHideCursor));
        ASSERT_TRUE(record.GetLink(Fld::GameCutsceneAction) == *running);

        c.stop(data, *running);
        // Its own script runs once the first pause is over.
        game.Frames(2, 11000);
        // Looked up again through the data action, because the frames above may have deleted the
        // instance behind the old pointer.
        EXPECT_EQ(RunningOf(data), nullptr);
        EXPECT_FALSE(record.GetBool(Fld::GameHideCursor));
        EXPECT_FALSE(record.GetBool(Fld::GameHideInterfaces));
        EXPECT_TRUE(record.GetLink(Fld::GameCutsceneAction).IsEmpty());
        game.Frames(2);
        TGAction::ClearActions();
    }
}

// A game that forbids new globals (a __newindex on _G that raises) still
// runs its script parts: the engine writes its own "currentAction" past it.
TEST_F(ActionEnds, AScriptPartRunsUnderAGameThatForbidsNewGlobals)
{
    // __newindex is only called for keys that _G does not have yet, so existing globals can still
    // be written.
    game.RunLua("setmetatable(_G, {__newindex = function(t, k) error('undeclared global ' .. k, 2) end})");
    const TQuorvellanObject after = build.Value("after", 0);
    // The script needs rawset for its own global, since a plain assignment to "seen" would raise.
    // The SET_VALUE row after it shows that the action went on.
    RunOnce({Part(EXECUTE_SCRIPT).Link(build.Script("s", "rawset(_G, 'seen', currentAction:getName())")),
             Part(SET_VALUE).Link(after).AltInt(1)},
            "guarded");
    EXPECT_EQ(game.LuaGlobal("seen"), "guarded");
    EXPECT_EQ(ValueOf(after), 1);
    EXPECT_EQ(game.log.Count(eLogError, "currentAction"), 0);
    game.RunLua("setmetatable(_G, nil)");
}

// One waiting action is taken into a menu and back twice, first untraced, then traced.
TEST_F(ActionEnds, TheMenusStopAndContinueLinesNeedTheActionsTraceBit)
{
    const TQuorvellanObject playable = build.Holder();
    TQuorvellanObject menu = game.Database().CreateObject(eScenes, game.Game(), Fld::GameSceneLinks);
    menu.SetName(TCharHolder(wxString("menu")));
    menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
    THScene& scene = game.Control().GetScene();
    // The playable scene comes first, so that showing the menu is a change from scene to menu.
    scene.ShowScene(playable, false);
    RunOnce({Part(PAUSE).Int(100).AltInt(1)}, "waiting");
    for (const int flags : {0, static_cast<int>(eTraceActions)})
    {
        SCOPED_TRACE(flags);
        g_traceFlags = flags;
        // Counts are per round, so lines of the earlier round must go.
        game.log.Clear();
        scene.ShowScene(menu, false);
        scene.ShowScene(playable, false);
        const int expected = flags ? 1 : 0;
        EXPECT_EQ(game.log.Count(-1, "The following actions are stopped because changing from scene to a menu:"),
                  expected);
        EXPECT_EQ(game.log.Count(-1, "---end of stopped actions---"), expected);
        EXPECT_EQ(game.log.Count(-1, "The following actions are continued because changing from menu to a scene:"),
                  expected);
        EXPECT_EQ(game.log.Count(-1, "---end of continued actions---"), expected);
        // Twice, because the action is listed once among the stopped and once among the continued
        // ones.
        EXPECT_EQ(game.log.Count(-1, "\"waiting\" (active id: "), 2 * expected);
    }
    g_traceFlags = 0;
}

} // namespace
