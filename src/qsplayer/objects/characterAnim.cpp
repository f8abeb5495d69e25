// Character outfits and animations: loading an outfit, choosing the
// animation for a direction, switching between walk, talk, standing, action
// and random idle animations, drawing and the picture's rectangle.
#include "qsplayer/objects/characterGame.h"

#include "graphicslib/picture.h"
#include "modellib/modelAnimation.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/animationGame.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace
{
// Used when the outfit gives no positive time of its own.
constexpr int kDefaultRandomMinMs = 10000;
constexpr int kDefaultRandomMaxMs = 30000;

// A run is a stretch of equal entries; the entry of the run that starts at
// `start` picked by the animation index k (the first when k is past the
// run).
int RunFrom(const std::vector<int>& list, size_t start, int64_t k)
{
    // With the list 0, 0, 90 and start 0 the run has length 2: k = 1 gives index 1, k = 2 is past
    // the run and gives index 0.
    size_t end = start;
    while (end + 1 < list.size() && list[end + 1] == list[start])
        ++end;
    const int64_t length = static_cast<int64_t>(end - start) + 1;
    return static_cast<int>(k < length ? static_cast<int64_t>(start) + k : static_cast<int64_t>(start));
}
// Walks back from `end`, which must be a valid index, to the first entry of its run: in 0, 90, 90
// the end 2 gives 1.
size_t RunStart(const std::vector<int>& list, size_t end)
{
    size_t start = end;
    while (start > 0 && list[start - 1] == list[end])
        --start;
    return start;
}

// Clamped before the cast, so a size outside the range of short ends at its limit instead of
// wrapping.
short AnimationSize(int size)
{
    return static_cast<short>(std::clamp(size, static_cast<int>(std::numeric_limits<short>::min()),
                                         static_cast<int>(std::numeric_limits<short>::max())));
}
} // namespace

// --- set-up and outfit ---

void TGCharacter::Init()
{
    // The outfit has to be set before SetRandomTime below, which reads the idle times from
    // m_currentOutfit.
    SetCurrentOutfit(GetLink(Fld::CharacterCurrentOutfit));
    SetCurrentCommentSet(GetLink(Fld::CharacterCurrentCommentSet));
    m_walkingSound = GetPath(Fld::CharacterWalkingSound);
    m_hasWalkingSound = !m_walkingSound.GetFullPath().empty();
    SetRandomTime();
    m_stepTimer.SetTime();
}

bool TGCharacter::OnCurrentScene() const
{
    const TQuorvellanObject scene = GetLink(Fld::CharacterScene);
    return !scene.IsEmpty() && scene == GetGameRecord().GetLink(Fld::GameCurrentScene);
}

// Appends to both vectors in step, so an index found in the directions also picks the animation.
// It does not clear them; SetCurrentOutfit does that through ClearSprites. The loop count is set
// to 0, endless, so these animations run until they are stopped.
void TGCharacter::LoadOutfitAnimations(int field, std::vector<TQuorvellanObject>& animations,
                                       std::vector<int>& directions)
{
    TQList list;
    m_currentOutfit.GetLinks(field, eTypeOrderSorted, list);
    for (TQuorvellanObject* animation : list)
    {
        directions.push_back(animation->GetInt(Fld::AnimationDirection));
        animation->SetValue(Fld::AnimationMove, true, eSendEventOnChange);
        animation->SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventOnChange);
        animations.push_back(*animation);
    }
}

// Replaces the outfit in a fixed order: the shown animation is stopped and the old animations are
// unloaded while the lists still name them, then the lists are cleared and refilled from the new
// outfit. Off the current scene the lists are filled but nothing is preloaded or started. Setting
// the same outfit again does nothing.
void TGCharacter::SetCurrentOutfit(const TQuorvellanObject& outfit)
{
    if (outfit == m_currentOutfit)
        return;
    StopCharacterAnim(false);
    if (m_allowUnloading)
        UnloadAnimations();
    m_currentOutfit = outfit;
    ClearSprites();
    LoadOutfitAnimations(Fld::OutfitTalkAnimations, m_talkAnimations, m_talkDirections);
    LoadOutfitAnimations(Fld::OutfitStandingAnimations, m_standingAnimations, m_standingDirections);
    LoadOutfitAnimations(Fld::OutfitWalkAnimations, m_walkAnimations, m_walkDirections);
    const bool here = OnCurrentScene();
    if (here)
        PreloadAnimations();
    // Needs the filled direction lists; with empty ones the index would be -1.
    m_directionIndex = GetDirectionIndex(GetInt(Fld::CharacterDirection), eCharacterAnimCurrent);
    if (here)
        StartFittingAnimation();
}

