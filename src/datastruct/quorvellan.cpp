/*
 * Keeps the database's tables, its one game record and an index of the links between objects, and
 * passes each lookup, creation, copy, move or removal on to the table that the object's id names.
 * The game record lives outside the tables under table id -1, so lookups by id try it first.
 * CreateTables must make slots before AddTable fills them. While a file is read, links are
 * appended unsorted and parent links are queued; SortLinks and SetupParents then make the index
 * searchable and give children their parents. Removal and copying walk parent links depth first,
 * with guards against cycles.
 */
#include "datastruct/quorvellan.h"

#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/link.h"

#include <algorithm>
#include <utility>

int TQuorvellan::NewGameId = 1;
// While this is set, AddLink records nothing and RemoveLink just answers true, so no link index is
// built up.
bool TQuorvellan::IsQorPlayerMode = false;
// A static object because the name lookups return references, which must stay valid after the
// call.
const wxString TQuorvellan::s_tableNameInvalid("<invalid>");

namespace
{
// Names of table id -1. The enum lookups use the first one, the singular and plural lookups both
// use the second.
const wxString kGameEnumName("eGame");
const wxString kGameName("Game");
const TId kGameId(1, -1);
// The game record of a new game: number 1, order 1.
constexpr int kNewGameNumber = 1;
constexpr int kNewGameOrder = 1;

// Deeper removal or copy cascades than this come only from broken data.
constexpr size_t kMaxCascadeDepth = 1000;

// Compares targets alone. These are the leading keys of CmpLinkReferences, so a list sorted by
// that function is also in order for this one and can be searched by target without knowing source
// or field.
bool TargetBefore(const TLinkRef& a, const TLinkRef& b)
{
    if (a.second.GetTableId() != b.second.GetTableId())
        return a.second.GetTableId() < b.second.GetTableId();
    return a.second.GetObjectId() < b.second.GetObjectId();
}
} // namespace

// Orders by target (table, then object), then by source, then by field. All holders of one target
// therefore lie side by side, which GetObjectsLinkedTo relies on. Changing the order of the keys
// breaks that search.
bool CmpLinkReferences(const TLinkRef& a, const TLinkRef& b)
{
    if (a.second.GetTableId() != b.second.GetTableId())
        return a.second.GetTableId() < b.second.GetTableId();
    if (a.second.GetObjectId() != b.second.GetObjectId())
        return a.second.GetObjectId() < b.second.GetObjectId();
    if (a.first.GetTableId() != b.first.GetTableId())
        return a.first.GetTableId() < b.first.GetTableId();
    if (a.first.GetObjectId() != b.first.GetObjectId())
        return a.first.GetObjectId() < b.first.GetObjectId();
    return a.field < b.field;
}

// --- construction ---------------------------------------------------------------------------

TQuorvellan::TQuorvellan(const TTypeGroup& gameGroup, int dataVersion)
    : m_gameId(NewGameId), m_dataVersion(dataVersion), m_gameGroup(gameGroup),
      m_enumNames(101), m_singularNames(101), m_pluralNames(101)
{
    // The initializer has already taken the old value, so the first two databases made get the ids
    // 1 and 2.
    ++NewGameId;
}

TQuorvellan::~TQuorvellan()
{
    Clear();
    // Clear has just lowered this flag. It is raised again so that RemoveObject refuses requests
    // made while the tables are being destroyed.
    m_clearing = true;
    // These are plain pointers to tables that m_tablesById owns, so they go before their targets
    // do.
    m_tablesInOrder.clear();
    m_tablesById.clear();
    m_nameEntries.clear();
    m_game.reset();
}

void TQuorvellan::CreateTables(int count)
{
    // A negative count cast to size_t would ask for an enormous vector.
    if (count <= 0)
        return;
    // Adds empty slots to those already there. A table id is an index into them: after calls with
    // 40 and 5, ids 0 to 44 can be used.
    m_tablesById.resize(m_tablesById.size() + static_cast<size_t>(count));
    m_nameEntries.resize(m_nameEntries.size() + static_cast<size_t>(count));
    m_tablesInOrder.reserve(m_tablesInOrder.size() + static_cast<size_t>(count));
}

