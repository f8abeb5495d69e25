// Loading and saving the database through the XML form: the stored forms
// of the document inside containers (chunked with its size limits,
// compressed whole, enciphered), the two passes of a game load with their
// signals and events, savegames loaded into a running database, the round
// trip of every value type, and the project save with its backup.
#include "xmltestsupport.h"

#include "baselib/clock.h"
#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/keys.h"
#include "datastruct/table.h"
#include "datastruct/xmlwriter.h"
#include "support/allocationProbe.h"

#include <wx/filefn.h>
#include <zlib.h>

#include <algorithm>
#include <random>

using namespace testschema;
using namespace xmltest;

namespace
{
const wxString kKey = TKeySettings().GetMainContainerKey();

// Loads and saves change process-wide state: the working directory, the kept document, the
// registered containers and the player mode. TearDown puts each back, so a test may leave them
// changed even when it fails halfway.
class XmlLoad : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        m_cwd = wxGetCwd();
    }
    void TearDown() override
    {
        // SaveDataGame moves the working directory into m_dir; going back first keeps the process
        // from standing in a folder that belongs to one test.
        wxSetWorkingDirectory(m_cwd);
        TXMLProjectReader::ReleaseKeptDocument();
        TComposedFileManager::ResetForTests();
        TQuorvellan::SetQorPlayerMode(false);
        DatabaseTest::TearDown();
    }

    // Packs `document` as entry 0 of a container of `type` with the content
    // flags given; answers the entry's pseudo path.
    wxFileName PackEntry(const std::string& document, long flags,
                         TContainerTypeEnum type = eContainerTypeMain)
    {
        WriteFile(m_dir.Path("project.xml"), document);
        TComposedFile writer;
        writer.InitForWrite(-1, type, true);
        TStringStringMap packed;
        wxFileName entry;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this helper answers a
        // path. A failed step therefore does not stop the helper; the test goes on with the entry
        // it got.
        EXPECT_TRUE(writer.AddFile(m_dir.Name("project.xml"), entry, packed, static_cast<int>(flags)));
        const wxFileName target = m_dir.Name("game.qor");
        EXPECT_TRUE(writer.WriteToDisk(target, kKey, nullptr));
        // The manager takes savegames apart from the main container, so the type written also
        // decides where the file is registered.
        if (type == eContainerTypeSavegame)
            EXPECT_TRUE(TComposedFileManager::SetSavegameFile(target, kKey));
        else
            EXPECT_TRUE(TComposedFileManager::InitMainContainer(target, kKey));
        return entry;
    }

    bool LoadText(const std::string& document, eSaveGame kind, TLoadingTypeEnum type,
                  int* version = nullptr)
    {
        WriteFile(m_dir.Path("doc.xml"), document);
        return db->Load(m_dir.Name("doc.xml"), wxString(), kind, type, version, nullptr, nullptr);
    }

    TempDir m_dir;
    wxString m_cwd;
};

// A zlib stream of `raw` in stored blocks of at most 65535 bytes: packed
// length = raw length + 5 per block + 6.
std::string StoredZlib(const std::string& raw)
{
    // Two bytes of zlib header, then blocks that hold their bytes uncompressed. That makes the
    // packed length predictable, which real compression would not: 100 raw bytes give 100 + 5 + 6
    // = 111.
    std::string out = "\x78\x01";
    size_t done = 0;
    // The loop body runs once even for empty input, because a deflate stream needs a final block.
    do
    {
        const size_t count = std::min<size_t>(65535, raw.size() - done);
        const bool last = done + count == raw.size();
        // Block header: the final-block bit with type bits 00 for stored, the length with its low
        // byte first, then the same length inverted as the format's own check.
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(count & 0xFF);
        out += static_cast<char>(count >> 8);
        out += static_cast<char>(~count & 0xFF);
        out += static_cast<char>((~count >> 8) & 0xFF);
        out.append(raw, done, count);
        done += count;
    } while (done < raw.size());
    const uLong adler =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size()));
    // The Adler-32 checksum of the raw bytes closes the stream, high byte first, unlike the block
    // lengths.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((adler >> shift) & 0xFF);
    return out;
}

std::string BigEndian(uint32_t value)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
    return out;
}

// A project of `size` bytes: one screen, padded with a comment.
std::string PaddedProject(size_t size)
{
    const std::string head =
        Project("<Screens tableId=\"4\"><Screen id=\"0\" ScreenDelay=\"7\"/></Screens><!--");
    const std::string tail = "-->";
    std::string text = head.substr(0, head.size() - std::string("</TestProject>").size());
    // 14 is the length of the closing TestProject tag, which was cut off above and goes back
    // behind the padding. The size asked for must cover the fixed parts, since the subtraction is
    // unsigned and would wrap.
    text += std::string(size - text.size() - tail.size() - 14, ' ') + tail + "</TestProject>";
    EXPECT_EQ(text.size(), size);
    return text;
}

// --- stored forms ----------------------------------------------------------------------------

