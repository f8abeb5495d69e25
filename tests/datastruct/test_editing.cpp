// Editing operations of the database: project roles and revisions, change
// queries, paste with mapped ids, import and merge of a master and a slave
// project.
#include "fixtures.h"

#include "baselib/log.h"
#include "datastruct/table.h"
#include "datastruct/tableids.h"

#include <algorithm>

using namespace testschema;

namespace
{
// The test schema with the Parts record kind registered as the Texts table
// (whose imported children keep their own ids as orders) and the Screens
// record kind under the Parts table number.
class TTextLayoutDatabase : public TQuorvellan
{
public:
    // Registers the tables by hand in place of the usual schema. The record kinds are the ones the
    // ordinary test databases use, only two of them sit under other table numbers, so an object
    // from db can meet a table of the same number that holds another kind.
    TTextLayoutDatabase() : TQuorvellan(GameGroup(), kCurrentVersion)
    {
        // One more than eTexts, because the Texts table registered below uses that number itself.
        CreateTables(eTexts + 1);
        AddTable(kNameRooms, kRooms, "eRooms", "Room", "Rooms", RoomGroup(), -1, false);
        AddTable(kNameItems, kItems, "eItems", "Item", "Items", ItemGroup(), -1, false);
        // The number kParts belongs to Screens here. A Part pasted from db looks for its table by
        // this number and finds a record kind that does not fit, which
        // PasteRefusesWhatItCannotPlace relies on.
        AddTable(kNameScreens, kParts, "eScreens", "Screen", "Screens", ScreenGroup(), -1, true);
        AddTable(kNameParts, eTexts, "eTexts", "Text", "Texts", PartGroup(), -1, false);
        // Comes last, once the tables are registered; the tests create objects under GetGame()
        // straight after construction.
        NewGame();
    }
    void InitWithVersion(int fileVersion) override { BuildSchema(fileVersion); }
};

// The result of the lookup is not passed on, so a caller that is not sure the object exists has to
// check the handle with IsEmpty().
TQuorvellanObject Get(TQuorvellan& database, int table, int number)
{
    TQuorvellanObject object;
    database.GetObjectById(TId(number, table), object, false);
    return object;
}

// Gives the name as UTF-8 in a std::string, so that it compares directly with the plain literals
// in the expectations.
std::string Name(const TQuorvellanObject& object)
{
    return object.GetName().c_str().utf8_string();
}

// The names of the objects a Links field holds, in order.
std::vector<std::string> ChildNames(const TQuorvellanObject& parent, int field)
{
    TQList list;
    // Asks for the sorted list, so the result follows the children's order values. Tests that look
    // at plain links instead of children read them unsorted.
    parent.GetLinks(field, eTypeOrderSorted, list);
    std::vector<std::string> names;
    for (const TQuorvellanObject* child : list)
        names.push_back(Name(*child));
    return names;
}

// The order values of the children, in the same sequence as ChildNames gives their names, so entry
// i of both results belongs to the same child.
std::vector<int> ChildOrders(const TQuorvellanObject& parent, int field)
{
    TQList list;
    parent.GetLinks(field, eTypeOrderSorted, list);
    std::vector<int> orders;
    for (const TQuorvellanObject* child : list)
        orders.push_back(child->GetOrder());
    return orders;
}

// Keeps the sequence of the list as the query filled it. Comparing with a fixed vector therefore
// checks the order of a query's results as well as its members.
std::vector<std::string> Names(const TQList& list)
{
    std::vector<std::string> names;
    for (const TQuorvellanObject* handle : list)
        names.push_back(Name(*handle));
    return names;
}

// Holds two projects side by side: db, inherited from DatabaseTest, and other. Both start with
// equal contents and equal ids. A test then lets them drift apart and pastes, imports or merges
// from other into db.
class Editing : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Runs after the base class has done its own setup, since it replaces the db found there
        // with a newly built one.
        Fresh();
    }
    // Both projects anew, with the shared history.
    void Fresh()
    {
        // The second project goes before db is replaced, the same order as in TearDown.
        // MergeOfTheGameObject calls Fresh() once per case, so it must also work when both
        // projects already exist and have been edited.
        other.reset();
        db = std::make_unique<TTestDatabase>();
        other = std::make_unique<TTestDatabase>();
        BuildBase(*db);
        BuildBase(*other);
    }
    void TearDown() override
    {
        // Released before the base class takes down its part, so the second project does not
        // outlive the base fixture's teardown.
        other.reset();
        DatabaseTest::TearDown();
    }

    // The shared history of both projects, built the same way in each so
    // that every object has the same id on both sides:
    //   game: Hall (room 0), Cellar (room 1)
    //   Hall: Lamp (item 0), Key (item 1), Box (item 2); neighbour Cellar
    //   Lamp: Wick (part 0)
    static void BuildBase(TQuorvellan& d)
    {
        TQuorvellanObject game = d.GetGame();
        // Numbers are given out in order of creation within a table. The tests address objects by
        // number, for example item 2 for Box, so moving or inserting a call here changes what they
        // refer to.
        TQuorvellanObject hall = Named(d.CreateObject(kRooms, game, kGameRooms), "Hall");
        TQuorvellanObject cellar = Named(d.CreateObject(kRooms, game, kGameRooms), "Cellar");
        hall.SetLink(kRoomNeighbours, cellar, false);
        hall.SetValue(kRoomTitle, "Great hall", eSendEventNever);
        TQuorvellanObject lamp = Named(d.CreateObject(kItems, hall, kRoomItems), "Lamp");
        Named(d.CreateObject(kItems, hall, kRoomItems), "Key");
        Named(d.CreateObject(kItems, hall, kRoomItems), "Box");
        Named(d.CreateObject(kParts, lamp, kItemParts), "Wick");
    }
    // Sets the name through the handle and hands the handle back, so that creating and naming fit
    // in one expression. The handle is a copy, but it refers to the same object in the database.
    static TQuorvellanObject Named(TQuorvellanObject object, const char* name)
    {
        object.SetName(name);
        return object;
    }
    // Looks the object up at every call instead of keeping a handle, so it also gives the right
    // object after Fresh() has replaced the databases.
    TQuorvellanObject Mine(int table, int number) { return Get(*db, table, number); }
    TQuorvellanObject Theirs(int table, int number) { return Get(*other, table, number); }

    // db becomes the master, other its slave, both at revision 1.
    void MakeMasterAndSlave()
    {
        // The roles are taken after the shared history is built, so the ids existing now become
        // the versioned ones and whatever a test creates later counts as new. A failing ASSERT
        // leaves only this helper; the calling test goes on with the failure recorded.
        ASSERT_TRUE(db->InitAsMasterProject());
        other->InitAsSlaveProject();
        // With both sides at revision 1, an object counts as changed from a last modified value of
        // 1 upwards. That is why many tests below set exactly 1.
        db->SetRevision(1);
        other->SetRevision(1);
    }

    // ImportNewObjects, then MergeObjects until it is done; false when a
    // conflict stops it (info holds the conflict).
    bool ImportAndMerge(TQorObjectCompareInfo& info)
    {
        // The import has to come first: it creates the copies and the id mapping that the merge
        // then uses to turn the slave's links into links of the master.
        db->ImportNewObjects(*other);
        // Both indices at -1 make the merge start from the beginning. After a conflict they hold
        // its position, and a further call with the same info goes on behind it.
        info.tableIndex = -1;
        info.objectIndex = -1;
        db->MergeObjects(*other, info);
        return info.ownObject.IsEmpty();
    }

    // The second project: the slave in the import and merge tests, the foreign source in the paste
    // test with two databases.
    std::unique_ptr<TTestDatabase> other;
};

