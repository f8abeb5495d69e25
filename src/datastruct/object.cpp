/*
 * Implements the handles through which the program reads, writes, links and removes records. One
 * master per record owns the value storage; other handles are copies registered with it that
 * borrow its storage pointer and turn empty when the master is cleared. Reads and writes go to the
 * storage after an empty test, so a handle whose record has gone answers with a default or false.
 * Links are kept as identities and resolved through the database when asked for. A count on heap
 * handles decides whether releasing one deletes it or parks it for reuse.
 */
#include "datastruct/object.h"

#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/quorvellan.h"
#include "datastruct/table.h"

#include <algorithm>
#include <climits>
#include <cstdint>

TCharHolder TQuorvellanObject::s_NameNewObject("Unnamed");

namespace
{
// GetName returns a reference, so the empty case needs a name that outlives the call.
const TCharHolder kEmptyName;
} // namespace

// --- construction, attaching, clearing -------------------------------------------

// Heap handles (counted copies, list entries) delete themselves by the
// release rule. Kept out of line: handles on the stack never reach it, but an
// inlined copy of the rule would make the compiler think they might.
[[gnu::noinline]] void TQuorvellanObject::DeleteSelf()
{
    delete this;
}

TQuorvellanObject::TQuorvellanObject() = default;

TQuorvellanObject::TQuorvellanObject(bool any) : m_any(any) {}

TQuorvellanObject::TQuorvellanObject(int objectId, int order, int tableId, TQuorvellan* database,
                                     const TTypeGroup* group)
    : m_id(objectId, tableId), m_order(order), m_database(database)
{
    // This makes a master. Identity, order and database are already set, so the handle passed to
    // Create carries them while the storage is built.
    m_data = TDataGroup::Create(database, group, this);
}

// Copying a handle attaches the new one to the same record; the record's values are not
// duplicated.
TQuorvellanObject::TQuorvellanObject(const TQuorvellanObject& other)
{
    *this = &other;
}

TQuorvellanObject::TQuorvellanObject(TQuorvellanObject* other)
{
    if (other)
        *this = other->GetMaster();
}

TQuorvellanObject& TQuorvellanObject::operator=(const TQuorvellanObject& other)
{
    return *this = &other;
}

// Detaches the handle from its current record and attaches it to the master behind `other`, so
// copies never form chains. Null, empty and any-object sources give no attachment. Assigning to a
// master changes nothing unless the source is null, in which case the master is cleared and its
// storage deleted.
TQuorvellanObject& TQuorvellanObject::operator=(const TQuorvellanObject* other)
{
    if (!other)
    {
        Clear(true);
        return *this;
    }
    // A master is never attached to another object.
    if (IsMaster())
        return *this;
    const TQuorvellanObject* master = other->GetMasterConst();
    // Already a copy on that object: the registration stays as it is.
    if (m_master && m_master == master)
        return *this;
    // The old registration must go before m_master is overwritten, or the former master would keep
    // a pointer to this handle and reset it when cleared.
    Clear(true);
    if (master->m_any)
    {
        m_any = true;
        return *this;
    }
    if (other->IsEmpty())
        return *this;

    m_master = const_cast<TQuorvellanObject*>(master);
    // The storage pointer taken below is borrowed, as the master alone deletes it. This
    // registration is what gets the pointer reset before the storage is destroyed.
    master->AddReference(this);
    m_id = master->m_id;
    m_order = master->m_order;
    m_parentId = master->m_parentId;
    m_parentField = master->m_parentField;
    m_database = master->m_database;
    m_any = master->m_any;
    m_data = master->m_data;
    return *this;
}

TQuorvellanObject::~TQuorvellanObject()
{
    // A parked counted copy must not delete itself a second time from Clear.
    if (m_luaRefCount >= 0)
        m_luaRefCount = -2;
    Clear(true);
}

// Empties the handle by one of three routes: a copy lets go of its master, a master tears its
// record down, and a handle with neither drops its database and parent. Pass false for
// `unregister` only when the master has already given up its list of copies, as the master branch
// does below.
void TQuorvellanObject::Clear(bool unregister)
{
    if (m_master)
    {
        // A copy handle.
        if (unregister)
            m_master->RemoveReference(this);
        m_master = nullptr;
        m_data = nullptr;
        m_database = nullptr;
        m_id = TId();
        m_parentId = TId();
        m_parentField = -1;
        m_any = false;
        if (m_luaRefCount == 0)
        {
            // Parked: nobody holds it any more.
            m_luaRefCount = -2;
            // The members are reset before this, because DeleteSelf runs the destructor, which
            // calls Clear again and must find nothing left to do. No member may be touched
            // afterwards.
            DeleteSelf();
        }
        return;
    }

    if (m_data)
    {
        // A master. Links that point at this object leave their holders,
        // unless the database is cleared as a whole (in player mode the
        // index is empty and they stay, reading as no object). This runs
        // before the copies are detached, so a handle that a holder's lookup
        // hands out here is detached below like every other copy.
        if (m_database && !m_database->IsClearing())
        {
            std::vector<TLinkRef> referrers;
            m_database->GetObjectsLinkedTo(m_id, referrers);
            for (const TLinkRef& ref : referrers)
            {
                TQuorvellanObject* holder = nullptr;
                if (!m_database->GetObjectById(ref.first, &holder, false))
                    continue;
                // Every occurrence goes: a Links field may hold the object
                // more than once.
                if (!holder->IsEmpty())
                {
                    if (holder->GetTypeField(ref.field) == eTypeData::Links)
                        holder->m_data->RemovePlainLinks(ref.field, m_id);
                    else
                        holder->m_data->RemoveLink(ref.field, m_id, false);
                }
                holder->LuaDecRef();
            }
        }

        // Every copy becomes empty (a parked counted copy deletes itself).
        std::vector<TQuorvellanObject*> copies;
        // The swap leaves m_copies empty, so nothing a copy does during the loop can disturb the
        // vector being walked. Clear(false) then skips RemoveReference, which would search a list
        // the copy is no longer in.
        copies.swap(m_copies);
        for (TQuorvellanObject* copy : copies)
        {
            if (copy->m_master)
                copy->Clear(false);
        }

        m_database = nullptr;
        m_parentId = TId();
        // The storage still sees this handle's identity while it destroys
        // its values (its links leave the index under that identity).
        TDataGroup* data = m_data;
        // With m_data and m_database already null, a second Clear on this handle during the delete
        // returns without deleting the storage twice.
        m_data = nullptr;
        delete data;
        m_parentField = -1;
        m_id = TId();
        m_any = false;
        return;
    }

    // Empty and any-object handles stay as they are.
    if (!m_database)
        return;
    m_parentId = TId();
    m_database = nullptr;
    m_any = false;
}

