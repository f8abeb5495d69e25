/*
 * Keeps what an interface button shows in step with its switched-on state. The constructor reads
 * the polygon and both sprites, then lets the condition decide the first state through SetActive,
 * which starts or hides the button's animation. SetAnimation sorts running animations into the
 * main one and the others.
 */
#include "qsplayer/objects/buttonGame.h"

#include "qsplayer/objects/animationGame.h"
#include "qstables/button.h"
#include "qstables/fieldNumbers.h"

#include <algorithm>

TMButton::TMButton(const TQuorvellanObject& button) : TManagedObject(button)
{
    std::vector<wxPoint> points;
    GetPoints(Fld::ButtonPolygon, points);
    SetPolygon(points);
    m_alwaysReached = true;
    m_skipPostExecution = true;
    m_testItemActions = false;
    m_activePicture.Set(GetLink(Fld::ButtonActiveSprite).GetSprite(Fld::SpriteSprite));
    m_inactivePicture.Set(GetLink(Fld::ButtonInactiveSprite).GetSprite(Fld::SpriteSprite));
    m_pPicture = &m_inactivePicture;
    // Set to off first, so that SetActive starts the animation if the condition holds and
    // otherwise returns at once, leaving the sprites just set untouched.
    m_active = false;
    TMButton::SetActive(TTButton(*this).IsActive());
}

void TMButton::SetActive(bool active)
{
    if (active == m_active)
        return;
    HideMainAnimation();
    if (active)
    {
        const TQuorvellanObject animation = GetLink(Fld::ButtonAnimation);
        if (!animation.IsEmpty())
            m_pMainAnimation = TGAnimation::StartAnimation(animation, this, false, 100);
    }
    else
    {
        m_activePicture.RemoveSprite();
        m_inactivePicture.RemoveSprite();
    }
    m_active = active;
}

void TMButton::SetActiveSprite(bool active)
{
    m_pPicture = active ? &m_activePicture : &m_inactivePicture;
}

void TMButton::RemoveSprites()
{
    m_activePicture.RemoveSprite();
    m_inactivePicture.RemoveSprite();
    HideMainAnimation();
}

void TMButton::SetAnimation(TGAnimation* animation)
{
    if (!animation)
        return;
    const TQuorvellanObject main = GetLink(Fld::ButtonAnimation);
    if (!main.IsEmpty() && animation->GetDataObject() == main)
    {
        // The previous main animation is hidden before its pointer is overwritten.
        if (m_pMainAnimation && m_pMainAnimation != animation)
            HideMainAnimation();
        m_pMainAnimation = animation;
        return;
    }
    if (std::find(m_otherAnimations.begin(), m_otherAnimations.end(), animation) == m_otherAnimations.end())
        m_otherAnimations.push_back(animation);
}

void TMButton::GetActionList(TQList& actions) const
{
    GetLinks(Fld::ButtonActions, eTypeOrderSorted, actions);
}

void TMButton::StartAnimation()
{
    if (m_active && !GetLink(Fld::ButtonAnimation).IsEmpty() && !m_pMainAnimation)
    {
        // SetActive ignores a call that does not change the state, so the button has to go off and
        // on again to start the animation. Going off also releases both sprites.
        SetActive(false);
        SetActive(true);
    }
}
