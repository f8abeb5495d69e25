// Movie pictures and subtitles: the video thread decodes pictures and
// converts them into the RGB slots of the picture queue; the main thread
// gives the slots their buffers, shows each picture when the master clock
// says it is due, and draws the subtitles that belong to it.
#include "mmedialib/movie_ffmpeg.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "baselib/signalslot.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "mmedialib/movieSubtitleText.h"
#include "mmedialib/movieTiming.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

using movie::kNoTime;

double movie_now() { return static_cast<double>(av_gettime_relative()) / 1000000.0; }

double get_audio_clock(VideoState* is)
{
    return movie::ClockReading(is->paused, is->audio_current_pts, is->audio_current_pts_drift, movie_now());
}

double get_video_clock(VideoState* is)
{
    return movie::ClockReading(is->paused, is->video_current_pts, is->video_current_pts_drift, movie_now());
}

double get_external_clock(VideoState* is)
{
    return movie::ExternalClockReading(is->paused, is->external_clock, is->external_clock_drift,
                                       static_cast<double>(is->external_clock_time) / 1000000.0,
                                       is->external_clock_speed, movie_now());
}

// Once the sound has ended its clock stands still; the pictures left go on
// with the external clock, set to the sound's time when it ended.
double get_master_clock(VideoState* is)
{
    return is->audio_open && !is->audio_drained ? get_audio_clock(is) : get_external_clock(is);
}

void set_external_clock(VideoState* is, double value)
{
    const int64_t time = av_gettime_relative();
    is->external_clock_time = time;
    is->external_clock = value;
    is->external_clock_drift = value - static_cast<double>(time) / 1000000.0;
}

