// The binary project form: envelopes and body layout, every value type
// through XML and binary and back, savegames in a savegame container, the two
// passes of a game load, and bodies that are truncated, damaged or name what
// the schema does not know.
#include "baselib/byteorder.h"
#include "baselib/charholder.h"
#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/keys.h"
#include "datastruct/binaryProject.h"
#include "datastruct/data.h"
#include "datastruct/table.h"
#include "datastruct/xmlwriter.h"
#include "support/allocationProbe.h"
#include "xmltestsupport.h"

#include <wx/app.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

namespace
{
using namespace testschema;
using xmltest::Dump;

// --- bytes ------------------------------------------------------------------------------

std::string Le32(uint32_t value)
{
    unsigned char bytes[4];
    WriteLE32(bytes, value);
    return std::string(reinterpret_cast<char*>(bytes), 4);
}

std::string Le16(uint16_t value)
{
    unsigned char bytes[2];
    WriteLE16(bytes, value);
    return std::string(reinterpret_cast<char*>(bytes), 2);
}

std::string Saved(TQuorvellan& db, bool saveGame, TBinaryForm form)
{
    // The check does not stop the test, because a function that returns a value cannot use the
    // ASSERT form. After a failed save the caller gets whatever the buffer holds.
    TMemoryBuffer out;
    EXPECT_TRUE(BinarySaveToBuffer(db, saveGame, form, out, nullptr));
    return std::string(out.GetData(), out.GetLen());
}

// The body of either envelope.
std::string BodyOf(const std::string& stored)
{
    const auto* header = reinterpret_cast<const unsigned char*>(stored.data());
    // The header is eight bytes of magic, the body's length at offset 8 and the length as stored
    // at offset 12. Equal lengths mean that the body follows unpacked.
    const uint32_t length = ReadLE32(header + 8);
    const uint32_t storedLength = ReadLE32(header + 12);
    if (length == storedLength)
        return stored.substr(kBinaryHeaderSize);
    std::string body(length, '\0');
    // zlib reads this variable as the room available and writes back the size it has produced.
    uLongf unpacked = length;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&body[0]), &unpacked,
                         reinterpret_cast<const Bytef*>(stored.data() + kBinaryHeaderSize),
                         storedLength),
              Z_OK);
    return body;
}

std::string MemoryForm(const std::string& body)
{
    // The literal contains NUL bytes, so its length has to be given, or the string would end after
    // "QBIN0". Both lengths are the same because nothing is packed.
    return std::string("QBIN0\0\0\0", 8) + Le32(static_cast<uint32_t>(body.size()))
           + Le32(static_cast<uint32_t>(body.size())) + body;
}

std::string PackedForm(const std::string& body)
{
    // The bound is the worst case for this input. compress needs that much room to be sure of
    // succeeding, and it replaces the value with the size really used.
    uLongf length = compressBound(body.size());
    std::string packed(length, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(&packed[0]), &length,
                       reinterpret_cast<const Bytef*>(body.data()), body.size()),
              Z_OK);
    // Cuts off the unused rest of the buffer, since the stored length in the header has to match
    // the bytes that follow. Unlike a real save, this packs the body even where that makes it
    // larger.
    packed.resize(length);
    return std::string("QBIN\0\0\0\0", 8) + Le32(static_cast<uint32_t>(body.size()))
           + Le32(static_cast<uint32_t>(packed.size())) + packed;
}

// What TQuorvellan::Load does around the reader: parents and link order.
bool LoadBytes(TQuorvellan& db, const std::string& bytes, bool saveGame,
               TLoadingTypeEnum type = eLoadingTypeComplete, int* version = nullptr,
               TSignalSlot* slot = nullptr, wxEvtHandler* handler = nullptr)
{
    const bool ok = BinaryLoadFromBytes(db, bytes.data(), bytes.size(), saveGame, type, slot,
                                        handler, version);
    if (ok)
    {
        // The reader leaves both steps to its caller. They run only after a successful load, so a
        // refused load can be checked for having changed nothing.
        db.SetupParents();
        db.SortLinks();
    }
    return ok;
}

// Every value type, as the XML tests fill it. The binary form stores neither
// the game record's name nor its last-modified value (a load gives the game
// record the empty name and 0), so the filled game record has those already.
void Fill(TQuorvellan& db)
{
    xmltest::FillEveryValueType(db);
    TQuorvellanObject game = db.GetGame();
    game.SetName(TCharHolder());
    game.SetLastModified(0L);
    // A path list (the fill sets none).
    const std::vector<TCharHolder> files{"a\\b.png", "c d/e'f.ogg"};
    // Room 0 is one of the objects the shared fill has made. The tests that speak of the hall mean
    // this one.
    TQuorvellanObject hall;
    db.GetObjectById(TId(0, kRooms), hall, false);
    hall.SetValue(kRoomFiles, &files, eTypeData::VPath, eSendEventNever);
}

// The events a recorder has received once every queued one is delivered.
std::vector<std::pair<std::string, int>> Delivered(xmltest::TProgressRecorder& recorder)
{
    // A handler delivers one event per call; the application goes on until
    // every queue is empty.
    wxTheApp->ProcessPendingEvents();
    return recorder.events;
}

TQuorvellanObject Object(TQuorvellan& db, int table, int id)
{
    // The result of the search is ignored on purpose: if there is no such object, an empty one is
    // returned, and tests can ask it IsEmpty.
    TQuorvellanObject found;
    db.GetObjectById(TId(id, table), found, false);
    return found;
}

// --- a hand-made body: the game record's volume and one field of a table ---------------

struct TRecord
{
    std::string name;
    int32_t id;
    int32_t order;
    std::string value; // the encoded value of the one field
};

struct TCraft
{
    // The defaults describe a valid body of 125 bytes with two rooms, whose numbers 9 and 3 are
    // out of order. A test changes one or a few members and so knows which part the reader must
    // react to.
    int root = kNameProject;
    int version = kCurrentVersion;
    int table = kNameRooms;
    int record = kNameRoom;
    int field = kRoomCount;
    int32_t marker = kBinaryTableMarker;
    // INT32_MIN stands for "not set", because -1 is itself a count that a test puts here.
    int32_t count = INT32_MIN; // the number of records, unless set
    int32_t forcedNameLength = INT32_MIN; // of the first record, when set
    std::vector<TRecord> records = {{"Beta", 9, 2, Le32(42)}, {"Alpha", 3, 1, Le32(7)}};
};

std::string Text(const std::string& text)
{
    // A text is its length in bytes followed by those bytes, with no terminator added: "Beta"
    // takes eight bytes, 04 00 00 00 and the four letters.
    return Le32(static_cast<uint32_t>(text.size())) + text;
}

// Texts that are no well-formed UTF-8: a stray FF, a code beyond U+10FFFF,
// a surrogate, an overlong form.
const char* const kNoUtf8[] = {"\xFF", "\xF4\xBE\xA9\xBE", "\xED\xA0\x80", "\xE0\x80\x80"};

