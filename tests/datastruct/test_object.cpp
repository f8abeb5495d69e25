// The object handle: masters and copies, script reference counts, typed
// reads and writes, names, links and structure.
#include "fixtures.h"

#include "baselib/log.h"

using namespace testschema;

namespace
{
// Exercises object handles against the database that the fixture supplies as db, creating records
// with Room, Item and Part. A handle a caller holds is a copy registered with one master per
// record. Order is read and written through that master, and removing the record empties the
// copies still attached to it. Scripts and lists obtained from GetList share one counted copy per
// record, so each reference taken must be given back with LuaDecRef or by clearing the list.
// Writes go from the handle into the record, may call registered handlers depending on the event
// mode, and set the database's modified flag.
class Handle : public DatabaseTest
{
};
} // namespace

// Reads on an empty handle return a fixed fallback for each type, such as -1 for numbers and a
// zero rectangle, and the setters return false. Code that still holds a handle after its object
// went away relies on this.
TEST_F(Handle, EmptyHandleDefaults)
{
    // The capture has to exist before the first call on the handle, because the count at the end
    // must cover all of them.
    TLogCapture capture;
    TQuorvellanObject empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetId(), TId(-1, -1));
    EXPECT_EQ(empty.GetInt(kRoomCount), -1);
    EXPECT_EQ(empty.GetFloat(kRoomScale), -1.0f);
    EXPECT_FALSE(empty.GetBool(kRoomFlag));
    EXPECT_EQ(empty.GetStr(kRoomTitle), "");
    EXPECT_FALSE(empty.GetPath(kRoomMusic).IsOk());
    EXPECT_EQ(empty.GetPoint(kRoomEntry), wxPoint(0, 0));
    EXPECT_EQ(empty.GetRect(kRoomBounds), wxRect(0, 0, 0, 0));
    EXPECT_EQ(empty.GetSprite(kRoomBackground), TSprite());
    EXPECT_FALSE(empty.GetName().IsOk());
    EXPECT_EQ(empty.GetValue(kRoomCount, eTypeData::Int), nullptr);
    EXPECT_EQ(empty.GetTypeField(kRoomCount), eTypeData::NoType);
    EXPECT_EQ(empty.GetTypeLink(kRoomFocus), -2);
    EXPECT_EQ(empty.GetLastModified(), -1);
    EXPECT_FALSE(empty.IsTemporary());
    EXPECT_EQ(empty.GetNameInList(), "");
    EXPECT_EQ(empty.GetParentField(), -1);
    EXPECT_TRUE(empty.GetParent().IsEmpty());
    EXPECT_TRUE(empty.GetLink(kRoomFocus).IsEmpty());
    EXPECT_EQ(empty.GetLinksHighestOrder(kRoomItems), 0);
    EXPECT_EQ(empty.GetLinksListSize(kRoomItems), 0);

    EXPECT_FALSE(empty.SetValue(kRoomCount, 3, eSendEventAlways));
    EXPECT_FALSE(empty.SetName("x"));
    EXPECT_FALSE(empty.SetLink(kRoomFocus, empty, true));
    EXPECT_FALSE(empty.ChangeOrder(eMoveOrderUp));
    // These calls give no result to check; the test shows that they return normally and, through
    // the count below, that they log nothing.
    TRecordingHandler handler;
    empty.RegisterEventHandler(&handler, eEvtValueChanged);
    empty.Remove();

    // The containers are filled beforehand to show that a read from an empty handle leaves the
    // caller's contents alone: one rectangle goes in and one is still there. A read from a real
    // object with an empty field clears the container instead, as TypedReadsAndWrites shows.
    std::vector<wxRect> rects = {wxRect(1, 1, 1, 1)};
    EXPECT_EQ(empty.GetRects(kRoomAreas, rects), 0);
    EXPECT_EQ(rects.size(), 1u);
    TQList list;
    list.push_back(empty);
    EXPECT_FALSE(empty.GetLinks(kRoomItems, eTypeOrderSorted, list));
    EXPECT_FALSE(empty.GetList(kRoomItems, list));
    EXPECT_EQ(list.size(), 1u);
    // Nothing on an empty handle logs.
    EXPECT_EQ(capture.Count(-1), 0);
}

