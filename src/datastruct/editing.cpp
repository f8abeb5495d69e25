// Editing operations of the database: project roles and revisions, change
// queries, paste with mapped ids, and the import and merge of another copy
// of the project (a master and its slave).
//
// The other project of an import or merge is outside input. Its objects are
// pasted under new ids here; their parent ids and links are checked against
// what was really pasted and what really exists, so a broken or hostile
// project cannot attach objects to unrelated objects of this one, form
// cycles of parents, or leave links to nothing.
#include "datastruct/quorvellan.h"

#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/link.h"
#include "datastruct/table.h"
#include "datastruct/tableids.h"

#include <algorithm>
#include <set>
#include <utility>

namespace
{
// Parent chains longer than this come only from broken data.
constexpr int kMaxParentDepth = 1000;

// The number the table hands out next: the next id, or above the highest
// number when a file stated a next id that is too low.
int NextNumber(int nextId, const std::vector<TQuorvellanObject*>& objects)
{
    if (!objects.empty() && objects.back()->GetId().GetObjectId() >= nextId)
        return objects.back()->GetId().GetObjectId() + 1;
    return nextId;
}

bool SameRecordKind(const TQuorvellanObject& a, const TQuorvellanObject& b)
{
    return a.GetDataGroup()->GetTypeGroupPtr() == b.GetDataGroup()->GetTypeGroupPtr();
}

// New over there: the object lies in a table of both projects and above the
// other project's versioned id of that table, so an import pastes it.
bool IsNewOverThere(const TQuorvellan& self, const TQuorvellan& other, const TId& id)
{
    const TTable* mine = nullptr;
    const TTable* theirs = nullptr;
    return self.GetTableConst(id.GetTableId(), &mine)
           && other.GetTableConst(id.GetTableId(), &theirs)
           && id.GetObjectId() > theirs->GetVersionedId();
}

// What an import does with the parent of a new object of the other project.
enum class TParentKind
{
    // No parent, the game object, or an object both projects share: the
    // copy goes under that parent here.
    Shared,
    // New over there as well: pasted in the same import; the copy's parent
    // id is mapped at the end.
    Imported,
    // New over there but missing in the other project: the copy stays
    // without parent.
    Missing,
    // The parents of the object lead back to it (or on without end): the
    // object is not imported.
    Cycle
};

TParentKind ClassifyParent(const TQuorvellan& self, const TQuorvellan& other,
                           const TQuorvellanObject& source)
{
    const TId& parent = source.GetParentId();
    if (parent.GetTableId() == -1 || !IsNewOverThere(self, other, parent))
        return TParentKind::Shared;
    TQuorvellanObject* master = nullptr;
    if (!other.GetObjectByIdNoCopy(parent, &master, false))
        return TParentKind::Missing;

    // Up the chain of new parents until it reaches a shared or missing one.
    std::set<std::pair<int, int>> seen;
    seen.emplace(source.GetId().GetTableId(), source.GetId().GetObjectId());
    const TQuorvellanObject* current = master;
    for (int depth = 0; depth < kMaxParentDepth; ++depth)
    {
        const TId& id = current->GetId();
        if (!seen.emplace(id.GetTableId(), id.GetObjectId()).second)
            return TParentKind::Cycle;
        const TId& next = current->GetParentId();
        if (next.GetTableId() == -1 || !IsNewOverThere(self, other, next)
            || !other.GetObjectByIdNoCopy(next, &master, false))
            return TParentKind::Imported;
        current = master;
    }
    return TParentKind::Cycle;
}

// The position of `object` among the children of `parent` in `field`,
// sorted by order; -1 when it is not among them.
int PositionAmongChildren(const TQuorvellanObject& parent, int field,
                          const TQuorvellanObject& object)
{
    TQList children;
    parent.GetLinks(field, eTypeOrderSorted, children);
    int position = 0;
    for (const TQuorvellanObject* child : children)
    {
        if (child->GetId() == object.GetId())
            return position;
        ++position;
    }
    return -1;
}

void WarnDroppedLink(const char* operation, const TId& owner, int field, const TId& target,
                     const char* reason)
{
    QLOG_WARNING("%s: the link of %s in field %s (id: %d) to %s is dropped: %s", operation,
                 owner.ToString(), TXMLNames::GetString(field), field, target.ToString(), reason);
}

// The end of a paste for one link that has a target: true with the link
// moved to the copy of its target, or kept; false when it is to be dropped.
// The link index follows a moved link; a dropped one has left it.
bool AdaptPastedLink(TQuorvellan& database, const TId& owner, int field, TLink& link)
{
    const TId target = link.GetId();
    const TId mapped = database.GetMappedId(target);
    if (mapped.IsSet())
    {
        if (!link.IsParentLink())
        {
            database.RemoveLink(owner, target, link.GetField());
            database.AddLink(owner, mapped, link.GetField(), true);
        }
        link = TLink(mapped, link.GetField(), link.IsParentLink());
        return true;
    }
    const char* reason = nullptr;
    if (database.IsUnimportedNewId(target))
    {
        reason = "the object was not imported";
    }
    else if (link.IsParentLink())
    {
        // A copy owns only the children pasted along with it; the others
        // stay the source's (keeping the link would let a removal of the
        // copy take them along).
        return false;
    }
    else
    {
        TQuorvellanObject* found = nullptr;
        if (database.GetObjectByIdNoCopy(target, &found, false))
            return true;
        reason = "the object does not exist";
    }
    if (!link.IsParentLink())
        database.RemoveLink(owner, target, link.GetField());
    WarnDroppedLink("Paste", owner, field, target, reason);
    return false;
}
} // namespace

