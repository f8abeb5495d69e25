// The interpreter reads the parts and the values they set in place, without
// handles: records that a part removes while the pass runs must read as
// gone for the rest of the pass, as emptied handles would.
#include "actionTestSupport.h"

#include "datastruct/datagrp.h"

#include <functional>
#include <utility>

using namespace actiontest;

namespace
{
// A row that adds `amount` to the value.
TPart Add(const TQuorvellanObject& value, int amount)
{
    return Part(SET_VALUE).Link(value).Int(1).AltInt(amount);
}

// Runs `work` the first time the record's value changes.
class TOnFirstChange : public TEventHandlerInterface
{
public:
    explicit TOnFirstChange(std::function<void()> work) : m_work(std::move(work)) {}
    void OnEvent(TEventEnum, int, TQuorvellanObject*) override
    {
        if (m_work)
            std::exchange(m_work, nullptr)();
    }

private:
    std::function<void()> m_work;
};
} // namespace

TEST_F(ActionTest, RecordsRemovedByAPartReadAsGoneForTheRestOfThePass)
{
    // The parts: add 1 to v, add 10 to the trigger (whose handler removes a
    // record), add 2 to v, add 4 to v, add 8 to the other value w.
    struct TCase
    {
        const char* label;
        // Which record the handler removes: the part "add 2", or v itself.
        bool removeValue;
        int v;   // v afterwards (-1: v is gone)
        int w;   // the parts after the removal still run
        bool warned;
    };
    const TCase cases[] = {
        {"a later part removed: it does nothing", false, 1 + 4, 8, false},
        {"the value the parts set removed: they warn", true, -1, 8, true},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.label);
        TQuorvellanObject v = build.Value("v", 0);
        TQuorvellanObject w = build.Value("w", 0);
        TQuorvellanObject trigger = build.Value("trigger", 0);
        const TQuorvellanObject data =
            build.Action("removing", {Add(v, 1), Add(trigger, 10), Add(v, 2), Add(v, 4), Add(w, 8)});
        TQList parts;
        data.GetList(Fld::ActionActionParts, parts);
        ASSERT_EQ(parts.size(), 5u);
        TQuorvellanObject addTwo(*parts.at(2));
        parts.clear();

        TOnFirstChange remove([&] { (test.removeValue ? v : addTwo).Remove(); });
        trigger.RegisterEventHandler(&remove, eEvtValueChanged);
        game.log.Clear();
        TGAction::AddRunningAction(data);
        game.Frame();
        trigger.UnRegisterEventHandler(&remove);

        EXPECT_EQ(ValueOf(trigger), 10);
        EXPECT_EQ(ValueOf(v), test.v);
        EXPECT_EQ(ValueOf(w), test.w);
        EXPECT_EQ(game.log.Has(eLogWarning, wxString::Format("Value '' in 'Set value' action part of action "
                                                             "'removing' (data id: %d) cannot be set because it "
                                                             "is empty",
                                                             data.GetId().GetObjectId())),
                  test.warned);
        // The pass went through all five places: the action finished and
        // was deleted after it.
        EXPECT_TRUE(Running().empty());
        TGAction::ClearActions();
    }
}
