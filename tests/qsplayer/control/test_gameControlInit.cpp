// The game control's start: characters and the two ways a game without a
// player character fails, the language, the interfaces and the active
// command, the definition scripts, and the look-ups of loaded objects.
#include "gameFixture.h"
#include "support/changeCounter.h"

#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "qsplayer/control/gameControlEvth.h"
#include "qstables/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using gametest::GameTest;
using gametest::TGameSetup;

// A game made by `make`, written as a project file and loaded into a new
// game control as the shell does (PreLoad, then LoadAndInitGame with the
// language argument). The log of the load is kept.
struct TLoaded
{
    bool ok = false;
    int language = -2;
    std::vector<std::string> errors;
    // The master control's window size after the load.
    wxSize window;
};

TLoaded LoadWritten(const std::function<void(TGameSetup&)>& make, const wxString& language)
{
    filetest::TempDir dir("qvgamestart");
    const wxFileName file(wxString::FromUTF8(dir.Path("game.qpf")));
    {
        TGameSetup setup;
        make(setup);
        EXPECT_TRUE(setup.game.Database().SaveDataGame(file, nullptr));
    }
    headless::THeadlessGame game;
    wxString path = file.GetFullPath();
    wxString key;
    TLoaded loaded;
    EXPECT_TRUE(game.Control().PreLoad(path, key, false));
    loaded.ok = game.Control().LoadAndInitGame(path, key, language);
    loaded.language = TTText::GetLanguageId();
    game.Control().GetWindowSize(&loaded.window.x, &loaded.window.y);
    for (const TLogCapture::Record& record : game.log.Records())
        if (record.level == 1)
            loaded.errors.push_back(record.message.utf8_string());
    return loaded;
}

TEST(GameStart, AGameWithoutItsPlayerCharacterDoesNotStart)
{
    // The loader already refuses a game file without a first character;
    // the game control's own checks guard games built otherwise.
    struct TCase
    {
        bool character, first;
        const char* error;
    } cases[] = {
        {false, false, "There must be at least one character for a valid game."},
        {true, false, "An active character must be defined for a valid game."},
        {true, true, nullptr},
    };
    for (const TCase& c : cases)
    {
        TGameSetup g;
        if (c.first)
            g.Hero(wxPoint(5, 5));
        else if (c.character)
            g.Character("extra", g.scene, wxPoint(5, 5));
        EXPECT_EQ(g.Control().Init(), c.error == nullptr);
        EXPECT_EQ(g.game.log.Count(1), c.error ? 1 : 0);
        if (c.error)
        {
            EXPECT_TRUE(g.game.log.Has(1, c.error));
            EXPECT_EQ(g.Control().GetCurrentCharacter(), nullptr);
        }
    }
    // Through the shell's loading, a game file without a first character.
    const TLoaded none = LoadWritten([](TGameSetup& g) { g.Character("extra", g.scene, wxPoint(5, 5)); }, "");
    EXPECT_FALSE(none.ok);
    ASSERT_EQ(none.errors.size(), 2u);
    EXPECT_EQ(none.errors[0], "The game must have one character activated as first character in the game settings");
    EXPECT_TRUE(LoadWritten([](TGameSetup& g) { g.Hero(wxPoint(5, 5)); }, "").ok);
}

TEST(GameStart, TheLanguageIsTheNamedOneTheStandardOneOrTheFirst)
{
    // A new game has one language (0); English is made next, German after
    // it and standard.
    const auto withLanguages = [](TGameSetup& g) {
        g.Hero(wxPoint(5, 5));
        g.build.Language("English");
        const TQuorvellanObject german = g.build.Language("German");
        g.Game().SetLink(Fld::GameStandardLanguage, german, false);
    };
    struct TCase
    {
        const char* argument;
        int language; // object number of the Languages record, -1 none
    } cases[] = {{"", 2}, {"English", 1}, {"German", 2}, {"Klingon", 0}};
    for (const TCase& c : cases)
        EXPECT_EQ(LoadWritten(withLanguages, wxString(c.argument)).language, c.language) << c.argument;
}

TEST(GameStart, AnInvalidWindowResolutionGivesTheMasterControl640x480)
{
    const struct
    {
        wxPoint resolution;
        wxSize window;
    } cases[] = {
        {{800, 600}, {800, 600}}, {{0, 0}, {640, 480}}, {{-320, 240}, {640, 480}}, {{320, -1}, {640, 480}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.resolution.x) + "x" + std::to_string(c.resolution.y));
        const TLoaded loaded = LoadWritten(
            [&](TGameSetup& g) {
                g.Hero(wxPoint(5, 5));
                g.Game().SetValue(Fld::GameWindowResolution, c.resolution, eSendEventNever);
            },
            "");
        EXPECT_TRUE(loaded.ok);
        EXPECT_EQ(loaded.window, c.window);
    }
}

class GameInit : public GameTest
{
};

