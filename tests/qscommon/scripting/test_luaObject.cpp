// Object values: the methods scripts call on database objects.
#include "luaTestSupport.h"

#include "datastruct/datagrp.h"

using namespace luatest;

namespace
{
// Counts the change notifications of one record.
class TNotifications : public TEventHandlerInterface
{
public:
    // Keeps only the field number, in order of arrival, so a test can compare the whole sequence;
    // a repeated field shows up as a repeated entry.
    void OnEvent(TEventEnum, int field, TQuorvellanObject*) override { fields.push_back(field); }
    std::vector<int> fields;
};

// A small game: scenes Hall, Cellar and Kitchen; a character Hero with an
// outfit and an item list; a door in the kitchen.
class LuaObject : public LuaTest
{
protected:
    // The base SetUp has to come first, since it provides the database and the Lua state used
    // here, and MakeScenes before any use of hall or kitchen. The values are written from C++ so
    // that the getters are tested without relying on setValue.
    void SetUp() override
    {
        LuaTest::SetUp();
        MakeScenes();
        TQuorvellanObject game = db->GetGame();
        hero = Create(eCharacters, game, Fld::GameCharacterLinks, "Hero");
        outfit = Create(eOutfits, hero, Fld::CharacterOutfits, "Coat");
        door = Create(eObjects, kitchen, Fld::SceneObjects, "Door");
        // The literal is split before the last letter because a hex escape takes every hex digit
        // that follows, and "e" is one: \x9fe would be a single escape that does not fit a char.
        game.SetValue(Fld::GameDescription, "Gr\xc3\xbc\xc3\x9f" "e", eSendEventNever);
        game.SetValue(Fld::GameFadeDelay, 7, eSendEventNever);
        // Stored with a backslash on purpose: getPath is expected to give 'movies/intro.qv'.
        game.SetValue(Fld::GameIntro, "movies\\intro.qv", eSendEventNever);
        game.SetValue(Fld::GameWindowResolution, wxPoint(640, 480), eSendEventNever);
        game.SetValue(Fld::GameActionTextRect, wxRect(1, 2, 3, 4), eSendEventNever);
        game.SetLink(Fld::GameCurrentScene, hall, false);
        outfit.SetValue(Fld::OutfitLightPosX, 2.5f, eSendEventNever);
        outfit.SetValue(Fld::OutfitWalkCyclePoints, std::vector<int>{1, -2}, eSendEventNever);
        outfit.SetValue(Fld::OutfitWalkCycleCurve, std::vector<float>{0.5f}, eSendEventNever);
        // The backslash in the first entry is there for getPaths, which hands it back unchanged,
        // unlike getPath and the path of a sprite.
        const std::vector<TCharHolder> textures{"a\\b.png", "c.png"};
        outfit.SetValue(Fld::OutfitModelTextures, &textures, eTypeData::VPath, eSendEventNever);
        TSprite sprite;
        sprite.SetPath(TCharHolder("rooms\\kitchen.png"));
        sprite.SetPosition(wxPoint(5, 6), -1);
        // Scripts read this as transparency=1 and transpcolor=16711935, the decimal form of
        // 0xff00ff.
        sprite.SetTransparency(eTransparencyColorKey, 0xff00ff);
        sprite.SetPause(40);
        kitchen.SetValue(Fld::SceneSprite, sprite, eSendEventNever);
        kitchen.SetValue(Fld::SceneSavegameAreas, std::vector<wxRect>{wxRect(0, 0, 10, 20)},
                         eSendEventNever);
        door.SetValue(Fld::ObjectPolygon, std::vector<wxPoint>{wxPoint(1, 2), wxPoint(-3, 4)},
                      eSendEventNever);
        hero.SetLink(Fld::CharacterItems, door, false);
        // The tests' scripts use these globals. Each one is a Lua value that holds a script
        // reference to its object, which the tests that check ScriptCount have to reckon with. A
        // path with a leading dot starts at the receiver, so the hero must be found before the
        // coat.
        ASSERT_EQ(RunChunk("kitchen = game:getObject('.GameSceneLinks[Kitchen]')\n"
                      "hero = game:getObject('.GameCharacterLinks[Hero]')\n"
                      "coat = hero:getObject('.CharacterOutfits[Coat]')\n"
                      "door = kitchen:getObject('.SceneObjects[Door]')\n"),
                  "");
    }

