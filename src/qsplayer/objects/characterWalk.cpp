// Character placement, destinations, the per-frame walking step, reaching
// and following other characters, the walking sound and the scene action
// areas a character enters and leaves.
#include "qsplayer/objects/characterGame.h"

#include "baselib/log.h"
#include "mmedialib/soundInterface.h"
#include "qscommon/geometryFunctions.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/objectManager.h"
#include "qsplayer/objects/sceneActionArea.h"
#include "qstables/action.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
const wxPoint kNoPoint(-1, -1);
// A frame gap above this counts as this long, so a stall never makes the
// character jump far.
constexpr int64_t kMaxStepMs = 500;
constexpr int64_t kFollowAimMs = 1000;

// A coordinate of the exact position as the managed position (truncated
// towards zero; a value outside int, or not a number, keeps the old one).
int Truncated(double value, int old)
{
    if (!std::isfinite(value) || value >= 2147483647.0 || value <= -2147483648.0)
        return old;
    return static_cast<int>(value);
}
} // namespace

// --- placement ---

void TGCharacter::SetPositionPoint(const wxPoint& point)
{
    m_position = point;
    m_exactPosition = wxRealPoint(point.x, point.y);
}

void TGCharacter::AssignToScene(const TQuorvellanObject& scene, const wxPoint& point, int direction)
{
    SetLink(Fld::CharacterScene, scene, false);
    SetPositionPoint(point);
    SetValue(Fld::CharacterPosition, point, eSendEventNever);
    if (direction != -1)
    {
        m_directionIndex = GetDirectionIndex(direction, eCharacterAnimCurrent);
        SetValue(Fld::CharacterDirection, direction, eSendEventNever);
    }
    StopWalking(false);
    SetValue(Fld::CharacterState, m_walkingState, eSendEventNever);
    StopCharacterAnim(true);
    m_hasWaySystem = m_waySystem.SetWaySystem(scene.GetLink(Fld::SceneCurrentWaySystem));

    m_areasInside.clear();
    if (const TSceneActionAreaList* areas = TGScene::GetActionAreas(scene))
    {
        for (TSceneActionArea* area : *areas)
        {
            if (area->CanTrigger(*this) && area->IsInside(point))
            {
                m_areasInside.push_back(area);
                StartAreaActions(*area, eExecutionTypeCharacterEntersArea);
            }
        }
    }
}

void TGCharacter::SetWaySystem(const TQuorvellanObject& waySystem, bool resize)
{
    m_hasWaySystem = m_waySystem.SetWaySystem(waySystem);
    if (resize)
    {
        m_waySystem.SetNoLines(m_waySystem.GetNoLines());
        SetCurrentSize();
    }
    if (IsWalking())
        StopWalking(true);
}

void TGCharacter::InitWaySystem(int lines)
{
    m_waySystem.SetNoLines(lines);
    SetCurrentSize();
}

