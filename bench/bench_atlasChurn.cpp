// Freeing sprites on fragmented atlas pages, as a long game session does:
// a live set of 120 MB of sprites under churn.
//
// Sprites come in three kinds, drawn at random by a seeded generator:
// backgrounds (3 %, 640 to 1280 by 400 to 720 texels), animation frames
// (57 %, 48 to 320 a side) and items (40 %, 24 to 96 a side), all opaque.
// The live set is filled to 120 MB (4 bytes a texel) and then, for each of
// the 3,000 sprites placed after it, the oldest sprites are freed until the
// new one fits under the 120 MB again. Pages are 2048 texels a side, so the
// backgrounds share pages with the small sprites and the pages fragment.
//
// Each delete (FreeSprite: the page space of every part given back to its
// page's packer) is timed alone in processor time of the benchmark thread,
// so the other processes of a shared machine do not count. The goals: the
// longest single delete at most 1 ms, the average at most 0.1 ms, and the
// page use at most 5 % above what joining the whole free space of a page
// gives: the same seeded churn runs a second time (untimed) with the free
// list of every page a delete touched rebuilt from the whole free space
// (every maximal rectangle of the space its used rectangles leave), and the
// mean pages in use of the packer's own frees (pages_mean) must stay within
// 1.05 times that run's mean (pages_mean_whole).
// Counters: max_delete_ms, mean_delete_ms, deletes, the pages in use at the
// end and at the most (pages_end, pages_peak), pages_mean, pages_mean_whole,
// target and meets (1 when the three goals are met). The iteration time is
// the sum of the timed deletes; one iteration holds over 3,000 timed deletes
// of the same seeded churn.
#include "bench_timing.h"

#include "support/graphics/recordingRenderer.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/maxRectsBinPack.h"
#include "graphicslib/texture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

