// Script-command argument values: setters, adders, conversions, copies and
// what they push to Lua.
#include "luaTestSupport.h"

#include "qscommon/scripting/argument.h"

#include <functional>

using namespace luatest;

namespace
{
// "type value": the kind's name and what ToLua pushes (nothing for none).
std::string Describe(const TArgument& argument)
{
    // Filled inside the protected call, where an error raised by ToLua or Show is caught instead
    // of ending the process.
    std::string shown;
    LuaProtectedCall(L, [&](lua_State* L) {
        // The height before the push tells how many values ToLua left. One value is shown after
        // the kind, none leaves the kind alone as in "none", and any other number is written out
        // so that the comparison with the expected text fails.
        const int top = lua_gettop(L);
        argument.ToLua(L);
        shown = ArgTypeName(argument.GetType()).utf8_string();
        if (lua_gettop(L) == top + 1)
            shown += " " + Show(L, -1);
        else if (lua_gettop(L) != top)
            shown += " (pushed " + std::to_string(lua_gettop(L) - top) + " values)";
    });
    return shown;
}

class Argument : public LuaTest
{
};

TEST_F(Argument, KindsConversionsAndWhatLuaSees)
{
    // The scenes must exist before the table is run: cases look them up by path, as
    // "Scenes[Cellar]", or by id text, as "(4,2)" for Garden, the third scene made.
    MakeScenes();
    struct Case
    {
        const char* name;
        // Where a conversion is expected to answer false, the case returns the negated result, so
        // true means that the case went as planned. ConvertToInt on an int is such a case, as
        // there is nothing to convert.
        std::function<bool(TArgument&)> make; // false: an operation answered false
        // Compared with the text of Describe. Show sorts table keys, which is why a rect reads
        // height, width, x, y.
        const char* shown;
    };
    // The rows fix these rules. Adding to a value of another kind drops it and starts a list, so
    // "x" followed by Add(5) is {5}. Floats are cut towards zero, 2.9 to 2 and -2.9 to -2, and
    // 1e12 stops at the largest 32-bit int. A text that names no object stays as it was when the
    // conversion fails.
    const Case cases[] = {
        {"new argument", [](TArgument&) { return true; }, "none"},
        {"bool", [](TArgument& a) { a.Set(true); return true; }, "bool true"},
        {"int", [](TArgument& a) { a.Set(-7); return true; }, "int -7"},
        {"float keeps 64 bits for Lua", [](TArgument& a) { a.Set(0.1); return true; }, "float 0.1"},
        {"point", [](TArgument& a) { a.Set(wxPoint(-2, -2)); return true; }, "point {x=-2,y=-2}"},
        {"rect", [](TArgument& a) { a.Set(wxRect(1, 2, 3, 4)); return true; },
         "rect {height=4,width=3,x=1,y=2}"},
        {"string", [](TArgument& a) { a.Set(wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f" "e")); return true; },
         "string 'Gr\xc3\xbc\xc3\x9f" "e'"},
        {"path prefix dropped", [](TArgument& a) { a.SetPath("qorpath:snd/door.ogg"); return true; },
         "path 'snd/door.ogg'"},
        {"path of the prefix alone", [](TArgument& a) { a.SetPath("qorpath:"); return true; }, "path ''"},
        {"prefix in another case stays", [](TArgument& a) { a.SetPath("QorPath:x.ogg"); return true; },
         "path 'QorPath:x.ogg'"},
        {"prefix only at the start", [](TArgument& a) { a.SetPath("a/qorpath:x"); return true; },
         "path 'a/qorpath:x'"},
        {"object", [this](TArgument& a) { a.Set(kitchen); return true; }, "qorobject <Kitchen (4,3)>"},
        {"empty object", [](TArgument& a) { a.Set(TQuorvellanObject()); return true; },
         "qorobject <---Empty--->"},
        {"Add(5) to a string", [](TArgument& a) { a.Set(wxString("x")); a.Add(5); return true; },
         "intlist {5}"},
        {"Add(5), Add(6)", [](TArgument& a) { a.Add(5); a.Add(6); return true; }, "intlist {5,6}"},
        {"Add of a text", [](TArgument& a) { a.Set(3); a.Add(wxString("a")); a.Add(wxString("b")); return true; },
         "stringlist {'a','b'}"},
        {"Add of an object", [this](TArgument& a) { a.Add(hall); a.Add(kitchen); return true; },
         "qorobjectlist {<Hall (4,0)>,<Kitchen (4,3)>}"},
        {"empty float list", [](TArgument& a) { a.Set(std::vector<float>()); return true; }, "floatlist {}"},
        {"list replaced in place",
         [](TArgument& a) { a.Set(std::vector<int>{1, 2, 3}); a.Set(std::vector<int>{4}); return true; },
         "intlist {4}"},
        {"sprite list",
         [](TArgument& a) {
             // Only the path and the position are set here; the pause, transparency and
             // transpcolor in the expected text are what a sprite reports when they are left
             // alone.
             TSprite sprite;
             sprite.SetPath(TCharHolder("a.png"));
             sprite.SetPosition(wxPoint(3, 4), 0);
             a.Set(std::vector<TSprite>{sprite});
             return true;
         },
         "spritelist {{path='a.png',pause=-1,position={x=3,y=4},transparency=-1,transpcolor=0}}"},
        {"rect list", [](TArgument& a) { a.Set(std::vector<wxRect>{wxRect(0, 0, 1, 1)}); return true; },
         "rectlist {{height=1,width=1,x=0,y=0}}"},
        {"ConvertToInt 2.9", [](TArgument& a) { a.Set(2.9); return a.ConvertToInt(); }, "int 2"},
        {"ConvertToInt -2.9", [](TArgument& a) { a.Set(-2.9); return a.ConvertToInt(); }, "int -2"},
        {"ConvertToInt saturates", [](TArgument& a) { a.Set(1e12); return a.ConvertToInt(); },
         "int 2147483647"},
        {"ConvertToInt of an int", [](TArgument& a) { a.Set(4); return !a.ConvertToInt(); }, "int 4"},
        {"ConvertToIntList of floats",
         [](TArgument& a) { a.Set(std::vector<float>{1.5f, -1.5f}); return a.ConvertToIntList(); },
         "intlist {1,-1}"},
        {"ConvertToIntList of none", [](TArgument& a) { return a.ConvertToIntList(); }, "intlist {}"},
        {"ConvertToObject of none", [](TArgument& a) { return a.ConvertToObject(); }, "qorobject <---Empty--->"},
        {"ConvertToObject of a path",
         [](TArgument& a) { a.Set(wxString("Scenes[Cellar]")); return a.ConvertToObject(); },
         "qorobject <Cellar (4,1)>"},
        {"ConvertToObject of an id text",
         [](TArgument& a) { a.Set(wxString("(4,2)")); return a.ConvertToObject(); },
         "qorobject <Garden (4,2)>"},
        {"ConvertToObject of a missing object keeps the text",
         [](TArgument& a) { a.Set(wxString("Scenes[Attic]")); return !a.ConvertToObject(); },
         "string 'Scenes[Attic]'"},
        {"ConvertToObjectList",
         [](TArgument& a) {
             // A list may mix paths and id texts; the objects come out in the order of the texts.
             a.Set(std::vector<TCharHolder>{TCharHolder("Scenes[Hall]"), TCharHolder("(4,3)")});
             return a.ConvertToObjectList();
         },
         "qorobjectlist {<Hall (4,0)>,<Kitchen (4,3)>}"},
        {"ConvertToObjectList with a missing object keeps both texts",
         [](TArgument& a) {
             // The first text would resolve by itself, but one miss refuses the whole list, so no
             // half-converted list is left behind.
             a.Set(std::vector<TCharHolder>{TCharHolder("Scenes[Hall]"), TCharHolder("Scenes[Attic]")});
             return !a.ConvertToObjectList();
         },
         "stringlist {'Scenes[Hall]','Scenes[Attic]'}"},
        {"CopyTo of a path stays a path",
         [](TArgument& a) {
             TArgument source;
             // SetPath takes off one prefix and leaves "qorpath:x". A copy that went through the
             // prefix removal again would end up as "x", which the doubled prefix makes visible.
             source.SetPath("qorpath:qorpath:x");
             source.CopyTo(a);
             return true;
         },
         "path 'qorpath:x'"},
        {"CopyTo of a list into a list",
         [](TArgument& a) {
             TArgument source;
             source.Set(std::vector<wxPoint>{wxPoint(1, 2)});
             // The target starts with more points than the source, so points left over or appended
             // to would show in the result.
             a.Set(std::vector<wxPoint>{wxPoint(5, 5), wxPoint(6, 6)});
             source.CopyTo(a);
             return true;
         },
         "pointlist {{x=1,y=2}}"},
        {"CopyTo of none clears", [](TArgument& a) { a.Set(3); TArgument().CopyTo(a); return true; }, "none"},
        {"CopyTo onto itself", [](TArgument& a) { a.Set(8); a.CopyTo(a); return true; }, "int 8"},
    };
    for (const Case& c : cases)
    {
        TArgument argument;
        EXPECT_TRUE(c.make(argument)) << c.name;
        EXPECT_EQ(Describe(argument), c.shown) << c.name;
        // Neither the operation nor Describe may leave values on the Lua stack, where they would
        // pile up from case to case.
        EXPECT_EQ(lua_gettop(L), 0) << c.name;
    }
}

// A getter does not convert: asked for another kind it answers a fixed default. That is zero or
// empty for most kinds, but (-1,-1) for a point.
TEST_F(Argument, GettersOfAnotherKindGiveTheirDefaults)
{
    TArgument none;
    EXPECT_FALSE(none.GetBool());
    EXPECT_EQ(none.GetInt(), 0);
    EXPECT_EQ(none.GetFloat(), 0.0f);
    EXPECT_EQ(none.GetPoint(), wxPoint(-1, -1));
    EXPECT_EQ(none.GetRect(), wxRect(0, 0, 0, 0));
    EXPECT_TRUE(none.GetString().empty());
    EXPECT_TRUE(none.GetSprite().IsEmpty());
    EXPECT_TRUE(none.GetObject().IsEmpty());
    EXPECT_TRUE(none.GetIntList().empty());
    EXPECT_TRUE(none.GetObjectList().empty());

    // Path and string are separate kinds although both hold text, so neither getter answers for
    // the other.
    TArgument path;
    path.SetPath("a.png");
    EXPECT_TRUE(path.GetString().empty());
    EXPECT_EQ(path.GetPath(), "a.png");
    TArgument text;
    text.Set(wxString("a.png"));
    EXPECT_TRUE(text.GetPath().empty());

    TArgument number;
    number.Set(0.1);
    // The getter narrows to float, hence 0.1f, whereas Lua is given the value at double precision.
    EXPECT_EQ(number.GetFloat(), 0.1f);
    EXPECT_EQ(number.GetInt(), 0);

    TArgument any;
    // This id text stands for the "any" object, so the conversion succeeds without a record to
    // find.
    any.Set(wxString("(-2,-2)"));
    ASSERT_TRUE(any.ConvertToObject());
    EXPECT_TRUE(any.GetObject().IsAnyObject());
}

// GetLuaRefCountObject takes a script reference, and an argument set from its pointer owns that
// reference until it is given another value or destroyed. ScriptCount takes a reference of its own
// to read the count, subtracts it and gives it back, so it can be called at any point without
// changing the result.
TEST_F(Argument, ObjectHandlesGiveBackExactlyTheirReference)
{
    MakeScenes();
    {
        TArgument counted;
        counted.Set(static_cast<const TQuorvellanObject*>(kitchen.GetLuaRefCountObject()));
        EXPECT_EQ(ScriptCount(kitchen), 1);
        TArgument copy;
        counted.CopyTo(copy);
        EXPECT_EQ(ScriptCount(kitchen), 1); // the copy is uncounted
        EXPECT_EQ(copy.GetObject().GetId(), kitchen.GetId());
        // Another value of any kind releases the counted handle: the count falls from 1 to 0,
        // while the uncounted copy still names the kitchen.
        counted.Set(3);
        EXPECT_EQ(ScriptCount(kitchen), 0);
        EXPECT_EQ(copy.GetObject().GetId(), kitchen.GetId());
        // A counted handle held at its destruction is given back too.
        counted.Set(static_cast<const TQuorvellanObject*>(hall.GetLuaRefCountObject()));
        EXPECT_EQ(ScriptCount(hall), 1);
    }
    EXPECT_EQ(ScriptCount(hall), 0);
    // The copy was destroyed with the block as well; had it given back a reference it never took,
    // the count would be below zero.
    EXPECT_EQ(ScriptCount(kitchen), 0);

    // A handle whose object is removed reads as empty.
    TArgument held;
    // Set from a plain handle, so no script reference is involved in what follows.
    held.Set(cellar);
    TQuorvellanObject doomed = cellar;
    ASSERT_TRUE(db->RemoveObject(doomed));
    // Nothing touched the argument since the removal; the handle it holds finds out by itself that
    // its object is gone.
    EXPECT_TRUE(held.GetObject().IsEmpty());
}
} // namespace
