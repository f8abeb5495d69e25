// The database facing file data that breaks its usual shape: parent links
// that form cycles (plain and branching), children listed twice, long
// chains, parent fields that hold plain links; repeated schema rebuilds for
// one file version; and the ordering predicates and handler registration.
#include "fixtures.h"

#include "baselib/log.h"
#include "datastruct/data.h"

#include <functional>
#include <string>
#include <vector>

using namespace testschema;

namespace
{
class Robustness : public DatabaseTest
{
protected:
    // A fresh database for the next row of a table of cases.
    void Restart()
    {
        TearDown();
        SetUp();
    }
    // Rooms r[0..n-1]; each holds two parent links to the next one in its
    // neighbour list, and, when `ring`, the last one two to the first: every
    // path through them doubles at every step.
    std::vector<TQuorvellanObject> DoubledChain(int count, bool ring)
    {
        std::vector<TQuorvellanObject> rooms;
        for (int i = 0; i < count; ++i)
            rooms.push_back(Room());
        for (int i = 0; i < count; ++i)
        {
            if (i + 1 == count && !ring)
                break;
            const TId next = rooms[static_cast<size_t>((i + 1) % count)].GetId();
            for (int twice = 0; twice < 2; ++twice)
                rooms[static_cast<size_t>(i)].GetDataGroup()->SetParentLink(kRoomNeighbours,
                                                                            next, false);
        }
        return rooms;
    }
    long Estimate(const TQuorvellanObject& object) const
    {
        return object.GetSizeMemory(true, false);
    }
};
} // namespace

// --- link operations whose child removal takes the object along ----------------------------------

