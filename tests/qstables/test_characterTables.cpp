// Characters, outfits and comment sets: new-record defaults, the resets
// after loading, the item list with the scrolling of the inventory, and the
// console listing of the characters.
#include "recordTestSupport.h"

#include "qstables/button.h"
#include "qstables/character.h"

#include <gtest/gtest.h>

#include <climits>
#include <list>
#include <vector>

namespace
{
// Drives a character record through the game database and compares stored fields, owned records
// and change events with fixed expectations. SetUp puts one character, the hero, under the game
// record, and the tests share that handle. Helpers make items, read the carried list back and
// build inventories linked to the hero. Where events are counted, the TChangeCounter is made after
// the preparation, so that only the calls under test show up in its numbers. Tests that loop over
// a table print the field or case name, which tells the rows apart on failure.
class CharacterTablesTest : public GameRecordTest
{
protected:
    // The base set-up has to run first: the hero is created under the record of `game`, which must
    // exist by then.
    void SetUp() override
    {
        GameRecordTest::SetUp();
        hero = TTCharacter(Create(eCharacters, game->GetGame(), Fld::GameCharacterLinks));
        hero.SetName(TCharHolder("Hero"));
    }
    void TearDown() override
    {
        // The handle is let go before the base tears down, the reverse of the order in SetUp.
        // Tests that removed the hero's record themselves still pass through here.
        hero.Clear();
        GameRecordTest::TearDown();
    }

    // A new item (an object of no scene).
    TQuorvellanObject Item(const char* name)
    {
        TQuorvellanObject item = Create(eObjects);
        item.SetName(TCharHolder(name));
        return item;
    }
    // The names of the items the character carries, in order.
    static std::vector<wxString> ItemNames(const TQuorvellanObject& character)
    {
        TQList items;
        // Unsorted hands out the links as stored, so callers can check where an item was added and
        // that a removal leaves the rest in sequence.
        character.GetLinks(Fld::CharacterItems, eTypeOrderUnsorted, items);
        std::vector<wxString> names;
        for (const TQuorvellanObject* item : items)
            names.push_back(wxString(item->GetName()));
        return names;
    }
    // An interface of the character with `places` item places and a command
    // button.
    TQuorvellanObject Inventory(int places, int step, int position)
    {
        TQuorvellanObject interface = Create(eInterfaces, game->GetGame(), Fld::GameInterfaces);
        // A new button counts as an item place, so this one needs its type changed to stay out of
        // the count. With `places` 0 the interface therefore has a button but no place for an
        // item.
        Create(eButtons, interface, Fld::InterfaceButtons)
            .SetValue(Fld::ButtonType, static_cast<int>(eButtonCommand), eSendEventNever);
        for (int i = 0; i < places; ++i)
            Create(eButtons, interface, Fld::InterfaceButtons); // an item place when new
        interface.SetValue(Fld::InterfaceScrollStepSize, step, eSendEventNever);
        interface.SetValue(Fld::InterfaceItemsScrollPosition, position, eSendEventNever);
        // Linking adds to the hero's interfaces, so repeated calls leave several in call order. A
        // test that needs a single inventory has to empty the list first.
        hero.SetLink(Fld::CharacterInterfaces, interface, false);
        return interface;
    }

    TTCharacter hero;
};
} // namespace

// Creating a character also creates the records it owns. The parent checks matter because
// ownership decides what goes away with the character.
TEST_F(CharacterTablesTest, ANewCharacterOwnsItsNameAndOneOutfitThatItWears)
{
    EXPECT_TRUE(hero.GetBool(Fld::CharacterScale));
    EXPECT_EQ(hero.GetInt(Fld::CharacterScaleFactor), 100);
    EXPECT_EQ(hero.GetInt(Fld::CharacterDialogVerticalSpace), 10);
    EXPECT_EQ(hero.GetPoint(Fld::CharacterActionDestPosition), wxPoint(-1, -1));

    const TQuorvellanObject name = hero.GetLink(Fld::CharacterName);
    ASSERT_FALSE(name.IsEmpty());
    EXPECT_EQ(name.GetId().GetTableId(), eTexts);
    EXPECT_EQ(name.GetParent(), hero);
    TQList outfits;
    hero.GetLinks(Fld::CharacterOutfits, eTypeOrderUnsorted, outfits);
    ASSERT_EQ(outfits.size(), 1u);
    EXPECT_EQ(outfits.front()->GetParent(), hero);
    EXPECT_EQ(hero.GetLink(Fld::CharacterCurrentOutfit), *outfits.front());
    // Four walking and four standing animations of the one outfit make eight.
    EXPECT_EQ(game->GetListSize(eAnimations), 8);

    // Removal has to reach two levels down: the name and the outfit belong to the hero, the
    // animations to the outfit. The counts cover whole tables, so one orphan left behind fails the
    // test.
    TQuorvellanObject removed(hero);
    ASSERT_TRUE(game->RemoveObject(removed));
    for (int table : {eTexts, eOutfits, eAnimations})
        EXPECT_EQ(game->GetListSize(table), 0) << table;
}

