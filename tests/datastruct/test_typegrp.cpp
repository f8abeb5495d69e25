// Schema: placement of field definitions, the lookup table, needed lists.
#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/typegrp.h"
#include "datastruct/schema/testschema.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace testschema;

namespace
{
// A field number of no test table, for groups made by a test.
constexpr int kFreeField = 600;
constexpr eQuorvellanTable kFreeTable = eModels;

// Both hooks prepare the schema because tests here change state that outlives them: they free the
// global lookup table, build older versions and reorder Room's definitions. A test may leave such
// changes behind, but must not count on finding any.
class Schema : public ::testing::Test
{
protected:
    void SetUp() override { PrepareTestSchema(); }
    void TearDown() override { PrepareTestSchema(); }
};

// Where a definition ends up for a given file version. Persistent and temporary fields live in two
// separate blocks, each with its own offsets and size; a dropped field gets no definition and no
// lookup entry.
enum Placement
{
    kDropped,
    kPersistent,
    kTemporary
};

// The bounds are half-open: a version belongs to a window if in <= version < out, and -1 leaves
// that side open. inFile is kept apart from placement because a persistent field can be absent
// from the file being read, as in the F=10 case of (23,-1)/(100,-1).
struct WindowCase
{
    const char* what;
    eSaveGame kind;
    int in, out, saveIn, saveOut;
    int fileVersion;
    Placement placement;
    bool inFile;
};
} // namespace

// The outcome follows from two questions: does the window hold the current version, 163, and does
// it hold the file version F. Current yes gives persistent, F alone gives temporary, neither gives
// dropped. For data (142,160), 163 is outside; F=150 is inside, so the field is temporary, while
// F=120 is outside too and the field is dropped.
TEST_F(Schema, PlacementFollowsTheVersionWindows)
{
    const std::vector<WindowCase> cases = {
        // A savegame-only field ignores its data window.
        {"savegame-only, F=0", eSaveGameOnly, 1, -1, -1, -1, 0, kPersistent, true},
        {"savegame-only, F=163", eSaveGameOnly, 1, -1, -1, -1, 163, kPersistent, true},
        {"savegame-only, unused data window", eSaveGameOnly, 200, 300, -1, -1, 50, kPersistent,
         true},
        {"both (23,-1)/(100,-1), F=50", eSaveGameBoth, 23, -1, 100, -1, 50, kPersistent, true},
        {"both (23,-1)/(100,-1), F=10", eSaveGameBoth, 23, -1, 100, -1, 10, kPersistent, false},
        {"both (99,114)/(100,114), F=99", eSaveGameBoth, 99, 114, 100, 114, 99, kTemporary, true},
        {"both (99,114)/(100,114), F=163", eSaveGameBoth, 99, 114, 100, 114, 163, kDropped,
         false},
        // The union of both windows: the larger upper bound, -1 open.
        {"both (99,114)/(100,-1), F=163", eSaveGameBoth, 99, 114, 100, -1, 163, kPersistent,
         true},
        {"both (50,60)/(-1,70), F=10", eSaveGameBoth, 50, 60, -1, 70, 10, kTemporary, true},
        {"data (142,160), F=150", eSaveGameDataOnly, 142, 160, -1, -1, 150, kTemporary, true},
        {"data (142,160), F=120", eSaveGameDataOnly, 142, 160, -1, -1, 120, kDropped, false},
        {"data (23,-1), F=100", eSaveGameDataOnly, 23, -1, -1, -1, 100, kPersistent, true},
        {"data (164,-1), F=163: a later version's field", eSaveGameDataOnly, 164, -1, -1, -1,
         163, kDropped, false},
    };
    for (const WindowCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        TTypeGroup group(kNameRoom, kFreeTable, eSaveGameBoth, -1, -1, -1, -1);
        // The lookup table is global and each case reuses kFreeField, so it is prepared again
        // here; the check that a dropped field has no valid entry then judges this case and not an
        // earlier one.
        TTypeGroup::PrepareLookupTable();
        group.ClearTypes(c.fileVersion, kCurrentVersion);
        group.AddType(TTypeData(kFreeField, eTypeData::Int, c.kind, c.in, c.out, c.saveIn,
                                c.saveOut));
        if (c.placement == kDropped)
        {
            EXPECT_TRUE(group.GetTypes().empty());
            EXPECT_FALSE(g_lookupTable[kFreeField].valid);
            EXPECT_EQ(group.GetSizeData(), 0);
            EXPECT_EQ(group.GetSizeTempData(), 0);
            continue;
        }
        ASSERT_EQ(group.GetTypes().size(), 1u);
        const TTypeData& placed = group.GetTypeData(kFreeField);
        EXPECT_EQ(placed.GetDescription(), kFreeField);
        EXPECT_EQ(placed.IsTempType(), c.placement == kTemporary);
        EXPECT_EQ(placed.IsInFile(), c.inFile);
        EXPECT_EQ(placed.GetOffset(), 0);
        EXPECT_EQ(group.GetSizeData(), c.placement == kPersistent ? 4 : 0);
        EXPECT_EQ(group.GetSizeTempData(), c.placement == kTemporary ? 4 : 0);
    }
}

