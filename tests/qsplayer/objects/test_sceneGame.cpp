// The running scene: the calls and transitions of a scene switch for every
// fade effect, the enter and leave actions inside the switch, the freezing
// of the game by menus, kept objects, the light map, the music and the
// scene's change handler.
#include "support/gameBuilder.h"
#include "support/headlessGame.h"

#include "baselib/file_test_support.h"
#include "pictureWriters.h"

#include "datastruct/tableids.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/sceneEvth.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/actionCommand.h"
#include "qstables/fieldNumbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{

using gamebuilder::Part;
using headless::THeadlessGame;

// Scene commands the interpreter knows by number only.
constexpr int kChangeScene = 10;
constexpr int kShowScene = 46;

class SceneSwitch : public ::testing::Test
{
protected:
    SceneSwitch() : build(game.Database())
    {
        first = build.Holder();
        second = NewScene("second");
        // Transitions play in frames of 10 ms of the test clock.
        game.Renderer().SetClock(&game.clock, 10);
    }

    TQuorvellanObject NewScene(const char* name)
    {
        TQuorvellanObject scene = game.Database().CreateObject(eScenes, game.Game(), Fld::GameSceneLinks);
        scene.SetName(TCharHolder(wxString(name)));
        scene.SetValue(Fld::SceneBrightness, 100, eSendEventNever);
        return scene;
    }
    TQuorvellanObject Object(const TQuorvellanObject& scene, const char* name)
    {
        TQuorvellanObject object = game.Database().CreateObject(eObjects, scene, Fld::SceneObjects);
        object.SetName(TCharHolder(wxString(name)));
        return object;
    }
    void SetFade(int effect, int delay)
    {
        game.Game().SetValue(Fld::GameFadeEffect, effect, eSendEventNever);
        game.Game().SetValue(Fld::GameFadeDelay, delay, eSendEventNever);
    }
    // The StartSoundFade calls recorded since the last take.
    std::vector<std::string> SoundFades()
    {
        std::vector<std::string> fades;
        for (const std::string& call : game.sound->TakeCalls())
            if (call.rfind("StartSoundFade", 0) == 0)
                fades.push_back(call);
        return fades;
    }
    // Test-clock milliseconds that the transitions of a switch took.
    int64_t Switch(const TQuorvellanObject& scene, bool fade)
    {
        const int64_t before = game.clock.Now();
        Scene().ShowScene(scene, fade);
        return game.clock.Now() - before;
    }
    THScene& Scene() { return game.Control().GetScene(); }

