// TDataGroup: the field storage of one database object, and the change
// notification of the handlers registered on it.
//
// The storage holds the object's name, its field values in a persistent and
// a temporary block laid out by the table's type group, the revision of the
// last change, three flags and the registered event handlers. The master
// handle creates and owns it; copy handles reach it through the master.
//
// Every read and write of a field ends here. A write through SetValue
// notifies, synchronously and in registration order, every handler
// registered for eEvtValueChanged, according to its send-event mode:
//
//   mode                 equal value              different value
//   0 eSendEventAlways   assigned, notified       assigned, notified
//   1 eSendEventOnChange nothing                  assigned, notified
//   2 eSendEventNever    nothing                  assigned, nobody notified
//
// A handler may read and write fields during its call (its own writes
// notify again, nested), and may register or unregister handlers on this
// object: a running notification calls exactly the handlers registered when
// it started that are still registered when their turn comes.
//
// The link operations also keep the database's index of plain links, and
// removing or replacing a parent link removes the child object.
#pragma once

#include "baselib/charholder.h"
#include "datastruct/id.h"
#include "datastruct/link.h"
#include "datastruct/object.h"
#include "datastruct/typegrp.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TProjectFileWriter;
class TQuorvellan;
class TQuorvellanObject;

enum TEventEnum : int
{
    eEvtValueChanged = 1
};

enum TSendEventEnum : int
{
    eSendEventAlways = 0,
    eSendEventOnChange = 1,
    eSendEventNever = 2
};

enum eActivity : int
{
    eActivityWriteContent = 1,
    eActivityWriteAttributes = 2,
    eActivityClear = 3,
    eActivityCompare = 5
};

// Implemented by the run-time objects that follow a database object.
class TEventHandlerInterface
{
public:
    virtual ~TEventHandlerInterface() = default;
    // `object`: null for a value written by SetValue; for a link change the
    // object the field pointed to before (an empty handle when none). Valid
    // only during the call.
    virtual void OnEvent(TEventEnum kind, int field, TQuorvellanObject* object) = 0;
};

struct TEventHandlerAndField
{
    TEventHandlerInterface* handler;
    TEventEnum kind;
};

// One difference found when two objects are compared; field -1 is the name.
struct TDataCompareInfo
{
    int field;
    wxString first;
    wxString second;
};

// The state of a merge between two calls of TQuorvellan::MergeObjects, and
// the differences of a comparison.
struct TQorObjectCompareInfo
{
    // Table to continue with; -1 before the game object and after the last
    // table.
    int tableIndex = -1;
    // Position in the other table of the last conflict; -1 to start at the
    // first object.
    int objectIndex = -1;
    // A conflict: the object of this database (empty when there is none)
    // and its counterpart in the other one.
    TQuorvellanObject ownObject;
    TQuorvellanObject otherObject;
    std::vector<TDataCompareInfo> differences;
    // The other object was changed at or after the own one.
    bool otherIsNewer = false;
};

class TDataGroup
{
public:
    // A group whose value block is allocated on its own.
    TDataGroup(TQuorvellan* database, const TTypeGroup* group, TQuorvellanObject* owner);
    // A group on the heap whose value block lies right behind it, in the
    // same allocation (one allocation less per record). Delete it with
    // delete.
    static TDataGroup* Create(TQuorvellan* database, const TTypeGroup* group, TQuorvellanObject* owner);
    static void operator delete(void* memory) { ::operator delete(memory); }
    ~TDataGroup();
    TDataGroup(const TDataGroup&) = delete;
    TDataGroup& operator=(const TDataGroup&) = delete;

    // --- blocks ---
    // Makes the temporary block of the current schema (a block of an earlier
    // schema is destroyed first) and constructs its fields.
    void CreateTempData();
    void RemoveTempData();
    bool HasTempData() const { return m_tempData != nullptr; }
    // The address of a field's value; null when its block is absent (or was
    // made for another schema) or the definition has no storage. Inline:
    // every field read and write computes it.
    void* GetData(const TTypeData& definition) const
    {
        const int offset = definition.GetOffset();
        if (offset < 0)
            return nullptr;
        if (definition.IsTempType())
        {
            if (!m_tempData || m_tempLayout != m_group->GetTempLayout())
                return nullptr;
            return m_tempData.get() + offset;
        }
        return m_data ? m_data + offset : nullptr;
    }
    const TTypeGroup* GetTypeGroupPtr() const { return m_group; }
    TTypeGroup* GetTypeGroupPtrNonConst() const { return const_cast<TTypeGroup*>(m_group); }

    // --- values ---
    // The address of the field's value, or null (with a warning) for a field
    // of another type, of another table or without storage.
    void* GetValue(int field, eTypeData type) const;
    // False when the type does not fit the field (String and Path are taken
    // for each other) or the field has no storage.
    bool SetValue(int field, const void* value, eTypeData type, TSendEventEnum mode);
    // SetValue of a String or Path field that takes over the holder's buffer
    // instead of copying it (the holder is left empty when the value is
    // written, as it is when the field held the same text already).
    bool TakeText(int field, TCharHolder& value, TSendEventEnum mode);
    // SetValue of an Int field through its definition, which the caller has
    // looked up in this group's type group (GetTypeData) and found to be an
    // Int: the same store, check and notification, without the lookup and
    // without the dispatch on the value type (for loops that write one field
    // of many records or one record many times).
    bool SetInt(const TTypeData& definition, int value, TSendEventEnum mode);
    // Counted handles on the targets of a Links field that exist, sorted by
    // order value. Always true.
    bool GetList(int field, TQList& list) const;
    int GetListSize(int field) const;

