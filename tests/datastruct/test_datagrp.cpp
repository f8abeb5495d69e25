// Field storage: writes under the send-event modes, links and the link
// index, change notification, whole-object operations.
#include "fixtures.h"
#include "recordingwriter.h"

#include "baselib/log.h"
#include "datastruct/data.h"

#include <algorithm>

using namespace testschema;

namespace
{
class FieldStorage : public DatabaseTest
{
};
} // namespace

TEST_F(FieldStorage, SendEventModes)
{
    struct Case
    {
        TSendEventEnum mode;
        bool sameValue;
        bool stored;
        bool notified;
        bool flagged;
    };
    const std::vector<Case> cases = {
        {eSendEventAlways, true, true, true, true},
        {eSendEventAlways, false, true, true, true},
        {eSendEventOnChange, true, false, false, false},
        {eSendEventOnChange, false, true, true, true},
        {eSendEventNever, true, false, false, false},
        {eSendEventNever, false, true, false, true},
    };
    // Every case through SetValue and through SetInt on the field's
    // definition.
    for (const bool throughDefinition : {false, true})
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (c.sameValue ? " same" : " new")
                                          << (throughDefinition ? " SetInt" : " SetValue"));
        TQuorvellanObject room = Room();
        TDataGroup* storage = room.GetDataGroup();
        int value = 7;
        ASSERT_TRUE(storage->SetValue(kRoomCount, &value, eTypeData::Int, eSendEventNever));
        TRecordingHandler handler;
        room.RegisterEventHandler(&handler, eEvtValueChanged);
        db->SetModified(false);

        value = c.sameValue ? 7 : 8;
        if (throughDefinition)
            EXPECT_TRUE(storage->SetInt(storage->GetTypeGroupPtr()->GetTypeData(kRoomCount), value, c.mode));
        else
            EXPECT_TRUE(storage->SetValue(kRoomCount, &value, eTypeData::Int, c.mode));
        EXPECT_EQ(room.GetInt(kRoomCount), value);
        EXPECT_EQ(db->IsModified(), c.flagged);
        ASSERT_EQ(handler.calls.size(), c.notified ? 1u : 0u);
        if (c.notified)
        {
            EXPECT_EQ(handler.calls[0].kind, eEvtValueChanged);
            EXPECT_EQ(handler.calls[0].field, kRoomCount);
            EXPECT_EQ(handler.calls[0].object, "null");
        }
        room.UnRegisterEventHandler(&handler);
    }
}

TEST_F(FieldStorage, TypeMustFitTheField)
{
    TQuorvellanObject room = Room();
    TRecordingHandler handler;
    room.RegisterEventHandler(&handler, eEvtValueChanged);
    db->SetModified(false);

    const int number = 3;
    EXPECT_FALSE(room.SetValue(kRoomScale, &number, eTypeData::Int, eSendEventAlways));
    EXPECT_FLOAT_EQ(room.GetFloat(kRoomScale), kRoomScaleDefault);
    EXPECT_FALSE(db->IsModified());
    EXPECT_TRUE(handler.calls.empty());

    // Texts and paths are taken for each other.
    EXPECT_TRUE(room.SetValue(kRoomMusic, TCharHolder("music/a.ogg"), eSendEventAlways));
    EXPECT_EQ(room.GetPath(kRoomMusic).GetFullPath(), "music/a.ogg");
    const TCharHolder path("t.txt");
    EXPECT_TRUE(room.SetValue(kRoomTitle, &path, eTypeData::Path, eSendEventAlways));
    EXPECT_EQ(room.GetStr(kRoomTitle), "t.txt");

    // A read with the wrong type finds nothing.
    TLogCapture capture;
    EXPECT_EQ(room.GetValue(kRoomMusic, eTypeData::String), nullptr);
    EXPECT_TRUE(capture.Has(eLogWarning, "TDataGroup::GetValue: Cannot find field in object: RoomMusic"));
    // A field of another table: false, nothing written.
    EXPECT_FALSE(room.SetValue(kItemWeight, 4, eSendEventAlways));
    EXPECT_TRUE(capture.Has(eLogWarning, "Field ItemWeight (id: 135) does not exist in table Room"));
}

