/*
 * Keeps a scene object in step with its record and its variable conditions: construction
 * subscribes to both, OnEvent turns their changes into active state, parallax and opacity, and
 * destruction ends both subscriptions.
 */
#include "qsplayer/objects/objectEvth.h"

#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/conditionListener.h"
#include "qstables/condition.h"
#include "qstables/fieldNumbers.h"

THObject::THObject(const TQuorvellanObject& object) : TGObject(object)
{
    if (!IsEmpty())
        RegisterEventHandler(this, eEvtValueChanged);
    const TQuorvellanObject condition = GetLink(Fld::ObjectCondition);
    if (!condition.IsEmpty())
        RegisterConditions(condition);
}

THObject::~THObject()
{
    UnRegisterEventHandler(this);
    UnRegisterConditions();
}

void THObject::RegisterConditions(const TQuorvellanObject& condition)
{
    RegisterVariableConditions(condition, this, m_registeredConditions);
}

void THObject::UnRegisterConditions()
{
    UnRegisterVariableConditions(this, m_registeredConditions);
}

void THObject::OnEvent(TEventEnum, int field, TQuorvellanObject*)
{
    switch (field)
    {
    case Fld::ObjectCondition:
    {
        // The old registrations are undone from the kept list, because the link already names the
        // new condition.
        UnRegisterConditions();
        const TQuorvellanObject condition = GetLink(Fld::ObjectCondition);
        if (!condition.IsEmpty())
            RegisterConditions(condition);
        break;
    }
    case Fld::ConditionValue:
        // Active when exactly one of condition and negate flag is true: a true condition with
        // negate set switches the object off.
        SetActive(TTCondition(GetLink(Fld::ObjectCondition)).IsTrue() != GetBool(Fld::ObjectConditionNegate));
        if (g_pGameControl)
            g_pGameControl->UpdateCurrentObject();
        break;
    case Fld::ObjectScrollFactorX:
    case Fld::ObjectScrollFactorY:
    {
        int factors[2] = {GetInt(Fld::ObjectScrollFactorX), GetInt(Fld::ObjectScrollFactorY)};
        const int fields[2] = {Fld::ObjectScrollFactorX, Fld::ObjectScrollFactorY};
        for (int i = 0; i < 2; ++i)
        {
            if (factors[i] < 0)
            {
                factors[i] = 0;
                // Written back without an event, so the correction does not come back into this
                // handler.
                SetValue(fields[i], 0, eSendEventNever);
            }
        }
        SetScrollFactors(factors[0], factors[1]);
        // SetScrollFactors reaches only the object's own sprite; a running animation has to be
        // told as well.
        if (m_pMainAnimation)
            m_pMainAnimation->SetParallax(m_parallaxX, m_parallaxY);
        break;
    }
    case Fld::ObjectVisibility: SetDestAlpha(GetInt(Fld::ObjectVisibility), 0); break;
    case Fld::ObjectDestVisibility:
        // Only a write of the destination starts the fade, so its duration must be in the record
        // beforehand.
        SetDestAlpha(GetInt(Fld::ObjectDestVisibility), GetInt(Fld::ObjectTimeToDestVisibility));
        break;
    default: break;
    }
}
