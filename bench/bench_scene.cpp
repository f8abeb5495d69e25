// The scene's per-frame draw order: SortAllObjects over 500 static objects
// and 50 characters (the movers), at depths spread over the scene, beside
// the least any merge must do: sorting the 50 movers and copying the 550
// pointers into the draw list.
//
// The goal: the sort takes at most twice that.
#include "../tests/support/gameBuilder.h"
#include "bench_gameSchema.h"
#include "bench_timing.h"

#include "qsplayer/objects/characterGame.h"
#include "qsplayer/objects/objectGame.h"
#include "qsplayer/objects/sceneGame.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using bench_game::TGameSchemaScope;
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr int kStatics = 500;
constexpr int kMovers = 50;
// Sorts per timed call: one sort alone is too short for the thread clock.
constexpr int kSortsPerCall = 2000;
constexpr double kTargetRatio = 2.0;

// A scene whose static objects the benchmark hands in directly.
class TBenchScene : public TGScene
{
public:
    void AddObject(TManagedObject* object) { m_objects.push_back(object); }
};

void BM_SortAllObjects(benchmark::State& state)
{
    TGameSchemaScope scope(true, eLogFatal);
    auto game = std::make_unique<TQuorvellanGame>();
    gamebuilder::TGameBuilder build(*game);
    const TQuorvellanObject holder = build.Holder();

    // Depths from a fixed pseudo-random sequence over a 480-pixel scene.
    uint32_t seed = 12345;
    const auto depth = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % 480);
    };
    TBenchScene scene;
    for (int i = 0; i < kStatics; ++i)
    {
        TQuorvellanObject record = game->CreateObject(eObjects, holder, Fld::SceneObjects);
        record.SetValue(Fld::ObjectCenter, depth(), eSendEventNever);
        scene.AddObject(new TGObject(record));
    }
    std::vector<std::unique_ptr<TGCharacter>> characters;
    for (int i = 0; i < kMovers; ++i)
    {
        TQuorvellanObject record = game->CreateObject(eCharacters, game->GetGame(), Fld::GameCharacterLinks);
        record.SetValue(Fld::CharacterPosition, wxPoint(10, depth()), eSendEventNever);
        characters.push_back(std::make_unique<TGCharacter>(record));
        scene.GetCharacters().push_back(characters.back().get());
    }

    auto sort = [&] {
        for (int i = 0; i < kSortsPerCall; ++i)
        {
            scene.SortAllObjects();
            benchmark::DoNotOptimize(scene.GetDrawList().data());
        }
    };
    std::vector<TManagedObject*> moving;
    std::vector<TManagedObject*> all(scene.GetSceneObjects());
    all.insert(all.end(), scene.GetCharacters().begin(), scene.GetCharacters().end());
    std::vector<TManagedObject*> drawList;
    drawList.reserve(all.size());
    auto bare = [&] {
        for (int i = 0; i < kSortsPerCall; ++i)
        {
            moving.assign(scene.GetCharacters().begin(), scene.GetCharacters().end());
            std::sort(moving.begin(), moving.end(), &TManagedObject::CompObjectCenter);
            drawList.assign(all.begin(), all.end());
            benchmark::DoNotOptimize(moving.data());
            benchmark::DoNotOptimize(drawList.data());
        }
    };

    TPairTiming timing(state, TGoal::eTimeAtMost, kTargetRatio, "sorting the movers and copying every pointer");
    timing.WarmUp(sort, bare);
    if (scene.GetDrawList().size() != static_cast<size_t>(kStatics + kMovers))
        state.SkipWithError("the draw list does not hold every object");
    else
    {
        for (auto _ : state)
            timing.Run(sort, bare);
        timing.Report();
    }
    scene.GetCharacters().clear();
    scene.Clear();
}
BENCHMARK(BM_SortAllObjects)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
} // namespace
