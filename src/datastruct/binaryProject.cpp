/*
 * Saves the database as one flat little-endian body behind a short envelope header, and loads such
 * a body back. The body starts with a tree of schema numbers that says which fields follow in
 * which order; the values themselves carry no tags, so writer, reader and skipper must agree on
 * every byte. Loading unpacks the body, resolves the tree against the schema, walks all values
 * once as a check and only then clears and fills the database in a second walk. A preload pass
 * leaves its body in a process-wide slot, from which the following pass takes it instead of
 * reading the source again.
 */
#include "datastruct/binaryProject.h"

#include "baselib/byteorder.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/signalslot.h"
#include "baselib/sprite.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/link.h"
#include "datastruct/loadsaveprogress.h"
#include "datastruct/object.h"
#include "datastruct/savegameParentLinks.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace
{
// XML names of the document format.
constexpr int16_t kNameRoot = 100;
// Numbers 12, 13, 14 and 55 name the parts of a record header. WriteBody lists them under each
// record group, but their values have a fixed place and order in front of the record's fields.
constexpr int16_t kNameName = 12;
constexpr int16_t kNameId = 13;
constexpr int16_t kNameOrder = 14;
constexpr int16_t kNameVersion = 17;
// Together with kNameVersion these are childless nodes directly under the root; their three values
// follow the tree as 32-bit numbers.
constexpr int16_t kNameProjectType = 53;
constexpr int16_t kNameRevision = 54;
constexpr int16_t kNameLastModified = 55;

// The two magics differ in the fifth byte alone, a NUL against the character '0'. Loading accepts
// either one and tells packed from unpacked by the lengths, not by the magic.
const char kMagicFile[8] = {'Q', 'B', 'I', 'N', 0, 0, 0, 0};
const char kMagicMemory[8] = {'Q', 'B', 'I', 'N', '0', 0, 0, 0};

// A save assembles the body in one block of this size, so that a large
// project is built without the block being moved.
constexpr unsigned long kSaveReserve = 31457280;
// Deflate turns one packed byte into at most 1032 bytes: a larger body
// length behind a packed body is damage, refused before allocation.
constexpr uint64_t kMaxInflateRatio = 1032;
// Deepest level of the schema tree: root, table, record group, field.
constexpr int kTreeDepth = 3;
// Steps of the load-progress signal: the readers report 0 of 12.
constexpr int kProgressSteps = 12;

// Fixed sizes of the encodings, for skipping and for bounding counts.
constexpr size_t kSizeRect = 16;
constexpr size_t kSizePoint = 8;
// Object number and table number with 4 bytes each, then one byte each for the any flag and the
// parent flag: 4 + 4 + 1 + 1.
constexpr size_t kSizeLink = 10;
constexpr size_t kSizeText = 4; // at least: the length
// path, pause, name, x, y, transparency mode, colour
constexpr size_t kSizeSprite = 28;

const char kError[] = "Binary project: ";

// Header names get no entry in a field plan, because ReadTable reads the record header itself in
// its fixed order.
bool IsHeaderName(int n)
{
    return n == kNameName || n == kNameId || n == kNameOrder || n == kNameLastModified;
}

// The smallest number of bytes a value of the type takes.
size_t MinValueSize(eTypeData type)
{
    switch (type)
    {
    case eTypeData::Bool: return 1;
    // For texts and lists only the leading length or count is certain; an empty one takes just
    // these 4 bytes.
    case eTypeData::Int:
    case eTypeData::Float:
    case eTypeData::String:
    case eTypeData::Path:
    case eTypeData::VRect:
    case eTypeData::VSprite:
    case eTypeData::VPoint:
    case eTypeData::VString:
    case eTypeData::VInt:
    case eTypeData::VPath:
    case eTypeData::VFloat:
    case eTypeData::Links: return 4;
    case eTypeData::Point: return kSizePoint;
    case eTypeData::Rect: return kSizeRect;
    case eTypeData::Sprite: return kSizeSprite;
    case eTypeData::Link: return kSizeLink;
    // A type without an encoding takes no bytes, in agreement with the default cases of
    // saveObject, SkipValue and loadObject.
    default: return 0;
    }
}

// The definition of field `n` in `group` under the schema as it is set up
// now; null when the group has no such field. No message.
const TTypeData* FindField(const TTypeGroup& group, int n)
{
    // The number is the index into the lookup table, so it is held against the table's bounds
    // first. The entry must also belong to this group and point inside its type list, and the
    // definition found there must carry the same number, or the field counts as unknown.
    if (!g_lookupTable || n < 0 || n >= kLookupTableSize)
        return nullptr;
    const TLookupEntry& entry = g_lookupTable[n];
    const auto& types = group.GetTypes();
    if (!entry.valid || entry.table != group.GetTypeElement() || entry.index < 0
        || static_cast<size_t>(entry.index) >= types.size())
        return nullptr;
    const TTypeData* found = types[static_cast<size_t>(entry.index)].get();
    return found->GetDescription() == n ? found : nullptr;
}

// --- the kept body ----------------------------------------------------------------------

struct TKeptBody
{
    // The game id of the database the body was loaded into. BinaryHasKeptBody compares it, so that
    // another database does not pick the body up.
    int gameId = -1;
    std::unique_ptr<TMemoryBuffer> body;
};

// There is one slot for the whole process: a second successful preload replaces the body of the
// first. Being a local static, it is built on first use.
TKeptBody& Kept()
{
    static TKeptBody kept;
    return kept;
}

// --- writing ---------------------------------------------------------------------------

class TBodyWriter
{
public:
    explicit TBodyWriter(TMemoryBuffer& out) : m_out(out) {}

    // The Put methods report nothing themselves. The first append that fails clears the flag and
    // later ones are left out, so one test after the last value covers the whole body.
    bool IsOk() const { return m_ok; }

    // Writes the tree parent first: number, child count, then each child in the same way. A leaf
    // therefore takes 4 bytes, its number and a zero count, which is the least size make_structure
    // relies on. Both parts are signed 16-bit, so a node can have at most 32767 children.
    void writeStructure(const bin_structure& node)
    {
        PutI16(node.number);
        PutI16(static_cast<int16_t>(node.children.size()));
        for (const bin_structure& child : node.children)
            writeStructure(child);
    }

    void PutI32(int32_t value)
    {
        unsigned char bytes[4];
        WriteLE32(bytes, static_cast<uint32_t>(value));
        Put(bytes, 4);
    }

    void PutI16(int16_t value)
    {
        unsigned char bytes[2];
        WriteLE16(bytes, static_cast<uint16_t>(value));
        Put(bytes, 2);
    }

    void PutByte(uint8_t value) { Put(&value, 1); }

    // Stores the bit pattern instead of a converted number, so the value comes back exactly,
    // whatever it is.
    void PutFloat(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        PutI32(static_cast<int32_t>(bits));
    }

    // Length and bytes, without the terminating NUL.
    void PutText(const TCharHolder& text)
    {
        // The size of a holder may include its terminator. A holder with the three bytes 'a', 'b',
        // NUL is written as length 2 and two bytes; only one NUL is taken off here.
        size_t length = text.size();
        if (length > 0 && text.data()[length - 1] == '\0')
            --length;
        PutI32(static_cast<int32_t>(length));
        if (length > 0)
            Put(text.data(), length);
    }

    // The order of the parts is shared with LoadSprite and SkipSprite. The four numbers after the
    // name make up the 16 bytes that SkipSprite passes in one step. The cast only serves to reach
    // the two text holders, which PutText takes as const.
    void PutSprite(const TSprite& sprite)
    {
        TSprite& s = const_cast<TSprite&>(sprite);
        PutText(s.GetPathNonConst());
        PutI32(sprite.GetPause());
        PutText(s.GetNameNonConst());
        PutI32(sprite.GetPosition().x);
        PutI32(sprite.GetPosition().y);
        PutI32(static_cast<int32_t>(sprite.GetTransparency()));
        PutI32(sprite.GetTransparentColor());
    }

    // The any flag is written before the parent flag; LoadLink reads them in this order. The field
    // number of the link is not stored, because the reader knows it from the schema tree.
    void PutLink(const TLink& link)
    {
        PutI32(link.GetId().GetObjectId());
        PutI32(link.GetId().GetTableId());
        PutByte(link.IsAnyLink() ? 1 : 0);
        PutByte(link.IsParentLink() ? 1 : 0);
    }

    void PutRect(const wxRect& rect)
    {
        PutI32(rect.x);
        PutI32(rect.y);
        PutI32(rect.width);
        PutI32(rect.height);
    }

    void PutPoint(const wxPoint& point)
    {
        PutI32(point.x);
        PutI32(point.y);
    }

    // Writes the count and then the items without any separator, so an empty list is 4 zero bytes.
    template <class T, class F>
    void PutList(const std::vector<T>& list, F put)
    {
        PutI32(static_cast<int32_t>(list.size()));
        for (const T& item : list)
            put(item);
    }

    // One value of value type `type` from its storage. A Path value has its
    // backslashes turned into slashes first, in the stored value itself.
    void saveObject(void* value, eTypeData type)
    {
        // A null value leaves no bytes behind, while the reader goes by the type alone. Every
        // field whose type has an encoding must therefore come with storage, or all later values
        // would be read from the wrong place.
        if (!value)
            return;
        switch (type)
        {
        case eTypeData::Bool: PutByte(*TData::GetRefBool(value) ? 1 : 0); break;
        case eTypeData::Int: PutI32(*TData::GetRefInt(value)); break;
        case eTypeData::String: PutText(*TData::GetRefString(value)); break;
        case eTypeData::Path:
        {
            TCharHolder& path = *TData::GetRefPath(value);
            for (size_t i = 0; i < path.size(); ++i)
            {
                if (path.data()[i] == '\\')
                    path.data()[i] = '/';
            }
            PutText(path);
            break;
        }
        case eTypeData::Float: PutFloat(*TData::GetRefFloat(value)); break;
        case eTypeData::VRect:
            PutList(*TData::GetRefVRect(value), [this](const wxRect& r) { PutRect(r); });
            break;
        case eTypeData::VSprite:
            PutList(*TData::GetRefVSprite(value), [this](const TSprite& s) { PutSprite(s); });
            break;
        case eTypeData::VPoint:
            PutList(*TData::GetRefVPoint(value), [this](const wxPoint& p) { PutPoint(p); });
            break;
        case eTypeData::VString:
        case eTypeData::VPath:
            // Both list types hold TCharHolder items and share this encoding. The change from
            // backslashes to slashes above is made for a single Path value only, not for the items
            // of these lists.
            PutList(*static_cast<std::vector<TCharHolder>*>(value),
                    [this](const TCharHolder& t) { PutText(t); });
            break;
        case eTypeData::VInt:
            PutList(*TData::GetRefVInt(value), [this](int v) { PutI32(v); });
            break;
        case eTypeData::VFloat:
            PutList(*TData::GetRefVFloat(value), [this](float v) { PutFloat(v); });
            break;
        case eTypeData::Point: PutPoint(*TData::GetRefPoint(value)); break;
        case eTypeData::Rect: PutRect(*TData::GetRefRect(value)); break;
        case eTypeData::Sprite: PutSprite(*TData::GetRefSprite(value)); break;
        case eTypeData::Link: PutLink(*TData::GetRefLink(value)); break;
        case eTypeData::Links:
            PutList(*TData::GetRefLinks(value), [this](const TLink& l) { PutLink(l); });
            break;
        default: break;
        }
    }

private:
    void Put(const void* bytes, size_t count)
    {
        if (m_ok && !m_out.AppendData(bytes, static_cast<unsigned long>(count)))
            m_ok = false;
    }

    TMemoryBuffer& m_out;
    bool m_ok = true;
};

// A table that takes part in the save, with its field list. The tree nodes and the record values
// are both produced from this one list, which keeps their order identical.
struct TSaveTable
{
    TTable* table;
    std::vector<const TTypeData*> fields;
};

// The body, behind a header of kBinaryHeaderSize bytes left for the
// envelope, into `out`.
bool WriteBody(TQuorvellan& database, bool saveGame, TMemoryBuffer& out, wxEvtHandler* handler)
{
    database.InitWithVersion(database.GetDataVersion());
    TQuorvellanObject* game = database.GetGamePointer();
    if (!game || !game->GetDataGroup() || !game->GetDataGroup()->GetTypeGroupPtr())
    {
        QLOG_ERROR("%sthe database has no game record; nothing is written.", kError);
        return false;
    }
    const TTypeGroup* gameGroup = game->GetDataGroup()->GetTypeGroupPtr();

    LoadSaveProgressEvent::Post(handler, "ProgressSave%s", -1, true);
    // The tree has four levels: the root, then the tables beside the header nodes and the game
    // group, then the record group below each table, then the fields. The reader takes the value
    // blocks in the order of the nodes under the root, so the blocks below must be written in that
    // same order.
    bin_structure root(kNameRoot);
    root.Add(kNameProjectType);
    root.Add(kNameRevision);
    root.Add(kNameVersion);

    gameGroup->SetupNeededTypes(saveGame, false, true);
    // This list gives the nodes of the game group here and the game's values further down; both
    // loops must run over it in the same order.
    const std::vector<const TTypeData*> gameFields = gameGroup->GetNeededTypes();
    bin_structure& gameNode = root.Add(static_cast<int16_t>(gameGroup->GetDescription()));
    for (const TTypeData* definition : gameFields)
        gameNode.Add(static_cast<int16_t>(definition->GetDescription()));

    std::vector<TSaveTable> tables;
    for (TTable* table : database.GetTablesInCreationOrder())
    {
        // A table left out here gets neither a node in the tree nor a block of values, so the
        // reader never expects one.
        const TTypeGroup* group = table->GetTypeGroup();
        if (!group || !group->IsFittingSaveGameType(saveGame))
            continue;
        group->SetupNeededTypes(saveGame, false, true);
        tables.push_back({table, group->GetNeededTypes()});
        bin_structure& records =
            root.Add(static_cast<int16_t>(table->GetDescription()))
                .Add(static_cast<int16_t>(group->GetDescription()));
        for (int16_t header : {kNameName, kNameId, kNameOrder, kNameLastModified})
            records.Add(header);
        for (const TTypeData* definition : tables.back().fields)
            records.Add(static_cast<int16_t>(definition->GetDescription()));
    }

    if (!out.Init(kSaveReserve) || !out.Extend(kBinaryHeaderSize))
        return false;
    TBodyWriter writer(out);
    writer.writeStructure(root);
    // These three values stand directly behind the tree, and Prepare reads them in this order. The
    // version has to come before all field values, since the reader needs it to choose the schema
    // they are decoded with.
    writer.PutI32(database.GetProjectType());
    writer.PutI32(database.GetRevision());
    writer.PutI32(database.GetDataVersion());

    TDataGroup* gameData = game->GetDataGroup();
    for (const TTypeData* definition : gameFields)
        writer.saveObject(gameData->GetData(*definition), definition->GetType());

    // Index of the next entry of tables. It works because both loops use the creation order: a
    // table that is not the next entry was left out of the tree and is passed over here as well.
    size_t next = 0;
    int lastTable = -1;
    for (TTable* table : database.GetTablesInCreationOrder())
    {
        lastTable = table->GetIdentifier();
        LoadSaveProgressEvent::Post(handler, "ProgressSave%s", lastTable, true);
        if (next >= tables.size() || tables[next].table != table)
            continue;
        const std::vector<const TTypeData*>& fields = tables[next++].fields;
        // The count stands in front of the records, so they are counted beforehand. Temporary
        // objects are not saved, and the loop below must leave out exactly the same ones: five
        // objects with two temporary ones among them give a count of 3 and three records.
        int32_t count = 0;
        for (int i = 0; i < table->GetCount(); ++i)
        {
            if (!table->GetObjectAt(static_cast<size_t>(i))->IsTemporary())
                ++count;
        }
        writer.PutI32(kBinaryTableMarker);
        writer.PutI32(count);
        for (int i = 0; i < table->GetCount(); ++i)
        {
            TQuorvellanObject* object = table->GetObjectAt(static_cast<size_t>(i));
            if (object->IsTemporary())
                continue;
            TDataGroup* data = object->GetDataGroup();
            // The record header, in the order ReadTable takes it: name, object number, order, last
            // modified. With an empty name it takes 16 bytes, the base value of minRecord.
            writer.PutText(data->GetName());
            writer.PutI32(object->GetId().GetObjectId());
            writer.PutI32(object->GetOrder());
            writer.PutI32(data->GetLastModified());
            for (const TTypeData* definition : fields)
                writer.saveObject(data->GetData(*definition), definition->GetType());
        }
    }
    LoadSaveProgressEvent::Post(handler, "Speichern", lastTable, false);
    // The writer goes on silently after a failed append, so the body may be incomplete until this
    // test has passed.
    if (!writer.IsOk())
    {
        QLOG_ERROR("%sthe body does not fit into memory; nothing is written.", kError);
        out.ReleaseMemory();
        return false;
    }
    return true;
}

// --- reading -----------------------------------------------------------------------------

// A stored text: a length that counts a terminating NUL is taken without it,
// and so are further NUL bytes at the end (they end a text anyway, and the
// writer, which leaves out the terminator, could not give them back: each
// save would lose one).
void AssignStoredText(TCharHolder& text, const char* bytes, int32_t length)
{
    while (length > 0 && bytes[length - 1] == '\0')
        --length;
    if (length == 0)
        text.Clear();
    else
        text.Assign(bytes, bytes + length);
}

// One field of a record, resolved once against the schema. Both walks go through these entries in
// the order of the tree, which is the order of the values in the body.
struct TFieldPlan
{
    const TTypeData* definition;
    eTypeData type;
    // The number of the field in the schema. Links need it when they are decoded, because the link
    // index is kept by record, target and field.
    int field;
    // False for a field a savegame may not set: its value is read past.
    bool apply;
};

// What one node under the root means for reading. The plans stay in the order of the nodes, and
// each one except a header node stands for one stretch of the values.
struct TNodePlan
{
    enum Kind
    {
        eHeader,
        eGame,
        eTable
    };
    Kind kind = eHeader;
    TTable* table = nullptr;
    const TTypeGroup* group = nullptr;
    std::vector<TFieldPlan> fields;
    // Bytes a record takes at least: its header and the fixed parts of its
    // values.
    size_t minRecord = 0;
};

// Reads one body in fixed steps: Prepare, a checking Walk with apply false, BeforeApply, then the
// filling Walk. Prepare must come first, since it finds the start of the values and builds the
// plans that both walks follow. RestoreSchema takes back the schema change when one of the steps
// fails.
class TBodyReader
{
public:
    TBodyReader(TQuorvellan& database, const TMemoryBuffer& body, bool saveGame,
                TLoadingTypeEnum type)
        : m_database(database), m_body(body), m_saveGame(saveGame), m_type(type)
    {
    }

    // Parses the tree and the header, sets the schema up for the body's
    // data version and resolves every number of the tree. Nothing else
    // changes.
    bool Prepare()
    {
        TBinaryCursor cursor(m_body.GetData(), m_body.GetLen());
        bin_structure root;
        if (!make_structure(cursor, root, 0))
            return Damaged(cursor, "the schema tree");
        int32_t projectType = 0;
        int32_t revision = 0;
        if (!cursor.ReadI32(projectType) || !cursor.ReadI32(revision) || !cursor.ReadI32(m_version))
            return Damaged(cursor, "the header");
        m_projectType = projectType;
        m_revision = revision;
        // The values start here; each walk uses a fresh cursor and skips to this offset.
        m_dataStart = cursor.GetOffset();
        if (root.number != kNameRoot)
        {
            QLOG_ERROR("%sthe schema tree starts with %d instead of %d.", kError, root.number,
                       kNameRoot);
            return false;
        }
        // A newer body is refused before the schema is set up for it and
        // before anything of the database changes.
        if (!m_database.IsReadableDataVersion(m_version, m_saveGame))
            return false;
        // Every number of the tree is resolved against the schema of the
        // body's version. A schema already set up for it (by the first pass)
        // is kept, and with it the temporary blocks made under it.
        const TQuorvellanObject* game = m_database.GetGamePointer();
        const TTypeGroup* gameGroup =
            game && game->GetDataGroup() ? game->GetDataGroup()->GetTypeGroupPtr() : nullptr;
        // Remembers that the body's version differs from the database's own, also when a first
        // pass has already set the schema up and InitWithVersion is not needed again. BeforeApply
        // then creates the temporary data, and RestoreSchema has something to undo.
        m_schemaChanged = m_version != m_database.GetDataVersion();
        if (!gameGroup || gameGroup->GetFileVersion() != m_version)
            m_database.InitWithVersion(m_version);
        return Plan(root);
    }

    // Walks the values: with `apply` false only checks that everything is
    // there; with `apply` true fills the database.
    bool Walk(bool apply, TSignalSlot* slot, wxEvtHandler* handler)
    {
        if (apply)
            TTable::OrderMayHaveChanged(); // lists of links and orders are rewritten
        if (apply && slot)
        {
            TSignalData request(eSignalLoadProgress);
            request.value1 = 0;
            request.value2 = kProgressSteps;
            TSignalData reply;
            slot->Signal(request, reply);
        }
        m_handler = apply ? handler : nullptr;
        TBinaryCursor cursor(m_body.GetData(), m_body.GetLen());
        // The result needs no test, because Prepare has already read up to this offset in the same
        // body.
        cursor.Skip(m_dataStart);
        const std::vector<TTable*>& order = m_database.GetTablesInCreationOrder();
        const TTable* first = order.empty() ? nullptr : order.front();
        for (const TNodePlan& node : m_nodes)
        {
            bool ok = true;
            // The game record is applied in every filling walk, whichever pass it is; only the
            // tables are divided between the passes.
            if (node.kind == TNodePlan::eGame)
                ok = ReadGame(cursor, node, apply);
            else if (node.kind == TNodePlan::eTable)
            {
                // The first pass reads the first table (the loading screens),
                // the second pass every other table.
                const bool isFirst = node.table == first;
                const bool read = m_type == eLoadingTypeComplete
                                  || (m_type == eLoadingTypePreload && isFirst)
                                  || (m_type == eLoadingTypeFromPreload && !isFirst);
                // A table that belongs to the other pass is still walked, with apply false. Its
                // bytes must be passed to reach the next block, as nothing in the body says where
                // a block ends.
                ok = ReadTable(cursor, node, apply && read);
            }
            if (!ok)
                return false;
        }
        // Reported by the checking walk only, so that the filling walk does not repeat the
        // message.
        if (!apply && cursor.GetRemaining() > 0)
            QLOG_WARNING("%s%ld bytes after the last table are ignored.", kError,
                         static_cast<long>(cursor.GetRemaining()));
        return true;
    }

    // Empties what the pass replaces and prepares the records for the
    // body's data version.
    void BeforeApply()
    {
        m_database.ClearForLoad(m_saveGame ? eSaveGameOnly : eSaveGameDataOnly, m_type);
        m_database.StoreLinksCount();
        if (m_schemaChanged)
            m_database.CreateTempData();
        // A savegame leaves the project type and the revision as the loaded project set them,
        // although its body holds both values.
        if (!m_saveGame)
        {
            m_database.SetProjectType(m_projectType);
            m_database.SetRevision(m_revision);
        }
    }

    // Brings the schema back to the database's own version and drops the temporary data. It does
    // nothing when the versions agree or when Prepare failed before it compared them, and clearing
    // the flag makes a second call do nothing. LoadBody calls it on failure only.
    void RestoreSchema()
    {
        if (!m_schemaChanged)
            return;
        m_database.InitWithVersion(m_database.GetDataVersion());
        m_database.RemoveTempData();
        m_schemaChanged = false;
    }

    int GetVersion() const { return m_version; }

    // Reads a node and its subtree at the cursor.
    static bool make_structure(TBinaryCursor& cursor, bin_structure& node, int depth)
    {
        int16_t count = 0;
        if (!cursor.ReadI16(node.number) || !cursor.ReadI16(count))
            return false;
        // A leaf may stand at any depth; the limits below apply only to a node that claims
        // children. A negative count is not caught here but by CanHold.
        if (count == 0)
            return true;
        // Fields have no children, and every child takes at least 4 bytes.
        if (depth >= kTreeDepth || !cursor.CanHold(count, 4))
            return false;
        // The count is positive and has been held against the bytes left, at 4 bytes a child. With
        // 40 bytes left a count of 11 was refused before this allocation.
        node.children.resize(static_cast<size_t>(count));
        for (bin_structure& child : node.children)
        {
            if (!make_structure(cursor, child, depth + 1))
                return false;
        }
        return true;
    }

private:
    // Returns false so that a caller can log and leave in one statement. A read that fails does
    // not move the cursor, so the logged byte is where the part that did not fit begins.
    bool Damaged(const TBinaryCursor& cursor, const char* what)
    {
        QLOG_ERROR("%sthe body is truncated or damaged in %s (byte %ld of %ld).", kError, what,
                   static_cast<long>(cursor.GetOffset()), static_cast<long>(m_body.GetLen()));
        return false;
    }

    bool PlanFields(const bin_structure& node, const TTypeGroup& group, TNodePlan& plan)
    {
        plan.minRecord = 16; // name length, id, order, last modified
        for (const bin_structure& child : node.children)
        {
            const int n = child.number;
            // The header names are accepted at any place among the fields, but they do not change
            // how the record header is read.
            if (IsHeaderName(n))
                continue;
            const TTypeData* definition = FindField(group, n);
            if (!definition)
            {
                QLOG_ERROR("%s%s (id: %d) is no field of %s (id: %d) in data version %d.", kError,
                           TXMLNames::GetString(n), n, TXMLNames::GetString(group.GetDescription()),
                           group.GetDescription(), m_version);
                return false;
            }
            // A project sets every field. A savegame sets only those marked for savegames; the
            // others stay in the plan, because their bytes are in the body and must be passed.
            const bool apply = !m_saveGame || definition->IsFittingSaveGameType(true);
            if (!apply)
                QLOG_WARNING("%sField %s (id: %d) of %s (id: %d) is not stored in savegames; the "
                             "savegame's value is ignored.",
                             kError, TXMLNames::GetString(n), n,
                             TXMLNames::GetString(group.GetDescription()), group.GetDescription());
            plan.fields.push_back({definition, definition->GetType(), n, apply});
            // For a group with one Int and one Point field this gives 16 + 4 + 8 = 28, so a table
            // block claiming 10 records needs at least 280 bytes. The game node gets such a sum
            // too, but only ReadTable uses it.
            plan.minRecord += MinValueSize(definition->GetType());
        }
        return true;
    }

    bool Plan(const bin_structure& root)
    {
        const TQuorvellanObject* game = m_database.GetGamePointer();
        const TTypeGroup* gameGroup =
            game && game->GetDataGroup() ? game->GetDataGroup()->GetTypeGroupPtr() : nullptr;
        for (const bin_structure& child : root.children)
        {
            TNodePlan plan;
            const int n = child.number;
            // Nothing is left to read for these nodes: Prepare has taken their values from behind
            // the tree.
            if (n == kNameProjectType || n == kNameRevision || n == kNameVersion)
            {
                plan.kind = TNodePlan::eHeader;
            }
            else if (gameGroup && n == gameGroup->GetDescription())
            {
                plan.kind = TNodePlan::eGame;
                plan.group = gameGroup;
                if (!PlanFields(child, *gameGroup, plan))
                    return false;
            }
            else
            {
                const int tableId = m_database.GetTableIdentifierByDescription(n, false);
                TTable* table = nullptr;
                if (tableId == -2 || !m_database.GetTable(tableId, &table) || !table->GetTypeGroup())
                {
                    QLOG_ERROR("%sthe body holds table %s (id: %d), which the database does not "
                               "know.",
                               kError, TXMLNames::GetString(n), n);
                    return false;
                }
                const TTypeGroup* group = table->GetTypeGroup();
                // A table node must have exactly one child, the group of the table's records. With
                // another group the fields would be resolved against the wrong definitions.
                if (child.children.size() != 1 || child.children[0].number != group->GetDescription())
                {
                    QLOG_ERROR("%stable %s (id: %d) does not hold records of %s (id: %d).", kError,
                               TXMLNames::GetString(n), n,
                               TXMLNames::GetString(group->GetDescription()),
                               group->GetDescription());
                    return false;
                }
                plan.kind = TNodePlan::eTable;
                plan.table = table;
                plan.group = group;
                if (!PlanFields(child.children[0], *group, plan))
                    return false;
            }
            m_nodes.push_back(std::move(plan));
        }
        return true;
    }

    bool ReadGame(TBinaryCursor& cursor, const TNodePlan& node, bool apply)
    {
        // With a null record ReadValues only passes over the values, which makes this the checking
        // mode of the same code.
        TQuorvellanObject* game = apply ? m_database.GetGamePointer() : nullptr;
        LoadSaveProgressEvent::Post(m_handler, "ProgressLoad%s", -1, true);
        if (!ReadValues(cursor, node, game))
            return Damaged(cursor, "the game record");
        // The form stores neither the game record's name nor its last-modified
        // value: a project gives it the empty name and 0; a savegame leaves
        // them to the running game, as it does with every record it updates.
        if (game && !m_saveGame)
        {
            game->GetDataGroup()->Serialize(1, 1, 0, TCharHolder());
            node.group->OnInit(*game);
        }
        return true;
    }

    bool ReadTable(TBinaryCursor& cursor, const TNodePlan& node, bool apply)
    {
        TTable* table = node.table;
        LoadSaveProgressEvent::Post(m_handler, "ProgressLoad%s", table->GetIdentifier(), true);
        int32_t marker = 0;
        int32_t count = 0;
        // The marker is the only fixed point between the values. If an earlier block was decoded
        // with a wrong length, this is where it is likely to show.
        if (!cursor.ReadI32(marker))
            return Damaged(cursor, "a table block");
        if (marker != kBinaryTableMarker)
        {
            QLOG_ERROR("%sthe block of table %s (id: %d) does not start with the table marker "
                       "(byte %ld).",
                       kError, table->GetTableName(), table->GetIdentifier(),
                       static_cast<long>(cursor.GetOffset() - 4));
            return false;
        }
        // Bounds the count by the bytes left before the loop starts. A record takes at least 16
        // bytes, so a negative or absurdly large count is refused here.
        if (!cursor.ReadI32(count) || !cursor.CanHold(count, node.minRecord))
            return Damaged(cursor, "a record count");
        if (apply && !m_saveGame)
            table->SetVersionedId(-1);
        // A project creates every record. A savegame creates records only in active tables; in the
        // others it updates the records that are already there.
        const bool create = !m_saveGame || table->IsActiveTable();
        for (int32_t i = 0; i < count; ++i)
        {
            // The name points into the body and is not terminated by a NUL, so it must be used
            // together with nameLength and only while the body exists.
            const char* name = nullptr;
            int32_t nameLength = 0;
            int32_t id = 0;
            int32_t order = 0;
            int32_t lastModified = 0;
            if (!cursor.ReadI32(nameLength) || !cursor.CanHold(nameLength, 1)
                || !cursor.ReadBytes(name, static_cast<size_t>(nameLength)) || !cursor.ReadI32(id)
                || !cursor.ReadI32(order) || !cursor.ReadI32(lastModified))
                return Damaged(cursor, "a record header");
            // The checking walk makes this test too, so a bad number refuses the load before the
            // database is cleared.
            if (id < 0 || id == INT_MAX)
            {
                QLOG_ERROR("%srecord %d of table %s (id: %d) has the object number %d, which no "
                           "object can have.",
                           kError, i, table->GetTableName(), table->GetIdentifier(), id);
                return false;
            }
            TQuorvellanObject* record = nullptr;
            if (apply && create)
            {
                // A number the table holds already is refused (logged there).
                record = table->CreateObjectLoad(id);
                // When no record was created the pointer stays null: the header is dropped, and
                // the values of this record are read past, so that the next one starts at the
                // right byte.
                if (record)
                {
                    TCharHolder text;
                    AssignStoredText(text, name, nameLength);
                    record->GetDataGroup()->Serialize(id, order, lastModified, text);
                }
            }
            else if (apply)
            {
                // A savegame updates the data record of that number; one the
                // database no longer has is read past.
                record = table->GetObject(TId(id, table->GetIdentifier()));
            }
            if (!ReadValues(cursor, node, record))
                return Damaged(cursor, "a record");
            // This comes after ReadValues, so OnInit gets a record that already holds its values.
            // A savegame leaves out OnInit but still reports the object number to the table.
            if (record)
            {
                if (!m_saveGame)
                    node.group->OnInit(*record);
                table->NotifyNewId(id);
            }
        }
        return true;
    }

    // The values of one record, into `record` or (null) read past.
    bool ReadValues(TBinaryCursor& cursor, const TNodePlan& node, TQuorvellanObject* record)
    {
        for (const TFieldPlan& field : node.fields)
        {
            // Stays null for a null record and for a field that is not applied, and GetData may
            // leave it null as well. In each case SkipValue passes the bytes that loadObject would
            // have read.
            void* storage = nullptr;
            if (record && field.apply)
                storage = record->GetDataGroup()->GetData(*field.definition);
            const bool ok = storage ? loadObject(cursor, storage, field.type, field.field, *record)
                                    : SkipValue(cursor, field.type);
            if (!ok)
                return false;
        }
        return true;
    }

    // --- skipping ---

    static bool SkipText(TBinaryCursor& cursor)
    {
        // CanHold refuses a negative length before the cast, which would otherwise turn it into a
        // huge unsigned count.
        int32_t length = 0;
        return cursor.ReadI32(length) && cursor.CanHold(length, 1)
               && cursor.Skip(static_cast<size_t>(length));
    }

    // Path, 4 bytes of pause, name, then 16 bytes for x, y, transparency mode and colour.
    static bool SkipSprite(TBinaryCursor& cursor)
    {
        return SkipText(cursor) && cursor.Skip(4) && SkipText(cursor) && cursor.Skip(16);
    }

    // For items of one fixed size the whole list is passed in one step. The product cannot
    // overflow, since CanHold has just shown that so many items fit into the bytes left.
    static bool SkipFixedList(TBinaryCursor& cursor, size_t itemSize)
    {
        int32_t count = 0;
        return cursor.ReadI32(count) && cursor.CanHold(count, itemSize)
               && cursor.Skip(static_cast<size_t>(count) * itemSize);
    }

    // For items of varying length: each is passed on its own, and itemSize is only the least size
    // of one, used to bound the count.
    template <class F>
    static bool SkipList(TBinaryCursor& cursor, size_t itemSize, F skip)
    {
        int32_t count = 0;
        if (!cursor.ReadI32(count) || !cursor.CanHold(count, itemSize))
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            if (!skip(cursor))
                return false;
        }
        return true;
    }

    // Passes exactly the bytes that saveObject writes and loadObject reads for the type. A change
    // to an encoding must be made in all three, and in MinValueSize when the least size changes;
    // otherwise the checking walk and the filling walk no longer end at the same byte.
    static bool SkipValue(TBinaryCursor& cursor, eTypeData type)
    {
        switch (type)
        {
        case eTypeData::Bool: return cursor.Skip(1);
        case eTypeData::Int:
        case eTypeData::Float: return cursor.Skip(4);
        case eTypeData::String:
        case eTypeData::Path: return SkipText(cursor);
        case eTypeData::VRect: return SkipFixedList(cursor, kSizeRect);
        case eTypeData::VSprite: return SkipList(cursor, kSizeSprite, SkipSprite);
        case eTypeData::VPoint: return SkipFixedList(cursor, kSizePoint);
        case eTypeData::VString:
        case eTypeData::VPath: return SkipList(cursor, kSizeText, SkipText);
        case eTypeData::VInt:
        case eTypeData::VFloat: return SkipFixedList(cursor, 4);
        case eTypeData::Point: return cursor.Skip(kSizePoint);
        case eTypeData::Rect: return cursor.Skip(kSizeRect);
        case eTypeData::Sprite: return SkipSprite(cursor);
        case eTypeData::Link: return cursor.Skip(kSizeLink);
        case eTypeData::Links: return SkipFixedList(cursor, kSizeLink);
        default: return true; // no storage, nothing stored
        }
    }

    // --- decoding ---

    static bool LoadText(TBinaryCursor& cursor, TCharHolder& text)
    {
        int32_t length = 0;
        const char* bytes = nullptr;
        if (!cursor.ReadI32(length) || !cursor.CanHold(length, 1)
            || !cursor.ReadBytes(bytes, static_cast<size_t>(length)))
            return false;
        AssignStoredText(text, bytes, length);
        return true;
    }

    // Bridges int32_t and int, so that it serves both single values and LoadList. The target is
    // changed only when the read succeeds.
    static bool LoadInt(TBinaryCursor& cursor, int& value)
    {
        int32_t read = 0;
        if (!cursor.ReadI32(read))
            return false;
        value = read;
        return true;
    }

    static bool LoadPoint(TBinaryCursor& cursor, wxPoint& point)
    {
        int32_t x = 0;
        int32_t y = 0;
        if (!cursor.ReadI32(x) || !cursor.ReadI32(y))
            return false;
        point = wxPoint(x, y);
        return true;
    }

    static bool LoadRect(TBinaryCursor& cursor, wxRect& rect)
    {
        int32_t v[4] = {0, 0, 0, 0};
        for (int32_t& part : v)
        {
            if (!cursor.ReadI32(part))
                return false;
        }
        rect = wxRect(v[0], v[1], v[2], v[3]);
        return true;
    }

    // In place: the members the encoding does not hold keep their values;
    // the colour is taken only in colour-key mode.
    static bool LoadSprite(TBinaryCursor& cursor, TSprite& sprite)
    {
        // The numbers are collected first and set together, whereas the two texts are stored while
        // they are read. A failure in the middle therefore leaves changed texts with the old
        // numbers.
        int32_t pause = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t mode = 0;
        int32_t colour = 0;
        if (!LoadText(cursor, sprite.GetPathNonConst()) || !cursor.ReadI32(pause)
            || !LoadText(cursor, sprite.GetNameNonConst()) || !cursor.ReadI32(x)
            || !cursor.ReadI32(y) || !cursor.ReadI32(mode) || !cursor.ReadI32(colour))
            return false;
        sprite.SetPause(pause);
        sprite.SetPosition(wxPoint(x, y), -1);
        sprite.SetTransparency(static_cast<eTransparencyMode>(mode), colour);
        return true;
    }

    static bool LoadLink(TBinaryCursor& cursor, TLink& link, int field)
    {
        int32_t id = 0;
        int32_t table = 0;
        uint8_t any = 0;
        uint8_t parent = 0;
        if (!cursor.ReadI32(id) || !cursor.ReadI32(table) || !cursor.ReadByte(any)
            || !cursor.ReadByte(parent))
            return false;
        // Mind the order: the body holds the any flag before the parent flag, while Serialize
        // takes parent first and any second. Any nonzero byte counts as set.
        link.Serialize(id, table, field, parent != 0, any != 0);
        return true;
    }

    // The count is checked against the least item size before the list is resized. Resizing keeps
    // the items already there and load writes into them, so a sprite at an old position keeps the
    // members its encoding does not hold.
    template <class T, class F>
    static bool LoadList(TBinaryCursor& cursor, std::vector<T>& list, size_t itemSize, F load)
    {
        int32_t count = 0;
        if (!cursor.ReadI32(count) || !cursor.CanHold(count, itemSize))
            return false;
        list.resize(static_cast<size_t>(count));
        for (T& item : list)
        {
            if (!load(cursor, item))
                return false;
        }
        return true;
    }

    // The links a record held leave the link index before new ones replace
    // them; parent links are not in it.
    void LeaveIndex(const TQuorvellanObject& record, const TLink& link, int field)
    {
        // The same kinds of link that Register does not enter with AddLink are left out here:
        // parent links, any links and links without a target.
        if (!link.IsParentLink() && !link.IsAnyLink() && link.GetId().IsSet())
            m_database.RemoveLink(record.GetId(), link.GetId(), field);
    }

    // A savegame does not make a record of a data table the child of
    // another: the parent flag of such a link is dropped (the link stays).
    // The records of the savegame-only tables are the savegame's own, and a
    // link to the record's own child in that field changes no parent
    // (savegameParentLinks.h).
    void KeepParentsOfDataRecords(const TQuorvellanObject& record, TLink& link, int field)
    {
        if (!m_saveGame)
            return;
        const eSavegameParentLink reading = ReadSavegameParentLink(m_database, record.GetId(), link, field);
        // Every other reading drops the parent flag, but only PlainWarned also writes a warning.
        if (reading == eSavegameParentLink::Kept)
            return;
        const int group = record.GetDataGroup()->GetTypeGroupPtr()->GetDescription();
        if (reading == eSavegameParentLink::PlainWarned)
            QLOG_WARNING("%sfield %s (id: %d) of %s (id: %d) makes %s a child; a savegame does not "
                         "change the parent of a record of a data table, so the link is read as a "
                         "plain one.",
                         kError, TXMLNames::GetString(field), field, TXMLNames::GetString(group), group,
                         link.GetId().ToString());
        // Writes the link again with the same target and field and with both flags off, so that
        // Register files it as a plain link.
        link.Serialize(link.GetId().GetObjectId(), link.GetId().GetTableId(), field, false, false);
    }

    // Enters a freshly read link into the database's index. It chooses by the parent flag, so it
    // must run after KeepParentsOfDataRecords, which may clear that flag. An any link or a link
    // without a target gets no entry.
    void Register(const TQuorvellanObject& record, const TLink& link, int field)
    {
        if (link.IsAnyLink() || !link.GetId().IsSet())
            return;
        if (link.IsParentLink())
            m_database.AddParentLink(record.GetId(), link.GetId(), field);
        else
            m_database.AddLink(record.GetId(), link.GetId(), field, false);
    }

    // Decodes one value of value type `type` into its storage.
    bool loadObject(TBinaryCursor& cursor, void* value, eTypeData type, int field,
                    const TQuorvellanObject& record)
    {
        switch (type)
        {
        case eTypeData::Bool:
        {
            uint8_t byte = 0;
            if (!cursor.ReadByte(byte))
                return false;
            *TData::GetRefBool(value) = byte != 0;
            return true;
        }
        case eTypeData::Int: return LoadInt(cursor, *TData::GetRefInt(value));
        case eTypeData::String:
        // Both types are stored in a TCharHolder, so the value is cast directly. A path is taken
        // as it stands in the body; its slashes were set when it was written.
        case eTypeData::Path: return LoadText(cursor, *static_cast<TCharHolder*>(value));
        case eTypeData::Float: return cursor.ReadFloat(*TData::GetRefFloat(value));
        case eTypeData::VRect: return LoadList(cursor, *TData::GetRefVRect(value), kSizeRect, LoadRect);
        case eTypeData::VSprite:
            return LoadList(cursor, *TData::GetRefVSprite(value), kSizeSprite, LoadSprite);
        case eTypeData::VPoint:
            return LoadList(cursor, *TData::GetRefVPoint(value), kSizePoint, LoadPoint);
        case eTypeData::VString:
        case eTypeData::VPath:
            return LoadList(cursor, *static_cast<std::vector<TCharHolder>*>(value), kSizeText,
                            LoadText);
        case eTypeData::VInt: return LoadList(cursor, *TData::GetRefVInt(value), 4, LoadInt);
        case eTypeData::VFloat:
            return LoadList(cursor, *TData::GetRefVFloat(value), 4,
                            [](TBinaryCursor& c, float& f) { return c.ReadFloat(f); });
        case eTypeData::Point: return LoadPoint(cursor, *TData::GetRefPoint(value));
        case eTypeData::Rect: return LoadRect(cursor, *TData::GetRefRect(value));
        case eTypeData::Sprite: return LoadSprite(cursor, *TData::GetRefSprite(value));
        case eTypeData::Link:
        {
            TLink& link = *TData::GetRefLink(value);
            // This must come before LoadLink, which overwrites the old target; afterwards the
            // index entry of the old link could no longer be found.
            LeaveIndex(record, link, field);
            if (!LoadLink(cursor, link, field))
                return false;
            KeepParentsOfDataRecords(record, link, field);
            Register(record, link, field);
            return true;
        }
        case eTypeData::Links:
        {
            std::vector<TLink>& links = *TData::GetRefLinks(value);
            for (const TLink& link : links)
                LeaveIndex(record, link, field);
            // An empty list makes LoadList start from fresh links instead of writing into the old
            // ones.
            links.clear();
            if (!LoadList(cursor, links, kSizeLink,
                          [field](TBinaryCursor& c, TLink& l) { return LoadLink(c, l, field); }))
                return false;
            // The links are registered only after the whole list has been read, so a list that
            // breaks off in the middle adds nothing to the index.
            for (TLink& link : links)
            {
                KeepParentsOfDataRecords(record, link, field);
                Register(record, link, field);
            }
            return true;
        }
        default: return true;
        }
    }

    TQuorvellan& m_database;
    // Held by reference: the body must outlive the reader and stay unchanged between the two
    // walks, since both read the same bytes.
    const TMemoryBuffer& m_body;
    const bool m_saveGame;
    const TLoadingTypeEnum m_type;
    wxEvtHandler* m_handler = nullptr;
    int32_t m_version = 0;
    int m_projectType = -1;
    int m_revision = -1;
    size_t m_dataStart = 0;
    bool m_schemaChanged = false;
    std::vector<TNodePlan> m_nodes;
};