int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    // The search goes on one byte after each hit, so overlapping occurrences are counted as well.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string MakeBody(const TCraft& c)
{
    std::string b;
    // A node takes four bytes, its name number and the number of its children, 16 bits each. The
    // children follow directly, each with its own subtree.
    auto node = [&b](int number, int children) {
        b += Le16(static_cast<uint16_t>(number)) + Le16(static_cast<uint16_t>(children));
    };
    // The body opens with the tree that describes its layout. The values come after it in the same
    // order, so a node added here needs its value added below at the same place.
    node(c.root, 5);
    node(53, 0);
    node(54, 0);
    node(17, 0);
    node(kNameGame, 1);
    node(kGameVolume, 0);
    node(c.table, 1);
    node(c.record, 5);
    // The four header nodes stand for the name, number, order and one further value that each
    // record starts with. Together with the tested field they are the five children stated above.
    for (int header : {12, 13, 14, 55})
        node(header, 0);
    node(c.field, 0);
    // The values for nodes 53, 54 and 17. A load reports them as project type 1, revision 2 and
    // the data version.
    b += Le32(1) + Le32(2) + Le32(static_cast<uint32_t>(c.version));
    // The game volume, the one field of the game record. A loaded crafted body therefore always
    // shows 55 as its volume.
    b += Le32(55);
    // A count set by the test replaces the real one while the records stay as they are, which
    // gives a table that claims more or fewer records than it has.
    const int32_t count = c.count == INT32_MIN ? static_cast<int32_t>(c.records.size()) : c.count;
    b += Le32(static_cast<uint32_t>(c.marker)) + Le32(static_cast<uint32_t>(count));
    bool first = true;
    for (const TRecord& r : c.records)
    {
        // Just the length is forged and the name's own bytes follow unchanged. This affects the
        // first record, since the reader is expected to stop there.
        if (first && c.forcedNameLength != INT32_MIN)
            b += Le32(static_cast<uint32_t>(c.forcedNameLength)) + r.name;
        else
            b += Text(r.name);
        first = false;
        // The fixed part after the name: number, order and a zero for the fourth header node. The
        // encoded field value is added last, exactly as the test gave it.
        b += Le32(static_cast<uint32_t>(r.id)) + Le32(static_cast<uint32_t>(r.order)) + Le32(0);
        b += r.value;
    }
    return b;
}

class BinaryTest : public DatabaseTest
{
protected:
    // True when every group of the schema is set up for the current version.
    static bool SchemaIsCurrent()
    {
        // A load builds the shared groups for the version of the body it reads. A refused load has
        // to put them back, and one group left at another version is enough to make this false.
        for (TTypeGroup* group : {&GameGroup(), &RoomGroup(), &ItemGroup(), &PartGroup(),
                                  &RunningRoomGroup(), &ScreenGroup()})
        {
            if (group->GetFileVersion() != kCurrentVersion)
                return false;
        }
        return true;
    }
};

// --- envelopes and layout --------------------------------------------------------------------

TEST_F(BinaryTest, EnvelopesAndTheStartOfEveryBody)
{
    Fill(*db);
    struct Case
    {
        bool saveGame;
        TBinaryForm form;
        const char* magic;
        int tableNodes;
        int gameFields;
    };
    // Project files hold Screens, Rooms, Items and Parts; savegames Rooms and
    // RunningRooms. The game record has four project fields, one savegame
    // field.
    const Case cases[] = {
        {false, TBinaryForm::File, "QBIN\0\0\0\0", 4, 4},
        {false, TBinaryForm::Memory, "QBIN0\0\0\0", 4, 4},
        {true, TBinaryForm::File, "QBIN\0\0\0\0", 2, 1},
        {true, TBinaryForm::Memory, "QBIN0\0\0\0", 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "savegame " << c.saveGame << " memory "
                                        << (c.form == TBinaryForm::Memory));
        const std::string stored = Saved(*db, c.saveGame, c.form);
        // Has to hold before the header is read below, or the reads would go past the end of the
        // string.
        ASSERT_GE(stored.size(), kBinaryHeaderSize);
        EXPECT_EQ(stored.substr(0, 8), std::string(c.magic, 8));
        const auto* header = reinterpret_cast<const unsigned char*>(stored.data());
        const uint32_t length = ReadLE32(header + 8);
        const uint32_t storedLength = ReadLE32(header + 12);
        EXPECT_EQ(storedLength, stored.size() - kBinaryHeaderSize);
        if (c.form == TBinaryForm::Memory)
            EXPECT_EQ(storedLength, length);
        else
            EXPECT_LE(storedLength, length); // packed only when smaller

        const std::string body = BodyOf(stored);
        ASSERT_EQ(body.size(), length);
        // The tree starts with the root: 0x64 is 100, the project's name, and it has the nodes 53,
        // 54, 17 and the game record plus one per table as children, so 8 in a project and 6 in a
        // savegame. The next bytes are 53, 54 and 17 without children, then the game record.
        const std::string expected =
            std::string("\x64\x00", 2) + Le16(static_cast<uint16_t>(4 + c.tableNodes))
            + std::string("\x35\x00\x00\x00\x36\x00\x00\x00\x11\x00\x00\x00", 12) + Le16(kNameGame)
            + Le16(static_cast<uint16_t>(c.gameFields));
        EXPECT_EQ(body.substr(0, expected.size()), expected);
        // The two forms differ just in their envelope. Once unpacked, the body is the same byte
        // for byte.
        EXPECT_EQ(body, BodyOf(Saved(*db, c.saveGame, TBinaryForm::Memory)));
    }
}

TEST_F(BinaryTest, ABodyThatPackingCannotShrinkIsStoredAsItIs)
{
    // A game record and no tables: a body of random bytes and little else,
    // which zlib cannot shrink.
    class TGameOnly : public TQuorvellan
    {
    public:
        // Without tables, the random title makes up nearly the whole body, so there is nothing
        // else that zlib could gain from.
        TGameOnly() : TQuorvellan(GameGroup(), kCurrentVersion) { NewGame(); }
        void InitWithVersion(int version) override { BuildSchema(version); }
    } gameOnly;
    // The seed is fixed and the engine's sequence is laid down by the standard, so the noise is
    // the same in each run.
    std::mt19937 random(7);
    std::string noise;
    for (int i = 0; i < 4000; ++i)
        noise += static_cast<char>(1 + random() % 255);
    // The noise is passed as a C string and would end at its first NUL, which is why its bytes run
    // from 1 to 255.
    gameOnly.GetGame().SetValue(kGameTitle, noise.c_str(), eSendEventNever);
    const std::string stored = Saved(gameOnly, false, TBinaryForm::File);
    const auto* header = reinterpret_cast<const unsigned char*>(stored.data());
    EXPECT_EQ(ReadLE32(header + 8), ReadLE32(header + 12));
    EXPECT_EQ(stored.substr(kBinaryHeaderSize), BodyOf(Saved(gameOnly, false, TBinaryForm::Memory)));
    // Packs the same body here once more to prove the premise: zlib gives at least as many bytes
    // as it got, so storing the body unpacked was the right choice.
    uLongf packed = compressBound(ReadLE32(header + 8));
    std::string scratch(packed, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&scratch[0]), &packed,
                       reinterpret_cast<const Bytef*>(stored.data() + kBinaryHeaderSize),
                       ReadLE32(header + 8)),
              Z_OK);
    EXPECT_GE(packed, ReadLE32(header + 8));
    // Read back as it is.
    TGameOnly loaded;
    ASSERT_TRUE(LoadBytes(loaded, stored, false));
    EXPECT_EQ(loaded.GetGame().GetStr(kGameTitle).utf8_string().size(), 0u); // not UTF-8
    EXPECT_EQ(loaded.GetGame().GetDataGroup()->GetName().size(), 0u);

    // Repeated text packs.
    for (int i = 0; i < 200; ++i)
        Room().SetValue(kRoomTitle, "the same title again", eSendEventNever);
    // The 200 equal titles are the opposite case: the packed body is smaller, so the envelope has
    // to hold it packed.
    const std::string big = Saved(*db, false, TBinaryForm::File);
    const auto* bigHeader = reinterpret_cast<const unsigned char*>(big.data());
    EXPECT_LT(ReadLE32(bigHeader + 12), ReadLE32(bigHeader + 8));
    EXPECT_EQ(BodyOf(big), BodyOf(Saved(*db, false, TBinaryForm::Memory)));
}

