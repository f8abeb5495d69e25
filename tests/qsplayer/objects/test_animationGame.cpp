// The running animations: one instance per record shared by its owners,
// starting, hiding, preloading and unloading, the per-frame pass with its
// end action and Lua handlers (also handlers that change the list), the
// frame sounds and actions, and menus.
#include "animationTestSupport.h"

#include "qsplayer/control/gameControl.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/actionCommand.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace animtest;
using gamebuilder::Part;

namespace
{
// The records the Lua functions of the handler tests act on.
TQuorvellanObject s_own;
TQuorvellanObject s_other;

int StartOwn(lua_State* state)
{
    lua_pushboolean(state, TGAnimation::StartAnimation(s_own, nullptr, false, 100) != nullptr);
    return 1;
}
int HideOwn(lua_State*)
{
    TGAnimation::HideAnimation(s_own);
    return 0;
}
int UnloadOwn(lua_State*)
{
    TGAnimation::UnloadAnimation(s_own);
    return 0;
}
int HideOther(lua_State*)
{
    TGAnimation::HideAnimation(s_other);
    return 0;
}
int ClearAll(lua_State*)
{
    TGAnimation::ClearAnimations();
    return 0;
}

class AnimationGameTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        lua_register(L, "startOwn", StartOwn);
        lua_register(L, "hideOwn", HideOwn);
        lua_register(L, "unloadOwn", UnloadOwn);
        lua_register(L, "hideOther", HideOther);
        lua_register(L, "clearAll", ClearAll);
    }
    void TearDown() override
    {
        TGAnimation::RegisterEventHandlerAnimStarted(wxString());
        TGAnimation::RegisterEventHandlerAnimStopped(wxString());
        s_own = TQuorvellanObject();
        s_other = TQuorvellanObject();
    }

    static bool Runs(const TGAction* action, const TQuorvellanObject& data)
    {
        return action->GetDataObject() == data;
    }
    static int RunningActionsOf(const TQuorvellanObject& data)
    {
        int count = 0;
        for (const THAction* action : TGAction::GetRunningActions())
            count += Runs(action, data) ? 1 : 0;
        return count;
    }
};

TEST_F(AnimationGameTest, TwoOwnersShareOneInstanceAndTheLastOneHidesIt)
{
    g_traceFlags = eTraceAnimations;
    TTestOwner first("First"), second("Second");
    const TQuorvellanObject data = MakeData();
    TGAnimation* animation = TGAnimation::StartAnimation(data, &first, false, 100);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(TGAnimation::StartAnimation(data, &second, false, 100), animation);
    game.Frames(1, 100);
    EXPECT_EQ(Index(animation), 1);

    // Started again: the same instance, not restarted, each owner once.
    EXPECT_EQ(TGAnimation::StartAnimation(data, &first, false, 50), animation);
    EXPECT_EQ(Index(animation), 1);
    EXPECT_EQ(animation->GetOwners(), (std::vector<TAnimationOwner*>{&first, &second}));
    EXPECT_TRUE(game.log.Has(eLogMessage, "Animation is already running: \"Wave\""));
    ASSERT_EQ(Running().size(), 1u);

    TGAnimation::HideAnimation(animation, &first);
    EXPECT_TRUE(game.log.Has(eLogMessage, "Animation \"Wave\" (id: " +
                                              wxString::Format("%d", data.GetId().GetObjectId()) +
                                              ") not hidden because there are still other owners of this animation."));
    EXPECT_TRUE(TGAnimation::AnimationIsRunning(data));
    EXPECT_TRUE(first.stopped.empty());

    // The last owner gives it up: hidden; owners that gave it up are not
    // told.
    TGAnimation::HideAnimation(animation, &second);
    EXPECT_FALSE(TGAnimation::AnimationIsRunning(data));
    EXPECT_TRUE(Running().empty());
    EXPECT_TRUE(second.stopped.empty());
    EXPECT_TRUE(first.stopped.empty());
}

