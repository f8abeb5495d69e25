// Reading a script command's call from the Lua stack.
#include "qscommon/scripting/argumentParser.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "datastruct/id.h"
#include "datastruct/object.h"
#include "qscommon/objAccess.h"
#include "qscommon/scripting/luaConvert.h"
#include "qscommon/scripting/luaObject.h"
#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/qorLua.h"

namespace
{
// Whether the field of the table at `position` is not nil (ordinary
// indexing: metamethods apply). Stack as found.
bool HasField(lua_State* s, int position, const char* field)
{
    // Indexing a value that is neither a table nor has an index metamethod raises a Lua error, so
    // callers must know what kind of value stands at the position.
    lua_getfield(s, position, field);
    const bool present = !lua_isnil(s, -1);
    lua_pop(s, 1);
    return present;
}

// Compares the exact Lua type, so a number in the field does not count as text although Lua could
// convert it.
bool FieldIsString(lua_State* s, int position, const char* field)
{
    lua_getfield(s, position, field);
    const bool text = lua_type(s, -1) == LUA_TSTRING;
    lua_pop(s, 1);
    return text;
}

wxString ReadText(lua_State* s, int position)
{
    // The length is taken from Lua, so a text with a zero byte inside is not cut there. Callers
    // pass only real strings; lua_tolstring would turn a number into a string in place on the
    // stack.
    size_t length = 0;
    const char* text = lua_tolstring(s, position, &length);
    return TextFromUtf8(text, length);
}

// Reads a table into a value of type T with its shape conversion and hands
// it to the argument; false, the argument unchanged, when it does not fit.
template <class T>
bool ReadShape(lua_State* s, TArgument& argument, int position)
{
    T value{};
    if (!ConvertFromLua(s, value, position))
        return false;
    argument.Set(value);
    return true;
}

// Picks the C++ shape for the wanted kind. A variant is first resolved to a concrete kind and then
// converted as if that kind had been declared.
bool ConvertTable(lua_State* s, TArgument& argument, TArgType kind, int position)
{
    switch (kind)
    {
    case eArgPoint:
        return ReadShape<wxPoint>(s, argument, position);
    case eArgRect:
        return ReadShape<wxRect>(s, argument, position);
    case eArgSprite:
        return ReadShape<TSprite>(s, argument, position);
    case eArgIntList:
        return ReadShape<std::vector<int>>(s, argument, position);
    case eArgFloatList:
        return ReadShape<std::vector<float>>(s, argument, position);
    case eArgPointList:
        return ReadShape<std::vector<wxPoint>>(s, argument, position);
    case eArgRectList:
        return ReadShape<std::vector<wxRect>>(s, argument, position);
    case eArgStringList:
        return ReadShape<std::vector<TCharHolder>>(s, argument, position);
    case eArgSpriteList:
        return ReadShape<std::vector<TSprite>>(s, argument, position);
    case eArgObjectList:
        return ReadShape<TQList>(s, argument, position);
    case eArgVariant:
    {
        // The recursion goes one level deep at most, because eArgVariant as an answer is handled
        // here. The table {} has no known fields and no first element, so it is accepted and
        // leaves the argument as none.
        const TArgType found = GetArgumentType(s, position);
        if (found == eArgVariant)
        {
            argument.Clear();
            return true;
        }
        return ConvertTable(s, argument, found, position);
    }
    // The single kinds bool, int, float, string, path and object do not accept a table.
    default:
        return false;
    }
}

// Text is never parsed as a number: the string "12" given for an int is refused.
bool ConvertString(lua_State* s, TArgument& argument, TArgType declared, int position)
{
    const wxString text = ReadText(s, position);
    switch (declared)
    {
    case eArgString:
    case eArgVariant:
        argument.Set(text);
        return true;
    case eArgPath:
        argument.SetPath(text);
        return true;
    case eArgObject:
    {
        // Empty text means no object: it skips the lookup and succeeds with an empty handle.
        if (text.empty())
        {
            argument.Set(TQuorvellanObject());
            return true;
        }
        // Counted on success; "(-1,-1)" resolves to no object and leaves it
        // null, which the argument holds as an empty handle.
        TQuorvellanObject* found = nullptr;
        if (!FindObjectByNameOrId(text, &found, true))
            return false;
        // The pointer overload takes over the reference that the lookup counted. Passing the
        // object itself would store an uncounted copy and leave that reference with no owner.
        argument.Set(static_cast<const TQuorvellanObject*>(found));
        return true;
    }
    default:
        return false;
    }
}
} // namespace

// Tests only that the fields are present, not that they hold numbers. A rect passes this test too.
bool IsPointArgument(lua_State* s, int position)
{
    return HasField(s, position, "x") && HasField(s, position, "y");
}

