/*
 * Keeps a scene object in step with its record by listening to two sources: the record itself and
 * the variable conditions found under its ObjectCondition. Both report to the same OnEvent, which
 * tells them apart by the field number alone. m_registeredConditions remembers where the object
 * listens; RegisterConditions only adds to it, so UnRegisterConditions has to run before another
 * condition is followed.
 */
#include "qsplayer/objectEvth.h"

#include "baselib/log.h"
#include "qsplayer/animationGame.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qstables/condition.h"
#include "qstables/fieldNumbers.h"

#include <unordered_set>
#include <vector>

namespace
{
wxString Describe(const TQuorvellanObject& condition)
{
    return wxString::Format("'%s' (id: %d)", condition.GetName().c_str(), condition.GetId().GetObjectId());
}
} // namespace

THObject::THObject(const TQuorvellanObject& object) : TGObject(object)
{
    if (!IsEmpty())
        RegisterEventHandler(this, eEvtValueChanged);
    const TQuorvellanObject condition = GetLink(Fld::ObjectCondition);
    if (!condition.IsEmpty())
        RegisterConditions(condition);
}

// The records hold `this` as their handler, so both kinds of registration end before the object
// does.
THObject::~THObject()
{
    UnRegisterEventHandler(this);
    UnRegisterConditions();
}

void THObject::RegisterConditions(const TQuorvellanObject& condition)
{
    // One frame per condition being followed: the path from the root.
    struct TFrame
    {
        TQuorvellanObject condition;
        int nextOperand;
    };
    // `onPath` holds the conditions still open between the root and the current one, `done` those
    // finished. If A uses B and C and both use D, D is done when C reaches it and is skipped; if D
    // used A, A would still be on the path, which is a cycle.
    std::vector<TFrame> path;
    std::unordered_set<long> onPath;
    std::unordered_set<long> done;

    auto follow = [&](const TQuorvellanObject& next) {
        const long key = PackId(next.GetId());
        if (next.GetBool(Fld::ConditionIsVariable))
        {
            // A variable used in several places is registered only the first time, so the list
            // holds it once per walk.
            if (done.insert(key).second)
            {
                TQuorvellanObject variable(next);
                variable.RegisterEventHandler(this, eEvtValueChanged);
                m_registeredConditions.push_back(next);
            }
            return;
        }
        if (onPath.count(key))
        {
            wxString chain;
            for (const TFrame& frame : path)
                chain += Describe(frame.condition) + " - ";
            chain += Describe(next);
            // The warning names the root of the walk, which need not be part of the cycle: R, A, B
            // and again A reads "R - A - B - A" under the name of R.
            const TQuorvellanObject& first = path.front().condition;
            QLOG_WARNING("Condition '%s' (id: %d) has a cyclic reference: %s", first.GetName().c_str(),
                         first.GetId().GetObjectId(), chain);
            return;
        }
        if (done.count(key))
            return;
        onPath.insert(key);
        path.push_back(TFrame{next, 0});
    };

    follow(condition);
    while (!path.empty())
    {
        TFrame& top = path.back();
        if (top.nextOperand < 2)
        {
            const int field = top.nextOperand == 0 ? Fld::ConditionCondition1 : Fld::ConditionCondition2;
            // Counted before following, because a push may move the frames and leave `top`
            // dangling.
            ++top.nextOperand;
            // Taken before following: following may grow the path.
            const TQuorvellanObject operand = top.condition.GetLink(field);
            if (!operand.IsEmpty())
                follow(operand);
            continue;
        }
        const long key = PackId(top.condition.GetId());
        onPath.erase(key);
        done.insert(key);
        path.pop_back();
    }
}

void THObject::UnRegisterConditions()
{
    for (TQuorvellanObject* condition : m_registeredConditions)
        condition->UnRegisterEventHandler(this);
    m_registeredConditions.clear();
}

void THObject::OnEvent(TEventEnum, int field, TQuorvellanObject*)
{
    switch (field)
    {
    case Fld::ObjectCondition:
    {
        // Works from the stored list, since the link already leads to the new condition.
        UnRegisterConditions();
        const TQuorvellanObject condition = GetLink(Fld::ObjectCondition);
        if (!condition.IsEmpty())
            RegisterConditions(condition);
        break;
    }
    case Fld::ConditionValue:
        // The whole condition is evaluated again, whichever variable changed. The comparison
        // inverts the result when negate is set: true with negate gives inactive, false with
        // negate gives active.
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
                // Corrected in the record without an event, so this write does not call the
                // handler again. Factors of -20 and 50 become 0 and 50.
                SetValue(fields[i], 0, eSendEventNever);
            }
        }
        SetScrollFactors(factors[0], factors[1]);
        if (m_pMainAnimation)
            m_pMainAnimation->SetParallax(m_parallaxX, m_parallaxY);
        break;
    }
    case Fld::ObjectVisibility: SetDestAlpha(GetInt(Fld::ObjectVisibility), 0); break;
    // The time is read only here; writing it alone has no effect until the next write of the
    // destination.
    case Fld::ObjectDestVisibility:
        SetDestAlpha(GetInt(Fld::ObjectDestVisibility), GetInt(Fld::ObjectTimeToDestVisibility));
        break;
    default: break;
    }
}
