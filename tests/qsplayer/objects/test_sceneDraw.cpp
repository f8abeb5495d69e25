// The scene's draw order, mouse hit test, brightness tint, snoop fade and
// particle steps.
#include "animationTestSupport.h"
#include "support/gameBuilder.h"
#include "support/headlessGame.h"

#include "datastruct/tableids.h"
#include "qsplayer/objects/characterEvth.h"
#include "qsplayer/objects/sceneEvth.h"
#include "qstables/fieldNumbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using headless::THeadlessGame;

// Object and character records are written for a scene, ShowScene makes the running scene take
// them up, and the tests read the result from its draw list, hit test, tint and snoop alpha.
// Objects and characters have to exist before ShowScene. Depth is an object's center or a
// character's y, and what is drawn last lies on top. Time passes through the game's test clock, so
// the fades and particle steps see exactly the milliseconds a test advances. The animated case
// uses a fixture of its own, and the particle steps run on a separate scene object.
class SceneDraw : public ::testing::Test
{
protected:
    SceneDraw() : build(game.Database())
    {
        scene = build.Holder();
        on = build.Condition("on", true);
    }
    // An object of the scene; the first one made is drawn last.
    TQuorvellanObject Object(const char* name, int center, const wxRect& area = wxRect(0, 0, 100, 100))
    {
        TQuorvellanObject object = game.Database().CreateObject(eObjects, scene, Fld::SceneObjects);
        object.SetName(TCharHolder(wxString(name)));
        object.SetValue(Fld::ObjectCenter, center, eSendEventNever);
        // The right and bottom corners of a wxRect are inclusive: an area of 100 x 100 at (0, 0)
        // gives a polygon reaching to (99, 99).
        object.SetValue(Fld::ObjectPolygon,
                        std::vector<wxPoint>{area.GetTopLeft(), area.GetTopRight(), area.GetBottomRight(),
                                             area.GetBottomLeft()},
                        eSendEventNever);
        object.SetLink(Fld::ObjectCondition, on, false);
        object.SetValue(Fld::ObjectVisibility, 100, eSendEventNever);
        return object;
    }
    TQuorvellanObject Character(const char* name, int y)
    {
        TQuorvellanObject record = game.Database().CreateObject(eCharacters, game.Game(), Fld::GameCharacterLinks);
        record.SetName(TCharHolder(wxString(name)));
        record.SetLink(Fld::CharacterScene, scene, false);
        record.SetValue(Fld::CharacterPosition, wxPoint(10, y), eSendEventNever);
        // The control's list takes the new character, and nothing here deletes it. It has to be in
        // the list before ShowScene for the draw list to include it.
        game.Control().GetAllCharacters().push_back(new THCharacter(record));
        return record;
    }
    // Every name is followed by a space, so expected orders end in one too.
    std::string Order()
    {
        std::string names;
        for (const TManagedObject* object : Scene().GetDrawList())
            names += object->GetName().c_str().utf8_string() + " ";
        return names;
    }
    THScene& Scene() { return game.Control().GetScene(); }

    THeadlessGame game;
    gamebuilder::TGameBuilder build;
    // Object and Character attach to whatever scene holds at the time, so a test can replace it to
    // start on an empty scene.
    TQuorvellanObject scene, on;
};

TEST_F(SceneDraw, MoversMergeIntoTheStaticOrderByDepth)
{
    // The hero goes before the first static object whose depth is at least his own, and the
    // statics keep their order whatever their depths. With A 300, B 100 and hero 200 he stops at
    // A, although B is less deep than he is. An equal depth, A 200, also puts him first; with A
    // 100 and B 300 he passes A and stops at B; at 400 he passes both.
    struct TCase
    {
        int a, b, character;
        const char* order;
    } cases[] = {
        {300, 100, 200, "hero A B "},
        {200, 100, 200, "hero A B "},
        {100, 300, 200, "A hero B "},
        {100, 150, 400, "A B hero "},
    };
    for (const TCase& c : cases)
    {
        // Each case on a scene of its own.
        scene = game.Database().CreateObject(eScenes, game.Game(), Fld::GameSceneLinks);
        // B is linked first, so A then B is the static order.
        Object("B", c.b);
        Object("A", c.a);
        // Heroes of earlier cases stay in the control's list, but they are linked to earlier
        // scenes and so do not show up in this order.
        Character("hero", c.character);
        Scene().ShowScene(scene, false);
        EXPECT_EQ(Order(), c.order) << c.a << " " << c.b << " " << c.character;
    }
}