// Whether the envelope header starts with either magic.
bool HasBinaryMagic(const unsigned char* header)
{
    // All eight bytes are compared, including the NULs, which a string comparison would not reach.
    return std::memcmp(header, kMagicFile, 8) == 0 || std::memcmp(header, kMagicMemory, 8) == 0;
}

// Checks the envelope header and makes the body from the stored bytes. A
// body that would unpack past `maxLength` is refused before anything is
// unpacked.
bool UnpackBody(const unsigned char* header, const unsigned char* stored, size_t available,
                TMemoryBuffer& body, unsigned long maxLength, bool saveGame)
{
    if (!HasBinaryMagic(header))
    {
        QLOG_ERROR("%sthe data does not start with a binary project header.", kError);
        return false;
    }
    // The header holds 8 bytes of magic, the length of the unpacked body at offset 8 and the
    // number of stored bytes at offset 12, both little-endian.
    const uint32_t length = ReadLE32(header + 8);
    const uint32_t storedLength = ReadLE32(header + 12);
    // More bytes than promised are accepted and not looked at; fewer are refused before any of
    // them is read.
    if (storedLength > available)
    {
        QLOG_ERROR("%sthe header promises %lu stored bytes, but only %lu are there.", kError,
                   static_cast<unsigned long>(storedLength), static_cast<unsigned long>(available));
        return false;
    }
    // Equal lengths mean the body was stored unpacked, so the bytes are taken as they are. The
    // limit maxLength is not applied to such a body, which cannot be longer than the data at hand.
    if (storedLength == length)
    {
        if (!body.Init(length) || (length > 0 && !body.AppendData(stored, length)))
            return false;
        return true;
    }
    // The product is formed in 64 bits, because in 32 bits it would wrap from about 4 million
    // stored bytes on. As an example, 100 stored bytes allow a body of up to 103200 bytes.
    if (static_cast<uint64_t>(length) > static_cast<uint64_t>(storedLength) * kMaxInflateRatio)
    {
        QLOG_ERROR("%sa body of %lu bytes cannot be packed into %lu bytes.", kError,
                   static_cast<unsigned long>(length), static_cast<unsigned long>(storedLength));
        return false;
    }
    if (length > maxLength)
    {
        QLOG_ERROR("%s%s would unpack to %lu bytes, more than the %lu bytes this load reads.", kError,
                   saveGame ? "the savegame's state" : "the body", static_cast<unsigned long>(length), maxLength);
        return false;
    }
    // The stated length is only a promise: the body starts with it, within
    // a multiple of the stored bytes (an honest body is unpacked into one
    // block, never copied), and grows with what the stored bytes really
    // unpack to.
    if (!body.Init(InflateReserve(storedLength, length)))
        return false;
    // The length passed in limits the unpacking, and the second test refuses a body that ends
    // short of the stated length. The partial result is released on failure.
    if (!InflateGrowing(stored, storedLength, body, length) || body.GetLen() != length)
    {
        QLOG_ERROR("%sthe packed body (%lu bytes) does not unpack to the %lu bytes the header "
                   "states.",
                   kError, static_cast<unsigned long>(storedLength),
                   static_cast<unsigned long>(length));
        body.ReleaseMemory();
        return false;
    }
    return true;
}

