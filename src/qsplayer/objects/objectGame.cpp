/*
 * Gives managed objects a sprite or animation of their own, a place in the scrolling scene, and
 * the behaviour of items. SetActive is the hub: it starts or hides the main animation, and for
 * scene objects it also prepares the particles and passes on the parallax. The constructors
 * therefore fill in the state it reads before they call it. Drawing and hit testing apply the same
 * parallax shift with opposite signs, so the two must change together. Items are instead drawn
 * around a centre point, and a click that ran no action can make one the used item.
 */
#include "qsplayer/objects/objectGame.h"

#include "datastruct/datagrp.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/characterGame.h"
#include "qsplayer/objects/interfaceGame.h"
#include "qstables/condition.h"
#include "qstables/fieldNumbers.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace
{
constexpr int64_t kParticleStepMs = 25;

wxPoint SceneScroll()
{
    return g_pGameControl ? g_pGameControl->GetScene().GetScrollPos() : wxPoint(0, 0);
}

// A value in 64 bits saturated into the int range: a game's scroll factor
// may be any int, and so may the parallax shifts made of it.
int SaturatedInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// The parallax shift of one axis at the scroll position: parallax x scroll
// / 100, towards zero.
int64_t ParallaxShift(int parallax, int scroll)
{
    // The product is formed in 64 bits, as two large ints would overflow. Parallax -50 at scroll
    // 101 gives -5050 / 100 = -50.
    return int64_t{parallax} * scroll / 100;
}
} // namespace

// --- TMObject ---

TMObject::TMObject(const TQuorvellanObject& object, bool startAnimation)
    : TManagedObject(object), m_sprite(GetLink(Fld::ObjectSprite).GetSprite(Fld::SpriteSprite), false)
{
    m_pPicture = &m_sprite;
    // Starts inactive because SetActive ignores a call that changes nothing; with the base's
    // default of true, the first activation would start no animation.
    m_active = false;
    // Without a sprite the animation is the only picture, so it starts even when the caller did
    // not ask for it.
    m_startAnimationWhenActivated = startAnimation || GetLink(Fld::ObjectSprite).IsEmpty();
    m_alpha = static_cast<float>(std::clamp(GetInt(Fld::ObjectVisibility), 0, 100)) / 100.0f;
    // Fades on from the recorded visibility set above, so a record with 20 and a destination of 80
    // starts at 0.2.
    SetDestAlpha(GetInt(Fld::ObjectDestVisibility), GetInt(Fld::ObjectTimeToDestVisibility));
}

void TMObject::SetActive(bool active)
{
    if (active == m_active)
        return;
    // Hidden in both directions: an animation may have been attached while the object was
    // inactive, and activation is about to replace the pointer.
    HideMainAnimation();
    if (active)
    {
        const TQuorvellanObject animation = GetLink(Fld::ObjectAnimation);
        // The animation must also be in the object's own animation list; a link to any other one
        // starts nothing.
        if (m_startAnimationWhenActivated && !animation.IsEmpty() && IsLinked(Fld::ObjectAnimations, animation))
            SetMainAnimationPointer(TGAnimation::StartAnimation(animation, this, false, 100));
    }
    else
        m_sprite.RemoveSprite();
    m_active = active;
}

wxString TMObject::GetLanguageName() const
{
    return TTObject(*this).GetLanguageName();
}

void TMObject::SetAlpha()
{
    // The percentage is cut, not rounded. No event is sent, since THObject answers a visibility
    // write with a 0 ms fade, which would end the one in progress.
    SetValue(Fld::ObjectVisibility, static_cast<int>(m_alpha * 100.0f), eSendEventNever);
}

void TMObject::GetActionList(TQList& actions) const
{
    GetList(Fld::ObjectActions, actions);
}

// --- TGObject ---

TGObject::TGObject(const TQuorvellanObject& object) : TMObject(object, true)
{
    std::vector<wxPoint> points;
    GetPoints(Fld::ObjectPolygon, points);
    SetPolygon(points);
    m_alwaysReached = false;
    m_skipPostExecution = false;
    m_position = GetPoint(Fld::ObjectPosition);
    m_center = GetInt(Fld::ObjectCenter);
    SetScrollFactors(GetInt(Fld::ObjectScrollFactorX), GetInt(Fld::ObjectScrollFactorY));
    m_hasParticles = !GetLink(Fld::ObjectParticleSystem).IsEmpty();
    // Comes last because SetActive reads the parallax and particle flag set above. Called from
    // this constructor, it runs TGObject's version even while a derived object is being built.
    SetActive(TTCondition(GetLink(Fld::ObjectCondition)).IsTrue() != GetBool(Fld::ObjectConditionNegate));
}

TGObject::~TGObject()
{
    // The snoop animation is known only to this class, so it has to be hidden before the base
    // destructor deals with the others.
    ShowSnoopAnimation(false);
}