namespace
{
constexpr int64_t kLiveBytes = int64_t{120} * 1024 * 1024;
constexpr int kChurned = 3000;
constexpr int kPageSide = 2048;
constexpr double kMaxDeleteMs = 1.0;
constexpr double kMeanDeleteMs = 0.1;
// The packer's page use against the whole-space rebuild's.
constexpr double kPageUseToWhole = 1.05;

struct TSize
{
    int width;
    int height;
};

TSize NextSize(std::mt19937& random)
{
    const auto between = [&](int low, int high) {
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    const unsigned kind = random() % 100;
    if (kind < 3)
        return {between(640, 1280), between(400, 720)};
    if (kind < 60)
        return {between(48, 320), between(48, 320)};
    return {between(24, 96), between(24, 96)};
}

int PagesInUse()
{
    int pages = 0;
    for (const TTextureHandle* page : TGraphicsInterface::textures)
        pages += !page->packer.usedRectangles.empty();
    return pages;
}

// Every maximal rectangle of the free space of a packer's bin (what its
// used rectangles leave), found on the grid the used rectangles' edges cut
// the bin into: for each row of cells as the bottom, the heights of free
// cells above each column give the rectangles that cannot grow left, right
// or up (a stack over the columns); those that cannot grow down either are
// maximal.
std::vector<wxRect> WholeFreeSpace(const MaxRectsBinPack& packer)
{
    std::vector<int> xs = {0, packer.binWidth};
    std::vector<int> ys = {0, packer.binHeight};
    for (const wxRect& used : packer.usedRectangles)
    {
        xs.push_back(used.x);
        xs.push_back(used.x + used.width);
        ys.push_back(used.y);
        ys.push_back(used.y + used.height);
    }
    for (std::vector<int>* edges : {&xs, &ys})
    {
        std::sort(edges->begin(), edges->end());
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
    const auto index = [](const std::vector<int>& edges, int at) {
        return static_cast<size_t>(std::lower_bound(edges.begin(), edges.end(), at) - edges.begin());
    };
    const size_t columns = xs.size() - 1;
    const size_t rows = ys.size() - 1;
    std::vector<char> blocked(rows * columns, 0);
    for (const wxRect& used : packer.usedRectangles)
        for (size_t r = index(ys, used.y); r < index(ys, used.y + used.height); ++r)
            for (size_t c = index(xs, used.x); c < index(xs, used.x + used.width); ++c)
                blocked[r * columns + c] = 1;

    std::vector<wxRect> found;
    std::vector<size_t> heights(columns + 1, 0); // a zero column closes every run
    std::vector<size_t> blockedBelow(columns + 1, 0);
    struct TRun
    {
        size_t start;
        size_t height;
    };
    std::vector<TRun> stack;
    for (size_t r = 0; r < rows; ++r)
    {
        for (size_t c = 0; c < columns; ++c)
            heights[c] = blocked[r * columns + c] ? 0 : heights[c] + 1;
        // Blocked cells of the row below, counted from the left.
        for (size_t c = 0; c < columns; ++c)
            blockedBelow[c + 1] = blockedBelow[c] + (r + 1 < rows ? blocked[(r + 1) * columns + c] : 1);
        stack.clear();
        for (size_t c = 0; c <= columns; ++c)
        {
            size_t start = c;
            while (!stack.empty() && stack.back().height > heights[c])
            {
                const TRun run = stack.back();
                stack.pop_back();
                if (blockedBelow[c] - blockedBelow[run.start] > 0)
                {
                    const size_t top = r + 1 - run.height;
                    found.emplace_back(xs[run.start], ys[top], xs[c] - xs[run.start], ys[r + 1] - ys[top]);
                }
                start = run.start;
            }
            if (heights[c] > 0 && (stack.empty() || stack.back().height < heights[c]))
                stack.push_back({start, heights[c]});
        }
    }
    return found;
}

struct TChurnFigures
{
    double longest = 0;
    double total = 0;
    int64_t deletes = 0;
    int pagesEnd = 0;
    int pagesPeak = 0;
    double pagesMean = 0;
};

// One seeded churn. Each delete is timed alone; with `wholeSpace` the free
// list of every page a delete changed is then rebuilt from the page's whole
// free space (untimed).
TChurnFigures Churn(benchmark::State& state, const std::vector<char>& pixels, bool wholeSpace)
{
    TChurnFigures figures;
    TRecordingRenderer renderer;
    std::mt19937 random(4711);
    struct TLive
    {
        TSpriteHandle* sprite;
        int64_t bytes;
    };
    std::deque<TLive> live;
    int64_t liveBytes = 0;
    double pagesSum = 0;
    int64_t pagesSamples = 0;
    std::vector<size_t> usedBefore;
    const auto place = [&](const TSize& size) {
        auto* sprite = new TSpriteHandle;
        if (!renderer.FindSprite(size.width, size.height, 4, sprite, false, pixels.data()))
            state.SkipWithError("a sprite could not be placed");
        const int64_t bytes = int64_t{size.width} * size.height * 4;
        live.push_back({sprite, bytes});
        liveBytes += bytes;
    };
    for (;;)
    {
        const TSize size = NextSize(random);
        if (liveBytes + int64_t{size.width} * size.height * 4 > kLiveBytes)
            break;
        place(size);
    }
    for (int i = 0; i < kChurned; ++i)
    {
        const TSize size = NextSize(random);
        const int64_t bytes = int64_t{size.width} * size.height * 4;
        while (!live.empty() && liveBytes + bytes > kLiveBytes)
        {
            const TLive oldest = live.front();
            live.pop_front();
            liveBytes -= oldest.bytes;
            usedBefore.clear();
            for (const TTextureHandle* page : TGraphicsInterface::textures)
                usedBefore.push_back(page->packer.usedRectangles.size());
            const double seconds = bench_timing::TimeOnce([&] { renderer.FreeSprite(oldest.sprite); });
            figures.longest = std::max(figures.longest, seconds);
            figures.total += seconds;
            ++figures.deletes;
            if (!wholeSpace)
                continue;
            for (size_t p = 0; p < TGraphicsInterface::textures.size() && p < usedBefore.size(); ++p)
            {
                MaxRectsBinPack& packer = TGraphicsInterface::textures[p]->packer;
                if (packer.usedRectangles.size() != usedBefore[p])
                    packer.freeRectangles = WholeFreeSpace(packer);
            }
        }
        place(size);
        const int pages = PagesInUse();
        figures.pagesPeak = std::max(figures.pagesPeak, pages);
        pagesSum += pages;
        ++pagesSamples;
    }
    figures.pagesEnd = PagesInUse();
    figures.pagesMean = pagesSamples > 0 ? pagesSum / static_cast<double>(pagesSamples) : 0;
    for (const TLive& sprite : live)
        renderer.FreeSprite(sprite.sprite);
    return figures;
}

void BM_AtlasChurnDeletes(benchmark::State& state)
{
    const int savedSide = max_tex_size;
    max_tex_size = kPageSide;
    // Every sprite is opaque and no row or column of one colour (nothing
    // is trimmed or drawn as a band): one buffer of the largest size serves
    // all.
    std::vector<char> pixels(static_cast<size_t>(1280) * 720 * 4);
    for (size_t i = 0; i < pixels.size() / 4; ++i)
    {
        pixels[i * 4] = static_cast<char>(i * 7);
        pixels[i * 4 + 1] = static_cast<char>(i * 13);
        pixels[i * 4 + 2] = static_cast<char>(i * 29);
        pixels[i * 4 + 3] = static_cast<char>(0xFF);
    }
    TChurnFigures figures;
    for (auto _ : state)
    {
        figures = Churn(state, pixels, false);
        state.SetIterationTime(figures.total);
    }
    const double wholeMean = Churn(state, pixels, true).pagesMean;

    const double maxMs = figures.longest * 1000;
    const double meanMs =
        figures.deletes > 0 ? figures.total * 1000 / static_cast<double>(figures.deletes) : 0;
    const double pageUse = wholeMean > 0 ? figures.pagesMean / wholeMean : 0;
    state.counters["mean_delete_ms"] = meanMs;
    state.counters["deletes"] = static_cast<double>(figures.deletes);
    state.counters["pages_end"] = figures.pagesEnd;
    state.counters["pages_peak"] = figures.pagesPeak;
    state.counters["pages_mean"] = figures.pagesMean;
    state.counters["pages_mean_whole"] = wholeMean;
    bench_timing::ReportGoal(
        state, "max_delete_ms", maxMs, bench_timing::TGoal::eTimeAtMost, kMaxDeleteMs,
        "longest single delete, target <= 1 ms with a mean <= 0.1 ms and pages_mean <= 1.05x the whole-space "
        "rebuild's",
        {{"mean_delete_ms <= 0.1", meanMs <= kMeanDeleteMs, bench_timing::Figure(meanMs)},
         {"pages_mean <= 1.05 x pages_mean_whole", wholeMean > 0 && pageUse <= kPageUseToWhole,
          bench_timing::Figure(figures.pagesMean) + " vs " + bench_timing::Figure(wholeMean)}});
    max_tex_size = savedSide;
}
BENCHMARK(BM_AtlasChurnDeletes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
} // namespace
