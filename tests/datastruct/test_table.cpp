// Tables: numbering, lookups by number and name, creation, removal, orders,
// active records, writing.
#include "fixtures.h"
#include "recordingwriter.h"

#include "baselib/log.h"
#include "datastruct/table.h"

#include <algorithm>

using namespace testschema;

namespace
{
// The helpers ask the database for a table by number and return a reference to the table itself.
// Tests hold such a reference while they create and remove objects, and see the changes through
// it.
class Table : public DatabaseTest
{
protected:
    // The check is an EXPECT because the ASSERT macros leave the function with a plain return,
    // which does not compile in a function that returns a value.
    TTable& Rooms()
    {
        TTable* table = nullptr;
        EXPECT_TRUE(db->GetTable(kRooms, &table));
        return *table;
    }
    TTable& Running()
    {
        TTable* table = nullptr;
        EXPECT_TRUE(db->GetTable(kRunningRooms, &table));
        return *table;
    }
    // Reads the numbers by position and does not sort them, so a comparison with a literal list
    // also checks the order in which the table keeps its objects.
    std::vector<int> Numbers(TTable& table)
    {
        std::vector<int> numbers;
        for (int i = 0; i < table.GetCount(); ++i)
            numbers.push_back(table.GetObjectAt(static_cast<size_t>(i))->GetId().GetObjectId());
        return numbers;
    }
};
} // namespace

// Numbers count per table from 0. Orders depend on where the object is created: at top level, in a
// list field or in a single link field.
TEST_F(Table, NumbersAndOrdersOfNewObjects)
{
    TQuorvellanObject a = Room();
    TQuorvellanObject b = Room();
    TQuorvellanObject c = Room();
    EXPECT_EQ(a.GetId(), TId(0, kRooms));
    EXPECT_EQ(c.GetId(), TId(2, kRooms));
    EXPECT_EQ(b.GetOrder(), 1);

    // Children under a Links field count their own orders from 0.
    TQuorvellanObject x = Item(c);
    TQuorvellanObject y = Item(c);
    TQuorvellanObject z = Item(c);
    EXPECT_EQ(std::vector<int>({x.GetOrder(), y.GetOrder(), z.GetOrder()}),
              std::vector<int>({0, 1, 2}));
    // Under a Link field the order is the number.
    TQuorvellanObject detail = db->CreateObject(kParts, x, kItemDetail);
    // The parts table numbers these three 0, 1 and 2. The middle one sits in a list field, so its
    // order is 0 although its number is 1. The last is the first detail of y, yet its order is 2,
    // taken from its number.
    TQuorvellanObject part = Part(x);
    TQuorvellanObject second = db->CreateObject(kParts, y, kItemDetail);
    EXPECT_EQ(detail.GetOrder(), 0);
    EXPECT_EQ(part.GetOrder(), 0);
    EXPECT_EQ(second.GetOrder(), 2);
    // The create callback ran.
    EXPECT_EQ(x.GetInt(kItemWeight), kItemWeightDefault);

    // A child made with its order holds it; the next one goes above the
    // highest, whether the given order was above the others or below, and
    // also after another change of orders.
    TTable* items = nullptr;
    ASSERT_TRUE(db->GetTable(kItems, &items));
    // The items under c hold orders 0, 1 and 2 here. After the given 10 the next is 11. The given
    // 5 stays below that, so the next is 12.
    EXPECT_EQ(items->CreateObject(c, kRoomItems, true, 10).GetOrder(), 10);
    EXPECT_EQ(Item(c).GetOrder(), 11);
    EXPECT_EQ(items->CreateObject(c, kRoomItems, false, 5).GetOrder(), 5);
    EXPECT_EQ(Item(c).GetOrder(), 12);
    // This raises the highest order without creating anything. A table that remembered only the
    // orders it gave out itself would answer 13 below; the right answer is 21, one above z, even
    // though an order of 1 was given in between.
    z.SetOrder(20);
    EXPECT_EQ(items->CreateObject(c, kRoomItems, true, 1).GetOrder(), 1);
    EXPECT_EQ(Item(c).GetOrder(), 21);
}

