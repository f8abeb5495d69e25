// Script-command argument values.
#include "qscommon/scripting/argument.h"

#include "baselib/charholder.h"
#include "datastruct/object.h"
#include "qscommon/objAccess.h"
#include "qscommon/scripting/luaConvert.h"
#include "qscommon/scripting/luaObject.h"
#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/qorLua.h"

#include <cstdio>
#include <string>
#include <type_traits>

// Indexed directly by the type number, so the order of the names must follow the numbering that
// kArgTypeCount closes; a new kind needs its name at the matching place.
const wxString strArgType[kArgTypeCount] = {
    "none",       "bool",      "int",       "float",         "point",      "rect",
    "string",     "path",      "sprite",    "qorobject",     "intlist",    "floatlist",
    "pointlist",  "rectlist",  "stringlist", "spritelist",   "qorobjectlist", "variant"};

// Numbers below 0 or from kArgTypeCount up give "unknown", so a bad type number can still be put
// into a message. That text is static because the result is a reference.
const wxString& ArgTypeName(int type)
{
    static const wxString unknown("unknown");
    return type >= 0 && type < kArgTypeCount ? strArgType[type] : unknown;
}

// Gives back one Lua reference instead of deleting the handle; a null pointer is accepted.
void TLuaRefRelease::operator()(TQuorvellanObject* handle) const
{
    if (handle)
        handle->LuaDecRef();
}

namespace
{
const wxString kPathPrefix("qorpath:");

// The defaults the getters answer for another kind. Built on first use, so
// that no static constructor order matters.
template <class T>
const T& Default()
{
    // One value per type T, kept until the program ends, so a getter may return a reference to it.
    static const T value{};
    return value;
}

const wxPoint& DefaultPoint()
{
    // Differs from the zero point that Default<wxPoint>() would give, so a script's real (0,0) is
    // not mistaken for a missing point.
    static const wxPoint value(-1, -1);
    return value;
}

// A text without a UTF-8 form is pushed as the empty string.
void PushUtf8(lua_State* L, const wxString& text)
{
    const std::string bytes = ToUtf8Bytes(text);
    // The length is passed along, so a zero byte inside the text does not cut it short. Lua makes
    // its own copy, so the local bytes may go afterwards.
    lua_pushlstring(L, bytes.data(), bytes.size());
}

TOwnedObjectHandle NewHandle(const TQuorvellanObject& source)
{
    return TOwnedObjectHandle(new TQuorvellanObject(source));
}

// Reads "(table,object)"; both -1 when the text has another form.
TId ReadIdText(const wxString& text)
{
    int table = -1;
    int object = -1;
    // sscanf may have stored the first number before failing: "(5,x" leaves table at 5. Both are
    // therefore reset unless two numbers were read.
    if (std::sscanf(ToUtf8Bytes(text).c_str(), "(%d,%d)", &table, &object) != 2)
        table = object = -1;
    // The text names the table first, TId takes the object first: "(3,7)" becomes TId(7, 3).
    return TId(object, table);
}
} // namespace

void TArgument::Clear()
{
    m_value = std::monostate();
}

void TArgument::Set(bool value)
{
    m_value = value;
}

void TArgument::Set(int value)
{
    m_value = value;
}

void TArgument::Set(double value)
{
    m_value = value;
}

void TArgument::Set(const wxPoint& value)
{
    // The value may lie inside this argument, as in Set(GetPointList()[2]). Changing the kind
    // destroys the held list, so the point is taken out first.
    const wxPoint copy = value;
    m_value = copy;
}

void TArgument::Set(const wxRect& value)
{
    const wxRect copy = value;
    m_value = copy;
}

void TArgument::Set(const wxString& value)
{
    // Needed for calls such as Set(GetPath()), where the reference points into the path that the
    // assignment replaces.
    wxString copy = value;
    m_value = std::move(copy);
}

void TArgument::SetPath(const wxString& text)
{
    // Only one prefix at the very start is removed: "qorpath:a/b" is held as "a/b", and text
    // without it is kept whole. A path is a kind of its own, so GetString does not return it.
    TPathText path{text.StartsWith(kPathPrefix) ? text.Mid(kPathPrefix.length()) : text};
    m_value = std::move(path);
}

void TArgument::Set(const TSprite& value)
{
    TSprite copy = value;
    m_value = std::move(copy);
}

void TArgument::Set(const TQuorvellanObject& value)
{
    m_value = NewHandle(value);
}

// Takes over the caller's reference without adding one; TLuaRefRelease gives it back when the
// argument drops the handle. Null is replaced by a new empty handle.
void TArgument::Set(const TQuorvellanObject* counted)
{
    m_value = counted ? TOwnedObjectHandle(const_cast<TQuorvellanObject*>(counted))
                      : NewHandle(TQuorvellanObject());
}

