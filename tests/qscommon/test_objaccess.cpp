// Object access: id texts, object paths in both directions, the schema
// mapping and the messages of failed lookups.
#include "objaccess_fixture.h"

#include "baselib/log.h"

#include <utility>

using namespace testschema;

namespace
{
// Checks the text side of object access: how paths and id texts become objects, how objects become
// paths, and what is logged when a lookup fails. Lookups come in two forms, one filling a handle
// and one handing out a counted pointer that the test gives back with LuaDecRef. Rows list their
// log records as Expected; Logged and Wanted bring both sides to the same pairs, so level, text
// and order are compared at once. The registered database and the schema mapping are shared state,
// which two tests replace to show what depends on them.
struct Expected
{
    int level;
    const char* text;
    // Logged only when the caller asks for misses to be reported.
    bool reportOnly;
};

// The records of a capture as (level, text), and the expected ones for a
// report flag, in the same form.
std::vector<std::pair<int, std::string>> Logged(const TLogCapture& capture)
{
    std::vector<std::pair<int, std::string>> result;
    for (const TLogCapture::Record& record : capture.Records())
        result.emplace_back(record.level, record.message.utf8_string());
    return result;
}

std::vector<std::pair<int, std::string>> Wanted(const std::vector<Expected>& expected, bool report)
{
    std::vector<std::pair<int, std::string>> result;
    for (const Expected& e : expected)
    {
        // Only misses depend on the report flag. Malformed paths are logged either way, so the
        // silent run for "rooms[Hall]" still expects both records, while the one for "Rooms[hall]"
        // expects none.
        if (report || !e.reportOnly)
            result.emplace_back(e.level, e.text);
    }
    return result;
}

const char* const kMissingTableIndex =
    "Table is missing \"index\". You must give an object-name or a number in square-brackets.";
const char* const kMissingFieldIndex =
    "Field is missing \"index\". You must give an object-name or a number in square-brackets.";

class ObjectPaths : public ObjectAccessTest
{
protected:
    // Runs before each test on a new fixture object, so a test may remove objects or tie them into
    // cycles without preparing the world for the next one.
    void SetUp() override
    {
        ObjectAccessTest::SetUp();
        BuildWorld();
    }
};
} // namespace

