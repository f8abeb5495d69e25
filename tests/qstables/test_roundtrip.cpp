// Whole-schema round trips of the game database: a project with records in
// every table and a value in every field goes through the XML form, the
// binary form and the savegame state unchanged; a project of an older data
// version ends at the current schema without conversion data; files of a
// newer version are refused by both readers before anything changes.
#include "gamefill.h"

#include "baselib/byteorder.h"
#include "baselib/log.h"
#include "datastruct/binaryProject.h"
#include "datastruct/datagrp.h"
#include "datastruct/dump.h"
#include "datastruct/table.h"
#include "datastruct/xmlProjectReader.h"
#include "datastruct/xmlwriter.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace
{

class GameRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TQuorvellanGame::ResetForTests();
        char pattern[] = "/tmp/qvroundtripXXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_dir = made;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
        TXMLProjectReader::ReleaseKeptDocument();
        BinaryReleaseKeptBody();
        TQuorvellanGame::ResetForTests();
    }

    wxFileName File(const std::string& name) const { return wxFileName(wxString::FromUTF8(m_dir + "/" + name)); }
    wxFileName Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(m_dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
        return File(name);
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Messages of the loads stay out of the test output.
    TLogCapture m_quiet;

private:
    std::string m_dir;
};

std::string Document(TQuorvellanGame& game)
{
    return game.SaveDataGameToString().utf8_string();
}

std::string Dump(const TQuorvellan& game)
{
    wxString text;
    DumpDatabase(game, text);
    return text.utf8_string();
}

std::string SaveGameState(TQuorvellanGame& game)
{
    TXMLStringWriter writer;
    EXPECT_TRUE(game.SaveSaveGame(writer));
    const TMemoryBuffer& buffer = writer.GetBuffer();
    return std::string(buffer.GetData(), buffer.GetLen());
}

// Equal texts, or where they first part, for a readable failure.
::testing::AssertionResult SameText(const std::string& a, const std::string& b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const size_t line = a.rfind('\n', i);
    const size_t start = line == std::string::npos ? 0 : line + 1;
    return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size()
                                         << "; first difference at byte " << i << ":\n  "
                                         << a.substr(start, 200) << "\n  " << b.substr(start, 200);
}

bool SchemaIsCurrent()
{
    for (size_t i = 0; i < kGameRecordTypeCount; ++i)
    {
        if (GetGameTypeGroupInSetupOrder(i)->GetFileVersion() != kCurrentDataVersion)
            return false;
    }
    return true;
}

// How many records (the game record included) still hold conversion data.
int RecordsWithTempData(TQuorvellanGame& game)
{
    int count = game.GetGame().GetDataGroup()->HasTempData() ? 1 : 0;
    for (TTable* table : game.GetTablesInCreationOrder())
    {
        for (int i = 0; i < table->GetCount(); ++i)
            count += table->GetObjectAt(static_cast<size_t>(i))->GetDataGroup()->HasTempData() ? 1 : 0;
    }
    return count;
}

bool InWindow(int version, int in, int out)
{
    return (in == -1 || version >= in) && (out == -1 || version < out);
}

// Whether a file of the current version holds the table: data files the
// groups of kind data-only or both, savegames those of kind savegame-only or
// both, each within the group's window.
bool FileHoldsTable(const TTypeGroup& group, bool saveGame)
{
    if (!group.IsFittingSaveGameType(saveGame))
        return false;
    return saveGame ? InWindow(kCurrentDataVersion, group.GetVersionSaveGameIn(), group.GetVersionSaveGameOut())
                    : InWindow(kCurrentDataVersion, group.GetVersionIn(), group.GetVersionOut());
}

// The schema tree of a binary body ends where its header (project type,
// revision, data version) begins.
size_t SkipTree(const std::string& body, size_t offset)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    const int count = static_cast<int16_t>(ReadLE16(bytes + offset + 2));
    offset += 4;
    for (int i = 0; i < count; ++i)
        offset = SkipTree(body, offset);
    return offset;
}