// The value may be (part of) what the argument holds, so it is copied before
// anything is released.
template <class T>
void TArgument::SetList(const T& value)
{
    T copy = value;
    if (T* held = std::get_if<T>(&m_value))
        *held = std::move(copy);
    else
        m_value = std::move(copy);
}

void TArgument::Set(const std::vector<int>& value)
{
    SetList(value);
}

void TArgument::Set(const std::vector<float>& value)
{
    SetList(value);
}

void TArgument::Set(const std::vector<wxPoint>& value)
{
    SetList(value);
}

void TArgument::Set(const std::vector<wxRect>& value)
{
    SetList(value);
}

void TArgument::Set(const std::vector<TCharHolder>& value)
{
    SetList(value);
}

void TArgument::Set(const std::vector<TSprite>& value)
{
    SetList(value);
}

void TArgument::Set(const TQList& value)
{
    TQList copy = value;
    if (TQList* held = std::get_if<TQList>(&m_value))
        *held = copy;
    else
        m_value = std::move(copy);
}

// Appends to a list of kind T; a value of any other kind is dropped and a new list begun. After
// Set(5), Add(7) and Add(8) give {7, 8}, and Add(1.5f) then leaves just {1.5}. The drop comes
// before the append, so the element must not refer into the argument; the Add overloads pass
// copies for that reason.
template <class T, class E>
void TArgument::AddTo(E&& element)
{
    if (!std::holds_alternative<T>(m_value))
        m_value = T();
    std::get<T>(m_value).push_back(std::forward<E>(element));
}

void TArgument::Add(int value)
{
    AddTo<std::vector<int>>(value);
}

void TArgument::Add(float value)
{
    AddTo<std::vector<float>>(value);
}

void TArgument::Add(const wxPoint& value)
{
    AddTo<std::vector<wxPoint>>(wxPoint(value));
}

void TArgument::Add(const wxRect& value)
{
    AddTo<std::vector<wxRect>>(wxRect(value));
}

void TArgument::Add(const wxString& value)
{
    AddTo<std::vector<TCharHolder>>(TCharHolder(value));
}

void TArgument::Add(const TSprite& value)
{
    AddTo<std::vector<TSprite>>(TSprite(value));
}

void TArgument::Add(const TQuorvellanObject& value)
{
    // TQList adds a new uncounted copy of a handle passed by reference; the
    // copy is made before the argument may release the original.
    TQuorvellanObject copy(value);
    AddTo<TQList>(static_cast<const TQuorvellanObject&>(copy));
}

// The getters never convert: an argument holding the int 1 answers false here, and one holding the
// double 2.0 answers 0 from GetInt until ConvertToInt is called.
bool TArgument::GetBool() const
{
    const bool* value = std::get_if<bool>(&m_value);
    return value ? *value : false;
}

int TArgument::GetInt() const
{
    const int* value = std::get_if<int>(&m_value);
    return value ? *value : 0;
}

float TArgument::GetFloat() const
{
    const double* value = std::get_if<double>(&m_value);
    return value ? static_cast<float>(*value) : 0.0f;
}

// The reference leads into the argument or to the shared default, so it must not be kept across a
// later Set, Add, Clear or conversion.
const wxPoint& TArgument::GetPoint() const
{
    const wxPoint* value = std::get_if<wxPoint>(&m_value);
    return value ? *value : DefaultPoint();
}

const wxRect& TArgument::GetRect() const
{
    const wxRect* value = std::get_if<wxRect>(&m_value);
    return value ? *value : Default<wxRect>();
}

const wxString& TArgument::GetString() const
{
    const wxString* value = std::get_if<wxString>(&m_value);
    return value ? *value : Default<wxString>();
}

const wxString& TArgument::GetPath() const
{
    const TPathText* value = std::get_if<TPathText>(&m_value);
    return value ? value->text : Default<wxString>();
}

const TSprite& TArgument::GetSprite() const
{
    const TSprite* value = std::get_if<TSprite>(&m_value);
    return value ? *value : Default<TSprite>();
}

const TQuorvellanObject& TArgument::GetObject() const
{
    const TOwnedObjectHandle* value = std::get_if<TOwnedObjectHandle>(&m_value);
    return value && *value ? **value : Default<TQuorvellanObject>();
}

const std::vector<int>& TArgument::GetIntList() const
{
    const auto* value = std::get_if<std::vector<int>>(&m_value);
    return value ? *value : Default<std::vector<int>>();
}

const std::vector<float>& TArgument::GetFloatList() const
{
    const auto* value = std::get_if<std::vector<float>>(&m_value);
    return value ? *value : Default<std::vector<float>>();
}

const std::vector<wxPoint>& TArgument::GetPointList() const
{
    const auto* value = std::get_if<std::vector<wxPoint>>(&m_value);
    return value ? *value : Default<std::vector<wxPoint>>();
}

