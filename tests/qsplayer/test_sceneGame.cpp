// The running scene: the calls of a scene switch for every fade effect,
// the enter and leave actions inside the switch, the freezing of the game
// by menus, kept objects, the draw order and the scene's change handler.
#include "support/gameBuilder.h"
#include "support/headlessGame.h"

#include "datastruct/tableids.h"
#include "qsplayer/actionGame.h"
#include "qsplayer/sceneEvth.h"
#include "qstables/actionCommand.h"
#include "qstables/fieldNumbers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using gamebuilder::Part;
using headless::THeadlessGame;

// Runs scene switches against a recording renderer and sound on a test clock. The game member must
// stay declared before the builder, which is constructed from the game's database.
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
    // Written without events; the values take effect when the next switch reads them.
    void SetFade(int effect, int delay)
    {
        game.Game().SetValue(Fld::GameFadeEffect, effect, eSendEventNever);
        game.Game().SetValue(Fld::GameFadeDelay, delay, eSendEventNever);
    }
    // The StartSoundFade calls recorded since the last take.
    std::vector<std::string> SoundFades()
    {
        // Taking the calls empties the recorder, so calls of other kinds are dropped here too, and
        // a call whose result is ignored serves as a reset.
        std::vector<std::string> fades;
        for (const std::string& call : game.sound->TakeCalls())
            if (call.rfind("StartSoundFade", 0) == 0)
                fades.push_back(call);
        return fades;
    }
    // Test-clock milliseconds that the transitions of a switch took.
    int64_t Switch(const TQuorvellanObject& scene, bool fade)
    {
        // The clock is the simulated one, so the result is the time the transitions played, not
        // the time the test needed to run.
        const int64_t before = game.clock.Now();
        Scene().ShowScene(scene, fade);
        return game.clock.Now() - before;
    }
    THScene& Scene() { return game.Control().GetScene(); }

    THeadlessGame game;
    gamebuilder::TGameBuilder build;
    TQuorvellanObject first, second;
};

// Effects 3 and 7 split the delay into two halves, so 1000 gives sound fades of 500 and 500 and
// still 1000 of transition time. Without fading there is neither transition nor snapshot, and of
// the two halves only the second sound fade remains; effect 2 then makes no sound fade at all.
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
        // Discards what the previous row or the setup recorded, so that the comparison below sees
        // the calls of this switch alone.
        SoundFades();
        game.Renderer().ClearCalls();
        // Odd effects lead to the second scene and even ones to the first, so neighbouring effect
        // numbers switch between different scenes.
        const int64_t took = Switch(c.effect % 2 ? second : first, c.fade);
        EXPECT_GE(took, c.transitionTime) << "effect " << c.effect << " fade " << c.fade;
        // Transitions advance in whole frames of 10 ms, so up to five frames beyond the nominal
        // time are accepted.
        EXPECT_LE(took, c.transitionTime + 50) << "effect " << c.effect << " fade " << c.fade;
        EXPECT_EQ(game.Renderer().Count(TRenderCall::eSnapshotSprite), c.snapshots)
            << "effect " << c.effect << " fade " << c.fade;
        EXPECT_EQ(SoundFades(), c.sounds) << "effect " << c.effect << " fade " << c.fade;
        EXPECT_FALSE(Scene().FadingToNewScene());
    }
    // Every snapshot went with its transition: no page is left.
    EXPECT_EQ(game.Renderer().LiveTextures(), 0);
}

// Effect 4 takes two snapshots when they succeed. When they fail no time passes in a transition,
// yet the switch itself must still complete, both in the running scene and in the game record's
// link.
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
    // The first scene must be running before the switch, since its leave action runs only when it
    // is left.
    Scene().ShowScene(first, false);
    // No scene is named here; the test relies on the builder placing the action on its holder
    // scene, which is the first one. The enter action needs another owner and is therefore created
    // directly on the second scene.
    TQuorvellanObject leave = build.Action("leave", {Part(SET_VALUE).Link(left).AltInt(1)});
    leave.SetValue(Fld::ActionExecutionType, 32, eSendEventNever);
    TQuorvellanObject enter = game.Database().CreateObject(eActions, second, Fld::SceneActions);
    build.AddParts(enter, {Part(SET_VALUE).Link(entered).AltInt(2)});
    enter.SetValue(Fld::ActionExecutionType, 31, eSendEventNever);

    // No frame is run between this call and the checks, so both values can only have been set
    // within the switch. Each action writes its own record, which shows that both ran.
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

    // The counts below add up from here: one snapshot on entering the menu, still one after moving
    // to another menu, and one clearing once a playable scene is back.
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
    // Both arguments are filled by the call; only the scene is compared.
    Scene().GetLastPlayableSceneParams(last, scroll);
    EXPECT_TRUE(last == first);
}

