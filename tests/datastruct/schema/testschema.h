// A small schema for the tests of the object database and the layers above.
//
// Five tables and a game record; together they hold a field of every value
// type, a versioned field, a field of both file kinds, a savegame-only
// field, parent-link fields (a Links list and a single Link), plain links,
// an active (savegame-only) table with its active-link field, and a
// Loadings-like table that is registered first.
//
// The schema's XML names follow the 99 fixed names from 100 on, in the order
// of the constants below. Everything process-wide (XML names, field lookup
// table, the static type groups, player mode, the default object name) is
// put into a known state by PrepareTestSchema(), which every test fixture
// runs first, so tests do not depend on their order.
#pragma once

#include "datastruct/quorvellan.h"
#include "datastruct/tableids.h"
#include "datastruct/typegrp.h"

namespace testschema
{
// Data version of the schema.
constexpr int kCurrentVersion = 163;

// Table numbers.
constexpr int kRooms = 0;
constexpr int kItems = 1;
constexpr int kParts = 2;
constexpr int kRunningRooms = 3;
constexpr int kScreens = 4; // the Loadings-like table, registered first
constexpr int kTableCount = 5;

// XML names, from 100 on in sequence.
enum Name : int
{
    kNameProject = 100,
    kNameGame,          // record name of the game record
    kGameTitle,         // String
    kGameVolume,        // Int
    kGameScreens,       // Links, parent links into Screens
    kGameRooms,         // Links, parent links into Rooms
    kNameScreens,       // table
    kNameScreen,        // record
    kScreenPicture,     // Path
    kScreenDelay,       // Int
    kNameRooms,         // table
    kNameRoom,          // record
    kRoomFlag,          // Bool
    kRoomCount,         // Int
    kRoomTitle,         // String
    kRoomMusic,         // Path
    kRoomScale,         // Float
    kRoomAreas,         // VRect
    kRoomFrames,        // VSprite
    kRoomPoints,        // VPoint
    kRoomTexts,         // VString
    kRoomNumbers,       // VInt
    kRoomFiles,         // VPath
    kRoomFactors,       // VFloat
    kRoomEntry,         // Point
    kRoomBounds,        // Rect
    kRoomBackground,    // Sprite
    kRoomFocus,         // Link, plain, into Items
    kRoomItems,         // Links, parent links into Items
    kRoomNeighbours,    // Links, plain, into Rooms
    kRoomState,         // Int, both kinds: data (23,-1), savegame (100,-1)
    kRoomVisits,        // Int, savegame only
    kRoomOldLabel,      // String, data versions (99,114): temporary for old files
    kNameItems,         // table
    kNameItem,          // record
    kItemWeight,        // Int
    kItemLabel,         // String
    kItemParts,         // Links, parent links into Parts
    kItemDetail,        // Link, holds a parent link into Parts
    kNameParts,         // table
    kNamePart,          // record
    kPartSize,          // Int
    kPartRef,           // Link, plain, into Items
    kNameRunningRooms,  // table
    kNameRunningRoom,   // record
    kRunningRoomData,   // Link into Rooms: the active-link field
    kRunningRoomTime,   // Int
    kNameLast = kRunningRoomTime
};

// Default values the create callbacks give.
constexpr float kRoomScaleDefault = 1.0f;
constexpr int kItemWeightDefault = 5;
constexpr int kGameVolumeDefault = 80;

// Registers the XML names afresh (1 to 99 fixed, then the names above).
void RegisterXMLNames();
// Rebuilds every type group of the schema for files of `fileVersion`
// (clearing the lookup table first), as the database does before a read.
void BuildSchema(int fileVersion);
// The whole process-wide state in its canonical form: names registered,
// schema built for the current version, player mode off, the default name
// of new objects "Unnamed".
void PrepareTestSchema();

TTypeGroup& GameGroup();
TTypeGroup& RoomGroup();
TTypeGroup& ItemGroup();
TTypeGroup& PartGroup();
TTypeGroup& RunningRoomGroup();
TTypeGroup& ScreenGroup();

// A database of the test schema: the five tables (Screens registered first),
// a new game with the game record's defaults. The schema is whatever
// PrepareTestSchema or BuildSchema left.
class TTestDatabase : public TQuorvellan
{
public:
    TTestDatabase();
    ~TTestDatabase() override = default;
    void InitWithVersion(int fileVersion) override { BuildSchema(fileVersion); }
    bool NewGame();
};
} // namespace testschema