    // A picture file of the test, `width` x `height`, with `pixel(x, y)`
    // giving each pixel's RGB as 0xRRGGBB.
    template <class Pixel>
    wxFileName Picture(const std::string& name, int width, int height, Pixel pixel)
    {
        picturedata::Bytes rgba;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const int c = pixel(x, y);
                rgba.insert(rgba.end(), {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                         static_cast<unsigned char>(c), 255});
            }
        EXPECT_TRUE(picturedata::WriteBytes(dir.Path(name), picturedata::EncodePngRgba(width, height, rgba)));
        return wxFileName(dir.Path(name));
    }
    void SetBackground(TQuorvellanObject scene, int width, int height)
    {
        const std::string name = std::string(scene.GetName().c_str().utf8_string()) + "-background.png";
        scene.SetValue(Fld::SceneSprite, TSprite(Picture(name, width, height, [](int, int) { return 0x808080; })),
                       eSendEventNever);
    }

    // The transitions the renderer played since its calls were last
    // cleared, each as "<kind> <ms>": a run of frames of one kind (full
    // black box fading in or out, two full pictures cross-fading, two
    // pictures sliding left or right, the iris closing or opening) and the
    // test-clock time its frames took.
    std::vector<std::string> Transitions()
    {
        struct TFrame
        {
            std::string kind;
            float measure = 0; // box alpha, slide offset or iris size
        };
        std::vector<TFrame> frames;
        TFrame frame;
        bool open = false;
        const wxRect full(0, 0, 640, 480);
        for (const TRenderCall& call : game.Renderer().Calls())
        {
            if (call.kind == TRenderCall::eBeginFrame)
            {
                frame = TFrame();
                open = true;
            }
            else if (call.kind == TRenderCall::eEndFrame && open)
            {
                frames.push_back(frame);
                open = false;
            }
            else if (call.kind == TRenderCall::eDrawBox && call.destination == full && frame.kind.empty())
                frame = {"fade", call.alpha};
            else if (call.kind == TRenderCall::eDraw && call.destination.GetSize() == full.GetSize())
            {
                if (call.destination.x != 0 && frame.kind != "slide")
                    frame = {"slide", static_cast<float>(call.destination.x)};
                else if (call.destination.x == 0 && frame.kind.empty())
                    frame = {"cross", 0};
            }
            else if (call.kind == TRenderCall::eDraw && call.destination.width == call.destination.height)
                frame = {"iris", static_cast<float>(call.destination.width)};
        }
        std::vector<std::string> runs;
        for (size_t i = 0; i < frames.size();)
        {
            size_t end = i;
            while (end < frames.size() && frames[end].kind == frames[i].kind)
                ++end;
            std::string kind = frames[i].kind;
            const float from = frames[i].measure;
            const float to = frames[end - 1].measure;
            if (kind == "fade")
                kind = to > from ? "fade out" : "fade in";
            else if (kind == "slide")
                kind = to < 0 ? "slide left" : "slide right";
            else if (kind == "iris")
                kind = to < from ? "iris closing" : "iris opening";
            if (!kind.empty())
                runs.push_back(kind + " " + std::to_string((end - i) * 10));
            i = end;
        }
        return runs;
    }

    THeadlessGame game;
    gamebuilder::TGameBuilder build;
    TQuorvellanObject first, second;
    filetest::TempDir dir{"qvscene"};
};

TEST_F(SceneSwitch, EachFadeEffectMakesItsSoundFadesAndTransitions)
{
    using Sounds = std::vector<std::string>;
    const auto sf = [](int kind, int duration) {
        return "StartSoundFade(" + std::to_string(kind) + "," + std::to_string(duration) + ",1)";
    };
    // Transition time: the sum of the transitions' durations; snapshots:
    // the old and new scene for the cross-fade and the slides.
    struct TCase
    {
        int effect;
        bool fade;
        int transitionTime;
        int snapshots;
        Sounds sounds;
    } cases[] = {
        {0, true, 0, 0, {sf(0, 1000)}},
        {1, true, 1000, 0, {sf(1, 1000)}},
        {2, true, 1000, 0, {sf(2, 1000)}},
        {3, true, 1000, 0, {sf(2, 500), sf(1, 500)}},
        {4, true, 1000, 2, {sf(4, 1000)}},
        {5, true, 1000, 2, {sf(4, 1000)}},
        {6, true, 1000, 2, {sf(4, 1000)}},
        {7, true, 1000, 0, {sf(2, 500), sf(1, 500)}},
        {0, false, 0, 0, {sf(0, 1000)}},
        {1, false, 0, 0, {sf(1, 1000)}},
        {2, false, 0, 0, {}},
        {3, false, 0, 0, {sf(1, 500)}},
        {4, false, 0, 0, {sf(4, 1000)}},
        {5, false, 0, 0, {sf(4, 1000)}},
        {7, false, 0, 0, {sf(1, 500)}},
    };
    for (const TCase& c : cases)
    {
        SetFade(c.effect, 1000);
        SoundFades();
        game.Renderer().ClearCalls();
        const int64_t took = Switch(c.effect % 2 ? second : first, c.fade);
        EXPECT_GE(took, c.transitionTime) << "effect " << c.effect << " fade " << c.fade;
        EXPECT_LE(took, c.transitionTime + 50) << "effect " << c.effect << " fade " << c.fade;
        EXPECT_EQ(game.Renderer().Count(TRenderCall::eSnapshotSprite), c.snapshots)
            << "effect " << c.effect << " fade " << c.fade;
        EXPECT_EQ(SoundFades(), c.sounds) << "effect " << c.effect << " fade " << c.fade;
        EXPECT_FALSE(Scene().FadingToNewScene());
    }
    // Every snapshot went with its transition: no page is left.
    EXPECT_EQ(game.Renderer().LiveTextures(), 0);
}

