/*
 * Holds one record's field values in a raw memory block laid out by its schema group, and keeps
 * that block, the database's link index and the change flags in step. Reads and writes find a
 * field's definition in the group, take its address in the block and leave the type-specific work
 * to TData. Plain links are entered in the database's index, while parent links own their target,
 * so dropping one through the link operations removes the child object. That removal can cascade
 * back and destroy this very storage, hence the owner checks after it. Registered handlers hear of
 * value changes, and whole-object passes clear, compare, copy and write the fields.
 */
#include "datastruct/datagrp.h"

#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/object.h"
#include "datastruct/projectwriter.h"
#include "datastruct/quorvellan.h"

#include <wx/thread.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <new>
#include <set>
#include <utility>

namespace
{
// XML names of the document format.
constexpr int kNameName = 12;
constexpr int kNameId = 13;
constexpr int kNameOrder = 14;
constexpr int kNameLastModified = 55;

void WarnNoStorage(int field)
{
    QLOG_WARNING("TDataGroup: field %s (id: %d) has no storage in this object",
                 TXMLNames::GetString(field), field);
}

// Follows the object that owns a storage across a removal cascade: a copy
// handle on it is emptied when the object is removed, so the caller learns
// that the storage it is running in has been destroyed.
class TOwnerWatch
{
public:
    // The handle sits in the watch, normally on the caller's stack, so it can still be asked after
    // the storage is gone. m_watched keeps a group without an owner from ever counting as removed.
    explicit TOwnerWatch(TQuorvellanObject* owner) : m_handle(owner), m_watched(owner != nullptr) {}
    bool Removed() const { return m_watched && m_handle.IsEmpty(); }

private:
    TQuorvellanObject m_handle;
    bool m_watched;
};

// The answer of a link operation whose child removal took the object itself
// along. Touches no storage: there is none left.
bool OwnerRemovedWithChild(const char* operation, int field)
{
    // Works from its arguments alone, because the group that called it no longer exists at this
    // point.
    QLOG_WARNING("TDataGroup::%s: field %s (id: %d): removing the child removed this object "
                 "too (its parent links form a cycle)",
                 operation, TXMLNames::GetString(field), field);
    return false;
}
} // namespace

// --- construction and blocks ----------------------------------------------------------

size_t TDataGroup::BlockOffset()
{
    // Every value type fits the alignment of operator new.
    constexpr size_t align = alignof(std::max_align_t);
    // Rounds the object size up to the next multiple of the alignment. With a size of 100 and an
    // alignment of 16 this gives (100 + 15) / 16 * 16 = 112, so the block starts at byte 112; a
    // size of 96 stays 96.
    return (sizeof(TDataGroup) + align - 1) / align * align;
}

// Places the object and its value block in a single allocation, with the block starting at
// BlockOffset(). The constructor is told that it does not own the block, since those bytes go away
// with the object's own memory.
TDataGroup* TDataGroup::Create(TQuorvellan* database, const TTypeGroup* group, TQuorvellanObject* owner)
{
    // A size of zero or less means the schema stores nothing: just the object is allocated and the
    // block pointer stays null.
    const size_t blockSize = group->GetSizeData() > 0 ? static_cast<size_t>(group->GetSizeData()) : 0;
    void* memory = ::operator new(blockSize > 0 ? BlockOffset() + blockSize : sizeof(TDataGroup));
    unsigned char* block = blockSize > 0 ? static_cast<unsigned char*>(memory) + BlockOffset() : nullptr;
    try
    {
        // Placement new does not give the memory back when the constructor throws, so the handler
        // below releases it before passing the exception on.
        return ::new (memory) TDataGroup(database, group, owner, block, false);
    }
    catch (...)
    {
        ::operator delete(memory);
        throw;
    }
}

// The variant for a group that is not made through Create: the block is a separate array, and
// passing true for ownsBlock makes the destructor delete it.
TDataGroup::TDataGroup(TQuorvellan* database, const TTypeGroup* group, TQuorvellanObject* owner)
    : TDataGroup(database, group, owner,
                 group->GetSizeData() > 0 ? new unsigned char[static_cast<size_t>(group->GetSizeData())]
                                          : nullptr,
                 true)
{
}

// Expects raw, unconstructed bytes in block. Persistent fields are constructed there one by one;
// temporary fields live in a block of their own, which CreateTempData makes when the schema
// already has a layout for them.
TDataGroup::TDataGroup(TQuorvellan* database, const TTypeGroup* group, TQuorvellanObject* owner,
                       unsigned char* block, bool ownsBlock)
    : m_data(block), m_owner(owner), m_group(group), m_database(database), m_ownsBlock(ownsBlock)
{
    // In player mode the name keeps its default value and no name for a new object is produced.
    if (!TQuorvellan::IsQorPlayerMode)
        m_name = TQuorvellanObject::GetNameNewObject();
    for (const auto& definition : m_group->GetTypes())
    {
        if (!definition->IsTempType())
            TData::CreateDataInstance(definition->GetType(), GetData(*definition));
    }
    if (m_group->GetTempLayout())
        CreateTempData();
}

