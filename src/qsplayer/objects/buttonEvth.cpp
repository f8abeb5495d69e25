/*
 * Connects an interface's buttons to changes of their records and to clicks. A button registers
 * for its own record and for the variable conditions under its ButtonCondition; when a condition
 * value changes, OnEvent has the owning interface switch its buttons. A click is written into the
 * interface record, as the active command or the new scroll position, before TManagedObject
 * handles the button's own event. The destructor undoes the registrations.
 */
#include "qsplayer/objects/buttonEvth.h"

#include "qsplayer/objects/conditionListener.h"
#include "qsplayer/objects/interfaceGame.h"
#include "qstables/fieldNumbers.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
bool IsClick(TMouseEventEnum event)
{
    return event == eMouseEventLeftClick || event == eMouseEventLeftDblClick || event == eMouseEventLeftHold;
}
} // namespace

// --- THButton ---

THButton::THButton(const TQuorvellanObject& button, TGInterface* owner) : TMButton(button), m_pOwner(owner)
{
    // An empty record is not listened to; the destructor makes the same test, so the two calls
    // stay paired.
    if (!IsEmpty())
        RegisterEventHandler(this, eEvtValueChanged);
    const TQuorvellanObject condition = GetLink(Fld::ButtonCondition);
    if (!condition.IsEmpty())
        RegisterConditions(condition);
}

THButton::~THButton()
{
    if (!IsEmpty())
        UnRegisterEventHandler(this);
    UnRegisterConditions();
}

void THButton::RegisterConditions(const TQuorvellanObject& condition)
{
    RegisterVariableConditions(condition, this, m_registeredConditions);
}

void THButton::UnRegisterConditions()
{
    UnRegisterVariableConditions(this, m_registeredConditions);
}

void THButton::OnEvent(TEventEnum, int field, TQuorvellanObject*)
{
    switch (field)
    {
    case Fld::ConditionValue:
        if (m_pOwner)
            m_pOwner->SetObjectsActive(true);
        break;
    case Fld::ButtonCondition:
    {
        // The old tree goes first, while m_registeredConditions still lists just its conditions;
        // an emptied link then leaves nothing registered.
        UnRegisterConditions();
        const TQuorvellanObject condition = GetLink(Fld::ButtonCondition);
        if (!condition.IsEmpty())
            RegisterConditions(condition);
        break;
    }
    default: break;
    }
}

TQuorvellanObject THButton::GetInterfaceRecord() const
{
    // Without an owner, or with one on an empty record, the parent record stands in.
    if (m_pOwner && !m_pOwner->IsEmpty())
        return *m_pOwner;
    return GetParent();
}

// --- TGCommand ---

void TGCommand::ExecuteEvent(TGEventInfo& info)
{
    // The copy must come before SetLink, or it could no longer be relied on to hold the earlier
    // command.
    TGEventInfo before = info;
    if (IsClick(info.event))
    {
        TQuorvellanObject interface = GetInterfaceRecord();
        interface.SetLink(Fld::InterfaceActiveCommand, *this, true);
    }
    TManagedObject::ExecuteEvent(before);
}

bool TGCommand::IsStandardCommand() const
{
    const TQuorvellanObject interface = GetInterfaceRecord();
    return !interface.IsEmpty() && interface.GetLink(Fld::InterfaceStandardCommand) == *this;
}

// --- TGScrollButton ---

TGScrollButton::TGScrollButton(const TQuorvellanObject& button, TGInterface* owner, bool backwards)
    : THButton(button, owner), m_backwards(backwards)
{
}

void TGScrollButton::ExecuteEvent(TGEventInfo& info)
{
    if (IsClick(info.event))
    {
        TQuorvellanObject interface = GetInterfaceRecord();
        // Computed in 64 bits so the sum cannot overflow: position 2147483647 plus step 10 is
        // clamped back to 2147483647 before the cast to int.
        const int64_t position = interface.GetInt(Fld::InterfaceItemsScrollPosition);
        const int64_t step = interface.GetInt(Fld::InterfaceScrollStepSize);
        const int64_t moved = std::clamp<int64_t>(m_backwards ? position - step : position + step,
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max());
        interface.SetValue(Fld::InterfaceItemsScrollPosition, static_cast<int>(moved), eSendEventOnChange);
    }
    TManagedObject::ExecuteEvent(info);
}

void TGScrollButton::HandlePostExecution(TGEventInfo&, const TGActionInfo&) {}