TEST_F(ObjectPaths, ResolveInEveryForm)
{
    const struct
    {
        const char* path;
        const char* reached;
    } cases[] = {
        {"Game", "Game"},
        {"Game.GameRooms[Hall]", "Hall"},
        {"Rooms[Hall]", "Hall"},
        {"Rooms[Hall].RoomItems[Key]", "Key"},
        {"Rooms[Hall].RoomItems[Key].ItemParts[Wick]", "Wick"},
        {"Rooms[Hall].RoomItems[Key].ItemDetail", "Detail"},
        {"Rooms[Hall].RoomFocus.ItemParts[Wick]", "Wick"},
        {"Game.GameRooms[Hall].RoomNeighbours[Cellar]", "Cellar"},
        {"Game.GameScreens[Title]", "Title"},
        {"RunningRooms[Run].RunningRoomData", "Hall"},
        // Object names run to the next "]": dots and "[" are part of them.
        {"Items[Door.left]", "Door.left"},
        {"Rooms[Hall].RoomItems[Door.left]", "Door.left"},
        {"Items[a[b]", "a[b"},
        {"Rooms[K\xc3\xbc" "che]", "K\xc3\xbc" "che"},
        // An unset link is no object, and that is a success.
        {"Rooms[Cellar].RoomFocus", "empty"},
        {"Rooms[Solo].RoomFocus", "empty"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        // The paths are UTF-8 bytes. The literals with an umlaut are split in two because the "c"
        // that follows would otherwise be read as another digit of the hex escape.
        const wxString path = wxString::FromUTF8(c.path);
        TLogCapture capture;

        TQuorvellanObject handle;
        EXPECT_TRUE(FindObjectByName(path, handle, true));
        EXPECT_EQ(What(handle), c.reached);
        // Starts on another object, so the rows with an unset link show that a successful lookup
        // empties the handle instead of leaving the old object in it.
        TQuorvellanObject viaEither(solo);
        EXPECT_TRUE(FindObjectByNameOrId(path, viaEither, true));
        EXPECT_EQ(What(viaEither), c.reached);

        for (bool either : {false, true})
        {
            // Starting from null shows that success always delivers a handle in these rows, even
            // for an unset link, where the handle itself is empty. It arrives with one reference,
            // which belongs to the caller and is dropped below; the second form then starts again
            // at a count of one.
            TQuorvellanObject* counted = nullptr;
            EXPECT_TRUE(either ? FindObjectByNameOrId(path, &counted, true)
                               : FindObjectByName(path, &counted, true));
            ASSERT_NE(counted, nullptr);
            EXPECT_EQ(What(*counted), c.reached);
            EXPECT_EQ(counted->GetLuaRefCount(), 1);
            counted->LuaDecRef();
        }
        // Reporting was on in all four lookups, so this also shows that reaching an unset link is
        // not reported as a miss.
        EXPECT_TRUE(Logged(capture).empty());
    }
}

// A link to any object gives a handle for which both IsAnyObject and IsEmpty are true. Code that
// must tell it from an unset link therefore cannot rely on IsEmpty alone; the id differs too,
// (-2,-2) against (-1,-1).
TEST_F(ObjectPaths, AnyLinkResolvesToTheAnyObjectHandle)
{
    ASSERT_TRUE(solo.SetLinkAnyObject(kRoomFocus, false));
    TQuorvellanObject handle;
    EXPECT_TRUE(FindObjectByName("Rooms[Solo].RoomFocus", handle, true));
    EXPECT_TRUE(handle.IsAnyObject());
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_EQ(IdStr(handle), "(-2,-2)");

    TQuorvellanObject* counted = nullptr;
    EXPECT_TRUE(FindObjectByName("Rooms[Solo].RoomFocus", &counted, true));
    ASSERT_NE(counted, nullptr);
    EXPECT_TRUE(counted->IsAnyObject());
    counted->LuaDecRef();
}

// Each row fails, and the handle shows how far the walk came. For
// "Rooms[Hall].RoomItems[Key].RoomItems[Wick]" the first two steps succeed, the third asks an item
// for a room's field, and the handle stays on Key.
TEST_F(ObjectPaths, ErrorsAndMisses)
{
    const struct
    {
        const char* path;
        // What the handle form of FindObjectByName holds afterwards, starting
        // from an empty handle: the last object a step reached.
        const char* reached;
        std::vector<Expected> logs;
    } cases[] = {
        {"Rooms", "empty", {{eLogError, kMissingTableIndex, false}}},
        {"Rooms.RoomItems[Key]", "empty", {{eLogError, kMissingTableIndex, false}}},
        {"Rooms[Hall", "empty", {{eLogError, "Missing closing bracket.", false}}},
        {"Rooms[Hall]RoomItems[Key]", "Hall",
         {{eLogError, "Expecting '.' before next field-name in path.", false}}},
        {"rooms[Hall]", "empty",
         {{eLogWarning, "Invalid table name (plural): rooms", false},
          {eLogError, "Path must start with a valid table-name.", false}}},
        {"Game[x]", "empty",
         {{eLogError, "Table \"Game\" must not be indexed. There is only one game-object.", false}}},
        {"Rooms[Hall].RoomFocus[Key]", "Hall",
         {{eLogError, "Field \"RoomFocus\" must not be indexed.", false}}},
        {"Rooms[Hall].RoomItems", "Hall", {{eLogError, kMissingFieldIndex, false}}},
        {"Rooms[Hall].RoomItems[Key", "Hall", {{eLogError, "Missing closing bracket.", false}}},
        {"Rooms[Hall].RoomTitle", "Hall",
         {{eLogError, "Field \"RoomTitle\" is not a link-field.", false}}},
        {"Rooms[Hall].RoomItem[Key]", "Hall",
         {{eLogError, "Unknown data-field \"RoomItem\".", false}}},
        {"Rooms[Hall].roomItems[Key]", "Hall",
         {{eLogError, "Unknown data-field \"roomItems\".", false}}},
        // A field of another table is unknown to the object reached.
        {"Rooms[Hall].RoomItems[Key].RoomItems[Wick]", "Key",
         {{eLogError, "Unknown data-field \"RoomItems\".", false}}},
        {"Game.GameRooms[Hall].", "Hall", {{eLogError, "Unknown data-field \"\".", false}}},
        // After an unset link the walk stands on no object, which is read
        // with the game record's schema.
        {"Rooms[Cellar].RoomFocus.ItemParts[Wick]", "empty",
         {{eLogError, "Unknown data-field \"ItemParts\".", false}}},
        {"Rooms[hall]", "empty",
         {{eLogWarning, "Can't find object \"hall\" in table \"Rooms\".", true}}},
        {"Rooms[Hall].RoomItems[key]", "Hall",
         {{eLogWarning, "Can't find object \"key\" in field \"RoomItems\".", true}}},
        // Only the field's own targets are searched, not deeper descendants.
        {"Rooms[Hall].RoomItems[Wick]", "Hall",
         {{eLogWarning, "Can't find object \"Wick\" in field \"RoomItems\".", true}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const wxString path = wxString::FromUTF8(c.path);
        for (bool report : {true, false})
        {
            SCOPED_TRACE(report ? "reporting" : "silent");
            TLogCapture capture;
            TQuorvellanObject handle;
            EXPECT_FALSE(FindObjectByName(path, handle, report));
            EXPECT_EQ(What(handle), c.reached);
            // Compared before the lookups below, which may log into the same capture.
            EXPECT_EQ(Logged(capture), Wanted(c.logs, report));

            // The id-or-path form empties the handle; the pointer forms leave
            // the pointer alone.
            TQuorvellanObject held(key);
            // Starts on Key so that emptying can be seen: unlike FindObjectByName, this form does
            // not leave the caller with the last object reached.
            EXPECT_FALSE(FindObjectByNameOrId(path, held, report));
            EXPECT_TRUE(held.IsEmpty());
            TQuorvellanObject* counted = nullptr;
            EXPECT_FALSE(FindObjectByName(path, &counted, report));
            EXPECT_FALSE(FindObjectByNameOrId(path, &counted, report));
            EXPECT_EQ(counted, nullptr);
        }
    }
}

// The path of a relative step begins with its separator, and the handle is both the start and the
// result. An empty path succeeds and leaves it where it was.
TEST_F(ObjectPaths, RelativeSteps)
{
    TLogCapture capture;
    TQuorvellanObject walker(key);
    EXPECT_TRUE(FindObjectByNameRelative("", walker, true));
    EXPECT_EQ(walker, key);
    EXPECT_TRUE(FindObjectByNameRelative(".ItemParts[Wick]", walker, true));
    EXPECT_EQ(walker, wick);

    // From no object, fields are those of the game record, and a list of no
    // object holds nothing.
    TQuorvellanObject none;
    // The field is found in the game record's schema, so this is a reported miss in an empty list
    // and not an unknown field.
    EXPECT_FALSE(FindObjectByNameRelative(".GameRooms[Hall]", none, true));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(capture.Has(eLogWarning, "Can't find object \"Hall\" in field \"GameRooms\"."));
}

TEST_F(ObjectPaths, IdTexts)
{
    // The rows below spell out ids by hand, table first and object second, so the numbering they
    // rely on is asserted before they run.
    ASSERT_EQ(IdStr(hall), "(0,0)");
    ASSERT_EQ(IdStr(cellar), "(0,1)");
    ASSERT_EQ(IdStr(key), "(1,0)");
    // A true result does not mean an object was found: "(-1,-1)" succeeds and leaves the handle
    // alone. With -1 as the table, the object numbers 1 and 7 both give the game. A number too
    // large for an int counts as unreadable, which is why the long one is reported as object -1.
    // Spaces before a number are accepted, but a space between the first number and the comma
    // makes the second unreadable.
    const struct
    {
        const char* text;
        bool result;
        // The handle form starts on Solo: "Solo" means left as it was.
        const char* handle;
        // The warning of the table when misses are reported, or null.
        const char* reported;
    } cases[] = {
        {"", false, "Solo", nullptr},
        {"(-1,-1)", true, "Solo", nullptr},
        {"(-1,7)", true, "Game", nullptr},
        {"(-1,1)", true, "Game", nullptr},
        // Numbers that cannot be read stay -1.
        {"(word)", true, "Solo", nullptr},
        {"()", true, "Solo", nullptr},
        {"(0,1)", true, "Cellar", nullptr},
        {"( 1, 0)", true, "Key", nullptr},
        {"( 1 , 0)", false, "empty", "Error: can't find object -1 in table Items"},
        {"(0,99)", false, "empty", "Error: can't find object 99 in table Rooms"},
        {"(0,99999999999)", false, "empty", "Error: can't find object -1 in table Rooms"},
        {"(40,1)", false, "empty", nullptr},
        {"(-2,-2)", false, "empty", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        for (bool report : {true, false})
        {
            TLogCapture capture;
            TQuorvellanObject handle(solo);
            EXPECT_EQ(FindObjectByNameOrId(c.text, handle, report), c.result);
            EXPECT_EQ(What(handle), c.handle);

            TQuorvellanObject* counted = nullptr;
            EXPECT_EQ(FindObjectByNameOrId(c.text, &counted, report), c.result);
            // Where the handle form keeps Solo, the pointer form keeps null, even when the result
            // is true. Callers of the pointer form therefore have to check the pointer as well as
            // the result.
            const bool receives = c.result && std::string(c.handle) != "Solo";
            if (receives)
            {
                ASSERT_NE(counted, nullptr);
                EXPECT_EQ(What(*counted), c.handle);
                EXPECT_EQ(counted->GetLuaRefCount(), 1);
                counted->LuaDecRef();
            }
            else
            {
                EXPECT_EQ(counted, nullptr);
            }

            const int warnings = (report && c.reported) ? 2 : 0; // both forms
            EXPECT_EQ(capture.Count(-1), warnings);
            if (warnings)
            {
                EXPECT_EQ(capture.Count(eLogWarning, c.reported), warnings);
            }
        }
    }
}

// Looks up the same id twice and releases both references. The count of 2 on one pointer shows
// that each lookup adds a reference, so each needs its own LuaDecRef; afterwards the room and the
// game must still be there and be found again.
TEST_F(ObjectPaths, ReleasingAHandleFoundByIdLeavesTheObject)
{
    for (const char* text : {"(0,0)", "(-1,1)", "(-1,5)"})
    {
        SCOPED_TRACE(text);
        TQuorvellanObject* first = nullptr;
        TQuorvellanObject* second = nullptr;
        ASSERT_TRUE(FindObjectByNameOrId(text, &first, true));
        ASSERT_TRUE(FindObjectByNameOrId(text, &second, true));
        // One shared counted copy, never the master.
        EXPECT_EQ(first, second);
        EXPECT_EQ(first->GetLuaRefCount(), 2);
        EXPECT_NE(first, first->GetMaster());
        first->LuaDecRef();
        second->LuaDecRef();
    }
    EXPECT_FALSE(hall.IsEmpty());
    EXPECT_FALSE(db->GetGame().IsEmpty());
    // Hall, Cellar, Solo and Küche are still listed.
    EXPECT_EQ(db->GetListSize(kRooms), 4);
    TQuorvellanObject again;
    EXPECT_TRUE(FindObjectByNameOrId("(0,0)", again, true));
    EXPECT_EQ(What(again), "Hall");
    EXPECT_EQ(game.GetInt(kGameVolume), kGameVolumeDefault);
}

// The full path climbs through the parents to the game or to an object without a parent; the short
// one names just the object's own table and name. For an object that has no parent, such as Solo,
// the two are equal.
TEST_F(ObjectPaths, CreatePaths)
{
    TQuorvellanObject any(true);
    const struct
    {
        const TQuorvellanObject* object;
        const char* full;
        const char* shortPath;
    } cases[] = {
        {&any, "", ""},
        {&game, "Game", "Game"},
        {&solo, "Rooms[Solo]", "Rooms[Solo]"},
        {&kitchen, "Rooms[K\xc3\xbc" "che]", "Rooms[K\xc3\xbc" "che]"},
        {&run, "RunningRooms[Run]", "RunningRooms[Run]"},
        {&hall, "Game.GameRooms[Hall]", "Rooms[Hall]"},
        {&title, "Game.GameScreens[Title]", "Screens[Title]"},
        {&door, "Game.GameRooms[Hall].RoomItems[Door.left]", "Items[Door.left]"},
        {&wick, "Game.GameRooms[Hall].RoomItems[Key].ItemParts[Wick]", "Parts[Wick]"},
        // A child held by a Link field is named by the field alone.
        {&detail, "Game.GameRooms[Hall].RoomItems[Key].ItemDetail", "Parts[Detail]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.full);
        EXPECT_EQ(CreateObjectPath(*c.object, true).utf8_string(), c.full);
        EXPECT_EQ(CreateObjectPath(*c.object, false).utf8_string(), c.shortPath);
    }
    EXPECT_EQ(CreateObjectPath(TQuorvellanObject(), true), "");

    // A removed object reads as no object.
    TQuorvellanObject gone(wick);
    // The second handle was taken before the removal and refers to the same object, so it shows
    // what a handle kept elsewhere sees afterwards.
    wick.Remove();
    EXPECT_EQ(CreateObjectPath(gone, true), "");
}

// Turns every object into its full and its short path and back. The short form finds its object by
// name within the table, so objects added to the test world need names that are unique in their
// table.
TEST_F(ObjectPaths, PathsRoundTripForEveryTable)
{
    TQuorvellanObject found;
    // The game is checked on its own because the loop below runs over the numbered tables from 0,
    // and the game is not among them.
    ASSERT_TRUE(FindObjectByName(CreateObjectPath(game, true), found, true));
    EXPECT_EQ(found, game);
    for (int table = 0; table < kTableCount; ++table)
    {
        TQList objects;
        ASSERT_TRUE(db->GetList(table, objects, false));
        // Without this check an empty table would pass with nothing tested.
        EXPECT_FALSE(objects.empty()) << "table " << table;
        for (const TQuorvellanObject* object : objects)
        {
            for (bool full : {true, false})
            {
                const wxString path = CreateObjectPath(*object, full);
                SCOPED_TRACE(path.utf8_string());
                TQuorvellanObject resolved;
                EXPECT_TRUE(FindObjectByName(path, resolved, true));
                EXPECT_EQ(resolved, *object);
            }
        }
    }
}

TEST_F(ObjectPaths, ParentCyclesInFileDataAreBounded)
{
    // File data in which two items hold each other as children.
    TQuorvellanObject x = Named(db->CreateObject(kItems, TQuorvellanObject(), -1), "X");
    TQuorvellanObject y = Named(db->CreateObject(kItems, TQuorvellanObject(), -1), "Y");
    // SetParent records the way up, which path building follows; SetParentLink fills the field
    // that leads down, which the lookup follows. Both directions are needed for the path of X to
    // resolve again.
    x.SetParent(y.GetId(), kItemDetail);
    y.SetParent(x.GetId(), kItemDetail);
    y.GetDataGroup()->SetParentLink(kItemDetail, x.GetId(), false);
    x.GetDataGroup()->SetParentLink(kItemDetail, y.GetId(), false);

    // The climb goes from X to Y, whose parent is X again, and stops there. Y is then treated as
    // the root, which gives its table and name followed by the field that holds X.
    const wxString path = CreateObjectPath(x, true);
    EXPECT_EQ(path, "Items[Y].ItemDetail");
    TQuorvellanObject resolved;
    EXPECT_TRUE(FindObjectByName(path, resolved, true));
    EXPECT_EQ(resolved, x);
    // Even with so large an argument each name appears once, so the cycle ends the climb and not
    // the number.
    EXPECT_EQ(x.GetNameWithParents(1000000), "Y: X");

    // An object that is its own parent.
    TQuorvellanObject self = Named(db->CreateObject(kItems, TQuorvellanObject(), -1), "Self");
    self.SetParent(self.GetId(), kItemDetail);
    // The parent step would lead back to the object itself, so it is left out and the object is
    // named through its table.
    EXPECT_EQ(CreateObjectPath(self, true), "Items[Self]");
    EXPECT_EQ(self.GetNameWithParents(1000000), "Self");
}

TEST_F(ObjectPaths, NoRegisteredDatabase)
{
    // Takes away the database that lookups by absolute path or by id start from; the handles of
    // the fixture keep working.
    InitObjectAccess(nullptr);
    TLogCapture capture;
    TQuorvellanObject handle(hall);
    EXPECT_FALSE(FindObjectByNameOrId("Rooms[Hall]", handle, true));
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_FALSE(FindObjectByName("Rooms[Hall]", handle, true));
    TQuorvellanObject* counted = nullptr;
    EXPECT_FALSE(FindObjectByNameOrId("(0,0)", &counted, true));
    EXPECT_FALSE(FindObjectByName("Rooms[Hall]", &counted, true));
    EXPECT_EQ(counted, nullptr);
    // One error for each of the four lookups above: two through a handle, two through a pointer.
    EXPECT_EQ(capture.Count(eLogError), 4);
    // Building a path and walking from a handle use the object's own database.
    EXPECT_EQ(CreateObjectPath(wick, false), "Parts[Wick]");
    TQuorvellanObject walker(hall);
    EXPECT_TRUE(FindObjectByNameRelative(".RoomItems[Key]", walker, true));
    EXPECT_EQ(walker, key);
}

TEST_F(ObjectPaths, IdStrGivesItsOwnText)
{
    // TId takes the object number first and the table second, while the text puts the table first.
    EXPECT_EQ(IdStr(TId(12, 4)), "(4,12)");
    EXPECT_EQ(IdStr(NoId), "(-1,-1)");
    EXPECT_EQ(IdStr(TQuorvellanObject()), "(-1,-1)");
    EXPECT_EQ(IdStr(TQuorvellanObject(true)), "(-2,-2)");
    EXPECT_EQ(IdStr(game), "(-1,1)");
    // Every result stays what it was, however many calls follow.
    std::vector<wxString> texts;
    for (int i = 0; i < 9; ++i)
        texts.push_back(IdStr(TId(i, 1)));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(texts[static_cast<size_t>(i)], wxString::Format("(1,%d)", i));
}

// Tables outside the mapping and fields of another table are answered with null or NoType and log
// nothing, so callers can probe with any number. A room asked for kItemWeight, a field of items,
// gives NoType.
TEST_F(ObjectPaths, SchemaThroughTheMapping)
{
    TLogCapture capture;
    const struct
    {
        int table;
        TTypeGroup* group;
    } groups[] = {
        {eGame, &GameGroup()}, {kRooms, &RoomGroup()},        {kItems, &ItemGroup()},
        {kParts, &PartGroup()}, {kRunningRooms, &RunningRoomGroup()}, {kScreens, &ScreenGroup()},
        {kTableCount, nullptr}, {-2, nullptr},                 {36, nullptr},
    };
    for (const auto& g : groups)
        EXPECT_EQ(GetTypeGroup(g.table), g.group) << "table " << g.table;

    const struct
    {
        int table;
        int field;
        eTypeData type;
    } types[] = {
        {kRooms, kRoomFocus, eTypeData::Link},    {kRooms, kRoomItems, eTypeData::Links},
        {kRooms, kRoomScale, eTypeData::Float},   {eGame, kGameRooms, eTypeData::Links},
        {kRooms, kItemWeight, eTypeData::NoType}, {36, kRoomFocus, eTypeData::NoType},
        {kRooms, -1, eTypeData::NoType},
    };
    for (const auto& t : types)
        EXPECT_EQ(GetTypeData(t.table, t.field), t.type) << t.table << "/" << t.field;

    // The form taking a group gives the field's full description, or null for a null group and for
    // a field the group does not have.
    const TTypeData* focus = GetTypeData(&RoomGroup(), kRoomFocus);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->GetDescription(), kRoomFocus);
    EXPECT_EQ(GetTypeData(&RoomGroup(), kPartRef), nullptr);
    EXPECT_EQ(GetTypeData(nullptr, kRoomFocus), nullptr);
    EXPECT_TRUE(Logged(capture).empty());

    // Without a mapping no table has a schema, and no path step finds a field.
    SetTypeGroupMapping({});
    EXPECT_EQ(GetTypeGroup(eGame), nullptr);
    EXPECT_EQ(GetTypeData(kRooms, kRoomFocus), eTypeData::NoType);
    TQuorvellanObject handle;
    EXPECT_FALSE(FindObjectByName("Game.GameRooms[Hall]", handle, true));
    // The message names the field, not the table: "Game" still resolves without a schema, and the
    // walk fails at the first step that needs one.
    EXPECT_TRUE(capture.Has(eLogError, "Unknown data-field \"GameRooms\"."));
}

// The text must begin with "." or ":", which is skipped; a bare name gives -1 even when the field
// exists. Upper and lower case are distinguished.
TEST_F(ObjectPaths, FieldIds)
{
    const struct
    {
        const char* text;
        int id;
    } cases[] = {
        {".RoomFocus", kRoomFocus}, {":GameRooms", kGameRooms}, {"RoomFocus", -1},
        {"", -1},                   {".", -1},                   {".roomFocus", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFieldId(c.text), c.id) << c.text;
}