TEST_F(CharacterTablesTest, ANewOutfitWalksAndStandsInFourDirections)
{
    const TQuorvellanObject outfit = hero.GetLink(Fld::CharacterCurrentOutfit);
    EXPECT_EQ(outfit.GetInt(Fld::OutfitCharacterSpeed), 350);
    for (int list : {Fld::OutfitWalkAnimations, Fld::OutfitStandingAnimations})
    {
        TQList animations;
        outfit.GetList(list, animations);
        // Names and directions are collected in pairs and compared as one list, which checks the
        // count and the stored order as well. Right is 0, and quarter turns lead over back at 90
        // and left at 180 to front at 270.
        std::vector<std::pair<wxString, int>> made;
        for (const TQuorvellanObject* animation : animations)
        {
            made.emplace_back(wxString(animation->GetName()), animation->GetInt(Fld::AnimationDirection));
            EXPECT_EQ(animation->GetParent(), outfit);
        }
        const std::vector<std::pair<wxString, int>> expected = {
            {"front", 270}, {"back", 90}, {"left", 180}, {"right", 0}};
        EXPECT_EQ(made, expected) << list;
    }
    EXPECT_EQ(outfit.GetLinksListSize(Fld::OutfitTalkAnimations), 0);
    EXPECT_EQ(outfit.GetLinksListSize(Fld::OutfitRandomAnimations), 0);

    const struct
    {
        int field;
        int value;
    } ints[] = {{Fld::OutfitCameraHeight, 0},
                {Fld::OutfitCameraAngle, 0},
                {Fld::OutfitLightColor, 0x8E9999},
                {Fld::OutfitModelScaleFactor, 100},
                {Fld::OutfitModelShadowVisibility, 80},
                {Fld::OutfitModelShadow, 2},
                {Fld::OutfitModelToonNuances, 3},
                {Fld::OutfitModelOutlineColor, 0},
                {Fld::OutfitModelOutlineWidth, 5},
                {Fld::OutfitAmbientLightColor, 0x667F7F},
                {Fld::OutfitModelAmbientOcclusion, 50},
                {Fld::OutfitRandomMinTime, 10000},
                {Fld::OutfitRandomMaxTime, 30000}};
    for (const auto& field : ints)
        EXPECT_EQ(outfit.GetInt(field.field), field.value) << field.field;
    // Exact comparison works for these floats, as 1.0 and the 0.5 of the curve below have exact
    // binary forms.
    for (int field : {Fld::OutfitLightPosX, Fld::OutfitLightPosY, Fld::OutfitLightPosZ})
        EXPECT_EQ(outfit.GetFloat(field), 1.0f) << field;
    EXPECT_FALSE(outfit.GetBool(Fld::OutfitModelUseToonShading));
    EXPECT_TRUE(outfit.GetBool(Fld::OutfitModelShowOutline));

    std::vector<float> curve;
    outfit.GetFloats(Fld::OutfitWalkCycleCurve, curve);
    EXPECT_EQ(curve, std::vector<float>(100, 0.5f));
    std::vector<int> points;
    outfit.GetInts(Fld::OutfitWalkCyclePoints, points);
    // The curve and its points both have 100 entries. Only the two ends, indexes 0 and 99, are
    // marked with 1; the 98 between them stay 0.
    std::vector<int> expected(100, 0);
    expected.front() = expected.back() = 1;
    EXPECT_EQ(points, expected);
}