// A binary state in the memory form with its data version replaced.
std::string WithBinaryVersion(std::string stored, int version)
{
    EXPECT_EQ(stored.compare(0, 5, "QBIN0"), 0);
    const std::string body = stored.substr(kBinaryHeaderSize);
    const size_t header = kBinaryHeaderSize + SkipTree(body, 0);
    WriteLE32(reinterpret_cast<unsigned char*>(&stored[header + 8]), static_cast<uint32_t>(version));
    return stored;
}

// The value types the game schema declares (all but text lists).
const std::set<eTypeData> kSchemaValueTypes = {
    eTypeData::Bool,   eTypeData::Int,     eTypeData::String, eTypeData::Path,  eTypeData::Float, eTypeData::VRect,
    eTypeData::VSprite, eTypeData::VPoint, eTypeData::VInt,   eTypeData::VPath, eTypeData::VFloat, eTypeData::Point,
    eTypeData::Rect,   eTypeData::Sprite,  eTypeData::Link,   eTypeData::Links,
};

constexpr int kPerTable = 3;


} // namespace

// --- the current version ---------------------------------------------------------------------

TEST_F(GameRoundTrip, EveryTableAndValueTypeThroughXmlIsWrittenAgainByteForByte)
{
    TQuorvellanGame game;
    std::set<eTypeData> types;
    ASSERT_TRUE(gamefill::MakeProject(game, kPerTable, &types));
    gamefill::StableUnderLoad(game);
    EXPECT_EQ(types, kSchemaValueTypes);
    const std::string written = Document(game);
    ASSERT_FALSE(written.empty());
    const wxFileName file = Write("game.qpf", written);

    // Read in one pass, and in the player's two passes.
    TQuorvellanGame complete;
    ASSERT_TRUE(complete.LoadDataGame(file, "", eLoadingTypeComplete, false, nullptr, nullptr));
    TQuorvellanGame twoPasses;
    ASSERT_TRUE(twoPasses.Load(file, "", eSaveGameDataOnly, eLoadingTypePreload, nullptr, nullptr, nullptr));
    ASSERT_TRUE(twoPasses.LoadDataGame(file, "", eLoadingTypeFromPreload, false, nullptr, nullptr));

    for (TQuorvellanGame* loaded : {&complete, &twoPasses})
    {
        EXPECT_TRUE(SameText(Document(*loaded), written));
        EXPECT_TRUE(SchemaIsCurrent());
        EXPECT_EQ(RecordsWithTempData(*loaded), 0);
    }

    // Every table a data file holds came back with its records; the
    // savegame tables and the models (a table of data versions 140 to 142
    // only) are not in the document.
    for (TTable* table : complete.GetTablesInCreationOrder())
    {
        const int id = table->GetIdentifier();
        const std::string tag = "\t<" + complete.GetTableNamePlural(id).utf8_string() + " ";
        const bool held = FileHoldsTable(*table->GetTypeGroup(), false);
        EXPECT_EQ(written.find(tag) != std::string::npos, held) << tag;
        EXPECT_EQ(complete.GetListSize(id), held ? kPerTable : 0) << tag;
    }
    EXPECT_EQ(written.find("<Models "), std::string::npos);
    EXPECT_EQ(written.find("<ActiveTexts "), std::string::npos);
}

TEST_F(GameRoundTrip, XmlToBinaryAndBackGivesTheSameProject)
{
    TQuorvellanGame game;
    ASSERT_TRUE(gamefill::MakeProject(game, kPerTable));
    gamefill::StableUnderLoad(game);
    const std::string written = Document(game);
    const wxFileName xml = Write("game.qpf", written);
    TQuorvellanGame fromXml;
    ASSERT_TRUE(fromXml.LoadDataGame(xml, "", eLoadingTypeComplete, false, nullptr, nullptr));

    ASSERT_TRUE(fromXml.SaveDataGame(File("game.qpb"), nullptr));
    const std::string binary = Read("game.qpb");
    ASSERT_EQ(binary.compare(0, 4, "QBIN"), 0);

    TQuorvellanGame complete;
    ASSERT_TRUE(complete.LoadDataGame(File("game.qpb"), "", eLoadingTypeComplete, false, nullptr, nullptr));
    TQuorvellanGame twoPasses;
    ASSERT_TRUE(
        twoPasses.Load(File("game.qpb"), "", eSaveGameDataOnly, eLoadingTypePreload, nullptr, nullptr, nullptr));
    ASSERT_TRUE(twoPasses.LoadDataGame(File("game.qpb"), "", eLoadingTypeFromPreload, false, nullptr, nullptr));

    const std::string dumped = Dump(fromXml);
    for (TQuorvellanGame* loaded : {&complete, &twoPasses})
    {
        EXPECT_TRUE(SameText(Dump(*loaded), dumped));
        EXPECT_TRUE(SameText(Document(*loaded), written));
    }
    // And the binary form written again is the same file.
    ASSERT_TRUE(complete.SaveDataGame(File("again.qpb"), nullptr));
    EXPECT_TRUE(Read("again.qpb") == binary);
}