// --- identity ------------------------------------------------------------------------

bool TQuorvellanObject::operator==(const TQuorvellanObject& other) const
{
    // Any-object handles are settled first, so one never equals a plain empty handle. Two empty
    // handles are equal. Otherwise the identities decide, and the database is not compared: object
    // 3 of table 5 in two databases counts as equal.
    const bool anyA = IsAnyObject();
    const bool anyB = other.IsAnyObject();
    if (anyA || anyB)
        return anyA && anyB;
    const bool emptyA = IsEmpty();
    const bool emptyB = other.IsEmpty();
    if (emptyA || emptyB)
        return emptyA && emptyB;
    return GetId() == other.GetId();
}

void TQuorvellanObject::SetOrder(int order)
{
    // The order is kept on the master, so the change counts for the record whichever handle it is
    // made through. The tables are told after the write.
    GetMaster()->m_order = order;
    TTable::OrderMayHaveChanged();
}

void TQuorvellanObject::AddReference(TQuorvellanObject* copy) const
{
    // A handle is registered once however often it is added, so a single RemoveReference fully
    // detaches it.
    if (std::find(m_copies.begin(), m_copies.end(), copy) == m_copies.end())
        m_copies.push_back(copy);
}

void TQuorvellanObject::RemoveReference(TQuorvellanObject* copy) const
{
    const auto found = std::find(m_copies.begin(), m_copies.end(), copy);
    if (found != m_copies.end())
        m_copies.erase(found);
}

// --- script reference counts -------------------------------------------------------------

TQuorvellanObject* TQuorvellanObject::GetLuaRefCountObject() const
{
    // A handle that is itself counted just gains a reference. Otherwise a counted copy of the same
    // record is looked for, and one is created if none exists, so that references to one record
    // share a handle.
    if (m_luaRefCount >= 0)
    {
        ++m_luaRefCount;
        return const_cast<TQuorvellanObject*>(this);
    }
    const TQuorvellanObject* master = GetMasterConst();
    for (TQuorvellanObject* copy : master->m_copies)
    {
        // Zero qualifies: a parked copy is taken into use again and goes from 0 to 1.
        if (copy->m_luaRefCount >= 0)
        {
            ++copy->m_luaRefCount;
            return copy;
        }
    }
    TQuorvellanObject* counted = new TQuorvellanObject();
    *counted = master;
    // For an empty or any-object source the new handle has no master, and LuaDecRef deletes it as
    // soon as the count is back at 0.
    counted->m_luaRefCount = 1;
    return counted;
}

// Releases one hold on a heap handle. It must not be called on a handle living on the stack,
// because an uncounted one (-1) deletes itself. The value -2 marks a handle already being
// destroyed, for which the call returns at once.
void TQuorvellanObject::LuaDecRef()
{
    if (m_luaRefCount == -2)
        return;
    if (m_luaRefCount == -1)
    {
        m_luaRefCount = -2;
        DeleteSelf();
        return;
    }
    if (m_luaRefCount > 0)
        --m_luaRefCount;
    // At 0 an attached copy stays registered with its master, where GetLuaRefCountObject can find
    // it again, and is deleted when the master is cleared. Without a master it could not be found
    // again, so it goes now.
    if (m_luaRefCount == 0 && m_master == nullptr)
    {
        m_luaRefCount = -2;
        DeleteSelf();
    }
}

// --- names ---------------------------------------------------------------------------------

const TCharHolder& TQuorvellanObject::GetName() const
{
    if (IsEmpty())
        return kEmptyName;
    return m_data->GetName();
}

TCharHolder& TQuorvellanObject::GetNameNewObject()
{
    return s_NameNewObject;
}

void TQuorvellanObject::SetNameNewObject(const TCharHolder& name)
{
    s_NameNewObject = name;
}

wxString TQuorvellanObject::GetNameInList() const
{
    if (IsEmpty())
        return wxString();
    wxString name;
    // The type group may supply its own list name; on false the plain name is used.
    if (m_data->GetTypeGroupPtr()->GetNameInList(*this, name))
        return name;
    return m_data->GetName().c_str();
}