TEST_F(AnimationGameTest, StartIsRefusedForAnEmptyHandleAndAnAnimationWithoutPictures)
{
    g_traceFlags = eTraceAnimations;
    EXPECT_EQ(TGAnimation::StartAnimation(TQuorvellanObject(), nullptr, false, 100), nullptr);
    const TQuorvellanObject empty = MakeData("Empty", 0);
    EXPECT_EQ(TGAnimation::StartAnimation(empty, nullptr, false, 100), nullptr);
    EXPECT_TRUE(game.log.Has(eLogWarning, wxString::Format("Animation has no frames: \"Empty\" (Id: %d)",
                                                           empty.GetId().GetObjectId())));
    EXPECT_TRUE(Running().empty());
}

// The end action and the stop handler come with a natural end only; from
// the stop handler a start of the ended animation gives null, after the
// pass it starts anew.
TEST_F(AnimationGameTest, NaturalEndStartsTheEndActionAndTheStopHandlerThenFreesTheAnimation)
{
    for (const bool hidden : {false, true})
    {
        SCOPED_TRACE(hidden);
        TTestOwner owner;
        s_own = MakeData(hidden ? "Hidden" : "Ended");
        const TQuorvellanObject after = build.Action(hidden ? "after hide" : "after end", {Part(PAUSE).Int(1000)});
        s_own.SetLink(Fld::AnimationAction, after, false);
        game.RunLua("stops = 0\nfunction onStop(a) stops = stops + 1; restarted = startOwn() end");
        TGAnimation::RegisterEventHandlerAnimStopped("onStop");

        TGAnimation* animation = TGAnimation::StartAnimation(s_own, &owner, false, 100);
        ASSERT_NE(animation, nullptr);
        game.Frames(2, 100);
        EXPECT_EQ(Index(animation), 2);
        if (hidden)
            TGAnimation::HideAnimation(s_own);
        else
            game.Frames(1, 100);
        EXPECT_EQ(game.LuaGlobal("stops"), "1");
        EXPECT_EQ(game.LuaGlobal("restarted"), "false");
        EXPECT_EQ(RunningActionsOf(after), hidden ? 0 : 1);
        EXPECT_EQ(owner.stopped.size(), 1u);
        EXPECT_TRUE(Running().empty());

        TGAnimation::RegisterEventHandlerAnimStopped(wxString());
        TGAnimation* again = TGAnimation::StartAnimation(s_own, nullptr, false, 100);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Index(again), 0);
        TGAnimation::ClearAnimations();
        TGAction::ClearActions();
    }
}