    // C++ handles to the same records the Lua globals stand for; the tests use them to look at
    // names and reference counts from outside Lua.
    TQuorvellanObject hero, outfit, door;
};

// An expression may list several values, which show joined by ", ". An empty shown text means that
// the call returned no value at all, which differs from returning nil.
struct Case
{
    const char* expression;
    const char* shown;
};

void ExpectAll(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.shown) << c.expression;
    // Getters that leave values on the Lua stack would go unnoticed in the texts above, so the
    // stack must be empty once the list is done.
    EXPECT_EQ(lua_gettop(L), 0);
}

// Every getter works on the empty object and answers a default instead of raising an error, so
// scripts can chain calls on a lookup that failed. Numbers default to -1, not 0, also for a
// sprite's pause and transparency, while points and rectangles are all zeros.
TEST_F(LuaObject, EmptyObjectReadsDefaults)
{
    ExpectAll({
        {"emptyObject:isEmpty(), emptyObject:isAnyObject()", "true, false"},
        {"emptyObject:getInt(VGameFadeDelay)", "-1"},
        {"emptyObject:getFloat(VOutfitLightPosX)", "-1"},
        {"emptyObject:getBool(VGameFullScreenIntro)", "false"},
        {"emptyObject:getStr(VGameDescription)", "''"},
        {"emptyObject:getPath(VGameIntro)", "''"},
        {"emptyObject:getPoint(VGameWindowResolution)", "{x=0,y=0}"},
        {"emptyObject:getRect(VGameActionTextRect)", "{height=0,width=0,x=0,y=0}"},
        {"emptyObject:getSprite(VSceneSprite)",
         "{path='',pause=-1,position={x=0,y=0},transparency=-1,transpcolor=0}"},
        {"emptyObject:getLink(VGameCurrentScene)", "<---Empty--->"},
        {"emptyObject:getLinks(VGameSceneLinks), emptyObject:getInts(VOutfitWalkCyclePoints)", "{}, {}"},
        {"emptyObject:getId()", "{id=-1,tableId=-1}"},
        {"emptyObject:getName(), emptyObject:getParent()", "'', <---Empty--->"},
        {"emptyObject:getObject('.GameCurrentScene')", "<---Empty--->"},
        {"tostring(emptyObject)", "'---Empty---'"},
    });
}