    // --- links ---
    // Replacing or clearing a parent link removes the child object. When
    // parent links in file data form a cycle, that removal can take this
    // object along; SetLink, ClearLinks and SetLinkAnyObject then stop at
    // once, log a warning and answer false (the storage no longer exists).
    bool SetLink(int field, const TId& target, bool parent, bool notify);
    bool SetLink(int field, const TId& target, bool notify) { return SetLink(field, target, false, notify); }
    bool SetParentLink(int field, const TId& target, bool notify) { return SetLink(field, target, true, notify); }
    bool ClearLink(int field, bool notify) { return SetLink(field, TId(), false, notify); }
    bool RemoveLink(int field, const TId& target, bool notify);
    // Takes every plain link to `target` out of a Links field, without
    // notification (the target is being removed). The index entry goes with
    // the last of them.
    void RemovePlainLinks(int field, const TId& target);
    // Takes the first entry of each id in `children` (repeated ids: as many
    // entries) out of a Links field in one pass: the entries of children
    // that a removal cascade has removed already.
    void DropChildLinks(int field, std::vector<TId> children);
    // What a plain link to `target` is to become: false leaves it; true
    // with `to` set points it at `to`, with `to` unset drops it.
    using TRetarget = std::function<bool(const TId& target, TId& to)>;
    // Points every plain link of a Links field as `retarget` says, each in
    // its place; parent links (and the children they hold) and any-links
    // stay as they are. An entry whose new target the list names already,
    // in an entry that stays, is dropped.
    // No notification. True when anything changed.
    bool RetargetPlainLinks(int field, const TRetarget& retarget);
    bool ClearLinks(int field, bool notify = false);
    bool SetLinkAnyObject(int field, bool notify);

    // --- change events ---
    void RegisterEventHandler(TEventHandlerInterface* handler, TEventEnum kind);
    void UnRegisterEventHandler(TEventHandlerInterface* handler);
    void NotifyEvent(int field, TEventEnum kind, const TId* object);
    size_t GetEventHandlerCount() const { return m_handlers.size(); }

    // --- whole object ---
    // Default name, cleared values of every field with storage, no handlers.
    void Clear();
    bool ForEachCall(eActivity activity, void* parameter, void* data);
    // Copies name and values from a group of the same type group.
    void CopyContent(const TDataGroup& source, bool withParentLinks,
                     const std::vector<int>* fields);
    // End of a paste (editing.cpp): links to pasted objects move to their
    // copies; links to objects that do not exist, parent links to children
    // that were not pasted along, and, during an import, links to objects
    // that were not imported are dropped.
    void ValidateAndAdaptLinks();
    bool Serialize(TProjectFileWriter& writer);
    // The readers: number and order of the owner, last modified and name.
    void Serialize(int objectNumber, int order, int lastModified, const TCharHolder& name);
    // The same taking over the name's buffer (`name` is left empty).
    void Serialize(int objectNumber, int order, int lastModified, TCharHolder&& name);

    // --- name, flags, memory ---
    bool SetName(const TCharHolder& name);
    const TCharHolder& GetName() const { return m_name; }
    TCharHolder& GetNameNonConst() { return m_name; }
    int GetLastModified() const { return m_lastModified; }
    void SetLastModified(int revision) { m_lastModified = revision; }
    bool IsDirty() const { return (m_flags & kDirty) != 0; }
    void SetDirty() { m_flags |= kDirty; }
    bool IsTemporary() const { return (m_flags & kTemporary) != 0; }
    void SetTemporary(bool temporary);
    bool IsOrderContainsPosition() const { return (m_flags & kOrderContainsPosition) != 0; }
    void SetOrderContainsPosition(bool set);
    const TId& GetId() const { return m_owner ? m_owner->GetId() : NoId; }
    TQuorvellan* GetDatabase() const { return m_database; }
    TQuorvellanObject* GetOwner() const { return m_owner; }
    long GetSizeMemory(bool shallow) const;

private:
    static constexpr uint8_t kDirty = 0x01;
    static constexpr uint8_t kTemporary = 0x02;
    static constexpr uint8_t kOrderContainsPosition = 0x04;

    void MarkChanged();
    // The stored links of a Links or Link field with storage; null otherwise.
    std::vector<TLink>* StoredLinks(int field) const;
    TLink* StoredLink(int field) const;
    // Takes a plain link out of the database's link index.
    void LeaveIndex(const TLink& link, int field) const;
    // The index holds one entry per source, target and field: a Links field
    // that still holds another plain link to the target keeps it.
    void LeaveIndexUnlessHeld(const std::vector<TLink>& links, const TId& target, int field) const;
    // Removes the child object from the database. False when that removal
    // took this object along (parent links that form a cycle in file data):
    // this storage is then destroyed and must not be touched again.
    bool RemoveChild(const TId& child);
    void DestroyTempBlock();

    // Constructs the group with its value block at `block` (null for a
    // group without values), which the group owns when `ownsBlock`.
    TDataGroup(TQuorvellan* database, const TTypeGroup* group, TQuorvellanObject* owner,
               unsigned char* block, bool ownsBlock);
    // Where the value block starts behind the group.
    static size_t BlockOffset();

    TCharHolder m_name;
    unsigned char* m_data = nullptr;
    std::unique_ptr<unsigned char[]> m_tempData;
    // The layout the temporary block was made with.
    const TTempLayout* m_tempLayout = nullptr;
    TQuorvellanObject* m_owner;
    std::vector<TEventHandlerAndField> m_handlers;
    const TTypeGroup* m_group;
    TQuorvellan* m_database;
    // Last, side by side: no padding between members (one group per record).
    int m_lastModified = -1;
    uint8_t m_flags = 0;
    // The value block was allocated on its own (see the constructors).
    bool m_ownsBlock = false;
};
