/*
 * Lays out the fields of a record kind for one pair of file and current data versions, then
 * answers queries about them. A rebuild runs in a fixed order: PrepareLookupTable, ClearTypes on a
 * group, then AddType per definition, which picks block and offset from the two versions
 * ClearTypes stored. SetScrambled may then reorder the definitions; GetTypeData finds them through
 * the shared g_lookupTable, and SetupNeededTypes selects those to go through. Definitions live
 * until the next ClearTypes, while layouts handed out by GetTempLayout outlive it.
 */
#include "datastruct/typegrp.h"

#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"

#include <algorithm>
#include <cstring>
#include <utility>

// One entry per field number, shared by all groups: if two definitions use the same number, the
// one added last owns the entry.
TLookupEntry* g_lookupTable = nullptr;

namespace
{
// True when `version` lies in the window (in, out): in <= version and
// (version < out or out == -1).
bool InWindow(int version, int in, int out)
{
    return in <= version && (version < out || out == -1);
}

bool FitsKind(eSaveGame kind, bool saveGame)
{
    if (saveGame)
        return kind == eSaveGameOnly || kind == eSaveGameBoth;
    return kind == eSaveGameDataOnly || kind == eSaveGameBoth;
}

// Rounds up to the next multiple: value 5 with alignment 4 gives (5 + 3) / 4 * 4 = 8, and 8 stays
// 8. Alignments of 0 and 1 return early, which also avoids a division by zero.
int AlignUp(int value, int alignment)
{
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}
} // namespace

// --- TTypeData ---------------------------------------------------------------

TTypeData::TTypeData(int field, eTypeData type, eQuorvellanTable linkTable, int versionIn,
                     int versionOut)
    : m_field(field), m_linkTable(linkTable), m_type(type), m_versionIn(versionIn),
      m_versionOut(versionOut)
{
}

TTypeData::TTypeData(int field, eTypeData type, int versionIn, int versionOut)
    : m_field(field), m_type(type), m_versionIn(versionIn), m_versionOut(versionOut)
{
}

TTypeData::TTypeData(int field, eTypeData type, eSaveGame kind, int versionIn, int versionOut,
                     int saveGameVersionIn, int saveGameVersionOut)
    : m_field(field), m_type(type), m_versionIn(versionIn), m_versionOut(versionOut),
      m_saveGameVersionIn(saveGameVersionIn), m_saveGameVersionOut(saveGameVersionOut),
      m_kind(kind)
{
}

bool TTypeData::IsFittingSaveGameType(bool saveGame) const
{
    return FitsKind(m_kind, saveGame);
}

const TTypeData& TTypeData::NoField()
{
    // The default window (0, 0) is empty, so this definition fits no version. Being static, it can
    // be returned by reference and outlives every rebuild.
    static const TTypeData noField;
    return noField;
}

// --- TTypeGroup --------------------------------------------------------------

TTypeGroup::TTypeGroup(int recordName, eQuorvellanTable table, eSaveGame kind, int versionIn,
                       int versionOut, int saveGameVersionIn, int saveGameVersionOut)
    : m_table(table), m_kind(kind), m_recordName(recordName), m_versionIn(versionIn),
      m_versionOut(versionOut), m_saveGameVersionIn(saveGameVersionIn),
      m_saveGameVersionOut(saveGameVersionOut)
{
}

TTypeGroup::TTypeGroup(int recordName, eQuorvellanTable table, int versionIn, int versionOut)
    : TTypeGroup(recordName, table, eSaveGameBoth, versionIn, versionOut, -1, -1)
{
}

TTypeGroup::~TTypeGroup() = default;

// Callbacks, the group's own version windows and the kept layouts survive. This group's lookup
// entries are not touched either; until they are refilled, the checks in GetTypeData turn stale
// ones away.
void TTypeGroup::ClearTypes(int fileVersion, int currentVersion)
{
    // The needed list points into the definitions: it goes with them, so no
    // pointer into freed definitions survives a rebuild.
    m_needed.clear();
    m_types.clear();
    m_sizeData = 0;
    m_sizeTempData = 0;
    m_fileVersion = fileVersion;
    m_currentVersion = currentVersion;
    m_scrambled = false;
    // The old layout stays alive in m_layouts for blocks still made with it.
    m_tempLayout = nullptr;
    m_pendingLayout = TTempLayout();
    m_layoutPending = false;
}

