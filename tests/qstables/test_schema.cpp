// The game schema: the field declarations against the number space, the
// placement of every field for the data versions the player reads, and the
// record types behind the table ids.
#include "baselib/log.h"
#include "datastruct/typegrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/schemaFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Table XML numbers, record groups and numbers no record type declares any
// more, as the schema's documentation lists them.
const std::set<int> kTableNumbers = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
                                     113, 114, 115, 225, 254, 260, 262, 265, 326, 351, 390, 449,
                                     532, 534, 536, 557, 569, 636, 649, 657, 672, 676, 692, 704};
const std::set<int> kRecordGroups = {116, 129, 137, 141, 144, 148, 152, 158, 163, 178,
                                     182, 192, 201, 203, 207, 209, 226, 255, 261, 263,
                                     266, 327, 352, 391, 450, 531, 533, 535, 558, 570,
                                     637, 650, 658, 673, 677, 693, 705};
const std::set<int> kRetired = {
    119, 122, 123, 127, 128, 130, 131, 134, 135, 139, 142, 149, 150, 151, 154, 155, 156,
    157, 164, 165, 166, 167, 168, 173, 177, 183, 191, 208, 210, 211, 212, 213, 214, 216,
    217, 218, 220, 221, 223, 227, 228, 230, 231, 233, 243, 245, 252, 273, 274, 294, 299,
    300, 301, 307, 308, 309, 310, 312, 313, 340, 354, 361, 362, 363, 371, 372, 373, 374,
    375, 382, 440, 498, 509, 510, 514, 516, 518, 519, 520, 551, 552};

enum class ePlace
{
    Persistent,
    Temporary,
    Dropped
};

struct TWindow
{
    int in;
    int out;
};

bool Holds(const TWindow& window, int version)
{
    return window.in <= version && (window.out == -1 || version < window.out);
}

// The window in which a field exists: the data window for data-only fields,
// the savegame window for savegame-only fields, and for fields of both kinds
// the union of the two (an open bound on either side stays open).
TWindow EffectiveWindow(const TFieldDecl& field)
{
    switch (field.kind)
    {
    case eSaveGameDataOnly:
        return {field.versionIn, field.versionOut};
    case eSaveGameOnly:
        return {field.saveGameVersionIn, field.saveGameVersionOut};
    case eSaveGameBoth:
    default:
        break;
    }
    TWindow window;
    window.in = (field.versionIn == -1 || field.saveGameVersionIn == -1)
                    ? -1
                    : std::min(field.versionIn, field.saveGameVersionIn);
    window.out = (field.versionOut == -1 || field.saveGameVersionOut == -1)
                     ? -1
                     : std::max(field.versionOut, field.saveGameVersionOut);
    return window;
}

ePlace ExpectedPlace(const TFieldDecl& field, int fileVersion)
{
    const TWindow window = EffectiveWindow(field);
    if (Holds(window, kCurrentDataVersion))
        return ePlace::Persistent;
    if (Holds(window, fileVersion))
        return ePlace::Temporary;
    return ePlace::Dropped;
}

// The group's definition of a field, null when the group holds none.
const TTypeData* FindDefinition(const TTypeGroup& group, int field)
{
    for (const auto& definition : group.GetTypes())
    {
        if (definition->GetDescription() == field)
            return definition.get();
    }
    return nullptr;
}

// Where the schema as set up placed a field of the group.
ePlace ActualPlace(const TTypeGroup& group, int field)
{
    const TTypeData* definition = FindDefinition(group, field);
    if (!definition)
        return ePlace::Dropped;
    return definition->IsTempType() ? ePlace::Temporary : ePlace::Persistent;
}

const char* PlaceName(ePlace place)
{
    switch (place)
    {
    case ePlace::Persistent:
        return "persistent";
    case ePlace::Temporary:
        return "temporary";
    case ePlace::Dropped:
        return "dropped";
    }
    return "?";
}

