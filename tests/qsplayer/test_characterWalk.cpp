// Character walking: the step on the test clock, destinations without a
// way, arrival at objects and characters, following, action areas and the
// walking sound.
#include "characterTestSupport.h"

#include "qstables/action.h"

#include <cmath>

namespace
{

using chartest::CharacterTest;
using wayfixture::TPointSpec;

// The game control's current character, set as the game control's start
// does.
struct TCurrentAccess : THGameControl
{
    // Naming the member through the derived struct gives access even to a protected member. The
    // member pointer's type belongs to the class that declares the member, so it can be applied to
    // a plain TGameControl.
    static void Set(TGameControl& control, TGCharacter* character)
    {
        control.*(&TCurrentAccess::m_pCurrentCharacter) = character;
    }
};

class CharacterWalk : public CharacterTest
{
protected:
    // Sets the control's pointer and the game record's link together so that both name the same
    // character. The pointer is dereferenced and must not be null.
    void MakeCurrent(TGCharacter* character)
    {
        TCurrentAccess::Set(game.Control(), character);
        game.Game().SetLink(Fld::GameCurrentCharacter, *character, false);
    }
    // Counts the entries gathered since the log was last cleared, so a caller that wants the
    // messages of one case clears the log first.
    int WalkCycleMessages() { return game.log.Count(-1, "Error Walkcycle"); }
};

// The basic pace is 0.1 pixel per ms at a curve of 0.5, so 40 ms give 4 pixels. Size and factor
// scale that by percent, and a curve of 1 doubles it to 8. With an empty curve or no walk pictures
// the curve has no effect and 4 remains.
TEST_F(CharacterWalk, OneStepFollowsSpeedSizeTimeAndWalkCycle)
{
    struct TCase
    {
        const char* name;
        int64_t ms;
        bool scale;
        int factor;
        // Equal at both points, so the result does not depend on where between them the character
        // stands.
        int pointSize;   // the size of both scaling points
        float curve;     // every entry of the walk cycle; < 0: an empty curve
        // Only zero is acted on, by emptying the walk animations; other rows keep the pictures
        // their record came with.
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
        // Unlike the quiet writes above, this one sends the change event, which starts the walk:
        // the state is 3 before any time has passed.
        record.SetValue(Fld::CharacterDestination, wxPoint(500, 100), eSendEventOnChange);
        ASSERT_EQ(hero->GetWalkingState(), 3);
        EXPECT_EQ(AnimState(*hero), c.walkFrames ? eCharacterAnimWalk : 0);
        Walk(*hero, game.clock, 1, c.ms);
        // The destination is 400 pixels away at the same height, so even the longest step of 50
        // stays short of it and y does not change.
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
        // Five steps at 4 pixels per 40 ms would cover 20 pixels, so a walk started by mistake
        // would show in the position.
        Walk(*hero, game.clock, 5, 40);
        EXPECT_EQ(hero->GetWalkingState(), 2);
        EXPECT_EQ(hero->GetPosition(), wxPoint(100, 100));
        // The destination is set back to the position, so the record holds no target that the
        // character is not heading for.
        EXPECT_EQ(record.GetPoint(Fld::CharacterDestination), wxPoint(100, 100));
        EXPECT_EQ(AnimState(*hero), eCharacterAnimStanding);
    }
}

} // namespace
