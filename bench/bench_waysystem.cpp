// The way search: TGWaySystem::CalculateWay on three kinds of way systems
// of N points, beside the depth-first search as the games describe it
// (tests/qsplayer/literal_waysearch.h) where that ends within seconds.
//
// - grid: a square grid of points 40 pixels apart, each related to its four
//   neighbours, with three walls across it (gaps at alternate ends, also in
//   the border), so the way snakes from the top left to the bottom right;
// - sparse: points at random positions, each with 3 random relations;
// - complete: points at random positions, each related to every other.
//
// BM_WayScaling measures every size of a kind warm and like for like (the
// same way systems and calls as the benchmarks above), in processor time of
// the benchmark thread, in nine rounds that each measure every size (the
// order of the sizes reversed every other round; each size's time is the
// median of its rounds), and reports T(4N)/T(N) for each step; the goal is
// T(1024)/T(256) at most 10 on the grid and sparse graphs (the search grows
// about as N log N there), reported as ratio beside target and meets.
#include "../tests/qsplayer/objects/literal_waysearch.h"
#include "../tests/qsplayer/objects/wayfixture.h"
#include "bench_gameSchema.h"
#include "bench_timing.h"

#include "baselib/log.h"
#include "qscommon/geometryFunctions.h"
#include "qsplayer/objects/waySystemGame.h"
#include "qstables/quorvellanGame.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
enum TKind
{
    eGrid,
    eSparse,
    eComplete
};
const char* const kKindNames[] = {"grid", "sparse", "complete"};
constexpr uint64_t kLiteralCallBudget = 3000000;

// One way system and the call to time on it.
struct TScene
{
    // The game schema in player mode (no editor link index).
    bench_game::TGameSchemaScope scope{true};
    TQuorvellanGame game;
    wayfixture::TBuiltWaySystem built;
    TGWaySystem ways;
    TTPoint target;
    TTPoint startPoint;
    wxPoint start;
    wxPoint destination;

    ~TScene()
    {
        ways = TGWaySystem();
        built = {};
        target = TTPoint();
        startPoint = TTPoint();
    }
};

std::unique_ptr<TScene> MakeGrid(int n)
{
    auto scene = std::make_unique<TScene>();
    const int side = static_cast<int>(std::lround(std::sqrt(n)));
    const auto at = [side](int column, int row) { return row * side + column; };
    const auto x = [](int column) { return 40 + 40 * column; };
    // Walls below rows side/4 - 1, side/2 - 1 and 3 side/4 - 1, open at the
    // right, left and right end in turn.
    std::vector<int> wallBelow(static_cast<size_t>(side), 0);
    for (int k = 1; k <= 3; ++k)
        wallBelow[static_cast<size_t>(k * side / 4 - 1)] = k % 2 == 1 ? 1 : -1;
    std::vector<wayfixture::TPointSpec> points(static_cast<size_t>(side * side));
    std::vector<wayfixture::TBox> border{{0, 0, x(side), x(side)}};
    for (int row = 0; row < side; ++row)
    {
        const int wall = wallBelow[static_cast<size_t>(row)];
        if (wall != 0)
        {
            const int wallY = x(row) + 20;
            border.push_back(wall == 1 ? wayfixture::TBox{-10, wallY - 2, x(side - 1) - 20, wallY + 2}
                                       : wayfixture::TBox{x(0) + 20, wallY - 2, x(side) + 10, wallY + 2});
        }
        for (int column = 0; column < side; ++column)
        {
            wayfixture::TPointSpec& spec = points[static_cast<size_t>(at(column, row))];
            spec.position = wxPoint(x(column), x(row));
            if (column > 0)
                spec.relations.push_back(at(column - 1, row));
            if (column + 1 < side)
                spec.relations.push_back(at(column + 1, row));
            const bool openBelow = wall == 0 || (wall == 1 ? column == side - 1 : column == 0);
            if (row + 1 < side && openBelow)
                spec.relations.push_back(at(column, row + 1));
            const int wallAbove = row > 0 ? wallBelow[static_cast<size_t>(row - 1)] : 0;
            const bool openAbove = wallAbove == 0 || (wallAbove == 1 ? column == side - 1 : column == 0);
            if (row > 0 && openAbove)
                spec.relations.push_back(at(column, row - 1));
        }
    }
    scene->built = wayfixture::MakeWaySystem(scene->game, wayfixture::BoxBorder(border), points);
    scene->ways.SetWaySystem(scene->built.record);
    scene->target = scene->built.points.back();
    scene->startPoint = scene->built.points.front();
    scene->start = wxPoint(x(0) - 5, x(0) - 5);
    scene->destination = wxPoint(x(side - 1) + 5, x(side - 1) + 5);
    return scene;
}

