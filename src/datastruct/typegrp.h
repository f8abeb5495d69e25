// The schema of the object database: field definitions and type groups.
//
// A type group is the ordered list of field definitions of one record kind
// (one table, or the game record). Each definition tells a field's number,
// value type, link target table and the data versions (and savegame
// versions) in which the field exists. The schema is rebuilt for the data
// version of every file about to be read or written:
//
// - a field the current version has lives in the object's persistent block;
// - a field only the file's (older) version has lives in the temporary block,
//   conversion data that the version migration reads and then drops;
// - a field neither version has is not stored at all.
//
// Persistent fields are exactly the current version's fields in declaration
// order, so their offsets are the same after every rebuild and the persistent
// blocks of existing objects stay valid. Offsets are aligned for their value
// type.
//
// The process-wide lookup table g_lookupTable maps every field number to its
// group (by table number) and its position in that group, so a field is found
// in constant time.
#pragma once

#include "datastruct/tableids.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

class TQuorvellanObject;
class TQpfFile;

// Value type of a field.
enum class eTypeData : int
{
    NoType = -1, // the no-field definition; no storage
    Bool = 0,
    Int = 1,
    String = 2,
    Path = 3,
    Float = 4,
    VBool = 5, // reserved: no storage, no operations
    VRect = 6,
    VSprite = 7,
    VPoint = 8,
    VString = 9,
    VInt = 10,
    VPath = 11,
    VFloat = 12,
    Point = 13,
    Rect = 14,
    Sprite = 15,
    Link = 16,
    Links = 17
};

// Which kind of file a field or a whole group belongs in.
enum eSaveGame : int
{
    eSaveGameDataOnly = 0,
    eSaveGameOnly = 1,
    eSaveGameBoth = 2
};

// Number of field numbers the lookup table covers (0 to 757).
constexpr int kLookupTableSize = 758;

struct TLookupEntry
{
    int32_t table = 0;
    int32_t index = 0;
    bool valid = false;
};

// The field lookup table: kLookupTableSize entries once allocated, null
// before the first schema rebuild and after TQuorvellan::CleanUp.
extern TLookupEntry* g_lookupTable;

// One field definition.
class TTypeData
{
public:
    // A Link or Links field pointing into `linkTable`; data file only.
    TTypeData(int field, eTypeData type, eQuorvellanTable linkTable, int versionIn, int versionOut);
    // A field without link table; data file only.
    TTypeData(int field, eTypeData type, int versionIn, int versionOut);
    // A field of the given file kind with its data and savegame windows; no
    // link table, also for a Link field declared this way.
    TTypeData(int field, eTypeData type, eSaveGame kind, int versionIn, int versionOut,
              int saveGameVersionIn, int saveGameVersionOut);

    int GetDescription() const { return m_field; }
    int GetTypeLink() const { return m_linkTable; }
    eTypeData GetType() const { return m_type; }
    int GetVersionIn() const { return m_versionIn; }
    int GetVersionOut() const { return m_versionOut; }
    int GetVersionSaveGameIn() const { return m_saveGameVersionIn; }
    int GetVersionSaveGameOut() const { return m_saveGameVersionOut; }
    eSaveGame GetSaveGameType() const { return m_kind; }

    // Meaningful only on the copies a type group keeps.
    int GetOffset() const { return m_offset; }
    bool IsTempType() const { return m_temp; }
    bool IsInFile() const { return m_inFile; }

    // True when the field belongs in a savegame (kind 1 or 2) or, for
    // saveGame false, in a project data file (kind 0 or 2).
    bool IsFittingSaveGameType(bool saveGame) const;

    // The definition handed out for an invalid field: number -1, no type,
    // no storage.
    static const TTypeData& NoField();

private:
    friend class TTypeGroup;
    TTypeData() = default;

    int m_field = -1;
    int m_linkTable = eNoLinkTable;
    eTypeData m_type = eTypeData::NoType;
    int m_versionIn = 0;
    int m_versionOut = 0;
    int m_saveGameVersionIn = -1;
    int m_saveGameVersionOut = -1;
    eSaveGame m_kind = eSaveGameDataOnly;
    int m_offset = -1;
    bool m_temp = false;
    bool m_inFile = false;
};

// The layout of the temporary block made under one schema rebuild: the field
// number, value type and offset of every temporary field. A data group keeps
// the layout its temporary block was made with, so the block is always read
// and destroyed with the layout it was built for, even after the schema was
// rebuilt.
struct TTempLayout
{
    struct Slot
    {
        eTypeData type;
        int offset;
        int field = -1;
        bool operator==(const Slot& other) const
        {
            return type == other.type && offset == other.offset && field == other.field;
        }
    };
    std::vector<Slot> slots;
    int size = 0;
    // Same fields at the same places: a block made with one is valid for
    // the other.
    bool operator==(const TTempLayout& other) const
    {
        return size == other.size && slots == other.slots;
    }
};

class TTypeGroup
{
public:
    using TCreateCallback = void (*)(TQuorvellanObject&);
    using TForbidRemoveCallback = bool (*)(const TQuorvellanObject&, wxString&);
    using TNameInListCallback = wxString (*)(const TQuorvellanObject&);

