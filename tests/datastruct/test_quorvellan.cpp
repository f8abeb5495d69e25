// The database: tables and names, the game object, creation, copies,
// removal cascade, orders, the link index, player mode, clearing.
#include "fixtures.h"

#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/table.h"

using namespace testschema;

namespace
{
// Drives the in-memory game database through the handles and calls its users have, one behaviour
// per test. Each test starts from the fixture's `db`, builds a small tree with CreateObject or the
// Room, Item and Part helpers, changes it, then checks the handles, table sizes, modified flag,
// link index and log. Two kinds of link run through the tests: parent links, which removal and
// copying follow, and plain links, which removal only cleans up. Player mode and the name tables
// are process-wide, so the tests that change them restore them before they end.
class Database : public DatabaseTest
{
};
} // namespace

// Game ids come from a counter shared between databases, so the checks are relative to the
// fixture's database, which exists before the two made here.
TEST_F(Database, GameIdsCountUp)
{
    TTestDatabase second;
    TTestDatabase third;
    EXPECT_EQ(second.GetGameId(), db->GetGameId() + 1);
    EXPECT_EQ(third.GetGameId(), db->GetGameId() + 2);
}

TEST_F(Database, TablesInCreationOrder)
{
    std::vector<int> ids;
    for (const TTable* table : db->GetTablesInCreationOrder())
        ids.push_back(table->GetIdentifier());
    // Creation order is not id order: kScreens comes first although kRooms has id 0.
    EXPECT_EQ(ids, (std::vector<int>{kScreens, kRooms, kItems, kParts, kRunningRooms}));
    EXPECT_EQ(db->GetTableCount(), kTableCount);
    const TTable* table = nullptr;
    EXPECT_TRUE(db->GetTableConst(kParts, &table));
    EXPECT_EQ(table->GetDescription(), kNameParts);
    // Ids run from 0 to kTableCount - 1, so the count itself is the first one past the end. The
    // game's -1 is refused as well, because the game object has no table to hand out here,
    // although the name lookups accept -1.
    EXPECT_FALSE(db->GetTableConst(kTableCount, &table));
    EXPECT_FALSE(db->GetTableConst(-1, &table));

    int description = 0;
    EXPECT_EQ(db->GetTypeGroup(kItems, description), &ItemGroup());
    EXPECT_EQ(description, kNameItems);
    TLogCapture capture;
    // An id without a table gives a null group and an error in the log, so callers have to check
    // the pointer before using it.
    EXPECT_EQ(db->GetTypeGroup(12, description), nullptr);
    EXPECT_TRUE(capture.Has(eLogError, "TQuorvellan::GetTypeGroup"));
}

TEST_F(Database, TableNames)
{
    struct Case
    {
        int id;
        const char* enumName;
        const char* singular;
        const char* plural;
    };
    const std::vector<Case> cases = {
        {-1, "eGame", "Game", "Game"},
        {kRooms, "eRooms", "Room", "Rooms"},
        {kScreens, "eScreens", "Screen", "Screens"},
        {99, "<invalid>", "<invalid>", "<invalid>"},
        {-3, "<invalid>", "<invalid>", "<invalid>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        // A fresh capture for each case keeps the warnings of earlier rows out of the counts. The
        // three lookups with false must log nothing; the one with true comes after that check.
        TLogCapture capture;
        EXPECT_EQ(db->GetQorTableName(c.id, false), c.enumName);
        EXPECT_EQ(db->GetTableNameSingular(c.id, false), c.singular);
        EXPECT_EQ(db->GetTableNamePlural(c.id, false), c.plural);
        EXPECT_EQ(capture.Count(-1), 0);
        db->GetQorTableName(c.id, true);
        // The five tables make -1 to 4 valid, with -1 standing for the game. So 99 and -3 each log
        // one warning, and -1 logs none.
        const bool valid = c.id >= -1 && c.id < kTableCount;
        EXPECT_EQ(capture.Count(eLogWarning, wxString::Format("Invalid identifier: %d", c.id)),
                  valid ? 0 : 1);
    }

    // Not found is -2 here, because -1 is already the game's identifier. Each lookup knows only
    // its own kind of name: "Item" is found as a singular but not as a plural, and "rooms" fails
    // because case counts.
    struct NameCase
    {
        const char* name;
        int byEnum;
        int bySingular;
        int byPlural;
    };
    const std::vector<NameCase> names = {
        {"eGame", -1, -2, -2},       {"Game", -2, -1, -1},      {"Rooms", -2, -2, kRooms},
        {"rooms", -2, -2, -2},       {"Item", -2, kItems, -2},  {"eParts", kParts, -2, -2},
    };
    for (const NameCase& c : names)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db->GetTableIdentifierByQorName(c.name, false), c.byEnum);
        EXPECT_EQ(db->GetTableIdentifierBySingularName(c.name, false), c.bySingular);
        EXPECT_EQ(db->GetTableIdentifierByPluralName(c.name, false), c.byPlural);
    }
    TLogCapture capture;
    EXPECT_EQ(db->GetTableIdentifierByPluralName("characters", true), -2);
    EXPECT_TRUE(capture.Has(eLogWarning, "Invalid table name (plural): characters"));
    EXPECT_EQ(db->GetTableIdentifierByQorName("x", true), -2);
    EXPECT_TRUE(capture.Has(eLogWarning, "Invalid table name (qor): x"));
    EXPECT_EQ(db->GetTableIdentifierBySingularName("y", true), -2);
    EXPECT_TRUE(capture.Has(eLogWarning, "Invalid table name (singular): y"));
    EXPECT_EQ(db->GetTableIdentifierByDescription(kNameItems, true), kItems);
    // The lookup by description does not know the game: its description gives -2, where the name
    // "Game" gives -1. The warning carries the number of the description, not a text.
    EXPECT_EQ(db->GetTableIdentifierByDescription(kNameGame, true), -2);
    EXPECT_TRUE(capture.Has(eLogWarning, "Invalid table description: 101"));
}