// The chain of owners is hero, set, entry, text. The text comes with the entry, while the command
// link stays empty until something sets it.
TEST_F(CharacterTablesTest, ANewCommentOwnsItsText)
{
    TQuorvellanObject set = Create(eCommentSets, hero, Fld::CharacterCommentSets);
    TQuorvellanObject entry = Create(eCommentSetEntries, set, Fld::CommentSetEntries);
    const TQuorvellanObject text = entry.GetLink(Fld::CommentSetEntryText);
    ASSERT_FALSE(text.IsEmpty());
    EXPECT_EQ(text.GetId().GetTableId(), eTexts);
    EXPECT_EQ(text.GetParent(), entry);
    EXPECT_TRUE(entry.GetLink(Fld::CommentSetEntryCommand).IsEmpty());
}

TEST_F(CharacterTablesTest, LoadingTheDataFileMakesEveryCharacterActiveAndFullyVisible)
{
    // In all rows but the last the stored value differs from the loaded one, so a reset that does
    // not happen is noticed. The last row is the counter-check: 80 is not the new-record default
    // of 100, so reading 80 shows that the value really went through the file.
    const struct
    {
        int field;
        int stored;
        int loaded;
    } fields[] = {{Fld::CharacterAnimIndex, 3, 0},
                  {Fld::CharacterVisibility, 20, 100},
                  {Fld::CharacterDestVisibility, 0, 100},
                  {Fld::CharacterTimeToDestVisibility, 500, 0},
                  {Fld::CharacterDirection, 180, 0},
                  {Fld::CharacterFollowReachDistance, 40, -1},
                  {Fld::CharacterTint, 0x102030, -1},
                  {Fld::CharacterSize, 55, 100},
                  // Kept: a data-file field.
                  {Fld::CharacterScaleFactor, 80, 80}};
    for (const auto& field : fields)
        hero.SetValue(field.field, field.stored, eSendEventNever);
    hero.SetValue(Fld::CharacterActive, false, eSendEventNever);
    // Without an item here, the empty list after loading would prove nothing.
    hero.AddItem(Item("key"), false);

    const TQuorvellanObject read = Reloaded(hero);
    for (const auto& field : fields)
        EXPECT_EQ(read.GetInt(field.field), field.loaded) << field.field;
    EXPECT_TRUE(read.GetBool(Fld::CharacterActive));
    // Items live only in savegames.
    EXPECT_EQ(read.GetLinksListSize(Fld::CharacterItems), 0);
}

// AddItem and RemoveItem return whether the list changed, and an event is sent only when it did.
TEST_F(CharacterTablesTest, AnItemIsAddedOnceAndRemovedKeepingTheOrder)
{
    const TQuorvellanObject key = Item("key");
    const TQuorvellanObject lamp = Item("lamp");
    const TQuorvellanObject rope = Item("rope");
    TChangeCounter counter(hero);
    EXPECT_TRUE(hero.AddItem(key, false));
    EXPECT_TRUE(hero.AddItem(lamp, false));
    EXPECT_TRUE(hero.AddItem(rope, false));
    EXPECT_EQ(counter.Count(Fld::CharacterItems), 3);
    EXPECT_EQ(ItemNames(hero), (std::vector<wxString>{"key", "lamp", "rope"}));

    // A duplicate: false and no event.
    EXPECT_FALSE(hero.AddItem(lamp, true));
    EXPECT_EQ(counter.Count(Fld::CharacterItems), 3);

    EXPECT_TRUE(hero.RemoveItem(key));
    EXPECT_EQ(ItemNames(hero), (std::vector<wxString>{"lamp", "rope"}));
    EXPECT_FALSE(hero.RemoveItem(key));
    EXPECT_EQ(counter.Count(Fld::CharacterItems), 4);
    // An item that was removed counts as new again and goes to the end, not back to its former
    // first place.
    EXPECT_TRUE(hero.AddItem(key, false));
    EXPECT_EQ(ItemNames(hero), (std::vector<wxString>{"lamp", "rope", "key"}));
    EXPECT_TRUE(hero.RemoveItem(rope));
    EXPECT_EQ(ItemNames(hero), (std::vector<wxString>{"lamp", "key"}));
    // Four additions and two removals changed the list. The total over all fields is also 6, so
    // these calls sent no event for another field of the hero.
    EXPECT_EQ(counter.Total(), 6);

    // Nothing is carried by an empty handle, and an empty item is no item.
    EXPECT_FALSE(TTCharacter().AddItem(key, false));
    EXPECT_FALSE(TTCharacter().RemoveItem(key));
    EXPECT_FALSE(hero.AddItem(TQuorvellanObject(), false));
    EXPECT_EQ(ItemNames(hero), (std::vector<wxString>{"lamp", "key"}));
}