// Fills a slot made by CreateTables and registers the names in both directions. An id without a
// slot or with a table already in it is logged and refused before anything is changed.
bool TQuorvellan::AddTable(int description, int tableId, const wxString& enumName,
                           const wxString& singular, const wxString& plural,
                           const TTypeGroup& group, int activeLinkField, bool /*flag*/)
{
    if (tableId < 0 || static_cast<size_t>(tableId) >= m_tablesById.size())
    {
        QLOG_ERROR("TQuorvellan::AddTable: table '%s' (id: %d) has no slot", enumName, tableId);
        return false;
    }
    if (m_tablesById[static_cast<size_t>(tableId)])
    {
        QLOG_ERROR("TQuorvellan::AddTable: table '%s' (id: %d) already exists", enumName, tableId);
        return false;
    }
    m_tablesById[static_cast<size_t>(tableId)] =
        std::make_unique<TTable>(this, description, tableId, enumName, &group, activeLinkField);
    // Loops over m_tablesInOrder follow the order of these calls, which need not be the order of
    // the ids.
    m_tablesInOrder.push_back(m_tablesById[static_cast<size_t>(tableId)].get());
    // insert keeps the id of a name that is there already.
    m_enumNames.insert(TStringIntMap::value_type(enumName, tableId));
    m_singularNames.insert(TStringIntMap::value_type(singular, tableId));
    m_pluralNames.insert(TStringIntMap::value_type(plural, tableId));
    // The three maps lead from a name to an id; this entry, at the index of the id, leads back
    // from the id to the names.
    m_nameEntries[static_cast<size_t>(tableId)].reset(
        new TTableNamesEntry{enumName, singular, plural});
    return true;
}

// Answers false for a negative id, an id past the last slot and an empty slot, and then leaves
// *out as it was. Table id -1 fails here too, so code that must accept the game record handles it
// before calling.
bool TQuorvellan::GetTable(int tableId, TTable** out) const
{
    if (tableId < 0 || static_cast<size_t>(tableId) >= m_tablesById.size()
        || !m_tablesById[static_cast<size_t>(tableId)])
        return false;
    *out = m_tablesById[static_cast<size_t>(tableId)].get();
    return true;
}

bool TQuorvellan::GetTableConst(int tableId, const TTable** out) const
{
    // A TTable** does not convert to a const TTable**, hence the detour through a local pointer.
    TTable* table = nullptr;
    if (!GetTable(tableId, &table))
        return false;
    *out = table;
    return true;
}

TTypeGroup* TQuorvellan::GetTypeGroup(int tableId, int& description) const
{
    TTable* table = nullptr;
    if (!GetTable(tableId, &table))
    {
        QLOG_ERROR("TQuorvellan::GetTypeGroup: no table with id %d", tableId);
        return nullptr;
    }
    // Written on success alone; after a null result the caller's description still has its old
    // value.
    description = table->GetDescription();
    return const_cast<TTypeGroup*>(table->GetTypeGroup());
}

// --- table names -----------------------------------------------------------------------------

namespace
{
// One lookup serves all three kinds of name: the member pointer picks the text and `game` is the
// answer for id -1. The -1 test comes first because the range test would treat that id as invalid.
const wxString& EntryName(const std::vector<std::unique_ptr<TTableNamesEntry>>& entries,
                          int tableId, bool report, const wxString& game,
                          wxString TTableNamesEntry::*member)
{
    if (tableId == -1)
        return game;
    if (tableId >= 0 && static_cast<size_t>(tableId) < entries.size()
        && entries[static_cast<size_t>(tableId)])
        return (*entries[static_cast<size_t>(tableId)]).*member;
    if (report)
        QLOG_WARNING("Invalid identifier: %d", tableId);
    return TQuorvellan::s_tableNameInvalid;
}

// Two negative answers must be kept apart: -1 is the game record, -2 an unknown name. The game's
// name is compared first, so it wins over a table registered under the same name.
int IdByName(const TStringIntMap& map, const wxString& name, bool report, const wxString& game,
             const char* kind)
{
    if (name == game)
        return -1;
    const auto found = map.find(name);
    if (found != map.end())
        return found->second;
    if (report)
        QLOG_WARNING("Invalid table name (%s): %s", kind, name);
    return -2;
}
} // namespace

const wxString& TQuorvellan::GetQorTableName(int tableId, bool report) const
{
    return EntryName(m_nameEntries, tableId, report, kGameEnumName, &TTableNamesEntry::enumName);
}

const wxString& TQuorvellan::GetTableNameSingular(int tableId, bool report) const
{
    return EntryName(m_nameEntries, tableId, report, kGameName, &TTableNamesEntry::singular);
}

const wxString& TQuorvellan::GetTableNamePlural(int tableId, bool report) const
{
    return EntryName(m_nameEntries, tableId, report, kGameName, &TTableNamesEntry::plural);
}

int TQuorvellan::GetTableIdentifierByQorName(const wxString& name, bool report) const
{
    return IdByName(m_enumNames, name, report, kGameEnumName, "qor");
}