TDataGroup::~TDataGroup()
{
    // The values must go before the memory that holds them. They also need this group still
    // intact, because DeleteDataInstance receives it as the owner when links leave the database's
    // index.
    for (const auto& definition : m_group->GetTypes())
    {
        if (definition->IsTempType())
            continue;
        if (void* value = GetData(*definition))
            TData::DeleteDataInstance(definition->GetType(), value, this);
    }
    DestroyTempBlock();
    // A block made by Create is part of the object's own allocation and must not be deleted
    // separately.
    if (m_ownsBlock)
        delete[] m_data;
}

void TDataGroup::CreateTempData()
{
    // Layouts are compared by address. The same layout keeps the block and its values, so repeated
    // calls cost nothing; a different one discards the old values and starts with freshly created
    // ones. A null or empty layout leaves the object without a temporary block.
    const TTempLayout* layout = m_group->GetTempLayout();
    if (m_tempData && m_tempLayout == layout)
        return;
    DestroyTempBlock();
    if (!layout || layout->size <= 0)
        return;
    m_tempData.reset(new unsigned char[static_cast<size_t>(layout->size)]);
    // Kept so that DestroyTempBlock can walk the same slots later. The layout is held by address
    // and therefore has to outlive the block.
    m_tempLayout = layout;
    for (const TTempLayout::Slot& slot : layout->slots)
        TData::CreateDataInstance(slot.type, m_tempData.get() + slot.offset);
}

void TDataGroup::RemoveTempData()
{
    DestroyTempBlock();
}

void TDataGroup::DestroyTempBlock()
{
    if (!m_tempData)
        return;
    // The block is destroyed with the layout it was made with, whatever the
    // schema looks like now.
    for (const TTempLayout::Slot& slot : m_tempLayout->slots)
        TData::DeleteDataInstance(slot.type, m_tempData.get() + slot.offset, this);
    // Releases bare bytes and runs no destructors, which is why the slots are destroyed one by one
    // first.
    m_tempData.reset();
    m_tempLayout = nullptr;
}

void TDataGroup::MarkChanged()
{
    // A change is recorded twice: for the database as a whole and, through the dirty flag, for
    // this object. Without a database the flag alone is set.
    if (m_database)
        m_database->SetModified(true);
    m_flags |= kDirty;
}

// --- values ------------------------------------------------------------------------------

void* TDataGroup::GetValue(int field, eTypeData type) const
{
    // The type must match exactly: asking for a String on a Path field gives null, although
    // SetValue accepts that pair. Callers pass the result to the TData accessors, which turn null
    // into a reset scratch value.
    const TTypeData& definition = m_group->GetTypeData(field);
    if (definition.GetType() != type || definition.GetOffset() == -1)
    {
        QLOG_WARNING("TDataGroup::GetValue: Cannot find field in object: %s",
                     TXMLNames::GetString(field));
        return nullptr;
    }
    void* value = GetData(definition);
    if (!value)
        QLOG_WARNING("TDataGroup::GetValue: empty field");
    return value;
}

// Returns true when the field holds the value afterwards, whether or not a write was needed, and
// false on a type mismatch or missing storage. With eSendEventAlways an equal value is written and
// reported again; with eSendEventNever a differing value is written silently.
bool TDataGroup::SetValue(int field, const void* value, eTypeData type, TSendEventEnum mode)
{
    // The database and its handles belong to the main thread.
    assert(wxIsMainThread());
    const TTypeData& definition = m_group->GetTypeData(field);
    const eTypeData fieldType = definition.GetType();
    if (fieldType != type)
    {
        // String and Path share one representation, TCharHolder, so either may be written to a
        // field of the other type. Any other mismatch would reinterpret the bytes and is refused.
        const bool text = (type == eTypeData::String || type == eTypeData::Path)
                          && (fieldType == eTypeData::String || fieldType == eTypeData::Path);
        if (!text)
            return false;
    }
    void* address = GetData(definition);
    if (!address)
    {
        // A field that this schema version does not store takes no write.
        WarnNoStorage(field);
        return false;
    }
    if (mode != eSendEventAlways && TData::CompareDataWithValue(type, address, value) == 0)
        return true;
    MarkChanged();
    TData::Assign(type, address, value);
    if (mode != eSendEventNever)
        NotifyEvent(field, eEvtValueChanged, nullptr);
    return true;
}

