#include "datastruct/table.h"

#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/projectwriter.h"
#include "datastruct/quorvellan.h"

#include <algorithm>

namespace
{
// XML names of the document format.
constexpr int kNameNewId = 18;
constexpr int kNameTableId = 19;
constexpr int kNameVersionedId = 52;

bool NameBefore(const TQuorvellanObject* a, const TQuorvellanObject* b)
{
    return a->GetName().Cmp(b->GetName()) < 0;
}
} // namespace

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
    // The masters leave the table before they are destroyed, so no lookup
    // made while one of them is destroyed meets another that is already gone.
    std::vector<TQuorvellanObject*> objects;
    objects.swap(m_objects);
    m_nameIndex.clear();
    m_pending.clear();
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
    long low = 0;
    long high = static_cast<long>(m_objects.size()) - 1;
    while (low <= high)
    {
        const long middle = low + (high - low) / 2;
        const int found = m_objects[static_cast<size_t>(middle)]->GetId().GetObjectId();
        if (found < number)
            low = middle + 1;
        else if (found > number)
            high = middle - 1;
        else
        {
            position = static_cast<size_t>(middle);
            return true;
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

size_t TTable::InsertPosition(const TCharHolder& name) const
{
    long low = 0;
    long high = static_cast<long>(m_nameIndex.size()) - 1;
    while (low <= high)
    {
        const long middle = low + (high - low) / 2;
        const int cmp = name.Cmp(m_nameIndex[static_cast<size_t>(middle)]->GetName());
        if (cmp > 0)
            low = middle + 1;
        else if (cmp < 0)
            high = middle - 1;
        else
            return static_cast<size_t>(middle);
    }
    return static_cast<size_t>(low);
}

bool TTable::FindName(const TCharHolder& name, size_t& position) const
{
    const size_t at = InsertPosition(name);
    if (at >= m_nameIndex.size() || name.Cmp(m_nameIndex[at]->GetName()) != 0)
        return false;
    position = at;
    return true;
}

void TTable::UpdateNameIndex()
{
    if (!m_nameIndexBuilt)
    {
        m_nameIndex = m_objects;
        std::sort(m_nameIndex.begin(), m_nameIndex.end(), NameBefore);
        m_pending.clear();
        m_nameIndexBuilt = true;
        return;
    }
    if (m_pending.empty())
        return;
    std::sort(m_pending.begin(), m_pending.end(), NameBefore);
    if (m_nameIndex.empty())
    {
        m_nameIndex = m_pending;
    }
    else
    {
        for (TQuorvellanObject* master : m_pending)
            m_nameIndex.insert(m_nameIndex.begin()
                                   + static_cast<long>(InsertPosition(master->GetName())),
                               master);
    }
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
    const TCharHolder key(name);
    size_t found = 0;
    if (!FindName(key, found))
        return false;
    while (found > 0 && m_nameIndex[found - 1]->GetName().Cmp(key) == 0)
        --found;
    // The walk goes on past other names: an entry filed under a stale name
    // further on is still found.
    for (; found < m_nameIndex.size(); ++found)
    {
        if (m_nameIndex[found]->GetId().GetObjectId() == id.GetObjectId())
        {
            position = found;
            return true;
        }
    }
    return false;
}

void TTable::ObjectNameChanged(const TQuorvellanObject& object, int oldPosition)
{
    if (!m_nameIndexBuilt)
        return;
    const TId& id = object.GetId();
    TQuorvellanObject* master = const_cast<TQuorvellanObject*>(object.GetMasterConst());
    const auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                      [&id](const TQuorvellanObject* m) { return m->GetId() == id; });
    if (pending != m_pending.end())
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
    m_nameIndex.insert(m_nameIndex.begin() + static_cast<long>(InsertPosition(master->GetName())),
                       master);
}

// --- creation -----------------------------------------------------------------------------

void TTable::PlaceMaster(TQuorvellanObject* master, size_t position)
{
    m_objects.insert(m_objects.begin() + static_cast<long>(position), master);
    if (m_nameIndexBuilt)
        m_pending.push_back(master);
}

TQuorvellanObject TTable::CreateObject(const TQuorvellanObject& parent, int parentField,
                                       bool runCreate)
{
    // The next id lies above every number in the table; should it not (a
    // file that stated a low next id), the new number goes above the highest
    // one, so numbers stay unique and sorted.
    int number = m_nextId;
    if (!m_objects.empty() && m_objects.back()->GetId().GetObjectId() >= number)
        number = m_objects.back()->GetId().GetObjectId() + 1;
    int order = number;
    if (!parent.IsEmpty() && parentField != -1
        && parent.GetTypeField(parentField) == eTypeData::Links)
        order = parent.GetLinksHighestOrder(parentField) + 1;
    m_nextId = number + 1;

    TQuorvellanObject* master =
        new TQuorvellanObject(number, order, m_identifier, m_database, m_group);
    master->Init(parent, parentField);
    PlaceMaster(master, m_objects.size());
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
    const int number = id.GetObjectId();
    size_t position = 0;
    // A taken number is refused; so is a negative one (it would name no
    // object).
    if (number < 0 || FindNumber(number, position))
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
    TQuorvellanObject* master = new TQuorvellanObject(-1, static_cast<int>(m_objects.size()),
                                                      m_identifier, m_database, m_group);
    PlaceMaster(master, m_objects.size());
    return master;
}

TQuorvellanObject* TTable::CreateObjectLoad(int number)
{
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
    if (number >= m_nextId)
        m_nextId = number + 1;
}

// --- removal and orders ------------------------------------------------------------------

bool TTable::RemoveObject(TQuorvellanObject& object)
{
    const TId id = object.GetId();
    if (m_nameIndexBuilt)
    {
        size_t position = 0;
        if (GetObjectPosition(object.GetName().c_str(), id, position))
        {
            m_nameIndex.erase(m_nameIndex.begin() + static_cast<long>(position));
        }
        else
        {
            const auto pending = std::find_if(
                m_pending.begin(), m_pending.end(), [&id](const TQuorvellanObject* m) {
                    return m->GetId().GetObjectId() == id.GetObjectId();
                });
            if (pending != m_pending.end())
                m_pending.erase(pending);
        }
    }
    size_t position = 0;
    if (!FindNumber(id.GetObjectId(), position))
        return false;
    TQuorvellanObject* master = m_objects[position];
    m_objects.erase(m_objects.begin() + static_cast<long>(position));
    const bool passedMaster = &object == master;
    delete master;
    if (!passedMaster)
        object.Clear(true);
    return true;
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

// --- active records, lists, writing -----------------------------------------------------------

bool TTable::GetActiveObject(const TId& dataId, TQuorvellanObject& out) const
{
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
    if (m_group->GetSaveGameType() != eSaveGameBoth)
        return;
    for (TQuorvellanObject* master : m_objects)
        master->GetDataGroup()->CreateTempData();
}

void TTable::RemoveTempData()
{
    for (TQuorvellanObject* master : m_objects)
        master->GetDataGroup()->RemoveTempData();
}

long TTable::GetSizeMemory() const
{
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
