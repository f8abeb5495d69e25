// The game database: its tables, the XML names and schema it sets up once
// per process, a new game, the preparation before saving and what follows a
// load.
#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/dump.h"
#include "datastruct/loadsaveprogress.h"
#include "datastruct/table.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <memory>
#include <vector>

namespace
{
// Every test starts without names, lookup table or schema, as a fresh
// process would.
class GameDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override { TQuorvellanGame::ResetForTests(); }
    void TearDown() override { TQuorvellanGame::ResetForTests(); }
};

// The file version the record groups are set up for (all share it).
int SchemaFileVersion()
{
    const int version = GetGameTypeGroup(eGame)->GetFileVersion();
    for (size_t i = 0; i < kGameRecordTypeCount; ++i)
        EXPECT_EQ(GetGameTypeGroupInSetupOrder(i)->GetFileVersion(), version) << i;
    return version;
}

int TextCount(const TLogCapture& capture, const char* text)
{
    int count = 0;
    for (int level : {eLogError, eLogWarning, eLogMessage, eLogInfo})
        count += capture.Count(level, text);
    return count;
}
} // namespace

TEST_F(GameDatabaseTest, RegistersTheSchemaNames)
{
    TQuorvellanGame game;
    EXPECT_EQ(TXMLNames::GetNr("GameWindowResolution"), 126);
    EXPECT_EQ(TXMLNames::GetNr("QuorvellanAdventureMax"), 758);
    EXPECT_EQ(TXMLNames::GetNr("QuorvellanAdventure"), 100);
    EXPECT_EQ(TXMLNames::GetNr("NoSuchFieldName"), -1);
    EXPECT_EQ(TXMLNames::GetNr("gamewindowresolution"), -1);
    EXPECT_EQ(TXMLNames::GetString(557), "CommentSetEntries");
    EXPECT_EQ(TXMLNames::GetCount(), 758);
    // Every schema number has its own name: the name leads back to it.
    for (int nr = Fld::kFirstSchemaName; nr <= Fld::kLastSchemaName; ++nr)
        EXPECT_EQ(TXMLNames::GetNr(TXMLNames::GetString(nr)), nr) << nr;
    // The base library's names stay in front of them.
    EXPECT_EQ(TXMLNames::GetString(Fld::ClipboardObjects), "ClipboardObjects");
}

TEST_F(GameDatabaseTest, ASecondDatabaseRegistersNothingAgainAndGetsAFreshGame)
{
    TQuorvellanGame first;
    EXPECT_EQ(SchemaFileVersion(), kCurrentDataVersion);
    TQuorvellanObject firstGame = first.GetGame();
    ASSERT_TRUE(firstGame.SetValue(Fld::GameDescription, wxString("first"), eSendEventNever));
    TQuorvellanObject loading = first.CreateObject(eLoadings, firstGame, Fld::GameLoading);
    ASSERT_FALSE(loading.IsEmpty());

    // A schema left at another version shows that the second database does
    // not set it up again.
    first.InitWithVersion(120);
    TLogCapture capture;
    auto second = std::make_unique<TQuorvellanGame>();
    EXPECT_EQ(TXMLNames::GetCount(), 758);
    EXPECT_EQ(SchemaFileVersion(), 120);
    EXPECT_TRUE(capture.Records().empty());

    TQuorvellanObject secondGame = second->GetGame();
    ASSERT_FALSE(secondGame.IsEmpty());
    EXPECT_EQ(secondGame.GetId(), TId(1, -1));
    EXPECT_EQ(secondGame.GetStr(Fld::GameDescription), "");
    // A new game's own loading screen only.
    EXPECT_EQ(second->GetListSize(eLoadings), 1);
    EXPECT_FALSE(second->IsModified());
    // The first database keeps its own data.
    EXPECT_EQ(first.GetGame().GetStr(Fld::GameDescription), "first");
    EXPECT_EQ(first.GetListSize(eLoadings), 1);
    second.reset();
    EXPECT_EQ(first.GetListSize(eLoadings), 1);
}

