// Faults of the project readers and writers found in review, with the
// behaviour they have now: record numbers no object can have, savegames that
// re-parent data records or rename the running game record, empty documents,
// rectangles of zero or negative extent, texts holding a NUL byte, and saves
// through a symbolic link.
#include "fixtures.h"
#include "xmltestsupport.h"

#include "baselib/byteorder.h"
#include "baselib/log.h"
#include "datastruct/binaryProject.h"
#include "datastruct/data.h"
#include "datastruct/table.h"
#include "datastruct/xmlwriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>

using namespace testschema;
using namespace xmltest;

namespace
{
class LoadRegressions : public DatabaseTest
{
protected:
    void TearDown() override
    {
        TXMLProjectReader::ReleaseKeptDocument();
        BinaryReleaseKeptBody();
        DatabaseTest::TearDown();
    }

    // Loads stored bytes from a file the way the game loads a project or a
    // savegame.
    bool Load(const std::string& bytes, bool saveGame, int* version = nullptr)
    {
        WriteFile(m_dir.Path("doc"), bytes);
        return db->Load(m_dir.Name("doc"), wxString(), saveGame ? eSaveGameOnly : eSaveGameDataOnly,
                        eLoadingTypeComplete, version, nullptr, nullptr);
    }

    // The binary file form of what `source` holds (its savegame part with
    // `saveGame`).
    static std::string Binary(TQuorvellan& source, bool saveGame)
    {
        TMemoryBuffer out;
        EXPECT_TRUE(BinarySaveToBuffer(source, saveGame, TBinaryForm::Memory, out, nullptr));
        return std::string(out.GetData(), out.GetLen());
    }

    static std::string Xml(TQuorvellan& source)
    {
        TXMLStringWriter writer;
        EXPECT_TRUE(source.SaveData(writer, nullptr) && writer.FinishWrite());
        return std::string(writer.GetBuffer().GetData(), writer.GetBuffer().GetLen());
    }

