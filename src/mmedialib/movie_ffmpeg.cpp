#include "mmedialib/movie_ffmpeg.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "baselib/signalslot.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "mmedialib/mediaInput.h"
#include "mmedialib/movieLanguages.h"
#include "mmedialib/movieTiming.h"
#include "mmedialib/soundStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/time.h>
}

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

TMovieContext g_movieContext;
TMovieStats g_movieStats;

void TMovieStats::Reset()
{
    videoFrames = 0;
    picturesShown = 0;
    picturesDropped = 0;
    audioSamples = 0;
    subtitles = 0;
    resamplers = 0;
    shownPts = 0;
    shownClock = 0;
    shownPaused = false;
    videoStream = -1;
    audioStream = -1;
    subtitleStream = -1;
    audioTargetChannels = 0;
}

namespace
{

// Read-ahead bounds: 15 MiB over all queues, or more than 5 packets in each.
constexpr int kMaxQueueSize = 15 * 1024 * 1024;
constexpr int kMinFrames = 5;
// Longest wanted-language text taken, in bytes.
constexpr size_t kMaxLanguageBytes = 99;

// The three user event types of the playback threads, registered once per
// process.
Uint32 EventBase()
{
    static const Uint32 base = SDL_RegisterEvents(3);
    return base;
}

std::string Language(AVStream* st)
{
    const AVDictionaryEntry* tag = av_dict_get(st->metadata, "language", nullptr, 0);
    return tag && tag->value ? std::string(tag->value) : std::string();
}

std::string CutLanguage(const wxString& text)
{
    std::string utf8 = text.utf8_string();
    if (utf8.size() > kMaxLanguageBytes)
        utf8.resize(kMaxLanguageBytes);
    return utf8;
}

bool StreamsEnough(AVStream* st, int index, PacketQueue* q)
{
    return index < 0 || q->abort_request || (st && st->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
           q->nb_packets > kMinFrames;
}

SDL_Thread* StartThread(SDL_ThreadFunction body, const char* name, VideoState* is)
{
    SDL_Thread* thread = SDL_CreateThread(body, name, is);
    if (!thread)
        QLOG_ERROR("Could not start the movie thread '%s': %s", TextFromUtf8(name),
                   TextFromUtf8(SDL_GetError()));
    return thread;
}

int read_thread(void* arg);

// The sound of the playing movie: the slot its threads call instead of the
// sound manager, and the audio threads counted in, so that the sound can be
// detached from any thread while the movie plays. A call is forwarded under
// the lock: once Detach holds it, no call to the sound manager is on its
// way. Detach also wakes an audio thread that waits for packets (its queue
// is aborted, and the read thread is told to look again), so that it sees
// the detach within its few milliseconds whatever the read side does. A
// detach for good (the player ends) holds for every later playback too.
class TMovieSound : public TSignalSlot
{
public:
    // A new playback's sound manager (null: none); nothing is detached,
    // unless the sound was detached for good.
    void Begin(TSignalSlot* sound)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sound = m_forGood ? nullptr : sound;
        m_detached = m_forGood;
    }
    // The playback has ended: nothing more is forwarded.
    void End()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sound = nullptr;
    }
    void Signal(const TSignalData& request, TSignalData& reply) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reply.id = 0;
        if (m_sound)
            m_sound->Signal(request, reply);
    }
    // The audio thread of `is` counts itself in; false once detached.
    bool Enter(VideoState* is)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_detached)
            return false;
        m_feeding.push_back(is);
        return true;
    }
    void Leave(VideoState* is)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto at = std::find(m_feeding.begin(), m_feeding.end(), is);
        if (at != m_feeding.end())
            m_feeding.erase(at);
        m_left.notify_all();
    }
    bool Detached() const { return m_detached; }
    bool Detach(int waitMs, bool forGood)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_sound = nullptr;
        m_detached = true;
        m_forGood = m_forGood || forGood;
        // A counted-in thread's state lives until the thread has left.
        for (VideoState* is : m_feeding)
        {
            packet_queue_abort(&is->audioq);
            SDL_CondSignal(is->continue_read_thread);
        }
        return m_left.wait_for(lock, std::chrono::milliseconds(std::max(0, waitMs)),
                               [this] { return m_feeding.empty(); });
    }
    void ResetForTests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_forGood = false;
        m_detached = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_left;
    TSignalSlot* m_sound = nullptr;
    std::vector<VideoState*> m_feeding;
    std::atomic<bool> m_detached{false};
    bool m_forGood = false;
};