// Renames the record and lets its table re-file it. The old position has to be found before the
// write, because the lookup goes by the current name; -1 tells the table that it was not found. If
// the storage refuses the name, neither the table nor the modified mark is touched here.
bool TQuorvellanObject::SetName(const TCharHolder& name)
{
    if (IsEmpty())
        return false;
    TTable* table = nullptr;
    size_t position = 0;
    int oldPosition = -1;
    const bool hasTable = m_database->GetTable(GetId().GetTableId(), &table);
    if (hasTable && table->GetObjectPosition(m_data->GetName(), GetId(), position))
        oldPosition = static_cast<int>(position);
    if (!m_data->SetName(name))
        return false;
    if (hasTable)
        table->ObjectNameChanged(*this, oldPosition);
    m_database->SetModified(true);
    return true;
}

// --- state ---------------------------------------------------------------------------------

void TQuorvellanObject::SetParent(const TId& parent, int parentField)
{
    // Records the parent on the child's side alone; the parent's own link field is not changed
    // here. Init does both.
    TQuorvellanObject* master = GetMaster();
    master->m_parentId = parent;
    master->m_parentField = parentField;
}

void TQuorvellanObject::SetObjectNumber(int objectId)
{
    GetMaster()->m_id.SetObjectId(objectId);
}

eTypeData TQuorvellanObject::GetTypeField(int field) const
{
    return IsEmpty() ? eTypeData::NoType : m_data->GetTypeGroupPtr()->GetType(field);
}

int TQuorvellanObject::GetTypeLink(int field) const
{
    return IsEmpty() ? eNoLinkTable : m_data->GetTypeGroupPtr()->GetTypeLink(field);
}

bool TQuorvellanObject::IsTemporary() const
{
    return !IsEmpty() && m_data->IsTemporary();
}

void TQuorvellanObject::SetTemporary(bool temporary)
{
    if (!IsEmpty())
        m_data->SetTemporary(temporary);
}

long TQuorvellanObject::GetLastModified() const
{
    return IsEmpty() ? -1 : static_cast<long>(m_data->GetLastModified());
}

void TQuorvellanObject::SetLastModified(long revision)
{
    // The revision is cut to its low 32 bits, so 4294967295 is stored as -1.
    if (!IsEmpty())
        m_data->SetLastModified(static_cast<int32_t>(static_cast<uint32_t>(revision)));
}

void TQuorvellanObject::SetLastModified()
{
    if (!IsEmpty())
        m_data->SetLastModified(m_database->GetRevision());
}

long TQuorvellanObject::GetSizeMemory(bool /*withChildren*/, bool detail) const
{
    if (IsEmpty())
        return 0;
    // The storage's own figure plus a fixed 96, so 400 becomes 496. GetLinksSizeMemory repeats
    // this sum per target, and the two must change together to agree.
    return m_data->GetSizeMemory(detail) + 96;
}

TQuorvellanObject TQuorvellanObject::CreateActiveObject(int tableId) const
{
    if (!m_database)
        return TQuorvellanObject();
    return m_database->CreateActiveObject(tableId, *this);
}

TQuorvellanObject TQuorvellanObject::GetActiveObject(int tableId) const
{
    if (!m_database)
        return TQuorvellanObject();
    return m_database->GetActiveObject(tableId, *this);
}

// --- typed reads ----------------------------------------------------------------------------

void* TQuorvellanObject::GetValue(int field, eTypeData type) const
{
    return IsEmpty() ? nullptr : m_data->GetValue(field, type);
}

int TQuorvellanObject::GetInt(int field) const
{
    // A field can hold -1 as well, so a caller that must tell a stored -1 from a missing record
    // has to test IsEmpty first. The float read works the same way.
    return IsEmpty() ? -1 : *TData::GetRefInt(m_data->GetValue(field, eTypeData::Int));
}

float TQuorvellanObject::GetFloat(int field) const
{
    return IsEmpty() ? -1.0f : *TData::GetRefFloat(m_data->GetValue(field, eTypeData::Float));
}

bool TQuorvellanObject::GetBool(int field) const
{
    return IsEmpty() ? false : *TData::GetRefBool(m_data->GetValue(field, eTypeData::Bool));
}

wxString TQuorvellanObject::GetStr(int field) const
{
    if (IsEmpty())
        return wxString();
    return TData::GetRefString(m_data->GetValue(field, eTypeData::String))->c_str();
}

wxFileName TQuorvellanObject::GetPath(int field) const
{
    if (IsEmpty())
        return wxFileName();
    return static_cast<wxFileName>(*TData::GetRefPath(m_data->GetValue(field, eTypeData::Path)));
}

const wxPoint& TQuorvellanObject::GetPoint(int field) const
{
    // Static because the method returns a reference and an ordinary local would be gone by then;
    // the rectangle and sprite reads do the same.
    static const wxPoint empty(0, 0);
    if (IsEmpty())
        return empty;
    return *TData::GetRefPoint(m_data->GetValue(field, eTypeData::Point));
}

const wxRect& TQuorvellanObject::GetRect(int field) const
{
    static const wxRect empty(0, 0, 0, 0);
    if (IsEmpty())
        return empty;
    return *TData::GetRefRect(m_data->GetValue(field, eTypeData::Rect));
}