namespace
{

int QueueSerial(PacketQueue* q)
{
    SDL_LockMutex(q->mutex);
    const int serial = q->serial;
    SDL_UnlockMutex(q->mutex);
    return serial;
}

// The video clock follows the picture on screen; the caller holds the
// picture mutex. A serial of -1 skips the external clock's check.
void update_video_pts(VideoState* is, double pts, int64_t pos, int serial)
{
    const double now = movie_now();
    is->video_current_pts = pts;
    is->video_current_pts_drift = pts - now;
    is->video_current_pos = pos;
    is->frame_last_pts = pts;
    if (serial >= 0 && QueueSerial(&is->videoq) == serial)
        check_external_clock_sync(is, pts);
}

void FreeSlot(VideoPicture* vp)
{
    av_frame_free(&vp->bmp);
    av_freep(&vp->buffer);
}

// A flush: every queued picture is passed over and the timing starts anew.
void flush_pictures(VideoState* is)
{
    SDL_LockMutex(is->pictq_mutex);
    for (VideoPicture& vp : is->pictq)
        vp.skip = 1;
    while (is->pictq_size > 0 && !is->videoq.abort_request)
        SDL_CondWait(is->pictq_cond, is->pictq_mutex);
    is->video_current_pos = -1;
    is->frame_last_pts = kNoTime;
    is->frame_last_duration = 0;
    is->frame_timer = movie_now();
    is->frame_last_dropped_pts = kNoTime;
    SDL_UnlockMutex(is->pictq_mutex);
}

// Waits until the main thread has given the slot an RGB frame of the
// picture's size; false when playback stops first.
bool WaitForSlot(VideoState* is, VideoPicture* vp, const AVFrame* src)
{
    if (vp->bmp && vp->allocated && vp->width == src->width && vp->height == src->height)
        return true;
    vp->allocated = 0;
    vp->width = src->width;
    vp->height = src->height;
    PushMovieEvent(eMovieEventAllocate, is);
    while (!vp->allocated && !is->videoq.abort_request)
        SDL_CondWait(is->pictq_cond, is->pictq_mutex);
    if (vp->allocated)
        return vp->bmp != nullptr;
    // Stopped while waiting: take the request back; when the main thread
    // has it already, it finishes the allocation.
    SDL_UnlockMutex(is->pictq_mutex);
    const Uint32 type = MovieEventType(eMovieEventAllocate);
    SDL_Event event;
    const bool removed = SDL_PeepEvents(&event, 1, SDL_GETEVENT, type, type) == 1;
    SDL_LockMutex(is->pictq_mutex);
    if (!removed)
        while (!vp->allocated)
            SDL_CondWait(is->pictq_cond, is->pictq_mutex);
    return false;
}

// Converts the picture into the next free slot; false when the thread must
// end (playback stopping, no conversion).
bool queue_picture(VideoState* is, AVFrame* src, double pts, int64_t pos, int serial)
{
    SDL_LockMutex(is->pictq_mutex);
    while (is->pictq_size >= 2 && !is->videoq.abort_request)
        SDL_CondWait(is->pictq_cond, is->pictq_mutex);
    VideoPicture* vp = &is->pictq[is->pictq_windex];
    const bool ready = !is->videoq.abort_request && WaitForSlot(is, vp, src);
    SDL_UnlockMutex(is->pictq_mutex);
    if (!ready)
        return false;

    vp->pix_fmt = src->format;
    is->img_convert_ctx =
        sws_getCachedContext(is->img_convert_ctx, vp->width, vp->height, static_cast<AVPixelFormat>(src->format),
                             vp->width, vp->height, AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!is->img_convert_ctx)
    {
        QLOG_ERROR("Cannot initialize the conversion context");
        g_movieContext.quit = true;
        PushMovieEvent(eMovieEventQuit, is);
        return false;
    }
    sws_scale(is->img_convert_ctx, src->data, src->linesize, 0, vp->height, vp->bmp->data, vp->bmp->linesize);
    vp->pts = pts;
    vp->pos = pos;
    vp->skip = 0;
    vp->serial = serial;
    is->pictq_windex = (is->pictq_windex + 1) % kPictureQueueSize;
    // A consumer waiting for a picture is woken (the main thread takes
    // pictures at its refreshes and does not wait here).
    SDL_LockMutex(is->pictq_mutex);
    ++is->pictq_size;
    SDL_CondSignal(is->pictq_cond);
    SDL_UnlockMutex(is->pictq_mutex);
    return true;
}

// Times one decoded picture and queues it unless it is dropped; false when
// the thread must end.
bool handle_picture(VideoState* is, AVFrame* frame, int serial, AVRational frameRate)
{
    const double timeBase = av_q2d(is->video_st->time_base);
    const int64_t stamp = frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame->best_effort_timestamp;
    double pts = static_cast<double>(stamp) * timeBase;

    SDL_LockMutex(is->pictq_mutex);
    if (is->frame_last_pts != kNoTime && stamp != 0 &&
        movie::DropEarly(get_video_clock(is), get_master_clock(is), pts, is->frame_last_pts))
    {
        is->frame_last_dropped_pts = pts;
        is->frame_last_dropped_pos = frame->pkt_pos;
        SDL_UnlockMutex(is->pictq_mutex);
        ++g_movieStats.picturesDropped;
        return true;
    }
    SDL_UnlockMutex(is->pictq_mutex);

    if (pts != 0)
        is->video_clock = pts;
    else
        pts = is->video_clock;
    double frameDelay = frameRate.num > 0 && frameRate.den > 0
                            ? av_q2d(av_inv_q(frameRate))
                            : static_cast<double>(frame->pkt_duration) * timeBase;
    if (!std::isfinite(frameDelay) || frameDelay < 0)
        frameDelay = 0;
    frameDelay *= 1.0 + 0.5 * frame->repeat_pict;
    is->video_clock = is->video_clock + frameDelay;
    return queue_picture(is, frame, pts, frame->pkt_pos, serial);
}

void advance_picture(VideoState* is)
{
    is->pictq_rindex = (is->pictq_rindex + 1) % kPictureQueueSize;
    SDL_LockMutex(is->pictq_mutex);
    --is->pictq_size;
    SDL_CondSignal(is->pictq_cond);
    SDL_UnlockMutex(is->pictq_mutex);
}

movie::TSubtitleTimes Times(const SubPicture& sp)
{
    return {sp.pts, sp.sub.start_display_time, sp.sub.end_display_time};
}

void expire_subtitles(VideoState* is)
{
    if (!is->subtitle_open)
        return;
    if (is->subtitle_stream_changed)
    {
        SDL_LockMutex(is->subpq_mutex);
        while (is->subpq_size > 0)
        {
            avsubtitle_free(&is->subpq[is->subpq_rindex].sub);
            is->subpq_rindex = (is->subpq_rindex + 1) % kSubtitleQueueSize;
            --is->subpq_size;
        }
        is->subtitle_stream_changed = 0;
        SDL_CondSignal(is->subpq_cond);
        SDL_UnlockMutex(is->subpq_mutex);
        return;
    }
    if (is->subpq_size == 0)
        return;
    SubPicture* sp = &is->subpq[is->subpq_rindex];
    movie::TSubtitleTimes next;
    const bool hasNext = is->subpq_size > 1;
    if (hasNext)
        next = Times(is->subpq[(is->subpq_rindex + 1) % kSubtitleQueueSize]);
    if (!movie::SubtitleExpired(is->video_current_pts, Times(*sp), hasNext ? &next : nullptr))
        return;
    avsubtitle_free(&sp->sub);
    is->subpq_rindex = (is->subpq_rindex + 1) % kSubtitleQueueSize;
    SDL_LockMutex(is->subpq_mutex);
    --is->subpq_size;
    SDL_CondSignal(is->subpq_cond);
    SDL_UnlockMutex(is->subpq_mutex);
}

void draw_subtitles(VideoState* is, double picturePts)
{
    TSignalSlot* font = g_movieContext.fontManager;
    if (!is->subtitle_open || is->subpq_size == 0 || !font)
        return;
    const SubPicture& sp = is->subpq[is->subpq_rindex];
    if (!movie::SubtitleDue(picturePts, Times(sp)))
        return;
    const wxPoint point = movie::SubtitlePoint(g_movieContext.subtitlePosition, graphics->GetWidth(),
                                               graphics->GetHeight());
    for (unsigned i = 0; i < sp.sub.num_rects; ++i)
    {
        const AVSubtitleRect* rect = sp.sub.rects[i];
        const std::string text = rect->text ? std::string(rect->text)
                                 : rect->ass ? movie::ExtractAssText(rect->ass)
                                             : std::string();
        if (text.empty())
            continue;
        TSignalData request(eSignalPrintTextLines);
        request.text = TextFromUtf8(text);
        request.SetPoint(point);
        TSignalData reply;
        font->Signal(request, reply);
    }
}

// Real-time inputs without sound follow the external clock, whose speed
// leans towards keeping a few packets queued.
void adjust_external_clock_speed(VideoState* is)
{
    const bool low = (is->video_open && is->videoq.nb_packets <= 2) || (is->audio_open && is->audioq.nb_packets <= 2);
    const bool high = (!is->video_open || is->videoq.nb_packets > 10) && (!is->audio_open || is->audioq.nb_packets > 10);
    double speed = is->external_clock_speed;
    if (low)
        speed = std::max(0.900, speed - 0.001);
    else if (high)
        speed = std::min(1.010, speed + 0.001);
    else if (speed != 1.0)
        speed = speed + 0.001 * (1.0 - speed) / std::fabs(1.0 - speed);
    if (speed == is->external_clock_speed)
        return;
    set_external_clock(is, get_external_clock(is));
    is->external_clock_speed = speed;
}

} // namespace