// Covers the three ways a number gets into a table: counted by the table, given by the caller, and
// filled in later on an object created for loading. The next id has to stay above the numbers from
// all three.
TEST_F(Table, CreateWithIdKeepsNumbersSortedAndUnique)
{
    TTable& rooms = Rooms();
    Room();
    Room();
    Room();
    EXPECT_EQ(rooms.GetNextId(), 3);

    // A given number may leave a gap. The next id jumps from 3 to 11, and the numbers 3 to 9 are
    // not handed out afterwards.
    TQuorvellanObject ten = db->CreateObjectWithId(kRooms, TId(10, kRooms), 4);
    EXPECT_EQ(ten.GetId(), TId(10, kRooms));
    EXPECT_EQ(ten.GetOrder(), 4);
    EXPECT_EQ(rooms.GetNextId(), 11);
    EXPECT_EQ(Room().GetId().GetObjectId(), 11);

    // Below the next id: inserted in order, next id unchanged.
    db->RemoveObject(*rooms.GetObject(TId(1, kRooms)));
    // Number 1 is free again after the removal, and a caller that names it explicitly may have it.
    // Only the automatic numbering passes over freed numbers.
    TQuorvellanObject one = db->CreateObjectWithId(kRooms, TId(1, kRooms), 0);
    EXPECT_FALSE(one.IsEmpty());
    EXPECT_EQ(Numbers(rooms), (std::vector<int>{0, 1, 2, 10, 11}));
    EXPECT_EQ(rooms.GetNextId(), 12);

    // A taken or negative number is refused.
    EXPECT_TRUE(db->CreateObjectWithId(kRooms, TId(2, kRooms), 0).IsEmpty());
    EXPECT_TRUE(db->CreateObjectWithId(kRooms, TId(-1, kRooms), 0).IsEmpty());
    // A refused creation must not use up a number, so the next id is still the 12 seen before the
    // two attempts.
    EXPECT_EQ(rooms.GetNextId(), 12);
    EXPECT_TRUE(db->CreateObjectWithId(99, TId(1, 99), 0).IsEmpty());

    // A next id below the numbers present (a file that said so) does not
    // make CreateObject hand out a taken number.
    rooms.NotifyNewId(3); // no effect: below the next id
    // An object created for loading has no number yet and reports -1. Its order is 5, as many as
    // the objects the table held before it.
    TQuorvellanObject* loaded = rooms.CreateObjectLoad();
    EXPECT_EQ(loaded->GetId().GetObjectId(), -1);
    EXPECT_EQ(loaded->GetOrder(), 5);
    // The number 40 arrives through the object's storage, not through a creation call on the
    // table, whose next id was last seen at 12. The creation that follows must step over it and
    // give 41.
    loaded->GetDataGroup()->Serialize(40, 40, 7, TCharHolder("Loaded"));
    EXPECT_EQ(loaded->GetLastModified(), 7);
    TQuorvellanObject next = Room();
    EXPECT_EQ(next.GetId().GetObjectId(), 41);
    // Reporting a number that is already in use leaves the next id directly above it.
    rooms.NotifyNewId(41);
    EXPECT_EQ(rooms.GetNextId(), 42);
}

TEST_F(Table, NumbersAreNeverReused)
{
    TQuorvellanObject a = Room();
    TQuorvellanObject b = Room();
    // The copy is a second handle to the same object, not a second object. Removal empties both
    // handles, and a further removal through the emptied copy answers false.
    TQuorvellanObject copy(b);
    EXPECT_TRUE(db->RemoveObject(b));
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_FALSE(db->RemoveObject(copy));
    // The removed object had the highest number, the case in which "last number plus one" would
    // hand out 1 again. The answer must be 2.
    EXPECT_EQ(Room().GetId().GetObjectId(), 2);
    EXPECT_EQ(Rooms().GetNextId(), 3);
}

