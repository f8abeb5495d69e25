// A set of record identities for walks over records that file data may link
// in cycles: sorted by table, then object number.
#pragma once

#include "datastruct/id.h"

#include <algorithm>
#include <vector>

class TIdSet
{
public:
    // False when the id was in the set already.
    bool Insert(const TId& id)
    {
        const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id, Before);
        if (at != m_ids.end() && *at == id)
            return false;
        m_ids.insert(at, id);
        return true;
    }
    bool Contains(const TId& id) const { return std::binary_search(m_ids.begin(), m_ids.end(), id, Before); }

private:
    static bool Before(const TId& a, const TId& b)
    {
        return a.GetTableId() != b.GetTableId() ? a.GetTableId() < b.GetTableId()
                                                : a.GetObjectId() < b.GetObjectId();
    }

    std::vector<TId> m_ids;
};