void check_external_clock_sync(VideoState* is, double pts)
{
    if (std::fabs(get_external_clock(is) - pts) > movie::kNoSyncThreshold)
        set_external_clock(is, pts);
}

int video_thread(void* arg)
{
    auto* is = static_cast<VideoState*>(arg);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AVRational frameRate = av_guess_frame_rate(is->ic, is->video_st, nullptr);
    bool running = pkt && frame;
    while (running)
    {
        while (is->paused && !is->videoq.abort_request)
            SDL_Delay(10);
        // An empty queue wakes the read thread at once (as the audio thread
        // does), instead of leaving the decoder idle until its next look
        // 10 ms later: the read-ahead of 6 packets would otherwise cap the
        // decoding at 6 pictures per 10 ms.
        if (is->videoq.nb_packets == 0)
            SDL_CondSignal(is->continue_read_thread);
        int serial = 0;
        bool flush = false;
        if (packet_queue_get(&is->videoq, pkt, 1, &serial, &flush) < 0)
            break;
        if (flush)
        {
            avcodec_flush_buffers(is->video_dec);
            flush_pictures(is);
            continue;
        }
        // An empty packet (end of file) makes the decoder give up the
        // pictures it holds back; errors of single packets are skipped.
        AVPacket* input = !pkt->data && pkt->size == 0 ? nullptr : pkt;
        int sent = avcodec_send_packet(is->video_dec, input);
        for (;;)
        {
            while (running && avcodec_receive_frame(is->video_dec, frame) >= 0)
            {
                ++g_movieStats.videoFrames;
                running = handle_picture(is, frame, serial, frameRate);
                av_frame_unref(frame);
            }
            if (!running || sent != AVERROR(EAGAIN))
                break;
            sent = avcodec_send_packet(is->video_dec, input);
        }
        av_packet_unref(pkt);
    }
    avcodec_flush_buffers(is->video_dec);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    return 0;
}