// Checks the whole body, then fills the database.
bool LoadBody(TQuorvellan& database, const TMemoryBuffer& body, bool saveGame,
              TLoadingTypeEnum type, TSignalSlot* slot, wxEvtHandler* handler, int* version)
{
    TBodyReader reader(database, body, saveGame, type);
    if (!reader.Prepare() || !reader.Walk(false, nullptr, nullptr))
    {
        reader.RestoreSchema();
        return false;
    }
    // From here on the old content is gone. Whatever can refuse a body has to do so above, in
    // Prepare or in the checking walk, where the records are still untouched.
    reader.BeforeApply();
    if (!reader.Walk(true, slot, handler))
    {
        QLOG_ERROR("%sthe body could not be loaded although it was checked.", kError);
        reader.RestoreSchema();
        return false;
    }
    // The caller's variable is set only after a complete load and keeps its value on failure.
    if (version)
        *version = reader.GetVersion();
    return true;
}

// Takes over the body, which is freed on return unless a successful first pass moves it into the
// kept slot. An allocation failure anywhere in the load is turned into a logged false here, so it
// does not reach the caller as an exception.
bool LoadStored(TQuorvellan& database, std::unique_ptr<TMemoryBuffer> body, bool saveGame,
                TLoadingTypeEnum type, TSignalSlot* slot, wxEvtHandler* handler, int* version)
{
    bool ok = false;
    try
    {
        ok = LoadBody(database, *body, saveGame, type, slot, handler, version);
    }
    catch (const std::bad_alloc&)
    {
        QLOG_ERROR("%sout of memory while loading.", kError);
        ok = false;
    }
    if (ok && type == eLoadingTypePreload)
    {
        if (TQuorvellanObject* game = database.GetGamePointer())
            game->GetDataGroup()->RemoveTempData();
        // Only a successful preload gets here. The body is stamped with the game id, so that the
        // second pass can tell that it runs on the same database.
        Kept().gameId = database.GetGameId();
        Kept().body = std::move(body);
    }
    return ok;
}

