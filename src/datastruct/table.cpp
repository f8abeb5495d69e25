#include "datastruct/table.h"

#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/projectwriter.h"
#include "datastruct/quorvellan.h"

#include <algorithm>
#include <climits>

namespace
{
// XML names of the document format.
constexpr int kNameNewId = 18;
constexpr int kNameTableId = 19;
constexpr int kNameVersionedId = 52;

// A cascade that removes more objects of a table than this drops a built
// name index rather than erasing its entries one by one.
constexpr int kCascadeNameRemovals = 16;

// The name index order: name, then object number.
int CompareNameEntry(const TCharHolder& name, int number, const TQuorvellanObject* entry)
{
    const int cmp = name.Cmp(entry->GetName());
    if (cmp != 0)
        return cmp;
    const int other = entry->GetId().GetObjectId();
    return number < other ? -1 : (number > other ? 1 : 0);
}

bool NameBefore(const TQuorvellanObject* a, const TQuorvellanObject* b)
{
    return CompareNameEntry(a->GetName(), a->GetId().GetObjectId(), b) < 0;
}

// The stored links of a Links field, or null.
const std::vector<TLink>* ChildLinks(const TQuorvellanObject& parent, int field)
{
    const TDataGroup* data = parent.GetDataGroup();
    if (!data)
        return nullptr;
    const TTypeData& definition = data->GetTypeGroupPtr()->GetTypeData(field);
    if (definition.GetType() != eTypeData::Links)
        return nullptr;
    return static_cast<const std::vector<TLink>*>(data->GetData(definition));
}
} // namespace

unsigned long long TTable::s_orderEpoch = 1;
unsigned long long TTable::s_appearEpoch = 1;

TTable::TTable(TQuorvellan* database, int description, int identifier, const wxString& tableName,
               const TTypeGroup* group, int activeLinkField)
    : m_identifier(identifier), m_description(description), m_tableName(tableName),
      m_group(group), m_activeLinkField(activeLinkField), m_database(database)
{
}

TTable::~TTable()
{
    Clear();
}

void TTable::Clear()
{
    CompactRemovals();
    OrderMayHaveChanged();
    // The masters leave the table before they are destroyed, so no lookup
    // made while one of them is destroyed meets another that is already gone.
    std::vector<TQuorvellanObject*> objects;
    objects.swap(m_objects);
    m_nameIndex.clear();
    ClearPending();
    m_nameIndexBuilt = false;
    for (TQuorvellanObject* master : objects)
        delete master;
    m_nextId = 0;
    m_versionedId = -1;
}

void TTable::ResetActiveData()
{
    if (IsActiveTable())
        Clear();
}

bool TTable::IsActiveTable() const
{
    return m_group && m_group->GetSaveGameType() == eSaveGameOnly;
}

bool TTable::GetTypeGroup(int& description, const TTypeGroup*& group) const
{
    description = m_description;
    group = m_group;
    return true;
}

// --- lookup by number ----------------------------------------------------------------------

bool TTable::FindNumber(int number, size_t& position) const
{
    // The number and the emptiness of the object at a place, read directly
    // (GetId and IsEmpty of the masters, without a call per look: every
    // lookup by number runs through here).
    const auto numberAt = [this](long place) {
        const TQuorvellanObject* object = m_objects[static_cast<size_t>(place)];
        return (object->m_master ? object->m_master : object)->m_id.GetObjectId();
    };
    const auto existsAt = [this](size_t place) {
        const TQuorvellanObject* object = m_objects[place];
        return (object->m_master ? object->m_master : object)->m_id.GetObjectId() != -1 && object->m_data;
    };
    long low = 0;
    long high = static_cast<long>(m_objects.size()) - 1;
    if (high >= 0)
    {
        // Numbers are unique and ascending, so a number lies at most its
        // distance from the first number along; without gaps before it, it
        // lies exactly there (the usual case: one look instead of a search).
        const long first = numberAt(0);
        const long distance = static_cast<long>(number) - first;
        if (distance >= 0 && distance <= high)
        {
            if (numberAt(distance) == number)
            {
                position = static_cast<size_t>(distance);
                return existsAt(position);
            }
            high = distance;
        }
    }
    while (low <= high)
    {
        const long middle = low + (high - low) / 2;
        const int found = numberAt(middle);
        if (found < number)
            low = middle + 1;
        else if (found > number)
            high = middle - 1;
        else
        {
            position = static_cast<size_t>(middle);
            // The emptied master of an object a running cascade removed.
            return existsAt(position);
        }
    }
    position = static_cast<size_t>(low);
    return false;
}

