// The interfaces: the buttons they build, the active command, the window of
// items, the opacity, drawing and the hit tests.
#include "interfaceTestSupport.h"

#include "qsplayer/control/gameFixture.h"
#include "qstables/interface.h"
#include "support/changeCounter.h"

#include <climits>

namespace
{
using interfacetest::TInterfaceWorld;

// --- construction ---

TEST(InterfaceButtons, EachTypeBuildsItsKindOfButton)
{
    // The outcomes the test tells apart; eNone stands for a type that builds no button at all.
    enum TKind
    {
        eNone,
        ePlaceHolder,
        eScrollUp,
        eScrollDown,
        eCommand,
        eActionArea
    };
    // Types 3 and 6 both have to give a command. The values without a kind (5, 7 and -1) have to
    // be passed over, not built as some default.
    const struct
    {
        int type;
        TKind kind;
    } cases[] = {{0, ePlaceHolder}, {1, eScrollUp}, {2, eScrollDown}, {3, eCommand}, {4, eActionArea},
                 {5, eNone},        {6, eCommand},  {7, eNone},       {-1, eNone}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        TInterfaceWorld w;
        const TQuorvellanObject button = w.Button(c.type, "button", wxRect(0, 0, 20, 20));
        // A button linked and then removed leaves no link behind.
        TQuorvellanObject removed = w.Button(3, "removed", wxRect(0, 0, 20, 20));
        // The removed button has type 3, so a link left behind would show up as one button too
        // many in the count below.
        w.game.Database().RemoveObject(removed);
        THInterface& panel = w.Build();
        THButton* built = w.ButtonOf(button);
        EXPECT_EQ(panel.GetButtons().size(), c.kind == eNone ? 0u : 1u);
        EXPECT_EQ(built != nullptr, c.kind != eNone);
        // A dynamic_cast of a null pointer gives null, so these three checks also hold for the
        // types that build nothing.
        EXPECT_EQ(dynamic_cast<TGPlaceHolder*>(built) != nullptr, c.kind == ePlaceHolder);
        EXPECT_EQ(dynamic_cast<TGCommand*>(built) != nullptr, c.kind == eCommand);
        EXPECT_EQ(dynamic_cast<TGActionArea*>(built) != nullptr, c.kind == eActionArea);
        EXPECT_EQ(panel.GetScrollUpButton() != nullptr, c.kind == eScrollUp);
        EXPECT_EQ(panel.GetScrollDownButton() != nullptr, c.kind == eScrollDown);
        if (c.kind == eScrollUp || c.kind == eScrollDown)
        {
            // Both scroll kinds share one class and differ in their direction, so the flag is what
            // tells up from down.
            EXPECT_EQ(static_cast<TGScrollButton*>(built)->IsBackwards(), c.kind == eScrollUp);
        }
        if (built)
        {
            EXPECT_EQ(built->GetOwnerInterface(), &panel);
        }
    }
}

TEST(InterfaceButtons, TheLastScrollButtonOfAKindIsTestedAndEachIsFreedOnce)
{
    TInterfaceWorld w;
    w.Inventory(5, 1);
    const TQuorvellanObject second = w.Button(2, "second down", wxRect(150, 10, 40, 40));
    THInterface& panel = w.Build(5);
    THButton* first = w.ButtonOf(w.down);
    ASSERT_NE(first, nullptr);
    // Both down buttons are in the list of buttons, but the panel keeps one pointer per direction,
    // and the button built later takes it.
    EXPECT_EQ(panel.GetScrollDownButton(), w.ButtonOf(second));
    // Three place holders, scroll-up and scroll-down from the inventory, and the second
    // scroll-down.
    EXPECT_EQ(panel.GetButtons().size(), 6u);
    // Only the last one follows the window: at the end of the items it goes
    // off, the first is switched by its condition alone.
    w.record.SetValue(Fld::InterfaceItemsScrollPosition, 4, eSendEventOnChange);
    EXPECT_FALSE(panel.GetScrollDownButton()->IsActive());
    EXPECT_TRUE(first->IsActive());
    // Both go with the interface (ASan reports a leak or a second free); a
    // write to their records afterwards reaches no freed handler.
    w.Destroy();
    // The records outlive the interface. eSendEventAlways sends the event whatever the old value
    // was, so a handler still registered would certainly be called.
    TQuorvellanObject(w.down).SetValue(Fld::ButtonConditionNegate, true, eSendEventAlways);
    TQuorvellanObject(second).SetValue(Fld::ButtonConditionNegate, true, eSendEventAlways);
}

TEST(InterfaceCommand, StartsWithTheStandardCommandElseTheFirstCommandByOrder)
{
    const struct
    {
        // Whether the interface record names "Look" as its standard command. That link wins over
        // the order of the buttons, even when "Look" is an action area.
        bool standard;
        // Whether the three buttons are commands (types 3 and 6) or action areas (type 4), which
        // cannot be picked as the first command.
        bool commands;
        // The name of the command linked after Build. With neither a standard command nor a
        // command button there is nothing to choose, so the link to "Walk" set beforehand stays.
        const char* active;
    } cases[] = {{true, true, "Look"}, {false, true, "Use"}, {true, false, "Look"}, {false, false, "Walk"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.active);
        TInterfaceWorld w;
        w.Button(0, "holder", wxRect(0, 0, 20, 20));
        // The variable use holds the button named "Walk"; the button named "Use" is in first.
        TQuorvellanObject use = w.Button(c.commands ? 3 : 4, "Walk", wxRect(30, 0, 20, 20));
        TQuorvellanObject look = w.Button(c.commands ? 6 : 4, "Look", wxRect(60, 0, 20, 20));
        // "Use" goes first by order although it was made last.
        TQuorvellanObject first = w.Button(c.commands ? 6 : 4, "Use", wxRect(90, 0, 20, 20));
        first.SetOrder(-5);
        if (c.standard)
            w.record.SetLink(Fld::InterfaceStandardCommand, look, false);
        // Starts on "Walk", which differs from the expected name in the first three cases, so a
        // Build that left the link alone would be noticed there.
        w.record.SetLink(Fld::InterfaceActiveCommand, use, false);
        // Attached before Build so that it would see an event sent by the first choice of a
        // command; the choice has to be written silently.
        TChangeCounter events(w.record);
        THInterface& panel = w.Build();
        const TQuorvellanObject active = w.record.GetLink(Fld::InterfaceActiveCommand);
        EXPECT_EQ(active.IsEmpty() ? std::string() : active.GetName().c_str().utf8_string(), c.active);
        EXPECT_EQ(events.Count(Fld::InterfaceActiveCommand), 0);
        // With action areas alone there is no command button whose sprite could follow the active
        // command, so these checks are left to the other cases.
        if (c.commands)
        {
            EXPECT_EQ(panel.GetActiveCommand(), active);
            // The active command shows its active sprite, the others not.
            for (const TQuorvellanObject& command : {use, look, first})
                EXPECT_EQ(w.ButtonOf(command)->ShowsActiveSprite(), command == panel.GetActiveCommand());
        }
    }
}

TEST(InterfaceCommand, LoadRestoresTheSavedCommand)
{
    TInterfaceWorld w;
    const TQuorvellanObject walk = w.Button(3, "Walk", wxRect(0, 0, 20, 20));
    const TQuorvellanObject look = w.Button(3, "Look", wxRect(30, 0, 20, 20));
    THInterface& panel = w.Build();
    // No standard command is set, so the first command is active. The test needs this start,
    // because Load must then really switch to another command.
    ASSERT_EQ(panel.GetActiveCommand(), walk);
    // A savegame's state: the field changed without an event.
    w.record.SetLink(Fld::InterfaceActiveCommand, look, false);
    // The silent write changed the record but not the panel. Load has to read the link again and
    // switch both sprites, the new command's on and the old one's off.
    panel.Load();
    EXPECT_EQ(panel.GetActiveCommand(), look);
    EXPECT_TRUE(w.ButtonOf(look)->ShowsActiveSprite());
    EXPECT_FALSE(w.ButtonOf(walk)->ShowsActiveSprite());
}

// --- the window of items ---

TEST(InterfaceItems, TheWindowFollowsTheScrollPosition)
{
    // What is done to the interface in a row. The actions differ in when the start position
    // reaches the record and in whether the interface is told.
    enum TStep
    {
        eBuild,       // the interface built on the items
        eWrite,       // the position written (notified)
        eUpdate,      // the items given again
        eClickDown,   // a left click on scroll-down
        eClickUp      // a left click on scroll-up
    };
    const struct
    {
        const char* name;
        int items;
        // The number of items by which a click on a scroll button moves the window, and by which a
        // position beyond the items goes back: from 6 with four items and step 3 it goes to 3.
        // With step 0 no step leads back, so 6 stays and nothing is shown.
        int step;
        bool middleOff; // the middle place holder's condition is false
        // The position before correction: eUpdate puts it in the record before Build, eWrite
        // writes it with an event, and the clicks start from it.
        int start;
        TStep action;
        // The position after correction. Clicking down from INT_MAX - 1 with step 3 must not
        // overflow: held at INT_MAX and taken back in threes, the position ends at 4. Clicking up
        // from 1 would give -2 and ends at 0.
        int position;
        // Indices of the items on show. A switched-off place holder takes none, so position 1 with
        // the middle one off gives "1 2" instead of "1 2 3".
        const char* shown;
        bool up;
        // Scroll-down is on while items follow the window: from position 2 three holders reach the
        // last of five items, so it is off.
        bool down;
    } cases[] = {
        {"first window", 5, 1, false, 0, eBuild, 0, "0 1 2", false, true},
        {"last window", 5, 1, false, 2, eWrite, 2, "2 3 4", true, false},
        {"middle holder off", 5, 1, true, 1, eWrite, 1, "1 2", true, true},
        {"beyond the items", 5, 1, false, 9, eWrite, 4, "4", true, false},
        {"negative", 5, 1, false, -3, eWrite, 0, "0 1 2", false, true},
        {"no items", 0, 1, false, 3, eWrite, 0, "", false, false},
        {"back by whole steps", 4, 3, false, 6, eUpdate, 3, "3", true, false},
        {"step 0 stays", 4, 0, false, 6, eUpdate, 6, "", true, false},
        {"saved end of the range", 5, 1, false, INT_MAX, eUpdate, 4, "4", true, false},
        {"no items when given again", 0, 1, false, 2, eUpdate, 0, "", false, false},
        {"scroll down by the step", 5, 3, false, 0, eClickDown, 3, "3 4", true, false},
        {"scroll down at the end of the range", 5, 3, false, INT_MAX - 1, eClickDown, 4, "4", true, false},
        {"scroll up below 0", 5, 3, false, 1, eClickUp, 0, "0 1 2", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TInterfaceWorld w;
        w.Inventory(c.items, c.step);
        if (c.middleOff)
            w.holders[1].SetLink(Fld::ButtonCondition, w.Variable("never", false), false);
        // Puts the position there as a savegame would, before the interface exists and without an
        // event, so the interface has to correct it without being notified.
        if (c.action == eUpdate)
            w.record.SetValue(Fld::InterfaceItemsScrollPosition, c.start, eSendEventNever);
        THInterface& panel = w.Build(c.items);
        // Attached after Build, so it counts only the events of the row's own action.
        TChangeCounter events(w.record);
        TGEventInfo click;
        click.event = eMouseEventLeftClick;
        switch (c.action)
        {
        case eBuild: break;
        case eWrite: w.record.SetValue(Fld::InterfaceItemsScrollPosition, c.start, eSendEventOnChange); break;
        // Hands over the same number of items again, so a changed position comes from the
        // correction and not from a different list.
        case eUpdate: panel.UpdateItems(w.ItemList(c.items)); break;
        case eClickDown:
        case eClickUp:
            // The silent write tells the interface nothing, so TestActiveObjects has to work out
            // the state of the buttons for this position before the click.
            w.record.SetValue(Fld::InterfaceItemsScrollPosition, c.start, eSendEventNever);
            panel.TestActiveObjects();
            w.ButtonOf(c.action == eClickDown ? w.down : w.up)->ExecuteEvent(click);
            break;
        }
        EXPECT_EQ(w.record.GetInt(Fld::InterfaceItemsScrollPosition), c.position);
        // Clamping writes back silently: one event at most, the write's own.
        EXPECT_LE(events.Count(Fld::InterfaceItemsScrollPosition), 1);
        // Counts the place holders whose condition holds, whether or not they have an item to
        // show: it is 3 even in the rows without items.
        EXPECT_EQ(panel.GetActivePlaceHolders(), c.middleOff ? 2 : 3);
        EXPECT_EQ(w.ShownItems(), c.shown);
        EXPECT_EQ(panel.GetScrollUpButton()->IsActive(), c.up);
        EXPECT_EQ(panel.GetScrollDownButton()->IsActive(), c.down);
    }
}

TEST(InterfaceItems, PlaceHoldersShowTheItemsOfTheWindowInButtonOrder)
{
    TInterfaceWorld w;
    w.Inventory(5, 1);
    // Switches the middle holder off before Build, so the items have to close up over the gap
    // instead of being lost in it.
    w.holders[1].SetLink(Fld::ButtonCondition, w.Variable("never", false), false);
    w.record.SetValue(Fld::InterfaceItemsScrollPosition, 2, eSendEventNever);
    THInterface& panel = w.Build(5);
    // Inside the interface the holders start at x 0, 50 and 100 and scroll-down at 250. With the
    // origin added, the points at x 120, 170, 220 and 370 lie in them in that order.
    panel.SetOrigin(100, 400);
    const auto& items = panel.GetItems();
    // The first holder shows item 2, the switched-off middle one nothing,
    // the third item 3; clicks there reach the items, the place holders show
    // whom they hold.
    EXPECT_EQ(panel.GetObject(wxPoint(120, 420)), items[2].get());
    // Over the switched-off holder nothing is hit, not even the holder itself.
    EXPECT_EQ(panel.GetObject(wxPoint(170, 420)), nullptr);
    EXPECT_EQ(panel.GetObject(wxPoint(220, 420)), items[3].get());
    EXPECT_EQ(panel.GetPlaceHolder(items[3].get()), w.ButtonOf(w.holders[2]));
    EXPECT_EQ(panel.GetPlaceHolder(items[2].get()), w.ButtonOf(w.holders[0]));
    // Item 4 lies behind the window of items 2 and 3, so no place holder has it.
    EXPECT_EQ(panel.GetPlaceHolder(items[4].get()), nullptr);
    EXPECT_EQ(panel.GetObject(wxPoint(370, 420)), w.ButtonOf(w.down));
    // The lookup by record does not depend on the window: item 4 is found although no point of the
    // interface leads to it.
    EXPECT_EQ(panel.GetObject(w.items[4]), items[4].get());
    EXPECT_EQ(panel.GetObject(w.down), w.ButtonOf(w.down));

    // A negative position from a savegame: holder k shows item p + k only
    // when it exists.
    w.record.SetValue(Fld::InterfaceItemsScrollPosition, -1, eSendEventNever);
    // k counts the active holders only. With p = -1 the first holder would need item -1, so the
    // holder itself is hit; the third one has k = 1 and shows item 0.
    EXPECT_EQ(panel.GetObject(wxPoint(120, 420)), w.ButtonOf(w.holders[0]));
    EXPECT_EQ(panel.GetObject(wxPoint(220, 420)), items[0].get());
    EXPECT_EQ(panel.GetPlaceHolder(items[0].get()), w.ButtonOf(w.holders[2]));
}

TEST(InterfaceItems, ARemovedItemIsForgottenByTheObjectManager)
{
    TInterfaceWorld w;
    w.Inventory(3, 1);
    THInterface& panel = w.Build(3);
    panel.SetOrigin(0, 0);
    TGObjectManager& objects = w.Control().GetObjectManager();
    // The point lies in the second place holder, which shows item 1, so the item that is about to
    // be removed becomes the current object.
    objects.MouseMove(panel.GetObject(wxPoint(60, 20)));
    ASSERT_EQ(objects.GetCurrentObject(), w.items[1]);
    // Gives the object manager a second reference to the same item, since both the current and the
    // saved one have to be dropped with it.
    objects.SaveCurrentObject();
    ASSERT_NE(objects.GetSavedObject(), nullptr);
    // Keeps the address of item 0's object, to tell below whether it was reused or built anew.
    TGItem* kept = panel.GetItems()[0].get();

    // The hero lost item 1: the first item object stays, item 1's goes.
    TQList left;
    left.push_back(w.items[0]);
    left.push_back(w.items[2]);
    panel.UpdateItems(left);
    // An item that stays in the list keeps its object, so a pointer to it is still good after
    // UpdateItems.
    EXPECT_EQ(panel.GetItems()[0].get(), kept);
    EXPECT_EQ(objects.GetCurrentManagedObject(), nullptr);
    EXPECT_EQ(objects.GetSavedObject(), nullptr);
    // The link in the game record has to be emptied along with the manager's pointers, since the
    // record also names the current object.
    EXPECT_TRUE(w.Game().GetLink(Fld::GameCurrentObject).IsEmpty());
    // The next action text reads nothing freed (ASan).
    EXPECT_EQ(objects.GetActionText(), wxString());
    // The saved object is gone by now, so this call has to cope with having nothing to execute.
    objects.ExecuteSavedObject();
}

TEST(InterfaceItems, TheCurrentCharactersNewItemsAreShown)
{
    TInterfaceWorld w;
    w.Inventory(3, 1);
    TQList interfaces;
    interfaces.push_back(w.record);
    w.character->SetValue(Fld::CharacterInterfaces, interfaces, false);
    // Built without items, so what is shown later can only have come through the character's
    // fields.
    THInterface& panel = w.Build();
    w.character->SetInterfaces();
    // Nothing calls UpdateItems here: the new list has to reach the panel because the character's
    // interfaces include it.
    w.character->SetValue(Fld::CharacterItems, w.ItemList(2), true);
    ASSERT_EQ(panel.GetItems().size(), 2u);
    EXPECT_EQ(w.ShownItems(), "0 1");
    // A second, longer list has to replace the first one, not just fill an empty panel.
    w.character->SetValue(Fld::CharacterItems, w.ItemList(3), true);
    EXPECT_EQ(w.ShownItems(), "0 1 2");
}

TEST(InterfaceItems, TheGameStartsWithTheHerosItemsShown)
{
    // Starts a whole game instead of building the interface by hand, so the items have to arrive
    // during the start itself.
    gametest::TGameSetup g;
    g.Hero(wxPoint(10, 20));
    TQuorvellanObject inventory = g.Interface("inventory", 1, 0, g.hero);
    // Two place holders for three items, so the third item exists without being on show.
    for (const char* name : {"first holder", "second holder"})
        g.Make(eButtons, inventory, Fld::InterfaceButtons, name).SetValue(Fld::ButtonType, 0, eSendEventNever);
    TQList items;
    for (const char* name : {"key", "map", "coin"})
    {
        TQuorvellanObject item = g.Make(eObjects, g.scene, Fld::SceneObjects, name);
        item.SetValue(Fld::ObjectIsItem, true, eSendEventNever);
        items.push_back(item);
    }
    // Set before Start, so there is no later change of the items that could bring them to the
    // interface.
    g.hero.SetValue(Fld::CharacterItems, items, false);
    g.Start();
    const TGInterface* shown = g.Control().GetInterface(inventory);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetItems().size(), 3u);
    EXPECT_TRUE(*shown->GetItems()[2] == *items.at(2));
    EXPECT_TRUE(shown->GetItems()[1]->IsActive());
    // All three items have objects, but only those in the window are active: items 0 and 1 fill
    // the two holders, and item 2 waits outside.
    EXPECT_FALSE(shown->GetItems()[2]->IsActive());
}

// --- opacity ---

TEST(InterfaceOpacity, FadesOnTheClockWithButtonsAndItemsFollowing)
{
    TInterfaceWorld w;
    w.Inventory(2, 1);
    THInterface& panel = w.Build(2);
    THButton* holder = w.ButtonOf(w.holders[0]);
    TGItem* item = panel.GetItems()[0].get();
    panel.SetDestAlpha(50, 1000);
    // The times add up. After 500 of 1000 ms half the way from 1.0 to 0.5 is done, which gives
    // 0.75. The last step goes past the end and must not fade further.
    for (const auto& [ms, alpha] : {std::pair{0, 1.0f}, {500, 0.75f}, {500, 0.5f}, {500, 0.5f}})
    {
        w.game.clock.Advance(ms);
        panel.UpdateAlpha();
        EXPECT_FLOAT_EQ(panel.GetAlpha(), alpha);
        EXPECT_FLOAT_EQ(holder->GetAlpha(), alpha);
        EXPECT_FLOAT_EQ(item->GetAlpha(), alpha);
    }
    EXPECT_EQ(panel.GetDestAlpha(), 50);
    // Without a duration the opacity jumps; the record's fields start fades.
    panel.SetDestAlpha(20, 0);
    EXPECT_FLOAT_EQ(panel.GetAlpha(), 0.2f);
    EXPECT_FLOAT_EQ(holder->GetAlpha(), 0.2f);
    // Writing this field takes effect at once, without a fade, and gives the next fade its start
    // at 0.8.
    w.record.SetValue(Fld::InterfaceVisibility, 80, eSendEventAlways);
    EXPECT_FLOAT_EQ(panel.GetAlpha(), 0.8f);
    // The duration has to be in the record before the destination is written, because that write
    // starts the fade. Halfway through the 100 ms, 0.8 to 0.4 has reached 0.6.
    w.record.SetValue(Fld::InterfaceTimeToDestVisibility, 100, eSendEventNever);
    w.record.SetValue(Fld::InterfaceDestVisibility, 40, eSendEventAlways);
    w.game.clock.Advance(50);
    panel.UpdateAlpha();
    EXPECT_FLOAT_EQ(panel.GetAlpha(), 0.6f);
}

// An opacity outside 0..100 percent, which a script, an action or a
// savegame may write, counts as the nearest end: the fade and the
// percentages handed on to the buttons stay defined.
TEST(InterfaceOpacity, PercentagesOutsideTheRangeCountAsItsEnds)
{
    struct TCase
    {
        int percent;
        float alpha;
    } cases[] = {{INT_MAX, 1.0f}, {150, 1.0f}, {-20, 0.0f}, {INT_MIN, 0.0f}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.percent);
        TInterfaceWorld w;
        w.Inventory(2, 1);
        THInterface& panel = w.Build(2);
        THButton* holder = w.ButtonOf(w.holders[0]);
        // A fade rather than a jump, so the value on the way is tested too: a destination taken
        // over without limits would soon carry the alpha out of 0 to 1.
        panel.SetDestAlpha(c.percent, 1000);
        w.game.clock.Advance(500);
        panel.UpdateAlpha();
        EXPECT_GE(panel.GetAlpha(), 0.0f);
        EXPECT_LE(panel.GetAlpha(), 1.0f);
        // 500 + 600 ms is past the 1000 ms of the fade, so the end value must have been reached.
        w.game.clock.Advance(600);
        panel.UpdateAlpha();
        EXPECT_FLOAT_EQ(panel.GetAlpha(), c.alpha);
        EXPECT_FLOAT_EQ(holder->GetAlpha(), c.alpha);
        // The destination is kept after limiting: 150 is reported as 100 and -20 as 0.
        EXPECT_EQ(panel.GetDestAlpha(), static_cast<int>(c.alpha * 100.0f));
        // The same limits have to hold when the percentage comes from the record instead of a
        // call.
        w.record.SetValue(Fld::InterfaceVisibility, c.percent, eSendEventAlways);
        EXPECT_FLOAT_EQ(panel.GetAlpha(), c.alpha);
    }
}

} // namespace