TEST_F(Database, AddingATableTwice)
{
    TLogCapture capture;
    // The id decides whether a table exists: kRooms is taken, so the call fails even though each
    // of the names is new. A refused call must leave no trace, so the old name stays and "Others"
    // is not found.
    EXPECT_FALSE(db->AddTable(kNameItems, kRooms, "eOther", "Other", "Others", ItemGroup(), -1,
                              false));
    EXPECT_TRUE(capture.Has(eLogError, "TQuorvellan::AddTable: table 'eOther' (id: 0) already exists"));
    EXPECT_EQ(db->GetQorTableName(kRooms), "eRooms");
    EXPECT_EQ(db->GetTableIdentifierByPluralName("Others", false), -2);

    // A new table that reuses a name: the name keeps finding the first one.
    db->CreateTables(1);
    EXPECT_TRUE(db->AddTable(kNameParts, kTableCount, "eRooms", "Extra", "Extras", PartGroup(), -1,
                             false));
    EXPECT_EQ(db->GetTableIdentifierByQorName("eRooms"), kRooms);
    EXPECT_EQ(db->GetTableIdentifierBySingularName("Extra"), kTableCount);
    // CreateTables(1) made room for one more table, which "Extra" has used up, so the next
    // AddTable is refused although its id and names are free.
    EXPECT_FALSE(db->AddTable(kNameParts, kTableCount + 1, "eNone", "None", "Nones", PartGroup(),
                              -1, false));
}

TEST_F(Database, GameObject)
{
    TQuorvellanObject game = db->GetGame();
    // The game record has object number 1 in table -1. That is the only number valid there, which
    // is why TId(2, -1) finds nothing further down.
    EXPECT_EQ(game.GetId(), TId(1, -1));
    EXPECT_EQ(game.GetOrder(), 1);
    EXPECT_EQ(game.GetInt(kGameVolume), kGameVolumeDefault);
    TQuorvellanObject found;
    EXPECT_TRUE(db->GetObjectById(TId(1, -1), found, true));
    EXPECT_EQ(found, game);
    TQuorvellanObject* counted = nullptr;
    EXPECT_TRUE(db->GetObjectById(TId(1, -1), &counted, true));
    EXPECT_EQ(*counted, game);
    // The pointer form of GetObjectById hands out a counted reference that the caller has to
    // release; the handle form above needs no such call.
    counted->LuaDecRef();
    EXPECT_EQ(db->GetGamePointer(), game.GetMaster());

    TLogCapture capture;
    EXPECT_FALSE(db->GetObjectById(TId(0, 40), found, true));
    // A failed lookup empties the handle passed in, so `found` no longer refers to the game it
    // held before.
    EXPECT_TRUE(found.IsEmpty());
    EXPECT_FALSE(db->GetObjectById(TId(2, -1), found, true));
    EXPECT_EQ(capture.Count(-1), 0);

    db->SetModified(false);
    // The game object cannot be removed, but the attempt still sets the modified flag. A set flag
    // therefore does not prove that a removal took place.
    EXPECT_FALSE(db->RemoveObject(game));
    EXPECT_TRUE(db->IsModified());
    EXPECT_FALSE(game.IsEmpty());
}