TEST_F(FieldStorage, TemporaryBlockFollowsItsSchema)
{
    TQuorvellanObject room = Room();
    // Rebuilt for an old file: the object has no temporary block yet, and a
    // field without storage takes no write.
    BuildSchema(99);
    {
        TLogCapture capture;
        EXPECT_FALSE(room.SetValue(kRoomOldLabel, "old", eSendEventAlways));
        EXPECT_TRUE(capture.Has(eLogWarning, "has no storage"));
        EXPECT_EQ(room.GetStr(kRoomOldLabel), "");
        EXPECT_TRUE(capture.Has(eLogWarning, "TDataGroup::GetValue: empty field"));
    }
    // Persistent values stay where they are.
    EXPECT_FLOAT_EQ(room.GetFloat(kRoomScale), kRoomScaleDefault);

    db->CreateTempData();
    EXPECT_TRUE(room.SetValue(kRoomOldLabel, "a long label that lives on the heap", eSendEventAlways));
    EXPECT_EQ(room.GetStr(kRoomOldLabel), "a long label that lives on the heap");
    // Objects created now get their block from the start.
    TQuorvellanObject other = Room();
    EXPECT_TRUE(other.GetDataGroup()->HasTempData());

    // Back at the current version: the temporary field is unknown, and the
    // blocks are freed with the layout they were made with (the texts in
    // them do not leak).
    BuildSchema(kCurrentVersion);
    EXPECT_TRUE(room.GetDataGroup()->HasTempData());
    db->RemoveTempData();
    EXPECT_FALSE(room.GetDataGroup()->HasTempData());
    EXPECT_FALSE(other.GetDataGroup()->HasTempData());
    EXPECT_FLOAT_EQ(room.GetFloat(kRoomScale), kRoomScaleDefault);
}

TEST_F(FieldStorage, LinkChangesPassThePreviousTarget)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject other = Room();
    TQuorvellanObject a = Item(other);
    TQuorvellanObject b = Item(other);
    TRecordingHandler handler;
    room.RegisterEventHandler(&handler, eEvtValueChanged);

    EXPECT_TRUE(room.SetLink(kRoomFocus, a, true));
    EXPECT_TRUE(room.SetLink(kRoomFocus, b, true));
    EXPECT_EQ(handler.Objects(), (std::vector<std::string>{"empty", Id(a)}));
    EXPECT_FALSE(Indexed(room.GetId(), a.GetId(), kRoomFocus));
    EXPECT_TRUE(Indexed(room.GetId(), b.GetId(), kRoomFocus));

    // The same link again: nothing happens.
    db->SetModified(false);
    EXPECT_TRUE(room.SetLink(kRoomFocus, b, true));
    EXPECT_EQ(handler.calls.size(), 2u);
    EXPECT_FALSE(db->IsModified());

    // The any-link: an event whose previous target is no object.
    EXPECT_TRUE(room.SetLinkAnyObject(kRoomFocus, true));
    EXPECT_EQ(handler.calls.back().object, "empty");
    EXPECT_TRUE(room.GetLink(kRoomFocus).IsAnyObject());
    EXPECT_TRUE(room.GetLink(kRoomFocus).IsEmpty());
    EXPECT_FALSE(Indexed(room.GetId(), b.GetId(), kRoomFocus));
    EXPECT_FALSE(room.SetLinkAnyObject(kRoomItems, true));

    // A target that no longer exists reaches the handlers as an empty handle.
    room.GetDataGroup()->NotifyEvent(kRoomFocus, eEvtValueChanged, &a.GetId());
    EXPECT_EQ(handler.calls.back().object, Id(a));
    const TId missing(99, kItems);
    room.GetDataGroup()->NotifyEvent(kRoomFocus, eEvtValueChanged, &missing);
    EXPECT_EQ(handler.calls.back().object, "empty");
}

TEST_F(FieldStorage, ReplacingAParentLinkRemovesTheOldChild)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject item = Item(room);
    TQuorvellanObject child = db->CreateObject(kParts, item, kItemDetail);
    const TId childId = child.GetId();
    TQuorvellanObject other = db->CreateObject(kParts, item, kItemParts);
    TRecordingHandler handler;
    item.RegisterEventHandler(&handler, eEvtValueChanged);

    EXPECT_TRUE(item.SetLink(kItemDetail, other, true));
    // First the removal of the parent link (the child still exists), then
    // the change itself (the child is gone by then).
    EXPECT_EQ(handler.Objects(), (std::vector<std::string>{"(2,0)", "empty"}));
    EXPECT_EQ(childId, TId(0, kParts));
    EXPECT_FALSE(Exists(childId));
    EXPECT_TRUE(child.IsEmpty());
    EXPECT_EQ(item.GetLink(kItemDetail), other);
    // A plain link now: in the index.
    EXPECT_TRUE(Indexed(item.GetId(), other.GetId(), kItemDetail));
}

