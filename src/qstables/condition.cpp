#include "qstables/condition.h"

#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "datastruct/quorvellan.h"
#include "qstables/consoleListing.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

TTypeGroup TTCondition::typeGroup(Fld::Condition, eConditions, -1, -1);

void TTCondition::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTCondition::OnCreate);
    typeGroup.SetInit(&TTCondition::OnInit);
}

void TTCondition::OnCreate(TQuorvellanObject& condition)
{
    condition.SetValue(Fld::ConditionIsVariable, true, eSendEventOnChange);
    condition.SetValue(Fld::ConditionOperator, 0, eSendEventOnChange);
}

void TTCondition::OnInit(TQuorvellanObject& /*object*/) {}

namespace
{
int64_t Key(const TId& id)
{
    return (static_cast<int64_t>(id.GetTableId()) << 32) |
           static_cast<uint32_t>(id.GetObjectId());
}

wxString ChainEntry(const TQuorvellanObject& condition)
{
    return wxString::Format("'%s' (id: %d)", condition.GetName().c_str(),
                            condition.GetId().GetObjectId());
}

// One expression whose operands are being evaluated.
struct TFrame
{
    TTCondition condition;
    // 0: first operand next, 1: second operand next, 2: both known.
    int stage = 0;
    bool first = true;
    bool second = true;
};

// The evaluation of one condition tree. Expressions are walked with an
// explicit stack, so a long chain of operands in a game file cannot exhaust
// the call stack, and every result is kept for the rest of the walk, so an
// operand shared by many expressions is evaluated once.
class TConditionEvaluator
{
public:
    explicit TConditionEvaluator(const TQList& outerChain) : m_outer(outerChain)
    {
        for (const TQuorvellanObject* condition : outerChain)
            m_state[Key(condition->GetId())] = kInProgress;
    }

    bool Evaluate(const TTCondition& root)
    {
        bool result = false;
        if (Immediate(root, result))
            return result;
        Push(root);
        while (true)
        {
            TFrame& frame = m_stack.back();
            if (frame.stage < 2)
            {
                const int field =
                    frame.stage == 0 ? Fld::ConditionCondition1 : Fld::ConditionCondition2;
                const TTCondition operand(frame.condition.GetLink(field));
                bool value = false;
                if (Immediate(operand, value))
                    Deliver(value);
                else
                    Push(operand);
                continue;
            }
            const bool value = Combine(frame);
            m_state[Key(frame.condition.GetId())] = value ? kTrue : kFalse;
            m_stack.pop_back();
            if (m_stack.empty())
                return value;
            Deliver(value);
        }
    }

    // The cyclic definitions met, as the warnings that report them.
    const std::vector<wxString>& Cycles() const { return m_cycles; }

private:
    enum : char
    {
        kInProgress = 1,
        kTrue = 2,
        kFalse = 3
    };

    // The result of a condition that needs no walk of its operands: an empty
    // handle, a variable, an expression already evaluated, or one whose
    // evaluation is under way (a cycle). False when it must be walked.
    bool Immediate(const TTCondition& condition, bool& result)
    {
        if (condition.IsEmpty())
        {
            result = true;
            return true;
        }
        if (condition.GetBool(Fld::ConditionIsVariable))
        {
            result = condition.GetBool(Fld::ConditionValue);
            return true;
        }
        const auto known = m_state.find(Key(condition.GetId()));
        if (known == m_state.end())
            return false;
        if (known->second == kInProgress)
        {
            ReportCycle(condition);
            result = false;
            return true;
        }
        result = known->second == kTrue;
        return true;
    }

    void Push(const TTCondition& condition)
    {
        m_state[Key(condition.GetId())] = kInProgress;
        m_stack.push_back(TFrame{condition});
    }

    // Hands an operand's result to the expression waiting for it.
    void Deliver(bool value)
    {
        TFrame& frame = m_stack.back();
        if (frame.stage == 0)
            frame.first = value;
        else
            frame.second = value;
        ++frame.stage;
    }

    static bool Combine(const TFrame& frame)
    {
        const TTCondition& condition = frame.condition;
        const bool a = frame.first != condition.GetBool(Fld::ConditionCondition1Negate);
        const bool b = frame.second != condition.GetBool(Fld::ConditionCondition2Negate);
        bool result;
        if (condition.GetLink(Fld::ConditionCondition2).IsEmpty())
            result = a;
        else if (condition.GetLink(Fld::ConditionCondition1).IsEmpty())
            result = b;
        else
        {
            switch (condition.GetInt(Fld::ConditionOperator))
            {
            case 0:
                result = a && b;
                break;
            case 1:
                result = a || b;
                break;
            default:
                result = a;
                break;
            }
        }
        return result != condition.GetBool(Fld::ConditionReturnNegate);
    }

    // Notes the chain from where the evaluation began to `repeated`, met
    // again.
    void ReportCycle(const TTCondition& repeated)
    {
        std::vector<const TQuorvellanObject*> chain(m_outer.begin(), m_outer.end());
        for (const TFrame& frame : m_stack)
            chain.push_back(&frame.condition);
        wxString text;
        for (const TQuorvellanObject* condition : chain)
            text += ChainEntry(*condition) + " - ";
        text += ChainEntry(repeated);
        const TQuorvellanObject& first = *chain.front();
        m_cycles.push_back(wxString::Format(
            "Tried to evaluate condition '%s' (id: %d) which has a cyclic reference: %s",
            first.GetName().c_str(), first.GetId().GetObjectId(), text));
    }

    const TQList& m_outer;
    std::vector<TFrame> m_stack;
    std::unordered_map<int64_t, char> m_state;
    std::vector<wxString> m_cycles;
};
} // namespace

bool TTCondition::IsTrue() const
{
    const TQList chain;
    return IsTrue(chain);
}

bool TTCondition::IsTrue(const TQList& chain) const
{
    TConditionEvaluator evaluator(chain);
    const bool result = evaluator.Evaluate(*this);
    for (const wxString& warning : evaluator.Cycles())
        QLOG_WARNING("%s", warning);
    return result;
}

bool TTCondition::SetTo(bool value)
{
    if (IsEmpty() || !GetBool(Fld::ConditionIsVariable) || GetBool(Fld::ConditionValue) == value)
        return false;
    SetValue(Fld::ConditionValue, value, eSendEventOnChange);
    return true;
}

void TTCondition::PrintConditions(std::list<wxString>& lines, const TQuorvellan& game)
{
    AppendTableListing(lines, game, eConditions, "This Game Has No Conditions", "All Conditions:",
                       [](const TQuorvellanObject& condition) {
                           return wxString::Format(
                               "Condition: \"%s\" (Id: %d), Value: %s", condition.GetName().c_str(),
                               condition.GetId().GetObjectId(),
                               condition.GetBool(Fld::ConditionValue) ? "True" : "False");
                       });
}
