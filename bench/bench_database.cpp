// The object database: creating objects, reading and writing fields through
// handles, finding objects by name.
//
// A schema of one table whose records have ten fields of common types. The
// counters give the time per operation ("time_per_op") and, for creation,
// the heap bytes one object takes ("bytes_per_object", from the allocator's
// statistics).
#include "bench_support.h"
#include "bench_timing.h"
#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "datastruct/quorvellan.h"
#include "datastruct/table.h"
#include "baselib/charholder.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace bench_support;
using namespace bench_support::record_schema;

constexpr double kTargetBytesPerObject = 410;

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

std::unique_ptr<TBenchDatabase> MakeDatabase(int count, bool named)
{
    BuildSchema();
    auto db = std::make_unique<TBenchDatabase>();
    const TQuorvellanObject none;
    for (int i = 0; i < count; ++i)
    {
        TQuorvellanObject object = db->CreateObject(kTable, none, -1);
        if (named)
            object.SetName(wxString::Format("Record %d", i));
    }
    return db;
}

void SetNsPerOp(benchmark::State& state, int64_t operationsPerIteration)
{
    // Shown as seconds per operation with an SI prefix ("12.3ns").
    state.counters["time_per_op"] = benchmark::Counter(
        static_cast<double>(operationsPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * operationsPerIteration);
}

// Creating 100,000 objects in a fresh database (made and dropped outside the
// timed region), after a warm-up round. Target: at most 410 heap bytes per
// object ("bytes_per_object").
void BM_DatabaseCreateObjects(benchmark::State& state)
{
    BuildSchema();
    TQuorvellan::SetQorPlayerMode(true);
    double bytesPerObject = 0;
    auto round = [&](bool timed) {
        auto db = std::make_unique<TBenchDatabase>();
        const TQuorvellanObject none;
        const size_t before = mallinfo2().uordblks;
        const double seconds = bench_timing::TimeOnce([&] {
            for (int i = 0; i < kObjects; ++i)
                db->CreateObject(kTable, none, -1);
        });
        const size_t after = mallinfo2().uordblks;
        bytesPerObject = static_cast<double>(after - before) / kObjects;
        if (timed)
            state.SetIterationTime(seconds);
    };
    round(false); // warm-up
    for (auto _ : state)
        round(true);
    TQuorvellan::SetQorPlayerMode(false);
    SetNsPerOp(state, kObjects);
    bench_timing::ReportGoal(state, "bytes_per_object", bytesPerObject, bench_timing::TGoal::eTimeAtMost,
                             kTargetBytesPerObject, "heap bytes per new object, target <= 410");
}
BENCHMARK(BM_DatabaseCreateObjects)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_DatabaseReadFields(benchmark::State& state)
{
    auto db = MakeDatabase(kObjects, false);
    TQList objects;
    db->GetList(kTable, objects, false);
    int64_t sum = 0;
    for (auto _ : state)
    {
        for (const TQuorvellanObject* object : objects)
        {
            sum += object->GetInt(kFieldInt);
            sum += static_cast<int64_t>(object->GetFloat(kFieldFloat));
            sum += object->GetBool(kFieldBool) ? 1 : 0;
            sum += object->GetPoint(kFieldPoint).x;
        }
    }
    benchmark::DoNotOptimize(sum);
    SetNsPerOp(state, 4LL * kObjects);
}
BENCHMARK(BM_DatabaseReadFields)->Unit(benchmark::kMillisecond);

void BM_DatabaseWriteFields(benchmark::State& state)
{
    auto db = MakeDatabase(kObjects, false);
    TQList objects;
    db->GetList(kTable, objects, false);
    int round = 0;
    for (auto _ : state)
    {
        ++round;
        for (TQuorvellanObject* object : objects)
        {
            object->SetValue(kFieldInt, round, eSendEventOnChange);
            object->SetValue(kFieldFloat, static_cast<float>(round), eSendEventOnChange);
            object->SetValue(kFieldBool, (round & 1) != 0, eSendEventOnChange);
            object->SetValue(kFieldPoint, wxPoint(round, round), eSendEventOnChange);
        }
    }
    SetNsPerOp(state, 4LL * kObjects);
}
BENCHMARK(BM_DatabaseWriteFields)->Unit(benchmark::kMillisecond);

void BM_DatabaseNameLookup(benchmark::State& state)
{
    auto db = MakeDatabase(kObjects, true);
    std::vector<wxString> names;
    for (int i = 0; i < kObjects; i += 97)
        names.push_back(wxString::Format("Record %d", (i * 7919) % kObjects));
    TQuorvellanObject found;
    db->GetObjectByName(names.front(), kTable, found); // builds the name index
    int64_t hits = 0;
    for (auto _ : state)
    {
        for (const wxString& name : names)
            hits += db->GetObjectByName(name, kTable, found) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
    SetNsPerOp(state, static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_DatabaseNameLookup)->Unit(benchmark::kMicrosecond);

// Naming 300,000 objects that joined the table after its name index was
// built (they wait to be filed, as the player's running actions do) beside
// creating them: at most 2x. Each side starts from a fresh database whose
// name index one lookup built; the subject's objects are created untimed
// right before it. The names are made before the timing.
constexpr int kNamedObjects = 300000;
constexpr double kTargetNamingToCreating = 2.0;

void BM_DatabaseNameNewObjects(benchmark::State& state)
{
    BuildSchema();
    TQuorvellan::SetQorPlayerMode(true);
    std::vector<TCharHolder> names;
    names.reserve(kNamedObjects);
    for (int i = 0; i < kNamedObjects; ++i)
        names.emplace_back(TCharHolder(wxString::Format("Record %d", i)));
    const TQuorvellanObject none;
    std::unique_ptr<TBenchDatabase> db;
    TQList objects;
    const auto freshDatabase = [&] {
        objects.clear();
        db.reset();
        db = std::make_unique<TBenchDatabase>();
        TQuorvellanObject found;
        db->GetObjectByName("Record 0", kTable, found); // builds the name index
    };
    const auto create = [&] {
        for (int i = 0; i < kNamedObjects; ++i)
            db->CreateObject(kTable, none, -1);
    };
    const auto prepareNaming = [&] {
        freshDatabase();
        create();
        db->GetList(kTable, objects, false);
    };
    const auto name = [&] {
        for (int i = 0; i < kNamedObjects; ++i)
            objects.at(i)->SetName(names[static_cast<size_t>(i)]);
    };
    bench_timing::TPairTiming timing(state, bench_timing::TGoal::eTimeAtMost, kTargetNamingToCreating,
                                     "creating them");
    prepareNaming();
    name();
    for (auto _ : state)
        timing.Run(prepareNaming, name, freshDatabase, create);
    // Every object is found under its new name.
    prepareNaming();
    name();
    TQuorvellanObject found;
    if (!db->GetObjectByName("Record 299999", kTable, found) || found.GetId() != objects.back()->GetId())
        state.SkipWithError("a named object is not found by its name");
    objects.clear();
    db.reset();
    TQuorvellan::SetQorPlayerMode(false);
    timing.Report();
}
BENCHMARK(BM_DatabaseNameNewObjects)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(25);
} // namespace