TEST_F(GameDatabaseTest, TablesInCreationOrderWithTheirNamesAndRecordTypes)
{
    TQuorvellanGame game;
    const std::vector<TTable*>& tables = game.GetTablesInCreationOrder();
    ASSERT_EQ(tables.size(), 36u);
    std::vector<int> expectedOrder = {eLoadings};
    for (int table = 0; table < eQuorvellanTableCount; ++table)
    {
        if (table != eLoadings)
            expectedOrder.push_back(table);
    }
    for (size_t i = 0; i < tables.size(); ++i)
        EXPECT_EQ(tables[i]->GetIdentifier(), expectedOrder[i]) << "position " << i;

    for (TTable* table : tables)
    {
        const int id = table->GetIdentifier();
        const TTypeGroup* group = table->GetTypeGroup();
        EXPECT_EQ(group, GetGameTypeGroup(id)) << id;
        EXPECT_EQ(group->GetTypeElement(), id);
        // The plural name tags the table in files, the singular its records.
        EXPECT_EQ(game.GetTableNamePlural(id), TXMLNames::GetString(table->GetDescription()));
        EXPECT_EQ(game.GetTableNameSingular(id), TXMLNames::GetString(group->GetDescription()));
        EXPECT_EQ(game.GetQorTableName(id), "e" + game.GetTableNamePlural(id));
        EXPECT_EQ(game.GetTableIdentifierByPluralName(game.GetTableNamePlural(id)), id);
        const int expectedLink = id == eActiveTexts       ? Fld::TextSavedObject
                                 : id == eActiveActions    ? Fld::ActionSavedObject
                                 : id == eActiveAnimations ? Fld::AnimationSavedObject
                                                           : -1;
        EXPECT_EQ(table->GetActiveLinkField(), expectedLink) << id;
    }
    EXPECT_EQ(game.GetTableNamePlural(eCommentSetEntries), "CommentSetEntries");
    EXPECT_EQ(game.GetTableNameSingular(eParticles), "Particle");
}

TEST_F(GameDatabaseTest, NewGameEmptiesTheTablesAndKeepsOneGameRecord)
{
    TQuorvellanGame game;
    TQuorvellanObject record = game.GetGame();
    TQuorvellanObject scene = game.CreateObject(eScenes, record, Fld::GameSceneLinks);
    ASSERT_FALSE(scene.IsEmpty());
    ASSERT_TRUE(record.SetValue(Fld::GameAbout, wxString("about"), eSendEventNever));
    EXPECT_TRUE(game.IsModified());

    EXPECT_TRUE(game.NewGame());
    EXPECT_EQ(game.GetListSize(eScenes), 0);
    EXPECT_TRUE(scene.IsEmpty());
    EXPECT_EQ(game.GetGame().GetId(), TId(1, -1));
    EXPECT_EQ(game.GetGame().GetStr(Fld::GameAbout), "");
    EXPECT_FALSE(game.IsModified());
}

namespace
{
TQuorvellanObject NewAnimation(TQuorvellanGame& game, TQuorvellanObject& outfit, int list,
                               int direction, int order)
{
    TQuorvellanObject animation = game.CreateObject(eAnimations, outfit, list);
    EXPECT_FALSE(animation.IsEmpty());
    animation.SetValue(Fld::AnimationDirection, direction, eSendEventNever);
    animation.SetOrder(order);
    return animation;
}
} // namespace

TEST_F(GameDatabaseTest, BeforeSaveOrdersOutfitAnimationsByDirectionThenOrder)
{
    TQuorvellanGame game;
    TQuorvellanObject record = game.GetGame();
    TQuorvellanObject character = game.CreateObject(eCharacters, record, Fld::GameCharacterLinks);
    // An outfit without the walk and standing animations a new one gets.
    TTable* outfits = nullptr;
    ASSERT_TRUE(game.GetTable(eOutfits, &outfits));
    TQuorvellanObject outfit = outfits->CreateObject(character, Fld::CharacterOutfits, false);
    ASSERT_FALSE(outfit.IsEmpty());

    struct TCase
    {
        int list;
        std::vector<int> directions;
        std::vector<int> orders;
        std::vector<int> expected;
    };
    const TCase cases[] = {
        // Directions 180, 0, 90 become orders 2, 0, 1.
        {Fld::OutfitWalkAnimations, {180, 0, 90}, {0, 1, 2}, {2, 0, 1}},
        // Equal directions keep their previous relative order.
        {Fld::OutfitTalkAnimations, {90, 90, 0, 90}, {7, 3, 9, 5}, {3, 1, 0, 2}},
        {Fld::OutfitStandingAnimations, {270}, {42}, {0}},
    };
    std::vector<std::vector<TQuorvellanObject>> made;
    for (const TCase& test : cases)
    {
        made.emplace_back();
        for (size_t i = 0; i < test.directions.size(); ++i)
            made.back().push_back(
                NewAnimation(game, outfit, test.list, test.directions[i], test.orders[i]));
    }
    // An outfit list that BeforeSave leaves alone.
    TQuorvellanObject random =
        NewAnimation(game, outfit, Fld::OutfitRandomAnimations, 180, 5);

    EXPECT_TRUE(game.BeforeSave());
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        for (size_t i = 0; i < made[c].size(); ++i)
            EXPECT_EQ(made[c][i].GetOrder(), cases[c].expected[i]) << "case " << c << " item " << i;
    }
    EXPECT_EQ(random.GetOrder(), 5);
}