int TQuorvellan::GetTableIdentifierBySingularName(const wxString& name, bool report) const
{
    return IdByName(m_singularNames, name, report, kGameName, "singular");
}

int TQuorvellan::GetTableIdentifierByPluralName(const wxString& name, bool report) const
{
    return IdByName(m_pluralNames, name, report, kGameName, "plural");
}

int TQuorvellan::GetTableIdentifierByDescription(int description, bool report) const
{
    // A linear search in id order, so the lowest id wins if two tables share a description. Slots
    // not filled yet are null and are passed over.
    for (const auto& table : m_tablesById)
    {
        if (table && table->GetDescription() == description)
            return table->GetIdentifier();
    }
    if (report)
        QLOG_WARNING("Invalid table description: %d", description);
    return -2;
}

// --- game object and lookup ------------------------------------------------------------------

TQuorvellanObject TQuorvellan::GetGame()
{
    return m_game ? TQuorvellanObject(*m_game) : TQuorvellanObject();
}

TQuorvellanObject TQuorvellan::GetGameConst() const
{
    return m_game ? TQuorvellanObject(*m_game) : TQuorvellanObject();
}

bool TQuorvellan::FindGameOrTable(const TId& id, TQuorvellanObject** master) const
{
    // Leaves *master alone when the id is not the game's. Another object number with table id -1
    // matches nothing here and is then turned down by GetTable.
    if (id == kGameId && m_game)
    {
        *master = m_game.get();
        return true;
    }
    return false;
}

bool TQuorvellan::GetObjectById(const TId& id, TQuorvellanObject& out, bool report) const
{
    // Emptied before the search, so that after a failure the caller holds an empty handle and not
    // the object it held before.
    out.Clear(true);
    TQuorvellanObject* master = nullptr;
    if (!GetObjectByIdNoCopy(id, &master, report))
        return false;
    // Assigning the pointer attaches `out` to the master as a copy, which the master empties when
    // the object is removed.
    out = master;
    return true;
}

// Hands out the counted copy of the object, so each successful call must be matched by a
// LuaDecRef. On failure *out is not written.
bool TQuorvellan::GetObjectById(const TId& id, TQuorvellanObject** out, bool report) const
{
    TQuorvellanObject* master = nullptr;
    if (!GetObjectByIdNoCopy(id, &master, report))
        return false;
    *out = master->GetLuaRefCountObject();
    return true;
}

// Gives the master itself, without a registered copy. The pointer is not emptied when the object
// is removed, so use it briefly and do not keep it across a removal.
bool TQuorvellan::GetObjectByIdNoCopy(const TId& id, TQuorvellanObject** out, bool report) const
{
    if (FindGameOrTable(id, out))
        return true;
    TTable* table = nullptr;
    if (!GetTable(id.GetTableId(), &table))
        return false;
    return table->GetObjectNoCopy(id, out, !report);
}

bool TQuorvellan::GetObjectByName(const wxString& name, int tableId, TQuorvellanObject& out)
{
    out.Clear(true);
    TTable* table = nullptr;
    if (!GetTable(tableId, &table))
        return false;
    return table->GetByName(name, out);
}

// Unlike the overload with a handle, this one does not reset the caller's pointer when the table
// is unknown.
bool TQuorvellan::GetObjectByName(const wxString& name, int tableId, TQuorvellanObject** out)
{
    TTable* table = nullptr;
    if (!GetTable(tableId, &table))
        return false;
    return table->GetByName(name, out);
}

// --- creation and copies ----------------------------------------------------------------------

TQuorvellanObject TQuorvellan::CreateObject(int tableId, const TQuorvellanObject& parent,
                                            int parentField)
{
    TTable* table = nullptr;
    if (!GetTable(tableId, &table))
        return TQuorvellanObject();
    // Raised before the table is asked, so the database counts as modified even if no object comes
    // back.
    SetModified(true);
    return table->CreateObject(parent, parentField, true);
}

TQuorvellanObject TQuorvellan::CreateObjectWithId(int tableId, const TId& id, int order)
{
    TTable* table = nullptr;
    if (!GetTable(tableId, &table))
        return TQuorvellanObject();
    return table->CreateObjectWithId(id, order);
}

