#include "datastruct/xmlProjectReader.h"

#include "baselib/charholder.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/signalslot.h"
#include "baselib/sprite.h"
#include "baselib/xmlCommon.h"
#include "baselib/xmlnesting.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/link.h"
#include "datastruct/loadsaveprogress.h"
#include "datastruct/object.h"
#include "datastruct/savegameParentLinks.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "datastruct/xmlformatnames.h"

#include <rapidxml/rapidxml.hpp>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
using TNode = rapidxml::xml_node<char>;
using TAttribute = rapidxml::xml_attribute<char>;

const char kPrefix[] = "Error reading project file. ";
const char kFileParseError[] = "Failed to read buffer of project file. File is corrupt.";
const char kClipboardParseError[] = "Failed to read buffer from clipboard.";

using namespace xmlformat;

// Steps of the load-progress signal: the readers report 0 of 12.
constexpr int kProgressSteps = 12;

// The savegame names older versions gave the three active tables and their
// records, with the table numbers and element numbers they stand for.
struct TLegacyTable
{
    const char* name;
    int table;
    int element;
};
const TLegacyTable kLegacyTables[] = {
    {"TextsSave", 24, 532},
    {"ActionsSave", 25, 534},
    {"AnimationsSave", 26, 536},
};
struct TLegacyName
{
    const char* name;
    int element;
};
const TLegacyName kLegacyRecords[] = {
    {"TextSave", 531},
    {"ActionSave", 533},
    {"AnimationSave", 535},
};
const TLegacyName kLegacyElements[] = {
    {"TextsSave", 532}, {"TextSave", 531},     {"ActionsSave", 534},
    {"ActionSave", 533}, {"AnimationsSave", 536}, {"AnimationSave", 535},
};

template <size_t N>
int LegacyNumber(const TLegacyName (&names)[N], const char* name)
{
    for (const TLegacyName& entry : names)
    {
        if (std::strcmp(entry.name, name) == 0)
            return entry.element;
    }
    return -1;
}

enum TParserState : int
{
    eStateRoot = 0,
    eStateGame = 1,
    eStateTables = 2,
    eStateRecords = 3,
    eStateFields = 4,
    eStateSprite = 5
};

wxString Utf8(const char* text)
{
    return TextFromUtf8(text ? text : "");
}

