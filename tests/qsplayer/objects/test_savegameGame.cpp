// Saving and loading the running game through its bookmark and menu slots:
// what a save and a load bring back, the slot numbers of the existence
// test and of deletion, savegames that are damaged or hostile, and the
// scene changes and game loads as loads of what the game shows to the
// model container.
#include "textTestSupport.h"

#include "baselib/charholder.h"
#include "baselib/composedfile.h"
#include "baselib/keys.h"
#include "baselib/membuf.h"
#include "datastruct/dump.h"
#include "datastruct/tableids.h"
#include "datastruct/xmlwriter.h"
#include "modellib/modelContainer.h"
#include "qscommon/modelAnimationHooks.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/interfaceGame.h"
#include "qsplayer/objects/managedObject.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qsplayer/scripting/playercommands.h"
#include "qstables/actionCommand.h"
#include "qstables/button.h"
#include "qstables/character.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace
{

using gamebuilder::Part;

// Opened in binary mode so that the bytes come back exactly as they lie on disk. A file that can't
// be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class SavegameGame : public texttest::TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        // The savegame path is set on the class, not on one savegame, so it has to point into the
        // test's own directory before the first save or load. Bookmark() and the game's own saves
        // then name the same files.
        TMSavegame::SetSaveGamePath(dir.Name("game.qor"));
        WaySystem({});
        // A background larger than the view, so that the scene scrolls.
        ASSERT_TRUE(picturedata::WriteBytes(dir.Path("wide.png"),
                                            picturedata::EncodePngRgba(1280, 960, picturedata::TestPattern(1280, 960))));
        scene.SetValue(Fld::SceneSprite, TSprite(dir.Name("wide.png")), eSendEventNever);
        scene.SetName(TCharHolder(wxString("Harbour")));
        // The tests count on these start positions: a walk of 500 ms takes the hero from x 100 to
        // x 150.
        hero = Hero(wxPoint(100, 100));
        sidekick = Load(CharacterRecord("sidekick", wxPoint(300, 100)));
        hero->SetLink(Fld::CharacterFont, font, false);
        sidekick->SetLink(Fld::CharacterFont, font, false);
        SetCurrent(hero);
        game.Control().GetScene().ShowScene(scene, false);
    }
    // Sets the running game's current character and the link in the game record together. The save
    // is written from the database, so setting only the running one would leave the record naming
    // somebody else.
    void SetCurrent(THCharacter* character)
    {
        game.SetCurrentCharacter(character);
        game.Game().SetLink(Fld::GameCurrentCharacter, *character, false);
    }
    TGameControl& Control() { return game.Control(); }
    THScene& Scene() { return game.Control().GetScene(); }
    // Gives the whole database as text. Comparing the text from before and after a refused load
    // shows that no record was touched, without naming the fields one by one.
    std::string Dump()
    {
        wxString text;
        DumpDatabase(game.Database(), text);
        return text.utf8_string();
    }
    // Builds the file name from the bookmark number alone, so it also serves for a bookmark that
    // has yet to be written.
    std::string Bookmark(int number) const
    {
        return TMSavegame(true, number, 0, 0).GetFileName().GetFullPath().utf8_string();
    }
    // Finds an animation by the record it was started from, not by its running record. The first
    // match counts, and nullptr means that none runs. The checks after a load look the animation
    // up again here instead of keeping a pointer from before it.
    TGAnimation* RunningOf(const TQuorvellanObject& data)
    {
        for (TGAnimation* animation : TGAnimation::RunningAnimations)
            if (animation->GetDataObject() == data)
                return animation;
        return nullptr;
    }

    // These pointers are kept across loads: many checks compare them with what the game holds
    // afterwards, so a load has to fill the existing characters anew and not replace them.
    THCharacter* hero = nullptr;
    THCharacter* sidekick = nullptr;
};

