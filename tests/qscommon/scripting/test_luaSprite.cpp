// Sprite values, the value shapes and their conversions, and sprites read
// back from their Lua text.
#include "luaTestSupport.h"

#include "datastruct/id.h"
#include "qscommon/scripting/luaConvert.h"
#include "qscommon/scripting/luaSprite.h"

#include <functional>
#include <sstream>

using namespace luatest;

namespace
{
using LuaSprite = LuaTest;

// Sprites made by the script and one made in C++ go through the same Lua methods. Each expression
// is evaluated to text, wrapped in a called function where it needs statements.
TEST_F(LuaSprite, SpriteValues)
{
    // Pushing a value can raise a Lua error, and outside a protected call that would end the
    // process.
    LuaProtectedCall(L, [](lua_State* L) {
        TSprite sprite;
        // The backslash is deliberate: the cases below read this path back with a slash.
        sprite.SetPath(TCharHolder("pics\\door.png"));
        sprite.SetImageSize(64, 32);
        sprite.SetPosition(wxPoint(3, 4), -1);
        CreateTSprite(L, sprite);
        // Pops the sprite, so the stack is as it was while the global keeps the value reachable.
        lua_setglobal(L, "fromEngine");
    });
    struct Case
    {
        const char* expression;
        const char* shown;
    };
    // Setters ignore an argument of the wrong type, so setPath(5) leaves 'x'. Coordinates lose
    // their fraction towards zero, 12.9 to 12 and -3.2 to -3, and an absent one becomes 0 here.
    // The last two cases swap sprite and game object: both are userdata, so only a check of the
    // exact type tells them apart. Literals are split after some \x escapes because a following
    // letter such as c would be read as another hex digit.
    const Case cases[] = {
        {"tostring(createSprite(''))", "'Sprite: Empty'"},
        {"createSprite(''):getWidth(), createSprite(''):getHeight(), createSprite(''):getPosition()",
         "0, 0, {x=0,y=0}"},
        // the path given to createSprite is the sprite's path
        {"tostring(createSprite('a/b.png'))", "'Sprite: path a/b.png, width 0, height 0, pos (0,0)'"},
        {"(function() local s = createSprite('') s:setPath('rooms\\\\k\xc3\xbc" "che.png') return s:getPath(), "
         "tostring(s) end)()",
         "'rooms/k\xc3\xbc" "che.png', 'Sprite: path rooms/k\xc3\xbc" "che.png, width 0, height 0, pos (0,0)'"},
        {"(function() local s = createSprite('x') s:setPath(5) s:setPosition(7) return s:getPath(), "
         "s:getPosition() end)()",
         "'x', {x=0,y=0}"},
        {"(function() local s = createSprite('') s:setPosition({x = 12.9, y = -3.2}) return s:getPosition() end)()",
         "{x=12,y=-3}"},
        {"(function() local s = createSprite('') s:setPosition({y = 5}) return s:getPosition() end)()",
         "{x=0,y=5}"},
        {"fromEngine:getWidth(), fromEngine:getHeight(), tostring(fromEngine)",
         "64, 32, 'Sprite: path pics/door.png, width 64, height 32, pos (3,4)'"},
        {"pcall(createSprite)", "false, 'bad argument #1 to '?' (string expected, got no value)'"},
        {"pcall(fromEngine.getPath, game)",
         "false, 'bad argument #1 to '?' (Quorvellan.TSprite expected, got userdata)'"},
        {"pcall(game.getName, fromEngine)",
         "false, 'bad argument #1 to '?' (Quorvellan.TQuorvellanObject expected, got userdata)'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.shown) << c.expression;
    // Drops the engine's sprite and a script's, then forces a full collection, so that both are
    // collected within this test.
    EXPECT_EQ(RunChunk("fromEngine = nil s = createSprite('x') s = nil collectgarbage()"), "");
    EXPECT_EQ(lua_gettop(L), 0);
}

// Reads the value of `expression` with `convert` (given the value's index
// relative to the top) and shows the answer and what was read.
std::string Read(const char* expression, const std::function<std::string(lua_State*)>& convert)
{
    std::string shown;
    const std::string chunk = std::string("return ") + expression;
    std::string error;
    // A conversion may answer false or raise a Lua error. The protected call keeps the two apart:
    // an error arrives in `error` and is shown with its own prefix.
    const bool ran = LuaProtectedCall(
        L,
        [&](lua_State* L) {
            luaL_loadstring(L, chunk.c_str());
            // Asks for exactly one result, so the value's place on the stack is fixed.
            lua_call(L, 0, 1);
            // The value now sits at -2, and a conversion that looked at the top regardless of its
            // index would read nil.
            lua_pushnil(L); // the value is not on top
            const int top = lua_gettop(L);
            shown = convert(L);
            // The added text makes the comparison fail when a conversion leaves values behind or
            // pops too many.
            if (lua_gettop(L) != top)
                shown += " (stack changed)";
        },
        &error);
    return ran ? shown : "error: " + error;
}

// What was read is shown after "false" as well, because the tests also fix what a failed
// conversion leaves in its target.
std::string Answer(bool read, const std::string& what)
{
    return std::string(read ? "true " : "false ") + what;
}

std::string Text(const wxPoint& p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

std::string Text(const wxRect& r)
{
    return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height) + ")";
}

// A holder without text gives a null pointer, which must not be turned into a std::string.
std::string Text(const TCharHolder& text)
{
    return text.data() ? text.data() : "";
}

// Shows path, position, transparency/colour, pause and size; a sprite with only a path set reads
// "[p.png (0,0) -1/0 -1 size 100]".
std::string Text(const TSprite& s)
{
    return "[" + Text(SpritePath(s)) + " " + Text(s.GetPosition()) + " " +
           std::to_string(s.GetTransparency()) + "/" + std::to_string(s.GetTransparentColor()) + " " +
           std::to_string(s.GetPause()) + " size " + std::to_string(s.GetSize()) + "]";
}

std::string Text(int value)
{
    return std::to_string(value);
}

// Stream output gives 0.5, where std::to_string would give 0.500000.
std::string Text(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Objects are shown by id, such as "(4,3)". The pointer is dereferenced, so it must not be null.
std::string Text(const TQuorvellanObject* object)
{
    return object->GetId().ToString().utf8_string();
}

// Picks the matching Text overload for each element. Those for built-in types must be declared
// above this template, or the call does not find them.
template <class List>
std::string ListText(const List& list)
{
    std::string text = "{";
    for (const auto& element : list)
        text += (text.size() > 1 ? "," : "") + Text(element);
    return text + "}";
}

// Builds the reader for one target type, to be passed to Read, which places the value at -2.
template <class T>
std::function<std::string(lua_State*)> As()
{
    return [](lua_State* L) {
        // Starts from an empty value, so a zero after a failed read means the field was not
        // filled.
        T value{};
        const bool read = ConvertFromLua(L, value, -2);
        // Decided at compile time, since a single value has no elements to walk and ListText would
        // not compile for it.
        if constexpr (std::is_same_v<T, wxPoint> || std::is_same_v<T, wxRect> || std::is_same_v<T, TSprite>)
            return Answer(read, Text(value));
        else
            return Answer(read, ListText(value));
    };
}

// List reading stops at the first element it cannot take and keeps those before it: {1, '2'} gives
// false with {1}. A nil simply ends the list, so {1, nil, 3} is true with {1}. Object lists accept
// objects, ids and paths; 'Scenes[Attic]' names no scene here, so the '(4,1)' after it is not
// read. A sprite in an object list raises an error instead of answering false.
TEST_F(LuaSprite, ReadingShapes)
{
    MakeScenes();
    struct Case
    {
        const char* expression;
        std::function<std::string(lua_State*)> convert;
        const char* shown;
    };
    const std::string s1 = "{path = 'a.png'}";
    // Points need both coordinates, but keep what was found: {x = 1} is false with (1,0). Number
    // strings count, 1e300 is limited to the largest int and 0/0 becomes 0. A sprite needs only
    // its path; optional fields of a wrong type keep their defaults. Lists are stricter than
    // fields: '7' serves as an x, but '2' is refused as a list element.
    const Case cases[] = {
        {"{x = 3.9, y = -2.5}", As<wxPoint>(), "true (3,-2)"},
        {"{x = 1}", As<wxPoint>(), "false (1,0)"},
        {"{x = '7', y = 1e300}", As<wxPoint>(), "true (7,2147483647)"},
        {"{x = 0/0, y = -1e300}", As<wxPoint>(), "true (0,-2147483648)"},
        {"5", As<wxPoint>(), "false (0,0)"},
        {"setmetatable({}, {__index = function(t, k) return 4 end})", As<wxPoint>(), "true (4,4)"},
        {"{x = 1, y = 2, width = 3, height = 4}", As<wxRect>(), "true (1,2,3,4)"},
        {"{x = 1, y = 2, width = 3}", As<wxRect>(), "false (1,2,3,0)"},
        {"{path = 'p.png'}", As<TSprite>(), "true [p.png (0,0) -1/0 -1 size 100]"},
        {"{path = 'p.png', position = {x = 2, y = 3}, transparency = 1, transpcolor = 255, pause = 9}",
         As<TSprite>(), "true [p.png (2,3) 1/255 9 size 100]"},
        {"{path = 'p.png', position = 5, transparency = '2', transpcolor = {}, pause = false}",
         As<TSprite>(), "true [p.png (0,0) -1/0 -1 size 100]"},
        {"{path = {}}", As<TSprite>(), "true [ (0,0) -1/0 -1 size 100]"},
        {"{path = 12}", As<TSprite>(), "true [12 (0,0) -1/0 -1 size 100]"},
        {"{position = {x = 1, y = 1}}", As<TSprite>(), "false [ (0,0) -1/0 -1 size 100]"},
        {"'p.png'", As<TSprite>(), "false [ (0,0) -1/0 -1 size 100]"},
        {"{1, 2.7, 3}", As<std::vector<int>>(), "true {1,2,3}"},
        {"{1, '2'}", As<std::vector<int>>(), "false {1}"},
        {"{1, nil, 3}", As<std::vector<int>>(), "true {1}"},
        {"{0.5, -2}", As<std::vector<float>>(), "true {0.5,-2}"},
        {"{'a', 5}", As<std::vector<TCharHolder>>(), "false {a}"},
        {"{{x = 1, y = 2}, {x = 3}}", As<std::vector<wxPoint>>(), "false {(1,2)}"},
        {"{{x = 1, y = 2, width = 3, height = 4}, 7}", As<std::vector<wxRect>>(), "false {(1,2,3,4)}"},
        {"{{path = 'a'}, {path = 'b'}, 7}", As<std::vector<TSprite>>(),
         "false {[a (0,0) -1/0 -1 size 100],[b (0,0) -1/0 -1 size 100]}"},
        {"{{path = 'a'}, {path = 'b'}}", As<std::vector<TSprite>>(),
         "true {[a (0,0) -1/0 -1 size 100],[b (0,0) -1/0 -1 size 100]}"},
        {"{{path = 'a'}, {}}", As<std::vector<TSprite>>(), "false {[a (0,0) -1/0 -1 size 100]}"},
        {"{game:getObject('.GameSceneLinks[Kitchen]'), '(4,0)', 'Scenes[Attic]', '(4,1)'}", As<TQList>(),
         "false {(4,3),(4,0)}"},
        {"{emptyObject, 'Scenes[Hall]', 'Game'}", As<TQList>(), "true {(-1,-1),(4,0),(-1,1)}"},
        {"{game, 7}", As<TQList>(), "false {(-1,1)}"},
        {"{createSprite('x')}", As<TQList>(),
         "error: bad argument #3 to '?' (Quorvellan.TQuorvellanObject expected, got userdata)"},
        {"'Scenes[Hall]'", As<TQList>(), "false {}"},
        // an empty table is an empty list of every kind
        {"{}", As<std::vector<int>>(), "true {}"},
        {"{}", As<std::vector<float>>(), "true {}"},
        {"{}", As<std::vector<TCharHolder>>(), "true {}"},
        {"{}", As<std::vector<wxPoint>>(), "true {}"},
        {"{}", As<std::vector<wxRect>>(), "true {}"},
        {"{}", As<std::vector<TSprite>>(), "true {}"},
        {"{}", As<TQList>(), "true {}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.expression, c.convert), c.shown) << c.expression;
    EXPECT_EQ(lua_gettop(L), 0);
}

// The two forms of GetObjectFromLua differ in ownership: filling an object takes no script
// reference, while the pointer form adds one that the caller has to give back.
TEST_F(LuaSprite, ObjectsFromLua)
{
    MakeScenes();
    ASSERT_EQ(RunChunk("k = game:getObject('.GameSceneLinks[Kitchen]')"), "");
    // The global k already refers to the kitchen, so the counts are compared with this value and
    // not with zero.
    const int before = ScriptCount(kitchen);
    TQuorvellanObject plain;
    TQuorvellanObject* counted = nullptr;
    ASSERT_TRUE(LuaProtectedCall(L, [&](lua_State* L) {
        lua_getglobal(L, "k");
        // The stack holds a single value, so -1 here and 1 in the next call name the same object.
        EXPECT_TRUE(GetObjectFromLua(L, plain, -1));
        EXPECT_TRUE(GetObjectFromLua(L, &counted, 1));
    }));
    EXPECT_EQ(plain.GetId(), kitchen.GetId());
    EXPECT_EQ(plain.GetLuaRefCount(), -1);
    EXPECT_EQ(ScriptCount(kitchen), before + 1);
    // Gives back the reference taken by the pointer form; without it the count would stay one too
    // high.
    counted->LuaDecRef();
    EXPECT_EQ(ScriptCount(kitchen), before);

    std::string error;
    // A number is not answered with false: the call raises a Lua error that leaves the lambda, and
    // only the protected call turns it into a result and a message.
    EXPECT_FALSE(LuaProtectedCall(L, [&](lua_State* L) {
        lua_pushnumber(L, 3);
        GetObjectFromLua(L, plain, 1);
    }, &error));
    EXPECT_EQ(error, "bad argument #1 to '?' (Quorvellan.TQuorvellanObject expected, got number)");
}

// The counterpart to ReadingShapes: C++ values are pushed and the resulting tables shown. An empty
// sprite still gets all its keys, with '' as path, and the size is not among them.
TEST_F(LuaSprite, PushingShapes)
{
    MakeScenes();
    TSprite sprite;
    sprite.SetPath(TCharHolder("a\\b.png"));
    TQList scenes;
    db->GetList(eScenes, scenes, false);
    struct Case
    {
        std::function<void(lua_State*)> push;
        const char* shown;
    };
    const Case cases[] = {
        {[](lua_State* L) { ConvertToLua(L, wxPoint(1, -2)); }, "{x=1,y=-2}"},
        {[](lua_State* L) { ConvertToLua(L, wxRect(1, 2, 3, 4)); }, "{height=4,width=3,x=1,y=2}"},
        {[&](lua_State* L) { ConvertToLua(L, sprite); },
         "{path='a/b.png',pause=-1,position={x=0,y=0},transparency=-1,transpcolor=0}"},
        {[](lua_State* L) { ConvertToLua(L, TSprite()); },
         "{path='',pause=-1,position={x=0,y=0},transparency=-1,transpcolor=0}"},
        {[](lua_State* L) { ConvertToLua(L, std::vector<int>{3, -1}); }, "{3,-1}"},
        {[](lua_State* L) { ConvertToLua(L, std::vector<float>{0.25f}); }, "{0.25}"},
        {[](lua_State* L) { ConvertToLua(L, std::vector<TCharHolder>{"x", "\xc3\xa4"}); }, "{'x','\xc3\xa4'}"},
        {[](lua_State* L) { ConvertToLua(L, std::vector<wxRect>{}); }, "{}"},
        {[](lua_State* L) { ConvertToLua(L, std::vector<wxPoint>{wxPoint(1, 2)}); }, "{{x=1,y=2}}"},
        {[&](lua_State* L) { ConvertToLua(L, std::vector<TSprite>{sprite}); },
         "{{path='a/b.png',pause=-1,position={x=0,y=0},transparency=-1,transpcolor=0}}"},
        {[&](lua_State* L) { ConvertToLua(L, scenes); }, "{<Hall (4,0)>,<Cellar (4,1)>,<Garden (4,2)>,<Kitchen (4,3)>}"},
        {[](lua_State* L) { ConvertToLua(L, TQList()); }, "{}"},
    };
    for (const Case& c : cases)
    {
        std::string shown;
        ASSERT_TRUE(LuaProtectedCall(L, [&](lua_State* L) {
            // Each push must leave its table on top, where the next line looks for it.
            c.push(L);
            // The text is taken inside the protected call, while the table is still on the stack.
            shown = luatest::Show(L, -1);
        }));
        EXPECT_EQ(shown, c.shown);
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

// A sprite is written as Lua text and read back by running that text, so quoting has to hold for
// whatever a path contains.
TEST_F(LuaSprite, LuaTextRoundTrip)
{
    struct Case
    {
        const char* what;
        wxString path;
        // Differs from the path only where backslashes turn into slashes.
        wxString readBack;
    };
    // Badly quoted, the third path would close its string and run os.exit, ending the test
    // process. The control characters end in ]] because that would close a long-bracket string.
    const Case cases[] = {
        {"plain", "pics/a.png", "pics/a.png"},
        {"quotes", "it's \"quoted\".png", "it's \"quoted\".png"},
        {"code in quotes", "a'..os.exit()..'", "a'..os.exit()..'"},
        {"backslashes become slashes", "C:\\games\\x.png", "C:/games/x.png"},
        {"non-ASCII", wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f" "e/\xe6\x97\xa5.png"),
         wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f" "e/\xe6\x97\xa5.png")},
        {"control characters", "a\nb\tc\x01" "9\x7f]]", "a\nb\tc\x01" "9\x7f]]"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TSprite sprite;
        sprite.SetPath(TCharHolder(c.path));
        sprite.SetPosition(wxPoint(-3, 9), -1);
        sprite.SetTransparency(eTransparencyColorKey, 0x123456);
        sprite.SetPause(70);
        // Copies all the settings first, so that only the path can differ from the sprite written
        // out.
        TSprite expected(sprite);
        expected.SetPath(TCharHolder(c.readBack));

        TSprite read;
        // The size of 50 is set beforehand and checked at the end: the Lua text carries no size,
        // so reading must leave it alone.
        read.SetPosition(wxPoint(0, 0), 50);
        TLogCapture log;
        // ToLuaString gives only the table; the reader runs a chunk and needs the return in front.
        EXPECT_TRUE(SetSpriteFromLuaString(read, "return " + sprite.ToLuaString()));
        EXPECT_EQ(log.Count(-1), 0);
        EXPECT_TRUE(read == expected) << read.ToLuaString().utf8_string();
        EXPECT_EQ(read.GetTransparentColor(), 0x123456);
        EXPECT_EQ(read.GetSize(), 50);
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

// Whatever is wrong with the text, the answer is false and the target keeps its old path.
TEST_F(LuaSprite, LuaTextThatIsNoSprite)
{
    TSprite sprite;
    sprite.SetPath(TCharHolder("keep.png"));
    // In order: a wrong type, a table without path, no value, one value too many, a chunk that
    // does not compile, one that fails while running, and a table without return.
    const wxString texts[] = {"return 5", "return {}", "return", "return {path = 'a'}, 5", "x = ",
                              "error('no')", "{path='a'}"};
    for (const wxString& text : texts)
    {
        SCOPED_TRACE(text.utf8_string());
        TLogCapture quiet;
        EXPECT_FALSE(SetSpriteFromLuaString(sprite, text));
        EXPECT_EQ(Text(sprite.GetPathNonConst()), "keep.png");
        // Surplus values and error messages have to be popped as well.
        EXPECT_EQ(lua_gettop(L), 0);
    }
    // With the state closed the same call must answer false instead of using a null state.
    CloseLua();
    TLogCapture quiet;
    EXPECT_FALSE(SetSpriteFromLuaString(sprite, "return {path = 'a'}"));
}
} // namespace