// File version 150 lies in (100,155) and (142,160) but 163 does not, so three of the four fields
// are temporary. The open Int between them goes to the persistent block and must not shift the
// temporary offsets.
TEST_F(Schema, TemporaryFieldsFollowEarlierTemporaryFields)
{
    TTypeGroup group(kNameRoom, kFreeTable, eSaveGameBoth, -1, -1, -1, -1);
    group.ClearTypes(150, kCurrentVersion);
    group.AddType(TTypeData(kFreeField, eTypeData::Bool, 100, 155));
    group.AddType(TTypeData(kFreeField + 1, eTypeData::Int, -1, -1));
    group.AddType(TTypeData(kFreeField + 2, eTypeData::Int, 142, 160));
    group.AddType(TTypeData(kFreeField + 3, eTypeData::String, 142, 160));

    const TTypeData& first = group.GetTypeData(kFreeField);
    const TTypeData& second = group.GetTypeData(kFreeField + 2);
    const TTypeData& third = group.GetTypeData(kFreeField + 3);
    EXPECT_TRUE(first.IsTempType());
    EXPECT_EQ(first.GetOffset(), 0);
    // Aligned after the one-byte Bool.
    EXPECT_TRUE(second.IsTempType());
    // The Bool ends at byte 1; rounding up to the Int's alignment of 4 gives offset 4, with three
    // bytes of padding.
    EXPECT_EQ(second.GetOffset(), 4);
    EXPECT_TRUE(third.IsTempType());
    // The second field ends at byte 8. Where the String starts from there depends on the
    // platform's alignment of TCharHolder, so the test checks the remainder and the order instead
    // of a fixed number.
    EXPECT_EQ(third.GetOffset() % static_cast<int>(alignof(TCharHolder)), 0);
    EXPECT_GT(third.GetOffset(), second.GetOffset());
    EXPECT_EQ(group.GetSizeTempData(),
              third.GetOffset() + static_cast<int>(TData::GetDataSize(eTypeData::String)));
    EXPECT_EQ(group.GetSizeData(), 4);
    EXPECT_EQ(group.GetTypeData(kFreeField + 1).GetOffset(), 0);

    // The layout has a slot for each temporary field, plain Bool and Int included, not just for
    // the String.
    ASSERT_NE(group.GetTempLayout(), nullptr);
    EXPECT_EQ(group.GetTempLayout()->slots.size(), 3u);
    EXPECT_EQ(group.GetTempLayout()->size, group.GetSizeTempData());
}