// The clone has the source's number, order, parent id and parent field, and its table is looked up
// in this database. CopyObject differs: there the table's CreateObject makes a new object under a
// given parent, and the children are copied as well.
TQuorvellanObject TQuorvellan::CloneObject(const TQuorvellanObject& source, bool attach)
{
    TTable* table = nullptr;
    if (source.IsEmpty() || !GetTable(source.GetId().GetTableId(), &table))
        return TQuorvellanObject();
    TQuorvellanObject clone = table->CreateObjectWithId(source.GetId(), source.GetOrder());
    if (clone.IsEmpty())
        return clone;
    // Has to come before the attach step, which reads the parent back from the clone.
    clone.SetParent(source.GetParentId(), source.GetParentField());
    clone.GetDataGroup()->CopyContent(*source.GetDataGroup(), true, nullptr);
    clone.SetName(source.GetName());
    if (attach && clone.GetParentId().IsSet())
    {
        TQuorvellanObject* parent = nullptr;
        // A parent that is not present is no error: the clone is returned with its parent id set
        // but without a link from the parent's side.
        if (GetObjectByIdNoCopy(clone.GetParentId(), &parent, false))
            parent->GetDataGroup()->SetParentLink(clone.GetParentField(), clone.GetId(), false);
    }
    return clone;
}

TQuorvellanObject TQuorvellan::CopyObject(const TQuorvellanObject& source,
                                          const TQuorvellanObject& parent, int parentField)
{
    return CopyObject(source, parent, parentField, false);
}

TQuorvellanObject TQuorvellan::CopyObject(const TQuorvellanObject& source,
                                          const TQuorvellanObject& parent, int parentField,
                                          bool keepOrder)
{
    // One list for the whole cascade, passed down through the recursion. It starts empty here, so
    // a later call can copy the same source again.
    std::vector<TId> copied;
    return CopyObjectBounded(source, parent, parentField, keepOrder, copied, 0);
}

// Copies one object under `parent`, then calls itself for the children with the new copy as their
// parent. An empty handle comes back for an empty source, an unknown table, a cascade too deep or
// a source already copied.
TQuorvellanObject TQuorvellan::CopyObjectBounded(const TQuorvellanObject& source,
                                                 const TQuorvellanObject& parent, int parentField,
                                                 bool keepOrder, std::vector<TId>& copied,
                                                 size_t depth)
{
    TTable* table = nullptr;
    if (source.IsEmpty() || !GetTable(source.GetId().GetTableId(), &table))
        return TQuorvellanObject();
    // Every source object is copied once: file data can list a child twice
    // or hold parent links that form a cycle (branching cycles would
    // otherwise be copied along every path, exponentially often). Nor does
    // a copy go deeper than any real game does.
    if (depth >= kMaxCascadeDepth)
    {
        QLOG_WARNING("TQuorvellan::CopyObject: parent links nested more than %d levels deep; "
                     "%s and what lies below it are not copied",
                     static_cast<int>(kMaxCascadeDepth), source.GetId().ToString());
        return TQuorvellanObject();
    }
    const auto before = [](const TId& a, const TId& b) {
        return a.GetTableId() != b.GetTableId() ? a.GetTableId() < b.GetTableId()
                                                : a.GetObjectId() < b.GetObjectId();
    };
    // One search gives both the duplicate test and the place that keeps the list sorted. With
    // (2,5) and (3,1) held as table and object, a source (2,9) lands on (3,1) and is inserted
    // before it.
    const auto at = std::lower_bound(copied.begin(), copied.end(), source.GetId(), before);
    if (at != copied.end() && *at == source.GetId())
    {
        QLOG_WARNING("TQuorvellan::CopyObject: %s was copied already (a child linked twice, "
                     "or parent links that form a cycle); it is not copied again",
                     source.GetId().ToString());
        return TQuorvellanObject();
    }
    // Noted before the children are visited, so that a parent link leading back to this object
    // finds it in the list and the recursion ends.
    copied.insert(at, source.GetId());

    // The children are taken before the copy exists: a copy placed under its
    // own source (or below it) joins the source's child list, and must not
    // be copied as one of the source's children.
    std::vector<std::pair<int, TId>> children;
    for (const auto& definition : source.GetDataGroup()->GetTypeGroupPtr()->GetTypes())
    {
        const void* value = source.GetDataGroup()->GetData(*definition);
        if (!value)
            continue;
        const int field = definition->GetDescription();
        if (definition->GetType() == eTypeData::Link)
        {
            const TLink& link = *static_cast<const TLink*>(value);
            if (link.IsParentLink() && link.GetId().IsSet())
                children.emplace_back(field, link.GetId());
        }
        else if (definition->GetType() == eTypeData::Links)
        {
            const auto& links = *static_cast<const std::vector<TLink>*>(value);
            // The first entry decides for the whole field: its links are taken either all as
            // children or not at all.
            if (!links.empty() && links.front().IsParentLink())
            {
                for (const TLink& link : links)
                    children.emplace_back(field, link.GetId());
            }
        }
    }

    // A copy that keeps its source's order is made with it: finding the
    // highest sibling first would read every sibling once per copy.
    TQuorvellanObject copy = keepOrder ? table->CreateObject(parent, parentField, false, source.GetOrder())
                                       : table->CreateObject(parent, parentField, false);
    if (copy.IsEmpty())
        return copy;
    copy.CopyContent(source, true);

    for (const auto& [field, id] : children)
    {
        TQuorvellanObject child;
        // A child that cannot be found is passed over, and the result of the nested copy is
        // ignored, so a refused child does not spoil the copy of its parent. Children keep their
        // source's order whatever `keepOrder` says for the top object.
        if (GetObjectById(id, child, false))
            CopyObjectBounded(child, copy, field, true, copied, depth + 1);
    }
    return copy;
}