// Lua handlers that start, hide or unload animations, their own included,
// while a start, a hide or the pass runs: every case ends and frees
// everything (ASan).
TEST_F(AnimationGameTest, HandlersThatChangeTheListEndAndLeaveNoDanglingEntry)
{
    enum When
    {
        OnStart,
        OnNaturalEnd,
        OnHide
    };
    struct Case
    {
        const char* name;
        When when;
        bool preloaded;
        const char* body;
        bool startGivesAnimation;
        size_t runningAfter;
        // Handler calls: the hidden other animation stops too.
        int calls = 1;
    };
    const Case cases[] = {
        {"start handler hides its animation", OnStart, false, "hideOwn()", false, 1},
        {"start handler starts it again", OnStart, false, "startOwn()", true, 2},
        {"start handler unloads the preloaded one", OnStart, true, "unloadOwn()", false, 1},
        {"start handler clears the list", OnStart, false, "clearAll()", false, 1},
        {"stop handler hides its animation", OnNaturalEnd, false, "hideOwn()", true, 1},
        {"stop handler hides the preloaded one", OnNaturalEnd, true, "hideOwn()", true, 2},
        {"stop handler unloads the preloaded one", OnNaturalEnd, true, "unloadOwn()", true, 1},
        {"stop handler hides the next one", OnNaturalEnd, false, "hideOther()", true, 0, 2},
        {"stop handler clears the list", OnNaturalEnd, false, "clearAll()", true, 0},
        {"stop handler of a hide hides again", OnHide, false, "hideOwn()", true, 1},
        {"stop handler of a hide starts again", OnHide, false, "startOwn()", true, 1},
        {"stop handler of a hide unloads", OnHide, true, "unloadOwn()", true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TTestOwner owner, otherOwner;
        s_own = MakeData("Own");
        s_other = MakeData("Other");
        // The other one runs for good and comes after the own one.
        s_other.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
        if (c.preloaded)
            TGAnimation::PreloadAnimation(s_own);
        game.RunLua(std::string("calls = 0\nfunction handler(a) calls = calls + 1; ") + c.body + " end");
        if (c.when == OnStart)
            TGAnimation::RegisterEventHandlerAnimStarted("handler");
        else
            TGAnimation::RegisterEventHandlerAnimStopped("handler");

        TGAnimation* own = TGAnimation::StartAnimation(s_own, &owner, false, 100);
        TGAnimation::RegisterEventHandlerAnimStarted(wxString());
        ASSERT_NE(TGAnimation::StartAnimation(s_other, &otherOwner, false, 100), nullptr);
        EXPECT_EQ(own != nullptr, c.startGivesAnimation);
        if (c.when == OnNaturalEnd)
            game.Frames(3, 100);
        else if (c.when == OnHide)
            TGAnimation::HideAnimation(s_own);
        game.Frame();
        EXPECT_EQ(game.LuaGlobal("calls"), std::to_string(c.calls));
        EXPECT_EQ(Running().size(), c.runningAfter);
        for (const TGAnimation* entry : Running())
            EXPECT_FALSE(entry->IsRemoved());
        // Whoever was told forgot the animation; nothing was told twice.
        EXPECT_LE(owner.stopped.size(), 1u);
        EXPECT_LE(otherOwner.stopped.size(), 1u);

        TGAnimation::RegisterEventHandlerAnimStopped(wxString());
        TGAnimation::ClearAnimations();
        EXPECT_TRUE(Running().empty());
    }
}

TEST_F(AnimationGameTest, APreloadedAnimationEndsStaysAndRestartsWithItsPictures)
{
    g_traceFlags = eTraceAnimations;
    TTestOwner owner;
    const TQuorvellanObject data = MakeData();
    TGAnimation::PreloadAnimation(data);
    ASSERT_EQ(Running().size(), 1u);
    TGAnimation* preloaded = Running()[0];
    EXPECT_TRUE(preloaded->IsPreloaded());
    EXPECT_FALSE(Active(preloaded));
    // What the renderer's preloading hands over in a real game.
    preloaded->RefreshSprites();
    for (const wxFileName& file : files)
        std::remove(file.GetFullPath().utf8_str());

    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        owner.stopped.clear();
        EXPECT_EQ(TGAnimation::StartAnimation(data, &owner, false, 100), preloaded);
        EXPECT_EQ(Index(preloaded), 0);
        ASSERT_NE(preloaded->GetCurrentSprite(), nullptr);
        EXPECT_NE(preloaded->GetCurrentSprite()->GetSpriteHandle(), nullptr);
        game.Frames(3, 100);
        EXPECT_FALSE(Active(preloaded));
        EXPECT_EQ(owner.stopped, std::vector<TGAnimation*>{preloaded});
        ASSERT_EQ(Running().size(), 1u);
        for (const TPictureIO* picture : preloaded->GetPictures())
            EXPECT_NE(picture->GetSpriteHandle(), nullptr);
    }
    EXPECT_TRUE(game.log.Has(eLogMessage, "Showing preloaded animation: \"Wave\""));

    TGAnimation::UnloadAnimation(data);
    EXPECT_TRUE(Running().empty());
    EXPECT_TRUE(game.log.Has(eLogMessage, "Animation unloaded: \"Wave\""));
}

TEST_F(AnimationGameTest, UnloadingAnAnimationThatIsNotPreloadedDoesNothing)
{
    g_traceFlags = eTraceAnimations;
    const TQuorvellanObject data = MakeData();
    TGAnimation* animation = TGAnimation::StartAnimation(data, nullptr, false, 100);
    game.log.Clear();
    TGAnimation::UnloadAnimation(data);
    EXPECT_EQ(game.log.Count(-1), 0);
    EXPECT_EQ(TGAnimation::GetAnimation(data), animation);
    EXPECT_TRUE(Active(animation));
}