// The any-object handle is a value of its own and no wildcard: it equals another any-object
// handle, but neither the empty handle nor a real room.
TEST_F(Handle, Equality)
{
    TQuorvellanObject a = Room();
    TQuorvellanObject b = Room();
    const TQuorvellanObject empty;
    const TQuorvellanObject any(true);
    EXPECT_TRUE(a == TQuorvellanObject(a));
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == empty);
    EXPECT_FALSE(empty == any);
    EXPECT_TRUE(empty == TQuorvellanObject());
    EXPECT_TRUE(any == TQuorvellanObject(true));
    EXPECT_FALSE(any == a);
}

TEST_F(Handle, CopiesAttachToTheMaster)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject* master = room.GetMaster();
    // Even the handle the fixture returns is a copy, so the master is a separate object.
    EXPECT_NE(master, &room);
    TQuorvellanObject copyOfCopy(room);
    // A copy made from a copy registers with the master directly, so no chain forms that would
    // break when the handle in the middle goes away.
    EXPECT_EQ(copyOfCopy.GetMaster(), master);
    TQuorvellanObject assigned;
    assigned = copyOfCopy;
    EXPECT_EQ(assigned.GetMaster(), master);
    // Reassigning to the same object keeps the registration.
    assigned = room;
    EXPECT_EQ(assigned.GetMaster(), master);

    // An any-object handle turns into an ordinary copy when assigned.
    TQuorvellanObject any(true);
    any = room;
    EXPECT_FALSE(any.IsAnyObject());
    EXPECT_EQ(any.GetMaster(), master);

    // Order and identity are read from the master.
    master->SetOrder(42);
    EXPECT_EQ(copyOfCopy.GetOrder(), 42);
    // The same holds in the other direction: an order set through a copy is stored in the master,
    // where the other copies see it.
    room.SetOrder(5);
    EXPECT_EQ(master->GetOrder(), 5);
}

// Ordinary copies, and the counted copy a script holds, must turn empty when the record is
// removed, so that none of them is left pointing at freed data.
TEST_F(Handle, CopiesEmptyThemselvesWhenTheMasterDies)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject copy(room);
    // A parked counted copy (count 0) goes with the object; a counted copy
    // a script still holds stays until its last reference.
    TQuorvellanObject* parked = room.GetLuaRefCountObject();
    // The count goes from 1 to 0 here, yet the handle is kept for reuse, which is why its count
    // may still be read on the next line.
    parked->LuaDecRef();
    EXPECT_EQ(parked->GetLuaRefCount(), 0);
    TQuorvellanObject* held = room.GetLuaRefCountObject();
    EXPECT_EQ(held, parked);
    TQuorvellanObject* script = copy.GetLuaRefCountObject();
    EXPECT_EQ(script, held);
    // Two requests, one through room and one through copy, raised the parked handle from 0 to 2.
    // The release that follows leaves 1, so one script reference is still open when the room is
    // removed.
    EXPECT_EQ(script->GetLuaRefCount(), 2);
    script->LuaDecRef();

    room.Remove();
    EXPECT_TRUE(room.IsEmpty());
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_TRUE(script->IsEmpty());
    // The script's pointer stays valid after the removal and reads like any other empty handle.
    EXPECT_EQ(script->GetInt(kRoomCount), -1);
    EXPECT_EQ(script->GetLuaRefCount(), 1);
    script->LuaDecRef(); // deleted now: AddressSanitizer sees no leak
    EXPECT_EQ(db->GetListSize(kRooms), 0);
}

