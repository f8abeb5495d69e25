// The object manager: enter and leave events, clicks from the game record,
// the saved object, the used item, the action text and the detect info.
#include "test_managedSupport.h"

#include "baselib/log.h"

#include <memory>

namespace managedtest
{
namespace
{

// Objects "door" and "window" of the scene, journalled.
class TTwoObjects : public TManagedWorld
{
public:
    // Both objects stand at (0,0) with the same polygon, so a hit test could not tell them apart;
    // the tests hand the object to MouseMove themselves. Each managed object is built on a record
    // made just before it in the initialiser list.
    TTwoObjects()
        : m_doorRecord(ObjectRecord("door", wxPoint(0, 0))), m_windowRecord(ObjectRecord("window", wxPoint(0, 0))),
          door(std::make_unique<TRecordingObject>(m_doorRecord)),
          window(std::make_unique<TRecordingObject>(m_windowRecord))
    {
        // Both objects write to one list, which makes the order of events across the two visible;
        // separate lists would only show the order within each object.
        door->journal = window->journal = &journal;
        door->label = "door";
        window->label = "window";
    }

    // The database side of the current object. The tests compare it with the manager's own
    // pointer, since both have to change together on a move, a reset or a removal.
    TQuorvellanObject CurrentField() { return Game().GetLink(Fld::GameCurrentObject); }