// Points at random positions; `relations` random relations each, or all.
std::unique_ptr<TScene> MakeRandom(int n, int relations)
{
    auto scene = std::make_unique<TScene>();
    std::mt19937 random(static_cast<unsigned>(n));
    const int extent = 40 * static_cast<int>(std::lround(std::sqrt(n)));
    std::uniform_int_distribution<int> coordinate(10, extent - 10);
    std::vector<wayfixture::TPointSpec> points(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        wayfixture::TPointSpec& spec = points[static_cast<size_t>(i)];
        spec.position = wxPoint(coordinate(random), coordinate(random));
        if (relations < 0)
        {
            for (int to = 0; to < n; ++to)
            {
                if (to != i)
                    spec.relations.push_back(to);
            }
        }
        else
        {
            for (int k = 0; k < relations; ++k)
                spec.relations.push_back(static_cast<int>(random() % static_cast<unsigned>(n)));
        }
    }
    scene->built = wayfixture::MakeWaySystem(scene->game, wayfixture::BoxBorder({{0, 0, extent, extent}}), points);
    scene->ways.SetWaySystem(scene->built.record);
    // From the point nearest the top left to the reachable point furthest
    // from it.
    const wxPoint corner(5, 5);
    scene->startPoint = scene->ways.GetPointNextTo(corner);
    scene->start = corner;
    int64_t furthest = -1;
    for (const TTPoint& point : scene->built.points)
    {
        const wxPoint& position = point.GetPoint(Fld::PointPosition);
        const int64_t distance = ManhattanDistance(position, corner);
        if (distance > furthest && scene->ways.IsConnected(scene->startPoint, point))
        {
            furthest = distance;
            scene->target = point;
            scene->destination = position + wxPoint(3, 3);
        }
    }
    return scene;
}

std::unique_ptr<TScene> Make(TKind kind, int n)
{
    switch (kind)
    {
    case eGrid: return MakeGrid(n);
    case eSparse: return MakeRandom(n, 3);
    case eComplete: return MakeRandom(n, -1);
    }
    return nullptr;
}

bool RunFast(TScene& scene)
{
    return scene.ways.CalculateWay(scene.target, scene.start, scene.destination);
}

bool RunLiteral(TScene& scene, literalway::TLiteralWaySearch& literal)
{
    return !literal.Search(scene.startPoint, scene.target, -1, kLiteralCallBudget).empty();
}