bool IsRectArgument(lua_State* s, int position)
{
    return IsPointArgument(s, position) && HasField(s, position, "width") &&
           HasField(s, position, "height");
}

bool IsSpriteArgument(lua_State* s, int position)
{
    return FieldIsString(s, position, "path");
}

bool IsArgumentFlags(lua_State* s, int position)
{
    // The type test must come first, since reading a field of a number or nil would raise a Lua
    // error. Any value but nil marks the table, even flags=false.
    return lua_type(s, position) == LUA_TTABLE && HasField(s, position, "flags");
}

TArgType GetArgumentType(lua_State* s, int position)
{
    position = LuaAbsIndex(s, position);
    // The order runs from the most specific shape to the least: {path="a", x=1, y=2} would also
    // pass as a point, and so would any rect.
    if (IsSpriteArgument(s, position))
        return eArgSprite;
    if (IsRectArgument(s, position))
        return eArgRect;
    if (IsPointArgument(s, position))
        return eArgPoint;
    TArgType kind = eArgVariant;
    // Only element 1 decides the list kind, and it is read raw, without metamethods. An empty
    // table gives nil here and stays unrecognised.
    lua_rawgeti(s, position, 1);
    const int element = lua_gettop(s);
    switch (lua_type(s, element))
    {
    case LUA_TNUMBER:
        // Whole numbers are no exception: {1, 2} given for a variant becomes a float list.
        kind = eArgFloatList;
        break;
    case LUA_TSTRING:
        kind = eArgStringList;
        break;
    case LUA_TUSERDATA:
        kind = eArgObjectList;
        break;
    case LUA_TTABLE:
        // A nested table is tested in the same order as the outer one, for the same reason.
        if (IsSpriteArgument(s, element))
            kind = eArgSpriteList;
        else if (IsRectArgument(s, element))
            kind = eArgRectList;
        else if (IsPointArgument(s, element))
            kind = eArgPointList;
        break;
    default:
        break;
    }
    lua_pop(s, 1);
    return kind;
}

bool ConvertArgumentFromLua(lua_State* s, TArgument& argument, TArgType declared, int position)
{
    // The calls below may push onto the stack, and a relative index would then name another value.
    position = LuaAbsIndex(s, position);
    switch (lua_type(s, position))
    {
    case LUA_TBOOLEAN:
        if (declared != eArgBool && declared != eArgVariant)
            return false;
        argument.Set(lua_toboolean(s, position) != 0);
        return true;
    case LUA_TNUMBER:
        // The declared type decides how a number is held: 3 becomes an int for eArgInt, but a
        // double for eArgFloat and for a variant.
        if (declared == eArgInt)
            argument.Set(LuaNumberToInt(lua_tonumber(s, position)));
        else if (declared == eArgFloat || declared == eArgVariant)
            argument.Set(static_cast<double>(lua_tonumber(s, position)));
        else
            return false;
        return true;
    case LUA_TSTRING:
        return ConvertString(s, argument, declared, position);
    case LUA_TTABLE:
        return ConvertTable(s, argument, declared, position);
    case LUA_TUSERDATA:
        if (declared != eArgObject && declared != eArgVariant)
            return false;
        // Raises Lua's argument error for a user data of another kind.
        argument.Set(static_cast<const TQuorvellanObject*>(
            CheckQuorvellanObject(s, position).GetLuaRefCountObject()));
        return true;
    // Nil, functions and threads fit no declared type, not even a variant. An optional argument is
    // therefore left out by ending the call earlier, not by passing nil in its place.
    default:
        return false;
    }
}