bool LoadKept(TQuorvellan& database, bool saveGame, TSignalSlot* slot, wxEvtHandler* handler,
              int* version)
{
    if (!BinaryHasKeptBody(database))
    {
        QLOG_ERROR("%sno body was kept from a first pass.", kError);
        return false;
    }
    // The body is moved out before the slot is cleared, so it can be used once. If the second pass
    // fails, another attempt needs a new preload.
    std::unique_ptr<TMemoryBuffer> body = std::move(Kept().body);
    BinaryReleaseKeptBody();
    return LoadStored(database, std::move(body), saveGame, eLoadingTypeFromPreload, slot, handler,
                      version);
}
} // namespace

// --- TBinaryCursor ---------------------------------------------------------------------------

bool TBinaryCursor::Take(size_t count)
{
    // The bytes left are found by subtraction, which cannot wrap as long as the offset stays
    // within the size, and every method here keeps it there. A failure lasts: with size 10 and
    // offset 8, reading 4 bytes fails, and a following read of 1 byte fails too, although 2 bytes
    // are left. The offset stays at 8.
    if (m_failed || count > m_size - m_offset)
    {
        m_failed = true;
        return false;
    }
    return true;
}

bool TBinaryCursor::ReadI16(int16_t& value)
{
    if (!Take(2))
        return false;
    value = static_cast<int16_t>(ReadLE16(m_data + m_offset));
    m_offset += 2;
    return true;
}