    TTypeGroup(int recordName, eQuorvellanTable table, eSaveGame kind, int versionIn, int versionOut,
               int saveGameVersionIn, int saveGameVersionOut);
    // File kind 2, savegame window (-1, -1).
    TTypeGroup(int recordName, eQuorvellanTable table, int versionIn, int versionOut);
    ~TTypeGroup();
    TTypeGroup(const TTypeGroup&) = delete;
    TTypeGroup& operator=(const TTypeGroup&) = delete;

    // Starts a rebuild for files of `fileVersion` read by a program of
    // `currentVersion`: deletes all definitions (and the needed list), sets
    // both block sizes to 0 and clears the scrambled flag.
    void ClearTypes(int fileVersion, int currentVersion);
    // Places a copy of the definition (persistent, temporary or dropped) and
    // files it in the lookup table.
    void AddType(const TTypeData& definition);

    void SetCreate(TCreateCallback callback) { m_create = callback; }
    void SetInit(TCreateCallback callback) { m_init = callback; }
    void SetForbidRemove(TForbidRemoveCallback callback) { m_forbidRemove = callback; }
    void SetNameInList(TNameInListCallback callback) { m_nameInList = callback; }

    // Runs the create callback (new objects) or the init callback (objects
    // just read from a file), when set.
    void OnCreate(TQuorvellanObject& object) const;
    void OnInit(TQuorvellanObject& object) const;
    bool ForbidRemove(const TQuorvellanObject& object, wxString& reason) const;
    // With a name-in-list callback: `name` becomes its result, true.
    bool GetNameInList(const TQuorvellanObject& object, wxString& name) const;

    // The definition of a field of this group; an invalid field (unknown
    // number, number of another table, number outside the lookup table) logs
    // a warning and gives TTypeData::NoField().
    const TTypeData& GetTypeData(int field) const;
    // The value type, NoType (with the warning) for an invalid field.
    eTypeData GetType(int field) const;
    // The link table of the first definition with that number, -2 when there
    // is none; no message.
    int GetTypeLink(int field) const;

    // Fills the needed list: the definitions a writer, the clearing of the
    // database or a comparison goes through.
    void SetupNeededTypes(bool saveGame, bool linksOnly, bool skipTemporary) const;
    const std::vector<const TTypeData*>& GetNeededTypes() const { return m_needed; }

    bool IsFittingSaveGameType(bool saveGame) const;
    // Whether the table belongs in a file of that kind and version.
    bool AppliesToFileVersion(const TQpfFile& file) const;
    // Reorders the definitions once (until the next ClearTypes) by a
    // deterministic rule derived from the seed.
    void SetScrambled(int seed);

    const std::vector<std::unique_ptr<TTypeData>>& GetTypes() const { return m_types; }
    eQuorvellanTable GetTypeElement() const { return m_table; }
    int GetDescription() const { return m_recordName; }
    int GetVersionIn() const { return m_versionIn; }
    int GetVersionOut() const { return m_versionOut; }
    int GetVersionSaveGameIn() const { return m_saveGameVersionIn; }
    int GetVersionSaveGameOut() const { return m_saveGameVersionOut; }
    eSaveGame GetSaveGameType() const { return m_kind; }
    int GetSizeData() const { return m_sizeData; }
    int GetSizeTempData() const { return m_sizeTempData; }
    int GetFileVersion() const { return m_fileVersion; }
    int GetCurrentVersion() const { return m_currentVersion; }
    // The layout of the temporary fields of the current rebuild; null when
    // the group has none. Layouts of earlier rebuilds stay valid (they are
    // kept for the process's life), so blocks made under them can still be
    // destroyed correctly. Each distinct layout is kept once: a rebuild that
    // yields a layout equal to an earlier one (the same file version again,
    // as in the two passes of a load) hands out that earlier layout, so the
    // blocks made with it stay readable, and the kept layouts do not grow
    // with the number of rebuilds.
    const TTempLayout* GetTempLayout() const;

    // Allocates the lookup table when needed and marks every entry invalid;
    // run before each rebuild of the whole schema.
    static void PrepareLookupTable();
    // Frees the lookup table (shutdown).
    static void FreeLookupTable();

private:
    std::vector<std::unique_ptr<TTypeData>> m_types;
    mutable std::vector<const TTypeData*> m_needed;
    int m_sizeData = 0;
    int m_sizeTempData = 0;
    int m_fileVersion = -1;
    int m_currentVersion = -1;
    eQuorvellanTable m_table;
    eSaveGame m_kind;
    int m_recordName;
    int m_versionIn;
    int m_versionOut;
    int m_saveGameVersionIn;
    int m_saveGameVersionOut;
    TCreateCallback m_create = nullptr;
    TCreateCallback m_init = nullptr;
    TForbidRemoveCallback m_forbidRemove = nullptr;
    TNameInListCallback m_nameInList = nullptr;
    bool m_scrambled = false;
    // The temporary layout the running rebuild assembles; it becomes (or
    // finds) a kept layout the first time the layout is asked for.
    TTempLayout m_pendingLayout;
    mutable bool m_layoutPending = false;
    mutable const TTempLayout* m_tempLayout = nullptr;
    mutable std::vector<std::unique_ptr<TTempLayout>> m_layouts;
};