// Loading an older file rebuilds the schema while records may already exist, so a persistent field
// must keep its offset, and its block its size, whatever file version is built.
TEST_F(Schema, PersistentOffsetsSurviveRebuilds)
{
    std::vector<TTypeGroup*> groups = {&GameGroup(), &RoomGroup(), &ItemGroup(),
                                       &PartGroup(), &RunningRoomGroup(), &ScreenGroup()};
    auto persistentLayout = [&]() {
        std::map<int, std::pair<int, int>> offsets; // field -> (offset, block size)
        for (TTypeGroup* group : groups)
        {
            for (const auto& definition : group->GetTypes())
            {
                if (definition->IsTempType())
                    continue;
                const int offset = definition->GetOffset();
                EXPECT_EQ(offset % static_cast<int>(TData::GetDataAlignment(definition->GetType())),
                          0)
                    << definition->GetDescription();
                offsets[definition->GetDescription()] = {offset, group->GetSizeData()};
            }
        }
        return offsets;
    };

    BuildSchema(kCurrentVersion);
    const auto current = persistentLayout();
    EXPECT_EQ(RoomGroup().GetSizeTempData(), 0);
    // 163 comes twice so that the layout is checked after going back up from 120 and again from
    // 99, not just on the way down.
    for (int version : {120, 163, 99, 163})
    {
        SCOPED_TRACE(version);
        BuildSchema(version);
        EXPECT_EQ(persistentLayout(), current);
    }
    // Version 99 still has the old label, as a temporary field.
    BuildSchema(99);
    EXPECT_GT(RoomGroup().GetSizeTempData(), 0);
    EXPECT_TRUE(RoomGroup().GetTypeData(kRoomOldLabel).IsTempType());
}