// Like SetValue for text, but the text is handed over by exchange instead of being copied, so the
// caller must not count on the content of value after a true result. After a false one it is
// untouched.
bool TDataGroup::TakeText(int field, TCharHolder& value, TSendEventEnum mode)
{
    assert(wxIsMainThread());
    const TTypeData& definition = m_group->GetTypeData(field);
    const eTypeData fieldType = definition.GetType();
    if (fieldType != eTypeData::String && fieldType != eTypeData::Path)
        return false;
    auto* address = static_cast<TCharHolder*>(GetData(definition));
    if (!address)
    {
        WarnNoStorage(field);
        return false;
    }
    if (mode != eSendEventAlways && TData::CompareDataWithValue(eTypeData::String, address, &value) == 0)
    {
        // The field already has this text. The caller's holder is emptied all the same, since a
        // true result means that the text was taken.
        value.Clear();
        return true;
    }
    MarkChanged();
    address->exchange(value);
    if (mode != eSendEventNever)
        NotifyEvent(field, eEvtValueChanged, nullptr);
    return true;
}

// Saves the lookup by field number for callers that already have the definition. It must come from
// this object's own schema, because its offset is applied to this block, and its type is checked
// by the assertion alone.
bool TDataGroup::SetInt(const TTypeData& definition, int value, TSendEventEnum mode)
{
    assert(wxIsMainThread());
    assert(definition.GetType() == eTypeData::Int);
    int* address = static_cast<int*>(GetData(definition));
    if (!address)
    {
        WarnNoStorage(definition.GetDescription());
        return false;
    }
    if (mode != eSendEventAlways && *address == value)
        return true;
    MarkChanged();
    *address = value;
    if (mode != eSendEventNever)
        NotifyEvent(definition.GetDescription(), eEvtValueChanged, nullptr);
    return true;
}

// Resolves the links to object handles and always returns true; a field without storage gives an
// empty list. Targets that the database cannot find are left out, so with three links and one
// unknown target the list has two entries while GetListSize says three.
bool TDataGroup::GetList(int field, TQList& list) const
{
    // A copy: the lookups below must not see the list change under them.
    const std::vector<TLink> links = *TData::GetRefLinks(GetValue(field, eTypeData::Links));
    list.clear();
    for (const TLink& link : links)
    {
        TQuorvellanObject* found = nullptr;
        // The reference that comes with the lookup is not released here, unlike in RemoveChild and
        // NotifyEvent: the pointer goes into the list as it is.
        if (m_database && m_database->GetObjectById(link.GetId(), &found, false))
            list.push_back(found);
    }
    // The result follows cmpOrder, not the order in which the links are stored.
    std::sort(list.begin(), list.end(), cmpOrder);
    return true;
}

int TDataGroup::GetListSize(int field) const
{
    return static_cast<int>(TData::GetRefLinks(GetValue(field, eTypeData::Links))->size());
}

// --- links -------------------------------------------------------------------------------

std::vector<TLink>* TDataGroup::StoredLinks(int field) const
{
    // Gives the list for modification. It returns null, never the scratch value of the TData
    // accessors, so a link operation can stop instead of changing a list that belongs to no
    // object. A field of another type is refused silently, missing storage with a message.
    const TTypeData& definition = m_group->GetTypeData(field);
    if (definition.GetType() != eTypeData::Links)
        return nullptr;
    void* address = GetData(definition);
    if (!address)
        WarnNoStorage(field);
    return static_cast<std::vector<TLink>*>(address);
}

TLink* TDataGroup::StoredLink(int field) const
{
    const TTypeData& definition = m_group->GetTypeData(field);
    if (definition.GetType() != eTypeData::Link)
        return nullptr;
    void* address = GetData(definition);
    if (!address)
        WarnNoStorage(field);
    return static_cast<TLink*>(address);
}

// Parent links and links without a target are not entered in the index, so there is nothing to
// take out for them.
void TDataGroup::LeaveIndex(const TLink& link, int field) const
{
    if (m_database && link.GetId().IsSet() && !link.IsParentLink())
        m_database->RemoveLink(GetId(), link.GetId(), field);
}

// The index entry has to stay as long as one plain link in the field still names the target. Call
// this after the entry has left the list: removing one A from A, B, A leaves B, A and the index
// untouched, and removing the second A then drops the index entry.
void TDataGroup::LeaveIndexUnlessHeld(const std::vector<TLink>& links, const TId& target,
                                      int field) const
{
    if (!m_database)
        return;
    const bool held = std::any_of(links.begin(), links.end(), [&target](const TLink& link) {
        return !link.IsParentLink() && link.GetId() == target;
    });
    if (!held)
        m_database->RemoveLink(GetId(), target, field);
}

// Returns false only when the removal destroyed this object too; the caller must then return
// without touching a member. A child that is unset or not found counts as done and gives true.
bool TDataGroup::RemoveChild(const TId& child)
{
    TQuorvellanObject* found = nullptr;
    if (!m_database || !child.IsSet() || !m_database->GetObjectById(child, &found, false))
        return true;
    // The watch must exist before the removal starts, because afterwards m_owner can no longer be
    // read.
    const TOwnerWatch owner(m_owner);
    m_database->RemoveObjectByParent(*found);
    // Gives back the reference obtained by the lookup above. It uses a local pointer, so it works
    // even when this group is already gone.
    found->LuaDecRef();
    return !owner.Removed();
}