bool TBinaryCursor::ReadI32(int32_t& value)
{
    if (!Take(4))
        return false;
    value = ReadLE32s(m_data + m_offset);
    m_offset += 4;
    return true;
}

bool TBinaryCursor::ReadByte(uint8_t& value)
{
    if (!Take(1))
        return false;
    value = m_data[m_offset++];
    return true;
}

bool TBinaryCursor::ReadFloat(float& value)
{
    if (!Take(4))
        return false;
    // The four bytes are put together as an integer first, which settles the byte order, and the
    // bit pattern is then copied into the float.
    const uint32_t bits = ReadLE32(m_data + m_offset);
    std::memcpy(&value, &bits, sizeof value);
    m_offset += 4;
    return true;
}

// Hands out a pointer into the cursor's memory instead of a copy. It lives as long as that memory,
// has no terminating NUL, and for a count of 0 may stand at the very end.
bool TBinaryCursor::ReadBytes(const char*& bytes, size_t count)
{
    if (!Take(count))
        return false;
    bytes = reinterpret_cast<const char*>(m_data + m_offset);
    m_offset += count;
    return true;
}

bool TBinaryCursor::Skip(size_t count)
{
    if (!Take(count))
        return false;
    m_offset += count;
    return true;
}

// Tests whether count items of at least itemSize bytes could still follow, without moving the
// cursor. It divides the bytes left instead of multiplying, so a large count cannot overflow: with
// 100 bytes left and items of 16 bytes, 6 pass and 7 fail. A negative count fails, and a failure
// blocks all further reads.
bool TBinaryCursor::CanHold(int64_t count, size_t itemSize)
{
    if (m_failed || count < 0
        || (itemSize > 0 && static_cast<uint64_t>(count) > (m_size - m_offset) / itemSize))
    {
        m_failed = true;
        return false;
    }
    return true;
}

