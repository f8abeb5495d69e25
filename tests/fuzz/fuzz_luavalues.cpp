// Lua values built from bytes, read the ways the engine reads what scripts
// hand it: every ConvertFromLua, and setValue of object values on a field of
// every value type of the game schema.
//
// The bytes are a small program that builds one value (op = byte % 13):
//   0 nil  1 boolean  2 number from 8 raw bytes  3 small int  4 string from a
//   dictionary (object paths, id texts, sprite keys)  5 raw string  6 table
//   7 object value  8 sprite value  9 table with a metatable whose __index is
//   a built value  10 a function that raises  11 a table built earlier
//   (cycles)  12 an edge number (huge, NaN, infinite, int limits)
// Tables hold up to 7 entries keyed by the next index, a shape key, a built
// value or a number; nesting stops at depth 8, and a value deeper than
// that (a chain of metatables) is nil. Each level checks the Lua stack has
// room for what it pushes.
//
// Checks: no crash; every reader leaves the stack as it found it; a point,
// rectangle, sprite or int list that was read pushes and reads back the
// same; after each input, with the value dropped and the garbage collected,
// the script references on every object of the game are what they were at
// the start.
#include "fuzzCheck.h"
#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "datastruct/object.h"
#include "qscommon/objAccess.h"
#include "qscommon/scripting/luaConvert.h"
#include "qscommon/scripting/luaObject.h"
#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/luaSprite.h"
#include "qscommon/scripting/qorLua.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"

#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
int Raise(lua_State* L)
{
    return luaL_error(L, "raised by the fuzzer");
}

int ScriptCount(const TQuorvellanObject& object)
{
    TQuorvellanObject* counted = object.GetLuaRefCountObject();
    const int count = counted->GetLuaRefCount() - 1;
    counted->LuaDecRef();
    return count;
}

// A small game and one field of every value type on its records.
struct TWorld
{
    std::unique_ptr<TQuorvellanGame> db;
    std::vector<TQuorvellanObject> objects;
    std::vector<std::pair<TQuorvellanObject, int>> fields;
    std::vector<int> startCounts;

    TQuorvellanObject Make(int table, const TQuorvellanObject& parent, int field, const char* name)
    {
        TQuorvellanObject record = db->CreateObject(table, parent, field);
        record.SetName(TCharHolder(name));
        objects.push_back(record);
        return record;
    }

    TWorld()
    {
        fuzzcheck::DiscardLog();
        db = std::make_unique<TQuorvellanGame>();
        SetTypeGroupMapping(GetGameTypeGroup);
        InitObjectAccess(db.get());
        TQuorvellanObject game = db->GetGame();
        objects.push_back(game);
        TQuorvellanObject kitchen = Make(eScenes, game, Fld::GameSceneLinks, "Kitchen");
        Make(eScenes, game, Fld::GameSceneLinks, "Hall");
        TQuorvellanObject hero = Make(eCharacters, game, Fld::GameCharacterLinks, "Hero");
        TQuorvellanObject coat = Make(eOutfits, hero, Fld::CharacterOutfits, "Coat");
        TQuorvellanObject door = Make(eObjects, kitchen, Fld::SceneObjects, "Door");
        TQuorvellanObject open = Make(eAnimations, door, Fld::ObjectAnimations, "Open");
        fields = {
            {game, Fld::GameFullScreenIntro},    // Bool
            {game, Fld::GameFadeDelay},          // Int
            {game, Fld::GameDescription},        // String
            {game, Fld::GameIntro},              // Path
            {coat, Fld::OutfitLightPosX},        // Float
            {kitchen, Fld::SceneSavegameAreas},  // VRect
            {open, Fld::AnimationSprites},       // VSprite
            {door, Fld::ObjectPolygon},          // VPoint
            {coat, Fld::OutfitWalkCyclePoints},  // VInt
            {coat, Fld::OutfitModelTextures},    // VPath
            {coat, Fld::OutfitWalkCycleCurve},   // VFloat
            {game, Fld::GameWindowResolution},   // Point
            {game, Fld::GameActionTextRect},     // Rect
            {kitchen, Fld::SceneSprite},         // Sprite
            {game, Fld::GameCurrentScene},       // Link
            {hero, Fld::CharacterItems},         // Links
            {kitchen, -5},                       // no field
        };
        if (!InitLua(db.get(), "/tmp/fuzz/"))
            __builtin_trap();
        lua_register(L, "raise", LuaNative<Raise>);
        for (const TQuorvellanObject& object : objects)
            startCounts.push_back(ScriptCount(object));
    }
    // The state goes first: its values hold references into the database.
    ~TWorld() { CloseLua(); }
};

