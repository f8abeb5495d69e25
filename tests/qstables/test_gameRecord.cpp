// The game record of a new game and after a data file or a savegame is read;
// the loadings, languages and interface classes a new game gets; the rule
// that a game keeps one language.
#include "tabletestsupport.h"
#include "baselib/file_test_support.h"

#include "baselib/clock.h"
#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/typegrp.h"
#include "qstables/gameSchema.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
std::vector<wxString> RecordNames(const TQuorvellanObject& game, int field)
{
    TQList records;
    game.GetLinks(field, eTypeOrderUnsorted, records);
    std::vector<wxString> names;
    for (const TQuorvellanObject* record : records)
        names.push_back(record->GetStr(Fld::InterfaceClassName));
    return names;
}

void ExpectNewGameDefaults(TQuorvellanGame& database, const char* when)
{
    SCOPED_TRACE(when);
    TQuorvellanObject game = database.GetGame();
    struct TIntDefault
    {
        int field;
        int value;
    };
    const TIntDefault ints[] = {
        {Fld::GameFadeDelay, 600},
        {Fld::GameFadeEffect, 3},
        {Fld::GameScrollSpeed, 300},
        {Fld::GameHoldTime, 600},
        {Fld::GameMinificationFilter, 0},
        {Fld::GameMagnificationFilter, 0},
        {Fld::GameCommandBehaviour, 2},
        {Fld::GameRightMouseClick, 0},
        {Fld::GameLeftMouseDblClick, 0},
        {Fld::GameLeftMouseHold, 0},
        {Fld::GameLeftMouseHolding, 0},
        {Fld::GameLeftMouseClick, 0},
        {Fld::GameDrawActionText, 1},
        {Fld::GameSceneComposedFiles, 0},
        {Fld::GameCharacterComposedFiles, 0},
        {Fld::GameInterfaceComposedFiles, 0},
        {Fld::GameGameComposedFiles, 0},
        {Fld::GameMovieComposedFiles, 2},
        {Fld::GameSpeakerTextAlignment, 0},
        {Fld::GameTextAlignment, 2},
        {Fld::GameDisableInteractionDuringAnim, 0},
        {Fld::GamePictureCacheSize, 40},
        {Fld::GameCursorHorizontalScrollDistance, 5},
        {Fld::GameCursorVerticalScrollDistance, 5},
        {Fld::GamePreloadPicThreads, 3},
        {Fld::GamePreloadedPicBufferSize, 16384},
        {Fld::GamePicBufferSize, 40000},
    };
    for (const TIntDefault& expected : ints)
        EXPECT_EQ(game.GetInt(expected.field), expected.value) << TXMLNames::GetString(expected.field);
    struct TBoolDefault
    {
        int field;
        bool value;
    };
    const TBoolDefault bools[] = {
        {Fld::GameAlwaysAllowSkipText, false},
        {Fld::GameKeepCharacterSpritesDuringMenus, true},
        {Fld::GameAutoHideInterfacesInMenu, true},
    };
    for (const TBoolDefault& expected : bools)
        EXPECT_EQ(game.GetBool(expected.field), expected.value) << TXMLNames::GetString(expected.field);
    EXPECT_EQ(game.GetPoint(Fld::GameWindowResolution), wxPoint(640, 480));

    // One loading screen, one language that is also the current one, the
    // five interface classes in their order.
    EXPECT_EQ(database.GetListSize(eLoadings), 1);
    TQuorvellanObject loading = game.GetLink(Fld::GameLoading);
    EXPECT_EQ(loading.GetId().GetTableId(), eLoadings);
    EXPECT_EQ(loading.GetParent(), game);

    EXPECT_EQ(database.GetListSize(eLanguages), 1);
    EXPECT_EQ(game.GetLinksListSize(Fld::GameLanguages), 1);
    TQuorvellanObject language = game.GetLink(Fld::GameStandardLanguage);
    EXPECT_EQ(language.GetId().GetTableId(), eLanguages);
    EXPECT_EQ(language.GetParent(), game);
    EXPECT_EQ(language.GetParentField(), Fld::GameLanguages);

    EXPECT_EQ(database.GetListSize(eInterfaceClasses), 5);
    const std::vector<wxString> classes = {"MainInterface", "Inventory", "SecondaryInterface",
                                           "OptionsInterface", "Miscellaneous"};
    EXPECT_EQ(RecordNames(game, Fld::GameInterfaceClasses), classes);

    // The game's identity is the decimal text of a random number.
    const wxString id = game.GetStr(Fld::GameId);
    long number = -1;
    EXPECT_TRUE(id.ToLong(&number) && number >= 0) << id;
    EXPECT_FALSE(database.IsModified());
}

} // namespace

TEST_F(GameTablesTest, ANewGameHasItsDefaultsAndRecords)
{
    TQuorvellanGame database;
    ExpectNewGameDefaults(database, "built");

    // A new game on the same database starts over: nothing accumulates.
    TQuorvellanObject game = database.GetGame();
    game.SetValue(Fld::GameFadeDelay, 5, eSendEventNever);
    NewLanguage(database, "Second");
    database.CreateObject(eInterfaceClasses, game, Fld::GameInterfaceClasses);
    ASSERT_TRUE(database.NewGame());
    ExpectNewGameDefaults(database, "NewGame");
}