TEST_F(SceneSwitch, FailedSnapshotSkipsTheCrossFadeAndLeaksNothing)
{
    SetFade(4, 1000);
    game.Renderer().FailSnapshots(true);
    EXPECT_EQ(Switch(second, true), 0);
    EXPECT_TRUE(Scene() == second);
    EXPECT_TRUE(game.Game().GetLink(Fld::GameCurrentScene) == second);
    EXPECT_EQ(game.Renderer().LiveTextures(), 0);
}

TEST_F(SceneSwitch, LeaveAndEnterActionsRunInsideTheSwitch)
{
    const TQuorvellanObject left = build.Value("left", 0);
    const TQuorvellanObject entered = build.Value("entered", 0);
    Scene().ShowScene(first, false);
    TQuorvellanObject leave = build.Action("leave", {Part(SET_VALUE).Link(left).AltInt(1)});
    leave.SetValue(Fld::ActionExecutionType, 32, eSendEventNever);
    TQuorvellanObject enter = game.Database().CreateObject(eActions, second, Fld::SceneActions);
    build.AddParts(enter, {Part(SET_VALUE).Link(entered).AltInt(2)});
    enter.SetValue(Fld::ActionExecutionType, 31, eSendEventNever);

    Scene().ShowScene(second, false);
    EXPECT_EQ(left.GetInt(Fld::ValueInt), 1);
    EXPECT_EQ(entered.GetInt(Fld::ValueInt), 2);
}

TEST_F(SceneSwitch, MenuFreezesTheGameUntilAPlayableSceneReturns)
{
    TQuorvellanObject menu = NewScene("menu");
    menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
    TQuorvellanObject options = NewScene("options");
    options.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
    Scene().ShowScene(first, false);
    EXPECT_FALSE(Scene().IsMenu());

    game.Renderer().ClearCalls();
    Scene().ShowScene(menu, false);
    EXPECT_TRUE(Scene().IsMenu());
    EXPECT_EQ(game.Renderer().Count(TRenderCall::eMakeSnapshot), 1);
    Scene().ShowScene(options, false);
    EXPECT_EQ(game.Renderer().Count(TRenderCall::eMakeSnapshot), 1);
    EXPECT_EQ(game.Renderer().Count(TRenderCall::eClearSnapshot), 0);
    EXPECT_TRUE(Scene().GetSavegames().empty());

    Scene().ShowScene(first, false);
    EXPECT_FALSE(Scene().IsMenu());
    EXPECT_EQ(game.Renderer().Count(TRenderCall::eClearSnapshot), 1);
    TQuorvellanObject last;
    wxPoint scroll;
    Scene().GetLastPlayableSceneParams(last, scroll);
    EXPECT_TRUE(last == first);
}

TEST_F(SceneSwitch, KeptObjectsLiveForTheirLifetime)
{
    const TQuorvellanObject shared = Object(first, "shared");
    Object(first, "plain");
    const TQuorvellanObject third = NewScene("third");
    struct TCase
    {
        int lifetime;
        // Scenes shown after keeping, and whether the object is still kept
        // after each.
        std::vector<std::pair<TQuorvellanObject, bool>> steps;
    } cases[] = {
        {1, {{second, false}}},
        {2, {{second, true}, {third, false}}},
        {2, {{second, true}, {first, false}}},
        {0, {{second, false}}},
    };
    for (const TCase& c : cases)
    {
        Scene().ShowScene(first, false);
        Scene().ClearStoredObjects();
        Scene().ShowScene(first, false);
        Scene().KeepSprites(eKeepSceneAll, c.lifetime);
        const TManagedObject* kept = Scene().GetObject(shared);
        ASSERT_NE(kept, nullptr);
        for (const auto& [scene, stillKept] : c.steps)
        {
            Scene().ShowScene(scene, false);
            if (scene == first)
                EXPECT_EQ(Scene().GetObject(shared), kept) << "reused, lifetime " << c.lifetime;
            else
                EXPECT_EQ(Scene().GetStoredObject(shared) != nullptr, stillKept) << "lifetime " << c.lifetime;
        }
    }
    // Kind 3 keeps nothing.
    Scene().ShowScene(first, false);
    Scene().KeepSprites(static_cast<TKeepSceneEnum>(3), 2);
    EXPECT_TRUE(Scene().GetStoredObjects().empty());
}

