// A 640 x 360 movie decoded by the cut-scene player into its RGB picture
// slots (read thread, packet queue, video thread, slot allocation, colour
// conversion; the slots are taken as soon as they fill, not at their time)
// beside a bare FFmpeg loop: demux, send/receive with the same decoder
// settings, sws_scale into one RGB buffer. Both sides are timed in processor
// time of the whole process, since the player's work runs on its threads.
// Target: at most 1.2 times the bare loop's time.
#include "bench_timing.h"
#include "mmedialib/movie_ffmpeg.h"
#include "movieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr double kTargetTimeRatio = 1.2;
constexpr int kPictures = 250;

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class Work>
double ProcessTime(Work&& work)
{
    const double start = ProcessSeconds();
    work();
    return ProcessSeconds() - start;
}

// The movie, written once per process into a private directory.
struct TMovieFile
{
    std::string dir;
    std::string path;
    TMovieFile()
    {
        char pattern[] = "/tmp/qvbenchpicturesXXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "";
        path = (made ? dir : std::string("/tmp")) + "/movie.mkv";
        moviewriter::Movie movie(kPictures, -1);
        movie.width = 640;
        movie.height = 360;
        moviewriter::WriteMovieFile(movie, path);
    }
    ~TMovieFile()
    {
        unlink(path.c_str());
        if (!dir.empty())
            rmdir(dir.c_str());
    }
};

const std::string& MovieFile()
{
    static const TMovieFile file;
    return file.path;
}

// The player's picture path: the bench thread stands in for the main
// thread, answers the slot allocations and takes every picture at once.
int PlayerPictures(const std::string& path)
{
    int pictures = 0;
    SDL_FlushEvents(MovieEventType(eMovieEventAllocate), MovieEventType(eMovieEventQuit));
    VideoState* is = stream_open(path, movie::TMovieSource{path, 0, -1, false}, wxString());
    if (!is)
        return 0;
    for (bool ended = false; !ended;)
    {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 1) && event.user.data1 == is)
        {
            if (event.type == MovieEventType(eMovieEventAllocate))
                alloc_picture(is);
            else if (event.type == MovieEventType(eMovieEventQuit))
                ended = true;
        }
        SDL_LockMutex(is->pictq_mutex);
        for (; is->pictq_size > 0; --is->pictq_size, ++pictures)
            is->pictq_rindex = (is->pictq_rindex + 1) % kPictureQueueSize;
        SDL_CondSignal(is->pictq_cond);
        SDL_UnlockMutex(is->pictq_mutex);
    }
    do_exit(is);
    return pictures;
}

int BarePictures(const std::string& path)
{
    int pictures = 0;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(ic, nullptr);
    const int index = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVStream* st = ic->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    dec->pkt_timebase = st->time_base;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", "auto", 0);
    avcodec_open2(dec, codec, &options);
    av_dict_free(&options);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> rgb(static_cast<size_t>(dec->width * dec->height * 3));
    uint8_t* data[4];
    int linesize[4];
    av_image_fill_arrays(data, linesize, rgb.data(), AV_PIX_FMT_RGB24, dec->width, dec->height, 1);
    auto take = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0)
        {
            sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr,
                                       nullptr, nullptr);
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, data, linesize);
            ++pictures;
        }
    };
    while (av_read_frame(ic, pkt) >= 0)
    {
        if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0)
            take();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    take();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return pictures;
}

void BM_MoviePicturesBesideBareDecoding(benchmark::State& state)
{
    const std::string& path = MovieFile();
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return state.SkipWithError("no SDL events");
    av_log_set_level(AV_LOG_ERROR);
    std::vector<double> player, bare;
    int playerPictures = PlayerPictures(path); // warm-up
    int barePictures = BarePictures(path);
    for (auto _ : state)
    {
        player.push_back(ProcessTime([&] { playerPictures = PlayerPictures(path); }));
        bare.push_back(ProcessTime([&] { barePictures = BarePictures(path); }));
        state.SetIterationTime(player.back());
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    if (playerPictures != kPictures || barePictures != kPictures)
        return state.SkipWithError("not every picture decoded");
    const double subject = bench_timing::Median(player);
    const double baseline = bench_timing::Median(bare);
    state.counters["subject_ms"] = subject * 1e3;
    state.counters["baseline_ms"] = baseline * 1e3;
    bench_timing::ReportFigure(state, "ratio", baseline > 0 ? subject / baseline : 0,
                               bench_timing::TGoal::eTimeAtMost, kTargetTimeRatio);
    state.SetLabel("process time vs bare send/receive + sws_scale, target <= 1.2x");
}
BENCHMARK(BM_MoviePicturesBesideBareDecoding)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
