// Character animations: the direction choice, turning per animation kind,
// outfit changes, random idle animations and the sole ownership of the
// animation shown.
#include "characterTestSupport.h"

#include <climits>

namespace
{

using chartest::CharacterTest;

// Checks which animation a character shows and when it changes: by direction, by a turn, by a new
// outfit, by idle time and by the ways an animation can end. The tests prepare records first, load
// a character from them, then call it or write its fields with events, and compare its animation
// state and the data record of the animation shown. Time passes only when a test advances the
// clock. Whether an animation runs is asked of TGAnimation, not of the character, so the two sides
// are checked against each other.
class CharacterAnim : public CharacterTest
{
protected:
    // A character whose outfit's walk animations face `directions`, in that
    // order.
    THCharacter* WithWalkDirections(const std::vector<int>& directions, int animIndex)
    {
        // The counter gives each walker its own name, as one test makes many of them.
        TQuorvellanObject record = CharacterRecord(wxString::Format("walker %d", ++m_made), wxPoint(100, 100));
        TQuorvellanObject outfit = EmptyOutfit(record, "directions");
        for (int direction : directions)
            Animation(outfit, Fld::OutfitWalkAnimations, direction);
        // Outfit and animation index are written without events and before Load, so the character
        // starts out with them.
        record.SetLink(Fld::CharacterCurrentOutfit, outfit, false);
        record.SetValue(Fld::CharacterAnimIndex, animIndex, eSendEventNever);
        return Load(record);
    }
    static bool Running(const TQuorvellanObject& animation) { return TGAnimation::AnimationIsRunning(animation); }
    // The index counts in sorted order. The object is returned by value because the list ends with
    // this function.
    TQuorvellanObject OutfitAnimation(const TGCharacter& character, int field, int index)
    {
        TQList list;
        character.GetCurrentOutfit().GetLinks(field, eTypeOrderSorted, list);
        return *list.at(index);
    }

