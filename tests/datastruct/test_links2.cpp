// Links and structure through the handle: reads that meet targets which are
// gone, writes to fields of the wrong type, and names along parent chains.
#include "fixtures.h"

#include "baselib/log.h"
#include "datastruct/data.h"

using namespace testschema;

namespace
{
// Adds nothing to DatabaseTest but a suite name. gtest builds a new fixture object for each test,
// so the tests do not depend on each other's rooms.
class LinkReads : public DatabaseTest
{
};
} // namespace

TEST_F(LinkReads, PlayerModeReadsSkipTargetsThatAreGone)
{
    // Player mode is on while the links are made and the targets removed, and the links survive
    // that removal. It is switched off again before the reads, so the skipping below is seen with
    // the mode off.
    TQuorvellan::SetQorPlayerMode(true);
    TQuorvellanObject room = Room();
    TQuorvellanObject a = Room();
    TQuorvellanObject gone = Room();
    TQuorvellanObject b = Room();
    a.SetName("A");
    gone.SetName("Gone");
    b.SetName("B");
    // The orders run against the link order: a, gone, b are linked with orders 4, 50, 2. Unsorted
    // reads therefore give a, b and sorted reads give b, a. The highest order must come out as 4,
    // because the 50 belongs to the removed room.
    a.SetOrder(4);
    gone.SetOrder(50);
    b.SetOrder(2);
    room.SetLink(kRoomNeighbours, a, false);
    room.SetLink(kRoomNeighbours, gone, false);
    room.SetLink(kRoomNeighbours, b, false);
    TQuorvellanObject item = Item(room);
    room.SetLink(kRoomFocus, item, false);
    // The expected size has to be taken while gone still exists: the size of all three neighbours
    // less that of gone itself.
    const long sizeOfLiving = room.GetLinksSizeMemory(kRoomNeighbours)
                              - gone.GetSizeMemory(false, false);
    gone.Remove();
    item.Remove();
    TQuorvellan::SetQorPlayerMode(false);

    // The links stay stored and count, but read as no object.
    EXPECT_EQ(room.GetLinksListSize(kRoomNeighbours), 3);
    EXPECT_TRUE(room.GetLink(kRoomFocus).IsEmpty());
    EXPECT_FALSE(room.GetLink(kRoomFocus).IsAnyObject());
    TQList list;
    EXPECT_TRUE(room.GetLinks(kRoomNeighbours, eTypeOrderUnsorted, list));
    EXPECT_EQ(Ids(list), (std::vector<std::string>{Id(a), Id(b)}));
    // The list still holds two handles from the read before. The result is again exactly two, so
    // GetLinks replaces the content of the list and does not append to it.
    EXPECT_TRUE(room.GetLinks(kRoomNeighbours, eTypeOrderSorted, list));
    EXPECT_EQ(Ids(list), (std::vector<std::string>{Id(b), Id(a)}));
    // Any order value other than sorted keeps link order.
    EXPECT_TRUE(room.GetLinks(kRoomNeighbours, static_cast<eTypeOrder>(7), list));
    EXPECT_EQ(Ids(list), (std::vector<std::string>{Id(a), Id(b)}));
    EXPECT_EQ(room.GetLinksHighestOrder(kRoomNeighbours), 4);
    EXPECT_EQ(room.GetLinksSizeMemory(kRoomNeighbours), sizeOfLiving);
    TQuorvellanObject found;
    EXPECT_FALSE(room.GetObjectByName("Gone", kRoomNeighbours, found));
    EXPECT_TRUE(found.IsEmpty());
    EXPECT_TRUE(room.GetObjectByName("B", kRoomNeighbours, found));
    EXPECT_EQ(found, b);
}

TEST_F(LinkReads, ChildListsSkipMissingTargets)
{
    // File data can name a child that does not exist.
    TQuorvellanObject room = Room();
    TQuorvellanObject first = Item(room);
    // This works on the stored vector itself and not on a copy, so the link to item 77 goes in
    // without a handle for such an object. It lands between the links to first and last.
    std::vector<TLink>& links =
        *TData::GetRefLinks(room.GetDataGroup()->GetValue(kRoomItems, eTypeData::Links));
    links.push_back(TLink(TId(77, kItems), kRoomItems, true));
    TQuorvellanObject last = Item(room);

    TQList children;
    // GetChildren appends, unlike GetLinks: the room put in beforehand must still be at the front
    // of the result.
    children.push_back(room);
    room.GetChildren(children);
    EXPECT_EQ(Ids(children), (std::vector<std::string>{Id(room), Id(first), Id(last)}));
    EXPECT_EQ(room.GetLinksListSize(kRoomItems), 3);
    // The missing child counts in the list size of 3 but has no order to offer, so the highest
    // order comes from the two living items.
    EXPECT_EQ(room.GetLinksHighestOrder(kRoomItems), 1);
}