TEST_F(BinaryTest, AnEmptyTableKeepsItsMarkerAndATableOfTheOtherKindHasNoBlock)
{
    // An empty table still takes eight bytes, its marker and a zero count.
    const std::string emptyBlock = Le32(kBinaryTableMarker) + Le32(0);
    const struct
    {
        bool saveGame;
        // A project has blocks for Screens, Rooms, Items and Parts, a savegame for Rooms and
        // RunningRooms. With no objects the body has to end in 32 or 16 bytes of empty blocks.
        int blocks;
    } cases[] = {{false, 4}, {true, 2}};
    for (const auto& c : cases)
    {
        const std::string body = BodyOf(Saved(*db, c.saveGame, TBinaryForm::Memory));
        std::string tail;
        for (int i = 0; i < c.blocks; ++i)
            tail += emptyBlock;
        ASSERT_GE(body.size(), tail.size());
        EXPECT_EQ(body.substr(body.size() - tail.size()), tail) << "savegame " << c.saveGame;
        // Exactly that many markers.
        size_t markers = 0;
        // The search runs over the whole body, so a block for a table of the other kind would be
        // noticed wherever it stood.
        for (size_t at = body.find(Le32(kBinaryTableMarker)); at != std::string::npos;
             at = body.find(Le32(kBinaryTableMarker), at + 1))
            ++markers;
        EXPECT_EQ(markers, static_cast<size_t>(c.blocks));
    }
}

TEST_F(BinaryTest, SavingWithoutAGameRecordWritesNothing)
{
    class TNoGame : public TQuorvellan
    {
    public:
        // NewGame is left out here, so the database has no game record to write.
        TNoGame() : TQuorvellan(GameGroup(), kCurrentVersion) {}
        void InitWithVersion(int version) override { BuildSchema(version); }
    } noGame;
    xmltest::TempDir dir;
    TLogCapture capture;
    TMemoryBuffer out;
    EXPECT_FALSE(BinarySaveToBuffer(noGame, false, TBinaryForm::Memory, out, nullptr));
    EXPECT_EQ(out.GetLen(), 0u);
    EXPECT_FALSE(BinarySaveToFile(noGame, dir.Name("none.qpb"), false, nullptr));
    // The missing record must be noticed before the target is created, so that no empty file is
    // left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("none.qpb")));
    EXPECT_TRUE(capture.Has(eLogError, "no game record"));
}

// --- round trips -------------------------------------------------------------------------------

TEST_F(BinaryTest, EveryValueTypeGoesFromXmlToBinaryAndBackUnchanged)
{
    Fill(*db);
    db->SetProjectType(3);
    db->SetRevision(17);
    const wxString xml = db->SaveDataGameToString();
    ASSERT_FALSE(xml.empty());

    // The way goes from the filled database to XML, into this database, then to binary and into
    // another one. Later comparisons use this one as their base, so they measure the binary step
    // alone.
    testschema::TTestDatabase fromXml;
    ASSERT_TRUE(xmltest::ReadProject(fromXml, xml.utf8_string()));
    fromXml.SetupParents();
    fromXml.SortLinks();

    for (TBinaryForm form : {TBinaryForm::File, TBinaryForm::Memory})
    {
        testschema::TTestDatabase fromBinary;
        // Starts at -1 so that the check below proves the loader has set it.
        int version = -1;
        ASSERT_TRUE(LoadBytes(fromBinary, Saved(fromXml, false, form), false,
                              eLoadingTypeComplete, &version));
        EXPECT_EQ(version, kCurrentVersion);
        EXPECT_EQ(Dump(fromBinary), Dump(fromXml));
        // Compares the XML of both databases in addition to the dump, so a difference that the
        // dump does not show would still be seen in the document.
        EXPECT_EQ(fromBinary.SaveDataGameToString().utf8_string(),
                  fromXml.SaveDataGameToString().utf8_string());
        // The link index and the parents came back as well.
        EXPECT_EQ(fromBinary.GetLinkIndex(), fromXml.GetLinkIndex());
        // The parent is not read from a record. It is worked out afterwards from the parent links,
        // so this also proves that the link lists were restored.
        EXPECT_EQ(Object(fromBinary, kParts, 0).GetParentId(), TId(0, kItems));
    }
}

TEST_F(BinaryTest, PathsAreWrittenWithSlashesAndTheStoredPathChangesToo)
{
    TQuorvellanObject room = Room();
    // The doubled backslashes are C++ escapes, so the stored path has single ones.
    room.SetValue(kRoomMusic, TCharHolder("music\\intro\\theme.ogg"), eSendEventNever);
    const std::vector<TCharHolder> files{"keep\\this"};
    room.SetValue(kRoomFiles, &files, eTypeData::VPath, eSendEventNever);
    const std::string stored = Saved(*db, false, TBinaryForm::Memory);
    // Saving rewrites the path in the database it saves from, not just in the output. This has to
    // be checked on the original room, before anything is loaded.
    EXPECT_EQ(room.GetPath(kRoomMusic).GetFullPath(), "music/intro/theme.ogg");

    testschema::TTestDatabase loaded;
    ASSERT_TRUE(LoadBytes(loaded, stored, false));
    EXPECT_EQ(Object(loaded, kRooms, room.GetId().GetObjectId()).GetPath(kRoomMusic).GetFullPath(),
              "music/intro/theme.ogg");
    // Text lists of paths are written as they are.
    std::vector<TCharHolder> read;
    Object(loaded, kRooms, room.GetId().GetObjectId()).GetPaths(kRoomFiles, read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].c_str(), "keep\\this");
}

TEST_F(BinaryTest, ProgressIsReportedForTheGameRecordAndEveryTable)
{
    xmltest::TProgressRecorder progress;
    TMemoryBuffer out;
    ASSERT_TRUE(BinarySaveToBuffer(*db, false, TBinaryForm::File, out, &progress));
    // The game record reports as -1 and then the tables follow in the order of their registration.
    // RunningRooms reports too, although a project has no block for it, and a closing event
    // repeats the number of the last table.
    const std::vector<std::pair<std::string, int>> saved = {
        {"ProgressSave%s", -1},    {"ProgressSave%s", kScreens}, {"ProgressSave%s", kRooms},
        {"ProgressSave%s", kItems}, {"ProgressSave%s", kParts},   {"ProgressSave%s", kRunningRooms},
        {"Speichern", kRunningRooms}};
    EXPECT_EQ(Delivered(progress), saved);

    xmltest::TProgressRecorder loading;
    xmltest::TRecordingSlot slot;
    testschema::TTestDatabase loaded;
    ASSERT_TRUE(LoadBytes(loaded, std::string(out.GetData(), out.GetLen()), false,
                          eLoadingTypeComplete, nullptr, &slot, &loading));
    ASSERT_EQ(slot.signals.size(), 1u);
    EXPECT_EQ(slot.signals[0].id, eSignalLoadProgress);
    EXPECT_EQ(slot.signals[0].value1, 0);
    EXPECT_EQ(slot.signals[0].value2, 12);
    // A load reports just the blocks that the body holds, so RunningRooms is missing here and
    // there is no closing event.
    const std::vector<std::pair<std::string, int>> read = {{"ProgressLoad%s", -1},
                                                           {"ProgressLoad%s", kScreens},
                                                           {"ProgressLoad%s", kRooms},
                                                           {"ProgressLoad%s", kItems},
                                                           {"ProgressLoad%s", kParts}};
    EXPECT_EQ(Delivered(loading), read);
}

// --- the two passes of a game load -------------------------------------------------------------

