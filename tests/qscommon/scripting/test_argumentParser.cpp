// The argument parser: Lua calls against syntaxes, each giving the values it
// read or the one error it logged, and never changing the stack.
#include "luaTestSupport.h"

#include "qscommon/scripting/argumentParser.h"
#include "qscommon/scripting/luaObject.h"

#include <functional>

using namespace luatest;

namespace
{
// LuaNative takes Probe as a template argument, so a test cannot pass it per-case data; the syntax
// travels through this static instead. It points at a syntax on the test's own stack, so it must
// be set again before each chunk that calls a probe.
const TArgSyntax* s_syntax = nullptr;
std::string s_outcome;

// Gives the type name and, if ToLua pushed a value, that value as Show renders it: an int argument
// of 2 becomes "int 2". A none argument pushes nothing and stays the bare word "none".
std::string Describe(lua_State* L, const TArgument& argument)
{
    std::string shown = ArgTypeName(argument.GetType()).utf8_string();
    const int top = lua_gettop(L);
    argument.ToLua(L);
    if (lua_gettop(L) > top)
        shown += " " + Show(L, -1);
    // Drops whatever ToLua pushed, so describing one argument leaves the stack as it was for the
    // next.
    lua_settop(L, top);
    return shown;
}

// The native function the calls go to: parses its own call against
// s_syntax and records what it read ("int 2, flag reset=bool true") or the
// error it logged.
int Probe(lua_State* L)
{
    // Must exist before the parse, since the error text is taken from the last record it captured.
    TLogCapture log;
    TArgParser parser;
    const int top = lua_gettop(L);
    const bool parsed = parser.ParseArguments(*s_syntax, L);
    // Checked before the parse result, so a changed stack shows up for accepted and refused calls
    // alike.
    if (lua_gettop(L) != top)
        s_outcome = "stack changed";
    else if (!parsed)
        s_outcome = log.Records().empty() ? "refused without a message"
                                          : "error: " + log.Records().back().message.utf8_string();
    else
    {
        s_outcome.clear();
        const TArgument* argument = nullptr;
        // GetArgument ends the loop by returning false past the last argument read; optional
        // arguments left out of the call therefore add no text.
        for (int i = 0; parser.GetArgument(i, &argument); ++i)
            s_outcome += (s_outcome.empty() ? "" : ", ") + Describe(L, *argument);
        // Counts the flags the call gave, not those the syntax defines. The name that comes back
        // is the long one, so r=true is reported as "flag reset=bool true".
        for (int i = 0; i < parser.GetFlagCount(); ++i)
        {
            wxString name;
            parser.GetFlagName(i, name);
            s_outcome += (s_outcome.empty() ? "flag " : ", flag ") + name.utf8_string() + "=" +
                         Describe(L, *parser.FindFlagArgument(name));
        }
        // Keeps an accepted call that read no values apart from an empty string left by mistake.
        if (s_outcome.empty())
            s_outcome = "nothing";
    }
    return 0;
}

using TFill = std::function<void(TArgSyntax&)>;

// Builds a function that adds the given arguments in order; the bool of each pair says whether the
// argument is mandatory. The list is captured by copy because the returned function outlives this
// call.
TFill Args(std::vector<std::pair<TArgType, bool>> args)
{
    return [args](TArgSyntax& syntax) {
        for (const auto& arg : args)
            syntax.AddArg(arg.first, arg.second);
    };
}

// Wraps another fill: its arguments are added first, then an optional bool flag with the names r
// and reset.
TFill WithReset(TFill fill)
{
    return [fill](TArgSyntax& syntax) {
        fill(syntax);
        syntax.AddFlag("r", "reset", eArgBool, false);
    };
}

class ArgParser : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        lua_register(L, "probe", LuaNative<Probe>);
        MakeScenes();
        // Lua API calls such as lua_setglobal can raise an error, which needs a protected call
        // around it. MakeScenes has to run first, because it provides the kitchen object used
        // here.
        LuaProtectedCall(L, [this](lua_State* L) {
            CreateQuorvellanObject(L, kitchen);
            lua_setglobal(L, "kitchenValue");
        });
    }
};

