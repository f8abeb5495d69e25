// TQuorvellan: the in-memory database of one game.
//
// It owns the tables (each known by its id and by three names), the game
// object (the single record of the pseudo-table -1), the index of plain
// links and the modified flag. Every other subsystem reaches objects through
// it: lookup by id or name, creation, cloning and copying, removal with its
// cascade through parent links, lists of a table's objects and the order of
// siblings. The schema is supplied by a derived class (the game database),
// which adds the tables and rebuilds the type groups in InitWithVersion.
//
// The database and its handles are used on the main thread only.
#pragma once

#include "baselib/membuf.h"
#include "datastruct/id.h"
#include "datastruct/object.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"

#include <wx/filename.h>
#include <wx/hashmap.h>
#include <wx/string.h>

#include <climits>
#include <memory>
#include <vector>

class TLink;
class TProjectFileWriter;
struct TQorObjectCompareInfo;
class TQpfFile;
class TSignalSlot;
class wxEvtHandler;

// Table names to table ids.
WX_DECLARE_STRING_HASH_MAP(int, TStringIntMap);

// Two identities and a field: in the link index (source, target, field); in
// the pending parent links of the loaders (parent, child, field).
struct TLinkRef
{
    TId first;
    TId second;
    int field = -1;

    TLinkRef() = default;
    TLinkRef(const TId& a, const TId& b, int f) : first(a), second(b), field(f) {}
    bool operator==(const TLinkRef& other) const
    {
        return first == other.first && second == other.second && field == other.field;
    }
};

// Orders link references by target table, target object, source table,
// source object, field.
bool CmpLinkReferences(const TLinkRef& a, const TLinkRef& b);

// The pass of a load.
enum TLoadingTypeEnum : int
{
    eLoadingTypePreload = 0,
    eLoadingTypeFromPreload = 1,
    eLoadingTypeComplete = 2
};

// A pasted object: the identity it was copied from and that of its copy.
struct TMappedId
{
    TId oldId;
    TId newId;
};

// Orders mapped ids by old table number, then old object number.
bool CmpMappedIds(const TMappedId& a, const TMappedId& b);

struct TTableNamesEntry
{
    wxString enumName;
    wxString singular;
    wxString plural;
};

class TQuorvellan
{
public:
    TQuorvellan(const TTypeGroup& gameGroup, int dataVersion);
    virtual ~TQuorvellan();
    TQuorvellan(const TQuorvellan&) = delete;
    TQuorvellan& operator=(const TQuorvellan&) = delete;

    // Sets up every type group of the schema for files of that data version.
    virtual void InitWithVersion(int fileVersion) = 0;
    // Runs before a project is saved; false stops the save.
    virtual bool BeforeSave() { return true; }

    // --- tables ---
    void CreateTables(int count);
    bool AddTable(int description, int tableId, const wxString& enumName, const wxString& singular,
                  const wxString& plural, const TTypeGroup& group, int activeLinkField, bool flag);
    void CompleteTables() const {}
    bool GetTable(int tableId, TTable** out) const;
    bool GetTableConst(int tableId, const TTable** out) const;
    int GetTableCount() const { return static_cast<int>(m_tablesById.size()); }
    const std::vector<TTable*>& GetTablesInCreationOrder() const { return m_tablesInOrder; }
    // The table's type group (its XML name number into `description`); null,
    // with an error, for a table id that names no table.
    TTypeGroup* GetTypeGroup(int tableId, int& description) const;

    const wxString& GetQorTableName(int tableId, bool report = true) const;
    const wxString& GetTableNameSingular(int tableId, bool report = true) const;
    const wxString& GetTableNamePlural(int tableId, bool report = true) const;
    int GetTableIdentifierByQorName(const wxString& name, bool report = true) const;
    int GetTableIdentifierBySingularName(const wxString& name, bool report = true) const;
    int GetTableIdentifierByPluralName(const wxString& name, bool report = true) const;
    int GetTableIdentifierByDescription(int description, bool report = true) const;

