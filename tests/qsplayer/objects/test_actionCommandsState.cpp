// The action-part commands on the game as a whole, run by actions on a
// started headless game: the game record, the current character's
// interfaces, the cursor, items and the saved object (one table row per
// command and case), and the savegame commands with their continue flag,
// loads from inside a pass and deletion.
#include "qsplayer/control/gameFixture.h"

#include "baselib/file_test_support.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/buttonGame.h"
#include "qsplayer/objects/objectManager.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/actionCommand.h"
#include "qstables/button.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using gamebuilder::Part;
using gamebuilder::TPart;

// Three savegame areas of a menu scene, side by side.
const std::vector<wxRect> kAreas{wxRect(100, 10, 40, 30), wxRect(150, 10, 40, 30), wxRect(200, 10, 40, 30)};

// One row of a command table: the state made before, the parts of the
// action that runs one frame, and what must hold afterwards.
struct TRow
{
    // Goes into the failure trace through SCOPED_TRACE, so a failed check in a shared lambda can
    // be told apart by its row.
    const char* name;
    // Runs on whatever the rows before it left behind. An empty function therefore means that the
    // row builds on the state of its predecessor.
    std::function<void()> before;
    // A function and not a finished list, so the parts are built only after `before` has run.
    std::function<std::vector<TPart>()> parts;
    // Runs after the single frame, so it sees the commands of one pass and nothing that would need
    // a later frame.
    std::function<void()> check;
};

// Builds one small game for the command tests: a hero and a sidekick, two interfaces of the hero,
// a spare one, three objects and a menu scene. Tests hand part lists to Run, or whole tables to
// RunRows, and read the results back from the records and from the running game. Everything is
// created in SetUp before Start, so records that a test adds later may have to be introduced to
// the running game by hand, as the cursors are.
class StateCommands : public ::testing::Test, public gametest::TGameSetup
{
protected:
    void SetUp() override
    {
        // The savegame path points into the temporary directory, so the savegame tests write there
        // and can remove its "Savegames" folder between rounds.
        TMSavegame::SetSaveGamePath(dir.Name("game.qor"));
        verbsClass = Make(eInterfaceClasses, Game(), Fld::GameInterfaceClasses, "Verbs");
        itemsClass = Make(eInterfaceClasses, Game(), Fld::GameInterfaceClasses, "Items");
        Hero(wxPoint(100, 100));
        sidekick = Character("sidekick", scene, wxPoint(300, 100));
        inventory = Interface("inventory", 2, 80, hero);
        inventory.SetLink(Fld::InterfaceInterfaceClass, itemsClass, false);
        inventory.SetValue(Fld::InterfaceItemsScrollPosition, 3, eSendEventNever);
        verbs = Interface("verbs", 1, 80, hero);
        verbs.SetLink(Fld::InterfaceInterfaceClass, verbsClass, false);
        use = Make(eButtons, verbs, Fld::InterfaceButtons, "use");
        use.SetValue(Fld::ButtonType, eButtonCommand, eSendEventNever);
        look = Make(eButtons, verbs, Fld::InterfaceButtons, "look");
        look.SetValue(Fld::ButtonType, eButtonCommand, eSendEventNever);
        // Shares the class of the inventory but is made without the hero as its owner.
        // SET_INTERFACE can bring it in as a replacement, and commands that go by class must not
        // reach it before that.
        bag = Interface("bag", 2, 80);
        bag.SetLink(Fld::InterfaceInterfaceClass, itemsClass, false);
        bag.SetValue(Fld::InterfaceItemsScrollPosition, 1, eSendEventNever);
        key = Make(eObjects, scene, Fld::SceneObjects, "key");
        map = Make(eObjects, scene, Fld::SceneObjects, "map");
        lamp = Make(eObjects, scene, Fld::SceneObjects, "lamp");
        menu = Make(eScenes, Game(), Fld::GameSceneLinks, "Menu");
        menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
        menu.SetValue(Fld::SceneSavegameAreas, kAreas, eSendEventNever);
        Start();
        // As the shell's start does: game-record writes reach the game.
        Control().RegisterEventHandler();
        // Parts without a character link act on the current character, so the checks on the hero
        // hold only if the hero is the current one here.
        ASSERT_EQ(Control().GetCurrentCharacter(), &HeroCharacter());
    }

    // Starts an action of the rows and gives it one frame.
    void Run(const std::vector<TPart>& rows, const char* name = "act")
    {
        // Kept in a member because the warnings quote the id of the action's record, which DataId
        // reads after the run.
        lastAction = build.Action(name, rows);
        TGAction::AddRunningAction(lastAction);
        game.Frame();
    }
    // Valid only after Run. Actions that a test starts directly with AddRunningAction do not
    // change it.
    int DataId() const { return lastAction.GetId().GetObjectId(); }
    void RunRows(const std::vector<TRow>& rows)
    {
        // The rows share one game and nothing is reset between them, so reordering or removing a
        // row can change what a later one starts from.
        for (const TRow& row : rows)
        {
            SCOPED_TRACE(row.name);
            row.before();
            Run(row.parts());
            row.check();
        }
    }

    static std::vector<std::string> Names(const TQuorvellanObject& record, int field)
    {
        TQList list;
        // Unsorted keeps the order of the list itself, which the tests compare: {"verbs", "bag"}
        // and {"bag", "verbs"} are different results.
        record.GetLinks(field, eTypeOrderUnsorted, list);
        std::vector<std::string> names;
        for (const TQuorvellanObject* entry : list)
            names.push_back(wxString(entry->GetName().c_str()).utf8_string());
        return names;
    }
    // Takes the handle by value because writing needs one that is not const. The copy names the
    // same record, so the change is seen through the caller's handle too.
    static void SetItems(TQuorvellanObject character, const TQList& items)
    {
        character.SetValue(Fld::CharacterItems, items, true);
    }
    TQList Items(std::initializer_list<TQuorvellanObject> records)
    {
        TQList list;
        for (const TQuorvellanObject& record : records)
            list.push_back(record);
        return list;
    }
    // The log record of `level` whose message is exactly `text`.
    bool Logged(int level, const wxString& text)
    {
        for (const TLogCapture::Record& record : game.log.Records())
        {
            // Level and full text must both match, so even a trailing space in the expected
            // message counts.
            if (record.level == level && record.message == text)
                return true;
        }
        return false;
    }