TEST_F(ArgParser, CallsAgainstSyntaxes)
{
    const TFill oneString = Args({{eArgString, true}});
    // Numbers are cut towards zero (2.7 gives 2, -2.7 gives -2), values beyond the int range stop
    // at its limits, and NaN gives 0. The string '2' is refused, although Lua itself would convert
    // it in arithmetic.
    const TFill optionalInt = Args({{eArgInt, false}});
    // A last table with a flags key is taken as the flag table even if it also has x and y. The
    // optional point then counts as left out, while the mandatory one is reported as missing.
    const TFill optionalPoint = Args({{eArgPoint, false}});
    const TFill mandatoryPoint = Args({{eArgPoint, true}});
    // For a variant the table's content picks the type: x and y make a point, width and height on
    // top make a rect, and a list takes its type from its elements. Both {} and {{}} give none,
    // and a function is refused.
    const TFill variant = Args({{eArgVariant, false}});
    // An object may be given as a path, as an id in text form or as an object value. An empty
    // string and '(-1,-1)' read as the empty object, whereas a path that finds nothing is an
    // error.
    const TFill object = Args({{eArgObject, false}});
    // The flag is demanded even when the call has no flag table at all, so probe() and probe(1)
    // fail just like probe({flags=1}).
    const TFill mandatoryFlag = [](TArgSyntax& syntax) {
        syntax.AddArg(eArgInt, false);
        syntax.AddFlag("m", "mode", eArgInt, true);
    };
    struct Case
    {
        TFill syntax;
        const char* call;
        const char* outcome;
    };
    // The flags cases fix three rules: the value of the flags key does not matter (flags=false
    // works), an unknown flag such as foo is passed over silently, and the long name wins when
    // both are given, so reset=true with r=false reads true.
    const Case cases[] = {
        {oneString, "probe()", "error: Command has too few arguments."},
        {oneString, "probe({flags=1})",
         "error: Command has too few arguments, flags found instead of Argument #1."},
        {oneString, "probe(5)", "error: Wrong argument type for Argument #1 (expected string)"},
        {oneString, "probe(nil)", "error: Wrong argument type for Argument #1 (expected string)"},
        {oneString, "probe({'a'})", "error: Wrong argument type for Argument #1 (expected string)"},
        {oneString, "probe('Gr\xc3\xbc\xc3\x9f" "e')", "string 'Gr\xc3\xbc\xc3\x9f" "e'"},
        {optionalInt, "probe(2.7)", "int 2"},
        {optionalInt, "probe(-2.7)", "int -2"},
        {optionalInt, "probe(1e12)", "int 2147483647"},
        {optionalInt, "probe(-1e12)", "int -2147483648"},
        {optionalInt, "probe(0/0)", "int 0"},
        {optionalInt, "probe('2')", "error: Wrong argument type for Argument #1 (expected int)"},
        {optionalInt, "probe(true)", "error: Wrong argument type for Argument #1 (expected int)"},
        {optionalInt, "probe(1, 2)",
         "error: Command has more arguments than defined in command syntax."},
        {optionalInt, "probe()", "nothing"},
        {Args({{eArgFloat, true}, {eArgPath, false}}), "probe(0.5, 'qorpath:a.ogg')",
         "float 0.5, path 'a.ogg'"},
        {Args({{eArgString, true}}), "probe(('x'):rep(3))", "string 'xxx'"},
        {WithReset(optionalInt), "probe({flags=1}, 3)", "error: Flags must be last parameter."},
        {WithReset(optionalInt), "probe(4, {flags=false, reset=true})", "int 4, flag reset=bool true"},
        {WithReset(optionalInt), "probe({flags=1, r=true})", "flag reset=bool true"},
        {WithReset(optionalInt), "probe({flags=1, reset=false})", "flag reset=bool false"},
        {WithReset(optionalInt), "probe({flags=1, reset=true, r=false})", "flag reset=bool true"},
        {WithReset(optionalInt), "probe({flags=1, foo=3})", "nothing"},
        {WithReset(optionalInt), "probe({flags=1, reset=1})",
         "error: Wrong argument type for Flag reset (expected bool)"},
        {mandatoryFlag, "probe()", "error: Mandatory flag mode is missing."},
        {mandatoryFlag, "probe(1)", "error: Mandatory flag mode is missing."},
        {mandatoryFlag, "probe({flags=1})", "error: Mandatory flag mode is missing."},
        {mandatoryFlag, "probe({flags=1, m=2.5})", "flag mode=int 2"},
        {variant, "probe({x=1, y=2})", "point {x=1,y=2}"},
        {variant, "probe({x=1, y=2, width=3, height=4})", "rect {height=4,width=3,x=1,y=2}"},
        {variant, "probe({1.5, 2})", "floatlist {1.5,2}"},
        {variant, "probe({})", "none"},
        {variant, "probe({{x=1, y=2}})", "pointlist {{x=1,y=2}}"},
        {variant, "probe({{x=1, y=2, width=3, height=4}})", "rectlist {{height=4,width=3,x=1,y=2}}"},
        {variant, "probe({'a', 'b'})", "stringlist {'a','b'}"},
        {variant, "probe({emptyObject})", "qorobjectlist {<---Empty--->}"},
        {variant, "probe({path='a.png'})",
         "sprite {path='a.png',pause=-1,position={x=0,y=0},transparency=-1,transpcolor=0}"},
        {variant, "probe({{}})", "none"},
        {variant, "probe('text')", "string 'text'"},
        {variant, "probe(3)", "float 3"},
        {variant, "probe(false)", "bool false"},
        {variant, "probe(print)", "error: Wrong argument type for Argument #1 (expected variant)"},
        {optionalPoint, "probe({x=1, y=2, flags=1})", "nothing"},
        {mandatoryPoint, "probe({x=1, y=2, flags=1})",
         "error: Command has too few arguments, flags found instead of Argument #1."},
        {mandatoryPoint, "probe({x=1})", "error: Wrong argument type for Argument #1 (expected point)"},
        {object, "probe('Scenes[Kitchen]')", "qorobject <Kitchen (4,3)>"},
        {object, "probe('(4,1)')", "qorobject <Cellar (4,1)>"},
        {object, "probe(kitchenValue)", "qorobject <Kitchen (4,3)>"},
        {object, "probe('')", "qorobject <---Empty--->"},
        {object, "probe('(-1,-1)')", "qorobject <---Empty--->"},
        {object, "probe('Scenes[Attic]')", "error: Wrong argument type for Argument #1 (expected qorobject)"},
        {object, "probe(5)", "error: Wrong argument type for Argument #1 (expected qorobject)"},
        {Args({{eArgIntList, true}}), "probe({1, 2.9, -3})", "intlist {1,2,-3}"},
        {Args({{eArgIntList, true}}), "probe({1, 'x'})",
         "error: Wrong argument type for Argument #1 (expected intlist)"},
        {Args({{eArgObjectList, true}}), "probe({'Scenes[Hall]', '(4,3)'})",
         "qorobjectlist {<Hall (4,0)>,<Kitchen (4,3)>}"},
        {Args({{eArgStringList, true}, {eArgBool, false}}), "probe({'a'}, true)",
         "stringlist {'a'}, bool true"},
    };
    for (const Case& c : cases)
    {
        TArgSyntax syntax;
        c.syntax(syntax);
        s_syntax = &syntax;
        // Shows up in the comparison if the chunk never reaches Probe, instead of the previous
        // case's outcome.
        s_outcome = "not called";
        // An empty result means no Lua error. That holds for refused calls too, because Probe
        // records the refusal and returns normally.
        EXPECT_EQ(RunChunk(c.call), "") << c.call;
        EXPECT_EQ(s_outcome, c.outcome) << c.call;
    }
    // Every counted handle the parsers took is given back: only the global
    // kitchenValue holds one.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(ScriptCount(kitchen), 1);
    // The '(4,1)' case read the cellar, so a handle kept by its parser would show here.
    EXPECT_EQ(ScriptCount(cellar), 0);
}