// Reads back what SetUp stored. A field number is cut to an integer, so adding 0.9 still names the
// same field, but the text '234' is refused although Lua could convert it. Asking for a list where
// the field holds a single sprite gives an empty table. Objects show as (table,object), while
// getId names the parts: Kitchen (4,3) has id=3 and tableId=4.
TEST_F(LuaObject, Getters)
{
    ExpectAll({
        {"game:getInt(VGameFadeDelay)", "7"},
        {"game:getInt(VGameFadeDelay + 0.9)", "7"},
        {"game:getStr(VGameDescription)", "'Gr\xc3\xbc\xc3\x9f" "e'"},
        {"game:getPath(VGameIntro)", "'movies/intro.qv'"},
        {"game:getPoint(VGameWindowResolution)", "{x=640,y=480}"},
        {"game:getRect(VGameActionTextRect)", "{height=4,width=3,x=1,y=2}"},
        {"game:getBool(VGameFullScreenIntro)", "false"},
        {"coat:getFloat(VOutfitLightPosX)", "2.5"},
        {"coat:getInts(VOutfitWalkCyclePoints), coat:getFloats(VOutfitWalkCycleCurve)", "{1,-2}, {0.5}"},
        {"coat:getPaths(VOutfitModelTextures)", "{'a\\b.png','c.png'}"},
        {"kitchen:getSprite(VSceneSprite)",
         "{path='rooms/kitchen.png',pause=40,position={x=5,y=6},transparency=1,transpcolor=16711935}"},
        {"kitchen:getSprites(VSceneSprite)", "{}"},
        {"kitchen:getRects(VSceneSavegameAreas)", "{{height=20,width=10,x=0,y=0}}"},
        {"door:getPoints(VObjectPolygon)", "{{x=1,y=2},{x=-3,y=4}}"},
        {"game:getLink(VGameCurrentScene)", "<Hall (4,0)>"},
        {"game:getLinks(VGameSceneLinks)", "{<Hall (4,0)>,<Cellar (4,1)>,<Garden (4,2)>,<Kitchen (4,3)>}"},
        {"hero:getLinks(VCharacterItems)", "{<Door (6,0)>}"},
        {"kitchen:getParent():getId()", "{id=1,tableId=-1}"},
        {"tostring(kitchen), kitchen:getName()", "'Kitchen (4,3)', 'Kitchen'"},
        {"kitchen:getId()", "{id=3,tableId=4}"},
        // a field number must be a Lua number
        {"game:getInt('234')", ""},
        {"game:getInt()", ""},
        // a path that does not resolve gives the empty object
        {"game:getObject('.GameSceneLinks[Attic]')", "<---Empty--->"},
        {"game:getObject(5)", ""},
        // values of one object are different values with equal ids
        {"game:getLink(VGameCurrentScene) == game:getLink(VGameCurrentScene)", "false"},
        {"game:getLink(VGameCurrentScene):getId().id == game:getLink(VGameCurrentScene):getId().id", "true"},
        // the method table stands in for the metatable; calling it or new
        // makes a value on no object
        {"getmetatable(game) == getmetatable(emptyObject), type(getmetatable(game).getInt)", "true, 'function'"},
        {"getmetatable(game)(), getmetatable(game)(game), game:new(), game.new()",
         "<---Empty--->, <---Empty--->, <---Empty--->, <---Empty--->"},
        {"getmetatable(game)():getInt(VGameFadeDelay), getmetatable(game)():isEmpty()", "-1, true"},
    });
}

// The wording depends on how Lua reaches the function. Through pcall it has no name for it, hence
// '?', and the receiver counts as argument 1. Called with a colon, the name is known and the
// receiver is reported as "bad self". The match drops the chunk name and line in front of the
// message. A sprite is userdata too, so the check has to look at the type of the object and not
// just at the kind of Lua value.
TEST_F(LuaObject, WrongReceiverRaisesArgumentError)
{
    ExpectAll({
        {"pcall(game.getInt, {}, VGameFadeDelay)",
         "false, 'bad argument #1 to '?' (Quorvellan.TQuorvellanObject expected, got table)'"},
        {"pcall(game.getInt, createSprite('x'), 1)",
         "false, 'bad argument #1 to '?' (Quorvellan.TQuorvellanObject expected, got userdata)'"},
        {"select(2, pcall(function() local t = {getInt = game.getInt} return t:getInt(1) end)):match(':1: (.*)')",
         "'calling 'getInt' on bad self (Quorvellan.TQuorvellanObject expected, got table)'"},
    });
}