TMovieSound& MovieSound()
{
    static TMovieSound sound;
    return sound;
}

} // namespace

TMovieSoundUse::TMovieSoundUse(VideoState* is) : m_is(is), m_granted(MovieSound().Enter(is)) {}

TMovieSoundUse::~TMovieSoundUse()
{
    if (m_granted)
        MovieSound().Leave(m_is);
}

bool MovieSoundDetached()
{
    return MovieSound().Detached();
}

bool do_exit(VideoState* is)
{
    bool played = false;
    if (is)
    {
        is->abort_request = 1;
        if (is->read_tid)
            SDL_WaitThread(is->read_tid, nullptr);
        // The read thread has closed the streams (and so ended the video,
        // subtitle and audio feeding) before it ended.
        if (is->refresh_tid)
            SDL_WaitThread(is->refresh_tid, nullptr);
        if (is->audio_tid)
            SDL_WaitThread(is->audio_tid, nullptr);
        played = is->read_tid && !is->failed;
        packet_queue_destroy(&is->videoq);
        packet_queue_destroy(&is->audioq);
        packet_queue_destroy(&is->subtitleq);
        free_picture_queues(is);
        release_audio(is);
        for (SDL_mutex* mutex : {is->pictq_mutex, is->subpq_mutex, is->audio_mutex})
            if (mutex)
                SDL_DestroyMutex(mutex);
        for (SDL_cond* cond : {is->pictq_cond, is->subpq_cond, is->continue_read_thread})
            if (cond)
                SDL_DestroyCond(cond);
        delete is;
    }
    // Flushes FFmpeg's buffer of collapsed repeated messages.
    av_log(nullptr, AV_LOG_QUIET, "%s", "");
    return played;
}

uint32_t MovieEventType(TMovieEventEnum event)
{
    const Uint32 base = EventBase();
    return base == static_cast<Uint32>(-1) ? base : base + static_cast<Uint32>(event);
}

void PushMovieEvent(TMovieEventEnum event, void* state)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = MovieEventType(event);
    e.user.data1 = state;
    SDL_PushEvent(&e);
}

int decode_interrupt_cb(void* ctx) { return static_cast<VideoState*>(ctx)->abort_request; }

TStreamChoice ChooseStreams(AVFormatContext* ic, const std::string& audioLanguage,
                            const std::string& subtitleLanguage)
{
    TStreamChoice choice;
    choice.video = std::max(-1, av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0));
    choice.audio = std::max(-1, av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, choice.video, nullptr, 0));
    for (unsigned i = 0; i < ic->nb_streams; ++i)
    {
        AVStream* st = ic->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_AUDIO && !audioLanguage.empty() &&
            movie::LanguagesMatch(audioLanguage, Language(st)))
            choice.audio = static_cast<int>(i);
        else if (type == AVMEDIA_TYPE_SUBTITLE && !subtitleLanguage.empty() &&
                 movie::LanguagesMatch(subtitleLanguage, Language(st)))
            choice.subtitle = static_cast<int>(i);
    }
    return choice;
}

int OpenMovieInput(movie::TMovieReader& reader, const std::string& name, AVFormatContext** out,
                   AVIOContext** io, int (*interrupt)(void*), void* opaque)
{
    *out = nullptr;
    *io = reader.CreateIOContext();
    if (!*io)
        return AVERROR(ENOMEM);
    const AVIOInterruptCB callback{interrupt, opaque};
    int error = 0;
    if (media::OpenInput(*io, name, "movie", TextFromUtf8(name), out, &callback, &error) !=
        media::TOpenResult::eOpened)
    {
        movie::TMovieReader::FreeIOContext(io);
        return error < 0 ? error : AVERROR_INVALIDDATA;
    }
    return 0;
}