const TSprite& TQuorvellanObject::GetSprite(int field) const
{
    static const TSprite empty;
    if (IsEmpty())
        return empty;
    return *TData::GetRefSprite(m_data->GetValue(field, eTypeData::Sprite));
}

namespace
{
template <class T>
int CopyList(const std::vector<T>* list, std::vector<T>& out)
{
    // Replaces whatever `out` held. The list reads below call this for a record; for an empty
    // handle they return 0 and leave `out` as it was.
    out = *list;
    return static_cast<int>(out.size());
}
} // namespace

int TQuorvellanObject::GetRects(int field, std::vector<wxRect>& out) const
{
    return IsEmpty() ? 0 : CopyList(TData::GetRefVRect(m_data->GetValue(field, eTypeData::VRect)), out);
}

int TQuorvellanObject::GetPoints(int field, std::vector<wxPoint>& out) const
{
    return IsEmpty() ? 0
                     : CopyList(TData::GetRefVPoint(m_data->GetValue(field, eTypeData::VPoint)), out);
}

int TQuorvellanObject::GetSprites(int field, std::vector<TSprite>& out) const
{
    return IsEmpty()
               ? 0
               : CopyList(TData::GetRefVSprite(m_data->GetValue(field, eTypeData::VSprite)), out);
}

int TQuorvellanObject::GetStrings(int field, std::vector<TCharHolder>& out) const
{
    return IsEmpty()
               ? 0
               : CopyList(TData::GetRefVString(m_data->GetValue(field, eTypeData::VString)), out);
}

int TQuorvellanObject::GetPaths(int field, std::vector<TCharHolder>& out) const
{
    return IsEmpty() ? 0
                     : CopyList(TData::GetRefVPath(m_data->GetValue(field, eTypeData::VPath)), out);
}

int TQuorvellanObject::GetInts(int field, std::vector<int>& out) const
{
    return IsEmpty() ? 0 : CopyList(TData::GetRefVInt(m_data->GetValue(field, eTypeData::VInt)), out);
}

int TQuorvellanObject::GetFloats(int field, std::vector<float>& out) const
{
    return IsEmpty() ? 0
                     : CopyList(TData::GetRefVFloat(m_data->GetValue(field, eTypeData::VFloat)), out);
}

// --- typed writes ---------------------------------------------------------------------------

bool TQuorvellanObject::SetValue(int field, const void* value, eTypeData type, TSendEventEnum mode)
{
    // Typed overloads below pass the address of their value with a type tag, and the tag must
    // match what the address points at. If the storage turns the write down, the result is false
    // and the modified mark is not set here.
    if (IsEmpty())
        return false;
    // A handler notified of the write may remove the record, which empties
    // this handle: the database is taken before the write.
    TQuorvellan* database = m_database;
    if (!m_data->SetValue(field, value, type, mode))
        return false;
    database->SetModified(true);
    return true;
}

bool TQuorvellanObject::SetValue(int field, bool value, TSendEventEnum mode)
{
    return SetValue(field, &value, eTypeData::Bool, mode);
}

bool TQuorvellanObject::SetValue(int field, int value, TSendEventEnum mode)
{
    return SetValue(field, &value, eTypeData::Int, mode);
}

bool TQuorvellanObject::SetValue(int field, float value, TSendEventEnum mode)
{
    return SetValue(field, &value, eTypeData::Float, mode);
}

bool TQuorvellanObject::SetValue(int field, const TCharHolder& value, TSendEventEnum mode)
{
    return SetValue(field, &value, eTypeData::String, mode);
}

bool TQuorvellanObject::SetValue(int field, TCharHolder&& value, TSendEventEnum mode)
{
    // The text goes to TakeText as a changeable object, so the caller should treat its argument as
    // used up. This path bypasses the general SetValue and therefore repeats its empty test and
    // its early copy of the database pointer.
    if (IsEmpty())
        return false;
    TQuorvellan* database = m_database;
    if (!m_data->TakeText(field, value, mode))
        return false;
    database->SetModified(true);
    return true;
}

bool TQuorvellanObject::SetValue(int field, const wxString& value, TSendEventEnum mode)
{
    const TCharHolder text(value);
    return SetValue(field, &text, eTypeData::String, mode);
}

// Without this overload a string literal would pick the bool one, since C++ prefers the built-in
// pointer-to-bool conversion to a user-defined conversion to a string class.
bool TQuorvellanObject::SetValue(int field, const char* value, TSendEventEnum mode)
{
    const TCharHolder text(value);
    return SetValue(field, &text, eTypeData::String, mode);
}

bool TQuorvellanObject::SetValue(int field, const wxFileName& value, TSendEventEnum mode)
{
    const TCharHolder path(value);
    return SetValue(field, &path, eTypeData::Path, mode);
}

bool TQuorvellanObject::SetValue(int field, const wxPoint& value, TSendEventEnum mode)
{
    return SetValue(field, &value, eTypeData::Point, mode);
}

bool TQuorvellanObject::SetValue(int field, const wxRect& value, TSendEventEnum mode)
{
    return SetValue(field, &value, eTypeData::Rect, mode);
}

bool TQuorvellanObject::SetValue(int field, const TSprite& value, TSendEventEnum mode)
{
    return SetValue(field, &value, eTypeData::Sprite, mode);
}

bool TQuorvellanObject::SetValue(int field, const std::vector<wxRect>& value, TSendEventEnum mode)
{
    return SetValue(field, &value, eTypeData::VRect, mode);
}