    filetest::TempDir dir{"qvstatecmd"};
    TQuorvellanObject verbsClass, itemsClass, sidekick, inventory, verbs, use, look, bag, key, map, lamp, menu;
    // Set by Run, and the source of DataId.
    TQuorvellanObject lastAction;
};

} // namespace

// The rows build on each other: the force 4 and speed 30 of the first earthquake row are what the
// two later ones must find untouched, and each hide row gives the following row something to undo.
TEST_F(StateCommands, GameRecordRows)
{
    // Hides the fixture's `game` inside this test. Here `game` is the game record, while RunRows
    // still drives frames on the fixture's member.
    TQuorvellanObject game = Game();
    const TQuorvellanObject german = build.Language("German");
    const std::vector<TRow> rows{
        {"SET_COMMAND", [&] { game.ClearLink(Fld::GameActiveCommand, false); },
         [&] { return std::vector<TPart>{Part(SET_COMMAND).Link(use)}; },
         [&] { EXPECT_EQ(game.GetLink(Fld::GameActiveCommand), use); }},
        {"SET_LANGUAGE", [] {}, [&] { return std::vector<TPart>{Part(SET_LANGUAGE).Link(german)}; },
         [&] { EXPECT_EQ(game.GetLink(Fld::GameStandardLanguage), german); }},
        {"HIDE_CURSOR 1", [] {}, [] { return std::vector<TPart>{Part(HIDE_CURSOR).Int(1)}; },
         [&] { EXPECT_TRUE(game.GetBool(Fld::GameHideCursor)); }},
        {"HIDE_CURSOR 2 shows", [] {}, [] { return std::vector<TPart>{Part(HIDE_CURSOR).Int(2)}; },
         [&] { EXPECT_FALSE(game.GetBool(Fld::GameHideCursor)); }},
        {"HIDE_INTERFACES 1", [] {}, [] { return std::vector<TPart>{Part(HIDE_INTERFACES).Int(1)}; },
         [&] { EXPECT_TRUE(game.GetBool(Fld::GameHideInterfaces)); }},
        {"HIDE_INTERFACES 0", [] {}, [] { return std::vector<TPart>{Part(HIDE_INTERFACES).Int(0)}; },
         [&] { EXPECT_FALSE(game.GetBool(Fld::GameHideInterfaces)); }},
        {"EARTHQUAKE 0 with force 4 and speed 30", [] {},
         [] { return std::vector<TPart>{Part(EARTHQUAKE).Int(0).AltInt(4).AltInt2(30)}; },
         [&] {
             // Int 0 starts the quake, AltInt gives the force and AltInt2 the speed.
             EXPECT_TRUE(game.GetBool(Fld::GameQuake));
             EXPECT_EQ(game.GetInt(Fld::GameQuakeForce), 4);
             EXPECT_EQ(game.GetInt(Fld::GameQuakeSpeed), 30);
             // Asks the running game as well as the record, since a record field alone would not
             // show that the change arrived there.
             EXPECT_TRUE(Control().IsEarthquake());
         }},
        {"EARTHQUAKE 1 stops", [] {}, [] { return std::vector<TPart>{Part(EARTHQUAKE).Int(1).AltInt(9)}; },
         [&] {
             EXPECT_FALSE(game.GetBool(Fld::GameQuake));
             // The stopping part carries a force of 9, yet 4 stays: stopping writes only the quake
             // flag and leaves the force alone.
             EXPECT_EQ(game.GetInt(Fld::GameQuakeForce), 4);
             EXPECT_FALSE(Control().IsEarthquake());
         }},
        {"EARTHQUAKE 0 and 0 does nothing", [] {},
         [] { return std::vector<TPart>{Part(EARTHQUAKE).Int(0).AltInt(0).AltInt2(50)}; },
         [&] {
             EXPECT_FALSE(game.GetBool(Fld::GameQuake));
             // A force of 0 makes the part do nothing, so the speed 50 it carries is not written
             // and the 30 of the first earthquake row is still there.
             EXPECT_EQ(game.GetInt(Fld::GameQuakeSpeed), 30);
             EXPECT_FALSE(Control().IsEarthquake());
         }},
    };
    RunRows(rows);
}