TEST_F(BinaryTest, FirstPassReadsGameAndLoadingScreensSecondPassTheRest)
{
    Fill(*db);
    const std::string stored = Saved(*db, false, TBinaryForm::File);

    testschema::TTestDatabase loaded;
    // Replaced by the first pass.
    loaded.CreateObject(kRooms, TQuorvellanObject(), -1);
    // The first pass clears the room created above but does not read the stored rooms yet, so the
    // table is empty afterwards.
    ASSERT_TRUE(LoadBytes(loaded, stored, false, eLoadingTypePreload));
    EXPECT_TRUE(BinaryHasKeptBody(loaded));
    EXPECT_EQ(loaded.GetListSize(kScreens), 1);
    EXPECT_EQ(loaded.GetListSize(kRooms), 0);
    EXPECT_EQ(loaded.GetGame().GetInt(kGameVolume), 64);

    // The kept body belongs to its database.
    testschema::TTestDatabase other;
    TLogCapture capture;
    // The other database has had no first pass, so there is nothing it could continue from, even
    // though a body is being kept for the first one.
    EXPECT_FALSE(LoadBytes(other, std::string(), false, eLoadingTypeFromPreload));
    EXPECT_TRUE(capture.Has(eLogError, "no body was kept"));

    // The bytes may be empty in the second pass, because the body comes from what the first pass
    // has kept.
    ASSERT_TRUE(LoadBytes(loaded, std::string(), false, eLoadingTypeFromPreload));
    EXPECT_FALSE(BinaryHasKeptBody(loaded));
    EXPECT_EQ(loaded.GetListSize(kScreens), 1);
    EXPECT_EQ(Dump(loaded), Dump(*db));
    // The second pass has used up the kept body, so another one has nothing left to read.
    EXPECT_FALSE(LoadBytes(loaded, std::string(), false, eLoadingTypeFromPreload));
}

// --- savegames ----------------------------------------------------------------------------------

class BinarySaveGameTest : public BinaryTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because it creates the database that is filled and
        // saved below.
        BinaryTest::SetUp();
        // The manager keeps the opened savegame for the whole process, so each test starts and
        // ends with a reset.
        TComposedFileManager::ResetForTests();
        Fill(*db);
        // The project as it was before a test changes anything. Tests load it to get a game that
        // knows the objects but not the later changes.
        project = Saved(*db, false, TBinaryForm::File);
    }
    void TearDown() override
    {
        TComposedFileManager::ResetForTests();
        BinaryTest::TearDown();
    }

    // A savegame container: the state as entry 0, the snapshot as entry 1.
    void WriteSaveGame(const wxFileName& path, const wxFileName& snapshot)
    {
        // The entry number follows from the order of adding. The state has to go in before the
        // snapshot, as the loading side asks for entry 00000 to get it.
        TMemoryBuffer state;
        ASSERT_TRUE(BinarySaveToBuffer(*db, true, TBinaryForm::Memory, state, nullptr));
        TComposedFile container;
        container.InitForWrite(-1, eContainerTypeSavegame, true);
        wxFileName pseudo;
        ASSERT_TRUE(container.AddData(state, wxFileName("qtp_savedata.xml"), pseudo, 0));
        TStringStringMap packed;
        ASSERT_TRUE(container.AddFile(snapshot, pseudo, packed, 0));
        ASSERT_TRUE(container.WriteToDisk(path, keys.GetSavegamePassword(), nullptr));
    }

    // Reads entry 0 of a savegame container the way a load does.
    bool LoadSaveGame(TQuorvellan& target, const wxFileName& path)
    {
        // The savegame has to be set before the entry is opened, since the name used below gives
        // an entry number and not the path of the container.
        if (!TComposedFileManager::SetSavegameFile(path, keys.GetSavegamePassword()))
            return false;
        TQpfFile file;
        if (!TComposedFileManager::Open(file, wxFileName("qtp_savedata.xml#g#-01#00000#")))
            return false;
        // The state must be recognised as binary by its content, because its name ends in .xml.
        EXPECT_TRUE(file.CheckBinary());
        file.SetSaveGame(true);
        const bool ok = BinaryLoad(target, file, true, eLoadingTypeComplete, nullptr, nullptr, nullptr);
        if (ok)
        {
            // BinaryLoad does not do these steps, so they are repeated here as for a load from
            // bytes.
            target.SetupParents();
            target.SortLinks();
        }
        return ok;
    }

    TKeySettings keys;
    std::string project;
};

TEST_F(BinarySaveGameTest, ASaveGameContainerLoadsIntoAFreshGame)
{
    xmltest::TempDir dir;
    xmltest::WriteFile(dir.Path("shot.png"), "not really a picture");

    // The running game changes: savegame fields, names and orders.
    TQuorvellanObject hall = Object(*db, kRooms, 0);
    // Volume, state and visits are savegame fields and must come back. Title, name and order of
    // the room belong to the project, so the new values given to them here must not turn up after
    // loading.
    db->GetGame().SetValue(kGameVolume, 33, eSendEventNever);
    hall.SetValue(kRoomState, 9, eSendEventNever);
    hall.SetValue(kRoomVisits, 4, eSendEventNever);
    hall.SetValue(kRoomTitle, "changed, but not a savegame field", eSendEventNever);
    hall.SetName("Renamed");
    hall.SetOrder(77);
    // This record has no counterpart in the project. Unlike a room it has to be created by the
    // load, together with its own name and order and the link to the hall.
    TQuorvellanObject running = db->CreateActiveObject(kRunningRooms, hall);
    running.SetName("Running hall");
    running.SetOrder(7);
    running.SetValue(kRunningRoomTime, 1234, eSendEventNever);
    WriteSaveGame(dir.Name("slot1.sav"), dir.Name("shot.png"));

    testschema::TTestDatabase game;
    ASSERT_TRUE(LoadBytes(game, project, false));
    game.GetGame().SetName("Running game");
    // The order from the project is remembered, because the 77 set above must not replace it.
    const int hallOrder = Object(game, kRooms, 0).GetOrder();
    ASSERT_TRUE(LoadSaveGame(game, dir.Name("slot1.sav")));

    TQuorvellanObject loadedHall = Object(game, kRooms, 0);
    EXPECT_EQ(game.GetGame().GetInt(kGameVolume), 33);
    EXPECT_EQ(game.GetGame().GetName().c_str(), "Running game"); // not part of a savegame
    EXPECT_EQ(loadedHall.GetInt(kRoomState), 9);
    EXPECT_EQ(loadedHall.GetInt(kRoomVisits), 4);
    EXPECT_EQ(loadedHall.GetStr(kRoomTitle), "A \"big\" hall & more");
    EXPECT_EQ(loadedHall.GetName().c_str(), "Hall <main>");
    EXPECT_EQ(loadedHall.GetOrder(), hallOrder);
    ASSERT_EQ(game.GetListSize(kRunningRooms), 1);
    TQuorvellanObject loadedRunning = Object(game, kRunningRooms, running.GetId().GetObjectId());
    EXPECT_EQ(loadedRunning.GetName().c_str(), "Running hall");
    EXPECT_EQ(loadedRunning.GetOrder(), 7);
    EXPECT_EQ(loadedRunning.GetInt(kRunningRoomTime), 1234);
    EXPECT_EQ(loadedRunning.GetLink(kRunningRoomData).GetId(), hall.GetId());

    // Loading it again replaces the running records instead of adding.
    ASSERT_TRUE(LoadSaveGame(game, dir.Name("slot1.sav")));
    // RunningRooms is cleared before it is filled, so the count stays at one. The rooms must
    // survive this, as a savegame just updates them.
    EXPECT_EQ(game.GetListSize(kRunningRooms), 1);
    EXPECT_GT(game.GetListSize(kRooms), 0);

    // The snapshot is entry 1.
    TFile shot;
    ASSERT_TRUE(TComposedFileManager::Open(shot, wxFileName("shot.png#g#-01#00001#")));
    TMemoryBuffer bytes;
    shot.ReadToBuf(bytes);
    EXPECT_EQ(std::string(bytes.GetData(), bytes.GetLen()), "not really a picture");
}