// --- writing -------------------------------------------------------------------------------

bool BinarySaveToBuffer(TQuorvellan& database, bool saveGame, TBinaryForm form, TMemoryBuffer& out,
                        wxEvtHandler* handler)
{
    out.ClearMemory();
    if (!WriteBody(database, saveGame, out, handler))
        return false;
    // The buffer begins with the space left for the header, which does not count as part of the
    // body.
    const unsigned long length = out.GetLen() - kBinaryHeaderSize;
    // Taken only now that the body is complete, because the block may move while it grows.
    unsigned char* header = reinterpret_cast<unsigned char*>(out.GetData());
    std::memcpy(header, form == TBinaryForm::File ? kMagicFile : kMagicMemory, 8);
    // Both lengths are set to the same value first, which marks the body as unpacked. The header
    // is thus already right for the memory form and for every return below that leaves the body
    // unpacked.
    WriteLE32(header + 8, static_cast<uint32_t>(length));
    WriteLE32(header + 12, static_cast<uint32_t>(length));
    if (form == TBinaryForm::Memory)
        return true;

    // The body is stored packed only when that makes it smaller, so a stored
    // length equal to the body length always means "not packed".
    uLongf packedLength = compressBound(length);
    std::unique_ptr<Bytef[]> packed(new (std::nothrow) Bytef[packedLength]);
    if (!packed
        || compress(packed.get(), &packedLength,
                    reinterpret_cast<const Bytef*>(out.GetData() + kBinaryHeaderSize), length)
               != Z_OK)
    {
        QLOG_ERROR("%spacking the body failed; it is stored unpacked.", kError);
        return true;
    }
    if (packedLength >= length)
        return true;
    // The packed bytes are shorter than the body, so they fit over it in place. A body of 1000
    // bytes packed into 400 leaves 1000 at offset 8 and 400 at offset 12; packed into 1000 or more
    // it would have stayed unpacked.
    std::memcpy(out.GetData() + kBinaryHeaderSize, packed.get(), packedLength);
    out.Truncate(kBinaryHeaderSize + packedLength);
    WriteLE32(header + 12, static_cast<uint32_t>(packedLength));
    return true;
}