TQuorvellanObject TQuorvellan::CreateActiveObject(int tableId, const TQuorvellanObject& dataObject)
{
    TTable* table = nullptr;
    if (!GetTable(tableId, &table))
        return TQuorvellanObject();
    return table->CreateActiveObject(dataObject);
}

TQuorvellanObject TQuorvellan::GetActiveObject(int tableId, const TQuorvellanObject& dataObject) const
{
    TTable* table = nullptr;
    TQuorvellanObject result;
    // Without such a table the result stays the empty handle; nothing is created here, unlike in
    // CreateActiveObject.
    if (GetTable(tableId, &table))
        table->GetActiveObject(dataObject.GetId(), result);
    return result;
}

void TQuorvellan::ResetActiveData()
{
    for (TTable* table : m_tablesInOrder)
        table->ResetActiveData();
}

void TQuorvellan::ResetActiveData(int tableId)
{
    TTable* table = nullptr;
    if (GetTable(tableId, &table))
        table->ResetActiveData();
}

// --- removal ------------------------------------------------------------------------------------

bool TQuorvellan::RemoveObject(TQuorvellanObject& object)
{
    // m_clearing is set while Clear and the destructor take everything down, and single removals
    // asked for meanwhile are refused.
    if (object.IsEmpty() || m_clearing)
        return false;
    SetModified(true);
    if (object.GetParentId().IsSet())
    {
        // A handle of our own: `object` may be the master, which the removal
        // destroys.
        TQuorvellanObject self(object);
        TQuorvellanObject* parent = nullptr;
        if (!GetObjectByIdNoCopy(self.GetParentId(), &parent, false) || parent->IsEmpty()
            || !parent->IsLinked(self.GetParentField(), self))
        {
            // File data whose parent is gone or does not hold the object: it
            // goes on its own (the parent's field is not touched, so no other
            // child held there is taken instead).
            return RemoveObjectByParent(self);
        }
        // The parent link: the parent's storage removes the object with it.
        const bool removed =
            parent->GetDataGroup()->RemoveLink(self.GetParentField(), self.GetId(), false);
        // `self` is a weak copy and so shows what the parent's storage did: empty means the object
        // went with the link, still attached means only the link entry went and the object has to
        // be removed here.
        if (removed && !self.IsEmpty())
            RemoveObjectByParent(self); // the link was a plain one
        return removed;
    }
    // The game record has no parent and belongs to no table, so it cannot be removed this way.
    if (object.GetId().GetTableId() == -1)
        return false;
    TTable* table = nullptr;
    if (!GetTable(object.GetId().GetTableId(), &table))
        return false;
    return RemoveObjectByParent(object);
}