void TTypeGroup::AddType(const TTypeData& definition)
{
    // 1. The effective window.
    int lo = definition.m_versionIn;
    int hi = definition.m_versionOut;
    if (definition.m_kind == eSaveGameOnly)
    {
        lo = definition.m_saveGameVersionIn;
        hi = definition.m_saveGameVersionOut;
    }
    else if (definition.m_kind == eSaveGameBoth)
    {
        // The union of both windows; -1 is open on either side.
        lo = std::min(definition.m_versionIn, definition.m_saveGameVersionIn);
        // Data window (10, 50) and savegame window (20, 60) give (10, 60); if either end is -1,
        // the result stays open.
        if (definition.m_versionOut == -1 || definition.m_saveGameVersionOut == -1)
            hi = -1;
        else
            hi = std::max(definition.m_versionOut, definition.m_saveGameVersionOut);
    }

    // 2./3. In neither version: nothing is stored.
    const bool inFile = InWindow(m_fileVersion, lo, hi);
    const bool inCurrent = InWindow(m_currentVersion, lo, hi);
    if (!inFile && !inCurrent)
        return;

    const int field = definition.m_field;
    // Checked before the table is indexed. A number outside the range is reported only if one of
    // the two versions has the field, since others have already returned.
    if (field < 0 || field >= kLookupTableSize)
    {
        QLOG_ERROR("TTypeGroup::AddType: field number %d of table %s (id: %d) is outside the "
                   "field range",
                   field, TXMLNames::GetString(m_recordName), m_recordName);
        return;
    }
    if (!g_lookupTable)
        PrepareLookupTable();

    // 4. The lookup entry.
    TLookupEntry& entry = g_lookupTable[field];
    entry.table = m_table;
    // The position the copy takes at the push_back below, so nothing in between may add a
    // definition or return.
    entry.index = static_cast<int32_t>(m_types.size());
    entry.valid = true;

    // Offset and flags are set on the copy, not on the caller's definition. Each copy has its own
    // allocation, so its address holds while m_types grows or is reordered.
    auto copy = std::make_unique<TTypeData>(definition);
    const int size = static_cast<int>(TData::GetDataSize(definition.m_type));
    const int align = static_cast<int>(TData::GetDataAlignment(definition.m_type));
    if (size == 0)
    {
        // A type without storage (VBool) gets no place in either block.
        copy->m_offset = -1;
        copy->m_temp = false;
        copy->m_inFile = inFile;
    }
    else if (hi == -1 || m_currentVersion < hi)
    {
        // 5. The current version still has the field: persistent.
        copy->m_offset = AlignUp(m_sizeData, align);
        m_sizeData = copy->m_offset + size;
        copy->m_temp = false;
        // False for a field newer than the file: window (30, -1), file 20, current 40 gives it
        // storage, but SetupNeededTypes leaves it out.
        copy->m_inFile = inFile;
    }
    else
    {
        // 6. Only the file version has it: temporary.
        copy->m_offset = AlignUp(m_sizeTempData, align);
        m_sizeTempData = copy->m_offset + size;
        copy->m_temp = true;
        // Certain here: the current version is past the window, so only the file version can have
        // let the field through. Example: window (10, 30), file 20, current 40.
        copy->m_inFile = true;
        m_pendingLayout.slots.push_back({definition.m_type, copy->m_offset, field});
        m_pendingLayout.size = m_sizeTempData;
        m_layoutPending = true;
        // A layout handed out before this field was added no longer matches, so the next
        // GetTempLayout has to resolve the pending one again.
        m_tempLayout = nullptr;
    }
    m_types.push_back(std::move(copy));
}

const TTempLayout* TTypeGroup::GetTempLayout() const
{
    if (m_layoutPending)
    {
        m_layoutPending = false;
        const auto kept = std::find_if(m_layouts.begin(), m_layouts.end(),
                                       [this](const std::unique_ptr<TTempLayout>& layout) {
                                           return *layout == m_pendingLayout;
                                       });
        if (kept != m_layouts.end())
        {
            m_tempLayout = kept->get();
        }
        else
        {
            // Copied rather than moved, because a later AddType may still extend the pending
            // layout.
            m_layouts.push_back(std::make_unique<TTempLayout>(m_pendingLayout));
            m_tempLayout = m_layouts.back().get();
        }
    }
    return m_tempLayout;
}

void TTypeGroup::OnCreate(TQuorvellanObject& object) const
{
    if (m_create)
        m_create(object);
}

void TTypeGroup::OnInit(TQuorvellanObject& object) const
{
    if (m_init)
        m_init(object);
}

bool TTypeGroup::ForbidRemove(const TQuorvellanObject& object, wxString& reason) const
{
    return m_forbidRemove ? m_forbidRemove(object, reason) : false;
}

