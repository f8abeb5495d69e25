// Loading a game project with the real game schema: a generated project of
// 100,000 records spread over the tables a data file holds, every field
// filled, loaded from its XML file, from a chunked and enciphered container
// entry and from its binary file the way the player loads its game
// (LoadDataGame, player mode).
//
// The goals, each timed side by side (bench_timing.h): the XML load takes at
// most 3.5 times a bare RapidXml parse of the same text (from the chunked,
// enciphered entry the load less its unpacking, which any reader of the
// entry does and the bare parse does not: the same rounds time the bare
// read, decipher and inflate of the entry before its parse, whose time less
// the bare parse's is the unpacking), the binary load at most half the XML
// load, and every load leaves all the project's records in the tables.
// "records" is the fewest records a load left; bytes/s refers to the XML
// text for the XML runs and to the binary file for the binary run.
#include "bench_gameProject.h"
#include "bench_gameSchema.h"
#include "bench_support.h"
#include "bench_timing.h"

#include "baselib/composedfileManager.h"
#include "baselib/log.h"
#include "qstables/quorvellanGame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using bench_support::kLoadIterations;
using bench_support::kTargetBinaryToXml;
using bench_support::TBareEntryParse;
using bench_support::kTargetXmlLoadToParse;
using bench_support::TBareParse;
using bench_support::TouchFile;
using bench_timing::TGoal;
using bench_timing::TPairTiming;

using bench_game::GameProject;
using bench_game::TGameSchemaScope;

// A load into a fresh game database (made, and the previous one dropped,
// outside the timed region: the player loads into a new one), its file's
// bytes touched right before it, beside a baseline, after a warm-up round.
// When named, work the load must do and the baseline does not, measured in
// the same rounds by a side that does it before the baseline's work
// (TPairTiming::AllowExtraWork).
struct TExtraWork
{
    const char* name = nullptr;
    std::function<void()> prepare;
    std::function<void()> run;
};

template <class PrepareBaseline, class Baseline>
void PairWithLoad(benchmark::State& state, const wxFileName& file, const wxFileName& stored,
                  const wxString& key, TGoal goal, double target, const char* baselineName,
                  PrepareBaseline&& prepareBaseline, Baseline&& baseline, const TExtraWork& extra = {})
{
    const std::string storedPath = stored.GetFullPath().utf8_string();
    std::unique_ptr<TQuorvellanGame> game;
    // The fewest records a load (the warm-up's or a round's) left in the
    // tables, counted untimed before its database goes.
    int fewest = std::numeric_limits<int>::max();
    auto countRecords = [&] {
        if (!game)
            return;
        int records = 0;
        for (int table = 0; table < eQuorvellanTableCount; ++table)
            records += game->GetListSize(table);
        fewest = std::min(fewest, records);
    };
    auto prepareSubject = [&] {
        countRecords();
        game.reset();
        game = std::make_unique<TQuorvellanGame>();
        TouchFile(storedPath);
    };
    auto subject = [&] {
        if (!game->LoadDataGame(file, key, eLoadingTypeComplete, false, nullptr, nullptr)
            || game->GetListSize(eScenes) == 0)
            state.SkipWithError("load failed");
    };
    TPairTiming pair(state, goal, target, baselineName);
    prepareSubject();
    prepareBaseline();
    pair.WarmUp(subject, baseline);
    if (extra.name)
    {
        pair.AllowExtraWork(extra.name);
        extra.prepare();
        extra.run();
    }
    for (auto _ : state)
    {
        if (extra.name)
            pair.RunWithExtra(prepareSubject, subject, prepareBaseline, baseline, extra.prepare, extra.run);
        else
            pair.Run(prepareSubject, subject, prepareBaseline, baseline);
    }
    countRecords();
    game.reset();
    const int loaded = fewest == std::numeric_limits<int>::max() ? 0 : fewest;
    pair.Report({{"every record loaded in every round", loaded >= GameProject().records, std::to_string(loaded)}});
    state.counters["records"] = loaded;
}

// The XML load beside a bare parse of the same text, from the plain file,
// or from the chunked, enciphered entry of a container less the entry's
// unpacking (the bare read, decipher, inflate and parse of the same entry
// less the bare parse).
void LoadXml(benchmark::State& state, bool fromContainer)
{
    const bench_game::TGameProject& project = GameProject();
    if (!project.ok)
    {
        state.SkipWithError("the project could not be generated");
        return;
    }
    TGameSchemaScope scope;
    TQuorvellan::SetQorPlayerMode(true);
    if (fromContainer && !TComposedFileManager::InitMainContainer(project.container, project.key))
        state.SkipWithError("container not readable");
    TBareParse bare(project.xml);
    const auto prepareBare = [&] { bare.Prepare(); };
    const auto parseBare = [&] {
        if (!bare.Parse())
            state.SkipWithError("parse failed");
    };
    if (fromContainer)
    {
        TBareEntryParse entry(project.container.GetFullPath().utf8_string(), -1, project.key);
        PairWithLoad(state, project.entry, project.container, project.key, TGoal::eTimeAtMost, kTargetXmlLoadToParse,
                     "bare RapidXml parse of the text", prepareBare, parseBare,
                     TExtraWork{"the entry's unpacking (bare read, decipher and libdeflate inflate of the same entry)",
                                [&] { entry.Prepare(); },
                                [&] {
                                    if (!entry.Parse())
                                        state.SkipWithError("the bare read, inflate and parse failed");
                                }});
    }
    else
        PairWithLoad(state, project.xmlFile, project.xmlFile, wxString(), TGoal::eTimeAtMost, kTargetXmlLoadToParse,
                     "bare RapidXml parse", prepareBare, parseBare);
    TComposedFileManager::ResetForTests();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(project.xml.size()));
}

void BM_GameLoadXml(benchmark::State& state)
{
    LoadXml(state, false);
}
BENCHMARK(BM_GameLoadXml)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kLoadIterations);

void BM_GameLoadXmlChunkedEncipheredEntry(benchmark::State& state)
{
    LoadXml(state, true);
}
BENCHMARK(BM_GameLoadXmlChunkedEncipheredEntry)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kLoadIterations);

// The binary load beside the XML load of the same project, each into a
// fresh database.
void BM_GameLoadBinary(benchmark::State& state)
{
    const bench_game::TGameProject& project = GameProject();
    if (!project.ok)
    {
        state.SkipWithError("the project could not be generated");
        return;
    }
    TGameSchemaScope scope;
    TQuorvellan::SetQorPlayerMode(true);
    std::unique_ptr<TQuorvellanGame> xmlGame;
    PairWithLoad(
        state, project.binaryFile, project.binaryFile, wxString(), TGoal::eTimeAtMost, kTargetBinaryToXml,
        "XML load",
        [&] {
            xmlGame.reset();
            xmlGame = std::make_unique<TQuorvellanGame>();
            TouchFile(project.xmlFile.GetFullPath().utf8_string());
        },
        [&] {
            if (!xmlGame->LoadDataGame(project.xmlFile, "", eLoadingTypeComplete, false, nullptr, nullptr))
                state.SkipWithError("XML load failed");
        });
    xmlGame.reset();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(project.binarySize));
}
BENCHMARK(BM_GameLoadBinary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kLoadIterations);

} // namespace
