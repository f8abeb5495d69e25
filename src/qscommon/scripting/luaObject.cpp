#include "qscommon/scripting/luaObject.h"

#include "baselib/charholder.h"
#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "datastruct/object.h"
#include "datastruct/quorvellan.h"
#include "qscommon/objAccess.h"
#include "qscommon/scripting/luaConvert.h"
#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/qorLua.h"
#include "qstables/quorvellanGame.h"

#include <string>
#include <vector>

const char* const kLuaObjectMetatable = "Quorvellan.TQuorvellanObject";

namespace
{
// The tag every object value carries (its address is what counts).
const char kObjectBoxTag = 0;

// The user data of an object value: the tag, then the counted handle it owns
// a reference of (null once the reference was given back).
struct TObjectBox
{
    const char* tag;
    TQuorvellanObject* handle;
};

// What a value whose handle is gone reads as. Nothing writes through it:
// every write on an empty handle is refused.
TQuorvellanObject& NoObject()
{
    static TQuorvellanObject empty;
    return empty;
}

TObjectBox* CheckBox(lua_State* L, int index)
{
    return static_cast<TObjectBox*>(luaL_checkudata(L, index, kLuaObjectMetatable));
}

// Stack slots of a method's arguments. The receiver stays at slot 1 while the
// method runs, so Lua cannot collect it (and release its handle) in the
// middle of a call.
constexpr int kFirstArgument = 2;
constexpr int kSecondArgument = 3;

// The receiver of a method. Only object values are user data of a box's size
// that start with the box tag (scripts cannot write into user data, and no
// other user data of ours holds that address), so checking size and tag
// identifies one without a look at its metatable. Anything else (and the
// error for a wrong receiver) goes through the named check.
TQuorvellanObject& Receiver(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_objlen(L, 1) == sizeof(TObjectBox))
    {
        auto* box = static_cast<TObjectBox*>(lua_touserdata(L, 1));
        if (box->tag == &kObjectBoxTag)
            return box->handle ? *box->handle : NoObject();
    }
    return CheckQuorvellanObject(L, 1);
}

// The field number, the first argument: a Lua number (a numeric string is
// not one).
bool FieldArgument(lua_State* L, int& field)
{
    if (lua_type(L, kFirstArgument) != LUA_TNUMBER)
        return false;
    field = LuaNumberToInt(lua_tonumber(L, kFirstArgument));
    return true;
}

// The stored text of a String or Path field (null on an empty handle or a
// field of another type, which the database reports).
const TCharHolder* TextField(const TQuorvellanObject& self, int field, eTypeData type)
{
    return self.IsEmpty() ? nullptr : static_cast<const TCharHolder*>(self.GetValue(field, type));
}

// --- metamethods ---

int PrintQuorvellanObject(lua_State* L)
{
    const TQuorvellanObject& self = CheckQuorvellanObject(L, 1);
    if (self.IsEmpty())
    {
        lua_pushstring(L, "---Empty---");
        return 1;
    }
    const char* name = self.GetName().data();
    lua_pushfstring(L, "%s (%d,%d)", name ? name : "", self.GetId().GetTableId(),
                    self.GetId().GetObjectId());
    return 1;
}

int DeleteQuorvellanObject(lua_State* L)
{
    TObjectBox* box = CheckBox(L, 1);
    TQuorvellanObject* handle = box->handle;
    box->handle = nullptr;
    if (handle)
        handle->LuaDecRef();
    return 0;
}

int New(lua_State* L)
{
    CreateQuorvellanObject(L, TQuorvellanObject());
    return 1;
}

// --- methods ---

int IsEmpty(lua_State* L)
{
    lua_pushboolean(L, Receiver(L).IsEmpty());
    return 1;
}

int IsAnyObject(lua_State* L)
{
    lua_pushboolean(L, Receiver(L).IsAnyObject());
    return 1;
}

int GetId(lua_State* L)
{
    const TId id = Receiver(L).GetId();
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, id.GetTableId());
    lua_setfield(L, -2, "tableId");
    lua_pushnumber(L, id.GetObjectId());
    lua_setfield(L, -2, "id");
    return 1;
}