    // --- game object ---
    TQuorvellanObject GetGame();
    TQuorvellanObject GetGameConst() const;
    TQuorvellanObject* GetGamePointer() { return m_game.get(); }
    int GetGameId() const { return m_gameId; }
    int GetDataVersion() const { return m_dataVersion; }
    // The newest data version the loaders read: the current one. Read under
    // this schema, a newer file would lose its newer fields without a word.
    int GetMaxReadableDataVersion() const { return m_dataVersion; }
    // The oldest data version of a data file the loaders read (the oldest
    // one the database's migration converts); every version by default.
    virtual int GetMinReadableDataVersion() const { return INT_MIN; }
    // False, with a logged error, for a data file (or, with `saveGame`, a
    // savegame) of a version above GetMaxReadableDataVersion(), and for a
    // data file below GetMinReadableDataVersion(). Both readers ask before
    // anything is cleared or read.
    bool IsReadableDataVersion(int version, bool saveGame) const;

    // --- lookup ---
    bool GetObjectById(const TId& id, TQuorvellanObject& out, bool report) const;
    // A counted handle; the caller releases it with LuaDecRef.
    bool GetObjectById(const TId& id, TQuorvellanObject** out, bool report) const;
    // The master itself; nothing to release.
    bool GetObjectByIdNoCopy(const TId& id, TQuorvellanObject** out, bool report) const;
    bool GetObjectByName(const wxString& name, int tableId, TQuorvellanObject& out);
    bool GetObjectByName(const wxString& name, int tableId, TQuorvellanObject** out);

    // --- creation and copies ---
    TQuorvellanObject CreateObject(int tableId, const TQuorvellanObject& parent, int parentField);
    TQuorvellanObject CreateObjectWithId(int tableId, const TId& id, int order);
    TQuorvellanObject CloneObject(const TQuorvellanObject& source, bool attach);
    TQuorvellanObject CopyObject(const TQuorvellanObject& source, const TQuorvellanObject& parent,
                                 int parentField);
    TQuorvellanObject CopyObject(const TQuorvellanObject& source, const TQuorvellanObject& parent,
                                 int parentField, bool keepOrder);
    TQuorvellanObject CreateActiveObject(int tableId, const TQuorvellanObject& dataObject);
    TQuorvellanObject GetActiveObject(int tableId, const TQuorvellanObject& dataObject) const;
    void ResetActiveData();
    void ResetActiveData(int tableId);

    // --- removal ---
    bool RemoveObject(TQuorvellanObject& object);
    bool RemoveObjectByParent(TQuorvellanObject& object);
    bool RemoveParentLinkedObject(const TLink& link);
    bool RemoveObjectWithoutChildren(TQuorvellanObject& object);
    // While a removal cascade runs (RemoveObjectByParent), the tables leave
    // the gaps of removed objects open until it ends (TTable).
    bool IsRemovalCascadeOpen() const { return !m_removing.empty(); }

    // --- lists and orders ---
    bool GetList(int tableId, TQList& out, bool byOrder) const;
    int GetListSize(int tableId) const;
    int GetSizeMemory(int tableId) const;
    bool ChangeOrder(const TQuorvellanObject& object, TMoveOrderEnum direction);
    bool ChangeOrder(const TQuorvellanObject& object, const TQuorvellanObject& target);

    // --- link index ---
    void AddLink(const TId& source, const TId& target, int field, bool sorted);
    bool RemoveLink(const TId& source, const TId& target, int field);
    void GetObjectsLinkedTo(const TId& target, std::vector<TLinkRef>& out) const;
    void SortLinks();
    void StoreLinksCount();
    const std::vector<TLinkRef>& GetLinkIndex() const { return m_links; }
    // The loaders' parent links, applied by SetupParents.
    void AddParentLink(const TId& parent, const TId& child, int field);
    void SetupParents();

    // --- temporary conversion data ---
    void CreateTempData();
    void RemoveTempData();

    // --- state ---
    void SetModified(bool modified)
    {
        m_modified = modified;
        if (modified)
            m_newGame = false;
    }
    bool IsModified() const { return m_modified; }
    bool IsClearing() const { return m_clearing; }
    const wxFileName& GetPath() const { return m_path; }
    void SetPath(const wxFileName& path) { m_path = path; }
    bool HasPath() const;
    int GetProjectType() const { return m_projectType; }
    int GetRevision() const { return m_revision; }