// The tree below the room is three items and three parts: one part each under the first and third
// item, and a detail under the second. Removing the room must take all seven objects.
TEST_F(Database, RemovalCascadesThroughParentLinks)
{
    TQuorvellanObject game = db->GetGame();
    TQuorvellanObject room = db->CreateObject(kRooms, game, kGameRooms);
    TQuorvellanObject neighbour = Room();
    TQuorvellanObject items[3] = {Item(room), Item(room), Item(room)};
    TQuorvellanObject parts[2] = {Part(items[0]), Part(items[2])};
    TQuorvellanObject detail = db->CreateObject(kParts, items[1], kItemDetail);
    // Plain links into the subtree and out of it.
    room.SetLink(kRoomNeighbours, neighbour, false);
    // The field is the one that holds children, but the last argument false makes this a plain
    // link. The cascade has to go by the kind of link, not by the field, or it would delete the
    // neighbour's item too.
    room.SetLink(kRoomItems, Item(neighbour), false);
    neighbour.SetLink(kRoomFocus, items[1], false);
    parts[0].SetLink(kPartRef, items[2], false);
    // A counted reference outlives the object it refers to: after the removal it reads as empty,
    // and it must still be released.
    TQuorvellanObject* held = parts[1].GetLuaRefCountObject();

    db->SetModified(false);
    EXPECT_TRUE(db->RemoveObject(room));
    EXPECT_TRUE(db->IsModified());
    for (const TQuorvellanObject& gone : {room, items[0], items[1], items[2], parts[0], parts[1],
                                          detail})
        EXPECT_TRUE(gone.IsEmpty());
    EXPECT_TRUE(held->IsEmpty());
    held->LuaDecRef();
    // Plain links were not followed: the neighbour and its item stay.
    EXPECT_FALSE(neighbour.IsEmpty());
    EXPECT_EQ(db->GetListSize(kRooms), 1);
    EXPECT_EQ(db->GetListSize(kItems), 1);
    EXPECT_EQ(db->GetListSize(kParts), 0);
    // The object left its parent's field; links to removed objects left their
    // holders and the index.
    EXPECT_EQ(game.GetLinksListSize(kGameRooms), 0);
    EXPECT_TRUE(neighbour.GetLink(kRoomFocus).IsEmpty());
    // Each of the four plain links had a removed object at one end, so none is left. The neighbour
    // still holds its item by a parent link, which shows that parent links are not kept in this
    // index.
    EXPECT_EQ(db->GetLinkIndex().size(), 0u);
}

TEST_F(Database, RemovalSurvivesParentCyclesInFileData)
{
    // File data in which two objects hold each other as children.
    TQuorvellanObject x = db->CreateObject(kItems, TQuorvellanObject(), -1);
    TQuorvellanObject y = db->CreateObject(kItems, TQuorvellanObject(), -1);
    TQuorvellanObject other = db->CreateObject(kItems, TQuorvellanObject(), -1);
    // The parent links are written straight into the data groups to form the ring x, y, x. The
    // cascade from x reaches y and then x again, and has to end there with both removed once.
    x.GetDataGroup()->SetParentLink(kItemDetail, y.GetId(), false);
    y.GetDataGroup()->SetParentLink(kItemDetail, x.GetId(), false);
    EXPECT_TRUE(db->RemoveObject(x));
    EXPECT_TRUE(x.IsEmpty());
    EXPECT_TRUE(y.IsEmpty());
    EXPECT_FALSE(other.IsEmpty());
    EXPECT_EQ(db->GetListSize(kItems), 1);
}

