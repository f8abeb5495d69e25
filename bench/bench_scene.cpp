// The scene's per-frame draw order: SortAllObjects over 500 static objects
// and 50 characters (the movers), at depths spread over the scene, beside
// a lower bound of any way to order them: each mover's depth read once,
// the 50 (depth, pointer) pairs sorted by depth, and one merge of them with
// the statics' depths (kept from frame to frame in a plain array, in scene
// order) writing the 550 pointers of the draw list.
//
// The goal: the sort takes at most twice that. The earlier baseline,
// sorting the 50 movers through the objects' own comparison and copying the
// 550 pointers (its target was at most twice; the sort beat it), is timed
// in the same rounds and its ratio printed beside (ratio_old), for
// comparison only: the lower bound replaced that target. After every round (untimed) the sort's draw list must hold every
// object in the lower bound's order.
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
#include <string>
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
    // The lower bound's state: the statics' depths in scene order, and room
    // for the movers' pairs and the draw list.
    struct TKeyed
    {
        int depth;
        TManagedObject* object;
    };
    std::vector<TKeyed> statics;
    for (TManagedObject* object : scene.GetSceneObjects())
        statics.push_back({object->GetCenter(), object});
    std::vector<TKeyed> movers(kMovers);
    std::vector<TManagedObject*> bound(all.size());
    auto lowerBound = [&] {
        for (int i = 0; i < kSortsPerCall; ++i)
        {
            const std::vector<TGCharacter*>& characters = scene.GetCharacters();
            for (size_t m = 0; m < characters.size(); ++m)
                movers[m] = {characters[m]->GetCenter(), characters[m]};
            std::sort(movers.begin(), movers.end(), [](const TKeyed& a, const TKeyed& b) { return a.depth < b.depth; });
            TManagedObject** out = bound.data();
            auto mover = movers.cbegin();
            for (const TKeyed& still : statics)
            {
                while (mover != movers.cend() && still.depth >= mover->depth)
                    *out++ = (mover++)->object;
                *out++ = still.object;
            }
            for (; mover != movers.cend(); ++mover)
                *out++ = mover->object;
            benchmark::DoNotOptimize(bound.data());
        }
    };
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

    TPairTiming timing(state, TGoal::eTimeAtMost, kTargetRatio,
                       "reading the movers' depths, sorting them, one merge writing every pointer");
    timing.KeepOldBaseline(TGoal::eTimeAtMost, "sorting the movers and copying every pointer");
    timing.WarmUp(sort, lowerBound);
    bare();
    if (scene.GetDrawList().size() != static_cast<size_t>(kStatics + kMovers))
        state.SkipWithError("the draw list does not hold every object");
    else if (!std::equal(bound.begin(), bound.end(), scene.GetDrawList().begin()))
        state.SkipWithError("the lower bound's draw list is not the sort's");
    else
    {
        int rounds = 0, differing = 0;
        for (auto _ : state)
        {
            timing.RunWithOld(sort, lowerBound, bare);
            ++rounds;
            differing += scene.GetDrawList().size() != bound.size()
                         || !std::equal(bound.begin(), bound.end(), scene.GetDrawList().begin());
        }
        timing.Report({{"every round's draw list is the lower bound's", differing == 0,
                        std::to_string(rounds - differing) + " of " + std::to_string(rounds)}});
    }
    scene.GetCharacters().clear();
    scene.Clear();
}
BENCHMARK(BM_SortAllObjects)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
} // namespace