// --- project roles and revisions -------------------------------------------------------------

TEST_F(Editing, ProjectRolesSetVersionedIds)
{
    // Without a role the type is -1, and both role queries answer false.
    EXPECT_EQ(db->GetProjectType(), -1);
    EXPECT_FALSE(db->IsMasterProject());
    EXPECT_FALSE(db->IsSlaveProject());
    const TTable* items = nullptr;
    ASSERT_TRUE(db->GetTableConst(kItems, &items));
    // No versioned id has been set yet, so -1 is expected although the table already holds three
    // items.
    EXPECT_EQ(items->GetVersionedId(), -1);

    EXPECT_TRUE(db->InitAsMasterProject());
    EXPECT_TRUE(db->IsMasterProject());
    // The items are numbered 0 to 2, so the versioned id is the highest number in the table, not
    // the count 3.
    EXPECT_EQ(items->GetVersionedId(), 2);
    const TTable* screens = nullptr;
    ASSERT_TRUE(db->GetTableConst(kScreens, &screens));
    EXPECT_EQ(screens->GetVersionedId(), -1); // an empty table

    // A slave stays a slave: becoming master is refused and changes nothing.
    other->InitAsSlaveProject();
    EXPECT_TRUE(other->IsSlaveProject());
    // Becomes item 3. Without it a wrongly repeated setting of the versioned ids would give 2
    // again and go unnoticed.
    Named(other->CreateObject(kItems, Theirs(kRooms, 0), kRoomItems), "Later");
    EXPECT_FALSE(other->InitAsMasterProject());
    EXPECT_TRUE(other->IsSlaveProject());
    // The pointer is moved to the table of the other project; the checks from here on concern the
    // slave.
    ASSERT_TRUE(other->GetTableConst(kItems, &items));
    EXPECT_EQ(items->GetVersionedId(), 2);
    // Called directly, this takes in item 3 and raises the versioned id from 2 to 3, while the
    // role of the project stays as it is.
    other->InitVersionedIds();
    EXPECT_EQ(items->GetVersionedId(), 3);
    EXPECT_TRUE(other->IsSlaveProject());
}

TEST_F(Editing, IncreaseRevision)
{
    struct Case
    {
        int from;
        int to;
    };
    // Any start below 1 leads to 1, so -7 does not become -6. From 1 upwards the revision grows by
    // one.
    for (const Case& c : {Case{-1, 1}, Case{0, 1}, Case{-7, 1}, Case{1, 2}, Case{41, 42}})
    {
        db->SetRevision(c.from);
        db->IncreaseRevision();
        EXPECT_EQ(db->GetRevision(), c.to) << "from " << c.from;
    }
    // A new database has no revision yet and reports -1, so the first increase gives 1 and skips
    // 0.
    TTestDatabase fresh;
    EXPECT_EQ(fresh.GetRevision(), -1);
    fresh.IncreaseRevision();
    EXPECT_EQ(fresh.GetRevision(), 1);
    fresh.IncreaseRevision();
    EXPECT_EQ(fresh.GetRevision(), 2);
}

// --- change queries ----------------------------------------------------------------------------

TEST_F(Editing, NewObjectsAreTheRootsOfNewSubtrees)
{
    // From here on rooms above 1, items above 2 and parts above 0 are new.
    db->InitVersionedIds();
    TQuorvellanObject attic = Named(db->CreateObject(kRooms, db->GetGame(), kGameRooms), "Attic");
    Named(db->CreateObject(kItems, attic, kRoomItems), "Chest"); // its parent is new
    Named(db->CreateObject(kItems, Mine(kRooms, 0), kRoomItems), "Rope");
    Named(db->CreateObject(kParts, Mine(kItems, 1), kItemParts), "Bit");
    Named(db->CreateObject(kRooms, TQuorvellanObject(), -1), "Loose");

    TQList list;
    db->GetNewObjects(list);
    // The results go by table and then by number: rooms 2 and 3, item 4, part 1. Chest, item 3, is
    // missing because its parent Attic is already listed and stands for the whole subtree. Loose
    // has no parent at all and is a root of its own.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Attic", "Loose", "Rope", "Bit"}));
}