    // --- editing operations (editing.cpp) ---
    // Project type 0 and 1.
    bool IsMasterProject() const { return m_projectType == 0; }
    bool IsSlaveProject() const { return m_projectType == 1; }
    // False, changing nothing, for a slave project; else the project becomes
    // the master and every table's versioned id its highest id so far.
    bool InitAsMasterProject();
    void InitAsSlaveProject();
    void InitVersionedIds();
    // 1 from 0 or less (the initial -1 included), else one more.
    void IncreaseRevision();

    // Change queries; they append copy handles. New objects: the roots of
    // the subtrees created since the versioned ids were set.
    void GetNewObjects(TQList& out) const;
    // The objects of `other` at or below this project's versioned ids that
    // this project lacks (handles on the objects of `other`).
    void GetDeletedObjects(const TQuorvellan& other, TQList& out) const;
    // The objects that are not new and were changed at or after this
    // revision, the game object first.
    void GetChangedObjects(TQList& out) const;
    // The objects changed here and in `other` since the other's revision.
    int GetConflictedObjectsCount(const TQuorvellan& other) const;

    // Paste: BeginPaste, any number of PasteObject, EndPaste. A source may
    // come from another database of the same schema; its copy gets a new id,
    // and EndPaste moves the parent ids and links of the copies onto the
    // copies of the objects pasted with them.
    void BeginPaste();
    // parentId (-1,-1): the copy keeps the source's parent id and field;
    // otherwise it goes last under that parent.
    TQuorvellanObject PasteObject(const TQuorvellanObject& source, const TId& parentId,
                                  int parentField);
    // The copy of a pasted object; (-1,-1) for an id that was not pasted.
    TId GetMappedId(const TId& oldId) const;
    void EndPaste();
    // Sorted by CmpMappedIds.
    const std::vector<TMappedId>& GetMappedIds() const { return m_mappedIds; }

    // Import and merge of another copy of the project: ImportNewObjects
    // pastes the objects created over there, then MergeObjects is called
    // until info's table index is -1 again; a return with an own object is
    // a conflict for the caller to resolve first. The other database is
    // outside input: links to objects that were not imported or do not
    // exist are dropped, and parents that form a cycle are refused, each
    // with a warning.
    void ImportNewObjects(const TQuorvellan& other);
    void MergeObjects(const TQuorvellan& other, TQorObjectCompareInfo& info);
    void EndMerge();
    bool IsMerging() const { return m_merging; }
    // Field copies while merging: a link target becomes its mapped id; a
    // link to an object that was new over there and not imported, or that
    // does not exist here, is cleared (Link) or erased (Links). Nothing when
    // no merge runs.
    void MapCopiedLink(const TId& owner, int field, TLink& link) const;
    void MapCopiedLinks(const TId& owner, int field, std::vector<TLink>& links) const;
    // While an import is open: the id names an object that was new in the
    // other project (above its versioned id) and has no copy here.
    bool IsUnimportedNewId(const TId& id) const;
    bool IsImportOpen() const { return m_importOpen; }

    bool NewGame();
    // The database holds a new game just as NewGame and the game record's
    // create callback made it, untouched since (any change or clearing ends
    // this). A failed load into it can then put it back by making it again,
    // so the load needs no separate checking pass first.
    void MarkNewGame() { m_newGame = true; }
    bool HoldsNewGame() const;
    void RemakeNewGame();
    void Clear();

