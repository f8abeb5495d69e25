/*
 * Builds the test schema in process-wide state and sets up a database on top of it. Names are
 * registered first, then the static type groups are filled with the fields that apply to one file
 * version, and then a database can be constructed whose tables refer to those groups. The groups
 * are shared by all test databases, so building the schema for another version changes it for each
 * of them at once. A group's create callback gives new records their default values.
 */
#include "datastruct/schema/testschema.h"

#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/object.h"

#include <iterator>

namespace testschema
{
namespace
{
// The position decides the number: the entry at index i is registered as 100 + i, so "GameTitle"
// at index 2 becomes 102, the value of kGameTitle. The order therefore has to follow the Name
// enumeration exactly.
const char* const kNames[] = {
    "TestProject", "TestGame", "GameTitle", "GameVolume", "GameScreens", "GameRooms",
    "Screens", "Screen", "ScreenPicture", "ScreenDelay",
    "Rooms", "Room", "RoomFlag", "RoomCount", "RoomTitle", "RoomMusic", "RoomScale",
    "RoomAreas", "RoomFrames", "RoomPoints", "RoomTexts", "RoomNumbers", "RoomFiles",
    "RoomFactors", "RoomEntry", "RoomBounds", "RoomBackground", "RoomFocus", "RoomItems",
    "RoomNeighbours", "RoomState", "RoomVisits", "RoomOldLabel",
    "Items", "Item", "ItemWeight", "ItemLabel", "ItemParts", "ItemDetail",
    "Parts", "Part", "PartSize", "PartRef",
    "RunningRooms", "RunningRoom", "RunningRoomData", "RunningRoomTime",
};
// This catches a missing or surplus name (47 are needed for 100 to 146), but not two names in the
// wrong order.
static_assert(std::size(kNames) == kNameLast - kNameProject + 1,
              "one name per number of the test schema");

// The static groups, as the table classes of a real schema hold them.
TTypeGroup s_game(kNameGame, eGame, -1, -1);
TTypeGroup s_screens(kNameScreen, static_cast<eQuorvellanTable>(kScreens), eSaveGameDataOnly,
                     -1, -1, -1, -1);
// Rooms are stored in both kinds of file. Screens, items and parts belong to project files only,
// and running rooms to savegames only.
TTypeGroup s_rooms(kNameRoom, static_cast<eQuorvellanTable>(kRooms), eSaveGameBoth, -1, -1,
                   -1, -1);
TTypeGroup s_items(kNameItem, static_cast<eQuorvellanTable>(kItems), eSaveGameDataOnly, -1, -1,
                   -1, -1);
TTypeGroup s_parts(kNamePart, static_cast<eQuorvellanTable>(kParts), eSaveGameDataOnly, -1, -1,
                   -1, -1);
TTypeGroup s_runningRooms(kNameRunningRoom, static_cast<eQuorvellanTable>(kRunningRooms),
                          eSaveGameOnly, -1, -1, -1, -1);

void OnCreateGame(TQuorvellanObject& game)
{
    // Defaults are set without events, so creating a record does not call event handlers for its
    // fields. The other create callbacks do the same.
    game.SetValue(kGameVolume, kGameVolumeDefault, eSendEventNever);
}

void OnCreateRoom(TQuorvellanObject& room)
{
    room.SetValue(kRoomScale, kRoomScaleDefault, eSendEventNever);
}

void OnCreateItem(TQuorvellanObject& item)
{
    item.SetValue(kItemWeight, kItemWeightDefault, eSendEventNever);
}

eQuorvellanTable Table(int id)
{
    return static_cast<eQuorvellanTable>(id);
}

void InitGame(int fileVersion)
{
    TTypeGroup& g = s_game;
    // The group is static and may still hold the fields of an earlier build. It is emptied and
    // told the new file version before any field is added, as in each of the Init functions.
    g.ClearTypes(fileVersion, kCurrentVersion);
    g.AddType(TTypeData(kGameTitle, eTypeData::String, -1, -1));
    g.AddType(TTypeData(kGameVolume, eTypeData::Int, eSaveGameBoth, -1, -1, -1, -1));
    g.AddType(TTypeData(kGameScreens, eTypeData::Links, Table(kScreens), -1, -1));
    g.AddType(TTypeData(kGameRooms, eTypeData::Links, Table(kRooms), -1, -1));
    g.SetCreate(OnCreateGame);
}

void InitScreens(int fileVersion)
{
    TTypeGroup& g = s_screens;
    g.ClearTypes(fileVersion, kCurrentVersion);
    g.AddType(TTypeData(kScreenPicture, eTypeData::Path, -1, -1));
    g.AddType(TTypeData(kScreenDelay, eTypeData::Int, -1, -1));
}

void InitRooms(int fileVersion)
{
    TTypeGroup& g = s_rooms;
    g.ClearTypes(fileVersion, kCurrentVersion);
    g.AddType(TTypeData(kRoomFlag, eTypeData::Bool, -1, -1));
    g.AddType(TTypeData(kRoomCount, eTypeData::Int, -1, -1));
    g.AddType(TTypeData(kRoomTitle, eTypeData::String, -1, -1));
    g.AddType(TTypeData(kRoomMusic, eTypeData::Path, -1, -1));
    g.AddType(TTypeData(kRoomScale, eTypeData::Float, -1, -1));
    g.AddType(TTypeData(kRoomAreas, eTypeData::VRect, -1, -1));
    g.AddType(TTypeData(kRoomFrames, eTypeData::VSprite, -1, -1));
    g.AddType(TTypeData(kRoomPoints, eTypeData::VPoint, -1, -1));
    g.AddType(TTypeData(kRoomTexts, eTypeData::VString, -1, -1));
    g.AddType(TTypeData(kRoomNumbers, eTypeData::VInt, -1, -1));
    g.AddType(TTypeData(kRoomFiles, eTypeData::VPath, -1, -1));
    g.AddType(TTypeData(kRoomFactors, eTypeData::VFloat, -1, -1));
    g.AddType(TTypeData(kRoomEntry, eTypeData::Point, -1, -1));
    g.AddType(TTypeData(kRoomBounds, eTypeData::Rect, -1, -1));
    g.AddType(TTypeData(kRoomBackground, eTypeData::Sprite, -1, -1));
    g.AddType(TTypeData(kRoomFocus, eTypeData::Link, Table(kItems), -1, -1));
    g.AddType(TTypeData(kRoomItems, eTypeData::Links, Table(kItems), -1, -1));
    g.AddType(TTypeData(kRoomNeighbours, eTypeData::Links, Table(kRooms), -1, -1));
    // The field has a version range for each kind of file, so its presence in a project and in a
    // savegame is decided separately.
    g.AddType(TTypeData(kRoomState, eTypeData::Int, eSaveGameBoth, 23, -1, 100, -1));
    g.AddType(TTypeData(kRoomVisits, eTypeData::Int, eSaveGameOnly, 1, -1, -1, -1));
    // The range ends at 114, far below the current version 163. Built for a file of version 110
    // the group has this field as a temporary one, and built for 163 it refuses it.
    g.AddType(TTypeData(kRoomOldLabel, eTypeData::String, 99, 114));
    g.SetCreate(OnCreateRoom);
}

void InitItems(int fileVersion)
{
    TTypeGroup& g = s_items;
    g.ClearTypes(fileVersion, kCurrentVersion);
    g.AddType(TTypeData(kItemWeight, eTypeData::Int, -1, -1));
    g.AddType(TTypeData(kItemLabel, eTypeData::String, -1, -1));
    g.AddType(TTypeData(kItemParts, eTypeData::Links, Table(kParts), -1, -1));
    g.AddType(TTypeData(kItemDetail, eTypeData::Link, Table(kParts), -1, -1));
    g.SetCreate(OnCreateItem);
}

void InitParts(int fileVersion)
{
    TTypeGroup& g = s_parts;
    g.ClearTypes(fileVersion, kCurrentVersion);
    g.AddType(TTypeData(kPartSize, eTypeData::Int, -1, -1));
    g.AddType(TTypeData(kPartRef, eTypeData::Link, Table(kItems), -1, -1));
}

void InitRunningRooms(int fileVersion)
{
    TTypeGroup& g = s_runningRooms;
    g.ClearTypes(fileVersion, kCurrentVersion);
    // Unlike the other links this one names no target table. The table registration passes the
    // same field as the one that connects a running room with its room.
    g.AddType(TTypeData(kRunningRoomData, eTypeData::Link, eSaveGameOnly, -1, -1, -1, -1));
    g.AddType(TTypeData(kRunningRoomTime, eTypeData::Int, eSaveGameOnly, -1, -1, -1, -1));
}
} // namespace

void RegisterXMLNames()
{
    // Numbers must be added without gaps, and a wrong one ends the process. The reset and the init
    // bring the table back to exactly 99 names, so the first name here can take 100.
    TXMLNames::ResetForTests();
    TXMLNames::InitXMLNamesIntern();
    int nr = kNameProject;
    for (const char* name : kNames)
        TXMLNames::AddXMLName(wxString::FromUTF8(name), nr++);
}

void BuildSchema(int fileVersion)
{
    // The lookup table is cleared once for the whole schema, before the groups enter their fields
    // again. Clearing it between two groups would mix an old and a new state.
    TTypeGroup::PrepareLookupTable();
    InitGame(fileVersion);
    InitScreens(fileVersion);
    InitRooms(fileVersion);
    InitItems(fileVersion);
    InitParts(fileVersion);
    InitRunningRooms(fileVersion);
}

void PrepareTestSchema()
{
    RegisterXMLNames();
    BuildSchema(kCurrentVersion);
    // Player mode and the default name are process-wide too, and an earlier test may have changed
    // them.
    TQuorvellan::SetQorPlayerMode(false);
    TQuorvellanObject::SetNameNewObject("Unnamed");
}

TTypeGroup& GameGroup() { return s_game; }
TTypeGroup& RoomGroup() { return s_rooms; }
TTypeGroup& ItemGroup() { return s_items; }
TTypeGroup& PartGroup() { return s_parts; }
TTypeGroup& RunningRoomGroup() { return s_runningRooms; }
TTypeGroup& ScreenGroup() { return s_screens; }

TTestDatabase::TTestDatabase() : TQuorvellan(s_game, kCurrentVersion)
{
    // Space for the five tables comes first, then the tables, then the completion step, and only
    // then a game that uses them.
    CreateTables(kTableCount);
    // Screens has number 4 but is registered first. The registration order, not the number, is the
    // order in which saving and loading go through the tables. It is also the one table registered
    // with true at the end.
    AddTable(kNameScreens, kScreens, "eScreens", "Screen", "Screens", s_screens, -1, true);
    AddTable(kNameRooms, kRooms, "eRooms", "Room", "Rooms", s_rooms, -1, false);
    AddTable(kNameItems, kItems, "eItems", "Item", "Items", s_items, -1, false);
    AddTable(kNameParts, kParts, "eParts", "Part", "Parts", s_parts, -1, false);
    // The active-link field is given here, where the other tables pass -1.
    AddTable(kNameRunningRooms, kRunningRooms, "eRunningRooms", "RunningRoom", "RunningRooms",
             s_runningRooms, kRunningRoomData, false);
    CompleteTables();
    NewGame();
}

bool TTestDatabase::NewGame()
{
    TQuorvellan::NewGame();
    TQuorvellanObject game = GetGame();
    // The base class makes the game record, and the create callback is then called by hand to give
    // it the default volume of 80.
    s_game.OnCreate(game);
    // Comes last, so that a fresh game counts as unmodified whatever the steps before it have set.
    SetModified(false);
    return true;
}
} // namespace testschema