    TempDir m_dir;
};

std::string RectText(const wxRect& r)
{
    return wxString::Format("%d,%d,%d,%d", r.x, r.y, r.width, r.height).utf8_string();
}

std::vector<std::string> RectTexts(const std::vector<wxRect>& rects)
{
    std::vector<std::string> texts;
    for (const wxRect& r : rects)
        texts.push_back(RectText(r));
    return texts;
}

// --- record numbers ---------------------------------------------------------------------------

// Both readers refuse a number no object can have (below 0, the highest,
// or none at all) before anything is cleared, so the database stays as it
// was; a number below the highest loads, and the table then has no number
// left to give out.
TEST_F(LoadRegressions, RecordNumbersInBothForms)
{
    // A binary body with one room whose number is patched in place.
    TTestDatabase source;
    TQuorvellanObject room = source.CreateObject(kRooms, TQuorvellanObject(), -1);
    room.SetName("PatchedRoom");
    const std::string binary = Binary(source, false);
    const size_t name = binary.find("PatchedRoom");
    ASSERT_NE(name, std::string::npos);
    const size_t number = name + std::string("PatchedRoom").size();
    auto patched = [&](int id) {
        std::string bytes = binary;
        WriteLE32(reinterpret_cast<unsigned char*>(&bytes[number]), static_cast<uint32_t>(id));
        return bytes;
    };
    // A body that ends where the number would be: the record has none.
    std::string cut = binary.substr(0, number);
    WriteLE32(reinterpret_cast<unsigned char*>(&cut[8]), static_cast<uint32_t>(cut.size() - 16));
    WriteLE32(reinterpret_cast<unsigned char*>(&cut[12]), static_cast<uint32_t>(cut.size() - 16));

    auto xml = [](const std::string& attributes) {
        return Project(RoomsTable("<Room name = \"PatchedRoom\" " + attributes + " order=\"0\"/>"));
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        bool loads;
        int nextId;
    };
    const std::vector<Case> cases = {
        {"XML -1", xml("id=\"-1\""), false, 0},
        {"XML 0", xml("id=\"0\""), true, 1},
        {"XML INT_MAX-1", xml("id=\"2147483646\""), true, INT_MAX},
        {"XML INT_MAX", xml("id=\"2147483647\""), false, 0},
        {"XML missing", xml(""), false, 0},
        {"binary -1", patched(-1), false, 0},
        {"binary 0", patched(0), true, 1},
        {"binary INT_MAX-1", patched(INT_MAX - 1), true, INT_MAX},
        {"binary INT_MAX", patched(INT_MAX), false, 0},
        {"binary missing", cut, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        db = std::make_unique<TTestDatabase>();
        TQuorvellanObject kept = Room();
        kept.SetName("kept");
        const std::string before = Dump(*db);
        TLogCapture capture;
        EXPECT_EQ(Load(c.bytes, false), c.loads);
        TTable* rooms = nullptr;
        ASSERT_TRUE(db->GetTable(kRooms, &rooms));
        if (!c.loads)
        {
            EXPECT_EQ(Dump(*db), before);
            EXPECT_TRUE(capture.Has(eLogError, ""));
            continue;
        }
        EXPECT_EQ(rooms->GetNextId(), c.nextId);
        TQuorvellanObject created = db->CreateObject(kRooms, TQuorvellanObject(), -1);
        if (c.nextId == INT_MAX)
        {
            EXPECT_TRUE(created.IsEmpty());
            EXPECT_TRUE(capture.Has(eLogError, "has given out every object number"));
            EXPECT_EQ(rooms->GetNextId(), INT_MAX);
        }
        else
        {
            EXPECT_EQ(created.GetId().GetObjectId(), c.nextId);
        }
    }
}

// --- savegames ----------------------------------------------------------------------------------

class SaveGameRegressions : public LoadRegressions
{
protected:
    void SetUp() override
    {
        LoadRegressions::SetUp();
        game = db->GetGame();
        game.SetName("Running game");
        game.SetLastModified(7L);
        hall = Room(game, kGameRooms);
        hall.SetName("Hall");
    }

    TQuorvellanObject game;
    TQuorvellanObject hall;
};

// A parent flag on a savegame link to a data record would make the record
// a child of the savegame's record, and the record would be deleted when
// that link changes: the flag is dropped, the link kept.
TEST_F(SaveGameRegressions, ASaveGameDoesNotReparentDataRecords)
{
    TTestDatabase saved;
    TQuorvellanObject savedHall = saved.CreateObject(kRooms, saved.GetGame(), kGameRooms);
    TQuorvellanObject savedRunning = saved.CreateActiveObject(kRunningRooms, savedHall);
    savedRunning.GetDataGroup()->SetParentLink(kRunningRoomData, savedHall.GetId(), false);
    ASSERT_TRUE(TData::GetRefLink(savedRunning.GetValue(kRunningRoomData, eTypeData::Link))->IsParentLink());

    const std::vector<std::pair<const char*, std::string>> forms = {
        {"XML", SaveGame("<RunningRooms tableId=\"3\"><RunningRoom id=\"0\"><RunningRoomData "
                         "id=\"0\" tableId=\"0\" parentLink = \"T\"/></RunningRoom></RunningRooms>")},
        {"binary", Binary(saved, true)},
    };
    for (const auto& [what, bytes] : forms)
    {
        SCOPED_TRACE(what);
        TLogCapture capture;
        ASSERT_TRUE(Load(bytes, true));
        EXPECT_TRUE(capture.Has(eLogWarning, "a savegame does not change the parent of a record of a "
                                             "data table"));
        EXPECT_EQ(hall.GetParentId(), game.GetId());
        TQList running;
        db->GetList(kRunningRooms, running, false);
        ASSERT_EQ(running.size(), 1u);
        TQuorvellanObject record = *running.at(0);
        EXPECT_EQ(record.GetLink(kRunningRoomData), hall);
        EXPECT_FALSE(TData::GetRefLink(record.GetValue(kRunningRoomData, eTypeData::Link))->IsParentLink());
        // The game changes the field: the hall stays.
        record.ClearLink(kRunningRoomData, false);
        EXPECT_FALSE(hall.IsEmpty());
    }
}

// The game record's name and last-modified value are the running game's;
// an XML savegame leaves them as the binary one does.
TEST_F(SaveGameRegressions, AnXmlSaveGameKeepsTheGameRecordsName)
{
    const std::vector<std::pair<const char*, std::string>> documents = {
        {"with a name", SaveGame("<TestGame name = \"Saved\" lastModified=\"99\" GameVolume=\"30\"/>")},
        {"without one", SaveGame("<TestGame GameVolume=\"31\"/>")},
    };
    for (const auto& [what, document] : documents)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(Load(document, true));
        EXPECT_EQ(game.GetName(), TCharHolder("Running game"));
        EXPECT_EQ(game.GetLastModified(), 7);
        EXPECT_NE(game.GetInt(kGameVolume), kGameVolumeDefault);
    }
}

// --- empty documents ------------------------------------------------------------------------------

// A data file or savegame without a root element, or without its version,
// holds nothing to load: it is refused before anything is cleared.
TEST_F(SaveGameRegressions, EmptyDocumentsAreRefused)
{
    db->CreateActiveObject(kRunningRooms, hall);
    struct Case
    {
        const char* what;
        std::string text;
        bool saveGame;
    };
    const std::vector<Case> cases = {
        {"an empty data file", "", false},
        {"a data file of blanks and a declaration",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n  \r\n", false},
        {"a data file of a comment", "<!-- nothing -->", false},
        {"a data file without version", "<TestProject projectType=\"1\"></TestProject>", false},
        {"an empty savegame", "", true},
        {"a savegame without version", "<SaveGame></SaveGame>", true},
    };
    const std::string before = Dump(*db);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TLogCapture capture;
        EXPECT_FALSE(Load(c.text, c.saveGame));
        EXPECT_TRUE(capture.Has(eLogError, "Failed to load qpf file"));
        EXPECT_EQ(Dump(*db), before);
    }
}

// --- rectangles -----------------------------------------------------------------------------------

// Every rectangle reads back as written, whatever its extent; the game
// record's default action-text rectangle is (0, 0, -1, -1).
TEST_F(LoadRegressions, RectanglesOfEveryExtentSurviveBothForms)
{
    for (const int extent : {1, 0, -1, 2, -7})
    {
        const wxRect rect(3, -4, extent, extent == 1 ? 0 : 1 - extent);
        TTestDatabase source;
        TQuorvellanObject room = source.CreateObject(kRooms, TQuorvellanObject(), -1);
        room.SetValue(kRoomBounds, rect, eSendEventNever);
        room.SetValue(kRoomAreas, std::vector<wxRect>{rect, wxRect(0, 0, extent, extent)}, eSendEventNever);
        for (const bool binary : {false, true})
        {
            SCOPED_TRACE(wxString::Format("extent %d, %s", extent, binary ? "binary" : "XML").utf8_string());
            db = std::make_unique<TTestDatabase>();
            ASSERT_TRUE(Load(binary ? Binary(source, false) : Xml(source), false));
            TQuorvellanObject loaded;
            ASSERT_TRUE(db->GetObjectById(room.GetId(), loaded, false));
            EXPECT_EQ(RectText(loaded.GetRect(kRoomBounds)), RectText(rect));
            std::vector<wxRect> areas;
            loaded.GetRects(kRoomAreas, areas);
            EXPECT_EQ(RectTexts(areas), RectTexts({rect, wxRect(0, 0, extent, extent)}));
        }
    }
}

// --- texts with a NUL byte --------------------------------------------------------------------------

// The binary form carries any bytes; an XML document cannot carry a NUL.
// The XML writer names the record and field and the save fails instead of
// writing a cut text.
TEST_F(LoadRegressions, ATextHoldingANulByteIsNotWrittenToXml)
{
    const std::string withNul("before\0after", 12);
    TQuorvellanObject room = Room();
    room.SetName("Cellar");
    TSprite sprite(wxFileName("a.png"));
    sprite.GetNameNonConst().Assign(withNul.data(), withNul.data() + withNul.size());
    struct Case
    {
        const char* what;
        std::function<void()> set;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a text field",
         [&] {
             TCharHolder text(withNul.data(), withNul.data() + withNul.size());
             room.SetValue(kRoomTitle, &text, eTypeData::String, eSendEventNever);
         },
         "Field RoomTitle (id: 114) of Room 0 holds a text with a NUL byte"},
        {"a sprite's name", [&] { room.SetValue(kRoomBackground, sprite, eSendEventNever); },
         "Field RoomBackground (id: 126) of Room 0 holds a text with a NUL byte"},
        {"an object name",
         [&] { room.SetName(TCharHolder(withNul.data(), withNul.data() + withNul.size())); },
         "Field name (id: 12) of Room 0 holds a text with a NUL byte"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        db = std::make_unique<TTestDatabase>();
        room = Room();
        c.set();
        // The binary form keeps it.
        TTestDatabase copy;
        const std::string binary = Binary(*db, false);
        ASSERT_TRUE(BinaryLoadFromBytes(copy, binary.data(), binary.size(), false, eLoadingTypeComplete,
                                        nullptr, nullptr, nullptr));
        TQuorvellanObject copied;
        ASSERT_TRUE(copy.GetObjectById(room.GetId(), copied, false));
        EXPECT_TRUE(copied.GetName() == room.GetName());
        EXPECT_TRUE(*TData::GetRefString(copied.GetValue(kRoomTitle, eTypeData::String))
                    == *TData::GetRefString(room.GetValue(kRoomTitle, eTypeData::String)));
        EXPECT_TRUE(copied.GetSprite(kRoomBackground) == room.GetSprite(kRoomBackground));

        TLogCapture capture;
        TXMLStringWriter writer;
        EXPECT_TRUE(db->SaveData(writer, nullptr));
        EXPECT_FALSE(writer.FinishWrite());
        EXPECT_TRUE(capture.Has(eLogError, c.message));
        EXPECT_TRUE(db->SaveDataGameToString().empty());
        EXPECT_FALSE(db->SaveDataGame(m_dir.Name("project.qpf"), nullptr));
        EXPECT_FALSE(FileExists(m_dir.Path("project.qpf")));
        EXPECT_TRUE(db->SaveDataGame(m_dir.Name("project.qpb"), nullptr));
    }
}

// --- saving through a symbolic link ------------------------------------------------------------

// The link stays a link, the file it names is written (with its permission
// bits) and its backup goes beside it.
TEST_F(LoadRegressions, SavingThroughASymbolicLinkWritesTheFileItNames)
{
    std::filesystem::create_directory(m_dir.Path("real"));
    const std::string real = m_dir.Path("real/project.qpf");
    WriteFile(real, "old");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink("real/project.qpf", m_dir.Path("link.qpf").c_str()), 0);
    ASSERT_EQ(symlink("link.qpf", m_dir.Path("chain.qpf").c_str()), 0);
    Room().SetName("Saved room");