TEST_F(Table, LookupsByNumber)
{
    TTable& rooms = Rooms();
    // This form returns a pointer and gives null for a miss, here on a table with no objects.
    EXPECT_FALSE(rooms.GetObject(TId(0, kRooms)));
    for (int i = 0; i < 7; ++i)
        Room();
    for (int i = 0; i < 7; ++i)
    {
        TQuorvellanObject found;
        EXPECT_TRUE(rooms.GetObject(TId(i, kRooms), found, true)) << i;
        EXPECT_EQ(found.GetId().GetObjectId(), i);
    }

    TLogCapture capture;
    TQuorvellanObject found;
    // Mind the last argument: on the table, true keeps a miss silent and false logs it. On the
    // database call further down it is the reverse, where true logs and false is silent.
    EXPECT_FALSE(rooms.GetObject(TId(7, kRooms), found, true));
    EXPECT_EQ(capture.Count(-1), 0);
    EXPECT_FALSE(rooms.GetObject(TId(7, kRooms), found, false));
    EXPECT_TRUE(capture.Has(eLogWarning, "Error: can't find object 7 in table Rooms"));
    // The database reports misses only when asked.
    capture.Clear();
    EXPECT_FALSE(db->GetObjectById(TId(9, kRooms), found, false));
    EXPECT_EQ(capture.Count(-1), 0);
    EXPECT_FALSE(db->GetObjectById(TId(9, kRooms), found, true));
    EXPECT_EQ(capture.Count(eLogWarning, "can't find object 9"), 1);

    // The form that fills a pointer takes a reference for the caller, so the count is 1 and must
    // be given back with LuaDecRef.
    TQuorvellanObject* counted = nullptr;
    EXPECT_TRUE(rooms.GetObject(TId(3, kRooms), &counted, true));
    EXPECT_EQ(counted->GetLuaRefCount(), 1);
    counted->LuaDecRef();
    TQuorvellanObject* master = nullptr;
    // This form hands out the master handle itself, and no LuaDecRef follows it.
    EXPECT_TRUE(rooms.GetObjectNoCopy(TId(3, kRooms), &master, true));
    EXPECT_EQ(master, master->GetMaster());
}

TEST_F(Table, LookupsByNumberAcrossGaps)
{
    // Numbers that do not start at 0 and leave gaps: each is found at its
    // place, and no number between them is.
    TTable& rooms = Rooms();
    const std::vector<int> present = {3, 4, 6, 9, 10, 20};
    for (int number : present)
        ASSERT_FALSE(db->CreateObjectWithId(kRooms, TId(number, kRooms), 0).IsEmpty());
    // The range runs from before the first number to beyond the last, so misses occur at both ends
    // and in the gaps between.
    for (int number = -2; number <= 22; ++number)
    {
        const bool expected = std::find(present.begin(), present.end(), number) != present.end();
        TQuorvellanObject* master = nullptr;
        EXPECT_EQ(rooms.GetObjectNoCopy(TId(number, kRooms), &master, true), expected) << number;
        if (expected)
        {
            EXPECT_EQ(master->GetId().GetObjectId(), number);
        }
        // The start value 99 is no possible answer, since positions end at 6 here. A lookup that
        // left the variable alone on a miss would therefore fail the check below.
        size_t position = 99;
        EXPECT_EQ(rooms.GetObjectPosition(TId(number, kRooms), position), expected) << number;
        // A miss names the place where the number would go.
        const size_t below = static_cast<size_t>(
            std::count_if(present.begin(), present.end(), [number](int p) { return p < number; }));
        // For example, 5 is missing and has 3 and 4 below it, so its place is 2. For 22 it is 6,
        // one past the last object.
        EXPECT_EQ(position, below) << number;
    }
}