void TGObject::SetScrollFactors(int x, int y)
{
    // Factor 100 moves with the scene and needs no shift. Factor 50 is stored as -50: at scroll
    // 200 the shift is -100, so the snoop animation is drawn 100 further right and a tested point
    // moves 100 left.
    m_parallax = !(x == 100 && y == 100);
    m_parallaxX = SaturatedInt(int64_t{x} - 100);
    m_parallaxY = SaturatedInt(int64_t{y} - 100);
    m_sprite.SetParallax(m_parallaxX, m_parallaxY);
}

void TGObject::AnimationStopped(TGAnimation* animation)
{
    if (animation == m_pSnoopAnimation)
        m_pSnoopAnimation = nullptr;
    else
        TMObject::AnimationStopped(animation);
}

bool TGObject::IsInside(const wxPoint& point, const TGDetectInfo& detect) const
{
    if (!detect.objects)
        return false;
    // The point is shifted instead of the polygons, which stay in unshifted scene coordinates.
    wxPoint tested = point;
    if (m_parallax)
    {
        const wxPoint scroll = SceneScroll();
        tested.x = SaturatedInt(tested.x + ParallaxShift(m_parallaxX, scroll.x));
        tested.y = SaturatedInt(tested.y + ParallaxShift(m_parallaxY, scroll.y));
    }
    return TManagedObject::IsInside(tested);
}

bool TGObject::IsWalkable() const
{
    return GetBool(Fld::ObjectIsWalkable);
}

void TGObject::AlignCharacter(TGCharacter* character) const
{
    const int direction = GetInt(Fld::ObjectDirection);
    // A direction of -1 leaves the character facing as it is.
    if (character && direction != -1)
        character->SetValue(Fld::CharacterDirection, direction, eSendEventOnChange);
}

void TGObject::SetActive(bool active)
{
    if (active == m_active)
        return;
    if (m_hasParticles && active)
    {
        m_particleSystem.Init(GetLink(Fld::ObjectParticleSystem), wxString());
        int width = 0;
        int height = 0;
        // Paid from the pre-warm of the shown scene, which the scene and
        // its objects share and the game's time refills.
        int64_t ownBudget = TParticleSystem::kPrewarmBudget;
        // Points at a local allowance until a game control offers the shared one, so SetWindowSize
        // has a budget to draw on either way.
        int64_t* budget = &ownBudget;
        if (g_pGameControl)
        {
            g_pGameControl->GetWindowSize(&width, &height);
            budget = &g_pGameControl->GetScene().ParticlePrewarmBudget();
        }
        m_particleSystem.SetWindowSize(width, height, *budget);
        // Simulated from the switch-on, not from when the object was built.
        m_particleTimer.SetTime();
    }
    TMObject::SetActive(active);
    // Must follow the base call, which may just have started a new animation that does not know
    // the parallax yet.
    if (m_pMainAnimation && m_parallax)
        m_pMainAnimation->SetParallax(m_parallaxX, m_parallaxY);
}

int TGObject::ParticleSteps(int64_t elapsed, int64_t& carry)
{
    // Below 25 ms nothing is due and the carry stays 0; the caller then leaves its timer running,
    // so short frames add up.
    carry = 0;
    if (elapsed < kParticleStepMs)
        return 0;
    int64_t steps = 1;
    // Rounds up the time beyond 50 ms, which leaves a carry of 0 to 25. 60 ms gives 1 + 34 / 25 =
    // 2 steps and carries 10; exactly 50 ms gives 1 step and carries 25.
    if (elapsed > 2 * kParticleStepMs)
        steps += (elapsed - 2 * kParticleStepMs + kParticleStepMs - 1) / kParticleStepMs;
    carry = elapsed - steps * kParticleStepMs;
    return static_cast<int>(std::min<int64_t>(steps, INT32_MAX));
}

void TGObject::Draw()
{
    const float brightness = g_pGameControl ? g_pGameControl->GetScene().GetBrightness() : 1.0f;
    if (brightness == 1.0f)
        m_tintColour = -1;
    else
    {
        // Brightness 0.5 gives 127, or 0x7F, and so the opaque grey 0xFF7F7F7F. Full brightness
        // skips this, as -1 already has all bits set.
        const uint32_t grey = static_cast<uint32_t>(static_cast<int>(brightness * 255.0f)) & 0xFFu;
        m_tintColour = static_cast<int>(0xFF000000u | grey << 16 | grey << 8 | grey);
    }

    TMObject::Draw();

    if (m_active && m_hasParticles)
    {
        int64_t carry = 0;
        const int steps = ParticleSteps(m_particleTimer.GetTime(), carry);
        if (steps > 0)
        {
            for (int i = 0; i < steps; ++i)
                m_particleSystem.IncTime();
            // Restarted only after steps were made, then adjusted by the carry so that the unused
            // time counts towards the next frame.
            m_particleTimer.SetTime();
            m_particleTimer.AdjustTimer(-static_cast<long>(carry));
        }
        const wxPoint scroll = SceneScroll();
        m_particleSystem.SetTranslation(static_cast<float>(scroll.x), static_cast<float>(-scroll.y));
        if (graphics)
            graphics->Draw(m_particleSystem, false);
    }

    DrawSnoopAnimation();
}

