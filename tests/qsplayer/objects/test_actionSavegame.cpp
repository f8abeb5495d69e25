// Running actions in savegames: what a savegame keeps of them and how a
// load rebuilds the list, also from inside a pass.
#include "actionTestSupport.h"

#include "baselib/file_test_support.h"
#include "datastruct/xmlwriter.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/traceFlags.h"

#include <lua.hpp>

#include <fstream>
#include <string>

using namespace actiontest;

namespace
{
class ActionSavegameTest : public ActionTest
{
protected:
    // Writes the game state as a savegame does (the actions prepared
    // first) into `name`.
    wxFileName Save(const std::string& name)
    {
        TGAction::SaveActions();
        EXPECT_TRUE(game.WriteState(dir.Path(name)));
        return dir.Name(name);
    }
    // Reads a written state back into the running game, as a savegame load
    // does for the actions.
    void Load(const wxFileName& file)
    {
        ASSERT_TRUE(game.Database().LoadSaveGame(file, "password"));
        TGAction::LoadActions();
    }
    std::vector<TGAction*> Unfinished() const
    {
        std::vector<TGAction*> actions;
        for (THAction* action : Running())
        {
            if (!action->IsFinished())
                actions.push_back(action);
        }
        return actions;
    }

    filetest::TempDir dir{"qvactions"};
};

// The state file loadNow() reads from inside a pass.
wxFileName s_stateToLoad;

int LoadNow(lua_State*)
{
    g_pGameControl->GetQuorvellan()->LoadSaveGame(s_stateToLoad, "password");
    TGAction::LoadActions();
    return 0;
}
} // namespace

TEST_F(ActionSavegameTest, APauseKeepsItsProgressRunningAndStoppedInAMenu)
{
    for (const bool inMenu : {false, true})
    {
        SCOPED_TRACE(inMenu);
        TQuorvellanObject value = build.Value("v", 0);
        RunOnce({Part(PAUSE).Int(10).AltInt(1), Part(SET_VALUE).Link(value).AltInt(1)}, "pause");
        game.Frames(1, 3000);
        if (inMenu)
        {
            TGAction::StopRunningActions();
            TGameControl::s_stopTime.SetTime();
            game.clock.Advance(5000);
        }
        Load(Save("state.sav"));
        const std::vector<TGAction*> loaded = Unfinished();
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0]->GetInt(Fld::ActionPauseTime), 3000);
        EXPECT_FALSE(loaded[0]->IsStopped());
        game.Frames(1, 6900);
        EXPECT_EQ(ValueOf(value), 0);
        game.Frames(1, 200);
        EXPECT_EQ(ValueOf(value), 1);
        EXPECT_TRUE(Running().empty());
    }
}

TEST_F(ActionSavegameTest, PositionAndSkipLevelSurviveFinishedActionsAndOrphansDoNot)
{
    g_traceFlags = eTraceActions;
    TQuorvellanObject value = build.Value("v", 0);
    TQuorvellanObject waiting = build.Action("waiting", {Part(PAUSE).Int(10), Part(PAUSE).Int(1000),
                                                         Part(SET_VALUE).Link(value).AltInt(7)});
    TGAction* running = TGAction::AddRunningAction(waiting);
    TGAction* finished = TGAction::AddRunningAction(build.Action("finished", {Part(PAUSE).Int(1000)}));
    TGAction* orphan = TGAction::AddRunningAction(build.Action("orphan", {Part(PAUSE).Int(1000)}));
    TGAction* negative = TGAction::AddRunningAction(build.Action("negative", {Part(PAUSE).Int(1000)}));
    game.Frames(2, 20);
    EXPECT_EQ(PartIndex(running), 1);
    running->SetValue(Fld::ActionContinueWaitForEndIfElse, 2, eSendEventNever);
    negative->SetValue(Fld::ActionContinueWaitForEndIfElse, -5, eSendEventNever);
    TGAction::DeleteRunningAction(*finished, false);
    orphan->ClearLink(Fld::ActionSavedObject, false);
    const int orphanId = orphan->GetId().GetObjectId();

    Load(Save("first.sav"));
    EXPECT_TRUE(game.log.Has(eLogWarning, wxString::Format("Failed to load action: \"orphan\" (active id: %d). "
                                                           "Could not find original action.",
                                                           orphanId)));
    std::vector<TGAction*> loaded = Unfinished();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->GetDataObject(), waiting);
    EXPECT_EQ(PartIndex(loaded[0]), 1);
    EXPECT_EQ(SkipLevel(loaded[0]), 2);
    EXPECT_EQ(loaded[1]->GetName().c_str(), "negative");
    EXPECT_EQ(SkipLevel(loaded[1]), 0);
    EXPECT_TRUE(game.log.Has(eLogMessage, "Action loaded: \"waiting\""));

    // The orphan is not written again.
    Load(Save("second.sav"));
    EXPECT_EQ(game.Database().GetListSize(eActiveActions), 2);
    EXPECT_EQ(Unfinished().size(), 2u);
}

TEST_F(ActionSavegameTest, APartThatLoadsASavegameEndsTheWalkAndTheReplacedActionsGoAfterIt)
{
    TQuorvellanObject resumed = build.Value("resumed", 0);
    TQuorvellanObject after = build.Value("after load", 0);
    TQuorvellanObject later = build.Value("later action", 0);
    RunOnce({Part(PAUSE).Int(100), Part(SET_VALUE).Link(resumed).AltInt(1)}, "saved");
    s_stateToLoad = Save("state.sav");
    TGAction::ClearActions();

    lua_register(L, "loadNow", LoadNow);
    TGAction::AddRunningAction(build.Action(
        "loading", {Part(EXECUTE_LUA_STRING).String("loadNow()"), Part(SET_VALUE).Link(after).AltInt(1)}));
    TGAction::AddRunningAction(build.Action("later", {Part(SET_VALUE).Link(later).AltInt(1)}));
    game.Frame();
    EXPECT_EQ(ValueOf(after), 0);
    EXPECT_EQ(ValueOf(later), 0);
    EXPECT_EQ(ValueOf(resumed), 0);
    ASSERT_EQ(Running().size(), 1u);
    EXPECT_EQ(Running()[0]->GetName().c_str(), "saved");
    game.Frames(1, 150);
    EXPECT_EQ(ValueOf(resumed), 1);
}