TEST_F(GameInit, CharactersStandOnTheirStartObjectsAndTheFirstBecomesCurrent)
{
    TQuorvellanObject other = Make(eScenes, Game(), Fld::GameSceneLinks, "other");
    const TQuorvellanObject guard = Character("guard", other, wxPoint(40, 50), 90);
    Hero(wxPoint(10, 20));
    Start();
    ASSERT_EQ(Control().GetAllCharacters().size(), 2u);
    TGCharacter* current = Control().GetCurrentCharacter();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetObject(), hero);
    EXPECT_EQ(Control().GetScrollCharacter(), current);
    EXPECT_EQ(Game().GetLink(Fld::GameCurrentCharacter), hero);
    EXPECT_EQ(Game().GetLink(Fld::GameScrollCharacter), hero);
    EXPECT_EQ(hero.GetPoint(Fld::CharacterPosition), wxPoint(10, 20));
    EXPECT_EQ(hero.GetInt(Fld::CharacterDirection), 270); // the start object has none
    EXPECT_EQ(guard.GetLink(Fld::CharacterScene), other);
    EXPECT_EQ(guard.GetInt(Fld::CharacterDirection), 90);
    EXPECT_TRUE(game.log.Has(3, "Interfaces loaded. Needed time: "));
    EXPECT_TRUE(game.log.Has(3, "Scripts loaded. Needed time: "));
}

TEST_F(GameInit, LoadedObjectsAreFoundByTheirRecords)
{
    TQuorvellanObject other = Make(eScenes, Game(), Fld::GameSceneLinks, "other");
    const TQuorvellanObject guard = Character("guard", other, wxPoint(40, 50));
    Hero(wxPoint(10, 20));
    const TQuorvellanObject value = build.Value("count", 1);
    Start();
    TGCharacter* current = Control().GetCurrentCharacter();
    TGCharacter* guardCharacter = Control().GetCharacterPointerEx(guard);
    ASSERT_NE(guardCharacter, nullptr);
    EXPECT_EQ(Control().GetCharacter(TQuorvellanObject()), current);
    EXPECT_EQ(Control().GetCharacter(value), current);
    EXPECT_EQ(Control().GetCharacterPointerEx(TQuorvellanObject()), nullptr);
    EXPECT_EQ(Control().GetCharacterPointerEx(value), nullptr);
    // The scene's own objects first (the hero stands on it), then the
    // loaded characters elsewhere.
    EXPECT_EQ(Control().GetObject(hero), static_cast<TManagedObject*>(current));
    EXPECT_EQ(Control().GetObject(guard), static_cast<TManagedObject*>(guardCharacter));
    const TQuorvellanObject start = hero.GetLink(Fld::CharacterStartObject);
    TManagedObject* object = Control().GetObject(start);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetObject(), start);
    EXPECT_EQ(Control().GetObject(value), nullptr);
    EXPECT_EQ(Control().GetObject(TQuorvellanObject()), nullptr);
}

TEST(GameStart, TheFirstInterfaceWithACommandSetsTheActiveCommand)
{
    for (bool already : {true, false})
    {
        SCOPED_TRACE(already ? "the character's command already" : "a new command");
        TGameSetup g;
        g.Hero(wxPoint(10, 20));
        const TQuorvellanObject none = g.Interface("plain", 0, 0, g.hero);
        TQuorvellanObject verbs = g.Interface("verbs", 1, 80, g.hero);
        TQuorvellanObject later = g.Interface("later", 2, 80, g.hero);
        const TQuorvellanObject use = g.Make(eButtons, verbs, Fld::InterfaceButtons, "use");
        const TQuorvellanObject look = g.Make(eButtons, later, Fld::InterfaceButtons, "look");
        verbs.SetLink(Fld::InterfaceActiveCommand, use, false);
        later.SetLink(Fld::InterfaceActiveCommand, look, false);
        if (already)
            g.hero.SetLink(Fld::CharacterActiveCommand, use, false);
        TChangeCounter gameEvents(g.Game());
        TChangeCounter heroEvents(g.hero);
        g.Start();
        EXPECT_EQ(g.Control().GetActiveInterfaces().size(), 3u);
        EXPECT_EQ(g.hero.GetLink(Fld::CharacterActiveCommand), use);
        // Either the game's command is set (it already was: no event) or
        // the character's, announced (its handler passes it on to the game).
        EXPECT_EQ(g.Game().GetLink(Fld::GameActiveCommand), use);
        EXPECT_EQ(heroEvents.Count(Fld::CharacterActiveCommand), already ? 0 : 1);
        EXPECT_EQ(gameEvents.Count(Fld::GameActiveCommand), already ? 0 : 1);
        (void)none;
    }
}

TEST_F(GameInit, DefinitionScriptsRunInOrderAndOneFailureStopsNoOther)
{
    Hero(wxPoint(10, 20));
    build.Script("on demand", "onDemand = true", 0);
    build.Script("lines", "first = 'one'<br/>second = first .. ' two'", 1);
    build.Script("broken", "error('broken on purpose')", 1);
    build.Script("after", "after = second", 1);
    Start();
    EXPECT_EQ(game.LuaGlobal("onDemand"), "nil");
    EXPECT_EQ(game.LuaGlobal("second"), "one two");
    EXPECT_EQ(game.LuaGlobal("after"), "one two");
    EXPECT_TRUE(game.log.Has(1, "broken on purpose"));
}

} // namespace