void TGObject::DrawSnoopAnimation()
{
    if (!m_active || !m_pSnoopAnimation || !m_pSnoopAnimation->IsSpriteIndexValid())
        return;
    wxPoint position = GetPoint(Fld::ObjectSnoopAnimationPos);
    if (m_parallax)
    {
        const wxPoint scroll = SceneScroll();
        // Subtracts the shift that IsInside adds to the point.
        position.x = SaturatedInt(position.x - ParallaxShift(m_parallaxX, scroll.x));
        position.y = SaturatedInt(position.y - ParallaxShift(m_parallaxY, scroll.y));
    }
    m_pSnoopAnimation->SetPosition(position, -1);
    const float alpha = g_pGameControl ? g_pGameControl->GetScene().GetSnoopAnimAlpha() : 0.0f;
    m_pSnoopAnimation->Draw(alpha, -1, -1);
}

void TGObject::ShowSnoopAnimation(bool show)
{
    if (show)
    {
        const TQuorvellanObject snoop = GetLink(Fld::ObjectSnoopAnimation);
        if (!snoop.IsEmpty() && !m_pSnoopAnimation)
            m_pSnoopAnimation = TGAnimation::StartAnimation(snoop, this, false, 100);
        return;
    }
    if (!m_pSnoopAnimation)
        return;
    TGAnimation* animation = m_pSnoopAnimation;
    // Cleared before the call, so a stop report arriving during it no longer finds the pointer.
    m_pSnoopAnimation = nullptr;
    TGAnimation::HideAnimation(animation, this);
}

// --- TGItem ---

TGItem::TGItem(const TQuorvellanObject& object, bool startAnimation) : TMObject(object, startAnimation)
{
    m_alwaysReached = true;
    m_skipPostExecution = false;
    m_active = false;
    TQuorvellanObject animation = GetLink(Fld::ObjectAnimation);
    if (!animation.IsEmpty())
        animation.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
    // Comes after the loop count is written, because activation may start the animation from that
    // record.
    SetActive(true);
}

TPictureIO* TGItem::CurrentPicture()
{
    if (m_pMainAnimation && m_pMainAnimation->IsSpriteIndexValid() && m_pMainAnimation->GetCurrentSprite())
        return m_pMainAnimation->GetCurrentSprite();
    return &m_sprite;
}

wxPoint TGItem::GetPositionNextToItem()
{
    TPictureIO* picture = CurrentPicture();
    picture->RefreshSprite(false);
    // The middle of the right edge: centre x 100 and width 41 give 120. The refresh comes before
    // the size is read.
    return wxPoint(m_centeredPosition.x + (picture->GetSizedWidth() >> 1), m_centeredPosition.y);
}

void TGItem::StartAnimation()
{
    if (m_active && !GetLink(Fld::ObjectAnimation).IsEmpty() && !m_pMainAnimation)
    {
        // Switched off and on again because SetActive(true) on an active item returns at once.
        SetActive(false);
        SetActive(true);
    }
}

void TGItem::Draw()
{
    TPictureIO* picture = CurrentPicture();
    picture->RefreshSprite(false);
    // Worked out on each draw, as the current sprite and its size can change between frames.
    const wxPoint position(m_centeredPosition.x - (picture->GetSizedWidth() >> 1),
                           m_centeredPosition.y - (picture->GetSizedHeight() >> 1));
    // A picture other than the own sprite can only come from the main animation, so the pointer is
    // not null here.
    if (picture != &m_sprite)
        m_pMainAnimation->SetPosition(position, -1);
    else
        m_sprite.SetPosition(position, -1);
    TMObject::Draw();
}

void TGItem::HandlePreExecution(TGEventInfo& info)
{
    if (!g_pGameControl)
        return;
    for (const TGInterface* interface : g_pGameControl->GetActiveInterfaces())
    {
        // The first interface holding the item in a place holder gets the event, and the search
        // ends there.
        if (TManagedObject* placeHolder = interface->GetPlaceHolder(this))
        {
            placeHolder->ExecuteEvent(info);
            return;
        }
    }
}

void TGItem::HandlePostExecution(TGEventInfo& info, const TGActionInfo& action)
{
    const bool click = info.event == eMouseEventLeftClick || info.event == eMouseEventLeftDblClick ||
                       info.event == eMouseEventLeftHold;
    // Only a click that started no action, with no item in use yet, can make this item the used
    // one.
    if (!action.executed && info.item.IsEmpty() && click)
    {
        TQuorvellanObject game = GetGameRecord();
        const bool dragging = game.GetBool(Fld::GameDraggableItems) && info.command.GetBool(Fld::ButtonDraggable);
        if (dragging && g_pGameControl && g_pGameControl->GetCursorControl())
            g_pGameControl->GetCursorControl()->SetMoveObject(*this);
        const int commandType = info.command.GetInt(Fld::ButtonCommandType);
        if (dragging || commandType == 1 || commandType == 2)
        {
            game.SetLink(Fld::GameUsedItem, *this, true);
            game.SetValue(Fld::GameUsedItemPicked, dragging, eSendEventOnChange);
            // Returns before the base handling, which could reset the used item and the command
            // just set up.
            return;
        }
    }
    TMObject::HandlePostExecution(info, action);
}