int TGCharacter::CalculateSize() const
{
    if (!GetBool(Fld::CharacterScale))
        return 100;
    int64_t size = m_waySystem.GetCalculatedSize(m_position);
    const int factor = GetInt(Fld::CharacterScaleFactor);
    if (factor != 100)
        size = size * factor / 100;
    return static_cast<int>(std::clamp<int64_t>(size, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void TGCharacter::SetCurrentSize()
{
    SetValue(Fld::CharacterSize, CalculateSize(), eSendEventNever);
}

// --- destinations ---

bool TGCharacter::StandingAt(const wxPoint& point) const
{
    return m_walkingState == 0 || (m_walkingState == 2 && m_position == point);
}

wxPoint TGCharacter::GetPointNextTo(const wxPoint& point) const
{
    const TTPoint next = m_waySystem.GetPointNextTo(point);
    return next.IsEmpty() ? wxPoint(0, 0) : next.GetPoint(Fld::PointPosition);
}

void TGCharacter::SetFreeDestination(wxPoint point, bool keepObject)
{
    if (!keepObject)
        ClearLink(Fld::CharacterDestinationObject, false);
    if (!m_hasWaySystem)
    {
        // Without a usable border: straight to the way point nearest to the
        // destination. Without way points either the character stays.
        if (m_waySystem.GetPointNextTo(point).IsEmpty())
            point = m_position;
        else
            point = GetPointNextTo(point);
        SetValue(Fld::CharacterDestination, point, eSendEventNever);
    }
    if (m_position == point)
    {
        StopWalking(true);
        return;
    }
    const int previousIndex = m_directionIndex;
    if (m_hasWaySystem && m_waySystem.CheckCrossBorders(m_position, point))
    {
        const TTPoint next = m_waySystem.GetPointNextTo(point);
        if (next.IsEmpty() || !m_waySystem.CalculateWay(next, m_position, point))
        {
            SetValue(Fld::CharacterDestination, m_position, eSendEventNever);
            StopWalking(true);
            return;
        }
        SetValue(Fld::CharacterDestination, m_waySystem.GetDestination(), eSendEventNever);
    }
    else
        m_waySystem.SetDestination(point);

    const int direction = m_waySystem.GetDirectionToNextDestination(m_position);
    m_directionIndex = GetDirectionIndex(direction, eCharacterAnimCurrent);
    SetValue(Fld::CharacterDirection, direction, eSendEventNever);
    m_stepTimer.SetTime();

    if (m_walkingState == 3)
    {
        if (m_directionIndex == previousIndex)
            return;
        HideShownAnimation();
        StartWalkAnim();
        return;
    }
    m_walkingState = 3;
    m_stillMs = 0;
    SetValue(Fld::CharacterState, 3, eSendEventNever);
    StartWalkAnim();
    CheckWalkingSound();
}

void TGCharacter::StopWalking(bool restartAnimation)
{
    m_walkingState = 2;
    m_stillMs = 0;
    SetValue(Fld::CharacterState, 2, eSendEventNever);
    SetValue(Fld::CharacterDestination, GetPoint(Fld::CharacterPosition), eSendEventNever);
    ClearLink(Fld::CharacterDestinationObject, false);
    if (GetInt(Fld::CharacterAnimState) == eCharacterAnimWalk)
        StopCharacterAnim(true);
    StopWalkingSound();
    ClearLink(Fld::CharacterActionCharacter, false);
    if (restartAnimation)
    {
        if (g_pGameControl && g_pGameControl->IsTalking(*this))
            StartTalkAnim();
        else
            StartStandingAnim();
    }
}

void TGCharacter::SetOnDestination()
{
    if (!IsWalking())
        return;
    const wxPoint destination = m_waySystem.GetDestination();
    SetPositionPoint(destination);
    SetValue(Fld::CharacterPosition, destination, eSendEventNever);
    const TQuorvellanObject object = GetLink(Fld::CharacterDestinationObject);
    if (!object.IsEmpty())
    {
        AlignToObject(object);
        ClearLink(Fld::CharacterDestinationObject, true);
    }
    StopWalking(true);
}

void TGCharacter::AdjustTimers()
{
    const int64_t paused = TGameControl::s_stopTime.GetTime();
    m_stepTimer.AdjustTimer(static_cast<long>(paused));
    if (m_stepTimer.GetTime() < 0)
        m_stepTimer.SetTime();
    m_fadeTimer.AdjustTimer(static_cast<long>(paused));
    if (m_fadeTimer.GetTime() < 0)
        m_fadeTimer.SetTime();
}

// --- the walking step ---

namespace
{
// A walk-cycle curve is read at index position / frames * 99, the position
// running from 0 up to (not including) the number of frames: indices 0 to
// 98 are reached.
constexpr size_t kWalkCycleIndices = 99;

// The curve's index for an animation position (frame index plus the pause's
// completion); -1 for a frameless animation or a position that is not a
// number, and none inside the curve for a huge one.
int WalkCycleIndex(float position, int frames)
{
    if (frames <= 0 || !std::isfinite(position))
        return -1;
    const float scaled = position / static_cast<float>(frames) * static_cast<float>(kWalkCycleIndices);
    return scaled > -1.0f && scaled < 2147483520.0f ? static_cast<int>(scaled) : -1;
}

// The factor of a walk-cycle entry: twice the entry (at most the largest
// float, so that a step of 0 stays 0). An entry of 0 or less holds the
// character at that frame, and so does one that is not a finite number:
// the shaped step never goes back nor becomes a non-number, so a walk that
// moves at some frame arrives.
float WalkCycleFactor(float entry)
{
    if (!std::isfinite(entry) || !(entry > 0.0f))
        return 0.0f;
    return std::min(2.0f * entry, std::numeric_limits<float>::max());
}
} // namespace

float TGCharacter::WalkCycleStep(float step, const std::vector<float>& curve) const
{
    if (!m_pMainAnimation)
        return step;
    const int frames = m_pMainAnimation->GetFrameCount();
    // An animation without frames (a 3D model's) has no place in the cycle:
    // its walk takes the plain step, as normal play does, without a word.
    if (frames <= 0)
        return step;
    const float position =
        static_cast<float>(m_pMainAnimation->GetCurrentSpriteIndex()) + m_pMainAnimation->GetPauseCompletion();
    const int index = WalkCycleIndex(position, frames);
    if (index >= 0 && static_cast<size_t>(index) < curve.size())
        return step * WalkCycleFactor(curve[static_cast<size_t>(index)]);
    QLOG_MESSAGE("Error Walkcycle %d %f %d %f", frames, static_cast<double>(position), index,
                 static_cast<double>(step));
    return step;
}

bool TGCharacter::WalkCycleMoves(const std::vector<float>& curve, float millisecondStep) const
{
    // A step moves the character when it is at least the shortest step that
    // changes its exact position; a walk whose every step is shorter (an
    // entry of 1e-30, say) would stand still for ever. The step of one
    // millisecond, the shortest frame gap that steps at all, is measured:
    // what moves then moves at every longer gap.
    const double shortest = m_waySystem.GetShortestStep(m_exactPosition);
    const auto moves = [shortest](float step) { return step > 0.0f && static_cast<double>(step) >= shortest; };
    // Without a shown animation with frames, or with indices outside the
    // curve, the step is taken unshaped.
    const int frames = m_pMainAnimation ? m_pMainAnimation->GetFrameCount() : 0;
    if (frames <= 0 || curve.size() < kWalkCycleIndices)
        return moves(millisecondStep);
    // Only the entries the animation can reach count: a frame is read from
    // the index of its start on, and its pause's completion carries the
    // index on towards the next frame's; a frame without a pause (0 or
    // less) is read at its start alone, at every step.
    for (int frame = 0; frame < frames; ++frame)
    {
        const int from = WalkCycleIndex(static_cast<float>(frame), frames);
        const int to = m_pMainAnimation->GetFramePause(frame) <= 0
                           ? from
                           : std::min(WalkCycleIndex(static_cast<float>(frame + 1), frames),
                                      static_cast<int>(kWalkCycleIndices) - 1);
        for (int index = std::max(from, 0); index <= to; ++index)
            if (moves(millisecondStep * WalkCycleFactor(curve[static_cast<size_t>(index)])))
                return true;
    }
    return false;
}

int64_t TGCharacter::LongestStandStill() const
{
    // However long the animation's pauses (a frame may pause for 24 days):
    // a walk that has not moved for half a minute of game time does not
    // move.
    constexpr int64_t kMostMs = 30000;
    int64_t cycle = kMaxStepMs;
    if (m_pMainAnimation)
    {
        const int frames = m_pMainAnimation->GetFrameCount();
        for (int frame = 0; frame < frames && 2 * cycle < kMostMs; ++frame)
            cycle += std::max(m_pMainAnimation->GetFramePause(frame), 0) + kMaxStepMs;
    }
    return std::min(2 * cycle, kMostMs);
}

void TGCharacter::EndWalkThatCannotMove(const wxString& reason)
{
    // Such a walk would never arrive (or walk away for ever): it ends at
    // once where the character stands, and what waits on it goes on. The
    // warning is given once per cause: a follower that cannot move tries
    // again at every re-aim.
    if (reason != m_cannotWalkWarned)
    {
        QLOG_WARNING("Character '%s' (data id: %d) cannot walk because %s; the walk ends where it stands.",
                     GetName().c_str(), GetId().GetObjectId(), reason);
        m_cannotWalkWarned = reason;
    }
    StopWalking(true);
}

void TGCharacter::WalkWay()
{
    if (m_walkingState != 3)
        return;
    const int64_t elapsed = std::clamp<int64_t>(m_stepTimer.GetTime(), 0, kMaxStepMs);
    const int speed = m_currentOutfit.GetInt(Fld::OutfitCharacterSpeed);
    const int size = GetInt(Fld::CharacterSize);
    // A negative speed is what a character without an outfit reads; a size
    // of 0 or less comes of a scale factor of 0 or less.
    if (speed <= 0)
    {
        EndWalkThatCannotMove(wxString::Format("its speed is %d", speed));
        return;
    }
    if (size <= 0)
    {
        EndWalkThatCannotMove(wxString::Format("its size is %d", size));
        return;
    }
    const double perMillisecond = speed * (size / 100.0) / 1000.0;
    std::vector<float> curve;
    m_currentOutfit.GetFloats(Fld::OutfitWalkCycleCurve, curve);
    if (!WalkCycleMoves(curve, static_cast<float>(perMillisecond)))
    {
        EndWalkThatCannotMove("its outfit's walk cycle has no step forward");
        return;
    }
    const float step = WalkCycleStep(static_cast<float>(perMillisecond * static_cast<double>(elapsed)), curve);

    m_stepTimer.SetTime();
    int direction = -1;
    const wxRealPoint before = m_exactPosition;
    const bool finished = m_waySystem.GetNextPosition(m_exactPosition, &direction, step);
    if (finished || m_exactPosition != before)
    {
        // This walk moves: a later one that cannot is warned of again.
        m_stillMs = 0;
        m_cannotWalkWarned.clear();
    }
    else
    {
        // The frames may read the curve only where it holds the character
        // (a frame time that steps over its one forward entry, a first
        // frame held for good): a walk that has not moved through two
        // cycles of its animation does not move at all.
        m_stillMs += elapsed;
        if (m_stillMs > LongestStandStill())
        {
            EndWalkThatCannotMove("its outfit's walk cycle has no step forward");
            return;
        }
    }
    m_position = wxPoint(Truncated(m_exactPosition.x, m_position.x), Truncated(m_exactPosition.y, m_position.y));
    SetValue(Fld::CharacterPosition, m_position, eSendEventNever);

    if (finished)
    {
        const TQuorvellanObject object = GetLink(Fld::CharacterDestinationObject);
        if (object.IsEmpty())
        {
            const TQuorvellanObject target = GetLink(Fld::CharacterActionCharacter);
            if (!target.IsEmpty() && target.GetPoint(Fld::CharacterActionDestPosition) != kNoPoint)
            {
                TGCharacter* other = LoadedCharacter(target);
                if (other && other->IsReached(*this, false) && g_pGameControl)
                    g_pGameControl->GetObjectManager().ObjectReached(other);
            }
            StopWalking(true);
        }
        else
        {
            AlignToObject(object);
            StopWalking(true);
            if (g_pGameControl)
                g_pGameControl->GetObjectManager().ObjectReached(*this, object);
            ClearLink(Fld::CharacterDestinationObject, true);
        }
    }
    else if (direction != -1)
    {
        SetValue(Fld::CharacterDirection, direction, eSendEventNever);
        const int index = GetDirectionIndex(direction, eCharacterAnimWalk);
        if (index >= 0 && static_cast<size_t>(index) < m_walkAnimations.size())
        {
            // The index follows the walk, so a later turn compares against
            // the direction walked now.
            m_directionIndex = index;
            const TQuorvellanObject& walk = m_walkAnimations[static_cast<size_t>(index)];
            if (!m_pMainAnimation || m_pMainAnimation->GetDataObject().GetId() != walk.GetId())
            {
                HideShownAnimation();
                StartWalkAnim();
            }
        }
    }
    SetCurrentSize();
    UpdateActionAreas();
}

// --- action areas ---

void TGCharacter::StartAreaActions(const TSceneActionArea& area, int executionType)
{
    TQList actions;
    area.GetLinks(Fld::ActionAreaActions, eTypeOrderUnsorted, actions);
    for (TQuorvellanObject* areaAction : actions)
    {
        const TQuorvellanObject who = areaAction->GetLink(Fld::AreaActionCharacter);
        if (!(who.IsEmpty() || who.IsAnyObject() || who == *this))
            continue;
        const TQuorvellanObject action = areaAction->GetLink(Fld::AreaActionAction);
        if (!action.IsEmpty() && action.GetInt(Fld::ActionExecutionType) == executionType)
            TGAction::AddRunningAction(action);
    }
}

void TGCharacter::UpdateActionAreas()
{
    const TSceneActionAreaList* areas = TGScene::GetActionAreas(GetLink(Fld::CharacterScene));
    if (!areas)
        return;
    std::vector<TSceneActionArea*> entered;
    for (TSceneActionArea* area : *areas)
    {
        if (area->CanTrigger(*this) && area->IsInside(m_position))
            entered.push_back(area);
    }
    for (auto it = m_areasInside.begin(); it != m_areasInside.end();)
    {
        const auto still = std::find(entered.begin(), entered.end(), *it);
        if (still != entered.end())
        {
            entered.erase(still);
            ++it;
            continue;
        }
        TSceneActionArea* left = *it;
        it = m_areasInside.erase(it);
        StartAreaActions(*left, eExecutionTypeCharacterLeavesArea);
    }
    for (TSceneActionArea* area : entered)
    {
        StartAreaActions(*area, eExecutionTypeCharacterEntersArea);
        m_areasInside.push_back(area);
    }
}

// --- reaching and following ---

TGCharacter* TGCharacter::LoadedCharacter(const TQuorvellanObject& character)
{
    if (character.IsEmpty() || !g_pGameControl)
        return nullptr;
    for (TGCharacter* loaded : g_pGameControl->GetAllCharacters())
    {
        if (*loaded == character)
            return loaded;
    }
    return nullptr;
}

bool TGCharacter::IsReached(const TGCharacter& other, bool following) const
{
    if (GetLink(Fld::CharacterScene) != other.GetLink(Fld::CharacterScene))
        return false;
    const wxPoint& here = GetPoint(Fld::CharacterPosition);
    const wxPoint& there = other.GetPoint(Fld::CharacterPosition);
    const int64_t distance = ManhattanDistance(here, there);
    int64_t reach = 0;
    if (following)
        reach = static_cast<int64_t>(m_followReach) *
                (static_cast<int64_t>(GetInt(Fld::CharacterSize)) + other.GetInt(Fld::CharacterSize)) / 200;
    else
    {
        const wxPoint& meeting = GetPoint(Fld::CharacterActionDestPosition);
        if (meeting != kNoPoint)
            return there == meeting;
        const wxSize dimension = GetCurrentDimension();
        reach = dimension.x > 0 ? static_cast<int64_t>(1.5 * dimension.x) : 50;
    }
    return distance <= reach;
}

bool TGCharacter::IsReached(TGCharacter* walker) const
{
    return walker && IsReached(*walker, false);
}

void TGCharacter::SetActionCharacter(TGCharacter& other, TMouseEventEnum event)
{
    SetLink(Fld::CharacterActionCharacter, other, false);
    m_pFollowedCharacter = nullptr;
    if (GetLink(Fld::CharacterScene) == other.GetLink(Fld::CharacterScene))
    {
        const wxPoint& meeting = other.GetPoint(Fld::CharacterActionDestPosition);
        // Notifying: the handler starts the walk.
        SetValue(Fld::CharacterDestination, meeting != kNoPoint ? meeting : other.GetPosition(), eSendEventOnChange);
        if (g_pGameControl)
            g_pGameControl->GetObjectManager().SaveEventInfo(event);
    }
    m_followTimer.SetTime();
}

void TGCharacter::ClickedWithoutReach(TGCharacter* walker, TMouseEventEnum event)
{
    if (walker && walker != this)
        walker->SetActionCharacter(*this, event);
}

void TGCharacter::AlignCharacter(TGCharacter* other) const
{
    if (!other || other == this)
        return;
    const wxPoint delta = m_position - other->GetPosition();
    other->SetValue(Fld::CharacterDirection, GetAngle(static_cast<float>(delta.x), static_cast<float>(delta.y)),
                    eSendEventOnChange);
}

void TGCharacter::AlignToObject(const TQuorvellanObject& object)
{
    const int direction = object.GetInt(Fld::ObjectDirection);
    if (!object.IsEmpty() && direction != -1)
        SetValue(Fld::CharacterDirection, direction, eSendEventOnChange);
}

void TGCharacter::AimAtFollowed()
{
    SetValue(Fld::CharacterDestination, m_pFollowedCharacter->GetPosition(), eSendEventOnChange);
    m_followTimer.SetTime();
}

void TGCharacter::UpdateCharacter()
{
    const TQuorvellanObject target = GetLink(Fld::CharacterActionCharacter);
    if (!target.IsEmpty() && target.GetPoint(Fld::CharacterActionDestPosition) == kNoPoint)
    {
        TGCharacter* other = LoadedCharacter(target);
        if (other && other->IsReached(*this, false))
        {
            if (g_pGameControl)
                g_pGameControl->GetObjectManager().ObjectReached(other);
            StopWalking(true);
        }
    }
    if (m_pFollowedCharacter && m_pFollowedCharacter != this &&
        m_pFollowedCharacter->GetLink(Fld::CharacterScene) == GetLink(Fld::CharacterScene))
    {
        if (IsReached(*m_pFollowedCharacter, true))
        {
            if (IsWalking())
                StopWalking(true);
            const TQuorvellanObject action = GetLink(Fld::CharacterFollowAction);
            if (!action.IsEmpty())
                TGAction::AddRunningAction(action);
            m_followTimer.SetTime();
        }
        else if (m_followTimer.GetTime() >= kFollowAimMs)
            AimAtFollowed();
    }
}

// --- walking sound ---

void TGCharacter::CheckWalkingSound()
{
    if (m_walkingState != 3 || !m_hasWalkingSound || m_walkingSoundPlaying || m_walkingSoundHeld || !g_pGameControl)
        return;
    const TQuorvellanObject game = GetGameRecord();
    if (GetLink(Fld::CharacterScene) != game.GetLink(Fld::GameCurrentScene))
        return;
    TSoundInterface* sound = g_pGameControl->GetSoundManager();
    if (!sound)
        return;
    int width = 0;
    int height = 0;
    g_pGameControl->GetWindowSize(&width, &height);
    const int64_t x = static_cast<int64_t>(m_position.x) - g_pGameControl->GetScene().GetScrollPos().x;
    // A game area without width plays in the middle.
    const int balance =
        width > 0 ? static_cast<int>(static_cast<double>(std::clamp<int64_t>(x, 0, width)) / width * 200.0 - 100.0)
                  : 0;
    const int volume = std::clamp(GetInt(Fld::CharacterSize), 0, 100);
    sound->Play(m_walkingSound, volume, balance, true, eSoundTypeWalkingSound, true, 0);
    m_walkingSoundPlaying = true;
}

void TGCharacter::ResumeWalkingSound()
{
    m_walkingSoundHeld = false;
    CheckWalkingSound();
}

void TGCharacter::SetCurrentWalkingSound(const wxFileName& file)
{
    StopWalkingSound();
    m_walkingSound = file;
    m_hasWalkingSound = file.IsOk() && !file.GetFullPath().empty();
    CheckWalkingSound();
}

void TGCharacter::StopWalkingSound()
{
    if (!m_walkingSoundPlaying)
        return;
    if (g_pGameControl && g_pGameControl->GetSoundManager())
        g_pGameControl->GetSoundManager()->Stop(m_walkingSound);
    m_walkingSoundPlaying = false;
}