TEST_F(BinarySaveGameTest, ASaveGameSetsOnlySaveGameFieldsOfRecordsTheGameHas)
{
    testschema::TTestDatabase game;
    ASSERT_TRUE(LoadBytes(game, project, false));
    TQuorvellanObject hall = Object(game, kRooms, 0);
    // The value from the project, which has to be unchanged after the savegame has been read.
    const int count = hall.GetInt(kRoomCount);

    // A project body read as a savegame: the data field is not applied.
    TCraft craft;
    // Record 0 exists in the game, so the one reason to pass over its value is that the field is
    // no savegame field. The load still succeeds and leaves a warning.
    craft.records = {{"x", 0, 5, Le32(1234)}};
    TLogCapture capture;
    ASSERT_TRUE(LoadBytes(game, MemoryForm(MakeBody(craft)), true));
    EXPECT_EQ(hall.GetInt(kRoomCount), count);
    EXPECT_TRUE(capture.Has(eLogWarning, "is not stored in savegames"));

    // A record the game does not have is passed over, not created.
    craft.field = kRoomState;
    // Room 0 takes the new state 21 but not the name "x" that its record carries. Number 500 is
    // unknown to the game and must stay so.
    craft.records = {{"x", 0, 5, Le32(21)}, {"ghost", 500, 1, Le32(22)}};
    ASSERT_TRUE(LoadBytes(game, MemoryForm(MakeBody(craft)), true));
    EXPECT_EQ(hall.GetInt(kRoomState), 21);
    EXPECT_EQ(hall.GetName().c_str(), "Hall <main>");
    EXPECT_TRUE(Object(game, kRooms, 500).IsEmpty());
}

// A savegame container's record name that is no well-formed UTF-8 comes
// back as its bytes, with the same records as for a stray FF, and the next
// save writes it whole.
TEST_F(BinarySaveGameTest, ANameThatIsNoUtf8ComesBackAsItsBytes)
{
    xmltest::TempDir dir;
    xmltest::WriteFile(dir.Path("shot.png"), "not really a picture");
    // The records of the first case, FF, are those of every case.
    std::vector<std::string> first;
    for (const char* invalid : kNoUtf8)
    {
        SCOPED_TRACE(ShownAsUtf8(invalid));
        const std::string bytes = std::string("a") + invalid + "b";
        TQuorvellanObject running = db->CreateActiveObject(kRunningRooms, Object(*db, kRooms, 0));
        // Built from a pair of pointers, so the bytes go in as they are.
        running.SetName(TCharHolder(bytes.data(), bytes.data() + bytes.size()));
        const int id = running.GetId().GetObjectId();
        WriteSaveGame(dir.Name("slot.sav"), dir.Name("shot.png"));
        // Each round takes its record out again, so the savegame of the next round holds its own
        // running room and no leftover.
        db->RemoveObject(running);

        testschema::TTestDatabase game;
        ASSERT_TRUE(LoadBytes(game, project, false));
        TLogCapture capture;
        TComposedFileManager::ResetForTests();
        ASSERT_TRUE(LoadSaveGame(game, dir.Name("slot.sav")));
        const TQuorvellanObject loaded = Object(game, kRunningRooms, id);
        EXPECT_STREQ(loaded.GetName().mb_str(), bytes.c_str());
        // The converted text is empty because the bytes cannot be decoded, while the raw bytes
        // checked above are still there.
        EXPECT_TRUE(loaded.GetName().c_str().empty());
        // Compares pointers, not texts, which is enough to recognise the first element of the
        // array.
        if (invalid == kNoUtf8[0])
            first = xmltest::RecordLines(capture);
        EXPECT_EQ(xmltest::RecordLines(capture), first);
        // The search includes the length in front of the name. For the first case that is 03 00 00
        // 00 and then 61 FF 62, so a shortened or replaced name would not be found.
        EXPECT_EQ(Occurrences(BodyOf(Saved(game, true, TBinaryForm::Memory)), Text(bytes)), 1);
    }
}

TEST_F(BinarySaveGameTest, ABrokenSaveGameLeavesTheRunningGameAsItWas)
{
    TQuorvellanObject running = db->CreateActiveObject(kRunningRooms, Object(*db, kRooms, 0));
    running.SetValue(kRunningRoomTime, 5, eSendEventNever);
    const std::string state = Saved(*db, true, TBinaryForm::Memory);
    // The state is loaded once in full first, so that the dump taken next already shows what a
    // load leaves behind. Any later difference then comes from the broken one.
    ASSERT_TRUE(LoadBytes(*db, state, true));
    const std::string before = Dump(*db);

    TLogCapture capture;
    // With three bytes missing, the stored length in the header is larger than what follows it, so
    // the load has to stop before it touches a table.
    EXPECT_FALSE(LoadBytes(*db, state.substr(0, state.size() - 3), true));
    EXPECT_EQ(Dump(*db), before);
    EXPECT_EQ(db->GetListSize(kRunningRooms), 1);
}

// --- hand-made bodies ---------------------------------------------------------------------------

TEST_F(BinaryTest, RecordsArriveInAnyOrderAndLeaveTheTableSortedWithANextIdPastThem)
{
    TCraft craft;
    // The numbers arrive as 9, 3 and 5. The table has to end up as 3, 5, 9, and the next number to
    // hand out is 10.
    craft.records = {{"Beta", 9, 2, Le32(42)}, {std::string("Alpha\0", 6), 3, 1, Le32(7)},
                     {"Gamma", 5, 3, Le32(0)}};
    ASSERT_TRUE(LoadBytes(*db, MemoryForm(MakeBody(craft)), false));
    TTable* rooms = nullptr;
    ASSERT_TRUE(db->GetTable(kRooms, &rooms));
    ASSERT_EQ(rooms->GetCount(), 3);
    EXPECT_EQ(rooms->GetObjectAt(0)->GetId().GetObjectId(), 3);
    EXPECT_EQ(rooms->GetObjectAt(1)->GetId().GetObjectId(), 5);
    EXPECT_EQ(rooms->GetObjectAt(2)->GetId().GetObjectId(), 9);
    EXPECT_EQ(rooms->GetNextId(), 10);
    // A length that counts a terminating NUL is read without it.
    EXPECT_EQ(Object(*db, kRooms, 3).GetName().size(), 6u);
    EXPECT_EQ(Object(*db, kRooms, 3).GetName().c_str(), "Alpha");
    EXPECT_EQ(Object(*db, kRooms, 9).GetInt(kRoomCount), 42);
    // Type 1, revision 2 and volume 55 are the values that MakeBody writes into each crafted body.
    EXPECT_EQ(db->GetProjectType(), 1);
    EXPECT_EQ(db->GetRevision(), 2);
    EXPECT_EQ(db->GetGame().GetInt(kGameVolume), 55);
}

// NUL bytes at the end of a stored text are dropped once on reading, so
// that what a load gives, written and read again, writes the same bytes
// (the writer leaves out only the terminator).
TEST_F(BinaryTest, TextsEndingInNulBytesReadBackTheSameAfterEverySave)
{
    TCraft craft;
    // "Alpha" with three NUL bytes is read as five letters and one terminator, so its size is 6.
    // In the second name the NUL between B and c stays and those at the end go, which gives three
    // bytes and a terminator, so 4.
    craft.records = {{std::string("Alpha\0\0\0", 8), 3, 1, Le32(7)},
                     {std::string("B\0c\0\0", 5), 4, 2, Le32(8)}};
    ASSERT_TRUE(LoadBytes(*db, MemoryForm(MakeBody(craft)), false));
    EXPECT_EQ(Object(*db, kRooms, 3).GetName().size(), 6u);
    EXPECT_EQ(Object(*db, kRooms, 3).GetName().c_str(), "Alpha");
    // A NUL inside the text stays.
    EXPECT_EQ(Object(*db, kRooms, 4).GetName().size(), 4u);

    const std::string first = Saved(*db, false, TBinaryForm::Memory);
    TTestDatabase copy;
    ASSERT_TRUE(LoadBytes(copy, first, false));
    EXPECT_EQ(Saved(copy, false, TBinaryForm::Memory), first);
}