TEST_F(GameRoundTrip, TheSaveGameStateOfEveryTableIsWrittenAgainByteForByte)
{
    TQuorvellanGame game;
    ASSERT_TRUE(gamefill::MakeProject(game, kPerTable));
    // The models belong to data versions 140 to 142: a project of the
    // current version read from XML has none, while the binary form keeps a
    // table by its kind alone, so a state with model records would hold
    // records the running game cannot have.
    for (TQuorvellanObject* model : gamefill::Records(game, eModels))
    {
        TQuorvellanObject handle(*model);
        ASSERT_TRUE(game.RemoveObject(handle));
    }
    const wxFileName data = Write("game.qpf", Document(game));
    const std::string state = SaveGameState(game);
    ASSERT_EQ(state.compare(0, 8, std::string("QBIN0\0\0\0", 8)), 0);
    const wxFileName saved = Write("slot.sav", state);

    // The running game: the project, then the savegame over it.
    TQuorvellanGame running;
    ASSERT_TRUE(running.LoadDataGame(data, "", eLoadingTypeComplete, false, nullptr, nullptr));
    for (int table : {eActiveTexts, eActiveActions, eActiveAnimations, eScriptVariables})
        EXPECT_EQ(running.GetListSize(table), 0) << table;
    ASSERT_TRUE(running.LoadSaveGame(saved, "password"));

    EXPECT_TRUE(SameText(SaveGameState(running), state));
    for (TTable* table : running.GetTablesInCreationOrder())
    {
        if (FileHoldsTable(*table->GetTypeGroup(), true))
        {
            EXPECT_EQ(running.GetListSize(table->GetIdentifier()), kPerTable) << table->GetIdentifier();
        }
    }
    EXPECT_TRUE(SchemaIsCurrent());
}

// --- an older version ------------------------------------------------------------------------

namespace
{
// A project of data version 120, as the editor of that time wrote it: a
// particle system whose particle still has the position and emitter size
// of before 152 and 157, and an action area (a table since 120).
std::string Version120Project()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<QuorvellanAdventure projectType=\"-1\" revision=\"4\" version=\"120\">\r\n"
           "\t<Game name=\"\" id=\"1\" order=\"1\" lastModified=\"0\" GameDescription=\"Old times\">\r\n"
           "\t\t<GameParticleContainerLinks>\r\n"
           "\t\t\t<Link parentLink=\"T\" id=\"0\" tableId=\"23\" LinkAny=\"F\"/>\r\n"
           "\t\t</GameParticleContainerLinks>\r\n"
           "\t</Game>\r\n"
           "\t<Particles newId=\"1\" versionedId=\"-1\" tableId=\"22\">\r\n"
           "\t\t<Particle name=\"Smoke\" id=\"0\" order=\"0\" lastModified=\"3\" ParticleMaxParticles=\"50\" "
           "ParticleXPos = \"1.500000\" ParticleYPos = \"-2.250000\" ParticleEmitterWidth = \"8.000000\">\r\n"
           "\t\t</Particle>\r\n"
           "\t</Particles>\r\n"
           "\t<ParticleContainers newId=\"1\" versionedId=\"-1\" tableId=\"23\">\r\n"
           "\t\t<ParticleContainer name=\"Fire\" id=\"0\" order=\"0\" lastModified=\"3\">\r\n"
           "\t\t\t<ParticleContainerParticles>\r\n"
           "\t\t\t\t<Link parentLink=\"T\" id=\"0\" tableId=\"22\" LinkAny=\"F\"/>\r\n"
           "\t\t\t</ParticleContainerParticles>\r\n"
           "\t\t</ParticleContainer>\r\n"
           "\t</ParticleContainers>\r\n"
           "\t<ActionAreas newId=\"1\" versionedId=\"-1\" tableId=\"32\">\r\n"
           "\t\t<ActionArea name=\"Door\" id=\"0\" order=\"0\" lastModified=\"3\">\r\n"
           "\t\t\t<ActionAreaPolygon>\r\n"
           "\t\t\t\t<point x=\"1\" y=\"2\"/>\r\n"
           "\t\t\t\t<point x=\"30\" y=\"40\"/>\r\n"
           "\t\t\t</ActionAreaPolygon>\r\n"
           "\t\t</ActionArea>\r\n"
           "\t</ActionAreas>\r\n"
           "</QuorvellanAdventure>\r\n";
}