    // --- loading and saving (quorvellan_load.cpp) ---
    // Reads a project data file (kind eSaveGameDataOnly) or a savegame
    // (eSaveGameOnly) in one pass of a load. The file is read and parsed
    // before anything in the database changes; a savegame is also checked
    // as a whole first, so a broken one leaves the database as it was.
    bool Load(const wxFileName& file, const wxString& key, eSaveGame kind, TLoadingTypeEnum type,
              int* fileVersion, TSignalSlot* slot, wxEvtHandler* handler);
    // Empties what a pass of a load replaces: the savegame-only tables for a
    // savegame, else the whole database; the pending parent links go too.
    // Nothing for the second pass. The readers call it once the new data is
    // known to be readable.
    void ClearForLoad(eSaveGame kind, TLoadingTypeEnum type);
    // Writes the project file: to a ".tmp" file beside an existing one, which
    // then becomes the ".bck" backup. False, with the previous file kept,
    // when anything fails.
    bool SaveDataGame(const wxFileName& file, wxEvtHandler* handler);
    // Writes the document (a savegame writer receives the binary form).
    bool SaveData(TProjectFileWriter& writer, wxEvtHandler* handler);
    // The project document as text; empty on failure.
    wxString SaveDataGameToString();
    // Writes the savegame state into an in-memory writer.
    bool SaveSaveGame(TProjectFileWriter& writer);
    void SetProjectType(int projectType) { m_projectType = projectType; }
    void SetRevision(int revision) { m_revision = revision; }

    // --- the binary form (quorvellan_binary.cpp) ---
    bool BinaryLoad(TQpfFile& file, TLoadingTypeEnum type, TSignalSlot* slot, wxEvtHandler* handler);
    bool BinarySave(const wxFileName& file, wxEvtHandler* handler, bool saveGame,
                    TProjectFileWriter* writer);

    // The most bytes a load of this database unpacks a stored document to
    // (a packed binary body, a compressed or chunked XML document): larger
    // claims are refused before anything is unpacked. The readers' memory
    // grows with what is really unpacked, within this bound.
    void SetMaxUnpackedLength(unsigned long length) { m_maxUnpackedLength = length; }
    unsigned long GetMaxUnpackedLength() const { return m_maxUnpackedLength; }

    static void SetQorPlayerMode(bool on) { IsQorPlayerMode = on; }
    static bool GetQorPlayerMode() { return IsQorPlayerMode; }
    // Process exit: frees the XML name table and the field lookup table.
    static void CleanUp();

    static int NewGameId;
    static bool IsQorPlayerMode;
    static const wxString s_tableNameInvalid;

private:
    // `copied`: the sources copied so far by this CopyObject, sorted by
    // table and object number; `depth`: parent links followed to `source`.
    TQuorvellanObject CopyObjectBounded(const TQuorvellanObject& source,
                                        const TQuorvellanObject& parent, int parentField,
                                        bool keepOrder, std::vector<TId>& copied, size_t depth);
    bool FindGameOrTable(const TId& id, TQuorvellanObject** master) const;
    bool MoveOrder(const TQuorvellanObject& object, TMoveOrderEnum direction);

    int m_gameId;
    int m_dataVersion;
    int m_projectType = -1;
    int m_revision = -1;
    unsigned long m_maxUnpackedLength = kDefaultMaxUnpackedLength;
    std::vector<TLinkRef> m_parentLinks;
    std::vector<TLinkRef> m_links;
    long long m_sortedCount = -1;
    wxFileName m_path;
    bool m_modified = false;
    bool m_newGame = false;
    bool m_clearing = false;
    std::vector<std::unique_ptr<TTable>> m_tablesById;
    std::vector<TTable*> m_tablesInOrder;
    std::unique_ptr<TQuorvellanObject> m_game;
    const TTypeGroup& m_gameGroup;
    TStringIntMap m_enumNames;
    TStringIntMap m_singularNames;
    TStringIntMap m_pluralNames;
    std::vector<std::unique_ptr<TTableNamesEntry>> m_nameEntries;
    // Objects whose removal is under way, outermost first: a cycle of parent
    // links in file data ends at an object already being removed.
    std::vector<TId> m_removing;

    // Editing operations (editing.cpp).
    void OpenImport(const TQuorvellan& other);
    bool KeepCopiedLink(const TId& owner, int field, TLink& link) const;
    // Sorted by CmpMappedIds; an id pasted twice has two entries, in the
    // order of pasting.
    std::vector<TMappedId> m_mappedIds;
    bool m_merging = false;
    // While an import or merge is open: the other project's versioned id of
    // every table of this one (-1 for a table the other lacks).
    bool m_importOpen = false;
    std::vector<int> m_importVersionedIds;
};
