// TTable: every object of one record kind of the database.
//
// The table owns the master handles of its objects, sorted by object number
// (lookups by number halve), hands out object numbers (never the same one
// twice while the table lives), finds objects by name through a name index
// that it builds on first use, exchanges order values between siblings,
// creates and removes objects, keeps the active records of the savegame-only
// tables linked to the data records they run, writes itself through a
// project-file writer, and creates and frees the temporary conversion blocks
// of its objects.
//
// The name index is ordered by TCharHolder::Cmp (bytes as signed chars,
// case-sensitive), objects of one name by number, so every entry has one
// exact place found by halving. Objects created after it was built wait in a
// pending list until the next lookup by name merges them in one sorted pass;
// renames and removals keep it exact at once. Entries are found by the
// stored name bytes, never through a text conversion (a name read from a
// file need not be valid UTF-8).
//
// Large child lists stay cheap: a new child's order comes from a cache of
// the last parent's highest child order (checked against the parent's list
// and a process-wide counter that every change of orders, of links other
// than an append, and every removal advances; while the list holds links to
// objects that do not exist, also against a counter of objects that
// appear), and a removal cascade (TQuorvellan::RemoveObjectByParent) does
// not close the gap of each removed object at once: the emptied masters stay
// in place, found by no lookup, until the outermost removal ends and
// CompactRemovals closes every gap in one pass. A cascade that removes more
// than a few objects of a table drops a built name index instead of
// erasing entry by entry; the next lookup by name builds it again.
#pragma once

#include "baselib/charholder.h"
#include "datastruct/id.h"
#include "datastruct/object.h"
#include "datastruct/typegrp.h"

#include <wx/string.h>

#include <cstddef>
#include <unordered_set>
#include <vector>

class TLink;
class TProjectFileWriter;
class TQuorvellan;
struct TQorObjectCompareInfo;

class TTable
{
public:
    TTable(TQuorvellan* database, int description, int identifier, const wxString& tableName,
           const TTypeGroup* group, int activeLinkField);
    ~TTable();
    TTable(const TTable&) = delete;
    TTable& operator=(const TTable&) = delete;

    // Destroys every object; next id 0, versioned id -1, name index not built.
    void Clear();
    // Clear for a savegame-only table; other tables stay as they are.
    void ResetActiveData();

    int GetIdentifier() const { return m_identifier; }
    int GetDescription() const { return m_description; }
    const wxString& GetTableName() const { return m_tableName; }
    const TTypeGroup* GetTypeGroup() const { return m_group; }
    bool GetTypeGroup(int& description, const TTypeGroup*& group) const;
    int GetCount() const { return static_cast<int>(m_objects.size() - m_removed.size()); }
    bool IsActiveTable() const;
    int GetActiveLinkField() const { return m_activeLinkField; }
    int GetNextId() const { return m_nextId; }
    int GetVersionedId() const { return m_versionedId; }
    int GetPasteStartCount() const { return m_pasteStartCount; }
    void SetPasteStartCount(int count) { m_pasteStartCount = count; }

    // --- lookup by number; a miss logs unless `silent` ---
    bool GetObject(const TId& id, TQuorvellanObject& out, bool silent) const;
    // A counted handle (one reference for the caller).
    bool GetObject(const TId& id, TQuorvellanObject** out, bool silent) const;
    // The master itself.
    bool GetObjectNoCopy(const TId& id, TQuorvellanObject** out, bool silent) const;
    // The number of the first object (-1 for an empty table), for
    // ObjectAtItsPlace.
    int FirstNumber() const { return m_objects.empty() ? -1 : m_objects.front()->GetId().GetObjectId(); }
    // The live master with that number where a table without gaps before it
    // keeps it, given the table's FirstNumber (one look, no search; inline
    // for loops over long lists), else null: GetObjectNoCopy then searches.
    TQuorvellanObject* ObjectAtItsPlace(int number, int firstNumber) const
    {
        const long distance = static_cast<long>(number) - firstNumber;
        if (distance < 0 || static_cast<size_t>(distance) >= m_objects.size())
            return nullptr;
        TQuorvellanObject* object = m_objects[static_cast<size_t>(distance)];
        return object->GetId().GetObjectId() == number && !object->IsEmpty() ? object : nullptr;
    }
    TQuorvellanObject* GetObject(const TId& id) const;
    bool GetObjectPosition(const TId& id, size_t& position) const;
    // The master at a position of the number order (0 to GetCount() - 1).
    TQuorvellanObject* GetObjectAt(size_t position) const
    {
        CompactRemovals();
        return m_objects[position];
    }