TEST_F(GameDatabaseTest, BeforeSaveNamesItemAnimationsAfterTheirItems)
{
    TQuorvellanGame game;
    TQuorvellanObject record = game.GetGame();
    TQuorvellanObject key = game.CreateObject(eObjects, record, Fld::GameItems);
    ASSERT_TRUE(key.SetName(TCharHolder("Golden key")));
    TQuorvellanObject animation = game.CreateObject(eAnimations, key, Fld::ObjectAnimation);
    ASSERT_FALSE(animation.IsEmpty());
    ASSERT_TRUE(animation.SetName(TCharHolder("Animation 1")));
    // An item without animation is skipped.
    TQuorvellanObject coin = game.CreateObject(eObjects, record, Fld::GameItems);
    ASSERT_TRUE(coin.SetName(TCharHolder("Coin")));

    TLogCapture capture;
    EXPECT_TRUE(game.BeforeSave());
    EXPECT_EQ(wxString(animation.GetName()), "Golden key");
    EXPECT_EQ(wxString(coin.GetName()), "Coin");
    EXPECT_TRUE(capture.Records().empty());
}

TEST_F(GameDatabaseTest, AfterADataFileTheSchemaIsCurrentAndConversionDataGone)
{
    struct TCase
    {
        int version;
        bool result;
        const char* message;
    };
    const TCase cases[] = {
        {kCurrentDataVersion, true, nullptr},
        {120, true, nullptr},
        {99, true, nullptr},
        // Too old: refused by the migration.
        {98, false, "only games in Version >= 99 are supported"},
        // Newer than this player: refused.
        {164, false, "The data file has data version 164"},
    };
    for (const TCase& test : cases)
    {
        TQuorvellanGame game;
        // What a load of that version leaves behind.
        if (test.version != kCurrentDataVersion)
        {
            game.InitWithVersion(test.version);
            game.CreateTempData();
        }
        game.SetModified(true);

        TLogCapture capture;
        EXPECT_EQ(game.FinishDataLoad(test.version, eLoadingTypeFromPreload, nullptr), test.result)
            << test.version;
        if (test.message)
        {
            EXPECT_EQ(TextCount(capture, test.message), 1) << test.version;
        }
        EXPECT_EQ(capture.Count(eLogError, ""), test.result ? 0 : 1) << test.version;
        EXPECT_EQ(SchemaFileVersion(), kCurrentDataVersion) << test.version;
        EXPECT_FALSE(game.GetGame().GetDataGroup()->HasTempData()) << test.version;
        EXPECT_FALSE(game.IsModified()) << test.version;
    }
}

TEST_F(GameDatabaseTest, AfterASavegameTheSchemaIsCurrentAgain)
{
    struct TCase
    {
        int version;
        bool result;
        const char* message;
    };
    const TCase cases[] = {
        {kCurrentDataVersion, true, nullptr},
        {124, true, nullptr},
        {200, false, "The savegame has version 200"},
    };
    for (const TCase& test : cases)
    {
        TQuorvellanGame game;
        if (test.version != kCurrentDataVersion)
        {
            game.InitWithVersion(test.version);
            game.CreateTempData();
        }
        TLogCapture capture;
        EXPECT_EQ(game.FinishSaveGameLoad(test.version), test.result) << test.version;
        if (test.message)
        {
            EXPECT_EQ(TextCount(capture, test.message), 1) << test.version;
        }
        EXPECT_EQ(SchemaFileVersion(), kCurrentDataVersion) << test.version;
        EXPECT_FALSE(game.GetGame().GetDataGroup()->HasTempData()) << test.version;
    }
}