bool TQuorvellanObject::SetValue(int field, const std::vector<TSprite>& value, TSendEventEnum mode)
{
    return SetValue(field, &value, eTypeData::VSprite, mode);
}

bool TQuorvellanObject::SetValue(int field, const std::vector<wxPoint>& value, TSendEventEnum mode)
{
    return SetValue(field, &value, eTypeData::VPoint, mode);
}

bool TQuorvellanObject::SetValue(int field, const std::vector<TCharHolder>& value,
                                 TSendEventEnum mode)
{
    return SetValue(field, &value, eTypeData::VString, mode);
}

bool TQuorvellanObject::SetValue(int field, const std::vector<int>& value, TSendEventEnum mode)
{
    return SetValue(field, &value, eTypeData::VInt, mode);
}

bool TQuorvellanObject::SetValue(int field, const std::vector<float>& value, TSendEventEnum mode)
{
    return SetValue(field, &value, eTypeData::VFloat, mode);
}

// Replaces the content of a Links field with the records in the list, set one by one in list
// order. Those steps run with events switched off, and a single change event follows at the end
// when `send` is true.
bool TQuorvellanObject::SetValue(int field, const TQList& list, bool send)
{
    if (IsEmpty())
        return false;
    // Only a Links field takes a list; any other field is left as it is.
    if (GetTypeField(field) != eTypeData::Links)
        return false;
    // False: removing an old child took this object along (parent links
    // forming a cycle); this handle may be the destroyed master itself.
    if (!m_data->ClearLinks(field, false))
        return false;
    for (const TQuorvellanObject* handle : list)
    {
        // Null entries are skipped; an empty handle still reaches SetLink, which passes NoId on.
        if (handle)
            SetLink(field, *handle, false);
    }
    if (send)
        m_data->NotifyEvent(field, eEvtValueChanged, nullptr);
    return true;
}

// --- other operations -------------------------------------------------------------------------

void TQuorvellanObject::CopyContent(const TQuorvellanObject& source, bool copyName,
                                    const std::vector<int>* fields)
{
    if (IsEmpty() || source.IsEmpty())
        return;
    // The storage copies the name along with the values. Without copyName
    // the object keeps its own; with it, the table re-files the object under
    // the new name.
    const TCharHolder oldName = m_data->GetName();
    TTable* table = nullptr;
    size_t position = 0;
    int oldPosition = -1;
    const bool hasTable = m_database->GetTable(GetId().GetTableId(), &table);
    // The position must be taken while the record still has its old name, as in SetName.
    if (hasTable && table->GetObjectPosition(oldName, GetId(), position))
        oldPosition = static_cast<int>(position);
    m_data->CopyContent(*source.m_data, false, fields);
    if (!copyName)
    {
        // The table still has the record filed under this name, so putting it back needs no
        // re-filing.
        m_data->GetNameNonConst() = oldName;
        return;
    }
    if (!oldName.SameAs(m_data->GetName()))
    {
        if (hasTable)
            table->ObjectNameChanged(*this, oldPosition);
        m_database->SetModified(true);
    }
}

void TQuorvellanObject::RegisterEventHandler(TEventHandlerInterface* handler, TEventEnum kind)
{
    // Handlers are registered with the storage that the record's handles share. A registration
    // made through a copy therefore does not depend on that copy staying alive.
    if (!IsEmpty())
        m_data->RegisterEventHandler(handler, kind);
}

void TQuorvellanObject::UnRegisterEventHandler(TEventHandlerInterface* handler)
{
    if (!IsEmpty())
        m_data->UnRegisterEventHandler(handler);
}

// --- links ------------------------------------------------------------------------------------

TQuorvellanObject TQuorvellanObject::GetLink(int field) const
{
    // There are three outcomes: an any-object handle for an any-link, a handle on the record when
    // it exists, and an empty handle when the link is unset, its record is missing or this handle
    // is empty.
    if (IsEmpty())
        return TQuorvellanObject();
    const TLink& link = *TData::GetRefLink(m_data->GetValue(field, eTypeData::Link));
    if (link.IsAnyLink())
        return TQuorvellanObject(true);
    TQuorvellanObject target;
    if (link.GetId().IsSet())
        m_database->GetObjectById(link.GetId(), target, false);
    return target;
}

bool TQuorvellanObject::GetLinks(int field, eTypeOrder order, TQList& list) const
{
    // An empty handle returns false without touching `list`. Otherwise the old content is released
    // first, and false means that no linked record was found.
    if (IsEmpty())
        return false;
    const std::vector<TLink> links = *TData::GetRefLinks(m_data->GetValue(field, eTypeData::Links));
    list.clear();
    for (const TLink& link : links)
    {
        TQuorvellanObject* found = nullptr;
        // The lookup's counted handle passes to the list with its reference, so it must not be
        // released here. Links to missing records are left out.
        if (m_database->GetObjectById(link.GetId(), &found, false))
            list.push_back(found);
    }
    // std::sort does not promise to keep the sequence of equal orders; GetListTargets does, by a
    // stable sort.
    if (order == eTypeOrderSorted)
        std::sort(list.begin(), list.end(), cmpOrder);
    return !list.empty();
}