// The visibility rows run as a chain. The verbs are toggled twice and stay visible, toggled once
// and are hidden, and the value 3 must then leave them hidden. The SET_INTERFACE rows set up their
// own interface list first and do not depend on that chain.
TEST_F(StateCommands, InterfaceRows)
{
    auto visible = [](const TQuorvellanObject& record) { return record.GetBool(Fld::InterfaceVisible); };
    // Returns a function for the `before` column. The records are captured by copy because the
    // parameter is gone by the time the row runs.
    auto order = [&](std::vector<TQuorvellanObject> records) {
        return [this, records] {
            TQList list;
            for (const TQuorvellanObject& record : records)
                list.push_back(record);
            hero.SetValue(Fld::CharacterInterfaces, list, true);
        };
    };
    // An interface whose class link is empty, which is what a SET_INTERFACE part without link
    // matches.
    TQuorvellanObject plain = Interface("plain", 0, 0);
    plain.ClearLink(Fld::InterfaceInterfaceClass, false);
    const TQuorvellanObject coin = Make(eObjects, scene, Fld::SceneObjects, "coin");
    // Four items: scroll positions up to 3 stay as written.
    auto withItems = [&](std::vector<TQuorvellanObject> records, int inventoryScroll) {
        return [=] {
            // Items and interface list are written before the scroll positions, so the positions
            // are set against the four items and not against an empty list.
            SetItems(hero, Items({key, map, lamp, coin}));
            order(records)();
            TQuorvellanObject(inventory).SetValue(Fld::InterfaceItemsScrollPosition, inventoryScroll, eSendEventNever);
            // Put back to 1 for each row: the first SET_INTERFACE row leaves 3 here, and the row
            // with -1 could not prove that the old value is kept without a known start.
            TQuorvellanObject(bag).SetValue(Fld::InterfaceItemsScrollPosition, 1, eSendEventNever);
        };
    };
    const std::vector<TRow> rows{
        {"SHOW_HIDE_INTERFACE 1 hides", [] {},
         [&] { return std::vector<TPart>{Part(SHOW_HIDE_INTERFACE).Link(itemsClass).Int(1)}; },
         [&] {
             // The class picks the interface: the inventory has the linked class and is hidden,
             // the verbs have another one and stay.
             EXPECT_FALSE(visible(inventory));
             EXPECT_TRUE(visible(verbs));
         }},
        {"SHOW_HIDE_INTERFACE 0 shows", [] {},
         [&] { return std::vector<TPart>{Part(SHOW_HIDE_INTERFACE).Link(itemsClass).Int(0)}; },
         [&] { EXPECT_TRUE(visible(inventory)); }},
        {"SHOW_HIDE_INTERFACE 2 twice", [] {},
         [&] {
             // Both parts run in the same pass, so the second must already see the first one's
             // result: visible, hidden, visible again.
             return std::vector<TPart>{Part(SHOW_HIDE_INTERFACE).Link(verbsClass).Int(2),
                                       Part(SHOW_HIDE_INTERFACE).Link(verbsClass).Int(2)};
         },
         [&] { EXPECT_TRUE(visible(verbs)); }},
        {"SHOW_HIDE_INTERFACE 2 once", [] {},
         [&] { return std::vector<TPart>{Part(SHOW_HIDE_INTERFACE).Link(verbsClass).Int(2)}; },
         [&] { EXPECT_FALSE(visible(verbs)); }},
        {"SHOW_HIDE_INTERFACE 3 does nothing", [] {},
         [&] { return std::vector<TPart>{Part(SHOW_HIDE_INTERFACE).Link(verbsClass).Int(3)}; },
         [&] { EXPECT_FALSE(visible(verbs)); }},
        {"FADE_INTERFACE", [] {},
         [&] { return std::vector<TPart>{Part(FADE_INTERFACE).Link(itemsClass).Int(40).AltInt(500)}; },
         [&] {
             // AltInt is the time of the fade and Int the visibility it ends at.
             EXPECT_EQ(inventory.GetInt(Fld::InterfaceTimeToDestVisibility), 500);
             EXPECT_EQ(inventory.GetInt(Fld::InterfaceDestVisibility), 40);
             // The bag has the faded class too, but it is not among the hero's interfaces, so the
             // fade must pass it by.
             EXPECT_NE(bag.GetInt(Fld::InterfaceDestVisibility), 40);
         }},
        {"SET_INTERFACE: the new one last with the old one's scroll position", withItems({inventory, verbs}, 3),
         [&] { return std::vector<TPart>{Part(SET_INTERFACE).Link(bag)}; },
         [&] {
             // The inventory and the bag share a class, so the inventory leaves the list and the
             // bag is appended: {inventory, verbs} becomes {verbs, bag}.
             EXPECT_EQ(Names(hero, Fld::CharacterInterfaces), (std::vector<std::string>{"verbs", "bag"}));
             // The bag started at 1, so 3 can only have come from the inventory it replaced.
             EXPECT_EQ(bag.GetInt(Fld::InterfaceItemsScrollPosition), 3);
             // The game shows the new list.
             std::vector<std::string> shown;
             for (const TGInterface* interface : Control().GetActiveInterfaces())
                 shown.push_back(wxString(interface->GetName().c_str()).utf8_string());
             EXPECT_EQ(shown, (std::vector<std::string>{"verbs", "bag"}));
         }},
        {"SET_INTERFACE: a negative position is not taken over", withItems({verbs, inventory}, -1),
         [&] { return std::vector<TPart>{Part(SET_INTERFACE).Link(bag)}; },
         [&] {
             EXPECT_EQ(Names(hero, Fld::CharacterInterfaces), (std::vector<std::string>{"verbs", "bag"}));
             // The inventory stood at -1. The replacement in the list happens all the same, but
             // the bag keeps its own 1.
             EXPECT_EQ(bag.GetInt(Fld::InterfaceItemsScrollPosition), 1);
         }},
        {"SET_INTERFACE: the one there already moves last", order({verbs, inventory}),
         [&] { return std::vector<TPart>{Part(SET_INTERFACE).Link(verbs)}; },
         [&] {
             // The verbs count as the old interface of their own class: they are taken out and
             // appended again, and are not listed twice.
             EXPECT_EQ(Names(hero, Fld::CharacterInterfaces), (std::vector<std::string>{"inventory", "verbs"}));
         }},
        {"SET_INTERFACE: an empty link drops the interfaces without class", order({inventory, plain, verbs}),
         [&] { return std::vector<TPart>{Part(SET_INTERFACE)}; },
         [&] {
             // The empty link stands for the empty class, so `plain` goes and nothing is appended.
             // The two interfaces with a class keep their order.
             EXPECT_EQ(Names(hero, Fld::CharacterInterfaces), (std::vector<std::string>{"inventory", "verbs"}));
         }},
    };
    RunRows(rows);
}

TEST_F(StateCommands, MissingInterfaceClassesWarnOnlyWhenTraced)
{
    // A class that no interface of the fixture has, so looking for it must fail.
    const TQuorvellanObject other = Make(eInterfaceClasses, Game(), Fld::GameInterfaceClasses, "Maps");
    for (const bool traced : {false, true})
    {
        SCOPED_TRACE(traced);
        g_traceFlags = traced ? eTraceActions : 0;
        // Emptied in each round, so a message can only come from the parts run under this round's
        // trace flags.
        game.log.Clear();
        // Each command is run once with a class nobody has and once without a link, which makes
        // four failing lookups in one pass.
        Run({Part(SHOW_HIDE_INTERFACE).Link(other).Int(1), Part(SHOW_HIDE_INTERFACE).Int(1),
             Part(FADE_INTERFACE).Link(other).Int(0), Part(FADE_INTERFACE).Int(0)},
            "warned");
        const int heroId = hero.GetId().GetObjectId();
        // "Empty" is the name the message shows for a part without a link.
        for (const char* name : {"Maps", "Empty"})
        {
            EXPECT_EQ(Logged(eLogWarning,
                             wxString::Format("Could not find interface with class '%s' for action part "
                                              "SHOW_HIDE_INTERFACE in action 'warned' (data id: %d). Current "
                                              "character is 'hero' (id: %d).",
                                              name, DataId(), heroId)),
                      traced);
            // The blank after the full stop belongs to the message, and Logged compares the whole
            // text, so it has to stay.
            EXPECT_EQ(Logged(eLogWarning, wxString::Format("Could not find interface with class '%s' for action "
                                                           "part FADE_INTERFACE in action 'warned' (data id: %d). ",
                                                           name, DataId())),
                      traced);
        }
        // The failed parts include two that would hide an interface. With no match they must not
        // fall back to another one.
        EXPECT_TRUE(inventory.GetBool(Fld::InterfaceVisible));
        EXPECT_TRUE(verbs.GetBool(Fld::InterfaceVisible));
    }
}