// Removes an object with its children but leaves the entry in the parent's field to the caller. It
// calls itself for children that name this object as parent and goes through RemoveObject for the
// others.
bool TQuorvellan::RemoveObjectByParent(TQuorvellanObject& object)
{
    if (object.IsEmpty())
        return false;
    // A copy by value, since the id is still compared with the children's parents while objects
    // are going away.
    const TId id = object.GetId();
    TTable* table = nullptr;
    if (!GetTable(id.GetTableId(), &table))
        return false;
    // An object whose removal is already under way further up is left to it
    // (a cycle of parent links in file data).
    if (m_removing.size() >= kMaxCascadeDepth
        || std::find(m_removing.begin(), m_removing.end(), id) != m_removing.end())
        return false;
    // Read before the push: a nested call finds the list filled and leaves the final compaction to
    // the first one.
    const bool outermost = m_removing.empty();
    // m_removing is the chain of removals from the outermost object down to this one. The push
    // must be matched by the pop below, so do not return in between; an id left behind would make
    // a later removal of that object fail.
    m_removing.push_back(id);

    // The children first, depth first.
    TQuorvellanObject self(object);
    const TTypeGroup* group = self.GetDataGroup()->GetTypeGroupPtr();
    for (const auto& definition : group->GetTypes())
    {
        // `self` turns empty if the removal of a child takes this object away too, and its storage
        // must not be read after that. The same test is repeated inside the list loop and before
        // the entries are dropped.
        if (self.IsEmpty())
            break;
        const eTypeData type = definition->GetType();
        if (type == eTypeData::Link)
        {
            const void* value = self.GetDataGroup()->GetData(*definition);
            if (value)
                RemoveParentLinkedObject(*static_cast<const TLink*>(value));
        }
        else if (type == eTypeData::Links)
        {
            const void* value = self.GetDataGroup()->GetData(*definition);
            if (!value)
                continue;
            // The children go in list order, depth first. The list is read
            // once, and the entries of the children held here leave it in
            // one pass at the end: a list of n children costs n removals,
            // not n copies and n erasures of the list.
            const int field = definition->GetDescription();
            // A copy, because removing a child through RemoveObject can change the stored list,
            // which would invalidate the iterators of a loop over it.
            const std::vector<TLink> links = *static_cast<const std::vector<TLink>*>(value);
            std::vector<TId> held;
            for (const TLink& link : links)
            {
                if (self.IsEmpty())
                    break;
                TQuorvellanObject child;
                // Plain links do not own their target, which therefore stays. A child listed twice
                // is no longer found once its first entry has removed it.
                if (!link.IsParentLink() || !link.GetId().IsSet()
                    || !GetObjectById(link.GetId(), child, false))
                    continue;
                if (child.GetParentId() == id && child.GetParentField() == field)
                {
                    // Recorded before the removal, because afterwards `child` is empty and has
                    // lost its id.
                    held.push_back(child.GetId());
                    RemoveObjectByParent(child);
                }
                else
                {
                    // File data whose child names another parent: that
                    // parent's field lets it go.
                    RemoveObject(child);
                }
            }
            if (!self.IsEmpty() && !held.empty())
                self.GetDataGroup()->DropChildLinks(field, held);
        }
    }
    // The object itself goes last, after its children. If a nested removal already took it, the
    // answer is false.
    const bool result = !self.IsEmpty() && table->RemoveObject(self);
    m_removing.pop_back();
    if (outermost)
    {
        // Done once, when the whole cascade is finished: removing a parent with 500 children calls
        // this once per table, not 501 times.
        for (TTable* each : m_tablesInOrder)
            each->CompactRemovals();
    }
    return result;
}

bool TQuorvellan::RemoveParentLinkedObject(const TLink& link)
{
    if (!link.IsParentLink() || !link.GetId().IsSet())
        return false;
    TQuorvellanObject target;
    if (!GetObjectById(link.GetId(), target, false))
        return false;
    // Goes through RemoveObject and not RemoveObjectByParent, so that the field holding the link
    // gives it up as well. `link` may lie in that field, so it is not read after this call.
    return RemoveObject(target);
}

bool TQuorvellan::RemoveObjectWithoutChildren(TQuorvellanObject& object)
{
    TTable* table = nullptr;
    if (object.IsEmpty() || !GetTable(object.GetId().GetTableId(), &table))
        return false;
    // The bare table step: children, the parent's field and the modified flag are not handled here
    // and remain the caller's concern.
    return table->RemoveObject(object);
}

// --- lists and orders -----------------------------------------------------------------------------

bool TQuorvellan::GetList(int tableId, TQList& out, bool byOrder) const
{
    TTable* table = nullptr;
    if (!GetTable(tableId, &table))
        return false;
    return table->GetList(out, byOrder);
}

int TQuorvellan::GetListSize(int tableId) const
{
    TTable* table = nullptr;
    // -1 marks an unknown table, as opposed to 0 for one without records.
    return GetTable(tableId, &table) ? table->GetCount() : -1;
}

int TQuorvellan::GetSizeMemory(int tableId) const
{
    TTable* table = nullptr;
    return GetTable(tableId, &table) ? static_cast<int>(table->GetSizeMemory()) : -1;
}

// Leaves the checks for a parent and the modified flag to ChangeOrder. A direction outside the
// four cases falls through the switch and gives false.
bool TQuorvellan::MoveOrder(const TQuorvellanObject& object, TMoveOrderEnum direction)
{
    TTable* table = nullptr;
    if (!GetTable(object.GetId().GetTableId(), &table))
        return false;
    switch (direction)
    {
    case eMoveOrderUp: return table->MoveOrderUp(object);
    case eMoveOrderDown: return table->MoveOrderDown(object);
    case eMoveOrderFirst: return table->MoveOrderFirst(object);
    case eMoveOrderLast: return table->MoveOrderLast(object);
    }
    return false;
}

