// The way search as the games' way system has always described it, kept
// word for word as the reference TGWaySystem's search must match: a
// breadth-first connection test, then a recursive depth-first search with a
// bound that tries each point's relations nearest to the target first
// (Manhattan distance, stable among equals) and keeps a way only when it is
// strictly shorter than the best so far. Its cost grows exponentially with
// the graph, so it only serves tests and the benchmark's comparison.
//
// The one change of TGWaySystem against it is the running length at the
// start: the description starts it at -1, which makes a way of total length
// 0 look like "no way found yet" and lets a longer one replace it;
// TGWaySystem starts at 0. `Search` takes the starting value.
#pragma once

#include "datastruct/id.h"
#include "datastruct/object.h"
#include "qstables/fieldNumbers.h"

#include <wx/gdicmn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace literalway
{

class TLiteralWaySearch
{
public:
    // The ids of the way from `start` to `target`, empty when there is none
    // (or when more than `maxCalls` search steps were needed: Exhausted()).
    std::vector<TId> Search(const TQuorvellanObject& start, const TQuorvellanObject& target,
                            int64_t initialRunning = -1, uint64_t maxCalls = UINT64_MAX)
    {
        m_best = -1;
        m_running = initialRunning;
        m_stack.clear();
        m_way.clear();
        m_target = target;
        s_destinationForCmp = target.GetPoint(Fld::PointPosition);
        m_calls = 0;
        m_maxCalls = maxCalls;
        if (IsConnected(start, target))
            SearchWay(start);
        std::vector<TId> ids;
        if (Exhausted())
            return ids;
        for (const TQuorvellanObject& point : m_way)
            ids.push_back(point.GetId());
        return ids;
    }

    bool Exhausted() const { return m_calls > m_maxCalls; }
    uint64_t Calls() const { return m_calls; }

    static bool IsConnected(const TQuorvellanObject& a, const TQuorvellanObject& b)
    {
        if (a == b)
            return true;
        std::vector<TQuorvellanObject> queue;
        TQList relations;
        a.GetLinks(Fld::PointRelations, eTypeOrderUnsorted, relations);
        for (const TQuorvellanObject* r : relations)
            queue.push_back(*r);
        for (size_t i = 0; i < queue.size(); ++i)
        {
            if (queue[i] == b)
                return true;
            const TQuorvellanObject entry = queue[i];
            entry.GetLinks(Fld::PointRelations, eTypeOrderUnsorted, relations);
            for (const TQuorvellanObject* r : relations)
            {
                if (std::find(queue.begin(), queue.end(), *r) == queue.end())
                    queue.push_back(*r);
            }
        }
        return false;
    }

private:
    static bool ClosestPoint(const TQuorvellanObject* a, const TQuorvellanObject* b)
    {
        const wxPoint& pa = a->GetPoint(Fld::PointPosition);
        const wxPoint& pb = b->GetPoint(Fld::PointPosition);
        const int64_t da = std::llabs(int64_t{pa.x} - s_destinationForCmp.x) + std::llabs(int64_t{pa.y} - s_destinationForCmp.y);
        const int64_t db = std::llabs(int64_t{pb.x} - s_destinationForCmp.x) + std::llabs(int64_t{pb.y} - s_destinationForCmp.y);
        return da < db;
    }

    bool SearchWay(const TQuorvellanObject& p)
    {
        if (++m_calls > m_maxCalls)
            return false;
        for (const TQuorvellanObject& onStack : m_stack)
        {
            if (onStack == p)
                return false;
        }
        m_stack.push_back(p);
        bool result = false;
        if (p == m_target)
        {
            if (m_best == -1 || m_running < m_best)
            {
                m_best = m_running;
                m_way = m_stack;
                result = true;
            }
        }
        else if (m_running < m_best || m_best == -1)
        {
            TQList relations;
            p.GetLinks(Fld::PointRelations, eTypeOrderUnsorted, relations);
            std::stable_sort(relations.begin(), relations.end(), ClosestPoint);
            const wxPoint from = p.GetPoint(Fld::PointPosition);
            for (const TQuorvellanObject* q : relations)
            {
                if (!q || q->IsEmpty())
                    continue;
                const wxPoint& to = q->GetPoint(Fld::PointPosition);
                const int64_t dx = int64_t{to.x} - from.x;
                const int64_t dy = int64_t{to.y} - from.y;
                const int64_t d = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
                if (m_running + d < m_best || m_best == -1)
                {
                    m_running += d;
                    if (SearchWay(*q))
                        result = true;
                    m_running -= d;
                }
            }
        }
        m_stack.pop_back();
        return result;
    }

    int64_t m_best = -1;
    int64_t m_running = -1;
    std::vector<TQuorvellanObject> m_stack;
    std::vector<TQuorvellanObject> m_way;
    TQuorvellanObject m_target;
    uint64_t m_calls = 0;
    uint64_t m_maxCalls = UINT64_MAX;
    static inline wxPoint s_destinationForCmp;
};

} // namespace literalway