bool TArgParser::ParseArguments(const TArgSyntax& syntax, lua_State* state)
{
    lua_State* const s = state ? state : L;
    // Only the address is kept, and FindFlagArgument uses it later to resolve short names, so the
    // syntax must outlive those calls.
    m_syntax = &syntax;
    m_state = s;
    const int n = lua_gettop(s);
    // A flags table is counted in n, so this test alone does not prove that the mandatory values
    // are there; the loop checks again when it meets the table.
    if (n < syntax.GetMandatoryCount())
    {
        QLOG_ERROR("Command has too few arguments.");
        return false;
    }
    // Has no end condition of its own: each pass either stores one positional value or returns.
    for (int w = 1;; ++w)
    {
        if (w > n)
        {
            // Reached only when the call had no flags table, so one mandatory flag is enough to
            // refuse it.
            for (const auto& flag : syntax.GetFlags())
            {
                if (flag->mandatory)
                {
                    QLOG_ERROR("Mandatory flag %s is missing.", flag->longName);
                    return false;
                }
            }
            return true;
        }
        if (IsArgumentFlags(s, w))
        {
            // With two mandatory arguments, the call (5, {flags=1}) has n = 2 and passes the first
            // count, but the flags stand at w = 2 and are refused here.
            if (w <= syntax.GetMandatoryCount())
            {
                QLOG_ERROR("Command has too few arguments, flags found instead of Argument #%d.", w);
                return false;
            }
            if (w < n)
            {
                QLOG_ERROR("Flags must be last parameter.");
                return false;
            }
            return ParseFlags(s, w);
        }
        // Must follow the flags test: with one declared argument, a flags table at w = 2 is valid
        // although 2 is greater than 1.
        if (w > syntax.GetArgCount())
        {
            QLOG_ERROR("Command has more arguments than defined in command syntax.");
            return false;
        }
        const TArgType declared = syntax.GetArgTypes()[static_cast<size_t>(w - 1)];
        auto argument = std::make_unique<TArgument>();
        if (!ConvertArgumentFromLua(s, *argument, declared, w))
        {
            QLOG_ERROR("Wrong argument type for Argument #%d (expected %s)", w,
                       ArgTypeName(declared));
            return false;
        }
        // Values stored before a later one is refused stay in the parser until Clear.
        m_args.push_back(std::move(argument));
    }
}

// Walks the declared flags rather than the fields of the table, so the stored order is that of the
// syntax, whatever order the script wrote.
bool TArgParser::ParseFlags(lua_State* s, int position)
{
    for (const auto& flag : m_syntax->GetFlags())
    {
        lua_getfield(s, position, ToUtf8Bytes(flag->longName).c_str());
        if (lua_isnil(s, -1))
        {
            lua_pop(s, 1);
            lua_getfield(s, position, ToUtf8Bytes(flag->shortName).c_str());
        }
        // Exactly one value is on the stack here, from the long or the short name. Each path below
        // pops it once. A flag given as false is not nil and counts as given.
        if (lua_isnil(s, -1))
        {
            lua_pop(s, 1);
            if (flag->mandatory)
            {
                QLOG_ERROR("Mandatory flag %s is missing.", flag->longName);
                return false;
            }
            continue;
        }
        auto argument = std::make_unique<TArgument>();
        const bool converted = ConvertArgumentFromLua(s, *argument, flag->type, lua_gettop(s));
        // Popped before the result is examined, so success and failure leave the same stack.
        lua_pop(s, 1);
        if (!converted)
        {
            QLOG_ERROR("Wrong argument type for Flag %s (expected %s)", flag->longName,
                       ArgTypeName(flag->type));
            return false;
        }
        // Stored under the long name even when the script used the short one; FindFlagArgument
        // relies on that.
        m_flagArgs.emplace_back(flag->longName, std::move(argument));
    }
    return true;
}

bool TArgParser::GetArgument(int index, const TArgument** out) const
{
    if (index < 0 || index >= GetArgumentCount())
        return false;
    // A null out turns the call into a plain test of whether the argument was given.
    if (out)
        *out = m_args[static_cast<size_t>(index)].get();
    return true;
}

const TArgument* TArgParser::FindFlagArgument(wxString name) const
{
    // The name is a by-value copy because GetLongFlagName overwrites it. Before the first
    // ParseArguments there is no syntax, so any short name is reported as invalid; an unknown long
    // name just finds nothing.
    if (name.length() <= 3 && !(m_syntax && m_syntax->GetLongFlagName(name)))
    {
        QLOG_ERROR("Invalid flag \"%s\".", name);
        return nullptr;
    }
    for (const auto& entry : m_flagArgs)
    {
        if (entry.first == name)
            return entry.second.get();
    }
    return nullptr;
}

bool TArgParser::GetFlagArgument(const wxString& name, const TArgument** out) const
{
    const TArgument* argument = FindFlagArgument(name);
    // Unlike GetArgument, a null out gives false here even when the flag was given.
    if (!argument || !out)
        return false;
    *out = argument;
    return true;
}

bool TArgParser::GetFlagName(int position, wxString& name) const
{
    // Positions count the flags given in the call, not the declared ones: if only the second of
    // three was given, it is at position 0.
    if (position < 0 || position >= GetFlagCount())
    {
        QLOG_ERROR("Position out of range.");
        return false;
    }
    name = m_flagArgs[static_cast<size_t>(position)].first;
    return true;
}

bool TArgParser::IsEdit() const
{
    const TArgument* edit = FindFlagArgument("edit");
    return edit && edit->GetBool();
}

// Frees the arguments, so pointers handed out by the getters become invalid. The syntax and state
// pointers stay.
void TArgParser::Clear()
{
    m_flagArgs.clear();
    m_args.clear();
}