// A kept object that shows one of its animations other than its main one
// (a door opening) owns that animation; once the object goes, whichever way,
// no running animation may still name it, and the animation's end (a load
// replaces every animation) tells nobody.
TEST_F(SceneSwitch, AKeptObjectLetsGoOfItsAnimationsWhenItGoes)
{
    const TQuorvellanObject third = NewScene("third");
    const TQuorvellanObject door = Object(first, "door");
    TQuorvellanObject opening = game.Database().CreateObject(eAnimations, door, Fld::ObjectAnimations);
    opening.SetName(TCharHolder("opening"));
    opening.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
    opening.SetValue(Fld::AnimationSprites,
                     std::vector<TSprite>{TSprite(Picture("door.png", 4, 4, [](int, int) { return 0x202020; }))},
                     eSendEventNever);
    enum TWay
    {
        eClearedByALoad,
        eAgedOut
    };
    for (TWay way : {eClearedByALoad, eAgedOut})
    {
        SCOPED_TRACE(way);
        Scene().ShowScene(first, false);
        TGAnimation* shown = TGAction::ShowAnimation(opening, false);
        ASSERT_NE(shown, nullptr);
        const TManagedObject* owner = Scene().GetObject(door);
        ASSERT_NE(owner, nullptr);
        ASSERT_TRUE(shown->HasOwner(owner));
        Scene().KeepSprites(eKeepSceneObjects, 2);
        Scene().ShowScene(second, false);
        ASSERT_EQ(Scene().GetStoredObject(door), owner);
        switch (way)
        {
        case eClearedByALoad: Scene().ClearStoredObjects(); break;
        case eAgedOut: Scene().ShowScene(third, false); break;
        }
        ASSERT_EQ(Scene().GetStoredObject(door), nullptr);
        TGAnimation* running = TGAnimation::GetAnimation(opening);
        ASSERT_NE(running, nullptr);
        EXPECT_TRUE(running->GetOwners().empty());
        // A load replaces the running animations: the old one's end tells
        // its owners.
        TGAnimation::LoadAnimations();
    }
}

TEST_F(SceneSwitch, HandlerFollowsTheRunningSceneAndClampsBrightness)
{
    Scene().ShowScene(first, false);
    struct TCase
    {
        int written;
        int stored;
        float brightness;
    } cases[] = {{150, 100, 1.0f}, {-5, 0, 0.0f}, {50, 50, 0.5f}};
    for (const TCase& c : cases)
    {
        first.SetValue(Fld::SceneBrightness, c.written, eSendEventOnChange);
        EXPECT_EQ(first.GetInt(Fld::SceneBrightness), c.stored);
        EXPECT_FLOAT_EQ(Scene().GetBrightness(), c.brightness);
    }
    second.SetValue(Fld::SceneBrightness, 20, eSendEventOnChange);
    EXPECT_FLOAT_EQ(Scene().GetBrightness(), 0.5f);

    Scene().ChangeScene(TQuorvellanObject(), second, false, wxPoint(0, 0), -1);
    second.SetValue(Fld::SceneBrightness, 30, eSendEventOnChange);
    EXPECT_FLOAT_EQ(Scene().GetBrightness(), 0.3f);
    first.SetValue(Fld::SceneBrightness, 90, eSendEventOnChange);
    EXPECT_FLOAT_EQ(Scene().GetBrightness(), 0.3f);

    // Volume and balance reach the playing music.
    game.sound->TakeCalls();
    second.SetValue(Fld::SceneMusicVolume, 40, eSendEventOnChange);
    bool statsSet = false;
    for (const std::string& call : game.sound->TakeCalls())
        statsSet = statsSet || call.rfind("SetStats", 0) == 0;
    EXPECT_TRUE(statsSet);
}