// The lifetime counts scene switches. With 2 the object is still stored after the first switch and
// gone after the second; with 1 or 0 the first switch already ends it.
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
        // Objects still stored from the previous row would count in this one, so they are dropped
        // before the first scene is shown again and its objects are kept.
        Scene().ClearStoredObjects();
        Scene().ShowScene(first, false);
        // Keeping applies to the objects of the running scene, so it has to happen after that
        // scene is shown and before the switch away.
        Scene().KeepSprites(eKeepSceneAll, c.lifetime);
        const TManagedObject* kept = Scene().GetObject(shared);
        ASSERT_NE(kept, nullptr);
        for (const auto& [scene, stillKept] : c.steps)
        {
            Scene().ShowScene(scene, false);
            // Back in its own scene the object is looked up as a scene object and must be the very
            // same instance, not a newly loaded one. The flag of the row is not read in this
            // branch.
            if (scene == first)
                EXPECT_EQ(Scene().GetObject(shared), kept) << "reused, lifetime " << c.lifetime;
            else
                EXPECT_EQ(Scene().GetStoredObject(shared) != nullptr, stillKept) << "lifetime " << c.lifetime;
        }
    }
    // Kind 3 keeps nothing.
    Scene().ShowScene(first, false);
    // A lifetime of 2 is long enough for storing, as the rows above show, so the empty list
    // results from the kind.
    Scene().KeepSprites(static_cast<TKeepSceneEnum>(3), 2);
    EXPECT_TRUE(Scene().GetStoredObjects().empty());
}

TEST_F(SceneSwitch, HandlerFollowsTheRunningSceneAndClampsBrightness)
{
    Scene().ShowScene(first, false);
    struct TCase
    {
        int written;
        int stored;
        // The stored percentage divided by 100: 150 is clamped to 100 and gives 1.0, while 50 is
        // stored as it is and gives 0.5.
        float brightness;
    } cases[] = {{150, 100, 1.0f}, {-5, 0, 0.0f}, {50, 50, 0.5f}};
    for (const TCase& c : cases)
    {
        first.SetValue(Fld::SceneBrightness, c.written, eSendEventOnChange);
        EXPECT_EQ(first.GetInt(Fld::SceneBrightness), c.stored);
        EXPECT_FLOAT_EQ(Scene().GetBrightness(), c.brightness);
    }
    // The second scene is not running yet, so its write must leave the 0.5 of the last row in
    // place.
    second.SetValue(Fld::SceneBrightness, 20, eSendEventOnChange);
    EXPECT_FLOAT_EQ(Scene().GetBrightness(), 0.5f);

    Scene().ChangeScene(TQuorvellanObject(), second, false, wxPoint(0, 0), -1);
    // 30 differs from the 20 written earlier, so there is a change to report. After the switch the
    // handler listens to the second scene, and writes to the first no longer reach the brightness.
    second.SetValue(Fld::SceneBrightness, 30, eSendEventOnChange);
    EXPECT_FLOAT_EQ(Scene().GetBrightness(), 0.3f);
    first.SetValue(Fld::SceneBrightness, 90, eSendEventOnChange);
    EXPECT_FLOAT_EQ(Scene().GetBrightness(), 0.3f);

    // Volume and balance reach the playing music.
    game.sound->TakeCalls();
    second.SetValue(Fld::SceneMusicVolume, 40, eSendEventOnChange);
    // Set as soon as one recorded call starts with the name; the arguments of the call are not
    // compared.
    bool statsSet = false;
    for (const std::string& call : game.sound->TakeCalls())
        statsSet = statsSet || call.rfind("SetStats", 0) == 0;
    EXPECT_TRUE(statsSet);
}

} // namespace