TEST_F(XmlLoad, ChunkSizeLimitsAndTheOptionalEndMarker)
{
    // Packed lengths of exactly 2 MiB pass; one byte more is refused.
    const size_t rawForLimit = 2097152 - 6 - 5 * 32;
    // With 32 stored blocks the limit case is 2096986 raw bytes + 160 + 6 = 2097152 packed. One
    // raw byte more still fits block 32, which then holds 65402 bytes, so the packed length grows
    // by exactly one.
    for (size_t extra : {0u, 1u})
    {
        SCOPED_TRACE(extra);
        const std::string raw = PaddedProject(rawForLimit + extra);
        const std::string packed = StoredZlib(raw);
        ASSERT_EQ(packed.size(), 2097152 + extra);
        // A chunk is the raw length, the packed length and the packed bytes; the two words behind
        // it form the end marker.
        WriteFile(m_dir.Path("chunks.bin"),
                  BigEndian(static_cast<uint32_t>(raw.size())) + BigEndian(static_cast<uint32_t>(packed.size()))
                      + packed + BigEndian(0xFFEEFFEE) + BigEndian(0));
        db->NewGame();
        TLogCapture capture;
        EXPECT_EQ(ReadFileAs(*db, m_dir.Name("chunks.bin"), eContentCompressedChunks, "", false,
                             eLoadingTypeComplete),
                  extra == 0);
        EXPECT_EQ(db->GetListSize(kScreens), extra == 0 ? 1 : 0);
        EXPECT_EQ(capture.Has(eLogError, "Invalid chunk size, compressed chunk size is 2097153, "
                                         "maximum chunk size is 2097152. File is corrupt."),
                  extra == 1);
    }

    // A stream that simply ends after its last chunk is complete.
    const std::string document = Project(RoomsTable("<Room id=\"0\"/>"));
    TMemoryBuffer stream;
    ASSERT_TRUE(EncodeChunkedStream(document.data(), document.size(), "", stream));
    // The last 8 bytes are the two words of the end marker, so cutting them leaves a stream that
    // stops right behind its chunk.
    WriteFile(m_dir.Path("chunks.bin"), std::string(stream.GetData(), stream.GetLen() - 8));
    db->NewGame();
    EXPECT_TRUE(ReadFileAs(*db, m_dir.Name("chunks.bin"), eContentCompressedChunks, "", false,
                           eLoadingTypeComplete));
    EXPECT_EQ(db->GetListSize(kRooms), 1);
}

TEST_F(XmlLoad, EveryStoredFormOfAContainerEntryLoads)
{
    const std::string document = Project(RoomsTable("<Room id=\"0\" RoomCount=\"11\"/>"));
    // Flags 0 stores the entry plain; the others combine enciphering with one of the two
    // compressed forms. The load call below is given no flags, so it must learn the form from the
    // container entry.
    for (long flags : {0L, long(eContentEncrypted), long(eContentCompressed),
                       long(eContentCompressed | eContentEncrypted), long(eContentCompressedChunks),
                       long(eContentCompressedChunks | eContentEncrypted)})
    {
        SCOPED_TRACE(flags);
        // Emptying the database first makes sure the room found below comes from this round's
        // entry.
        db->NewGame();
        const wxFileName entry = PackEntry(document, flags);
        ASSERT_TRUE(db->Load(entry, kKey, eSaveGameDataOnly, eLoadingTypeComplete, nullptr, nullptr,
                             nullptr));
        TQuorvellanObject room;
        ASSERT_TRUE(db->GetObjectById(TId(0, kRooms), room, false));
        EXPECT_EQ(room.GetInt(kRoomCount), 11);
    }
}

TEST_F(XmlLoad, AWholeCompressedEntryMayNotClaimMoreThanDeflateMakes)
{
    const std::string document = Project(RoomsTable("<Room id=\"0\"/>"));
    TMemoryBuffer packed;
    packed.AppendData(document.data(), document.size());
    ASSERT_TRUE(packed.Compress());
    WriteFile(m_dir.Path("packed.bin"), std::string(packed.GetData(), packed.GetLen()));

    struct Case
    {
        long claimed;
        bool ok;
    };
    // Deflate cannot expand beyond about 1032 to 1, so a claim of 1032 times the packed length
    // plus one is impossible whatever the data. A negative claim is refused as well, and a claim
    // one byte short fails because the document does not fit it.
    for (const Case& c : {Case{static_cast<long>(document.size()), true},
                          Case{static_cast<long>(packed.GetLen()) * 1032 + 1, false},
                          Case{-1, false}, Case{static_cast<long>(document.size()) - 1, false}})
    {
        SCOPED_TRACE(c.claimed);
        db->NewGame();
        TQpfFile file;
        ASSERT_TRUE(file.OpenRead(m_dir.Name("packed.bin")));
        file.SetContentFlags(eContentCompressed);
        // The file is opened directly and not through a container, so that the claimed length can
        // be set by hand.
        file.SetUncompressedLength(c.claimed);
        TXMLProjectReader reader(db.get());
        TLogCapture capture;
        EXPECT_EQ(reader.ReadXMLDoc(file, "", kXMLRootProject, eLoadingTypeComplete, nullptr, nullptr,
                                    nullptr, db->GetTableCount()),
                  c.ok);
        EXPECT_EQ(capture.Has(eLogError, "Failed to uncompress buffer of project file. File is corrupt."),
                  !c.ok);
    }
}

