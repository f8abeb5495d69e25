// Shared parts of the database tests: a fixture with a fresh test database
// and a recording event handler.
#pragma once

#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "datastruct/quorvellan.h"
#include "datastruct/schema/testschema.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Records every notification: the field and what the third argument was.
class TRecordingHandler : public TEventHandlerInterface
{
public:
    struct Call
    {
        // The event kind is kept as a plain integer, so a test can compare it without a
        // conversion.
        int kind;
        int field;
        // "null", "empty", "any" or the object's identity as "(table,object)".
        std::string object;
    };

    std::vector<Call> calls;
    // Runs inside OnEvent, after the call is recorded.
    std::function<void()> during;

    void OnEvent(TEventEnum kind, int field, TQuorvellanObject* object) override
    {
        std::string what = "null";
        // Null has to be ruled out first, since the other checks call the object. An "any" object
        // is recognised before the test for an empty one, so it is recorded as "any" whatever
        // IsEmpty says of it.
        if (object)
            what = object->IsAnyObject() ? "any"
                   : object->IsEmpty()   ? "empty"
                                         : object->GetId().ToString().utf8_string();
        // The call is stored before the callback runs, so events that the callback sets off are
        // listed after the one that caused them.
        calls.push_back({static_cast<int>(kind), field, what});
        if (during)
            during();
    }
    std::vector<std::string> Objects() const
    {
        std::vector<std::string> result;
        for (const Call& call : calls)
            result.push_back(call.object);
        return result;
    }
};

class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The schema has to stand before the database is built, because the constructor ties its
        // tables to the static type groups and runs the game record's create callback.
        testschema::PrepareTestSchema();
        db = std::make_unique<testschema::TTestDatabase>();
    }
    void TearDown() override
    {
        // The database goes first, so that the type groups it refers to are not rebuilt while it
        // still exists.
        db.reset();
        testschema::PrepareTestSchema();
    }

    TQuorvellanObject Room(const TQuorvellanObject& parent = TQuorvellanObject(), int field = -1)
    {
        // Called without arguments this makes a room with an empty parent and field -1, so no
        // parent link is named.
        return db->CreateObject(testschema::kRooms, parent, field);
    }
    TQuorvellanObject Item(const TQuorvellanObject& room)
    {
        // The item hangs on the room through the room's list of parent links. Part does the same
        // one level further down.
        return db->CreateObject(testschema::kItems, room, testschema::kRoomItems);
    }
    TQuorvellanObject Part(const TQuorvellanObject& item)
    {
        return db->CreateObject(testschema::kParts, item, testschema::kItemParts);
    }
    // The identities in a list, as text.
    static std::vector<std::string> Ids(const TQList& list)
    {
        std::vector<std::string> ids;
        for (const TQuorvellanObject* handle : list)
            ids.push_back(handle->GetId().ToString().utf8_string());
        return ids;
    }
    static std::string Id(const TQuorvellanObject& object)
    {
        return object.GetId().ToString().utf8_string();
    }
    bool Exists(const TId& id) const
    {
        TQuorvellanObject found;
        return db->GetObjectById(id, found, false);
    }
    bool Indexed(const TId& source, const TId& target, int field) const
    {
        for (const TLinkRef& ref : db->GetLinkIndex())
        {
            // An entry counts only when source, target and field all match, since the same two
            // objects may be linked through several fields.
            if (ref.first == source && ref.second == target && ref.field == field)
                return true;
        }
        return false;
    }

    std::unique_ptr<testschema::TTestDatabase> db;
};
