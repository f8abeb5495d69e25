// The console's completion: the word at the cursor, the options offered at
// each word position of a typed line, their narrowing and putting the
// highlighted one into the line, over a small game: two characters with
// outfits, a running scene with three objects (one animated), a menu scene,
// an item, two values and a running action.
#include "consolePeer.h"

#include "datastruct/tableids.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/sceneEvth.h"
#include "qstables/actionCommand.h"
#include "qstables/fieldNumbers.h"

#include <random>

using namespace consoletest;

namespace
{

using TNames = std::vector<std::string>;

// Expected lists are compared in order, so this one must keep the order in which the console
// offers its verbs. DownStopsAtTheLastVisibleRow also counts into it: the third entry, CLEAR, is
// row 2.
const TNames kVerbs = {"ADD", "CHANGE", "CLEAR", "EXEC", "HELP", "PRINT", "REMOVE", "SET", "SHOW"};

class ConsoleCompletion : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        TQuorvellanGame& db = game.Database();
        const TQuorvellanObject record = game.Game();

        hall = Make(eScenes, record, Fld::GameSceneLinks, "Great Hall");
        // These two names differ in letter case alone. Both must be offered, and as "Front Door",
        // "Lamp", "front door": capitals sort before small letters.
        Make(eObjects, hall, Fld::SceneObjects, "Front Door");
        Make(eObjects, hall, Fld::SceneObjects, "front door");
        const TQuorvellanObject lamp = Make(eObjects, hall, Fld::SceneObjects, "Lamp");
        Make(eAnimations, lamp, Fld::ObjectAnimations, "Flicker");
        Make(eAnimations, lamp, Fld::ObjectAnimations, "Glow");
        TQuorvellanObject menu = Make(eScenes, record, Fld::GameSceneLinks, "Menu");
        menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
        TQuorvellanObject key = Make(eObjects, menu, Fld::SceneObjects, "Key");
        key.SetValue(Fld::ObjectIsItem, true, eSendEventNever);
        Make(eValues, hall, Fld::SceneValues, "Score");
        // The literal is split because b and e are hexadecimal digits and would otherwise be read
        // as part of the \x9C escape.
        Make(eValues, hall, Fld::SceneValues, "\xC3\x9C" "ber");

        TQuorvellanObject hero = Character("Hero");
        const TQuorvellanObject coat = Outfit(hero, "Coat");
        const TQuorvellanObject wave = Make(eAnimations, coat, Fld::OutfitStandingAnimations, "Wave");
        Make(eAnimations, coat, Fld::OutfitWalkAnimations, "Stride");
        TQuorvellanObject cloak = Outfit(hero, "Cloak");
        // Cloak links the animation that Coat already has, so Hero reaches it through two outfits.
        // That is why SHOW CHARACTERANIMATION Hero expects Stride, Wave, Wave.
        cloak.SetLink(Fld::OutfitTalkAnimations, wave, false);
        TQuorvellanObject hero2 = Character("Hero2");
        const TQuorvellanObject plain = Outfit(hero2, "Plain");
        Make(eAnimations, plain, Fld::OutfitRandomAnimations, "Yawn");

        TQuorvellanObject walk = Make(eActions, hall, Fld::SceneActions, "Walk");
        TQuorvellanObject part = db.CreateObject(eActionParts, walk, Fld::ActionActionParts);
        // The long pause keeps Walk running while a test types, so that REMOVE ACTION has a name
        // to offer.
        part.SetValue(Fld::ActionPartCommand, static_cast<int>(PAUSE), eSendEventNever);
        part.SetValue(Fld::ActionPartInt, 100000, eSendEventNever);

        game.Control().GetScene().ShowScene(hall, false);
        TGAction::AddRunningAction(walk);
    }
    void TearDown() override
    {
        // Running actions sit behind static functions of TGAction and not in the fixture, so they
        // are cleared here, before the base takes down its part.
        TGAction::ClearActions();
        ConsoleTest::TearDown();
    }

    // A character without the outfit a new one is given.
    TQuorvellanObject Character(const char* name)
    {
        TQuorvellanObject character = Make(eCharacters, game.Game(), Fld::GameCharacterLinks, name);
        // Without the emptied list, the outfit of a new character would turn up beside Cloak and
        // Coat when SET OUTFIT Hero is completed.
        character.SetValue(Fld::CharacterOutfits, TQList(), false);
        return character;
    }

    // An outfit without the animations a new one is given.
    TQuorvellanObject Outfit(const TQuorvellanObject& character, const char* name)
    {
        TQuorvellanObject outfit = Make(eOutfits, character, Fld::CharacterOutfits, name);
        for (int field : {Fld::OutfitRandomAnimations, Fld::OutfitStandingAnimations, Fld::OutfitTalkAnimations,
                          Fld::OutfitWalkAnimations})
            outfit.SetValue(field, TQList(), false);
        return outfit;
    }

    // A new console, sized for the game, in the view mode (and with the
    // option rows when given), opened (the verbs offered); then the keys.
    void Type(const std::string& keys, int viewMode = 0, uint64_t maxVisible = 0)
    {
        // The peer is built on a reference to the console, so it goes before the console it refers
        // to is replaced.
        peer.reset();
        console = std::make_unique<TConsole>();
        peer = std::make_unique<TConsoleTestPeer>(*console);
        console->Init();
        // View mode and row limit are set after Init, which works out a row limit of its own, and
        // before the Tab that makes the console offer its first options.
        peer->ViewMode() = viewMode;
        if (maxVisible > 0)
            peer->MaxOptionsVisibleRef() = maxVisible;
        ASSERT_TRUE(Press(SDLK_TAB));
        ASSERT_TRUE(peer->IsOpen());
        Enter(keys);
    }

    TQuorvellanObject hall;
};