namespace
{
// A private folder for the files of one test, removed afterwards; the
// working directory is put back as it was.
class TFolder
{
public:
    TFolder() : m_cwd(wxGetCwd())
    {
        char pattern[] = "/tmp/qstables_XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr) << "no temporary folder";
        // Without one, its files go nowhere (no folder can be made in /proc)
        // and nothing is removed at the end (never /tmp).
        m_made = made != nullptr;
        m_path = made ? made : "/proc/self/no-temporary-folder";
    }
    ~TFolder()
    {
        wxSetWorkingDirectory(m_cwd);
        std::error_code ignored;
        if (m_made)
            std::filesystem::remove_all(m_path, ignored);
    }
    wxFileName Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_path + "/" + name, std::ios::binary) << text;
        return File(name);
    }
    wxFileName File(const std::string& name) const
    {
        return wxFileName(wxString::FromUTF8(m_path + "/" + name));
    }
    wxString Path() const { return wxString::FromUTF8(m_path); }

private:
    wxString m_cwd;
    std::string m_path;
    bool m_made = false;
};

// A data file of the given version: a game record with a description and
// one field that only files of 151 to 153 have, and one scene.
std::string DataFile(int version)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<QuorvellanAdventure projectType=\"-1\" revision=\"-1\" version=\""
           + std::to_string(version)
           + "\">\r\n"
             "\t<Game name=\"Demo\" id=\"1\" order=\"1\" GameDescription=\"A demo\" "
             "GamePreallocatedTextures3Bpt=\"12\">\r\n"
             "\t\t<GameSceneLinks>\r\n"
             "\t\t\t<Link parentLink=\"T\" id=\"0\" tableId=\"4\" LinkAny=\"F\"/>\r\n"
             "\t\t</GameSceneLinks>\r\n"
             "\t</Game>\r\n"
             "\t<Scenes newId=\"1\" versionedId=\"-1\" tableId=\"4\">\r\n"
             "\t\t<Scene name=\"Hall\" id=\"0\" order=\"0\"/>\r\n"
             "\t</Scenes>\r\n"
             "</QuorvellanAdventure>\r\n";
}

// A savegame state in the XML form of the given version: the game record's
// text speed.
std::string SaveGameFile(int version)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<SaveGame version=\""
           + std::to_string(version)
           + "\">\r\n"
             "\t<Game name=\"Demo\" id=\"1\" order=\"1\" GameTextSpeed=\"80\"/>\r\n"
             "</SaveGame>\r\n";
}

// Records the names of the progress events it is sent.
class TProgressRecorder : public wxEvtHandler
{
public:
    TProgressRecorder() { Bind(wxEVT_LOADSAVEPROGRESS, &TProgressRecorder::OnProgress, this); }
    std::vector<wxString> Take()
    {
        // Each call handles one queued event.
        while (m_pendingEvents && !m_pendingEvents->IsEmpty())
            ProcessPendingEvents();
        return std::move(m_names);
    }

private:
    void OnProgress(LoadSaveProgressEvent& event) { m_names.push_back(event.GetName()); }
    std::vector<wxString> m_names;
};
} // namespace

TEST_F(GameDatabaseTest, LoadDataGameOfEachVersionEndsWithTheCurrentSchema)
{
    struct TCase
    {
        int version;
        bool result;
        const char* message;
    };
    const TCase cases[] = {
        {kCurrentDataVersion, true, nullptr},
        {152, true, nullptr},
        {120, true, nullptr},
        {170, false, "The data file has data version 170"},
    };
    for (const TCase& test : cases)
    {
        TFolder folder;
        const wxFileName file = folder.Write("game.qpf", DataFile(test.version));
        TQuorvellanGame game;
        TProgressRecorder progress;
        TLogCapture capture;
        EXPECT_EQ(game.LoadDataGame(file, "", eLoadingTypeComplete, false, nullptr, &progress),
                  test.result)
            << test.version;
        if (test.message)
        {
            EXPECT_EQ(TextCount(capture, test.message), 1) << test.version;
        }
        EXPECT_EQ(SchemaFileVersion(), kCurrentDataVersion) << test.version;
        EXPECT_FALSE(game.IsModified());
        EXPECT_FALSE(game.GetGame().GetDataGroup()->HasTempData()) << test.version;
        if (!test.result)
            continue;
        EXPECT_EQ(game.GetGame().GetStr(Fld::GameDescription), "A demo");
        EXPECT_EQ(game.GetListSize(eScenes), 1);

        const std::vector<wxString> names = progress.Take();
        ASSERT_GE(names.size(), 4u);
        EXPECT_EQ(names.front(), "ProgressLoad");
        EXPECT_EQ(names[1], "ProgressLoad%s");
        EXPECT_EQ(names[names.size() - 2], "ProgressUpdateVersion");
        EXPECT_EQ(names.back(), "ProgressLoadFinalizing");
    }
}

