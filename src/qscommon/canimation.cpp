/*
 * Steps one animation through its pictures or through the loops of a model animation, keeping the
 * progress in the fields of the active record. Start resets those fields; afterwards
 * SetCurrentSprite runs StepActive, which sits out a random wait, holds the current frame for its
 * pause, then selects the next index and either ends the animation or opens another loop. Model
 * animations branch off to StepModel and count loops by duration instead. Frame fields count from
 * 1 while the stored index counts from 0, with -1 for no frame selected yet. One timer serves
 * waits, pauses and model loops, so it is restarted at each change between them.
 */
#include "qscommon/canimation.h"

#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "datastruct/tableids.h"
#include "graphicslib/picture.h"
#include "qscommon/modelAnimationHooks.h"
#include "qstables/animation.h"
#include "qstables/fieldNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{

// Clamps instead of wrapping: 3000000000 becomes 2147483647. Sums and indexes are computed in 64
// bits and pass through here before they are stored in an int.
int SaturateToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// value * factor rounded half away from zero, saturated to the int range.
int64_t ScaleRounded(int64_t value, float factor)
{
    const double scaled = static_cast<double>(static_cast<float>(value) * factor);
    // The cast below truncates toward zero, so the half is added away from zero first: 7.5 gives 8
    // and -7.5 gives -8.
    const double rounded = scaled >= 0 ? scaled + 0.5 : scaled - 0.5;
    const double limit = static_cast<double>(std::numeric_limits<int>::max());
    // The limits are tested before the cast, because converting a double outside the target's
    // range is undefined. The negated comparison also catches a NaN.
    if (!(rounded < limit))
        return std::numeric_limits<int>::max();
    if (!(rounded > -limit))
        return std::numeric_limits<int>::min();
    return static_cast<int64_t>(rounded);
}

// A draw from [0, count) for a positive count; rand() gives at most
// RAND_MAX, so a range wider than that draws only from its start.
int64_t RandomBelow(int64_t count)
{
    return static_cast<int64_t>(rand()) % count;
}

} // namespace

TCAnimation::TCAnimation(const TQuorvellanObject& active, const TQuorvellanObject& data)
    : TSAnimation(active), m_dataObject(data)
{
    SetName(m_dataObject.GetName());
    const TQuorvellanObject parent = m_dataObject.GetParent();
    const bool ofOutfit = !parent.IsEmpty() && parent.GetId().GetTableId() == eOutfits;
    if (ofOutfit && TTAnimation::IsModelAnimation(m_dataObject))
    {
        // Set before a model is asked for: if none is found, the object still counts as a model
        // animation without pictures, and StepModel ends it at its first step.
        m_isModelAnimation = true;
        m_pModelAnimation = modelhooks::Acquire(parent, m_dataObject);
        if (m_pModelAnimation)
        {
            m_modelPath = parent.GetPath(Fld::OutfitModel).GetFullPath();
            m_pModelSprite = modelhooks::RenderedSprite(m_pModelAnimation);
        }
        return;
    }
    std::vector<TSprite> sprites;
    m_dataObject.GetSprites(Fld::AnimationSprites, sprites);
    m_pictures.reserve(sprites.size());
    // Character frames keep the hit-test mask: characters are hit where
    // their picture is opaque.
    for (const TSprite& sprite : sprites)
        m_pictures.push_back(new TPictureIO(sprite, ofOutfit));
}

TCAnimation::~TCAnimation()
{
    // The current sprite points into m_pictures and owns nothing, so it is cleared before the
    // pictures are deleted.
    m_pCurrentSprite = nullptr;
    m_pModelSprite = nullptr;
    for (TPictureIO* picture : m_pictures)
        delete picture;
    m_pictures.clear();
    modelhooks::Release(m_pModelAnimation);
    m_pModelAnimation = nullptr;
    Remove();
}