// The rows show the order in which SET_CURSOR looks for its cursor: the part's link, then the
// cursor of a menu scene, then the cursor tied to the button of the active command. With none of
// these the cursor stays as it is.
TEST_F(StateCommands, SetCursorByLinkByMenuAndByCommand)
{
    TCursorControl& cursors = *Control().GetCursorControl();
    // The cursors are made after Start, so each is loaded into the cursor control here before a
    // part can choose it.
    auto cursor = [&](const char* name) {
        TQuorvellanObject record = Make(eCursors, Game(), Fld::GameCursors, name);
        cursors.LoadCursor(record);
        return record;
    };
    const TQuorvellanObject arrow = cursor("arrow");
    const TQuorvellanObject menuCursor = cursor("menu");
    const TQuorvellanObject hand = cursor("hand");
    // Ties the hand to the "use" button, which lets a part without link reach it through the
    // active command.
    cursors.LinkButtonCursor(hand.GetId().GetObjectId(), use.GetId().GetObjectId());
    menu.SetLink(Fld::SceneCursor, menuCursor, false);
    // An empty id stands for no current cursor, so a check then fails with a mismatch instead of
    // following a null pointer.
    auto current = [&] {
        return cursors.GetCurrentCursor() ? cursors.GetCurrentCursor()->cursorId : TId();
    };
    // Each row starts from the arrow, which no expected change leads to, so both a change and its
    // absence can be seen. The command is captured by copy because the lambda outlives the
    // parameter.
    auto startWith = [&](const TQuorvellanObject& command) {
        return [&, command] {
            Game().SetLink(Fld::GameActiveCommand, command, false);
            cursors.SetCursor(arrow.GetId().GetObjectId(), true);
        };
    };
    const std::vector<TRow> rows{
        {"by link", startWith(use), [&] { return std::vector<TPart>{Part(SET_CURSOR).Link(hand)}; },
         [&] { EXPECT_EQ(current(), hand.GetId()); }},
        {"by the active command", startWith(use), [] { return std::vector<TPart>{Part(SET_CURSOR)}; },
         [&] { EXPECT_EQ(current(), hand.GetId()); }},
        {"no command: unchanged", startWith(TQuorvellanObject()), [] { return std::vector<TPart>{Part(SET_CURSOR)}; },
         [&] { EXPECT_EQ(current(), arrow.GetId()); }},
        {"by the menu scene's cursor",
         [&] {
             // The active command would give the hand here, so getting the menu's cursor shows
             // that the menu comes first.
             startWith(use)();
             // The scene stays a menu after this row. A row placed behind it that expects the
             // command's cursor would get the menu's instead.
             Scene().ShowScene(menu, false);
             // A failing ASSERT leaves only this lambda; RunRows still goes on with the parts and
             // the check of the row.
             ASSERT_TRUE(Scene().IsMenu());
         },
         [] { return std::vector<TPart>{Part(SET_CURSOR)}; }, [&] { EXPECT_EQ(current(), menuCursor.GetId()); }},
    };
    RunRows(rows);
}

TEST_F(StateCommands, ButtonSpritesFollowThePartButTheActiveCommandKeepsItsActiveOne)
{
    auto* useButton = dynamic_cast<TMButton*>(Control().GetObject(use));
    auto* lookButton = dynamic_cast<TMButton*>(Control().GetObject(look));
    ASSERT_NE(useButton, nullptr);
    ASSERT_NE(lookButton, nullptr);
    // The last two rows rest on "use" being the active command of its interface from the start,
    // while "look" is free to change its sprite.
    ASSERT_EQ(verbs.GetLink(Fld::InterfaceActiveCommand), use);
    ASSERT_TRUE(useButton->ShowsActiveSprite());
    const std::vector<TRow> rows{
        {"int 1 shows the active sprite", [] {},
         [&] { return std::vector<TPart>{Part(SET_BUTTON_ACTIVE_SPRITE).Link(look).Int(1)}; },
         [&] { EXPECT_TRUE(lookButton->ShowsActiveSprite()); }},
        {"int 0 the inactive one", [] {},
         [&] { return std::vector<TPart>{Part(SET_BUTTON_ACTIVE_SPRITE).Link(look).Int(0)}; },
         [&] { EXPECT_FALSE(lookButton->ShowsActiveSprite()); }},
        {"the active command keeps its active sprite", [] {},
         [&] { return std::vector<TPart>{Part(SET_BUTTON_ACTIVE_SPRITE).Link(use).Int(0)}; },
         [&] { EXPECT_TRUE(useButton->ShowsActiveSprite()); }},
        {"a record without run-time object, and none", [] {},
         [&] {
             // One part links an interface where a button is expected, the other links nothing.
             // Neither may change a sprite, so the states left by the rows before are checked
             // again.
             return std::vector<TPart>{Part(SET_BUTTON_ACTIVE_SPRITE).Link(bag).Int(1),
                                       Part(SET_BUTTON_ACTIVE_SPRITE).Int(0)};
         },
         [&] {
             EXPECT_TRUE(useButton->ShowsActiveSprite());
             EXPECT_FALSE(lookButton->ShowsActiveSprite());
         }},
    };
    RunRows(rows);
}

