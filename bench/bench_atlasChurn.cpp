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
// longest single delete at most 1 ms and the average at most 0.1 ms.
// Counters: max_delete_ms, mean_delete_ms, deletes, the pages in use at the
// end and at the most (pages_end, pages_peak), the mean pages in use over
// the churn (pages_mean; the page use that must stay within 5 % of what
// joining the whole connected free space gave), target and meets (1 when
// both time goals are met). The iteration time is the sum of the timed deletes; one
// iteration holds over 3,000 timed deletes of the same seeded churn.
#include "bench_timing.h"

#include "support/graphics/recordingRenderer.h"

#include "graphicslib/graphicsGlobals.h"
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
    double longest = 0;
    double total = 0;
    int64_t deletes = 0;
    int pagesEnd = 0;
    int pagesPeak = 0;
    double pagesSum = 0;
    int64_t pagesSamples = 0;

    for (auto _ : state)
    {
        TRecordingRenderer renderer;
        std::mt19937 random(4711);
        struct TLive
        {
            TSpriteHandle* sprite;
            int64_t bytes;
        };
        std::deque<TLive> live;
        int64_t liveBytes = 0;
        double iterationSeconds = 0;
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
                const double seconds = bench_timing::TimeOnce([&] { renderer.FreeSprite(oldest.sprite); });
                longest = std::max(longest, seconds);
                total += seconds;
                iterationSeconds += seconds;
                ++deletes;
            }
            place(size);
            const int pages = PagesInUse();
            pagesPeak = std::max(pagesPeak, pages);
            pagesSum += pages;
            ++pagesSamples;
        }
        pagesEnd = PagesInUse();
        state.SetIterationTime(iterationSeconds);
        for (const TLive& sprite : live)
            renderer.FreeSprite(sprite.sprite);
    }

    const double maxMs = longest * 1000;
    const double meanMs = deletes > 0 ? total * 1000 / static_cast<double>(deletes) : 0;
    state.counters["mean_delete_ms"] = meanMs;
    state.counters["deletes"] = static_cast<double>(deletes);
    state.counters["pages_end"] = pagesEnd;
    state.counters["pages_peak"] = pagesPeak;
    state.counters["pages_mean"] = pagesSamples > 0 ? pagesSum / static_cast<double>(pagesSamples) : 0;
    bench_timing::ReportGoal(state, "max_delete_ms", maxMs, bench_timing::TGoal::eTimeAtMost, kMaxDeleteMs,
                             "longest single delete, target <= 1 ms with a mean <= 0.1 ms",
                             {{"mean_delete_ms <= 0.1", meanMs <= kMeanDeleteMs, bench_timing::Figure(meanMs)}});
    max_tex_size = savedSide;
}
BENCHMARK(BM_AtlasChurnDeletes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
} // namespace