// A new game seeds the generator that values, animations and scripts draw
// from with the time; on the player's fixed frame clock with that clock's
// seconds, so that a scripted run draws the same numbers every time: its
// identity, the first draw, is the same for a game built in the same second
// of the clock, and another a second later.
TEST_F(GameTablesTest, ANewGameOnTheFixedClockDrawsTheSameNumbersInTheSameSecond)
{
    TTestClock clock(3000000);
    struct TSeedsFromClock
    {
        TSeedsFromClock() { TClock::SetSeedsFromClock(true); }
        ~TSeedsFromClock() { TClock::SetSeedsFromClock(false); }
    } fromClock;
    const auto newGameId = [] {
        TQuorvellanGame database;
        const wxString id = database.GetGame().GetStr(Fld::GameId);
        const wxString next = wxString::Format("%d", std::rand());
        return id + " " + next;
    };
    const wxString first = newGameId();
    // Whatever the generator was at, a new game seeds it anew.
    const TRandSeed elsewhere(17);
    clock.Advance(999);
    EXPECT_EQ(newGameId(), first);
    clock.Advance(1);
    EXPECT_NE(newGameId(), first);
}

TEST_F(GameTablesTest, ADataFileResetsTheRunTimeStateAndASavegameKeepsIt)
{
    filetest::TempDir folder("qsgamerecord");
    const wxFileName project = folder.Name("game.qpf");
    {
        TQuorvellanGame database;
        TQuorvellanObject game = database.GetGame();
        game.SetValue(Fld::GameQuake, true, eSendEventNever);
        game.SetValue(Fld::GameVideoSubtitlePosition, wxPoint(30, 40), eSendEventNever);
        game.SetValue(Fld::GameFadeDelay, 250, eSendEventNever);
        ASSERT_TRUE(database.SaveDataGame(project, nullptr));
    }
    TQuorvellanGame database;
    TQuorvellanObject game = database.GetGame();
    game.SetValue(Fld::GameTextSpeed, 40, eSendEventNever);
    game.SetValue(Fld::GameTextOutput, 2, eSendEventNever);
    game.SetValue(Fld::GameObjectTextOutput, 1, eSendEventNever);
    game.SetValue(Fld::GameHideCursor, true, eSendEventNever);
    game.SetValue(Fld::GameHideInterfaces, true, eSendEventNever);
    ASSERT_TRUE(database.LoadDataGame(project, "", eLoadingTypeComplete, false, nullptr, nullptr));
    game = database.GetGame();
    EXPECT_EQ(game.GetInt(Fld::GameFadeDelay), 250);
    EXPECT_FALSE(game.GetBool(Fld::GameQuake));
    EXPECT_EQ(game.GetPoint(Fld::GameVideoSubtitlePosition), wxPoint(-1, -1));
    EXPECT_EQ(game.GetInt(Fld::GameTextSpeed), 100);
    EXPECT_EQ(game.GetInt(Fld::GameTextOutput), 0);
    EXPECT_EQ(game.GetInt(Fld::GameObjectTextOutput), 0);
    EXPECT_FALSE(game.GetBool(Fld::GameHideCursor));
    EXPECT_FALSE(game.GetBool(Fld::GameHideInterfaces));

    // A savegame's values stand as it stored them.
    const wxFileName saveGame = folder.Name("state.xml");
    std::ofstream(saveGame.GetFullPath().utf8_string())
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<SaveGame version=\"163\">\r\n"
           "\t<Game name=\"Demo\" id=\"1\" order=\"1\" GameTextSpeed=\"80\" GameTextOutput=\"2\"/>\r\n"
           "</SaveGame>\r\n";
    ASSERT_TRUE(database.LoadSaveGame(saveGame, ""));
    game = database.GetGame();
    EXPECT_EQ(game.GetInt(Fld::GameTextSpeed), 80);
    EXPECT_EQ(game.GetInt(Fld::GameTextOutput), 2);
}

TEST_F(GameTablesTest, TheLastLanguageCannotBeRemoved)
{
    TQuorvellanGame database;
    const TTypeGroup* group = GetGameTypeGroup(eLanguages);
    TQuorvellanObject first = database.GetGame().GetLink(Fld::GameStandardLanguage);

    wxString reason = "untouched";
    EXPECT_TRUE(group->ForbidRemove(first, reason));
    EXPECT_EQ(reason, "MFORBLAN");

    TQuorvellanObject second = NewLanguage(database, "Second");
    for (const TQuorvellanObject& language : {first, second})
    {
        reason = "untouched";
        EXPECT_FALSE(group->ForbidRemove(language, reason));
        EXPECT_EQ(reason, "untouched");
    }

    // A language that no game lists counts as the last one.
    TQuorvellanObject orphan = database.CreateObject(eLanguages, TQuorvellanObject(), -1);
    reason.clear();
    EXPECT_TRUE(group->ForbidRemove(orphan, reason));
    EXPECT_EQ(reason, "MFORBLAN");
}

TEST_F(GameTablesTest, LinkingTheLoadingTheGameHoldsKeepsIt)
{
    TQuorvellanGame database;
    TQuorvellanObject game = database.GetGame();
    TQuorvellanObject loading = game.GetLink(Fld::GameLoading);
    ASSERT_FALSE(loading.IsEmpty());
    EXPECT_TRUE(game.SetLink(Fld::GameLoading, loading, true));
    EXPECT_FALSE(loading.IsEmpty());
    EXPECT_EQ(game.GetLink(Fld::GameLoading), loading);
    EXPECT_EQ(loading.GetParent(), game);
    EXPECT_EQ(database.GetListSize(eLoadings), 1);
}