VideoState* stream_state_new()
{
    auto* is = new (std::nothrow) VideoState;
    if (!is)
        return nullptr;
    is->pictq_mutex = SDL_CreateMutex();
    is->pictq_cond = SDL_CreateCond();
    is->subpq_mutex = SDL_CreateMutex();
    is->subpq_cond = SDL_CreateCond();
    is->audio_mutex = SDL_CreateMutex();
    is->continue_read_thread = SDL_CreateCond();
    if (!packet_queue_init(&is->videoq) || !packet_queue_init(&is->audioq) || !packet_queue_init(&is->subtitleq) ||
        !is->pictq_mutex || !is->pictq_cond || !is->subpq_mutex || !is->subpq_cond || !is->audio_mutex ||
        !is->continue_read_thread)
    {
        do_exit(is);
        return nullptr;
    }
    // The external clock starts unset (it is based on the first picture or
    // sound); the audio and video clocks read 0 now.
    const double now = movie_now();
    is->external_clock = movie::kNoTime;
    is->external_clock_drift = movie::kNoTime - now;
    is->external_clock_time = av_gettime_relative();
    is->external_clock_speed = 1.0;
    is->audio_current_pts_drift = -now;
    is->video_current_pts_drift = -now;
    is->frame_last_pts = movie::kNoTime;
    is->frame_last_dropped_pts = movie::kNoTime;
    return is;
}

VideoState* stream_open(const std::string& path, const movie::TMovieSource& source, const wxString& key)
{
    VideoState* is = stream_state_new();
    if (!is)
        return nullptr;
    is->filename = path;
    is->source = source;
    is->movieKey = key;
    is->read_tid = StartThread(read_thread, "movie read", is);
    if (!is->read_tid)
    {
        do_exit(is);
        return nullptr;
    }
    return is;
}

int stream_component_open(VideoState* is, int stream_index)
{
    AVFormatContext* ic = is->ic;
    if (stream_index < 0 || stream_index >= static_cast<int>(ic->nb_streams))
        return -1;
    AVStream* st = ic->streams[stream_index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
    {
        QLOG_ERROR("No codec could be found with id %d\n", static_cast<int>(st->codecpar->codec_id));
        return -1;
    }
    AVCodecContext* avctx = avcodec_alloc_context3(nullptr);
    if (!avctx)
        return AVERROR(ENOMEM);
    int ret = avcodec_parameters_to_context(avctx, st->codecpar);
    if (ret < 0)
    {
        avcodec_free_context(&avctx);
        return ret;
    }
    avctx->pkt_timebase = st->time_base;
    avctx->codec_id = codec->id;
    avctx->workaround_bugs = FF_BUG_AUTODETECT;
    avctx->lowres = 0;
    avctx->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "threads", "auto", 0);
    ret = avcodec_open2(avctx, codec, &opts);
    const AVDictionaryEntry* left = av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (ret >= 0 && left)
    {
        av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", left->key);
        ret = AVERROR_OPTION_NOT_FOUND;
    }
    av_dict_free(&opts);
    if (ret < 0)
    {
        avcodec_free_context(&avctx);
        return ret;
    }
    st->discard = AVDISCARD_DEFAULT;
    switch (avctx->codec_type)
    {
    case AVMEDIA_TYPE_AUDIO:
        // The movie's sound plays at 22050 Hz in signed 16 bits, mono or
        // stereo (more channels are mixed down to stereo). The audio thread
        // is started by the main thread at the first refresh.
        is->audio_pkt = av_packet_alloc();
        if (!is->audio_pkt)
        {
            avcodec_free_context(&avctx);
            return AVERROR(ENOMEM);
        }
        set_audio_target(is, avctx->ch_layout.nb_channels);
        g_movieStats.audioTargetChannels = is->audio_tgt_channels;
        is->audio_stream = stream_index;
        is->audio_st = st;
        is->audio_dec = avctx;
        is->audio_closing = 0;
        packet_queue_start(&is->audioq);
        is->audio_open = true;
        break;
    case AVMEDIA_TYPE_VIDEO:
        is->video_stream = stream_index;
        is->video_st = st;
        is->video_dec = avctx;
        packet_queue_start(&is->videoq);
        is->video_tid = StartThread(video_thread, "movie video", is);
        is->video_open = is->video_tid != nullptr;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        is->subtitle_stream = stream_index;
        is->subtitle_st = st;
        is->subtitle_dec = avctx;
        packet_queue_start(&is->subtitleq);
        is->subtitle_tid = StartThread(subtitle_thread, "movie subtitles", is);
        is->subtitle_open = is->subtitle_tid != nullptr;
        break;
    default:
        avcodec_free_context(&avctx);
        break;
    }
    return 0;
}