TEST_F(Table, NameIndex)
{
    TTable& rooms = Rooms();
    TQuorvellanObject found;
    // An empty table: the index is built empty.
    EXPECT_FALSE(rooms.GetByName("Hall", found));

    TQuorvellanObject hall = Room();
    hall.SetName("Hall");
    // Added after the index was built: pending until the next lookup.
    EXPECT_EQ(rooms.GetObject(wxString("Hall")), nullptr);
    // GetByName first files the objects that wait and then searches. The lookup by pointer only
    // searches what is filed, which is why it gives null before this line and finds the hall after
    // it.
    EXPECT_TRUE(rooms.GetByName("Hall", found));
    EXPECT_EQ(found, hall);
    EXPECT_NE(rooms.GetObject(wxString("Hall")), nullptr);

    // Case matters.
    EXPECT_FALSE(rooms.GetByName("hall", found));

    // Renames keep the built index exact.
    hall.SetName("Zoo");
    EXPECT_FALSE(rooms.GetByName("Hall", found));
    EXPECT_TRUE(rooms.GetByName("Zoo", found));

    // A pending object renamed is filed under its new name.
    TQuorvellanObject attic = Room();
    // No lookup comes between the two names, so the object is still waiting when the second one is
    // set, and the first must not appear in the index.
    attic.SetName("Attic");
    attic.SetName("Cellar");
    EXPECT_TRUE(rooms.GetByName("Cellar", found));
    EXPECT_EQ(found, attic);
    EXPECT_FALSE(rooms.GetByName("Attic", found));

    // Two objects of one name: one is found; after its removal the other.
    TQuorvellanObject twin1 = Room();
    TQuorvellanObject twin2 = Room();
    twin1.SetName("Twin");
    twin2.SetName("Twin");
    ASSERT_TRUE(rooms.GetByName("Twin", found));
    // The handle in found becomes empty with this removal, as it belongs to the same object. The
    // next lookup has to fill it with the other twin.
    TQuorvellanObject first(found);
    first.Remove();
    ASSERT_TRUE(rooms.GetByName("Twin", found));
    EXPECT_FALSE(found.IsEmpty());
    // Which twin is found first is left open, so either is accepted. The check before this one
    // rules out the removed twin, whose handles are empty.
    EXPECT_TRUE(found == twin1 || found == twin2);
    found.Remove();
    EXPECT_FALSE(rooms.GetByName("Twin", found));

    // UTF-8 names and the counted form.
    TQuorvellanObject umlaut = Room();
    // The literal is split because a hex escape takes in as many hex digits as follow. Without the
    // split, the "c" of "che" would become part of the escape.
    umlaut.SetName(wxString::FromUTF8("K\xC3\xBC" "che"));
    TQuorvellanObject* counted = nullptr;
    ASSERT_TRUE(db->GetObjectByName(wxString::FromUTF8("K\xC3\xBC" "che"), kRooms, &counted));
    EXPECT_EQ(*counted, umlaut);
    counted->LuaDecRef();
    EXPECT_FALSE(db->GetObjectByName("Hall", 77, found));
}

// Objects that wait to be filed may be renamed and removed before the next
// lookup; an object made after a removal (perhaps at the same address) is
// filed once, under its last name, and leaves the index with its removal.
TEST_F(Table, WaitingObjectsRenamedAndRemovedBeforeTheUpdate)
{
    TTable& rooms = Rooms();
    TQuorvellanObject found;
    // This lookup has to come first. Objects created before the index exists would be picked up
    // when it is built and would not go through the waiting state that this test is about.
    EXPECT_FALSE(rooms.GetByName("Room 0", found)); // builds the index
    std::vector<wxString> gone;
    std::vector<std::pair<wxString, TQuorvellanObject>> kept;
    for (int i = 0; i < 30; ++i)
    {
        TQuorvellanObject room = Room();
        room.SetName(wxString::Format("Draft %d", i));
        room.SetName(wxString::Format("Room %d", i));
        // With 30 rounds, the ten divisible by 3 remove their room while it waits and create
        // another in its place. That leaves 20 objects named "Room" and 10 named "Again".
        if (i % 3 != 0)
        {
            kept.emplace_back(wxString::Format("Room %d", i), room);
            continue;
        }
        gone.push_back(wxString::Format("Room %d", i));
        room.Remove();
        TQuorvellanObject again = Room();
        again.SetName(wxString::Format("Again %d", i));
        kept.emplace_back(wxString::Format("Again %d", i), again);
    }
    // The first lookup in this loop files what has gathered during the rounds; the later ones
    // search an index that is already up to date.
    for (const auto& [name, object] : kept)
    {
        ASSERT_TRUE(rooms.GetByName(name, found)) << name;
        EXPECT_EQ(found, object) << name;
    }
    for (const wxString& name : gone)
        EXPECT_FALSE(rooms.GetByName(name, found)) << name;
    // The draft names were replaced before anything was filed, so even the objects that still
    // exist must not be found under them.
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE(rooms.GetByName(wxString::Format("Draft %d", i), found)) << i;
    // Removed after filing: no entry of theirs is left behind.
    for (auto& [name, object] : kept)
    {
        if (name.StartsWith("Again"))
            object.Remove();
    }
    // Removing the "Again" objects must take out their entries and leave those of the "Room"
    // objects in place, so both outcomes are checked over the whole list.
    for (const auto& [name, object] : kept)
        EXPECT_EQ(rooms.GetByName(name, found), name.StartsWith("Room")) << name;
}

