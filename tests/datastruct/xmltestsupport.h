// Shared parts of the tests of the XML project format: temporary
// directories, documents of the test schema, a database holding every value
// type, a recording signal slot and progress-event receiver.
#pragma once

#include "baselib/file.h"
#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "baselib/signalslot.h"
#include "datastruct/dump.h"
#include "datastruct/loadsaveprogress.h"
#include "datastruct/xmlProjectReader.h"
#include "fixtures.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace xmltest
{
using namespace testschema;

// A private directory, removed with everything in it at the end of a test.
class TempDir : public filetest::TempDir
{
public:
    TempDir() : filetest::TempDir("qvxml") {}
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `size` random bytes (from `seed`) behind a zlib header: a stream whose
// damage lies past its first bytes, as forged packed data is.
inline std::string ZlibGarbage(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string garbage(size, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    if (size >= 2)
    {
        garbage[0] = '\x78';
        garbage[1] = '\x9C';
    }
    return garbage;
}

inline bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

inline std::string Dump(const TQuorvellan& db)
{
    wxString text;
    DumpDatabase(db, text);
    return text.utf8_string();
}

// The records a capture holds, each as its level and message, to compare
// what two reads logged.
inline std::vector<std::string> RecordLines(const TLogCapture& capture)
{
    std::vector<std::string> lines;
    for (const TLogCapture::Record& r : capture.Records())
        lines.push_back(std::to_string(r.level) + " " + r.message.utf8_string());
    return lines;
}

// A project document of the test schema: the root with version `version`
// around `body` (CR LF between lines is not needed by the reader).
inline std::string Project(const std::string& body, int version = kCurrentVersion)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<TestProject projectType=\"1\" revision=\"2\" version=\""
           + std::to_string(version) + "\">" + body + "</TestProject>";
}

// A savegame document of the test schema.
inline std::string SaveGame(const std::string& body, int version = kCurrentVersion)
{
    return "<SaveGame version=\"" + std::to_string(version) + "\">" + body + "</SaveGame>";
}

inline std::string RoomsTable(const std::string& records)
{
    return "<Rooms newId=\"0\" versionedId=\"-1\" tableId=\"0\">" + records + "</Rooms>";
}

// Reads a document from a string into `db` as a single-pass project read.
inline bool ReadProject(TQuorvellan& db, const std::string& text)
{
    TXMLProjectReader reader(&db);
    return reader.ReadXMLDoc(wxString::FromUTF8(text));
}

// Reads a document from a file through a handle with the given content
// flags, the way a load reads a container entry.
inline bool ReadFileAs(TQuorvellan& db, const wxFileName& path, long flags, const wxString& key,
                       bool saveGame, TLoadingTypeEnum type, int* version = nullptr,
                       TSignalSlot* slot = nullptr, wxEvtHandler* handler = nullptr)
{
    TQpfFile file;
    if (!file.OpenRead(path))
        return false;
    file.SetContentFlags(flags);
    file.SetSaveGame(saveGame);
    TXMLProjectReader reader(&db);
    return reader.ReadXMLDoc(file, key, saveGame ? kXMLRootSaveGame : kXMLRootProject, type,
                             version, slot, handler, db.GetTableCount());
}

// Records every signal it receives.
class TRecordingSlot : public TSignalSlot
{
public:
    std::vector<TSignalData> signals;
    void Signal(const TSignalData& request, TSignalData& reply) override
    {
        signals.push_back(request);
        reply.id = 0;
    }
};

// Receives the progress events: (name, table id).
class TProgressRecorder : public wxEvtHandler
{
public:
    std::vector<std::pair<std::string, int>> events;
    TProgressRecorder()
    {
        Bind(wxEVT_LOADSAVEPROGRESS, [this](LoadSaveProgressEvent& event) {
            events.emplace_back(event.GetName().utf8_string(), event.GetTableId());
        });
    }
    // Delivers the queued events.
    std::vector<std::pair<std::string, int>> Take()
    {
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        return events;
    }
};

// Fills the test database with a game record, a screen, rooms with a value
// in every field, items and parts linked both ways.
inline void FillEveryValueType(TQuorvellan& db)
{
    TQuorvellanObject game = db.GetGame();
    game.SetName("The game");
    game.SetValue(kGameTitle, "Quotes \" & ' < > and\r\nlines, \xC3\xA9t\xC3\xA9", eSendEventNever);
    game.SetValue(kGameVolume, 64, eSendEventNever);

    TQuorvellanObject screen = db.CreateObject(kScreens, game, kGameScreens);
    screen.SetName("Loading");
    screen.SetValue(kScreenPicture, wxFileName("pictures/loading.png"), eSendEventNever);
    screen.SetValue(kScreenDelay, 250, eSendEventNever);

    TQuorvellanObject hall = db.CreateObject(kRooms, game, kGameRooms);
    TQuorvellanObject cellar = db.CreateObject(kRooms, game, kGameRooms);
    hall.SetName("Hall <main>");
    cellar.SetName("Cellar");
    hall.SetValue(kRoomFlag, true, eSendEventNever);
    hall.SetValue(kRoomCount, static_cast<int>(0x80000000u), eSendEventNever);
    hall.SetValue(kRoomTitle, "A \"big\" hall & more", eSendEventNever);
    hall.SetValue(kRoomMusic, wxFileName("music/hall theme.ogg"), eSendEventNever);
    hall.SetValue(kRoomScale, 0.5f, eSendEventNever);
    hall.SetValue(kRoomAreas,
                  std::vector<wxRect>{wxRect(1, 2, 1, 1), wxRect(-5, -6, 30, 40), wxRect(7, 8, 0, 0)},
                  eSendEventNever);
    TSprite keyed(wxFileName("sprites/door.png"));
    keyed.SetName("door");
    keyed.SetPause(120);
    keyed.SetTransparency(eTransparencyColorKey, static_cast<int>(0xFF00FF00u));
    keyed.SetPosition(wxPoint(-3, 4), -1);
    TSprite alpha(wxFileName("sprites/glass.png"));
    alpha.SetTransparency(eTransparencyAlpha, 77);
    hall.SetValue(kRoomFrames, std::vector<TSprite>{keyed, alpha}, eSendEventNever);
    hall.SetValue(kRoomPoints, std::vector<wxPoint>{wxPoint(1, 2), wxPoint(-1, -1)}, eSendEventNever);
    hall.SetValue(kRoomTexts, std::vector<TCharHolder>{"one & two", "<three>", ""}, eSendEventNever);
    hall.SetValue(kRoomNumbers, std::vector<int>{0, -5, 2147483647, static_cast<int>(0x80000000u)},
                  eSendEventNever);
    const std::vector<TCharHolder> files{"a/b.png", "c d/e'f.ogg"};
    EXPECT_TRUE(hall.SetValue(kRoomFiles, &files, eTypeData::VPath, eSendEventNever));
    hall.SetValue(kRoomFactors, std::vector<float>{0.25f, -1.5f, 1e20f}, eSendEventNever);
    hall.SetValue(kRoomEntry, wxPoint(320, -240), eSendEventNever);
    hall.SetValue(kRoomBounds, wxRect(10, 20, 1, 1), eSendEventNever);
    hall.SetValue(kRoomBackground, keyed, eSendEventNever);
    hall.SetValue(kRoomState, 3, eSendEventNever);
    cellar.SetValue(kRoomBounds, wxRect(0, 0, 640, 480), eSendEventNever);

    TQuorvellanObject lamp = db.CreateObject(kItems, hall, kRoomItems);
    TQuorvellanObject rope = db.CreateObject(kItems, hall, kRoomItems);
    lamp.SetName("Lamp");
    rope.SetName("Rope");
    lamp.SetValue(kItemLabel, "lamp", eSendEventNever);
    TQuorvellanObject wick = db.CreateObject(kParts, lamp, kItemParts);
    wick.SetValue(kPartSize, 2, eSendEventNever);
    wick.SetLink(kPartRef, rope, false);
    hall.SetLink(kRoomFocus, lamp, false);
    hall.GetDataGroup()->SetLink(kRoomNeighbours, cellar.GetId(), false);
    cellar.GetDataGroup()->SetLink(kRoomNeighbours, hall.GetId(), false);
    cellar.SetLinkAnyObject(kRoomFocus, false);
}
} // namespace xmltest