int GetParent(lua_State* L)
{
    CreateQuorvellanObject(L, Receiver(L).GetParent());
    return 1;
}

int GetObject(lua_State* L)
{
    TQuorvellanObject reached = Receiver(L);
    if (lua_type(L, kFirstArgument) != LUA_TSTRING)
        return 0;
    size_t length = 0;
    const char* path = lua_tolstring(L, kFirstArgument, &length);
    // A path that does not resolve gives the empty object, not the object
    // reached part-way.
    if (!FindObjectByNameRelative(TextFromUtf8(path, length), reached, true))
        reached = TQuorvellanObject();
    CreateQuorvellanObject(L, reached);
    return 1;
}

int GetName(lua_State* L)
{
    PushLuaText(L, Receiver(L).GetName());
    return 1;
}

int SetName(lua_State* L)
{
    TQuorvellanObject& self = Receiver(L);
    if (lua_type(L, kFirstArgument) == LUA_TSTRING)
        self.SetName(TCharHolder(lua_tostring(L, kFirstArgument)));
    return 0;
}

// The enum-style name of the object's table, for messages.
std::string TableName(const TQuorvellanObject& self)
{
    const int table = self.GetId().GetTableId();
    if (const TQuorvellanGame* game = GetLuaGame())
        return ToUtf8Bytes(game->GetQorTableName(table, true));
    if (const TQuorvellan* database = self.GetConstQuorvellan())
        return ToUtf8Bytes(database->GetQorTableName(table, true));
    return std::string();
}

[[noreturn]] void RaiseSetValueError(lua_State* L, const TQuorvellanObject& self, bool notANumber)
{
    const char* name = self.GetName().data();
    const std::string table = TableName(self);
    luaL_error(L,
               notANumber ? "call to setValue on object %s (%s,%d) failed, first argument is not a number.\n"
                          : "call to setValue on object %s (%s,%d) failed\n",
               name ? name : "", table.c_str(), self.GetId().GetObjectId());
    std::terminate();
}

bool WriteNumber(TQuorvellanObject& self, int field, eTypeData type, lua_Number value)
{
    switch (type)
    {
    case eTypeData::Bool:
        // Every number is true in Lua.
        return self.SetValue(field, true, eSendEventOnChange);
    case eTypeData::Float:
        return self.SetValue(field, LuaNumberToFloat(value), eSendEventOnChange);
    case eTypeData::Int:
        return self.SetValue(field, LuaNumberToInt(value), eSendEventOnChange);
    default:
        return false;
    }
}

bool WriteText(lua_State* L, TQuorvellanObject& self, int field, eTypeData type)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, kSecondArgument, &length);
    switch (type)
    {
    case eTypeData::Link:
    {
        TQuorvellanObject target;
        return FindObjectByNameOrId(TextFromUtf8(text, length), target, true)
               && self.SetLink(field, target, true);
    }
    case eTypeData::Path:
    case eTypeData::String:
        return self.SetValue(field, text, eSendEventOnChange);
    default:
        return false;
    }
}

// Reads the value (a table) into a fresh value of type T and writes what was
// read, also when the reading stopped early.
template <class T>
bool WriteRead(lua_State* L, TQuorvellanObject& self, int field)
{
    T value{};
    ConvertFromLua(L, value, kSecondArgument);
    return self.SetValue(field, value, eSendEventOnChange);
}

bool WriteTable(lua_State* L, TQuorvellanObject& self, int field, eTypeData type)
{
    switch (type)
    {
    case eTypeData::VRect:
        return WriteRead<std::vector<wxRect>>(L, self, field);
    case eTypeData::VSprite:
        return WriteRead<std::vector<TSprite>>(L, self, field);
    case eTypeData::VPoint:
        return WriteRead<std::vector<wxPoint>>(L, self, field);
    case eTypeData::Point:
        return WriteRead<wxPoint>(L, self, field);
    case eTypeData::Rect:
        return WriteRead<wxRect>(L, self, field);
    case eTypeData::Sprite:
        return WriteRead<TSprite>(L, self, field);
    case eTypeData::Links:
    {
        TQList list;
        return ConvertFromLua(L, list, kSecondArgument) && self.SetValue(field, list, true);
    }
    default:
        return false;
    }
}