TQuorvellanObject Only(TQuorvellanGame& game, int table)
{
    TQList list;
    game.GetList(table, list, false);
    EXPECT_EQ(list.size(), 1u) << table;
    return list.size() == 1 ? TQuorvellanObject(*list.front()) : TQuorvellanObject();
}
} // namespace

TEST_F(GameRoundTrip, AProjectOfVersion120IsReadWithItsOldFieldsAndEndsAtTheCurrentSchema)
{
    const wxFileName file = Write("old.qpf", Version120Project());

    // Read: the schema of 120, the old fields in conversion data.
    TQuorvellanGame game;
    int version = -1;
    {
        // Every element of the document is known to the schema of 120.
        TLogCapture capture;
        ASSERT_TRUE(game.Load(file, "", eSaveGameDataOnly, eLoadingTypeComplete, &version, nullptr, nullptr));
        EXPECT_EQ(capture.Count(eLogWarning) + capture.Count(eLogError), 0);
    }
    EXPECT_EQ(version, 120);
    EXPECT_EQ(GetGameTypeGroup(eParticles)->GetFileVersion(), 120);
    TQuorvellanObject smoke = Only(game, eParticles);
    EXPECT_TRUE(smoke.GetDataGroup()->HasTempData());
    EXPECT_FLOAT_EQ(smoke.GetFloat(Fld::ParticleXPos), 1.5f);
    EXPECT_FLOAT_EQ(smoke.GetFloat(Fld::ParticleYPos), -2.25f);
    EXPECT_FLOAT_EQ(smoke.GetFloat(Fld::ParticleEmitterWidth), 8.0f);

    // Migrated: the current schema, the conversion data gone, the fields of
    // both versions kept.
    EXPECT_TRUE(game.FinishDataLoad(version, eLoadingTypeComplete, nullptr));
    EXPECT_TRUE(SchemaIsCurrent());
    EXPECT_EQ(RecordsWithTempData(game), 0);
    EXPECT_EQ(smoke.GetInt(Fld::ParticleMaxParticles), 50);
    EXPECT_EQ(game.GetGame().GetStr(Fld::GameDescription), "Old times");
    EXPECT_EQ(game.GetRevision(), 4);
    std::vector<wxPoint> polygon;
    EXPECT_EQ(Only(game, eActionAreas).GetPoints(Fld::ActionAreaPolygon, polygon), 2);
    EXPECT_EQ(smoke.GetParentId(), TId(0, eParticleContainers));
    EXPECT_EQ(Only(game, eParticleContainers).GetParentId(), game.GetGame().GetId());
    {
        TLogCapture capture;
        EXPECT_EQ(smoke.GetFloat(Fld::ParticleXPos), 0.0f);
        EXPECT_TRUE(capture.Has(eLogWarning, "Tried to access invalid field"));
    }

    // The player's two passes end the same way, and what is written is a
    // project of the current version without the old fields.
    TQuorvellanGame player;
    ASSERT_TRUE(player.Load(file, "", eSaveGameDataOnly, eLoadingTypePreload, nullptr, nullptr, nullptr));
    ASSERT_TRUE(player.LoadDataGame(file, "", eLoadingTypeFromPreload, false, nullptr, nullptr));
    EXPECT_TRUE(SchemaIsCurrent());
    EXPECT_EQ(RecordsWithTempData(player), 0);
    EXPECT_EQ(Only(player, eParticles).GetInt(Fld::ParticleMaxParticles), 50);
    const std::string written = Document(player);
    EXPECT_NE(written.find("version=\"163\">"), std::string::npos);
    EXPECT_EQ(written.find("ParticleXPos"), std::string::npos);
    EXPECT_EQ(written.find("ParticleEmitterWidth"), std::string::npos);
    EXPECT_NE(written.find("ParticleMaxParticles=\"50\""), std::string::npos);
    EXPECT_TRUE(SameText(Document(game), written));
}