TEST_F(ConsoleCompletion, FindsTheWordAtTheCursor)
{
    // Each expected text holds the word's index, start, end, text and whether there is a word. The
    // end takes in a following space: in "SET VALUE Sc 5" the word Sc starts at 10 and ends at 13.
    // An opening quote is dropped from the text, a closing one is kept, and leading spaces belong
    // to word 0.
    const std::pair<std::pair<const char*, int>, const char*> rows[] = {
        {{"SHOW SC", 7}, "1,5,7,SC,yes"},
        {{"  SHOW", 6}, "0,0,6,  SHOW,yes"},
        {{"CHANGE SCENE \"Great Hall\"", 25}, "2,13,25,Great Hall\",yes"},
        {{"CHANGE SCENE \"Great Hall\" ", 26}, "3,26,26,,no"},
        {{"CHANGE SCENE \"Great Hall\" \"Fr", 29}, "3,26,29,Fr,yes"},
        {{"SET VALUE Sc 5", 12}, "2,10,13,Sc,yes"},
        {{"PRINT LOG", 3}, "0,0,6,PRINT,yes"},
        {{"", 0}, "0,0,0,,no"},
        {{"   ", 2}, "0,0,3,,no"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(peer->StateInfo(row.first.first, row.first.second), row.second)
            << row.first.first << " @" << row.first.second;
}

struct TypingRow
{
    // Names in angle brackets stand for single keys, the rest is typed as text.
    const char* keys;
    TNames shown;
    const char* line = nullptr; // checked when given
    // Compared together with the line, so the -1 has no effect in rows that give no line.
    int cursor = -1;
};

TEST_F(ConsoleCompletion, OffersNarrowsAndCompletesWhileTyping)
{
    // Typed words narrow without regard to case ("s" finds SET and SHOW), but a finished name must
    // match exactly: "lamp " offers nothing where "Lamp " does. In the row ending in "Sc<Tab>" the
    // line before Tab is "SET VALUE  Sc 5"; the word runs from 11 to 14 with its space, so Score
    // replaces both and the cursor stands at 11 + 5 = 16.
    const TypingRow rows[] = {
        {"", kVerbs},
        {"s", {"SET", "SHOW"}},
        {"se", {"SET"}},
        {"SET CONSOLEB", {"CONSOLEBGCOLOR", "CONSOLEBGALPHA"}},
        {"SET CONSOLEFONT ", {}},
        {"PRINT LOG", {}},
        {"SET VALUE \xC3\xBC" "b", {"\xC3\x9C" "ber"}},
        {"S<Down><Tab>", {}, "SHOW", 4},
        {"CHANGE SCENE \"Gr<Tab>", {}, "CHANGE SCENE \"Great Hall\"", 25},
        {"CHANGE SCENE \"Gr<Tab> ", {"Front Door", "Lamp", "front door"}},
        {"CHANGE SCENE \"Gr<Tab> <Tab>", {}, "CHANGE SCENE \"Great Hall\" \"Front Door\"", 38},
        {"CHANGE SCENE Nowhere ", {}},
        {"CHANGE CHARACTER ", {"Hero", "Hero2"}},
        {"SET CHARACTERTOSCENEOBJECT Hero \"Great Hall\" ", {"Front Door", "Lamp", "front door"}},
        {"SET CHARACTERTOSCENEOBJECT Hero Menu ", {"Key"}},
        {"SET OUTFIT Hero ", {"Cloak", "Coat"}},
        {"SHOW OBJECTANIMATION ", {"Lamp"}},
        {"SHOW OBJECTANIMATION Lamp ", {"Flicker", "Glow"}},
        {"SHOW OBJECTANIMATION lamp ", {}},
        {"SHOW CHARACTERANIMATION Hero ", {"Stride", "Wave", "Wave"}},
        {"REMOVE ACTION ", {"Walk"}},
        {"ADD ITEM ", {"Key"}},
        {"SHOW SCENE ", {"Great Hall", "Menu"}},
        {"SET TRACE ", {"ACTION", "ANIMATION"}},
        {"SET TRACE ACTION ", {"OFF", "ON"}},
        {"s<Left>", {}},
        {"SET VALUE S 5<Left><Left><BS> Sc<Tab>", {}, "SET VALUE  Score5", 16},
        {" ", kVerbs},
        {"  s", {}},
        {"sx<BS>", {"SET", "SHOW"}},
        {"s<BS>", kVerbs},
    };
    for (const TypingRow& row : rows)
    {
        SCOPED_TRACE(row.keys);
        // A new console for each row keeps text and selection from leaking into the next. The game
        // is shared, which works because no row presses Return and so no line is run.
        Type(row.keys);
        EXPECT_EQ(peer->Shown(), row.shown);
        if (row.line)
        {
            EXPECT_EQ(peer->Line(), row.line);
            EXPECT_EQ(peer->Cursor(), row.cursor);
        }
    }
}

TEST_F(ConsoleCompletion, ACompleteWordHidesTheListSoReturnRunsTheLine)
{
    Type("PRINT LOG");
    // The Return below is meant to meet a hidden list, so the test stops here if options are still
    // shown.
    ASSERT_TRUE(peer->Shown().empty());
    Press(SDLK_RETURN);
    EXPECT_EQ(peer->History(), TNames{"PRINT LOG"});
    EXPECT_EQ(peer->Line(), "");
    // PRINT keeps its output in view: no verbs are offered after it.
    EXPECT_TRUE(peer->Shown().empty());
}

TEST_F(ConsoleCompletion, AViewerOffersOnlyShowAndItsSwitches)
{
    Type("", 1);
    EXPECT_EQ(peer->Shown(), TNames{"SHOW"});
    // The first call looked at the verb position, this one at the word after SHOW, and in the
    // other view mode.
    Type("SHOW ", 2);
    EXPECT_EQ(peer->Shown(), (TNames{"ANIMATIONDETAILS", "TEXTURES"}));
}

TEST_F(ConsoleCompletion, DownStopsAtTheLastVisibleRow)
{
    // With three visible rows the selection goes 0, 1, 2 and stays at 2 for the last two presses,
    // while Shown still returns all nine verbs. Tab then takes row 2, CLEAR.
    Type("<Down><Down><Down><Down>", 0, 3);
    EXPECT_EQ(peer->Shown().size(), kVerbs.size());
    EXPECT_EQ(peer->Selected(), 2u);
    Press(SDLK_TAB);
    EXPECT_EQ(peer->Line(), "CLEAR");
    // Down twice reaches row 2; three times Up gives 1, 0 and 0 again.
    Type("<Down><Down><Up><Up><Up>", 0, 3);
    EXPECT_EQ(peer->Selected(), 0u);
}

TEST_F(ConsoleCompletion, RandomKeysKeepCursorAndListInRange)
{
    // The seed is fixed and the standard defines the sequence of mt19937, so a failure at step i
    // comes back at the same step. Adding or removing a draw in the loop changes all the steps
    // after it.
    std::mt19937 random(20261215);
    const int keys[] = {SDLK_BACKSPACE, SDLK_DELETE, SDLK_TAB,  SDLK_RETURN, SDLK_ESCAPE, SDLK_HOME,
                        SDLK_END,       SDLK_LEFT,   SDLK_RIGHT, SDLK_UP,     SDLK_DOWN};
    const char* texts[] = {" ", "\"", "S", "e", "T", "h", "CHANGE SCENE ", "\"Great Hall\" ", "Lamp", "x", "\xC3\xBC"};
    // The four rows set here are the 4 in the check of the selection below.
    Type("", 0, 4);
    for (int i = 0; i < 10000; ++i)
    {
        // Some of the drawn keys can close the console; it is reopened so that the following keys
        // reach an open one.
        if (!peer->IsOpen())
            Press(SDLK_TAB);
        if (random() % 2)
            console->HandleKeyHit(wxString(), keys[random() % std::size(keys)], 0);
        else
            console->HandleKeyHit(wxString::FromUTF8(texts[random() % std::size(texts)]), 0, 0);
        // The cursor counts characters while Line returns UTF-8, where \xC3\xBC is two bytes but
        // one character. Comparing with the byte length would let a cursor past the end go
        // unnoticed.
        const int length = static_cast<int>(wxString::FromUTF8(peer->Line()).length());
        ASSERT_GE(peer->Cursor(), 0) << i;
        ASSERT_LE(peer->Cursor(), length) << i;
        if (peer->ShownCount() > 0)
        {
            // The shown options are a run that starts at FirstOption and must end inside the
            // offered list; the selection is a row within that run, not an index into the whole
            // list.
            ASSERT_LE(peer->FirstOption() + peer->ShownCount(), peer->OptionCount()) << i;
            ASSERT_LT(peer->Selected(), std::min<uint64_t>(peer->ShownCount(), 4)) << i;
        }
    }
}

} // namespace