int SetValue(lua_State* L)
{
    TQuorvellanObject& self = Receiver(L);
    int field = -1;
    if (!FieldArgument(L, field))
        RaiseSetValueError(L, self, true);
    const eTypeData type = self.GetTypeField(field);
    bool written = false;
    switch (lua_type(L, kSecondArgument))
    {
    case LUA_TBOOLEAN:
        written = self.SetValue(field, lua_toboolean(L, kSecondArgument) != 0, eSendEventOnChange);
        break;
    case LUA_TNUMBER:
        written = WriteNumber(self, field, type, lua_tonumber(L, kSecondArgument));
        break;
    case LUA_TSTRING:
        written = WriteText(L, self, field, type);
        break;
    case LUA_TTABLE:
        written = WriteTable(L, self, field, type);
        break;
    case LUA_TUSERDATA:
        if (type == eTypeData::Link)
        {
            TQuorvellanObject target;
            GetObjectFromLua(L, target, kSecondArgument);
            written = self.SetLink(field, target, true);
        }
        break;
    default:
        // nil, light user data, functions and threads write nothing.
        return 0;
    }
    if (!written)
        RaiseSetValueError(L, self, false);
    return 0;
}

int ClearLink(lua_State* L)
{
    TQuorvellanObject& self = Receiver(L);
    int field = -1;
    if (FieldArgument(L, field))
        self.ClearLink(field, true);
    return 0;
}

// The getters of one field: `read` pushes the value of the field.
template <class Read>
int GetField(lua_State* L, Read read)
{
    TQuorvellanObject& self = Receiver(L);
    int field = -1;
    if (!FieldArgument(L, field))
        return 0;
    read(self, field);
    return 1;
}

int GetInt(lua_State* L)
{
    return GetField(L, [L](TQuorvellanObject& self, int field) { lua_pushnumber(L, self.GetInt(field)); });
}

int GetFloat(lua_State* L)
{
    return GetField(L, [L](TQuorvellanObject& self, int field) { lua_pushnumber(L, self.GetFloat(field)); });
}

int GetBool(lua_State* L)
{
    return GetField(L, [L](TQuorvellanObject& self, int field) { lua_pushboolean(L, self.GetBool(field)); });
}

int GetStr(lua_State* L)
{
    return GetField(L, [L](TQuorvellanObject& self, int field) {
        const TCharHolder* text = TextField(self, field, eTypeData::String);
        PushLuaText(L, text ? *text : TCharHolder());
    });
}

int GetPath(lua_State* L)
{
    return GetField(L, [L](TQuorvellanObject& self, int field) {
        const TCharHolder* path = TextField(self, field, eTypeData::Path);
        PushLuaPath(L, path ? *path : TCharHolder());
    });
}

int GetSprite(lua_State* L)
{
    return GetField(L, [L](TQuorvellanObject& self, int field) { ConvertToLua(L, self.GetSprite(field)); });
}

int GetRect(lua_State* L)
{
    return GetField(L, [L](TQuorvellanObject& self, int field) { ConvertToLua(L, self.GetRect(field)); });
}

int GetPoint(lua_State* L)
{
    return GetField(L, [L](TQuorvellanObject& self, int field) { ConvertToLua(L, self.GetPoint(field)); });
}

int GetLink(lua_State* L)
{
    return GetField(L, [L](TQuorvellanObject& self, int field) { CreateQuorvellanObject(L, self.GetLink(field)); });
}

int GetLinks(lua_State* L)
{
    return GetField(L, [L](TQuorvellanObject& self, int field) {
        TQList list;
        self.GetLinks(field, eTypeOrderUnsorted, list);
        ConvertToLua(L, list);
    });
}

// The getters of list fields: `get` is the handle's reader of that list.
template <class Element>
int GetList(lua_State* L, int (TQuorvellanObject::*get)(int, std::vector<Element>&) const)
{
    return GetField(L, [L, get](TQuorvellanObject& self, int field) {
        std::vector<Element> list;
        (self.*get)(field, list);
        ConvertToLua(L, list);
    });
}