class GameSchemaTest : public ::testing::Test
{
protected:
    void SetUp() override { TTypeGroup::FreeLookupTable(); }
    void TearDown() override
    {
        // Leave the process-wide schema as every other test expects it.
        SetupGameSchema(kCurrentDataVersion, kCurrentDataVersion);
        TTypeGroup::FreeLookupTable();
    }
};

std::vector<const TTypeGroup*> GroupsInSetupOrder()
{
    std::vector<const TTypeGroup*> groups;
    for (size_t i = 0; i < kGameRecordTypeCount; ++i)
        groups.push_back(GetGameTypeGroupInSetupOrder(i));
    return groups;
}
} // namespace

TEST_F(GameSchemaTest, EveryFieldNumberIsDeclaredByExactlyOneRecordType)
{
    std::map<int, int> declaredBy; // field number -> record group
    size_t total = 0;
    for (const TTypeGroup* group : GroupsInSetupOrder())
    {
        for (const TFieldDecl& field : GetFieldDeclarations(group->GetDescription()))
        {
            ++total;
            const auto inserted = declaredBy.emplace(field.field, group->GetDescription());
            EXPECT_TRUE(inserted.second) << "field " << field.field << " declared by groups "
                                         << inserted.first->second << " and "
                                         << group->GetDescription();
        }
    }
    EXPECT_EQ(total, 507u);
    EXPECT_EQ(declaredBy.size(), 507u);

    // Below 100 only the clipboard record declares fields, with the base
    // library's names.
    for (int field : {38, 56, 57})
        EXPECT_EQ(declaredBy[field], Fld::Clipboard) << field;
    EXPECT_EQ(declaredBy.begin()->first, 38);
    EXPECT_GE(std::next(declaredBy.begin(), 3)->first, Fld::kFirstSchemaName);

    // Every schema number is exactly one of: the root, the end marker, a
    // table, a record group, a field or a retired number. CommentSetEntries
    // (557) alone is a table and a field at once.
    EXPECT_EQ(kTableNumbers.size(), 36u);
    EXPECT_EQ(kRecordGroups.size(), 37u);
    EXPECT_EQ(kRetired.size(), 81u);
    for (int nr = Fld::kFirstSchemaName; nr <= Fld::kLastSchemaName; ++nr)
    {
        int kinds = (nr == Fld::QuorvellanAdventure) + (nr == Fld::QuorvellanAdventureMax)
                    + static_cast<int>(kTableNumbers.count(nr) + kRecordGroups.count(nr)
                                       + kRetired.count(nr) + declaredBy.count(nr));
        EXPECT_EQ(kinds, nr == Fld::CommentSetEntries ? 2 : 1) << "number " << nr;
    }
    EXPECT_EQ(declaredBy[Fld::CommentSetEntries], Fld::CommentSet);
}

TEST_F(GameSchemaTest, DeclarationsUseTheConstructorFormTheirKindNeeds)
{
    for (const TTypeGroup* group : GroupsInSetupOrder())
    {
        for (const TFieldDecl& field : GetFieldDeclarations(group->GetDescription()))
        {
            const TTypeData definition = MakeTypeData(field);
            EXPECT_EQ(definition.GetDescription(), field.field);
            EXPECT_EQ(definition.GetType(), field.type);
            EXPECT_EQ(definition.GetSaveGameType(), field.kind);
            EXPECT_EQ(definition.GetVersionIn(), field.versionIn);
            EXPECT_EQ(definition.GetVersionOut(), field.versionOut);
            EXPECT_EQ(definition.GetVersionSaveGameIn(), field.saveGameVersionIn);
            EXPECT_EQ(definition.GetVersionSaveGameOut(), field.saveGameVersionOut);
            EXPECT_EQ(definition.GetTypeLink(), field.linkTable) << field.field;
            // Only link fields name a link table, and only data-only fields
            // can carry one.
            if (field.linkTable != eNoLinkTable)
            {
                EXPECT_TRUE(field.type == eTypeData::Link || field.type == eTypeData::Links)
                    << field.field;
                EXPECT_EQ(field.kind, eSaveGameDataOnly) << field.field;
            }
            if (field.kind == eSaveGameDataOnly)
            {
                EXPECT_EQ(field.saveGameVersionIn, -1) << field.field;
                EXPECT_EQ(field.saveGameVersionOut, -1) << field.field;
            }
        }
    }
}

