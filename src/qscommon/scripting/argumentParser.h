// Reading a script command's call from the Lua stack.
//
// A call is its positional values in declared order (optional ones at the
// end may be left out) and at most one flags table as the last value: a
// table whose field "flags" is not nil, holding the flags under their long
// or short names, for example getTime({flags=1, reset=true}). Fields that
// name no flag are ignored; a flag given under both names takes the value
// of the long one.
//
// TArgParser::ParseArguments checks the call against the command's syntax
// and turns every value into a TArgument. A call that does not fit is
// refused with one logged error that says why. The stack is left as it was
// found, whatever the result. Lua errors raised while reading (a metamethod,
// an object check on a user data of another kind) pass through: the parser
// runs inside the command's native function.
//
// The parser reads the stack of the state that called the command, so a
// command called from a coroutine reads its own call.
#pragma once

#include "qscommon/scripting/argument.h"
#include "qscommon/scripting/argumentSyntax.h"

#include <lua.hpp>

#include <memory>
#include <utility>
#include <vector>

class TArgParser
{
public:
    TArgParser() = default;
    TArgParser(const TArgParser&) = delete;
    TArgParser& operator=(const TArgParser&) = delete;

    // Parses the call on `state` (null: the player's state L): values 1 to
    // lua_gettop. Adds to what the parser holds already.
    bool ParseArguments(const TArgSyntax& syntax, lua_State* state = nullptr);

    // The positional argument at index (from 0): false when the call did not
    // give it.
    bool GetArgument(int index, const TArgument** out) const;
    // The argument of a flag by its long name, or by its short name (at most
    // 3 characters; an unknown short name logs "Invalid flag"); null when the
    // call did not give it.
    const TArgument* FindFlagArgument(wxString name) const;
    bool GetFlagArgument(const wxString& name, const TArgument** out) const;
    // The long name of the given flag at that position (in the order they
    // were read); false with an error for a position out of range.
    bool GetFlagName(int position, wxString& name) const;
    // True when the call gave the flag "edit" as true.
    bool IsEdit() const;

    int GetArgumentCount() const { return static_cast<int>(m_args.size()); }
    int GetFlagCount() const { return static_cast<int>(m_flagArgs.size()); }
    // The state of the last ParseArguments (null before).
    lua_State* GetState() const { return m_state; }

    void Clear();

private:
    bool ParseFlags(lua_State* state, int position);

    const TArgSyntax* m_syntax = nullptr;
    lua_State* m_state = nullptr;
    // The given flags in the order they were read, by long name.
    std::vector<std::pair<wxString, std::unique_ptr<TArgument>>> m_flagArgs;
    std::vector<std::unique_ptr<TArgument>> m_args;
};

// Reading single values of a call (absolute stack positions). They run in a
// native function or a protected call and may raise Lua errors.

// Converts the value at `position` for the declared type; false, the
// argument unchanged, when the value does not fit.
bool ConvertArgumentFromLua(lua_State* state, TArgument& argument, TArgType declared,
                            int position);
// The kind of a table value given for a declared variant: sprite, rect,
// point, a list kind by its first element, else variant (not recognised).
TArgType GetArgumentType(lua_State* state, int position);
bool IsPointArgument(lua_State* state, int position);
bool IsRectArgument(lua_State* state, int position);
bool IsSpriteArgument(lua_State* state, int position);
// A table whose field "flags" is not nil.
bool IsArgumentFlags(lua_State* state, int position);