// Returns a borrowed pointer instead of a handle. It brings no reference with it, so the caller
// must not release it or keep it past the removal of the record. Null stands for an empty handle,
// an unset link, an any-link or a missing record.
TQuorvellanObject* TQuorvellanObject::GetLinkTarget(int field) const
{
    if (IsEmpty())
        return nullptr;
    const TLink* link = TData::GetRefLink(m_data->GetValue(field, eTypeData::Link));
    TQuorvellanObject* target = nullptr;
    if (!link || link->IsAnyLink() || !link->GetId().IsSet()
        || !m_database->GetObjectByIdNoCopy(link->GetId(), &target, false))
        return nullptr;
    return target;
}

void TQuorvellanObject::GetListTargets(int field, std::vector<TQuorvellanObject*>& out) const
{
    std::vector<TLinkTarget> targets;
    GetListTargets(field, targets);
    out.clear();
    out.reserve(targets.size());
    for (const TLinkTarget& target : targets)
        out.push_back(target.record);
}

// Resolves a Links field to borrowed record pointers paired with their identities. One pass looks
// the records up and checks on the way whether they already come in order; the sort below runs
// just when that check fails.
void TQuorvellanObject::GetListTargets(int field, std::vector<TLinkTarget>& out) const
{
    out.clear();
    if (IsEmpty())
        return;
    const std::vector<TLink>* links = TData::GetRefLinks(m_data->GetValue(field, eTypeData::Links));
    if (!links)
        return;
    // The records that the links name, ordered by their order values (equal
    // orders in list order); links to records that do not exist are left
    // out. The targets go straight into `out`: lists are mostly kept in
    // order, and those need neither a sort nor a second copy of the list.
    out.reserve(links->size());
    bool sorted = true;
    int lastOrder = INT_MIN;
    // Lists mostly name records of one table: the table is looked up once
    // per run of links into the same table. Records of tables (numbers of
    // 0 and above) are found by their table alone; the game record and
    // other numbers take the database's lookup.
    int tableId = -1;
    TTable* table = nullptr;
    int firstNumber = -1;
    for (const TLink& link : *links)
    {
        const TId& id = link.GetId();
        TQuorvellanObject* target = nullptr;
        bool found;
        if (id.GetTableId() < 0)
        {
            found = m_database->GetObjectByIdNoCopy(id, &target, false);
        }
        else
        {
            // tableId starts at -1 and this branch sees numbers from 0 up, so the first link to
            // get here loads its table. A missing table is remembered as null, and the rest of its
            // run is dropped without another lookup. Links into tables 4, 4, 7 cost two lookups.
            if (id.GetTableId() != tableId)
            {
                tableId = id.GetTableId();
                table = nullptr;
                m_database->GetTable(tableId, &table);
                firstNumber = table ? table->FirstNumber() : -1;
            }
            // The lookup by identity runs just when the first, by place, gives null.
            found = table && ((target = table->ObjectAtItsPlace(id.GetObjectId(), firstNumber)) != nullptr ||
                              table->GetObjectNoCopy(id, &target, true));
        }
        if (!found)
            continue;
        const int order = target->GetOrder();
        // Orders 10, 20, 15 keep this true for the first two and make it false at the third, since
        // 20 <= 15 fails. Equal orders pass.
        sorted = sorted && lastOrder <= order;
        lastOrder = order;
        out.push_back({target, id});
    }
    if (sorted)
        return;
    // Orders are read once into an array, so the sort compares plain numbers and does not go
    // through the record pointers. For 10, 20, 15 the places 0, 1, 2 become 0, 2, 1, and the
    // targets are then gathered in that sequence.
    std::vector<int> orders;
    orders.reserve(out.size());
    for (const TLinkTarget& target : out)
        orders.push_back(target.record->GetOrder());
    std::vector<uint32_t> place(out.size());
    for (uint32_t i = 0; i < place.size(); ++i)
        place[i] = i;
    std::stable_sort(place.begin(), place.end(), [&orders](uint32_t a, uint32_t b) { return orders[a] < orders[b]; });
    std::vector<TLinkTarget> ordered;
    ordered.reserve(out.size());
    for (const uint32_t i : place)
        ordered.push_back(out[i]);
    out.swap(ordered);
}

bool TQuorvellanObject::GetList(int field, TQList& list) const
{
    if (IsEmpty())
        return false;
    return m_data->GetList(field, list);
}

int TQuorvellanObject::GetLinksListSize(int field) const
{
    if (IsEmpty())
        return 0;
    const eTypeData type = GetTypeField(field);
    // GetValue needs the field's own type and the result needs the matching cast, hence a second
    // switch inside. Its default is reached by Links alone, as the outer cases admit nothing else
    // unnamed there. Types not listed count as 0.
    switch (type)
    {
    case eTypeData::VRect:
    case eTypeData::VSprite:
    case eTypeData::VPoint:
    case eTypeData::VString:
    case eTypeData::VInt:
    case eTypeData::VFloat:
    case eTypeData::Links:
    {
        // Every list is a std::vector; only its size is read.
        const void* value = m_data->GetValue(field, type);
        switch (type)
        {
        case eTypeData::VRect: return static_cast<int>(TData::GetRefVRect(value)->size());
        case eTypeData::VSprite: return static_cast<int>(TData::GetRefVSprite(value)->size());
        case eTypeData::VPoint: return static_cast<int>(TData::GetRefVPoint(value)->size());
        case eTypeData::VString: return static_cast<int>(TData::GetRefVString(value)->size());
        case eTypeData::VInt: return static_cast<int>(TData::GetRefVInt(value)->size());
        case eTypeData::VFloat: return static_cast<int>(TData::GetRefVFloat(value)->size());
        default: return static_cast<int>(TData::GetRefLinks(value)->size());
        }
    }
    default:
        return 0;
    }
}