    int m_made = 0;
};

// The index found is the position in the sorted list. The direction picks a run of entries with
// the same angle, and the character's animation index picks one within that run.
TEST_F(CharacterAnim, TheNearestDirectionWinsWithTiesToTheLowerOrWrappedEntry)
{
    // The largest int is not reduced to a circle: modulo 360 it would leave 127 and pick 90 at
    // index 1, but index 0 is expected. It also brings out overflow in the distance calculation.
    const int kMax = INT_MAX;
    // 45 is as far from 0 as from 90 and goes to the lower entry; 315 is as far from 270 as from
    // 360 and goes to the wrapped 0. In {0, 0, 90, 90} animation index 1 gives the second entry of
    // a run, while index 2 is past the run and gives its first. A negative index gives the first
    // too, and an outfit without walk animations gives -1.
    const struct
    {
        std::vector<int> directions;
        int animIndex;
        int direction;
        int index;
    } cases[] = {
        {{0, 90, 180, 270}, 0, 44, 0},   {{0, 90, 180, 270}, 0, 45, 0},   {{0, 90, 180, 270}, 0, 46, 1},
        {{0, 90, 180, 270}, 0, 200, 2},  {{0, 90, 180, 270}, 0, 300, 3},  {{0, 90, 180, 270}, 0, 315, 0},
        {{0, 90, 180, 270}, 0, 350, 0},  {{0, 90, 180, 270}, 0, 360, 0},  {{0, 0, 90, 90}, 1, 10, 1},
        {{0, 0, 90, 90}, 1, 80, 3},      {{0, 0, 90, 90}, 2, 10, 0},      {{90, 270}, 0, 0, 1},
        // Counted back from the end of the last run.
        {{0, 270, 270}, 1, 300, 1},      {{0, 90, 180, 270}, 0, kMax, 0}, {{0, 90, 180, 270}, 0, -kMax, 3},
        {{0, 90, 180, 270}, -5, 100, 1}, {{}, 0, 90, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.direction << " index " << c.animIndex);
        THCharacter* walker = WithWalkDirections(c.directions, c.animIndex);
        EXPECT_EQ(walker->GetDirectionIndex(c.direction, eCharacterAnimWalk), c.index);
    }
}

// Each kind of animation is started, the character is turned to 180, and the state shows what the
// turn made of it. Walking and random animations end in standing, talking and standing go on in
// the new direction, and an action's animation is left alone.
TEST_F(CharacterAnim, ATurnRestartsTheAnimationOfItsKind)
{
    WaySystem({});
    const struct
    {
        const char* name;
        TCharacterAnimEnum kind;
        int stateAfter;
        int walkingAfter;
    } cases[] = {
        {"walking stops", eCharacterAnimWalk, eCharacterAnimStanding, 2},
        {"talking talks on", eCharacterAnimTalk, eCharacterAnimTalk, 2},
        {"standing stands on", eCharacterAnimStanding, eCharacterAnimStanding, 2},
        {"a random animation ends", eCharacterAnimRandom, eCharacterAnimStanding, 2},
        {"an action's animation stays", eCharacterAnimAction, eCharacterAnimAction, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        THCharacter* hero = Hero();
        TQuorvellanObject outfit = hero->GetCurrentOutfit();
        // Direction -1 fits any direction. The same record also serves as the action's animation
        // below.
        TQuorvellanObject random = Animation(outfit, Fld::OutfitRandomAnimations, -1, 2, "random");
        switch (c.kind)
        {
        case eCharacterAnimWalk: hero->SetValue(Fld::CharacterDestination, wxPoint(300, 100), eSendEventOnChange); break;
        case eCharacterAnimTalk: hero->StartTalkAnim(); break;
        case eCharacterAnimStanding: hero->StartStandingAnim(); break;
        case eCharacterAnimRandom: hero->StartRandomAnim(); break;
        default: hero->StartCharacterAnim(eCharacterAnimAction, random, false); break;
        }
        // Makes sure the kind was really started, since a character still standing would pass
        // several of the cases.
        ASSERT_EQ(AnimState(*hero), c.kind);
        hero->SetValue(Fld::CharacterDirection, 180, eSendEventOnChange);
        EXPECT_EQ(AnimState(*hero), c.stateAfter);
        EXPECT_EQ(hero->GetWalkingState(), c.walkingAfter);
        // Leaves out the action's animation, which belongs to no direction.
        if (c.stateAfter == eCharacterAnimTalk || c.stateAfter == eCharacterAnimStanding)
        {
            EXPECT_EQ(hero->GetCharacterAnimation().GetInt(Fld::AnimationDirection), 180);
        }
        // The same direction again changes nothing.
        const TQuorvellanObject shown = hero->GetCharacterAnimation();
        // 181 is nearest to the same entry as 180, so a new value in the field must not lead to
        // another animation.
        hero->SetValue(Fld::CharacterDirection, 181, eSendEventOnChange);
        EXPECT_EQ(hero->GetCharacterAnimation(), shown);
    }
}

TEST_F(CharacterAnim, AnOutfitChangeUnloadsTheOldAnimationsUnlessForbidden)
{
    for (bool allow : {true, false})
    {
        SCOPED_TRACE(allow);
        THCharacter* hero = Hero();
        hero->StartFittingAnimation();
        const TQuorvellanObject oldStanding = hero->GetCharacterAnimation();
        ASSERT_TRUE(Running(oldStanding));
        // Has to be set before the outfit changes, as the change is where the old animations are
        // unloaded.
        hero->AllowUnloadingOutfitAnimations(allow);
        TQuorvellanObject record(*hero);
        TQuorvellanObject other = Outfit(record);
        hero->SetLink(Fld::CharacterCurrentOutfit, other, true);
        EXPECT_EQ(hero->GetCurrentOutfit(), other);
        // The old animation stops either way. The permission decides only whether its instance
        // stays in memory, which GetAnimation shows in the next check.
        EXPECT_FALSE(Running(oldStanding));
        EXPECT_EQ(TGAnimation::GetAnimation(oldStanding) != nullptr, !allow);
        EXPECT_EQ(hero->GetCharacterAnimation().GetParent(), other);
        EXPECT_EQ(AnimState(*hero), eCharacterAnimStanding);
    }
}

TEST_F(CharacterAnim, RandomAnimationsWaitTheirDelayAndOnlyWhileIdle)
{
    WaySystem({});
    THCharacter* hero = Hero();
    TQuorvellanObject outfit = hero->GetCurrentOutfit();
    // Equal bounds take the chance out of the delay: between 5000 and 5000 there is only 5000.
    // SetRandomTime must follow, because these writes send no event.
    outfit.SetValue(Fld::OutfitRandomMinTime, 5000, eSendEventNever);
    outfit.SetValue(Fld::OutfitRandomMaxTime, 5000, eSendEventNever);
    hero->SetRandomTime();
    EXPECT_EQ(hero->GetRandomDelay(), 5000);

    // No candidate for the direction: nothing starts.
    Animation(outfit, Fld::OutfitRandomAnimations, 90, 2, "random");
    hero->StartFittingAnimation();
    // One millisecond past the delay, so what keeps the character standing is the missing
    // candidate and not the time.
    game.clock.Advance(5001);
    hero->CheckRandomTimer();
    EXPECT_EQ(AnimState(*hero), eCharacterAnimStanding);

    TQuorvellanObject any = Animation(outfit, Fld::OutfitRandomAnimations, -1, 2, "random");
    const struct
    {
        const char* name;
        TCharacterAnimEnum busy;
    } busy[] = {{"walking", eCharacterAnimWalk}, {"talking", eCharacterAnimTalk}, {"acting", eCharacterAnimAction}};
    for (const auto& c : busy)
    {
        SCOPED_TRACE(c.name);
        if (c.busy == eCharacterAnimWalk)
            hero->SetValue(Fld::CharacterDestination, wxPoint(500, 100), eSendEventOnChange);
        else if (c.busy == eCharacterAnimTalk)
            hero->StartTalkAnim();
        else
            hero->StartCharacterAnim(eCharacterAnimAction, OutfitAnimation(*hero, Fld::OutfitTalkAnimations, 0),
                                     false);
        // Three steps of 4000 ms make 12000, well over the delay of 5000, with a check after each;
        // a busy character must let them all pass.
        for (int i = 0; i < 3; ++i)
        {
            game.clock.Advance(4000);
            hero->CheckRandomTimer();
        }
        EXPECT_NE(AnimState(*hero), eCharacterAnimRandom);
        // Ends whichever activity was running, so that the next round and the idle part after the
        // loop begin from standing.
        hero->StopWalking(false);
        hero->StopCharacterAnim(false);
        hero->StartStandingAnim();
    }

    // Idle: after the delay, and not replaced while it runs.
    game.clock.Advance(4999);
    // The delay counts anew once the character is idle: much more than 5000 ms have passed since
    // the start, yet 4999 more are not enough. The next 2 ms make 5001.
    hero->CheckRandomTimer();
    EXPECT_EQ(AnimState(*hero), eCharacterAnimStanding);
    game.clock.Advance(2);
    hero->CheckRandomTimer();
    EXPECT_EQ(AnimState(*hero), eCharacterAnimRandom);
    EXPECT_EQ(hero->GetCharacterAnimation(), any);
    game.clock.Advance(6000);
    hero->CheckRandomTimer();
    EXPECT_EQ(hero->GetCharacterAnimation(), any);
}

// The character owns its talk animation and is told when it is hidden from outside; it then goes
// back to standing by itself. Without a talk animation StartTalkAnim has no effect, so the state
// does not claim talking either.
TEST_F(CharacterAnim, TalkFallsBackToStandingAndAnOutfitWithoutTalkKeepsStanding)
{
    THCharacter* hero = Hero();
    hero->StartStandingAnim();
    hero->StartTalkAnim();
    ASSERT_EQ(AnimState(*hero), eCharacterAnimTalk);
    // The talk animation is hidden by its record, as a finished text does.
    TGAnimation::HideAnimation(hero->GetCharacterAnimation());
    EXPECT_EQ(AnimState(*hero), eCharacterAnimStanding);

    THCharacter* mute = Load(CharacterRecord("mute", wxPoint(200, 100), false));
    mute->StartStandingAnim();
    const TQuorvellanObject standing = mute->GetCharacterAnimation();
    mute->StartTalkAnim();
    // The same data record as before the call: the standing animation was not swapped.
    EXPECT_EQ(mute->GetCharacterAnimation(), standing);
    EXPECT_EQ(AnimState(*mute), eCharacterAnimStanding);
}

// Five ways to end the shown animation lead to the same result: it no longer runs, and a further
// pass does not bring it back.
TEST_F(CharacterAnim, TheShownAnimationIsHiddenByItsSoleOwnerOnEveryPath)
{
    const struct
    {
        const char* name;
        int path;
    } paths[] = {{"stop", 0}, {"another main animation", 1}, {"outfit cleared", 2}, {"character deleted", 3},
                 {"every animation cleared", 4}};
    for (const auto& c : paths)
    {
        SCOPED_TRACE(c.name);
        THCharacter* hero = Hero();
        hero->StartStandingAnim();
        const TQuorvellanObject shown = hero->GetCharacterAnimation();
        ASSERT_TRUE(Running(shown));
        // With the character as the one owner, its letting go is enough to stop the animation. A
        // second owner would hide a missing release.
        ASSERT_EQ(TGAnimation::GetAnimation(shown)->GetOwners().size(), 1u);
        switch (c.path)
        {
        case 0: hero->StopCharacterAnim(false); break;
        case 1:
            // The new animation is started with the character as owner before it is handed over;
            // SetAnimation then has to release the old one.
            hero->SetAnimation(TGAnimation::StartAnimation(OutfitAnimation(*hero, Fld::OutfitTalkAnimations, 0),
                                                           hero, false, 100));
            break;
        case 2: hero->ClearSprites(); break;
        case 3:
        {
            auto& all = game.Control().GetAllCharacters();
            // Taken out of the game's list before the delete, which would otherwise leave a
            // dangling pointer there for later passes.
            all.erase(std::find(all.begin(), all.end(), hero));
            delete hero;
            hero = nullptr;
            break;
        }
        default: TGAnimation::ClearAnimations(); break;
        }
        EXPECT_FALSE(Running(shown));
        if (hero)
        {
            // Runs one more pass, in which a character that still held the old animation could
            // show it again.
            TGAnimation::ContinueAnimations();
            // The character may have no main animation now; an empty object stands in for it, so
            // the comparison needs no branch.
            EXPECT_NE(hero->GetMainAnimation() ? hero->GetMainAnimation()->GetDataObject() : TQuorvellanObject(),
                      shown);
        }
    }
}

} // namespace