TEST_F(LinkReads, EmptyHandleLeavesListsAlone)
{
    TQuorvellanObject room = Room();
    TQList list;
    list.push_back(room);
    TQuorvellanObject empty;
    // The handle has to be checked before the list is emptied. On a set handle GetLinks replaces
    // the content, but here the room must still be in the list afterwards.
    EXPECT_FALSE(empty.GetLinks(kRoomNeighbours, eTypeOrderSorted, list));
    EXPECT_FALSE(empty.GetList(kRoomNeighbours, list));
    empty.GetChildren(list);
    EXPECT_EQ(Ids(list), std::vector<std::string>{Id(room)});
    EXPECT_FALSE(empty.SetValue(kRoomNeighbours, list, true));
    EXPECT_FALSE(empty.SetLink(kRoomFocus, room, true));
    EXPECT_FALSE(empty.SetLinkAnyObject(kRoomFocus, true));
    EXPECT_FALSE(empty.RemoveLink(kRoomNeighbours, room.GetId(), true));
    EXPECT_FALSE(empty.IsLinked(kRoomNeighbours, room));
    EXPECT_EQ(empty.GetParentField(), -1);
    EXPECT_TRUE(empty.GetParent().IsEmpty());
    EXPECT_EQ(empty.GetNameWithParents(3), "");
    // There is no result to check; the test passes if removing through an empty handle simply
    // returns.
    empty.Remove();
}

TEST_F(LinkReads, SameNameTwiceGivesTheFirstInLinkOrder)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject first = Room();
    TQuorvellanObject second = Room();
    first.SetName("Twin");
    second.SetName("Twin");
    // The room named second is linked before first, so a search by creation order would return the
    // wrong twin.
    room.SetLink(kRoomNeighbours, second, false);
    room.SetLink(kRoomNeighbours, first, false);
    TQuorvellanObject found;
    EXPECT_TRUE(room.GetObjectByName("Twin", kRoomNeighbours, found));
    EXPECT_EQ(found, second);
    EXPECT_TRUE(room.GetObjectByNameIgnoreCase("tWIN", kRoomNeighbours, found));
    EXPECT_EQ(found, second);
    // A miss leaves the output handle as it was.
    EXPECT_FALSE(room.GetObjectByName("twin", kRoomNeighbours, found));
    EXPECT_EQ(found, second);
}

TEST_F(LinkReads, IsLinkedByFieldKind)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject item = Item(room);
    EXPECT_TRUE(room.IsLinked(kRoomItems, item));
    EXPECT_FALSE(room.IsLinked(kRoomFocus, item));
    room.SetLink(kRoomFocus, item, false);
    EXPECT_TRUE(room.IsLinked(kRoomFocus, item));
    // A cleared Link field holds no object, and no handle names that.
    room.ClearLink(kRoomFocus, false);
    // A cleared link and an empty handle both carry the id (-1,-1), so comparing ids alone would
    // report a link here.
    EXPECT_FALSE(room.IsLinked(kRoomFocus, TQuorvellanObject()));
    EXPECT_FALSE(room.IsLinked(kRoomFocus, TQuorvellanObject(true)));
}

namespace
{
class LinkWrites : public DatabaseTest
{
};
} // namespace

TEST_F(LinkWrites, ListOnlyReplacesALinksField)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject item = Item(room);
    TQuorvellanObject other = Room();
    room.SetLink(kRoomFocus, item, false);
    room.SetValue(kRoomCount, 3, eSendEventNever);
    TRecordingHandler handler;
    // Registered after the starting values are set, so the handler can record only events from the
    // refused writes.
    room.RegisterEventHandler(&handler, eEvtValueChanged);
    TQList list;
    list.push_back(other);

    TLogCapture capture;
    // The setup above has changed the database, so the flag is reset first. If it is set later, a
    // refused write has touched the data.
    db->SetModified(false);
    EXPECT_FALSE(room.SetValue(kRoomFocus, list, true));
    EXPECT_FALSE(room.SetValue(kRoomCount, list, true));
    EXPECT_EQ(room.GetLink(kRoomFocus), item);
    EXPECT_EQ(room.GetInt(kRoomCount), 3);
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_FALSE(db->IsModified());
    EXPECT_EQ(capture.Count(-1), 0);

    // A field of another table is refused too, with the storage's warning.
    EXPECT_FALSE(room.SetValue(kItemParts, list, true));
    EXPECT_TRUE(capture.Has(eLogWarning, "ItemParts"));
    // The item is both a child of the room and the target of its focus link, and the refused list
    // writes must not have removed it.
    EXPECT_FALSE(item.IsEmpty());
}

TEST_F(LinkWrites, NameWithParentsEndsAtACycle)
{
    // File data in which two items hold each other as children.
    TQuorvellanObject x = db->CreateObject(kItems, TQuorvellanObject(), -1);
    TQuorvellanObject y = db->CreateObject(kItems, TQuorvellanObject(), -1);
    x.SetName("X");
    y.SetName("Y");
    // Both items are created without a parent, since neither can name the other before both exist.
    // These two calls then close the loop.
    x.SetParent(y.GetId(), kItemDetail);
    y.SetParent(x.GetId(), kItemDetail);
    EXPECT_EQ(x.GetNameWithParents(1), "Y: X");
    // The number limits how many parents are put in front of the name. The walk also ends when it
    // comes back to an object already named, so even 1 << 30 gives "Y: X" and not "X: Y: X". A
    // negative number gives the object's own name alone.
    EXPECT_EQ(x.GetNameWithParents(1 << 30), "Y: X");
    EXPECT_EQ(y.GetNameWithParents(3), "X: Y");
    EXPECT_EQ(x.GetNameWithParents(-4), "X");
}