bool CmpMappedIds(const TMappedId& a, const TMappedId& b)
{
    if (a.oldId.GetTableId() != b.oldId.GetTableId())
        return a.oldId.GetTableId() < b.oldId.GetTableId();
    return a.oldId.GetObjectId() < b.oldId.GetObjectId();
}

// --- project roles and revisions -----------------------------------------------------------

bool TQuorvellan::InitAsMasterProject()
{
    if (IsSlaveProject())
        return false;
    m_projectType = 0;
    InitVersionedIds();
    return true;
}

void TQuorvellan::InitAsSlaveProject()
{
    m_projectType = 1;
    InitVersionedIds();
}

void TQuorvellan::InitVersionedIds()
{
    for (const auto& table : m_tablesById)
    {
        if (table)
            table->InitVersionedId();
    }
}

void TQuorvellan::IncreaseRevision()
{
    m_revision = m_revision <= 0 ? 1 : m_revision + 1;
}

// --- change queries --------------------------------------------------------------------------

void TQuorvellan::GetNewObjects(TQList& out) const
{
    for (const auto& table : m_tablesById)
    {
        if (!table)
            continue;
        const int versioned = table->GetVersionedId();
        for (int i = 0; i < table->GetCount(); ++i)
        {
            const TQuorvellanObject& object = *table->GetObjectAt(static_cast<size_t>(i));
            if (object.GetId().GetObjectId() <= versioned)
                continue;
            // Only the roots of new subtrees: a parent that is new itself
            // is listed instead. A parent in no table counts as old.
            const TId& parent = object.GetParentId();
            const TTable* parentTable = nullptr;
            const bool parentIsNew = parent.GetTableId() != -1
                                     && GetTableConst(parent.GetTableId(), &parentTable)
                                     && parent.GetObjectId() > parentTable->GetVersionedId();
            if (!parentIsNew)
                out.push_back(object);
        }
    }
}

void TQuorvellan::GetDeletedObjects(const TQuorvellan& other, TQList& out) const
{
    const int count = std::min(GetTableCount(), other.GetTableCount());
    for (int id = 0; id < count; ++id)
    {
        const TTable* mine = nullptr;
        const TTable* theirs = nullptr;
        if (!GetTableConst(id, &mine) || !other.GetTableConst(id, &theirs))
            continue;
        for (int i = 0; i < theirs->GetCount(); ++i)
        {
            const TQuorvellanObject& object = *theirs->GetObjectAt(static_cast<size_t>(i));
            if (object.GetId().GetObjectId() <= mine->GetVersionedId()
                && !mine->GetObject(object.GetId()))
                out.push_back(object);
        }
    }
}