void alloc_picture(VideoState* is)
{
    SDL_LockMutex(is->pictq_mutex);
    VideoPicture* vp = &is->pictq[is->pictq_windex];
    const int width = vp->width;
    const int height = vp->height;
    SDL_UnlockMutex(is->pictq_mutex);

    // The picture size changed: the slot gets a frame of the new size.
    if (vp->bmp && (vp->bmp->width != width || vp->bmp->height != height))
        FreeSlot(vp);
    if (!vp->bmp)
    {
        const int size = av_image_get_buffer_size(AV_PIX_FMT_RGB24, width, height, 1);
        vp->bmp = av_frame_alloc();
        vp->buffer = size > 0 ? static_cast<uint8_t*>(av_malloc(static_cast<size_t>(size))) : nullptr;
        if (!vp->bmp || !vp->buffer)
        {
            QLOG_ERROR("Cannot allocate a movie picture of %dx%d pixels", width, height);
            FreeSlot(vp);
            g_movieContext.quit = true;
        }
        else
        {
            av_image_fill_arrays(vp->bmp->data, vp->bmp->linesize, vp->buffer, AV_PIX_FMT_RGB24, width, height, 1);
            vp->bmp->width = width;
            vp->bmp->height = height;
            vp->bmp->format = AV_PIX_FMT_RGB24;
        }
    }
    // The first slot makes the video texture; later sizes reach it when
    // their pictures are shown (video_display).
    if (vp->bmp && graphics && is->texture_width == 0)
    {
        graphics->CreateAVIFrameTexture(width, height, true);
        is->texture_width = width;
        is->texture_height = height;
    }
    SDL_LockMutex(is->pictq_mutex);
    vp->allocated = 1;
    SDL_CondSignal(is->pictq_cond);
    SDL_UnlockMutex(is->pictq_mutex);
}

int refresh_thread(void* arg)
{
    auto* is = static_cast<VideoState*>(arg);
    while (!is->abort_request)
    {
        if (!is->refresh && (!is->paused || is->force_refresh))
        {
            is->refresh = 1;
            PushMovieEvent(eMovieEventRefresh, is);
        }
        av_usleep(5000);
    }
    return 0;
}

void video_refresh(VideoState* is)
{
    if (!is->video_open)
        return;
    if (is->realtime && !is->audio_open && !is->paused)
        adjust_external_clock_speed(is);
    if (is->force_refresh)
    {
        // Show the last shown picture again.
        const int previous = (is->pictq_rindex + kPictureQueueSize - 1) % kPictureQueueSize;
        SDL_LockMutex(is->pictq_mutex);
        if (is->pictq[previous].allocated && !is->pictq[previous].skip && is->pictq_size < 3)
        {
            is->pictq_rindex = previous;
            ++is->pictq_size;
        }
        SDL_CondSignal(is->pictq_cond);
        SDL_UnlockMutex(is->pictq_mutex);
    }
    for (;;)
    {
        if (is->pictq_size == 0)
        {
            // Nothing to show: a dropped picture still moves the video clock.
            SDL_LockMutex(is->pictq_mutex);
            if (is->frame_last_dropped_pts != kNoTime && is->frame_last_dropped_pts > is->frame_last_pts)
            {
                update_video_pts(is, is->frame_last_dropped_pts, is->frame_last_dropped_pos, -1);
                is->frame_last_dropped_pts = kNoTime;
            }
            SDL_UnlockMutex(is->pictq_mutex);
            break;
        }
        VideoPicture* vp = &is->pictq[is->pictq_rindex];
        if (vp->skip)
        {
            advance_picture(is);
            continue;
        }
        if (!is->paused)
        {
            const double lastDuration = vp->pts - is->frame_last_pts;
            if (lastDuration > 0 && lastDuration < is->max_frame_duration)
                is->frame_last_duration = lastDuration;
            const double delay =
                movie::TargetDelay(is->frame_last_duration, get_video_clock(is), get_master_clock(is));
            const double time = movie_now();
            // The first picture after a flush starts the pacing, so that the
            // time it took to decode does not make the next ones rush.
            if (is->frame_last_pts == kNoTime)
                is->frame_timer = time;
            if (time < is->frame_timer + delay)
                return; // not due yet; a forced refresh stays requested
            is->frame_timer = movie::AdvanceFrameTimer(is->frame_timer, delay, time);
            SDL_LockMutex(is->pictq_mutex);
            update_video_pts(is, vp->pts, vp->pos, vp->serial);
            SDL_UnlockMutex(is->pictq_mutex);
            if (is->pictq_size > 1)
            {
                const VideoPicture& next = is->pictq[(is->pictq_rindex + 1) % kPictureQueueSize];
                if (movie::DropLate(time, is->frame_timer, vp->pts, next.pts))
                {
                    ++g_movieStats.picturesDropped;
                    advance_picture(is);
                    continue;
                }
            }
            expire_subtitles(is);
        }
        video_display(is);
        advance_picture(is);
        break;
    }
    is->force_refresh = 0;
}