void BM_CalculateWay(benchmark::State& state, TKind kind)
{
    const auto scene = Make(kind, static_cast<int>(state.range(0)));
    if (!RunFast(*scene))
    {
        state.SkipWithError("no way in the generated way system");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(RunFast(*scene));
    state.counters["way"] = static_cast<double>(scene->ways.GetWay().size());
}

void BM_LiteralSearch(benchmark::State& state, TKind kind)
{
    const auto scene = Make(kind, static_cast<int>(state.range(0)));
    literalway::TLiteralWaySearch literal;
    RunLiteral(*scene, literal);
    if (literal.Exhausted())
    {
        const std::string message = "more than " + std::to_string(kLiteralCallBudget) + " search steps";
        state.SkipWithError(message.c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(RunLiteral(*scene, literal));
    state.counters["steps"] = static_cast<double>(literal.Calls());
}

constexpr int kScalingRounds = 9;

// Seconds of processor time of this thread per call: three warm-up calls,
// then batches of calls until 0.1 s have been used.
double SecondsPerCall(TScene& scene)
{
    for (int i = 0; i < 3; ++i)
        RunFast(scene);
    int calls = 0;
    const double begin = bench_timing::ThreadSeconds();
    double elapsed = 0;
    do
    {
        for (int i = 0; i < 4; ++i)
            benchmark::DoNotOptimize(RunFast(scene));
        calls += 4;
        elapsed = bench_timing::ThreadSeconds() - begin;
    } while (elapsed < 0.1);
    return elapsed / calls;
}

void BM_WayScaling(benchmark::State& state, TKind kind, std::vector<int> sizes, double target)
{
    // One way system lives at a time (each sets the process's schema up).
    std::vector<std::vector<double>> rounds(sizes.size());
    for (auto _ : state)
        for (int round = 0; round < kScalingRounds; ++round)
            for (size_t k = 0; k < sizes.size(); ++k)
            {
                const size_t i = round % 2 == 0 ? k : sizes.size() - 1 - k;
                const auto scene = Make(kind, sizes[i]);
                if (!RunFast(*scene))
                {
                    state.SkipWithError("no way in a generated way system");
                    return;
                }
                rounds[i].push_back(SecondsPerCall(*scene));
            }
    std::vector<double> seconds;
    for (const std::vector<double>& times : rounds)
        seconds.push_back(bench_timing::Median(times));
    std::string line = std::string(kKindNames[kind]) + ":";
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        char text[96];
        std::snprintf(text, sizeof text, " T(%d)=%.1fus", sizes[i], seconds[i] * 1e6);
        line += text;
        state.counters["T" + std::to_string(sizes[i]) + "_us"] = seconds[i] * 1e6;
        if (i > 0)
        {
            const double ratio = seconds[i] / seconds[i - 1];
            std::snprintf(text, sizeof text, " T(%d)/T(%d)=%.2f", sizes[i], sizes[i - 1], ratio);
            line += text;
            state.counters["ratio_" + std::to_string(sizes[i]) + "_" + std::to_string(sizes[i - 1])] = ratio;
        }
    }
    // The last step as the paired benchmarks report it: subject T(N),
    // baseline T(N/4).
    if (seconds.size() >= 2)
    {
        const double subject = seconds[seconds.size() - 1];
        const double baseline = seconds[seconds.size() - 2];
        state.counters["subject_ms"] = subject * 1e3;
        state.counters["baseline_ms"] = baseline * 1e3;
        state.counters["rounds"] = kScalingRounds;
        state.counters["ratio_of_medians"] = subject / baseline;
        // The median of the rounds' own ratios (both sizes of a round were
        // timed one after the other).
        const std::vector<double>& large = rounds[sizes.size() - 1];
        const std::vector<double>& small = rounds[sizes.size() - 2];
        std::vector<double> ratios;
        for (size_t r = 0; r < large.size() && r < small.size(); ++r)
            ratios.push_back(small[r] > 0 ? large[r] / small[r] : 0);
        const double ratio = bench_timing::Median(ratios);
        if (target > 0)
            bench_timing::ReportGoal(state, "ratio", ratio, bench_timing::TGoal::eTimeAtMost, target,
                                     "T(" + std::to_string(sizes.back()) + ") vs T(" +
                                         std::to_string(sizes[sizes.size() - 2]) + "), target <= " +
                                         bench_timing::Figure(target) + "x");
        else
            state.counters["ratio"] = ratio;
    }
    if (target > 0)
    {
        char text[64];
        std::snprintf(text, sizeof text, " (target: last ratio <= %.0f)", target);
        line += text;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Register()
{
    for (TKind kind : {eGrid, eSparse})
    {
        const std::string name = kKindNames[kind];
        benchmark::RegisterBenchmark(("BM_CalculateWay/" + name).c_str(), BM_CalculateWay, kind)
            ->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_LiteralSearch/" + name).c_str(), BM_LiteralSearch, kind)
            ->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_WayScaling/" + name).c_str(), BM_WayScaling, kind,
                                     std::vector<int>{16, 64, 256, 1024}, 10.0)
            ->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_CalculateWay/complete", BM_CalculateWay, eComplete)
        ->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_LiteralSearch/complete", BM_LiteralSearch, eComplete)
        ->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_WayScaling/complete", BM_WayScaling, eComplete,
                                 std::vector<int>{8, 32, 128}, 0.0)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
}

const bool kRegistered = (Register(), true);
} // namespace