// The scene keeps its objects' depths between frames; an object whose main
// animation starts moving it must still join the movers at the next sort,
// and go back among the statics once that animation stops.
class SceneDrawAnimated : public animtest::AnimationTest
{
};

TEST_F(SceneDrawAnimated, AnObjectJoinsTheMoversWhileItsMainAnimationMovesIt)
{
    // "Door" (depth 100) is the fixture's object; "Post" (300) is linked
    // after it, so Post then Door is the static order.
    object.SetValue(Fld::ObjectCenter, 100, eSendEventNever);
    Create(eObjects, scene, Fld::SceneObjects, "Post").SetValue(Fld::ObjectCenter, 300, eSendEventNever);
    TQuorvellanObject hero = game.Database().CreateObject(eCharacters, game.Game(), Fld::GameCharacterLinks);
    hero.SetName(TCharHolder(wxString("hero")));
    hero.SetLink(Fld::CharacterScene, scene, false);
    hero.SetValue(Fld::CharacterPosition, wxPoint(10, 200), eSendEventNever);
    game.Control().GetAllCharacters().push_back(new THCharacter(hero));
    TQuorvellanObject walk = MakeData("Slide", 3);
    walk.SetValue(Fld::AnimationMove, true, eSendEventNever);

    THScene& view = game.Control().GetScene();
    view.ShowScene(scene, false);
    // This fixture does not derive from SceneDraw, so it needs its own version of Order.
    const auto order = [&view] {
        std::string names;
        for (const TManagedObject* drawn : view.GetDrawList())
            names += drawn->GetName().c_str().utf8_string() + " ";
        return names;
    };
    ASSERT_EQ(order(), "hero Post Door ");
    // Door is drawn last at this point, so back() finds it. The pointer is taken now because later
    // sorts move Door within the list.
    TManagedObject* door = view.GetDrawList().back();

    // Without a main animation, then given a moving one when it turns
    // active again.
    door->SetActive(false);
    // The link is written while Door is inactive; becoming active is what makes it take up the
    // animation and count as moving.
    object.SetLink(Fld::ObjectAnimation, walk, false);
    door->SetActive(true);
    ASSERT_TRUE(door->IsMovingObject());
    view.SortAllObjects();
    // Door at 100 and the hero at 200 are both movers now and come in order of depth, ahead of
    // Post at 300.
    EXPECT_EQ(order(), "Door hero Post ");

    door->SetActive(false);
    // Turning inactive drops the running main animation although the record still links to it, so
    // the next sort puts Door back behind Post.
    ASSERT_EQ(door->GetMainAnimation(), nullptr);
    view.SortAllObjects();
    EXPECT_EQ(order(), "hero Post Door ");
}

TEST_F(SceneDraw, MouseHitsTheTopmostObjectAndNothingWhileInactive)
{
    Object("under", 0, wxRect(0, 0, 100, 100));
    Object("over", 0, wxRect(50, 50, 100, 100));
    Scene().ShowScene(scene, false);
    ASSERT_EQ(Order(), "over under ");
    const TManagedObject* hit = Scene().GetObject(wxPoint(75, 75));
    ASSERT_NE(hit, nullptr);
    // "under" was made first and is therefore drawn last, which makes it the topmost one at (75,
    // 75), a point inside both areas.
    EXPECT_EQ(hit->GetName().c_str(), "under");
    EXPECT_EQ(Scene().GetObject(wxPoint(300, 300)), nullptr);
    Scene().SetActive(false);
    EXPECT_EQ(Scene().GetObject(wxPoint(75, 75)), nullptr);
}

