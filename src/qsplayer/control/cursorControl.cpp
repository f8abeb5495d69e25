/*
 * Keeps the loaded cursors, each with an active and an inactive animation, and draws either the
 * carried item or the current cursor's animation. Cursors are loaded first, then linked to
 * buttons, then chosen by SetCursor by cursor or button number; later calls only switch between
 * the chosen cursor's two animations. The control is the owner of the animation it starts, so
 * m_pAnimation must never outlive it: the code clears the pointer before hiding, and
 * AnimationStopped clears it on notice.
 */
#include "qsplayer/control/cursorControl.h"

#include "graphicslib/picture.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/objectGame.h"
#include "qstables/fieldNumbers.h"

namespace
{
// A cursor animation loops endlessly and is named after its cursor.
TQuorvellanObject PrepareAnimation(const TQuorvellanObject& cursor, int field, const char* suffix)
{
    TQuorvellanObject animation = cursor.GetLink(field);
    if (animation.IsEmpty())
        return animation;
    animation.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventOnChange);
    // A cursor named "Hand" gets the animations "Hand (active)" and "Hand (inactive)".
    animation.SetName(TCharHolder(wxString(cursor.GetName()) + suffix));
    return animation;
}
} // namespace

// Counterpart of the two preloads in LoadCursor. A copy of an entry would unload them as well, so
// the list holds pointers and deletes each entry once.
SCursor::~SCursor()
{
    TGAnimation::UnloadAnimation(activeAnimation);
    TGAnimation::UnloadAnimation(inactiveAnimation);
}

TCursorControl::~TCursorControl()
{
    // No animation may keep a pointer to this owner.
    if (m_pAnimation)
    {
        // The member is cleared first, so a stop notice arriving during the call finds nothing to
        // change.
        TGAnimation* animation = m_pAnimation;
        m_pAnimation = nullptr;
        TGAnimation::HideAnimation(animation, this);
    }
    delete m_pMoveObject;
    m_pMoveObject = nullptr;
    for (SCursor* cursor : m_cursors)
        delete cursor;
    m_cursors.clear();
    // An animation that was no longer the cursor's may still name it.
    TGAnimation::DetachEverywhere(this);
}

void TCursorControl::AnimationStopped(TGAnimation* animation)
{
    // A late notice from an animation already replaced must not clear its successor, hence the
    // comparison.
    if (animation == m_pAnimation)
        m_pAnimation = nullptr;
}

// --- cursors ---

void TCursorControl::LoadCursor(const TQuorvellanObject& cursor)
{
    if (cursor.IsEmpty())
        return;
    // A cursor already loaded is left alone and keeps its linked buttons and the current choice.
    const int number = cursor.GetId().GetObjectId();
    for (const SCursor* loaded : m_cursors)
    {
        if (loaded->cursorId.GetObjectId() == number)
            return;
    }
    SCursor* entry = new SCursor();
    entry->cursorId = cursor.GetId();
    entry->activeAnimation = PrepareAnimation(cursor, Fld::CursorActiveAnimation, " (active)");
    entry->inactiveAnimation = PrepareAnimation(cursor, Fld::CursorInactiveAnimation, " (inactive)");
    TGAnimation::PreloadAnimation(entry->activeAnimation);
    TGAnimation::PreloadAnimation(entry->inactiveAnimation);
    m_cursors.push_back(entry);
    // Loading a new cursor drops the choice, so switching does nothing until SetCursor is called
    // again.
    m_current = kNoCursor;
}

void TCursorControl::LinkButtonCursor(int cursorNumber, int buttonNumber)
{
    // The cursor must be loaded already; an unknown number is ignored.
    for (SCursor* cursor : m_cursors)
    {
        if (cursor->cursorId.GetObjectId() == cursorNumber)
        {
            cursor->linkedButtons.push_back(buttonNumber);
            return;
        }
    }
}