TEST_F(SceneSwitch, EachFadeEffectPlaysItsTransitionKindsForTheirDurations)
{
    // Transitions of a delay of 1000 ms; a run of frames lasts its frame
    // count x 10 ms, the fade in one black frame more.
    using Runs = std::vector<std::string>;
    const Runs none;
    const Runs expected[] = {
        none,
        {"fade in 1010"},
        {"fade out 1000"},
        {"fade out 500", "fade in 510"},
        {"cross 1000"},
        {"slide left 1000"},
        {"slide right 1000"},
        {"iris closing 500", "iris opening 500"},
    };
    for (int effect = 0; effect < 8; ++effect)
    {
        SetFade(effect, 1000);
        for (const bool fade : {true, false})
        {
            game.Renderer().ClearCalls();
            Switch(effect % 2 ? second : first, fade);
            EXPECT_EQ(Transitions(), fade ? expected[effect] : none) << "effect " << effect << " fade " << fade;
            Switch(effect % 2 ? first : second, false);
        }
    }
}

TEST_F(SceneSwitch, AnEffectLongerThanAMinuteIsCutToAMinuteWithAWarning)
{
    // A fade to black of a minute; then one of 2^31 - 1 ms, which would
    // hold the game for 24 days, plays as the minute does.
    int64_t minute = -1;
    for (const int delay : {60000, INT32_MAX})
    {
        SCOPED_TRACE(delay);
        SetFade(eFadeOut, delay);
        game.log.Clear();
        const int64_t took = Switch(second, true);
        if (minute < 0)
            minute = took;
        EXPECT_EQ(took, minute);
        EXPECT_EQ(game.log.Count(eLogWarning, "The scene change effect of"), delay == INT32_MAX ? 1 : 0);
        EXPECT_EQ(game.Game().GetInt(Fld::GameFadeDelay), delay) << "the record keeps its value";
        Switch(first, false);
    }
    EXPECT_GE(minute, 60000);
    EXPECT_LE(minute, 60020);
}

TEST_F(SceneSwitch, SceneChangesAndGameLoadsInsideTheSwitchAreRefusedWithTracedWarnings)
{
    g_traceFlags = eTraceActions;
    Scene().ShowScene(first, false);
    // The leave action of the first scene and the enter action of the
    // second each try to switch elsewhere and load a game, then go on to
    // set their value.
    struct TCase
    {
        const char* name;
        TQuorvellanObject scene;
        int executionType;
        TQuorvellanObject reached;
    } cases[] = {{"leaving", first, 32, build.Value("left", 0)}, {"entering", second, 31, build.Value("entered", 0)}};
    for (const TCase& c : cases)
    {
        TQuorvellanObject action = game.Database().CreateObject(eActions, c.scene, Fld::SceneActions);
        action.SetName(TCharHolder(wxString(c.name)));
        action.SetValue(Fld::ActionExecutionType, c.executionType, eSendEventNever);
        const TQuorvellanObject elsewhere = NewScene("elsewhere");
        build.AddParts(action, {Part(kChangeScene).Link(elsewhere), Part(kShowScene).Link(elsewhere),
                                Part(LOAD_SAVE_GAME), Part(SET_VALUE).Link(c.reached).AltInt(1)});
    }
    game.log.Clear();
    Scene().ShowScene(second, false);

    EXPECT_TRUE(Scene() == second);
    for (const TCase& c : cases)
    {
        EXPECT_EQ(c.reached.GetInt(Fld::ValueInt), 1) << c.name;
        for (const char* what : {"Change scene", "Show scene", "Load/Save game"})
            EXPECT_EQ(game.log.Count(eLogWarning, wxString::Format("'%s' action part of action '%s' (data id: ", what,
                                                                   c.name)),
                      1)
                << what << " " << c.name;
    }
    EXPECT_EQ(game.log.Count(eLogWarning, "was not executed because scene is currently faded."), 6);
}