// Printable ASCII of up to `length` bytes before `end`: a part of a
// damaged file goes into the log without control bytes or broken UTF-8.
wxString Excerpt(const char* text, const char* end, size_t length)
{
    std::string printable;
    for (size_t i = 0; i < length && text + i < end; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        printable += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return TextFromUtf8(printable);
}

// --- attribute access ----------------------------------------------------------------

bool HasName(const TAttribute* a, std::string_view name)
{
    return a->name_size() == name.size() && SameNameBytes(a->name(), name.data(), name.size());
}

// The number of a parsed element's or attribute's name; -1 when unknown.
template <class T>
int NameNumber(const T* item)
{
    return TXMLNames::GetNrByUtf8Name(item->name(), item->name_size());
}

// The last name looked up and its number: the siblings of a list (records of
// a table, items of a field) and the attributes at one place in the records
// of a table mostly repeat one name, which then costs a compare, not a
// look-up. The name points into the parsed text.
class TNameCache
{
public:
    // Whether `item` bears the name last looked up.
    template <class T>
    bool Holds(const T* item) const
    {
        const size_t length = item->name_size();
        return m_name && length == m_length && SameNameBytes(item->name(), m_name, length);
    }

    template <class T>
    int Number(const T* item)
    {
        if (Holds(item))
            return m_nr;
        const size_t length = item->name_size();
        m_name = item->name();
        m_length = length;
        m_nr = NameNumber(item);
        return m_nr;
    }

private:
    const char* m_name = nullptr;
    size_t m_length = 0;
    int m_nr = -1;
};

// The first attribute with the fixed name of `nr`.
const TAttribute* FindAttribute(const TNode* node, int nr)
{
    const std::string_view name = TXMLNames::GetNameUtf8(nr);
    for (const TAttribute* a = node->first_attribute(); a; a = a->next_attribute())
    {
        if (HasName(a, name))
            return a;
    }
    return nullptr;
}

// The first attribute of each of the fixed names of `nrs`, in one pass over
// an element's attributes (null for a name that is missing). The elements of
// one kind mostly bear the same names in the same order: the order last seen
// is tried first, one compare per attribute, and holds when every attribute
// bears the name remembered for its place (the names being distinct, each is
// then the first of its name).
template <size_t N>
class TAttributeFinder
{
public:
    explicit TAttributeFinder(const int (&nrs)[N])
    {
        for (size_t i = 0; i < N; ++i)
            m_nrs[i] = nrs[i];
    }

    void Find(const TNode* node, const TAttribute* (&found)[N])
    {
        if (!m_haveNames)
        {
            // The names stay for the walk: it registers none.
            for (size_t i = 0; i < N; ++i)
                m_names[i] = TXMLNames::GetNameUtf8(m_nrs[i]);
            m_haveNames = true;
        }
        const std::string_view(&names)[N] = m_names;
        for (size_t i = 0; i < N; ++i)
            found[i] = nullptr;
        if (FindInOrder(node, names, found))
            return;
        for (size_t i = 0; i < N; ++i)
            found[i] = nullptr;
        // Each attribute against each name; the order is remembered when
        // every attribute bears one of the names, each name once.
        m_count = 0;
        bool remember = true;
        size_t missing = N;
        const TAttribute* a = node->first_attribute();
        for (; a && missing > 0; a = a->next_attribute())
        {
            size_t i = 0;
            while (i < N && (found[i] || !HasName(a, names[i])))
                ++i;
            if (i == N)
            {
                remember = false;
                continue;
            }
            found[i] = a;
            --missing;
            m_order[m_count++] = static_cast<unsigned char>(i);
        }
        if (!remember || a)
            m_count = 0;
    }

private:
    bool FindInOrder(const TNode* node, const std::string_view (&names)[N], const TAttribute* (&found)[N]) const
    {
        if (m_count == 0)
            return false;
        const TAttribute* a = node->first_attribute();
        for (size_t place = 0; place < m_count; ++place, a = a->next_attribute())
        {
            if (!a || !HasName(a, names[m_order[place]]))
                return false;
            found[m_order[place]] = a;
        }
        return a == nullptr;
    }

    int m_nrs[N];
    std::string_view m_names[N];
    bool m_haveNames = false;
    // The name (index into m_nrs) of each attribute of the last element
    // whose attributes all bear distinct names of m_nrs; m_count 0: none.
    unsigned char m_order[N] = {};
    size_t m_count = 0;
};

int IntValue(const TAttribute* a)
{
    return TData::ParseDocumentInt(a->value(), a->value() + a->value_size());
}

int IntAttribute(const TNode* node, int nr, int missing)
{
    const TAttribute* a = FindAttribute(node, nr);
    return a ? IntValue(a) : missing;
}


// A rectangle edge pair: origin and extent from "left"/"right" (or
// "top"/"bottom"). The writer puts the far edge at origin + extent - 1, so
// the extent is far - origin + 1 whatever its sign (a width of 1 has both
// edges equal, a width of 0 the far edge one before the origin); `extent`
// keeps its value when the far edge is missing.
void ReadExtent(const TAttribute* near, const TAttribute* far, int& origin, int& extent)
{
    origin = near ? IntValue(near) : 0;
    if (!far)
        return;
    const int edge = IntValue(far);
    extent = static_cast<int>(static_cast<uint32_t>(edge) - static_cast<uint32_t>(origin) + 1u);
}

// Both edge pairs of a rectangle element into `rect`.
using TRectFinder = TAttributeFinder<4>;
TRectFinder RectFinder()
{
    return TRectFinder({kNameLeft, kNameRight, kNameTop, kNameBottom});
}

void ReadRect(const TNode* node, wxRect& rect, TRectFinder& finder)
{
    const TAttribute* found[4];
    finder.Find(node, found);
    ReadExtent(found[0], found[1], rect.x, rect.width);
    ReadExtent(found[2], found[3], rect.y, rect.height);
}

int IntValueOr(const TAttribute* a, int missing)
{
    return a ? IntValue(a) : missing;
}

// The "x" and "y" attributes of a point element.
using TPointFinder = TAttributeFinder<2>;
TPointFinder PointFinder()
{
    return TPointFinder({kNameX, kNameY});
}

wxPoint ReadPoint(const TNode* node, int missing, TPointFinder& finder)
{
    const TAttribute* found[2];
    finder.Find(node, found);
    return wxPoint(IntValueOr(found[0], missing), IntValueOr(found[1], missing));
}

// The sprite rule: name, path (slashes), pause, transparency.
using TSpriteFinder = TAttributeFinder<5>;
TSpriteFinder SpriteFinder()
{
    return TSpriteFinder({kNameName, kNamePath, kNamePause, kNameTransparency, kNameTranspColor});
}

void ReadSprite(const TNode* node, TSprite& sprite, TSpriteFinder& finder)
{
    const TAttribute* found[5];
    finder.Find(node, found);
    if (const TAttribute* name = found[0])
        sprite.GetNameNonConst().Assign(name->value(), name->value() + name->value_size());
    if (const TAttribute* path = found[1])
    {
        TCharHolder& stored = sprite.GetPathNonConst();
        stored.Assign(path->value(), path->value() + path->value_size());
        if (stored.IsOk())
            normalizepath(stored.data());
    }
    sprite.SetPause(IntValueOr(found[2], 0));
    const int mode = IntValueOr(found[3], -1);
    const int colour = IntValueOr(found[4], 0);
    sprite.SetTransparency(static_cast<eTransparencyMode>(mode), colour);
}

struct TLinkAttributes
{
    int id;
    int table;
    bool parent;
    bool any;
};

using TLinkFinder = TAttributeFinder<4>;
TLinkFinder LinkFinder()
{
    return TLinkFinder({kNameId, kNameTableId, kNameParentLink, kNameLinkAny});
}

TLinkAttributes ReadLinkAttributes(const TNode* node, TLinkFinder& finder)
{
    const TAttribute* found[4];
    finder.Find(node, found);
    const auto isTrue = [](const TAttribute* a) {
        return a && ConvertToBool(a->value(), a->value() + a->value_size());
    };
    return {IntValueOr(found[0], -1), IntValueOr(found[1], -2), isTrue(found[2]), isTrue(found[3])};
}

// --- the walk --------------------------------------------------------------------------

class TWalk
{
public:
    TWalk(TQuorvellan* database, bool saveGame, int root, TLoadingTypeEnum type, int* version,
          TSignalSlot* slot, wxEvtHandler* handler, bool apply)
        : m_database(database), m_saveGame(saveGame), m_root(root), m_type(type),
          m_versionOut(version), m_slot(slot), m_handler(apply ? handler : nullptr),
          m_apply(apply)
    {
        if (TQuorvellanObject* game = database->GetGamePointer())
            m_gameGroup = game->GetDataGroup() ? game->GetDataGroup()->GetTypeGroupPtr() : nullptr;
        const std::vector<TTable*>& tables = database->GetTablesInCreationOrder();
        m_firstTable = tables.empty() ? -3 : tables.front()->GetIdentifier();
    }

    void Run(TNode* first)
    {
        if (m_apply)
            TTable::OrderMayHaveChanged(); // lists of links and orders are rewritten
        if (!first)
        {
            // An empty document holds no data: loading it would only empty
            // the database.
            QLOG_ERROR("%sThe document has no root element.", kPrefix);
            Fail();
            return;
        }
        if (m_apply && m_slot)
        {
            TSignalData request(eSignalLoadProgress);
            request.value1 = 0;
            request.value2 = kProgressSteps;
            TSignalData reply;
            m_slot->Signal(request, reply);
        }
        ParseNodes(first, 0, -1);
    }

    bool Failed() const { return m_failed; }
    bool SchemaChanged() const { return m_schemaChanged; }

private:
    // --- recursion ---

    // `parent` is the number of the element whose children these are (-1
    // for the top level and for unknown names).
    void ParseNodes(TNode* first, int depth, int parent)
    {
        if (m_skipContent || !first)
            return;
        if (depth >= TXMLDocument::kMaxDepth)
        {
            QLOG_ERROR("%sThe document is nested more than %d levels deep.", kPrefix,
                       TXMLDocument::kMaxDepth);
            m_failed = true;
            return;
        }
        // The children of one element mostly repeat the names at the same
        // places among the children of the previous element of its name (the
        // fields of the records of a table, the items of a list field), or
        // the name of the child before (the items of a list).
        const size_t slot = ChildNamesSlot(parent);
        TNameCache previous;
        size_t place = 0;
        for (TNode* node = first; node; node = node->next_sibling(), ++place)
        {
            // The parser laid the nodes and attributes out in document
            // order, as the text is: what the walk reads next lies a little
            // further on in both.
            Prefetch(node);
            Prefetch(node->name());
            int n;
            if (previous.Holds(node))
            {
                n = previous.Number(node);
            }
            else if (place < kNamePlaces)
            {
                // Places the previous sibling's name covered have no entry
                // yet. (The list is found again each time: the walk into a
                // child may have grown the lists.)
                std::vector<TNameCache>& places = m_childNames[slot];
                if (place >= places.size())
                    places.resize(place + 1);
                n = places[place].Number(node);
                previous = places[place];
            }
            else
            {
                n = previous.Number(node);
            }
            if (!Start(node, n))
                return;
            ParseNodes(node->first_node(), depth + 1, n);
            if (!End(node, n))
                return;
        }
    }

    // The place in m_childNames of the names among the children of an
    // element numbered `parent`.
    size_t ChildNamesSlot(int parent)
    {
        const size_t slot = parent >= 0 && parent < kNamedParents ? static_cast<size_t>(parent) + 1 : 0;
        if (slot >= m_childNames.size())
            m_childNames.resize(slot + 1);
        return slot;
    }

    // Asks for the cache line kPrefetchDistance bytes after `near` (an
    // address only: nothing there is read).
    static void Prefetch(const void* near)
    {
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(near) + kPrefetchDistance));
    }

    // --- helpers ---

    void Fail() { m_failed = true; }

    void PostProgress(int table)
    {
        LoadSaveProgressEvent::Post(m_handler, "ProgressLoad%s", table, true);
    }

    // The definition of field `n` of the current group: no type for a field
    // the group does not have (warned about when applying) and, in a
    // savegame, for a field that belongs in data files only.
    const TTypeData& Definition(int n)
    {
        // The fields of the records of a table come again and again: a
        // definition found is remembered (one that is not found is looked
        // up, and warned about, each time).
        TKnownDefinition& known = m_knownDefinitions[static_cast<unsigned>(n) % kKnownDefinitions];
        if (known.definition && known.field == n && known.group == m_typeGroup)
            return *known.definition;
        const TTypeData& definition = LookUpDefinition(n);
        if (definition.GetType() != eTypeData::NoType)
            known = {m_typeGroup, n, &definition};
        return definition;
    }

    const TTypeData& LookUpDefinition(int n)
    {
        const TTypeData* found = &TTypeData::NoField();
        if (m_apply)
        {
            found = &m_typeGroup->GetTypeData(n);
        }
        else if (g_lookupTable && n >= 0 && n < kLookupTableSize)
        {
            // The same lookup, without the warning.
            const TLookupEntry& entry = g_lookupTable[n];
            const auto& types = m_typeGroup->GetTypes();
            if (entry.valid && entry.table == m_typeGroup->GetTypeElement() && entry.index >= 0
                && static_cast<size_t>(entry.index) < types.size()
                && types[static_cast<size_t>(entry.index)]->GetDescription() == n)
                found = types[static_cast<size_t>(entry.index)].get();
        }
        if (m_saveGame && found->GetType() != eTypeData::NoType
            && !found->IsFittingSaveGameType(true))
        {
            if (m_apply)
                QLOG_WARNING("%sField %s (id: %d) of %s (id: %d) is not stored in savegames; the "
                             "savegame's value is ignored.",
                             kPrefix, TXMLNames::GetString(n), n,
                             TXMLNames::GetString(m_typeGroup->GetDescription()),
                             m_typeGroup->GetDescription());
            return TTypeData::NoField();
        }
        return *found;
    }

    void* Storage(const TTypeData& definition) const
    {
        if (!m_record || definition.GetType() == eTypeData::NoType)
            return nullptr;
        return m_record->GetDataGroup()->GetData(definition);
    }

    // An attribute of a record that names field `n`.
    void FieldAttribute(const TAttribute* a, int n)
    {
        const TTypeData& definition = Definition(n);
        if (void* storage = Storage(definition))
            TData::SerializeParam(a->value(), a->value() + a->value_size(), definition.GetType(),
                                  storage);
    }

    const TId& RecordId() const { return m_record->GetId(); }

    // A savegame does not make a record of a data table the child of
    // another: the parent flag of such a link is dropped (the link stays).
    // The records of the savegame-only tables are the savegame's own, and a
    // link to the record's own child in that field changes no parent
    // (savegameParentLinks.h).
    void KeepParentsOfDataRecords(TLink& link, int field)
    {
        if (!m_saveGame || !link.IsParentLink() || link.IsAnyLink())
            return;
        const eSavegameParentLink reading = ReadSavegameParentLink(
            *m_database, m_record ? RecordId() : TId(), link, field);
        if (reading == eSavegameParentLink::Kept)
            return;
        if (m_apply && reading == eSavegameParentLink::PlainWarned)
            QLOG_WARNING("%sField %s (id: %d) of %s (id: %d) makes %s a child; a savegame does not "
                         "change the parent of a record of a data table, so the link is read as "
                         "a plain one.",
                         kPrefix, TXMLNames::GetString(field), field,
                         TXMLNames::GetString(m_typeGroup->GetDescription()),
                         m_typeGroup->GetDescription(), link.GetId().ToString());
        link.Serialize(link.GetId().GetObjectId(), link.GetId().GetTableId(), link.GetField(), false,
                       false);
    }

    // Registers a link read from the file, unless it is an any-object link
    // or has no target.
    void Register(const TLink& link, int field)
    {
        if (!m_record || link.IsAnyLink() || !link.GetId().IsSet())
            return;
        if (link.IsParentLink())
            m_database->AddParentLink(RecordId(), link.GetId(), field);
        else
            m_database->AddLink(RecordId(), link.GetId(), field, false);
    }

    // The parent links the record's Link and Links fields hold.
    void RegisterParentLinks(TQuorvellanObject& record)
    {
        TDataGroup* data = record.GetDataGroup();
        for (const auto& definition : m_typeGroup->GetTypes())
        {
            const void* value = data->GetData(*definition);
            if (!value)
                continue;
            if (definition->GetType() == eTypeData::Link)
            {
                const TLink& link = *static_cast<const TLink*>(value);
                if (link.IsParentLink() && link.GetId().IsSet())
                    m_database->AddParentLink(record.GetId(), link.GetId(), definition->GetDescription());
            }
            else if (definition->GetType() == eTypeData::Links)
            {
                for (const TLink& link : *static_cast<const std::vector<TLink>*>(value))
                {
                    if (link.IsParentLink() && link.GetId().IsSet())
                        m_database->AddParentLink(record.GetId(), link.GetId(),
                                                  definition->GetDescription());
                }
            }
        }
    }

    // --- start handling ---

    bool Start(TNode* node, int n)
    {
        switch (m_state)
        {
        case eStateRoot: return StartRoot(node, n);
        case eStateTables:
            if ((m_gameGroup && n == m_gameGroup->GetDescription()) || n == kNameClipboard)
            {
                m_state = eStateGame;
                StartGame(node, n);
            }
            else
            {
                StartTable(node, n);
            }
            return true;
        case eStateGame: StartGame(node, n); return true;
        case eStateRecords: StartRecord(node, n); return true;
        case eStateFields: StartField(node, n); return true;
        case eStateSprite: StartSpriteContent(node, n); return true;
        }
        QLOG_ERROR("%sInvalid parser state.", kPrefix);
        Fail();
        return true;
    }

    bool StartRoot(TNode* node, int n)
    {
        if (n != m_root)
        {
            QLOG_ERROR("%sExpected tag %s but found %s", kPrefix, TXMLNames::GetString(m_root),
                       Utf8(node->name()));
            Fail();
            return false;
        }
        const int revision = IntAttribute(node, kNameRevision, -1);
        const int projectType = IntAttribute(node, kNameProjectType, -1);
        const TAttribute* versionAttribute = FindAttribute(node, kNameVersion);
        if (!versionAttribute)
        {
            QLOG_ERROR("%sMissing file version.", kPrefix);
            Fail();
            return true;
        }
        const int version = IntValue(versionAttribute);
        if (m_apply && m_versionOut)
            *m_versionOut = version;
        if (version != m_database->GetDataVersion())
        {
            // The schema of the file's version, before any record is read:
            // fields only that version has go to the records' temporary
            // blocks, where the version migration finds them.
            m_database->InitWithVersion(version);
            m_schemaChanged = true;
            for (TKnownDefinition& known : m_knownDefinitions)
                known = TKnownDefinition();
            if (m_apply)
            {
                if (TQuorvellanObject* game = m_database->GetGamePointer())
                    game->GetDataGroup()->CreateTempData();
                if (m_saveGame)
                    m_database->CreateTempData();
            }
        }
        if (m_apply && !m_saveGame)
        {
            m_database->SetProjectType(projectType);
            m_database->SetRevision(revision);
        }
        m_state = eStateTables;
        return true;
    }

    void StartTable(TNode* node, int n)
    {
        int t = m_database->GetTableIdentifierByDescription(n, m_apply);
        if (t == -2 && m_saveGame)
        {
            for (const TLegacyTable& legacy : kLegacyTables)
            {
                if (std::strcmp(legacy.name, node->name()) == 0)
                {
                    t = legacy.table;
                    n = legacy.element;
                    break;
                }
            }
        }
        PostProgress(t);
        m_tableElement = n;

        // The first pass reads only the first table (the loading screens),
        // the second pass everything but it.
        const bool first = t == m_firstTable;
        if ((m_type == eLoadingTypePreload && !first) || (m_type == eLoadingTypeFromPreload && first))
        {
            m_state = eStateRecords;
            m_skipContent = true;
            return;
        }

        TTable* table = nullptr;
        if (!m_database->GetTable(t, &table))
        {
            QLOG_ERROR("%sFailed to get table %s (identifier %d).", kPrefix, Utf8(node->name()), t);
            Fail();
            return;
        }
        const int versionedId = IntAttribute(node, kNameVersionedId, -1);
        const int tableId = IntAttribute(node, kNameTableId, -2);
        if (tableId != table->GetIdentifier())
        {
            QLOG_ERROR("%sTable %s has invalid identifier. Expected identifier %d but found %d.",
                       kPrefix, table->GetTableName(), tableId, table->GetIdentifier());
            Fail();
            return;
        }
        if (m_apply && !m_saveGame)
            table->SetVersionedId(versionedId);
        m_typeGroup = table->GetTypeGroup();
        if (!m_typeGroup)
        {
            QLOG_ERROR("%sCould not find type group for table %s", kPrefix, table->GetTableName());
            Fail();
            return;
        }
        m_table = table;
        m_state = eStateRecords;
    }

    void StartGame(TNode* node, int n)
    {
        PostProgress(-1);
        m_typeGroup = m_gameGroup;
        TQuorvellanObject* game = m_database->GetGamePointer();
        if (m_type == eLoadingTypeFromPreload)
        {
            // Read in the first pass. Its parent links are offered to the
            // parent set-up again: the children of the tables this pass
            // reads did not exist when the first pass set parents up.
            m_skipContent = true;
            if (m_apply && m_typeGroup && game)
                RegisterParentLinks(*game);
        }
        else if (!m_typeGroup || !game)
        {
            QLOG_ERROR("%sCould not find type group for game object.", kPrefix);
            Fail();
            m_skipContent = true;
        }
        else
        {
            if (m_apply)
                m_record = game;
            int lastModified = -1;
            TCharHolder name;
            for (const TAttribute* a = node->first_attribute(); a; a = a->next_attribute())
            {
                const int nr = NameNumber(a);
                if (nr == kNameId || nr == kNameOrder)
                    continue;
                if (nr == kNameName)
                    name.Assign(a->value(), a->value() + a->value_size());
                else if (nr == kNameLastModified)
                    lastModified = IntValue(a);
                else
                    FieldAttribute(a, nr);
            }
            // The game record is number 1 with order 1 whatever the file
            // says; its name is read back as written. A savegame leaves the
            // running game's name and last-modified value alone, as it does
            // with every record it updates.
            if (m_apply && !m_saveGame)
                game->GetDataGroup()->Serialize(1, 1, lastModified, name);
        }
        m_record = m_apply && m_typeGroup ? game : nullptr;
        m_haveRecord = game != nullptr && m_typeGroup != nullptr;
        m_recordElement = n;
        m_state = eStateFields;
    }

    void StartRecord(TNode* node, int n)
    {
        if (m_skipContent)
            return;
        if (n == -1 && m_saveGame)
            n = LegacyNumber(kLegacyRecords, node->name());
        if (m_recordElement != -1)
            return;
        m_recordElement = n;

        // Each attribute's name is looked up once; the fields among them
        // are read below, once the record is known.
        m_attributeNumbers.clear();
        const TAttribute* name = nullptr;
        int id = -1;
        bool hasId = false;
        int order = -1;
        int lastModified = -1;
        const bool newRecord = !m_saveGame || m_table->IsActiveTable();
        // A check of a new record needs only its number; a savegame's record
        // is found by its number.
        const TAttribute* first = m_apply || !newRecord ? node->first_attribute() : nullptr;
        if (!first)
        {
            if (const TAttribute* a = FindAttribute(node, kNameId))
            {
                id = IntValue(a);
                hasId = true;
            }
        }
        for (const TAttribute* a = first; a; a = a->next_attribute())
        {
            const size_t place = m_attributeNumbers.size();
            if (place == m_attributeNames.size())
                m_attributeNames.emplace_back();
            const int nr = m_attributeNames[place].Number(a);
            m_attributeNumbers.push_back(nr);
            if (nr == kNameName)
                name = a;
            else if (nr == kNameId)
            {
                id = IntValue(a);
                hasId = true;
            }
            else if (nr == kNameOrder)
                order = IntValue(a);
            else if (nr == kNameLastModified)
                lastModified = IntValue(a);
        }

        m_record = nullptr;
        // The rule of both readers: no object can have a negative number,
        // and the highest one is kept so the next id stays representable.
        if (!hasId || id < 0 || id == INT_MAX)
        {
            if (hasId)
                QLOG_ERROR("%sRecord %s of table %s has the object number %d, which no object can "
                           "have.",
                           kPrefix, Utf8(node->name()), m_table->GetTableName(), id);
            else
                QLOG_ERROR("%sRecord %s of table %s has no object number.", kPrefix,
                           Utf8(node->name()), m_table->GetTableName());
            Fail();
            m_haveRecord = false;
            m_state = eStateFields;
            return;
        }
        if (newRecord)
        {
            // A new record with the number read. A number the table holds
            // already is refused (when applying; a check cannot know).
            m_haveRecord = true;
            if (m_apply)
            {
                m_record = m_table->CreateObjectLoad(id);
                m_haveRecord = m_record != nullptr;
                if (m_record)
                {
                    TCharHolder text;
                    if (name)
                        text.Assign(name->value(), name->value() + name->value_size());
                    m_record->GetDataGroup()->Serialize(id, order, lastModified, std::move(text));
                }
            }
        }
        else
        {
            // A savegame updates the data record of that number; a record
            // that no longer exists is passed over.
            TQuorvellanObject* found = m_table->GetObject(TId(id, m_table->GetIdentifier()));
            m_haveRecord = found != nullptr;
            if (m_apply)
                m_record = found;
        }
        if (m_haveRecord && m_record)
        {
            // Field attributes only change a record: a check has none.
            const int* nr = m_attributeNumbers.data();
            for (const TAttribute* a = node->first_attribute(); a; a = a->next_attribute(), ++nr)
            {
                if (*nr != kNameName && *nr != kNameId && *nr != kNameOrder && *nr != kNameLastModified)
                    FieldAttribute(a, *nr);
            }
        }
        m_state = eStateFields;
    }

    void StartField(TNode* node, int n)
    {
        if (m_skipContent)
            return;
        if (!m_haveRecord)
        {
            // Passed over with everything in it.
            if (m_field == -1)
            {
                m_field = n;
                m_fieldType = eTypeData::NoType;
                m_fieldData = nullptr;
            }
            return;
        }
        if (m_field == -1)
        {
            m_field = n;
            const TTypeData& definition = Definition(n);
            m_fieldType = definition.GetType();
            m_fieldData = Storage(definition);
            ClearScratch();
            StartFieldElement(node, n);
        }
        else
        {
            StartItem(node, n);
        }
    }

    void ClearScratch()
    {
        m_rects.clear();
        m_sprites.clear();
        m_points.clear();
        m_texts.clear();
        m_ints.clear();
        m_floats.clear();
        m_links.clear();
    }

    void StartFieldElement(TNode* node, int n)
    {
        switch (m_fieldType)
        {
        case eTypeData::Point:
            if (m_fieldData)
                *TData::GetRefPoint(m_fieldData) = ReadPoint(node, -1, m_pointFinder);
            break;
        case eTypeData::Rect:
            if (m_fieldData)
                ReadRect(node, *TData::GetRefRect(m_fieldData), m_rectFinder);
            break;
        case eTypeData::Sprite:
        {
            m_currentSprite = nullptr;
            if (m_fieldData)
            {
                TSprite sprite;
                ReadSprite(node, sprite, m_spriteFinder);
                m_currentSprite = TData::GetRefSprite(m_fieldData);
                m_currentSprite->Set(sprite);
            }
            m_spriteElement = n;
            m_state = eStateSprite;
            break;
        }
        case eTypeData::Link:
        {
            if (!m_fieldData)
                break;
            const TLinkAttributes read = ReadLinkAttributes(node, m_linkFinder);
            TLink& link = *TData::GetRefLink(m_fieldData);
            if (m_saveGame && link.GetId().IsSet() && !link.IsParentLink())
                m_database->RemoveLink(RecordId(), link.GetId(), n);
            link.Serialize(read.id, read.table, n, read.parent, read.any);
            KeepParentsOfDataRecords(link, n);
            Register(link, n);
            break;
        }
        default:
            break; // lists: their items follow as children
        }
    }

    void StartItem(TNode* node, int n)
    {
        if (m_fieldType == eTypeData::VSprite)
        {
            // The sprite's content elements follow, whether it is kept or not.
            m_currentSprite = nullptr;
            if (m_fieldData)
            {
                m_sprites.emplace_back();
                ReadSprite(node, m_sprites.back(), m_spriteFinder);
                m_currentSprite = &m_sprites.back();
            }
            m_spriteElement = n;
            m_state = eStateSprite;
            return;
        }
        // Items of a field without storage (a check, a field the record
        // does not have) are passed over unread.
        if (!m_fieldData)
            return;
        switch (m_fieldType)
        {
        case eTypeData::VRect:
        {
            wxRect rect(0, 0, 0, 0);
            ReadRect(node, rect, m_rectFinder);
            m_rects.push_back(rect);
            break;
        }
        case eTypeData::VPoint:
            m_points.push_back(ReadPoint(node, -1, m_pointFinder));
            break;
        case eTypeData::VString:
        case eTypeData::VPath:
            if (const TAttribute* a = FindAttribute(node, kNameText))
            {
                m_texts.emplace_back(a->value(), a->value() + a->value_size());
                if (m_fieldType == eTypeData::VPath && m_texts.back().IsOk())
                    normalizepath(m_texts.back().data());
            }
            break;
        case eTypeData::VInt:
            if (const TAttribute* a = FindAttribute(node, kNameInt))
                m_ints.push_back(IntValue(a));
            break;
        case eTypeData::VFloat:
            if (const TAttribute* a = FindAttribute(node, kNameFloat))
                m_floats.push_back(ConvertToFloat(a->value(), a->value() + a->value_size()));
            break;
        case eTypeData::Links:
        {
            const TLinkAttributes read = ReadLinkAttributes(node, m_linkFinder);
            m_links.emplace_back();
            m_links.back().Serialize(read.id, read.table, m_field, read.parent, read.any);
            if (m_haveRecord && m_fieldData)
                KeepParentsOfDataRecords(m_links.back(), m_field);
            break;
        }
        default:
            break;
        }
    }

    void StartSpriteContent(TNode* node, int n)
    {
        if (m_skipContent)
            return;
        if (n == kNamePosition)
        {
            if (m_currentSprite)
                m_currentSprite->SetPosition(ReadPoint(node, 0, m_positionFinder), -1);
        }
        else if (n != kNameCutting && n != kNameTransparent)
        {
            QLOG_ERROR("%sFailed to read sprite. Expected tag %s but found %s.", kPrefix,
                       TXMLNames::GetString(kNamePosition), Utf8(node->name()));
            Fail();
        }
    }

    // --- end handling ---

    bool End(TNode* node, int& n)
    {
        if (n == -1)
        {
            if (m_saveGame)
                n = LegacyNumber(kLegacyElements, node->name());
            if (n == -1)
            {
                QLOG_ERROR("%sFound unknown tag: %s.", kPrefix, Utf8(node->name()));
                Fail();
                return false;
            }
        }
        switch (m_state)
        {
        case eStateSprite: EndSpriteContent(node, n); break;
        case eStateFields: EndField(n); break;
        case eStateRecords: EndRecords(node, n); break;
        default: break;
        }
        return true;
    }

    void EndSpriteContent(TNode* node, int n)
    {
        if (m_skipContent)
            return;
        if (n == m_spriteElement)
        {
            m_currentSprite = nullptr;
            m_spriteElement = -1;
            m_state = eStateFields;
            if (n == m_field)
                CloseField();
        }
        else if (n != kNamePosition && n != kNameCutting)
        {
            QLOG_ERROR("%sFound invalid end tag. Excepted %s (id: %d) or %s (id: %d) but found %s "
                       "(id: %d).",
                       kPrefix, TXMLNames::GetString(kNamePosition), kNamePosition,
                       TXMLNames::GetString(m_field), m_field, Utf8(node->name()), n);
            Fail();
        }
    }

    void CloseField()
    {
        m_field = -1;
        m_fieldType = eTypeData::NoType;
        m_fieldData = nullptr;
    }

    template <class T>
    void Commit(std::vector<T>* list, std::vector<T>& items)
    {
        list->reserve(list->size() + items.size());
        list->insert(list->end(), items.begin(), items.end());
    }

    void CompleteField()
    {
        if (!m_fieldData || !m_record)
            return;
        switch (m_fieldType)
        {
        case eTypeData::VRect: Commit(TData::GetRefVRect(m_fieldData), m_rects); break;
        case eTypeData::VSprite: Commit(TData::GetRefVSprite(m_fieldData), m_sprites); break;
        case eTypeData::VPoint: Commit(TData::GetRefVPoint(m_fieldData), m_points); break;
        case eTypeData::VString: Commit(TData::GetRefVString(m_fieldData), m_texts); break;
        case eTypeData::VPath: Commit(TData::GetRefVPath(m_fieldData), m_texts); break;
        case eTypeData::VInt: Commit(TData::GetRefVInt(m_fieldData), m_ints); break;
        case eTypeData::VFloat: Commit(TData::GetRefVFloat(m_fieldData), m_floats); break;
        case eTypeData::Links:
        {
            std::vector<TLink>& links = *TData::GetRefLinks(m_fieldData);
            if (m_saveGame)
            {
                // A savegame's list replaces the stored one.
                for (const TLink& link : links)
                {
                    if (!link.IsParentLink() && link.GetId().IsSet())
                        m_database->RemoveLink(RecordId(), link.GetId(), m_field);
                }
                links.clear();
            }
            links.reserve(links.size() + m_links.size());
            for (const TLink& link : m_links)
            {
                links.push_back(link);
                Register(link, m_field);
            }
            break;
        }
        default:
            break;
        }
    }

    void EndField(int n)
    {
        if (n == m_field)
        {
            if (!m_skipContent)
                CompleteField();
            m_currentSprite = nullptr;
            CloseField();
        }
        else if (n == m_recordElement)
        {
            // A field is still open when an element inside it bears the
            // record's name: the field belongs to this record and ends with
            // it, unread, so that no later element can fill it.
            CloseField();
            m_currentSprite = nullptr;
            m_spriteElement = -1;
            if (m_record && m_typeGroup && !m_saveGame)
                m_typeGroup->OnInit(*m_record);
            if (m_table)
            {
                if (m_record)
                    m_table->NotifyNewId(m_record->GetId().GetObjectId());
                m_state = eStateRecords;
            }
            else
            {
                m_state = eStateTables;
                m_skipContent = false;
            }
            m_record = nullptr;
            m_haveRecord = false;
            m_recordElement = -1;
        }
    }

    void EndRecords(TNode* node, int n)
    {
        if (n == m_tableElement)
        {
            if (m_recordElement != -1)
            {
                Fail();
                return;
            }
            m_state = eStateTables;
            m_table = nullptr;
            m_typeGroup = nullptr;
            m_skipContent = false;
            m_tableElement = -1;
        }
        else if (!m_skipContent)
        {
            const int expected = m_recordElement != -1 ? m_recordElement : m_tableElement;
            QLOG_ERROR("%sFound invalid end tag. Excepted %s (id: %d) but found %s (id: %d).",
                       kPrefix, TXMLNames::GetString(expected), expected, Utf8(node->name()), n);
            Fail();
        }
    }

    // --- state ---

    TQuorvellan* m_database;
    const bool m_saveGame;
    const int m_root;
    const TLoadingTypeEnum m_type;
    int* const m_versionOut;
    TSignalSlot* const m_slot;
    wxEvtHandler* const m_handler;
    const bool m_apply;
    const TTypeGroup* m_gameGroup = nullptr;
    int m_firstTable = -3;

    int m_state = eStateRoot;
    TQuorvellanObject* m_record = nullptr;
    bool m_haveRecord = false;
    TTable* m_table = nullptr;
    const TTypeGroup* m_typeGroup = nullptr;
    bool m_skipContent = false;
    int m_tableElement = -1;
    int m_recordElement = -1;
    int m_field = -1;
    eTypeData m_fieldType = eTypeData::NoType;
    void* m_fieldData = nullptr;
    int m_spriteElement = -1;
    TSprite* m_currentSprite = nullptr;
    bool m_failed = false;
    bool m_schemaChanged = false;

    std::vector<wxRect> m_rects;
    std::vector<TSprite> m_sprites;
    std::vector<wxPoint> m_points;
    std::vector<TCharHolder> m_texts;
    std::vector<int> m_ints;
    std::vector<float> m_floats;
    std::vector<TLink> m_links;
    // The name numbers of the current record element's attributes, and the
    // names last seen at each place.
    std::vector<int> m_attributeNumbers;
    std::vector<TNameCache> m_attributeNames;
    // The names last seen at the first places among the children of the
    // elements of each name (slot 0: the top level, unknown names and
    // numbers beyond kNamedParents).
    static constexpr size_t kNamePlaces = 16;
    // How far ahead of the node being read its successors are fetched.
    static constexpr size_t kPrefetchDistance = 1024;
    static constexpr int kNamedParents = 4096;
    std::vector<std::vector<TNameCache>> m_childNames;
    // The definitions found last, by field number (the schema does not
    // change once the root element is read).
    struct TKnownDefinition
    {
        const TTypeGroup* group = nullptr;
        int field = -1;
        const TTypeData* definition = nullptr;
    };
    static constexpr unsigned kKnownDefinitions = 256;
    TKnownDefinition m_knownDefinitions[kKnownDefinitions];
    // The attribute orders of the element kinds read by fixed names.
    TPointFinder m_pointFinder = PointFinder();
    TPointFinder m_positionFinder = PointFinder();
    TRectFinder m_rectFinder = RectFinder();
    TSpriteFinder m_spriteFinder = SpriteFinder();
    TLinkFinder m_linkFinder = LinkFinder();
};