void stream_component_close(VideoState* is, int stream_index)
{
    AVFormatContext* ic = is->ic;
    if (stream_index < 0 || stream_index >= static_cast<int>(ic->nb_streams))
        return;
    switch (ic->streams[stream_index]->codecpar->codec_type)
    {
    case AVMEDIA_TYPE_AUDIO:
        // The audio thread leaves its feeding loop before the decoder and
        // the converter go.
        is->audio_open = false;
        packet_queue_abort(&is->audioq);
        SDL_LockMutex(is->audio_mutex);
        is->audio_closing = 1;
        SDL_UnlockMutex(is->audio_mutex);
        while (is->audio_feeding)
            SDL_Delay(1);
        packet_queue_flush(&is->audioq);
        release_audio(is);
        avcodec_free_context(&is->audio_dec);
        is->audio_st = nullptr;
        is->audio_stream = -1;
        break;
    case AVMEDIA_TYPE_VIDEO:
        packet_queue_abort(&is->videoq);
        SDL_LockMutex(is->pictq_mutex);
        SDL_CondSignal(is->pictq_cond);
        SDL_UnlockMutex(is->pictq_mutex);
        if (is->video_tid)
            SDL_WaitThread(is->video_tid, nullptr);
        is->video_tid = nullptr;
        is->video_open = false;
        packet_queue_flush(&is->videoq);
        avcodec_free_context(&is->video_dec);
        is->video_st = nullptr;
        is->video_stream = -1;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        packet_queue_abort(&is->subtitleq);
        SDL_LockMutex(is->subpq_mutex);
        is->subtitle_stream_changed = 1;
        SDL_CondSignal(is->subpq_cond);
        SDL_UnlockMutex(is->subpq_mutex);
        if (is->subtitle_tid)
            SDL_WaitThread(is->subtitle_tid, nullptr);
        is->subtitle_tid = nullptr;
        is->subtitle_open = false;
        packet_queue_flush(&is->subtitleq);
        avcodec_free_context(&is->subtitle_dec);
        is->subtitle_st = nullptr;
        is->subtitle_stream = -1;
        break;
    default: return;
    }
    ic->streams[stream_index]->discard = AVDISCARD_ALL;
}

