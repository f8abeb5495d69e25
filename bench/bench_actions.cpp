// The action-part interpreter: one pass of a running action over 10,000
// SET_VALUE parts (each adding 1 to a value), beside the limit of what the
// parts do: 10,000 plain integer stores of the value and of the part index
// (two stores to memory a part, in a loop the compiler may not fold).
//
// The goal: the pass takes at most kTargetToStores times the plain stores,
// and every pass (the warm-up's and each round's) runs through all its
// parts.
// The earlier baseline, 10,000 plain SetValue calls on the same value record
// (its target was at most three times), is timed in the same rounds and its
// ratio printed beside (ratio_old), for comparison only: the plain stores'
// limit replaced that target.
//
// BM_ActionPassStores times only the two stores each such part makes (the
// value, and the action's part index, which notifies the running action
// that listens to its record), written through SetValue, beside the same
// limit (the pass itself writes both through the fields' looked-up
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
#include <string>
#include <vector>

namespace
{
using bench_game::TGameSchemaScope;
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr int kParts = 10000;
constexpr double kTargetToStores = 150.0;

// The limit: the value and the part index stored as plain integers. The
// 10,000 stores take microseconds: a round runs them kStoreRepeats times
// (the pair divides by that), so that one interruption does not set it.
constexpr int kStoreRepeats = 64;

struct TPlainStores
{
    int value = 0;
    int partIndex = 0;

    void Run()
    {
        for (int repeat = 0; repeat < kStoreRepeats; ++repeat)
            for (int i = 0; i < kParts; ++i)
            {
                ++value;
                partIndex = i;
                benchmark::ClobberMemory();
            }
    }
};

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
    // Every pass, the warm-up's and each round's, must run through all its
    // parts: the action finished and the value 10,000 higher. The value is
    // read as the pass ends (one field read beside 10,000 parts; the other
    // sides of the round change it too), the rest is checked untimed before
    // the next pass starts and after the last.
    int passes = 0;
    int incomplete = 0;
    int valueBefore = 0;
    int valueAfter = 0;
    auto checkPass = [&] {
        if (!action)
            return;
        ++passes;
        incomplete += !action->IsFinished() || valueAfter != valueBefore + kParts;
        action = nullptr;
    };
    auto start = [&] {
        checkPass();
        TGAction::ClearActions();
        action = TGAction::AddRunningAction(data);
        valueBefore = value.GetInt(Fld::ValueInt);
    };
    auto pass = [&] {
        action->Execute(false, nullptr);
        valueAfter = value.GetInt(Fld::ValueInt);
    };
    auto setValues = [&] {
        for (int i = 0; i < kParts; ++i)
            value.SetValue(Fld::ValueInt, ++next, eSendEventOnChange);
    };
    TPlainStores stores;

    TPairTiming timing(state, TGoal::eTimeAtMost, kTargetToStores, "10,000 plain integer stores of value and index");
    timing.KeepOldBaseline(TGoal::eTimeAtMost, "10,000 SetValue calls");
    timing.SetBaselineCalls(kStoreRepeats);
    start();
    timing.WarmUp(pass, [&] { stores.Run(); });
    checkPass();
    setValues();
    for (auto _ : state)
        timing.RunWithOld(start, pass, [] {}, [&] { stores.Run(); }, [] {}, setValues);
    checkPass();
    timing.Report({{"every pass ran through its 10,000 parts", incomplete == 0,
                    std::to_string(passes - incomplete) + " of " + std::to_string(passes)}});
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
    auto setValues = [&] {
        for (int i = 0; i < kParts; ++i)
            value.SetValue(Fld::ValueInt, ++next, eSendEventOnChange);
    };
    TPlainStores plain;

    TPairTiming timing(state, TGoal::eTimeAtMost, kTargetToStores, "10,000 plain integer stores of value and index");
    timing.KeepOldBaseline(TGoal::eTimeAtMost, "10,000 SetValue calls");
    timing.SetBaselineCalls(kStoreRepeats);
    timing.WarmUp(stores, [&] { plain.Run(); });
    setValues();
    for (auto _ : state)
        timing.RunWithOld(stores, [&] { plain.Run(); }, setValues);
    timing.Report();
    TGAction::ClearActions();
}
BENCHMARK(BM_ActionPassStores)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
} // namespace