TEST_F(GameDatabaseTest, LoadDataGameChangesToTheFilesFolderOnlyWhenTheFileExists)
{
    TFolder folder;
    const wxFileName present = folder.Write("game.qpf", DataFile(kCurrentDataVersion));
    const wxString before = wxGetCwd();
    TQuorvellanGame game;

    TLogCapture capture;
    EXPECT_FALSE(game.LoadDataGame(folder.File("missing.qpf"), "", eLoadingTypeComplete, true,
                                   nullptr, nullptr));
    EXPECT_EQ(wxGetCwd(), before);
    EXPECT_TRUE(capture.Records().empty());

    // The file is read by its bare name from its own folder.
    EXPECT_TRUE(game.LoadDataGame(present, "", eLoadingTypeComplete, true, nullptr, nullptr));
    EXPECT_EQ(wxFileName::DirName(wxGetCwd()).GetFullPath(),
              wxFileName::DirName(folder.Path()).GetFullPath());
    EXPECT_EQ(game.GetPath().GetFullPath(), "game.qpf");
    EXPECT_EQ(game.GetGame().GetStr(Fld::GameDescription), "A demo");
}

TEST_F(GameDatabaseTest, LoadSaveGameOfEachVersionEndsWithTheCurrentSchema)
{
    struct TCase
    {
        int version;
        bool result;
        const char* message;
    };
    const TCase cases[] = {
        {kCurrentDataVersion, true, nullptr},
        {120, true, nullptr},
        {164, false, "The savegame has version 164"},
    };
    for (const TCase& test : cases)
    {
        TFolder folder;
        const wxFileName file = folder.Write("state.xml", SaveGameFile(test.version));
        TQuorvellanGame game;
        TLogCapture capture;
        EXPECT_EQ(game.LoadSaveGame(file, "password"), test.result) << test.version;
        if (test.message)
        {
            EXPECT_EQ(TextCount(capture, test.message), 1) << test.version;
        }
        EXPECT_EQ(SchemaFileVersion(), kCurrentDataVersion) << test.version;
        EXPECT_FALSE(game.GetGame().GetDataGroup()->HasTempData()) << test.version;
        if (test.result)
        {
            EXPECT_EQ(game.GetGame().GetInt(Fld::GameTextSpeed), 80) << test.version;
        }
    }
}

TEST_F(GameDatabaseTest, AFailedReadLeavesTheCurrentSchema)
{
    TFolder folder;
    const wxFileName broken = folder.Write("broken.qpf", "<QuorvellanAdventure version=\"120\"><Game");
    TQuorvellanGame game;
    TLogCapture capture;
    EXPECT_FALSE(game.LoadDataGame(broken, "", eLoadingTypeComplete, false, nullptr, nullptr));
    EXPECT_FALSE(game.LoadSaveGame(folder.File("missing.xml"), "password"));
    EXPECT_TRUE(capture.Has(eLogError, "Failed to load qpf file broken"));
    EXPECT_EQ(SchemaFileVersion(), kCurrentDataVersion);
    // No migration ran.
    EXPECT_EQ(TextCount(capture, "no migration step"), 0);
}