int TQuorvellanObject::GetLinksHighestOrder(int field) const
{
    if (IsEmpty())
        return 0;
    const std::vector<TLink> links = *TData::GetRefLinks(m_data->GetValue(field, eTypeData::Links));
    // An empty handle gave 0 above, while a record whose list has no existing target gives -1.
    // Orders 3, 8 and 5 give 8.
    int highest = -1;
    for (const TLink& link : links)
    {
        TQuorvellanObject* found = nullptr;
        if (m_database->GetObjectByIdNoCopy(link.GetId(), &found, false))
            highest = std::max(highest, found->GetOrder());
    }
    return highest;
}

bool TQuorvellanObject::IsLinked(int field, const TQuorvellanObject& other) const
{
    if (IsEmpty() || other.IsEmpty())
        return false;
    const TId& id = other.GetId();
    // A field that is not a Link is read as Links, so the caller must pass a field of one of these
    // two types. Identities are compared directly, without a database lookup.
    if (GetTypeField(field) == eTypeData::Link)
        return TData::GetRefLink(m_data->GetValue(field, eTypeData::Link))->GetId() == id;
    const std::vector<TLink>& links = *TData::GetRefLinks(m_data->GetValue(field, eTypeData::Links));
    return std::any_of(links.begin(), links.end(),
                       [&id](const TLink& link) { return link.GetId() == id; });
}

bool TQuorvellanObject::FindChildByName(const wxString& name, int field, TQuorvellanObject& out,
                                        bool ignoreCase) const
{
    // Walks the list in its stored order and stops at the first match, so of two records with the
    // same name the earlier link wins. The parent flag is not tested, so plain links are searched
    // too. `out` changes only on success.
    if (IsEmpty())
        return false;
    const TCharHolder wanted(name);
    const std::vector<TLink> links = *TData::GetRefLinks(m_data->GetValue(field, eTypeData::Links));
    for (const TLink& link : links)
    {
        TQuorvellanObject* found = nullptr;
        if (!m_database->GetObjectByIdNoCopy(link.GetId(), &found, false))
            continue;
        const TCharHolder& candidate = found->GetName();
        const int cmp = ignoreCase ? candidate.CmpNoCase(wanted) : candidate.Cmp(wanted);
        if (cmp == 0)
        {
            out = found;
            return true;
        }
    }
    return false;
}

bool TQuorvellanObject::GetObjectByName(const wxString& name, int field, TQuorvellanObject& out) const
{
    return FindChildByName(name, field, out, false);
}

bool TQuorvellanObject::GetObjectByNameIgnoreCase(const wxString& name, int field,
                                                  TQuorvellanObject& out) const
{
    return FindChildByName(name, field, out, true);
}

long TQuorvellanObject::GetLinksSizeMemory(int field) const
{
    if (IsEmpty())
        return 0;
    const std::vector<TLink> links = *TData::GetRefLinks(m_data->GetValue(field, eTypeData::Links));
    long size = 0;
    for (const TLink& link : links)
    {
        TQuorvellanObject* found = nullptr;
        // A record linked twice is counted twice; missing ones add nothing.
        if (m_database->GetObjectByIdNoCopy(link.GetId(), &found, false) && !found->IsEmpty())
            size += found->m_data->GetSizeMemory(false) + 96;
    }
    return size;
}

bool TQuorvellanObject::SetLink(int field, const TQuorvellanObject& target, bool send)
{
    if (IsEmpty())
        return false;
    // An empty target and the any-object handle both give no object.
    const TId id = target.IsEmpty() ? NoId : target.GetId();
    return m_data->SetLink(field, id, false, send);
}

bool TQuorvellanObject::ClearLink(int field, bool send)
{
    return IsEmpty() ? false : m_data->SetLink(field, NoId, false, send);
}

bool TQuorvellanObject::SetLinkAnyObject(int field, bool send)
{
    return IsEmpty() ? false : m_data->SetLinkAnyObject(field, send);
}

bool TQuorvellanObject::RemoveLink(int field, const TId& target, bool send)
{
    return IsEmpty() ? false : m_data->RemoveLink(field, target, send);
}

// --- structure ----------------------------------------------------------------------------------

TQuorvellanObject TQuorvellanObject::GetParent() const
{
    TQuorvellanObject parent;
    // An unset parent, a parent that cannot be found and an empty handle all give an empty result.
    if (!IsEmpty() && GetParentId().IsSet())
        m_database->GetObjectById(GetParentId(), parent, false);
    return parent;
}

int TQuorvellanObject::GetParentField() const
{
    // Read from the master, because a copy's own field may predate a later SetParent or Init.
    return GetMasterConst()->m_parentField;
}