void TQuorvellan::GetChangedObjects(TQList& out) const
{
    if (m_game && m_game->GetLastModified() >= m_revision)
        out.push_back(*m_game);
    for (const auto& table : m_tablesById)
    {
        if (!table)
            continue;
        for (int i = 0; i < table->GetCount(); ++i)
        {
            const TQuorvellanObject& object = *table->GetObjectAt(static_cast<size_t>(i));
            if (object.GetId().GetObjectId() <= table->GetVersionedId()
                && object.GetLastModified() >= m_revision)
                out.push_back(object);
        }
    }
}

int TQuorvellan::GetConflictedObjectsCount(const TQuorvellan& other) const
{
    const long revision = other.GetRevision();
    int count = 0;
    if (m_game && other.m_game && m_game->GetLastModified() >= revision
        && other.m_game->GetLastModified() >= revision)
        ++count;
    const int tables = std::min(GetTableCount(), other.GetTableCount());
    for (int id = 0; id < tables; ++id)
    {
        const TTable* mine = nullptr;
        const TTable* theirs = nullptr;
        if (!GetTableConst(id, &mine) || !other.GetTableConst(id, &theirs))
            continue;
        for (int i = 0; i < mine->GetCount(); ++i)
        {
            const TQuorvellanObject& object = *mine->GetObjectAt(static_cast<size_t>(i));
            if (object.GetId().GetObjectId() > theirs->GetVersionedId()
                || object.GetLastModified() < revision)
                continue;
            const TQuorvellanObject* counterpart = theirs->GetObject(object.GetId());
            if (counterpart && counterpart->GetLastModified() >= revision)
                ++count;
        }
    }
    return count;
}

// --- paste -------------------------------------------------------------------------------------

void TQuorvellan::BeginPaste()
{
    for (const auto& table : m_tablesById)
    {
        if (table)
            table->BeginPaste();
    }
}

TQuorvellanObject TQuorvellan::PasteObject(const TQuorvellanObject& source, const TId& parentId,
                                           int parentField)
{
    TTable* table = nullptr;
    if (source.IsEmpty() || !GetTable(source.GetId().GetTableId(), &table))
        return TQuorvellanObject();
    TQuorvellanObject copy = table->PasteObject(source, parentId, parentField);
    if (copy.IsEmpty())
        return copy;
    // Kept sorted, so lookups halve whatever order the caller pastes in; an
    // id pasted again goes behind its earlier entries.
    const TMappedId entry{source.GetId(), copy.GetId()};
    const auto place =
        std::upper_bound(m_mappedIds.begin(), m_mappedIds.end(), entry, CmpMappedIds);
    m_mappedIds.insert(place, entry);
    return copy;
}

TId TQuorvellan::GetMappedId(const TId& oldId) const
{
    const TMappedId key{oldId, TId()};
    const auto found = std::lower_bound(m_mappedIds.begin(), m_mappedIds.end(), key, CmpMappedIds);
    if (found == m_mappedIds.end() || found->oldId != oldId)
        return TId();
    return found->newId;
}

void TQuorvellan::EndPaste()
{
    for (const auto& table : m_tablesById)
    {
        if (table)
            table->EndPaste();
    }
    m_mappedIds.clear();
}

void TTable::BeginPaste()
{
    CompactRemovals();
    m_pasteStartCount = GetCount();
    m_pasteStartId = NextNumber(m_nextId, m_objects);
}