// On a Links field the target is appended, without a check for duplicates, and an unset target is
// refused. On a Link field the target replaces the old one, and an unset target clears the field.
bool TDataGroup::SetLink(int field, const TId& target, bool parent, bool notify)
{
    const eTypeData type = m_group->GetType(field);
    if (type == eTypeData::Links)
    {
        if (!target.IsSet())
            return false;
        std::vector<TLink>* links = StoredLinks(field);
        if (!links)
            return false;
        links->push_back(TLink(target, field, parent));
        MarkChanged();
        if (!parent && m_database)
            m_database->AddLink(GetId(), target, field, true);
        return true;
    }
    if (type != eTypeData::Link)
        return false;

    TLink* stored = StoredLink(field);
    if (!stored)
        return false;
    // An equal link ends here, so neither the index nor the change flags are touched and no event
    // is sent.
    const TLink newLink(target, field, parent);
    if (*stored == newLink)
        return true;
    // Linking the child the field holds keeps it as the field's child: it
    // must not be removed under the caller's handle.
    if (stored->IsParentLink() && !parent && stored->GetId() == target)
        return true;
    // A copy, because the stored link is overwritten before the last event needs the old target.
    const TId oldTarget = stored->GetId();
    if (stored->IsParentLink())
    {
        // Clears the field, notifies when asked and removes the child, which
        // may take this object along when the parent links form a cycle.
        const TOwnerWatch owner(m_owner);
        // When notify is set, replacing a child therefore sends two events: one from RemoveLink
        // with the field empty, and one below once the new link is stored.
        RemoveLink(field, oldTarget, notify);
        if (owner.Removed())
            return OwnerRemovedWithChild("SetLink", field);
    }
    else
    {
        LeaveIndex(*stored, field);
    }
    *stored = newLink;
    if (m_database)
        m_database->SetModified(true);
    // Done after the old target has left the index, and for plain links only, the same rule that
    // LeaveIndex applies on the way out.
    if (target.IsSet() && !parent && m_database)
        m_database->AddLink(GetId(), target, field, true);
    // The event carries the target that was left; a handler reads the new one from the field.
    if (notify)
        NotifyEvent(field, eEvtValueChanged, &oldTarget);
    m_flags |= kDirty;
    return true;
}

// On a Links field the first entry naming the target goes, whatever its kind, and false means that
// there was none. On a Link field target merely has to be set: the field is cleared even when it
// holds something else.
bool TDataGroup::RemoveLink(int field, const TId& target, bool notify)
{
    if (!target.IsSet())
        return false;
    const eTypeData type = m_group->GetType(field);
    TId child;
    if (type == eTypeData::Links)
    {
        std::vector<TLink>* links = StoredLinks(field);
        if (!links)
            return false;
        const auto found = std::find_if(links->begin(), links->end(),
                                        [&](const TLink& link) { return link.GetId() == target; });
        if (found == links->end())
            return false;
        TTable::OrderMayHaveChanged();
        // Read before the erase, which invalidates the iterator.
        const bool parent = found->IsParentLink();
        links->erase(found);
        if (parent)
            child = target;
        else
            LeaveIndexUnlessHeld(*links, target, field);
        MarkChanged();
    }
    else if (type == eTypeData::Link)
    {
        TLink* stored = StoredLink(field);
        if (!stored)
            return false;
        // The field is cleared whatever it holds; the index loses the target
        // the field really held.
        const TId oldTarget = stored->GetId();
        if (stored->IsParentLink())
            child = oldTarget;
        else
            LeaveIndex(*stored, field);
        stored->Clear();
        MarkChanged();
        if (notify)
            NotifyEvent(field, eEvtValueChanged, &oldTarget);
    }
    else
    {
        return false;
    }
    // Last: the child's removal may take this object along (parent links
    // forming a cycle), so nothing touches the storage after it.
    if (child.IsSet())
        RemoveChild(child);
    return true;
}

// Takes out every plain entry naming the target in one pass. Parent links to the same target stay,
// and no child object is removed.
void TDataGroup::RemovePlainLinks(int field, const TId& target)
{
    std::vector<TLink>* links = StoredLinks(field);
    if (!links || !target.IsSet())
        return;
    const auto end = std::remove_if(links->begin(), links->end(), [&target](const TLink& link) {
        return !link.IsParentLink() && link.GetId() == target;
    });
    if (end == links->end())
        return;
    links->erase(end, links->end());
    TTable::OrderMayHaveChanged();
    MarkChanged();
    // No check for remaining entries is needed, since no plain link to the target is left in the
    // list.
    if (m_database)
        m_database->RemoveLink(GetId(), target, field);
}