bool BinarySaveToFile(TQuorvellan& database, const wxFileName& file, bool saveGame,
                      wxEvtHandler* handler)
{
    // The complete output is built in memory before the target is opened, so a database that
    // cannot be written never touches the file.
    TMemoryBuffer out;
    if (!BinarySaveToBuffer(database, saveGame, TBinaryForm::File, out, handler))
        return false;
    TFile target;
    if (!target.OpenWrite(file))
    {
        QLOG_ERROR("%scannot create '%s'.", kError, file.GetFullPath());
        return false;
    }
    if (!target.WriteFromBuf(out))
    {
        target.Discard();
        QLOG_ERROR("%scannot write '%s'.", kError, file.GetFullPath());
        return false;
    }
    // The result of Close is the result of the save: a file that could not be closed properly does
    // not count as written.
    return target.Close();
}

// --- reading -------------------------------------------------------------------------------

bool BinaryLoad(TQuorvellan& database, TFile& file, bool saveGame, TLoadingTypeEnum type,
                TSignalSlot* slot, wxEvtHandler* handler, int* version)
{
    // The second pass works on the kept body alone and does not read from the file.
    if (type == eLoadingTypeFromPreload)
        return LoadKept(database, saveGame, slot, handler, version);
    if (type != eLoadingTypePreload && type != eLoadingTypeComplete)
        return false;

    unsigned char header[kBinaryHeaderSize];
    // Counted from the current position, so the binary data may start in the middle of a file. The
    // value stays signed for the comparison below, where a negative one is refused as too short.
    const long available = file.GetFileLength() - file.GetPosition();
    if (available < static_cast<long>(kBinaryHeaderSize)
        || file.ReadMem(header, kBinaryHeaderSize) != kBinaryHeaderSize)
    {
        QLOG_ERROR("%s'%s' is too short for a binary project header.", kError,
                   file.GetOriginalPath().GetFullPath());
        return false;
    }
    // Only the bytes the header says are stored are read, and only when they
    // are there.
    const uint32_t storedLength = ReadLE32(header + 12);
    const unsigned long rest = static_cast<unsigned long>(available) - kBinaryHeaderSize;
    // A body stored as it is (the savegame's state) is read straight into
    // the body: it is never held twice.
    const bool raw = storedLength <= rest && ReadLE32(header + 8) == storedLength && HasBinaryMagic(header);
    auto body = std::make_unique<TMemoryBuffer>();
    TMemoryBuffer stored;
    TMemoryBuffer& target = raw ? *body : stored;
    // When the header promises more than the file holds, nothing is read and stored stays empty;
    // UnpackBody then reports the error. A stored length of 0 is no read error either, even
    // without a buffer.
    if (storedLength <= rest)
    {
        char* bytes = target.Init(storedLength) ? target.Extend(storedLength) : nullptr;
        if (storedLength > 0 && (!bytes || file.ReadMem(bytes, storedLength) != storedLength))
        {
            QLOG_ERROR("%scannot read the stored body of '%s'.", kError,
                       file.GetOriginalPath().GetFullPath());
            return false;
        }
    }
    file.Close();
    // The checks of UnpackBody are not needed on this path: raw already stands for a valid magic,
    // equal lengths and enough bytes in the file.
    if (raw)
        return LoadStored(database, std::move(body), saveGame, type, slot, handler, version);

    // For a promise larger than the file, rest is passed as the available count. UnpackBody then
    // refuses the data by comparing the lengths, before it uses the empty buffer.
    if (!UnpackBody(header, reinterpret_cast<const unsigned char*>(stored.GetData()),
                    storedLength <= rest ? storedLength : rest, *body, database.GetMaxUnpackedLength(), saveGame))
        return false;
    // Frees the packed bytes before the database is filled, so that they do not take up memory
    // beside the unpacked body.
    stored.ReleaseMemory();
    return LoadStored(database, std::move(body), saveGame, type, slot, handler, version);
}

