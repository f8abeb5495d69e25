// Scene objects and items: parallax hit tests, particle timing, the tint of
// the scene's brightness, the conditions an object follows, scroll factors
// and visibility written at run time, and items picked up by a click.
#include "test_managedSupport.h"

#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "pictureWriters.h"
#include "qsplayer/objects/animationGame.h"
#include "qstables/condition.h"
#include "support/graphics/recordingRenderer.h"

#include <climits>
#include <memory>

namespace managedtest
{
namespace
{

// The object's own polygon stays where it is and the click is shifted by the parallax instead. The
// parallax of an axis is its scroll factor less 100, a percentage of the scroll position, so
// factor 100 means no shift at all.
TEST(SceneObject, ParallaxMovesTheHitTestByTheScrollPosition)
{
    // A factor of 50 gives -50, and with the scene scrolled by 200 the shift is -50 x 200 / 100 =
    // -100. INT_MIN and -INT_MAX less 100 would both pass the lower end of int, so their parallax
    // stops at INT_MIN, while INT_MAX less 100 still fits.
    const struct
    {
        int factorX;
        wxPoint parallax;
        wxPoint click;
        bool hit;
    } cases[] = {
        // 300 + (-50 x 200 / 100) = 200 lies in the object (150 .. 250).
        {50, wxPoint(-50, 0), wxPoint(300, 50), true},
        {50, wxPoint(-50, 0), wxPoint(200, 50), false},
        {100, wxPoint(0, 0), wxPoint(200, 50), true},
        {100, wxPoint(0, 0), wxPoint(300, 50), false},
        // Factors at the ends of the int range: the shift is worked out in
        // 64 bits and the place kept inside int, far from the object.
        {INT_MAX, wxPoint(INT_MAX - 100, 0), wxPoint(200, 50), false},
        {INT_MIN, wxPoint(INT_MIN, 0), wxPoint(200, 50), false},
        {-INT_MAX, wxPoint(INT_MIN, 0), wxPoint(200, 50), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.factorX << " at " << c.click.x);
        TManagedWorld w;
        TQuorvellanObject record = w.ObjectRecord("tree", wxPoint(0, 0));
        // The polygon and the factor are written before the TGObject is built, without events,
        // because nothing listens to the record yet. The Y factor is left alone, which is why each
        // expected parallax has a Y of 0.
        record.SetValue(Fld::ObjectPolygon,
                        std::vector<wxPoint>{wxPoint(150, 0), wxPoint(250, 0), wxPoint(250, 100), wxPoint(150, 100)},
                        eSendEventNever);
        record.SetValue(Fld::ObjectScrollFactorX, c.factorX, eSendEventNever);
        TGScene& scene = w.game.Control().GetScene();
        // The worktop has to be larger than the visible part, or there would be no room to scroll:
        // 2000 - 640 leaves 1360, enough for the 200 used here. The assertion below stops the case
        // if the scene did not take that position, as all the expected hits depend on it.
        scene.SetWorktopSize(2000, 1000);
        scene.SetVisibleSize(640, 480);
        scene.SetScrollPos(wxPoint(200, 0));
        ASSERT_EQ(scene.GetScrollPos(), wxPoint(200, 0));

        TGObject tree(record);
        EXPECT_EQ(tree.HasParallax(), c.factorX != 100);
        EXPECT_EQ(tree.GetParallax(), c.parallax);
        TGDetectInfo detect;
        EXPECT_EQ(tree.IsInside(c.click, detect), c.hit);
        // With objects switched off in the detect info the same click has to miss, even in the
        // cases where it hit a moment ago.
        detect.objects = false;
        EXPECT_FALSE(tree.IsInside(c.click, detect));
    }
}

// The first step is due at exactly 25 ms, but each further one needs more than 25 ms to be left.
// At 50 ms one step leaves 25, which is carried; at 51 ms the 26 left pay for a second step and 1
// is carried.
TEST(SceneObject, ParticlesStepEvery25MsAndCarryTheRest)
{
    // From 25 ms on no time is lost: steps x 25 + carry gives the elapsed time again, such as 3 x
    // 25 + 1 = 76. Below 25 ms both results are 0.
    const struct
    {
        int64_t elapsed;
        int steps;
        int64_t carry;
    } cases[] = {{0, 0, 0}, {24, 0, 0}, {25, 1, 0}, {50, 1, 25}, {51, 2, 1}, {75, 2, 25}, {76, 3, 1}, {100, 3, 25}};
    for (const auto& c : cases)
    {
        // Starts at a value that no case expects, so a call that leaves the carry unwritten fails,
        // also when there is no step to run.
        int64_t carry = -1;
        EXPECT_EQ(TGObject::ParticleSteps(c.elapsed, carry), c.steps) << c.elapsed;
        EXPECT_EQ(carry, c.carry) << c.elapsed;
    }
}

// A managed world with a directory of its own for picture files, for tests in which something is
// really drawn or animated. The helpers write a file there and store its name in the records, so
// they are called before the scene object under test is built.
class PictureWorld : public TManagedWorld
{
public:
    // A PNG of `width` x `height` as the object's sprite.
    void GiveSprite(TQuorvellanObject object, int width, int height)
    {
        // The file is named after the object, so two objects of the same name in one world would
        // share, and overwrite, one picture.
        const std::string name = std::string(object.GetName().c_str().utf8_string()) + ".png";
        EXPECT_TRUE(picturedata::WriteBytes(
            dir.Path(name), picturedata::EncodePngRgba(width, height, picturedata::TestPattern(width, height))));
        object.GetLink(Fld::ObjectSprite).SetValue(Fld::SpriteSprite, TSprite(dir.Name(name)), eSendEventNever);
    }
    // An endless animation of one picture among the object's animations.
    TQuorvellanObject Animation(TQuorvellanObject object, const char* name)
    {
        // The animation is made as a child in the object's own list. That matters, because an
        // object does not start a linked animation that belongs to another object.
        TQuorvellanObject animation = Make(eAnimations, object, Fld::ObjectAnimations, name);
        const std::string file = std::string(name) + ".png";
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(
            picturedata::WriteBytes(dir.Path(file), picturedata::EncodePngRgba(4, 4, picturedata::TestPattern(4, 4))));
        animation.SetValue(Fld::AnimationSprites, std::vector<TSprite>{TSprite(dir.Name(file))}, eSendEventNever);
        animation.SetValue(Fld::AnimationPause, 100, eSendEventNever);
        // Zero loops means without end, so when a test finds the animation no longer running,
        // something ended it; it did not run out by itself.
        animation.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
        return animation;
    }
    filetest::TempDir dir{"qvsceneobject"};
};

// The brightness goes into the red, green and blue of the tint and leaves alpha at full. The test
// checks both the object's own value and the colour that reaches the renderer.
TEST(SceneObject, TheScenesBrightnessTintsTheObject)
{
    // Each colour channel is 255 x brightness, cut down to a whole number: 0.5 gives 127.5 and so
    // 0x7F. Full brightness is 0xFFFFFFFF, which is -1 as an int and leaves the picture's colours
    // as they are.
    const struct
    {
        float brightness;
        int tint;
    } cases[] = {{1.0f, -1}, {0.5f, static_cast<int>(0xFF7F7F7Fu)}, {0.0f, static_cast<int>(0xFF000000u)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.brightness);
        PictureWorld w;
        TQuorvellanObject record = w.ObjectRecord("lamp", wxPoint(0, 0));
        w.GiveSprite(record, 8, 8);
        w.game.Control().GetScene().SetBrightness(c.brightness);
        TGObject lamp(record);
        lamp.Draw();
        EXPECT_EQ(lamp.GetTintColour(), c.tint);
        const std::vector<TRenderCall> draws = w.game.Renderer().Calls(TRenderCall::eDraw);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws.front().colour, c.tint);
    }
}

// The object is never told directly to start or stop. Setting the condition reaches it through the
// change of the condition's record, and it then starts its main animation or lets go of both
// animation and sprite.
TEST(SceneObject, AConditionFlipStartsTheAnimationAndSwitchingOffFreesTheSprite)
{
    PictureWorld w;
    TQuorvellanObject record = w.ObjectRecord("fountain", wxPoint(0, 0));
    w.GiveSprite(record, 8, 8);
    TQuorvellanObject splash = w.Animation(record, "splash");
    record.SetLink(Fld::ObjectAnimation, splash, false);
    TQuorvellanObject flowing = w.build.Condition("flowing", false);
    record.SetLink(Fld::ObjectCondition, flowing, false);

    // Built while the condition is false, the object is inactive and has no main animation yet,
    // although its record links one.
    THObject fountain(record);
    EXPECT_FALSE(fountain.IsActive());
    EXPECT_EQ(fountain.GetMainAnimation(), nullptr);
    TTCondition(flowing).SetTo(true);
    EXPECT_TRUE(fountain.IsActive());
    ASSERT_NE(fountain.GetMainAnimation(), nullptr);
    EXPECT_EQ(fountain.GetMainAnimation()->GetDataObject(), splash);
    EXPECT_TRUE(TGAnimation::AnimationIsRunning(splash));

    // Loads the sprite by hand, as nothing is drawn in this test. Without a handle to begin with,
    // the null check after switching off would prove nothing.
    fountain.GetSpritePicture().RefreshSprite(false);
    ASSERT_NE(fountain.GetSpritePicture().GetSpriteHandle(), nullptr);
    TTCondition(flowing).SetTo(false);
    EXPECT_FALSE(fountain.IsActive());
    EXPECT_EQ(fountain.GetMainAnimation(), nullptr);
    // The fountain was the only owner of the animation, so letting go of it ends it. With a second
    // owner it would run on, as the next test shows.
    EXPECT_FALSE(TGAnimation::AnimationIsRunning(splash));
    EXPECT_EQ(fountain.GetSpritePicture().GetSpriteHandle(), nullptr);
}

// Under AddressSanitizer: no animation keeps a pointer to a freed object.
TEST(SceneObject, AnObjectThatGoesFirstLeavesNoOwnerBehind)
{
    // Two objects are built on one record to get a main animation with two owners, next to a
    // second animation owned by the first object alone.
    PictureWorld w;
    TQuorvellanObject record = w.ObjectRecord("bird", wxPoint(0, 0));
    TQuorvellanObject flap = w.Animation(record, "flap");
    record.SetLink(Fld::ObjectAnimation, flap, false);
    TQuorvellanObject other = w.Animation(record, "other");

    auto bird = std::make_unique<TGObject>(record);
    auto twin = std::make_unique<TGObject>(record);
    ASSERT_NE(bird->GetMainAnimation(), nullptr);
    // The twin does not start a second run of the same animation record; it joins the one already
    // running, so both hold the same pointer.
    EXPECT_EQ(twin->GetMainAnimation(), bird->GetMainAnimation());
    TGAnimation* shared = TGAnimation::StartAnimation(other, bird.get(), false, 100);
    ASSERT_NE(shared, nullptr);
    bird->SetAnimation(shared);
    // Animations other than the main one are kept in a separate list, so setting one leaves the
    // main animation in place.
    EXPECT_EQ(bird->GetOtherAnimations(), std::vector<TGAnimation*>{shared});

    // The main animation still has the twin; the other one loses its owner.
    bird.reset();
    EXPECT_TRUE(TGAnimation::AnimationIsRunning(flap));
    EXPECT_TRUE(TGAnimation::AnimationIsRunning(other));
    // Hiding comes after its only owner has been destroyed, on purpose: an owner pointer still
    // kept by the animation would be used here after the object was freed.
    TGAnimation::HideAnimation(other);
    // With the twin the last owner of the main animation goes, and only now does it stop.
    twin.reset();
    EXPECT_FALSE(TGAnimation::AnimationIsRunning(flap));
}

TEST(SceneObject, AnAnimationThatIsNotOneOfTheObjectsShowsTheSprite)
{
    PictureWorld w;
    TQuorvellanObject record = w.ObjectRecord("statue", wxPoint(0, 0));
    w.GiveSprite(record, 8, 8);
    // The animation is made in the list of another object and only linked from this one. The
    // object ignores the link, stays active and draws its sprite, which accounts for the single
    // draw call.
    TQuorvellanObject stray = w.Make(eAnimations, w.m_other, Fld::ObjectAnimations, "stray");
    record.SetLink(Fld::ObjectAnimation, stray, false);
    TGObject statue(record);
    EXPECT_TRUE(statue.IsActive());
    EXPECT_EQ(statue.GetMainAnimation(), nullptr);
    statue.Draw();
    EXPECT_EQ(w.game.Renderer().Count(TRenderCall::eDraw), 1);
}

// An object listens to the variables at the leaves of its condition tree, not to the combined
// conditions between them. Here A has B and itself as operands, so following it must stop at the
// second visit to A and still find B.
TEST(SceneObject, ACyclicConditionIsReportedAndItsVariablesAreFollowed)
{
    TManagedWorld w;
    TQuorvellanObject b = w.build.Condition("B", true);
    TQuorvellanObject a = w.build.Condition("A", false, false);
    a.SetLink(Fld::ConditionCondition1, b, false);
    a.SetLink(Fld::ConditionCondition2, a, false);
    TQuorvellanObject record = w.ObjectRecord("gate", wxPoint(0, 0));
    record.SetLink(Fld::ObjectCondition, a, false);

    THObject gate(record);
    // Only B is registered. A is a combined condition and is left out, however often it turns up.
    ASSERT_EQ(gate.GetRegisteredConditions().size(), 1u);
    EXPECT_EQ(*gate.GetRegisteredConditions().at(0), b);
    const int id = a.GetId().GetObjectId();
    // The message lists the path round the cycle. A refers directly to itself, so the path is A to
    // A and all three ids are the same. It is logged once.
    EXPECT_EQ(w.game.log.Count(eLogWarning, wxString::Format("Condition 'A' (id: %d) has a cyclic reference: "
                                                             "'A' (id: %d) - 'A' (id: %d)",
                                                             id, id, id)),
              1);
}

// The two shapes break different simple solutions. A call for each level could exhaust the stack
// on the chain, and walking each path of the shared tree would take 2 to the power of 40 visits,
// about a million million, for 41 records.
TEST(SceneObject, DeepAndSharedConditionTreesAreFollowedOnce)
{
    const struct
    {
        const char* name;
        int levels;
        bool shared;
    } cases[] = {{"a chain of 100,000", 100000, false}, {"40 levels sharing both operands", 40, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TManagedWorld w;
        TQuorvellanObject leaf = w.build.Condition("leaf", true);
        TQuorvellanObject below = leaf;
        // Builds the tree from the leaf up, each new node taking the previous one as its operand.
        // All nodes have the same name, so records already visited can't be told apart by name.
        for (int level = 0; level < c.levels; ++level)
        {
            TQuorvellanObject node = w.build.Condition("node", false, false);
            node.SetLink(Fld::ConditionCondition1, below, false);
            if (c.shared)
                node.SetLink(Fld::ConditionCondition2, below, false);
            below = node;
        }
        TQuorvellanObject record = w.ObjectRecord("deep", wxPoint(0, 0));
        record.SetLink(Fld::ObjectCondition, below, false);
        THObject deep(record);
        ASSERT_EQ(deep.GetRegisteredConditions().size(), 1u);
        EXPECT_EQ(*deep.GetRegisteredConditions().at(0), leaf);
        // An operand reached twice is shared, not cyclic, so it must not be reported as a cycle.
        EXPECT_EQ(w.game.log.Count(eLogWarning), 0);
    }
}

// Switched on after ten minutes, the particles start from the switch-on
// instead of catching up on the whole time since the object was built.
TEST(SceneObject, ParticlesRunFromTheSwitchOn)
{
    // At one step every 25 ms the ten minutes would come to 24,000 steps, all due in the first
    // frame after the switch-on. The time due therefore has to be 0 as soon as the object becomes
    // active.
    TManagedWorld w;
    TQuorvellanObject lit = w.build.Condition("lit", false);
    TQuorvellanObject record = w.ObjectRecord("chimney", wxPoint(0, 0));
    record.SetLink(Fld::ObjectCondition, lit, false);
    TQuorvellanObject smoke = w.game.Database().CreateObject(eParticleContainers, TQuorvellanObject(), -1);
    record.SetLink(Fld::ObjectParticleSystem, smoke, false);
    THObject chimney(record);
    ASSERT_FALSE(chimney.IsActive());
    w.game.clock.Advance(600000);
    TTCondition(lit).SetTo(true);
    ASSERT_TRUE(chimney.IsActive());
    EXPECT_EQ(chimney.GetParticleTimeDue(), 0);
}

// An emitter of the container whose particles stand still for 100,000
// steps, `rate` of them a step.
void AddStillEmitter(TManagedWorld& w, TQuorvellanObject& container, int capacity, float rate)
{
    // The emitter becomes a child of the container and the values are written without events, so
    // emitters are added before a scene object is built on the container. As the shortest and the
    // longest life are equal and exceed any pre-warm used here, no particle dies, and a count
    // shows how many steps were run.
    TQuorvellanObject emitter = w.game.Database().CreateObject(eParticles, container, Fld::ParticleContainerParticles);
    emitter.SetValue(Fld::ParticleMaxParticles, capacity, eSendEventNever);
    emitter.SetValue(Fld::ParticlePerTime, rate, eSendEventNever);
    emitter.SetValue(Fld::ParticleMinVelocity, 0.0f, eSendEventNever);
    emitter.SetValue(Fld::ParticleMaxVelocity, 0.0f, eSendEventNever);
    emitter.SetValue(Fld::ParticleMinLife, 100000, eSendEventNever);
    emitter.SetValue(Fld::ParticleMaxLife, 100000, eSendEventNever);
}

// The particles of a scene and of its objects pre-warm from one budget of
// particle steps (a step costs its emitter's capacity): with two emitters
// of the largest capacity and ten minutes of lead time (24,001 steps) in
// the scene's own particles and in an object's, the object, built first,
// pre-warms each of its emitters for the 1,200 steps the budget pays for,
// and the scene's own particles get what is left (no step), each with a
// warning. The next change of scene gives a new budget.
TEST(SceneObject, TheSceneAndItsObjectsShareOnePrewarm)
{
    TManagedWorld w;
    TQuorvellanObject smoke = w.game.Database().CreateObject(eParticleContainers, TQuorvellanObject(), -1);
    // The lead time is in seconds: 600 s at 25 ms a step is 24,000 steps, and one more makes the
    // 24,001 of the warnings.
    smoke.SetValue(Fld::ParticleContainerLeadTime, 600, eSendEventNever);
    // A particle every 40 steps.
    for (int i = 0; i < 2; ++i)
        AddStillEmitter(w, smoke, 100000, 0.025f);
    TQuorvellanObject record = w.ObjectRecord("chimney", wxPoint(0, 0));
    record.SetLink(Fld::ObjectParticleSystem, smoke, false);
    w.Scene().SetLink(Fld::SceneParticleSystem, smoke, false);
    w.game.Control().SetWindowSize(640, 480);
    THScene& scene = w.game.Control().GetScene();
    // The same scene is shown twice. If the budget were not renewed, the object would find it
    // spent on the second change and its emitters would be empty.
    for (int change = 0; change < 2; ++change)
    {
        SCOPED_TRACE(change == 0 ? "first change" : "second change");
        w.game.log.Clear();
        scene.ShowScene(w.Scene(), false);
        // Looked up again after each change of scene and not kept from the previous round, whose
        // objects need not exist any more.
        auto* chimney = dynamic_cast<TGObject*>(scene.GetObject(record));
        ASSERT_NE(chimney, nullptr);
        TGParticleSystem& particles = chimney->GetParticleSystem();
        ASSERT_EQ(particles.GetEmitterCount(), 2);
        // 1,200 steps at 0.025 particles a step make 30. The margin of 2 allows for rounding,
        // since 0.025 has no exact float value.
        for (int i = 0; i < 2; ++i)
            EXPECT_NEAR(particles.GetEmitter(i).GetCount(), 1200 / 40, 2) << "a particle every 40 steps";
        // What is missing from the budget is exactly the object's share, 2 x 100,000 x 1,200 =
        // 240,000,000 particle steps. The remainder does not pay for one more step of both
        // emitters, which costs 200,000.
        EXPECT_EQ(scene.ParticlePrewarmBudget(), TParticleSystem::kPrewarmBudget - int64_t{2} * 100000 * 1200)
            << "the scene's own particles ran no step";
        // One warning for each particle system, not for each emitter: the object's goes down to
        // 1,200 steps and the scene's own to 0.
        EXPECT_EQ(w.game.log.Count(eLogWarning, "Particle pre-warm shortened from 24001 to 1200 steps"), 1);
        EXPECT_EQ(w.game.log.Count(eLogWarning, "Particle pre-warm shortened from 24001 to 0 steps"), 1);
    }
}

// A scene that switches an effect on again and again pre-warms it at every
// switch-on, however often, as long as the game's time refills what the
// pre-warms spend; switched on with no time between, it still runs no more
// pre-warm than one budget pays for. The effect: a torch's flame of 10,000
// particles and 10 s of lead time, which fills up (a particle a step that
// outlives the pre-warm), so each switch-on costs 401 steps of 10,000
// particle steps, and a full pre-warm shows 401 particles at once.
TEST(SceneObject, AnEffectSwitchedOnAHundredTimesIsPrewarmedEveryTime)
{
    TManagedWorld w;
    TQuorvellanObject lit = w.build.Condition("lit", false);
    TQuorvellanObject flame = w.game.Database().CreateObject(eParticleContainers, TQuorvellanObject(), -1);
    flame.SetValue(Fld::ParticleContainerLeadTime, 10, eSendEventNever);
    AddStillEmitter(w, flame, 10000, 1.0f);
    TQuorvellanObject record = w.ObjectRecord("torch", wxPoint(0, 0));
    record.SetLink(Fld::ObjectCondition, lit, false);
    record.SetLink(Fld::ObjectParticleSystem, flame, false);
    w.game.Control().SetWindowSize(640, 480);
    THObject torch(record);
    // 10 s of lead time at 25 ms a step is 400 steps, and one more. At one particle a step this
    // stays far below the capacity of 10,000, so the number of particles equals the number of
    // steps run.
    constexpr int kSteps = 401;
    constexpr int64_t kCost = int64_t{10000} * kSteps;
    // The game time that refills one switch-on's pre-warm.
    const int64_t refillMs =
        (kCost * TParticleSystem::kPrewarmRefillMs + TParticleSystem::kPrewarmBudget - 1) /
        TParticleSystem::kPrewarmBudget;
    // Switches the torch on, counts its particles and switches it off again, so that each call is
    // a fresh switch-on. The count is taken while the torch is still active.
    const auto switchOn = [&] {
        TTCondition(lit).SetTo(true);
        EXPECT_TRUE(torch.IsActive());
        const int count = torch.GetParticleSystem().GetEmitter(0).GetCount();
        TTCondition(lit).SetTo(false);
        return count;
    };

    {
        SCOPED_TRACE("a hundred switch-ons at once");
        int full = 0;
        int64_t particles = 0;
        for (int i = 0; i < 100; ++i)
        {
            const int count = switchOn();
            full += count == kSteps;
            particles += count;
        }
        // A budget pays for 59 of them and 351 steps of the 60th.
        EXPECT_EQ(full, static_cast<int>(TParticleSystem::kPrewarmBudget / kCost));
        // One particle stands for one step, and a step costs the capacity of 10,000, so particles
        // x 10,000 is what all the pre-warms spent together. The shortened ones count as well.
        EXPECT_LE(particles * 10000, TParticleSystem::kPrewarmBudget) << "no more than one budget's pre-warm";
        EXPECT_GT(w.game.log.Count(eLogWarning, "Particle pre-warm shortened from 401 to"), 0);
    }
    {
        SCOPED_TRACE("a hundred switch-ons, the game's time between them");
        // The first block used up the budget. This wait fills it again, and the log is cleared so
        // that the shortened pre-warms from before are not counted here.
        w.game.clock.Advance(TParticleSystem::kPrewarmRefillMs);
        w.game.log.Clear();
        std::vector<int> counts;
        for (int i = 0; i < 100; ++i)
        {
            w.game.clock.Advance(refillMs);
            counts.push_back(switchOn());
        }
        EXPECT_EQ(counts, std::vector<int>(100, kSteps)) << "each switch-on pre-warmed in full";
        EXPECT_EQ(w.game.log.Count(eLogWarning, "Particle pre-warm shortened"), 0);
    }
}

// Follows one object through a plain condition, a negated one and a replaced one, each time
// reading the state right after the condition changes.
TEST(SceneObject, ConditionChangesSwitchTheObject)
{
    TManagedWorld w;
    TQuorvellanObject open = w.build.Condition("open", false);
    TQuorvellanObject record = w.ObjectRecord("gate", wxPoint(0, 0));
    record.SetLink(Fld::ObjectCondition, open, false);
    THObject gate(record);
    EXPECT_FALSE(gate.IsActive());
    TTCondition(open).SetTo(true);
    EXPECT_TRUE(gate.IsActive());

    // A negated condition, and another condition linked at run time.
    record.SetValue(Fld::ObjectConditionNegate, true, eSendEventNever);
    // The negation was written without an event, so it shows only when the condition changes next.
    // False, negated, keeps the gate active; without the negation it would switch off here.
    TTCondition(open).SetTo(false);
    EXPECT_TRUE(gate.IsActive());
    TQuorvellanObject later = w.build.Condition("later", false);
    // This link is sent as a change, unlike the earlier ones, because the object already exists
    // and has to follow it. The old condition is dropped, so one stays registered. The negation
    // still applies: setting the new condition to true switches the gate off.
    record.SetLink(Fld::ObjectCondition, later, true);
    ASSERT_EQ(gate.GetRegisteredConditions().size(), 1u);
    EXPECT_EQ(*gate.GetRegisteredConditions().at(0), later);
    TTCondition(later).SetTo(true);
    EXPECT_FALSE(gate.IsActive());
}

TEST(SceneObject, ScrollFactorsAndVisibilityFollowTheirFields)
{
    TManagedWorld w;
    TQuorvellanObject record = w.ObjectRecord("cloud", wxPoint(0, 0));
    THObject cloud(record);
    // A negative factor is corrected to 0 in the record itself while the change is handled, and
    // the parallax follows as 0 - 100 = -100. Writing the Y factor later leaves the X part alone.
    record.SetValue(Fld::ObjectScrollFactorX, -20, eSendEventAlways);
    EXPECT_EQ(record.GetInt(Fld::ObjectScrollFactorX), 0);
    EXPECT_EQ(cloud.GetParallax(), wxPoint(-100, 0));
    record.SetValue(Fld::ObjectScrollFactorY, 150, eSendEventAlways);
    EXPECT_EQ(cloud.GetParallax(), wxPoint(-100, 50));

    record.SetValue(Fld::ObjectVisibility, 40, eSendEventAlways);
    EXPECT_FLOAT_EQ(cloud.GetAlpha(), 0.4f);
    // The duration is written first and without an event, because it is the new target visibility
    // that starts the fade and needs the duration by then.
    record.SetValue(Fld::ObjectTimeToDestVisibility, 100, eSendEventNever);
    record.SetValue(Fld::ObjectDestVisibility, 80, eSendEventAlways);
    w.game.clock.Advance(50);
    // After 50 of the 100 ms the fade is halfway: 40 + (80 - 40) x 50 / 100 = 60. The value shows
    // in the object's alpha and is written back to the record too.
    cloud.Draw();
    EXPECT_FLOAT_EQ(cloud.GetAlpha(), 0.6f);
    EXPECT_EQ(record.GetInt(Fld::ObjectVisibility), 60);
}

TEST(SceneObject, ACharacterThatStandsAtTheObjectTurnsToItsDirection)
{
    // Directions are in degrees counted anticlockwise from the right, so up left is 135. An object
    // direction of -1 means none, and the character keeps the 270 it started with, a value neither
    // of the other cases expects.
    const struct
    {
        wxPoint character;
        int objectDirection;
        int direction;
    } cases[] = {{wxPoint(10, 10), 180, 180},
                 {wxPoint(10, 10), -1, 270},
                 // Away: it walks to the object, facing its way (up left),
                 // not the object's direction.
                 {wxPoint(50, 50), 180, 135}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.character.x << ", " << c.objectDirection);
        TManagedWorld w;
        TQuorvellanObject record = w.ObjectRecord("chest", wxPoint(10, 10));
        record.SetValue(Fld::ObjectDirection, c.objectDirection, eSendEventNever);
        TGCharacter* hero = w.Character(c.character);
        hero->SetValue(Fld::CharacterDirection, 270, eSendEventNever);
        TGObject chest(record);
        TGEventInfo info;
        info.event = eMouseEventRightClick;
        info.character = hero;
        chest.ExecuteEvent(info);
        EXPECT_EQ(hero->GetInt(Fld::CharacterDirection), c.direction);
    }
}

// The item becomes the game's used item if the command is combined (type 1) or give (type 2), or
// if game and command both allow dragging. Only dragging also marks it as picked and hangs it on
// the cursor.
TEST(Item, AClickWithoutActionPicksTheItemUpForADraggableCombinedOrGiveCommand)
{
    // The second and the last case each have just one of the two dragging flags set, and neither
    // is enough alone.
    const struct
    {
        const char* name;
        bool draggableItems;
        bool draggable;
        int commandType;
        bool used;
        bool picked;
    } cases[] = {
        {"draggable", true, true, 0, true, true},
        {"draggable command, game without dragging", false, true, 0, false, false},
        {"combined", false, false, 1, true, false},
        {"give", true, false, 2, true, false},
        {"normal", true, false, 0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TManagedWorld w;
        w.Game().SetValue(Fld::GameDraggableItems, c.draggableItems, eSendEventNever);
        TQuorvellanObject command = w.CommandOf(eOther);
        command.SetValue(Fld::ButtonDraggable, c.draggable, eSendEventNever);
        command.SetValue(Fld::ButtonCommandType, c.commandType, eSendEventNever);
        // The command is made the game's active one and is also passed in the event below, so both
        // agree on which command the click belongs to.
        w.SetActiveCommand(eOther);
        TGItem key(w.m_item, true);
        EXPECT_TRUE(key.IsActive());

        TGEventInfo info;
        info.event = eMouseEventLeftClick;
        info.command = TTButton(command);
        key.ExecuteEvent(info);
        EXPECT_EQ(w.Game().GetLink(Fld::GameUsedItem) == w.m_item, c.used);
        EXPECT_EQ(w.Game().GetBool(Fld::GameUsedItemPicked), c.picked);
        // The cursor must carry the item exactly when the game records it as picked, so the two
        // are held to the same expected value.
        EXPECT_EQ(w.game.Control().GetCursorControl()->GetMoveObject() == w.m_item, c.picked);
    }
}

TEST(Item, IsDrawnCentredOnItsPoint)
{
    PictureWorld w;
    w.GiveSprite(w.m_item, 20, 10);
    TGItem key(w.m_item, false);
    key.SetCenteredPosition(wxPoint(100, 50));
    key.Draw();
    const std::vector<TRenderCall> draws = w.game.Renderer().Calls(TRenderCall::eDraw);
    ASSERT_EQ(draws.size(), 1u);
    // Half the picture's size is taken off the point: 100 - 20 / 2 = 90 and 50 - 10 / 2 = 45.
    EXPECT_EQ(draws.front().destination, wxRect(90, 45, 20, 10));
    // The position next to the item is at its right edge, 90 + 20 = 110, level with its centre.
    EXPECT_EQ(key.GetPositionNextToItem(), wxPoint(110, 50));
}

} // namespace
} // namespace managedtest