void TQuorvellanObject::GetChildren(TQList& list) const
{
    // Children are appended and `list` is not cleared, so a caller wanting just this record's
    // children passes it empty.
    if (IsEmpty())
        return;
    for (const auto& definition : m_data->GetTypeGroupPtr()->GetTypes())
    {
        const void* value = m_data->GetData(*definition);
        if (!value)
            continue;
        if (definition->GetType() == eTypeData::Link)
        {
            const TLink& link = *static_cast<const TLink*>(value);
            TQuorvellanObject* found = nullptr;
            if (link.IsParentLink() && link.GetId().IsSet()
                && m_database->GetObjectById(link.GetId(), &found, false))
                list.push_back(found);
        }
        else if (definition->GetType() == eTypeData::Links)
        {
            const std::vector<TLink> links = *static_cast<const std::vector<TLink>*>(value);
            // The parent flag of the first link is taken to hold for the whole list.
            if (links.empty() || !links.front().IsParentLink())
                continue;
            for (const TLink& link : links)
            {
                // This handle is a local, so push_back by reference makes the heap copy that the
                // list owns.
                TQuorvellanObject child;
                if (m_database->GetObjectById(link.GetId(), child, false))
                    list.push_back(child);
            }
        }
    }
}

wxString TQuorvellanObject::GetNameWithParents(int depth) const
{
    wxString result = GetName().c_str();
    TQuorvellanObject current(*this);
    // Parent links come from files: a cycle among them ends at the first
    // object that is already part of the name.
    std::vector<TId> named{GetId()};
    // With C inside B inside A, depth 0 gives "C", depth 1 "B: C" and depth 2 "A: B: C".
    for (int step = 0; step < depth; ++step)
    {
        TQuorvellanObject parent = current.GetParent();
        if (parent.IsEmpty() || parent.GetId().GetTableId() == eGame)
            break;
        // If A and B name each other as parent, starting at A adds B, then meets A again and stops
        // with "B: A".
        if (std::find(named.begin(), named.end(), parent.GetId()) != named.end())
            break;
        named.push_back(parent.GetId());
        result = parent.GetName().c_str() + ": " + result;
        current = parent;
    }
    return result;
}

// Reports the fields through which this record links to the target, one entry per field. The three
// output vectors grow in step, so entries added together describe one field; they are appended to,
// not cleared.
bool TQuorvellanObject::ContainsLinkTo(const TQuorvellanObject& target, std::vector<int>& fields,
                                       std::vector<bool>& isList, std::vector<bool>& isParent) const
{
    if (IsEmpty())
        return false;
    const TId& id = target.GetId();
    bool matched = false;
    for (const auto& definition : m_data->GetTypeGroupPtr()->GetTypes())
    {
        const void* value = m_data->GetData(*definition);
        if (!value)
            continue;
        if (definition->GetType() == eTypeData::Link)
        {
            const TLink& link = *static_cast<const TLink*>(value);
            if (link.GetId() == id)
            {
                fields.push_back(definition->GetDescription());
                isList.push_back(false);
                isParent.push_back(link.IsParentLink());
                matched = true;
            }
        }
        else if (definition->GetType() == eTypeData::Links)
        {
            const std::vector<TLink>& links = *static_cast<const std::vector<TLink>*>(value);
            // Lists of plain links are skipped, going by the first link, so a match in such a list
            // is not reported.
            if (links.empty() || !links.front().IsParentLink())
                continue;
            for (const TLink& link : links)
            {
                if (link.GetId() == id)
                {
                    fields.push_back(definition->GetDescription());
                    isList.push_back(true);
                    isParent.push_back(link.IsParentLink());
                    matched = true;
                    // A second occurrence would add the same field again.
                    break;
                }
            }
        }
    }
    return matched;
}

// Asks the database which records link here and turns the answer into handles. `fields[i]` belongs
// to the i-th handle of `list`, provided `fields` comes in empty, since just the list is cleared.
// References whose holder cannot be found are left out of both.
void TQuorvellanObject::GetObjectsLinkedTo(TQList& list, std::vector<int>& fields) const
{
    list.clear();
    if (IsEmpty())
        return;
    std::vector<TLinkRef> referrers;
    m_database->GetObjectsLinkedTo(GetId(), referrers);
    for (const TLinkRef& ref : referrers)
    {
        TQuorvellanObject holder;
        if (m_database->GetObjectById(ref.first, holder, false))
        {
            list.push_back(holder);
            fields.push_back(ref.field);
        }
    }
}

void TQuorvellanObject::Init(const TQuorvellanObject& parent, int field)
{
    TQuorvellanObject* master = GetMaster();
    // Ties both ends together: this record stores its parent and the field holding it, then the
    // parent's field gets a parent link back here. With an empty parent just the first half
    // happens, and the parent is NoId.
    master->m_parentField = field;
    master->m_parentId = parent.IsEmpty() ? NoId : parent.GetId();
    if (!parent.IsEmpty())
        parent.m_data->SetParentLink(field, GetId(), false);
}

void TQuorvellanObject::Remove()
{
    if (IsEmpty())
        return;
    // A handle of our own: the one the caller holds may be the master,
    // which the removal destroys.
    TQuorvellanObject object(*this);
    TQuorvellan* database = m_database;
    // This object may be gone when the call returns, so nothing of it is used afterwards.
    database->RemoveObject(object);
}

bool TQuorvellanObject::ChangeOrder(TMoveOrderEnum move)
{
    if (IsEmpty())
        return false;
    return m_database->ChangeOrder(*this, move);
}

bool TQuorvellanObject::ChangeOrder(const TQuorvellanObject& other)
{
    // Both handles must have a record; otherwise the database is not asked to move anything.
    if (IsEmpty() || other.IsEmpty())
        return false;
    return m_database->ChangeOrder(*this, other);
}