// A miss is not fatal: the caller gets the shared NoField object, with type NoType and offset -1,
// and a warning is logged. That offset must not be used to address data.
TEST_F(Schema, InvalidFieldsWarnAndGiveTheNoFieldDefinition)
{
    struct Case
    {
        int field;
        const char* message;
    };
    // Numbers the lookup table cannot hold have no name, so the message shows an empty one and two
    // spaces before the id. kLookupTableSize itself, 758, is the first number past the end.
    const std::vector<Case> cases = {
        // A field of another table names the group asked, not the owner.
        {kItemWeight, "Tried to access invalid field. Field ItemWeight (id: 135) does not exist "
                      "in table Room (id: 111)."},
        // Dropped at the current version: no entry.
        {kRoomOldLabel, "Tried to access invalid field. Field RoomOldLabel (id: 132) does not "
                        "exist in table Room (id: 111)."},
        // Numbers outside the lookup table come from scripts and files.
        {kLookupTableSize, "Tried to access invalid field. Field  (id: 758) does not exist in "
                           "table Room (id: 111)."},
        {-1, "Tried to access invalid field. Field  (id: -1) does not exist in table Room "
             "(id: 111)."},
        {100000, "Tried to access invalid field. Field  (id: 100000) does not exist in table "
                 "Room (id: 111)."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        TLogCapture capture;
        const TTypeData& definition = RoomGroup().GetTypeData(c.field);
        EXPECT_EQ(&definition, &TTypeData::NoField());
        EXPECT_EQ(definition.GetDescription(), -1);
        EXPECT_EQ(definition.GetType(), eTypeData::NoType);
        EXPECT_EQ(definition.GetOffset(), -1);
        EXPECT_EQ(RoomGroup().GetType(c.field), eTypeData::NoType);
        // One warning comes from GetTypeData and one from GetType; each call logs for itself.
        ASSERT_EQ(capture.Count(eLogWarning), 2);
        EXPECT_EQ(capture.Records()[0].message, wxString::FromUTF8(c.message));
    }

    TLogCapture capture;
    EXPECT_EQ(RoomGroup().GetType(kRoomScale), eTypeData::Float);
    EXPECT_EQ(capture.Count(-1), 0);
}

// Room still owns its definitions here, but lookups go through the global table, so even a field
// it holds counts as invalid once that table is freed.
TEST_F(Schema, LookupWithoutTableIsInvalid)
{
    TTypeGroup::FreeLookupTable();
    TLogCapture capture;
    EXPECT_EQ(RoomGroup().GetType(kRoomCount), eTypeData::NoType);
    EXPECT_EQ(capture.Count(eLogWarning, "Tried to access invalid field"), 1);
}

// GetTypeLink logs nothing on a miss, unlike GetType. The result -2 stands alike for a link
// without a table, a field that is no link and a field the group lacks, so a caller cannot tell
// these apart by the value.
TEST_F(Schema, LinkTablesAndSilentMisses)
{
    TTypeGroup group(kNameRoom, kFreeTable, eSaveGameBoth, -1, -1, -1, -1);
    group.ClearTypes(kCurrentVersion, kCurrentVersion);
    group.AddType(TTypeData(kFreeField, eTypeData::Link, eScenes, -1, -1));
    group.AddType(TTypeData(kFreeField + 1, eTypeData::Link, eSaveGameBoth, -1, -1, -1, -1));
    group.AddType(TTypeData(kFreeField + 2, eTypeData::Int, -1, -1));

    TLogCapture capture;
    EXPECT_EQ(group.GetTypeLink(kFreeField), eScenes);
    EXPECT_EQ(group.GetTypeLink(kFreeField + 1), -2); // kind form: no link table
    EXPECT_EQ(group.GetTypeLink(kFreeField + 2), -2);
    EXPECT_EQ(group.GetTypeLink(kFreeField + 9), -2);
    EXPECT_EQ(capture.Count(-1), 0);
}

// SetupNeededTypes collects pointers to the group's definitions for one kind of file; the first
// flag is true for a savegame, the third leaves temporary fields out.
TEST_F(Schema, NeededDefinitionsByFileKind)
{
    auto needed = [](const TTypeGroup& group) {
        std::vector<int> fields;
        for (const TTypeData* definition : group.GetNeededTypes())
            fields.push_back(definition->GetDescription());
        return fields;
    };

    ItemGroup().SetupNeededTypes(true, false, false);
    EXPECT_TRUE(needed(ItemGroup()).empty()); // a data-only group in a savegame

    RoomGroup().SetupNeededTypes(true, false, true);
    EXPECT_EQ(needed(RoomGroup()), (std::vector<int>{kRoomState, kRoomVisits}));

    // The second flag narrows the list: a data file has 19 fields in Room, as counted below, and
    // three remain here. The third flag plays no part yet, since Room has no temporary fields at
    // the current version.
    RoomGroup().SetupNeededTypes(false, true, true);
    EXPECT_EQ(needed(RoomGroup()), (std::vector<int>{kRoomFocus, kRoomItems, kRoomNeighbours}));

    RoomGroup().SetupNeededTypes(false, false, false);
    std::vector<int> data = needed(RoomGroup());
    EXPECT_EQ(data.size(), 19u);
    EXPECT_EQ(std::count(data.begin(), data.end(), kRoomVisits), 0);

    // Temporary fields are in the file; skipTemporary leaves them out.
    BuildSchema(99);
    // The list has to be set up again after each BuildSchema, because the definitions it pointed
    // to were replaced.
    RoomGroup().SetupNeededTypes(false, false, false);
    data = needed(RoomGroup());
    EXPECT_EQ(std::count(data.begin(), data.end(), kRoomOldLabel), 1);
    // RoomState exists in data files from 23 on: in the file at 99.
    EXPECT_EQ(std::count(data.begin(), data.end(), kRoomState), 1);
    RoomGroup().SetupNeededTypes(false, false, true);
    data = needed(RoomGroup());
    EXPECT_EQ(std::count(data.begin(), data.end(), kRoomOldLabel), 0);

    // A rebuild empties the list: nothing points into freed definitions.
    BuildSchema(kCurrentVersion);
    EXPECT_TRUE(RoomGroup().GetNeededTypes().empty());
}

// Both windows (10,20) end before file version 100 and do not reach 163, so the fields are dropped
// and there is no temporary block. GetTempLayout then answers null, not an empty layout, which
// callers must allow for.
TEST_F(Schema, GroupWithoutFieldsOfTheVersion)
{
    TTypeGroup group(kNameRoom, kFreeTable, eSaveGameBoth, -1, -1, -1, -1);
    group.ClearTypes(100, kCurrentVersion);
    group.AddType(TTypeData(kFreeField, eTypeData::String, 10, 20));
    group.AddType(TTypeData(kFreeField + 1, eTypeData::VBool, 10, 20));
    EXPECT_TRUE(group.GetTypes().empty());
    EXPECT_EQ(group.GetSizeData(), 0);
    EXPECT_EQ(group.GetSizeTempData(), 0);
    EXPECT_EQ(group.GetTempLayout(), nullptr);
}

TEST_F(Schema, FileKindOfGroupsAndFields)
{
    struct Case
    {
        eSaveGame kind;
        bool data;
        bool saveGame;
    };
    for (const Case& c : {Case{eSaveGameDataOnly, true, false}, Case{eSaveGameOnly, false, true},
                          Case{eSaveGameBoth, true, true}})
    {
        TTypeGroup group(kNameRoom, kFreeTable, c.kind, -1, -1, -1, -1);
        EXPECT_EQ(group.IsFittingSaveGameType(false), c.data);
        EXPECT_EQ(group.IsFittingSaveGameType(true), c.saveGame);
        TTypeData field(kFreeField, eTypeData::Int, c.kind, -1, -1, -1, -1);
        EXPECT_EQ(field.IsFittingSaveGameType(false), c.data);
        EXPECT_EQ(field.IsFittingSaveGameType(true), c.saveGame);
    }
    // The short group form is of both kinds with an open savegame window.
    EXPECT_EQ(GameGroup().GetSaveGameType(), eSaveGameBoth);
    EXPECT_EQ(GameGroup().GetVersionSaveGameIn(), -1);
    EXPECT_EQ(GameGroup().GetVersionSaveGameOut(), -1);
}

// Scrambling changes the order in which the definitions are listed, while lookup by field number
// must go on finding the right one.
TEST_F(Schema, ScrambledOrderKeepsEveryFieldReachable)
{
    std::vector<int> before;
    for (const auto& definition : RoomGroup().GetTypes())
        before.push_back(definition->GetDescription());

    RoomGroup().SetScrambled(kNameRooms);
    std::vector<int> after;
    for (const auto& definition : RoomGroup().GetTypes())
        after.push_back(definition->GetDescription());
    EXPECT_NE(after, before);
    EXPECT_TRUE(std::is_permutation(after.begin(), after.end(), before.begin()));
    for (int field : before)
        EXPECT_EQ(RoomGroup().GetTypeData(field).GetDescription(), field);

    // A second call changes nothing.
    RoomGroup().SetScrambled(kNameRooms + 1);
    std::vector<int> again;
    for (const auto& definition : RoomGroup().GetTypes())
        again.push_back(definition->GetDescription());
    EXPECT_EQ(again, after);
}

#include "baselib/file.h"

// The file's savegame flag chooses the window, and the group's kind decides whether that choice is
// allowed at all. Version 150 fails against (140,150) because the upper bound is excluded, while
// 140 passes; a data-only group is refused in a savegame even at 145.
TEST_F(Schema, WhichFilesATableBelongsIn)
{
    struct Case
    {
        eSaveGame kind;
        bool saveGame;
        int version;
        bool applies;
    };
    // Data window (120,-1), savegame window (140,150).
    const std::vector<Case> cases = {
        {eSaveGameDataOnly, false, 120, true},  {eSaveGameDataOnly, false, 119, false},
        {eSaveGameDataOnly, true, 145, false},  {eSaveGameOnly, true, 145, true},
        {eSaveGameOnly, true, 150, false},      {eSaveGameOnly, false, 163, false},
        {eSaveGameBoth, false, 163, true},      {eSaveGameBoth, true, 139, false},
        {eSaveGameBoth, true, 140, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.kind << (c.saveGame ? " savegame " : " data ")
                                          << c.version);
        TTypeGroup group(kNameRoom, kFreeTable, c.kind, 120, -1, 140, 150);
        TQpfFile file;
        file.SetSaveGame(c.saveGame);
        file.SetVersion(c.version, c.version);
        EXPECT_EQ(group.AppliesToFileVersion(file), c.applies);
    }
}