TEST_F(XmlLoad, AWholeCompressedEntryGetsTheMemoryItsBytesUnpackTo)
{
    // The index's uncompressed length is only a promise: garbage claiming
    // 1000 times its size gets no more than 32 times its size, and a claim
    // past the load's bound is refused before anything is unpacked. An
    // honest document is unpacked into one block with room for its NUL:
    // the text is neither copied nor grown for the terminator.
    std::mt19937 random(9);
    // Claiming 1000 times the size stays under deflate's limit of 1032, so the claim looks
    // possible and the test reaches the memory bound instead of the earlier refusal.
    const std::string garbage = ZlibGarbage(16 << 10, 9);
    WriteFile(m_dir.Path("garbage.bin"), garbage);
    // Two MiB of spaces pack far tighter than 32 to 1, so a first block of 32 times the packed
    // size cannot hold them and has to grow.
    const std::string document = Project(RoomsTable("<Room id=\"0\"/>")) + std::string(2u << 20, ' ');
    TMemoryBuffer packed;
    packed.AppendData(document.data(), document.size());
    ASSERT_TRUE(packed.Compress());
    WriteFile(m_dir.Path("packed.bin"), std::string(packed.GetData(), packed.GetLen()));
    // Loose text packs about as tightly as real projects do.
    std::string loose = Project(RoomsTable("<Room id=\"0\"/>"));
    const size_t end = loose.rfind('<');
    std::string comment = "<!-- ";
    // Sixteen about equally likely letters carry some 4 bits each, so this packs roughly 2 to 1,
    // well inside the factor 32. The letters a to p contain no hyphen that could end the XML
    // comment early.
    while (comment.size() < (3u << 20))
        comment += static_cast<char>('a' + random() % 16);
    loose.insert(end, comment + " -->");
    TMemoryBuffer packedLoose;
    packedLoose.AppendData(loose.data(), loose.size());
    ASSERT_TRUE(packedLoose.Compress());
    WriteFile(m_dir.Path("loose.bin"), std::string(packedLoose.GetData(), packedLoose.GetLen()));
    struct Case
    {
        const char* name;
        const char* file;
        long claimed;
        unsigned long bound;
        const char* error; // null: the document loads
        size_t largest;    // the largest block allocated, at most
    } cases[] = {
        {"garbage claiming 1000 times its size", "garbage.bin", 1000l * static_cast<long>(garbage.size()),
         kDefaultMaxUnpackedLength, "Failed to uncompress buffer of project file. File is corrupt.",
         32 * garbage.size() + 1},
        {"a document past the load's bound", "packed.bin", static_cast<long>(document.size()), 1ul << 20,
         "more than the 1048576 bytes this load reads", 1u << 20},
        {"an honest document", "loose.bin", static_cast<long>(loose.size()), kDefaultMaxUnpackedLength, nullptr,
         loose.size() + 1},
        // Packed tighter than the first reservation allows: the text grows,
        // and its last block still holds the NUL.
        {"an honest document packed tightly", "packed.bin", static_cast<long>(document.size()),
         kDefaultMaxUnpackedLength, nullptr, document.size() + 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        db->NewGame();
        // The bound stays on the database until it is set again, hence the reset after the loop.
        db->SetMaxUnpackedLength(c.bound);
        TQpfFile file;
        ASSERT_TRUE(file.OpenRead(m_dir.Name(c.file)));
        file.SetContentFlags(eContentCompressed);
        file.SetUncompressedLength(c.claimed);
        TXMLProjectReader reader(db.get());
        TLogCapture capture;
        // Declared last, so that opening the file and building the reader do not count towards the
        // largest block.
        allocprobe::TLargestAllocation largest;
        EXPECT_EQ(reader.ReadXMLDoc(file, "", kXMLRootProject, eLoadingTypeComplete, nullptr, nullptr, nullptr,
                                    db->GetTableCount()),
                  c.error == nullptr);
        if (c.error)
        {
            EXPECT_TRUE(capture.Has(eLogError, c.error)) << c.error;
        }
        if (allocprobe::Available())
        {
            EXPECT_LE(largest.Bytes(), c.largest);
        }
    }
    db->SetMaxUnpackedLength(kDefaultMaxUnpackedLength);
}

// --- the passes -----------------------------------------------------------------------------

TEST_F(XmlLoad, TwoPassesFromAChunkedEncipheredEntry)
{
    // The game record, Screens, Rooms and Items stand in this order in the document. The first
    // pass takes over the game and Screens and leaves Rooms and Items to the second.
    const std::string document =
        Project("<TestGame name=\"\" id=\"1\" order=\"1\" lastModified=\"-1\" GameTitle=\"Tiny\">"
                "<GameScreens><Link parentLink=\"T\" id=\"0\" tableId=\"4\"/></GameScreens>"
                "<GameRooms><Link parentLink=\"T\" id=\"0\" tableId=\"0\"/></GameRooms></TestGame>"
                "<Screens newId=\"1\" versionedId=\"3\" tableId=\"4\"><Screen id=\"0\" "
                "ScreenDelay=\"7\"/></Screens>"
                + RoomsTable("<Room id=\"0\" name=\"Hall\"><RoomFocus id=\"0\" tableId=\"1\"/></Room>")
                + "<Items tableId=\"1\"><Item id=\"0\"/></Items>");
    const wxFileName entry = PackEntry(document, eContentCompressedChunks | eContentEncrypted);

    Room(); // replaced by the first pass
    TRecordingSlot slot;
    TProgressRecorder progress;
    int version = -1;
    ASSERT_TRUE(db->Load(entry, kKey, eSaveGameDataOnly, eLoadingTypePreload, &version, &slot, &progress));
    EXPECT_EQ(version, kCurrentVersion);
    // The game record and the first table only.
    EXPECT_EQ(db->GetGame().GetStr(kGameTitle), "Tiny");
    EXPECT_EQ(db->GetListSize(kScreens), 1);
    EXPECT_EQ(db->GetListSize(kRooms), 0);
    ASSERT_EQ(slot.signals.size(), 1u);
    // Progress names Rooms and Items already in the first pass, although Rooms is still empty
    // after it. -1 stands for the game record, the other numbers are table ids.
    const std::vector<std::pair<std::string, int>> firstPass = {
        {"ProgressLoad%s", -1}, {"ProgressLoad%s", kScreens}, {"ProgressLoad%s", kRooms},
        {"ProgressLoad%s", kItems}};
    EXPECT_EQ(progress.Take(), firstPass);
    // The document stays in memory between the passes; the second one uses it up and releases it,
    // as the null check after that load shows.
    ASSERT_NE(TXMLProjectReader::GetKeptDocument(db.get()), nullptr);

    ASSERT_TRUE(db->Load(entry, kKey, eSaveGameDataOnly, eLoadingTypeFromPreload, &version, &slot, nullptr));
    EXPECT_EQ(db->GetListSize(kScreens), 1);
    EXPECT_EQ(db->GetListSize(kRooms), 1);
    EXPECT_EQ(db->GetListSize(kItems), 1);
    EXPECT_EQ(TXMLProjectReader::GetKeptDocument(db.get()), nullptr);
    // The slot collects over both loads, so two signals mean one per pass.
    ASSERT_EQ(slot.signals.size(), 2u);
    for (const TSignalData& signal : slot.signals)
    {
        EXPECT_EQ(signal.id, eSignalLoadProgress);
        EXPECT_EQ(signal.value1, 0);
        EXPECT_EQ(signal.value2, 12);
        EXPECT_EQ(signal.value3, -1);
        EXPECT_EQ(signal.value4, -1);
        EXPECT_TRUE(signal.text.empty());
    }
    // Parents from both passes are set up; the second pass's links indexed.
    TQuorvellanObject room;
    ASSERT_TRUE(db->GetObjectById(TId(0, kRooms), room, false));
    // The game record has id 1 and table id -1. The parent comes from the link marked parentLink
    // in the game's GameRooms, read in the first pass, while the room itself was read in the
    // second.
    EXPECT_EQ(room.GetParentId(), TId(1, -1));
    EXPECT_EQ(room.GetParentField(), kGameRooms);
    EXPECT_TRUE(Indexed(room.GetId(), TId(0, kItems), kRoomFocus));
    TTable* screens = nullptr;
    ASSERT_TRUE(db->GetTable(kScreens, &screens));
    EXPECT_EQ(screens->GetObjectAt(0)->GetParentId(), TId(1, -1));
    EXPECT_EQ(screens->GetVersionedId(), 3);
}

TEST_F(XmlLoad, ASecondPassReportsItsRealResult)
{
    TLogCapture capture;
    // Nothing kept.
    EXPECT_FALSE(LoadText(Project(""), eSaveGameDataOnly, eLoadingTypeFromPreload));
    EXPECT_TRUE(capture.Has(eLogError, "No document was kept from a first pass."));

    // An error in the part only the second pass reads: the reader's second
    // pass answers false.
    WriteFile(m_dir.Path("doc.xml"), Project(RoomsTable("<Room id=\"0\"><Bogus/></Room>")));
    // Used directly, the reader does not reach the bad element in its first pass, so that pass
    // succeeds and the error surfaces in the second.
    ASSERT_TRUE(ReadFileAs(*db, m_dir.Name("doc.xml"), 0, "", false, eLoadingTypePreload));
    capture.Clear();
    EXPECT_FALSE(ReadFileAs(*db, m_dir.Name("doc.xml"), 0, "", false, eLoadingTypeFromPreload));
    EXPECT_TRUE(capture.Has(eLogError, "Found unknown tag: Bogus."));
    // The database's load finds that error in its first pass already,
    // before it empties anything.
    db->NewGame();
    Room();
    capture.Clear();
    EXPECT_FALSE(db->Load(m_dir.Name("doc.xml"), wxString(), eSaveGameDataOnly, eLoadingTypePreload,
                          nullptr, nullptr, nullptr));
    EXPECT_TRUE(capture.Has(eLogError, "Found unknown tag: Bogus."));
    EXPECT_EQ(db->GetListSize(kRooms), 1);
    EXPECT_EQ(TXMLProjectReader::GetKeptDocument(db.get()), nullptr);

    // A kept document belongs to the database that read it.
    ASSERT_TRUE(LoadText(Project(""), eSaveGameDataOnly, eLoadingTypePreload));
    // The document kept for db must not be handed to another database, even for the same file
    // name.
    TTestDatabase other;
    EXPECT_FALSE(other.Load(m_dir.Name("doc.xml"), wxString(), eSaveGameDataOnly,
                            eLoadingTypeFromPreload, nullptr, nullptr, nullptr));
}

TEST_F(XmlLoad, FailedLoadsLeaveTheDatabaseAsItWas)
{
    FillEveryValueType(*db);
    // Dump writes tables, objects and fields as text, so one string comparison covers the contents
    // of the database.
    const std::string before = Dump(*db);
    TLogCapture capture;
    EXPECT_FALSE(db->Load(m_dir.Name("missing.xml"), wxString(), eSaveGameDataOnly,
                          eLoadingTypeComplete, nullptr, nullptr, nullptr));
    EXPECT_EQ(Dump(*db), before);
    EXPECT_FALSE(LoadText(Project("<Rooms"), eSaveGameDataOnly, eLoadingTypeComplete));
    EXPECT_EQ(Dump(*db), before);
    EXPECT_FALSE(LoadText("<TestProject version=\"163\"><Rooms tableId=\"0\">", eSaveGameDataOnly,
                          eLoadingTypePreload));
    EXPECT_EQ(Dump(*db), before);
    // Documents that parse but cannot be read as a whole.
    for (TLoadingTypeEnum type : {eLoadingTypeComplete, eLoadingTypePreload})
    {
        EXPECT_FALSE(LoadText(Project(RoomsTable("<Room id=\"0\"/>") + "<Items/>"), eSaveGameDataOnly, type));
        EXPECT_EQ(Dump(*db), before);
        EXPECT_FALSE(LoadText(Project(RoomsTable("<Room id=\"0\"/>"), 100) + "<Bogus/>",
                              eSaveGameDataOnly, type));
        EXPECT_EQ(Dump(*db), before);
        // The version 100 document needs an older schema, and the groups are shared beyond this
        // one database, so a failed load must leave them at the current version.
        EXPECT_EQ(RoomGroup().GetFileVersion(), kCurrentVersion);
    }
    EXPECT_TRUE(capture.Has(eLogError, "Failed to load qpf file doc"));
    // The path is not restored: after a failed load it names the file last tried. The dump does
    // not show it.
    EXPECT_EQ(db->GetPath().GetFullName(), "doc.xml");
}

TEST_F(XmlLoad, AFailedLoadIntoAnEmptyDatabaseLeavesItEmpty)
{
    // A database that holds nothing is read in one pass; whatever a broken
    // document got to write before its fault is cleared away again.
    db->NewGame();
    const std::string empty = Dump(*db);
    TLogCapture capture;
    // The faults lie at different points: a bad element after a good table, extra markup behind
    // the root of an older document, and a room with a negative id behind a valid room. In each,
    // at least one valid room comes before.
    const std::string broken[] = {
        Project(RoomsTable("<Room id=\"0\"/><Room id=\"1\"/>") + "<Bogus/>"),
        Project(RoomsTable("<Room id=\"0\"/>"), 100) + "<Bogus/>",
        Project(RoomsTable("<Room id=\"3\"/><Room id=\"-2\"/>")),
    };
    for (const std::string& document : broken)
    {
        EXPECT_FALSE(LoadText(document, eSaveGameDataOnly, eLoadingTypeComplete)) << document;
        EXPECT_EQ(Dump(*db), empty) << document;
        EXPECT_EQ(db->GetListSize(kRooms), 0) << document;
        EXPECT_EQ(RoomGroup().GetFileVersion(), kCurrentVersion) << document;
    }
    // The database reads a sound document afterwards as usual.
    ASSERT_TRUE(LoadText(Project(RoomsTable("<Room id=\"0\"/>")), eSaveGameDataOnly,
                         eLoadingTypeComplete));
    EXPECT_EQ(db->GetListSize(kRooms), 1);
}

TEST_F(XmlLoad, ALoadLogsItsThreeTimings)
{
    // The test clock replaces real time, so the logged times can be compared exactly.
    TTestClock clock;
    TLogCapture capture;
    ASSERT_TRUE(LoadText(Project(RoomsTable("<Room id=\"0\"/>")), eSaveGameDataOnly, eLoadingTypeComplete));
    std::vector<std::string> timings;
    for (const TLogCapture::Record& record : capture.Records())
    {
        // Other levels are passed over; what counts is the order: parents are set up after reading
        // and before the links are sorted.
        if (record.level == eLogMessage)
            timings.push_back(record.message.utf8_string());
    }
    EXPECT_EQ(timings, (std::vector<std::string>{"Serialization finished. Needed time: 0 ms",
                                                 "SetupParents finished. Needed time: 0 ms",
                                                 "SortLinks finished. Needed time: 0 ms"}));
}

TEST_F(XmlLoad, PlayerModeKeepsNoLinkIndex)
{
    TQuorvellan::SetQorPlayerMode(true);
    FillEveryValueType(*db);
    // The text is written and read in the same mode, and setting up parents must work without the
    // index: Lamp still finds its room.
    const std::string text = db->SaveDataGameToString().utf8_string();
    ASSERT_TRUE(LoadText(text, eSaveGameDataOnly, eLoadingTypeComplete));
    EXPECT_TRUE(db->GetLinkIndex().empty());
    TQuorvellanObject lamp;
    ASSERT_TRUE(db->GetObjectByName("Lamp", kItems, lamp));
    EXPECT_EQ(lamp.GetParent().GetName(), TCharHolder("Hall <main>"));
}

// --- savegames --------------------------------------------------------------------------------

class XmlSaveGameLoad : public XmlLoad
{
protected:
    // A running game to load into: one data record, hall, with RoomState 1, and one active object
    // made from it. A savegame test can then tell apart what was updated, replaced or left alone.
    void SetUp() override
    {
        XmlLoad::SetUp();
        hall = Room();
        hall.SetName("Hall");
        hall.SetValue(kRoomState, 1, eSendEventNever);
        TQuorvellanObject running = db->CreateActiveObject(kRunningRooms, hall);
        running.SetValue(kRunningRoomTime, 10, eSendEventNever);
    }
    bool LoadSaveGame(const std::string& document, int* version = nullptr)
    {
        const wxFileName entry = PackEntry(document, eContentEncrypted, eContainerTypeSavegame);
        return db->Load(entry, kKey, eSaveGameOnly, eLoadingTypeComplete, version, nullptr, nullptr);
    }

    // Held across the load: a savegame updates the data record in place, so this handle must go on
    // reading it.
    TQuorvellanObject hall;
};

TEST_F(XmlSaveGameLoad, ReplacesTheActiveTablesAndUpdatesTheDataRecords)
{
    int version = -1;
    // Room 0 is hall, so its RoomState goes from 1 to 4 while its name, absent from the savegame,
    // stays. RunningRooms is replaced as a table: the object with time 10 is gone and number 5
    // remains, linked to room 0 by RunningRoomData.
    ASSERT_TRUE(LoadSaveGame(SaveGame("<Rooms tableId=\"0\"><Room id=\"0\" RoomState=\"4\"/></Rooms>"
                                      "<RunningRooms tableId=\"3\"><RunningRoom id=\"5\" RunningRoomTime=\"77\">"
                                      "<RunningRoomData id=\"0\" tableId=\"0\"/></RunningRoom></RunningRooms>"),
                             &version));
    EXPECT_EQ(version, kCurrentVersion);
    EXPECT_EQ(hall.GetInt(kRoomState), 4);
    EXPECT_EQ(hall.GetName(), TCharHolder("Hall"));
    TQList running;
    db->GetList(kRunningRooms, running, false);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running.at(0)->GetId(), TId(5, kRunningRooms));
    EXPECT_EQ(running.at(0)->GetInt(kRunningRoomTime), 77);
    // The active object is found again through hall, so its tie to the data record was rebuilt
    // from the savegame.
    EXPECT_EQ(db->GetActiveObject(kRunningRooms, hall), *running.at(0));
}