TQuorvellanObject TTable::PasteObject(const TQuorvellanObject& source, const TId& parentId,
                                      int parentField)
{
    CompactRemovals();
    if (source.IsEmpty())
        return TQuorvellanObject();
    if (source.GetDataGroup()->GetTypeGroupPtr() != m_group)
    {
        QLOG_WARNING("TTable::PasteObject: %s is no record of table %s (id: %d); it is not "
                     "pasted",
                     source.GetId().ToString(), TXMLNames::GetString(m_description), m_identifier);
        return TQuorvellanObject();
    }
    const int number = NextNumber(m_nextId, m_objects);
    m_nextId = number + 1;
    TQuorvellanObject* master =
        new TQuorvellanObject(number, source.GetOrder(), m_identifier, m_database, m_group);
    master->GetDataGroup()->CopyContent(*source.GetDataGroup(), true, nullptr);
    if (!parentId.IsSet())
    {
        master->SetParent(source.GetParentId(), source.GetParentField());
    }
    else
    {
        master->SetParent(parentId, parentField);
        master->SetOrder(-1);
    }
    PlaceMaster(master, m_objects.size());
    return TQuorvellanObject(master);
}

void TTable::EndPaste()
{
    CompactRemovals();
    const int startCount = m_pasteStartCount;
    const int startId = m_pasteStartId;
    m_pasteStartCount = -1;
    m_pasteStartId = -1;
    if (startCount < 0)
        return;
    // The objects pasted are those numbered from the paste's first number
    // on (positions would shift when placing an object removes another).
    std::vector<TId> pasted;
    size_t position = 0;
    FindNumber(startId, position);
    for (; position < m_objects.size(); ++position)
        pasted.push_back(m_objects[position]->GetId());

    for (const TId& id : pasted)
    {
        TQuorvellanObject object(GetObject(id));
        if (object.IsEmpty())
            continue; // removed while an earlier object was placed
        TQuorvellanObject* master = object.GetMaster();
        const TId parentId = object.GetParentId();
        const int field = object.GetParentField();
        const TId mapped = m_database->GetMappedId(parentId);
        if (mapped.IsSet())
        {
            // The parent was pasted too; its copied fields hold the link.
            master->SetParent(mapped, field);
        }
        else if (parentId.IsSet())
        {
            TQuorvellanObject parent;
            const char* problem = nullptr;
            if (!m_database->GetObjectById(parentId, parent, false))
            {
                problem = "the parent does not exist";
            }
            else if (parent.GetTypeField(field) == eTypeData::Links)
            {
                if (object.GetOrder() == -1)
                    object.SetOrder(parent.GetLinksHighestOrder(field) + 1);
                parent.GetDataGroup()->SetParentLink(field, object.GetId(), false);
            }
            else if (parent.GetTypeField(field) == eTypeData::Link)
            {
                // An import never displaces a child this project holds
                // there; a paste replaces it, as placing a child does.
                const TLink* held = TData::GetRefLink(parent.GetValue(field, eTypeData::Link));
                TQuorvellanObject* child = nullptr;
                if (m_database->IsImportOpen() && held->IsParentLink() && held->GetId().IsSet()
                    && held->GetId() != object.GetId()
                    && m_database->GetObjectByIdNoCopy(held->GetId(), &child, false))
                    problem = "the parent's field holds another child";
                else
                    parent.GetDataGroup()->SetParentLink(field, object.GetId(), false);
            }
            else
            {
                problem = "the parent field holds no links";
            }
            if (problem)
            {
                QLOG_WARNING("TTable::EndPaste: %s stays without parent %s (field %d): %s",
                             object.GetId().ToString(), parentId.ToString(), field, problem);
                master->SetParent(TId(), -1);
            }
        }
        if (!object.IsEmpty())
            object.GetDataGroup()->ValidateAndAdaptLinks();
    }
}