// Takes the entries of many children out of the list in one pass, without removing the child
// objects themselves. An id given twice drops two entries: children 5, 5 against the list 5, 7, 5,
// 5 leave 7, 5. The vector is taken by value because it gets sorted.
void TDataGroup::DropChildLinks(int field, std::vector<TId> children)
{
    std::vector<TLink>* links = StoredLinks(field);
    if (!links || children.empty())
        return;
    // Orders by table first and object second. The sort and the binary search below must use the
    // same order, or equal_range would miss ids.
    const auto before = [](const TId& a, const TId& b) {
        return a.GetTableId() != b.GetTableId() ? a.GetTableId() < b.GetTableId()
                                                : a.GetObjectId() < b.GetObjectId();
    };
    std::sort(children.begin(), children.end(), before);
    // One mark for each requested id, so that a request is spent on a single entry and later
    // entries with that id stay.
    std::vector<bool> used(children.size(), false);
    // Copies are needed because compacting the list overwrites the dropped entries.
    std::vector<TLink> plainDropped;
    auto out = links->begin();
    for (auto it = links->begin(); it != links->end(); ++it)
    {
        // The first entries with the id go, whatever kind of link they are,
        // as the removal of one child takes the first entry naming it.
        bool drop = false;
        const auto range = std::equal_range(children.begin(), children.end(), it->GetId(), before);
        for (auto k = range.first; k != range.second; ++k)
        {
            const size_t index = static_cast<size_t>(k - children.begin());
            if (!used[index])
            {
                used[index] = drop = true;
                break;
            }
        }
        if (!drop)
            *out++ = *it;
        else if (!it->IsParentLink())
            plainDropped.push_back(*it);
    }
    links->erase(out, links->end());
    TTable::OrderMayHaveChanged();
    MarkChanged();
    // Runs on the shortened list, so a target that another plain entry still names keeps its place
    // in the index.
    for (const TLink& link : plainDropped)
        LeaveIndexUnlessHeld(*links, link.GetId(), field);
}

// Lets the callback redirect plain links: true with another id moves the entry, true with an unset
// id drops it. Take the list A, B, C with A going to C and B to D: C is already named by an entry
// that stays, so A is dropped, B becomes D, and the result is D, C. Returns false when nothing
// moves, with no change recorded.
bool TDataGroup::RetargetPlainLinks(int field, const TRetarget& retarget)
{
    std::vector<TLink>* links = StoredLinks(field);
    if (!links)
        return false;
    // What each entry becomes, decided once: an unset `to` for an entry
    // that stays (or is dropped, see `moves`).
    std::vector<char> moves(links->size(), 0);
    std::vector<TId> targets(links->size());
    bool any = false;
    for (size_t i = 0; i < links->size(); ++i)
    {
        const TLink& link = (*links)[i];
        TId to;
        if (link.IsParentLink() || link.IsAnyLink() || !link.GetId().IsSet() || !retarget(link.GetId(), to) ||
            to == link.GetId())
            continue;
        moves[i] = 1;
        targets[i] = to;
        any = true;
    }
    if (!any)
        return false;
    // The targets of the entries that stay: a moved entry whose new target
    // is one of them is dropped (the list named that record already);
    // entries that move keep their number, as the list had them.
    std::set<std::pair<int, int>> present;
    auto key = [](const TId& id) { return std::make_pair(id.GetTableId(), id.GetObjectId()); };
    for (size_t i = 0; i < links->size(); ++i)
    {
        if (!moves[i] && (*links)[i].GetId().IsSet())
            present.insert(key((*links)[i].GetId()));
    }
    std::vector<TId> left;
    std::vector<TId> joined;
    auto out = links->begin();
    for (size_t i = 0; i < moves.size(); ++i)
    {
        // A copy, since the compaction writes into the same vector it reads from.
        const TLink link = (*links)[i];
        if (!moves[i])
        {
            *out++ = link;
            continue;
        }
        // Noted for dropped and redirected entries alike, as both stop naming the old target.
        left.push_back(link.GetId());
        const TId& to = targets[i];
        if (to.IsSet() && present.count(key(to)) == 0)
        {
            joined.push_back(to);
            *out++ = TLink(to, link.GetField(), false);
        }
    }
    links->erase(out, links->end());
    TTable::OrderMayHaveChanged();
    MarkChanged();
    // The index follows once the list is final. If A and B swap targets, both are still named by
    // the list, so neither is taken out here.
    for (const TId& target : left)
        LeaveIndexUnlessHeld(*links, target, field);
    if (m_database)
    {
        for (const TId& target : joined)
            m_database->AddLink(GetId(), target, field, true);
    }
    return true;
}