// Unlike AddItem, AddItems writes the list once for the whole batch and does so even when nothing
// was added.
TEST_F(CharacterTablesTest, AddingSeveralItemsTakesEachOnceAndAlwaysWritesTheList)
{
    const TQuorvellanObject key = Item("key");
    const TQuorvellanObject lamp = Item("lamp");
    const TQuorvellanObject rope = Item("rope");
    hero.AddItem(lamp, false);
    TQList given;
    // The batch holds both kinds of duplicate: the lamp is carried already, and the key comes
    // twice within the batch. Both are skipped, so the lamp keeps its first place and key and rope
    // follow.
    for (const TQuorvellanObject* item : {&key, &lamp, &rope, &key})
        given.push_back(*item);
    TChangeCounter counter(hero);
    hero.AddItems(given);
    EXPECT_EQ(ItemNames(hero), (std::vector<wxString>{"lamp", "key", "rope"}));
    EXPECT_EQ(counter.Count(Fld::CharacterItems), 1);
    // An empty batch leaves the items alone but still sends the second event.
    hero.AddItems(TQList());
    EXPECT_EQ(counter.Count(Fld::CharacterItems), 2);
    EXPECT_EQ(ItemNames(hero), (std::vector<wxString>{"lamp", "key", "rope"}));
}

// The position grows by the size of the step until position plus places reaches the number of
// items; the newest item is then in view. It is never moved back, and a sum beyond the int range
// ends at INT_MAX.
TEST_F(CharacterTablesTest, AddingAnItemScrollsTheInventoryByWholeStepsUntilItIsInView)
{
    // With 4 places, step 3 and 10 items, position 1 shows items up to 5, 4 up to 8 and 7 up to
    // 11, so it stops at 7. From -5 with 2 places, step 2 and 4 items it passes -3, -1 and 1 and
    // stops at 3, since 1 + 2 is still below 4. From INT_MIN, one step of INT_MAX gives -1, which
    // is short of 2 items in 1 place; a second gives INT_MAX - 1. The size of INT_MIN does not fit
    // an int, so an implementation must not simply negate the step.
    const struct
    {
        const char* name;
        int places;
        int step;
        int position;
        int items; // after the addition
        int scrolled;
    } cases[] = {
        {"a fifth item in four places", 4, 4, 0, 5, 4},
        {"the step's sign does not count", 4, -4, 0, 5, 4},
        {"no step, no scrolling", 4, 0, 0, 5, 0},
        {"all in view", 4, 4, 0, 3, 0},
        {"exactly filled", 4, 4, 0, 4, 0},
        {"several steps", 4, 1, 0, 9, 5},
        {"from an odd position", 4, 3, 1, 10, 7},
        {"a position before the first item", 2, 2, -5, 4, 3},
        {"already beyond the items", 4, 4, 6, 5, 6},
        {"the lowest step stops at the largest position", 4, INT_MIN, 0, 5, INT_MAX},
        {"the largest step", 1, INT_MAX, 0, 3, INT_MAX},
        {"from the lowest position", 4, 1, INT_MIN, 5, 1},
        {"from the lowest position by the largest step", 1, INT_MAX, INT_MIN, 2, INT_MAX - 1},
    };
    for (const auto& test : cases)
    {
        // Both lists start empty for each case. An inventory left from the previous case would
        // come first and take the scrolling, and old items would spoil the count.
        hero.SetValue(Fld::CharacterItems, TQList(), false);
        hero.SetValue(Fld::CharacterInterfaces, TQList(), false);
        const TQuorvellanObject inventory = Inventory(test.places, test.step, test.position);
        // Starting at 1 makes one item fewer than the case names; the new item below completes the
        // number. These are added without scrolling, so the position under test is still the one
        // given.
        for (int i = 1; i < test.items; ++i)
            ASSERT_TRUE(hero.AddItem(Item("old"), false));
        TChangeCounter counter(inventory);
        EXPECT_TRUE(hero.AddItem(Item("new"), true)) << test.name;
        EXPECT_EQ(inventory.GetInt(Fld::InterfaceItemsScrollPosition), test.scrolled) << test.name;
        // Several steps still make a single event, and a position that stays put makes none.
        EXPECT_EQ(counter.Count(Fld::InterfaceItemsScrollPosition), test.scrolled == test.position ? 0 : 1)
            << test.name;
    }
}