TEST_F(GameDatabaseTest, AFailedLoadIntoANewGameLeavesANewGame)
{
    // The player loads its game into a new game in one pass; when that pass
    // fails partway, after records were read, the new game is made again.
    TQuorvellanGame source;
    TQuorvellanObject record = source.GetGame();
    for (int i = 0; i < 3; ++i)
        source.CreateObject(eScenes, record, Fld::GameSceneLinks).SetName(TCharHolder(wxString::Format("S%d", i)));
    std::string text = source.SaveDataGameToString().utf8_string();
    // The last scene gets a number no record can have: the reader refuses
    // it after the records before it were read.
    const size_t last = text.rfind("name = \"S2\"");
    ASSERT_NE(last, std::string::npos);
    const size_t id = text.find("id=\"", last);
    ASSERT_NE(id, std::string::npos);
    text.replace(id, text.find('"', id + 4) - id + 1, "id=\"-5\"");
    TFolder folder;
    const wxFileName broken = folder.Write("broken.qpf", text);
    const wxFileName good = folder.Write("good.qpf", source.SaveDataGameToString().utf8_string());

    // A new game draws its identity from a generator seeded by the clock, so
    // the game made again may carry another one: it is left out.
    const auto withoutIdentity = [](TQuorvellanGame& game) {
        wxString text = game.SaveDataGameToString();
        text.Replace(game.GetGame().GetStr(Fld::GameId), "");
        return text;
    };
    TQuorvellanGame game;
    const wxString fresh = withoutIdentity(game);
    ASSERT_TRUE(game.HoldsNewGame());
    TLogCapture capture;
    EXPECT_FALSE(game.LoadDataGame(broken, "", eLoadingTypeComplete, false, nullptr, nullptr));
    EXPECT_TRUE(capture.Has(eLogError, "Failed to load qpf file broken"));
    EXPECT_EQ(withoutIdentity(game), fresh);
    EXPECT_EQ(game.GetListSize(eScenes), 0);
    EXPECT_FALSE(game.IsModified());
    EXPECT_TRUE(game.HoldsNewGame());

    // The good file loads after it; a loaded game is no new game, and a
    // failed load into it changes nothing.
    ASSERT_TRUE(game.LoadDataGame(good, "", eLoadingTypeComplete, false, nullptr, nullptr));
    EXPECT_EQ(game.GetListSize(eScenes), 3);
    EXPECT_FALSE(game.HoldsNewGame());
    EXPECT_FALSE(game.LoadDataGame(broken, "", eLoadingTypeComplete, false, nullptr, nullptr));
    EXPECT_EQ(game.GetListSize(eScenes), 3);
    // Any change ends the new game.
    TQuorvellanGame changed;
    changed.GetGame().SetValue(Fld::GameFadeDelay, 1, eSendEventNever);
    EXPECT_FALSE(changed.HoldsNewGame());
}

TEST_F(GameDatabaseTest, ARefusedDataLoadLeavesTheDatabaseAsItWas)
{
    // Two refusals found by fuzzing the load: a file that fails after its
    // game record was read (its order and revision stayed on the new game
    // made again, and making it again drew a new game identity), and a
    // data file older than the migration reads (read whole, then refused).
    struct TCase
    {
        const char* name;
        std::string text;
        const char* message;
    };
    const TCase cases[] = {
        {"fails after the game record",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<QuorvellanAdventure projectType=\"2\" revision=\"7\" version=\"163\">\r\n"
         "\t<Game name=\"Read\" id=\"1\" order=\"3\" lastModified=\"4\" GameDescription=\"read\">\r\n"
         "\t\t<GameSceneLinks>\r\n"
         "\t\t\t<Link parentLink=\"T\" id=\"0\" tableId=\"4\" LinkAny=\"F\"/>\r\n"
         "\t\t</GameSceneLinks>\r\n"
         "\t</Game>\r\n"
         "\t<Scenes newId=\"1\" versionedId=\"-1\" tableId=\"4\">\r\n"
         "\t\t<Scene name=\"Hall\" id=\"-5\" order=\"0\"/>\r\n"
         "\t</Scenes>\r\n"
         "</QuorvellanAdventure>\r\n",
         "Failed to load qpf file broken"},
        {"version 98", DataFile(98), "only games in Version >= 99 are supported"},
    };
    for (const TCase& c : cases)
    {
        for (const bool newGame : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (newGame ? " into a new game" : " into a loaded game"));
            TFolder folder;
            const wxFileName broken = folder.Write("broken.qpf", c.text);
            TQuorvellanGame game;
            if (newGame)
            {
                // An identity no new game draws.
                game.GetGame().SetValue(Fld::GameId, wxString("pinned"), eSendEventNever);
                game.SetModified(false);
                game.MarkNewGame();
                ASSERT_TRUE(game.HoldsNewGame());
            }
            else
            {
                ASSERT_TRUE(game.LoadDataGame(folder.Write("good.qpf", DataFile(kCurrentDataVersion)), "",
                                              eLoadingTypeComplete, false, nullptr, nullptr));
            }
            wxString before;
            DumpDatabase(game, before);

            TLogCapture capture;
            EXPECT_FALSE(game.LoadDataGame(broken, "", eLoadingTypeComplete, false, nullptr, nullptr));
            EXPECT_TRUE(capture.Has(eLogError, c.message));
            wxString after;
            DumpDatabase(game, after);
            EXPECT_EQ(after, before);
            EXPECT_EQ(game.HoldsNewGame(), newGame);
            EXPECT_EQ(SchemaFileVersion(), kCurrentDataVersion);
        }
    }
}
