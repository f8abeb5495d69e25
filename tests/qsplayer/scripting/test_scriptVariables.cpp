// The scripts' globals in savegames: the records a save makes, the round
// trip through a written savegame state, and loads of crafted records.
#include "qscommon/scripting/luaTestSupport.h"

#include "baselib/file_test_support.h"
#include "datastruct/datagrp.h"
#include "datastruct/tableids.h"
#include "datastruct/xmlwriter.h"
#include "qsplayer/scripting/playercommands.h"
#include "qsplayer/scripting/scriptingutils.h"

#include <fstream>

using namespace luatest;

namespace
{
class ScriptVariables : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        ASSERT_TRUE(InitPlayerCommands(db.get(), kSettingsDir));
    }
    void TearDown() override
    {
        ClosePlayerCommands();
        LuaTest::TearDown();
    }

    // The savegame's way: the records are made, the state is written and the
    // table emptied; `between` runs; the state is read back into the
    // database and the globals are made from it.
    void SaveAndLoad(const std::string& between)
    {
        SaveGlobalScriptVariables(*db);
        TXMLStringWriter writer;
        ASSERT_TRUE(db->SaveSaveGame(writer));
        std::ofstream(dir.Path("state.xml"), std::ios::binary)
            .write(writer.GetBuffer().GetData(), writer.GetBuffer().GetLen());
        db->ResetActiveData(eScriptVariables);
        ASSERT_EQ(RunChunk(between), "");
        ASSERT_TRUE(db->LoadSaveGame(dir.Name("state.xml"), ""));
        LoadGlobalScriptVariables(*db);
        EXPECT_EQ(db->GetListSize(eScriptVariables), 0);
    }

    // The records of the globals, by name.
    TQuorvellanObject GlobalRecord(const std::string& name)
    {
        TQList all;
        db->GetList(eScriptVariables, all, false);
        for (TQuorvellanObject* record : all)
            if (record->GetBool(Fld::ScriptVariableIsGlobalVar) && record->GetName() == wxString::FromUTF8(name))
                return *record;
        return TQuorvellanObject();
    }

    // A record made as a savegame would hold it.
    TQuorvellanObject Var(const TQuorvellanObject& parent, const char* name, int keyType, int valueType,
                          const char* value = nullptr)
    {
        TQuorvellanObject record = parent.IsEmpty()
                                       ? db->CreateActiveObject(eScriptVariables, TQuorvellanObject())
                                       : db->CreateObject(eScriptVariables, parent, Fld::ScriptVariableItems);
        record.SetName(TCharHolder(name));
        record.SetValue(Fld::ScriptVariableKeyType, keyType, eSendEventNever);
        record.SetValue(Fld::ScriptVariableValueType, valueType, eSendEventNever);
        record.SetValue(Fld::ScriptVariableIsGlobalVar, parent.IsEmpty(), eSendEventNever);
        if (value)
            record.SetValue(Fld::ScriptVariableValue, value, eSendEventNever);
        return record;
    }

    filetest::TempDir dir{"qvscriptvars"};
};