TEST_F(Database, PlayerModeLeavesLinksToRemovedObjects)
{
    // The mode is static and so outlives this database; it is switched back as the last step. It
    // is set before the objects are created, because the room's missing name depends on it.
    TQuorvellan::SetQorPlayerMode(true);
    TQuorvellanObject room = Room();
    EXPECT_FALSE(room.GetName().IsOk());
    TQuorvellanObject target = Room();
    TQuorvellanObject item = Item(target);
    room.SetLink(kRoomNeighbours, target, false);
    room.SetLink(kRoomFocus, item, false);
    // Player mode keeps no link index. Removing a target therefore cannot find the holders of
    // links to it, which is why their links stay behind.
    EXPECT_TRUE(db->GetLinkIndex().empty());

    target.Remove();
    EXPECT_TRUE(item.IsEmpty());
    // The links stay stored and read as no object.
    EXPECT_EQ(room.GetLinksListSize(kRoomNeighbours), 1);
    // The list size counts stored links, while the reading calls resolve them first. Here one link
    // is stored, yet GetLinks returns false with an empty list, and the highest order is -1 as for
    // a field with no objects.
    EXPECT_TRUE(room.GetLink(kRoomFocus).IsEmpty());
    TQList list;
    EXPECT_FALSE(room.GetLinks(kRoomNeighbours, eTypeOrderSorted, list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(room.GetLinksHighestOrder(kRoomNeighbours), -1);
    TQList children;
    room.GetChildren(children);
    EXPECT_TRUE(children.empty());

    db->AddLink(room.GetId(), target.GetId(), kRoomFocus, true);
    EXPECT_TRUE(db->GetLinkIndex().empty());
    // RemoveLink reports success in player mode even for a link that was never added, so its
    // result says nothing about the index there.
    EXPECT_TRUE(db->RemoveLink(room.GetId(), TId(5, 5), kRoomFocus));
    TQuorvellan::SetQorPlayerMode(false);
}

TEST_F(Database, LinkIndex)
{
    const TId a(1, kRooms), b(2, kRooms), c(0, kItems);
    db->AddLink(a, b, kRoomFocus, true);
    db->AddLink(a, b, kRoomFocus, true);
    EXPECT_EQ(db->GetLinkIndex().size(), 1u);
    // With true the entry is put in its sorted place and a repeat is dropped, so two calls left
    // one entry. With false it is appended unchecked, which gives two and leaves the index in need
    // of SortLinks before it is searched.
    db->AddLink(a, b, kRoomFocus, false);
    EXPECT_EQ(db->GetLinkIndex().size(), 2u);
    db->SortLinks();

    // Sorted by target, then source, then field.
    db->AddLink(b, a, kRoomNeighbours, true);
    db->AddLink(c, a, kPartRef, true);
    db->AddLink(a, c, kRoomFocus, true);
    std::vector<TLinkRef> linked;
    db->GetObjectsLinkedTo(a, linked);
    // Sorting by target first puts the links to `a` side by side. Within them b comes before c
    // although its object number is 2 against 0, since the table weighs more than the number.
    ASSERT_EQ(linked.size(), 2u);
    EXPECT_EQ(linked[0].first, b);
    EXPECT_EQ(linked[1].first, c);
    EXPECT_TRUE(std::is_sorted(db->GetLinkIndex().begin(), db->GetLinkIndex().end(),
                               CmpLinkReferences));

    // After StoreLinksCount an appended entry is out of reach until sorted.
    db->StoreLinksCount();
    const TId d(7, kRooms);
    db->AddLink(d, d, kRoomFocus, false);
    // The search covers only the stored count, so the entry for d is not found yet, while the
    // sorted one from a to c still is. SortLinks takes the appended entry in, and the same call
    // then succeeds once.
    EXPECT_FALSE(db->RemoveLink(d, d, kRoomFocus));
    EXPECT_TRUE(db->RemoveLink(a, c, kRoomFocus));
    db->SortLinks();
    EXPECT_TRUE(db->RemoveLink(d, d, kRoomFocus));
    EXPECT_FALSE(db->RemoveLink(d, d, kRoomFocus));
}

TEST_F(Database, ChangeOrderTowardsATarget)
{
    TQuorvellanObject room = Room();
    std::vector<TQuorvellanObject> items;
    for (int i = 0; i < 5; ++i)
        items.push_back(Item(room));
    auto orders = [&] {
        std::vector<int> result;
        for (const TQuorvellanObject& item : items)
            result.push_back(item.GetOrder());
        return result;
    };

    // Two places down: the two in between move up by one.
    EXPECT_TRUE(db->ChangeOrder(items[1], items[3]));
    // The moved item goes from order 1 to 3, and the items at 2 and 3 drop to 1 and 2. The first
    // and last keep 0 and 4.
    EXPECT_EQ(orders(), (std::vector<int>{0, 3, 1, 2, 4}));
    EXPECT_TRUE(items[1].ChangeOrder(items[0]));
    EXPECT_EQ(items[1].GetOrder(), 0);

    // Different parents.
    TLogCapture capture;
    TQuorvellanObject stranger = Item(Room());
    EXPECT_FALSE(db->ChangeOrder(items[0], stranger));
    EXPECT_TRUE(capture.Has(eLogWarning,
                            "TQuorvellan::ChangeOrder: the objects don't have the same parents"));
    EXPECT_FALSE(db->ChangeOrder(items[0], TQuorvellanObject()));
    EXPECT_FALSE(db->ChangeOrder(Room(), Room()));

    // An order no sibling move reaches: the move stops.
    TQuorvellanObject detail = db->CreateObject(kParts, Item(room), kItemDetail);
    // Both parts have the same parent but sit in different fields, so the check for a common
    // parent passes. No sibling in the part's own field has order 100, and the call returns false.
    TQuorvellanObject part = Part(detail.GetParent());
    detail.SetOrder(100);
    EXPECT_FALSE(db->ChangeOrder(part, detail));

    // Down on the last child: false, modified untouched.
    db->SetModified(false);
    TQList sorted;
    room.GetLinks(kRoomItems, eTypeOrderSorted, sorted);
    // The last child is taken from the sorted list because `items` no longer holds it: the item
    // created for `detail` joined the room later, with a higher order than the other five.
    EXPECT_FALSE(db->ChangeOrder(*sorted.back(), eMoveOrderDown));
    EXPECT_FALSE(db->IsModified());
}

TEST_F(Database, DeepCopyGetsNewNumbers)
{
    TQuorvellanObject game = db->GetGame();
    TQuorvellanObject room = db->CreateObject(kRooms, game, kGameRooms);
    room.SetName("Hall");
    room.SetValue(kRoomCount, 3, eSendEventNever);
    TQuorvellanObject key = Item(room);
    key.SetName("Key");
    // Orders 8 and 4 differ from what a new child would get, so finding them in the copy shows
    // that children keep their orders. Only the top object is numbered afresh: the source has
    // order 0 under the game, so the copy gets 1.
    key.SetOrder(8);
    TQuorvellanObject bit = Part(key);
    bit.SetOrder(4);
    TQuorvellanObject detail = db->CreateObject(kParts, key, kItemDetail);

    TQuorvellanObject copy = db->CopyObject(room, game, kGameRooms);
    EXPECT_NE(copy.GetId(), room.GetId());
    EXPECT_STREQ(copy.GetName().mb_str(), "Hall");
    EXPECT_EQ(copy.GetInt(kRoomCount), 3);
    EXPECT_EQ(copy.GetOrder(), 1); // a fresh order under the game record
    EXPECT_EQ(copy.GetParent(), game);

    TQList children;
    copy.GetChildren(children);
    ASSERT_EQ(children.size(), 1u);
    TQuorvellanObject keyCopy(*children.at(0));
    EXPECT_NE(keyCopy.GetId(), key.GetId());
    EXPECT_STREQ(keyCopy.GetName().mb_str(), "Key");
    EXPECT_EQ(keyCopy.GetOrder(), 8);
    EXPECT_EQ(keyCopy.GetParent(), copy);
    TQList parts;
    keyCopy.GetChildren(parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts.at(0)->GetOrder(), 4);
    // The key has two parts, `bit` and `detail`, and each was copied once, which makes four. The
    // detail link of the copied key must lead to the new part; a link to the old one would give
    // that part two parents.
    EXPECT_EQ(db->GetListSize(kParts), 4);
    EXPECT_FALSE(keyCopy.GetLink(kItemDetail).IsEmpty());
    EXPECT_NE(keyCopy.GetLink(kItemDetail), detail);
    // The source keeps its children.
    EXPECT_EQ(room.GetLinksListSize(kRoomItems), 1);
}

TEST_F(Database, CloneIntoAnotherDatabase)
{
    TQuorvellanObject room = Room();
    room.SetName("Hall");
    TQuorvellanObject item = Item(room);
    item.SetName("Key");
    item.SetValue(kItemWeight, 9, eSendEventNever);

    TTestDatabase other;
    // A clone keeps its object id and its parent's id, unlike a copy. The room is created first
    // under the same id, so that the clone finds its parent in this database and appears in the
    // room's child field.
    TQuorvellanObject otherRoom = other.CreateObjectWithId(kRooms, room.GetId(), room.GetOrder());
    TQuorvellanObject clone = other.CloneObject(item, true);
    EXPECT_EQ(clone.GetId(), item.GetId());
    EXPECT_STREQ(clone.GetName().mb_str(), "Key");
    EXPECT_EQ(clone.GetInt(kItemWeight), 9);
    EXPECT_EQ(clone.GetParentId(), room.GetId());
    EXPECT_TRUE(otherRoom.IsLinked(kRoomItems, clone));
    // The number is taken now.
    EXPECT_TRUE(other.CloneObject(item, false).IsEmpty());
}

TEST_F(Database, ClearAndNewGame)
{
    TQuorvellanObject game = db->GetGame();
    game.SetValue(kGameTitle, "Title", eSendEventNever);
    TQuorvellanObject room = db->CreateObject(kRooms, game, kGameRooms);
    // A second room links to the first, so that the link index has an entry for NewGame to clear.
    Room().SetLink(kRoomNeighbours, room, false);
    TRecordingHandler handler;
    game.RegisterEventHandler(&handler, eEvtValueChanged);
    db->SetPath(wxFileName("/tmp/game.qpf"));
    EXPECT_TRUE(db->HasPath());

    EXPECT_TRUE(db->NewGame());
    EXPECT_TRUE(room.IsEmpty());
    EXPECT_EQ(db->GetListSize(kRooms), 0);
    EXPECT_TRUE(db->GetLinkIndex().empty());
    EXPECT_FALSE(db->HasPath());
    EXPECT_FALSE(db->IsModified());
    // The game object stays; its data-file fields hold cleared values and
    // the create callback ran again.
    EXPECT_FALSE(game.IsEmpty());
    EXPECT_EQ(game.GetStr(kGameTitle), "");
    EXPECT_EQ(game.GetLinksListSize(kGameRooms), 0);
    EXPECT_EQ(game.GetInt(kGameVolume), kGameVolumeDefault);
    // Event handlers go as well, although the game object itself stays, so a listener has to
    // register again after NewGame.
    EXPECT_EQ(game.GetDataGroup()->GetEventHandlerCount(), 0u);
    // Tables start numbering at 0 again.
    EXPECT_EQ(Room().GetId().GetObjectId(), 0);
}

TEST_F(Database, SetupParentsFromTheLoaders)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject item = db->CreateObject(kItems, TQuorvellanObject(), -1);
    db->AddParentLink(room.GetId(), item.GetId(), kRoomItems);
    // This entry names an item that does not exist and the next one a table that does not exist.
    // SetupParents has to pass over both and still give the real item its parent.
    db->AddParentLink(room.GetId(), TId(40, kItems), kRoomItems);
    db->AddParentLink(room.GetId(), TId(0, 33), kRoomItems);
    db->SetupParents();
    EXPECT_EQ(item.GetParentId(), room.GetId());
    EXPECT_EQ(item.GetParentField(), kRoomItems);
}

TEST_F(Database, CleanUpFreesTheProcessWideTables)
{
    // The database goes before the process-wide tables it works with.
    db.reset();
    TQuorvellan::CleanUp();
    EXPECT_EQ(g_lookupTable, nullptr);
    EXPECT_EQ(TXMLNames::GetCount(), 0);
    // The next test's set-up fills both again.
    PrepareTestSchema();
    EXPECT_NE(g_lookupTable, nullptr);
    EXPECT_EQ(TXMLNames::GetString(kNameRooms), "Rooms");
}

TEST_F(Database, RemovalWithBrokenParentData)
{
    // The object names a parent whose field holds another child.
    TQuorvellanObject item = Item(Room());
    TQuorvellanObject held = db->CreateObject(kParts, item, kItemDetail);
    TQuorvellanObject stray = db->CreateObject(kParts, TQuorvellanObject(), -1);
    // SetParent writes only the child's side: the parent's kItemDetail field still holds `held`.
    // Removing the stray must compare the link before clearing that field, or `held` would lose
    // its place.
    stray.SetParent(item.GetId(), kItemDetail);
    EXPECT_TRUE(db->RemoveObject(stray));
    EXPECT_TRUE(stray.IsEmpty());
    EXPECT_FALSE(held.IsEmpty());
    EXPECT_EQ(item.GetLink(kItemDetail), held);

    // The object names a parent that no longer exists.
    TQuorvellanObject orphan = db->CreateObject(kParts, TQuorvellanObject(), -1);
    // The item table has no number 77, so the removal finds no parent field to clean up and must
    // still succeed.
    orphan.SetParent(TId(77, kItems), kItemParts);
    EXPECT_TRUE(db->RemoveObject(orphan));
    EXPECT_TRUE(orphan.IsEmpty());
}