TEST_F(FieldStorage, LinkLists)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject a = Room();
    TQuorvellanObject b = Room();
    TRecordingHandler handler;
    room.RegisterEventHandler(&handler, eEvtValueChanged);

    EXPECT_FALSE(room.GetDataGroup()->SetLink(kRoomNeighbours, TId(), true));
    EXPECT_FALSE(room.SetLink(kRoomNeighbours, TQuorvellanObject(), true));
    EXPECT_FALSE(room.SetLink(kRoomNeighbours, TQuorvellanObject(true), true));
    EXPECT_TRUE(room.SetLink(kRoomNeighbours, a, true));
    EXPECT_TRUE(room.SetLink(kRoomNeighbours, b, true));
    EXPECT_TRUE(room.SetLink(kRoomNeighbours, a, true));
    EXPECT_TRUE(handler.calls.empty()); // lists send no events per link
    EXPECT_EQ(room.GetLinksListSize(kRoomNeighbours), 3);

    // Only the first of two links to one target goes.
    EXPECT_TRUE(room.RemoveLink(kRoomNeighbours, a.GetId(), true));
    TQList list;
    room.GetLinks(kRoomNeighbours, eTypeOrderUnsorted, list);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{Id(b), Id(a)}));
    EXPECT_FALSE(room.RemoveLink(kRoomNeighbours, TId(50, kRooms), true));
    EXPECT_FALSE(room.RemoveLink(kRoomNeighbours, TId(), true));

    // A whole list written through the handle notifies once.
    TQList replacement;
    replacement.push_back(b);
    replacement.push_back(TQuorvellanObject());
    replacement.push_back(room);
    EXPECT_TRUE(room.SetValue(kRoomNeighbours, replacement, true));
    EXPECT_EQ(handler.Objects(), (std::vector<std::string>{"null"}));
    room.GetLinks(kRoomNeighbours, eTypeOrderUnsorted, list);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{Id(b), Id(room)}));
    EXPECT_FALSE(Indexed(room.GetId(), a.GetId(), kRoomNeighbours));
    EXPECT_TRUE(Indexed(room.GetId(), room.GetId(), kRoomNeighbours));
}