TEST_F(Handle, ScriptReferencesShareOneCountedCopy)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject first(room);
    TQuorvellanObject second(room);
    TQuorvellanObject* a = first.GetLuaRefCountObject();
    TQuorvellanObject* b = second.GetLuaRefCountObject();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetLuaRefCount(), 2);
    // a and b are the same pointer, so these two releases take one count from 2 to 0. Reading it
    // afterwards is allowed because the handle is parked with its living object.
    a->LuaDecRef();
    b->LuaDecRef();
    EXPECT_EQ(a->GetLuaRefCount(), 0);
    TQuorvellanObject* again = room.GetLuaRefCountObject();
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->GetLuaRefCount(), 1);
    // The counted copy hands out itself.
    EXPECT_EQ(again->GetLuaRefCountObject(), again);
    EXPECT_EQ(again->GetLuaRefCount(), 2);
    // Both references taken since the handle was reused are given back. A count left above 0 would
    // keep the handle alive after its object is gone.
    again->LuaDecRef();
    again->LuaDecRef();

    // An empty handle gives a new counted empty handle, deleted at 0.
    TQuorvellanObject empty;
    TQuorvellanObject* counted = empty.GetLuaRefCountObject();
    EXPECT_EQ(counted->GetLuaRefCount(), 1);
    EXPECT_TRUE(counted->IsEmpty());
    counted->LuaDecRef();
}

// Lists may hold two kinds of handles, counted ones shared with scripts and uncounted ones of
// their own, and must let go of each kind in its own way.
TEST_F(Handle, ListsOfRealObjects)
{
    TQuorvellanObject a = Room();
    TQuorvellanObject b = Room();
    TQuorvellanObject c = Room();
    {
        // The inner scope ends both lists before the counted handle of a is looked at again.
        TQList list;
        db->GetList(kRooms, list, false);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list.at(0)->GetLuaRefCount(), 1);
        TQList copy;
        // Two entries go in first, so the assignment has to replace existing contents as well as
        // copy new ones.
        copy.push_back(a);
        copy.push_back(b);
        copy = list;
        EXPECT_EQ(Ids(copy), Ids(list));
        // A count of -1 marks an uncounted handle: assigning a list makes plain copies and takes
        // no further reference on the counted ones.
        EXPECT_EQ(copy.at(0)->GetLuaRefCount(), -1);
        // An uncounted handle in a list is deleted when it leaves; the
        // object stays.
        copy.pop_back();
        EXPECT_FALSE(c.IsEmpty());
        // A counted handle whose object went away is deleted with the list.
        b.Remove();
        // The list's own reference keeps the handle of b alive after the removal, so the entry can
        // still be asked and answers that it is empty.
        EXPECT_TRUE(list.at(1)->IsEmpty());
        list.clear();
    }
    // Counted handles released to 0 stay parked with their object.
    TQuorvellanObject* parked = a.GetLuaRefCountObject();
    // A count of 1 shows that clear() gave back the list's reference; had it been kept, this
    // request would make the count 2.
    EXPECT_EQ(parked->GetLuaRefCount(), 1);
    parked->LuaDecRef();
}

