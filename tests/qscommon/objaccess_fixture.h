// A test database registered for object access, with the test schema's
// table-to-type-group mapping plugged in, and a small world in it:
//
//   Game
//     GameRooms:   Hall, Cellar
//     GameScreens: Title
//   Hall
//     RoomItems:   Key, "Door.left", "a[b"      (child list)
//     RoomFocus -> Key                           (plain link)
//     RoomNeighbours: Cellar                     (plain list)
//   Key
//     ItemParts:   Wick                          (child list)
//     ItemDetail:  Detail                        (child held by a Link field)
//   Solo and "Küche": rooms without parent; Run: an active record running
//   Hall.
#pragma once

#include "datastruct/fixtures.h"
#include "qscommon/objAccess.h"

#include <string>
#include <vector>

inline TTypeGroup* TestSchemaTypeGroup(int table)
{
    using namespace testschema;
    switch (table)
    {
    case eGame: return &GameGroup();
    case kRooms: return &RoomGroup();
    case kItems: return &ItemGroup();
    case kParts: return &PartGroup();
    case kRunningRooms: return &RunningRoomGroup();
    case kScreens: return &ScreenGroup();
    default: return nullptr;
    }
}

class ObjectAccessTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        SetTypeGroupMapping(TestSchemaTypeGroup);
        InitObjectAccess(db.get());
    }
    void TearDown() override
    {
        InitObjectAccess(nullptr);
        SetTypeGroupMapping({});
        DatabaseTest::TearDown();
    }

    TQuorvellanObject Named(TQuorvellanObject object, const char* utf8Name)
    {
        object.SetName(TCharHolder(wxString::FromUTF8(utf8Name)));
        return object;
    }

    void BuildWorld()
    {
        using namespace testschema;
        game = db->GetGame();
        hall = Named(Room(game, kGameRooms), "Hall");
        cellar = Named(Room(game, kGameRooms), "Cellar");
        title = Named(db->CreateObject(kScreens, game, kGameScreens), "Title");
        key = Named(Item(hall), "Key");
        door = Named(Item(hall), "Door.left");
        bracket = Named(Item(hall), "a[b");
        wick = Named(Part(key), "Wick");
        detail = Named(db->CreateObject(kParts, key, kItemDetail), "Detail");
        solo = Named(Room(), "Solo");
        kitchen = Named(Room(), "K\xc3\xbc" "che");
        run = Named(db->CreateActiveObject(kRunningRooms, hall), "Run");
        hall.SetLink(kRoomFocus, key, false);
        hall.SetLink(kRoomNeighbours, cellar, false);
    }

    // What a handle holds, for comparisons: the object's name, "Game",
    // "empty" or "any".
    static std::string What(const TQuorvellanObject& handle)
    {
        if (handle.IsAnyObject())
            return "any";
        if (handle.IsEmpty())
            return "empty";
        if (handle.GetId().GetTableId() == eGame)
            return "Game";
        return handle.GetName().c_str().utf8_string();
    }

    TQuorvellanObject game, hall, cellar, title, key, door, bracket, wick, detail, solo, kitchen,
        run;
};