TEST_F(SceneSwitch, TwoMenusInARowStopAndResumeTheGameOnce)
{
    TQuorvellanObject menu = NewScene("menu");
    menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
    TQuorvellanObject options = NewScene("options");
    options.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
    Scene().ShowScene(first, false);
    // The menu's stop and continue lines of both kinds are traced lines.
    g_traceFlags = eTraceAnimations | eTraceActions;

    // An action pausing 1000 ms before it sets its value, and an endless
    // animation of an object of the playable scene.
    const TQuorvellanObject done = build.Value("done", 0);
    TGAction::AddRunningAction(build.Action("wait", {Part(PAUSE).Int(1000), Part(SET_VALUE).Link(done).AltInt(1)}));
    TQuorvellanObject object = Object(first, "clock");
    TQuorvellanObject animation = game.Database().CreateObject(eAnimations, object, Fld::ObjectAnimations);
    animation.SetName(TCharHolder(wxString("ticking")));
    animation.SetValue(Fld::AnimationSprites,
                       std::vector<TSprite>{TSprite(Picture("tick.png", 4, 4, [](int, int) { return 0xFF0000; }))},
                       eSendEventNever);
    animation.SetValue(Fld::AnimationPause, 100, eSendEventNever);
    animation.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
    ASSERT_NE(TGAnimation::StartAnimation(animation, nullptr, false, 100), nullptr);
    game.Frame();
    game.Frames(1, 300);

    game.log.Clear();
    Scene().ShowScene(menu, false);
    game.Frames(1, 5000);
    Scene().ShowScene(options, false);
    game.Frames(1, 5000);
    Scene().ShowScene(first, false);
    EXPECT_EQ(game.log.Count(eLogMessage, "are stopped because changing from scene to a menu"), 2);
    EXPECT_EQ(game.log.Count(eLogMessage, "are continued because changing from menu to a scene"), 2);
    EXPECT_EQ(game.log.Count(eLogMessage, "\"ticking\" (active id: "), 2);

    // The 10 s in the menus do not count: 300 ms of the pause had passed.
    game.Frames(1, 650);
    EXPECT_EQ(done.GetInt(Fld::ValueInt), 0);
    game.Frames(1, 100);
    EXPECT_EQ(done.GetInt(Fld::ValueInt), 1);
}

TEST_F(SceneSwitch, TheFirstMenuOpensAtThePlayableScrollPosition)
{
    game.Control().SetWindowSize(640, 480);
    TQuorvellanObject menu = NewScene("menu");
    menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
    SetBackground(first, 1280, 480);
    SetBackground(menu, 1280, 480);
    Scene().ShowScene(first, false);
    Scene().SetScrollPos(wxPoint(300, 0));
    ASSERT_EQ(Scene().GetScrollPos(), wxPoint(300, 0));

    // Whatever start position was pending, the menu takes the playable one.
    Scene().SetNextStartScrollPos(wxPoint(0, 0));
    Scene().ShowScene(menu, false);
    EXPECT_EQ(Scene().GetScrollPos(), wxPoint(300, 0));
    TQuorvellanObject last;
    wxPoint scroll;
    Scene().GetLastPlayableSceneParams(last, scroll);
    EXPECT_TRUE(last == first);
    EXPECT_EQ(scroll, wxPoint(300, 0));
}