bool TTable::GetObject(const TId& id, TQuorvellanObject& out, bool silent) const
{
    TQuorvellanObject* master = nullptr;
    if (!GetObjectNoCopy(id, &master, silent))
        return false;
    out = master;
    return true;
}

bool TTable::GetObject(const TId& id, TQuorvellanObject** out, bool silent) const
{
    TQuorvellanObject* master = nullptr;
    if (!GetObjectNoCopy(id, &master, silent))
        return false;
    *out = master->GetLuaRefCountObject();
    return true;
}

bool TTable::GetObjectNoCopy(const TId& id, TQuorvellanObject** out, bool silent) const
{
    size_t position = 0;
    if (!FindNumber(id.GetObjectId(), position))
    {
        if (!silent)
            QLOG_WARNING("Error: can't find object %d in table %s", id.GetObjectId(),
                         TXMLNames::GetString(m_description));
        return false;
    }
    *out = m_objects[position];
    return true;
}

TQuorvellanObject* TTable::GetObject(const TId& id) const
{
    size_t position = 0;
    return FindNumber(id.GetObjectId(), position) ? m_objects[position] : nullptr;
}

bool TTable::GetObjectPosition(const TId& id, size_t& position) const
{
    return FindNumber(id.GetObjectId(), position);
}

// --- lookup by name --------------------------------------------------------------------------