// Each row sets both item lists and the used item before its parts run, except that SET_ITEM
// starts from empty ones, so these rows can be moved freely. The order of names matters in the
// checks: added items go to the end. GIVE_ALL_ITEMS without links takes the current character for
// both sides, and must not lose the items on the way.
TEST_F(StateCommands, ItemRows)
{
    TQuorvellanObject game = Game();
    auto items = [&](const TQuorvellanObject& character) { return Names(character, Fld::CharacterItems); };
    using TNames = std::vector<std::string>;
    // The lists are taken and captured by copy because the row runs after the table is built. An
    // empty `used` leaves the game without a used item.
    auto carrying = [&](TQList heroItems, TQList sidekickItems, const TQuorvellanObject& used) {
        return [=] {
            SetItems(hero, heroItems);
            SetItems(sidekick, sidekickItems);
            Control().GetObjectManager().SetItem(used, false);
        };
    };
    const std::vector<TRow> rows{
        {"SET_ITEM held", carrying({}, {}, {}), [&] { return std::vector<TPart>{Part(SET_ITEM).Link(key).Int(1)}; },
         [&] {
             EXPECT_EQ(game.GetLink(Fld::GameUsedItem), key);
             // Int 1 marks the item as picked up, Int 0 in the next row only makes it the used
             // one.
             EXPECT_TRUE(game.GetBool(Fld::GameUsedItemPicked));
         }},
        {"SET_ITEM not held", carrying({}, {}, {}),
         [&] { return std::vector<TPart>{Part(SET_ITEM).Link(map).Int(0)}; },
         [&] {
             EXPECT_EQ(game.GetLink(Fld::GameUsedItem), map);
             EXPECT_FALSE(game.GetBool(Fld::GameUsedItemPicked));
         }},
        {"REMOVE_ALL_ITEMS of the current character", carrying(Items({key, map}), Items({lamp}), key),
         [] { return std::vector<TPart>{Part(REMOVE_ALL_ITEMS)}; },
         [&] {
             EXPECT_EQ(items(hero), TNames{});
             // Only the linked character, or the current one without a link, is emptied; the other
             // keeps its lamp.
             EXPECT_EQ(items(sidekick), TNames{"lamp"});
             EXPECT_TRUE(game.GetLink(Fld::GameUsedItem).IsEmpty());
         }},
        {"REMOVE_ALL_ITEMS of another character", carrying(Items({key}), Items({lamp}), key),
         [&] { return std::vector<TPart>{Part(REMOVE_ALL_ITEMS).Link(sidekick)}; },
         [&] {
             EXPECT_EQ(items(hero), TNames{"key"});
             EXPECT_EQ(items(sidekick), TNames{});
             // The used key belongs to the hero, who keeps it, and still it is dropped as the used
             // item: emptying any character's list ends the use.
             EXPECT_TRUE(game.GetLink(Fld::GameUsedItem).IsEmpty());
         }},
        {"GIVE_ALL_ITEMS", carrying(Items({key, lamp}), Items({lamp}), {}),
         [&] { return std::vector<TPart>{Part(GIVE_ALL_ITEMS).Link(hero).AltLink(sidekick)}; },
         [&] {
             EXPECT_EQ(items(hero), TNames{});
             // Both had the lamp, so it is not added a second time: {lamp} takes key and lamp from
             // the hero and becomes {lamp, key}.
             EXPECT_EQ(items(sidekick), (TNames{"lamp", "key"}));
         }},
        {"GIVE_ALL_ITEMS from the current character to itself keeps them", carrying(Items({key, map}), {}, {}),
         [&] { return std::vector<TPart>{Part(GIVE_ALL_ITEMS)}; },
         [&] { EXPECT_EQ(items(hero), (TNames{"key", "map"})); }},
        {"ADD_REMOVE_ITEM adds to the current character", carrying(Items({map}), {}, {}),
         [&] { return std::vector<TPart>{Part(ADD_REMOVE_ITEM).Link(key).Int(0)}; },
         [&] { EXPECT_EQ(items(hero), (TNames{"map", "key"})); }},
        {"ADD_REMOVE_ITEM adds to another character once", carrying({}, Items({key}), {}),
         [&] {
             // Without an Int the part adds. The sidekick has the key already, so the first part
             // changes nothing and the second appends the map.
             return std::vector<TPart>{Part(ADD_REMOVE_ITEM).Link(key).AltLink(sidekick),
                                       Part(ADD_REMOVE_ITEM).Link(map).AltLink(sidekick)};
         },
         [&] {
             EXPECT_EQ(items(sidekick), (TNames{"key", "map"}));
             EXPECT_EQ(items(hero), TNames{});
         }},
        {"ADD_REMOVE_ITEM removes and drops the used item", carrying(Items({key, map}), {}, key),
         [&] { return std::vector<TPart>{Part(ADD_REMOVE_ITEM).Link(key).Int(1)}; },
         [&] {
             EXPECT_EQ(items(hero), TNames{"map"});
             // The removed key was also the used item, which must not go on pointing to something
             // the hero no longer carries.
             EXPECT_TRUE(game.GetLink(Fld::GameUsedItem).IsEmpty());
         }},
        {"ADD_REMOVE_ITEM without item does nothing", carrying(Items({key}), {}, key),
         [&] { return std::vector<TPart>{Part(ADD_REMOVE_ITEM).Int(1), Part(ADD_REMOVE_ITEM).Int(0)}; },
         [&] {
             EXPECT_EQ(items(hero), TNames{"key"});
             // Even the removing part leaves the used item alone when it has no link to say which
             // item is meant.
             EXPECT_EQ(game.GetLink(Fld::GameUsedItem), key);
         }},
    };
    RunRows(rows);
}

TEST_F(StateCommands, TheSavedObjectIsKeptClickedAndCleared)
{
    TQuorvellanObject game = Game();
    TGObjectManager& manager = Control().GetObjectManager();
    TManagedObject* keyObject = Scene().GetObject(key);
    TManagedObject* mapObject = Scene().GetObject(map);
    ASSERT_NE(keyObject, nullptr);
    ASSERT_NE(mapObject, nullptr);
    // Moving the mouse over the key makes it the current object, and that is what SAVE_OBJECT
    // keeps.
    manager.MouseMove(keyObject);
    Run({Part(SAVE_OBJECT)});
    EXPECT_EQ(game.GetLink(Fld::GameSavedObject), key);
    // Another object becomes current first, or the next part would have nothing to bring back.
    manager.MouseMove(mapObject);
    Run({Part(EXECUTE_SAVED_OBJECT)});
    // Executing the saved object makes it current again, in the manager and in the game record
    // alike.
    EXPECT_EQ(manager.GetCurrentManagedObject(), keyObject);
    EXPECT_EQ(game.GetLink(Fld::GameCurrentObject), key);
    Run({Part(CLEAR_SAVED_OBJECT)});
    EXPECT_TRUE(game.GetLink(Fld::GameSavedObject).IsEmpty());
    // The manager keeps its own view of the saved object beside the record's link, so both must be
    // empty.
    EXPECT_EQ(manager.GetSavedObject(), nullptr);
}