bool TQuorvellan::ChangeOrder(const TQuorvellanObject& object, TMoveOrderEnum direction)
{
    if (object.IsEmpty() || !object.GetParentId().IsSet())
        return false;
    // An enum can carry any number cast to it, so the range is checked before use.
    if (static_cast<int>(direction) < 0 || static_cast<int>(direction) > 3)
        return false;
    if (!MoveOrder(object, direction))
        return false;
    // Set after a successful move only, so a refused move does not mark the database as changed.
    SetModified(true);
    return true;
}

bool TQuorvellan::ChangeOrder(const TQuorvellanObject& object, const TQuorvellanObject& target)
{
    if (object.IsEmpty() || target.IsEmpty() || !object.GetParentId().IsSet()
        || !target.GetParentId().IsSet())
        return false;
    if (object.GetParentId() != target.GetParentId())
    {
        QLOG_WARNING("TQuorvellan::ChangeOrder: the objects don't have the same parents");
        return false;
    }
    // The object takes the target's order, the siblings between moving by
    // one place; an order that no sibling of the object's field holds (a
    // target in another field) leaves everything as it was.
    TTable* table = nullptr;
    // With siblings at orders 1, 2, 3 and 4, moving the object at 4 onto the target at 2 gives it
    // order 2, and those at 2 and 3 become 3 and 4.
    if (!GetTable(object.GetId().GetTableId(), &table)
        || !table->MoveOrderTo(object, target.GetOrder()))
        return false;
    SetModified(true);
    return true;
}

// --- link index ---------------------------------------------------------------------------------

void TQuorvellan::AddLink(const TId& source, const TId& target, int field, bool sorted)
{
    if (IsQorPlayerMode)
        return;
    const TLinkRef entry(source, target, field);
    // The unsorted append is cheap for bulk reading, but the index must go through SortLinks
    // before it is searched. An empty index needs no search, as a single entry is in order by
    // itself.
    if (!sorted || m_links.empty())
    {
        m_links.push_back(entry);
        return;
    }
    const auto place = std::lower_bound(m_links.begin(), m_links.end(), entry, CmpLinkReferences);
    if (place != m_links.end() && *place == entry)
        return;
    // Taken before the insertion, which invalidates `place`.
    const auto index = place - m_links.begin();
    m_links.insert(place, entry);
    // While m_sortedCount is not negative it is the length of the sorted front part. With 100
    // sorted entries, an insertion at index 40 makes it 101, while one at index 100 lies behind
    // that part and leaves it at 100.
    if (m_sortedCount >= 0 && index < m_sortedCount)
        ++m_sortedCount;
}

bool TQuorvellan::RemoveLink(const TId& source, const TId& target, int field)
{
    if (IsQorPlayerMode)
        return true;
    const TLinkRef entry(source, target, field);
    // A negative m_sortedCount means the whole list is in order. Otherwise only the front part can
    // be searched by halves: with 120 entries and a stored count of 100, the last 20 are left out.
    // The minimum keeps the range inside the list.
    const size_t count = m_sortedCount < 0
                             ? m_links.size()
                             : std::min(m_links.size(), static_cast<size_t>(m_sortedCount));
    const auto end = m_links.begin() + static_cast<long>(count);
    const auto place = std::lower_bound(m_links.begin(), end, entry, CmpLinkReferences);
    // lower_bound gives the first entry not before the wanted one, which may be a different link,
    // hence the comparison.
    if (place == end || !(*place == entry))
        return false;
    m_links.erase(place);
    // The entry was found in the sorted front part, so that part is one shorter. The value -1 is
    // left alone.
    if (m_sortedCount > 0)
        --m_sortedCount;
    return true;
}

void TQuorvellan::GetObjectsLinkedTo(const TId& target, std::vector<TLinkRef>& out) const
{
    // The empty source and the field -1 are fillers that TargetBefore does not look at.
    const TLinkRef key(TId(), target, -1);
    auto it = std::lower_bound(m_links.begin(), m_links.end(), key, TargetBefore);
    // Entries with the same target are adjacent, so the walk stops at the first other target.
    // Results are added to what `out` already holds.
    for (; it != m_links.end() && it->second == target; ++it)
        out.push_back(*it);
}