bool TDataGroup::ClearLinks(int field, bool /*notify*/)
{
    std::vector<TLink>& links = *TData::GetRefLinks(GetValue(field, eTypeData::Links));
    // Recorded before the loop, because removing a child may destroy this object and leave no
    // flags to set.
    MarkChanged();
    TTable::OrderMayHaveChanged();
    // Every pass takes the first link out before anything else happens, so
    // the loop ends whatever the links hold (a parent link without target
    // included).
    while (!links.empty())
    {
        // Copied before the erase. The front is read anew on each pass, so no iterator is held
        // across a child removal that could change the list.
        const TLink first = links.front();
        links.erase(links.begin());
        if (first.IsParentLink())
        {
            // A false result means that the list itself is gone, so the loop condition must not be
            // evaluated again.
            if (!RemoveChild(first.GetId()))
                return OwnerRemovedWithChild("ClearLinks", field);
        }
        else if (first.GetId().IsSet() && m_database)
            m_database->RemoveLink(GetId(), first.GetId(), first.GetField());
    }
    return true;
}

bool TDataGroup::SetLinkAnyObject(int field, bool notify)
{
    if (m_group->GetType(field) != eTypeData::Link)
        return false;
    TLink* stored = StoredLink(field);
    if (!stored)
        return false;
    {
        // An old parent link's child may take this object along; SetLink
        // has then said so.
        const TOwnerWatch owner(m_owner);
        // Lets SetLink release the old link, from the index or together with its child. It is told
        // not to notify, so handlers get a single event, sent below when the field has its final
        // value.
        SetLink(field, NoId, false, false);
        if (owner.Removed())
            return false;
    }
    *stored = TLink(true);
    if (notify)
        NotifyEvent(field, eEvtValueChanged, &NoId);
    MarkChanged();
    return true;
}

// --- change events ---------------------------------------------------------------------

void TDataGroup::RegisterEventHandler(TEventHandlerInterface* handler, TEventEnum kind)
{
    // A handler has at most one entry. Registering it again replaces the kind it listens for and
    // moves it to the end of the calling order.
    UnRegisterEventHandler(handler);
    m_handlers.push_back({handler, kind});
}

void TDataGroup::UnRegisterEventHandler(TEventHandlerInterface* handler)
{
    const auto found =
        std::find_if(m_handlers.begin(), m_handlers.end(),
                     [handler](const TEventHandlerAndField& entry) { return entry.handler == handler; });
    if (found != m_handlers.end())
        m_handlers.erase(found);
}

// A null object means that a plain value was written, and handlers receive null. Otherwise object
// is the id a link change refers to, and handlers receive a handle on it, or an empty handle when
// it cannot be found.
void TDataGroup::NotifyEvent(int field, TEventEnum kind, const TId* object)
{
    if (m_handlers.empty())
        return;
    if (!object && m_handlers.size() == 1)
    {
        // A lone handler, for a value written (most records that have
        // handlers have one: the run-time object that follows them): its
        // turn comes first, while it is certainly still registered, and a
        // handler it registers now is not one registered when this started.
        const TEventHandlerAndField entry = m_handlers.front();
        if (entry.kind == kind)
            entry.handler->OnEvent(kind, field, nullptr);
        return;
    }
    TQuorvellanObject* found = nullptr;
    if (object && m_database)
        m_database->GetObjectById(*object, &found, false);

    // The handlers registered now are the ones this notification may call;
    // each is called only while it is still registered for this kind, so a
    // handler that (un)registers others during its call neither makes this
    // notification skip one nor call one that was removed.
    // A few handlers are copied onto the stack: most records have one.
    constexpr size_t kOnStack = 4;
    TEventHandlerAndField onStack[kOnStack];
    std::vector<TEventHandlerAndField> onHeap;
    const TEventHandlerAndField* first = onStack;
    const size_t count = m_handlers.size();
    if (count <= kOnStack)
    {
        std::copy(m_handlers.begin(), m_handlers.end(), onStack);
    }
    else
    {
        onHeap = m_handlers;
        first = onHeap.data();
    }
    for (const TEventHandlerAndField* it = first; it != first + count; ++it)
    {
        const TEventHandlerAndField& entry = *it;
        if (entry.kind != kind)
            continue;
        const auto current = std::find_if(
            m_handlers.begin(), m_handlers.end(),
            [&entry](const TEventHandlerAndField& e) { return e.handler == entry.handler; });
        // The kind is checked again on the current entry, since a handler called earlier may have
        // registered this one anew for another kind.
        if (current == m_handlers.end() || current->kind != kind)
            continue;
        if (!object)
        {
            entry.handler->OnEvent(kind, field, nullptr);
        }
        else if (found)
        {
            entry.handler->OnEvent(kind, field, found);
        }
        else
        {
            // An empty handle rather than null, so the handler can tell a link change without a
            // known object from a written value.
            TQuorvellanObject none;
            entry.handler->OnEvent(kind, field, &none);
        }
    }
    // The reference from the lookup is held until the last handler has returned, as all of them
    // are given the same handle.
    if (found)
        found->LuaDecRef();
}

// --- whole object ---------------------------------------------------------------------