namespace
{

int read_thread(void* arg)
{
    auto* is = static_cast<VideoState*>(arg);
    AVIOContext* io = nullptr;
    AVPacket* pkt = av_packet_alloc();
    SDL_mutex* wait_mutex = SDL_CreateMutex();
    int ret = 0;
    int eof = 0;
    bool ioFailed = false;
    const char* path = is->filename.c_str();
    const wxString pathText = TextFromUtf8(is->filename);
    // A failure while playback is being stopped is no fault of the movie.
    auto failed = [&] {
        is->failed = !is->abort_request;
        return is->failed.load();
    };

    auto waitForMore = [&] {
        SDL_LockMutex(wait_mutex);
        SDL_CondWaitTimeout(is->continue_read_thread, wait_mutex, 10);
        SDL_UnlockMutex(wait_mutex);
    };

    if (!pkt || !wait_mutex)
    {
        ret = AVERROR(ENOMEM);
        goto fail;
    }
    if (!is->reader.Open(is->source, is->movieKey) ||
        OpenMovieInput(is->reader, is->filename, &is->ic, &io, decode_interrupt_cb, is) < 0)
    {
        if (failed())
            QLOG_WARNING("Could not open video file '%s'", pathText);
        ret = -1;
        goto fail;
    }
    if (avformat_find_stream_info(is->ic, nullptr) < 0)
    {
        if (failed())
            QLOG_ERROR("Could not find codec parameters '%s'", pathText);
        ret = -1;
        goto fail;
    }
    if (is->ic->pb)
        is->ic->pb->eof_reached = 0;
    is->max_frame_duration = (is->ic->iformat->flags & AVFMT_TS_DISCONT) ? 10.0 : 3600.0;
    is->realtime = !strcmp(is->ic->iformat->name, "rtp") || !strcmp(is->ic->iformat->name, "rtsp") ||
                   !strcmp(is->ic->iformat->name, "sdp");
    for (unsigned i = 0; i < is->ic->nb_streams; ++i)
        is->ic->streams[i]->discard = AVDISCARD_ALL;
    {
        const TStreamChoice choice =
            ChooseStreams(is->ic, g_movieContext.audioLanguage, g_movieContext.subtitleLanguage);
        av_dump_format(is->ic, 0, path, 0);
        // Without an audio device the movie plays without sound, its
        // pictures following the external clock.
        if (choice.audio >= 0)
        {
            if (g_movieContext.soundsDisabled)
                QLOG_MESSAGE("Sounds are disabled: '%s' plays without sound", pathText);
            else if (!MovieSoundDetached() && soundengine::priv::AudioDevice::ensure())
                stream_component_open(is, choice.audio);
            else
                QLOG_WARNING("No audio device: '%s' plays without sound", pathText);
        }
        if (choice.video >= 0)
            stream_component_open(is, choice.video);
        is->refresh_tid = StartThread(refresh_thread, "movie refresh", is);
        if (choice.subtitle >= 0)
            stream_component_open(is, choice.subtitle);
    }
    g_movieStats.videoStream = is->video_stream;
    g_movieStats.audioStream = is->audio_stream;
    g_movieStats.subtitleStream = is->subtitle_stream;
    if (is->video_stream < 0 && is->audio_stream < 0)
    {
        if (failed())
            QLOG_ERROR("%s: could not open codecs", pathText);
        ret = -1;
        goto fail;
    }
    if (is->realtime)
        is->infinite_buffer = 1;

    for (;;)
    {
        if (is->abort_request)
            break;
        if (is->paused != is->last_paused)
        {
            is->last_paused = is->paused;
            if (is->paused)
                is->read_pause_return = av_read_pause(is->ic);
            else
                av_read_play(is->ic);
        }
        if (!is->infinite_buffer &&
            (is->audioq.size + is->videoq.size + is->subtitleq.size > kMaxQueueSize ||
             (StreamsEnough(is->audio_st, is->audio_stream, &is->audioq) &&
              StreamsEnough(is->video_st, is->video_stream, &is->videoq) &&
              StreamsEnough(is->subtitle_st, is->subtitle_stream, &is->subtitleq))))
        {
            waitForMore();
            continue;
        }
        if (eof)
        {
            // Empty packets make the decoders (and the sound converter)
            // give up what they hold back.
            if (is->video_stream >= 0)
                packet_queue_put_nullpacket(&is->videoq, is->video_stream);
            if (is->audio_stream >= 0)
                packet_queue_put_nullpacket(&is->audioq, is->audio_stream);
            SDL_Delay(10);
            // The movie ends when the sound and the pictures have been taken
            // and every decoded picture was shown. Subtitles are not waited
            // for: those after the last picture would never be shown.
            if (is->audioq.size + is->videoq.size == 0 && is->pictq_size == 0 && g_movieContext.autoexit)
            {
                ret = AVERROR_EOF;
                goto fail;
            }
            // After a read error nothing more is read: the queued packets
            // are played and playback ends like at the end of the file.
            if (!ioFailed)
                eof = 0;
            continue;
        }
        ret = av_read_frame(is->ic, pkt);
        if (ret < 0)
        {
            if (ret == AVERROR_EOF || avio_feof(is->ic->pb))
                eof = 1;
            if (is->ic->pb && is->ic->pb->error)
            {
                if (!ioFailed)
                    QLOG_ERROR("Could not read video file '%s'", pathText);
                eof = 1;
                ioFailed = true;
            }
            if (!eof)
                waitForMore();
            continue;
        }
        if (pkt->stream_index == is->audio_stream)
            packet_queue_put(&is->audioq, pkt);
        else if (pkt->stream_index == is->video_stream)
            packet_queue_put(&is->videoq, pkt);
        else if (pkt->stream_index == is->subtitle_stream)
            packet_queue_put(&is->subtitleq, pkt);
        else
            av_packet_unref(pkt);
    }
    ret = 0;

fail:
    if (is->ic)
    {
        stream_component_close(is, is->audio_stream);
        stream_component_close(is, is->video_stream);
        stream_component_close(is, is->subtitle_stream);
        avformat_close_input(&is->ic);
    }
    movie::TMovieReader::FreeIOContext(&io);
    is->reader.Close();
    if (ret != 0)
        PushMovieEvent(eMovieEventQuit, is);
    av_packet_free(&pkt);
    if (wait_mutex)
        SDL_DestroyMutex(wait_mutex);
    return 0;
}

} // namespace