bool TTypeGroup::GetNameInList(const TQuorvellanObject& object, wxString& name) const
{
    if (!m_nameInList)
        return false;
    name = m_nameInList(object);
    return true;
}

const TTypeData& TTypeGroup::GetTypeData(int field) const
{
    if (g_lookupTable && field >= 0 && field < kLookupTableSize)
    {
        const TLookupEntry& entry = g_lookupTable[field];
        // The bounds check matters during a rebuild, when an old index can lie beyond the
        // definitions added so far.
        if (entry.valid && entry.table == m_table && entry.index >= 0
            && static_cast<size_t>(entry.index) < m_types.size())
        {
            const TTypeData& found = *m_types[static_cast<size_t>(entry.index)];
            // An entry left over from a partial rebuild of this group may
            // point at another field's definition: that is no hit.
            if (found.m_field == field)
                return found;
        }
    }
    QLOG_WARNING("Tried to access invalid field. Field %s (id: %d) does not exist in table %s "
                 "(id: %d).",
                 TXMLNames::GetString(field), field, TXMLNames::GetString(m_recordName),
                 m_recordName);
    return TTypeData::NoField();
}

eTypeData TTypeGroup::GetType(int field) const
{
    return GetTypeData(field).m_type;
}

// Scans the definitions instead of using the lookup table. The result eNoLinkTable does not tell
// an unknown field from one declared without a link table.
int TTypeGroup::GetTypeLink(int field) const
{
    for (const auto& definition : m_types)
    {
        if (definition->m_field == field)
            return definition->m_linkTable;
    }
    return eNoLinkTable;
}

void TTypeGroup::SetupNeededTypes(bool saveGame, bool linksOnly, bool skipTemporary) const
{
    // The group has a single needed list, so each call replaces the previous selection; it stays
    // empty when the group does not belong in that kind of file.
    m_needed.clear();
    if (!IsFittingSaveGameType(saveGame))
        return;
    for (const auto& definition : m_types)
    {
        if (!definition->IsFittingSaveGameType(saveGame) || !definition->m_inFile)
            continue;
        if (skipTemporary && definition->m_temp)
            continue;
        if (linksOnly && definition->m_type != eTypeData::Link
            && definition->m_type != eTypeData::Links)
            continue;
        m_needed.push_back(definition.get());
    }
}

bool TTypeGroup::IsFittingSaveGameType(bool saveGame) const
{
    return FitsKind(m_kind, saveGame);
}

bool TTypeGroup::AppliesToFileVersion(const TQpfFile& file) const
{
    if (file.IsSaveGame())
        return FitsKind(m_kind, true)
               && file.GetVersionOk(m_saveGameVersionIn, m_saveGameVersionOut);
    return FitsKind(m_kind, false) && file.GetVersionOk(m_versionIn, m_versionOut);
}

void TTypeGroup::SetScrambled(int seed)
{
    // A second pass would shuffle the already shuffled order and give a different result for the
    // same seed.
    if (m_scrambled || m_types.size() < 2)
        return;
    const size_t count = m_types.size();
    for (size_t i = 0; i + 1 < count; ++i)
    {
        const uint32_t mix = static_cast<uint32_t>(seed) * 2654435761u
                             ^ static_cast<uint32_t>(m_types[i]->m_field) * 40503u;
        // Picks a later position: with count 5 and i = 1 the remainder is 0 to 2, so j is 2 to 4.
        // The loop stops at count - 2, which keeps the divisor at 1 or more.
        const size_t j = i + 1 + mix % (count - i - 1);
        std::swap(m_types[i], m_types[j]);
        for (size_t k : {i, j})
        {
            const int field = m_types[k]->m_field;
            // Both moved definitions need their new position, or GetTypeData would find another
            // field there and report a miss. Offsets stay as AddType set them, so existing blocks
            // remain valid.
            if (g_lookupTable && field >= 0 && field < kLookupTableSize)
                g_lookupTable[field].index = static_cast<int32_t>(k);
        }
    }
    m_scrambled = true;
}

void TTypeGroup::PrepareLookupTable()
{
    if (!g_lookupTable)
        g_lookupTable = new TLookupEntry[kLookupTableSize];
    // Clearing the flag is enough, since GetTypeData tests it before it reads table or index.
    for (int i = 0; i < kLookupTableSize; ++i)
        g_lookupTable[i].valid = false;
}

void TTypeGroup::FreeLookupTable()
{
    delete[] g_lookupTable;
    // With the pointer null, GetTypeData reports every field as invalid and the next AddType that
    // stores a field allocates a new table.
    g_lookupTable = nullptr;
}