void TQuorvellan::SortLinks()
{
    // Must precede the unique step, which drops equal entries only where they are neighbours.
    std::sort(m_links.begin(), m_links.end(), CmpLinkReferences);
    // The readers append one entry per link read; a field that holds one
    // target twice keeps one entry, as at run time.
    m_links.erase(std::unique(m_links.begin(), m_links.end()), m_links.end());
    // Ends the split into a sorted front and an appended tail, so RemoveLink searches the full
    // list again.
    m_sortedCount = -1;
}

void TQuorvellan::StoreLinksCount()
{
    // Marks everything present as the sorted front part, so call it while the index is in order
    // and before unsorted entries are appended. SortLinks cancels the mark.
    m_sortedCount = static_cast<long long>(m_links.size());
}

void TQuorvellan::AddParentLink(const TId& parent, const TId& child, int field)
{
    // Queued, not applied at once, because the child may not have been read yet when its parent's
    // link is.
    m_parentLinks.emplace_back(parent, child, field);
}

void TQuorvellan::SetupParents()
{
    for (const TLinkRef& entry : m_parentLinks)
    {
        TQuorvellanObject* child = nullptr;
        // A child missing from the file is skipped. If two parents list the same child, the later
        // entry overwrites the earlier one.
        if (GetObjectByIdNoCopy(entry.second, &child, false))
            child->SetParent(entry.first, entry.field);
    }
    m_parentLinks.clear();
}

// --- temporary conversion data ------------------------------------------------------------------

void TQuorvellan::CreateTempData()
{
    // The game record is in no table, so the loop below would miss it.
    if (m_game)
        m_game->GetDataGroup()->CreateTempData();
    for (TTable* table : m_tablesInOrder)
        table->CreateTempData();
}

void TQuorvellan::RemoveTempData()
{
    if (m_game)
        m_game->GetDataGroup()->RemoveTempData();
    for (TTable* table : m_tablesInOrder)
        table->RemoveTempData();
}

// --- state -----------------------------------------------------------------------------------------

bool TQuorvellan::HasPath() const
{
    // Any one part is enough, even a bare extension or a root directory. The default wxFileName
    // that NewGame assigns has none of them.
    return m_path.HasName() || m_path.HasExt() || m_path.GetDirCount() > 0 || m_path.IsAbsolute();
}

bool TQuorvellan::NewGame()
{
    // Made on the first call and reused later, so the same master serves one game after another
    // and only its storage is cleared.
    if (!m_game)
        m_game = std::make_unique<TQuorvellanObject>(kNewGameNumber, kNewGameOrder, -1, this, &m_gameGroup);
    Clear();
    // A file read before (in part, when its load failed) gave the game
    // record its number, order and revision; a new game has those of a
    // record never read.
    TDataGroup* game = m_game->GetDataGroup();
    // The name is passed as a copy, so that the storage is not given a reference to the very text
    // it is about to set.
    game->Serialize(kNewGameNumber, kNewGameOrder, -1, TCharHolder(game->GetName()));
    m_path = wxFileName();
    m_modified = false;
    return true;
}

bool TQuorvellan::HoldsNewGame() const
{
    const TDataGroup* group = m_game ? m_game->GetDataGroup() : nullptr;
    // True from RemakeNewGame until the content is replaced, modified or watched by an event
    // handler. Without a game record the answer is false.
    return m_newGame && !m_modified && group && group->GetEventHandlerCount() == 0;
}

void TQuorvellan::RemakeNewGame()
{
    // Comes first because it runs Clear, which lowers m_newGame.
    NewGame();
    if (m_game)
        m_gameGroup.OnCreate(*m_game);
    // The OnCreate callback receives the game record and may write to it, so the flag is dropped
    // again afterwards.
    m_modified = false;
    m_newGame = true;
}

// Empties the content but keeps the frame: the tables, their names and the game's master handle
// remain for the next game.
void TQuorvellan::Clear()
{
    m_newGame = false;
    m_clearing = true;
    if (m_game && m_game->GetDataGroup())
    {
        m_gameGroup.SetupNeededTypes(false, false, false);
        m_game->GetDataGroup()->Clear();
    }
    for (TTable* table : m_tablesInOrder)
    {
        if (!table->GetTypeGroup())
            continue;
        table->GetTypeGroup()->SetupNeededTypes(false, false, false);
        table->Clear();
    }
    // Whatever the index still holds is dropped in one step, after the records it refers to.
    m_links.clear();
    m_clearing = false;
}

void TQuorvellan::CleanUp()
{
    // Both calls release data shared by the whole program, not by this database, so make them when
    // no database needs it any more.
    TXMLNames::CleanUp();
    TTypeGroup::FreeLookupTable();
}