size_t TTable::InsertPosition(const TCharHolder& name, int number) const
{
    size_t low = 0;
    size_t high = m_nameIndex.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (CompareNameEntry(name, number, m_nameIndex[middle]) > 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool TTable::FindName(const TCharHolder& name, size_t& position) const
{
    const size_t at = InsertPosition(name, INT_MIN);
    if (at >= m_nameIndex.size() || name.Cmp(m_nameIndex[at]->GetName()) != 0)
        return false;
    position = at;
    return true;
}

void TTable::UpdateNameIndex()
{
    CompactRemovals();
    if (!m_nameIndexBuilt)
    {
        m_nameIndex = m_objects;
        std::sort(m_nameIndex.begin(), m_nameIndex.end(), NameBefore);
        ClearPending();
        m_nameIndexBuilt = true;
        return;
    }
    if (m_pending.empty())
        return;
    // Entries of masters that left while waiting are dropped; a master
    // listed twice (a new one at the address of one that left) is taken
    // once.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [this](const TQuorvellanObject* m) { return m_pendingSet.erase(m) == 0; }),
                    m_pending.end());
    m_pendingSet.clear();
    // One sorted merge, however many objects wait.
    std::sort(m_pending.begin(), m_pending.end(), NameBefore);
    const size_t before = m_nameIndex.size();
    m_nameIndex.insert(m_nameIndex.end(), m_pending.begin(), m_pending.end());
    std::inplace_merge(m_nameIndex.begin(), m_nameIndex.begin() + static_cast<long>(before),
                       m_nameIndex.end(), NameBefore);
    m_pending.clear();
}

bool TTable::GetByName(const wxString& name, TQuorvellanObject& out)
{
    UpdateNameIndex();
    size_t position = 0;
    if (!FindName(TCharHolder(name), position))
        return false;
    out = m_nameIndex[position];
    return true;
}

bool TTable::GetByName(const wxString& name, TQuorvellanObject** out)
{
    UpdateNameIndex();
    size_t position = 0;
    if (!FindName(TCharHolder(name), position))
        return false;
    *out = m_nameIndex[position]->GetLuaRefCountObject();
    return true;
}

TQuorvellanObject* TTable::GetObject(const wxString& name) const
{
    size_t position = 0;
    return FindName(TCharHolder(name), position) ? m_nameIndex[position] : nullptr;
}

bool TTable::GetObjectPosition(const wxString& name, const TId& id, size_t& position) const
{
    return GetObjectPosition(TCharHolder(name), id, position);
}

bool TTable::GetObjectPosition(const TCharHolder& name, const TId& id, size_t& position) const
{
    const int number = id.GetObjectId();
    // A master that waits is filed under no name yet: the walk below would
    // look for it past every entry of the same name.
    size_t slot = 0;
    if (!m_pendingSet.empty() && FindNumber(number, slot) && m_pendingSet.count(m_objects[slot]) != 0)
        return false;
    size_t found = 0;
    if (!FindName(name, found))
        return false;
    const size_t at = InsertPosition(name, number);
    if (at < m_nameIndex.size() && m_nameIndex[at]->GetId().GetObjectId() == number)
    {
        position = at;
        return true;
    }
    // The walk goes on past other names: an entry filed under a stale name
    // further on is still found.
    for (; found < m_nameIndex.size(); ++found)
    {
        if (m_nameIndex[found]->GetId().GetObjectId() == number)
        {
            position = found;
            return true;
        }
    }
    return false;
}

void TTable::ClearPending()
{
    m_pending.clear();
    m_pendingSet.clear();
}

void TTable::ObjectNameChanged(const TQuorvellanObject& object, int oldPosition)
{
    if (!m_nameIndexBuilt)
        return;
    const TId& id = object.GetId();
    TQuorvellanObject* master = const_cast<TQuorvellanObject*>(object.GetMasterConst());
    if (m_pendingSet.count(master) != 0)
        return; // filed under its current name at the next update

    if (oldPosition >= 0 && static_cast<size_t>(oldPosition) < m_nameIndex.size()
        && m_nameIndex[static_cast<size_t>(oldPosition)]->GetId() == id)
    {
        m_nameIndex.erase(m_nameIndex.begin() + oldPosition);
    }
    else
    {
        const auto found =
            std::find_if(m_nameIndex.begin(), m_nameIndex.end(),
                         [&id](const TQuorvellanObject* m) { return m->GetId() == id; });
        if (found != m_nameIndex.end())
            m_nameIndex.erase(found);
    }
    m_nameIndex.insert(m_nameIndex.begin()
                           + static_cast<long>(InsertPosition(master->GetName(), id.GetObjectId())),
                       master);
}

// --- creation -----------------------------------------------------------------------------

void TTable::PlaceMaster(TQuorvellanObject* master, size_t position)
{
    // An object that appears may be the target of a link that pointed at no
    // object until now.
    ++s_appearEpoch;
    m_objects.insert(m_objects.begin() + static_cast<long>(position), master);
    if (m_nameIndexBuilt && m_pendingSet.insert(master).second)
        m_pending.push_back(master);
}

bool TTable::OrderCacheHolds(const std::vector<TLink>* links, const TQuorvellanObject& parent,
                             int field) const
{
    const TOrderCache& cache = m_orderCache;
    return links && cache.valid && cache.epoch == s_orderEpoch
           && (cache.dangling == 0 || cache.appeared == s_appearEpoch) && cache.field == field
           && cache.parent == parent.GetId() && cache.links == links->size()
           && (links->empty() || links->back().GetId() == cache.last);
}

int TTable::HighestChildOrder(const TQuorvellanObject& parent, int field)
{
    const std::vector<TLink>* links = ChildLinks(parent, field);
    TOrderCache& cache = m_orderCache;
    if (OrderCacheHolds(links, parent, field))
        return cache.highest;
    // The highest order among the objects the list links that exist.
    int highest = -1;
    size_t dangling = 0;
    if (links)
    {
        for (const TLink& link : *links)
        {
            TQuorvellanObject* found = nullptr;
            if (m_database->GetObjectByIdNoCopy(link.GetId(), &found, false))
                highest = std::max(highest, found->GetOrder());
            else
                ++dangling;
        }
    }
    cache.valid = false;
    cache.highest = highest;
    cache.dangling = dangling;
    return highest;
}

void TTable::RememberChildOrder(const TQuorvellanObject& parent, int field, const TId& child,
                                int order)
{
    const std::vector<TLink>* links = ChildLinks(parent, field);
    m_orderCache.valid = links && !links->empty() && links->back().GetId() == child;
    if (!m_orderCache.valid)
        return;
    m_orderCache.epoch = s_orderEpoch;
    m_orderCache.appeared = s_appearEpoch;
    m_orderCache.parent = parent.GetId();
    m_orderCache.field = field;
    m_orderCache.links = links->size();
    m_orderCache.last = child;
    m_orderCache.highest = order;
}

TQuorvellanObject TTable::CreateObject(const TQuorvellanObject& parent, int parentField,
                                       bool runCreate)
{
    return CreateObjectOrdered(parent, parentField, runCreate, nullptr);
}

TQuorvellanObject TTable::CreateObject(const TQuorvellanObject& parent, int parentField,
                                       bool runCreate, int order)
{
    return CreateObjectOrdered(parent, parentField, runCreate, &order);
}

TQuorvellanObject TTable::CreateObjectOrdered(const TQuorvellanObject& parent, int parentField,
                                              bool runCreate, const int* givenOrder)
{
    CompactRemovals();
    // The next id lies above every number in the table; should it not (a
    // file that stated a low next id), the new number goes above the highest
    // one, so numbers stay unique and sorted. The highest number is kept
    // for no object: a file cannot name it, and the next id stays
    // representable.
    int number = m_nextId;
    if (!m_objects.empty() && m_objects.back()->GetId().GetObjectId() >= number)
        number = m_objects.back()->GetId().GetObjectId() + 1;
    if (number < 0 || number == INT_MAX)
    {
        QLOG_ERROR("Table %s (id: %d) has given out every object number; no object is created.",
                   TXMLNames::GetString(m_description), m_identifier);
        return TQuorvellanObject();
    }
    int order = givenOrder ? *givenOrder : number;
    const bool children = !parent.IsEmpty() && parentField != -1
                          && parent.GetTypeField(parentField) == eTypeData::Links;
    // The highest order of the list once the new child is in it; with a
    // given order it is known only while the cache holds.
    int highestAfter = order;
    bool highestKnown = true;
    if (children && !givenOrder)
    {
        // One above the highest sibling (file data may hold the highest
        // order itself: the order does not wrap).
        const int highest = HighestChildOrder(parent, parentField);
        order = highest == INT_MAX ? INT_MAX : highest + 1;
        highestAfter = order;
    }
    else if (children)
    {
        highestKnown = OrderCacheHolds(ChildLinks(parent, parentField), parent, parentField);
        if (highestKnown)
            highestAfter = std::max(m_orderCache.highest, order);
    }
    m_nextId = number + 1;

    TQuorvellanObject* master =
        new TQuorvellanObject(number, order, m_identifier, m_database, m_group);
    master->Init(parent, parentField);
    PlaceMaster(master, m_objects.size());
    if (children && highestKnown)
        RememberChildOrder(parent, parentField, master->GetId(), highestAfter);
    else if (children)
        m_orderCache.valid = false;
    TQuorvellanObject result(master);
    if (runCreate)
        m_group->OnCreate(result);
    return result;
}

TQuorvellanObject TTable::CreateActiveObject(const TQuorvellanObject& dataObject)
{
    TQuorvellanObject result = CreateObject(TQuorvellanObject(), -1, true);
    if (m_activeLinkField == -1)
        return result;
    if (dataObject.IsEmpty())
        QLOG_WARNING("TTable::CreateSaveGameObject: table %s (id: %d) does not store savegame "
                     "objects",
                     TXMLNames::GetString(m_description), m_description);
    else
        result.SetLink(m_activeLinkField, dataObject, false);
    return result;
}

TQuorvellanObject TTable::CreateObjectWithId(const TId& id, int order)
{
    CompactRemovals();
    const int number = id.GetObjectId();
    size_t position = 0;
    // A taken number is refused; so is a negative one (it would name no
    // object) and the highest one (kept for none, see CreateObject).
    if (number < 0 || number == INT_MAX || FindNumber(number, position))
        return TQuorvellanObject();
    if (number >= m_nextId)
        m_nextId = number + 1;
    TQuorvellanObject* master =
        new TQuorvellanObject(number, order, m_identifier, m_database, m_group);
    PlaceMaster(master, position);
    return TQuorvellanObject(master);
}

TQuorvellanObject* TTable::CreateObjectLoad()
{
    CompactRemovals();
    TQuorvellanObject* master = new TQuorvellanObject(-1, static_cast<int>(m_objects.size()),
                                                      m_identifier, m_database, m_group);
    PlaceMaster(master, m_objects.size());
    return master;
}

TQuorvellanObject* TTable::CreateObjectLoad(int number)
{
    CompactRemovals();
    size_t position = m_objects.size();
    // Written files list the records in ascending number: the common case
    // appends without a search.
    if (!m_objects.empty() && m_objects.back()->GetId().GetObjectId() >= number
        && FindNumber(number, position))
    {
        QLOG_ERROR("Table %s (id: %d) already holds object %d; the second record with that "
                   "number is skipped.",
                   TXMLNames::GetString(m_description), m_identifier, number);
        return nullptr;
    }
    TQuorvellanObject* master = new TQuorvellanObject(number, static_cast<int>(m_objects.size()),
                                                      m_identifier, m_database, m_group);
    PlaceMaster(master, position);
    return master;
}

void TTable::NotifyNewId(int number)
{
    // The readers refuse the highest number; the next id never wraps.
    if (number >= m_nextId && number < INT_MAX)
        m_nextId = number + 1;
}

// --- removal and orders ------------------------------------------------------------------

void TTable::RemoveFromNameIndex(const TQuorvellanObject& master)
{
    if (!m_nameIndexBuilt)
        return;
    if (m_database && m_database->IsRemovalCascadeOpen()
        && ++m_cascadeNameRemovals > kCascadeNameRemovals)
    {
        // A large cascade: building the index again at the next lookup by
        // name costs less than closing one gap per removed object.
        m_nameIndex.clear();
        ClearPending();
        m_nameIndexBuilt = false;
        return;
    }
    // A master that waits is not filed yet.
    if (m_pendingSet.erase(&master) != 0)
        return;
    // The entry is found by the stored name bytes, else by its master.
    size_t position = 0;
    if (GetObjectPosition(master.GetName(), master.GetId(), position))
    {
        m_nameIndex.erase(m_nameIndex.begin() + static_cast<long>(position));
        return;
    }
    const auto filed = std::find(m_nameIndex.begin(), m_nameIndex.end(), &master);
    if (filed != m_nameIndex.end())
        m_nameIndex.erase(filed);
}

bool TTable::RemoveObject(TQuorvellanObject& object)
{
    const TId id = object.GetId();
    size_t position = 0;
    if (!FindNumber(id.GetObjectId(), position))
        return false;
    TQuorvellanObject* master = m_objects[position];
    RemoveFromNameIndex(*master);
    OrderMayHaveChanged();
    const bool passedMaster = &object == master;
    if (m_database && m_database->IsRemovalCascadeOpen())
    {
        // The master is emptied (every handle on the object with it) but
        // keeps its number and its place until the cascade ends.
        master->Clear(true);
        master->SetObjectNumber(id.GetObjectId());
        m_removed.push_back(position);
    }
    else
    {
        m_objects.erase(m_objects.begin() + static_cast<long>(position));
        delete master;
    }
    if (!passedMaster)
        object.Clear(true);
    return true;
}

void TTable::CompactRemovals() const
{
    m_cascadeNameRemovals = 0;
    if (m_removed.empty())
        return;
    std::sort(m_removed.begin(), m_removed.end());
    size_t to = m_removed.front();
    size_t next = 0;
    for (size_t from = m_removed.front(); from < m_objects.size(); ++from)
    {
        if (next < m_removed.size() && m_removed[next] == from)
        {
            delete m_objects[from];
            ++next;
            continue;
        }
        m_objects[to++] = m_objects[from];
    }
    m_objects.resize(to);
    m_removed.clear();
}

bool TTable::Siblings(const TQuorvellanObject& object, TQList& siblings, size_t& position) const
{
    const TQuorvellanObject parent = object.GetParent();
    if (parent.IsEmpty())
        return false;
    if (!parent.GetLinks(object.GetParentField(), eTypeOrderSorted, siblings))
        return false;
    for (size_t i = 0; i < siblings.size(); ++i)
    {
        if (*siblings.at(static_cast<int>(i)) == object)
        {
            position = i;
            return true;
        }
    }
    return false;
}

namespace
{
void SwapOrders(TQList& list, size_t a, size_t b)
{
    TQuorvellanObject* first = list.at(static_cast<int>(a));
    TQuorvellanObject* second = list.at(static_cast<int>(b));
    const int order = first->GetOrder();
    first->SetOrder(second->GetOrder());
    second->SetOrder(order);
}
} // namespace

bool TTable::MoveOrderUp(const TQuorvellanObject& object)
{
    TQList siblings;
    size_t p = 0;
    if (!Siblings(object, siblings, p) || p == 0)
        return false;
    SwapOrders(siblings, p, p - 1);
    return true;
}

bool TTable::MoveOrderDown(const TQuorvellanObject& object)
{
    TQList siblings;
    size_t p = 0;
    if (!Siblings(object, siblings, p) || p + 1 == siblings.size())
        return false;
    SwapOrders(siblings, p, p + 1);
    return true;
}

bool TTable::MoveOrderFirst(const TQuorvellanObject& object)
{
    TQList siblings;
    size_t p = 0;
    if (!Siblings(object, siblings, p) || p == 0)
        return false;
    for (size_t k = 0; k < p; ++k)
        SwapOrders(siblings, k, k + 1);
    return true;
}

bool TTable::MoveOrderLast(const TQuorvellanObject& object)
{
    TQList siblings;
    size_t p = 0;
    if (!Siblings(object, siblings, p) || p + 1 == siblings.size())
        return false;
    for (size_t j = siblings.size() - 1; j > p; --j)
        SwapOrders(siblings, j, j - 1);
    return true;
}

bool TTable::MoveOrderTo(const TQuorvellanObject& object, int order)
{
    TQList siblings;
    size_t p = 0;
    if (!Siblings(object, siblings, p))
        return false;
    if (object.GetOrder() == order)
        return true;
    const size_t n = siblings.size();
    const auto orderAt = [&siblings](size_t k) { return siblings.at(static_cast<int>(k))->GetOrder(); };
    size_t q = p;
    if (object.GetOrder() < order)
    {
        while (q < n && orderAt(q) != order)
            ++q;
        if (q == n)
            return false;
        for (size_t k = p + 1; k <= q; ++k)
            SwapOrders(siblings, p, k);
    }
    else
    {
        while (q > 0 && orderAt(q) != order)
            --q;
        if (orderAt(q) != order)
            return false;
        for (size_t k = p; k-- > q;)
            SwapOrders(siblings, p, k);
    }
    return true;
}

// --- active records, lists, writing -----------------------------------------------------------

bool TTable::GetActiveObject(const TId& dataId, TQuorvellanObject& out) const
{
    CompactRemovals();
    if (m_activeLinkField == -1)
    {
        QLOG_WARNING("TTable::GetActiveObject: table %s (id: %d) does not store active objects",
                     TXMLNames::GetString(m_description), m_description);
        return false;
    }
    for (TQuorvellanObject* master : m_objects)
    {
        if (master->GetLink(m_activeLinkField).GetId() == dataId)
        {
            out = master;
            return true;
        }
    }
    return false;
}

bool TTable::GetList(TQList& out, bool byOrder) const
{
    CompactRemovals();
    out.clear();
    out.reserve(m_objects.size());
    for (TQuorvellanObject* master : m_objects)
        out.push_back(master->GetLuaRefCountObject());
    if (byOrder)
        std::sort(out.begin(), out.end(), cmpOrder);
    return true;
}

bool TTable::Serialize(TProjectFileWriter& writer) const
{
    CompactRemovals();
    if (!m_group->AppliesToFileVersion(writer))
        return true;
    writer.StartTag(m_description);
    writer.AddAttribute(kNameNewId, m_nextId);
    writer.AddAttribute(kNameVersionedId, m_versionedId);
    writer.AddAttribute(kNameTableId, m_identifier);
    writer.FinishAttributes(true);
    for (TQuorvellanObject* master : m_objects)
    {
        if (!master->IsTemporary())
            master->GetDataGroup()->Serialize(writer);
    }
    writer.FinishTag(m_description);
    return true;
}

void TTable::CreateTempData()
{
    CompactRemovals();
    if (m_group->GetSaveGameType() != eSaveGameBoth)
        return;
    for (TQuorvellanObject* master : m_objects)
        master->GetDataGroup()->CreateTempData();
}

void TTable::RemoveTempData()
{
    CompactRemovals();
    for (TQuorvellanObject* master : m_objects)
        master->GetDataGroup()->RemoveTempData();
}

long TTable::GetSizeMemory() const
{
    CompactRemovals();
    long size = 0;
    for (TQuorvellanObject* master : m_objects)
        size += master->GetSizeMemory(true, false);
    return size;
}

long TTable::GetSizeMemory(const TQuorvellanObject& object, bool withChildren) const
{
    size_t position = 0;
    if (!FindNumber(object.GetId().GetObjectId(), position))
        return -1;
    return m_objects[position]->GetSizeMemory(withChildren, false);
}

void TTable::ValidateParentLinks() const
{
    CompactRemovals();
    for (TQuorvellanObject* master : m_objects)
    {
        TQuorvellanObject* parent = nullptr;
        bool valid = false;
        if (master->GetParentId().IsSet() && m_database->GetObjectById(master->GetParentId(), &parent, false))
        {
            valid = !parent->IsEmpty();
            parent->LuaDecRef();
        }
        if (!valid)
            QLOG_WARNING("TTable::ValidateParentLinks: object '%s' (id: %d) in table %s (id: %d) "
                         "does not have a valid parent",
                         master->GetName().c_str(), master->GetId().GetObjectId(),
                         TXMLNames::GetString(m_description), m_description);
    }
}