TEST_F(ScriptVariables, GlobalsRoundTripThroughTheSavegameState)
{
    ASSERT_EQ(RunChunk("score = 10; flag = false; half = 0.5; third = 1/3; big = 1e300; far = -1/0\n"
                       "list = {1, 2, x = 'a'}; _G[5] = 'five'; keys = {[1.5] = 'a', [-2] = 'b'}\n"
                       "greeting = 'Grüße'; code = 'os.exit()'; nested = {a = {b = {c = true}}}\n"
                       "gone = {_temporary_ = true, a = 1}; fn = function() end; obj = emptyObject\n"
                       "nul = 'a\\0b'; game = 5; eFadeIn = 7; startSound = 'x'\n"
                       "t = {}; t.self = t"),
              "");
    TLogCapture log;
    SaveGlobalScriptVariables(*db);

    // One record of a plain global, and one of a table with its entries.
    const TQuorvellanObject score = GlobalRecord("score");
    ASSERT_FALSE(score.IsEmpty());
    EXPECT_EQ(score.GetInt(Fld::ScriptVariableKeyType), 4);
    EXPECT_EQ(score.GetInt(Fld::ScriptVariableValueType), 3);
    EXPECT_EQ(score.GetStr(Fld::ScriptVariableValue), "10");
    EXPECT_EQ(GlobalRecord("flag").GetStr(Fld::ScriptVariableValue), "false");
    EXPECT_EQ(GlobalRecord("half").GetStr(Fld::ScriptVariableValue), "0.5");
    TQList items;
    GlobalRecord("list").GetLinks(Fld::ScriptVariableItems, eTypeOrderUnsorted, items);
    ASSERT_EQ(items.size(), 3u);
    for (const TQuorvellanObject* item : items)
        EXPECT_FALSE(item->GetBool(Fld::ScriptVariableIsGlobalVar));
    // Nothing of the engine's, no function, object, temporary table or text
    // with a NUL.
    for (const char* name : {"game", "eFadeIn", "startSound", "print", "fn", "obj", "gone", "nul"})
        EXPECT_TRUE(GlobalRecord(name).IsEmpty()) << name;
    // The table that holds itself: saved once, without the entry that leads
    // back to it, and one warning naming it.
    EXPECT_EQ(log.Count(eLogWarning, "An entry of the lua table 't' that refers back to a table holding it was "
                                     "not saved."),
              1);
    EXPECT_EQ(log.Count(eLogWarning, "nested levels"), 0);
    EXPECT_EQ(log.Count(eLogWarning, "A text in the lua variable 'nul' was not saved"), 1);
    EXPECT_EQ(lua_gettop(L), 0);

    SaveAndLoad("score, flag, half, third, big, far, list, keys, greeting, code, nested, t = nil\n"
                "_G[5], gone, fn, obj = nil; nul = 'kept'");

    struct Case
    {
        std::string expression;
        const char* value;
    };
    const Case cases[] = {
        {"score", "10"},
        {"flag", "false"},
        {"half", "0.5"},
        {"third == 1/3", "true"},
        {"big == 1e300", "true"},
        {"far == -1/0", "true"},
        // Number keys stay numbers inside tables; a global's becomes a name.
        {"list", "{1=1,2=2,x='a'}"},
        {"_G['5'], _G[5]", "'five', nil"},
        {"keys[1.5], keys[-2], keys[1]", "'a', 'b', nil"},
        {"greeting", "'Grüße'"},
        {"code", "'os.exit()'"},
        {"nested.a.b.c", "true"},
        {"type(t), t.self", "'table', nil"},
        // A global of a stored kind that the savegame does not hold is gone.
        {"nul", "nil"},
        {"gone, fn", "nil, nil"},
        // Engine names keep what the script gave them.
        {"game, eFadeIn, startSound", "5, 7, 'x'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptVariables, ValuesLeftOnTheStackChangeNoLevel)
{
    ASSERT_TRUE(lua_checkstack(L, 30));
    for (int i = 0; i < 30; ++i)
        lua_pushinteger(L, i);
    ASSERT_EQ(RunChunk("t = {}; t.self = t; deep = {{{{{{{{{'nine'}}}}}}}}}"), "");
    SaveAndLoad("t, deep = nil");
    EXPECT_EQ(Eval("type(t), t.self"), "'table', nil");
    EXPECT_EQ(Eval("deep[1][1][1][1][1][1][1][1][1]"), "'nine'");
    EXPECT_EQ(lua_gettop(L), 30);
    lua_settop(L, 0);
}

TEST_F(ScriptVariables, ASaveWithoutRecordsChangesNoGlobal)
{
    ASSERT_EQ(RunChunk("score = 3"), "");
    LoadGlobalScriptVariables(*db);
    EXPECT_EQ(Eval("score"), "3");

    // Without a Lua state nothing is made, and a load still empties the
    // table.
    Var(TQuorvellanObject(), "score", 4, 3, "4");
    ClosePlayerCommands();
    SaveGlobalScriptVariables(*db);
    EXPECT_EQ(db->GetListSize(eScriptVariables), 1);
    LoadGlobalScriptVariables(*db);
    EXPECT_EQ(db->GetListSize(eScriptVariables), 0);
    ASSERT_TRUE(InitPlayerCommands(db.get(), kSettingsDir));
}

TEST_F(ScriptVariables, AGlobalWhoseWalkFailsLeavesNoRecords)
{
    // The lookup of "_temporary_" in g's inner table raises.
    ASSERT_EQ(RunChunk("g = {a = 1, b = {c = 2}, d = 'x'}\n"
                       "setmetatable(g.b, {__index = function() error('boom') end})\n"
                       "before, after = 1, 2"),
              "");
    TLogCapture log;
    SaveGlobalScriptVariables(*db);
    EXPECT_TRUE(log.Has(eLogError, "The lua variable 'g' was not saved:"));
    EXPECT_TRUE(GlobalRecord("g").IsEmpty());
    EXPECT_FALSE(GlobalRecord("before").IsEmpty());
    EXPECT_FALSE(GlobalRecord("after").IsEmpty());
    // before, after and the record that says the savegame carries the state.
    EXPECT_EQ(db->GetListSize(eScriptVariables), 3);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptVariables, ATableThatHoldsItselfIsSavedOnce)
{
    // Twenty links to itself would make 20^9 records.
    ASSERT_EQ(RunChunk("t = {x = 1}; for i = 1, 20 do t[i] = t end; u = {v = {}}; u.v.back = u; u.v.n = 2"), "");
    TLogCapture log;
    ASSERT_TRUE(SaveGlobalScriptVariables(*db));
    // t and t.x; u, u.v and u.v.n; the record of the state.
    EXPECT_EQ(db->GetListSize(eScriptVariables), 6);
    EXPECT_EQ(log.Count(eLogWarning, "that refers back to a table holding it"), 2);
}

TEST_F(ScriptVariables, ASaveKeepsEveryEntryOfALargeTable)
{
    ASSERT_EQ(RunChunk("big = {}; for i = 1, 60000 do big[i] = i end"), "");
    SaveAndLoad("big = nil");
    EXPECT_EQ(Eval("#big, big[50000], big[60000]"), "60000, 50000, 60000");
}

TEST_F(ScriptVariables, ASavePastItsRecordLimitFailsWhole)
{
    ASSERT_EQ(RunChunk("a = 1; list = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}"), "");
    TLogCapture log;
    EXPECT_FALSE(SaveGlobalScriptVariables(*db, 10));
    EXPECT_EQ(db->GetListSize(eScriptVariables), 0) << "no partial savegame state is left";
    EXPECT_TRUE(log.Has(eLogError, "The game was not saved: the lua variables need more than 10 savegame records"));
    EXPECT_EQ(lua_gettop(L), 0);
    // Within the limit the same globals save (beside them the record of
    // the state, which the limit does not count).
    EXPECT_TRUE(SaveGlobalScriptVariables(*db, 12));
    EXPECT_EQ(db->GetListSize(eScriptVariables), 13);
}

TEST_F(ScriptVariables, ALoadRemovesTheGlobalsMadeAfterTheSave)
{
    ASSERT_EQ(RunChunk("chapter = 1; kept = {a = 1}"), "");
    SaveAndLoad("chapter = 2; puzzleSolved = true; later = {1}; name = 'x'; _G[7] = 1\n"
                "scratch = {_temporary_ = true}; function helper() end; game = 3");
    struct Case
    {
        const char* expression;
        const char* value;
    };
    const Case cases[] = {
        {"chapter, kept.a", "1, 1"},
        {"puzzleSolved, later, name, _G[7]", "nil, nil, nil, nil"},
        // Kinds a savegame does not store, and the engine's names, stay.
        {"type(scratch), type(helper), game", "'table', 'function', 3"},
        {"type(print), type(startAction)", "'function', 'function'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptVariables, ALoadRemovesExactlyTheGlobalsASaveWouldStore)
{
    // What the save leaves out, the load leaves alone: the save and the
    // load's removal ask one question of each global.
    ASSERT_EQ(RunChunk("counts = setmetatable({}, {__index = function() return 0 end}); counts.apples = 3\n"
                       "odd = '\\255\\254'\n"
                       "touchy = setmetatable({n = 1}, {__index = function() error('boom') end})\n"
                       "plain = {n = 1}; kept = 1"),
              "");
    {
        TLogCapture quiet;
        SaveAndLoad("plain = nil; kept = 2");
    }
    struct Case
    {
        const char* expression;
        const char* value;
    };
    const Case cases[] = {
        // A table whose __index answers every key is temporary for the save
        // (its "_temporary_" reads 0): it keeps its data.
        {"counts.apples, counts.pears", "3, 0"},
        // A string that is not UTF-8 is not saved.
        {"#odd", "2"},
        // A table whose lookup raises is not saved either.
        {"rawget(touchy, 'n')", "1"},
        // What was saved comes back.
        {"plain.n, kept", "1, 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptVariables, ASaveWithoutGlobalsStillRestoresTheScriptsState)
{
    // No global of a stored kind exists when the game is saved (only
    // functions): the globals made afterwards are gone after the load.
    ASSERT_EQ(RunChunk("function helper() return 1 end"), "");
    SaveAndLoad("later = 1; notes = {a = 1}");
    EXPECT_EQ(Eval("later, notes, helper()"), "nil, nil, 1");
    EXPECT_EQ(lua_gettop(L), 0);
}

// Savegames of an earlier version carry no record of the scripts' state:
// one that holds globals still stands for the whole state (the globals made
// afterwards go), one without any changes no global.
TEST_F(ScriptVariables, AnEarlierSavegameStandsForTheStateOnlyWhenItHoldsGlobals)
{
    struct Case
    {
        const char* name;
        bool withGlobal; // the savegame holds the global "chapter" = 3
        const char* after;
    } cases[] = {
        {"with a global", true, "3, nil, 1"},
        {"without globals", false, "2, 2, 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RunChunk("chapter = 2; later = 2; function helper() return 1 end"), "");
        if (c.withGlobal)
            Var(TQuorvellanObject(), "chapter", 4, 3, "3");
        LoadGlobalScriptVariables(*db);
        EXPECT_EQ(Eval("chapter, later, helper()"), c.after);
        EXPECT_EQ(db->GetListSize(eScriptVariables), 0);
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptVariables, CraftedRecordsLoadOnlyPlainValuesAndFreshTables)
{
    ASSERT_EQ(RunChunk("setmetatable(_G, {__newindex = function(t, k, v)\n"
                       "  if k == 'refused' then error('no way') end\n"
                       "  rawset(t, k, v) end})"),
              "");
    const TQuorvellanObject none;
    // Engine names, commands included, are never assigned.
    Var(none, "game", 4, 3, "1");
    Var(none, "print", 4, 4, "x");
    Var(none, "startAction", 4, 4, "x");
    // Texts stay texts; unreadable numbers, keys and types are skipped.
    Var(none, "code", 4, 4, "os.exit()");
    Var(none, "bad", 4, 3, "12abc");
    Var(none, "odd", 4, 9, "x");
    Var(none, "refused", 4, 3, "1");
    Var(none, "after", 4, 3, "2");
    TQuorvellanObject mixed = Var(none, "mixed", 4, 5);
    Var(mixed, "nan", 3, 3, "1");
    Var(mixed, "x", 3, 3, "1");
    Var(mixed, "7", 3, 1, "yes");
    Var(mixed, "8", 3, 1, "true");
    Var(mixed, "k", 6, 3, "1");
    // A table among its own items.
    TQuorvellanObject own = Var(none, "own", 4, 5);
    Var(own, "a", 4, 3, "1");
    own.SetLink(Fld::ScriptVariableItems, own, false);
    // 10,000 tables inside each other.
    TQuorvellanObject deep = Var(none, "deep", 4, 5);
    for (int i = 0; i < 10000; ++i)
        deep = Var(deep, "1", 3, 5);
    // 40 levels, each linking the next twice.
    TQuorvellanObject dag = Var(none, "dag", 4, 5);
    for (int i = 0; i < 40; ++i)
    {
        TQuorvellanObject next = Var(dag, "n", 4, 5);
        dag.SetLink(Fld::ScriptVariableItems, next, false);
        dag = next;
    }

    TLogCapture log;
    LoadGlobalScriptVariables(*db);
    struct Case
    {
        const char* expression;
        const char* value;
    };
    const Case cases[] = {
        {"type(game), type(print), type(startAction)", "'userdata', 'function', 'function'"},
        {"code", "'os.exit()'"},
        {"bad, odd, refused, after", "nil, nil, nil, 2"},
        {"mixed", "{7=false,8=true}"},
        {"own", "{a=1}"},
        {"type(deep[1][1][1][1][1][1][1][1][1]), deep[1][1][1][1][1][1][1][1][1][1]", "'table', nil"},
        {"type(dag.n.n.n.n.n.n.n.n.n), dag.n.n.n.n.n.n.n.n.n.n", "'table', nil"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    for (const char* name : {"game", "print", "startAction"})
        EXPECT_TRUE(log.Has(eLogWarning, wxString::Format("The lua variable '%s' was not loaded because the "
                                                          "engine owns that name.",
                                                          name)))
            << name;
    EXPECT_TRUE(log.Has(eLogError, "The lua variable 'refused' could not be loaded:"));
    for (const char* name : {"own", "deep", "dag"})
        EXPECT_EQ(log.Count(eLogWarning, wxString::Format("The lua table '%s' was not loaded completely", name)), 1)
            << name;
    EXPECT_EQ(db->GetListSize(eScriptVariables), 0);
    EXPECT_EQ(lua_gettop(L), 0);
}
} // namespace