    // The declaration order matters: the records come first because the objects are built from
    // them, and the journal precedes the objects because members are destroyed in reverse, so it
    // outlives the pointers to it. The game in the base class goes last of all.
    TQuorvellanObject m_doorRecord;
    TQuorvellanObject m_windowRecord;
    std::vector<std::string> journal;
    std::unique_ptr<TRecordingObject> door;
    std::unique_ptr<TRecordingObject> window;
};

// The world has an active command, a held item and a character, so an enter or leave event could
// carry all three; the test expects the character alone. In the journal 5 is the enter event and 6
// the leave event.
TEST(ObjectManager, MovingBetweenObjectsSendsLeaveThenEnterWithoutItemOrCommand)
{
    TTwoObjects w;
    w.SetActiveCommand(eOther);
    w.UseItem(true);
    TGCharacter* hero = w.Character(wxPoint(5, 5));
    TGObjectManager& manager = w.Manager();

    manager.MouseMove(w.door.get());
    // A repeated move over the same object must send nothing, which is why these three moves give
    // three entries: door entered, door left, window entered.
    manager.MouseMove(w.door.get());
    manager.MouseMove(w.window.get());
    EXPECT_EQ(w.journal, (std::vector<std::string>{"door:5", "door:6", "window:5"}));
    EXPECT_EQ(w.CurrentField(), w.m_windowRecord);
    EXPECT_EQ(manager.GetCurrentObject(), w.m_windowRecord);
    EXPECT_EQ(manager.GetCurrentManagedObject(), w.window.get());
    for (const TGEventInfo& info : w.door->events)
    {
        EXPECT_TRUE(info.item.IsEmpty());
        EXPECT_FALSE(info.picked);
        EXPECT_TRUE(info.command.IsEmpty());
        EXPECT_EQ(info.character, hero);
    }

    // A click carries the game's item and command.
    manager.HandleEvent(eMouseEventLeftClick);
    // The reference points into the window's event vector, so it may be used only until the window
    // gets its next event; the leave event further down could move the storage.
    const TGEventInfo& click = w.window->events.back();
    EXPECT_EQ(click.event, eMouseEventLeftClick);
    EXPECT_EQ(click.item, w.m_item);
    EXPECT_TRUE(click.picked);
    EXPECT_EQ(click.command, w.CommandOf(eOther));

    w.journal.clear();
    manager.MouseMove(nullptr);
    EXPECT_EQ(w.journal, std::vector<std::string>{"window:6"});
    EXPECT_TRUE(w.CurrentField().IsEmpty());
    EXPECT_TRUE(manager.IsCurrentObjectEmpty());
    // With no current object the click has no receiver, so the journal still holds just the leave
    // event.
    manager.HandleEvent(eMouseEventLeftClick);
    EXPECT_EQ(w.journal, std::vector<std::string>{"window:6"});
}

TEST(ObjectManager, TheActionTextNamesCommandItemConjunctionAndObject)
{
    const struct
    {
        const char* name;
        TItemUse item;
        // The text is joined with a space on both sides of the conjunction, so an empty one leaves
        // two spaces: "Look at key  door".
        const char* conjunction;
        // When set, the rock is saved before the mouse moves on to the door, and the text must
        // name the rock although the door is current.
        bool saveRock;
        bool menu;
        const char* text;
    } cases[] = {
        {"command and object", eNoItem, "with", false, false, "Look at door"},
        {"with an item", eItemUsed, "with", false, false, "Look at key with door"},
        {"an empty conjunction", eItemUsed, "", false, false, "Look at key  door"},
        {"a held item", eItemHeld, "with", false, false, "door"},
        {"the saved object first", eNoItem, "with", true, false, "Look at rock"},
        {"a menu scene", eItemUsed, "with", false, true, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TTwoObjects w;
        w.SetActiveCommand(eOther);
        TQuorvellanObject conjunction =
            w.Make(eTexts, w.CommandOf(eOther), Fld::ButtonConjunction, "conjunction");
        // Written even when the conjunction is empty, so that the text record has a version in the
        // test language in every case.
        w.SetText(conjunction, c.conjunction);
        if (c.item != eNoItem)
            w.UseItem(c.item == eItemHeld);
        w.SetMenu(c.menu);
        // Declared after the world and therefore destroyed before it, while the manager that may
        // still point at the rock exists.
        TRecordingObject rock(w.m_other);
        if (c.saveRock)
        {
            // SaveCurrentObject takes whatever is current, so the rock has to be made current
            // first.
            w.Manager().MouseMove(&rock);
            w.Manager().SaveCurrentObject();
        }
        w.Manager().MouseMove(w.door.get());
        EXPECT_EQ(w.Manager().GetActionText(), c.text);
    }
}

TEST(ObjectManager, TheSavedObjectIsMadeCurrentAndClicked)
{
    TTwoObjects w;
    // The click that ExecuteSavedObject sends must start this action; Started() at the end shows
    // that the event led to an action and was not just recorded.
    w.Action(w.m_doorRecord, {7, eNoFixture, eNoCommand, "open"}, w.m_doorRecord);
    TGObjectManager& manager = w.Manager();

    // Without a saved object: the current object is left, nothing is clicked.
    manager.MouseMove(w.window.get());
    manager.ExecuteSavedObject();
    EXPECT_EQ(w.journal, (std::vector<std::string>{"window:5", "window:6"}));
    EXPECT_TRUE(w.CurrentField().IsEmpty());
    EXPECT_EQ(manager.GetCurrentManagedObject(), nullptr);

    manager.MouseMove(w.door.get());
    manager.SaveCurrentObject();
    EXPECT_EQ(w.Game().GetLink(Fld::GameSavedObject), w.m_doorRecord);
    manager.MouseMove(w.window.get());
    // Cleared after the last move, so that the entries that follow come from ExecuteSavedObject
    // alone.
    w.journal.clear();
    manager.ExecuteSavedObject();
    // The window is left before the door is clicked. The door becomes current without an enter
    // event of its own: there is no "door:5" here.
    EXPECT_EQ(w.journal, (std::vector<std::string>{"window:6", "door:1"}));
    EXPECT_EQ(w.CurrentField(), w.m_doorRecord);
    EXPECT_EQ(w.Started(), std::vector<std::string>{"open"});
}

// Under AddressSanitizer these read nothing freed.
TEST(ObjectManager, AFreedSavedObjectIsForgotten)
{
    // The door is both current and saved when it is freed. In the first round the game's fields
    // still link to it at that moment; in the second ResetState has already emptied them.
    for (const bool reset : {false, true})
    {
        SCOPED_TRACE(reset ? "state reset, then freed" : "freed");
        TTwoObjects w;
        w.SetActiveCommand(eOther);
        TGObjectManager& manager = w.Manager();
        manager.MouseMove(w.door.get());
        manager.SaveCurrentObject();
        if (reset)
        {
            w.game.Control().ResetState();
            EXPECT_TRUE(w.Game().GetLink(Fld::GameSavedObject).IsEmpty());
            EXPECT_TRUE(w.CurrentField().IsEmpty());
        }
        // Destroying the object must reach the manager, which holds plain pointers to it; the
        // checks below would otherwise read freed memory.
        w.door.reset();
        // The field is not written when the object goes.
        EXPECT_EQ(w.Game().GetLink(Fld::GameSavedObject).IsEmpty(), reset);
        EXPECT_EQ(manager.GetSavedObject(), nullptr);
        EXPECT_EQ(manager.GetCurrentManagedObject(), nullptr);
        // The command is still active in both rounds, so its name and the space after it remain,
        // with no object to follow.
        EXPECT_EQ(manager.GetActionText(), "Look at ");
        // In the first round the field still names the door although the object is gone. The call
        // must then act as if nothing were saved: no current object and no started action.
        manager.ExecuteSavedObject();
        EXPECT_TRUE(w.CurrentField().IsEmpty());
        EXPECT_TRUE(w.Started().empty());
    }
}

TEST(ObjectManager, TheSavedObjectIsRebuiltFromItsField)
{
    TTwoObjects w;
    TGCharacter* hero = w.Character(wxPoint(0, 0));
    w.Game().SetLink(Fld::GameSavedObject, *hero, false);
    // The pointer is brought in line with the field by this call, so it follows each write of the
    // field: first to the hero, then to null.
    w.Manager().SavedObjectChanged();
    EXPECT_EQ(w.Manager().GetSavedObject(), hero);
    w.Game().ClearLink(Fld::GameSavedObject, false);
    w.Manager().SavedObjectChanged();
    EXPECT_EQ(w.Manager().GetSavedObject(), nullptr);
}

TEST(ObjectManager, RemovingTheUsedItem)
{
    const struct
    {
        bool held;
        // Passed to RemoveItem. The used item stays in one combination only, when it is not held
        // and the call asks for held items alone, as in the first row.
        bool onlyWhenHeld;
        bool kept;
    } cases[] = {{false, true, true}, {false, false, false}, {true, true, false}, {true, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "held " << c.held << ", only when held " << c.onlyWhenHeld);
        TManagedWorld w;
        w.Manager().SetItem(w.m_item, c.held);
        EXPECT_EQ(w.Game().GetBool(Fld::GameUsedItemPicked), c.held);
        // Only a held item is attached to the cursor; one that is merely in use leaves the
        // cursor's move object empty.
        EXPECT_EQ(w.game.Control().GetCursorControl()->GetMoveObject() == w.m_item, c.held);
        w.Manager().RemoveItem(c.onlyWhenHeld);
        EXPECT_EQ(w.Game().GetLink(Fld::GameUsedItem) == w.m_item, c.kept);
        EXPECT_FALSE(w.Game().GetBool(Fld::GameUsedItemPicked));
        EXPECT_TRUE(w.game.Control().GetCursorControl()->GetMoveObject().IsEmpty());
    }

    // The overload that takes a record removes the item only if it is the one in use: the rock
    // changes nothing, the key empties the link and the held flag.
    TManagedWorld w;
    w.Manager().SetItem(w.m_item, true);
    w.Manager().RemoveItem(w.m_other);
    EXPECT_EQ(w.Game().GetLink(Fld::GameUsedItem), w.m_item);
    w.Manager().RemoveItem(w.m_item);
    EXPECT_TRUE(w.Game().GetLink(Fld::GameUsedItem).IsEmpty());
    EXPECT_FALSE(w.Game().GetBool(Fld::GameUsedItemPicked));
}

TEST(ObjectManager, TheActiveCommandDecidesWhatMayBeHit)
{
    const struct
    {
        // Expected results by value: 0 allows objects and characters, 1 characters only, 2 and 7
        // objects only, the same as without a command.
        int use; // -1: no command
        bool onCurrentCharacter;
        bool objects;
        bool characters;
        // The hero is excluded where characters may be hit and the command is not meant for the
        // current character: use 0 excludes him, use 0 with onCurrentCharacter does not.
        bool heroExcluded;
    } cases[] = {{-1, false, true, false, false}, {0, false, true, true, true}, {0, true, true, true, false},
                 {1, false, false, true, true},   {2, false, true, false, false}, {7, false, true, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "use " << c.use << ", on current " << c.onCurrentCharacter);
        TManagedWorld w;
        TGCharacter* hero = w.Character(wxPoint(0, 0));
        if (c.use >= 0)
        {
            w.SetActiveCommand(eOther);
            w.CommandOf(eOther).SetValue(Fld::ButtonUse, c.use, eSendEventNever);
            w.CommandOf(eOther).SetValue(Fld::ButtonUseOnCurrentCharacter, c.onCurrentCharacter, eSendEventNever);
        }
        TGDetectInfo detect;
        // Both flags start opposite to the result without a command, so GetDetectInfo has to write
        // them in that case too and cannot pass by leaving them alone.
        detect.objects = false;
        detect.characters = true;
        detect.excludedCharacter = w.m_other; // left alone unless the command names the hero
        w.Manager().GetDetectInfo(detect);
        EXPECT_EQ(detect.objects, c.objects);
        EXPECT_EQ(detect.characters, c.characters);
        EXPECT_EQ(detect.excludedCharacter, c.heroExcluded ? TQuorvellanObject(*hero) : w.m_other);
    }
}

TEST(ObjectManager, ARemovedRecordStopsBeingCurrent)
{
    TTwoObjects w;
    w.Manager().MouseMove(w.door.get());
    // The window's record is not the current one, so its removal must leave the door current.
    w.Manager().NotifyObjectRemoved(w.m_windowRecord);
    EXPECT_EQ(w.Manager().GetCurrentManagedObject(), w.door.get());
    // The managed door still exists here; the notice about its record alone clears both the
    // pointer and the field.
    w.Manager().NotifyObjectRemoved(w.m_doorRecord);
    EXPECT_EQ(w.Manager().GetCurrentManagedObject(), nullptr);
    EXPECT_TRUE(w.CurrentField().IsEmpty());
}

} // namespace
} // namespace managedtest