void TDataGroup::ValidateAndAdaptLinks()
{
    if (!m_database)
        return;
    const TId owner = GetId();
    for (const auto& definition : m_group->GetTypes())
    {
        const eTypeData type = definition->GetType();
        if (type != eTypeData::Link && type != eTypeData::Links)
            continue;
        void* value = GetData(*definition);
        if (!value)
            continue;
        const int field = definition->GetDescription();
        if (type == eTypeData::Link)
        {
            TLink& link = *static_cast<TLink*>(value);
            if (link.GetId().IsSet() && !link.IsAnyLink()
                && !AdaptPastedLink(*m_database, owner, field, link))
                link.Clear();
            continue;
        }
        std::vector<TLink>& links = *static_cast<std::vector<TLink>*>(value);
        TTable::OrderMayHaveChanged();
        for (size_t i = 0; i < links.size();)
        {
            if (links[i].GetId().IsSet() && AdaptPastedLink(*m_database, owner, field, links[i]))
                ++i;
            else
                links.erase(links.begin() + static_cast<long>(i));
        }
    }
}

// --- import and merge ----------------------------------------------------------------------------

void TQuorvellan::OpenImport(const TQuorvellan& other)
{
    m_importOpen = true;
    m_importVersionedIds.assign(m_tablesById.size(), -1);
    for (size_t id = 0; id < m_tablesById.size(); ++id)
    {
        const TTable* theirs = nullptr;
        if (m_tablesById[id] && other.GetTableConst(static_cast<int>(id), &theirs))
            m_importVersionedIds[id] = theirs->GetVersionedId();
    }
}

bool TQuorvellan::IsUnimportedNewId(const TId& id) const
{
    if (!m_importOpen || id.GetTableId() < 0
        || static_cast<size_t>(id.GetTableId()) >= m_importVersionedIds.size())
        return false;
    return id.GetObjectId() > m_importVersionedIds[static_cast<size_t>(id.GetTableId())]
           && !GetMappedId(id).IsSet();
}

bool TQuorvellan::KeepCopiedLink(const TId& owner, int field, TLink& link) const
{
    const TId target = link.GetId();
    const TId mapped = GetMappedId(target);
    if (mapped.IsSet())
    {
        link = TLink(mapped, link.GetField(), link.IsParentLink());
        return true;
    }
    const char* reason = nullptr;
    TQuorvellanObject* found = nullptr;
    if (IsUnimportedNewId(target))
        reason = "the object was not imported";
    else if (!GetObjectByIdNoCopy(target, &found, false))
        reason = "the object does not exist";
    else
        return true;
    WarnDroppedLink("TQuorvellan::MergeObjects", owner, field, target, reason);
    return false;
}

void TQuorvellan::MapCopiedLink(const TId& owner, int field, TLink& link) const
{
    if (m_merging && link.GetId().IsSet() && !link.IsAnyLink()
        && !KeepCopiedLink(owner, field, link))
        link.Clear();
}

void TQuorvellan::MapCopiedLinks(const TId& owner, int field, std::vector<TLink>& links) const
{
    if (!m_merging)
        return;
    for (size_t i = 0; i < links.size();)
    {
        if (!links[i].GetId().IsSet() || KeepCopiedLink(owner, field, links[i]))
            ++i;
        else
            links.erase(links.begin() + static_cast<long>(i));
    }
}

void TQuorvellan::ImportNewObjects(const TQuorvellan& other)
{
    if (&other == this)
    {
        QLOG_WARNING("TQuorvellan::ImportNewObjects: a project cannot import from itself");
        return;
    }
    OpenImport(other);
    BeginPaste();
    const int count = std::min(GetTableCount(), other.GetTableCount());
    for (int id = 0; id < count; ++id)
    {
        TTable* mine = nullptr;
        const TTable* theirs = nullptr;
        if (GetTable(id, &mine) && other.GetTableConst(id, &theirs))
            mine->ImportNewObjects(other, *theirs);
    }
}

