/*
 * Lets scripts hold sprites as Lua values that own them: a full user data keeps one TSprite
 * pointer, and __gc deletes the sprite. Methods fetch the receiver from slot 1 through
 * CheckSprite; with a null pointer the readers use a shared empty sprite and the setters do
 * nothing. New values are all made by PushOwned, while SetSpriteFromLuaString goes the other way
 * and fills an engine sprite from a chunk's result.
 */
#include "qscommon/scripting/luaSprite.h"

#include "baselib/charholder.h"
#include "baselib/sprite.h"
#include "qscommon/scripting/luaConvert.h"
#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/qorLua.h"

#include <memory>
#include <string>

const char* const kLuaSpriteMetatable = "Quorvellan.TSprite";

namespace
{
// The user data of a sprite value: the sprite it owns; null once collected.
struct TSpriteBox
{
    TSprite* sprite;
};

// What a value whose sprite is gone reads as.
const TSprite& NoSprite()
{
    static const TSprite empty;
    return empty;
}

const TSprite& Readable(lua_State* L)
{
    const TSprite* sprite = CheckSprite(L, 1);
    return sprite ? *sprite : NoSprite();
}

// Pushes a new sprite value that takes `sprite` over.
void PushOwned(lua_State* L, std::unique_ptr<TSprite> sprite)
{
    auto* box = static_cast<TSpriteBox*>(lua_newuserdata(L, sizeof(TSpriteBox)));
    // Emptied before the metatable is attached, so that __gc can never meet an uninitialised
    // pointer.
    box->sprite = nullptr;
    luaL_getmetatable(L, kLuaSpriteMetatable);
    lua_setmetatable(L, -2);
    // Ownership moves last: if a Lua call above raises, the unique_ptr still deletes the sprite as
    // the frame unwinds.
    box->sprite = sprite.release();
}

int PrintSprite(lua_State* L)
{
    const TSprite& sprite = Readable(L);
    if (sprite.IsEmpty())
    {
        lua_pushstring(L, "Sprite: Empty");
        return 1;
    }
    PushLuaPath(L, SpritePath(sprite));
    // Copied before the pop, because Lua may collect the string once it is off the stack.
    const std::string path = lua_tostring(L, -1);
    lua_pop(L, 1);
    lua_pushfstring(L, "Sprite: path %s, width %d, height %d, pos (%d,%d)", path.c_str(), sprite.GetWidth(),
                    sprite.GetHeight(), sprite.GetPosition().x, sprite.GetPosition().y);
    return 1;
}

int DeleteSprite(lua_State* L)
{
    auto* box = static_cast<TSpriteBox*>(luaL_checkudata(L, 1, kLuaSpriteMetatable));
    delete box->sprite;
    // The metatable is its own method table, so a script can call __gc by name. With the pointer
    // emptied, the later collection deletes null, which does nothing.
    box->sprite = nullptr;
    return 0;
}

int SetPath(lua_State* L)
{
    TSprite* sprite = CheckSprite(L, 1);
    // A path that is not a string, even a number, is ignored without an error, whereas
    // createSprite raises one for an argument it cannot read as a string.
    if (sprite && lua_type(L, 2) == LUA_TSTRING)
        sprite->SetPath(TCharHolder(lua_tostring(L, 2)));
    return 0;
}

int GetPath(lua_State* L)
{
    PushLuaPath(L, SpritePath(Readable(L)));
    return 1;
}

int GetWidth(lua_State* L)
{
    lua_pushnumber(L, Readable(L).GetWidth());
    return 1;
}

int GetHeight(lua_State* L)
{
    lua_pushnumber(L, Readable(L).GetHeight());
    return 1;
}

int SetPosition(lua_State* L)
{
    TSprite* sprite = CheckSprite(L, 1);
    // The point is the last argument; missing coordinates count as 0.
    if (!sprite || lua_type(L, -1) != LUA_TTABLE)
        return 0;
    // Taken as an absolute index, since each lua_getfield below pushes a value and -1 would no
    // longer be the table. For example, {x = 12.9} gives (12, 0).
    const int table = lua_gettop(L);
    wxPoint position(0, 0);
    lua_getfield(L, table, "x");
    position.x = LuaNumberToInt(lua_tonumber(L, -1));
    lua_getfield(L, table, "y");
    position.y = LuaNumberToInt(lua_tonumber(L, -1));
    sprite->SetPosition(position, -1);
    return 0;
}

int GetPosition(lua_State* L)
{
    ConvertToLua(L, Readable(L).GetPosition());
    return 1;
}

// createSprite(path): a new sprite of that picture path.
int CreateSprite(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    auto sprite = std::make_unique<TSprite>();
    sprite->SetPath(TCharHolder(path));
    PushOwned(L, std::move(sprite));
    return 1;
}

const luaL_Reg kSpriteEntries[] = {
    {"__tostring", LuaNative<PrintSprite>},
    {"__gc", LuaNative<DeleteSprite>},
    {"setPath", LuaNative<SetPath>},
    {"getPath", LuaNative<GetPath>},
    {"getWidth", LuaNative<GetWidth>},
    {"getHeight", LuaNative<GetHeight>},
    {"setPosition", LuaNative<SetPosition>},
    {"getPosition", LuaNative<GetPosition>},
    {nullptr, nullptr},
};
} // namespace

void luaopen_Sprite(lua_State* L)
{
    const int top = lua_gettop(L);
    luaL_newmetatable(L, kLuaSpriteMetatable);
    lua_pushvalue(L, -1);
    // Method lookups on a sprite value end in the metatable itself, which luaL_register fills
    // next.
    lua_setfield(L, -2, "__index");
    luaL_register(L, nullptr, kSpriteEntries);
    lua_settop(L, top);
    lua_register(L, "createSprite", LuaNative<CreateSprite>);
}

void CreateTSprite(lua_State* L, const TSprite& sprite)
{
    auto copy = std::make_unique<TSprite>(sprite);
    copy->SetImageSize(sprite.GetWidth(), sprite.GetHeight());
    PushOwned(L, std::move(copy));
}

// The value keeps ownership, so the pointer is good only while the value stays reachable, for
// instance on the stack, and has not been released.
TSprite* CheckSprite(lua_State* L, int index)
{
    return static_cast<TSpriteBox*>(luaL_checkudata(L, index, kLuaSpriteMetatable))->sprite;
}

bool SetSpriteFromLuaString(TSprite& sprite, const wxString& text)
{
    const std::string utf8 = ToUtf8Bytes(text);
    bool read = false;
    // The conversion works on a copy, so a chunk that fails or returns something else leaves the
    // caller's sprite as it was.
    TSprite result(sprite);
    LuaDoStringWithResults(utf8.c_str(), text, [&](lua_State* L, int, int count) {
        // The last result counts: "return 1, t" reads t. The count is tested first because with no
        // results there is no slot at -1.
        read = count > 0 && ConvertFromLua(L, result, -1);
    });
    if (read)
        sprite.Set(result);
    return read;
}