void video_display(VideoState* is)
{
    const VideoPicture& vp = is->pictq[is->pictq_rindex];
    if (!is->video_open || !vp.bmp || !graphics)
        return;
    // A picture of another size than the texture (queued before a size
    // change, or shown again) gets a texture of its own size.
    if (is->texture_width != vp.width || is->texture_height != vp.height)
    {
        graphics->CreateAVIFrameTexture(vp.width, vp.height, true);
        is->texture_width = vp.width;
        is->texture_height = vp.height;
    }
    graphics->BeforeDrawScene();
    g_movieStats.shownPts = vp.pts;
    g_movieStats.shownClock = get_master_clock(is);
    g_movieStats.shownPaused = is->paused != 0;
    ++g_movieStats.picturesShown;
    graphics->DrawAVIFrame(reinterpret_cast<char*>(vp.buffer));
    draw_subtitles(is, vp.pts);
    if (TMovie::pictureHook)
        TMovie::pictureHook(g_movieContext.movieName, vp.pts);
    graphics->AfterDrawScene();
}

void stream_toggle_pause(VideoState* is)
{
    if (is->paused)
    {
        const double now = movie_now();
        is->frame_timer += now + is->video_current_pts_drift - is->video_current_pts;
        if (is->read_pause_return != AVERROR(ENOSYS))
            is->video_current_pts = is->video_current_pts_drift + now;
        is->video_current_pts_drift = is->video_current_pts - now;
    }
    set_external_clock(is, get_external_clock(is));
    is->paused = !is->paused;
}

int subtitle_thread(void* arg)
{
    auto* is = static_cast<VideoState*>(arg);
    AVPacket* pkt = av_packet_alloc();
    const double timeBase = av_q2d(is->subtitle_st->time_base);
    while (pkt)
    {
        while (is->paused && !is->subtitleq.abort_request)
            SDL_Delay(10);
        bool flush = false;
        if (packet_queue_get(&is->subtitleq, pkt, 1, nullptr, &flush) < 0)
            break;
        if (flush)
        {
            avcodec_flush_buffers(is->subtitle_dec);
            continue;
        }
        SDL_LockMutex(is->subpq_mutex);
        while (is->subpq_size >= kSubtitleQueueSize && !is->subtitleq.abort_request)
            SDL_CondWait(is->subpq_cond, is->subpq_mutex);
        SDL_UnlockMutex(is->subpq_mutex);
        if (is->subtitleq.abort_request)
        {
            av_packet_unref(pkt);
            break;
        }
        SubPicture* sp = &is->subpq[is->subpq_windex];
        const double pts = pkt->pts != AV_NOPTS_VALUE ? static_cast<double>(pkt->pts) * timeBase : 0.0;
        int got = 0;
        if (avcodec_decode_subtitle2(is->subtitle_dec, &sp->sub, &got, pkt) >= 0 && got)
        {
            // Only text subtitles are shown; pictures are dropped.
            if (sp->sub.format == 1)
            {
                ++g_movieStats.subtitles;
                sp->pts = sp->sub.pts != AV_NOPTS_VALUE ? static_cast<double>(sp->sub.pts) / AV_TIME_BASE : pts;
                is->subpq_windex = (is->subpq_windex + 1) % kSubtitleQueueSize;
                SDL_LockMutex(is->subpq_mutex);
                ++is->subpq_size;
                SDL_UnlockMutex(is->subpq_mutex);
            }
            else
                avsubtitle_free(&sp->sub);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return 0;
}

void free_picture_queues(VideoState* is)
{
    for (VideoPicture& vp : is->pictq)
        FreeSlot(&vp);
    for (SubPicture& sp : is->subpq)
        avsubtitle_free(&sp.sub);
    sws_freeContext(is->img_convert_ctx);
    is->img_convert_ctx = nullptr;
}