    for (const char* through : {"link.qpf", "chain.qpf"})
    {
        SCOPED_TRACE(through);
        ASSERT_TRUE(db->SaveDataGame(m_dir.Name(through), nullptr));
        EXPECT_TRUE(std::filesystem::is_symlink(m_dir.Path("link.qpf")));
        EXPECT_TRUE(std::filesystem::is_symlink(m_dir.Path("chain.qpf")));
        EXPECT_NE(ReadFile(real).find("Saved room"), std::string::npos);
        EXPECT_TRUE(FileExists(real + ".bck"));
        EXPECT_FALSE(FileExists(m_dir.Path("link.qpf.bck")));
        struct stat info;
        ASSERT_EQ(stat(real.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
    }

    // A file handle written through a link does the same.
    TFile file;
    ASSERT_TRUE(file.OpenWrite(m_dir.Name("link.qpf")));
    ASSERT_TRUE(file.WriteMem("new", 3));
    ASSERT_TRUE(file.Close());
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir.Path("link.qpf")));
    EXPECT_EQ(ReadFile(real), "new");

    // A loop of links is no file to write.
    ASSERT_EQ(symlink("loop2", m_dir.Path("loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", m_dir.Path("loop2").c_str()), 0);
    EXPECT_FALSE(file.OpenWrite(m_dir.Name("loop1")));
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir.Path("loop1")));
}
} // namespace