void TTable::ImportNewObjects(const TQuorvellan& other, const TTable& otherTable)
{
    otherTable.CompactRemovals();
    for (const TQuorvellanObject* source : otherTable.m_objects)
    {
        if (source->GetId().GetObjectId() <= otherTable.m_versionedId)
            continue;
        TId parentId = source->GetParentId();
        int parentField = source->GetParentField();
        const TParentKind kind = ClassifyParent(*m_database, other, *source);
        if (kind == TParentKind::Cycle)
        {
            QLOG_WARNING("TQuorvellan::ImportNewObjects: %s is not imported: its parents form a "
                         "cycle",
                         source->GetId().ToString());
            continue;
        }
        if (kind != TParentKind::Shared)
        {
            parentId = TId();
            parentField = -1;
        }
        TQuorvellanObject pasted = m_database->PasteObject(*source, parentId, parentField);
        if (pasted.IsEmpty())
            continue;
        if (kind == TParentKind::Missing)
        {
            QLOG_WARNING("TQuorvellan::ImportNewObjects: %s is imported without its parent %s, "
                         "which does not exist",
                         source->GetId().ToString(), source->GetParentId().ToString());
            pasted.GetMaster()->SetParent(TId(), -1);
        }
        if (!parentId.IsSet())
            continue;
        // Under a parent both projects share: the place it had over there.
        TQuorvellanObject otherParent;
        if (!other.GetObjectById(parentId, otherParent, false))
            continue;
        const eTypeData type = otherParent.GetTypeField(parentField);
        if (type == eTypeData::Links)
        {
            const int position = PositionAmongChildren(otherParent, parentField, *source);
            if (position >= 0)
            {
                pasted.SetOrder(position);
                pasted.GetDataGroup()->SetOrderContainsPosition(true);
            }
        }
        else if (type == eTypeData::Link)
        {
            pasted.SetOrder(pasted.GetId().GetObjectId());
        }
    }
}

void TQuorvellan::MergeObjects(const TQuorvellan& other, TQorObjectCompareInfo& info)
{
    info.ownObject.Clear();
    info.otherObject.Clear();
    info.differences.clear();
    if (&other == this)
    {
        QLOG_WARNING("TQuorvellan::MergeObjects: a project cannot merge with itself");
        info.tableIndex = -1;
        return;
    }
    if (!m_merging || info.tableIndex < 0)
    {
        m_merging = true;
        if (!m_importOpen)
            OpenImport(other);
        // The comparison covers the data fields without temporary ones.
        m_gameGroup.SetupNeededTypes(false, false, true);
        other.m_gameGroup.SetupNeededTypes(false, false, true);
        for (const TQuorvellan* database : {static_cast<const TQuorvellan*>(this), &other})
        {
            for (const TTable* table : database->m_tablesInOrder)
            {
                if (table->GetTypeGroup())
                    table->GetTypeGroup()->SetupNeededTypes(false, false, true);
            }
        }
    }
    if (info.tableIndex < 0)
    {
        // The game object.
        const int revision = other.GetRevision();
        if (m_game && other.m_game && other.m_game->GetLastModified() >= revision
            && SameRecordKind(*m_game, *other.m_game))
        {
            TQuorvellanObject mine(*m_game);
            if (mine.GetLastModified() < revision)
            {
                mine.CopyContent(*other.m_game, true);
            }
            else
            {
                mine.GetDataGroup()->ForEachCall(eActivityCompare, other.m_game->GetDataGroup(),
                                                 &info);
                const auto name = std::find_if(
                    info.differences.begin(), info.differences.end(),
                    [](const TDataCompareInfo& difference) { return difference.field == -1; });
                if (name != info.differences.end())
                    info.differences.erase(name);
                if (!info.differences.empty())
                {
                    info.ownObject = mine;
                    info.otherObject = *other.m_game;
                    info.tableIndex = 0;
                    info.objectIndex = -1;
                    info.otherIsNewer = other.m_game->GetLastModified() >= mine.GetLastModified();
                    return;
                }
            }
        }
        info.tableIndex = 0;
        info.objectIndex = -1;
    }
    const int count = std::min(GetTableCount(), other.GetTableCount());
    for (int id = info.tableIndex; id < count; ++id)
    {
        TTable* mine = nullptr;
        const TTable* theirs = nullptr;
        if (!GetTable(id, &mine) || !other.GetTableConst(id, &theirs))
            continue;
        mine->MergeObjects(*theirs, info);
        if (!info.ownObject.IsEmpty())
        {
            info.tableIndex = id;
            return;
        }
    }
    info.tableIndex = -1;
    info.objectIndex = -1;
    EndMerge();
}

