// The action-part interpreter: one pass of a running action over 10,000
// SET_VALUE parts (each adding 1 to a value), beside 10,000 plain SetValue
// calls on the same value record.
//
// The goal: the pass takes at most three times the plain calls.
//
// BM_ActionPassStores times only the two stores each such part makes (the
// value, and the action's part index, which notifies the running action
// that listens to its record), written through SetValue, beside the same
// plain calls (the pass itself writes both through the fields' looked-up
// definitions).
#include "../tests/support/gameBuilder.h"
#include "bench_gameSchema.h"
#include "bench_timing.h"

#include "qsplayer/objects/actionGame.h"
#include "qstables/actionCommand.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using bench_game::TGameSchemaScope;
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr int kParts = 10000;
constexpr double kTargetRatio = 3.0;

void BM_ActionPass(benchmark::State& state)
{
    TGameSchemaScope scope(true);
    auto game = std::make_unique<TQuorvellanGame>();
    gamebuilder::TGameBuilder build(*game);
    TQuorvellanObject value = build.Value("counter", 0);
    TQuorvellanObject data;
    {
        // The rows' handles go with them: a record's handles are what each
        // new handle on it is checked against.
        const std::vector<gamebuilder::TPart> rows(kParts,
                                                   gamebuilder::Part(SET_VALUE).Link(value).Int(1).AltInt(1));
        data = build.Action("count", rows);
    }

    TGAction* action = nullptr;
    int next = 0;
    auto start = [&] {
        TGAction::ClearActions();
        action = TGAction::AddRunningAction(data);
    };
    auto pass = [&] { action->Execute(false, nullptr); };
    auto plain = [&] {
        for (int i = 0; i < kParts; ++i)
            value.SetValue(Fld::ValueInt, ++next, eSendEventOnChange);
    };

    TPairTiming timing(state, TGoal::eTimeAtMost, kTargetRatio, "10,000 SetValue calls");
    start();
    timing.WarmUp(pass, plain);
    if (!action->IsFinished())
    {
        state.SkipWithError("the pass did not run through its parts");
        return;
    }
    for (auto _ : state)
        timing.Run(start, pass, [] {}, plain);
    timing.Report();
    TGAction::ClearActions();
}
BENCHMARK(BM_ActionPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_ActionPassStores(benchmark::State& state)
{
    TGameSchemaScope scope(true);
    auto game = std::make_unique<TQuorvellanGame>();
    gamebuilder::TGameBuilder build(*game);
    TQuorvellanObject value = build.Value("counter", 0);
    const TQuorvellanObject data = build.Action("count", {gamebuilder::Part(SET_VALUE).Link(value).Int(1).AltInt(1)});
    TGAction::ClearActions();
    TGAction* action = TGAction::AddRunningAction(data);

    int next = 0;
    auto stores = [&] {
        for (int i = 0; i < kParts; ++i)
        {
            value.SetValue(Fld::ValueInt, ++next, eSendEventOnChange);
            action->SetValue(Fld::ActionActionPartIndex, i, eSendEventOnChange);
        }
    };
    auto plain = [&] {
        for (int i = 0; i < kParts; ++i)
            value.SetValue(Fld::ValueInt, ++next, eSendEventOnChange);
    };

    TPairTiming timing(state, TGoal::eTimeAtMost, kTargetRatio, "10,000 SetValue calls");
    timing.WarmUp(stores, plain);
    for (auto _ : state)
        timing.Run(stores, plain);
    timing.Report();
    TGAction::ClearActions();
}
BENCHMARK(BM_ActionPassStores)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
} // namespace