// Errors raised by Lua during a parse are not turned into a logged refusal: they leave Probe and
// reach RunChunk, which returns their text.
TEST_F(ArgParser, LuaErrorsWhileReadingPassThrough)
{
    TArgSyntax syntax;
    syntax.AddArg(eArgObject, true);
    s_syntax = &syntax;
    // A sprite value is a user data but no object value.
    EXPECT_NE(RunChunk("probe(createSprite('a.png'))"), "");
    // A metamethod that raises while a flag is looked up.
    TArgSyntax flags;
    flags.AddArg(eArgInt, false);
    flags.AddFlag("r", "reset", eArgBool, false);
    s_syntax = &flags;
    // The flags key is present in the table itself, so it does not trigger __index; looking up the
    // absent reset or r does.
    EXPECT_NE(RunChunk("probe(setmetatable({flags=1}, {__index=function() error('boom') end}))"), "");
    EXPECT_EQ(lua_gettop(L), 0);
}

// Looks the flags of its own call up by short, long and unknown names.
int ProbeLookups(lua_State* L)
{
    TArgParser parser;
    if (!parser.ParseArguments(*s_syntax, L))
        return 0;
    // Starts after the parse, so the counts below see just the messages of the lookups.
    TLogCapture log;
    const TArgument* byShort = parser.FindFlagArgument("r");
    const TArgument* byLong = nullptr;
    const bool given = parser.GetFlagArgument("reset", &byLong);
    s_outcome = parser.IsEdit() ? "edit" : "no edit";
    // Both names must lead to the same stored argument, not to two equal ones. A flag given as
    // false still counts as given.
    s_outcome += given && byShort == byLong ? ", r is reset" : ", no reset";
    if (!parser.FindFlagArgument("zz") && log.Count(eLogError, "Invalid flag \"zz\".") == 1)
        s_outcome += ", zz invalid";
    wxString name;
    // The flag count is one past the last valid index, the nearest position that must be refused.
    if (!parser.GetFlagName(parser.GetFlagCount(), name) &&
        log.Count(eLogError, "Position out of range.") == 1)
        s_outcome += ", position out of range";
    return 0;
}

TEST_F(ArgParser, FlagLookups)
{
    TArgSyntax syntax;
    syntax.AddFlag("r", "reset", eArgBool, false);
    syntax.AddFlag("ed", "edit", eArgBool, false);
    s_syntax = &syntax;
    lua_register(L, "lookups", LuaNative<ProbeLookups>);
    ASSERT_EQ(RunChunk("lookups({flags=1, edit=true, r=false})"), "");
    EXPECT_EQ(s_outcome, "edit, r is reset, zz invalid, position out of range");
    // An edit flag that is given but false does not make the call an edit, and reset is absent
    // this time, so neither of its names finds an argument.
    ASSERT_EQ(RunChunk("lookups({flags=1, ed=false})"), "");
    EXPECT_EQ(s_outcome, "no edit, no reset, zz invalid, position out of range");
}
} // namespace