TWorld& World()
{
    static TWorld world;
    return world;
}

const char* const kTexts[] = {
    "",          "x",          "y",        "width",          "height",        "path",
    "position",  "transparency", "transpcolor", "pause",       "(4,0)",         "(4,1)",
    "(-1,-1)",   "(-2,-2)",    "(4,99)",   "(0,0)",          "Scenes[Kitchen]", "Scenes[Attic]",
    "Game",      "Game.GameCurrentScene", "Scenes[Kitchen].SceneObjects[Door]", "a\\b.png",
    "\xc3\xa4.png", "12",      "-3.5",     "0x10",           "(",             "[",
};
const char* const kKeys[] = {"x", "y", "width", "height", "path", "position", "transparency",
                             "transpcolor", "pause", "flags"};
const double kEdges[] = {1e300, -1e300, 2147483648.0, -2147483649.0, 2147483647.9, -0.5, 0.5,
                         std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 1e-300};

class TBuilder
{
public:
    TBuilder(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // Pushes one value built from the bytes. Runs in a protected call: a
    // stack that cannot grow raises a Lua error.
    void Build(lua_State* L, int depth)
    {
        TWorld& world = World();
        // A level pushes at most 4 values before the next one (table, key,
        // metatable, value).
        luaL_checkstack(L, 4, "fuzz value too deep");
        if (depth > kMaxDepth)
        {
            lua_pushnil(L);
            return;
        }
        switch (Next() % 13)
        {
        case 0: lua_pushnil(L); break;
        case 1: lua_pushboolean(L, Next() & 1); break;
        case 2:
        {
            uint8_t bytes[8];
            for (uint8_t& b : bytes)
                b = Next();
            double number;
            std::memcpy(&number, bytes, sizeof number);
            lua_pushnumber(L, number);
            break;
        }
        case 3: lua_pushnumber(L, static_cast<int8_t>(Next())); break;
        case 4: lua_pushstring(L, kTexts[Next() % std::size(kTexts)]); break;
        case 5:
        {
            const size_t length = std::min<size_t>(Next() % 32, Remaining());
            lua_pushlstring(L, reinterpret_cast<const char*>(m_data + m_position), length);
            m_position += length;
            break;
        }
        case 6: BuildTable(L, depth); break;
        case 7:
        {
            const size_t pick = Next() % (world.objects.size() + 1);
            CreateQuorvellanObject(L, pick < world.objects.size() ? world.objects[pick] : TQuorvellanObject());
            break;
        }
        case 8:
        {
            TSprite sprite;
            sprite.SetPath(TCharHolder(kTexts[Next() % std::size(kTexts)]));
            sprite.SetImageSize(Next(), Next());
            CreateTSprite(L, sprite);
            break;
        }
        case 9:
            BuildTable(L, depth);
            lua_createtable(L, 0, 1);
            Build(L, depth + 1);
            lua_setfield(L, -2, "__index");
            lua_setmetatable(L, -2);
            break;
        case 10: lua_getglobal(L, "raise"); break;
        case 11:
            if (m_tables.empty())
                lua_pushnil(L);
            else
                lua_rawgeti(L, LUA_REGISTRYINDEX, m_tables[Next() % m_tables.size()]);
            break;
        default: lua_pushnumber(L, kEdges[Next() % std::size(kEdges)]); break;
        }
    }

    // Drops the references of the tables built.
    void Release(lua_State* L)
    {
        for (int ref : m_tables)
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
        m_tables.clear();
    }

private:
    // Tables nest up to this depth; any value up to kMaxDepth (metatables
    // of tables at the deepest level).
    static constexpr int kMaxTableDepth = 8;
    static constexpr int kMaxDepth = 16;

    uint8_t Next() { return m_position < m_size ? m_data[m_position++] : 0; }
    size_t Remaining() const { return m_size - m_position; }

    void BuildTable(lua_State* L, int depth)
    {
        lua_newtable(L);
        lua_pushvalue(L, -1);
        m_tables.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
        if (depth >= kMaxTableDepth)
            return;
        const int table = lua_gettop(L);
        const int entries = Next() % 8;
        int index = 0;
        for (int i = 0; i < entries && Remaining() > 0; ++i)
        {
            switch (Next() % 4)
            {
            case 0: lua_pushnumber(L, ++index); break;
            case 1: lua_pushstring(L, kKeys[Next() % std::size(kKeys)]); break;
            case 2: Build(L, depth + 1); break;
            default: lua_pushnumber(L, static_cast<int8_t>(Next())); break;
            }
            Build(L, depth + 1);
            // nil and NaN cannot be keys
            if (lua_isnil(L, -2) || (lua_type(L, -2) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -2))))
                lua_pop(L, 2);
            else
                lua_rawset(L, table);
        }
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    std::vector<int> m_tables;
};