TEST_F(Table, NameIndexPositions)
{
    TTable& rooms = Rooms();
    std::vector<TQuorvellanObject> objects;
    for (const char* name : {"b", "a", "c", "b", "d"})
    {
        objects.push_back(Room());
        objects.back().SetName(name);
    }
    TQuorvellanObject found;
    // Called for its effect: it brings the index up to date before positions are asked for. Sorted
    // by name the entries are a, b, b, c, d, at positions 0 to 4.
    rooms.GetByName("a", found);
    size_t position = 0;
    // Both "b" entries are found by their own number.
    EXPECT_TRUE(rooms.GetObjectPosition(wxString("b"), objects[0].GetId(), position));
    const size_t first = position;
    // The name leads to the first "b" and the number tells the two apart, so the second lookup
    // must give the other of positions 1 and 2.
    EXPECT_TRUE(rooms.GetObjectPosition(wxString("b"), objects[3].GetId(), position));
    EXPECT_NE(position, first);
    EXPECT_TRUE(position == 1 || position == 2);
    EXPECT_FALSE(rooms.GetObjectPosition(wxString("x"), objects[0].GetId(), position));
    // The walk goes on past other names.
    EXPECT_TRUE(rooms.GetObjectPosition(wxString("a"), objects[4].GetId(), position));
    // The search starts at "a", position 0, and goes on until the number matches, which is at "d",
    // position 4. A name with no entry, like "x" above, gives it no place to start and fails.
    EXPECT_EQ(position, 4u);
}

TEST_F(Table, SiblingOrders)
{
    struct Case
    {
        TMoveOrderEnum move;
        int object; // index among the four siblings
        bool moved;
        // Listed by sibling index, not sorted. In the first row sibling 2 moves to the front and
        // takes order 10, while siblings 0 and 1 shift to 20 and 30 and sibling 3 keeps 40.
        std::vector<int> orders;
    };
    const std::vector<Case> cases = {
        {eMoveOrderFirst, 2, true, {20, 30, 10, 40}},
        {eMoveOrderLast, 0, true, {40, 10, 20, 30}},
        {eMoveOrderUp, 1, true, {20, 10, 30, 40}},
        {eMoveOrderDown, 1, true, {10, 30, 20, 40}},
        {eMoveOrderUp, 0, false, {10, 20, 30, 40}},
        {eMoveOrderFirst, 0, false, {10, 20, 30, 40}},
        {eMoveOrderDown, 3, false, {10, 20, 30, 40}},
        {eMoveOrderLast, 3, false, {10, 20, 30, 40}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "move " << c.move << " of " << c.object);
        // Each case gets its own room, so the siblings left by earlier cases take no part in the
        // move.
        TQuorvellanObject room = Room();
        std::vector<TQuorvellanObject> items;
        for (int i = 0; i < 4; ++i)
        {
            items.push_back(Item(room));
            // Steps of ten replace the orders 0 to 3 from creation. They show that a move passes
            // the existing values around among the siblings and does not renumber them.
            items.back().SetOrder(10 * (i + 1));
        }
        // Building the siblings may have marked the database as modified. Clearing the mark here
        // means that only the move can set it, and a refused move must not.
        db->SetModified(false);
        EXPECT_EQ(db->ChangeOrder(items[static_cast<size_t>(c.object)], c.move), c.moved);
        EXPECT_EQ(db->IsModified(), c.moved);
        std::vector<int> orders;
        for (const TQuorvellanObject& item : items)
            orders.push_back(item.GetOrder());
        EXPECT_EQ(orders, c.orders);
    }

    // Without a parent nothing moves.
    TQuorvellanObject lonely = Room();
    for (TMoveOrderEnum move : {eMoveOrderUp, eMoveOrderDown, eMoveOrderFirst, eMoveOrderLast})
        EXPECT_FALSE(lonely.ChangeOrder(move));
    TQuorvellanObject room = Room();
    TQuorvellanObject item = Item(room);
    EXPECT_FALSE(item.ChangeOrder(static_cast<TMoveOrderEnum>(4)));
}