struct TBrokenSaveGame
{
    const char* what;
    std::string document;
    int version;
};

TEST_F(XmlSaveGameLoad, AFailedSaveGameLoadLeavesTheRunningGameAsItWas)
{
    // Two cases put a good RoomState before the fault, so a load that wrote as it read would leave
    // the value at 9. The project document is well formed but is not a savegame.
    const std::vector<TBrokenSaveGame> cases = {
        {"an unknown element after good data",
         SaveGame("<Rooms tableId=\"0\"><Room id=\"0\" RoomState=\"9\"/></Rooms>"
                  "<RunningRooms tableId=\"3\"><RunningRoom id=\"1\"/></RunningRooms><Bogus/>"),
         kCurrentVersion},
        {"a sprite with a foreign child",
         SaveGame("<RunningRooms tableId=\"3\"><RunningRoom id=\"1\"><RunningRoomData><x/>"
                  "</RunningRoomData></RunningRoom></RunningRooms><Rooms tableId=\"7\"/>"),
         kCurrentVersion},
        {"an older version with a broken table",
         SaveGame("<Rooms tableId=\"0\"><Room id=\"0\" RoomState=\"9\"/></Rooms><Rooms/>", 120), 120},
        {"a project document", Project(RoomsTable("<Room id=\"0\"/>")), kCurrentVersion},
        {"text that does not parse", SaveGame("<Rooms tableId=\"0\">"), kCurrentVersion},
    };
    const std::string before = Dump(*db);
    // The dump does not list the link index, so its size is compared separately.
    const size_t links = db->GetLinkIndex().size();
    for (const TBrokenSaveGame& c : cases)
    {
        SCOPED_TRACE(c.what);
        TLogCapture capture;
        int version = -1;
        EXPECT_FALSE(LoadSaveGame(c.document, &version));
        EXPECT_TRUE(capture.Has(eLogError, "Failed to load qpf file"));
        EXPECT_EQ(Dump(*db), before);
        EXPECT_EQ(db->GetLinkIndex().size(), links);
        EXPECT_EQ(RoomGroup().GetFileVersion(), kCurrentVersion);
        // A failed load does not touch the caller's version, not even for the document of version
        // 120.
        EXPECT_EQ(version, -1);
    }
}