void TTable::MergeObjects(const TTable& otherTable, TQorObjectCompareInfo& info)
{
    otherTable.CompactRemovals();
    const int revision = otherTable.m_database->GetRevision();
    const size_t start = info.objectIndex < 0 ? 0 : static_cast<size_t>(info.objectIndex) + 1;
    for (size_t i = start; i < otherTable.m_objects.size(); ++i)
    {
        const TQuorvellanObject& theirs = *otherTable.m_objects[i];
        // New over there (imported already) or unchanged over there.
        if (theirs.GetId().GetObjectId() > otherTable.m_versionedId
            || theirs.GetLastModified() < revision)
            continue;
        TQuorvellanObject* master = GetObject(theirs.GetId());
        if (!master || !SameRecordKind(*master, theirs))
            continue;
        TQuorvellanObject mine(master);
        if (mine.GetLastModified() < revision)
        {
            mine.CopyContent(theirs, true);
            continue;
        }
        mine.GetDataGroup()->ForEachCall(eActivityCompare, theirs.GetDataGroup(), &info);
        if (!info.differences.empty())
        {
            info.ownObject = mine;
            info.otherObject = theirs;
            info.objectIndex = static_cast<int>(i);
            info.otherIsNewer = theirs.GetLastModified() >= mine.GetLastModified();
            return;
        }
    }
    info.objectIndex = -1;
}

void TQuorvellan::EndMerge()
{
    const std::vector<TMappedId> pasted = m_mappedIds;
    for (const auto& table : m_tablesById)
    {
        if (table)
            table->EndPaste();
    }
    m_mappedIds.clear();
    for (const TMappedId& entry : pasted)
    {
        TQuorvellanObject* master = nullptr;
        if (!GetObjectByIdNoCopy(entry.newId, &master, false)
            || !master->GetDataGroup()->IsOrderContainsPosition())
            continue;
        TTable* table = nullptr;
        if (GetTable(entry.newId.GetTableId(), &table))
            table->FixOrderOfImportedObject(*master);
        master->GetDataGroup()->SetOrderContainsPosition(false);
    }
    m_merging = false;
    m_importOpen = false;
    m_importVersionedIds.clear();
}

void TTable::FixOrderOfImportedObject(const TQuorvellanObject& object)
{
    if (object.IsEmpty() || m_database->GetMappedId(object.GetParentId()).IsSet())
        return;
    const TQuorvellanObject parent = object.GetParent();
    const int field = object.GetParentField();
    if (parent.IsEmpty() || parent.GetTypeField(field) != eTypeData::Links)
        return;
    if (m_identifier == eTexts || m_identifier == eTextLanguages)
    {
        TQuorvellanObject(object).SetOrder(object.GetId().GetObjectId());
        return;
    }
    TQList children;
    parent.GetLinks(field, eTypeOrderSorted, children);
    auto imported = [](const TQuorvellanObject* child) {
        return child->GetDataGroup()->IsOrderContainsPosition();
    };
    // The children that were here already take the places 0, 1, 2 ... in
    // their order; each imported child, whose order is its position over
    // there, then pushes those at and behind that position back by one.
    int next = 0;
    for (TQuorvellanObject* child : children)
    {
        if (!imported(child))
            child->SetOrder(next++);
    }
    for (const TQuorvellanObject* child : children)
    {
        if (!imported(child))
            continue;
        const int position = child->GetOrder();
        bool raise = false;
        for (TQuorvellanObject* existing : children)
        {
            if (imported(existing))
                continue;
            raise = raise || existing->GetOrder() == position;
            if (raise)
                existing->SetOrder(existing->GetOrder() + 1);
        }
    }
    for (TQuorvellanObject* child : children)
        child->GetDataGroup()->SetOrderContainsPosition(false);
}