// A text of the binary form that is no well-formed UTF-8 is read as the
// bytes it is, whatever makes it so (a code beyond U+10FFFF, a surrogate,
// an overlong form, a stray FF): the read says what it says for FF, its
// text is empty, a save writes the bytes again, and the document's text form
// is refused with the same error.
TEST_F(BinaryTest, TextsThatAreNoUtf8AreReadAsTheirBytesAndSavedAgainWhole)
{
    // The records of the first case, FF, are those of every case.
    std::vector<std::string> readRecords, textRecords;
    for (const char* invalid : kNoUtf8)
    {
        const bool first = invalid == kNoUtf8[0];
        SCOPED_TRACE(ShownAsUtf8(invalid));
        const std::string bytes = std::string("a") + invalid + "b";
        TCraft craft;
        craft.field = kRoomTitle;
        // The same bytes serve as name and as title, so both ways of reading a text are covered
        // and the saved body has to hold the text twice.
        craft.records = {{bytes, 3, 1, Text(bytes)}};
        TTestDatabase game;
        TLogCapture capture;
        ASSERT_TRUE(LoadBytes(game, MemoryForm(MakeBody(craft)), false));
        if (first)
            readRecords = xmltest::RecordLines(capture);
        EXPECT_EQ(xmltest::RecordLines(capture), readRecords);
        const TQuorvellanObject room = Object(game, kRooms, 3);
        EXPECT_STREQ(room.GetName().mb_str(), bytes.c_str());
        EXPECT_TRUE(room.GetName().c_str().empty());
        // The raw value has to be looked at directly, since the usual text getter gives an empty
        // string for bytes that cannot be decoded.
        EXPECT_STREQ(static_cast<const TCharHolder*>(room.GetValue(kRoomTitle, eTypeData::String))->mb_str(),
                     bytes.c_str());
        EXPECT_TRUE(room.GetStr(kRoomTitle).empty());

        // Saved, read and saved again: the same bytes, both texts whole.
        const std::string saved = Saved(game, false, TBinaryForm::Memory);
        EXPECT_EQ(Occurrences(BodyOf(saved), Text(bytes)), 2);
        TTestDatabase copy;
        ASSERT_TRUE(LoadBytes(copy, saved, false));
        EXPECT_EQ(Saved(copy, false, TBinaryForm::Memory), saved);

        capture.Clear();
        // The XML document is refused as a whole and comes back empty, where the binary form could
        // still carry the bytes.
        EXPECT_TRUE(game.SaveDataGameToString().empty());
        if (first)
            textRecords = xmltest::RecordLines(capture);
        EXPECT_EQ(xmltest::RecordLines(capture), textRecords);
        EXPECT_TRUE(capture.Has(eLogError, "The project document holds text that is not valid UTF-8."));
    }
}

TEST_F(BinaryTest, ASecondRecordWithATakenNumberIsRefused)
{
    TCraft craft;
    craft.records = {{"First", 4, 1, Le32(1)}, {"Second", 4, 2, Le32(2)}};
    TLogCapture capture;
    // The load as a whole succeeds. The second record with number 4 is dropped with an error, and
    // the first keeps its name and value.
    ASSERT_TRUE(LoadBytes(*db, MemoryForm(MakeBody(craft)), false));
    EXPECT_EQ(db->GetListSize(kRooms), 1);
    EXPECT_EQ(Object(*db, kRooms, 4).GetName().c_str(), "First");
    EXPECT_EQ(Object(*db, kRooms, 4).GetInt(kRoomCount), 1);
    EXPECT_TRUE(capture.Has(eLogError, "already holds object 4"));
}

TEST_F(BinaryTest, AnOlderBodyIsReadUnderItsOwnVersionAndReportsIt)
{
    TCraft craft;
    // Version 110 lies within the range of the old label, 99 to 114, so this field exists while
    // the body is read, but not in the current schema.
    craft.version = 110;
    craft.field = kRoomOldLabel;
    craft.records = {{"Old", 1, 1, Text("old label")}};
    int version = -1;
    ASSERT_TRUE(LoadBytes(*db, MemoryForm(MakeBody(craft)), false, eLoadingTypeComplete, &version));
    EXPECT_EQ(version, 110);
    EXPECT_EQ(RoomGroup().GetFileVersion(), 110);
    const TTypeData& label = RoomGroup().GetTypeData(kRoomOldLabel);
    ASSERT_TRUE(label.IsTempType());
    // The value of a temporary field is taken straight from the record's data, using the type that
    // the group holds for version 110.
    const void* value = Object(*db, kRooms, 1).GetDataGroup()->GetData(label);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(TData::GetRefString(value)->c_str(), "old label");
    // The load leaves the schema at 110 and the temporary value in the record, so that a caller
    // can still convert old data. Afterwards both have to be brought back to the current state, as
    // is done here.
    db->InitWithVersion(kCurrentVersion);
    db->RemoveTempData();
}

