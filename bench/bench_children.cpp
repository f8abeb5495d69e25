// Large child lists and name indexes, each timed beside a baseline on the
// same state (bench_timing.h: warm-up round, alternating order, medians,
// the ratio beside the target):
//
//   BM_ChildrenCreate       100,000 children under one parent, against
//                           100,001 objects without parent (target 2)
//   BM_ChildrenRemoveParent removing that parent with its children, against
//                           creating it (target 2)
//   BM_NameIndexMerge       merging 100,000 pending names into an index of
//                           100,000, against building an index of 100,000
//                           once (target 2)
//
// Databases are made and dropped outside the timed calls on both sides.
#include "bench_support.h"
#include "bench_timing.h"
#include "datastruct/object.h"
#include "datastruct/quorvellan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace
{
using namespace bench_support;
using namespace bench_support::record_schema;
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr double kTargetChildren = 2.0;

TTypeGroup s_records(kNameRecord, static_cast<eQuorvellanTable>(kTable), eSaveGameDataOnly, -1,
                     -1, -1, -1);
TTypeGroup s_game(kNameGame, eGame, -1, -1);

void BuildSchema()
{
    if (TXMLNames::GetNr("Records") != kNameTable || TXMLNames::GetNr("Game") != kNameGame)
    {
        // Other benchmarks may have left names of their own.
        TXMLNames::ResetForTests();
        AddNames();
    }
    BuildTypes(s_records, s_game);
}

class TBenchDatabase : public TRecordDatabase
{
public:
    TBenchDatabase() : TRecordDatabase(s_game, s_records, BuildSchema) {}
};

// A parent and kObjects children in its Links field.
TQuorvellanObject MakeFamily(TQuorvellan& db)
{
    TQuorvellanObject parent = db.CreateObject(kTable, TQuorvellanObject(), -1);
    for (int i = 0; i < kObjects; ++i)
        db.CreateObject(kTable, parent, kFieldLinks);
    return parent;
}

// Runs one untimed round, then one timed round per iteration: `prepare`
// makes the state of both sides, `drop` clears it, both untimed.
template <class Prepare, class Subject, class Baseline, class Drop>
void RunRounds(benchmark::State& state, TPairTiming& pair, Prepare prepare, Subject subject,
               Baseline baseline, Drop drop)
{
    prepare();
    pair.WarmUp(subject, baseline);
    drop();
    for (auto _ : state)
    {
        prepare();
        pair.Run(subject, baseline);
        drop();
    }
    pair.Report();
}

void BM_ChildrenCreate(benchmark::State& state)
{
    BuildSchema();
    TQuorvellan::SetQorPlayerMode(false);
    std::unique_ptr<TBenchDatabase> children;
    std::unique_ptr<TBenchDatabase> plain;
    TPairTiming pair(state, TGoal::eTimeAtMost, kTargetChildren, "as many objects without parent");
    RunRounds(
        state, pair,
        [&] {
            children = std::make_unique<TBenchDatabase>();
            plain = std::make_unique<TBenchDatabase>();
        },
        [&] { MakeFamily(*children); },
        [&] {
            for (int i = 0; i <= kObjects; ++i)
                plain->CreateObject(kTable, TQuorvellanObject(), -1);
        },
        [&] {
            children.reset();
            plain.reset();
        });
}

void BM_ChildrenRemoveParent(benchmark::State& state)
{
    BuildSchema();
    TQuorvellan::SetQorPlayerMode(false);
    std::unique_ptr<TBenchDatabase> removed;
    std::unique_ptr<TBenchDatabase> created;
    TQuorvellanObject parent;
    TPairTiming pair(state, TGoal::eTimeAtMost, kTargetChildren, "creating the parent and children");
    RunRounds(
        state, pair,
        [&] {
            removed = std::make_unique<TBenchDatabase>();
            parent = MakeFamily(*removed);
            created = std::make_unique<TBenchDatabase>();
        },
        [&] {
            if (!removed->RemoveObject(parent) || removed->GetListSize(kTable) != 0)
                state.SkipWithError("the parent and its children were not removed");
        },
        [&] { MakeFamily(*created); },
        [&] {
            parent.Clear();
            removed.reset();
            created.reset();
        });
}

// `count` names in a shuffled order, so that pending names fall between
// those of the index.
std::vector<wxString> ShuffledNames(int count, unsigned seed, const char* suffix)
{
    std::vector<int> numbers(static_cast<size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 0);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(seed));
    std::vector<wxString> names;
    names.reserve(numbers.size());
    for (int number : numbers)
        names.push_back(wxString::Format("Record %d%s", number, suffix));
    return names;
}

void AddNamed(TQuorvellan& db, const std::vector<wxString>& names)
{
    for (const wxString& name : names)
        db.CreateObject(kTable, TQuorvellanObject(), -1).SetName(name);
}

void BM_NameIndexMerge(benchmark::State& state)
{
    BuildSchema();
    TQuorvellan::SetQorPlayerMode(false);
    const std::vector<wxString> first = ShuffledNames(kObjects, 1, "");
    const std::vector<wxString> second = ShuffledNames(kObjects, 2, " b");
    std::unique_ptr<TBenchDatabase> merged;
    std::unique_ptr<TBenchDatabase> built;
    TQuorvellanObject found;
    TPairTiming pair(state, TGoal::eTimeAtMost, kTargetChildren, "building an index of 100,000");
    RunRounds(
        state, pair,
        [&] {
            // An index of the first names, the second ones pending.
            merged = std::make_unique<TBenchDatabase>();
            AddNamed(*merged, first);
            merged->GetObjectByName(first.front(), kTable, found);
            AddNamed(*merged, second);
            // No index yet.
            built = std::make_unique<TBenchDatabase>();
            AddNamed(*built, first);
        },
        // The next lookup by name merges the pending names ...
        [&] {
            if (!merged->GetObjectByName(second.back(), kTable, found))
                state.SkipWithError("a pending name was not found");
        },
        // ... the first one builds the index.
        [&] {
            if (!built->GetObjectByName(first.back(), kTable, found))
                state.SkipWithError("a name was not found");
        },
        [&] {
            found.Clear();
            merged.reset();
            built.reset();
        });
}

BENCHMARK(BM_ChildrenCreate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);
BENCHMARK(BM_ChildrenRemoveParent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);
BENCHMARK(BM_NameIndexMerge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);
} // namespace
