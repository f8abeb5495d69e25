// TQuorvellanObject: the handle through which every part of the player reads
// and writes one database object.
//
// Each object has exactly one master handle, created and held by its table;
// the master owns the object's field storage (TDataGroup). Every other handle
// on the object is a copy that reaches the object through its master and is
// listed in the master's registered copies. Copies are weak: when the object
// is removed, its master empties every copy, so a stale handle reads
// defaults instead of freed memory.
//
// Reads through an empty handle give defaults (int -1, float -1.0, false,
// empty text, shared static point, rectangle and sprite), writes answer
// false, and nothing on an empty handle logs.
//
// Script reference count: -1 uncounted (masters, variables, members, list
// entries made by copying); 0 or more: a counted heap copy handed out by
// GetLuaRefCountObject, with that many outstanding references; -2 while the
// handle is being deleted. All references to one object share one counted
// copy; at count 0 it stays parked with its master for reuse and goes away
// with the object. LuaDecRef is the release rule for every handed-out
// pointer.
//
// Handles are used on the main thread only.
#pragma once

#include "baselib/charholder.h"
#include "baselib/sprite.h"
#include "datastruct/id.h"
#include "datastruct/typegrp.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <vector>

class TDataGroup;
class TEventHandlerInterface;
class TQuorvellan;
class TTypeGroup;
enum TEventEnum : int;
enum TSendEventEnum : int;

// Order of a list of linked objects.
enum eTypeOrder : int
{
    eTypeOrderUnsorted = 0,
    eTypeOrderSorted = 1
};

// Moves of an object among its siblings.
enum TMoveOrderEnum : int
{
    eMoveOrderUp = 0,
    eMoveOrderDown = 1,
    eMoveOrderFirst = 2,
    eMoveOrderLast = 3
};

// A record that a Links field names, as loops that hold records without
// handles keep it: the record's master and its number, valid until a record
// is removed.
struct TLinkTarget
{
    TQuorvellanObject* record;
    TId id;
};

class TQuorvellanObject
{
public:
    // An empty handle.
    TQuorvellanObject();
    // An empty handle; true gives the any-object handle.
    explicit TQuorvellanObject(bool any);
    // A master handle with new field storage laid out by `group`. Only tables
    // and the database construct masters.
    TQuorvellanObject(int objectId, int order, int tableId, TQuorvellan* database,
                      const TTypeGroup* group);
    // A copy on the same object (or an any-object or empty handle).
    TQuorvellanObject(const TQuorvellanObject& other);
    // A copy on the object of `other` (empty for null).
    explicit TQuorvellanObject(TQuorvellanObject* other);
    TQuorvellanObject& operator=(const TQuorvellanObject& other);
    // Attaches to the object of `other`; null empties the handle.
    TQuorvellanObject& operator=(const TQuorvellanObject* other);
    virtual ~TQuorvellanObject();

    // Makes the handle empty. A master also empties its copies, takes the
    // links that point at its object out of their holders (where the
    // database keeps its link index) and frees the storage.
    void Clear(bool unregister = true);

    // --- identity, order and state ---
    // The identity reads are inline: every field access and every lookup by
    // number goes through them.
    bool IsEmpty() const { return GetMasterConst()->m_id.GetObjectId() == -1 || m_data == nullptr; }
    bool IsAnyObject() const { return GetMasterConst()->m_any; }
    bool operator==(const TQuorvellanObject& other) const;
    bool operator!=(const TQuorvellanObject& other) const { return !(*this == other); }
    const TId& GetId() const { return GetMasterConst()->m_id; }
    int GetOrder() const { return GetMasterConst()->m_order; }
    void SetOrder(int order);
    TQuorvellanObject* GetMaster() { return m_master ? m_master : this; }
    const TQuorvellanObject* GetMasterConst() const { return m_master ? m_master : this; }
    TQuorvellan* GetQuorvellan() { return m_database; }
    const TQuorvellan* GetConstQuorvellan() const { return m_database; }
    // The storage (null for an empty handle).
    TDataGroup* GetDataGroup() const { return m_data; }
    eTypeData GetTypeField(int field) const;
    int GetTypeLink(int field) const;
    bool IsTemporary() const;
    void SetTemporary(bool temporary);
    long GetLastModified() const;
    void SetLastModified(long revision);
    void SetLastModified();
    long GetSizeMemory(bool withChildren, bool detail) const;
    TQuorvellanObject CreateActiveObject(int tableId) const;
    TQuorvellanObject GetActiveObject(int tableId) const;

    // Parent identity and field as stored in the master; the database writes
    // them directly when it sets up parents after loading and when it clones.
    const TId& GetParentId() const { return GetMasterConst()->m_parentId; }
    void SetParent(const TId& parent, int parentField);

    // --- script reference counts ---
    TQuorvellanObject* GetLuaRefCountObject() const;
    void LuaDecRef();
    int GetLuaRefCount() const { return m_luaRefCount; }

    // --- names ---
    const TCharHolder& GetName() const;
    bool SetName(const TCharHolder& name);
    // The display name for lists: the type group's name-in-list callback, or
    // the name.
    wxString GetNameInList() const;
    static TCharHolder& GetNameNewObject();
    static void SetNameNewObject(const TCharHolder& name);

    // --- typed reads ---
    int GetInt(int field) const;
    float GetFloat(int field) const;
    bool GetBool(int field) const;
    wxString GetStr(int field) const;
    wxFileName GetPath(int field) const;
    const wxPoint& GetPoint(int field) const;
    const wxRect& GetRect(int field) const;
    const TSprite& GetSprite(int field) const;
    void* GetValue(int field, eTypeData type) const;

