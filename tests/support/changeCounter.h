// Counts a record's change notifications by field, for the tests that check
// which writes notify and which stay silent.
#pragma once

#include "datastruct/datagrp.h"
#include "datastruct/object.h"

#include <map>

class TChangeCounter : public TEventHandlerInterface
{
public:
    explicit TChangeCounter(TQuorvellanObject record) : m_record(record)
    {
        m_record.RegisterEventHandler(this, eEvtValueChanged);
    }
    ~TChangeCounter() override { m_record.UnRegisterEventHandler(this); }
    TChangeCounter(const TChangeCounter&) = delete;
    TChangeCounter& operator=(const TChangeCounter&) = delete;

    void OnEvent(TEventEnum /*kind*/, int field, TQuorvellanObject* /*object*/) override { ++m_counts[field]; }
    int Count(int field) const
    {
        const auto found = m_counts.find(field);
        return found == m_counts.end() ? 0 : found->second;
    }
    int Total() const
    {
        int total = 0;
        for (const auto& entry : m_counts)
            total += entry.second;
        return total;
    }

private:
    TQuorvellanObject m_record;
    std::map<int, int> m_counts;
};