void TCAnimation::Start(bool reverse, short size)
{
    int loops = m_dataObject.GetInt(Fld::AnimationNumberOfLoops);
    // A negative count from the data record is played as 0, which means endless.
    if (loops < 0)
    {
        QLOG_WARNING("Animation \"%s\" (data id: %d) has an invalid number of loops (%d).",
                     m_dataObject.GetName().c_str(), m_dataObject.GetId().GetObjectId(), loops);
        loops = 0;
    }
    SetValue(Fld::AnimationLoops, loops, eSendEventNever);
    // The two directions cancel out: a record that replays in reverse, started with reverse set,
    // plays forward.
    const bool reverseReplay = m_dataObject.GetInt(Fld::AnimationReplay) == eReplayReverse;
    SetValue(Fld::PlayOppositeDirection, reverseReplay != reverse, eSendEventNever);
    SetValue(Fld::AnimationCurrentPosition, m_dataObject.GetPoint(Fld::AnimationPosition), eSendEventNever);
    SetValue(Fld::AnimationSize, static_cast<int>(size), eSendEventNever);
    // With -1 the first step skips the pause test and calls SelectFirst, so the first frame
    // appears without delay.
    SetValue(Fld::AnimationCurrentSpriteIndex, -1, eSendEventNever);
    m_pCurrentSprite = nullptr;
    m_stopped = false;
    SetValue(Fld::AnimationActive, true, eSendEventNever);
    if (IsLoopRandom())
        BeginRandomWait();
    else
        SetValue(Fld::AnimationWaiting, false, eSendEventNever);
    SetValue(Fld::FrameCount, 0, eSendEventNever);
    SetValue(Fld::AnimationFirstFrame, 1, eSendEventNever);
    // The range covers all pictures, 1 to 3 for three of them; the fields may be narrowed after
    // the start, and each step reads them again.
    SetValue(Fld::AnimationLastFrame, GetFrameCount(), eSendEventNever);
    // A model that already runs this animation keeps its time, so a walk or
    // standing animation started again goes on smoothly.
    if (!m_pModelAnimation || !modelhooks::StartUnlessRunning(m_pModelAnimation))
        m_timer.SetTime();
}

bool TCAnimation::CanRemoveCurrentSprite() const
{
    // With one loop left and a fixed order, no frame comes back. Random order may draw the same
    // picture again, so its sprite is kept.
    return m_pCurrentSprite && GetAnimationLoops() == 1 && GetInt(Fld::AnimationCurrentSpriteIndex) != -1 &&
           !IsRandomOrder();
}

void TCAnimation::NextSpriteSelected() const {}

int TCAnimation::GetAnimationLoops() const
{
    return GetInt(Fld::AnimationLoops);
}

bool TCAnimation::WaitBetweenLoops() const
{
    return true;
}

void TCAnimation::SetCurrentSprite()
{
    if (GetBool(Fld::AnimationActive))
        StepActive();
}

