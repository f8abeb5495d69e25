// Placing sprites on atlas pages, beside one plain read of the same pixels.
//
// The subject is what a game does with the atlas when scenes change: 2,000
// pictures placed (trimming, uniform bands, cutting, page choice) and
// entered in the sprite cache, half of them evicted through the cache when
// its limit is lowered, and 1,000 more placed into the space that frees.
// Pictures are 16 to 700 pixels a side (log-uniform: many small sprites,
// fewer large ones), half with transparent margins, a few with uniform top
// rows; pages are 512 texels a side, so the larger pictures are cut over
// several pages. The baseline reads every byte of the same 3,000 pictures
// once. Between iterations (untimed) the cache is emptied and every sprite
// freed, so each iteration starts from the same empty pages.
#include "bench_timing.h"

#include "support/graphics/recordingRenderer.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/texture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr int kPlaced = 2000;
constexpr int kMore = 1000;
constexpr int kPageSide = 512;
constexpr double kTargetRatio = 3.0;

struct TPicture
{
    int width;
    int height;
    std::vector<char> pixels;
    wxString key;
};

std::vector<TPicture> MakePictures()
{
    std::mt19937 random(23);
    std::uniform_real_distribution<double> logSide(std::log(16.0), std::log(700.0));
    std::vector<TPicture> pictures(kPlaced + kMore);
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        TPicture& p = pictures[i];
        p.width = static_cast<int>(std::exp(logSide(random)));
        p.height = static_cast<int>(std::exp(logSide(random)));
        p.key = wxString::Format("scenes/pictures/sprite%04zu.png", i);
        p.pixels.assign(static_cast<size_t>(p.width) * p.height * 4, 0);
        // Half have transparent margins of up to a fifth of each side.
        int top = 0, left = 0, bottom = 0, right = 0;
        if (random() % 2)
        {
            top = static_cast<int>(random() % (p.height / 5 + 1));
            left = static_cast<int>(random() % (p.width / 5 + 1));
            bottom = static_cast<int>(random() % (p.height / 5 + 1));
            right = static_cast<int>(random() % (p.width / 5 + 1));
        }
        // One in ten opaque pictures starts with rows of one colour.
        const int band = (top == 0 && left == 0 && random() % 10 == 0) ? p.height / 4 : 0;
        for (int y = top; y < p.height - bottom; ++y)
            for (int x = left; x < p.width - right; ++x)
            {
                char* pixel = &p.pixels[(static_cast<size_t>(y) * p.width + x) * 4];
                const unsigned value = y < band ? 0x405060u : static_cast<unsigned>(x * 7 + y * 13 + i);
                pixel[0] = static_cast<char>(value);
                pixel[1] = static_cast<char>(value >> 8);
                pixel[2] = static_cast<char>(value >> 16);
                pixel[3] = static_cast<char>(255);
            }
    }
    return pictures;
}

const std::vector<TPicture>& Pictures()
{
    static const std::vector<TPicture> pictures = MakePictures();
    return pictures;
}

TSpriteHandle* Place(TGraphicsInterface& renderer, const TPicture& picture, benchmark::State& state)
{
    auto* sprite = new TSpriteHandle;
    if (!renderer.FindSprite(picture.width, picture.height, 4, sprite, false, picture.pixels.data()))
        state.SkipWithError("a sprite could not be placed");
    return sprite;
}

void BM_AtlasPlacementWithCache(benchmark::State& state)
{
    const std::vector<TPicture>& pictures = Pictures();
    const int savedSide = max_tex_size;
    max_tex_size = kPageSide;
    TRecordingRenderer renderer;
    std::vector<TSpriteHandle*> more;
    int pages = 0;
    int cached = 0;

    auto subject = [&] {
        for (int i = 0; i < kPlaced; ++i)
        {
            TSpriteHandle* sprite = Place(renderer, pictures[i], state);
            renderer.AddToCache(pictures[i].key, sprite);
            sprite->Release(); // only the cache holds it now
        }
        // A limit that makes eviction keep about half of the unused bytes.
        const double half = static_cast<double>(renderer.GetSpriteCache().GetUnusedSize()) / 2;
        renderer.SetCacheSize(static_cast<int>(std::ceil(half / TSpriteCache::kMiB / 0.9)));
        renderer.UpdateCache();
        cached = renderer.GetCacheSpriteCount();
        for (int i = kPlaced; i < kPlaced + kMore; ++i)
            more.push_back(Place(renderer, pictures[i], state));
        pages = TGraphicsInterface::GetTextureCount();
    };
    auto baseline = [&] {
        uint64_t sum = 0;
        for (const TPicture& picture : pictures)
        {
            const char* bytes = picture.pixels.data();
            const size_t size = picture.pixels.size();
            size_t at = 0;
            for (; at + 8 <= size; at += 8)
            {
                uint64_t word;
                std::memcpy(&word, bytes + at, 8);
                sum += word;
            }
            for (; at < size; ++at)
                sum += static_cast<unsigned char>(bytes[at]);
        }
        benchmark::DoNotOptimize(sum);
    };
    // Back to empty pages, outside the timed calls.
    auto reset = [&] {
        renderer.ClearCache();
        for (TSpriteHandle* sprite : more)
            renderer.FreeSprite(sprite);
        more.clear();
        renderer.ClearCalls();
    };

    TPairTiming pair(state, TGoal::eTimeAtMost, kTargetRatio, "one plain read of the same pixels");
    pair.WarmUp(subject, baseline);
    reset();
    for (auto _ : state)
    {
        pair.Run(subject, baseline);
        reset();
    }
    pair.Report();
    state.counters["pages"] = pages;
    state.counters["kept_in_cache"] = cached;
    state.SetItemsProcessed(state.iterations() * (kPlaced + kMore));
    max_tex_size = savedSide;
}
BENCHMARK(BM_AtlasPlacementWithCache)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
} // namespace