void TGCharacter::PreloadAnimations()
{
    for (const auto* list : {&m_walkAnimations, &m_talkAnimations, &m_standingAnimations})
    {
        for (const TQuorvellanObject& animation : *list)
            TGAnimation::PreloadAnimation(animation);
    }
}

void TGCharacter::UnloadAnimations()
{
    // Walking state 0 while unloading: the stop notices of the unloaded
    // animations start no standing animation.
    const int walkingState = m_walkingState;
    m_walkingState = 0;
    for (const auto* list : {&m_walkAnimations, &m_talkAnimations, &m_standingAnimations})
    {
        for (const TQuorvellanObject& animation : *list)
            TGAnimation::UnloadAnimation(animation);
    }
    m_walkingState = walkingState;
}

// The animation and direction lists are emptied together, because an index into one is used on the
// other.
void TGCharacter::ClearSprites()
{
    StopCharacterAnim(false);
    m_walkAnimations.clear();
    m_talkAnimations.clear();
    m_standingAnimations.clear();
    m_walkDirections.clear();
    m_talkDirections.clear();
    m_standingDirections.clear();
    m_pPicture = nullptr;
}

// --- directions ---

int TGCharacter::GetDirectionIndex(int direction, TCharacterAnimEnum kind) const
{
    // eCharacterAnimCurrent stands for the kind in CharacterAnimState. Kinds without a list of
    // their own, such as action and random, use the walk directions.
    if (kind == eCharacterAnimCurrent)
        kind = static_cast<TCharacterAnimEnum>(GetInt(Fld::CharacterAnimState));
    const std::vector<int>& list = kind == eCharacterAnimStanding ? m_standingDirections
                                   : kind == eCharacterAnimTalk   ? m_talkDirections
                                                                  : m_walkDirections;
    if (list.empty())
        return -1;
    const size_t n = list.size();
    // A negative animation index counts as 0.
    const int64_t k = std::max(GetInt(Fld::CharacterAnimIndex), 0);
    const int64_t a = direction;
    // The search for the first larger entry takes the list as ascending. It splits the angle into
    // three cases: between two entries, below the first, or at or above the last.
    const auto above = std::find_if(list.begin(), list.end(), [a](int entry) { return entry > a; });
    if (above != list.end())
    {
        const size_t i = static_cast<size_t>(above - list.begin());
        if (i > 0)
        {
            // The nearer neighbour wins, and a tie goes to the lower one. In 0, 90, 180, 270 the
            // direction 100 lies between 90 and 180; 80 < 10 fails, so the run of 90 is taken,
            // index 1.
            if (list[i] - a < a - list[i - 1])
                return RunFrom(list, i, k);
            return RunFrom(list, RunStart(list, i - 1), k);
        }
        // Below the first entry the last one competes across 360. In 90, 180, 270 the direction 10
        // is 80 from 90 and 10 + 360 - 270 = 100 from 270, so index 0 is taken.
        if (list[0] - a < a + 360 - list[n - 1])
            return RunFrom(list, 0, k);
        return RunFrom(list, RunStart(list, n - 1), k);
    }
    // At or above the last entry the first one competes across 360. In 0, 90, 180, 270 the
    // direction 300 is 30 from 270 and 60 from 0, so the last run is taken; 350 is 80 and 10 away,
    // so the first.
    if (a - list[n - 1] < 360 - a + list[0])
    {
        // Counted back from the end of the last run.
        const int64_t length = static_cast<int64_t>(n - RunStart(list, n - 1));
        // In 0, 90, 270, 270 with k = 1 the run has length 2 and the result is 4 - 1 - 1 = 2; with
        // k = 2 it falls back to the last index, 3.
        return static_cast<int>(k < length ? static_cast<int64_t>(n) - 1 - k : static_cast<int64_t>(n) - 1);
    }
    return RunFrom(list, 0, k);
}