// Each field is read once a step: the running list steps every animation
// in every frame.
bool TCAnimation::StepActive()
{
    const bool loopRandom = IsLoopRandom();
    // While the wait lasts nothing is shown, yet the animation still counts as active. When it is
    // over the timer restarts, so that the waiting time is not counted towards the first frame or
    // the model's loop.
    if (loopRandom && WaitBetweenLoops() && GetBool(Fld::AnimationWaiting))
    {
        if (m_timer.GetTime() < GetInt(Fld::AnimationWaitingTime))
        {
            m_pCurrentSprite = nullptr;
            return true;
        }
        SetValue(Fld::AnimationWaiting, false, eSendEventNever);
        m_timer.SetTime();
    }
    // A model animation shows the model at the timer's time: a loop lasts
    // the model animation's duration. Without a model, or with a duration
    // of 0, there is nothing to play and it ends at once, so that a wait
    // on it returns.
    if (m_isModelAnimation)
        return StepModel();
    const int index = GetInt(Fld::AnimationCurrentSpriteIndex);
    // The pause belongs to the frame on show, so it is read before a new index is selected.
    const int pause = GetFramePause(index);
    // A negative pause holds the frame for good.
    if (index != -1 && (pause < 0 || m_timer.GetTime() < pause))
        return true;
    const int loops = GetAnimationLoops();
    // Has to come before the selection: the test reads the stored index, and m_pCurrentSprite
    // still points to the outgoing picture.
    if (CanRemoveCurrentSprite())
        m_pCurrentSprite->RemoveSprite();
    m_timer.SetTime();
    const int64_t first = GetInt(Fld::AnimationFirstFrame);
    const int64_t last = GetInt(Fld::AnimationLastFrame);
    // If the first frame lies beyond the last, the range shrinks to the last frame alone: 5 and 3
    // give lo 3 and last 3, which is index 2.
    const int64_t lo = std::min(first, last);
    const bool randomOrder = IsRandomOrder();
    int64_t selected = index == -1 ? SelectFirst(lo, last, randomOrder)
                                   : SelectNext(index, lo, last, randomOrder);
    bool active = true;
    // The selection has already been stored, so a step past the range shows up here. Forward over
    // frames 1 to 3 the indexes run 0, 1, 2 and then 3, which ends the loop; backward they run 2,
    // 1, 0 and then -1.
    if (EofAt(selected, lo, last, randomOrder))
    {
        if (loops == 1)
        {
            // Finished: the selection past the range is never shown.
            SetValue(Fld::AnimationActive, false, eSendEventNever);
            active = false;
        }
        else
        {
            // A new loop (a negative count, written by a script, plays on
            // like an endless one).
            if (loopRandom)
            {
                // Going back to -1 hides the picture during the wait and makes the step after it
                // open the loop through SelectFirst.
                SetValue(Fld::AnimationCurrentSpriteIndex, -1, eSendEventNever);
                selected = -1;
                BeginRandomWait();
                m_timer.SetTime();
            }
            else
            {
                selected = SelectFirst(lo, last, randomOrder);
            }
            // The count includes the loop being played: 3 goes to 2, then to 1, and the end of
            // that loop finishes the animation. An endless 0 is never decremented.
            if (loops > 1)
                SetValue(Fld::AnimationLoops, loops - 1, eSendEventNever);
        }
    }
    // An index outside the pictures, possible when a script widens the range, shows nothing while
    // the animation runs on.
    m_pCurrentSprite = nullptr;
    if (active && selected >= 0 && static_cast<uint64_t>(selected) < m_pictures.size())
        m_pCurrentSprite = m_pictures[static_cast<size_t>(selected)];
    return active;
}

bool TCAnimation::StepModel()
{
    const long duration = m_pModelAnimation ? modelhooks::DurationMs(m_pModelAnimation) : 0;
    if (duration > 0 && m_timer.GetTime() < duration)
        return true;
    const int loops = GetAnimationLoops();
    // A missing model or a zero duration ends even an endless animation; otherwise only the last
    // counted loop does.
    if (duration <= 0 || loops == 1)
    {
        SetValue(Fld::AnimationActive, false, eSendEventNever);
        return false;
    }
    // The next loop goes on from where this one ended.
    m_timer.AdjustTimer(duration);
    // One step counts at most one loop, however late it comes.
    if (loops > 1)
        SetValue(Fld::AnimationLoops, loops - 1, eSendEventNever);
    return true;
}

void TCAnimation::FirstSprite()
{
    // Stores the index only: the timer, the loop count and the current picture stay as they are.
    // NextSprite does the same, and EofSprite then judges the stored index.
    SelectFirst(RangeLow(), RangeLast(), IsRandomOrder());
}

void TCAnimation::NextSprite()
{
    SelectNext(GetInt(Fld::AnimationCurrentSpriteIndex), RangeLow(), RangeLast(), IsRandomOrder());
}

bool TCAnimation::EofSprite() const
{
    return EofAt(GetInt(Fld::AnimationCurrentSpriteIndex), RangeLow(), RangeLast(), IsRandomOrder());
}