// A skipped cutscene carries these commands out as a normal pass does:
// none of them has a row of its own in skip mode.
TEST_F(StateCommands, ASkippedCutsceneCarriesTheCommandsOutAsAPassDoes)
{
    // Named `record` because this test needs the fixture's `game` for its frames.
    TQuorvellanObject record = Game();
    TQuorvellanObject after = build.Value("after", 0);
    // Map and "use" are the opposite of what the cutscene leaves behind, so each later check sees
    // a real change.
    SetItems(hero, Items({map}));
    record.SetLink(Fld::GameActiveCommand, use, false);
    // Part 0 opens the cutscene and part 1 holds it. The commands behind the pause are reached
    // only by the skip, and part 9 lies behind the end part.
    TGAction* cutscene = TGAction::AddRunningAction(build.Action(
        "cutscene", {Part(CUTSCENE).Int(0), Part(PAUSE).Int(1000), Part(SHOW_HIDE_INTERFACE).Link(itemsClass).Int(1),
                     Part(ADD_REMOVE_ITEM).Link(key), Part(ADD_REMOVE_ITEM).Link(map).Int(1),
                     Part(SET_COMMAND).Link(look), Part(EARTHQUAKE).Int(0).AltInt(4).AltInt2(30),
                     Part(LOAD_SAVE_AUTOSAVE).Int(1).AltInt(6).AltInt2(1), Part(CUTSCENE).Int(1),
                     Part(SET_VALUE).Link(after).AltInt(1)}));
    game.Frame();
    // The action waits at the pause, index 1, and the inventory is still visible: no command has
    // run yet.
    ASSERT_EQ(cutscene->GetInt(Fld::ActionActionPartIndex), 1);
    ASSERT_TRUE(inventory.GetBool(Fld::InterfaceVisible));

    // No frame follows before the checks, so the skip itself must carry out the commands.
    TGAction::SkipCutscene();
    EXPECT_FALSE(inventory.GetBool(Fld::InterfaceVisible));
    // The key is added to the map and the map is then removed: {map}, {map, key}, {key}.
    EXPECT_EQ(Names(hero, Fld::CharacterItems), std::vector<std::string>{"key"});
    EXPECT_EQ(record.GetLink(Fld::GameActiveCommand), look);
    EXPECT_TRUE(record.GetBool(Fld::GameQuake));
    EXPECT_TRUE(Control().IsEarthquake());
    EXPECT_TRUE(TMSavegame(true, 6, 0, 0).Exists());
    // The skip ends after the cutscene's end part; the rest runs next frame.
    EXPECT_EQ(after.GetInt(Fld::ValueInt), 0);
    game.Frame();
    EXPECT_EQ(after.GetInt(Fld::ValueInt), 1);
}

namespace
{
// Adds what the savegame tests share: the list of running actions, the index of the part an action
// stands at, and ways to put savegame files in place and to select one in the menu. A saved action
// is checked by loading it and comparing its part index and the values its parts set.
class StateSavegameCommands : public StateCommands
{
protected:
    static std::vector<THAction*>& Running() { return TGAction::GetRunningActions(); }
    static int PartIndex(const TGAction* action) { return action->GetInt(Fld::ActionActionPartIndex); }
    static int ValueOf(const TQuorvellanObject& value) { return value.GetInt(Fld::ValueInt); }
    // The first argument true means a numbered bookmark, false a savegame of the menu.
    static bool BookmarkExists(int number) { return TMSavegame(true, number, 0, 0).Exists(); }
    // A file that stands for a savegame (only its existence counts).
    static void File(bool bookmark, int number)
    {
        // The name comes from TMSavegame itself, so the file lies where Exists and the commands
        // look for it.
        const wxFileName name = TMSavegame(bookmark, number, 0, 0).GetFileName();
        // The folder may not be there yet, and opening the stream would not create it.
        std::filesystem::create_directories(name.GetPath().utf8_string());
        std::ofstream(name.GetFullPath().utf8_string()) << "x";
    }
    // The savegame menu, freshly listed, with area 0 selected.
    void OpenMenuAndSelectFirstArea()
    {
        // The savegames are listed when the scene is shown, so files a test needs in the list must
        // be written before this call.
        Scene().ShowScene(menu, false);
        ASSERT_TRUE(Scene().IsMenu());
        // Five pixels inside the first area, at (105, 15), so the point lies in no other area.
        Scene().SelectSavegame(wxPoint(kAreas[0].x + 5, kAreas[0].y + 5));
    }
};
} // namespace

TEST_F(StateSavegameCommands, AnAutosaveWithContinueResumesAfterItsPartAndOneWithoutHoldsNoAction)
{
    for (const bool goOn : {true, false})
    {
        SCOPED_TRACE(goOn ? "with continue" : "without continue");
        // Each round has its own bookmark, so the second cannot load what the first one saved.
        const int bookmark = goOn ? 3 : 4;
        TQuorvellanObject before = build.Value("before", 0);
        TQuorvellanObject after = build.Value("after", 0);
        TQuorvellanObject last = build.Value("last", 0);
        TQuorvellanObject loaderRan = build.Value("loader ran", 0);
        // The indexes matter below: 0 sets `before`, 1 saves, 2 sets `after`, 3 pauses, 4 sets
        // `last`.
        Run({Part(SET_VALUE).Link(before).AltInt(1), Part(LOAD_SAVE_AUTOSAVE).Int(1).AltInt(bookmark).AltInt2(goOn),
             Part(SET_VALUE).Link(after).Int(1).AltInt(1), Part(PAUSE).Int(100), Part(SET_VALUE).Link(last).AltInt(1)},
            "autosave");
        EXPECT_TRUE(BookmarkExists(bookmark));
        // The running game goes on with the action either way.
        EXPECT_EQ(ValueOf(after), 1);
        ASSERT_EQ(Running().size(), 1u);
        EXPECT_EQ(PartIndex(Running()[0]), 3);
        // A step of 150 outlasts the pause of 100, so the last part runs.
        game.Frames(1, 150);
        EXPECT_EQ(ValueOf(last), 1);
        EXPECT_TRUE(Running().empty());

        // The load brings back the values at the time of the save: `before` was set by then,
        // `after` and `last` were not. The loader's own second part must not run, because its
        // action belongs to the replaced game.
        Run({Part(LOAD_SAVE_AUTOSAVE).Int(0).AltInt(bookmark), Part(SET_VALUE).Link(loaderRan).AltInt(1)}, "loader");
        EXPECT_EQ(ValueOf(before), 1);
        EXPECT_EQ(ValueOf(after), 0);
        EXPECT_EQ(ValueOf(last), 0);
        EXPECT_EQ(ValueOf(loaderRan), 0);
        if (!goOn)
        {
            EXPECT_TRUE(Running().empty());
            continue;
        }
        ASSERT_EQ(Running().size(), 1u);
        EXPECT_EQ(Running()[0]->GetName().c_str(), "autosave");
        // Index 2 is the part behind the saving one, so the resumed action does not save again.
        EXPECT_EQ(PartIndex(Running()[0]), 2);
        game.Frame();
        EXPECT_EQ(ValueOf(after), 1);
        // The resumed action meets its pause again and has to wait it out before `last` is set.
        EXPECT_EQ(ValueOf(last), 0);
        game.Frames(1, 150);
        EXPECT_EQ(ValueOf(last), 1);
        EXPECT_TRUE(Running().empty());
    }
}

