/*
 * Each panel copies its visibility and picture from its record when built; later, a change of
 * InterfaceVisible updates the active flag, then the size, then the placement on screen.
 */
#include "qsplayer/interfaceGame.h"

#include "qsplayer/control/gameControl.h"
#include "qsplayer/interfaceEvth.h"
#include "qsplayer/main/mainSDL.h"
#include "qstables/fieldNumbers.h"

TGInterface::TGInterface(const TQuorvellanObject& record) : TQuorvellanObject(record)
{
    SetActive(GetBool(Fld::InterfaceVisible));
    m_background.Set(GetSprite(Fld::InterfaceSprite));
    InitControl(0, 0);
}

TGInterface::~TGInterface()
{
    m_background.RemoveSprite();
}

void TGInterface::Draw()
{
    if (!IsActive() || IsEmpty())
        return;
    SetCurrent();
    m_background.Draw(1.0f, -1);
}

void TGInterface::SetObjectsActive(bool)
{
    // Refreshed first, because both sizes below are read from the picture.
    m_background.RefreshSprite(false);
    const int width = m_background.GetWidth();
    const int height = m_background.GetHeight();
    SetWorktopSize(width, height);
    SetVisibleSize(width, height);
}

void TGInterface::RemoveSpritesAndAnimations()
{
    m_background.RemoveSprite();
}

THInterface::THInterface(const TQuorvellanObject& record) : TGInterface(record)
{
    // The destructor repeats this test, so registering and unregistering stay paired.
    if (!IsEmpty())
        RegisterEventHandler(this, eEvtValueChanged);
}

THInterface::~THInterface()
{
    if (!IsEmpty())
        UnRegisterEventHandler(this);
}

void THInterface::OnEvent(TEventEnum, int field, TQuorvellanObject*)
{
    if (field != Fld::InterfaceVisible)
        return;
    const bool visible = GetBool(Fld::InterfaceVisible);
    // Writing true to an interface already shown ends here, without a new placement.
    if (visible == IsActive())
        return;
    SetActive(visible);
    if (visible)
        SetObjectsActive(true);
    // Hiding also gets here, though it skips the resizing above.
    if (g_pGameControl)
        g_pGameControl->AdjustInterfacesOnScreen(true, this);
}