int64_t TCAnimation::SelectFirst(int64_t lo, int64_t last, bool randomOrder)
{
    int64_t index;
    if (randomOrder)
    {
        // The last frame of the range never opens a random loop.
        if (m_pictures.empty())
            index = -1;
        else if (lo == last)
            index = last - 1;
        else
            index = lo + RandomBelow(last - lo) - 1;
        // FrameCount counts the selections that follow the opening one, so it starts again with
        // every random loop.
        SetValue(Fld::FrameCount, 0, eSendEventNever);
    }
    else
    {
        // Turns the 1-based range into a 0-based index: frames 2 to 4 start at 1 going forward and
        // at 3 going backward.
        index = GetBool(Fld::PlayOppositeDirection) ? last - 1 : lo - 1;
    }
    // Script-written frame numbers of 0 or less would give an index below -1; they are held at -1,
    // the value for no frame.
    return StoreIndex(std::max<int64_t>(index, -1));
}

int64_t TCAnimation::SelectNext(int64_t current, int64_t lo, int64_t last, bool randomOrder)
{
    int64_t index;
    if (randomOrder)
    {
        // One less than the number of frames in the range, hence the draw from count + 1 below:
        // frames 1 to 4 give 3, and indexes 0 to 3.
        const int64_t count = last - lo;
        const int64_t start = lo - 1;
        if (count <= 0)
        {
            index = start;
        }
        else
        {
            // Never the same frame twice in a row; the range holds at least
            // two frames here.
            do
                index = RandomBelow(count + 1) + start;
            while (index == current);
        }
        // Counted in 64 bits and saturated, since the field may already hold the largest int.
        const int64_t shown = static_cast<int64_t>(GetInt(Fld::FrameCount)) + 1;
        SetValue(Fld::FrameCount, SaturateToInt(shown), eSendEventNever);
    }
    else
    {
        // Steps past the range on purpose, without wrapping around; EofAt recognises that index as
        // the end of the loop.
        index = current + (GetBool(Fld::PlayOppositeDirection) ? -1 : 1);
    }
    return StoreIndex(index);
}

bool TCAnimation::EofAt(int64_t index, int64_t lo, int64_t last, bool randomOrder) const
{
    // A random loop lasts as many selections as the range has frames, though frames may repeat.
    // For frames 1 to 4 the opening one leaves the count at 0, three more raise it to 3, and the
    // next reaches 4 and ends the loop.
    if (randomOrder)
        return GetInt(Fld::FrameCount) >= last + 1 - lo;
    // Both ends are tested whatever the direction, so an index left outside a range that was
    // changed during play also ends the loop.
    return index >= last || index < lo - 1;
}

int TCAnimation::GetCurrentSpriteIndex() const
{
    return GetInt(Fld::AnimationCurrentSpriteIndex);
}

bool TCAnimation::IsSpriteIndexValid() const
{
    // A model animation has no pictures for an index to refer to.
    if (m_pModelAnimation)
        return false;
    const int index = GetInt(Fld::AnimationCurrentSpriteIndex);
    return index >= 0 && static_cast<size_t>(index) < m_pictures.size();
}

float TCAnimation::GetPauseCompletion() const
{
    const int pause = GetFramePause(GetInt(Fld::AnimationCurrentSpriteIndex));
    // Keeps a zero pause out of the division, and a frame held for good at 0. The result is not
    // capped and may pass 1 when a step comes late.
    if (pause <= 0)
        return 0.0f;
    return static_cast<float>(m_timer.GetTime()) / static_cast<float>(pause);
}

void TCAnimation::SetPosition(const wxPoint& position, short size)
{
    SetValue(Fld::AnimationCurrentPosition, position, eSendEventNever);
    if (size != -1)
        SetValue(Fld::AnimationSize, static_cast<int>(size), eSendEventNever);
}

