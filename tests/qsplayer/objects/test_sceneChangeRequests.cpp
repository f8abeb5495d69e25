// Scene changes that scripts ask for while the scene is busy: from a text
// that ends while its object draws, from a handler of an animation whose
// object the change itself deletes, from the snoop animations started and
// ended over the draw list, from an object turning the hero while it
// handles a click, from a scene's enter and leave actions and from the game
// record's current scene. Each waits for the next frame update (the last
// request winning) instead of deleting the objects that the walk in
// progress holds; one asked for while the scene changes is named in a
// warning.
#include "textTestSupport.h"

#include "qscommon/scripting/luaConvert.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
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
        // The game record's changes reach the game control, as in the
        // player (a script that sets the current scene).
        game.Control().RegisterEventHandler();
        ConvertToLua(L, second);
        lua_setglobal(L, "second");
        ConvertToLua(L, third);
        lua_setglobal(L, "third");
        game.RunLua("function heroToThird() game:getLink(VGameCurrentCharacter):setValue(VCharacterScene, third) end\n"
                    "function showThird() game:setValue(VGameCurrentScene, third) end");
    }
    void TearDown() override
    {
        ClearHandlers();
        TextTest::TearDown();
    }
    static void ClearHandlers()
    {
        TGAnimation::RegisterEventHandlerAnimStarted(wxString());
        TGAnimation::RegisterEventHandlerAnimStopped(wxString());
        TGText::RegisterEventHandlerTextStopped(wxString());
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
    // A scene object of the holder scene at (50, 50).
    TQuorvellanObject SceneObject(const char* name)
    {
        TQuorvellanObject object = Create(eObjects, scene, Fld::SceneObjects, name);
        object.SetValue(Fld::ObjectPosition, wxPoint(50, 50), eSendEventNever);
        object.SetValue(Fld::ObjectVisibility, 100, eSendEventNever);
        return object;
    }
    // A scene object of the holder scene drawing "Hi" with a pause of
    // 100 s, whose end calls the Lua function; the pause is over.
    void EndingText(const char* function)
    {
        TQuorvellanObject sign = SceneObject("sign");
        Scene().ShowScene(scene, false);
        TGText::RegisterEventHandlerTextStopped(function);
        Control().StartObjectText(Text("Hi<p100>"), sign, eAlignLeft, font, wxPoint(5, 5));
        ASSERT_NE(Scene().GetObject(sign), nullptr);
        game.clock.Advance(100000);
    }
    // A scene object of the holder scene with a snoop animation, the scene
    // shown again with it.
    void SnoopingObject()
    {
        TQuorvellanObject peephole = SceneObject("peephole");
        TQuorvellanObject peek = Create(eAnimations, peephole, Fld::ObjectAnimations, "peek");
        animationrecord::Fill(peek, files, 2);
        peek.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
        peephole.SetLink(Fld::ObjectSnoopAnimation, peek, false);
        Scene().ShowScene(scene, false);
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
        {"a text ends while its object draws and moves the hero",
         [&] {
             EndingText("heroToThird");
             Scene().Draw();
         },
         scene},
        {"a text ends while its object draws and sets the game's current scene",
         [&] {
             EndingText("showThird");
             Scene().Draw();
         },
         scene},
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
        {"a snoop animation that starts moves the hero",
         [&] {
             SnoopingObject();
             TGAnimation::RegisterEventHandlerAnimStarted("heroToThird");
             Scene().ShowSnoopAnimations(true, 0);
         },
         scene},
        {"a snoop animation that ends moves the hero",
         [&] {
             SnoopingObject();
             Scene().ShowSnoopAnimations(true, 0);
             Scene().UpdateSnoopAnimAlpha();
             Scene().ShowSnoopAnimations(false, 0);
             TGAnimation::RegisterEventHandlerAnimStopped("heroToThird");
             // The alpha reaches 0; then the animations end.
             Scene().UpdateSnoopAnimAlpha();
             Scene().UpdateSnoopAnimAlpha();
         },
         scene},
        {"an object turns the hero towards it for an immediate action, and his standing animation moves him",
         [&] {
             TQuorvellanObject door = SceneObject("door");
             TQuorvellanObject action = game.Database().CreateObject(eActions, door, Fld::ObjectActions);
             action.SetName(TCharHolder(wxString("right at once")));
             action.SetValue(Fld::ActionExecutionType, 16, eSendEventNever);
             game.Game().SetValue(Fld::GameAlignCharacterOnImExecution, true, eSendEventNever);
             Scene().ShowScene(scene, false);
             TManagedObject* object = Scene().GetObject(door);
             ASSERT_NE(object, nullptr);
             TGAnimation::RegisterEventHandlerAnimStopped("heroToThird");
             TGEventInfo info;
             info.event = eMouseEventRightClick;
             info.character = hero;
             object->ExecuteEvent(info);
         },
         scene},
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
        ClearHandlers();
        Control().ClearTexts();
        for (TQuorvellanObject onScene : {scene, second})
        {
            TQList actions;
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

TEST_F(SceneChangeRequests, AChangeAskedForWhileTheSceneFadesStartsNoNestedChangeAndIsNamed)
{
    // A cross-fade of 200 ms on every change.
    game.Game().SetValue(Fld::GameFadeEffect, static_cast<int>(eFadeToNew), eSendEventNever);
    game.Game().SetValue(Fld::GameFadeDelay, 200, eSendEventNever);
    struct TCase
    {
        const char* name;
        TQuorvellanObject onScene;
        int executionType;
    };
    const TCase cases[] = {
        {"the enter action of the scene faded to", second, 31},
        {"the leave action of the scene faded from", scene, 32},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene().ChangeScene(*hero, scene, false, wxPoint(300, 300), -1);
        ASSERT_TRUE(Scene() == scene);
        SceneAction(c.onScene, c.executionType, "heroToThird()");
        game.log.Clear();
        Scene().ChangeScene(*hero, second, true, wxPoint(10, 10), -1);
        EXPECT_TRUE(Scene() == second);
        EXPECT_TRUE(game.Game().GetLink(Fld::GameCurrentScene) == second);
        EXPECT_FALSE(Scene().FadingToNewScene());
        EXPECT_EQ(game.log.Count(eLogWarning), 1);
        EXPECT_EQ(game.log.Count(eLogWarning, "character 'hero' to scene 'third'"), 1);
        game.Frame();
        EXPECT_TRUE(Scene() == third);
        EXPECT_FALSE(Scene().HasPendingChange());
        EXPECT_EQ(game.log.Count(eLogWarning), 1);

        TQList actions;
        c.onScene.GetLinks(Fld::SceneActions, eTypeOrderUnsorted, actions);
        for (TQuorvellanObject* action : actions)
            action->Remove();
    }
}

} // namespace