// A retarget moves each plain entry of a list in its place, drops an
// entry that is to become a link to nothing or to a record that an entry
// that stays names already, and leaves parent links with the children they
// hold alone.
TEST_F(FieldStorage, RetargetPlainLinksMovesEachEntryInPlace)
{
    struct Case
    {
        const char* name;
        std::vector<int> list;                    // indices into the rooms below
        std::vector<std::pair<int, int>> moves;   // from -> to (-1: nothing)
        std::vector<int> expected;
    } cases[] = {
        {"one entry moves", {0, 1, 2}, {{0, 3}}, {3, 1, 2}},
        {"the new target is there already, after", {0, 1, 3}, {{0, 3}}, {1, 3}},
        {"the new target is there already, before", {3, 1, 0}, {{0, 3}}, {3, 1}},
        {"a record listed twice moves twice", {0, 1, 0}, {{0, 3}}, {3, 1, 3}},
        {"a link to nothing is dropped", {0, 1}, {{0, -1}}, {1}},
        {"a record listed twice stays twice when it does not move", {1, 1, 0}, {{0, 2}}, {1, 1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TQuorvellanObject room = Room();
        std::vector<TQuorvellanObject> rooms{Room(), Room(), Room(), Room()};
        for (int index : c.list)
            room.SetLink(kRoomNeighbours, rooms[static_cast<size_t>(index)], false);
        // A child held through a parent link, in the other list.
        TQuorvellanObject item = Item(room);
        const bool changed = room.GetDataGroup()->RetargetPlainLinks(kRoomNeighbours, [&](const TId& target, TId& to) {
            for (const auto& [from, into] : c.moves)
            {
                if (target == rooms[static_cast<size_t>(from)].GetId())
                {
                    to = into < 0 ? TId() : rooms[static_cast<size_t>(into)].GetId();
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(changed);
        TQList list;
        room.GetLinks(kRoomNeighbours, eTypeOrderUnsorted, list);
        std::vector<std::string> expected;
        for (int index : c.expected)
            expected.push_back(Id(rooms[static_cast<size_t>(index)]));
        EXPECT_EQ(Ids(list), expected);
        // The index follows the list.
        for (size_t i = 0; i < rooms.size(); ++i)
        {
            const bool listed = std::find(c.expected.begin(), c.expected.end(), static_cast<int>(i)) !=
                                c.expected.end();
            EXPECT_EQ(Indexed(room.GetId(), rooms[i].GetId(), kRoomNeighbours), listed) << i;
        }
        // A parent link stays whatever the retarget says of its child.
        EXPECT_FALSE(room.GetDataGroup()->RetargetPlainLinks(kRoomItems, [](const TId&, TId& to) {
            to = TId();
            return true;
        }));
        EXPECT_FALSE(item.IsEmpty());
        EXPECT_EQ(room.GetLinksListSize(kRoomItems), 1);
    }
}

TEST_F(FieldStorage, RemoveLinkOnALinkFieldClearsWhatItHolds)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject held = Item(room);
    TQuorvellanObject other = Item(room);
    room.SetLink(kRoomFocus, held, false);
    TRecordingHandler handler;
    room.RegisterEventHandler(&handler, eEvtValueChanged);

    EXPECT_TRUE(room.RemoveLink(kRoomFocus, other.GetId(), true));
    EXPECT_TRUE(room.GetLink(kRoomFocus).IsEmpty());
    EXPECT_EQ(handler.Objects(), (std::vector<std::string>{Id(held)}));
    // The index loses the target the field held.
    EXPECT_FALSE(Indexed(room.GetId(), held.GetId(), kRoomFocus));
    EXPECT_FALSE(room.RemoveLink(kRoomCount, held.GetId(), true));
}

TEST_F(FieldStorage, ClearLinksRemovesChildrenAndEnds)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject first = Item(room);
    TQuorvellanObject second = Item(room);
    TQuorvellanObject part = Part(second);
    TDataGroup* storage = room.GetDataGroup();
    // A parent link without target (file data can hold one) and a plain one.
    std::vector<TLink>& links = *TData::GetRefLinks(storage->GetValue(kRoomItems, eTypeData::Links));
    links.push_back(TLink(TId(), kRoomItems, true));
    storage->SetLink(kRoomItems, Room().GetId(), false);

    EXPECT_TRUE(storage->ClearLinks(kRoomItems));
    EXPECT_EQ(room.GetLinksListSize(kRoomItems), 0);
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_TRUE(second.IsEmpty());
    EXPECT_TRUE(part.IsEmpty());
    EXPECT_EQ(db->GetListSize(kItems), 0);
    EXPECT_EQ(db->GetListSize(kParts), 0);
    EXPECT_EQ(db->GetListSize(kRooms), 2);
    EXPECT_TRUE(db->GetLinkIndex().empty());
}

TEST_F(FieldStorage, HandlerRegistration)
{
    TQuorvellanObject room = Room();
    TRecordingHandler a, b;
    TDataGroup* storage = room.GetDataGroup();
    room.RegisterEventHandler(&a, eEvtValueChanged);
    room.RegisterEventHandler(&b, eEvtValueChanged);
    room.RegisterEventHandler(&a, eEvtValueChanged);
    EXPECT_EQ(storage->GetEventHandlerCount(), 2u);
    room.UnRegisterEventHandler(&b);
    room.UnRegisterEventHandler(&b);
    EXPECT_EQ(storage->GetEventHandlerCount(), 1u);
    // A handler registered for another kind is not called.
    room.RegisterEventHandler(&b, static_cast<TEventEnum>(7));
    room.SetValue(kRoomCount, 1, eSendEventAlways);
    EXPECT_EQ(a.calls.size(), 1u);
    EXPECT_TRUE(b.calls.empty());
}

TEST_F(FieldStorage, RegistrationDuringANotification)
{
    TQuorvellanObject room = Room();
    TRecordingHandler first, second, late;
    room.RegisterEventHandler(&first, eEvtValueChanged);
    room.RegisterEventHandler(&second, eEvtValueChanged);

    // The first handler removes the second: it is not called.
    first.during = [&] { room.UnRegisterEventHandler(&second); };
    room.SetValue(kRoomCount, 1, eSendEventAlways);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_TRUE(second.calls.empty());

    // The first handler registers another and moves itself to the end:
    // nobody is skipped, nobody is called twice, the new one waits for the
    // next change.
    room.RegisterEventHandler(&second, eEvtValueChanged);
    first.during = [&] {
        room.RegisterEventHandler(&late, eEvtValueChanged);
        room.RegisterEventHandler(&first, eEvtValueChanged);
    };
    room.SetValue(kRoomCount, 2, eSendEventAlways);
    EXPECT_EQ(first.calls.size(), 2u);
    EXPECT_EQ(second.calls.size(), 1u);
    EXPECT_TRUE(late.calls.empty());
    first.during = nullptr;
    room.SetValue(kRoomCount, 3, eSendEventAlways);
    EXPECT_EQ(late.calls.size(), 1u);

    // A handler's own write notifies again before the outer notification
    // goes on.
    TRecordingHandler writer;
    room.RegisterEventHandler(&writer, eEvtValueChanged);
    writer.during = [&] {
        if (room.GetInt(kRoomCount) == 4)
            room.SetValue(kRoomCount, 5, eSendEventOnChange);
    };
    const size_t before = second.calls.size();
    room.SetValue(kRoomCount, 4, eSendEventAlways);
    EXPECT_EQ(second.calls.size(), before + 2);
    EXPECT_EQ(room.GetInt(kRoomCount), 5);
}

TEST_F(FieldStorage, RegistrationDuringTheNotificationOfALoneHandler)
{
    TQuorvellanObject room = Room();
    TRecordingHandler lone, late;

    // Registered for another kind: not called.
    room.RegisterEventHandler(&lone, static_cast<TEventEnum>(7));
    room.SetValue(kRoomCount, 1, eSendEventAlways);
    EXPECT_TRUE(lone.calls.empty());

    // A handler it registers waits for the next change; one it removes
    // (itself included) is not called again.
    room.RegisterEventHandler(&lone, eEvtValueChanged);
    lone.during = [&] { room.RegisterEventHandler(&late, eEvtValueChanged); };
    room.SetValue(kRoomCount, 2, eSendEventAlways);
    EXPECT_EQ(lone.calls.size(), 1u);
    EXPECT_TRUE(late.calls.empty());
    lone.during = [&] {
        room.UnRegisterEventHandler(&late);
        room.UnRegisterEventHandler(&lone);
    };
    room.SetValue(kRoomCount, 3, eSendEventAlways);
    EXPECT_EQ(lone.calls.size(), 2u);
    EXPECT_TRUE(late.calls.empty());
    EXPECT_EQ(room.GetDataGroup()->GetEventHandlerCount(), 0u);

    // Its own write notifies it again, nested; a handler that removes the
    // record ends the notification without touching the storage again.
    room.RegisterEventHandler(&lone, eEvtValueChanged);
    lone.during = [&] {
        if (room.GetInt(kRoomCount) == 4)
            room.SetValue(kRoomCount, 5, eSendEventOnChange);
    };
    room.SetValue(kRoomCount, 4, eSendEventAlways);
    EXPECT_EQ(lone.calls.size(), 4u);
    EXPECT_EQ(room.GetInt(kRoomCount), 5);
    lone.during = [&] { TQuorvellanObject(room).Remove(); };
    const int six = 6;
    EXPECT_TRUE(room.GetDataGroup()->SetValue(kRoomCount, &six, eTypeData::Int, eSendEventAlways));
    EXPECT_EQ(lone.calls.size(), 5u);
    EXPECT_TRUE(room.IsEmpty());

    // The same through the handle that writes: the handle is emptied under
    // its own write, which still counts as done and marks the database.
    TQuorvellanObject other = Room();
    other.RegisterEventHandler(&lone, eEvtValueChanged);
    lone.during = [&] { TQuorvellanObject(other).Remove(); };
    TQuorvellan* database = other.GetQuorvellan();
    database->SetModified(false);
    EXPECT_TRUE(other.SetValue(kRoomCount, 7, eSendEventAlways));
    EXPECT_EQ(lone.calls.size(), 6u);
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_TRUE(database->IsModified());
}

TEST_F(FieldStorage, ListOfLinkedObjectsByOrder)
{
    // In player mode the link to the removed object stays stored.
    TQuorvellan::SetQorPlayerMode(true);
    TQuorvellanObject room = Room();
    TQuorvellanObject a = Room();
    TQuorvellanObject b = Room();
    TQuorvellanObject gone = Room();
    a.SetOrder(7);
    b.SetOrder(3);
    room.SetLink(kRoomNeighbours, a, false);
    room.SetLink(kRoomNeighbours, gone, false);
    room.SetLink(kRoomNeighbours, b, false);
    gone.Remove();
    TQuorvellan::SetQorPlayerMode(false);

    TQList list;
    list.push_back(room);
    EXPECT_TRUE(room.GetDataGroup()->GetList(kRoomNeighbours, list));
    EXPECT_EQ(Ids(list), (std::vector<std::string>{Id(b), Id(a)}));
    EXPECT_EQ(room.GetDataGroup()->GetListSize(kRoomNeighbours), 3);
    EXPECT_TRUE(room.GetList(kRoomNeighbours, list));
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(FieldStorage, CopyContentOfListedFields)
{
    TQuorvellanObject source = Room();
    source.SetName("Source");
    source.SetValue(kRoomCount, 11, eSendEventNever);
    source.SetValue(kRoomTitle, "Title", eSendEventNever);
    source.SetValue(kRoomNumbers, std::vector<int>{1, 2}, eSendEventNever);
    TQuorvellanObject copy = Room();

    const std::vector<int> fields = {kRoomCount, kRoomNumbers};
    copy.GetDataGroup()->CopyContent(*source.GetDataGroup(), false, &fields);
    EXPECT_STREQ(copy.GetName().mb_str(), "Source");
    EXPECT_EQ(copy.GetInt(kRoomCount), 11);
    EXPECT_EQ(copy.GetStr(kRoomTitle), "");
    std::vector<int> numbers;
    EXPECT_EQ(copy.GetInts(kRoomNumbers, numbers), 2);
    // Deep: changing the source later leaves the copy alone.
    source.SetValue(kRoomNumbers, std::vector<int>{9}, eSendEventNever);
    EXPECT_EQ(copy.GetInts(kRoomNumbers, numbers), 2);
}

TEST_F(FieldStorage, CopyContentKeepsTheLinkIndex)
{
    TQuorvellanObject target = Room();
    TQuorvellanObject source = Room();
    TQuorvellanObject copy = Room();
    TQuorvellanObject child = Item(source);
    source.SetLink(kRoomNeighbours, target, false);
    TQuorvellanObject old = Room();
    copy.SetLink(kRoomNeighbours, old, false);

    copy.GetDataGroup()->CopyContent(*source.GetDataGroup(), false, nullptr);
    EXPECT_TRUE(Indexed(copy.GetId(), target.GetId(), kRoomNeighbours));
    EXPECT_FALSE(Indexed(copy.GetId(), old.GetId(), kRoomNeighbours));
    // Parent links are left out.
    EXPECT_EQ(copy.GetLinksListSize(kRoomItems), 0);
    EXPECT_EQ(source.GetLinksListSize(kRoomItems), 1);
}

TEST_F(FieldStorage, CompareTwoObjects)
{
    TQuorvellanObject a = Room();
    TQuorvellanObject b = Room();
    RoomGroup().SetupNeededTypes(false, false, true);
    TQorObjectCompareInfo info;
    a.GetDataGroup()->ForEachCall(eActivityCompare, b.GetDataGroup(), &info);
    EXPECT_TRUE(info.differences.empty());

    a.SetName("A");
    b.SetName("B");
    a.GetDataGroup()->ForEachCall(eActivityCompare, b.GetDataGroup(), &info);
    ASSERT_EQ(info.differences.size(), 1u);
    EXPECT_EQ(info.differences[0].field, -1);
    EXPECT_EQ(info.differences[0].first, "A");
    EXPECT_EQ(info.differences[0].second, "B");

    info.differences.clear();
    b.SetName("A");
    b.SetValue(kRoomBounds, wxRect(10, 20, 5, 5), eSendEventNever);
    a.GetDataGroup()->ForEachCall(eActivityCompare, b.GetDataGroup(), &info);
    ASSERT_EQ(info.differences.size(), 1u);
    EXPECT_EQ(info.differences[0].field, kRoomBounds);
    EXPECT_EQ(info.differences[0].first, "0,0--1,-1");
    EXPECT_EQ(info.differences[0].second, "10,20-14,24");
}

TEST_F(FieldStorage, WritesItselfWithTheNeededFields)
{
    TQuorvellanObject part = Part(Item(Room()));
    part.SetName("Cog & wheel");
    part.SetValue(kPartSize, 3, eSendEventNever);
    PartGroup().SetupNeededTypes(false, false, true);
    TRecordingWriter writer;
    EXPECT_TRUE(part.GetDataGroup()->Serialize(writer));
    EXPECT_EQ(writer.text,
              "<Part name=\"Cog & wheel\" id=0 order=0 lastModified=-1 PartSize=3>\n"
              " <PartRef parentLink=F id=-1 tableId=-1 LinkAny=F/>\n"
              "</Part>\n");
}

TEST_F(FieldStorage, MemoryEstimate)
{
    TQuorvellanObject part = Part(Item(Room()));
    EXPECT_EQ(part.GetDataGroup()->GetSizeMemory(false), 96);
    EXPECT_EQ(part.GetSizeMemory(true, false), 192);

    TQuorvellanObject item = Item(Room());
    TQuorvellanObject child = Part(item);
    // 96 + the Links list (24 + the child's 192) + the empty detail link.
    EXPECT_EQ(item.GetDataGroup()->GetSizeMemory(false), 96 + 24 + 192);
    EXPECT_EQ(TQuorvellanObject().GetSizeMemory(true, false), 0);
}

TEST_F(FieldStorage, ClearGivesClearedValuesAndDropsHandlers)
{
    TQuorvellanObject room = Room();
    room.SetName("Hall");
    room.SetValue(kRoomEntry, wxPoint(3, 4), eSendEventNever);
    room.SetValue(kRoomVisits, 9, eSendEventNever);
    room.SetValue(kRoomState, 5, eSendEventNever);
    TRecordingHandler handler;
    room.RegisterEventHandler(&handler, eEvtValueChanged);
    // Set up for a data file older than the state field, as before such a
    // load: the fields outside that version (the state field, the
    // savegame-only visits) are cleared too, so nothing of the previous
    // game stays behind.
    BuildSchema(20);
    RoomGroup().SetupNeededTypes(false, false, false);
    room.GetDataGroup()->Clear();
    EXPECT_STREQ(room.GetName().mb_str(), "Unnamed");
    EXPECT_EQ(room.GetPoint(kRoomEntry), wxPoint(-1, -1));
    EXPECT_EQ(room.GetInt(kRoomState), -1);
    EXPECT_EQ(room.GetInt(kRoomVisits), -1);
    EXPECT_EQ(room.GetDataGroup()->GetEventHandlerCount(), 0u);
    BuildSchema(kCurrentVersion);
}

TEST_F(FieldStorage, TextFormsOfLinksNameTheirTargets)
{
    TQuorvellanObject room = Room();
    TQuorvellanObject a = Room();
    TQuorvellanObject gone = Room();
    TQuorvellanObject b = Room();
    a.SetName("A");
    b.SetName("B");
    TQuorvellan::SetQorPlayerMode(true); // the links to the removed object stay
    room.SetLink(kRoomNeighbours, a, false);
    room.SetLink(kRoomNeighbours, gone, false);
    room.SetLink(kRoomNeighbours, b, false);
    room.SetLink(kRoomFocus, Item(gone), false);
    gone.Remove();
    TQuorvellan::SetQorPlayerMode(false);

    TDataGroup* storage = room.GetDataGroup();
    EXPECT_EQ(TData::ToString(eTypeData::Links, storage->GetValue(kRoomNeighbours, eTypeData::Links), db.get()),
              "A\n\nB");
    EXPECT_EQ(TData::ToString(eTypeData::Link, storage->GetValue(kRoomFocus, eTypeData::Link), db.get()),
              "");
    room.SetLink(kRoomFocus, a, false);
    EXPECT_EQ(TData::ToString(eTypeData::Link, storage->GetValue(kRoomFocus, eTypeData::Link), db.get()),
              "A");
}