    int GetRects(int field, std::vector<wxRect>& out) const;
    int GetPoints(int field, std::vector<wxPoint>& out) const;
    int GetSprites(int field, std::vector<TSprite>& out) const;
    int GetStrings(int field, std::vector<TCharHolder>& out) const;
    int GetPaths(int field, std::vector<TCharHolder>& out) const;
    int GetInts(int field, std::vector<int>& out) const;
    int GetFloats(int field, std::vector<float>& out) const;

    // --- typed writes ---
    bool SetValue(int field, const void* value, eTypeData type, TSendEventEnum mode);
    bool SetValue(int field, bool value, TSendEventEnum mode);
    bool SetValue(int field, int value, TSendEventEnum mode);
    bool SetValue(int field, float value, TSendEventEnum mode);
    bool SetValue(int field, const TCharHolder& value, TSendEventEnum mode);
    // Takes the holder's buffer instead of copying it (a large text is then
    // held once); the holder is left empty.
    bool SetValue(int field, TCharHolder&& value, TSendEventEnum mode);
    bool SetValue(int field, const wxString& value, TSendEventEnum mode);
    // UTF-8 text (without this overload a string literal would pick bool).
    bool SetValue(int field, const char* value, TSendEventEnum mode);
    bool SetValue(int field, const wxFileName& value, TSendEventEnum mode);
    bool SetValue(int field, const wxPoint& value, TSendEventEnum mode);
    bool SetValue(int field, const wxRect& value, TSendEventEnum mode);
    bool SetValue(int field, const TSprite& value, TSendEventEnum mode);
    bool SetValue(int field, const std::vector<wxRect>& value, TSendEventEnum mode);
    bool SetValue(int field, const std::vector<TSprite>& value, TSendEventEnum mode);
    bool SetValue(int field, const std::vector<wxPoint>& value, TSendEventEnum mode);
    bool SetValue(int field, const std::vector<TCharHolder>& value, TSendEventEnum mode);
    bool SetValue(int field, const std::vector<int>& value, TSendEventEnum mode);
    bool SetValue(int field, const std::vector<float>& value, TSendEventEnum mode);
    // Replaces a whole Links field by links to the list's objects.
    bool SetValue(int field, const TQList& list, bool send);

    // --- other operations ---
    void CopyContent(const TQuorvellanObject& source, bool copyName,
                     const std::vector<int>* fields = nullptr);
    void RegisterEventHandler(TEventHandlerInterface* handler, TEventEnum kind);
    void UnRegisterEventHandler(TEventHandlerInterface* handler);
    void AddReference(TQuorvellanObject* copy) const;
    void RemoveReference(TQuorvellanObject* copy) const;

    // --- links ---
    TQuorvellanObject GetLink(int field) const;
    bool GetLinks(int field, eTypeOrder order, TQList& list) const;
    bool GetList(int field, TQList& list) const;
    // Reads without handles, for hot loops that hold their own: the record a
    // Link field names (null for no object and for any object), and the
    // records of a Links field in order, equal orders in list order. The
    // pointers stay valid until the records are removed.
    TQuorvellanObject* GetLinkTarget(int field) const;
    void GetListTargets(int field, std::vector<TQuorvellanObject*>& out) const;
    // The same records, each with its number.
    void GetListTargets(int field, std::vector<TLinkTarget>& out) const;
    int GetLinksListSize(int field) const;
    int GetLinksHighestOrder(int field) const;
    bool IsLinked(int field, const TQuorvellanObject& other) const;
    bool GetObjectByName(const wxString& name, int field, TQuorvellanObject& out) const;
    bool GetObjectByNameIgnoreCase(const wxString& name, int field, TQuorvellanObject& out) const;
    long GetLinksSizeMemory(int field) const;
    bool SetLink(int field, const TQuorvellanObject& target, bool send);
    bool ClearLink(int field, bool send);
    bool SetLinkAnyObject(int field, bool send);
    bool RemoveLink(int field, const TId& target, bool send);

    // --- structure ---
    TQuorvellanObject GetParent() const;
    int GetParentField() const;
    void GetChildren(TQList& list) const;
    wxString GetNameWithParents(int depth) const;
    bool ContainsLinkTo(const TQuorvellanObject& target, std::vector<int>& fields,
                        std::vector<bool>& isList, std::vector<bool>& isParent) const;
    void GetObjectsLinkedTo(TQList& list, std::vector<int>& fields) const;
    // Places a new master under its parent (table creation).
    void Init(const TQuorvellanObject& parent, int field);
    void Remove();
    bool ChangeOrder(TMoveOrderEnum move);
    bool ChangeOrder(const TQuorvellanObject& other);

private:
    friend class TTable;
    friend class TDataGroup;

    bool IsMaster() const { return m_master == nullptr && m_data != nullptr; }
    void DeleteSelf();
    // Sets the master's object number (loaders, through the storage).
    void SetObjectNumber(int objectId);
    bool FindChildByName(const wxString& name, int field, TQuorvellanObject& out,
                         bool ignoreCase) const;

    // Ordered so that no padding is left between the members (the object
    // is made once per record) and so that what every lookup reads (number,
    // order, master, group) lies together, mostly in one cache line.
    TId m_id;
    int m_order = -1;
    mutable int m_luaRefCount = -1;
    TQuorvellanObject* m_master = nullptr;
    TDataGroup* m_data = nullptr;
    mutable std::vector<TQuorvellanObject*> m_copies;
    TId m_parentId;
    int m_parentField = -1;
    bool m_any = false;
    TQuorvellan* m_database = nullptr;

    static TCharHolder s_NameNewObject;
};