// Each row prepares a state, saves it in bookmark 7, changes the game, loads, and checks that the
// saved state is back. The rows share one game and nothing is reset between them, so a row starts
// from what the one before left behind. Inserting or moving a row can change what later rows see.
TEST_F(SavegameGame, ALoadBringsBackWhatWasSaved)
{
    TQuorvellanObject value = build.Value("v", 0);
    TQuorvellanObject spinner = Create(eObjects, scene, Fld::SceneObjects, "spinner");
    TQuorvellanObject spinning = Create(eAnimations, spinner, Fld::ObjectAnimations, "spinning");
    animationrecord::Fill(spinning, files, 4);
    TQuorvellanObject dialog = Create(eDialogs, game.Game(), Fld::Dialogs, "talk");
    TQuorvellanObject key = Create(eObjects, scene, Fld::SceneObjects, "key");
    TQuorvellanObject map = Create(eObjects, scene, Fld::SceneObjects, "map");
    TQuorvellanObject menu = Create(eScenes, game.Game(), Fld::GameSceneLinks, "Menu");
    menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
    // An object of the shown scene that a text is shown at.
    TQuorvellanObject sign = Create(eObjects, scene, Fld::SceneObjects, "sign");
    // SetUp showed the scene before these objects existed. Showing it again takes them in, which
    // the object text row needs when it asks the scene for the sign.
    Scene().ShowScene(scene, false);
    const auto line = [](const THText* text) { return text->GetStr(Fld::TextCurrentText); };
    // The hero's inventory panel: two commands, three place holders
    // scrolled one item a step.
    TQuorvellanObject panel = Create(eInterfaces, game.Game(), Fld::GameInterfaces, "panel");
    panel.SetValue(Fld::InterfaceVisible, true, eSendEventNever);
    panel.SetValue(Fld::InterfaceScrollStepSize, 1, eSendEventNever);
    // Adds a button record to the panel and returns it. Only the two command buttons are kept by
    // name, since the checks compare them with the active command; the others just have to exist.
    const auto button = [&](int type, const char* name) {
        TQuorvellanObject made = Create(eButtons, panel, Fld::InterfaceButtons, name);
        made.SetValue(Fld::ButtonType, type, eSendEventNever);
        return made;
    };
    const TQuorvellanObject walk = button(eButtonCommand, "walk");
    const TQuorvellanObject look = button(eButtonCommand, "look");
    for (const char* holder : {"holder 0", "holder 1", "holder 2"})
        button(eButtonPlaceholder, holder);
    button(eButtonScrollUp, "up");
    button(eButtonScrollDown, "down");
    TQList panels;
    panels.push_back(panel);
    hero->SetValue(Fld::CharacterInterfaces, panels, false);
    // The panel, its buttons and the hero's list of interfaces have to be complete before these
    // calls, because the lookup below finds the panel only among the interfaces the game has set
    // up by then.
    Control().InitInterfaces();
    Control().SetCharacterInterfaces();
    Control().SetInterfaces();
    // Fetched once and used after the load as well, so the checks also rely on the interface
    // object outliving a load.
    TGInterface* shownPanel = Control().GetInterface(panel);
    ASSERT_NE(shownPanel, nullptr);
    // The records of the items the panel shows (switched on), in order.
    const auto shownItems = [&] {
        // Place holders that are switched off are left out, so the list gets shorter than the
        // three holders when the scroll position nears the end of the items.
        std::vector<TQuorvellanObject> shown;
        for (const auto& item : shownPanel->GetItems())
            if (item->IsActive())
                shown.push_back(*item);
        return shown;
    };
    // The hero doesn't hold these yet. They are handed to him only in the panel's row, after the
    // row that expects him to hold nothing but the key.
    std::vector<TQuorvellanObject> gear;
    for (const char* name : {"rope", "lamp", "coin"})
        gear.push_back(Create(eObjects, scene, Fld::SceneObjects, name));

    // One round trip: before sets up what is saved, change is what the load has to undo, and check
    // looks at the result. Giving change a different value matters, as otherwise a load that does
    // nothing would pass.
    struct Row
    {
        const char* what;
        std::function<void()> before;
        std::function<void()> change;
        std::function<void()> check;
    };
    const std::vector<Row> rows{
        {"current character",
         [] {},
         [&] { SetCurrent(sidekick); },
         [&] { EXPECT_EQ(Control().GetCurrentCharacter(), hero); }},
        {"scene and scroll",
         [&] { Scene().SetScrollPos(wxPoint(200, 100)); },
         [&] { Scene().SetScrollPos(wxPoint(0, 0)); },
         [&] {
             EXPECT_EQ(static_cast<const TQuorvellanObject&>(Scene()), scene);
             EXPECT_EQ(Scene().GetScrollPos(), wxPoint(200, 100));
         }},
        {"a walk",
         [&] {
             // The event has to be sent here, since it is what sets the character walking; a
             // silent write would only change the field.
             hero->SetValue(Fld::CharacterDestination, wxPoint(400, 100), eSendEventAlways);
             Walk(*hero, game.clock, 1, 500);
             ASSERT_EQ(hero->GetPosition(), wxPoint(150, 100));
         },
         [&] { Walk(*hero, game.clock, 4, 500); },
         [&] {
             // The position alone could come back with the hero standing still. The further step
             // to x 200 shows that the walk itself goes on, at 50 pixels for each 500 ms.
             EXPECT_EQ(hero->GetPosition(), wxPoint(150, 100));
             Walk(*hero, game.clock, 1, 500);
             EXPECT_EQ(hero->GetPosition(), wxPoint(200, 100));
         }},
        {"a running action's part and pause",
         [&] {
             // The pause lasts 10 seconds, then the value is set to 1. About 3 seconds are used up
             // at the save. The 8 seconds after it end the pause, so the value is 1 when the load
             // begins.
             TGAction::AddRunningAction(build.Action(
                 "pause", {Part(PAUSE).Int(10).AltInt(1), Part(SET_VALUE).Link(value).AltInt(1)}));
             game.Frames(1);
             game.Frames(1, 3000);
         },
         [&] {
             game.Frames(1, 8000);
             ASSERT_EQ(value.GetInt(Fld::ValueInt), 1);
         },
         [&] {
             // The load has to take the value back to 0 and restore the time already waited. 3000
             // + 6900 = 9900 ms is still short of the pause's end, and 200 ms more passes it. A
             // pause begun afresh would fail the last check.
             EXPECT_EQ(value.GetInt(Fld::ValueInt), 0);
             game.Frames(1, 6900);
             EXPECT_EQ(value.GetInt(Fld::ValueInt), 0);
             game.Frames(1, 200);
             EXPECT_EQ(value.GetInt(Fld::ValueInt), 1);
         }},
        {"an animation frame",
         [&] {
             // Marked as started by the user because the save keeps such animations; without the
             // mark there would be nothing to find after the load.
             TGAnimation::StartAnimation(spinning, nullptr, false, 100)->SetStartedByUser(true);
             // Two frames of 100 ms bring the animation to sprite index 2 of its four. The change
             // moves it on by another frame, so finding 2 again can only come from the savegame.
             game.Frames(2, 100);
         },
         [&] { game.Frames(1, 100); },
         [&] {
             TGAnimation* loaded = RunningOf(spinning);
             ASSERT_NE(loaded, nullptr);
             EXPECT_EQ(loaded->GetInt(Fld::AnimationCurrentSpriteIndex), 2);
         }},
        {"the dialog",
         [&] { Control().StartDialog(dialog); },
         [&] { Control().EndDialog(); },
         [&] { EXPECT_EQ(Control().GetDialog(), dialog); }},
        {"items",
         [&] { TTCharacter(*hero).AddItem(key, false); },
         [&] { TTCharacter(*hero).AddItem(map, false); },
         [&] {
             TQList items;
             // The list holds pointers to records, so the records are copied out to be compared by
             // value. Exactly the key is expected: the map picked up after the save has to be
             // gone, and the key must not appear twice.
             hero->GetLinks(Fld::CharacterItems, eTypeOrderUnsorted, items);
             std::vector<TQuorvellanObject> held;
             for (const TQuorvellanObject* item : items)
                 held.push_back(*item);
             EXPECT_EQ(held, std::vector<TQuorvellanObject>{key});
         }},
        {"earthquake",
         [&] {
             // The quake lives in two places, the fields of the game record and the running
             // effect. Both are set here as well as switched off in the change, and both are
             // checked after the load.
             game.Game().SetValue(Fld::GameQuake, true, eSendEventNever);
             game.Game().SetValue(Fld::GameQuakeForce, 5, eSendEventNever);
             game.Game().SetValue(Fld::GameQuakeSpeed, 10, eSendEventNever);
             Control().StartEarthquake(5, 10);
         },
         [&] {
             game.Game().SetValue(Fld::GameQuake, false, eSendEventNever);
             game.Game().SetValue(Fld::GameQuakeForce, 1, eSendEventNever);
             Control().StopEarthquake();
         },
         [&] {
             EXPECT_TRUE(Control().IsEarthquake());
             EXPECT_TRUE(game.Game().GetBool(Fld::GameQuake));
             EXPECT_EQ(game.Game().GetInt(Fld::GameQuakeForce), 5);
         }},
        {"calm when saved, quaking before the load: the load calms it",
         [&] {
             // The row before leaves the earth shaking, so the quake is ended first, in the record
             // and in the running effect, to have a calm state to save.
             game.Game().SetValue(Fld::GameQuake, false, eSendEventNever);
             Control().StopEarthquake();
         },
         [&] {
             game.Game().SetValue(Fld::GameQuakeForce, 7, eSendEventNever);
             game.Game().SetValue(Fld::GameQuakeSpeed, 20, eSendEventNever);
             game.Game().SetValue(Fld::GameQuake, true, eSendEventNever);
             Control().StartEarthquake(7, 20);
         },
         [&] {
             EXPECT_FALSE(Control().IsEarthquake());
             EXPECT_FALSE(game.Game().GetBool(Fld::GameQuake));
         }},
        {"the panel's scroll position and active command",
         [&] {
             // The hero still holds the key from the items row, so he now has key, rope, lamp and
             // coin. Scrolled by two items, the panel skips key and rope and shows lamp and coin,
             // which are gear[1] and gear[2], with the third holder switched off.
             for (const TQuorvellanObject& item : gear)
                 TTCharacter(*hero).AddItem(item, false);
             Control().SetInterfaces();
             // Unlike the setup of the records above, these writes send their events, so that the
             // shown panel follows the record at once. The two assertions make sure of that before
             // the save.
             panel.SetValue(Fld::InterfaceItemsScrollPosition, 2, eSendEventOnChange);
             panel.SetLink(Fld::InterfaceActiveCommand, look, true);
             ASSERT_EQ(shownPanel->GetActiveCommand(), look);
             ASSERT_EQ(shownItems(), (std::vector<TQuorvellanObject>{gear[1], gear[2]}));
         },
         [&] {
             panel.SetValue(Fld::InterfaceItemsScrollPosition, 0, eSendEventOnChange);
             panel.SetLink(Fld::InterfaceActiveCommand, walk, true);
             ASSERT_EQ(shownPanel->GetActiveCommand(), walk);
         },
         [&] {
             // The record's scroll position and the shown panel are checked apart, since the
             // record could be restored while the panel still showed the items of position 0.
             EXPECT_EQ(panel.GetInt(Fld::InterfaceItemsScrollPosition), 2);
             EXPECT_EQ(shownPanel->GetActiveCommand(), look);
             EXPECT_EQ(shownItems(), (std::vector<TQuorvellanObject>{gear[1], gear[2]}));
         }},
        {"the current text's part and time",
         [&] {
             Control().StartText(Text("abc<p1s>rest", wxString(), "says"), hero, eAlignLeft, TQuorvellanObject(),
                                 wxPoint());
             // 300 ms of the first part's second are used up when the game is saved. The clock
             // then runs 500 ms further before the load, and that time must not be counted against
             // the text.
             game.clock.Advance(300);
             Control().UpdateTexts();
         },
         [&] {
             game.clock.Advance(500);
             Control().StartText(Text("other", wxString(), "other"), hero, eAlignLeft, TQuorvellanObject(), wxPoint());
         },
         [&] {
             THText* text = Control().GetCurrentText();
             ASSERT_NE(text, nullptr);
             EXPECT_EQ(text->GetName().c_str(), wxString("says"));
             EXPECT_EQ(text->GetSpeaker(), hero);
             // The game record has to name the record of the text that runs now, not one from
             // before the load.
             EXPECT_EQ(game.Game().GetLink(Fld::GameCurrentText), static_cast<const TQuorvellanObject&>(*text));
             // Only the part being shown is among the lines. The other text that was started after
             // the save is neither current nor moved to the background.
             EXPECT_EQ(text->GetLines(), std::list<wxString>{"abc"});
             EXPECT_TRUE(Control().GetBackgroundTexts().empty());
             // The first part had 700 of its 1000 ms left.
             game.clock.Advance(699);
             Control().UpdateTexts();
             EXPECT_EQ(line(text), "abc");
             game.clock.Advance(1);
             Control().UpdateTexts();
             EXPECT_EQ(line(text), "rest");
         }},
        {"a background text and an object text",
         [&] {
             // The row before leaves its text on show. It has to go, because this row saves a game
             // that has no current text.
             Control().ClearTexts();
             Control().StartBackgroundText(Text("hum", wxString(), "hum"), sidekick, eAlignLeft, TQuorvellanObject(),
                                           wxPoint());
             Control().StartObjectText(Text("closed", wxString(), "closed"), sign, eAlignLeft, font, wxPoint(5, 5));
         },
         [&] {
             Control().ClearTexts();
             Control().StartText(Text("other", wxString(), "other"), hero, eAlignLeft, TQuorvellanObject(), wxPoint());
         },
         [&] {
             // Nothing was current at the save, so the load has to end the text the hero began
             // afterwards and clear the game record's link to it.
             EXPECT_EQ(Control().GetCurrentText(), nullptr);
             EXPECT_TRUE(game.Game().GetLink(Fld::GameCurrentText).IsEmpty());
             ASSERT_EQ(Control().GetBackgroundTexts().size(), 1u);
             const THText* background = Control().GetBackgroundTexts().front();
             EXPECT_EQ(background->GetSpeaker(), sidekick);
             EXPECT_EQ(line(background), "hum");
             ASSERT_EQ(Control().GetObjectTexts().size(), 1u);
             THText* atSign = Control().GetObjectTexts().front();
             // A text at an object has an owner but no speaker. The object and its text point at
             // each other, and the load has to tie both directions again.
             EXPECT_EQ(atSign->GetSpeaker(), nullptr);
             EXPECT_EQ(line(atSign), "closed");
             EXPECT_EQ(atSign->GetPoint(Fld::TextPosition), wxPoint(5, 5));
             TManagedObject* shown = Scene().GetObject(sign);
             ASSERT_NE(shown, nullptr);
             EXPECT_EQ(shown->GetText(), atSign);
             EXPECT_EQ(atSign->GetOwner(), shown);
             // Leaves no texts behind for the row that follows.
             Control().ClearTexts();
         }},
        {"a save from a menu",
         [&] {
             // The scroll position is set before the menu comes up, since what the save has to
             // hold is the scene behind the menu and its position, not the menu.
             Scene().SetScrollPos(wxPoint(300, 50));
             Scene().ShowScene(menu, false);
         },
         [&] {
             // The game record names the menu again after the save.
             EXPECT_EQ(game.Game().GetLink(Fld::GameCurrentScene), menu);
         },
         [&] {
             EXPECT_EQ(static_cast<const TQuorvellanObject&>(Scene()), scene);
             EXPECT_EQ(Scene().GetScrollPos(), wxPoint(300, 50));
             EXPECT_FALSE(Scene().IsMenu());
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        row.before();
        ASSERT_TRUE(Control().SaveGame(7));
        // The records that carry the scripts' variables into the file are only there while saving,
        // so none may be left afterwards.
        EXPECT_EQ(game.Database().GetListSize(eScriptVariables), 0);
        row.change();
        ASSERT_TRUE(Control().LoadGame(7));
        // The load clears the running animations, and the flag that marks this has to be down
        // again by the time it returns.
        EXPECT_FALSE(Control().IsClearingAnimations());
        row.check();
    }
    // The scene has no name text: the saved name is the time alone.
    const wxString name = game.Game().GetStr(Fld::GameSaveGameName);
    EXPECT_TRUE(name.StartsWith(" ") && name.EndsWith("h") && name.Contains(", ")) << name;
}

// Model hooks that note, for each model animation asked for, the loads of
// what the game shows begun so far, and hand out a token for it (of a long
// duration: a model animation of none ends at once, and is not saved).
std::vector<unsigned> s_acquiredInLoad;
// Only the address is used, as a handle that isn't null. The object is no model animation and must
// not be read as one, which is why the duration hook below ignores its argument.
int s_modelToken = 0;
modellib::ModelAnimation* NoteLoad(const TQuorvellanObject&, const TQuorvellanObject&)
{
    // Notes the running total of loads at the moment of the request, so the test can tell during
    // or after which load each model animation was asked for.
    s_acquiredInLoad.push_back(modellib::ModelContainer::TLoadScope::Begun());
    return reinterpret_cast<modellib::ModelAnimation*>(&s_modelToken);
}

// Each scene change and each game load is one load of what the game shows
// to the model container, in which a model file the machine kept from
// being read is tried again, once: the animations a game load brings back
// are made within it, and the scene the load shows begins no load of its
// own.
TEST_F(SavegameGame, EachSceneChangeAndGameLoadIsOneLoadOfTheModels)
{
    using TLoads = modellib::ModelContainer::TLoadScope;
    TModelAnimationHooks hooks;
    hooks.acquire = NoteLoad;
    hooks.durationMs = [](const modellib::ModelAnimation*) { return 1000000L; };
    SetModelAnimationHooks(hooks);
    // The hooks are global. The destructor puts back the default ones even when an assertion
    // leaves the test early, so that later tests don't run with this test's hooks.
    struct TUnhook
    {
        ~TUnhook() { SetModelAnimationHooks(TModelAnimationHooks()); }
    } unhook;
    s_acquiredInLoad.clear();
    TQuorvellanObject character = *hero;
    TQuorvellanObject outfit = Create(eOutfits, character, Fld::CharacterOutfits, "modelled");
    // No such model file is written. The acquire hook answers in its place, so the test needs only
    // the name.
    outfit.SetValue(Fld::OutfitModel, dir.Name("hero.gltf"), eSendEventNever);
    const TQuorvellanObject walk = Create(eAnimations, outfit, Fld::OutfitWalkAnimations, "walk");
    TQuorvellanObject elsewhere = Create(eScenes, game.Game(), Fld::GameSceneLinks, "Elsewhere");

    // The count runs on for the whole process, so the checks compare with this starting value and
    // not with fixed numbers.
    const unsigned before = TLoads::Begun();
    Scene().ShowScene(elsewhere, false);
    EXPECT_EQ(TLoads::Begun(), before + 1);
    Scene().ChangeScene(TQuorvellanObject(), scene, false, wxPoint(0, 0), -1);
    EXPECT_EQ(TLoads::Begun(), before + 2);
    // Started as a script's command starts it, so that the save keeps it.
    TGAnimation* walking = TGAnimation::StartAnimation(walk, nullptr, false, 100);
    ASSERT_NE(walking, nullptr);
    walking->SetStartedByUser(true);
    // Starting the animation asks for the model once and begins no load of its own, so the count
    // noted is still that of the second scene change.
    EXPECT_EQ(s_acquiredInLoad, std::vector<unsigned>{before + 2});
    ASSERT_TRUE(Control().SaveGame(7));
    EXPECT_EQ(TLoads::Begun(), before + 2) << "a save loads nothing";

    // Forgets the request made at the start, so that only requests made by the load are noted
    // below.
    s_acquiredInLoad.clear();
    ASSERT_TRUE(Control().LoadGame(7));
    EXPECT_EQ(TLoads::Begun(), before + 3) << "the load and the scene it shows: one load";
    // Exactly one entry, holding the load's own number: the model was asked for once, and after
    // the load had begun. Had the scene shown by the load begun another, the total above would be
    // before + 4.
    EXPECT_EQ(s_acquiredInLoad, std::vector<unsigned>{before + 3}) << "the walk brought back within the load";
}

TEST_F(SavegameGame, TheScriptsGlobalsComeBackWithTheGame)
{
    // The scripts' globals ride in the savegame: a load brings back what
    // they held at the save, whatever the scripts did in between, and
    // neither a save nor a load leaves their records in the database.
    ASSERT_TRUE(InitPlayerCommands(&game.Database(), wxString::FromUTF8(dir.Path("settings/"))));
    // Closes the player commands on each way out of the test, including a failed assertion.
    struct TClose
    {
        ~TClose() { ClosePlayerCommands(); }
    } close;
    // luaL_dostring returns 0 on success, so this is true when the chunk ran without an error. An
    // error leaves its message on the Lua stack.
    const auto run = [](const char* chunk) { return luaL_dostring(L, chunk) == 0; };
    // Evaluates a Lua condition by assigning it to a global and reading that back. The pop
    // matters, because the test ends by checking that the stack is empty. A chunk that fails
    // counts as a condition that doesn't hold.
    const auto holds = [&](const char* condition) {
        if (!run((std::string("held = ") + condition).c_str()))
            return false;
        lua_getglobal(L, "held");
        const bool held = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return held;
    };
    // Covers a number, a string beyond ASCII, and a table that mixes numbered entries with a named
    // one holding a further table.
    ASSERT_TRUE(run("score = 10; greeting = 'Grüße'; list = {1, 'b', x = {y = true}}"));
    ASSERT_TRUE(Control().SaveGame(7));
    EXPECT_EQ(game.Database().GetListSize(eScriptVariables), 0);

    // Each global is changed in another way: one is removed, one overwritten and one emptied. The
    // load has to bring back a global that no longer exists as well as replace those that do.
    ASSERT_TRUE(run("score = nil; greeting = 'changed'; list = {}"));
    ASSERT_TRUE(Control().LoadGame(7));
    EXPECT_TRUE(holds("score == 10 and greeting == 'Grüße' and list[1] == 1 and "
                      "list[2] == 'b' and list.x.y == true"));
    EXPECT_EQ(game.Database().GetListSize(eScriptVariables), 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(SavegameGame, SlotNumbersOfTheExistenceTestAndOfDeletion)
{
    // Positive numbers are bookmarks. The checks show what the negative ones stand for: -1 is the
    // slot selected in the menu, -2 the one under the mouse, and -3 asks whether the menu has a
    // savegame at all. Zero and -4 never exist here.
    ASSERT_TRUE(Control().SaveGame(3));
    // Bookmark 3 doesn't count for -3, which looks only at the savegames of the menu, and no menu
    // is shown yet.
    EXPECT_FALSE(Control().SavegameExists(-3));
    EXPECT_FALSE(Control().SaveGame(-2));
    EXPECT_FALSE(Control().LoadGame(-4));
    struct Case
    {
        int slot;
        bool exists;
    };
    for (const Case& test : std::vector<Case>{{-4, false}, {-3, false}, {-2, false}, {-1, false}, {0, false},
                                              {3, true}, {4, false}})
        EXPECT_EQ(Control().SavegameExists(test.slot), test.exists) << test.slot;

    // A menu with one savegame file, its slot selected.
    TQuorvellanObject menu = Create(eScenes, game.Game(), Fld::GameSceneLinks, "Menu");
    menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
    // The one area spans 40 by 30 pixels from the corner, so (5, 5) lies inside it and (200, 200)
    // outside.
    menu.SetValue(Fld::SceneSavegameAreas, std::vector<wxRect>{wxRect(0, 0, 40, 30)}, eSendEventNever);
    // The snapshot is made while the game's scene is still on show, before the menu takes its
    // place.
    game.Renderer().MakeSnapshot(false);
    Scene().ShowScene(menu, false);
    // Without a selection, -1 would name no slot; the save below goes to the area at this point.
    Scene().SelectSavegame(wxPoint(5, 5));
    ASSERT_TRUE(Control().SaveGame(-1));
    ASSERT_EQ(Scene().GetSavegames().size(), 1u);
    // Moves the mouse over the area, which is what makes -2 true. Moving it away further down
    // makes it false again, though the file is still there.
    Control().HandleMouseMove(wxPoint(5, 5));
    for (const Case& test : std::vector<Case>{{-3, true}, {-2, true}, {-1, true}})
        EXPECT_EQ(Control().SavegameExists(test.slot), test.exists) << test.slot;
    Control().HandleMouseMove(wxPoint(200, 200));
    EXPECT_FALSE(Control().SavegameExists(-2));

    // The first deletion removes the file and its entry in the menu, so the second finds nothing
    // and returns false. Bookmark 3 is untouched by this and is deleted on its own below.
    EXPECT_TRUE(Control().DeleteSavegame(-1));
    EXPECT_TRUE(Scene().GetSavegames().empty());
    EXPECT_FALSE(Control().SavegameExists(-3));
    EXPECT_FALSE(Control().DeleteSavegame(-1));
    EXPECT_TRUE(Control().DeleteSavegame(3));
    EXPECT_FALSE(Control().SavegameExists(3));
    EXPECT_FALSE(Control().DeleteSavegame(3));
    EXPECT_FALSE(Control().LoadGame(3));
}

// Bookmark 1 holds a good game with a running animation and a waiting action. Each case writes a
// bad bookmark 6 and loads it. The load either returns false and leaves the game as it was, or
// succeeds with the odd values brought into range or dropped.
TEST_F(SavegameGame, DamagedOrHostileSavegamesAreRefusedOrLoadedWithinRange)
{
    TQuorvellanObject spinner = Create(eObjects, scene, Fld::SceneObjects, "spinner");
    TQuorvellanObject spinning = Create(eAnimations, spinner, Fld::ObjectAnimations, "spinning");
    animationrecord::Fill(spinning, files, 4);
    spinning.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
    TGAnimation* animation = TGAnimation::StartAnimation(spinning, nullptr, false, 100);
    animation->SetStartedByUser(true);
    // The pause is far longer than all the frames played here, so the action is still waiting
    // whenever a case needs its record.
    TGAction::AddRunningAction(build.Action("waiting", {Part(PAUSE).Int(1000).AltInt(1)}));
    game.Frames(1, 10);
    ASSERT_TRUE(Control().SaveGame(1));
    const std::string good = ReadAll(Bookmark(1));
    const wxString& password = PlayerKeySettings().GetSavegamePassword();

    // The state as the database holds it, with one field changed, written
    // as bookmark 6; the field is set back afterwards.
    auto state = [&] {
        TXMLStringWriter writer;
        // An EXPECT and not an ASSERT, because the lambda returns a value and a failed ASSERT can
        // only return from a void function.
        EXPECT_TRUE(game.Database().SaveSaveGame(writer));
        return std::string(writer.GetBuffer().GetData(), writer.GetBuffer().GetLen());
    };
    // The change is made to the live database, which is then written out whole. The good bookmark
    // loaded afterwards in the loop undoes it.
    auto writeWith = [&](std::function<void()> change) {
        change();
        TXMLStringWriter writer;
        ASSERT_TRUE(game.Database().SaveSaveGame(writer));
        ASSERT_TRUE(TMSavegame(true, 6, 0, 0).SaveGame(writer.GetBufferNonConst()));
    };
    // The stream is a temporary that closes at the end of the statement, so the bytes are all on
    // disk before the load reads them.
    auto writeBytes = [&](const std::string& bytes) { std::ofstream(Bookmark(6), std::ios::binary) << bytes; };
    // Writes a savegame container directly, with a state and a key of the caller's choice. So one
    // case can have a sound state under the wrong key, and another a bad state under the right
    // one.
    auto writeContainer = [&](const std::string& state, const wxString& key) {
        TMemoryBuffer buffer;
        buffer.AppendData(state.data(), static_cast<unsigned long>(state.size()));
        TComposedFile container;
        container.InitForWrite(-1, eContainerTypeSavegame, true);
        wxFileName out;
        container.AddData(buffer, wxFileName("state.xml"), out, 0);
        container.WriteToDisk(wxFileName(wxString::FromUTF8(Bookmark(6))), key, nullptr);
    };
    // The running action's and animation's records of the moment.
    auto activeAction = [] { return TQuorvellanObject(*TGAction::GetRunningActions().back()); };
    // Takes for granted that the animation runs. It does, because the loop loads bookmark 1 just
    // before a case is written.
    auto activeAnimation = [&] { return TQuorvellanObject(*RunningOf(spinning)); };

    // loads is the result expected from loading the bad bookmark. check runs after either result
    // and is empty where it is enough that the game plays on.
    struct Case
    {
        const char* what;
        std::function<void()> write;
        bool loads;
        std::function<void()> check;
    };
    const std::vector<Case> cases{
        {"truncated", [&] { writeBytes(good.substr(0, good.size() / 2)); }, false, [] {}},
        {"flipped index byte",
         [&] {
             std::string bytes = good;
             // Turns over a single bit, leaving the file's length and all its other bytes as they
             // were.
             bytes[10] = static_cast<char>(bytes[10] ^ 0x40);
             writeBytes(bytes);
         },
         false, [] {}},
        {"wrong password", [&] { writeContainer(state(), "OTHERPASSW0RD"); }, false, [] {}},
        {"garbage state", [&] { writeContainer(std::string(500, '\x7f'), password); }, false, [] {}},
        {"empty file", [&] { writeBytes(""); }, false, [] {}},
        {"state 7",
         [&] { writeWith([&] { hero->SetValue(Fld::CharacterState, 7, eSendEventNever); }); }, true,
         [&] { EXPECT_EQ(hero->GetWalkingState(), 2); }},
        {"scroll 2^31 - 1",
         [&] {
             writeWith([&] { game.Game().SetValue(Fld::GameScrollPosition, wxPoint(2147483647, 2147483647), eSendEventNever); });
         },
         true,
         [&] {
             // The bound is the size of the background, a loose one: it is enough that the huge
             // value doesn't survive.
             EXPECT_LE(Scene().GetScrollPos().x, 1280);
             EXPECT_LE(Scene().GetScrollPos().y, 960);
         }},
        {"scroll -5",
         [&] { writeWith([&] { game.Game().SetValue(Fld::GameScrollPosition, wxPoint(-5, -5), eSendEventNever); }); },
         true,
         [&] {
             EXPECT_GE(Scene().GetScrollPos().x, 0);
             EXPECT_GE(Scene().GetScrollPos().y, 0);
         }},
        {"part index 10^6",
         [&] { writeWith([&] { activeAction().SetValue(Fld::ActionActionPartIndex, 1000000, eSendEventNever); }); },
         true, [] {}},
        {"skip level -3",
         [&] { writeWith([&] { activeAction().SetValue(Fld::ActionContinueWaitForEndIfElse, -3, eSendEventNever); }); },
         true,
         [&] {
             // The negative level is read as 0, while the action itself stays among the running
             // ones.
             ASSERT_FALSE(TGAction::GetRunningActions().empty());
             EXPECT_EQ(TGAction::GetRunningActions().back()->GetInt(Fld::ActionContinueWaitForEndIfElse), 0);
         }},
        {"frame 99",
         [&] { writeWith([&] { activeAnimation().SetValue(Fld::AnimationCurrentSpriteIndex, 99, eSendEventNever); }); },
         true,
         [&] {
             TGAnimation* loaded = RunningOf(spinning);
             ASSERT_NE(loaded, nullptr);
             // The animation has four frames, so only the indexes 0 to 3 are valid and the saved
             // 99 must not come through.
             EXPECT_LT(loaded->GetInt(Fld::AnimationCurrentSpriteIndex), 4);
         }},
        {"elapsed -10^9",
         [&] { writeWith([&] { activeAction().SetValue(Fld::ActionPauseTime, -1000000000, eSendEventNever); }); },
         true, [] {}},
        {"cross-table links",
         [&] {
             // Each link names a record of the wrong table: a scene as the character, a character
             // as the scene, an animation as the dialog.
             writeWith([&] {
                 game.Game().SetLink(Fld::GameCurrentCharacter, scene, false);
                 game.Game().SetLink(Fld::GameCurrentScene, *hero, false);
                 game.Game().SetLink(Fld::GameDialog, spinning, false);
                 game.Game().SetLink(Fld::GameScrollCharacter, scene, false);
             });
         },
         true,
         [&] {
             EXPECT_EQ(Control().GetCurrentCharacter(), hero);
             EXPECT_EQ(static_cast<const TQuorvellanObject&>(Scene()), scene);
             EXPECT_TRUE(Control().GetDialog().IsEmpty());
             EXPECT_EQ(Control().GetScrollCharacter(), hero);
         }},
        {"text records of other tables and owners",
         [&] {
             writeWith([&] {
                 const TQuorvellanObject says = Text("hello", wxString(), "says");
                 // Builds the record of a running text by hand: the link to what it shows, the
                 // active flag, the current text and, unless the owner given is empty, the owner.
                 auto active = [&](const TQuorvellanObject& shown, const TQuorvellanObject& owner) {
                     TQuorvellanObject record = game.Database().CreateActiveObject(eActiveTexts, shown);
                     record.SetLink(Fld::TextSavedObject, shown, false);
                     record.SetValue(Fld::TextActive, true, eSendEventNever);
                     record.SetValue(Fld::TextCurrentText, wxString("hello"), eSendEventNever);
                     if (!owner.IsEmpty())
                         record.SetLink(Fld::TextOwner, owner, false);
                     return record;
                 };
                 // The current text shows a scene; two texts of one owner,
                 // one with a time beyond any part and an unknown alignment;
                 // a text owned by its own record.
                 game.Game().SetLink(Fld::GameCurrentText, active(scene, *hero), false);
                 active(says, spinner).SetValue(Fld::TextTimeElapsed, 2147483647, eSendEventNever);
                 active(says, spinner).SetValue(Fld::TextAlignment, 99, eSendEventNever);
                 // The record has to exist before it can be its own owner, so it is made without
                 // one and linked to itself afterwards.
                 TQuorvellanObject self = active(says, TQuorvellanObject());
                 self.SetLink(Fld::TextOwner, self, false);
             });
         },
         true,
         [&] {
             EXPECT_EQ(Control().GetCurrentText(), nullptr);
             EXPECT_TRUE(game.Game().GetLink(Fld::GameCurrentText).IsEmpty());
             // Spinner's last text and the self-owned one, which no object shows.
             EXPECT_EQ(Control().GetObjectTexts().size(), 2u);
             EXPECT_TRUE(Control().GetBackgroundTexts().empty());
             EXPECT_EQ(game.Database().GetListSize(eActiveTexts), 2);
             // Drawing makes use of the unknown alignment and of the text without a shown object,
             // which the checks above only count.
             Control().DisplayTexts();
             Scene().Draw();
         }},
        {"self-linked items",
         [&] {
             // The hero holds himself, and twice, so following the items would lead round in a
             // circle. Nothing is checked but that the load succeeds and the frames after it run.
             writeWith([&] {
                 TQList items;
                 items.push_back(*hero);
                 items.push_back(*hero);
                 hero->SetValue(Fld::CharacterItems, items, false);
             });
         },
         true, [] {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        // Gives each case the same starting point, with the action and animation running whose
        // records the case may change.
        ASSERT_TRUE(Control().LoadGame(1));
        test.write();
        // Loaded again because writing a case may have altered the live records. The dump taken
        // next has to show the good state, or a refused load would be compared with the altered
        // one.
        ASSERT_TRUE(Control().LoadGame(1));
        const std::string before = Dump();
        const wxPoint position = hero->GetPosition();
        // Cleared so that the errors and warnings counted below come from loading bookmark 6
        // alone.
        game.log.Clear();
        EXPECT_EQ(Control().LoadGame(6), test.loads);
        // A refused load has to be all or nothing: database, position, character and scene stay as
        // they were, and at least one error or warning tells of it.
        if (!test.loads)
        {
            EXPECT_EQ(Dump(), before);
            EXPECT_EQ(hero->GetPosition(), position);
            EXPECT_EQ(Control().GetCurrentCharacter(), hero);
            EXPECT_EQ(static_cast<const TQuorvellanObject&>(Scene()), scene);
            EXPECT_GT(game.log.Count(eLogError) + game.log.Count(eLogWarning), 0);
        }
        test.check();
        // The game plays on.
        game.Frames(3, 100);
    }
}

// A savegame's text that is no well-formed UTF-8 (a code beyond U+10FFFF, a
// surrogate, an overlong form) loads as one holding a stray FF does: the
// same records, the bytes kept and no text shown from them; saved again,
// the savegame holds the bytes whole.
TEST_F(SavegameGame, ATextThatIsNoUtf8LoadsAsAStrayByteDoesAndIsSavedAgainWhole)
{
    const TQuorvellanObject says = Text("hello", wxString(), "says");
    game.Frames(1, 10);
    ASSERT_TRUE(Control().SaveGame(1));
    // The one active text's current text, as the database holds it.
    auto current = [&]() -> std::string {
        TQList records;
        game.Database().GetList(eActiveTexts, records, false);
        // Any count but one gives a text that can't equal the expected bytes, so the failed
        // comparison shows how many records there were.
        if (records.size() != 1)
            return "(" + std::to_string(records.size()) + " texts)";
        // Reads the stored bytes themselves. GetStr gives a converted string, which is empty for
        // bytes that aren't valid UTF-8, and would hide whether they were kept.
        const auto* text =
            static_cast<const TCharHolder*>(records.front()->GetValue(Fld::TextCurrentText, eTypeData::String));
        return text && text->IsOk() ? std::string(text->mb_str()) : std::string();
    };
    // The log of the round with FF, which the other rounds are compared with. FF therefore has to
    // stay first in the list.
    std::vector<std::string> first;
    for (const char* invalid : {"\xFF", "\xF4\xBE\xA9\xBE", "\xED\xA0\x80", "\xE0\x80\x80"})
    {
        // The invalid bytes are made readable first, so that they don't end up raw in the test's
        // output.
        SCOPED_TRACE(ShownAsUtf8(invalid));
        const std::string bytes = std::string("a") + invalid + "b";
        // Bookmark 1 holds no active text, so loading it removes the record of the round before;
        // otherwise two would be saved.
        ASSERT_TRUE(Control().LoadGame(1));
        // Bookmark 6: the hero says the bytes.
        TQuorvellanObject record = game.Database().CreateActiveObject(eActiveTexts, says);
        record.SetLink(Fld::TextSavedObject, says, false);
        // The hero owns the text, but the game record doesn't name it as the current one. That is
        // why it turns up among the background texts after the load.
        record.SetLink(Fld::TextOwner, *hero, false);
        record.SetValue(Fld::TextActive, true, eSendEventNever);
        // Built from a range of bytes, so that they enter the record without being converted.
        record.SetValue(Fld::TextCurrentText, TCharHolder(bytes.data(), bytes.data() + bytes.size()),
                        eSendEventNever);
        TXMLStringWriter writer;
        ASSERT_TRUE(game.Database().SaveSaveGame(writer));
        ASSERT_TRUE(TMSavegame(true, 6, 0, 0).SaveGame(writer.GetBufferNonConst()));

        game.log.Clear();
        ASSERT_TRUE(Control().LoadGame(6));
        std::vector<std::string> records;
        for (const TLogCapture::Record& r : game.log.Records())
            records.push_back(std::to_string(r.level) + " " + r.message.utf8_string());
        if (invalid[0] == '\xFF')
            first = records;
        // Compares level and wording of each message in order, so a different kind of bad text may
        // neither add a message nor change one.
        EXPECT_EQ(records, first);
        EXPECT_EQ(current(), bytes);
        ASSERT_EQ(Control().GetBackgroundTexts().size(), 1u);
        // The text exists but shows nothing, while its record still holds the bytes. This is the
        // difference between what is kept and what is displayed.
        EXPECT_TRUE(Control().GetBackgroundTexts().front()->GetStr(Fld::TextCurrentText).empty());
        game.Renderer().ClearCalls();
        Control().DisplayTexts();
        Scene().Draw();
        game.Frames(1, 10);

        // Saved again and loaded: the bytes are there as they were read.
        ASSERT_TRUE(Control().SaveGame(7));
        // Loading bookmark 1 in between clears the text from the database, so the bytes found at
        // the end can only have come from bookmark 7.
        ASSERT_TRUE(Control().LoadGame(1));
        ASSERT_TRUE(Control().LoadGame(7));
        EXPECT_EQ(current(), bytes);
    }
}

// A bookmark saved inside a cutscene by a part without the continue flag
// holds no such action, so nothing in it would ever end the cutscene: it is
// saved as the game would stand with the cutscene closed, while the running
// game goes on inside it.
TEST_F(SavegameGame, ABookmarkWithoutItsActionIsSavedWithTheCutsceneClosed)
{
    // The first part opens the cutscene, the second saves to bookmark 3 with its continue flag at
    // 0, and the pause keeps the cutscene open until the last part would close it.
    const TQuorvellanObject scripted = build.Action(
        "cutscene", {Part(CUTSCENE).Int(0), Part(LOAD_SAVE_AUTOSAVE).Int(1).AltInt(3).AltInt2(0),
                     Part(PAUSE).Int(10).AltInt(1), Part(CUTSCENE).Int(1)});
    TGAction::AddRunningAction(scripted);
    // One frame runs the parts up to the pause, so the bookmark is written and the game is still
    // inside the cutscene when it is looked at.
    game.Frame();
    ASSERT_TRUE(std::filesystem::exists(Bookmark(3)));
    TQuorvellanObject record = game.Game();
    // The save must not close the cutscene of the running game: cursor and interfaces stay hidden
    // and the action is still linked.
    EXPECT_TRUE(record.GetBool(Fld::GameHideCursor));
    EXPECT_TRUE(record.GetBool(Fld::GameHideInterfaces));
    EXPECT_FALSE(record.GetLink(Fld::GameCutsceneAction).IsEmpty());

    ASSERT_TRUE(Control().LoadGame(3));
    // Fetched again, so that the checks look at the game record as it stands after the load.
    record = game.Game();
    EXPECT_FALSE(record.GetBool(Fld::GameHideCursor));
    EXPECT_FALSE(record.GetBool(Fld::GameHideInterfaces));
    EXPECT_TRUE(record.GetLink(Fld::GameCutsceneAction).IsEmpty());
}

// A walk that a load resumes starts its sound once the loaded scene's
// sounds are set up: the scene's sound fade would stop a sound started
// before it, while the character believed it still played.
TEST_F(SavegameGame, AResumedWalkSoundsAfterTheScenesSoundsAreSetUp)
{
    // The sound is set before the walk begins, so that the first step already starts it.
    hero->SetValue(Fld::CharacterWalkingSound, wxFileName("steps.wav"), eSendEventOnChange);
    hero->SetValue(Fld::CharacterDestination, wxPoint(400, 100), eSendEventAlways);
    Walk(*hero, game.clock, 1, 500);
    ASSERT_TRUE(hero->IsWalkingSoundPlaying());
    ASSERT_TRUE(Control().SaveGame(7));
    // Throws away the calls made so far. What is taken after the load then holds only the load's
    // own.
    game.sound->TakeCalls();

    ASSERT_TRUE(Control().LoadGame(7));
    const std::vector<std::string> calls = game.sound->TakeCalls();
    size_t lastFade = 0;
    // The number of calls stands for not found, as no index reaches it; the assertion after the
    // loop tests for that.
    size_t play = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
    {
        // rfind from position 0 is a test for the beginning of the string. The last fade is kept,
        // not the first, because the sound has to come after all of them.
        if (calls[i].rfind("StartSoundFade", 0) == 0 || calls[i].rfind("FinishSoundFade", 0) == 0)
            lastFade = i;
        if (calls[i].rfind("Play(", 0) == 0 && calls[i].find("steps.wav") != std::string::npos)
            play = i;
    }
    ASSERT_LT(play, calls.size()) << "the walking sound plays again";
    // With the last fade at index 4, for example, the steps have to play at 5 or later; at 3 the
    // fade would stop them again.
    EXPECT_GT(play, lastFade);
    EXPECT_TRUE(hero->IsWalking());
    // What the character believes has to agree with the calls seen above, since a belief alone
    // would not show that the sound was stopped.
    EXPECT_TRUE(hero->IsWalkingSoundPlaying());
}

} // namespace
