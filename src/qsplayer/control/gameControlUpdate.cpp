// The game control's frame update, the view that follows the scroll
// character or scrolls to a target, and the placing of the interfaces
// around the scene area.
#include "qsplayer/control/gameControl.h"
#include "qsplayer/control/gameControlScroll.h"

#include "baselib/log.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "mmedialib/soundInterface.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/interfaceGame.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace gamescroll
{

// Halves toward minus infinity, where plain integer division rounds toward zero: -3 gives -((3 +
// 1) / 2) = -2, not -1. Centres computed from it therefore do not shift by a pixel when a
// coordinate passes below zero.
int64_t FloorHalf(int64_t value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

// Saturates instead of wrapping: 3000000000 becomes INT_MAX.
int ClampToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

namespace
{
// Walking towards the left half of the circle (91 .. 269 degrees).
bool WalksLeft(const TScrollSubject& subject)
{
    // Exactly 90 and 270 count as neither left nor right, so a subject walking straight up or down
    // never blocks or drops a horizontal scroll.
    return subject.walking && subject.direction >= 91 && subject.direction <= 269;
}
// Walking outside 90 .. 270 degrees (towards the right).
bool WalksRight(const TScrollSubject& subject)
{
    return subject.walking && (subject.direction < 90 || subject.direction > 270);
}
} // namespace

// Takes a snapshot that does not follow later adjustments of the control. It reads the fractional
// scroll position, because steps smaller than a pixel would be lost if each frame started again
// from a whole number.
TScrollView TScrollView::Of(const TPaintControl& control)
{
    TScrollView view;
    const wxRealPoint scroll = control.GetFloatScrollPos();
    view.x = scroll.x;
    view.y = scroll.y;
    view.width = control.GetWorktopWidth();
    view.height = control.GetWorktopHeight();
    view.visibleWidth = control.GetVisibleSize().x;
    view.visibleHeight = control.GetVisibleSize().y;
    return view;
}

// Without a usable sprite the box shrinks to the bare position with no size, so the edge rules
// still have a point to test.
wxRect TScrollSubject::Box() const
{
    if (spriteRect.width <= 0 || spriteRect.height <= 0)
        return wxRect(position.x, position.y, 0, 0);
    return spriteRect;
}

// Decides whether a horizontal scroll runs: 0 is none, 1 left, 2 right. A direction already
// running is kept even when the subject is back inside the margins, because FollowStep is what
// ends it. The edges are tested only from rest, the right one first.
int HorizontalDirection(int direction, const TScrollView& view, const TScrollSubject& subject, int distance)
{
    if (direction != 0)
    {
        // Dropped when the subject walks against it.
        if ((direction == 2 && WalksLeft(subject)) || (direction != 2 && WalksRight(subject)))
            direction = 0;
        return direction;
    }
    const wxRect r = subject.Box();
    // Where one edge's rule does not start a scroll (the subject walks away
    // from it), the other edge is tested too.
    const double right = static_cast<double>(int64_t{r.x} + r.width + distance - 1) - view.x;
    if (view.width > view.x + view.visibleWidth && right > view.visibleWidth && !WalksLeft(subject))
        return 2;
    const double left = static_cast<double>(int64_t{r.x} - distance) - view.x;
    if (view.x > 0 && left < 0 && !WalksRight(subject))
        return 1;
    return 0;
}

// The vertical counterpart: 0 is none, 3 up, 4 down, with the top edge tested first. Angles 1 to
// 179 lead up the screen and 181 to 359 down it, so a running upward scroll is dropped when the
// subject walks down, and the reverse.
int VerticalDirection(int direction, const TScrollView& view, const TScrollSubject& subject, int distance)
{
    const bool walking = subject.walking;
    const int dir = subject.direction;
    if (direction != 0)
    {
        if ((direction == 3 && walking && dir >= 181 && dir <= 359) ||
            (direction != 3 && walking && dir >= 1 && dir <= 179))
            direction = 0;
        return direction;
    }
    const wxRect r = subject.Box();
    const double top = static_cast<double>(int64_t{r.y} - distance) - view.y;
    if (view.y > 0 && top < 0 && !(walking && dir >= 181))
        return 3;
    const double bottom = static_cast<double>(int64_t{r.y} + r.height + distance - 1) - view.y;
    if (view.height > view.y + view.visibleHeight && bottom > view.visibleHeight && !(walking && dir <= 179))
        return 4;
    return 0;
}

// Moves the view one step along each axis that has a direction, and sets that direction to 0 once
// the subject is centred or the scene ends. A scroll thus starts at the margin but runs on to the
// middle, which keeps it from starting and stopping at the edge. The caller must store both
// directions for the next frame.
bool FollowStep(TPaintControl& control, const TScrollSubject& subject, int& horizontal, int& vertical, double step)
{
    const TScrollView view = TScrollView::Of(control);
    bool moved = false;
    const int64_t halfWidth = FloorHalf(view.visibleWidth);
    if (horizontal == 2)
    {
        // With 800 visible pixels and the subject at 700, a view at 100 gives 700 + 400 - 100 =
        // 1000, which is more than 800, so it steps on. At 300 the sum is exactly 800 and the
        // scroll ends with the subject in the middle.
        if (view.width > view.x + view.visibleWidth &&
            static_cast<double>(int64_t{subject.position.x} + halfWidth) - view.x > view.visibleWidth)
        {
            control.AdjustWindowHorizontal(static_cast<float>(view.x + step));
            moved = true;
        }
        else
            horizontal = 0;
    }
    else if (horizontal == 1)
    {
        if (view.x > 0 && static_cast<double>(int64_t{subject.position.x} - halfWidth) - view.x < 0)
        {
            control.AdjustWindowHorizontal(static_cast<float>(view.x - step));
            moved = true;
        }
        else
            horizontal = 0;
    }

    const wxRect r = subject.Box();
    // The middle row of the box: y 100 and height 51 give (200 + 50) / 2 = 125. The vertical axis
    // follows this row, while the horizontal one follows the subject's position.
    const int64_t centre = FloorHalf(2 * int64_t{r.y} + r.height - 1);
    const int64_t halfHeight = FloorHalf(view.visibleHeight);
    if (vertical == 4)
    {
        if (view.height > view.y + view.visibleHeight &&
            static_cast<double>(centre + halfHeight) - view.y > view.visibleHeight)
        {
            control.AdjustWindowVertical(static_cast<float>(view.y + step));
            moved = true;
        }
        else
            vertical = 0;
    }
    else if (vertical == 3)
    {
        if (view.y > 0 && static_cast<double>(centre - halfHeight) - view.y < 0)
        {
            control.AdjustWindowVertical(static_cast<float>(view.y - step));
            moved = true;
        }
        else
            vertical = 0;
    }
    return moved;
}

namespace
{
// Landing is kept apart from moving because TargetStep goes on only while some axis still reports
// eMoved.
enum class TAxisStep
{
    eNone,   // the axis does not move towards the target
    eLanded, // set onto the target
    eMoved   // a step towards the target
};

// Works out one axis without touching the control; result is written only when the return value is
// not eNone. An axis whose view already reaches the end of the scene on the target's side reports
// eNone, even if the target lies further on.
TAxisStep TargetAxis(double position, int size, int visible, int target, double step, double& result)
{
    if (size > position + visible && target > position)
    {
        const double next = position + step;
        // The whole part of the next position decides. From 98.5 with a step of 4 and a target of
        // 100, 102.5 is past it, so the view lands on 100. A next position of 100.6 still counts
        // as a move, and the following call comes back to 100 through the other branch.
        result = static_cast<int64_t>(next) > target ? target : next;
        return static_cast<int64_t>(next) > target ? TAxisStep::eLanded : TAxisStep::eMoved;
    }
    if (position > 0 && position > target)
    {
        const double next = position - step;
        result = static_cast<int64_t>(next) < target ? target : next;
        return static_cast<int64_t>(next) < target ? TAxisStep::eLanded : TAxisStep::eMoved;
    }
    return TAxisStep::eNone;
}
} // namespace

// Steps both axes towards the target and returns true while the scroll has to go on. One axis may
// land while the other still moves; the scroll ends when neither does.
bool TargetStep(TPaintControl& control, const wxPoint& target, double step)
{
    const TScrollView view = TScrollView::Of(control);
    double x = 0.0;
    double y = 0.0;
    const TAxisStep horizontal = TargetAxis(view.x, view.width, view.visibleWidth, target.x, step, x);
    if (horizontal != TAxisStep::eNone)
        control.AdjustWindowHorizontal(static_cast<float>(x));
    const TAxisStep vertical = TargetAxis(view.y, view.height, view.visibleHeight, target.y, step, y);
    if (vertical != TAxisStep::eNone)
        control.AdjustWindowVertical(static_cast<float>(y));
    if (horizontal != TAxisStep::eMoved && vertical != TAxisStep::eMoved)
        return false;
    // A step that the scroll area stops (its edge lies before the target)
    // is no move: the target counts as reached rather than being scrolled
    // towards for ever. Before any time has passed nothing can move yet.
    const wxRealPoint now = control.GetFloatScrollPos();
    return step <= 0.0 || now.x != view.x || now.y != view.y;
}

// Maps a position within the view to a balance from -100 at the left edge to 100 at the right. For
// x 600 in a width of 800 this is (120000 - 80000) / 800 = 50. Positions outside the view take the
// value of the nearer edge, and a view without width gives the centre, which also avoids a
// division by zero.
int WalkingSoundBalance(int64_t x, int visibleWidth)
{
    if (visibleWidth <= 0)
        return 0;
    const int64_t clamped = std::clamp<int64_t>(x, 0, visibleWidth);
    // int(x / (width / 200) - 100), exactly.
    return static_cast<int>((clamped * 200 - int64_t{100} * visibleWidth) / visibleWidth);
}

} // namespace gamescroll

using gamescroll::TScrollSubject;

namespace
{
// The scroll functions work on this copy, so a caller can change a field, as
// ScrollToCharacterIfNeeded does with walking, without affecting the character.
TScrollSubject SubjectOf(const TGCharacter& character)
{
    TScrollSubject subject;
    subject.position = character.GetPosition();
    subject.spriteRect = character.GetCurrentSpriteRect();
    subject.walking = character.IsWalking();
    subject.direction = character.GetInt(Fld::CharacterDirection);
    return subject;
}
} // namespace

// Runs one frame in a fixed order: the view first, then sounds, timers, animations, characters and
// actions, then sorting, sound and sprite cache, and the script's main loop handler last, so that
// the script sees the state this frame has produced.
void TGameControl::Update()
{
    // A scene change asked for while the scene was busy comes first.
    m_scene.RunPendingChange();
    MoveScene();
    UpdateWalkingSounds();
    UpdateRandomTimers();
    TGAnimation::ContinueAnimations();
    HandleCharacters();
    UpdateCursorState();
    UpdateTexts();
    TGAction::ContinueRunningActions();
    // While the view fades to a new scene, finished actions stay in place; they are removed in a
    // frame after the fade.
    if (!m_scene.FadingToNewScene())
        TGAction::DeleteFinishedActions();
    ScrollUpdate();
    m_scene.SortAllObjects();
    m_scene.UpdateSnoopAnimAlpha();
    if (TSoundInterface* sound = GetSoundManager())
    {
        sound->Update();
        sound->UpdateSoundFade(false);
    }
    if (graphics)
    {
        for (TPictureIO* picture : graphics->GetPreloadedPicManager().GetPreloadedPictures())
            picture->CreateSprite(false);
        // The count is stored before the cache is updated, so if the update itself changes it, the
        // next frame notices and updates again.
        const int count = graphics->GetCacheSpriteCount();
        if (count != m_cacheSpriteCount)
        {
            m_cacheSpriteCount = count;
            graphics->UpdateCache();
        }
    }
    if (!m_mainLoopHandler.empty())
        LuaExecuteEventHandler(m_mainLoopHandler, nullptr);
}

// Moves the view for this frame, either towards a set target or after the scroll character; the
// target takes precedence. The frame that lands on the target returns false although the view may
// have changed.
bool TGameControl::MoveScene()
{
    if (!m_moveSceneTimerStarted)
    {
        m_moveSceneTimer.SetTime();
        m_moveSceneTimerStarted = true;
    }
    const int64_t elapsed = m_moveSceneTimer.GetTime();
    // The step is elapsed time times speed, so 20 at a speed of 0.3 gives 6 pixels. After a gap of
    // more than 500 the step is a single pixel, so the view does not leap after a stall.
    const double step = elapsed <= 500 ? static_cast<double>(elapsed) * GetScrollSpeed() : 1.0;
    TQuorvellanObject game = GetQuorvellan()->GetGame();
    const bool toTarget = game.GetBool(Fld::GameScrollTo);
    const TQuorvellanObject running(m_scene);

    bool still = m_scene.IsMenu() || !m_pScrollCharacter || m_scene.FadingToNewScene();
    // Only following the character gives way to IsScrolling and needs the current character in the
    // running scene; a scroll to a target goes on regardless of both.
    if (!toTarget)
        still = still || IsScrolling() || !m_pCurrentCharacter ||
                m_pCurrentCharacter->GetLink(Fld::CharacterScene) != running;
    if (still)
    {
        // Restarted while the view rests, so that the waiting time is not counted as elapsed when
        // scrolling resumes.
        m_moveSceneTimer.SetTime();
        return false;
    }

    bool moved = false;
    if (toTarget)
    {
        const wxPoint target = game.GetPoint(Fld::GameScrollToPoint);
        if (GetScrollSpeed() > 0.0f)
            moved = gamescroll::TargetStep(m_scene, target, step);
        else
        {
            // A scroll speed of 0 or less never gets the view to its target,
            // so nothing would end the scroll nor what waits on it: the view
            // is set on the target at once.
            QLOG_WARNING("The scene cannot scroll at a speed of %d pixels a second; the view is set on its target.",
                         game.GetInt(Fld::GameScrollSpeed));
            // moved stays false here, so the block below ends the scroll in this same frame.
            m_scene.AdjustWindowHorizontal(static_cast<float>(target.x));
            m_scene.AdjustWindowVertical(static_cast<float>(target.y));
        }
        if (!moved)
        {
            // Clearing the flag lets following take over from the next frame, and the scene's own
            // setting decides again whether it scrolls at the edges.
            game.SetValue(Fld::GameScrollTo, false, eSendEventNever);
            m_scene.SetIsScrollable(running.GetBool(Fld::SceneScrollOnEdges));
        }
    }
    else if (game.GetBool(Fld::GameScrollCenterCharacter))
    {
        const TScrollSubject subject = SubjectOf(*m_pScrollCharacter);
        const gamescroll::TScrollView view = gamescroll::TScrollView::Of(m_scene);
        // The directions live in the game's record between frames: last frame's value goes in
        // here, and what FollowStep leaves is written back below.
        int horizontal = gamescroll::HorizontalDirection(game.GetInt(Fld::GameScrollDirectionHorizontal), view,
                                                         subject, game.GetInt(Fld::GameHorizontalScrollDistance));
        int vertical = gamescroll::VerticalDirection(game.GetInt(Fld::GameScrollDirectionVertical), view, subject,
                                                     game.GetInt(Fld::GameVerticalScrollDistance));
        moved = gamescroll::FollowStep(m_scene, subject, horizontal, vertical, step);
        game.SetValue(Fld::GameScrollDirectionHorizontal, horizontal, eSendEventNever);
        game.SetValue(Fld::GameScrollDirectionVertical, vertical, eSendEventNever);
    }
    // Written after any move, so that the record matches the view.
    game.SetValue(Fld::GameScrollPosition, m_scene.GetScrollPos(), eSendEventNever);
    m_moveSceneTimer.SetTime();
    return moved;
}

// Only sets a scroll direction; the view itself moves in later calls of MoveScene. It does nothing
// unless the given character is the game's scroll character, following is switched on and that
// character is in the running scene.
void TGameControl::ScrollToCharacterIfNeeded(const TQuorvellanObject& character)
{
    TQuorvellanObject game = GetQuorvellan()->GetGame();
    const TQuorvellanObject running(m_scene);
    if (m_scene.IsMenu() || !m_pScrollCharacter || game.GetLink(Fld::GameScrollCharacter) != character ||
        !game.GetBool(Fld::GameScrollCenterCharacter) || m_pScrollCharacter->GetLink(Fld::CharacterScene) != running)
        return;
    TScrollSubject subject = SubjectOf(*m_pScrollCharacter);
    // The direction of walking plays no part here.
    subject.walking = false;
    const gamescroll::TScrollView view = gamescroll::TScrollView::Of(m_scene);
    // Passing 0 tests the edges afresh, whatever scroll is running. A result of 0 is not stored,
    // so a scroll in progress is not cancelled.
    const int horizontal =
        gamescroll::HorizontalDirection(0, view, subject, game.GetInt(Fld::GameHorizontalScrollDistance));
    if (horizontal != 0)
        game.SetValue(Fld::GameScrollDirectionHorizontal, horizontal, eSendEventNever);
    const int vertical = gamescroll::VerticalDirection(0, view, subject, game.GetInt(Fld::GameVerticalScrollDistance));
    if (vertical != 0)
        game.SetValue(Fld::GameScrollDirectionVertical, vertical, eSendEventNever);
}

// Puts the view on the current character at once, which need not be the scroll character MoveScene
// follows. A position of (-1, -1) leaves the view where it is, but the scroll directions are still
// cleared.
void TGameControl::CenterScene()
{
    TQuorvellanObject game = GetQuorvellan()->GetGame();
    const TQuorvellanObject running(m_scene);
    if (!m_pCurrentCharacter || m_pCurrentCharacter->GetLink(Fld::CharacterScene) != running)
        return;
    const wxPoint position = m_pCurrentCharacter->GetPosition();
    if (position != wxPoint(-1, -1))
    {
        const wxSize visible = m_scene.GetVisibleSize();
        const wxRect sprite = m_pCurrentCharacter->GetCurrentSpriteRect();
        m_scene.AdjustWindowHorizontal(
            static_cast<float>(position.x - gamescroll::FloorHalf(visible.x)));
        // Centres on the middle of the sprite if there is one, otherwise on the position. A sprite
        // at 500 of height 100 in a view 600 high gives 500 + 50 - 300 = 250.
        const int64_t y = sprite.width > 0 && sprite.height > 0
                              ? int64_t{sprite.y} + gamescroll::FloorHalf(sprite.height) - gamescroll::FloorHalf(visible.y)
                              : int64_t{position.y} - gamescroll::FloorHalf(visible.y);
        m_scene.AdjustWindowVertical(static_cast<float>(y));
    }
    // Without this, MoveScene would carry on a follow scroll begun before the view was centred.
    game.SetValue(Fld::GameScrollDirectionHorizontal, 0, eSendEventNever);
    game.SetValue(Fld::GameScrollDirectionVertical, 0, eSendEventNever);
    game.SetValue(Fld::GameScrollPosition, m_scene.GetScrollPos(), eSendEventNever);
}

// Finishes a scroll to a target in one go. With following switched on, CenterScene runs after the
// jump and so has the last word on the view.
void TGameControl::SetOnScrollDestination()
{
    TQuorvellanObject game = GetQuorvellan()->GetGame();
    const wxPoint target = game.GetPoint(Fld::GameScrollToPoint);
    m_scene.AdjustWindowHorizontal(static_cast<float>(target.x));
    m_scene.AdjustWindowVertical(static_cast<float>(target.y));
    game.SetValue(Fld::GameScrollPosition, m_scene.GetScrollPos(), eSendEventNever);
    if (game.GetBool(Fld::GameScrollCenterCharacter))
        CenterScene();
    game.SetValue(Fld::GameScrollTo, false, eSendEventNever);
}

void TGameControl::SetAllCharactersOnDestination()
{
    for (TGCharacter* character : m_characters)
        character->SetOnDestination();
}

// Adjusts volume and balance of walking sounds that are already playing; it starts none. The first
// call only starts the timer, so the first adjustment comes 500 later.
void TGameControl::UpdateWalkingSounds()
{
    if (!m_walkingSoundTimerStarted)
    {
        m_walkingSoundTimer.SetTime();
        m_walkingSoundTimerStarted = true;
    }
    if (m_walkingSoundTimer.GetTime() < 500)
        return;
    if (TSoundInterface* sound = GetSoundManager())
    {
        const int64_t scrollX = m_scene.GetScrollPos().x;
        const int visibleWidth = m_scene.GetVisibleSize().x;
        const std::vector<TGCharacter*> characters = m_scene.GetCharacters();
        for (TGCharacter* character : characters)
        {
            if (!character->IsWalkingSoundPlaying())
                continue;
            // The scroll position is subtracted because the balance depends on where the character
            // stands in the view, not in the scene.
            const int balance = gamescroll::WalkingSoundBalance(character->GetPosition().x - scrollX, visibleWidth);
            // The character's size doubles as the volume: 60 plays at 60, and 150 is capped at
            // 100.
            const int volume = std::clamp(character->GetInt(Fld::CharacterSize), 0, 100);
            sound->SetStats(character->GetWalkingSound(), volume, balance, eSoundTypeWalkingSound, false, 0);
        }
    }
    m_walkingSoundTimer.SetTime();
}

void TGameControl::UpdateRandomTimers()
{
    // The loop runs over its own copy of the list, so a change to the scene's list during a timer
    // check does not disturb it.
    const std::vector<TGCharacter*> characters = m_scene.GetCharacters();
    for (TGCharacter* character : characters)
        character->CheckRandomTimer();
}

void TGameControl::HandleCharacters()
{
    if (m_scene.IsMenu())
        return;
    // This loop runs over the member list itself, so neither call may add or remove characters in
    // it. Each character walks before it is updated, so the update works with the new position.
    for (TGCharacter* character : m_characters)
    {
        character->WalkWay();
        character->UpdateCharacter();
    }
}

// Appends to the list without clearing it. Characters in other scenes or without a sound file are
// left out, and a sound shared by two characters appears twice.
void TGameControl::GetWalkingSounds(std::vector<wxFileName>& sounds) const
{
    const TQuorvellanObject running(m_scene);
    for (const TGCharacter* character : m_characters)
    {
        if (character->GetLink(Fld::CharacterScene) != running)
            continue;
        const wxFileName sound = character->GetWalkingSound();
        if (!sound.GetFullName().empty())
            sounds.push_back(sound);
    }
}