// --- the kept document ------------------------------------------------------------------

struct TKeptDocument
{
    int gameId = -1;
    std::unique_ptr<TXMLDocument> document;
};

TKeptDocument& Kept()
{
    static TKeptDocument kept;
    return kept;
}

} // namespace

// --- TXMLDocument ----------------------------------------------------------------------------

int TXMLDocument::NestingDepth(const char* text, int limit)
{
    return XmlNestingDepth(text, limit);
}

bool TXMLDocument::ParseInPlace(const char* errorPrefix)
{
    m_parsed = false;
    char* text = m_text.GetData();
    const int depth = NestingDepth(text, kMaxDepth);
    if (depth > kMaxDepth)
    {
        QLOG_ERROR("%s Error: elements nested more than %d levels deep Position: %s", errorPrefix,
                   kMaxDepth, wxString());
        return false;
    }
    try
    {
        m_document.clear();
        m_document.parse<rapidxml::parse_default>(text);
        ThrowOnNulInValues(m_document);
    }
    catch (const rapidxml::parse_error& error)
    {
        // A short part of the text from a little before the error on.
        const char* where = error.where<char>();
        const char* from = where && where - text > 8 ? where - 8 : text;
        QLOG_ERROR("%s Error: %s Position: %s", errorPrefix, TextFromUtf8(error.what()),
                   Excerpt(from, text + m_text.GetLen(), kExcerptLength));
        m_document.clear();
        return false;
    }
    catch (const std::bad_alloc&)
    {
        QLOG_ERROR("%s Error: out of memory Position: %s", errorPrefix, wxString());
        m_document.clear();
        return false;
    }
    m_parsed = true;
    return true;
}