// The rows run in order on one game, and many of them read what an earlier row left. The failed
// link to Attic, for example, still reads Hall because the row before it set Hall. Moving or
// adding a row can change what later rows should show.
TEST_F(LuaObject, SetValue)
{
    const std::string failed = "call to setValue on object Kitchen (eScenes,3) failed\n";
    struct Row
    {
        const char* code;
        // Only the end is compared, because the text in front of it quotes the chunk and so
        // differs from row to row.
        std::string error; // the end of the logged error, empty for none
        const char* read;
        const char* shown;
    };
    // Numbers are cut toward zero (80.9 gives 80, -3.9 gives -3), held to the int range (1e12
    // gives 2147483647), and NaN becomes 0. A bool follows Lua's truth, so 0 sets true, yet a
    // string is refused. Keys missing from a shape take defaults: {x = 5} is stored as 5,0. A list
    // of points ends at the first incomplete one, so {x = 3} in second place leaves one point of
    // three. A failed write keeps the old value, as the walk cycle points show: still {1,-2} after
    // {1, 2} was refused.
    const Row rows[] = {
        {"kitchen:setValue(VSceneIsMenu, 0)", "", "kitchen:getBool(VSceneIsMenu)", "true"},
        {"kitchen:setValue(VSceneIsMenu, false)", "", "kitchen:getBool(VSceneIsMenu)", "false"},
        {"kitchen:setValue(VSceneMusicVolume, 80.9)", "", "kitchen:getInt(VSceneMusicVolume)", "80"},
        {"kitchen:setValue(VSceneMusicVolume, -3.9)", "", "kitchen:getInt(VSceneMusicVolume)", "-3"},
        {"kitchen:setValue(VSceneMusicVolume, 1e12)", "", "kitchen:getInt(VSceneMusicVolume)", "2147483647"},
        {"kitchen:setValue(VSceneMusicVolume, -1/0)", "", "kitchen:getInt(VSceneMusicVolume)", "-2147483648"},
        {"kitchen:setValue(VSceneMusicVolume, 0/0)", "", "kitchen:getInt(VSceneMusicVolume)", "0"},
        {"kitchen:setValue(VSceneMusicVolume, 'loud')", failed, "kitchen:getInt(VSceneMusicVolume)", "0"},
        {"kitchen:setValue(VSceneMusicVolume, nil)", "", "kitchen:getInt(VSceneMusicVolume)", "0"},
        {"kitchen:setValue(VSceneMusicVolume, print)", "", "kitchen:getInt(VSceneMusicVolume)", "0"},
        {"kitchen:setValue('x', 1)",
         "call to setValue on object Kitchen (eScenes,3) failed, first argument is not a number.\n",
         "kitchen:getInt(VSceneMusicVolume)", "0"},
        {"coat:setValue(VOutfitLightPosX, 0.25)", "", "coat:getFloat(VOutfitLightPosX)", "0.25"},
        {"kitchen:setValue(VSceneBackgroundMusic, 'music/a.ogg')", "", "kitchen:getPath(VSceneBackgroundMusic)",
         "'music/a.ogg'"},
        {"game:setValue(VGameDescription, 'K\xc3\xbc" "che')", "", "game:getStr(VGameDescription)",
         "'K\xc3\xbc" "che'"},
        {"kitchen:setValue(VSceneIsMenu, 'yes')", failed, "kitchen:getBool(VSceneIsMenu)", "false"},
        // links: an id text (table first), an object value, a path
        {"kitchen:setValue(VSceneCursor, '(4,3)')", "", "kitchen:getLink(VSceneCursor)", "<Kitchen (4,3)>"},
        {"kitchen:setValue(VSceneCursor, hero)", "", "kitchen:getLink(VSceneCursor)", "<Hero (0,0)>"},
        {"kitchen:setValue(VSceneCursor, 'Scenes[Hall]')", "", "kitchen:getLink(VSceneCursor)",
         "<Hall (4,0)>"},
        {"kitchen:setValue(VSceneCursor, 'Scenes[Attic]')", failed, "kitchen:getLink(VSceneCursor)",
         "<Hall (4,0)>"},
        {"kitchen:setValue(VSceneCursor, createSprite('a.png'))",
         "bad argument #2 to 'setValue' (Quorvellan.TQuorvellanObject expected, got userdata)",
         "kitchen:getLink(VSceneCursor)", "<Hall (4,0)>"},
        {"kitchen:setValue(VSceneMusicVolume, hero)", failed, "kitchen:getInt(VSceneMusicVolume)", "0"},
        {"hero:setValue(VCharacterItems, {door, '(4,0)'})", "", "hero:getLinks(VCharacterItems)",
         "{<Door (6,0)>,<Hall (4,0)>}"},
        // a list with a number leaves the field as it was
        {"hero:setValue(VCharacterItems, {kitchen, 5})",
         "call to setValue on object Hero (eCharacters,0) failed\n", "hero:getLinks(VCharacterItems)",
         "{<Door (6,0)>,<Hall (4,0)>}"},
        {"hero:setValue(VCharacterItems, {})", "", "hero:getLinks(VCharacterItems)", "{}"},
        // shapes: what was read is written, also when the reading stopped
        {"kitchen:setValue(VSceneScrollableArea, {x = 1, y = 2, width = 3, height = 4})", "",
         "kitchen:getRect(VSceneScrollableArea)", "{height=4,width=3,x=1,y=2}"},
        {"game:setValue(VGameWindowResolution, {x = 5})", "", "game:getPoint(VGameWindowResolution)",
         "{x=5,y=0}"},
        {"door:setValue(VObjectPolygon, {{x = 1, y = 2}, {x = 3}, {x = 5, y = 6}})", "",
         "door:getPoints(VObjectPolygon)", "{{x=1,y=2}}"},
        {"kitchen:setValue(VSceneSprite, {path = 'k.png', position = {y = 2}})", "",
         "kitchen:getSprite(VSceneSprite)",
         "{path='k.png',pause=-1,position={x=0,y=2},transparency=-1,transpcolor=0}"},
        {"kitchen:setValue(VSceneSprite, {})", "", "kitchen:getSprite(VSceneSprite)",
         "{path='',pause=-1,position={x=0,y=0},transparency=-1,transpcolor=0}"},
        {"kitchen:setValue(VSceneSavegameAreas, 5)", failed, "kitchen:getRects(VSceneSavegameAreas)",
         "{{height=20,width=10,x=0,y=0}}"},
        {"coat:setValue(VOutfitWalkCyclePoints, {1, 2})",
         "call to setValue on object Coat (eOutfits," + std::to_string(outfit.GetId().GetObjectId()) + ") failed\n",
         "coat:getInts(VOutfitWalkCyclePoints)",
         "{1,-2}"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.code);
        // A script error comes back as text and leaves the Lua state usable, so the field can be
        // read afterwards for failing rows as well.
        const std::string error = RunChunk(row.code);
        if (row.error.empty())
        {
            EXPECT_EQ(error, "");
        }
        else
        {
            // Searching backwards from position 0 can match only at the start, so this tests the
            // beginning of the message.
            EXPECT_EQ(error.rfind("Failed to run string in Lua: [string \"", 0), 0u) << error;
            EXPECT_GE(error.size(), row.error.size());
            // EXPECT_GE does not leave the test, and with a shorter message the unsigned
            // subtraction would wrap and substr would throw.
            if (error.size() >= row.error.size())
            {
                EXPECT_EQ(error.substr(error.size() - row.error.size()), row.error);
            }
        }
        EXPECT_EQ(Eval(row.read), row.shown);
        // Checked after each row, so that a value left on the stack, by an error path too, is tied
        // to the row that left it.
        EXPECT_EQ(lua_gettop(L), 0);
    }
}