void TDataGroup::Clear()
{
    TTable::OrderMayHaveChanged();
    m_name = TQuorvellanObject::GetNameNewObject();
    ForEachCall(eActivityClear, nullptr, nullptr);
    // Handlers are dropped without a call, so nobody is told about the cleared values.
    m_handlers.clear();
}

// The meaning of the untyped arguments depends on the activity: writing expects a
// TProjectFileWriter in parameter, comparing expects the other TDataGroup there and a
// TQorObjectCompareInfo in data. The casts are unchecked, so the caller must pair them correctly.
// A null argument skips the work, and the result is still true.
bool TDataGroup::ForEachCall(eActivity activity, void* parameter, void* data)
{
    const std::vector<const TTypeData*>& needed = m_group->GetNeededTypes();
    switch (activity)
    {
    case eActivityWriteAttributes:
        if (!parameter)
            break;
        for (const TTypeData* definition : needed)
            TData::SerializeParam(*static_cast<TProjectFileWriter*>(parameter),
                                  definition->GetType(), definition->GetDescription(),
                                  GetData(*definition));
        break;
    case eActivityWriteContent:
        if (!parameter)
            break;
        for (const TTypeData* definition : needed)
            TData::SerializeContent(*static_cast<TProjectFileWriter*>(parameter),
                                    definition->GetType(), definition->GetDescription(),
                                    GetData(*definition));
        break;
    case eActivityClear:
        // Every field with storage, not only those of the file version the
        // schema is set up for: a field outside that version would otherwise
        // keep the value of the game held before a load.
        for (const auto& definition : m_group->GetTypes())
        {
            if (void* value = GetData(*definition))
                TData::ClearDataInstance(definition->GetType(), value);
        }
        break;
    case eActivityCompare:
    {
        const TDataGroup* other = static_cast<const TDataGroup*>(parameter);
        TQorObjectCompareInfo* info = static_cast<TQorObjectCompareInfo*>(data);
        if (!other || !info)
            break;
        // A field number of -1 marks a difference in the name, which is not a schema field.
        if (!m_name.SameAs(other->m_name))
            info->differences.push_back({-1, m_name.c_str(), other->m_name.c_str()});
        for (const TTypeData* definition : needed)
        {
            const eTypeData type = definition->GetType();
            const void* mine = GetData(*definition);
            // This schema's definition is applied to the other object's block too, so both objects
            // must belong to the same group.
            const void* theirs = other->GetData(*definition);
            if (type == eTypeData::Link)
            {
                // A parent link on either side is enough to leave the field out of the comparison.
                if (TData::GetRefLink(mine)->IsParentLink()
                    || TData::GetRefLink(theirs)->IsParentLink())
                    continue;
            }
            else if (type == eTypeData::Links)
            {
                const std::vector<TLink>& a = *TData::GetRefLinks(mine);
                const std::vector<TLink>& b = *TData::GetRefLinks(theirs);
                // A list is judged by its first entry: mine if there is one, otherwise theirs. An
                // empty list against one that starts with a parent link is therefore skipped,
                // while an empty list against plain links is compared.
                if (!a.empty() ? a.front().IsParentLink() : (!b.empty() && b.front().IsParentLink()))
                    continue;
            }
            if (TData::Compare(type, mine, theirs) != 0)
                info->differences.push_back(
                    {definition->GetDescription(), TData::ToString(type, mine, m_database),
                     TData::ToString(type, theirs, other->m_database)});
        }
        break;
    }
    default:
        break;
    }
    return true;
}