wxPoint TCAnimation::GetCurrentSpritePosition() const
{
    if (!m_pCurrentSprite)
        return wxPoint(0, 0);
    // The picture may have released its sprite; it is loaded again before its position and width
    // are read.
    m_pCurrentSprite->RefreshSprite(false);
    const wxPoint& picture = m_pCurrentSprite->GetPosition();
    const wxPoint& centre = m_dataObject.GetPoint(Fld::AnimationCenter);
    int64_t dx;
    int64_t dy;
    if (m_pCurrentSprite->IsMirrored())
    {
        // Mirrors the picture's extent around the centre. With centre 50, picture x 10 and width
        // 60, the plain offset of -40 covers -40 to 20; the mirrored one is 50 - 10 - 60 = -20 and
        // covers -20 to 40.
        dx = static_cast<int64_t>(centre.x) - picture.x - m_pCurrentSprite->GetWidth();
        dy = static_cast<int64_t>(picture.y) - centre.y;
    }
    else
    {
        const wxPoint origin = m_pModelAnimation ? modelhooks::Center(m_pModelAnimation) : centre;
        dx = static_cast<int64_t>(picture.x) - origin.x;
        dy = static_cast<int64_t>(picture.y) - origin.y;
    }
    const int size = GetInt(Fld::AnimationSize);
    // At 100 percent the offsets skip the float arithmetic, which cannot hold every large int
    // exactly.
    if (size != 100)
    {
        const float factor = static_cast<float>(size) / 100.0f;
        dx = ScaleRounded(dx, factor);
        dy = ScaleRounded(dy, factor);
    }
    const wxPoint& position = GetPoint(Fld::AnimationCurrentPosition);
    // The animation's position is added after scaling, so the size changes the picture around its
    // centre and does not move that point.
    return wxPoint(SaturateToInt(dx + position.x), SaturateToInt(dy + position.y));
}

bool TCAnimation::IsFinished() const
{
    return !GetBool(Fld::AnimationActive);
}

bool TCAnimation::IsWaiting() const
{
    return GetBool(Fld::AnimationWaiting);
}

bool TCAnimation::IsEndless() const
{
    return GetInt(Fld::AnimationLoops) == 0;
}

bool TCAnimation::IsMoveAnimation() const
{
    return m_dataObject.GetBool(Fld::AnimationMove);
}

bool TCAnimation::IsRandomOrder() const
{
    return m_dataObject.GetInt(Fld::AnimationReplay) == eReplayRandom;
}

bool TCAnimation::IsLoopRandom() const
{
    return m_dataObject.GetBool(Fld::AnimationLoopRandom);
}

void TCAnimation::RefreshSprites()
{
    for (TPictureIO* picture : m_pictures)
        picture->RefreshSprite(false);
}

void TCAnimation::RemoveSprites()
{
    for (TPictureIO* picture : m_pictures)
        picture->RemoveSprite();
}

int TCAnimation::GetFramePause(int64_t index) const
{
    // Without individual pauses the index plays no part, so even -1 gets the record's pause.
    if (!m_dataObject.GetBool(Fld::AnimationUseIndividualPause))
        return m_dataObject.GetInt(Fld::AnimationPause);
    if (index < 0 || static_cast<uint64_t>(index) >= m_pictures.size())
        return 0;
    return m_pictures[static_cast<size_t>(index)]->GetPause();
}

void TCAnimation::BeginRandomWait()
{
    // m_timer measures this wait but is not restarted here; the callers do that. A remainder of 0
    // gives 5000 ms and one of 14999 gives 19999 ms.
    SetValue(Fld::AnimationWaitingTime, rand() % 15000 + 5000, eSendEventNever);
    SetValue(Fld::AnimationWaiting, true, eSendEventNever);
}

int TCAnimation::StoreIndex(int64_t index)
{
    const int stored = SaturateToInt(index);
    SetValue(Fld::AnimationCurrentSpriteIndex, stored, eSendEventNever);
    // Called after the store, so that an override reads the new index from the record.
    NextSpriteSelected();
    return stored;
}

int64_t TCAnimation::RangeLow() const
{
    // Reads the fields anew for the single-part methods; StepActive reads them once itself and
    // hands the range on.
    return std::min(GetInt(Fld::AnimationFirstFrame), GetInt(Fld::AnimationLastFrame));
}

int64_t TCAnimation::RangeLast() const
{
    return GetInt(Fld::AnimationLastFrame);
}