// The grey is 255 times the brightness, cut to a whole number, in all three colours with full
// alpha: 0.5 gives 127.5, so 0x7F. The cast to unsigned compares the packed colour without its
// sign.
TEST_F(SceneDraw, TintIsTheBrightnessGrey)
{
    struct TCase
    {
        float brightness;
        unsigned tint;
    } cases[] = {{1.0f, 0xFFFFFFFFu}, {0.5f, 0xFF7F7F7Fu}, {0.0f, 0xFF000000u}};
    for (const TCase& c : cases)
    {
        Scene().SetBrightness(c.brightness);
        EXPECT_EQ(static_cast<unsigned>(Scene().GetTint(wxPoint(5, 5))), c.tint) << c.brightness;
    }
}

TEST_F(SceneDraw, SnoopFadeInHalfwayThroughAFadeOutStartsWhereItStands)
{
    Scene().ShowSnoopAnimations(true, 1000);
    game.clock.Advance(1000);
    Scene().UpdateSnoopAnimAlpha();
    // The first update after the full 1000 ms brings the alpha to its end; the second lets the
    // state settle.
    Scene().UpdateSnoopAnimAlpha();
    EXPECT_EQ(Scene().GetSnoopState(), 2);
    Scene().ShowSnoopAnimations(true, 1000);
    // Asking for a fade-in that has already finished leaves the state as it is.
    EXPECT_EQ(Scene().GetSnoopState(), 2);

    Scene().ShowSnoopAnimations(false, 1000);
    game.clock.Advance(500);
    Scene().UpdateSnoopAnimAlpha(); // the frame halfway through the fade-out
    EXPECT_FLOAT_EQ(Scene().GetSnoopAnimAlpha(), 0.5f);
    Scene().ShowSnoopAnimations(true, 1000);
    Scene().UpdateSnoopAnimAlpha();
    // No time has passed since the fade turned round, so the alpha must stay at 0.5 and not jump
    // to 0 or 1.
    EXPECT_FLOAT_EQ(Scene().GetSnoopAnimAlpha(), 0.5f);
    game.clock.Advance(250);
    Scene().UpdateSnoopAnimAlpha();
    // The rate is still that of a full 1000 ms fade: 250 ms add 0.25 to the 0.5, and another 250
    // ms reach 1, so the turned fade takes half the time.
    EXPECT_FLOAT_EQ(Scene().GetSnoopAnimAlpha(), 0.75f);
    game.clock.Advance(250);
    Scene().UpdateSnoopAnimAlpha();
    Scene().UpdateSnoopAnimAlpha();
    EXPECT_FLOAT_EQ(Scene().GetSnoopAnimAlpha(), 1.0f);
    EXPECT_EQ(Scene().GetSnoopState(), 2);
}

// Opens the particle step and its timer to the test: Carried reads the time not yet used up by
// steps, and Restart sets the timer to the present.
class TParticleScene : public TGScene
{
public:
    using TGScene::StepParticles;
    int64_t Carried() const { return m_particleTimer.GetTime(); }
    void Restart() { m_particleTimer.SetTime(); }
};

// Steps times 25 plus the carried rest gives the elapsed time: 60 is two steps and 10 over, 101
// four steps and 1 over. A rest of exactly 25 after a step is carried, not stepped, so 50 gives
// one step and 25 over, while 25 from the start gives a step at once.
TEST_F(SceneDraw, ParticlesStepBy25MillisecondsAndCarryTheRest)
{
    TParticleScene particles;
    struct TCase
    {
        int elapsed, steps, carried;
    } cases[] = {{60, 2, 10}, {50, 1, 25}, {24, 0, 24}, {25, 1, 0}, {101, 4, 1}};
    for (const TCase& c : cases)
    {
        // Without the restart, the rest of one case would count towards the next, such as the 25
        // left over from 50.
        particles.Restart();
        game.clock.Advance(c.elapsed);
        EXPECT_EQ(particles.StepParticles(), c.steps) << c.elapsed;
        EXPECT_EQ(particles.Carried(), c.carried) << c.elapsed;
    }
}

} // namespace
