/*
 * Keeps a shown interface in step with its record. The object is its own event handler: it
 * registers when built, unregisters when destroyed, and in between the number of a written field
 * decides which part of the interface is brought up to date.
 */
#include "qsplayer/objects/interfaceEvth.h"

#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qstables/fieldNumbers.h"

#include <cstdint>

THInterface::THInterface(const TQuorvellanObject& record) : TGInterface(record)
{
    // Runs after the base class has set itself up, so the active command that set-up writes to the
    // record does not come back here as an event.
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
    switch (field)
    {
    case Fld::InterfaceOffset:
    case Fld::InterfaceDisplacement:
    case Fld::InterfaceSize:
        if (g_pGameControl)
            g_pGameControl->AdjustInterfacesOnScreen(false, this);
        break;
    case Fld::InterfaceVisibility: SetDestAlpha(GetInt(Fld::InterfaceVisibility), 0); break;
    case Fld::InterfaceDestVisibility:
        SetDestAlpha(GetInt(Fld::InterfaceDestVisibility), GetInt(Fld::InterfaceTimeToDestVisibility));
        break;
    case Fld::InterfaceVisible:
        UpdateActiveStatus();
        if (g_pGameControl)
            g_pGameControl->AdjustInterfacesOnScreen(true, this);
        break;
    case Fld::InterfaceActiveCommand: SetActiveCommand(GetLink(Fld::InterfaceActiveCommand), true); break;
    case Fld::InterfaceItemsScrollPosition:
    {
        const int64_t count = static_cast<int64_t>(GetItems().size());
        const int position = GetInt(Fld::InterfaceItemsScrollPosition);
        // With 5 items a position of 7 becomes 4. The correction is written without an event,
        // which would enter this handler again, and before TestActiveObjects, which reads the
        // field.
        if (position < 0 || count == 0)
            SetValue(Fld::InterfaceItemsScrollPosition, 0, eSendEventNever);
        else if (position >= count)
            SetValue(Fld::InterfaceItemsScrollPosition, static_cast<int>(count - 1), eSendEventNever);
        TestActiveObjects();
        break;
    }
    default: break;
    }
}