TEST_F(Handle, TypedReadsAndWrites)
{
    TQuorvellanObject room = Room();
    const TSprite sprite{wxFileName("pics/bg.png")};
    EXPECT_TRUE(room.SetValue(kRoomFlag, true, eSendEventNever));
    EXPECT_TRUE(room.SetValue(kRoomCount, -5, eSendEventNever));
    EXPECT_TRUE(room.SetValue(kRoomScale, 2.5f, eSendEventNever));
    // The literal is split before the e because a hexadecimal escape takes in every hex digit that
    // follows, and e is one.
    EXPECT_TRUE(room.SetValue(kRoomTitle, wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e"),
                              eSendEventNever));
    EXPECT_TRUE(room.SetValue(kRoomMusic, wxFileName("music", "theme.ogg"), eSendEventNever));
    EXPECT_TRUE(room.SetValue(kRoomEntry, wxPoint(3, -4), eSendEventNever));
    EXPECT_TRUE(room.SetValue(kRoomBounds, wxRect(1, 2, 3, 4), eSendEventNever));
    EXPECT_TRUE(room.SetValue(kRoomBackground, sprite, eSendEventNever));
    EXPECT_TRUE(room.SetValue(kRoomAreas, std::vector<wxRect>{wxRect(0, 0, 2, 2)}, eSendEventNever));
    EXPECT_TRUE(room.SetValue(kRoomFrames, std::vector<TSprite>{sprite, sprite}, eSendEventNever));
    EXPECT_TRUE(room.SetValue(kRoomPoints, std::vector<wxPoint>{wxPoint(1, 1)}, eSendEventNever));
    EXPECT_TRUE(room.SetValue(kRoomTexts, std::vector<TCharHolder>{"a", "b"}, eSendEventNever));
    EXPECT_TRUE(room.SetValue(kRoomNumbers, std::vector<int>{4, 5, 6}, eSendEventNever));
    EXPECT_TRUE(room.SetValue(kRoomFactors, std::vector<float>{0.5f}, eSendEventNever));

    EXPECT_TRUE(room.GetBool(kRoomFlag));
    EXPECT_EQ(room.GetInt(kRoomCount), -5);
    EXPECT_FLOAT_EQ(room.GetFloat(kRoomScale), 2.5f);
    EXPECT_EQ(room.GetStr(kRoomTitle), wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e"));
    EXPECT_EQ(room.GetPath(kRoomMusic).GetFullPath(), "music/theme.ogg");
    EXPECT_EQ(room.GetPoint(kRoomEntry), wxPoint(3, -4));
    EXPECT_EQ(room.GetRect(kRoomBounds), wxRect(1, 2, 3, 4));
    EXPECT_EQ(room.GetSprite(kRoomBackground), sprite);

    std::vector<wxRect> rects;
    std::vector<TSprite> sprites;
    std::vector<wxPoint> points;
    std::vector<TCharHolder> texts;
    // The stale entry shows that reading an empty list field clears the vector, although the call
    // returns 0.
    std::vector<TCharHolder> paths = {"stale"};
    std::vector<int> ints;
    std::vector<float> floats;
    EXPECT_EQ(room.GetRects(kRoomAreas, rects), 1);
    EXPECT_EQ(room.GetSprites(kRoomFrames, sprites), 2);
    EXPECT_EQ(room.GetPoints(kRoomPoints, points), 1);
    EXPECT_EQ(room.GetStrings(kRoomTexts, texts), 2);
    EXPECT_EQ(room.GetPaths(kRoomFiles, paths), 0);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(room.GetInts(kRoomNumbers, ints), 3);
    EXPECT_EQ(room.GetFloats(kRoomFactors, floats), 1);
    // The size also counts the entries of lists of plain values, here the three numbers. A field
    // that holds a single value gives 0.
    EXPECT_EQ(room.GetLinksListSize(kRoomNumbers), 3);
    EXPECT_EQ(room.GetLinksListSize(kRoomFiles), 0);
    EXPECT_EQ(room.GetLinksListSize(kRoomCount), 0);

    // A read with the wrong type gives the scratch default, not the
    // created value.
    TLogCapture capture;
    // The stored 2.5 is not converted to 2. The result is 0, which differs from the -1 an empty
    // handle would give.
    EXPECT_EQ(room.GetInt(kRoomScale), 0);
    EXPECT_EQ(room.GetInt(kItemWeight), 0);
    EXPECT_GT(capture.Count(eLogWarning), 0);
}

// The modified flag and the notification are independent: an accepted write sets the flag even if
// the value is equal and no handler is called.
TEST_F(Handle, WritesMarkTheDatabaseModified)
{
    TQuorvellanObject room = Room();
    // The value is set to 4 before the handler is registered, so the writes below meet an equal
    // value and this first one is not recorded.
    room.SetValue(kRoomCount, 4, eSendEventNever);
    TRecordingHandler handler;
    room.RegisterEventHandler(&handler, eEvtValueChanged);
    db->SetModified(false);
    // Mode 1 with an equal value: true, nobody notified, yet modified.
    EXPECT_TRUE(room.SetValue(kRoomCount, 4, eSendEventOnChange));
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_TRUE(db->IsModified());
    EXPECT_TRUE(room.SetValue(kRoomCount, 4, eSendEventAlways));
    EXPECT_EQ(handler.calls.size(), 1u);
    // A refused write leaves the flag alone.
    db->SetModified(false);
    // An int offered to a float field is refused rather than converted.
    EXPECT_FALSE(room.SetValue(kRoomScale, 4, eSendEventAlways));
    EXPECT_FALSE(db->IsModified());
}

TEST_F(Handle, Names)
{
    TQuorvellanObject room = Room();
    EXPECT_STREQ(room.GetName().mb_str(), "Unnamed");
    db->SetModified(false);
    EXPECT_TRUE(room.SetName("Hall"));
    EXPECT_TRUE(db->IsModified());
    db->SetModified(false);
    // Setting the name the object already has returns false and leaves the database unmodified.
    // SetValue differs: with an equal value it returns true and sets the flag.
    EXPECT_FALSE(room.SetName("Hall"));
    EXPECT_FALSE(db->IsModified());
    EXPECT_EQ(room.GetNameInList(), "Hall");
    const wxString first = room.GetNameInList();
    TQuorvellanObject other = Room();
    other.SetName("Other");
    EXPECT_EQ(other.GetNameInList(), "Other");
    EXPECT_EQ(first, "Hall"); // a value, not a shared buffer

    // New objects in player mode start without a name.
    TQuorvellan::SetQorPlayerMode(true);
    EXPECT_FALSE(Room().GetName().IsOk());
    // The mode is set on the class and not on one database, so it has to be switched back before
    // further objects are created.
    TQuorvellan::SetQorPlayerMode(false);
    TQuorvellanObject::SetNameNewObject("Fresh");
    EXPECT_STREQ(Room().GetName().mb_str(), "Fresh");
}

TEST_F(Handle, TemporaryFlagAndRevision)
{
    TQuorvellanObject room = Room();
    room.SetTemporary(true);
    EXPECT_TRUE(room.IsTemporary());
    // The value is 2^32 + 5. The revision keeps the low 32 bits, so 5 is read back.
    room.SetLastModified(0x1'0000'0005L);
    EXPECT_EQ(room.GetLastModified(), 5);
    // The revision is signed, so negative values survive.
    room.SetLastModified(-3);
    EXPECT_EQ(room.GetLastModified(), -3);
}

TEST_F(Handle, LinksAndStructure)
{
    TQuorvellanObject hall = Room();
    hall.SetName("Hall");
    TQuorvellanObject key = Item(hall);
    key.SetName("Key");
    TQuorvellanObject lamp = Item(hall);
    lamp.SetName("lamp");
    TQuorvellanObject wick = Part(lamp);
    wick.SetName("Wick");

    EXPECT_EQ(key.GetParent(), hall);
    EXPECT_EQ(key.GetParentField(), kRoomItems);
    // Orders start at 0, so the second of two items has order 1.
    EXPECT_EQ(hall.GetLinksHighestOrder(kRoomItems), 1);
    EXPECT_TRUE(hall.IsLinked(kRoomItems, lamp));
    EXPECT_FALSE(hall.IsLinked(kRoomItems, wick));
    // The argument limits how many ancestors are put in front. With 3, the two that exist are
    // named; with 1, just the nearest; with 0, none.
    EXPECT_EQ(wick.GetNameWithParents(3), "Hall: lamp: Wick");
    EXPECT_EQ(wick.GetNameWithParents(1), "lamp: Wick");
    EXPECT_EQ(wick.GetNameWithParents(0), "Wick");

    TQuorvellanObject found;
    EXPECT_TRUE(hall.GetObjectByName("lamp", kRoomItems, found));
    EXPECT_EQ(found, lamp);
    EXPECT_FALSE(hall.GetObjectByName("Lamp", kRoomItems, found));
    EXPECT_TRUE(hall.GetObjectByNameIgnoreCase("LAMP", kRoomItems, found));
    // The search covers the direct targets of the field; Wick hangs below lamp, so the hall does
    // not find it.
    EXPECT_FALSE(hall.GetObjectByName("Wick", kRoomItems, found));

    // Children are appended to what the list holds.
    TQList children;
    hall.GetChildren(children);
    hall.GetChildren(children);
    EXPECT_EQ(Ids(children), (std::vector<std::string>{Id(key), Id(lamp), Id(key), Id(lamp)}));

    // Sorted and unsorted link lists.
    key.SetOrder(9);
    TQList list;
    hall.GetLinks(kRoomItems, eTypeOrderUnsorted, list);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{Id(key), Id(lamp)}));
    hall.GetLinks(kRoomItems, eTypeOrderSorted, list);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{Id(lamp), Id(key)}));
    // GetLinks reports a field without links as false and empties the list, while GetList returns
    // true for the same field. Callers must not treat the two results alike.
    EXPECT_FALSE(hall.GetLinks(kRoomNeighbours, eTypeOrderSorted, list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(hall.GetList(kRoomNeighbours, list));

    // Links from other objects.
    TQuorvellanObject other = Room();
    other.SetLink(kRoomFocus, lamp, false);
    std::vector<int> fields;
    std::vector<bool> isList, isParent;
    // The three vectors run in parallel: entry i gives the field, whether it is a list, and
    // whether the link is a parent link.
    EXPECT_TRUE(hall.ContainsLinkTo(lamp, fields, isList, isParent));
    EXPECT_EQ(fields, std::vector<int>{kRoomItems});
    EXPECT_EQ(isParent, std::vector<bool>{true});
    TQList holders;
    fields.clear();
    lamp.GetObjectsLinkedTo(holders, fields);
    // The hall also links to lamp, but as its parent, and is not among the holders.
    EXPECT_EQ(Ids(holders), std::vector<std::string>{Id(other)});
    EXPECT_EQ(fields, std::vector<int>{kRoomFocus});

    // A top-level object under the game record names no ancestor.
    TQuorvellanObject game = db->GetGame();
    TQuorvellanObject top = db->CreateObject(kRooms, game, kGameRooms);
    top.SetName("Top");
    EXPECT_EQ(top.GetNameWithParents(3), "Top");
    EXPECT_EQ(top.GetParent(), game);
}

TEST_F(Handle, ReadsWithoutHandles)
{
    TQuorvellanObject hall = Room();
    TQuorvellanObject room = Room();
    TQuorvellanObject a = Item(hall);
    TQuorvellanObject b = Item(hall);
    TQuorvellanObject c = Item(hall);
    // Equal orders keep their list order; the rest sort by order.
    a.SetOrder(5);
    b.SetOrder(1);
    c.SetOrder(5);
    std::vector<TQuorvellanObject*> targets;
    hall.GetListTargets(kRoomItems, targets);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(*targets[0], b);
    EXPECT_EQ(*targets[1], a);
    EXPECT_EQ(*targets[2], c);
    // The pointers are the masters themselves, not new handles, so the caller has nothing to
    // release and must not use them after the object is removed.
    EXPECT_EQ(targets[0], targets[0]->GetMaster());
    // Asking an empty handle clears the vector, so targets of the earlier read cannot be mistaken
    // for results.
    TQuorvellanObject().GetListTargets(kRoomItems, targets);
    EXPECT_TRUE(targets.empty());

    // A list whose links change table from one run to the next, with the
    // game record, a record and a table that do not exist: both forms give
    // the records that exist, in list order for equal orders, each with its
    // number.
    TQuorvellanObject game = db->GetGame();
    TQuorvellanObject left = Room();
    TQuorvellanObject right = Room();
    // With all orders equal, sorting must not move anything, and the result can be compared with
    // the order of the links.
    for (TQuorvellanObject* record : {&left, &right, &a, &game})
        record->SetOrder(0);
    // The links are set by number on the data group, because there is no handle for a record that
    // does not exist.
    TDataGroup* list = room.GetDataGroup();
    // Seven links go in. Item 999 and the two records of table 42 do not exist, so four targets
    // come out.
    for (const TId& id : {left.GetId(), a.GetId(), TId(999, kItems), game.GetId(), TId(1, 42), TId(2, 42),
                          right.GetId()})
        ASSERT_TRUE(list->SetLink(kRoomNeighbours, id, false));
    std::vector<TLinkTarget> numbered;
    room.GetListTargets(kRoomNeighbours, numbered);
    room.GetListTargets(kRoomNeighbours, targets);
    const std::vector<const TQuorvellanObject*> expected{&left, &a, &game, &right};
    ASSERT_EQ(numbered.size(), expected.size());
    ASSERT_EQ(targets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(*numbered[i].record, *expected[i]) << i;
        EXPECT_EQ(numbered[i].record, numbered[i].record->GetMaster()) << i;
        EXPECT_EQ(numbered[i].id, expected[i]->GetId()) << i;
        EXPECT_EQ(targets[i], numbered[i].record) << i;
    }

    // A link: no object, any object, an object, a removed one.
    EXPECT_EQ(room.GetLinkTarget(kRoomFocus), nullptr);
    room.SetLinkAnyObject(kRoomFocus, false);
    // A null target does not tell an any-object link from an unset one.
    EXPECT_EQ(room.GetLinkTarget(kRoomFocus), nullptr);
    room.SetLink(kRoomFocus, b, false);
    ASSERT_NE(room.GetLinkTarget(kRoomFocus), nullptr);
    EXPECT_EQ(*room.GetLinkTarget(kRoomFocus), b);
    b.Remove();
    EXPECT_EQ(room.GetLinkTarget(kRoomFocus), nullptr);
    EXPECT_EQ(TQuorvellanObject().GetLinkTarget(kRoomFocus), nullptr);
}

TEST_F(Handle, SetLinkWithEmptyOrAnyTargetClears)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject item = Item(room);
    room.SetLink(kRoomFocus, item, false);
    // The call succeeds but clears the link; the any-object state is not stored this way.
    // SetLinkAnyObject is the separate call for it.
    EXPECT_TRUE(room.SetLink(kRoomFocus, TQuorvellanObject(true), false));
    EXPECT_TRUE(room.GetLink(kRoomFocus).IsEmpty());
    EXPECT_FALSE(room.GetLink(kRoomFocus).IsAnyObject());
    room.SetLink(kRoomFocus, item, false);
    EXPECT_TRUE(room.ClearLink(kRoomFocus, false));
    EXPECT_TRUE(room.GetLink(kRoomFocus).IsEmpty());
    // A field that holds a number cannot take a link.
    EXPECT_FALSE(room.SetLink(kRoomCount, item, false));
}

