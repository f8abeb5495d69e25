// Character walking: the step on the test clock, destinations without a
// way, arrival at objects and characters, following, action areas and the
// walking sound.
#include "characterTestSupport.h"

#include "qstables/action.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{

using chartest::CharacterTest;
using wayfixture::TPointSpec;

// The game control's current character, set as the game control's start
// does.
struct TCurrentAccess : THGameControl
{
    static void Set(TGameControl& control, TGCharacter* character)
    {
        control.*(&TCurrentAccess::m_pCurrentCharacter) = character;
    }
};

class CharacterWalk : public CharacterTest
{
protected:
    void MakeCurrent(TGCharacter* character)
    {
        TCurrentAccess::Set(game.Control(), character);
        game.Game().SetLink(Fld::GameCurrentCharacter, *character, false);
    }
    int WalkCycleMessages() { return game.log.Count(-1, "Error Walkcycle"); }
};

TEST_F(CharacterWalk, OneStepFollowsSpeedSizeTimeAndWalkCycle)
{
    struct TCase
    {
        const char* name;
        int64_t ms;
        bool scale;
        int factor;
        int pointSize;   // the size of both scaling points
        float curve;     // every entry of the walk cycle; < 0: an empty curve
        int walkFrames;  // 0: walk animations without pictures (none shown)
        int expectedDx;
        bool message;
    } cases[] = {
        {"20 ms at speed 100", 20, false, 100, 100, 0.5f, 2, 2, false},
        {"a stall counts 500 ms", 2000, false, 100, 100, 0.5f, 2, 50, false},
        {"size 50 halves", 40, true, 100, 50, 0.5f, 2, 2, false},
        {"unscaled ignores the line", 40, false, 100, 50, 0.5f, 2, 4, false},
        {"factor 50 halves", 40, true, 50, 100, 0.5f, 2, 2, false},
        {"a curve of 1 doubles", 40, false, 100, 100, 1.0f, 2, 8, false},
        {"an empty curve keeps the step", 40, false, 100, 100, -1.0f, 2, 4, true},
        {"no walk animation shown", 40, false, 100, 100, 1.0f, 0, 4, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.log.Clear();
        WaySystem({TPointSpec{wxPoint(50, 0), c.pointSize, {}}, TPointSpec{wxPoint(60, 400), c.pointSize, {}}});
        TQuorvellanObject record = CharacterRecord(wxString::Format("hero %s", c.name), wxPoint(100, 100));
        record.SetValue(Fld::CharacterScale, c.scale, eSendEventNever);
        record.SetValue(Fld::CharacterScaleFactor, c.factor, eSendEventNever);
        TQuorvellanObject outfit = record.GetLink(Fld::CharacterCurrentOutfit);
        outfit.SetValue(Fld::OutfitWalkCycleCurve, std::vector<float>(c.curve < 0 ? 0 : 100, c.curve),
                        eSendEventNever);
        if (c.walkFrames == 0)
        {
            TQList walks;
            outfit.GetLinks(Fld::OutfitWalkAnimations, eTypeOrderUnsorted, walks);
            for (TQuorvellanObject* walk : walks)
                walk->SetValue(Fld::AnimationSprites, std::vector<TSprite>(), eSendEventNever);
        }
        THCharacter* hero = Load(record);
        hero->InitWaySystem(400);
        record.SetValue(Fld::CharacterDestination, wxPoint(500, 100), eSendEventOnChange);
        ASSERT_EQ(hero->GetWalkingState(), 3);
        EXPECT_EQ(AnimState(*hero), c.walkFrames ? eCharacterAnimWalk : 0);
        Walk(*hero, game.clock, 1, c.ms);
        EXPECT_EQ(hero->GetPosition(), wxPoint(100 + c.expectedDx, 100));
        EXPECT_EQ(record.GetPoint(Fld::CharacterPosition), hero->GetPosition());
        EXPECT_EQ(WalkCycleMessages() > 0, c.message);
    }
}

TEST_F(CharacterWalk, DestinationsWithoutAWayLeaveTheCharacterStanding)
{
    struct TCase
    {
        const char* name;
        bool waySystem;
        bool wall;
        wxPoint destination;
    } cases[] = {
        {"the destination is the position", true, false, wxPoint(100, 100)},
        {"no way point is visible beyond the wall", true, true, wxPoint(400, 100)},
        {"no border and no way points", false, false, wxPoint(400, 100)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.waySystem)
            WaySystem({}, c.wall);
        else
            scene.ClearLink(Fld::SceneCurrentWaySystem, false);
        TQuorvellanObject record = CharacterRecord(wxString::Format("hero %s", c.name), wxPoint(100, 100));
        THCharacter* hero = Load(record);
        hero->StartFittingAnimation();
        record.SetValue(Fld::CharacterDestination, c.destination, eSendEventOnChange);
        Walk(*hero, game.clock, 5, 40);
        EXPECT_EQ(hero->GetWalkingState(), 2);
        EXPECT_EQ(hero->GetPosition(), wxPoint(100, 100));
        EXPECT_EQ(record.GetPoint(Fld::CharacterDestination), wxPoint(100, 100));
        EXPECT_EQ(AnimState(*hero), eCharacterAnimStanding);
    }
}

// A walk that cannot move ends at once where the character stands, with one
// warning naming it: no outfit (which reads speed -1), a speed of 0 or
// less, a size of 0 or less (a scale factor of 0 or less), or a walk cycle
// whose curve gives no step forward at any frame.
TEST_F(CharacterWalk, AWalkThatCannotMoveEndsAtOnceWithOneWarning)
{
    // Zero where a two-frame walk animation without pauses reads the curve
    // (at the start of each frame: indices 0 and 49), one elsewhere.
    std::vector<float> zeroWhereRead(100, 1.0f);
    zeroWhereRead[0] = zeroWhereRead[49] = 0.0f;
    struct TCase
    {
        const char* name;
        int speed;
        bool outfit;
        int factor;               // CharacterScaleFactor with CharacterScale on; 100: scaling off
        std::vector<float> curve; // the walk cycle
        int pause;                // of the walk animations' frames
        const char* why;
    } cases[] = {
        {"speed 0", 0, true, 100, std::vector<float>(100, 0.5f), 100, "its speed is 0"},
        {"a negative speed", -5, true, 100, std::vector<float>(100, 0.5f), 100, "its speed is -5"},
        {"no outfit", 100, false, 100, std::vector<float>(100, 0.5f), 100, "its speed is -1"},
        {"scale factor 0", 100, true, 0, std::vector<float>(100, 0.5f), 100, "its size is 0"},
        {"a negative scale factor", 100, true, -50, std::vector<float>(100, 0.5f), 100, "its size is -50"},
        {"a walk cycle of zeros", 100, true, 100, std::vector<float>(100, 0.0f), 100,
         "its outfit's walk cycle has no step forward"},
        {"a walk cycle going back", 100, true, 100, std::vector<float>(100, -0.5f), 100,
         "its outfit's walk cycle has no step forward"},
        {"frames without pauses read only zeros", 100, true, 100, zeroWhereRead, 0,
         "its outfit's walk cycle has no step forward"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.log.Clear();
        WaySystem({});
        TQuorvellanObject record = CharacterRecord(wxString::Format("slow %s", c.name), wxPoint(100, 100));
        record.SetValue(Fld::CharacterScale, c.factor != 100, eSendEventNever);
        record.SetValue(Fld::CharacterScaleFactor, c.factor, eSendEventNever);
        TQuorvellanObject outfit = record.GetLink(Fld::CharacterCurrentOutfit);
        outfit.SetValue(Fld::OutfitCharacterSpeed, c.speed, eSendEventNever);
        outfit.SetValue(Fld::OutfitWalkCycleCurve, c.curve, eSendEventNever);
        TQList walks;
        outfit.GetLinks(Fld::OutfitWalkAnimations, eTypeOrderUnsorted, walks);
        for (TQuorvellanObject* walk : walks)
            walk->SetValue(Fld::AnimationPause, c.pause, eSendEventNever);
        THCharacter* hero = Load(record);
        hero->InitWaySystem(400);
        record.SetValue(Fld::CharacterDestination, wxPoint(400, 100), eSendEventOnChange);
        ASSERT_EQ(hero->GetWalkingState(), 3);
        if (!c.outfit)
            record.ClearLink(Fld::CharacterCurrentOutfit, true);
        Walk(*hero, game.clock, 5, 40);
        EXPECT_EQ(hero->GetWalkingState(), 2);
        EXPECT_FALSE(hero->IsWalking());
        EXPECT_EQ(hero->GetPosition(), wxPoint(100, 100));
        EXPECT_EQ(game.log.Count(eLogWarning, wxString::Format("Character 'slow %s'", c.name)), 1);
        EXPECT_EQ(game.log.Count(eLogWarning, wxString::Format("cannot walk because %s; the walk ends where it "
                                                               "stands.",
                                                               c.why)),
                  1);
    }
}

// A walk-cycle curve with entries below 0 and some above: the walk goes on,
// but an entry of 0 or less holds the character at its frame, never takes
// it back, so the walk gets there. One whose frames never read its one
// forward entry (20 ms frames on frames of 100 ms read every tenth index
// from 0 on, never 50) does not move at all: after two cycles of its
// animation it ends where it stands with the warning.
TEST_F(CharacterWalk, AWalkCycleWithNegativeEntriesNeverStepsBack)
{
    std::vector<float> oneForward(100, -1.0f);
    oneForward[50] = 0.01f;
    std::vector<float> halfBack(100, -1.0f);
    std::fill(halfBack.begin() + 50, halfBack.end(), 1.0f);
    std::vector<float> alternating(100, 0.0f);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 ? 1.5f : -2.0f;
    struct TCase
    {
        const char* name;
        const std::vector<float>& curve;
        bool arrives; // within the frames run; else it ends with the warning
    } cases[] = {
        {"-1 everywhere but one entry of 0.01", oneForward, false},
        {"-1 for the first half, 1 for the second", halfBack, true},
        {"-2 and 1.5 by turns", alternating, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.log.Clear();
        WaySystem({});
        TQuorvellanObject record = CharacterRecord(wxString::Format("limping %s", c.name), wxPoint(100, 100));
        record.GetLink(Fld::CharacterCurrentOutfit).SetValue(Fld::OutfitWalkCycleCurve, c.curve, eSendEventNever);
        THCharacter* hero = Load(record);
        hero->InitWaySystem(400);
        record.SetValue(Fld::CharacterDestination, wxPoint(200, 100), eSendEventOnChange);
        ASSERT_EQ(hero->GetWalkingState(), 3);
        int x = hero->GetPosition().x;
        for (int frame = 0; frame < 400 && hero->IsWalking(); ++frame)
        {
            Walk(*hero, game.clock, 1, 20);
            ASSERT_GE(hero->GetPosition().x, x) << "frame " << frame;
            ASSERT_LE(hero->GetPosition().x, 200) << "frame " << frame;
            x = hero->GetPosition().x;
        }
        EXPECT_EQ(hero->GetWalkingState(), 2);
        EXPECT_EQ(hero->GetPosition(), c.arrives ? wxPoint(200, 100) : wxPoint(100, 100));
        EXPECT_EQ(game.log.Count(eLogWarning, "cannot walk because its outfit's walk cycle has no step forward"),
                  c.arrives ? 0 : 1);
    }
}

// Walk-cycle curves with entries that are not finite numbers or too small to
// move anything: such an entry holds the character at its frame like 0, so
// the walk either arrives by the entries that do step, or ends with the
// warning when none does (at once, or after two cycles of its animation
// when the frames never read the one that would). Never does it walk on for
// ever, nor does the exact position leave the way between start and
// destination.
TEST_F(CharacterWalk, WalkCycleEntriesThatAreNotFiniteOrVanishingNeverKeepAWalkGoing)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto curve = [](const std::function<float(size_t)>& entry) {
        std::vector<float> values(100);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = entry(i);
        return values;
    };
    struct TCase
    {
        const char* name;
        std::vector<float> curve;
        bool arrives; // else it ends where it stands, with the warning
    } cases[] = {
        {"+inf everywhere", curve([&](size_t) { return inf; }), false},
        {"NaN at odd indices, 0.5 at even", curve([&](size_t i) { return i % 2 ? nan : 0.5f; }), true},
        {"1e-30 everywhere", curve([](size_t) { return 1e-30f; }), false},
        {"NaN and +inf by turns", curve([&](size_t i) { return i % 2 ? inf : nan; }), false},
        {"-inf everywhere", curve([&](size_t) { return -inf; }), false},
        {"the smallest subnormal everywhere", curve([](size_t) { return std::numeric_limits<float>::denorm_min(); }),
         false},
        {"1e-20 everywhere", curve([](size_t) { return 1e-20f; }), false},
        {"+inf but 0.5 in the second half", curve([&](size_t i) { return i < 50 ? inf : 0.5f; }), true},
        // 20 ms frames on frames of 100 ms read every tenth index from 0 on.
        {"1e-30 but 1 where a frame reads it", curve([](size_t i) { return i == 59 ? 1.0f : 1e-30f; }), true},
        {"1e-30 but 1 where no frame reads it", curve([](size_t i) { return i == 70 ? 1.0f : 1e-30f; }), false},
        {"the largest float everywhere", curve([](size_t) { return std::numeric_limits<float>::max(); }), true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.log.Clear();
        WaySystem({});
        TQuorvellanObject record = CharacterRecord(wxString::Format("hostile %s", c.name), wxPoint(100, 100));
        record.GetLink(Fld::CharacterCurrentOutfit).SetValue(Fld::OutfitWalkCycleCurve, c.curve, eSendEventNever);
        THCharacter* hero = Load(record);
        hero->InitWaySystem(400);
        record.SetValue(Fld::CharacterDestination, wxPoint(150, 120), eSendEventOnChange);
        ASSERT_EQ(hero->GetWalkingState(), 3);
        int frames = 0;
        for (; frames < 600 && hero->IsWalking(); ++frames)
        {
            Walk(*hero, game.clock, 1, 20);
            const wxRealPoint exact = hero->GetExactPosition();
            // (NaN fails the comparisons too.)
            if (!(exact.x >= 100 && exact.x <= 150 && exact.y >= 100 && exact.y <= 120))
            {
                ADD_FAILURE() << "frame " << frames << ": the exact position is " << exact.x << "," << exact.y;
                break;
            }
        }
        EXPECT_FALSE(hero->IsWalking()) << "still walking after " << frames << " frames";
        EXPECT_EQ(hero->GetWalkingState(), 2);
        EXPECT_EQ(hero->GetPosition(), c.arrives ? wxPoint(150, 120) : wxPoint(100, 100));
        EXPECT_EQ(game.log.Count(eLogWarning, "cannot walk because its outfit's walk cycle has no step forward"),
                  c.arrives ? 0 : 1);
    }
}

// The step is measured against the precision of the coordinates it changes:
// far from the origin an entry that moves the character near it is lost.
TEST_F(CharacterWalk, AWalkCycleStepTooSmallForTheCoordinatesEndsTheWalk)
{
    struct TCase
    {
        const char* name;
        wxPoint from, to;
        float entry;
        bool moves;
    } cases[] = {
        // One millisecond at speed 100 and 2 x 1e-12: 2e-13 pixels.
        {"near the origin", wxPoint(0, 10), wxPoint(0, 300), 1e-12f, true},
        {"at 2^30", wxPoint(0, 1 << 30), wxPoint(0, (1 << 30) + 300), 1e-12f, false},
        // A step across a coordinate of 0: a tiny step would change it, but
        // not the other, larger one on the way.
        {"from x 0 along a long way", wxPoint(0, 100), wxPoint(1 << 30, 100), 1e-30f, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.log.Clear();
        scene.ClearLink(Fld::SceneCurrentWaySystem, false);
        TQuorvellanObject record = CharacterRecord(wxString::Format("far %s", c.name), c.from);
        record.GetLink(Fld::CharacterCurrentOutfit)
            .SetValue(Fld::OutfitWalkCycleCurve, std::vector<float>(100, c.entry), eSendEventNever);
        THCharacter* hero = Load(record);
        // Without a way system the character walks straight to the way point
        // nearest to the destination: one at the destination.
        wayfixture::TBuiltWaySystem built = wayfixture::MakeWaySystem(game.Database(), {}, {TPointSpec{c.to, 100, {}}});
        hero->SetWaySystem(built.record, false);
        record.SetValue(Fld::CharacterDestination, c.to, eSendEventOnChange);
        ASSERT_EQ(hero->GetWalkingState(), 3);
        Walk(*hero, game.clock, 3, 20);
        EXPECT_EQ(hero->IsWalking(), c.moves);
        EXPECT_EQ(game.log.Count(eLogWarning, "walk cycle has no step forward"), c.moves ? 0 : 1);
    }
}

} // namespace

namespace
{

class CharacterArrival : public CharacterWalk
{
protected:
    // A scene object at the point facing the direction, with an action that
    // runs on a right click once the character stands there.
    TQuorvellanObject Chest(const wxPoint& position, int direction)
    {
        TQuorvellanObject chest = Create(eObjects, scene, Fld::SceneObjects, "chest");
        chest.SetValue(Fld::ObjectPosition, position, eSendEventNever);
        chest.SetValue(Fld::ObjectDirection, direction, eSendEventNever);
        chest.SetValue(Fld::ObjectPolygon,
                       std::vector<wxPoint>{wxPoint(280, 60), wxPoint(320, 60), wxPoint(320, 90), wxPoint(280, 90)},
                       eSendEventNever);
        chest.SetValue(Fld::ObjectVisibility, 100, eSendEventNever);
        TQuorvellanObject open = Create(eActions, chest, Fld::ObjectActions, "open");
        open.SetValue(Fld::ActionExecutionType, static_cast<int>(eExecutionTypeRightMouseClick), eSendEventNever);
        return chest;
    }
    // An action area of the scene over the rectangle whose area actions
    // start `enter` and `leave` (for `who`: empty for anyone).
    void Area(const wxString& name, const wxRect& rect, const std::vector<TQuorvellanObject>& actions,
              const TQuorvellanObject& who = TQuorvellanObject())
    {
        TQuorvellanObject area = Create(eActionAreas, scene, Fld::SceneActionAreas, name);
        area.SetValue(Fld::ActionAreaPolygon,
                      std::vector<wxPoint>{rect.GetTopLeft(), rect.GetTopRight(), rect.GetBottomRight(),
                                           rect.GetBottomLeft()},
                      eSendEventNever);
        for (const TQuorvellanObject& action : actions)
        {
            TQuorvellanObject areaAction = Create(eAreaActions, area, Fld::ActionAreaActions, name + " action");
            if (who.IsEmpty())
                areaAction.SetLinkAnyObject(Fld::AreaActionCharacter, false);
            else
                areaAction.SetLink(Fld::AreaActionCharacter, who, false);
            areaAction.SetLink(Fld::AreaActionAction, action, false);
        }
        TGScene::ClearActionAreas();
        TGScene::InitActionAreas();
    }
};

TEST_F(CharacterArrival, AtTheObjectItTurnsAndTheClickRunsOnce)
{
    WaySystem({});
    TQuorvellanObject chest = Chest(wxPoint(300, 100), 90);
    THCharacter* hero = Hero(wxPoint(100, 100));
    MakeCurrent(hero);
    game.Control().GetScene().ShowScene(scene, false);
    TManagedObject* shown = game.Control().GetScene().GetObject(chest);
    ASSERT_NE(shown, nullptr);

    TGEventInfo info;
    info.event = eMouseEventRightClick;
    info.character = hero;
    shown->ExecuteEvent(info);
    EXPECT_TRUE(Started().empty());
    ASSERT_EQ(hero->GetWalkingState(), 3);

    Walk(*hero, game.clock, 30, 100);
    EXPECT_EQ(hero->GetPosition(), wxPoint(300, 100));
    EXPECT_EQ(hero->GetWalkingState(), 2);
    EXPECT_EQ(hero->GetInt(Fld::CharacterDirection), 90);
    EXPECT_TRUE(hero->GetLink(Fld::CharacterDestinationObject).IsEmpty());
    EXPECT_EQ(AnimState(*hero), eCharacterAnimStanding);
    EXPECT_EQ(Started(), std::vector<std::string>{"open"});
}

TEST_F(CharacterArrival, AreasAreLeftBeforeOthersAreEnteredAndForeignActionsNeverRun)
{
    WaySystem({});
    TQuorvellanObject villain = CharacterRecord("villain", wxPoint(500, 300));
    Area("west", wxRect(0, 0, 150, 400),
         {TypedAction("enter west", eExecutionTypeCharacterEntersArea),
          TypedAction("leave west", eExecutionTypeCharacterLeavesArea)});
    Area("east", wxRect(150, 0, 150, 400), {TypedAction("enter east", eExecutionTypeCharacterEntersArea)});
    Area("east for the villain", wxRect(150, 0, 150, 400),
         {TypedAction("villain enters", eExecutionTypeCharacterEntersArea)}, villain);

    THCharacter* hero = Hero(wxPoint(140, 100));
    EXPECT_EQ(Started(), std::vector<std::string>{"enter west"});
    hero->SetValue(Fld::CharacterDestination, wxPoint(400, 100), eSendEventOnChange);
    // One step of 50 pixels crosses from west into east.
    Walk(*hero, game.clock, 1, 2000);
    EXPECT_EQ(hero->GetPosition(), wxPoint(190, 100));
    EXPECT_EQ(Started(), (std::vector<std::string>{"enter west", "leave west", "enter east"}));
    ASSERT_EQ(hero->GetAreasInside().size(), 1u);
    EXPECT_EQ(hero->GetAreasInside().front()->GetName().c_str().utf8_string(), "east");
}

TEST_F(CharacterArrival, AFollowerStopsWithinReachStartsItsActionAndReAimsOnceASecond)
{
    WaySystem({});
    THCharacter* leader = Load(CharacterRecord("leader", wxPoint(400, 100)));
    THCharacter* follower = Hero(wxPoint(100, 100));
    TQuorvellanObject greet = build.Action("greet", {});
    follower->SetLink(Fld::CharacterFollowAction, greet, false);
    follower->SetValue(Fld::CharacterFollowReachDistance, 40, eSendEventOnChange);
    follower->SetLink(Fld::CharacterFollowCharacter, *leader, true);
    ASSERT_EQ(follower->GetFollowedCharacter(), leader);
    ASSERT_EQ(follower->GetWalkingState(), 3);

    // Reach 40 x (100 + 100) / 200 = 40: it stops at 360 at the latest.
    Walk(*follower, game.clock, 40, 100);
    EXPECT_EQ(follower->GetWalkingState(), 2);
    EXPECT_GE(follower->GetPosition().x, 360);
    EXPECT_LT(follower->GetPosition().x, 400);
    EXPECT_EQ(Started(), std::vector<std::string>{"greet"});

    // The leader jumps away: the follower re-aims only once the second since
    // its last aim has passed, then walks.
    leader->SetValue(Fld::CharacterPosition, wxPoint(550, 100), eSendEventOnChange);
    Walk(*follower, game.clock, 9, 100);
    EXPECT_EQ(follower->GetWalkingState(), 2);
    Walk(*follower, game.clock, 1, 100);
    EXPECT_EQ(follower->GetWalkingState(), 3);
    EXPECT_EQ(follower->GetPoint(Fld::CharacterDestination), wxPoint(550, 100));
}

// A follower that cannot move tries again at every re-aim, once a second:
// it is warned of once for as long as the cause stays, again when the cause
// changes or after it has walked.
TEST_F(CharacterArrival, AFollowerThatCannotMoveIsWarnedOfOncePerCause)
{
    WaySystem({});
    THCharacter* leader = Load(CharacterRecord("leader", wxPoint(500, 100)));
    TQuorvellanObject record = CharacterRecord("stuck", wxPoint(100, 100));
    record.SetValue(Fld::CharacterScale, true, eSendEventNever);
    record.SetValue(Fld::CharacterScaleFactor, 0, eSendEventNever);
    THCharacter* follower = Load(record);
    follower->InitWaySystem(400);
    ASSERT_EQ(follower->GetInt(Fld::CharacterSize), 0);
    auto count = [this](const char* why) {
        return game.log.Count(eLogWarning, wxString::Format("cannot walk because %s;", why));
    };
    follower->SetLink(Fld::CharacterFollowCharacter, *leader, true);

    struct TStage
    {
        const char* name;
        int factor;     // CharacterScaleFactor from this stage on
        wxPoint leader; // where the leader stands
        const char* why;
        int warnings; // of `why` in all, after the stage
    } stages[] = {
        {"five re-aims at a leader who moves", 0, wxPoint(450, 100), "its size is 0", 1},
        {"another cause", -50, wxPoint(460, 100), "its size is -50", 1},
        {"the same cause again", -50, wxPoint(470, 100), "its size is -50", 1},
    };
    for (const TStage& stage : stages)
    {
        SCOPED_TRACE(stage.name);
        record.SetValue(Fld::CharacterScaleFactor, stage.factor, eSendEventNever);
        follower->InitWaySystem(400);
        leader->SetValue(Fld::CharacterPosition, stage.leader, eSendEventOnChange);
        Walk(*follower, game.clock, 50, 100);
        // It re-aimed at the leader and stayed where it was.
        EXPECT_EQ(follower->GetPoint(Fld::CharacterDestination), stage.leader);
        EXPECT_EQ(follower->GetPosition(), wxPoint(100, 100));
        EXPECT_EQ(count(stage.why), stage.warnings);
    }
    EXPECT_EQ(game.log.Count(eLogWarning, "Character 'stuck'"), 2);

    // Once it has walked, the first cause is news again.
    record.SetValue(Fld::CharacterScaleFactor, 100, eSendEventNever);
    follower->InitWaySystem(400);
    Walk(*follower, game.clock, 15, 100);
    EXPECT_GT(follower->GetPosition().x, 100);
    record.SetValue(Fld::CharacterScaleFactor, 0, eSendEventNever);
    follower->InitWaySystem(400);
    leader->SetValue(Fld::CharacterPosition, wxPoint(480, 100), eSendEventOnChange);
    Walk(*follower, game.clock, 30, 100);
    EXPECT_EQ(count("its size is 0"), 2);
    EXPECT_EQ(game.log.Count(eLogWarning, "Character 'stuck'"), 3);
}

TEST_F(CharacterArrival, AMeetingPointIsReachedOnlyExactlyElseWithinOneAndAHalfWidths)
{
    WaySystem({});
    THCharacter* host = Load(CharacterRecord("host", wxPoint(300, 100)));
    host->StartFittingAnimation();
    ASSERT_EQ(host->GetCurrentDimension(), wxSize(16, 16));
    THCharacter* guest = Hero(wxPoint(0, 0));
    const struct
    {
        wxPoint meeting;
        wxPoint guest;
        bool reached;
    } cases[] = {
        {wxPoint(250, 100), wxPoint(250, 100), true},
        {wxPoint(250, 100), wxPoint(251, 100), false},
        {wxPoint(250, 100), wxPoint(300, 100), false},
        // 1.5 x 16 = 24 pixels, Manhattan.
        {wxPoint(-1, -1), wxPoint(290, 86), true},
        {wxPoint(-1, -1), wxPoint(290, 85), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.guest.x << "," << c.guest.y);
        host->SetValue(Fld::CharacterActionDestPosition, c.meeting, eSendEventNever);
        guest->SetValue(Fld::CharacterPosition, c.guest, eSendEventNever);
        EXPECT_EQ(host->IsReached(guest), c.reached);
    }
    // On another scene nobody is reached.
    guest->SetValue(Fld::CharacterPosition, wxPoint(300, 100), eSendEventNever);
    guest->SetLink(Fld::CharacterScene, Create(eScenes, game.Game(), Fld::GameSceneLinks, "elsewhere"), false);
    EXPECT_FALSE(host->IsReached(guest));
}

TEST_F(CharacterArrival, TheWalkingSoundStartsWithTheWalkPannedByItsPlace)
{
    WaySystem({});
    const struct
    {
        wxPoint position;
        int width;
        const char* play;
    } cases[] = {
        {wxPoint(0, 100), 640, "Play(steps.wav,100,-100,"},
        {wxPoint(320, 100), 640, "Play(steps.wav,100,0,"},
        {wxPoint(600, 100), 0, "Play(steps.wav,100,0,"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.position.x);
        game.Control().SetWindowSize(c.width, 480);
        TQuorvellanObject record = CharacterRecord("walker", c.position);
        record.SetValue(Fld::CharacterWalkingSound, wxFileName("steps.wav"), eSendEventNever);
        THCharacter* walker = Load(record);
        game.sound->TakeCalls();
        record.SetValue(Fld::CharacterDestination, c.position + wxPoint(0, 50), eSendEventOnChange);
        const std::vector<std::string> calls = game.sound->TakeCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls.front().rfind(c.play, 0), 0u) << calls.front();
        EXPECT_TRUE(walker->IsWalkingSoundPlaying());
        Walk(*walker, game.clock, 20, 100);
        EXPECT_FALSE(walker->IsWalkingSoundPlaying());
        EXPECT_EQ(game.sound->TakeCalls(), std::vector<std::string>{"Stop(steps.wav)"});
    }
}

} // namespace