TEST_F(CharacterTablesTest, OnlyTheFirstInterfaceWithItemPlacesScrolls)
{
    const TQuorvellanObject commands = Inventory(0, 1, 0);
    TQuorvellanObject first = Inventory(2, 1, 0);
    const TQuorvellanObject second = Inventory(2, 1, 0);
    // Two places hold the first two items. The third moves the position from 0 to 1, where 1 + 2
    // covers all three.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(hero.AddItem(Item("item"), true));
    EXPECT_EQ(first.GetInt(Fld::InterfaceItemsScrollPosition), 1);
    EXPECT_EQ(second.GetInt(Fld::InterfaceItemsScrollPosition), 0);
    EXPECT_EQ(commands.GetInt(Fld::InterfaceItemsScrollPosition), 0);

    // The first one that has places is the only one looked at, even when it
    // cannot scroll; without `scroll` nothing moves.
    first.SetValue(Fld::InterfaceScrollStepSize, 0, eSendEventNever);
    // Four items would need position 2, but a step of 0 cannot get there, and the second interface
    // does not take over.
    ASSERT_TRUE(hero.AddItem(Item("item"), true));
    EXPECT_EQ(first.GetInt(Fld::InterfaceItemsScrollPosition), 1);
    EXPECT_EQ(second.GetInt(Fld::InterfaceItemsScrollPosition), 0);
    // With the step back at 1, the fifth item could scroll to position 3, so it is the false
    // argument alone that holds the position at 1.
    first.SetValue(Fld::InterfaceScrollStepSize, 1, eSendEventNever);
    ASSERT_TRUE(hero.AddItem(Item("item"), false));
    EXPECT_EQ(first.GetInt(Fld::InterfaceItemsScrollPosition), 1);
}

TEST_F(CharacterTablesTest, TheCharacterListingIsSortedByName)
{
    // The line already present shows that the listing appends and does not clear what the caller
    // passed in.
    std::list<wxString> lines{"before"};
    hero.SetValue(Fld::CharacterVisibility, 60, eSendEventNever);
    TTCharacter::PrintCharacters(lines, *game);
    // The id is noted while the record still exists, because the expected text is built after the
    // removal.
    const int heroId = hero.GetId().GetObjectId();
    TQuorvellanObject removed(hero);
    ASSERT_TRUE(game->RemoveObject(removed));
    TTCharacter::PrintCharacters(lines, *game);
    EXPECT_EQ(lines, (std::list<wxString>{"before", "All Characters:",
                                          wxString::Format("Character: \"Hero\" (Id: %d), Current "
                                                           "Scene: \"\" (Id: -1)",
                                                           heroId),
                                          "Active: False, Visibility: 60%", "",
                                          "This Game Has No Characters"}));

    // B is made before A, so a listing in creation order would fail. The two also differ in scene,
    // activity and visibility, which reveals values printed under the wrong name.
    TQuorvellanObject b = Create(eCharacters, game->GetGame(), Fld::GameCharacterLinks);
    b.SetName(TCharHolder("B"));
    TQuorvellanObject a = Create(eCharacters, game->GetGame(), Fld::GameCharacterLinks);
    a.SetName(TCharHolder("A"));
    TQuorvellanObject hall = Create(eScenes, game->GetGame(), Fld::GameSceneLinks);
    hall.SetName(TCharHolder("Hall"));
    b.SetLink(Fld::CharacterScene, hall, false);
    b.SetValue(Fld::CharacterActive, true, eSendEventNever);
    b.SetValue(Fld::CharacterVisibility, 100, eSendEventNever);
    a.SetValue(Fld::CharacterVisibility, 35, eSendEventNever);
    lines.clear();
    TTCharacter::PrintCharacters(lines, *game);
    // Every character takes three entries, the last an empty separator that also follows the final
    // one. A character in no scene shows an empty name and the id -1.
    const std::list<wxString> expected = {
        "All Characters:",
        wxString::Format("Character: \"A\" (Id: %d), Current Scene: \"\" (Id: -1)", a.GetId().GetObjectId()),
        "Active: False, Visibility: 35%",
        "",
        wxString::Format("Character: \"B\" (Id: %d), Current Scene: \"Hall\" (Id: %d)",
                         b.GetId().GetObjectId(), hall.GetId().GetObjectId()),
        "Active: True, Visibility: 100%",
        "",
    };
    EXPECT_EQ(lines, expected);
}