// For each data version the player reads, every field sits where its
// declared windows put it, and the lookup table finds exactly the fields
// that have storage.
class GameSchemaVersionTest : public GameSchemaTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(GameSchemaVersionTest, EveryFieldIsPlacedAsItsWindowsSay)
{
    const int version = GetParam();
    SetupGameSchema(version, kCurrentDataVersion);
    ASSERT_NE(g_lookupTable, nullptr);

    std::set<int> stored;
    for (const TTypeGroup* group : GroupsInSetupOrder())
    {
        const TFieldDeclList fields = GetFieldDeclarations(group->GetDescription());
        EXPECT_EQ(group->GetFileVersion(), version);
        EXPECT_EQ(group->GetCurrentVersion(), kCurrentDataVersion);
        for (const TFieldDecl& field : fields)
        {
            const ePlace expected = ExpectedPlace(field, version);
            EXPECT_STREQ(PlaceName(ActualPlace(*group, field.field)), PlaceName(expected))
                << "field " << field.field << " (" << GetSchemaXmlName(field.field)
                << ") at version " << version;
            if (expected == ePlace::Dropped)
                continue;
            stored.insert(field.field);
            const TTypeData* definition = FindDefinition(*group, field.field);
            ASSERT_NE(definition, nullptr);
            EXPECT_EQ(definition->IsInFile(), Holds(EffectiveWindow(field), version))
                << field.field;
            const TLookupEntry& entry = g_lookupTable[field.field];
            EXPECT_TRUE(entry.valid) << field.field;
            EXPECT_EQ(entry.table, group->GetTypeElement()) << field.field;
            ASSERT_GE(entry.index, 0);
            ASSERT_LT(static_cast<size_t>(entry.index), group->GetTypes().size());
            EXPECT_EQ(group->GetTypes()[static_cast<size_t>(entry.index)]->GetDescription(),
                      field.field);
        }
        // The definitions keep the declaration order.
        int previous = -1;
        for (const auto& definition : group->GetTypes())
        {
            size_t position = 0;
            while (position < fields.size() && fields[position].field != definition->GetDescription())
                ++position;
            ASSERT_LT(position, fields.size());
            EXPECT_GT(static_cast<int>(position), previous);
            previous = static_cast<int>(position);
        }
    }
    for (int nr = 0; nr < kLookupTableSize; ++nr)
        EXPECT_EQ(g_lookupTable[nr].valid, stored.count(nr) == 1) << "lookup entry " << nr;
}

INSTANTIATE_TEST_SUITE_P(ReadVersions, GameSchemaVersionTest, ::testing::Values(99, 120, 150, 163));