TEST_F(StateSavegameCommands, AMenuSaveWithoutContinueEndsAfterThePassAndOneWithContinueGoesOnAfterAPause)
{
    for (const bool goOn : {true, false})
    {
        SCOPED_TRACE(goOn ? "with continue" : "without continue");
        // The second round must find an empty list again, so that its save becomes number 0 in the
        // first area as well.
        std::filesystem::remove_all(dir.Path("Savegames"));
        OpenMenuAndSelectFirstArea();
        TQuorvellanObject same = build.Value("same pass", 0);
        TQuorvellanObject later = build.Value("after the pause", 0);
        Run({Part(LOAD_SAVE_GAME).Int(1).AltInt(goOn), Part(SET_VALUE).Link(same).Int(1).AltInt(1),
             Part(PAUSE).Int(100), Part(SET_VALUE).Link(later).AltInt(1)},
            "menu save");
        EXPECT_TRUE(TMSavegame(false, 0, 0, 0).Exists());
        // The parts after the saving part ran in its pass.
        EXPECT_EQ(ValueOf(same), 1);
        // Without the continue flag the action ends with the pass that saved, so it never gets
        // beyond its pause.
        EXPECT_EQ(Running().size(), goOn ? 1u : 0u);
        game.Frames(1, 150);
        EXPECT_EQ(ValueOf(later), goOn ? 1 : 0);

        // Loads through the area still selected, which now holds the game just saved.
        Run({Part(LOAD_SAVE_GAME).Int(0)}, "menu load");
        EXPECT_FALSE(Scene().IsMenu());
        // The parts behind the save ran in the same pass, yet the savegame has the value from
        // before them.
        EXPECT_EQ(ValueOf(same), 0);
        EXPECT_EQ(ValueOf(later), 0);
        if (!goOn)
        {
            EXPECT_TRUE(Running().empty());
            continue;
        }
        ASSERT_EQ(Running().size(), 1u);
        // Saving was part 0, so the loaded action goes on at part 1.
        EXPECT_EQ(PartIndex(Running()[0]), 1);
        game.Frame();
        EXPECT_EQ(ValueOf(same), 1);
        game.Frames(1, 150);
        EXPECT_EQ(ValueOf(later), 1);
    }
}

TEST_F(StateSavegameCommands, ALoadFromAPartEndsTheWalkAndFreesTheReplacedActionsAfterIt)
{
    TQuorvellanObject resumed = build.Value("resumed", 0);
    // Makes the bookmark for the load below; the action in it stands at part 1, the pause.
    Run({Part(LOAD_SAVE_AUTOSAVE).Int(1).AltInt(7).AltInt2(1), Part(PAUSE).Int(100),
         Part(SET_VALUE).Link(resumed).AltInt(1)},
        "saved");
    // Lets the action finish, so `resumed` is 1 now and its return to 0 later proves the load.
    game.Frames(1, 150);
    ASSERT_EQ(ValueOf(resumed), 1);

    TQuorvellanObject first = build.Value("first", 0);
    TQuorvellanObject loaderRan = build.Value("loader ran", 0);
    TQuorvellanObject afterRan = build.Value("after ran", 0);
    // The order of these three is the test: "first" has had its turn when "loader" replaces the
    // game, and "after" is still due in the same walk.
    TGAction::AddRunningAction(build.Action("first", {Part(SET_VALUE).Link(first).AltInt(1), Part(PAUSE).Int(1000)}));
    TGAction::AddRunningAction(build.Action(
        "loader", {Part(LOAD_SAVE_AUTOSAVE).Int(0).AltInt(7), Part(SET_VALUE).Link(loaderRan).AltInt(1)}));
    TGAction::AddRunningAction(build.Action("after", {Part(SET_VALUE).Link(afterRan).AltInt(1)}));
    const uint64_t loads = TGAction::GetLoadCount();
    game.Frame();
    // Exactly one load, so the walk has not run the loading part twice.
    EXPECT_EQ(TGAction::GetLoadCount(), loads + 1);
    EXPECT_EQ(ValueOf(resumed), 0);
    EXPECT_EQ(ValueOf(loaderRan), 0);
    // After the load the walk must stop and not go on to "after", whose action was replaced
    // together with the loader.
    EXPECT_EQ(ValueOf(afterRan), 0);
    // Only the loaded action is left; the three of the game before are gone.
    ASSERT_EQ(Running().size(), 1u);
    EXPECT_EQ(Running()[0]->GetName().c_str(), "saved");
    EXPECT_EQ(PartIndex(Running()[0]), 1);
    // The first frame brings the action to its pause, the second outlasts it.
    game.Frame();
    game.Frames(1, 150);
    EXPECT_EQ(ValueOf(resumed), 1);
    EXPECT_TRUE(Running().empty());
}