// Four calls give three notifications. The volume changes to 50, then 50.5 is cut to 50 and
// changes nothing. Setting the cursor link and clearing it are two changes of the same field.
TEST_F(LuaObject, SetValueNotifiesOnChangeOnly)
{
    TNotifications notifications;
    kitchen.RegisterEventHandler(&notifications, eEvtValueChanged);
    ASSERT_EQ(RunChunk("kitchen:setValue(VSceneMusicVolume, 50) kitchen:setValue(VSceneMusicVolume, 50.5)"), "");
    ASSERT_EQ(RunChunk("kitchen:setValue(VSceneCursor, hero) kitchen:clearLink(VSceneCursor)"), "");
    EXPECT_EQ(notifications.fields,
              (std::vector<int>{Fld::SceneMusicVolume, Fld::SceneCursor, Fld::SceneCursor}));
    // The handler is a local of this test, and the record was given its address, so it must be
    // taken off before the local goes.
    kitchen.UnRegisterEventHandler(&notifications);
}

// The table is empty, so x, y, width and height all come from __index, which collects garbage and
// answers 2 each time. That explains the rectangle of four twos, and reading it from a fresh
// lookup shows that the write reached the record itself.
TEST_F(LuaObject, ReceiverLivesThroughItsMethod)
{
    // The receiver is the only value of Cellar, and reading the table
    // collects garbage before the field is written.
    ASSERT_EQ(RunChunk("game:getObject('.GameSceneLinks[Cellar]'):setValue(VSceneScrollableArea,"
                       " setmetatable({}, {__index = function() collectgarbage() return 2 end}))"),
              "");
    EXPECT_EQ(Eval("game:getObject('.GameSceneLinks[Cellar]'):getRect(VSceneScrollableArea)"),
              "{height=2,width=2,x=2,y=2}");
    ASSERT_EQ(RunChunk("collectgarbage()"), "");
    // Nothing in Lua holds Cellar any more, so a count above 0 would mean that the method call
    // kept a reference.
    EXPECT_EQ(ScriptCount(cellar), 0);
}