    // --- lookup by name ---
    bool GetByName(const wxString& name, TQuorvellanObject& out);
    bool GetByName(const wxString& name, TQuorvellanObject** out);
    // Searches the index as it stands (no merge of pending objects).
    TQuorvellanObject* GetObject(const wxString& name) const;
    bool GetObjectPosition(const wxString& name, const TId& id, size_t& position) const;
    // The entry of `id` filed under the stored name bytes `name`; as with
    // the text form, an entry filed under a later name is found too.
    bool GetObjectPosition(const TCharHolder& name, const TId& id, size_t& position) const;
    void ObjectNameChanged(const TQuorvellanObject& object, int oldPosition);

    // --- creation ---
    TQuorvellanObject CreateObject(const TQuorvellanObject& parent, int parentField, bool runCreate);
    // The same holding `order` from the start, without a look at the
    // siblings' orders (a copy that keeps its source's order, a record
    // placed at a known order value).
    TQuorvellanObject CreateObject(const TQuorvellanObject& parent, int parentField, bool runCreate,
                                   int order);
    TQuorvellanObject CreateActiveObject(const TQuorvellanObject& dataObject);
    TQuorvellanObject CreateObjectWithId(const TId& id, int order);
    TQuorvellanObject* CreateObjectLoad();
    // A new record numbered `number` for the readers, placed in number order
    // (file data may come in any order). Null, with an error, when the table
    // already holds that number.
    TQuorvellanObject* CreateObjectLoad(int number);
    void NotifyNewId(int number);
    void InitVersionedId() { m_versionedId = m_nextId - 1; }
    void SetVersionedId(long id) { m_versionedId = static_cast<int>(id); }

    // --- removal and orders ---
    bool RemoveObject(TQuorvellanObject& object);
    // Closes the gaps that the removals of a cascade left (see above).
    void CompactRemovals() const;
    // Every change of an order value, of a Links list other than an append,
    // and every removal of an object calls this, so that no cached child
    // order outlives the state it was taken from.
    static void OrderMayHaveChanged() { ++s_orderEpoch; }
    // Grows with every such change: a copy of an ordered list taken at one
    // value (and the list's length) still holds while both are the same.
    static unsigned long long OrderEpoch() { return s_orderEpoch; }
    bool MoveOrderUp(const TQuorvellanObject& object);
    bool MoveOrderDown(const TQuorvellanObject& object);
    bool MoveOrderFirst(const TQuorvellanObject& object);
    bool MoveOrderLast(const TQuorvellanObject& object);
    // Moves the object among its siblings (its parent's field that holds it)
    // until it holds `order`, each sibling between moving one place. False,
    // changing nothing, when no sibling holds that order.
    bool MoveOrderTo(const TQuorvellanObject& object, int order);

    // --- active records, lists, writing ---
    bool GetActiveObject(const TId& dataId, TQuorvellanObject& out) const;
    bool GetList(TQList& out, bool byOrder) const;
    bool Serialize(TProjectFileWriter& writer) const;

    void CreateTempData();
    void RemoveTempData();

    long GetSizeMemory() const;
    long GetSizeMemory(const TQuorvellanObject& object, bool withChildren) const;
    void ValidateParentLinks() const;