bool TXMLDocument::ReadBytes(TQpfFile& file, const wxString& key, unsigned long maxLength)
{
    if (!key.empty())
        file.SetKey(key);
    if (file.IsContentCompressedChunks())
    {
        // The chunked-stream reader checks every chunk against the bytes
        // there and logs what is wrong.
        if (!ReadChunkedStream(file, m_text, maxLength))
            return false;
        return m_text.AppendByte(0);
    }

    const long length = file.GetFileLength() - file.GetPosition();
    if (length < 0)
    {
        QLOG_ERROR("%s", kFileParseError);
        return false;
    }
    // Compressed content is read aside and unpacked into the text.
    TMemoryBuffer packed;
    TMemoryBuffer& stored = file.IsContentCompressed() ? packed : m_text;
    if (!stored.Init(static_cast<unsigned long>(length) + 1))
        return false;
    char* bytes = stored.Extend(static_cast<unsigned long>(length));
    if (length > 0
        && (!bytes
            || file.ReadMem(bytes, static_cast<unsigned long>(length))
                   != static_cast<unsigned long>(length)))
    {
        QLOG_ERROR("%s", kFileParseError);
        return false;
    }
    if (file.IsContentEncrypted())
        stored.Decrypt(file.GetKey());
    if (file.IsContentCompressed())
    {
        // The uncompressed length comes from the container index: bounded by
        // what deflate can make of the packed bytes before it is allocated.
        const long unpacked = file.GetUncompressedLength();
        if (unpacked < 0 || unpacked > length * kMaxInflateRatio)
        {
            QLOG_ERROR("Failed to uncompress buffer of project file. File is corrupt.");
            return false;
        }
        if (static_cast<unsigned long>(unpacked) > maxLength)
        {
            QLOG_ERROR("The document would unpack to %ld bytes, more than the %lu bytes this load reads.", unpacked,
                       maxLength);
            return false;
        }
        // The text grows with what the packed bytes really unpack to, not
        // with what the index claims: it starts with the claim, within a
        // multiple of the packed bytes, and always keeps room for the NUL
        // that ends it, so an honest entry is unpacked into one block and
        // never copied.
        if (!m_text.Init(InflateReserve(static_cast<size_t>(length), static_cast<unsigned long>(unpacked)) + 1))
            return false;
        if (!packed.Uncompress(m_text, unpacked, 1))
        {
            QLOG_ERROR("Failed to uncompress buffer of project file. File is corrupt.");
            return false;
        }
    }
    return m_text.AppendByte(0);
}