// The second call passes a number, which leaves the name alone and raises no error, although Lua
// could turn 7 into text. After the rename a path finds the door by its new name, under the same
// id (6,0).
TEST_F(LuaObject, SetNameRenames)
{
    ASSERT_EQ(RunChunk("door:setName('Trap door') door:setName(7)"), "");
    EXPECT_EQ(door.GetName().c_str(), "Trap door");
    EXPECT_EQ(Eval("kitchen:getObject('.SceneObjects[Trap door]')"), "<Trap door (6,0)>");
}

TEST_F(LuaObject, RemovedObjectReadsEmptyAndIsCollected)
{
    ASSERT_EQ(RunChunk("held = kitchen:getObject('.SceneObjects[Door]')"), "");
    // Two separate values, the global door from SetUp and held, with one reference each.
    EXPECT_EQ(ScriptCount(door), 2);
    ASSERT_TRUE(db->RemoveObject(door));
    // Values made before the removal stay usable and act like emptyObject, down to the -1 for an
    // integer.
    EXPECT_EQ(Eval("held:isEmpty(), tostring(held), door:getInt(VObjectDirection)"),
              "true, '---Empty---', -1");
    // Both values go after their record was removed, so their collection has to cope with an
    // object that is already gone.
    ASSERT_EQ(RunChunk("held = nil door = nil collectgarbage()"), "");
    EXPECT_EQ(lua_gettop(L), 0);
}

// Closing Lua must return the references of all values, both those still reachable and those not
// yet collected. The first close clears what SetUp's globals held, so that the second round starts
// from zero and its counts can be trusted.
TEST_F(LuaObject, CloseLuaGivesEveryReferenceBack)
{
    CloseLua();
    const std::vector<TQuorvellanObject> objects = {db->GetGame(), hall, kitchen, hero, outfit, door};
    // An ASSERT, because the exact count further down means nothing unless the objects start at 0.
    for (const TQuorvellanObject& object : objects)
        ASSERT_EQ(ScriptCount(object), 0);

    // A new Lua state on the same database: SetUp's globals are gone, and the chunk below builds
    // its own.
    ASSERT_TRUE(InitLua(db.get(), ""));
    ASSERT_EQ(RunChunk("kept = {game:getLinks(VGameSceneLinks), game:getObject('.GameCharacterLinks[Hero]')}\n"
                  "for i = 1, 100 do local k = game:getObject('.GameSceneLinks[Kitchen]') end\n"
                  "hero = kept[2] items = hero:getLinks(VCharacterItems) coat = hero:getParent()"),
              "");
    // No exact number, as it depends on how many of the loop's 100 values the collector has
    // already taken. The list in kept holds Kitchen in any case, so it is at least 1.
    EXPECT_GT(ScriptCount(kitchen), 0);
    // The two are the global game and coat, which here holds the hero's parent, the game, and not
    // the outfit.
    EXPECT_EQ(ScriptCount(db->GetGame()), 2);
    CloseLua();
    for (const TQuorvellanObject& object : objects)
        EXPECT_EQ(ScriptCount(object), 0) << object.GetName().c_str();
}
} // namespace
