// Scene changes that scripts ask for while the scene is busy: from a
// handler of an animation whose object the change itself deletes and from a
// scene's enter and leave actions. Each waits for the next frame
// update (the last request winning) instead of deleting the objects that
// the walk in progress holds.
#include "textTestSupport.h"

#include "qscommon/scripting/luaConvert.h"
#include "qsplayer/actionGame.h"
#include "qsplayer/animationGame.h"
#include "qstables/actionCommand.h"

#include <functional>

namespace
{

using gamebuilder::Part;

class SceneChangeRequests : public texttest::TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        second = NewScene("second");
        third = NewScene("third");
        // Scene fades play in frames of 10 ms of the test clock.
        game.Renderer().SetClock(&game.clock, 10);
        hero = Speaker();
        game.Game().SetLink(Fld::GameCurrentCharacter, *hero, false);
        ConvertToLua(L, second);
        lua_setglobal(L, "second");
        ConvertToLua(L, third);
        lua_setglobal(L, "third");
        game.RunLua("function heroToThird() game:getLink(VGameCurrentCharacter):setValue(VCharacterScene, third) end\n"
                    "function showThird() game:setValue(VGameCurrentScene, third) end");
    }
    void TearDown() override
    {
        TGAnimation::RegisterEventHandlerAnimStopped(wxString());
        TextTest::TearDown();
    }

    TQuorvellanObject NewScene(const char* name)
    {
        TQuorvellanObject record = Create(eScenes, game.Game(), Fld::GameSceneLinks, name);
        record.SetValue(Fld::SceneBrightness, 100, eSendEventNever);
        return record;
    }
    THScene& Scene() { return game.Control().GetScene(); }
    // A script action of the scene run when it is entered (31) or left (32).
    void SceneAction(const TQuorvellanObject& onScene, int executionType, const char* script)
    {
        TQuorvellanObject action = game.Database().CreateObject(eActions, onScene, Fld::SceneActions);
        action.SetName(TCharHolder(wxString("scripted")));
        action.SetValue(Fld::ActionExecutionType, executionType, eSendEventNever);
        build.AddParts(action, {Part(EXECUTE_SCRIPT).Link(build.Script("move", script))});
    }
    THCharacter* hero = nullptr;
    TQuorvellanObject second;
    TQuorvellanObject third;
};

TEST_F(SceneChangeRequests, AChangeAskedForWhileTheSceneIsBusyRunsAtTheNextFrame)
{
    struct TCase
    {
        const char* name;
        // Arranges the request and runs the busy walk.
        std::function<void()> busy;
        // The scene shown right after the walk.
        TQuorvellanObject during;
    };
    const TCase cases[] = {
        {"an animation of an object the change deletes moves the hero",
         [&] {
             TQuorvellanObject door = Create(eObjects, scene, Fld::SceneObjects, "door");
             TQuorvellanObject swing = Create(eAnimations, door, Fld::ObjectAnimations, "swing");
             animationrecord::Fill(swing, files, 2);
             swing.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
             Scene().ShowScene(scene, false);
             ASSERT_NE(TGAction::ShowAnimation(swing, false), nullptr);
             TGAnimation::RegisterEventHandlerAnimStopped("heroToThird");
             Scene().ChangeScene(*hero, second, false, wxPoint(10, 10), -1);
         },
         second},
        {"the enter action moves the hero on",
         [&] {
             Scene().ShowScene(scene, false);
             SceneAction(second, 31, "heroToThird()");
             Scene().ChangeScene(*hero, second, false, wxPoint(10, 10), -1);
         },
         second},
        {"the leave action moves the hero elsewhere",
         [&] {
             Scene().ShowScene(scene, false);
             SceneAction(scene, 32, "heroToThird()");
             Scene().ChangeScene(*hero, second, false, wxPoint(10, 10), -1);
         },
         second},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.busy();
        EXPECT_TRUE(Scene() == c.during);
        EXPECT_TRUE(Scene().HasPendingChange());
        game.Frame();
        EXPECT_TRUE(Scene() == third);
        EXPECT_FALSE(Scene().HasPendingChange());
        EXPECT_TRUE(game.Game().GetLink(Fld::GameCurrentScene) == third);
        // Back to the start for the next case.
        TGAnimation::RegisterEventHandlerAnimStopped(wxString());
        TQList actions;
        for (TQuorvellanObject onScene : {scene, second})
        {
            onScene.GetLinks(Fld::SceneActions, eTypeOrderUnsorted, actions);
            for (TQuorvellanObject* action : actions)
                action->Remove();
        }
        Scene().ChangeScene(*hero, scene, false, wxPoint(300, 300), -1);
        ASSERT_TRUE(Scene() == scene);
    }
}

TEST_F(SceneChangeRequests, TheLastRequestWins)
{
    ConvertToLua(L, scene);
    lua_setglobal(L, "first");
    Scene().ShowScene(scene, false);
    SceneAction(second, 31,
                "heroToThird(); game:getLink(VGameCurrentCharacter):setValue(VCharacterScene, first)");
    Scene().ChangeScene(*hero, second, false, wxPoint(10, 10), -1);
    EXPECT_TRUE(Scene() == second);
    ASSERT_TRUE(Scene().HasPendingChange());
    game.Frame();
    EXPECT_TRUE(Scene() == scene);
    EXPECT_FALSE(Scene().HasPendingChange());
}

} // namespace
