/*
 * Hooks one event handler to the variable conditions below a root condition and takes it off again
 * later. Registering walks the tree depth first along an explicit path, while unregistering simply
 * goes through the list that the walk filled. That list is what links the two calls, so the same
 * handler and list must be passed to both.
 */
#include "qsplayer/objects/conditionListener.h"

#include "baselib/log.h"
#include "datastruct/datagrp.h"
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

void RegisterVariableConditions(const TQuorvellanObject& condition, TEventHandlerInterface* handler,
                                TQList& registered)
{
    // One frame per condition being followed: the path from the root.
    struct TFrame
    {
        TQuorvellanObject condition;
        int nextOperand;
    };
    std::vector<TFrame> path;
    std::unordered_set<long> onPath;
    // Holds the variable conditions already registered and the conditions whose two operands have
    // both been walked.
    std::unordered_set<long> done;

    auto follow = [&](const TQuorvellanObject& next) {
        const long key = PackId(next.GetId());
        if (next.GetBool(Fld::ConditionIsVariable))
        {
            if (done.insert(key).second)
            {
                TQuorvellanObject variable(next);
                variable.RegisterEventHandler(handler, eEvtValueChanged);
                registered.push_back(next);
            }
            return;
        }
        if (onPath.count(key))
        {
            wxString chain;
            for (const TFrame& frame : path)
                chain += Describe(frame.condition) + " - ";
            chain += Describe(next);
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

    if (condition.IsEmpty())
        return;
    follow(condition);
    while (!path.empty())
    {
        TFrame& top = path.back();
        if (top.nextOperand < 2)
        {
            const int field = top.nextOperand == 0 ? Fld::ConditionCondition1 : Fld::ConditionCondition2;
            // Counted up before the operand is followed, so that the walk goes on with the second
            // operand when it comes back to this frame.
            ++top.nextOperand;
            // Taken before following: following may grow the path.
            const TQuorvellanObject operand = top.condition.GetLink(field);
            if (!operand.IsEmpty())
                follow(operand);
            continue;
        }
        // Leaving the path and entering `done` go together. If A links B and C and both link D, D
        // is walked under B and skipped under C, without being taken for a cycle.
        const long key = PackId(top.condition.GetId());
        onPath.erase(key);
        done.insert(key);
        path.pop_back();
    }
}

void UnRegisterVariableConditions(TEventHandlerInterface* handler, TQList& registered)
{
    for (TQuorvellanObject* condition : registered)
        condition->UnRegisterEventHandler(handler);
    registered.clear();
}