TEST_F(GameSchemaTest, HandCheckedPlacements)
{
    struct TCase
    {
        int field;
        int version;
        ePlace place;
        bool inFile;
    };
    const TCase cases[] = {
        // A plain data field of every version.
        {Fld::GameWindowResolution, 99, ePlace::Persistent, true},
        // Data from 151, savegames 150 to 150: the union of both windows
        // starts at 150, so files of 150 carry it.
        {Fld::GameVideoSubtitleFont, 150, ePlace::Persistent, true},
        {Fld::GameVideoSubtitleFont, 120, ePlace::Persistent, false},
        // Data 151 to 153 only: conversion data for those files alone.
        {Fld::GamePreallocatedTextures3Bpt, 150, ePlace::Dropped, false},
        {Fld::GamePreallocatedTextures3Bpt, 152, ePlace::Temporary, true},
        {Fld::GamePreallocatedTextures3Bpt, 163, ePlace::Dropped, false},
        // Savegames below 99 only.
        {Fld::GameWaitForDialogSelection, 98, ePlace::Temporary, true},
        {Fld::GameWaitForDialogSelection, 99, ePlace::Dropped, false},
        {Fld::GameSceneBrightness, 50, ePlace::Temporary, true},
        // Replaced at 100: the old field for the migration, the new one
        // stored but absent from old files.
        {Fld::ButtonAction, 99, ePlace::Temporary, true},
        {Fld::ButtonAction, 120, ePlace::Dropped, false},
        {Fld::ButtonCommandType, 99, ePlace::Persistent, false},
        // Data 99 to 113, savegames 100 to 113.
        {Fld::InterfaceActive, 99, ePlace::Temporary, true},
        {Fld::InterfaceActive, 113, ePlace::Temporary, true},
        {Fld::InterfaceActive, 114, ePlace::Dropped, false},
        // Savegame fields of the active texts and of characters.
        {Fld::TextSpeaker, 120, ePlace::Temporary, true},
        // Read at 124 too: the savegame migration of 124 takes the owner from it.
        {Fld::TextSpeaker, 124, ePlace::Temporary, true},
        {Fld::TextSpeaker, 125, ePlace::Dropped, false},
        {Fld::CharacterInterfaceWithItems, 99, ePlace::Dropped, false},
        {Fld::CharacterInterfaceWithItems, 100, ePlace::Temporary, true},
        // Both kinds, data 142 to 159, savegames 144 to 159.
        {Fld::OutfitModelShowShadow, 150, ePlace::Temporary, true},
        {Fld::OutfitModelShowShadow, 163, ePlace::Dropped, false},
        // A field of the model table, which only files 140 to 142 hold.
        {Fld::ModelModel, 141, ePlace::Persistent, true},
        {Fld::ModelModel, 120, ePlace::Persistent, false},
        // The comment set's entry list shares its number with a table.
        {Fld::CommentSetEntries, 163, ePlace::Persistent, true},
        // Savegame-only fields from 133.
        {Fld::ScriptVariableValue, 120, ePlace::Persistent, false},
    };
    for (const TCase& test : cases)
    {
        SetupGameSchema(test.version, kCurrentDataVersion);
        const TLookupEntry& entry = g_lookupTable[test.field];
        const TTypeGroup* group = GetGameTypeGroup(entry.table);
        const ePlace place = (entry.valid && group) ? ActualPlace(*group, test.field)
                                                    : ePlace::Dropped;
        EXPECT_STREQ(PlaceName(place), PlaceName(test.place))
            << GetSchemaXmlName(test.field) << " at " << test.version;
        if (place != ePlace::Dropped)
        {
            EXPECT_EQ(FindDefinition(*group, test.field)->IsInFile(), test.inFile)
                << GetSchemaXmlName(test.field) << " at " << test.version;
        }
    }
}

TEST_F(GameSchemaTest, PersistentOffsetsDoNotDependOnTheFileVersion)
{
    SetupGameSchema(kCurrentDataVersion, kCurrentDataVersion);
    std::map<int, int> offsets;
    std::map<int, int> sizes;
    for (const TTypeGroup* group : GroupsInSetupOrder())
    {
        EXPECT_EQ(group->GetSizeTempData(), 0) << group->GetDescription();
        sizes[group->GetDescription()] = group->GetSizeData();
        for (const auto& definition : group->GetTypes())
            offsets[definition->GetDescription()] = definition->GetOffset();
    }
    for (int version : {99, 120, 150})
    {
        SetupGameSchema(version, kCurrentDataVersion);
        for (const TTypeGroup* group : GroupsInSetupOrder())
        {
            EXPECT_EQ(group->GetSizeData(), sizes[group->GetDescription()]);
            for (const auto& definition : group->GetTypes())
            {
                if (!definition->IsTempType())
                {
                    EXPECT_EQ(definition->GetOffset(), offsets[definition->GetDescription()])
                        << definition->GetDescription() << " at " << version;
                }
            }
        }
    }
}