// --- newer versions --------------------------------------------------------------------------

TEST_F(GameRoundTrip, NewerFilesAreRefusedByTheReadersAndChangeNothing)
{
    // The files, made of a real project whose version is then raised.
    TQuorvellanGame source;
    ASSERT_TRUE(gamefill::MakeProject(source, 1));
    std::string xmlProject = Document(source);
    const std::string current = "version=\"163\">";
    xmlProject.replace(xmlProject.find(current), current.size(), "version=\"164\">");
    Write("newer.qpf", xmlProject);
    Write("newer-save.xml", "<SaveGame version=\"164\">\r\n"
                            "\t<Game name=\"\" id=\"1\" order=\"1\" GameTextSpeed=\"80\"/>\r\n"
                            "</SaveGame>\r\n");
    TMemoryBuffer binary;
    ASSERT_TRUE(BinarySaveToBuffer(source, false, TBinaryForm::Memory, binary, nullptr));
    Write("newer.qpb", WithBinaryVersion(std::string(binary.GetData(), binary.GetLen()), 164));
    Write("newer-save.sav", WithBinaryVersion(SaveGameState(source), 200));

    const char* const dataError = "The data file has data version 164";
    struct TCase
    {
        const char* name;
        const char* file;
        std::function<bool(TQuorvellanGame&, const wxFileName&)> load;
        const char* error;
    };
    const TCase cases[] = {
        {"XML data file", "newer.qpf",
         [](TQuorvellanGame& g, const wxFileName& f) {
             return g.LoadDataGame(f, "", eLoadingTypeComplete, false, nullptr, nullptr);
         },
         dataError},
        {"XML data file, first pass", "newer.qpf",
         [](TQuorvellanGame& g, const wxFileName& f) {
             return g.Load(f, "", eSaveGameDataOnly, eLoadingTypePreload, nullptr, nullptr, nullptr);
         },
         dataError},
        {"XML savegame", "newer-save.xml",
         [](TQuorvellanGame& g, const wxFileName& f) { return g.LoadSaveGame(f, "password"); },
         "The savegame has version 164"},
        {"binary data file", "newer.qpb",
         [](TQuorvellanGame& g, const wxFileName& f) {
             return g.LoadDataGame(f, "", eLoadingTypeComplete, false, nullptr, nullptr);
         },
         dataError},
        {"binary data file, first pass", "newer.qpb",
         [](TQuorvellanGame& g, const wxFileName& f) {
             return g.Load(f, "", eSaveGameDataOnly, eLoadingTypePreload, nullptr, nullptr, nullptr);
         },
         dataError},
        {"binary savegame", "newer-save.sav",
         [](TQuorvellanGame& g, const wxFileName& f) { return g.LoadSaveGame(f, "password"); },
         "The savegame has version 200"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A running game with its own project and savegame state.
        TQuorvellanGame game;
        ASSERT_TRUE(gamefill::MakeProject(game, 2));
        game.SetModified(false);
        const std::string before = Dump(game);

        TLogCapture capture;
        EXPECT_FALSE(test.load(game, File(test.file)));
        EXPECT_TRUE(capture.Has(eLogError, wxString::FromUTF8(test.error)));
        EXPECT_TRUE(SameText(Dump(game), before));
        EXPECT_FALSE(game.IsModified());
        EXPECT_TRUE(SchemaIsCurrent());
        EXPECT_EQ(RecordsWithTempData(game), 0);
        // No migration ran, and no first pass kept anything for a second.
        EXPECT_FALSE(capture.Has(eLogInfo, "no migration step applies"));
        EXPECT_EQ(TXMLProjectReader::GetKeptDocument(&game), nullptr);
        EXPECT_FALSE(BinaryHasKeptBody(game));
    }
}