// Compares list indexes, not angles, so a small turn that keeps the same animation does not
// restart it.
void TGCharacter::SetCurrentDirection(int direction)
{
    const int index = GetDirectionIndex(direction, eCharacterAnimCurrent);
    if (index == m_directionIndex)
        return;
    m_directionIndex = index;
    switch (GetInt(Fld::CharacterAnimState))
    {
    case eCharacterAnimWalk: StopWalking(true); break;
    case eCharacterAnimTalk:
        // The stop comes first because it resets the animation state; StartTalkAnim does nothing
        // while the state is still talk. The standing case below works the same way.
        StopCharacterAnim(false);
        StartTalkAnim();
        break;
    case eCharacterAnimStanding:
        StopCharacterAnim(false);
        StartStandingAnim();
        break;
    case eCharacterAnimRandom: StopCharacterAnim(true); break;
    default: break;
    }
}

// -1 stands for no direction and is passed through. Other values turn by 180 and stay within 0 to
// 359 if they start there: 90 gives 270, 180 gives 0.
int TGCharacter::GetOppositeDirection(int direction)
{
    if (direction == -1)
        return -1;
    return direction < 180 ? direction + 180 : direction - 180;
}

// Reads the walk list whatever is being shown, and returns -1 when the index does not fit it.
int TGCharacter::GetStandingDirection() const
{
    if (m_directionIndex < 0 || static_cast<size_t>(m_directionIndex) >= m_walkDirections.size())
        return -1;
    return m_walkDirections[static_cast<size_t>(m_directionIndex)];
}

// --- the animation kinds ---

void TGCharacter::StartDirectionAnim(TCharacterAnimEnum kind, const std::vector<TQuorvellanObject>& animations)
{
    // The index is looked up in the direction list of `kind`, so `animations` must be the list of
    // the same kind. An empty list gives -1 and nothing starts.
    const int index = GetDirectionIndex(GetInt(Fld::CharacterDirection), kind);
    if (index >= 0 && static_cast<size_t>(index) < animations.size())
        StartCharacterAnim(kind, animations[static_cast<size_t>(index)], false);
}

void TGCharacter::StartWalkAnim()
{
    if (GetInt(Fld::CharacterAnimState) != eCharacterAnimWalk)
        StartDirectionAnim(eCharacterAnimWalk, m_walkAnimations);
}

void TGCharacter::StartTalkAnim()
{
    if (GetInt(Fld::CharacterAnimState) != eCharacterAnimTalk)
        StartDirectionAnim(eCharacterAnimTalk, m_talkAnimations);
}

void TGCharacter::StartStandingAnim()
{
    // Standing animations need walking state 2 and the current scene. UnloadAnimations relies on
    // the first test when it sets the state to 0.
    if (GetInt(Fld::CharacterAnimState) != eCharacterAnimStanding && m_walkingState == 2 && OnCurrentScene())
        StartDirectionAnim(eCharacterAnimStanding, m_standingAnimations);
}

// Walking state 3 gets the walk animation, state 2 the talk or the standing one; in other states
// nothing starts.
void TGCharacter::StartFittingAnimation()
{
    if (m_walkingState == 3)
        StartWalkAnim();
    else if (m_walkingState == 2)
    {
        if (g_pGameControl && g_pGameControl->IsTalking(*this))
            StartTalkAnim();
        else
            StartStandingAnim();
    }
}

void TGCharacter::StartRandomAnim()
{
    const int direction = GetStandingDirection();
    TQList random;
    m_currentOutfit.GetLinks(Fld::OutfitRandomAnimations, eTypeOrderSorted, random);
    std::vector<TQuorvellanObject> candidates;
    for (const TQuorvellanObject* animation : random)
    {
        // An animation with direction -1 fits whichever way the character stands; others must
        // match the standing direction exactly.
        const int own = animation->GetInt(Fld::AnimationDirection);
        if (own == -1 || own == direction)
            candidates.push_back(*animation);
    }
    if (candidates.empty())
        return;
    StartCharacterAnim(eCharacterAnimRandom, candidates[static_cast<size_t>(rand()) % candidates.size()], false);
}