TEST_F(BinaryTest, DamagedOrUnknownBodiesAreRefusedAndChangeNothing)
{
    Fill(*db);
    const std::string before = Dump(*db);
    // The starting point for the envelope cases. They replace its bytes 8 to 11 (body length) or
    // 12 to 15 (stored length) and leave the rest alone.
    const std::string valid = MemoryForm(MakeBody(TCraft()));
    struct Case
    {
        const char* name;
        std::function<std::string()> bytes;
        const char* error;
    };
    // Makes a generator for a body that is sound except for one change. Its envelope is built to
    // fit, so the reader gets as far as the changed part.
    auto crafted = [](std::function<void(TCraft&)> change) {
        return [change]() {
            TCraft craft;
            change(craft);
            return MemoryForm(MakeBody(craft));
        };
    };
    // Each case fails at a later step than a plain length check would catch. The valid body has
    // 125 bytes: a stated 4000 is a ratio zlib could reach, so unpacking is tried and fails, while
    // 0x7FFFFFFF is beyond any ratio and is refused at once.
    const Case cases[] = {
        {"no header", [] { return std::string("QBIN"); }, "too short"},
        {"other magic", [&] { return "QBIX" + valid.substr(4); }, "does not start with"},
        {"stored length beyond the data",
         [&] { return valid.substr(0, 12) + Le32(1000000) + valid.substr(16); }, "only"},
        {"body length no packing can reach",
         [&] { return valid.substr(0, 8) + Le32(0x7FFFFFFF) + valid.substr(12); }, "cannot be packed"},
        {"packed bytes that are no zlib stream",
         [&] { return valid.substr(0, 8) + Le32(4000) + valid.substr(12); }, "does not unpack"},
        {"packed body shorter than stated",
         [&] {
             std::string packed = PackedForm(MakeBody(TCraft()));
             // States one byte more than the stream really unpacks to. The stream itself is
             // intact, so the mismatch shows only after unpacking.
             return packed.substr(0, 8) + Le32(ReadLE32(reinterpret_cast<const unsigned char*>(
                                                  packed.data() + 8)) + 1)
                    + packed.substr(12);
         },
         "does not unpack"},
        {"other root", crafted([](TCraft& c) { c.root = 99; }), "starts with 99"},
        {"unknown table", crafted([](TCraft& c) { c.table = kNameItem; }), "does not know"},
        {"records of another kind", crafted([](TCraft& c) { c.record = kNameItem; }),
         "does not hold records"},
        {"field of another table", crafted([](TCraft& c) { c.field = kItemWeight; }),
         "is no field of"},
        {"field of another data version", crafted([](TCraft& c) { c.field = kRoomOldLabel; }),
         "is no field of"},
        {"number outside the schema", crafted([](TCraft& c) { c.field = 30000; }), "is no field of"},
        {"no table marker", crafted([](TCraft& c) { c.marker = 0; }), "table marker"},
        {"negative count", crafted([](TCraft& c) { c.count = -1; }), "damaged"},
        {"count beyond the data", crafted([](TCraft& c) { c.count = 3; }), "damaged"},
        {"huge count", crafted([](TCraft& c) { c.count = INT32_MAX; }), "damaged"},
        {"negative text length", crafted([](TCraft& c) { c.forcedNameLength = -4; }), "damaged"},
        {"text length beyond the data", crafted([](TCraft& c) { c.forcedNameLength = 1 << 30; }),
         "damaged"},
        {"object number no object can have",
         crafted([](TCraft& c) { c.records[0].id = INT32_MAX; }), "no object can have"},
        {"negative object number", crafted([](TCraft& c) { c.records[0].id = -1; }),
         "no object can have"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TLogCapture capture;
        EXPECT_FALSE(LoadBytes(*db, c.bytes(), false));
        EXPECT_TRUE(capture.Has(eLogError, wxString::FromUTF8(c.error)));
        // The database was filled before, so this proves that a body is checked in full before any
        // of the old content is replaced.
        EXPECT_EQ(Dump(*db), before);
        EXPECT_TRUE(SchemaIsCurrent());
    }
}

// The length a packed body states is only a promise (up to 1032 times
// the stored bytes): the body gets the memory its bytes really unpack to,
// first no more than 32 times the stored bytes, and a load's bound refuses
// a larger statement before anything is unpacked.
TEST_F(BinaryTest, APackedBodyGetsTheMemoryItsBytesUnpackTo)
{
    Fill(*db);
    const std::string before = Dump(*db);
    const std::string garbage = xmltest::ZlibGarbage(16 << 10, 5);
    // For 16384 stored bytes this states about 16 million. That is within what zlib could reach,
    // so the statement alone is no reason to refuse it.
    const uint32_t claimed = 1000u * static_cast<uint32_t>(garbage.size());
    const std::string forged = std::string("QBIN\0\0\0\0", 8) + Le32(claimed) +
                               Le32(static_cast<uint32_t>(garbage.size())) + garbage;
    const std::string body = MakeBody(TCraft());
    // Three MiB of blanks pack to very little, so the stored size looks harmless while the stated
    // length is beyond the bound of one MiB used below.
    std::string padded = body;
    // A body of its own that packs small but unpacks past the bound below.
    padded.append(3u << 20, ' ');
    struct Case
    {
        const char* name;
        std::string bytes;
        unsigned long bound;
        const char* error;
    } cases[] = {
        {"garbage stating 1000 times its size", forged, kDefaultMaxUnpackedLength, "does not unpack"},
        {"a body past the load's bound", PackedForm(padded), 1ul << 20, "more than the 1048576 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        db->SetMaxUnpackedLength(c.bound);
        TLogCapture capture;
        // Has to exist before the load starts, since it watches the allocations made during its
        // lifetime.
        allocprobe::TLargestAllocation largest;
        EXPECT_FALSE(LoadBytes(*db, c.bytes, false));
        EXPECT_TRUE(capture.Has(eLogError, wxString::FromUTF8(c.error))) << c.error;
        if (allocprobe::Available())
        {
            // 32 times 16384 bytes are 512 KiB, so the first allocation for the garbage stays
            // below this limit of one MiB. Reserving the stated length would exceed it by far.
            EXPECT_LT(largest.Bytes(), 1u << 20);
        }
        EXPECT_EQ(Dump(*db), before);
    }
    // The bound belongs to the database and stays set, so it is put back before the check that an
    // ordinary packed body still loads.
    db->SetMaxUnpackedLength(kDefaultMaxUnpackedLength);
    EXPECT_TRUE(LoadBytes(*db, PackedForm(body), false));
}

TEST_F(BinaryTest, EveryTruncationOfBothFormsIsRefused)
{
    Fill(*db);
    const std::string before = Dump(*db);
    const std::string memory = Saved(*db, false, TBinaryForm::Memory);
    const std::string file = Saved(*db, false, TBinaryForm::File);
    for (const std::string* stored : {&memory, &file})
    {
        // Goes through every proper prefix, starting with the empty one, so a cut inside the
        // magic, the lengths and the body are all covered.
        for (size_t cut = 0; cut < stored->size(); ++cut)
        {
            TLogCapture capture;
            ASSERT_FALSE(LoadBytes(*db, stored->substr(0, cut), false)) << cut;
            ASSERT_TRUE(capture.Has(eLogError, "Binary project")) << cut;
        }
        // A body shortened inside, with its lengths adjusted to match.
        const std::string body = BodyOf(*stored);
        // The envelope is rebuilt to fit the shorter body, so its length checks pass and the
        // reader of the body has to notice the missing part itself.
        for (size_t cut = 0; cut < body.size(); cut += 7)
        {
            TLogCapture capture;
            ASSERT_FALSE(LoadBytes(*db, MemoryForm(body.substr(0, cut)), false)) << cut;
        }
    }
    // One comparison after all the rounds is enough, because a change made by any of them would
    // still be visible here.
    EXPECT_EQ(Dump(*db), before);
    EXPECT_TRUE(SchemaIsCurrent());
}

TEST_F(BinaryTest, AFileOnDiskIsReadFromTheHandlesPosition)
{
    Fill(*db);
    xmltest::TempDir dir;
    ASSERT_TRUE(BinarySaveToFile(*db, dir.Name("game.qpb"), false, nullptr));
    TQpfFile file;
    ASSERT_TRUE(file.OpenRead(dir.Name("game.qpb")));
    ASSERT_TRUE(file.CheckBinary());
    testschema::TTestDatabase loaded;
    ASSERT_TRUE(BinaryLoad(loaded, file, false, eLoadingTypeComplete, nullptr, nullptr, nullptr));
    // A load closes the handle when it is done, which also lets the same handle be opened again
    // for the next file.
    EXPECT_FALSE(file.IsOpened());
    loaded.SetupParents();
    loaded.SortLinks();
    EXPECT_EQ(Dump(loaded), Dump(*db));

    // A file that ends before its stored bytes.
    const std::string bytes = xmltest::ReadFile(dir.Path("game.qpb"));
    // With the last byte gone, the header still states the old length, so one byte fewer than
    // promised is there to read.
    xmltest::WriteFile(dir.Path("short.qpb"), bytes.substr(0, bytes.size() - 1));
    ASSERT_TRUE(file.OpenRead(dir.Name("short.qpb")));
    TLogCapture capture;
    EXPECT_FALSE(BinaryLoad(loaded, file, false, eLoadingTypeComplete, nullptr, nullptr, nullptr));
    EXPECT_TRUE(capture.Has(eLogError, "only"));
}

TEST(BinaryCursorTest, ReadsStopAtTheEndAndStayFailed)
{
    // Seven bytes: a 16-bit 1, a 32-bit 2 and one byte left over that is too short for another
    // 32-bit value.
    const unsigned char bytes[] = {1, 0, 2, 0, 0, 0, 0xFF};
    TBinaryCursor cursor(bytes, sizeof bytes);
    int16_t small = 0;
    int32_t value = 0;
    uint8_t byte = 0;
    EXPECT_TRUE(cursor.ReadI16(small));
    EXPECT_EQ(small, 1);
    EXPECT_TRUE(cursor.ReadI32(value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(cursor.ReadI32(value)); // one byte left
    EXPECT_TRUE(cursor.IsFailed());
    // One byte is still there and could be read, but a cursor that has failed once refuses all
    // further reads. Callers can therefore do several reads and ask for the failure at the end.
    EXPECT_FALSE(cursor.ReadByte(byte)); // failed stays failed
    // The offset stays behind the last good read (2 + 4 bytes), so a failed read uses up nothing.
    EXPECT_EQ(cursor.GetOffset(), 6u);

    TBinaryCursor counts(bytes, sizeof bytes);
    // The question is whether a number of items of a given size fits into the seven bytes: 1 times
    // 7 fits exactly, 0 times 100 needs nothing, and 2 times 4 is one byte too many.
    EXPECT_TRUE(counts.CanHold(1, 7));
    EXPECT_TRUE(counts.CanHold(0, 100));
    EXPECT_FALSE(counts.CanHold(2, 4));
    TBinaryCursor negative(bytes, sizeof bytes);
    EXPECT_FALSE(negative.CanHold(-1, 1));
    TBinaryCursor huge(bytes, sizeof bytes);
    // The product does not fit into 64 bits. It must be refused and must not wrap round to a small
    // number that would seem to fit.
    EXPECT_FALSE(huge.CanHold(INT64_MAX, 8));
}
} // namespace

// --- through the database's load and save ------------------------------------------------------

namespace
{
TEST_F(BinarySaveGameTest, SaveSaveGameWritesTheMemoryFormThatLoadReadsBack)
{
    TQuorvellanObject running = db->CreateActiveObject(kRunningRooms, Object(*db, kRooms, 0));
    running.SetName("Running");
    running.SetValue(kRunningRoomTime, 99, eSendEventNever);
    db->GetGame().SetValue(kGameVolume, 12, eSendEventNever);

    // The writer that normally collects XML text receives the binary state here, so its buffer has
    // to be read by length and not as a C string.
    TXMLStringWriter writer;
    ASSERT_TRUE(db->SaveSaveGame(writer));
    const TMemoryBuffer& state = writer.GetBuffer();
    ASSERT_GE(state.GetLen(), kBinaryHeaderSize);
    EXPECT_EQ(std::string(state.GetData(), 8), std::string("QBIN0\0\0\0", 8));

    xmltest::TempDir dir;
    TComposedFile container;
    container.InitForWrite(-1, eContainerTypeSavegame, true);
    wxFileName pseudo;
    // The written state goes into the container as its first entry, which is the one that the load
    // below asks for by number.
    ASSERT_TRUE(container.AddData(writer.GetBufferNonConst(), wxFileName("qtp_savedata.xml"),
                                  pseudo, 0));
    ASSERT_TRUE(container.WriteToDisk(dir.Name("slot.sav"), keys.GetSavegamePassword(), nullptr));
    ASSERT_TRUE(TComposedFileManager::SetSavegameFile(dir.Name("slot.sav"),
                                                      keys.GetSavegamePassword()));

    testschema::TTestDatabase game;
    ASSERT_TRUE(LoadBytes(game, project, false));
    int version = -1;
    TLogCapture capture;
    // Load does the whole job here, from opening the entry to setting up parents and links, so the
    // test calls neither of these steps itself.
    ASSERT_TRUE(game.Load(wxFileName("qtp_savedata.xml#g#-01#00000#"), keys.GetSavegamePassword(),
                          eSaveGameOnly, eLoadingTypeComplete, &version, nullptr, nullptr));
    EXPECT_EQ(version, kCurrentVersion);
    EXPECT_EQ(game.GetGame().GetInt(kGameVolume), 12);
    EXPECT_EQ(Object(game, kRunningRooms, running.GetId().GetObjectId()).GetName().c_str(),
              "Running");
    EXPECT_EQ(Object(game, kRunningRooms, running.GetId().GetObjectId()).GetInt(kRunningRoomTime),
              99);
    // Shows that the link order was restored by Load, which the other tests have to do by hand
    // after reading.
    EXPECT_TRUE(capture.Has(eLogMessage, "SortLinks finished"));
}

TEST_F(BinaryTest, AQpbProjectIsSavedBesideTheOldOneAndLoadedInTwoPasses)
{
    Fill(*db);
    xmltest::TempDir dir;
    const wxFileName path = dir.Name("game.qpb");
    ASSERT_TRUE(db->SaveDataGame(path, nullptr));
    ASSERT_TRUE(db->SaveDataGame(path, nullptr)); // over the first: a backup is made
    EXPECT_TRUE(std::filesystem::exists(dir.Path("game.qpb.bck")));
    // The temporary file must be gone after a successful save, leaving the new project and the
    // backup of the old one.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("game.qpb.tmp")));
    EXPECT_EQ(xmltest::ReadFile(dir.Path("game.qpb")).substr(0, 8), std::string("QBIN\0\0\0\0", 8));

    testschema::TTestDatabase loaded;
    int version = -1;
    // The first of two passes over the same path. It fills the game record and Screens and reports
    // the version, but leaves the rooms for later.
    ASSERT_TRUE(loaded.Load(path, wxString(), eSaveGameDataOnly, eLoadingTypePreload, &version,
                            nullptr, nullptr));
    EXPECT_EQ(version, kCurrentVersion);
    EXPECT_EQ(loaded.GetListSize(kScreens), 1);
    EXPECT_EQ(loaded.GetListSize(kRooms), 0);
    xmltest::TRecordingSlot slot;
    // The rest comes from the body kept by the first pass. The screens must still be one
    // afterwards, not read a second time.
    ASSERT_TRUE(loaded.Load(path, wxString(), eSaveGameDataOnly, eLoadingTypeFromPreload, &version,
                            &slot, nullptr));
    EXPECT_EQ(slot.signals.size(), 1u);
    EXPECT_EQ(loaded.GetListSize(kScreens), 1);
    EXPECT_EQ(Dump(loaded), Dump(*db));
}

TEST_F(BinaryTest, LoadReportsTheVersionOfAnOlderBinaryFileAndRefusesABrokenOne)
{
    xmltest::TempDir dir;
    TCraft craft;
    craft.version = 110;
    craft.field = kRoomOldLabel;
    craft.records = {{"Old", 1, 1, Text("old label")}};
    // Packed by hand with version 110, so the file looks like one from an older project and not
    // like anything a save would write now.
    const std::string old = PackedForm(MakeBody(craft));
    xmltest::WriteFile(dir.Path("old.qpb"), old);
    int version = -1;
    ASSERT_TRUE(db->Load(dir.Name("old.qpb"), wxString(), eSaveGameDataOnly, eLoadingTypeComplete,
                         &version, nullptr, nullptr));
    EXPECT_EQ(version, 110);
    // Without this step the shared groups would stay at version 110, and the final check of the
    // schema would fail.
    db->InitWithVersion(kCurrentVersion);
    db->RemoveTempData();

    // Recognised by its first bytes whatever its name; refused when damaged.
    const std::string before = Dump(*db);
    // The name says XML while the content starts with the binary magic, and the last two bytes are
    // missing.
    xmltest::WriteFile(dir.Path("broken.xml"), old.substr(0, old.size() - 2));
    TLogCapture capture;
    version = -1;
    EXPECT_FALSE(db->Load(dir.Name("broken.xml"), wxString(), eSaveGameDataOnly,
                          eLoadingTypeComplete, &version, nullptr, nullptr));
    // A failed load leaves the caller's version alone, so it still has the -1 it was given.
    EXPECT_EQ(version, -1);
    EXPECT_TRUE(capture.Has(eLogError, "Failed to load qpf file broken"));
    EXPECT_EQ(Dump(*db), before);
    EXPECT_TRUE(SchemaIsCurrent());
}
} // namespace