TEST_F(GameSchemaTest, RecordTypesInSetupOrderAndByTable)
{
    struct TGroupRow
    {
        int group;
        int table;
        eSaveGame kind;
        int versionIn, versionOut, saveGameIn, saveGameOut;
    };
    // The type groups in setup order as the schema's documentation gives
    // them: number, table, file kind, data window and savegame window.
    const TGroupRow rows[] = {
        {116, -1, eSaveGameBoth, -1, -1, -1, -1},     {352, 21, eSaveGameDataOnly, 26, -1, -1, -1},
        {148, 0, eSaveGameBoth, -1, -1, -1, -1},      {137, 1, eSaveGameBoth, 1, -1, 100, -1},
        {152, 2, eSaveGameDataOnly, -1, -1, -1, -1},  {141, 3, eSaveGameDataOnly, -1, -1, -1, -1},
        {129, 4, eSaveGameBoth, 1, -1, 43, -1},       {144, 5, eSaveGameDataOnly, -1, -1, -1, -1},
        {163, 6, eSaveGameBoth, 1, -1, 100, -1},      {158, 7, eSaveGameDataOnly, -1, -1, -1, -1},
        {178, 8, eSaveGameDataOnly, -1, -1, -1, -1},  {182, 9, eSaveGameDataOnly, -1, -1, -1, -1},
        {192, 10, eSaveGameBoth, -1, -1, -1, -1},     {201, 11, eSaveGameDataOnly, -1, -1, -1, -1},
        {203, 12, eSaveGameBoth, -1, -1, -1, -1},     {207, 13, eSaveGameDataOnly, -1, -1, -1, -1},
        {209, 14, eSaveGameDataOnly, -1, -1, -1, -1}, {226, 15, eSaveGameDataOnly, 15, -1, -1, -1},
        {263, 16, eSaveGameDataOnly, 23, -1, -1, -1}, {266, 17, eSaveGameBoth, 23, -1, 100, -1},
        {261, 18, eSaveGameDataOnly, 23, -1, -1, -1}, {255, 19, eSaveGameDataOnly, 23, -1, -1, -1},
        {327, 20, eSaveGameBoth, 24, -1, -1, -1},     {391, 22, eSaveGameDataOnly, 41, -1, -1, -1},
        {450, 23, eSaveGameDataOnly, 41, -1, -1, -1}, {531, 24, eSaveGameOnly, -1, -1, -1, -1},
        {533, 25, eSaveGameOnly, -1, -1, -1, -1},     {535, 26, eSaveGameOnly, -1, -1, -1, -1},
        {558, 27, eSaveGameDataOnly, 48, -1, -1, -1}, {570, 28, eSaveGameDataOnly, 54, -1, -1, -1},
        {637, 29, eSaveGameDataOnly, 99, -1, -1, -1}, {650, 30, eSaveGameDataOnly, 100, -1, -1, -1},
        {658, 31, eSaveGameDataOnly, 114, -1, -1, -1}, {673, 32, eSaveGameDataOnly, 120, -1, -1, -1},
        {677, 33, eSaveGameDataOnly, 120, -1, -1, -1}, {37, -1, eSaveGameBoth, -1, -1, -1, -1},
        {693, 34, eSaveGameOnly, -1, -1, 133, -1},    {705, 35, eSaveGameBoth, 140, 143, 140, 145},
    };
    ASSERT_EQ(std::size(rows), kGameRecordTypeCount);
    std::set<int> tablesSeen;
    for (size_t i = 0; i < kGameRecordTypeCount; ++i)
    {
        const TGroupRow& row = rows[i];
        const TTypeGroup* group = GetGameTypeGroupInSetupOrder(i);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetDescription(), row.group) << "position " << i;
        EXPECT_EQ(group->GetTypeElement(), row.table) << row.group;
        EXPECT_EQ(group->GetSaveGameType(), row.kind) << row.group;
        EXPECT_EQ(group->GetVersionIn(), row.versionIn) << row.group;
        EXPECT_EQ(group->GetVersionOut(), row.versionOut) << row.group;
        EXPECT_EQ(group->GetVersionSaveGameIn(), row.saveGameIn) << row.group;
        EXPECT_EQ(group->GetVersionSaveGameOut(), row.saveGameOut) << row.group;
        // Every table (and the game record, not the clipboard record) maps
        // back to its record type.
        if (row.group != Fld::Clipboard)
        {
            EXPECT_EQ(GetGameTypeGroup(row.table), group) << row.table;
            tablesSeen.insert(row.table);
        }
    }
    EXPECT_EQ(tablesSeen.size(), 37u);
    EXPECT_EQ(GetGameTypeGroupInSetupOrder(kGameRecordTypeCount), nullptr);
    for (int table : {-3, -2, 36, 1000})
        EXPECT_EQ(GetGameTypeGroup(table), nullptr) << table;
}

