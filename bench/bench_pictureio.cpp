// Loading a 1024 x 768 scene picture as the player does
// (TPictureIO::LoadPicture: cache look-up, decode into the renderer's main
// block, placement on 2048-texel atlas pages, cache entry; the recording
// renderer stands in for the GL upload), beside the bare decode of the same
// file by its picture format alone (file opened, header, buffer in the same
// block, data, clean-up). A second pair times a load that finds the sprite
// in the cache against the least any cache hit does: one look-up of the
// same key (the cache's key string, made beforehand) in a hash map of the
// cache's key type; the bare decode, the earlier baseline (its target was
// at most 1/50 of it), is timed in the same rounds and its ratio printed
// beside (ratio_old), for comparison only. Each
// iteration runs the sides once, alternately; the counters give the
// medians, their ratio and the target ratio.
#include "bench_timing.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/picture.h"
#include "graphicslib/picture_jpg.h"
#include "graphicslib/picture_png.h"
#include "bench_picture_files.h"
#include "support/graphics/recordingRenderer.h"

#include "baselib/file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_map>

namespace
{
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kIterations = 30;
// A cache hit against one look-up of its key. What a hit does beyond the
// look-up is the player's own work around it: the file name made into a
// path and its UTF-8 form compared with the picture's, the key formatted
// from the path and the picture's settings, the ordered map's case-blind
// comparisons, the reference taken and given back, and the picture's size
// set; about 4 microseconds, some 55 look-ups, when the goal was set. The
// target is a bound on regressions, not a least cost derived from that
// work: it leaves room for a busy machine and fails when that work grows
// by more than a third.
constexpr double kHitToLookUp = 75;

using picturedata::Bytes;

// A PNG and a JPEG of the noisy pattern.
struct Inputs
{
    bench_pictures::TPictureFolder folder{"qvbenchpicio"};
    wxFileName png, jpg;

    Inputs()
    {
        const Bytes rgba = bench_pictures::NoisyPattern(kWidth, kHeight);
        png = Name(folder.Write("scene.png", picturedata::EncodePngRgba(kWidth, kHeight, rgba)));
        jpg = Name(folder.Write("scene.jpg",
                                picturedata::EncodeJpeg(kWidth, kHeight, 3, picturedata::RgbSamples(rgba), 90)));
    }
    static wxFileName Name(const std::string& path) { return wxFileName(wxString::FromUTF8(path)); }
};

const Inputs& Files()
{
    static Inputs inputs;
    return inputs;
}

// The process's renderer for one benchmark, with the atlas page size the
// player sets on a usual graphics card.
class TBenchRenderer
{
public:
    TBenchRenderer() : m_savedSide(max_tex_size)
    {
        max_tex_size = 2048;
        renderer.SetCacheSize(500);
        graphics = &renderer;
    }
    ~TBenchRenderer()
    {
        graphics = nullptr;
        max_tex_size = m_savedSide;
    }
    TRecordingRenderer renderer;

private:
    int m_savedSide;
};

// The baseline: the picture format alone decodes the file into the block.
template <class Reader>
void BareDecode(const wxFileName& path, TPictureMemBlock* block)
{
    TFile file;
    Reader reader;
    TPictureMEM picture;
    picture.SetMemoryBlock(block);
    int width = 0, height = 0;
    if (!file.OpenRead(path) || !reader.ReadHeader(file, &width, &height))
        std::abort();
    picture.SetImageSize(width, height);
    if (!picture.InitMemory(true) || !reader.ReadData(file, picture))
        std::abort();
    reader.CleanUp();
    benchmark::DoNotOptimize(picture.GetMemoryData());
}

// cached: the sprite stays in the cache between loads (a hit; a round
// times kHits of them, each after the picture let its sprite go, and the
// goal holds one hit against one look-up of its key, the bare decode
// beside it as ratio_old); else it is dropped before
// every load (decode, placement and cache entry).
template <class Reader>
void CompareLoad(benchmark::State& state, const wxFileName& path, eTransparencyMode mode, bool cached, double target)
{
    TBenchRenderer bench;
    TRecordingRenderer& renderer = bench.renderer;
    TSprite description(path);
    description.SetTransparency(mode, 0);
    TPictureIO picture(description, false);
    const wxString key = picture.GetSpriteName();

    auto prepare = [&] {
        picture.Clear();
        if (!cached)
            renderer.RemoveFromCache(key);
        renderer.ClearCalls();
    };
    auto load = [&] {
        if (!picture.LoadPicture(path, TPictureIO::eLoadUseCache))
            std::abort();
    };
    auto bare = [&] { BareDecode<Reader>(path, renderer.GetMainMemBlock()); };
    // A hit takes microseconds: many in a round, so that one interruption
    // does not set the round's time.
    constexpr int kHits = 1000;
    const void* cachedSprite = nullptr;
    int misses = 0;
    auto hits = [&] {
        for (int i = 0; i < kHits; ++i)
        {
            picture.Clear();
            load();
            misses += picture.GetSpriteHandle() != cachedSprite;
        }
    };

    // The key look-up: the cache's key in a hash map of the cache's key
    // type, found kHits times a round like the hits.
    std::unordered_map<wxString, const void*> keys;
    auto lookUps = [&] {
        for (int i = 0; i < kHits; ++i)
        {
            const auto found = keys.find(key);
            benchmark::DoNotOptimize(found == keys.end() ? nullptr : found->second);
            benchmark::ClobberMemory();
        }
    };
    auto nothing = [] {};

    bench_timing::TPairTiming timing(state, bench_timing::TGoal::eTimeAtMost, target,
                                     cached ? "one look-up of its key in a hash map" : "bare decode");
    prepare();
    timing.WarmUp(load, bare);
    if (cached)
    {
        cachedSprite = picture.GetSpriteHandle();
        keys.emplace(key, cachedSprite);
        timing.KeepOldBaseline(bench_timing::TGoal::eTimeAtMost, "bare decode");
        timing.SetSubjectCalls(kHits);
        timing.SetBaselineCalls(kHits);
        lookUps();
    }
    for (auto _ : state)
    {
        if (cached)
            timing.RunWithOld(prepare, hits, nothing, lookUps, nothing, bare);
        else
            timing.Run(prepare, load, nothing, bare);
    }
    if (cached)
        timing.Report({{"every hit found the cached sprite", cachedSprite && misses == 0,
                        std::to_string(misses) + " missed"}});
    else
        timing.Report();
    picture.Clear();
    renderer.ClearCache();
}

void BM_PictureLoadPng(benchmark::State& state)
{
    CompareLoad<TPicturePNG>(state, Files().png, eTransparencyAlpha, false, 1.5);
}

void BM_PictureLoadJpeg(benchmark::State& state)
{
    CompareLoad<TPictureJPG>(state, Files().jpg, eTransparencyNone, false, 1.5);
}

void BM_PictureCacheHitPng(benchmark::State& state)
{
    CompareLoad<TPicturePNG>(state, Files().png, eTransparencyAlpha, true, kHitToLookUp);
}

void BM_PictureCacheHitJpeg(benchmark::State& state)
{
    CompareLoad<TPictureJPG>(state, Files().jpg, eTransparencyNone, true, kHitToLookUp);
}
} // namespace

BENCHMARK(BM_PictureLoadPng)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureLoadJpeg)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureCacheHitPng)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureCacheHitJpeg)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
