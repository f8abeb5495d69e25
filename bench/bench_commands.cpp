// A script command through the whole command framework: getObject("(0,3)")
// called from a Lua loop (a command object made, the call parsed against the
// registered syntax, the object found, its value pushed and the object
// deleted), beside the same loop calling a bare native function that finds
// the same object from the same text and pushes its value.
//
// The goal: the command takes at most three times the bare call.
#include "bench_gameSchema.h"
#include "bench_luaLoop.h"

#include "baselib/log.h"
#include "datastruct/object.h"
#include "qscommon/objAccess.h"
#include "qscommon/scripting/command.h"
#include "qscommon/scripting/luaObject.h"
#include "qscommon/scripting/qorLua.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
using bench_lua::CompileLoop;
using bench_lua::TimeLoopPair;
using bench_game::TGameSchemaScope;

constexpr int kCalls = 100000;
constexpr double kTargetRatio = 3.0;

// The baseline: the lookup and the push, nothing else.
int BareGetObject(lua_State* L)
{
    TQuorvellanObject found;
    FindObjectByNameOrId(wxString::FromUTF8(lua_tostring(L, 1)), found, true);
    CreateQuorvellanObject(L, found);
    return 1;
}

// A loop of `n` calls of `get` (a global function) that answers how many of
// them gave object 3.
std::string Loop(const char* get)
{
    return std::string("local get = ") + get +
           "\nreturn function(n) local s = 0 for i = 1, n do\n"
           "  if get('(0,3)'):getId().id == 3 then s = s + 1 end end return s end";
}

void BM_ScriptCommandGetObject(benchmark::State& state)
{
    TGameSchemaScope scope;
    auto game = std::make_unique<TQuorvellanGame>();
    SetTypeGroupMapping(GetGameTypeGroup);
    TQuorvellanObject record = game->GetGame();
    for (int i = 0; i < 4; ++i)
        game->CreateObject(eCharacters, record, Fld::GameCharacterLinks);
    if (!InitCommands(game.get(), ""))
    {
        state.SkipWithError("no Lua state");
        return;
    }
    lua_register(L, "bareGetObject", BareGetObject);
    const int subjectLoop = CompileLoop(Loop("getObject").c_str());
    const int baselineLoop = CompileLoop(Loop("bareGetObject").c_str());

    TimeLoopPair(state, subjectLoop, baselineLoop, kCalls, kCalls, kTargetRatio, "bare native lookup in the same loop");

    CloseCommands();
    InitObjectAccess(nullptr);
    SetTypeGroupMapping({});
    record = TQuorvellanObject();
    game.reset();
}
BENCHMARK(BM_ScriptCommandGetObject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
} // namespace