bool BinaryLoadFromBytes(TQuorvellan& database, const void* data, size_t size, bool saveGame,
                         TLoadingTypeEnum type, TSignalSlot* slot, wxEvtHandler* handler,
                         int* version)
{
    // This comes before the test of data and size, so the second pass may be called without any
    // bytes.
    if (type == eLoadingTypeFromPreload)
        return LoadKept(database, saveGame, slot, handler, version);
    if (type != eLoadingTypePreload && type != eLoadingTypeComplete)
        return false;
    if (!data || size < kBinaryHeaderSize)
    {
        QLOG_ERROR("%s%lu bytes are too short for a binary project header.", kError,
                   static_cast<unsigned long>(size));
        return false;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    auto body = std::make_unique<TMemoryBuffer>();
    if (!UnpackBody(bytes, bytes + kBinaryHeaderSize, size - kBinaryHeaderSize, *body,
                    database.GetMaxUnpackedLength(), saveGame))
        return false;
    // The load works on its own body, not on the caller's bytes. These are needed only during the
    // call, even when a first pass keeps the body.
    return LoadStored(database, std::move(body), saveGame, type, slot, handler, version);
}

// Drops the kept body, if there is one, and resets the id to its initial value; calling it with an
// empty slot changes nothing.
void BinaryReleaseKeptBody()
{
    Kept().gameId = -1;
    Kept().body.reset();
}

// Both conditions are needed: a body must be there, and it must have been kept for a database with
// this game id.
bool BinaryHasKeptBody(const TQuorvellan& database)
{
    return Kept().body && Kept().gameId == database.GetGameId();
}