const std::vector<wxRect>& TArgument::GetRectList() const
{
    const auto* value = std::get_if<std::vector<wxRect>>(&m_value);
    return value ? *value : Default<std::vector<wxRect>>();
}

const std::vector<TCharHolder>& TArgument::GetStringList() const
{
    const auto* value = std::get_if<std::vector<TCharHolder>>(&m_value);
    return value ? *value : Default<std::vector<TCharHolder>>();
}

const std::vector<TSprite>& TArgument::GetSpriteList() const
{
    const auto* value = std::get_if<std::vector<TSprite>>(&m_value);
    return value ? *value : Default<std::vector<TSprite>>();
}

const TQList& TArgument::GetObjectList() const
{
    const TQList* value = std::get_if<TQList>(&m_value);
    return value ? *value : Default<TQList>();
}

// Converts a double only: 2.9 becomes 2 and -2.9 becomes -2. An argument that already holds an int
// also gives false and stays as it is, so false does not mean that no int is there.
bool TArgument::ConvertToInt()
{
    const double* value = std::get_if<double>(&m_value);
    if (!value)
        return false;
    // Truncated toward zero; beyond the int range it saturates, NaN gives 0.
    Set(LuaNumberToInt(*value));
    return true;
}

bool TArgument::ConvertToIntList()
{
    if (IsNone())
    {
        m_value = std::vector<int>();
        return true;
    }
    const auto* floats = std::get_if<std::vector<float>>(&m_value);
    if (!floats)
        return false;
    // Filled separately because floats points into m_value and ends with the assignment below.
    // {1.5, -2.7} becomes {1, -2}.
    std::vector<int> ints;
    ints.reserve(floats->size());
    for (float value : *floats)
        ints.push_back(LuaNumberToInt(value));
    m_value = std::move(ints);
    return true;
}

bool TArgument::ConvertToObject()
{
    if (IsNone())
    {
        Set(TQuorvellanObject());
        return true;
    }
    const wxString* text = std::get_if<wxString>(&m_value);
    if (!text)
        return false;
    // Tested before the search, since this id stands for no single object to be found; it gets the
    // handle built with true.
    if (ReadIdText(*text) == AnyId)
    {
        Set(TQuorvellanObject(true));
        return true;
    }
    // The search fills a local handle, so a failed one leaves the argument's text in place.
    TQuorvellanObject found;
    if (!FindObjectByNameOrId(*text, found, true))
        return false;
    Set(found);
    return true;
}

bool TArgument::ConvertToObjectList()
{
    if (IsNone())
    {
        m_value = TQList();
        return true;
    }
    const auto* texts = std::get_if<std::vector<TCharHolder>>(&m_value);
    if (!texts)
        return false;
    // All or nothing: the first text without an object returns false and the argument keeps its
    // strings. Unlike ConvertToObject, texts go to the search without a test for AnyId.
    TQList objects;
    for (const TCharHolder& text : *texts)
    {
        TQuorvellanObject found;
        if (!FindObjectByNameOrId(TextFromUtf8(text.mb_str()), found, true))
            return false;
        objects.push_back(found);
    }
    m_value = std::move(objects);
    return true;
}

void TArgument::CopyTo(TArgument& target) const
{
    if (&target == this)
        return;
    // The target gets an object handle of its own, so the two arguments release theirs
    // independently. Path text is stored directly, because SetPath would strip a prefix again from
    // text that still begins with one. Single values such as ints also pass through SetList.
    std::visit(
        [&target](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                target.Clear();
            else if constexpr (std::is_same_v<T, TOwnedObjectHandle>)
                target.Set(value ? *value : TQuorvellanObject());
            else if constexpr (std::is_same_v<T, TPathText>)
                target.m_value = TPathText{value.text};
            else
                target.SetList(value);
        },
        m_value);
}

void TArgument::ToLua(lua_State* state) const
{
    // A null state selects the global L.
    lua_State* const s = state ? state : L;
    std::visit(
        [s](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            // Nothing is pushed for an empty argument, so a caller that counts pushed values must
            // allow for it.
            if constexpr (std::is_same_v<T, std::monostate>)
                return;
            else if constexpr (std::is_same_v<T, bool>)
                lua_pushboolean(s, value ? 1 : 0);
            else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, double>)
                lua_pushnumber(s, static_cast<lua_Number>(value));
            else if constexpr (std::is_same_v<T, wxString>)
                PushUtf8(s, value);
            else if constexpr (std::is_same_v<T, TPathText>)
                PushUtf8(s, value.text);
            else if constexpr (std::is_same_v<T, TOwnedObjectHandle>)
                CreateQuorvellanObject(s, value ? *value : TQuorvellanObject());
            else
                ConvertToLua(s, value);
        },
        m_value);
}