// Ends what is shown, starts the new animation and records its kind. Returns null off the current
// scene, except for an action animation, and passes on a null from TGAnimation::StartAnimation.
TGAnimation* TGCharacter::StartCharacterAnim(TCharacterAnimEnum kind, const TQuorvellanObject& animation,
                                             bool reverse)
{
    if (kind != eCharacterAnimAction && !OnCurrentScene())
        return nullptr;
    if (GetInt(Fld::CharacterAnimState) != eCharacterAnimCurrent)
        StopCharacterAnim(false);
    // Also needed when the state was already eCharacterAnimCurrent, where the stop above is
    // skipped but a main animation may still be set.
    HideMainAnimation();
    TQuorvellanObject record(animation);
    record.SetValue(Fld::AnimationPosition, m_position, eSendEventOnChange);
    TGAnimation* started =
        TGAnimation::StartAnimation(animation, this, reverse, AnimationSize(GetInt(Fld::CharacterSize)));
    SetMainAnimationPointer(started);
    UpdateSpriteRect();
    if (m_walkingState != 2 && m_walkingState != 3)
        StopWalking(false);
    // Written after the stop above, which resets the state, and only for an animation that did
    // start, so a failed start is not recorded as running.
    if (started)
        SetValue(Fld::CharacterAnimState, static_cast<int>(kind), eSendEventNever);
    return started;
}

void TGCharacter::HideShownAnimation()
{
    // Forgotten first: the hide's stop notice then finds nothing to handle.
    HideMainAnimation();
    SetValue(Fld::CharacterAnimState, static_cast<int>(eCharacterAnimCurrent), eSendEventNever);
    // The wait for a random idle animation counts anew from here.
    m_randomTimer.SetTime();
}

void TGCharacter::StopCharacterAnim(bool startStanding)
{
    // Read before the hide, which overwrites the state. An ended standing animation is not
    // followed by another one, even with startStanding set.
    const int previous = GetInt(Fld::CharacterAnimState);
    HideShownAnimation();
    if (previous != eCharacterAnimStanding && startStanding && m_walkingState == 2)
        StartStandingAnim();
}

void TGCharacter::StopWalkAnim()
{
    if (GetInt(Fld::CharacterAnimState) == eCharacterAnimWalk)
        StopCharacterAnim(true);
}

void TGCharacter::StopTalkAnim()
{
    if (GetInt(Fld::CharacterAnimState) == eCharacterAnimTalk)
        StopCharacterAnim(true);
}

void TGCharacter::StopStandingAnim()
{
    // Passing true starts no new standing animation here, because StopCharacterAnim sees that the
    // previous state was standing.
    if (GetInt(Fld::CharacterAnimState) == eCharacterAnimStanding)
        StopCharacterAnim(true);
}

TQuorvellanObject TGCharacter::GetCharacterAnimation() const
{
    return m_pMainAnimation ? m_pMainAnimation->GetDataObject() : TQuorvellanObject();
}

void TGCharacter::AnimationStopped(TGAnimation* animation)
{
    const bool clearing = g_pGameControl && g_pGameControl->IsClearingAnimations();
    if (!clearing && animation && animation == m_pMainAnimation)
    {
        // The pointer is dropped first, so the hide inside StopCharacterAnim does not touch the
        // animation that is just stopping. While the game control clears its animations, the base
        // class handles the notice and no standing animation is started in between.
        SetMainAnimationPointer(nullptr);
        StopCharacterAnim(true);
        return;
    }
    TManagedObject::AnimationStopped(animation);
}

// --- random idle animations ---

void TGCharacter::SetRandomTime()
{
    int64_t maximum = m_currentOutfit.GetInt(Fld::OutfitRandomMaxTime);
    int64_t minimum = m_currentOutfit.GetInt(Fld::OutfitRandomMinTime);
    if (maximum <= 0)
        maximum = kDefaultRandomMaxMs;
    if (minimum <= 0)
        minimum = kDefaultRandomMinMs;
    int64_t divisor = maximum - minimum;
    // Equal times would otherwise divide by zero; with divisor 1 the remainder is 0 and the delay
    // is the minimum.
    if (divisor == 0)
        divisor = 1;
    int64_t remainder = static_cast<int64_t>(rand()) % divisor;
    if (remainder < 0)
        remainder = -remainder;
    // With the defaults the divisor is 20000, so a random number of 25000 leaves 5000 and the
    // delay is 15000 ms. The maximum itself is not reached.
    m_randomDelay = static_cast<int>(std::min<int64_t>(minimum + remainder, std::numeric_limits<int>::max()));
    m_randomTimer.SetTime();
}