// Items belong to the room through parent links, so writing a new list deletes the children that
// are no longer in it.
TEST_F(Handle, ReplacingAChildListRemovesTheOldChildren)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject old = Item(room);
    // The handle from Room() ends with this statement, but the room it names stays in the database
    // as the item's parent.
    TQuorvellanObject elsewhere = Item(Room());
    TQList list;
    list.push_back(elsewhere);
    EXPECT_TRUE(room.SetValue(kRoomItems, list, false));
    EXPECT_TRUE(old.IsEmpty());
    EXPECT_FALSE(elsewhere.IsEmpty());
    EXPECT_TRUE(room.IsLinked(kRoomItems, elsewhere));
}

TEST_F(Handle, CopyContentThroughHandles)
{
    TQuorvellanObject source = Room();
    source.SetName("Original");
    source.SetValue(kRoomCount, 3, eSendEventNever);
    TQuorvellanObject target = Room();
    target.SetName("Target");
    TQuorvellanObject found;
    ASSERT_TRUE(db->GetObjectByName("Target", kRooms, found)); // builds the name index

    // Without the name, the fields are copied and the target keeps its own name.
    target.CopyContent(source, false);
    EXPECT_EQ(target.GetInt(kRoomCount), 3);
    EXPECT_STREQ(target.GetName().mb_str(), "Target");

    // With the name, the object is found under it afterwards.
    target.CopyContent(source, true);
    EXPECT_STREQ(target.GetName().mb_str(), "Original");
    EXPECT_FALSE(db->GetObjectByName("Target", kRooms, found));
    // Both objects are now called Original, so the source has to go before the lookup can show
    // that the index knows the target by its new name.
    source.Remove();
    ASSERT_TRUE(db->GetObjectByName("Original", kRooms, found));
    EXPECT_EQ(found, target);

    TQuorvellanObject empty;
    // Copying into an empty handle does nothing; it does not create an object.
    empty.CopyContent(target, true);
    EXPECT_TRUE(empty.IsEmpty());
}