TEST_F(XmlSaveGameLoad, AnOlderSaveGameIsReadUnderItsOwnSchema)
{
    int version = -1;
    ASSERT_TRUE(LoadSaveGame(SaveGame("<Rooms tableId=\"0\"><Room id=\"0\" RoomState=\"6\"/></Rooms>", 100),
                             &version));
    EXPECT_EQ(version, 100);
    EXPECT_EQ(hall.GetInt(kRoomState), 6);
    // After a successful load of an older file the records still carry temporary data. Ending that
    // state is a separate step: the schema goes back to the current version, then the temporary
    // data is removed.
    EXPECT_TRUE(hall.GetDataGroup()->HasTempData());
    db->InitWithVersion(kCurrentVersion);
    db->RemoveTempData();
}

// --- round trip and saving ------------------------------------------------------------------------

TEST_F(XmlLoad, EveryValueTypeSurvivesWriteReadWrite)
{
    FillEveryValueType(*db);
    const wxFileName file = m_dir.Name("project.qpf");
    ASSERT_TRUE(db->SaveDataGame(file, nullptr));
    const std::string first = ReadFile(m_dir.Path("project.qpf"));
    const std::string dump = Dump(*db);

    testschema::TTestDatabase copy;
    ASSERT_TRUE(copy.Load(file, wxString(), eSaveGameDataOnly, eLoadingTypeComplete, nullptr, nullptr, nullptr));
    EXPECT_EQ(Dump(copy), dump);
    // Writing the copy again catches what a dump could miss, such as the order or spelling of the
    // XML.
    ASSERT_TRUE(copy.SaveDataGame(m_dir.Name("again.qpf"), nullptr));
    const std::string second = ReadFile(m_dir.Path("again.qpf"));
    // Comparing sizes first gives a short failure message; EXPECT_TRUE on the comparison keeps
    // gtest from printing two whole documents.
    EXPECT_EQ(second.size(), first.size());
    EXPECT_TRUE(second == first);
    // The lists of texts and paths and the rect of width 1 came back.
    EXPECT_NE(first.find("<text text = \"one &amp; two\"/>"), std::string::npos);
    TQuorvellanObject hall;
    ASSERT_TRUE(copy.GetObjectByName("Hall <main>", kRooms, hall));
    EXPECT_EQ(hall.GetRect(kRoomBounds), wxRect(10, 20, 1, 1));
    std::vector<TCharHolder> files;
    EXPECT_EQ(hall.GetPaths(kRoomFiles, files), 2);
    // The links point where they did, and the index knows them.
    EXPECT_EQ(hall.GetLink(kRoomFocus).GetName(), TCharHolder("Lamp"));
    EXPECT_EQ(copy.GetLinkIndex().size(), db->GetLinkIndex().size());
}

