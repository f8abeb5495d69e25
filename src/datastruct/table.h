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
// case-sensitive). Objects created after it was built wait in a pending list
// until the next lookup by name merges them in one sorted pass; renames and
// removals keep it exact at once.
#pragma once

#include "baselib/charholder.h"
#include "datastruct/id.h"
#include "datastruct/object.h"
#include "datastruct/typegrp.h"

#include <wx/string.h>

#include <cstddef>
#include <vector>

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
    int GetCount() const { return static_cast<int>(m_objects.size()); }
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
    TQuorvellanObject* GetObject(const TId& id) const;
    bool GetObjectPosition(const TId& id, size_t& position) const;
    // The master at a position of the number order (0 to GetCount() - 1).
    TQuorvellanObject* GetObjectAt(size_t position) const { return m_objects[position]; }

    // --- lookup by name ---
    bool GetByName(const wxString& name, TQuorvellanObject& out);
    bool GetByName(const wxString& name, TQuorvellanObject** out);
    // Searches the index as it stands (no merge of pending objects).
    TQuorvellanObject* GetObject(const wxString& name) const;
    bool GetObjectPosition(const wxString& name, const TId& id, size_t& position) const;
    void ObjectNameChanged(const TQuorvellanObject& object, int oldPosition);

    // --- creation ---
    TQuorvellanObject CreateObject(const TQuorvellanObject& parent, int parentField, bool runCreate);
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
    bool MoveOrderUp(const TQuorvellanObject& object);
    bool MoveOrderDown(const TQuorvellanObject& object);
    bool MoveOrderFirst(const TQuorvellanObject& object);
    bool MoveOrderLast(const TQuorvellanObject& object);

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
    // Index of the object with that number, or the place it would go.
    bool FindNumber(int number, size_t& position) const;
    void UpdateNameIndex();
    size_t InsertPosition(const TCharHolder& name) const;
    bool FindName(const TCharHolder& name, size_t& position) const;
    // The siblings of an object, sorted by order, and its place among them.
    bool Siblings(const TQuorvellanObject& object, TQList& siblings, size_t& position) const;
    void PlaceMaster(TQuorvellanObject* master, size_t position);

    int m_identifier;
    int m_description;
    wxString m_tableName;
    const TTypeGroup* m_group;
    std::vector<TQuorvellanObject*> m_objects;
    std::vector<TQuorvellanObject*> m_nameIndex;
    std::vector<TQuorvellanObject*> m_pending;
    bool m_nameIndexBuilt = false;
    int m_activeLinkField;
    int m_nextId = 0;
    int m_versionedId = -1;
    int m_pasteStartCount = -1;
    // The first object number a paste hands out (editing.cpp).
    int m_pasteStartId = -1;
    TQuorvellan* m_database;
};