int GetPoints(lua_State* L)
{
    return GetList<wxPoint>(L, &TQuorvellanObject::GetPoints);
}

int GetRects(lua_State* L)
{
    return GetList<wxRect>(L, &TQuorvellanObject::GetRects);
}

int GetSprites(lua_State* L)
{
    return GetList<TSprite>(L, &TQuorvellanObject::GetSprites);
}

int GetPaths(lua_State* L)
{
    return GetList<TCharHolder>(L, &TQuorvellanObject::GetPaths);
}

int GetInts(lua_State* L)
{
    return GetList<int>(L, &TQuorvellanObject::GetInts);
}

int GetFloats(lua_State* L)
{
    return GetList<float>(L, &TQuorvellanObject::GetFloats);
}

const luaL_Reg kMethods[] = {
    {"isEmpty", LuaNative<IsEmpty>},
    {"isAnyObject", LuaNative<IsAnyObject>},
    {"getId", LuaNative<GetId>},
    {"getParent", LuaNative<GetParent>},
    {"getObject", LuaNative<GetObject>},
    {"getName", LuaNative<GetName>},
    {"setName", LuaNative<SetName>},
    {"setValue", LuaNative<SetValue>},
    {"clearLink", LuaNative<ClearLink>},
    {"getInt", LuaNative<GetInt>},
    {"getFloat", LuaNative<GetFloat>},
    {"getBool", LuaNative<GetBool>},
    {"getStr", LuaNative<GetStr>},
    {"getPath", LuaNative<GetPath>},
    {"getSprite", LuaNative<GetSprite>},
    {"getRect", LuaNative<GetRect>},
    {"getPoint", LuaNative<GetPoint>},
    {"getLink", LuaNative<GetLink>},
    {"getLinks", LuaNative<GetLinks>},
    {"getPoints", LuaNative<GetPoints>},
    {"getRects", LuaNative<GetRects>},
    {"getSprites", LuaNative<GetSprites>},
    {"getPaths", LuaNative<GetPaths>},
    {"getInts", LuaNative<GetInts>},
    {"getFloats", LuaNative<GetFloats>},
    {"new", LuaNative<New>},
    {nullptr, nullptr},
};
} // namespace

void luaopen_QuorvellanObject(lua_State* L)
{
    const int top = lua_gettop(L);
    lua_newtable(L);
    const int methods = lua_gettop(L);
    luaL_newmetatable(L, kLuaObjectMetatable);
    const int metatable = lua_gettop(L);

    for (const luaL_Reg* entry = kMethods; entry->name != nullptr; ++entry)
    {
        lua_pushcfunction(L, entry->func);
        lua_setfield(L, methods, entry->name);
    }
    lua_pushvalue(L, methods);
    lua_setfield(L, metatable, "__metatable");
    lua_pushvalue(L, methods);
    lua_setfield(L, metatable, "__index");
    lua_pushcfunction(L, LuaNative<PrintQuorvellanObject>);
    lua_setfield(L, metatable, "__tostring");
    lua_pushcfunction(L, LuaNative<DeleteQuorvellanObject>);
    lua_setfield(L, metatable, "__gc");

    // Calling the method table makes a new value, as `new` does.
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, LuaNative<New>);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, methods);
    lua_settop(L, top);
}

void CreateQuorvellanObject(lua_State* L, const TQuorvellanObject& object)
{
    auto* box = static_cast<TObjectBox*>(lua_newuserdata(L, sizeof(TObjectBox)));
    box->tag = &kObjectBoxTag;
    box->handle = nullptr;
    luaL_getmetatable(L, kLuaObjectMetatable);
    lua_setmetatable(L, -2);
    box->handle = object.GetLuaRefCountObject();
}

TQuorvellanObject& CheckQuorvellanObject(lua_State* L, int index)
{
    TObjectBox* box = CheckBox(L, index);
    return box->handle ? *box->handle : NoObject();
}