TEST_F(Table, ActiveRecords)
{
    TTable& running = Running();
    TQuorvellanObject hall = Room();
    // The record holds a link to the room, and the lookups by room below find the record through
    // it. For a room without a record they return an empty object.
    TQuorvellanObject active = db->CreateActiveObject(kRunningRooms, hall);
    EXPECT_EQ(active.GetLink(kRunningRoomData), hall);
    EXPECT_EQ(db->GetActiveObject(kRunningRooms, hall), active);
    EXPECT_EQ(hall.GetActiveObject(kRunningRooms), active);
    EXPECT_TRUE(db->GetActiveObject(kRunningRooms, Room()).IsEmpty());

    TLogCapture capture;
    TQuorvellanObject unlinked = db->CreateActiveObject(kRunningRooms, TQuorvellanObject());
    EXPECT_FALSE(unlinked.IsEmpty());
    EXPECT_TRUE(unlinked.GetLink(kRunningRoomData).IsEmpty());
    EXPECT_TRUE(capture.Has(eLogWarning, "TTable::CreateSaveGameObject: table RunningRooms (id: "
                                         "143) does not store savegame objects"));
    // A table without active-link field.
    TQuorvellanObject plain = db->CreateActiveObject(kItems, hall);
    EXPECT_FALSE(plain.IsEmpty());
    EXPECT_TRUE(db->GetActiveObject(kItems, hall).IsEmpty());
    EXPECT_TRUE(capture.Has(eLogWarning, "TTable::GetActiveObject: table Items (id: 133) does "
                                         "not store active objects"));
    // The one message comes from the record created without a room. Creating an object in the
    // items table, which has no such link field, succeeded without adding another.
    EXPECT_EQ(capture.Count(eLogWarning, "TTable::CreateSaveGameObject"), 1);

    // Only savegame-only tables empty themselves.
    Room();
    db->ResetActiveData();
    // Unlike the removal of single objects, a reset starts the numbering over at 0. It also
    // empties the handles still held outside the table.
    EXPECT_EQ(running.GetCount(), 0);
    EXPECT_EQ(running.GetNextId(), 0);
    EXPECT_EQ(running.GetVersionedId(), -1);
    EXPECT_TRUE(active.IsEmpty());
    // The three rooms are the hall, the one created for the lookup without a record, and the one
    // created just before the reset.
    EXPECT_EQ(db->GetListSize(kRooms), 3);
    db->CreateActiveObject(kRunningRooms, hall);
    // Naming a table does not override the rule: the rooms stay, the running rooms go, and the
    // number 42 has no effect on either.
    db->ResetActiveData(kRooms);
    db->ResetActiveData(kRunningRooms);
    db->ResetActiveData(42);
    EXPECT_EQ(db->GetListSize(kRooms), 3);
    EXPECT_EQ(db->GetListSize(kRunningRooms), 0);
}

TEST_F(Table, ListsInNumberOrOrderOrder)
{
    TQuorvellanObject a = Room();
    TQuorvellanObject b = Room();
    TQuorvellanObject c = Room();
    a.SetOrder(5);
    b.SetOrder(9);
    c.SetOrder(1);
    TQList list;
    // The list starts with an entry to show that GetList replaces the contents. Had it appended, a
    // would appear twice.
    list.push_back(a);
    EXPECT_TRUE(db->GetList(kRooms, list, false));
    EXPECT_EQ(Ids(list), (std::vector<std::string>{Id(a), Id(b), Id(c)}));
    EXPECT_TRUE(db->GetList(kRooms, list, true));
    // The orders are 5, 9 and 1 for a, b and c, so sorting by order gives c, a, b.
    EXPECT_EQ(Ids(list), (std::vector<std::string>{Id(c), Id(a), Id(b)}));
    // A table number that is not found answers false and leaves the list as it was, with its three
    // entries. The size queries answer -1, which differs from the 0 of an empty table.
    EXPECT_FALSE(db->GetList(-5, list, true));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(db->GetListSize(-5), -1);
    EXPECT_EQ(db->GetSizeMemory(-5), -1);
    EXPECT_GT(db->GetSizeMemory(kRooms), 0);
}