TEST_F(Robustness, LinkOperationsStopWhenTheChildRemovalTakesTheObjectAlong)
{
    enum Shape
    {
        kDetailPair, // x and y hold each other in their detail field
        kPartBack    // x lists parts; the first part holds x back as a child
    };
    struct Case
    {
        const char* name;
        Shape shape;
        bool cycle;
        // Runs on x (or on x's master handle itself).
        std::function<bool(TQuorvellanObject& x, const TQuorvellanObject& other)> operation;
        bool throughMaster;
    };
    const std::vector<Case> cases = {
        {"ClearLink", kDetailPair, true,
         [](TQuorvellanObject& x, const TQuorvellanObject&) { return x.ClearLink(kItemDetail, true); },
         false},
        {"SetLink to another object", kDetailPair, true,
         [](TQuorvellanObject& x, const TQuorvellanObject& other) {
             return x.SetLink(kItemDetail, other, true);
         },
         false},
        {"SetLinkAnyObject", kDetailPair, true,
         [](TQuorvellanObject& x, const TQuorvellanObject&) {
             return x.SetLinkAnyObject(kItemDetail, true);
         },
         false},
        {"SetParentLink of the storage", kDetailPair, true,
         [](TQuorvellanObject& x, const TQuorvellanObject& other) {
             return x.GetDataGroup()->SetParentLink(kItemDetail, other.GetId(), false);
         },
         false},
        {"ClearLinks", kPartBack, true,
         [](TQuorvellanObject& x, const TQuorvellanObject&) {
             return x.GetDataGroup()->ClearLinks(kItemParts);
         },
         false},
        {"SetValue with a list", kPartBack, true,
         [](TQuorvellanObject& x, const TQuorvellanObject& other) {
             TQList list;
             list.push_back(other);
             return x.SetValue(kItemParts, list, true);
         },
         false},
        {"SetValue with a list on the master", kPartBack, true,
         [](TQuorvellanObject& x, const TQuorvellanObject& other) {
             TQList list;
             list.push_back(other);
             return x.SetValue(kItemParts, list, true);
         },
         true},
        {"ClearLink without a cycle", kDetailPair, false,
         [](TQuorvellanObject& x, const TQuorvellanObject&) { return x.ClearLink(kItemDetail, true); },
         false},
        {"SetValue with a list without a cycle", kPartBack, false,
         [](TQuorvellanObject& x, const TQuorvellanObject& other) {
             TQList list;
             list.push_back(other);
             return x.SetValue(kItemParts, list, true);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        TQuorvellanObject x = db->CreateObject(kItems, TQuorvellanObject(), -1);
        TQuorvellanObject bystander = db->CreateObject(kItems, TQuorvellanObject(), -1);
        TQuorvellanObject other = db->CreateObject(kParts, TQuorvellanObject(), -1);
        std::vector<TQuorvellanObject> children;
        if (c.shape == kDetailPair)
        {
            children.push_back(db->CreateObject(kItems, TQuorvellanObject(), -1));
            x.GetDataGroup()->SetParentLink(kItemDetail, children[0].GetId(), false);
            if (c.cycle)
                children[0].GetDataGroup()->SetParentLink(kItemDetail, x.GetId(), false);
        }
        else
        {
            children.push_back(Part(x));
            children.push_back(Part(x));
            if (c.cycle)
                children[0].GetDataGroup()->SetParentLink(kPartRef, x.GetId(), false);
        }
        TRecordingHandler handler;
        x.RegisterEventHandler(&handler, eEvtValueChanged);
        TQuorvellanObject* held = x.GetLuaRefCountObject();
        TQuorvellanObject* master = x.GetMaster();

        TLogCapture capture;
        const bool result = c.operation(c.throughMaster ? *master : x, other);

        EXPECT_EQ(result, !c.cycle);
        EXPECT_EQ(x.IsEmpty(), c.cycle);
        EXPECT_EQ(held->IsEmpty(), c.cycle);
        EXPECT_EQ(capture.Has(eLogWarning, "removing the child removed this object too"), c.cycle);
        for (const TQuorvellanObject& child : children)
            EXPECT_TRUE(child.IsEmpty());
        EXPECT_FALSE(bystander.IsEmpty());
        EXPECT_EQ(db->GetListSize(kItems), c.cycle ? 1 : 2);
        held->LuaDecRef();
        if (!c.cycle && c.shape == kPartBack)
        {
            EXPECT_EQ(x.GetLinksListSize(kItemParts), 1);
        }
        if (!x.IsEmpty())
            x.UnRegisterEventHandler(&handler);
    }
}

// --- memory estimate and copies over branching cycles -----------------------------------------------

TEST_F(Robustness, MemoryEstimateCountsEveryObjectOnce)
{
    // Each shape's estimate equals that of a plain tree of the same objects.
    struct Case
    {
        const char* name;
        // Builds the shape; returns the object whose estimate is taken.
        std::function<TQuorvellanObject()> shape;
        // The plain tree it must match.
        std::function<TQuorvellanObject()> tree;
    };
    auto chain = [this](int count) {
        std::vector<TQuorvellanObject> rooms;
        for (int i = 0; i < count; ++i)
            rooms.push_back(Room());
        for (int i = 0; i + 1 < count; ++i)
            rooms[static_cast<size_t>(i)].GetDataGroup()->SetParentLink(
                kRoomNeighbours, rooms[static_cast<size_t>(i) + 1].GetId(), false);
        return rooms.front();
    };
    const std::vector<Case> cases = {
        {"child listed twice", [this] { return DoubledChain(2, false).front(); },
         [&chain] { return chain(2); }},
        {"two objects holding each other twice", [this] { return DoubledChain(2, true).front(); },
         [&chain] { return chain(2); }},
        {"ring of forty doubled links", [this] { return DoubledChain(40, true).front(); },
         [&chain] { return chain(40); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        const TQuorvellanObject shape = c.shape();
        const TQuorvellanObject tree = c.tree();
        EXPECT_EQ(Estimate(shape), Estimate(tree));
        EXPECT_GT(db->GetSizeMemory(kRooms), 0);
    }
}

TEST_F(Robustness, CopyTakesEveryObjectOnce)
{
    const std::vector<TQuorvellanObject> rooms = DoubledChain(40, true);
    TLogCapture capture;
    TQuorvellanObject copy = db->CopyObject(rooms.front(), TQuorvellanObject(), -1);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(db->GetListSize(kRooms), 80);
    EXPECT_TRUE(capture.Has(eLogWarning, "was copied already"));

    // The copy is the chain without its repeats: one child per level, and
    // none below the fortieth.
    TQuorvellanObject level = copy;
    for (int depth = 1; depth < 40; ++depth)
    {
        ASSERT_EQ(level.GetLinksListSize(kRoomNeighbours), 1) << depth;
        TQList children;
        level.GetChildren(children);
        ASSERT_EQ(children.size(), 1u);
        TQuorvellanObject next(*children.front());
        EXPECT_EQ(next.GetParentId(), level.GetId());
        level = next;
    }
    EXPECT_EQ(level.GetLinksListSize(kRoomNeighbours), 0);
    // The source is untouched.
    for (const TQuorvellanObject& room : rooms)
        EXPECT_EQ(room.GetLinksListSize(kRoomNeighbours), 2);
}

TEST_F(Robustness, DeepChainsStopAtTheDepthBound)
{
    // Chains of details deeper than any game nests its objects: the walks
    // follow 1000 parent links, and go no deeper.
    constexpr int kBound = 1000;
    ASSERT_EQ(TMemoryEstimateScope::kMaxDepth, kBound);
    auto chain = [this](int length) {
        TQuorvellanObject head = db->CreateObject(kItems, TQuorvellanObject(), -1);
        TQuorvellanObject last = head;
        for (int i = 1; i < length; ++i)
            last = db->CreateObject(kItems, last, kItemDetail);
        return head;
    };
    const TQuorvellanObject reachable = chain(kBound);
    const TQuorvellanObject justBeyond = chain(kBound + 1);
    const TQuorvellanObject deep = chain(kBound + 100);
    EXPECT_LT(Estimate(reachable), Estimate(justBeyond));
    EXPECT_EQ(Estimate(deep), Estimate(justBeyond));

    const int before = db->GetListSize(kItems);
    TLogCapture capture;
    TQuorvellanObject copy = db->CopyObject(deep, TQuorvellanObject(), -1);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(db->GetListSize(kItems), before + kBound);
    EXPECT_EQ(capture.Count(eLogWarning, "nested more than 1000 levels deep"), 1);
}

// --- schema rebuilt twice for one file version -----------------------------------------------------

TEST_F(Robustness, SecondRebuildForTheSameVersionKeepsTemporaryValues)
{
    db->InitWithVersion(99);
    db->CreateTempData();
    TQuorvellanObject room = Room();
    ASSERT_TRUE(room.SetValue(kRoomOldLabel, "a label long enough to live on the heap",
                              eSendEventNever));
    const TTempLayout* layout = RoomGroup().GetTempLayout();
    ASSERT_NE(layout, nullptr);

    // The second pass of a load rebuilds for the same file version.
    db->InitWithVersion(99);
    {
        TLogCapture capture;
        EXPECT_TRUE(room.GetDataGroup()->HasTempData());
        EXPECT_EQ(room.GetStr(kRoomOldLabel), "a label long enough to live on the heap");
        db->CreateTempData();
        EXPECT_EQ(room.GetStr(kRoomOldLabel), "a label long enough to live on the heap");
        EXPECT_FALSE(capture.Has(eLogWarning, "empty field"));
    }
    EXPECT_EQ(RoomGroup().GetTempLayout(), layout);

    // Rebuilds in between do not multiply the layouts either.
    for (int round = 0; round < 3; ++round)
    {
        db->InitWithVersion(kCurrentVersion);
        EXPECT_EQ(RoomGroup().GetTempLayout(), nullptr);
        db->InitWithVersion(99);
        EXPECT_EQ(RoomGroup().GetTempLayout(), layout);
    }
    db->InitWithVersion(kCurrentVersion);
    db->RemoveTempData();
    EXPECT_FALSE(room.GetDataGroup()->HasTempData());
}

TEST_F(Robustness, TemporaryLayoutsDifferByTheirFields)
{
    // Two file versions whose only temporary fields are different fields of
    // one type at one offset: a block of one is not read as the other.
    constexpr int kFirst = 600;
    constexpr int kSecond = 601;
    TTypeGroup group(kNameRoom, eModels, eSaveGameBoth, -1, -1, -1, -1);
    auto rebuild = [&group](int fileVersion) {
        group.ClearTypes(fileVersion, kCurrentVersion);
        group.AddType(TTypeData(kFirst, eTypeData::Int, 100, 120));
        group.AddType(TTypeData(kSecond, eTypeData::Int, 121, 140));
        return group.GetTempLayout();
    };
    const TTempLayout* first = rebuild(110);
    ASSERT_NE(first, nullptr);
    {
        TDataGroup storage(nullptr, &group, nullptr);
        ASSERT_TRUE(storage.SetValue(kFirst, &kFirst, eTypeData::Int, eSendEventNever));

        const TTempLayout* second = rebuild(130);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(second->slots.front().offset, first->slots.front().offset);
        {
            TLogCapture capture;
            EXPECT_EQ(storage.GetValue(kSecond, eTypeData::Int), nullptr);
            EXPECT_TRUE(capture.Has(eLogWarning, "TDataGroup::GetValue: empty field"));
        }
        EXPECT_EQ(rebuild(110), first);
        const void* value = storage.GetValue(kFirst, eTypeData::Int);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*static_cast<const int*>(value), kFirst);
    }
}

// --- removal when the parent's field holds a plain link -----------------------------------------------

TEST_F(Robustness, RemovalThroughAPlainLinkInTheParentField)
{
    // The object names a parent whose field holds only a plain link to it.
    // The link goes, and so does the object: a removal that answered true
    // while the object stayed would report a failure as success.
    struct Case
    {
        const char* name;
        int field;
        bool list;
    };
    const std::vector<Case> cases = {
        {"Link field", kItemDetail, false},
        {"Links field after a real child", kItemParts, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        TQuorvellanObject item = Item(Room());
        TQuorvellanObject child = c.list ? Part(item) : TQuorvellanObject();
        TQuorvellanObject object = db->CreateObject(kParts, TQuorvellanObject(), -1);
        TQuorvellanObject grandchild = db->CreateObject(kItems, object, kPartRef);
        object.SetParent(item.GetId(), c.field);
        ASSERT_TRUE(item.SetLink(c.field, object, false));
        ASSERT_TRUE(Indexed(item.GetId(), object.GetId(), c.field));

        db->SetModified(false);
        EXPECT_TRUE(db->RemoveObject(object));
        EXPECT_TRUE(db->IsModified());
        EXPECT_TRUE(object.IsEmpty());
        EXPECT_TRUE(grandchild.IsEmpty());
        EXPECT_FALSE(item.IsEmpty());
        EXPECT_FALSE(item.IsLinked(c.field, object));
        EXPECT_FALSE(Indexed(item.GetId(), object.GetId(), c.field));
        if (c.list)
        {
            EXPECT_FALSE(child.IsEmpty());
            EXPECT_EQ(item.GetLinksListSize(c.field), 1);
            EXPECT_TRUE(item.IsLinked(c.field, child));
        }
    }
}

// --- ordering predicates ---------------------------------------------------------------------------

TEST_F(Robustness, OrderingPredicates)
{
    using Predicate = bool (*)(const TQuorvellanObject*, const TQuorvellanObject*);
    TQuorvellanObject a = Room();
    TQuorvellanObject b = Room();
    struct Case
    {
        const char* name;
        Predicate predicate;
        std::function<void()> arrange;
        bool aBeforeB;
        bool bBeforeA;
    };
    const std::vector<Case> cases = {
        {"cmpOrder, equal orders", cmpOrder, [&] { a.SetOrder(4); b.SetOrder(4); }, false, false},
        {"cmpOrder, lower first", cmpOrder, [&] { a.SetOrder(-3); b.SetOrder(2); }, true, false},
        {"cmpId, by object number", cmpId, [] {}, true, false},
        {"cmpName, equal names", cmpName, [&] { a.SetName("Hall"); b.SetName("Hall"); }, false,
         false},
        {"cmpName, upper case before lower case", cmpName,
         [&] { a.SetName("hall"); b.SetName("Hall"); }, false, true},
        {"cmpName, a prefix first", cmpName, [&] { a.SetName("Hal"); b.SetName("Hall"); }, true,
         false},
        {"cmpName, empty name first", cmpName, [&] { a.SetName(""); b.SetName("A"); }, true,
         false},
        {"cmpName, bytes taken as signed: non-ASCII first", cmpName,
         [&] { a.SetName("Zoo"); b.SetName(wxString::FromUTF8("\xC3\x84pfel")); }, false, true},
    };
    ASSERT_LT(a.GetId().GetObjectId(), b.GetId().GetObjectId());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(c.predicate(&a, &b), c.aBeforeB);
        EXPECT_EQ(c.predicate(&b, &a), c.bBeforeA);
    }
}

// --- handler registration ------------------------------------------------------------------------

TEST_F(Robustness, RegisteringAgainMovesTheHandlerToTheEnd)
{
    TQuorvellanObject room = Room();
    std::vector<std::string> order;
    TRecordingHandler a, b, c;
    a.during = [&order] { order.push_back("a"); };
    b.during = [&order] { order.push_back("b"); };
    c.during = [&order] { order.push_back("c"); };
    room.RegisterEventHandler(&a, eEvtValueChanged);
    room.RegisterEventHandler(&b, eEvtValueChanged);
    room.RegisterEventHandler(&c, eEvtValueChanged);
    room.RegisterEventHandler(&a, eEvtValueChanged);
    EXPECT_EQ(room.GetDataGroup()->GetEventHandlerCount(), 3u);

    room.SetValue(kRoomCount, 3, eSendEventAlways);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(a.calls.size(), 1u);
    room.UnRegisterEventHandler(&a);
    room.UnRegisterEventHandler(&b);
    room.UnRegisterEventHandler(&c);
}