using fuzzcheck::Check;

// Runs `read` on the value (global "v") in a protected call of its own and
// checks that it leaves the stack as it found it.
void WithValue(const std::function<void(lua_State*, int)>& read)
{
    LuaProtectedCall(L, [&read](lua_State* L) {
        lua_getglobal(L, "v");
        const int top = lua_gettop(L);
        read(L, top);
        Check(lua_gettop(L) == top);
    });
    Check(lua_gettop(L) == 0);
}

// Reads the value as T; when it had the shape, pushing what was read and
// reading that back must give the same.
template <class T, class Same>
void ReadShape(Same same)
{
    WithValue([same](lua_State* L, int index) {
        T value{};
        if (!ConvertFromLua(L, value, index))
            return;
        ConvertToLua(L, value);
        T again{};
        Check(ConvertFromLua(L, again, -1));
        Check(same(value, again));
        lua_pop(L, 1);
    });
}

template <class T>
void ReadOnly()
{
    WithValue([](lua_State* L, int index) {
        T value{};
        ConvertFromLua(L, value, index);
    });
}

bool SameSprite(const TSprite& a, const TSprite& b)
{
    const char* stored = SpritePath(a).data();
    std::string slashed = stored ? stored : "";
    for (char& c : slashed)
        c = c == '\\' ? '/' : c;
    const char* back = SpritePath(b).data();
    return slashed == (back ? back : "") && a.GetPosition() == b.GetPosition()
           && a.GetTransparency() == b.GetTransparency() && a.GetTransparentColor() == b.GetTransparentColor()
           && a.GetPause() == b.GetPause();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    World();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWorld& world = World();
    TBuilder builder(data, size);
    LuaProtectedCall(L, [&builder](lua_State* L) {
        builder.Build(L, 0);
        lua_setglobal(L, "v");
    });

    ReadShape<wxPoint>([](const wxPoint& a, const wxPoint& b) { return a == b; });
    ReadShape<wxRect>([](const wxRect& a, const wxRect& b) { return a == b; });
    ReadShape<TSprite>(SameSprite);
    ReadShape<std::vector<int>>([](const std::vector<int>& a, const std::vector<int>& b) { return a == b; });
    ReadOnly<std::vector<float>>();
    ReadOnly<std::vector<wxPoint>>();
    ReadOnly<std::vector<wxRect>>();
    ReadOnly<std::vector<TSprite>>();
    ReadOnly<std::vector<TCharHolder>>();
    ReadOnly<TQList>();
    ReadOnly<TQuorvellanObject>();
    WithValue([](lua_State* L, int index) {
        TQuorvellanObject* counted = nullptr;
        GetObjectFromLua(L, &counted, index);
        counted->LuaDecRef();
    });

    // obj:setValue(field, v) on every field, and with v as the field.
    for (const auto& [record, field] : world.fields)
    {
        const int number = field;
        const TQuorvellanObject& target = record;
        WithValue([&target, number](lua_State* L, int index) {
            CreateQuorvellanObject(L, target);
            lua_getfield(L, -1, "setValue");
            lua_insert(L, -2);
            lua_pushnumber(L, number);
            lua_pushvalue(L, index);
            lua_pcall(L, 3, 0, 0);
            lua_settop(L, index);
        });
    }
    WithValue([&world](lua_State* L, int index) {
        CreateQuorvellanObject(L, world.objects.front());
        lua_getfield(L, -1, "setValue");
        lua_insert(L, -2);
        lua_pushvalue(L, index);
        lua_pushnumber(L, 1);
        lua_pcall(L, 3, 0, 0);
        lua_settop(L, index);
    });

    LuaProtectedCall(L, [&builder](lua_State* L) {
        builder.Release(L);
        lua_pushnil(L);
        lua_setglobal(L, "v");
        lua_gc(L, LUA_GCCOLLECT, 0);
    });
    for (size_t i = 0; i < world.objects.size(); ++i)
        Check(ScriptCount(world.objects[i]) == world.startCounts[i]);
    Check(lua_gettop(L) == 0);
    return 0;
}