bool TXMLDocument::Read(TQpfFile& file, const wxString& key, unsigned long maxLength)
{
    Release();
    if (!ReadBytes(file, key, maxLength))
    {
        m_text.ReleaseMemory();
        return false;
    }
    return ParseInPlace(kFileParseError);
}

bool TXMLDocument::Parse(const char* text, size_t length, const char* errorPrefix)
{
    Release();
    if (!m_text.Init(static_cast<unsigned long>(length) + 1)
        || (length > 0 && !m_text.AppendData(text, static_cast<unsigned long>(length)))
        || !m_text.AppendByte(0))
        return false;
    return ParseInPlace(errorPrefix);
}

void TXMLDocument::Release()
{
    m_parsed = false;
    m_document.clear();
    m_text.ReleaseMemory();
}

// --- TXMLProjectReader -----------------------------------------------------------------------

TXMLProjectReader::TXMLProjectReader(TQuorvellan* database) : m_database(database) {}

void TXMLProjectReader::KeepDocument(const TQuorvellan* database,
                                     std::unique_ptr<TXMLDocument> document)
{
    Kept().gameId = database ? database->GetGameId() : -1;
    Kept().document = std::move(document);
}

TXMLDocument* TXMLProjectReader::GetKeptDocument(const TQuorvellan* database)
{
    TKeptDocument& kept = Kept();
    if (!database || kept.gameId != database->GetGameId())
        return nullptr;
    return kept.document.get();
}