TEST_F(Editing, DeletedObjectsAreThoseTheOtherStillHas)
{
    MakeMasterAndSlave();
    TQuorvellanObject key = Mine(kItems, 1);
    // Key is removed before Lamp, yet the expected list starts with Lamp: the result follows the
    // numbers 0 and 1, not the order of removal.
    db->RemoveObject(key);
    TQuorvellanObject lamp = Mine(kItems, 0);
    db->RemoveObject(lamp); // takes Wick along
    // Objects new on either side are no deletions.
    Named(other->CreateObject(kItems, Theirs(kRooms, 1), kRoomItems), "New over there");

    TQList list;
    db->GetDeletedObjects(*other, list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Lamp", "Key", "Wick"}));
    // The removed objects no longer exist in db, so the handles in the list have to belong to the
    // other project.
    for (const TQuorvellanObject* handle : list)
        EXPECT_EQ(handle->GetConstQuorvellan(), other.get());
    list.clear();
    // Asked the other way round, the question is what db has and the slave has lost. The slave
    // removed nothing, so the list stays empty.
    other->GetDeletedObjects(*db, list);
    EXPECT_TRUE(list.empty());
}

TEST_F(Editing, ChangedObjectsSinceTheRevision)
{
    db->InitVersionedIds();
    // The limit is inclusive. With revision 3 the values 3 and 5 count as changed, 2 does not.
    db->SetRevision(3);
    Mine(kRooms, 1).SetLastModified(3);
    Mine(kItems, 2).SetLastModified(5);
    Mine(kItems, 0).SetLastModified(2);
    // Gets number 3, above the versioned id 2 of the items. Its value 4 would reach the revision,
    // but new objects are reported by GetNewObjects instead.
    TQuorvellanObject fresh = db->CreateObject(kItems, Mine(kRooms, 0), kRoomItems);
    fresh.SetLastModified(4); // new, so not "changed"

    TQList list;
    db->GetChangedObjects(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Cellar", "Box"}));

    // The game object takes part in the query too. It lies in no table, has the id (1, -1) and is
    // listed ahead of the objects from the tables.
    db->GetGame().SetLastModified(3);
    list.clear();
    db->GetChangedObjects(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.at(0)->GetId(), TId(1, -1));
}

TEST_F(Editing, ConflictedObjectsChangedOnBothSides)
{
    MakeMasterAndSlave();
    // The two revisions differ on purpose, 1 here and 2 over there. The cases expect both sides to
    // be measured against 2: item 0 has 1 on this side, which would reach db's own revision, but
    // it does not count.
    other->SetRevision(2);
    struct Case
    {
        int table;
        int number;
        int mine;
        int theirs;
        bool counts;
    };
    const std::vector<Case> cases = {
        {kRooms, 0, 2, 2, true},  {kRooms, 1, 5, 3, true},  {kItems, 0, 1, 2, false},
        {kItems, 1, 2, 1, false}, {kItems, 2, -1, -1, false}, {kParts, 0, 9, 9, true},
    };
    for (const Case& c : cases)
    {
        Mine(c.table, c.number).SetLastModified(c.mine);
        Theirs(c.table, c.number).SetLastModified(c.theirs);
    }
    // Objects new here are no conflict, whatever their revision.
    db->CreateObject(kItems, Mine(kRooms, 0), kRoomItems).SetLastModified(7);
    // Counted from the table above, here 3, so that adding a case does not require changing a
    // number elsewhere.
    const int expected = static_cast<int>(
        std::count_if(cases.begin(), cases.end(), [](const Case& c) { return c.counts; }));
    EXPECT_EQ(db->GetConflictedObjectsCount(*other), expected);

    // Changed on this side only, the game object adds nothing. Once the other side has changed it
    // as well, the count goes up by one.
    db->GetGame().SetLastModified(2);
    EXPECT_EQ(db->GetConflictedObjectsCount(*other), expected);
    other->GetGame().SetLastModified(4);
    EXPECT_EQ(db->GetConflictedObjectsCount(*other), expected + 1);
}

// --- paste ---------------------------------------------------------------------------------------

TEST_F(Editing, PasteUnderAParentGoesLast)
{
    TQuorvellanObject hall = Mine(kRooms, 0);
    TQuorvellanObject key = Mine(kItems, 1);
    key.SetValue(kItemWeight, 12, eSendEventNever);
    key.SetValue(kItemLabel, "brass", eSendEventNever);

    // Opens the span in which each pasted source id is mapped to the id of its copy. Everything
    // that depends on other copies waits for EndPaste.
    db->BeginPaste();
    TQuorvellanObject copy = db->PasteObject(key, hall.GetId(), kRoomItems);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(copy.GetId(), TId(3, kItems));
    // The place among the siblings is not given out before EndPaste, so the order is still -1 at
    // this point.
    EXPECT_EQ(copy.GetOrder(), -1);
    EXPECT_EQ(db->GetMappedId(key.GetId()), copy.GetId());
    db->EndPaste();

    EXPECT_EQ(copy.GetParentId(), hall.GetId());
    EXPECT_EQ(copy.GetParentField(), kRoomItems);
    // Lamp, Key and Box hold the orders 0 to 2, so the copy gets 3 and stands last, not next to
    // its source.
    EXPECT_EQ(copy.GetOrder(), 3);
    EXPECT_EQ(ChildNames(hall, kRoomItems),
              (std::vector<std::string>{"Lamp", "Key", "Box", "Key"}));
    EXPECT_EQ(copy.GetInt(kItemWeight), 12);
    EXPECT_EQ(copy.GetStr(kItemLabel), "brass");
    // EndPaste also clears the mapping, so the ids of one paste cannot leak into the next. An
    // unmapped id gives the empty TId().
    EXPECT_EQ(db->GetMappedId(key.GetId()), TId());

    // Into a Link field: the copy becomes the field's child.
    TQuorvellanObject box = Mine(kItems, 2);
    db->BeginPaste();
    // Unlike kRoomItems, this field holds a single link. The copy has to be entered there and also
    // get Box as its parent.
    TQuorvellanObject part = db->PasteObject(Mine(kParts, 0), box.GetId(), kItemDetail);
    db->EndPaste();
    EXPECT_EQ(box.GetLink(kItemDetail).GetId(), part.GetId());
    EXPECT_EQ(part.GetParentId(), box.GetId());
}

TEST_F(Editing, ParentAndChildPastedTogether)
{
    TQuorvellanObject lamp = Mine(kItems, 0);
    TQuorvellanObject wick = Mine(kParts, 0);
    TQuorvellanObject cellar = Mine(kRooms, 1);

    db->BeginPaste();
    TQuorvellanObject lampCopy = db->PasteObject(lamp, cellar.GetId(), kRoomItems);
    // No target parent is named, so the copy takes its parent from the source. EndPaste then looks
    // that parent up in the mapping: Lamp was pasted too, so Wick's copy moves from Lamp to Lamp's
    // copy.
    TQuorvellanObject wickCopy = db->PasteObject(wick, TId(), -1);
    ASSERT_FALSE(wickCopy.IsEmpty());
    // Until the end the child keeps its source's parent.
    EXPECT_EQ(wickCopy.GetParentId(), lamp.GetId());
    EXPECT_EQ(db->GetMappedId(wick.GetId()), wickCopy.GetId());
    // Key was not pasted, so the mapping has nothing for it and gives the empty id.
    EXPECT_EQ(db->GetMappedId(Mine(kItems, 1).GetId()), TId());
    db->EndPaste();

    EXPECT_EQ(wickCopy.GetParentId(), lampCopy.GetId());
    EXPECT_EQ(wickCopy.GetParentField(), kItemParts);
    TQList children;
    lampCopy.GetChildren(children);
    EXPECT_EQ(Ids(children), (std::vector<std::string>{Id(wickCopy)}));
    // The list is emptied before it is used again, so that the second expectation sees the
    // children of Lamp alone.
    children.clear();
    lamp.GetChildren(children);
    // Lamp must still own the first Wick and must not have gained the copy, which had Lamp as its
    // parent for a while.
    EXPECT_EQ(Ids(children), (std::vector<std::string>{Id(wick)}));
    EXPECT_EQ(ChildNames(cellar, kRoomItems), (std::vector<std::string>{"Lamp"}));
    for (const TId& id : {lamp.GetId(), wick.GetId(), cellar.GetId()})
        EXPECT_EQ(db->GetMappedId(id), TId());
}

TEST_F(Editing, PastedCopyDoesNotOwnTheChildrenLeftBehind)
{
    TQuorvellanObject lamp = Mine(kItems, 0);
    db->BeginPaste();
    // Only Lamp is pasted, without its child Wick. The copied field kItemParts would otherwise
    // still name Wick, which belongs to Lamp.
    TQuorvellanObject copy = db->PasteObject(lamp, Mine(kRooms, 1).GetId(), kRoomItems);
    db->EndPaste();

    EXPECT_EQ(copy.GetLinksListSize(kItemParts), 0);
    // Removing an object takes its children along. If the copy still listed Wick, this call would
    // delete a part that Lamp owns.
    copy.Remove();
    EXPECT_TRUE(Exists(TId(0, kParts)));
    EXPECT_EQ(ChildNames(lamp, kItemParts), (std::vector<std::string>{"Wick"}));
}

TEST_F(Editing, PastedLinksFollowTheCopies)
{
    TQuorvellanObject hall = Mine(kRooms, 0);
    TQuorvellanObject cellar = Mine(kRooms, 1);
    TQuorvellanObject box = Mine(kItems, 2);
    // Hall already links Cellar from the shared history, so this closes a ring. Whichever room is
    // pasted first links to one whose copy does not exist yet, and the links can be mapped only
    // when both are there.
    cellar.SetLink(kRoomNeighbours, hall, false);
    cellar.SetLink(kRoomFocus, box, false);

    // Pasted in descending id order: the mapped ids are still found.
    db->BeginPaste();
    TQuorvellanObject cellarCopy = db->PasteObject(cellar, db->GetGame().GetId(), kGameRooms);
    TQuorvellanObject hallCopy = db->PasteObject(hall, db->GetGame().GetId(), kGameRooms);
    EXPECT_EQ(db->GetMappedId(hall.GetId()), hallCopy.GetId());
    EXPECT_EQ(db->GetMappedId(cellar.GetId()), cellarCopy.GetId());
    db->EndPaste();

    TQList neighbours;
    hallCopy.GetLinks(kRoomNeighbours, eTypeOrderUnsorted, neighbours);
    EXPECT_EQ(Ids(neighbours), (std::vector<std::string>{Id(cellarCopy)}));
    neighbours.clear();
    cellarCopy.GetLinks(kRoomNeighbours, eTypeOrderUnsorted, neighbours);
    EXPECT_EQ(Ids(neighbours), (std::vector<std::string>{Id(hallCopy)}));
    // A target that was not pasted is kept.
    EXPECT_EQ(cellarCopy.GetLink(kRoomFocus).GetId(), box.GetId());

    // The index of links has to agree with the fields: the entry for the copied target must exist,
    // and the one for the old target must be gone.
    EXPECT_TRUE(Indexed(hallCopy.GetId(), cellarCopy.GetId(), kRoomNeighbours));
    EXPECT_FALSE(Indexed(hallCopy.GetId(), cellar.GetId(), kRoomNeighbours));
    EXPECT_TRUE(Indexed(cellarCopy.GetId(), box.GetId(), kRoomFocus));
    // The originals are untouched.
    EXPECT_TRUE(Indexed(hall.GetId(), cellar.GetId(), kRoomNeighbours));
    // The copies are placed in the order in which they were pasted, so Cellar's copy comes before
    // Hall's.
    EXPECT_EQ(ChildNames(db->GetGame(), kGameRooms),
              (std::vector<std::string>{"Hall", "Cellar", "Cellar", "Hall"}));
}

TEST_F(Editing, PasteFromAnotherDatabaseDropsLinksToNothing)
{
    // Over there: a room whose neighbours are a shared room and a room that
    // only exists over there.
    for (int i = 0; i < 5; ++i)
        other->CreateObject(kRooms, TQuorvellanObject(), -1);
    // The loop has made rooms 2 to 6 over there, so this one is room 7. Room 6, linked below, has
    // no counterpart in db, where only rooms 0 and 1 exist.
    TQuorvellanObject source = Named(other->CreateObject(kRooms, TQuorvellanObject(), -1), "Src");
    source.SetLink(kRoomNeighbours, Theirs(kRooms, 1), false);
    source.SetLink(kRoomNeighbours, Theirs(kRooms, 6), false);
    source.SetLink(kRoomFocus, Theirs(kItems, 2), false);

    // Set up before the paste begins, so that warnings from PasteObject and from EndPaste are both
    // caught.
    TLogCapture capture;
    db->BeginPaste();
    TQuorvellanObject copy = db->PasteObject(source, db->GetGame().GetId(), kGameRooms);
    db->EndPaste();

    TQList neighbours;
    copy.GetLinks(kRoomNeighbours, eTypeOrderUnsorted, neighbours);
    EXPECT_EQ(Ids(neighbours), (std::vector<std::string>{Id(Mine(kRooms, 1))}));
    // The size of the stored list is checked as well, since the link to room 6 has to leave the
    // field itself and not merely be passed over when the links are read.
    EXPECT_EQ(copy.GetLinksListSize(kRoomNeighbours), 1);
    // Item 2 exists in both projects. The link keeps its number and now means the Box of db.
    EXPECT_EQ(copy.GetLink(kRoomFocus).GetId(), TId(2, kItems));
    EXPECT_EQ(capture.Count(eLogWarning, "is dropped: the object does not exist"), 1);
    EXPECT_FALSE(Indexed(copy.GetId(), TId(6, kRooms), kRoomNeighbours));
}

TEST_F(Editing, PasteRefusesWhatItCannotPlace)
{
    TTextLayoutDatabase layout;
    struct Case
    {
        const char* what;
        TQuorvellanObject source;
        // Only the record of a wrong kind is worth a warning. An empty handle and the game object
        // are turned away silently.
        bool warns;
    };
    const std::vector<Case> cases = {
        {"empty handle", TQuorvellanObject(), false},
        {"game object", db->GetGame(), false},
        {"record of another kind", Mine(kParts, 0), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TLogCapture capture;
        layout.BeginPaste();
        EXPECT_TRUE(layout.PasteObject(c.source, TId(), -1).IsEmpty());
        // A refused paste must leave no entry in the mapping, or EndPaste would work on a copy
        // that was never made.
        EXPECT_TRUE(layout.GetMappedIds().empty());
        layout.EndPaste();
        EXPECT_EQ(capture.Has(eLogWarning, "TTable::PasteObject"), c.warns);
    }
    // In this layout the number kParts names the Screens table, so this shows that no record of
    // the wrong kind got in.
    EXPECT_EQ(layout.GetListSize(kParts), 0);
}

TEST_F(Editing, PasteUnderAMissingParentStaysWithoutParent)
{
    TLogCapture capture;
    db->BeginPaste();
    // Two ways to name a bad target: here room 40, which does not exist, and in the next call an
    // existing room with kRoomTitle, a field that holds text. Each has its own warning.
    TQuorvellanObject copy = db->PasteObject(Mine(kItems, 1), TId(40, kRooms), kRoomItems);
    TQuorvellanObject odd = db->PasteObject(Mine(kItems, 2), Mine(kRooms, 1).GetId(), kRoomTitle);
    db->EndPaste();
    EXPECT_EQ(copy.GetParentId(), TId());
    EXPECT_EQ(odd.GetParentId(), TId());
    EXPECT_TRUE(capture.Has(eLogWarning, "the parent does not exist"));
    EXPECT_TRUE(capture.Has(eLogWarning, "the parent field holds no links"));
    // Cellar is a valid room, but the paste named the wrong field. The copy must not be put into
    // another field of that room instead.
    EXPECT_EQ(Mine(kRooms, 1).GetLinksListSize(kRoomItems), 0);
}

// --- import and merge ----------------------------------------------------------------------------

TEST_F(Editing, MergeOfTwoSmallProjects)
{
    MakeMasterAndSlave();
    TQuorvellanObject game = db->GetGame();
    // The master's own work since the projects parted.
    Named(db->CreateObject(kRooms, game, kGameRooms), "Garage");                  // room 2
    Named(db->CreateObject(kItems, Mine(kRooms, 1), kRoomItems), "Torch");        // item 3
    Named(db->CreateObject(kParts, Mine(kItems, 2), kItemParts), "Hinge");        // part 1
    Mine(kRooms, 0).SetValue(kRoomTitle, "Hall of mirrors", eSendEventNever);
    // At revision 1 the value 1 marks Hall as changed, here on the master's side only. The merge
    // therefore has to leave its title alone.
    Mine(kRooms, 0).SetLastModified(1);

    // The slave's work: a new room with a subtree, a new item under a
    // shared room, and a change of a shared room that links the new item.
    TQuorvellanObject theirGame = other->GetGame();
    // Attic is room 2, Chest item 3 and Lid part 1 over there, the numbers that Garage, Torch and
    // Hinge have in the master. A link copied without mapping would silently point at the wrong
    // object.
    TQuorvellanObject attic = Named(other->CreateObject(kRooms, theirGame, kGameRooms), "Attic");
    TQuorvellanObject chest = Named(other->CreateObject(kItems, attic, kRoomItems), "Chest");
    Named(other->CreateObject(kParts, chest, kItemParts), "Lid");
    attic.SetLink(kRoomFocus, chest, false);
    attic.SetLink(kRoomNeighbours, Theirs(kRooms, 0), false);
    TQuorvellanObject rope = Named(other->CreateObject(kItems, Theirs(kRooms, 0), kRoomItems), "Rope");
    TQuorvellanObject cellar = Theirs(kRooms, 1);
    cellar.SetValue(kRoomTitle, "Damp cellar", eSendEventNever);
    // A shared, changed room now links an object that is new. This link can be mapped only after
    // the import has made the copy of Rope.
    cellar.SetLink(kRoomFocus, rope, false);
    cellar.SetLastModified(1);
    ASSERT_EQ(chest.GetId(), TId(3, kItems)); // the number of the master's Torch

    TQorObjectCompareInfo info;
    EXPECT_TRUE(ImportAndMerge(info));
    EXPECT_EQ(info.tableIndex, -1);
    EXPECT_FALSE(db->IsMerging());
    EXPECT_TRUE(db->GetMappedIds().empty());

    // Objects added, under new ids.
    TQuorvellanObject atticCopy = Mine(kRooms, 3);
    TQuorvellanObject chestCopy = Mine(kItems, 4);
    TQuorvellanObject ropeCopy = Mine(kItems, 5);
    TQuorvellanObject lidCopy = Mine(kParts, 2);
    EXPECT_EQ(Name(atticCopy), "Attic");
    EXPECT_EQ(Name(chestCopy), "Chest");
    EXPECT_EQ(Name(ropeCopy), "Rope");
    EXPECT_EQ(Name(lidCopy), "Lid");
    // Attic keeps its place over there; the master's Garage moves behind.
    EXPECT_EQ(ChildNames(game, kGameRooms),
              (std::vector<std::string>{"Hall", "Cellar", "Attic", "Garage"}));
    EXPECT_EQ(ChildNames(atticCopy, kRoomItems), (std::vector<std::string>{"Chest"}));
    EXPECT_EQ(ChildNames(chestCopy, kItemParts), (std::vector<std::string>{"Lid"}));
    EXPECT_EQ(chestCopy.GetParentId(), atticCopy.GetId());
    EXPECT_EQ(lidCopy.GetParentId(), chestCopy.GetId());
    EXPECT_EQ(ChildNames(Mine(kRooms, 0), kRoomItems),
              (std::vector<std::string>{"Lamp", "Key", "Box", "Rope"}));

    // Links remapped: onto the copies, never onto the master's own objects
    // that carry the slave's numbers.
    EXPECT_EQ(atticCopy.GetLink(kRoomFocus).GetId(), chestCopy.GetId());
    EXPECT_TRUE(Indexed(atticCopy.GetId(), chestCopy.GetId(), kRoomFocus));
    // Item 3 is the master's Torch. An entry for it would mean that the slave's number for Chest
    // had been used without mapping.
    EXPECT_FALSE(Indexed(atticCopy.GetId(), TId(3, kItems), kRoomFocus));
    TQList neighbours;
    atticCopy.GetLinks(kRoomNeighbours, eTypeOrderUnsorted, neighbours);
    EXPECT_EQ(Ids(neighbours), (std::vector<std::string>{Id(Mine(kRooms, 0))}));
    EXPECT_EQ(Mine(kRooms, 1).GetLink(kRoomFocus).GetId(), ropeCopy.GetId());
    EXPECT_EQ(Mine(kRooms, 1).GetStr(kRoomTitle), "Damp cellar");

    // Nothing of the master lost.
    EXPECT_EQ(Name(Mine(kRooms, 2)), "Garage");
    EXPECT_EQ(Name(Mine(kItems, 3)), "Torch");
    // Cellar was taken over from the slave, which knows nothing of Torch. The copy of the values
    // must not replace the list of children held here.
    EXPECT_EQ(ChildNames(Mine(kRooms, 1), kRoomItems), (std::vector<std::string>{"Torch"}));
    EXPECT_EQ(ChildNames(Mine(kItems, 2), kItemParts), (std::vector<std::string>{"Hinge"}));
    EXPECT_EQ(Mine(kRooms, 0).GetStr(kRoomTitle), "Hall of mirrors");
    // Two shared rooms, Garage and Attic make 4. Three shared items, Torch, Chest and Rope make 6.
    // Wick, Hinge and Lid make 3.
    EXPECT_EQ(db->GetListSize(kRooms), 4);
    EXPECT_EQ(db->GetListSize(kItems), 6);
    EXPECT_EQ(db->GetListSize(kParts), 3);
    // The slave is read, never changed.
    EXPECT_EQ(other->GetListSize(kItems), 5);
}

TEST_F(Editing, MergeStopsAtEveryConflictAndGoesOn)
{
    MakeMasterAndSlave();
    // Changed only over there: taken over silently.
    Theirs(kRooms, 0).SetValue(kRoomCount, 4, eSendEventNever);
    Theirs(kRooms, 0).SetName("Big hall");
    Theirs(kRooms, 0).SetLastModified(1);
    Theirs(kItems, 0).SetValue(kItemWeight, 9, eSendEventNever);
    Theirs(kItems, 0).SetLastModified(2);
    // Changed on both sides.
    Mine(kRooms, 1).SetValue(kRoomTitle, "Mine", eSendEventNever);
    Mine(kRooms, 1).SetLastModified(1);
    Theirs(kRooms, 1).SetValue(kRoomTitle, "Theirs", eSendEventNever);
    Theirs(kRooms, 1).SetLastModified(2);
    Mine(kItems, 2).SetValue(kItemLabel, "red", eSendEventNever);
    Mine(kItems, 2).SetLastModified(3);
    Theirs(kItems, 2).SetValue(kItemLabel, "blue", eSendEventNever);
    Theirs(kItems, 2).SetLastModified(1);
    // Changed on both sides to the same values: no conflict.
    Mine(kItems, 1).SetLastModified(1);
    Theirs(kItems, 1).SetLastModified(1);

    TQorObjectCompareInfo info;
    // The first conflict in order of table and number is room 1, so the call returns there with
    // the merge still open.
    EXPECT_FALSE(ImportAndMerge(info));
    EXPECT_TRUE(db->IsMerging());
    EXPECT_EQ(info.tableIndex, kRooms);
    EXPECT_EQ(info.objectIndex, 1);
    EXPECT_EQ(info.ownObject.GetId(), TId(1, kRooms));
    EXPECT_EQ(info.ownObject.GetConstQuorvellan(), db.get());
    EXPECT_EQ(info.otherObject.GetId(), TId(1, kRooms));
    EXPECT_EQ(info.otherObject.GetConstQuorvellan(), other.get());
    // Decided by the last modified values, 2 over there against 1 here. For Box below they are 1
    // against 3, and the answer is false.
    EXPECT_TRUE(info.otherIsNewer);
    ASSERT_EQ(info.differences.size(), 1u);
    EXPECT_EQ(info.differences[0].field, kRoomTitle);
    EXPECT_EQ(info.differences[0].first, "Mine");
    EXPECT_EQ(info.differences[0].second, "Theirs");
    // The room before the conflict was taken over with its name.
    EXPECT_EQ(Mine(kRooms, 0).GetInt(kRoomCount), 4);
    EXPECT_EQ(Name(Mine(kRooms, 0)), "Big hall");
    TQuorvellanObject renamed;
    // Taking over a name has to update the lookup by name too, not only the name stored in the
    // object.
    EXPECT_TRUE(db->GetObjectByName("Big hall", kRooms, renamed));

    // The caller resolves the conflict, then goes on after it.
    db->MergeObjects(*other, info);
    EXPECT_EQ(info.tableIndex, kItems);
    EXPECT_EQ(info.objectIndex, 2);
    EXPECT_EQ(info.ownObject.GetId(), TId(2, kItems));
    EXPECT_FALSE(info.otherIsNewer);
    ASSERT_EQ(info.differences.size(), 1u);
    EXPECT_EQ(info.differences[0].field, kItemLabel);
    EXPECT_EQ(Mine(kItems, 0).GetInt(kItemWeight), 9);

    // Nothing is left behind item 2, so this call ends the merge. The indices return to -1, and
    // the handles and differences of the last conflict are cleared.
    db->MergeObjects(*other, info);
    EXPECT_EQ(info.tableIndex, -1);
    EXPECT_TRUE(info.ownObject.IsEmpty());
    EXPECT_TRUE(info.differences.empty());
    EXPECT_FALSE(db->IsMerging());
    // Conflicts are left as they were for the caller to settle.
    EXPECT_EQ(Mine(kRooms, 1).GetStr(kRoomTitle), "Mine");
    EXPECT_EQ(Mine(kItems, 2).GetStr(kItemLabel), "red");
}

TEST_F(Editing, MergeOfTheGameObject)
{
    struct Case
    {
        const char* what;
        int mineChanged;   // last modified of this game object
        int theirsChanged; // of the other's
        const char* myTitle;
        const char* theirTitle;
        const char* theirName;
        bool conflict;
        const char* titleAfter;
        const char* nameAfter;
    };
    // The name is copied along with a change made only over there, as in the first case. It does
    // not count as a difference, however: in the third case both sides changed and only the names
    // differ, so there is no conflict and the master's name stays.
    const std::vector<Case> cases = {
        {"changed over there only", -1, 1, "Old", "New", "Theirs", false, "New", "Theirs"},
        {"changed here only", 1, -1, "Mine", "Old", "Theirs", false, "Mine", "Mine"},
        {"both, only the names differ", 1, 1, "Same", "Same", "Theirs", false, "Same", "Mine"},
        {"both, titles differ", 2, 1, "Mine", "Theirs", "Theirs", true, "Mine", "Mine"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case needs untouched projects, since the merge of the case before has altered the
        // title, the name and the roles.
        Fresh();
        MakeMasterAndSlave();
        TQuorvellanObject mine = db->GetGame();
        TQuorvellanObject theirs = other->GetGame();
        mine.SetName("Mine");
        mine.SetValue(kGameTitle, c.myTitle, eSendEventNever);
        mine.SetLastModified(c.mineChanged);
        theirs.SetName(c.theirName);
        theirs.SetValue(kGameTitle, c.theirTitle, eSendEventNever);
        theirs.SetLastModified(c.theirsChanged);

        TQorObjectCompareInfo info;
        EXPECT_EQ(ImportAndMerge(info), !c.conflict);
        if (c.conflict)
        {
            // The game object lies in no table and is compared before them. Its position is
            // written as table 0 with object -1, just ahead of object 0.
            EXPECT_EQ(info.tableIndex, 0);
            EXPECT_EQ(info.objectIndex, -1);
            EXPECT_EQ(info.ownObject.GetId(), TId(1, -1));
            EXPECT_FALSE(info.otherIsNewer);
            ASSERT_EQ(info.differences.size(), 1u);
            EXPECT_EQ(info.differences[0].field, kGameTitle);
            // Goes on from that position with the first room. Nothing else has changed, so the
            // merge ends and the title stays as the master had it.
            db->MergeObjects(*other, info);
            EXPECT_EQ(info.tableIndex, -1);
        }
        EXPECT_EQ(mine.GetStr(kGameTitle), c.titleAfter);
        EXPECT_EQ(Name(mine), c.nameAfter);
        // The game's children are never dropped by the copy.
        EXPECT_EQ(ChildNames(mine, kGameRooms), (std::vector<std::string>{"Hall", "Cellar"}));
    }
}

TEST_F(Editing, TakingOverAnObjectKeepsTheChildrenMadeHere)
{
    MakeMasterAndSlave();
    // A child that only the master knows, under a room that only the slave has changed. Taking
    // over the room's values must not drop it from the list.
    Named(db->CreateObject(kItems, Mine(kRooms, 1), kRoomItems), "Torch");
    Theirs(kRooms, 1).SetValue(kRoomTitle, "Damp", eSendEventNever);
    Theirs(kRooms, 1).SetLastModified(1);

    TLogCapture capture;
    TQorObjectCompareInfo info;
    EXPECT_TRUE(ImportAndMerge(info));
    EXPECT_EQ(capture.Count(-1), 0);
    EXPECT_EQ(Mine(kRooms, 1).GetStr(kRoomTitle), "Damp");
    EXPECT_EQ(ChildNames(Mine(kRooms, 1), kRoomItems), (std::vector<std::string>{"Torch"}));
}

TEST_F(Editing, ImportedChildrenKeepTheirPlacesOverThere)
{
    MakeMasterAndSlave();
    TQuorvellanObject hall = Theirs(kRooms, 0);
    TQuorvellanObject first = Named(other->CreateObject(kItems, hall, kRoomItems), "First");
    // Moves the new item to the front, so that the import has to place it before shared items and
    // cannot simply append it.
    ASSERT_TRUE(first.ChangeOrder(eMoveOrderFirst));
    TQuorvellanObject second = Named(other->CreateObject(kItems, hall, kRoomItems), "Second");
    ASSERT_TRUE(second.ChangeOrder(eMoveOrderFirst));
    // First to the top and then one step down puts Second directly behind First.
    ASSERT_TRUE(second.ChangeOrder(eMoveOrderDown));
    ASSERT_EQ(ChildNames(hall, kRoomItems),
              (std::vector<std::string>{"First", "Second", "Lamp", "Key", "Box"}));

    TQorObjectCompareInfo info;
    EXPECT_TRUE(ImportAndMerge(info));
    TQuorvellanObject myHall = Mine(kRooms, 0);
    EXPECT_EQ(ChildNames(myHall, kRoomItems),
              (std::vector<std::string>{"First", "Second", "Lamp", "Key", "Box"}));
    // The shared items have to make room: Lamp moves from 0 to 2, Key to 3 and Box to 4. The
    // orders stay without gaps or duplicates.
    EXPECT_EQ(ChildOrders(myHall, kRoomItems), (std::vector<int>{0, 1, 2, 3, 4}));
    // Numbers 0 to 4 cover the three shared items and both imported ones. None of them may be left
    // with an order marked as holding a position once the merge is done.
    for (int number = 0; number < 5; ++number)
        EXPECT_FALSE(Mine(kItems, number).GetDataGroup()->IsOrderContainsPosition());
}

TEST_F(Editing, ImportedTextTakesItsOwnIdAsOrder)
{
    TTextLayoutDatabase master;
    TTextLayoutDatabase slave;
    // Both projects get the same objects in the same order, so that texts 0 and 1 under item 0 are
    // shared. The roles are taken only afterwards.
    for (TQuorvellan* d : {static_cast<TQuorvellan*>(&master), static_cast<TQuorvellan*>(&slave)})
    {
        TQuorvellanObject hall = d->CreateObject(kRooms, d->GetGame(), kGameRooms);
        TQuorvellanObject lamp = d->CreateObject(kItems, hall, kRoomItems);
        d->CreateObject(eTexts, lamp, kItemParts);
        d->CreateObject(eTexts, lamp, kItemParts);
    }
    master.InitAsMasterProject();
    slave.InitAsSlaveProject();
    master.SetRevision(1);
    slave.SetRevision(1);
    // Uses up number 2 in the master, so the slave's new text, also number 2, has to come in as
    // text 3.
    master.CreateObject(eTexts, TQuorvellanObject(), -1); // text 2 here
    TQuorvellanObject text = slave.CreateObject(eTexts, Get(slave, kItems, 0), kItemParts);
    // Puts the text first over there, so that its place and its id differ. If the import carried
    // the place across, as it does for items, the order would be 0 instead of 3.
    ASSERT_TRUE(text.ChangeOrder(eMoveOrderFirst));

    master.ImportNewObjects(slave);
    TQorObjectCompareInfo info;
    master.MergeObjects(slave, info);
    EXPECT_EQ(info.tableIndex, -1);
    TQuorvellanObject copy = Get(master, eTexts, 3);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(copy.GetParentId(), TId(0, kItems));
    EXPECT_EQ(copy.GetOrder(), 3);
    // Text 2 has no parent and is not listed here, hence the gap between 1 and 3.
    EXPECT_EQ(ChildOrders(Get(master, kItems, 0), kItemParts), (std::vector<int>{0, 1, 3}));
}

TEST_F(Editing, ImportRefusesCyclesAndDropsDanglingLinks)
{
    MakeMasterAndSlave();
    Named(db->CreateObject(kRooms, db->GetGame(), kGameRooms), "Mine");   // room 2 here
    Named(db->CreateObject(kItems, Mine(kRooms, 2), kRoomItems), "Own"); // item 3 here
    // Over there: rooms A and B are each other's parent, item C lies under
    // A, room X links A and C, item D names a parent that does not exist.
    TQuorvellanObject a = Named(other->CreateObject(kRooms, TQuorvellanObject(), -1), "A");
    TQuorvellanObject b = Named(other->CreateObject(kRooms, TQuorvellanObject(), -1), "B");
    TQuorvellanObject c = Named(other->CreateObject(kItems, a, kRoomItems), "C");
    // The parents are set directly, after both rooms exist, to close the ring A, B, A. C was
    // created under A and so hangs on the ring without being part of it.
    a.SetParent(b.GetId(), kRoomItems);
    b.SetParent(a.GetId(), kRoomItems);
    TQuorvellanObject x = Named(other->CreateObject(kRooms, other->GetGame(), kGameRooms), "X");
    x.SetLink(kRoomNeighbours, a, false);
    x.SetLink(kRoomNeighbours, Theirs(kRooms, 0), false);
    x.SetLink(kRoomFocus, c, false);
    TQuorvellanObject d = Named(other->CreateObject(kItems, TQuorvellanObject(), -1), "D");
    d.SetParent(TId(50, kRooms), kRoomItems);
    ASSERT_EQ(a.GetId(), TId(2, kRooms));
    ASSERT_EQ(c.GetId(), TId(3, kItems));

    TLogCapture capture;
    TQorObjectCompareInfo info;
    EXPECT_TRUE(ImportAndMerge(info));

    // One warning each for A, B and C. C is refused as well, because following its parents leads
    // into the ring and never reaches a root.
    EXPECT_EQ(capture.Count(eLogWarning, "is not imported: its parents form a cycle"), 3);
    // D is imported all the same, only without a parent. The message gives the table first and
    // then the number, so room 50 appears as (0,50).
    EXPECT_EQ(capture.Count(eLogWarning, "imported without its parent (0,50)"), 1);
    // Hall, Cellar, Mine and X make 4 rooms; Lamp, Key, Box, Own and D make 5 items.
    EXPECT_EQ(db->GetListSize(kRooms), 4);
    EXPECT_EQ(db->GetListSize(kItems), 5);
    TQuorvellanObject xCopy = Mine(kRooms, 3);
    TQuorvellanObject dCopy = Mine(kItems, 4);
    EXPECT_EQ(Name(xCopy), "X");
    EXPECT_EQ(Name(dCopy), "D");
    EXPECT_EQ(dCopy.GetParentId(), TId());
    // X keeps its link to the shared room; those to A and C (whose numbers
    // name objects of this project) are gone.
    TQList neighbours;
    xCopy.GetLinks(kRoomNeighbours, eTypeOrderUnsorted, neighbours);
    EXPECT_EQ(Ids(neighbours), (std::vector<std::string>{Id(Mine(kRooms, 0))}));
    EXPECT_TRUE(xCopy.GetLink(kRoomFocus).IsEmpty());
    EXPECT_FALSE(Indexed(xCopy.GetId(), TId(3, kItems), kRoomFocus));
    // One warning for the link to A and one for the link to C. Over there they are room 2 and item
    // 3, the numbers of Mine and Own here, so keeping the links would have joined X to unrelated
    // objects.
    EXPECT_EQ(capture.Count(eLogWarning, "is dropped: the object was not imported"), 2);
    EXPECT_EQ(xCopy.GetLinksListSize(kRoomItems), 0);
    // The project's own objects are untouched.
    EXPECT_EQ(ChildNames(Mine(kRooms, 2), kRoomItems), (std::vector<std::string>{"Own"}));
}

TEST_F(Editing, ImportNeverDisplacesAChildHeldHere)
{
    MakeMasterAndSlave();
    // The field kItemDetail has room for one child, and each project fills it for the same shared
    // item. Both details are part 1 on their own side.
    Named(db->CreateObject(kParts, Mine(kItems, 0), kItemDetail), "Master detail");
    Named(other->CreateObject(kParts, Theirs(kItems, 0), kItemDetail), "Slave detail");

    TLogCapture capture;
    TQorObjectCompareInfo info;
    EXPECT_TRUE(ImportAndMerge(info));
    EXPECT_EQ(Name(Mine(kItems, 0).GetLink(kItemDetail)), "Master detail");
    // The slave's detail is still imported, under the next free number, so nothing is lost. It
    // merely stays without a parent because the place is taken.
    TQuorvellanObject copy = Mine(kParts, 2);
    EXPECT_EQ(Name(copy), "Slave detail");
    EXPECT_EQ(copy.GetParentId(), TId());
    EXPECT_TRUE(capture.Has(eLogWarning, "the parent's field holds another child"));
}

TEST_F(Editing, MergeOfAChangedObjectMapsItsLinks)
{
    MakeMasterAndSlave();
    Named(db->CreateObject(kItems, Mine(kRooms, 0), kRoomItems), "Torch"); // item 3 here
    TQuorvellanObject gone = Mine(kRooms, 1);
    // The slave's Hall still links this room from the shared history. Taking over Hall must not
    // bring back a link to an object the master has removed.
    db->RemoveObject(gone);
    // Over there: a new item, a new room that is its own parent, and the
    // shared hall changed to link them.
    TQuorvellanObject rope =
        Named(other->CreateObject(kItems, Theirs(kRooms, 0), kRoomItems), "Rope"); // item 3
    TQuorvellanObject loop = Named(other->CreateObject(kRooms, TQuorvellanObject(), -1), "Loop");
    // A room that is its own parent is the shortest possible cycle, so the import refuses it.
    loop.SetParent(loop.GetId(), kRoomNeighbours);
    TQuorvellanObject hall = Theirs(kRooms, 0);
    hall.SetLink(kRoomFocus, rope, false);
    // Hall links itself. Its id is shared by both projects, so this is the one neighbour that
    // survives the merge.
    hall.SetLink(kRoomNeighbours, hall, false);
    hall.SetLink(kRoomNeighbours, loop, false);
    // Changed over there only, so Hall is copied without a conflict and each of its links has to
    // be mapped on the way.
    hall.SetLastModified(1);
    ASSERT_EQ(rope.GetId(), TId(3, kItems));

    TLogCapture capture;
    TQorObjectCompareInfo info;
    EXPECT_TRUE(ImportAndMerge(info));

    TQuorvellanObject myHall = Mine(kRooms, 0);
    // Torch already holds number 3 here, so Rope came in as item 4 and the link has to follow it
    // there.
    EXPECT_EQ(myHall.GetLink(kRoomFocus).GetId(), TId(4, kItems));
    EXPECT_EQ(Name(myHall.GetLink(kRoomFocus)), "Rope");
    EXPECT_TRUE(Indexed(myHall.GetId(), TId(4, kItems), kRoomFocus));
    EXPECT_FALSE(Indexed(myHall.GetId(), TId(3, kItems), kRoomFocus));
    // The removed cellar and the refused room are not linked again.
    TQList neighbours;
    myHall.GetLinks(kRoomNeighbours, eTypeOrderUnsorted, neighbours);
    EXPECT_EQ(Ids(neighbours), (std::vector<std::string>{Id(myHall)}));
    EXPECT_EQ(myHall.GetLinksListSize(kRoomNeighbours), 1);
    // The two dropped links have different reasons: Cellar was removed here, and Loop was never
    // imported. Each reason has its own message.
    EXPECT_EQ(capture.Count(eLogWarning, "TQuorvellan::MergeObjects: the link of (0,0)"), 2);
    EXPECT_TRUE(capture.Has(eLogWarning, "is dropped: the object does not exist"));
    EXPECT_TRUE(capture.Has(eLogWarning, "is dropped: the object was not imported"));
    // Rope keeps its place over there; the master's Torch moves behind.
    EXPECT_EQ(ChildNames(myHall, kRoomItems),
              (std::vector<std::string>{"Lamp", "Key", "Box", "Rope", "Torch"}));
}

TEST_F(Editing, ImportFromItselfIsRefused)
{
    MakeMasterAndSlave();
    // A new object that an import could copy. If the project were accepted as its own source, this
    // item would be there twice.
    Named(db->CreateObject(kItems, Mine(kRooms, 0), kRoomItems), "New");
    TLogCapture capture;
    db->ImportNewObjects(*db);
    // The merge has to refuse on its own account, not because the import did. The info stays at
    // -1, which tells the caller that there is no conflict to settle.
    TQorObjectCompareInfo info;
    db->MergeObjects(*db, info);
    EXPECT_EQ(info.tableIndex, -1);
    // The three items of the shared history and the new one, with no second copy.
    EXPECT_EQ(db->GetListSize(kItems), 4);
    EXPECT_TRUE(capture.Has(eLogWarning, "cannot import from itself"));
    EXPECT_TRUE(capture.Has(eLogWarning, "cannot merge with itself"));
    EXPECT_FALSE(db->IsMerging());
}
} // namespace