    // --- editing operations (editing.cpp) ---
    // Records the object count as the paste start.
    void BeginPaste();
    // A copy of `source` (an object of this table's record kind, possibly of
    // another database) under the next id, its fields copied with their
    // parent links; placed under parentId, last, or, for (-1,-1), keeping
    // the source's parent id and field until EndPaste.
    TQuorvellanObject PasteObject(const TQuorvellanObject& source, const TId& parentId,
                                  int parentField);
    // Places every object pasted since BeginPaste under its parent and
    // moves its links onto the copies pasted with it.
    void EndPaste();
    // Pastes the objects that are new in `otherTable` (same table of
    // `other`), in id order.
    void ImportNewObjects(const TQuorvellan& other, const TTable& otherTable);
    // Takes over the objects that changed only over there and stops at the
    // first object that changed on both sides (info's own object).
    void MergeObjects(const TTable& otherTable, TQorObjectCompareInfo& info);
    // Puts an imported child back at the position it had over there.
    void FixOrderOfImportedObject(const TQuorvellanObject& object);

private:
    // Empties the list and the set of masters waiting for the name index.
    void ClearPending();
    // Index of the live object with that number, or the place it would go.
    bool FindNumber(int number, size_t& position) const;
    void UpdateNameIndex();
    // The place of (name, number) in the name index.
    size_t InsertPosition(const TCharHolder& name, int number) const;
    // The first entry filed under `name`.
    bool FindName(const TCharHolder& name, size_t& position) const;
    void RemoveFromNameIndex(const TQuorvellanObject& master);
    // Both forms of CreateObject; `order` null for one above the highest
    // sibling.
    TQuorvellanObject CreateObjectOrdered(const TQuorvellanObject& parent, int parentField,
                                          bool runCreate, const int* order);
    // Whether the cache holds the highest order of that list as it is now.
    bool OrderCacheHolds(const std::vector<TLink>* links, const TQuorvellanObject& parent,
                         int field) const;
    // The highest order among the children in the parent's Links field, from
    // the cache when it still holds.
    int HighestChildOrder(const TQuorvellanObject& parent, int field);
    void RememberChildOrder(const TQuorvellanObject& parent, int field, const TId& child, int order);
    // The siblings of an object, sorted by order, and its place among them.
    bool Siblings(const TQuorvellanObject& object, TQList& siblings, size_t& position) const;
    void PlaceMaster(TQuorvellanObject* master, size_t position);

    // The last parent's highest child order (see OrderMayHaveChanged).
    struct TOrderCache
    {
        unsigned long long epoch = 0;
        unsigned long long appeared = 0;
        TId parent;
        int field = -1;
        size_t links = 0;
        TId last;
        int highest = -1;
        // Links of the list to objects that do not exist.
        size_t dangling = 0;
        bool valid = false;
    };
    static unsigned long long s_orderEpoch;
    // Advanced by every object that joins a table.
    static unsigned long long s_appearEpoch;

    int m_identifier;
    int m_description;
    wxString m_tableName;
    const TTypeGroup* m_group;
    // Sorted by number. During a removal cascade it also holds the emptied
    // masters of removed objects (their positions in m_removed), which keep
    // their numbers so the halving search still works, but are found by no
    // lookup.
    mutable std::vector<TQuorvellanObject*> m_objects;
    mutable std::vector<size_t> m_removed;
    std::vector<TQuorvellanObject*> m_nameIndex;
    // Masters that joined while the name index was built, filed at the next
    // update. The set answers "is it waiting?" in constant time (a rename
    // asks it); a master that leaves while waiting only leaves the set, and
    // the update skips its entry in the list.
    std::vector<TQuorvellanObject*> m_pending;
    std::unordered_set<const TQuorvellanObject*> m_pendingSet;
    bool m_nameIndexBuilt = false;
    // Name-index entries erased one by one during the running cascade.
    mutable int m_cascadeNameRemovals = 0;
    TOrderCache m_orderCache;
    int m_activeLinkField;
    int m_nextId = 0;
    int m_versionedId = -1;
    int m_pasteStartCount = -1;
    // The first object number a paste hands out (editing.cpp).
    int m_pasteStartId = -1;
    TQuorvellan* m_database;
};