TEST_F(XmlLoad, SavingKeepsOneBackupOfThePreviousFile)
{
    const std::string target = m_dir.Path("game.qpf");
    db->GetGame().SetValue(kGameTitle, "first", eSendEventNever);
    db->SetModified(true);
    ASSERT_TRUE(db->SaveDataGame(m_dir.Name("game.qpf"), nullptr));
    // No file ending in .tmp may remain after a successful save, and with no earlier project file
    // there is nothing to back up.
    EXPECT_FALSE(FileExists(target + ".tmp"));
    EXPECT_FALSE(FileExists(target + ".bck"));
    EXPECT_FALSE(db->IsModified());
    EXPECT_EQ(wxGetCwd().utf8_string(), m_dir.Root());
    EXPECT_EQ(db->GetPath().GetFullPath().utf8_string(), target);
    const std::string first = ReadFile(target);

    db->GetGame().SetValue(kGameTitle, "second", eSendEventNever);
    ASSERT_TRUE(db->SaveDataGame(m_dir.Name("game.qpf"), nullptr));
    // Each save moves the previous file to .bck and replaces the older backup: after the third
    // save it holds the second title, and the first is gone.
    EXPECT_EQ(ReadFile(target + ".bck"), first);
    const std::string second = ReadFile(target);
    EXPECT_NE(second.find("GameTitle = \"second\""), std::string::npos);

    db->GetGame().SetValue(kGameTitle, "third", eSendEventNever);
    ASSERT_TRUE(db->SaveDataGame(m_dir.Name("game.qpf"), nullptr));
    EXPECT_EQ(ReadFile(target + ".bck"), second);
    EXPECT_FALSE(FileExists(target + ".tmp"));
    // Two entries are left in the folder, the project and its backup, so saving leaves no stray
    // files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Root()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(XmlLoad, AFailedSaveKeepsThePreviousFile)
{
    const std::string target = m_dir.Path("game.qpf");
    WriteFile(target, "previous");
    // The backup cannot be made: a directory holds its name.
    std::filesystem::create_directories(target + ".bck/inside");
    // The directory is not empty, so it cannot simply be replaced by a renamed file. The modified
    // flag must survive the failure, or unsaved work would look saved.
    db->SetModified(true);
    TLogCapture capture;
    EXPECT_FALSE(db->SaveDataGame(m_dir.Name("game.qpf"), nullptr));
    EXPECT_EQ(ReadFile(target), "previous");
    EXPECT_TRUE(db->IsModified());
    EXPECT_TRUE(capture.Has(eLogError, "Could not move"));

    // A folder that does not exist: nothing is written.
    EXPECT_FALSE(db->SaveDataGame(m_dir.Name("nowhere/game.qpf"), nullptr));
    EXPECT_FALSE(FileExists(m_dir.Path("nowhere")));
}

// BeforeSave refuses: no file is touched.
class TRefusingDatabase : public testschema::TTestDatabase
{
public:
    // Refusing here stops a save to disk as well as one to a string.
    bool BeforeSave() override { return false; }
};

// No game record at all.
class TEmptyDatabase : public TQuorvellan
{
public:
    // Passes the game group on but makes no game record; saving then answers false or an empty
    // string.
    TEmptyDatabase() : TQuorvellan(GameGroup(), kCurrentVersion) {}
    void InitWithVersion(int fileVersion) override { BuildSchema(fileVersion); }
};

TEST_F(XmlLoad, SavesThatCannotStartWriteNothing)
{
    TRefusingDatabase refusing;
    EXPECT_FALSE(refusing.SaveDataGame(m_dir.Name("r.qpf"), nullptr));
    EXPECT_FALSE(FileExists(m_dir.Path("r.qpf")));
    EXPECT_TRUE(refusing.SaveDataGameToString().empty());

    TEmptyDatabase empty;
    EXPECT_TRUE(empty.SaveDataGameToString().empty());
    EXPECT_FALSE(empty.SaveDataGame(m_dir.Name("e.qpf"), nullptr));
    EXPECT_FALSE(FileExists(m_dir.Path("e.qpf")));
}

TEST_F(XmlLoad, SavingPostsProgressPerTableInCreationOrder)
{
    TProgressRecorder progress;
    ASSERT_TRUE(db->SaveDataGame(m_dir.Name("p.qpf"), &progress));
    // -2 opens the save, -1 is the game record, then the tables follow in the order of creation,
    // not of table ids: Screens has id 4 but comes first. Empty tables are reported too.
    const std::vector<std::pair<std::string, int>> expected = {
        {"ProgressSave", -2},          {"ProgressSave%s", -1},     {"ProgressSave%s", kScreens},
        {"ProgressSave%s", kRooms},    {"ProgressSave%s", kItems}, {"ProgressSave%s", kParts},
        {"ProgressSave%s", kRunningRooms}};
    EXPECT_EQ(progress.Take(), expected);
}

TEST_F(XmlLoad, DumpShowsEveryTableObjectAndField)
{
    TQuorvellanObject screen = db->CreateObject(kScreens, db->GetGame(), kGameScreens);
    screen.SetName("S\"1\"");
    screen.SetValue(kScreenPicture, wxFileName("a.png"), eSendEventNever);
    // Fixed values, set after the other changes, keep the expected text the same whatever the
    // steps above stored.
    screen.SetLastModified(3);
    db->GetGame().SetLastModified(2);
    // The dump prints an id as (table,id), the reverse of TId's argument order: the game's TId(1,
    // -1) appears as (-1,1) and screen 0 of table 4 as (4,0). Fields not set by the test show
    // their defaults, such as 80 for GameVolume.
    const std::string expected =
        "Database version=163 projectType=-1 revision=-1\n"
        "TestGame 1 \"Unnamed\" order=1 lastModified=2\n"
        "  GameTitle String = \"\"\n"
        "  GameVolume Int = 80\n"
        "  GameScreens Links = [(4,0) parent]\n"
        "  GameRooms Links = []\n"
        "Table Screens id=4 newId=1 versionedId=-1 objects=1\n"
        "  Screen 0 \"S\\\"1\\\"\" order=0 lastModified=3 parent=(-1,1) field=GameScreens\n"
        "    ScreenPicture Path = \"a.png\"\n"
        "    ScreenDelay Int = -1\n"
        "Table Rooms id=0 newId=0 versionedId=-1 objects=0\n"
        "Table Items id=1 newId=0 versionedId=-1 objects=0\n"
        "Table Parts id=2 newId=0 versionedId=-1 objects=0\n"
        "Table RunningRooms id=3 newId=0 versionedId=-1 objects=0\n";
    EXPECT_EQ(Dump(*db), expected);
}
} // namespace
