// The game database: its tables, the XML names and schema it sets up once
// per process, a new game, the preparation before saving and what follows a
// load.
#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/table.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <cstdlib>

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
    EXPECT_EQ(second->GetListSize(eLoadings), 0);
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
    TQuorvellanObject outfit = game.CreateObject(eOutfits, character, Fld::CharacterOutfits);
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
        {kCurrentDataVersion, true, "no migration step applies to data version 163"},
        {120, true, "no migration step applies to data version 120"},
        {99, true, "no migration step applies to data version 99"},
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
        EXPECT_EQ(TextCount(capture, test.message), 1) << test.version;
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
        {kCurrentDataVersion, true, "no migration step applies to savegame version 163"},
        {124, true, "no migration step applies to savegame version 124"},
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
        EXPECT_EQ(TextCount(capture, test.message), 1) << test.version;
        EXPECT_EQ(SchemaFileVersion(), kCurrentDataVersion) << test.version;
        EXPECT_FALSE(game.GetGame().GetDataGroup()->HasTempData()) << test.version;
    }
}

TEST_F(GameDatabaseTest, LoadDataGameChangesToTheFilesFolderOnlyWhenTheFileExists)
{
    const wxString before = wxGetCwd();
    char pattern[] = "/tmp/qstables_load_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const wxString folder = wxString::FromUTF8(pattern);
    const wxFileName present(folder, "game.qpf");
    {
        wxFile out;
        ASSERT_TRUE(out.Create(present.GetFullPath()));
    }
    TQuorvellanGame game;

    TLogCapture capture;
    EXPECT_FALSE(game.LoadDataGame(wxFileName(folder, "missing.qpf"), "", eLoadingTypeFromPreload,
                                   true, nullptr, nullptr));
    EXPECT_EQ(wxGetCwd(), before);
    EXPECT_TRUE(capture.Records().empty());

    // The file exists: its folder becomes the working directory before the
    // read, which fails here.
    EXPECT_FALSE(game.LoadDataGame(present, "", eLoadingTypeFromPreload, true, nullptr, nullptr));
    EXPECT_EQ(wxFileName::DirName(wxGetCwd()).GetFullPath(),
              wxFileName::DirName(folder).GetFullPath());
    EXPECT_TRUE(capture.Has(eLogError, "Failed to load qpf file game"));
    EXPECT_EQ(SchemaFileVersion(), kCurrentDataVersion);

    EXPECT_FALSE(game.LoadSaveGame(present, "password"));

    ASSERT_TRUE(wxSetWorkingDirectory(before));
    wxRemoveFile(present.GetFullPath());
    wxRmdir(folder);
}