void TXMLProjectReader::ReleaseKeptDocument()
{
    Kept().gameId = -1;
    Kept().document.reset();
}

bool TXMLProjectReader::Walk(const TXMLDocument& document, bool saveGame, int root,
                             TLoadingTypeEnum type, int* version, TSignalSlot* slot,
                             wxEvtHandler* handler, bool apply)
{
    TWalk walk(m_database, saveGame, root, type, version, slot, handler, apply);
    walk.Run(document.FirstNode());
    if (!apply && walk.SchemaChanged())
        m_database->InitWithVersion(m_database->GetDataVersion());
    return !walk.Failed();
}

namespace
{
// Whether the database reads the data version the document's root carries.
// A root that is not the expected one, or carries no version, is left to the
// walk, which reports it.
bool HasReadableVersion(const TXMLDocument& document, int root, const TQuorvellan& database,
                        bool saveGame)
{
    const TNode* node = document.FirstNode();
    if (!node || std::strcmp(node->name(), TXMLNames::GetStringUtf8(root)) != 0)
        return true;
    const TAttribute* version = FindAttribute(node, kNameVersion);
    return !version || database.IsReadableDataVersion(IntValue(version), saveGame);
}
} // namespace

bool TXMLProjectReader::ReadXMLDoc(TQpfFile& file, const wxString& key, int root,
                                   TLoadingTypeEnum type, int* version, TSignalSlot* slot,
                                   wxEvtHandler* handler, int /*tableCount*/)
{
    if (type == eLoadingTypeFromPreload)
    {
        TXMLDocument* kept = GetKeptDocument(m_database);
        if (!kept)
        {
            QLOG_ERROR("%sNo document was kept from a first pass.", kPrefix);
            return false;
        }
        if (!HasReadableVersion(*kept, root, *m_database, file.IsSaveGame())
            || (m_beforeWalk && !m_beforeWalk(*kept)))
        {
            ReleaseKeptDocument();
            return false;
        }
        const bool ok = Walk(*kept, file.IsSaveGame(), root, type, version, slot, handler, true);
        ReleaseKeptDocument();
        return ok;
    }
    if (type != eLoadingTypePreload && type != eLoadingTypeComplete)
        return false;

    // Default-initialised, not value-initialised: the parser's 64 KiB pool
    // is not zeroed first for every load (every member initialises itself).
    std::unique_ptr<TXMLDocument> document(new TXMLDocument);
    if (!document->Read(file, key, m_database->GetMaxUnpackedLength()))
        return false;
    // A newer file is refused before the database is emptied or the schema
    // set up for its version.
    if (!HasReadableVersion(*document, root, *m_database, file.IsSaveGame()))
        return false;
    if (m_beforeWalk && !m_beforeWalk(*document))
        return false;
    const bool ok = Walk(*document, file.IsSaveGame(), root, type, version, slot, handler, true);
    if (type == eLoadingTypePreload)
    {
        if (TQuorvellanObject* game = m_database->GetGamePointer())
            game->GetDataGroup()->RemoveTempData();
        KeepDocument(m_database, std::move(document));
    }
    return ok;
}

bool TXMLProjectReader::ReadXMLDoc(const wxString& text)
{
    const std::string bytes = text.utf8_string();
    TXMLDocument document;
    if (!document.Parse(bytes.data(), bytes.size(), kClipboardParseError))
        return false;
    if (!HasReadableVersion(document, kXMLRootProject, *m_database, false))
        return false;
    return Walk(document, false, kXMLRootProject, eLoadingTypeComplete, nullptr, nullptr, nullptr,
                true);
}

// --- helpers -----------------------------------------------------------------------------------

char normalizepath(char* text)
{
    char* c = text;
    for (; *c; ++c)
    {
        if (*c == '\\')
            *c = '/';
    }
    return *c;
}

int dtol(const char* text)
{
    return TData::ParseDocumentInt(text, text + std::strlen(text));
}