// Copies the name and the chosen fields, or every field when fields is null; the name is copied
// even when fields is given. Handlers are not notified. Without withParentLinks, child links are
// neither taken over from the source nor overwritten here.
void TDataGroup::CopyContent(const TDataGroup& source, bool withParentLinks,
                             const std::vector<int>* fields)
{
    // Both blocks are read with the same offsets, which is valid only within one schema group.
    // Copying onto itself would take links out of the index while they are being read.
    if (&source == this || source.m_group != m_group)
        return;
    m_name = source.m_name;
    TTable::OrderMayHaveChanged();
    const TId& owner = GetId();
    for (const auto& definition : m_group->GetTypes())
    {
        const int field = definition->GetDescription();
        if (fields && std::find(fields->begin(), fields->end(), field) == fields->end())
            continue;
        void* destination = GetData(*definition);
        const void* value = source.GetData(*definition);
        if (!destination || !value)
            continue;
        const eTypeData type = definition->GetType();
        if (type == eTypeData::Link)
        {
            const TLink& from = *static_cast<const TLink*>(value);
            if (!withParentLinks && from.IsParentLink())
                continue;
            TLink& to = *static_cast<TLink*>(destination);
            // The old target must leave the index while the field still names it; the next
            // assignment overwrites it.
            LeaveIndex(to, field);
            to = from;
            if (m_database)
                m_database->MapCopiedLink(owner, field, to);
            // Reads the target back from the field after MapCopiedLink, so the index records what
            // is finally stored there and not the source's id.
            if (to.GetId().IsSet() && !to.IsParentLink() && m_database)
                m_database->AddLink(owner, to.GetId(), field, true);
        }
        else if (type == eTypeData::Links)
        {
            const std::vector<TLink>& from = *static_cast<const std::vector<TLink>*>(value);
            if (!withParentLinks && !from.empty() && from.front().IsParentLink())
                continue;
            std::vector<TLink>& to = *static_cast<std::vector<TLink>*>(destination);
            // Nor are the children held here dropped for an empty list.
            if (!withParentLinks && !to.empty() && to.front().IsParentLink())
                continue;
            if (!to.empty() && !to.front().IsParentLink())
            {
                for (const TLink& link : to)
                {
                    // No check for other entries with the same target, because the whole list is
                    // being replaced.
                    if (link.GetId().IsSet() && m_database)
                        m_database->RemoveLink(owner, link.GetId(), field);
                }
            }
            // The new list is prepared aside, so mapping and indexing work on the copy and the
            // source stays unchanged. The swap at the end puts it in place.
            std::vector<TLink> copy = from;
            if (m_database)
                m_database->MapCopiedLinks(owner, field, copy);
            if (!copy.empty() && !copy.front().IsParentLink() && m_database)
            {
                for (const TLink& link : copy)
                {
                    if (link.GetId().IsSet())
                        m_database->AddLink(owner, link.GetId(), field, true);
                }
            }
            to.swap(copy);
        }
        else
        {
            TData::Assign(type, destination, value);
        }
    }
    MarkChanged();
}

// Writes the record as one element. The order of calls matters: attributes have to come before
// FinishAttributes, element content between that and FinishTag. Without an owner, the id and the
// order are written as -1.
bool TDataGroup::Serialize(TProjectFileWriter& writer)
{
    const int record = m_group->GetDescription();
    writer.SetCurrentRecord(record, m_owner ? m_owner->GetId().GetObjectId() : -1);
    writer.StartTag(record);
    writer.AddAttributeS(kNameName, m_name);
    writer.AddAttribute(kNameId, m_owner ? m_owner->GetId().GetObjectId() : -1);
    writer.AddAttribute(kNameOrder, m_owner ? m_owner->GetOrder() : -1);
    writer.AddAttribute(kNameLastModified, m_lastModified);
    ForEachCall(eActivityWriteAttributes, &writer, nullptr);
    writer.FinishAttributes(true);
    ForEachCall(eActivityWriteContent, &writer, nullptr);
    writer.FinishTag(record);
    return true;
}

void TDataGroup::Serialize(int objectNumber, int order, int lastModified, const TCharHolder& name)
{
    // Copies the name first, so the overload below can take over the copy while the caller's text
    // stays as it is.
    Serialize(objectNumber, order, lastModified, TCharHolder(name));
}

// Sets the record's header values without marking anything as changed. The object number and the
// order belong to the owner and are ignored when there is none.
void TDataGroup::Serialize(int objectNumber, int order, int lastModified, TCharHolder&& name)
{
    if (m_owner)
    {
        m_owner->SetObjectNumber(objectNumber);
        m_owner->SetOrder(order);
    }
    m_lastModified = lastModified;
    m_name.exchange(name);
}

// --- name, flags, memory ----------------------------------------------------------------

bool TDataGroup::SetName(const TCharHolder& name)
{
    // False means that the name was already the same, unlike SetValue, which answers true for an
    // equal value.
    if (m_name.SameAs(name))
        return false;
    m_name = name;
    MarkChanged();
    return true;
}

void TDataGroup::SetTemporary(bool temporary)
{
    // Changes the flag alone; neither the object nor the database is marked as modified. The cast
    // is there because ~ works on int and its result has to be narrowed back to the eight bits of
    // the flags.
    if (temporary)
        m_flags |= kTemporary;
    else
        m_flags &= static_cast<uint8_t>(~kTemporary);
}

void TDataGroup::SetOrderContainsPosition(bool set)
{
    if (set)
        m_flags |= kOrderContainsPosition;
    else
        m_flags &= static_cast<uint8_t>(~kOrderContainsPosition);
}

// An estimate, not an exact size: a flat 96 bytes for the object, the schema's temporary data
// size, and what TData reports for each field that has storage. The scope must stay open during
// the loop, because estimates of linked children join its walk.
long TDataGroup::GetSizeMemory(bool shallow) const
{
    // Counts this object and each object below it once (a shallow estimate
    // follows no links).
    const TMemoryEstimateScope walk(shallow ? NoId : GetId());
    long size = 96 + m_group->GetSizeTempData();
    for (const auto& definition : m_group->GetTypes())
    {
        // A field without storage holds no memory.
        if (const void* value = GetData(*definition))
            size += TData::GetSizeMemory(definition->GetType(), value, shallow, m_database);
    }
    return size;
}
