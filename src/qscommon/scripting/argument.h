// Values that script commands receive from Lua and hand back to it.
//
// A TArgument is a tagged value: its TArgType says which one kind of value
// it holds, and it owns that value alone. The parser (argumentParser.h)
// makes one argument per positional value and per flag of a call; a command
// reads them with the typed getters; the command's result is the one shared
// argument TCommand::Result (command.h), pushed back to Lua with ToLua.
//
// Getters of another kind answer fixed defaults (GetInt 0, GetPoint (-1,-1),
// GetRect all 0, empty texts, sprites, handles and lists); the references
// they return stay valid until the argument changes.
//
// Object handles: Set(const TQuorvellanObject&), the conversions and CopyTo
// hold a new uncounted heap copy; Set(const TQuorvellanObject*) adopts a
// counted handle that the caller referenced for the argument
// (GetLuaRefCountObject). Either way the argument gives back exactly the
// reference it holds, with LuaDecRef, when it lets the handle go.
//
// An argument is never copied implicitly: CopyTo makes the deep copy.
#pragma once

#include "baselib/charholder.h"
#include "baselib/sprite.h"
#include "datastruct/id.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <lua.hpp>

#include <memory>
#include <variant>
#include <vector>

class TQuorvellanObject;

// The kinds of values; also the declared types of a command's syntax.
enum TArgType : int
{
    eArgNone = 0,
    eArgBool = 1,
    eArgInt = 2,
    eArgFloat = 3,
    eArgPoint = 4,
    eArgRect = 5,
    eArgString = 6,
    eArgPath = 7,
    eArgSprite = 8,
    eArgObject = 9,
    eArgIntList = 10,
    eArgFloatList = 11,
    eArgPointList = 12,
    eArgRectList = 13,
    eArgStringList = 14,
    eArgSpriteList = 15,
    eArgObjectList = 16,
    // Never held; as a declared type it accepts any Lua value.
    eArgVariant = 17
};
constexpr int kArgTypeCount = 18;

// The names of the kinds ("none", "bool", ... "variant"), by number, as every
// message about argument types quotes them.
extern const wxString strArgType[kArgTypeCount];
// The name of a kind; "unknown" for a number outside 0 to 17.
const wxString& ArgTypeName(int type);

// Releases a heap object handle with its script-reference rule.
struct TLuaRefRelease
{
    void operator()(TQuorvellanObject* handle) const;
};
using TOwnedObjectHandle = std::unique_ptr<TQuorvellanObject, TLuaRefRelease>;

class TArgument
{
public:
    TArgument() = default;
    ~TArgument() = default;
    TArgument(const TArgument&) = delete;
    TArgument& operator=(const TArgument&) = delete;

    TArgType GetType() const { return static_cast<TArgType>(m_value.index()); }
    bool IsNone() const { return GetType() == eArgNone; }

    // Releases the held value; the type becomes none.
    void Clear();

    void Set(bool value);
    void Set(int value);
    void Set(double value);
    void Set(const wxPoint& value);
    void Set(const wxRect& value);
    void Set(const wxString& value);
    // Holds `text` as a path; a leading "qorpath:" (exact case) is dropped.
    void SetPath(const wxString& text);
    void Set(const TSprite& value);
    // A new uncounted heap copy of the handle.
    void Set(const TQuorvellanObject& value);
    // Adopts a counted handle without a further reference (null: an empty
    // handle).
    void Set(const TQuorvellanObject* counted);
    // Lists: replaces the contents when the argument holds a list of that
    // kind already, else releases what it holds and takes a new list.
    void Set(const std::vector<int>& value);
    void Set(const std::vector<float>& value);
    void Set(const std::vector<wxPoint>& value);
    void Set(const std::vector<wxRect>& value);
    void Set(const std::vector<TCharHolder>& value);
    void Set(const std::vector<TSprite>& value);
    void Set(const TQList& value);

    // Appends to the list of the element's kind; an argument that holds
    // anything else becomes a list of that kind holding only the element.
    void Add(int value);
    void Add(float value);
    void Add(const wxPoint& value);
    void Add(const wxRect& value);
    void Add(const wxString& value);
    void Add(const TSprite& value);
    void Add(const TQuorvellanObject& value);

    bool GetBool() const;
    int GetInt() const;
    // The held 64-bit value as the nearest float.
    float GetFloat() const;
    const wxPoint& GetPoint() const;
    const wxRect& GetRect() const;
    // The text of a string (not of a path).
    const wxString& GetString() const;
    // The text of a path (not of a string).
    const wxString& GetPath() const;
    const TSprite& GetSprite() const;
    const TQuorvellanObject& GetObject() const;
    const std::vector<int>& GetIntList() const;
    const std::vector<float>& GetFloatList() const;
    const std::vector<wxPoint>& GetPointList() const;
    const std::vector<wxRect>& GetRectList() const;
    const std::vector<TCharHolder>& GetStringList() const;
    const std::vector<TSprite>& GetSpriteList() const;
    const TQList& GetObjectList() const;

    // In place: a float becomes an int truncated toward zero.
    bool ConvertToInt();
    // In place: none becomes an empty int list, a float list an int list.
    bool ConvertToIntList();
    // In place: none becomes an empty handle; a string "(-2,-2)" the
    // any-object handle, any other string the object it names (id text or
    // object path, failures logged). False, unchanged, otherwise.
    bool ConvertToObject();
    // In place: none becomes an empty object list; a string list the objects
    // its texts name, all or nothing (failures logged).
    bool ConvertToObjectList();

    // Makes `target` an independent deep copy (a path stays a path, an
    // object handle is copied uncounted). Copying onto itself does nothing.
    void CopyTo(TArgument& target) const;

    // Pushes the value onto the stack of `state` (null: the player's state
    // L): one Lua value for every kind but none, which pushes nothing.
    void ToLua(lua_State* state = nullptr) const;

private:
    struct TPathText
    {
        wxString text;
    };
    // The alternatives in TArgType order: the index is the type.
    using TValue =
        std::variant<std::monostate, bool, int, double, wxPoint, wxRect, wxString, TPathText,
                     TSprite, TOwnedObjectHandle, std::vector<int>, std::vector<float>,
                     std::vector<wxPoint>, std::vector<wxRect>, std::vector<TCharHolder>,
                     std::vector<TSprite>, TQList>;

    template <class T>
    void SetList(const T& value);
    template <class T, class E>
    void AddTo(E&& element);

    TValue m_value;
};