// Frame extras: the action of the frame with index 2 is named after the
// frame number 3; its sound plays with the frame's volume and balance
// unless the object stands on another scene than the current one.
TEST_F(AnimationGameTest, FrameSoundsAndFrameActions)
{
    for (const bool onOtherScene : {false, true})
    {
        SCOPED_TRACE(onOtherScene);
        TQuorvellanObject owner = object;
        if (onOtherScene)
        {
            const TQuorvellanObject other = Create(eScenes, build.Game(), Fld::GameSceneLinks, "Elsewhere");
            owner = Create(eObjects, other, Fld::SceneObjects, "Far door");
        }
        const TQuorvellanObject data = MakeData("Knock", 3, owner, Fld::ObjectAnimations);
        const TQuorvellanObject knock = build.Action("knock", {Part(PAUSE).Int(1000)});
        TQuorvellanObject frame = Create(eAnimationFrames, data, Fld::AnimationPropertyFrames, "frame");
        frame.SetValue(Fld::AnimationFrameIndex, 2, eSendEventNever);
        frame.SetValue(Fld::AnimationFrameSound, wxFileName("knock.wav"), eSendEventNever);
        frame.SetValue(Fld::AnimationFrameSoundVolume, 70, eSendEventNever);
        frame.SetValue(Fld::AnimationFrameSoundBalance, -20, eSendEventNever);
        frame.SetLink(Fld::AnimationFrameAction, knock, false);
        game.sound->TakeCalls();

        // The calls besides the sound manager's own per-frame fade step.
        const auto frameSounds = [&] {
            std::vector<std::string> calls = game.sound->TakeCalls();
            calls.erase(std::remove(calls.begin(), calls.end(), "UpdateSoundFade(0)"), calls.end());
            return calls;
        };
        TGAnimation::StartAnimation(data, nullptr, false, 100);
        game.Frames(1, 100);
        EXPECT_EQ(RunningActionsOf(knock), 0);
        EXPECT_TRUE(frameSounds().empty());
        game.Frames(1, 100);
        EXPECT_EQ(RunningActionsOf(knock), 1);
        EXPECT_EQ(wxString(knock.GetName().c_str()), "Knock: Frame #3");
        const std::vector<std::string> calls = frameSounds();
        if (onOtherScene)
            EXPECT_TRUE(calls.empty());
        else
            {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].substr(0, calls[0].find('=')), "Play(knock.wav,70,-20,noloop,noreuse,nofade,1,0)");
        }
        TGAnimation::ClearAnimations();
        TGAction::ClearActions();
    }
}

// A menu stops the animations of the playable scene, not those of the
// menu's own objects; afterwards they go on with the timing they had.
TEST_F(AnimationGameTest, MenuStopsTheSceneAnimationsAndTheyGoOnWithTheirTiming)
{
    TQuorvellanObject menu = Create(eScenes, build.Game(), Fld::GameSceneLinks, "Menu");
    menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
    const TQuorvellanObject menuObject = Create(eObjects, menu, Fld::SceneObjects, "Button");
    TQuorvellanObject menuData = MakeData("Menu", 3, menuObject, Fld::ObjectAnimations);
    menuData.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
    TGAnimation* played = TGAnimation::StartAnimation(MakeData("Scene", 3), nullptr, false, 100);
    TGAnimation* ofMenu = TGAnimation::StartAnimation(menuData, nullptr, false, 100);
    game.Frames(1, 100);
    ASSERT_EQ(Index(played), 1);
    // 60 ms into frame 1 when the menu comes.
    game.clock.Advance(60);

    TGameControl::s_stopTime.SetTime();
    TGAnimation::StopRunningAnimations();
    game.Frames(1, 10000);
    EXPECT_TRUE(played->IsStopped());
    EXPECT_EQ(Index(played), 1);
    EXPECT_FALSE(ofMenu->IsStopped());
    EXPECT_EQ(Index(ofMenu), 2);

    TGAnimation::ContinueStoppedAnimations();
    EXPECT_FALSE(played->IsStopped());
    game.Frames(1, 30);
    EXPECT_EQ(Index(played), 1);
    game.Frames(1, 10);
    EXPECT_EQ(Index(played), 2);
}
} // namespace