void TGCharacter::CheckRandomTimer()
{
    const int state = GetInt(Fld::CharacterAnimState);
    if (state == eCharacterAnimRandom)
        return;
    const bool textShown = g_pGameControl && !g_pGameControl->IsNoTextDisplayed();
    // Walking, shown text or another kind of animation restarts the wait, so the delay measures
    // unbroken idle time.
    if (IsWalking() || textShown || (state != eCharacterAnimCurrent && state != eCharacterAnimStanding))
    {
        m_randomTimer.SetTime();
        return;
    }
    if (m_randomTimer.GetTime() > m_randomDelay)
    {
        StartRandomAnim();
        // A new delay is drawn even if no animation suited the direction; otherwise the search
        // would run again at each check.
        SetRandomTime();
    }
}

// --- drawing ---

void TGCharacter::PositionMainAnimation()
{
    // A model animation is positioned without a valid sprite index, since its picture is rendered
    // and not taken from the frames.
    if (m_pMainAnimation && (m_pMainAnimation->IsSpriteIndexValid() || m_pMainAnimation->IsModelAnimation()))
        m_pMainAnimation->SetPosition(m_position, AnimationSize(GetInt(Fld::CharacterSize)));
}

void TGCharacter::Draw()
{
    m_pPicture = nullptr;
    PositionMainAnimation();
    const int tint = GetInt(Fld::CharacterTint);
    // A value from 0 to 0xFFFFFF is the character's own tint; anything else means the scene's tint
    // at the character's position, or -1 without a game control.
    if (tint >= 0 && tint <= 0xFFFFFF)
        m_tintColour = tint;
    else
        m_tintColour = g_pGameControl ? g_pGameControl->GetScene().GetTint(m_position) : -1;
    TManagedObject::Draw();
}

void TGCharacter::UpdateSpriteRect()
{
    if (!OnCurrentScene())
        return;
    // The scene is made current before the animation is positioned.
    if (g_pGameControl)
        g_pGameControl->GetScene().SetCurrent();
    SetSpritePosition();
}

void TGCharacter::SetSpritePosition()
{
    m_pPicture = nullptr;
    PositionMainAnimation();
}

// The main animation's sprite comes first, then m_pPicture, then an empty rectangle. For a model
// the sprite's rectangle is passed to the model animation, which returns the part in use.
wxRect TGCharacter::GetCurrentSpriteRect() const
{
    if (m_pMainAnimation && m_pMainAnimation->GetCurrentSprite())
    {
        const wxRect rect = m_pMainAnimation->GetCurrentSprite()->GetDestRect();
        if (m_pMainAnimation->IsModelAnimation())
            return m_pMainAnimation->GetModelAnimation()->GetCurrentRect(rect);
        return rect;
    }
    if (m_pPicture)
        return m_pPicture->GetDestRect();
    return wxRect(0, 0, 0, 0);
}

wxSize TGCharacter::GetCurrentDimension() const
{
    // A 3D model is as large as the part of its render target it covers,
    // as drawn (already scaled by the animation's size).
    if (m_pMainAnimation && m_pMainAnimation->IsModelAnimation())
        return GetCurrentSpriteRect().GetSize();
    TPictureIO* picture = m_pMainAnimation && m_pMainAnimation->IsSpriteIndexValid()
                              ? m_pMainAnimation->GetCurrentSprite()
                              : m_pPicture;
    if (!picture)
        return wxSize(0, 0);
    // Must come before the width and height are read.
    picture->EnsureSizeValid();
    // CharacterSize is a percentage: a picture 200 wide at size 50 gives 100. The product is
    // formed in 64 bits and the division rounds towards zero.
    const int64_t size = GetInt(Fld::CharacterSize);
    return wxSize(static_cast<int>(picture->GetWidth() * size / 100), static_cast<int>(picture->GetHeight() * size / 100));
}

void TGCharacter::SetAlpha()
{
    // Stores the alpha as a whole percentage, with the fraction cut off: 0.5 gives 50. No change
    // event is sent.
    SetValue(Fld::CharacterVisibility, static_cast<int>(m_alpha * 100.0f), eSendEventNever);
}