TEST_F(GameSchemaTest, LanguagesDeclareNoFieldAndUnknownGroupsNothing)
{
    EXPECT_TRUE(GetFieldDeclarations(Fld::Language).empty());
    EXPECT_TRUE(GetFieldDeclarations(Fld::Languages).empty());
    EXPECT_TRUE(GetFieldDeclarations(-1).empty());
    EXPECT_EQ(GetFieldDeclarations(Fld::Game).size(), 123u);
    SetupGameSchema(kCurrentDataVersion, kCurrentDataVersion);
    EXPECT_TRUE(GetGameTypeGroup(eLanguages)->GetTypes().empty());
    EXPECT_EQ(GetGameTypeGroup(eLanguages)->GetSizeData(), 0);
}

TEST_F(GameSchemaTest, SchemaNamesCoverTheNumberSpace)
{
    EXPECT_STREQ(GetSchemaXmlName(100), "QuorvellanAdventure");
    EXPECT_STREQ(GetSchemaXmlName(126), "GameWindowResolution");
    EXPECT_STREQ(GetSchemaXmlName(557), "CommentSetEntries");
    EXPECT_STREQ(GetSchemaXmlName(758), "QuorvellanAdventureMax");
    for (int nr : {-1, 0, 57, 99, 759})
        EXPECT_EQ(GetSchemaXmlName(nr), nullptr) << nr;
    std::set<std::string> seen;
    for (int nr = Fld::kFirstSchemaName; nr <= Fld::kLastSchemaName; ++nr)
    {
        ASSERT_NE(GetSchemaXmlName(nr), nullptr);
        EXPECT_TRUE(seen.insert(GetSchemaXmlName(nr)).second) << GetSchemaXmlName(nr);
    }
    EXPECT_EQ(seen.size(), 659u);
}

TEST_F(GameSchemaTest, EveryDeclaredFieldGetsALookupEntryForSomeVersion)
{
    // Older files carry fields that later versions dropped: over all the
    // versions a file can have, every one of the 507 declared fields is
    // registered, and nothing else is.
    std::set<int> registered;
    for (int version = 0; version <= kCurrentDataVersion; ++version)
    {
        SetupGameSchema(version, kCurrentDataVersion);
        for (int nr = 0; nr < kLookupTableSize; ++nr)
        {
            if (g_lookupTable[nr].valid)
                registered.insert(nr);
        }
    }
    EXPECT_EQ(registered.size(), 507u);
    for (const TTypeGroup* group : GroupsInSetupOrder())
    {
        for (const TFieldDecl& field : GetFieldDeclarations(group->GetDescription()))
            EXPECT_EQ(registered.count(field.field), 1u) << field.field;
    }
}