TEST_F(SceneSwitch, TintSamplesTheLightMapAtScaledClampedPoints)
{
    // A 200 x 100 background under a 100 x 50 light map whose pixel (x, y)
    // has red 2x, green 4y and blue 7; the tint packs red, green, blue
    // from the low byte up.
    SetBackground(second, 200, 100);
    second.SetValue(Fld::SceneLightMap, Picture("light.png", 100, 50, [](int x, int y) {
                                            return (2 * x) << 16 | (4 * y) << 8 | 7;
                                        }),
                    eSendEventNever);
    Scene().ShowScene(second, false);
    ASSERT_TRUE(Scene().HasLightMap());
    const auto tint = [](int x, int y, float brightness) {
        const auto scale = [brightness](int c) { return brightness < 1.0f ? static_cast<int>(c * brightness) : c; };
        return scale(2 * x) + 256 * scale(4 * y) + 65536 * scale(7);
    };
    struct TCase
    {
        wxPoint point;
        wxPoint lightMapPixel;
    } cases[] = {
        {{0, 0}, {0, 0}},     {{150, 80}, {75, 40}},  {{151, 81}, {75, 40}}, {{-30, 10}, {0, 5}},
        {{40, -10}, {20, 0}}, {{199, 99}, {99, 49}}, {{500, 300}, {99, 49}},
    };
    for (const float brightness : {1.0f, 0.5f})
    {
        Scene().SetBrightness(brightness);
        for (const TCase& c : cases)
            EXPECT_EQ(Scene().GetTint(c.point), tint(c.lightMapPixel.x, c.lightMapPixel.y, brightness))
                << c.point.x << "," << c.point.y << " at " << brightness;
    }

    // Over a background without size the light map is ignored: the grey.
    first.SetValue(Fld::SceneBrightness, 100, eSendEventNever);
    first.SetValue(Fld::SceneLightMap, wxFileName(dir.Path("light.png")), eSendEventNever);
    Scene().ShowScene(first, false);
    EXPECT_FALSE(Scene().HasLightMap());
    EXPECT_EQ(static_cast<unsigned>(Scene().GetTint(wxPoint(10, 10))), 0xFFFFFFFFu);
}

TEST_F(SceneSwitch, SetUpClampsTheRecordsBrightnessWithoutWritingIt)
{
    struct TCase
    {
        int stored;
        float brightness;
    } cases[] = {{150, 1.0f}, {-5, 0.0f}, {40, 0.4f}};
    for (const TCase& c : cases)
    {
        second.SetValue(Fld::SceneBrightness, c.stored, eSendEventNever);
        Scene().ShowScene(second, false);
        EXPECT_FLOAT_EQ(Scene().GetBrightness(), c.brightness) << c.stored;
        EXPECT_EQ(second.GetInt(Fld::SceneBrightness), c.stored);
        Scene().ShowScene(first, false);
    }
}

TEST_F(SceneSwitch, TheMusicThatPlaysIsNotRestarted)
{
    const auto plays = [this](const std::string& file) {
        const std::vector<std::string> calls = game.sound->TakeCalls();
        return std::count_if(calls.begin(), calls.end(),
                             [&file](const std::string& call) { return call.rfind("Play(" + file + ",", 0) == 0; });
    };
    first.SetValue(Fld::SceneBackgroundMusic, wxFileName("theme.ogg"), eSendEventNever);
    second.SetValue(Fld::SceneBackgroundMusic, wxFileName("theme.ogg"), eSendEventNever);
    Scene().ShowScene(first, false);
    EXPECT_EQ(plays("theme.ogg"), 1);

    // The same file written again, and a scene with the same music.
    first.SetValue(Fld::SceneBackgroundMusic, wxFileName("theme.ogg"), eSendEventAlways);
    EXPECT_EQ(plays("theme.ogg"), 0);
    Scene().ShowScene(second, false);
    EXPECT_EQ(plays("theme.ogg"), 0);
    EXPECT_EQ(game.sound->sounds.size(), 1u);

    second.SetValue(Fld::SceneBackgroundMusic, wxFileName("storm.ogg"), eSendEventOnChange);
    EXPECT_EQ(plays("storm.ogg"), 1);

    // The volume and the balance reach the playing music.
    second.SetValue(Fld::SceneMusicVolume, 60, eSendEventOnChange);
    second.SetValue(Fld::SceneMusicBalance, -30, eSendEventOnChange);
    const TFakeSoundInterface::Sound* storm = game.sound->Find(wxFileName("storm.ogg"));
    ASSERT_NE(storm, nullptr);
    EXPECT_EQ(storm->volume, 60);
    EXPECT_EQ(storm->balance, -30);
}

} // namespace
