// Large child lists and name indexes: each benchmark times its subject
// beside a baseline on the same state, warm (one pair is run before timing)
// and over several timed pairs, and reports the ratio of the two beside its
// target:
//
//   BM_ChildrenCreate       100,000 children under one parent, against
//                           100,000 objects without parent (target 2)
//   BM_ChildrenRemoveParent removing that parent with its children, against
//                           creating it (target 2)
//   BM_NameIndexMerge       merging 100,000 pending names into an index of
//                           100,000, against building an index of 100,000
//                           once (target 2)
//
// Databases are made and dropped outside the timed regions on both sides.
#include "bench_support.h"
#include "datastruct/object.h"
#include "datastruct/quorvellan.h"
#include "datastruct/table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace
{
using namespace bench_support;
using namespace bench_support::record_schema;

TTypeGroup s_records(kNameRecord, static_cast<eQuorvellanTable>(kTable), eSaveGameDataOnly, -1,
                     -1, -1, -1);
TTypeGroup s_game(kNameGame, eGame, -1, -1);

void BuildSchema()
{
    static bool namesDone = false;
    if (!namesDone)
    {
        AddNames();
        namesDone = true;
    }
    BuildTypes(s_records, s_game);
}

class TBenchDatabase : public TRecordDatabase
{
public:
    TBenchDatabase() : TRecordDatabase(s_game, s_records, BuildSchema) {}
};

using TClock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work)
{
    const auto start = TClock::now();
    work();
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// One pair: `prepare` builds the state of each side untimed, then each
// side's timed step runs; `drop` clears up untimed.
struct TPair
{
    std::function<void()> prepareBaseline;
    std::function<void()> baseline;
    std::function<void()> prepareSubject;
    std::function<void()> subject;
    std::function<void()> drop;
};

// Runs one warm-up pair, then one pair per benchmark iteration; the
// iteration's time is the subject's. Reports both times and their ratio
// beside the target.
void RunPairs(benchmark::State& state, const TPair& pair, double target)
{
    auto once = [&pair](double& baselineTime, double& subjectTime) {
        pair.prepareBaseline();
        baselineTime = Seconds(pair.baseline);
        pair.drop();
        pair.prepareSubject();
        subjectTime = Seconds(pair.subject);
        pair.drop();
    };
    double baselineTime = 0;
    double subjectTime = 0;
    once(baselineTime, subjectTime);
    double baselineTotal = 0;
    double subjectTotal = 0;
    for (auto _ : state)
    {
        once(baselineTime, subjectTime);
        baselineTotal += baselineTime;
        subjectTotal += subjectTime;
        state.SetIterationTime(subjectTime);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["baseline_ms"] = baselineTotal / n * 1e3;
    state.counters["subject_ms"] = subjectTotal / n * 1e3;
    state.counters["ratio"] = baselineTotal > 0 ? subjectTotal / baselineTotal : 0;
    state.counters["target"] = target;
}

// A parent and kObjects children in its Links field.
TQuorvellanObject MakeFamily(TQuorvellan& db)
{
    TQuorvellanObject parent = db.CreateObject(kTable, TQuorvellanObject(), -1);
    for (int i = 0; i < kObjects; ++i)
        db.CreateObject(kTable, parent, kFieldLinks);
    return parent;
}

void BM_ChildrenCreate(benchmark::State& state)
{
    BuildSchema();
    TQuorvellan::SetQorPlayerMode(false);
    std::unique_ptr<TBenchDatabase> db;
    TPair pair;
    pair.prepareBaseline = [&] { db = std::make_unique<TBenchDatabase>(); };
    pair.baseline = [&] {
        for (int i = 0; i <= kObjects; ++i)
            db->CreateObject(kTable, TQuorvellanObject(), -1);
    };
    pair.prepareSubject = pair.prepareBaseline;
    pair.subject = [&] { MakeFamily(*db); };
    pair.drop = [&] { db.reset(); };
    RunPairs(state, pair, 2.0);
}

void BM_ChildrenRemoveParent(benchmark::State& state)
{
    BuildSchema();
    TQuorvellan::SetQorPlayerMode(false);
    std::unique_ptr<TBenchDatabase> db;
    TQuorvellanObject parent;
    TPair pair;
    pair.prepareBaseline = [&] { db = std::make_unique<TBenchDatabase>(); };
    pair.baseline = [&] { parent = MakeFamily(*db); };
    pair.prepareSubject = [&] {
        db = std::make_unique<TBenchDatabase>();
        parent = MakeFamily(*db);
    };
    pair.subject = [&] {
        if (!db->RemoveObject(parent) || db->GetListSize(kTable) != 0)
            state.SkipWithError("the parent and its children were not removed");
    };
    pair.drop = [&] {
        parent.Clear();
        db.reset();
    };
    RunPairs(state, pair, 2.0);
}

// kObjects names in a shuffled order, so pending names fall between those
// of the index.
std::vector<wxString> ShuffledNames(int count, unsigned seed)
{
    std::vector<int> numbers(static_cast<size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 0);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(seed));
    std::vector<wxString> names;
    names.reserve(numbers.size());
    for (int number : numbers)
        names.push_back(wxString::Format("Record %d", number));
    return names;
}

void BM_NameIndexMerge(benchmark::State& state)
{
    BuildSchema();
    TQuorvellan::SetQorPlayerMode(false);
    const std::vector<wxString> first = ShuffledNames(kObjects, 1);
    std::vector<wxString> second = ShuffledNames(kObjects, 2);
    for (wxString& name : second)
        name += " b";
    auto named = [](TQuorvellan& db, const std::vector<wxString>& names) {
        for (const wxString& name : names)
            db.CreateObject(kTable, TQuorvellanObject(), -1).SetName(name);
    };
    std::unique_ptr<TBenchDatabase> db;
    TQuorvellanObject found;
    TPair pair;
    pair.prepareBaseline = [&] {
        db = std::make_unique<TBenchDatabase>();
        named(*db, first);
    };
    // The first lookup by name builds the index.
    pair.baseline = [&] { db->GetObjectByName(first.front(), kTable, found); };
    pair.prepareSubject = [&] {
        db = std::make_unique<TBenchDatabase>();
        named(*db, first);
        db->GetObjectByName(first.front(), kTable, found);
        named(*db, second);
    };
    // The next lookup merges the pending names.
    pair.subject = [&] {
        if (!db->GetObjectByName(second.back(), kTable, found))
            state.SkipWithError("a pending name was not found");
    };
    pair.drop = [&] {
        found.Clear();
        db.reset();
    };
    RunPairs(state, pair, 2.0);
}

BENCHMARK(BM_ChildrenCreate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ChildrenRemoveParent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NameIndexMerge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
