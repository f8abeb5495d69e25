// Faults of the database found in review and by probes under the sanitizers,
// each with the behaviour it has now: removal of an object whose name is not
// valid UTF-8, a link listed twice, a copy placed under its own source, a
// change of order that cannot reach its target, and the results of creating
// and removing large child lists.
#include "fixtures.h"
#include "xmltestsupport.h"

#include "baselib/log.h"
#include "datastruct/data.h"
#include "datastruct/table.h"
#include "datastruct/xmlwriter.h"

#include <algorithm>

using namespace testschema;

namespace
{
class Regressions : public DatabaseTest
{
protected:
    std::vector<int> Orders(const std::vector<TQuorvellanObject>& objects) const
    {
        std::vector<int> orders;
        for (const TQuorvellanObject& object : objects)
            orders.push_back(object.GetOrder());
        return orders;
    }
    std::vector<TLink> Links(const TQuorvellanObject& object, int field) const
    {
        return *TData::GetRefLinks(object.GetValue(field, eTypeData::Links));
    }
};

// A name read from a file need not be valid UTF-8. Its entry in the name
// index must leave with the object: the next lookup would read the freed
// object otherwise.
TEST_F(Regressions, RemovingAnObjectWhoseNameIsNotUtf8LeavesNoEntryBehind)
{
    xmltest::TempDir dir;
    xmltest::WriteFile(dir.Path("odd.xml"),
                       xmltest::Project(xmltest::RoomsTable(
                           "<Room name = \"\xFF\xFE\" id=\"0\" order=\"0\"/>"
                           "<Room name = \"Other\" id=\"1\" order=\"1\"/>")));
    ASSERT_TRUE(xmltest::ReadFileAs(*db, dir.Name("odd.xml"), 0, wxString(), false,
                                    eLoadingTypeComplete));
    TQuorvellanObject found;
    ASSERT_TRUE(db->GetObjectByName("Other", kRooms, found));

    TQuorvellanObject odd;
    ASSERT_TRUE(db->GetObjectById(TId(0, kRooms), odd, false));
    ASSERT_EQ(odd.GetName().size(), 3u); // two bytes and the terminator
    EXPECT_TRUE(db->RemoveObject(odd));

    EXPECT_TRUE(db->GetObjectByName("Other", kRooms, found));
    EXPECT_EQ(found.GetId(), TId(1, kRooms));
    EXPECT_FALSE(db->GetObjectByName("Missing", kRooms, found));

    // A rename keeps finding the entry by its stored bytes as well.
    TQuorvellanObject other;
    ASSERT_TRUE(db->GetObjectById(TId(1, kRooms), other, false));
    const char invalid[] = "\xFF\xFF";
    other.SetName(TCharHolder(invalid, invalid + 2));
    other.SetName("Renamed");
    EXPECT_TRUE(db->GetObjectByName("Renamed", kRooms, found));
    TTable* rooms = nullptr;
    ASSERT_TRUE(db->GetTable(kRooms, &rooms));
    EXPECT_EQ(rooms->GetCount(), 1);
}

// A Links field may hold one target twice; the link index holds one entry
// for both.
TEST_F(Regressions, ALinkListedTwice)
{
    TQuorvellanObject a = Room();
    TQuorvellanObject b = Room();
    const int field = kRoomNeighbours;

    // Removing one occurrence keeps the entry while the other remains.
    ASSERT_TRUE(a.GetDataGroup()->SetLink(field, b.GetId(), false));
    ASSERT_TRUE(a.GetDataGroup()->SetLink(field, b.GetId(), false));
    EXPECT_TRUE(Indexed(a.GetId(), b.GetId(), field));
    EXPECT_TRUE(a.RemoveLink(field, b.GetId(), false));
    EXPECT_EQ(Links(a, field).size(), 1u);
    EXPECT_TRUE(Indexed(a.GetId(), b.GetId(), field));
    EXPECT_TRUE(a.RemoveLink(field, b.GetId(), false));
    EXPECT_FALSE(Indexed(a.GetId(), b.GetId(), field));

    // Removing the target takes every occurrence, so no link to its freed
    // number is left for an object created with that number to inherit.
    ASSERT_TRUE(a.GetDataGroup()->SetLink(field, b.GetId(), false));
    ASSERT_TRUE(a.GetDataGroup()->SetLink(field, b.GetId(), false));
    const TId freed = b.GetId();
    EXPECT_TRUE(db->RemoveObject(b));
    EXPECT_TRUE(Links(a, field).empty());
    EXPECT_FALSE(Indexed(a.GetId(), freed, field));
    TQuorvellanObject revived = db->CreateObjectWithId(kRooms, freed, 0);
    ASSERT_FALSE(revived.IsEmpty());
    EXPECT_TRUE(Links(a, field).empty());

    // The same after a load, whose readers list every link they read.
    TQuorvellanObject c = Room();
    a.GetDataGroup()->SetLink(field, c.GetId(), false);
    a.GetDataGroup()->SetLink(field, c.GetId(), false);
    const std::string text = [&] {
        TXMLStringWriter writer;
        EXPECT_TRUE(db->SaveData(writer, nullptr) && writer.FinishWrite());
        return std::string(writer.GetBuffer().GetData(), writer.GetBuffer().GetLen());
    }();
    TTestDatabase loaded;
    ASSERT_TRUE(xmltest::ReadProject(loaded, text));
    loaded.SetupParents();
    loaded.SortLinks();
    TQuorvellanObject loadedA, loadedC;
    ASSERT_TRUE(loaded.GetObjectById(a.GetId(), loadedA, false));
    ASSERT_TRUE(loaded.GetObjectById(c.GetId(), loadedC, false));
    const auto entries = std::count(loaded.GetLinkIndex().begin(), loaded.GetLinkIndex().end(),
                                    TLinkRef(a.GetId(), c.GetId(), field));
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(loaded.RemoveObject(loadedC));
    EXPECT_TRUE(Links(loadedA, field).empty());
}

// A copy placed under its own source joins the source's child list; it is
// not one of the children to copy.
TEST_F(Regressions, CopyUnderItsOwnSource)
{
    TQuorvellanObject room = Room(db->GetGame(), kGameRooms);
    Item(room);
    Item(room);
    TLogCapture capture;
    TQuorvellanObject copy = db->CopyObject(room, room, kRoomItems);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(db->GetListSize(kRooms), 2);
    EXPECT_EQ(db->GetListSize(kItems), 4);
    EXPECT_EQ(copy.GetParent(), room);
    EXPECT_EQ(copy.GetLinksListSize(kRoomItems), 2);
    EXPECT_EQ(room.GetLinksListSize(kRoomItems), 3); // two items and the copy
    EXPECT_FALSE(capture.Has(eLogWarning, ""));
}

// The object takes the target's order when a sibling holds it; when none
// does (a target in another field of the same parent), nothing moves.
TEST_F(Regressions, ChangeOrderTowardsAnOrderNoSiblingHolds)
{
    TQuorvellanObject game = db->GetGame();
    std::vector<TQuorvellanObject> rooms;
    for (int i = 0; i < 3; ++i)
    {
        rooms.push_back(Room(game, kGameRooms));
        rooms.back().SetOrder(10 * (i + 1));
    }
    TQuorvellanObject screen = db->CreateObject(kScreens, game, kGameScreens);

    struct Case
    {
        const char* what;
        int targetOrder;
        size_t object;
        bool result;
        std::vector<int> orders;
    };
    const std::vector<Case> cases = {
        {"an order between two siblings", 15, 0, false, {10, 20, 30}},
        {"an order above every sibling", 99, 1, false, {10, 20, 30}},
        {"the last sibling's order", 30, 0, true, {30, 10, 20}},
    };
    for (const Case& c : cases)
    {
        for (size_t i = 0; i < rooms.size(); ++i)
            rooms[i].SetOrder(10 * static_cast<int>(i + 1));
        screen.SetOrder(c.targetOrder);
        db->SetModified(false);
        EXPECT_EQ(db->ChangeOrder(rooms[c.object], screen), c.result) << c.what;
        EXPECT_EQ(Orders(rooms), c.orders) << c.what;
        EXPECT_EQ(db->IsModified(), c.result) << c.what;
    }
}

// The costs of large child lists changed how orders are found and how a
// removal cascade closes its gaps; the results stay those of the plain
// rules: a new child's order is one above its siblings' highest, whatever
// happened to the list in between.
TEST_F(Regressions, ChildOrdersFollowEveryChangeOfTheList)
{
    TQuorvellanObject room = Room();
    std::vector<TQuorvellanObject> items;
    for (int i = 0; i < 4; ++i)
        items.push_back(Item(room));
    EXPECT_EQ(Orders(items), (std::vector<int>{0, 1, 2, 3}));

    items[1].SetOrder(50); // a sibling's order changes
    EXPECT_EQ(Item(room).GetOrder(), 51);
    TQuorvellanObject highest = items[1];
    EXPECT_TRUE(db->RemoveObject(highest)); // the highest goes
    EXPECT_EQ(Item(room).GetOrder(), 52);   // 51 and 52 are there now
    TQuorvellanObject last;
    {
        TQList list;
        room.GetLinks(kRoomItems, eTypeOrderSorted, list);
        last = *list.back();
    }
    EXPECT_TRUE(db->RemoveObjectWithoutChildren(last)); // its link stays, dangling
    EXPECT_EQ(Item(room).GetOrder(), 52);
    TQuorvellanObject other = Room();
    EXPECT_EQ(Item(other).GetOrder(), 0); // another parent
    EXPECT_EQ(Item(room).GetOrder(), 53);

    // File data may link a number not given out yet: once an object gets
    // it, its order counts.
    TTable* itemTable = nullptr;
    ASSERT_TRUE(db->GetTable(kItems, &itemTable));
    const int next = itemTable->GetNextId();
    TQuorvellanObject holder = Room();
    holder.GetDataGroup()->SetLink(kRoomItems, TId(next + 1, kItems), true, false);
    EXPECT_EQ(Item(holder).GetOrder(), 0);
    EXPECT_EQ(Item(room).GetOrder(), 54); // number next + 1
    EXPECT_EQ(Item(holder).GetOrder(), 55);

    room.GetDataGroup()->ClearLinks(kRoomItems);
    EXPECT_EQ(Item(room).GetOrder(), 0);
}

TEST_F(Regressions, RemovingAParentWithManyChildren)
{
    TQuorvellanObject game = db->GetGame();
    TQuorvellanObject keep = Room(game, kGameRooms);
    TQuorvellanObject room = Room(game, kGameRooms);
    TQuorvellanObject after = Room(game, kGameRooms);
    std::vector<TQuorvellanObject> items;
    for (int i = 0; i < 200; ++i)
    {
        items.push_back(Item(room));
        items.back().SetName(i % 2 ? "odd" : "even");
        Part(items.back());
    }
    TQuorvellanObject outside = Item(keep);
    outside.SetName("odd");
    keep.SetLink(kRoomFocus, items[7], false);
    TQuorvellanObject found;
    ASSERT_TRUE(db->GetObjectByName("odd", kItems, found)); // the name index is built

    EXPECT_TRUE(db->RemoveObject(room));
    EXPECT_TRUE(room.IsEmpty());
    for (const TQuorvellanObject& item : items)
        EXPECT_TRUE(item.IsEmpty());
    EXPECT_EQ(db->GetListSize(kItems), 1);
    EXPECT_EQ(db->GetListSize(kParts), 0);
    EXPECT_EQ(db->GetListSize(kRooms), 2);
    EXPECT_TRUE(keep.GetLink(kRoomFocus).IsEmpty());
    EXPECT_EQ(game.GetLinksListSize(kGameRooms), 2);
    ASSERT_TRUE(db->GetObjectByName("odd", kItems, found));
    EXPECT_EQ(found, outside);
    EXPECT_FALSE(db->GetObjectByName("even", kItems, found));
    TTable* table = nullptr;
    ASSERT_TRUE(db->GetTable(kItems, &table));
    EXPECT_EQ(table->GetObjectAt(0)->GetId(), outside.GetId());
    EXPECT_EQ(Item(after).GetId().GetObjectId(), outside.GetId().GetObjectId() + 1);
}
} // namespace