TEST_F(StateSavegameCommands, BookmarksOutsideTheRangeAndMissingFilesChangeNoGame)
{
    struct TCase
    {
        const char* name;
        // The Int of the part: 1 saves, 0 loads.
        int command;
        int number;
        // A refused save lets the parts behind it run, while a load that fails still ends its
        // action.
        bool partsAfterRun;
        // Only a missing file within the range is reported; a number outside it is passed over
        // silently.
        bool warns;
    };
    const TCase cases[] = {
        {"save into 100", 1, 100, true, false},
        {"save into -1", 1, -1, true, false},
        {"load 100", 0, 100, false, false},
        {"load a missing 8", 0, 8, false, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.log.Clear();
        TQuorvellanObject ran = build.Value("ran", 0);
        const uint64_t loads = TGAction::GetLoadCount();
        // The continue flag is set in each case, so an action left running would show that
        // something was saved or loaded after all.
        Run({Part(LOAD_SAVE_AUTOSAVE).Int(c.command).AltInt(c.number).AltInt2(1), Part(SET_VALUE).Link(ran).AltInt(1)});
        EXPECT_EQ(ValueOf(ran), c.partsAfterRun ? 1 : 0);
        EXPECT_EQ(TGAction::GetLoadCount(), loads);
        EXPECT_TRUE(Running().empty());
        EXPECT_FALSE(TMSavegame::SavegameExists());
        EXPECT_FALSE(BookmarkExists(100));
        EXPECT_EQ(game.log.Has(eLogWarning, "could not load bookmark 8"), c.warns);
    }
}

// The file of bookmark 100 made in the second row stays until the end, and the last row also uses
// the savegame and the selection of the row before it, so the order must be kept.
TEST_F(StateSavegameCommands, DeleteSavegameRows)
{
    const std::vector<TRow> rows{
        {"bookmark 5", [] { File(true, 5); },
         [] { return std::vector<TPart>{Part(DELETE_SAVEGAME).Int(1).AltInt(5)}; },
         [] { EXPECT_FALSE(BookmarkExists(5)); }},
        {"bookmark 100 is no bookmark of a part", [] { File(true, 100); },
         [] { return std::vector<TPart>{Part(DELETE_SAVEGAME).Int(1).AltInt(100)}; },
         [] { EXPECT_TRUE(BookmarkExists(100)); }},
        {"-1 with a menu selection deletes nothing",
         [&] {
             // Written before the menu opens, or the list would not have it and there would be
             // nothing to select.
             File(false, 0);
             OpenMenuAndSelectFirstArea();
             // Without a selection the row would prove nothing: -1 must not be taken as a request
             // to delete the selected savegame.
             ASSERT_NE(Scene().GetSelectedSavegame(false), nullptr);
         },
         [] { return std::vector<TPart>{Part(DELETE_SAVEGAME).Int(1).AltInt(-1)}; },
         [] { EXPECT_TRUE(TMSavegame(false, 0, 0, 0).Exists()); }},
        {"int 0 deletes the menu selection", [] {}, [] { return std::vector<TPart>{Part(DELETE_SAVEGAME).Int(0)}; },
         [&] {
             EXPECT_FALSE(TMSavegame(false, 0, 0, 0).Exists());
             // Int 0 goes by the menu selection alone and leaves bookmarks in place.
             EXPECT_TRUE(BookmarkExists(100));
         }},
    };
    RunRows(rows);
}

TEST_F(StateSavegameCommands, LoadsAndSavesAreRefusedWhileTheSceneFades)
{
    g_traceFlags = eTraceActions;
    // The bookmark exists, so the load is held back by the fade and not by a missing file.
    File(true, 2);
    OpenMenuAndSelectFirstArea();
    TQuorvellanObject ran = build.Value("ran", 0);
    const uint64_t loads = TGAction::GetLoadCount();
    Scene().SetFadingToNewScene(true);
    // Three parts meet the fade, a save and a load of a bookmark and a save from the menu; the
    // fourth shows that the pass goes on.
    Run({Part(LOAD_SAVE_AUTOSAVE).Int(1).AltInt(3).AltInt2(1), Part(LOAD_SAVE_AUTOSAVE).Int(0).AltInt(2),
         Part(LOAD_SAVE_GAME).Int(1).AltInt(1), Part(SET_VALUE).Link(ran).AltInt(1)},
        "faded");
    Scene().SetFadingToNewScene(false);
    // A load refused by the fade does not end its action, unlike one that fails for its number or
    // file.
    EXPECT_EQ(ValueOf(ran), 1);
    EXPECT_EQ(TGAction::GetLoadCount(), loads);
    EXPECT_FALSE(BookmarkExists(3));
    EXPECT_FALSE(TMSavegame(false, 0, 0, 0).Exists());
    const char* refused = "'%s' action part of action 'faded' (data id: %d) was not executed because scene is "
                          "currently faded.";
    // The autosave command serves both saving and loading under one name, so its two refused parts
    // give two equal messages.
    EXPECT_EQ(game.log.Count(eLogWarning, wxString::Format(refused, "Load/Save autosave", DataId())), 2);
    EXPECT_EQ(game.log.Count(eLogWarning, wxString::Format(refused, "Load/Save game", DataId())), 1);
}

TEST_F(StateSavegameCommands, ScrollSavegamesPagesTheMenuByItsStep)
{
    // Seven savegames, 0 to 6, fill two pages of three and leave one for a third page.
    for (int number = 0; number < 7; ++number)
        File(false, number);
    menu.SetValue(Fld::SceneSavegameScrollStep, 3, eSendEventNever);
    OpenMenuAndSelectFirstArea();
    // The menu opens on its last page: the pages start at 0, 3 and 6, and 6 holds only the newest
    // number.
    ASSERT_EQ(Scene().GetFirstSavegameShown(), 6);
    Run({Part(SCROLL_SAVEGAMES).Int(1)});
    EXPECT_EQ(Scene().GetFirstSavegameShown(), 3);
    // The first part goes from 3 to 0, and the second must stop there and not go below the first
    // savegame.
    Run({Part(SCROLL_SAVEGAMES).Int(1), Part(SCROLL_SAVEGAMES).Int(1)});
    EXPECT_EQ(Scene().GetFirstSavegameShown(), 0);
    // Int 0 goes the other way, one step from 0 to 3.
    Run({Part(SCROLL_SAVEGAMES).Int(0)});
    EXPECT_EQ(Scene().GetFirstSavegameShown(), 3);
}