namespace
{
struct TWriteCase
{
    const char* what;
    bool saveGame;
    int version;
    bool written;
};
} // namespace

TEST_F(Table, WritesItselfWhenItBelongsInTheFile)
{
    TQuorvellanObject hall = Room();
    hall.SetName("Hall");
    TQuorvellanObject scratch = Room();
    scratch.SetTemporary(true);
    db->CreateActiveObject(kRunningRooms, hall);

    const std::vector<TWriteCase> cases = {
        {"rooms in a data file", false, kCurrentVersion, true},
        {"rooms in a savegame", true, kCurrentVersion, true},
    };
    for (const TWriteCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        TRecordingWriter writer;
        writer.SetSaveGame(c.saveGame);
        writer.SetVersion(c.version, c.version);
        // The group is set up for the kind of file before its objects are written, as is done for
        // the running rooms further down. The tables that write no objects here go without it.
        RoomGroup().SetupNeededTypes(c.saveGame, false, true);
        EXPECT_TRUE(Rooms().Serialize(writer));
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for a prefix. The newId of 2 counts the temporary object too, although it is not
        // written.
        EXPECT_EQ(writer.text.rfind("<Rooms newId=2 versionedId=-1 tableId=0>\n", 0), 0u)
            << writer.text;
        // The temporary object is left out.
        EXPECT_NE(writer.text.find("name=\"Hall\""), std::string::npos);
        // The space after the 1 keeps longer numbers that begin with 1 from matching.
        EXPECT_EQ(writer.text.find("id=1 "), std::string::npos);
    }

    // An active table belongs only in savegames; a data-only table only in
    // data files; an empty table that applies is still written.
    TRecordingWriter data;
    data.SetVersion(kCurrentVersion, kCurrentVersion);
    // A table that does not belong in the file still answers true and writes nothing, so leaving
    // it out is not an error.
    EXPECT_TRUE(Running().Serialize(data));
    EXPECT_EQ(data.text, "");
    TTable* items = nullptr;
    db->GetTable(kItems, &items);
    EXPECT_TRUE(items->Serialize(data));
    EXPECT_EQ(data.text, "<Items newId=0 versionedId=-1 tableId=1>\n</Items>\n");
    TRecordingWriter save;
    save.SetSaveGame(true);
    save.SetVersion(kCurrentVersion, kCurrentVersion);
    EXPECT_TRUE(items->Serialize(save));
    // The same writer is used for the running rooms next, so this has to be checked while its text
    // is still empty.
    EXPECT_EQ(save.text, "");
    RunningRoomGroup().SetupNeededTypes(true, false, true);
    EXPECT_TRUE(Running().Serialize(save));
    EXPECT_NE(save.text.find("<RunningRooms newId=1"), std::string::npos);
    // The record points to the hall, object 0 of table 0, and the link is written as a plain one,
    // not as a parent link.
    EXPECT_NE(save.text.find("<RunningRoomData parentLink=F id=0 tableId=0 LinkAny=F/>"),
              std::string::npos);
}

TEST_F(Table, ParentLinkValidation)
{
    TQuorvellanObject room = Room();
    room.SetName("Hall");
    Item(room);
    TLogCapture capture;
    // The room was created at top level and has no parent, so it is reported. The item below it
    // has one and must pass without a message.
    Rooms().ValidateParentLinks();
    EXPECT_TRUE(capture.Has(eLogWarning, "TTable::ValidateParentLinks: object 'Hall' (id: 0) in "
                                         "table Rooms (id: 110) does not have a valid parent"));
    TTable* items = nullptr;
    db->GetTable(kItems, &items);
    // Drops the warning about the room, so the count below sees only what the check of the items
    // logs.
    capture.Clear();
    items->ValidateParentLinks();
    EXPECT_EQ(capture.Count(-1), 0);
}