// --- TMovie -----------------------------------------------------------------------

TMovie::TPictureHook TMovie::pictureHook = nullptr;
TMovie::TEventWaitHook TMovie::beforeEventWait = nullptr;

TMovie::TMovie() = default;

bool TMovie::Initialize(bool ownWindow)
{
    // FFmpeg 5 registers its codecs and formats itself; the player opens
    // no network streams. A preview window of its own is not offered.
    if (ownWindow)
    {
        m_ownWindow = true;
        return InitSDL();
    }
    return true;
}

bool TMovie::InitSDL()
{
    QLOG_ERROR("The movie preview window is not available in the player");
    return false;
}

void TMovie::QuitSDL() {}

bool TMovie::DetachSound(int waitMs, bool forGood)
{
    return MovieSound().Detach(waitMs, forGood);
}

void TMovie::ResetSoundForTests()
{
    MovieSound().ResetForTests();
}

bool TMovie::PlayCutScene(const wxFileName& file, TSignalSlot* sound, TSignalSlot* font, wxPoint subtitlePosition,
                          wxString subtitleLanguage, wxString audioLanguage, bool encrypted, bool /*flagA*/,
                          wxPoint resolution, bool /*flagB*/, const wxString& movieKey,
                          unsigned char* windowStatus)
{
    TMovieContext& ctx = g_movieContext;
    ctx.autoexit = true;
    g_movieStats.Reset();
    // The sound manager is reached through the movie's own slot only, from
    // the first call on: detached (for good), it is not called at all.
    TMovieSound& movieSound = MovieSound();
    movieSound.Begin(sound);
    if (sound)
    {
        ctx.soundInterface = &movieSound;
        TSignalData reply;
        movieSound.Signal(TSignalData(eSignalMovieVolume), reply);
        const int movieVolume = reply.value1;
        reply = TSignalData();
        movieSound.Signal(TSignalData(eSignalGlobalVolume), reply);
        const int globalVolume = reply.id == eSignalGlobalVolume ? reply.value1 : 100;
        // The film plays at the smaller of the two volumes, not at their
        // product (movie 80 and global 50 give 64 of 128).
        ctx.sdlVolume = std::clamp(std::min(movieVolume, globalVolume) * 128 / 100, 0, 128);
        ctx.movieLevel = std::clamp(movieVolume * 128 / 100, 0, 128);
        ctx.globalLevel = std::clamp(globalVolume * 128 / 100, 0, 128);
        reply = TSignalData();
        movieSound.Signal(TSignalData(eSignalSoundsDisabled), reply);
        ctx.soundsDisabled = reply.id == eSignalSoundsDisabled && reply.value1 != 0;
    }
    else
        ctx.soundsDisabled = false;
    ctx.fontManager = font;
    ctx.subtitlePosition = subtitlePosition;
    ctx.videoResolution = resolution;
    ctx.subtitleLanguage = CutLanguage(subtitleLanguage);
    ctx.audioLanguage = CutLanguage(audioLanguage);
    av_log_set_flags(AV_LOG_SKIP_REPEATED);
    ctx.mute = false;
    ctx.quit = false;
    ctx.quitRequested = false;
    ctx.movieName = file.GetName();

    const bool eventsStarted = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    bool played = false;
    movie::TMovieSource source;
    VideoState* is = nullptr;
    if (!eventsStarted || EventBase() == static_cast<Uint32>(-1))
        QLOG_ERROR("Could not set up the movie events: %s", TextFromUtf8(SDL_GetError()));
    else if (!movie::ResolveMovieSource(file, encrypted, source))
        QLOG_WARNING("Could not open video file '%s'", file.GetFullPath());
    else
    {
        // Drop window-manager events and stale events of an earlier playback.
        SDL_FlushEvent(SDL_SYSWMEVENT);
        SDL_FlushEvents(EventBase(), EventBase() + 2);
        is = stream_open(file.GetFullPath().utf8_string(), source, movieKey);
        if (!is)
            QLOG_ERROR("Could not start the movie '%s'", file.GetFullPath());
        else
            is->resolution = resolution;
    }

    auto stop = [&] {
        if (is)
        {
            played = do_exit(is);
            is = nullptr;
        }
        ctx.quit = true;
    };
    auto setStatus = [&](int index, unsigned char value) {
        if (windowStatus)
            windowStatus[index] = value;
    };
    auto muteSound = [&](int value) {
        if (!ctx.soundInterface)
            return;
        TSignalData request(eSignalSoundMute);
        request.value1 = value;
        TSignalData reply;
        ctx.soundInterface->Signal(request, reply);
    };

    bool audioStarted = false;
    // A change of the window's size (the switch to full screen that a game
    // started in full screen makes while the movie is the first thing it
    // shows) is handed back to the game's own loop once the movie ends,
    // which resizes the renderer as it does when no movie took the event.
    SDL_Event resized{};
    bool sizeChanged = false;
    while (is && !ctx.quit)
    {
        // A paused movie keeps redrawing its picture.
        if (is->paused && !is->force_refresh)
            is->force_refresh = 1;
        if (beforeEventWait)
            beforeEventWait();
        SDL_Event event;
        if (!SDL_WaitEvent(&event))
        {
            stop();
            break;
        }
        switch (event.type)
        {
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE)
                stop();
            else if (event.key.keysym.sym == SDLK_SPACE)
            {
                stream_toggle_pause(is);
                is->step = 0;
            }
            break;
        case SDL_QUIT:
            ctx.quitRequested = true;
            stop();
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event)
            {
            case SDL_WINDOWEVENT_SHOWN: setStatus(0, 1); break;
            case SDL_WINDOWEVENT_HIDDEN: setStatus(0, 0); break;
            case SDL_WINDOWEVENT_ENTER: setStatus(1, 1); break;
            case SDL_WINDOWEVENT_LEAVE: setStatus(1, 0); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                setStatus(2, 1);
                muteSound(0);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                setStatus(2, 0);
                muteSound(1);
                break;
            case SDL_WINDOWEVENT_RESIZED:
                resized = event;
                sizeChanged = true;
                break;
            default: break;
            }
            break;
        default:
            if (event.user.data1 != is)
                break;
            if (event.type == MovieEventType(eMovieEventAllocate))
                alloc_picture(is);
            else if (event.type == MovieEventType(eMovieEventRefresh))
            {
                if (is->video_open)
                    video_refresh(is);
                // The sound starts with the first refresh (also in a movie
                // without pictures); without its thread the movie plays
                // silent to its end.
                if (!audioStarted && is->audio_open)
                {
                    is->audio_tid = StartThread(audio_thread, "movie audio", is);
                    audioStarted = true;
                    if (!is->audio_tid)
                        give_up_audio(is);
                }
                is->refresh = 0;
            }
            else if (event.type == MovieEventType(eMovieEventQuit))
                stop();
            break;
        }
        if (ctx.quit && is)
            stop();
    }
    if (is)
        stop();
    else
        do_exit(nullptr);
    // The movie's waits leave a poll sentinel at the end of the queue: an
    // event handed back behind it would reach the game's loop a frame late
    // (its first frame drawn for the old window size).
    SDL_FlushEvent(SDL_POLLSENTINEL);
    if (sizeChanged)
        SDL_PushEvent(&resized);

    if (graphics)
    {
        graphics->ReleaseAVIFrameTexture();
        graphics->BeforeDrawScene();
        graphics->AfterDrawScene();
    }
    ctx.soundInterface = nullptr;
    movieSound.End();
    ctx.fontManager = nullptr;
    if (eventsStarted)
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    // A quit during the movie is the player's quit: it goes back into the
    // queue for the caller's event loop, which ends the player as usual.
    if (ctx.quitRequested && SDL_WasInit(SDL_INIT_EVENTS))
    {
        SDL_Event quit;
        SDL_zero(quit);
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    if (m_ownWindow)
        QuitSDL();
    return played;
}