void TCursorControl::SetCursor(bool active, int number, bool byCursor)
{
    m_current = kNoCursor;
    size_t found = kNoCursor;
    // The first match in loading order wins, also when several cursors are linked to the same
    // button.
    for (size_t i = 0; i < m_cursors.size() && found == kNoCursor; ++i)
    {
        const SCursor& cursor = *m_cursors[i];
        if (byCursor)
        {
            if (cursor.cursorId.GetObjectId() == number)
                found = i;
        }
        else
        {
            for (const int32_t button : cursor.linkedButtons)
            {
                if (button == number)
                {
                    found = i;
                    break;
                }
            }
        }
    }
    // None found: the animation shown so far stays drawn.
    if (found == kNoCursor)
        return;
    if (m_pAnimation)
    {
        // The record is taken before the pointer is cleared, since the hiding below goes by
        // record.
        const TQuorvellanObject data = m_pAnimation->GetDataObject();
        m_pAnimation = nullptr;
        TGAnimation::HideAnimation(data);
    }
    m_current = found;
    m_cursors[found]->active = active;
    StartCurrentAnimation(active);
}

void TCursorControl::SetCursor(int number, bool byCursor)
{
    // The state is read before the other overload resets the choice, so the new cursor inherits
    // it; with no current cursor it is inactive.
    SetCursor(IsCursorActive(), number, byCursor);
}

void TCursorControl::SetActiveCursor()
{
    SwitchCurrentCursor(true);
}

void TCursorControl::SetInactiveCursor()
{
    SwitchCurrentCursor(false);
}

void TCursorControl::SwitchCurrentCursor(bool active)
{
    // Asking for the state already shown returns here, so repeated calls do not restart the
    // animation.
    if (m_current == kNoCursor || m_cursors[m_current]->active == active)
        return;
    m_cursors[m_current]->active = active;
    if (m_pAnimation)
    {
        TGAnimation* animation = m_pAnimation;
        m_pAnimation = nullptr;
        TGAnimation::HideAnimation(animation, this);
    }
    StartCurrentAnimation(active);
}

void TCursorControl::StartCurrentAnimation(bool active)
{
    // Callers must have set m_current to a valid index; it is not checked here.
    const SCursor& cursor = *m_cursors[m_current];
    m_pAnimation =
        TGAnimation::StartAnimation(active ? cursor.activeAnimation : cursor.inactiveAnimation, this, false, 100);
}

bool TCursorControl::IsCursorActive() const
{
    return m_current != kNoCursor && m_cursors[m_current]->active;
}

const SCursor* TCursorControl::GetCurrentCursor() const
{
    return m_current == kNoCursor ? nullptr : m_cursors[m_current];
}

// --- position and drawing ---

wxPoint TCursorControl::GetPositionNextToCursor() const
{
    if (m_pMoveObject)
        return m_pMoveObject->GetPositionNextToItem();
    wxPoint position = m_position;
    if (m_pAnimation && m_pAnimation->GetCurrentSprite())
    {
        TPictureIO* sprite = m_pAnimation->GetCurrentSprite();
        sprite->RefreshSprite(false);
        // The sprite's right edge: at x 100, with a width of 32 and a centre at 8, this gives 124.
        // The y position is unchanged.
        position.x = m_position.x + sprite->GetSizedWidth() -
                     m_pAnimation->GetDataObject().GetPoint(Fld::AnimationCenter).x;
    }
    return position;
}

void TCursorControl::Draw()
{
    // A carried item is drawn in place of the cursor.
    if (m_pMoveObject)
    {
        m_pMoveObject->SetCenteredPosition(m_position);
        m_pMoveObject->Draw();
        return;
    }
    if (m_pAnimation)
    {
        m_pAnimation->SetPosition(m_position, -1);
        m_pAnimation->Draw(1.0f, -1, -1);
    }
}

// --- the carried item ---

void TCursorControl::SetMoveObject(const TQuorvellanObject& item)
{
    // A copy: `item` may be the carried item itself.
    const TQuorvellanObject record(item);
    // An empty record therefore just drops the carried item.
    delete m_pMoveObject;
    m_pMoveObject = nullptr;
    if (!record.IsEmpty())
        m_pMoveObject = new TGItem(record, false);
}

void TCursorControl::ReleaseMoveObject()
{
    if (!m_pMoveObject)
        return;
    delete m_pMoveObject;
    m_pMoveObject = nullptr;
    if (m_current == kNoCursor)
        return;
    // The cursor shows again what the object under the mouse asks for.
    const bool detectable = g_pGameControl && g_pGameControl->GetObjectManager().IsCurrentObjectDetectable();
    // Does nothing if the cursor already has that state.
    SwitchCurrentCursor(detectable);
}

TQuorvellanObject TCursorControl::GetMoveObject() const
{
    return m_pMoveObject ? TQuorvellanObject(*m_pMoveObject) : TQuorvellanObject();
}
