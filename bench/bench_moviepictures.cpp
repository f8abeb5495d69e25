// A 640 x 360 movie decoded by the cut-scene player into its RGB picture
// slots (read thread, packet queue, video thread, slot allocation, colour
// conversion; the slots are taken as soon as they fill, not at their time)
// beside a bare FFmpeg loop (rgbDecoder: demux, send/receive with the same
// decoder settings, sws_scale into one RGB buffer). Both sides are timed in
// processor time of the whole process, since the player's work runs on its
// threads.
// Target: at most 1.2 times the bare loop's time.
#include "bench_tempfile.h"
#include "bench_timing.h"
#include "mmedialib/movie_ffmpeg.h"
#include "movieWriter.h"
#include "rgbDecoder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <time.h>
#include <vector>

namespace
{

constexpr double kTargetTimeRatio = 1.2;
constexpr int kPictures = 250;

using bench_timing::ProcessSeconds;

struct TTimes
{
    double process = 0; // processor time of every thread
    double wall = 0;
};

template <class Work>
TTimes Time(Work&& work)
{
    const double start = ProcessSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    work();
    const auto wallEnd = std::chrono::steady_clock::now();
    return {ProcessSeconds() - start, std::chrono::duration<double>(wallEnd - wallStart).count()};
}

// The movie, written once per process and removed when the process ends.
void WriteMovie(const std::string& path)
{
    moviewriter::Movie movie(kPictures, -1);
    movie.width = 640;
    movie.height = 360;
    moviewriter::WriteMovieFile(movie, path);
}

const std::string& MovieFile()
{
    static const bench_tempfile::TTempFile file("movie.mkv", WriteMovie);
    return file.Path();
}

// The player's picture path: the bench thread stands in for the main
// thread, answers the slot allocations and takes every picture at once: it
// waits on the picture condition (signalled for each queued picture; at
// most 1 ms, for the allocation and end events) instead of polling SDL's
// event queue, whose wait sleeps in 1 ms steps without a window.
int PlayerPictures(const std::string& path)
{
    int pictures = 0;
    SDL_FlushEvents(MovieEventType(eMovieEventAllocate), MovieEventType(eMovieEventQuit));
    VideoState* is = stream_open(path, movie::TMovieSource{path, 0, -1, false}, wxString());
    if (!is)
        return 0;
    for (bool ended = false; !ended;)
    {
        SDL_LockMutex(is->pictq_mutex);
        if (is->pictq_size == 0)
            SDL_CondWaitTimeout(is->pictq_cond, is->pictq_mutex, 1);
        for (; is->pictq_size > 0; --is->pictq_size, ++pictures)
            is->pictq_rindex = (is->pictq_rindex + 1) % kPictureQueueSize;
        SDL_CondSignal(is->pictq_cond);
        SDL_UnlockMutex(is->pictq_mutex);
        SDL_Event event;
        while (SDL_PollEvent(&event))
        {
            if (event.user.data1 != is)
                continue;
            if (event.type == MovieEventType(eMovieEventAllocate))
                alloc_picture(is);
            else if (event.type == MovieEventType(eMovieEventQuit))
                ended = true;
        }
    }
    do_exit(is);
    return pictures;
}

int BarePictures(const std::string& path)
{
    uint64_t sum = 0;
    const int pictures = rgbdecoder::DecodeToRgb(path, [&](const uint8_t* rgb, int, int, double) { sum += rgb[0]; });
    benchmark::DoNotOptimize(sum);
    return pictures;
}

void BM_MoviePicturesBesideBareDecoding(benchmark::State& state)
{
    const std::string& path = MovieFile();
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return state.SkipWithError("no SDL events");
    av_log_set_level(AV_LOG_ERROR);
    std::vector<double> player, bare, playerWall, bareWall;
    int playerPictures = PlayerPictures(path); // warm-up
    int barePictures = BarePictures(path);
    int fewestPictures = std::min(playerPictures, barePictures);
    for (auto _ : state)
    {
        // The order alternates, so neither side always runs on what the
        // other left in the caches and the allocator.
        TTimes playerTimes, bareTimes;
        if (player.size() % 2 == 0)
        {
            playerTimes = Time([&] { playerPictures = PlayerPictures(path); });
            bareTimes = Time([&] { barePictures = BarePictures(path); });
        }
        else
        {
            bareTimes = Time([&] { barePictures = BarePictures(path); });
            playerTimes = Time([&] { playerPictures = PlayerPictures(path); });
        }
        fewestPictures = std::min({fewestPictures, playerPictures, barePictures});
        player.push_back(playerTimes.process);
        bare.push_back(bareTimes.process);
        playerWall.push_back(playerTimes.wall);
        bareWall.push_back(bareTimes.wall);
        state.SetIterationTime(player.back());
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    if (fewestPictures != kPictures)
        return state.SkipWithError("not every picture decoded in every round");
    const double subject = bench_timing::Median(player);
    const double baseline = bench_timing::Median(bare);
    state.counters["subject_ms"] = subject * 1e3;
    state.counters["baseline_ms"] = baseline * 1e3;
    state.counters["rounds"] = static_cast<double>(player.size());
    state.counters["ratio_of_medians"] = baseline > 0 ? subject / baseline : 0;
    // The goal's ratio: the median of the rounds' ratios (each round's two
    // sides ran one after the other, under the same load of the machine).
    std::vector<double> ratios;
    for (size_t i = 0; i < player.size(); ++i)
        ratios.push_back(bare[i] > 0 ? player[i] / bare[i] : 0);
    // Wall time beside it (the player's threads overlap their work; on a
    // loaded machine this figure moves with the other processes).
    const double subjectWall = bench_timing::Median(playerWall);
    const double baselineWall = bench_timing::Median(bareWall);
    state.counters["subject_wall_ms"] = subjectWall * 1e3;
    state.counters["baseline_wall_ms"] = baselineWall * 1e3;
    state.counters["wall_ratio"] = baselineWall > 0 ? subjectWall / baselineWall : 0;
    bench_timing::ReportGoal(
        state, "ratio", bench_timing::Median(ratios), bench_timing::TGoal::eTimeAtMost, kTargetTimeRatio,
        "process time vs bare send/receive + sws_scale, target <= 1.2x",
        {{"at least " + std::to_string(bench_timing::kMinimumRounds) + " rounds",
          player.size() >= static_cast<size_t>(bench_timing::kMinimumRounds), std::to_string(player.size())}});
}
BENCHMARK(BM_MoviePicturesBesideBareDecoding)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace
