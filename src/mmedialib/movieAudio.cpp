// Movie sound: the audio thread feeds one OpenAL source from four buffers,
// refilled with 4 KiB of 22050 Hz signed 16-bit sound each time the source
// has played one. Refills decode the audio packets with FFmpeg, convert them
// with libswresample when their format is not the target's, and keep the
// audio clock that the pictures follow.
#include "mmedialib/movie_ffmpeg.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "baselib/signalslot.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

#include <AL/al.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

namespace
{

constexpr int kTargetRate = 22050;
// Bytes of one refill (one OpenAL buffer).
constexpr int kFillBytes = 4096;
// Buffers the source has queued: while the thread is held back the source
// plays on what they hold, 186 ms of stereo (372 ms of mono). With two (93
// ms of stereo) a thread that a busy machine ran 70 to 140 ms late let the
// sound run dry, and the pictures, which follow the sound's clock, ran
// ahead of what was heard.
constexpr int kBuffers = 4;
// Longest wait for the last buffers to be heard at the end of the sound.
constexpr int kPlayOutMs = 1000;

wxString SampleFormatName(int format)
{
    const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
    return TextFromUtf8(name ? name : "none");
}

int QueueSerial(PacketQueue* q)
{
    SDL_LockMutex(q->mutex);
    const int serial = q->serial;
    SDL_UnlockMutex(q->mutex);
    return serial;
}

// Makes the converter for frames of this format; false (logged) when it
// cannot be made.
bool MakeResampler(VideoState* is, const AVFrame* frame, AVChannelLayout& layout)
{
    swr_free(&is->swr_ctx);
    AudioParams& tgt = is->audio_tgt;
    if (swr_alloc_set_opts2(&is->swr_ctx, &tgt.ch_layout, tgt.fmt, tgt.freq, &layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(is->swr_ctx) < 0)
    {
        QLOG_ERROR("Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
                   "channels!",
                   frame->sample_rate, SampleFormatName(frame->format), layout.nb_channels, tgt.freq,
                   SampleFormatName(tgt.fmt), tgt.ch_layout.nb_channels);
        swr_free(&is->swr_ctx);
        return false;
    }
    is->audio_src.freq = frame->sample_rate;
    is->audio_src.fmt = static_cast<AVSampleFormat>(frame->format);
    av_channel_layout_uninit(&is->audio_src.ch_layout);
    av_channel_layout_copy(&is->audio_src.ch_layout, &layout);
    ++g_movieStats.resamplers;
    return true;
}

// Converts `inCount` samples (null input drains the converter) into the
// resampling buffer, which grows to what the converter can give. The bytes
// written, or -1 (logged).
int Resample(VideoState* is, const uint8_t** input, int inCount)
{
    const int outCount = swr_get_out_samples(is->swr_ctx, inCount);
    if (outCount < 0)
    {
        QLOG_ERROR("swr_convert() failed");
        return -1;
    }
    const int frameBytes = is->audio_tgt_channels * 2;
    av_fast_malloc(&is->audio_buf1, &is->audio_buf1_size, static_cast<size_t>(outCount + 1) * frameBytes);
    if (!is->audio_buf1)
        return AVERROR(ENOMEM);
    uint8_t* out[] = {is->audio_buf1};
    const int converted = swr_convert(is->swr_ctx, out, outCount + 1, input, inCount);
    if (converted < 0)
    {
        QLOG_ERROR("swr_convert() failed");
        return -1;
    }
    is->audio_buf = is->audio_buf1;
    return converted * frameBytes;
}

// The sound of the decoded frame in the target format: its size in bytes
// (the block is in audio_buf), 0 for nothing to play, or negative.
int ConvertFrame(VideoState* is)
{
    const AVFrame* frame = is->audio_frame;
    const int channels = frame->ch_layout.nb_channels;
    if (channels <= 0 || frame->sample_rate <= 0 || frame->nb_samples <= 0)
        return 0;
    // The frame's own layout when it names its channels, else the usual one
    // for their number.
    AVChannelLayout layout{};
    if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && av_channel_layout_check(&frame->ch_layout))
        av_channel_layout_copy(&layout, &frame->ch_layout);
    else
        av_channel_layout_default(&layout, channels);
    const bool changed = frame->format != is->audio_src.fmt || frame->sample_rate != is->audio_src.freq ||
                         av_channel_layout_compare(&layout, &is->audio_src.ch_layout) != 0;
    const bool usable = !changed || MakeResampler(is, frame, layout);
    av_channel_layout_uninit(&layout);
    if (!usable)
        return -1;

    int size;
    if (is->swr_ctx)
        size = Resample(is, const_cast<const uint8_t**>(static_cast<const uint8_t* const*>(frame->extended_data)),
                        frame->nb_samples);
    else
    {
        // Already the target format: the frame's own data is played (it
        // stays valid until the next frame is received).
        is->audio_buf = frame->data[0];
        size = frame->nb_samples * is->audio_tgt_channels * 2;
    }
    if (size < 0)
        return size;
    is->audio_clock = is->audio_clock + static_cast<double>(frame->nb_samples) / frame->sample_rate;
    g_movieStats.audioSamples += frame->nb_samples;
    return size;
}

// What the converter still holds at the end of the sound.
int DrainResampler(VideoState* is)
{
    if (!is->swr_ctx)
        return 0;
    const int size = Resample(is, nullptr, 0);
    if (size > 0)
        is->audio_clock = is->audio_clock + static_cast<double>(size) / (is->audio_tgt_channels * 2 * kTargetRate);
    return size;
}

ALfloat ListenerGain()
{
    ALfloat gain = 1.0f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

// Asks the sound slot whether sound is muted and sets the source's gain so
// that the film is heard at the smaller of the movie and the global volume
// (or not at all while muted). The source plays through the listener, whose
// gain the sound manager sets from the global volume; a change of the
// listener's gain while the film plays is a change of the global volume.
// With `listenerAtStart` the listener's gain when the film began, the
// global volume now is its value at the start in proportion to the
// listener's gain now, and the source's gain is the smaller volume over the
// listener's gain: movie / listener or global at start / listenerAtStart,
// at most 1. With the sound manager's listener gain (global at start =
// listenerAtStart) the film is heard at min(movie, listener): the global
// volume counts once, as it is now. With a slot that sets no listener gain
// (1.0) the smaller volume at the start holds. Without a slot the gain
// stays as it is.
void UpdateGain(ALuint source, ALfloat listenerAtStart)
{
    TSignalSlot* slot = g_movieContext.soundInterface;
    if (!slot)
        return;
    TSignalData reply;
    slot->Signal(TSignalData(eSignalSoundIsMuted), reply);
    const bool muted = reply.id == eSignalSoundIsMuted && reply.value1 != 0;
    const float listener = ListenerGain();
    const float movie = static_cast<float>(g_movieContext.movieLevel) / 128.0f;
    const float globalAtStart = static_cast<float>(g_movieContext.globalLevel) / 128.0f;
    // A listener silent at the start says nothing of the global volume:
    // then the listener's gain is taken for it.
    const float globalOverListener = listenerAtStart > 0.0f ? globalAtStart / listenerAtStart : 1.0f;
    const float gain =
        muted || listener <= 0.0f ? 0.0f : std::min({1.0f, movie / listener, globalOverListener});
    alSourcef(source, AL_GAIN, gain);
    alCheckError();
    // Said once the gain is set: whoever sees the state hears it too.
    g_movieContext.mute = muted;
}

bool SourcePlaying(ALuint source)
{
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void Feed(VideoState* is, ALuint source, ALuint* buffers)
{
    const ALfloat listenerAtStart = ListenerGain();
    UpdateGain(source, listenerAtStart);
    for (int i = 0; i < kBuffers; ++i)
    {
        update_buffer(is, buffers[i]);
        alCheckError();
    }
    alSourceQueueBuffers(source, kBuffers, buffers);
    alCheckError();
    alSourcePlay(source);
    alCheckError();
    while (is->audio_open && !is->audio_closing && !is->abort_request && !MovieSoundDetached())
    {
        UpdateGain(source, listenerAtStart);
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0; --processed)
        {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source, 1, &buffer);
            alCheckError();
            update_buffer(is, buffer);
            alCheckError();
            alSourceQueueBuffers(source, 1, &buffer);
            alCheckError();
        }
        if (!SourcePlaying(source))
        {
            alSourcePlay(source);
            alCheckError();
        }
        SDL_Delay(5);
    }
    // At the end of the sound the last buffers are still heard.
    for (int waited = 0; !is->abort_request && !MovieSoundDetached() && waited < kPlayOutMs && SourcePlaying(source);
         waited += 5)
        SDL_Delay(5);
}

} // namespace

bool alCheckError()
{
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return false;
    const char* name = "";
    const char* description = "";
    switch (error)
    {
    case AL_INVALID_NAME:
        name = "AL_INVALID_NAME";
        description = "an unacceptable name has been specified";
        break;
    case AL_INVALID_ENUM:
        name = "AL_INVALID_ENUM";
        description = "an unacceptable value has been specified for an enumerated argument";
        break;
    case AL_INVALID_VALUE:
        name = "AL_INVALID_VALUE";
        description = "a numeric argument is out of range";
        break;
    case AL_INVALID_OPERATION:
        name = "AL_INVALID_OPERATION";
        description = "the specified operation is not allowed in the current state";
        break;
    case AL_OUT_OF_MEMORY:
        name = "AL_OUT_OF_MEMORY";
        description = "there is not enough memory left to execute the command";
        break;
    default: break;
    }
    QLOG_MESSAGE("OpenAL error %s: %s", TextFromUtf8(name), TextFromUtf8(description));
    return true;
}

void set_audio_target(VideoState* is, int channels)
{
    AudioParams& tgt = is->audio_tgt;
    av_channel_layout_uninit(&tgt.ch_layout);
    if (channels == 1)
        av_channel_layout_default(&tgt.ch_layout, 1);
    else if (channels == 2 || channels <= 0)
        tgt.ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    else
        tgt.ch_layout = AV_CHANNEL_LAYOUT_STEREO_DOWNMIX;
    tgt.freq = kTargetRate;
    tgt.fmt = AV_SAMPLE_FMT_S16;
    is->audio_tgt_channels = tgt.ch_layout.nb_channels;
    av_channel_layout_uninit(&is->audio_src.ch_layout);
    av_channel_layout_copy(&is->audio_src.ch_layout, &tgt.ch_layout);
    is->audio_src.freq = tgt.freq;
    is->audio_src.fmt = tgt.fmt;
    is->audio_buf = nullptr;
    is->audio_buf_size = 0;
    is->audio_buf_index = 0;
    is->audio_receiving = false;
    is->audio_drained = false;
}

void give_up_audio(VideoState* is)
{
    if (is->audio_unheard.exchange(true))
        return;
    is->audio_open = false;
    packet_queue_abort(&is->audioq);
    packet_queue_flush(&is->audioq);
    SDL_CondSignal(is->continue_read_thread);
}

void release_audio(VideoState* is)
{
    av_packet_free(&is->audio_pkt);
    av_frame_free(&is->audio_frame);
    swr_free(&is->swr_ctx);
    av_freep(&is->audio_buf1);
    is->audio_buf1_size = 0;
    is->audio_buf = nullptr;
    is->audio_buf_size = 0;
    is->audio_buf_index = 0;
    av_channel_layout_uninit(&is->audio_src.ch_layout);
    av_channel_layout_uninit(&is->audio_tgt.ch_layout);
}

int audio_decode_frame(VideoState* is)
{
    AVCodecContext* dec = is->audio_dec;
    for (;;)
    {
        if (is->paused)
            return -1;
        if (is->audio_receiving)
        {
            if (!is->audio_frame && !(is->audio_frame = av_frame_alloc()))
                return AVERROR(ENOMEM);
            const int received = avcodec_receive_frame(dec, is->audio_frame);
            if (received >= 0)
            {
                const int size = ConvertFrame(is);
                if (size > 0 || size == AVERROR(ENOMEM))
                    return size;
                continue; // nothing to play, or a frame that cannot be converted
            }
            is->audio_receiving = false;
            if (received == AVERROR_EOF && !is->audio_drained)
            {
                set_external_clock(is, get_audio_clock(is));
                is->audio_drained = true;
                const int size = DrainResampler(is);
                if (size > 0)
                    return size;
            }
            continue;
        }
        if (is->audioq.abort_request)
            return -1;
        if (is->audioq.nb_packets == 0)
            SDL_CondSignal(is->continue_read_thread);
        // Once the sound has ended, a refill plays silence instead of
        // waiting for packets that will not come, so that the last buffer
        // is queued and heard at once.
        int serial = 0;
        bool flush = false;
        if (packet_queue_get(&is->audioq, is->audio_pkt, is->audio_drained ? 0 : 1, &serial, &flush) <= 0)
            return -1;
        is->audio_pkt_serial = serial;
        if (flush)
        {
            avcodec_flush_buffers(dec);
            is->audio_drained = false;
            continue;
        }
        AVPacket* pkt = is->audio_pkt;
        if (pkt->pts != AV_NOPTS_VALUE)
            is->audio_clock = av_q2d(is->audio_st->time_base) * static_cast<double>(pkt->pts);
        // An empty packet (end of file) drains the decoder and then the
        // converter, once.
        const bool empty = !pkt->data && pkt->size == 0;
        if (!empty || !is->audio_drained)
        {
            avcodec_send_packet(dec, empty ? nullptr : pkt);
            is->audio_receiving = true;
        }
        av_packet_unref(pkt);
    }
}

void update_buffer(VideoState* is, unsigned buffer)
{
    uint8_t fill[kFillBytes];
    is->audio_callback_time = av_gettime_relative();
    const int frameSize = is->audio_tgt_channels * 2;
    int length = 0;
    while (length < kFillBytes && !is->abort_request)
    {
        if (is->audio_buf_index >= is->audio_buf_size)
        {
            const int size = audio_decode_frame(is);
            if (size < 0)
            {
                is->audio_buf = is->silence_buf;
                is->audio_buf_size = static_cast<unsigned>(is->audio_hw_buf_size - is->audio_hw_buf_size % frameSize);
            }
            else
                is->audio_buf_size = static_cast<unsigned>(size);
            is->audio_buf_index = 0;
        }
        const int n = std::min(kFillBytes - length, static_cast<int>(is->audio_buf_size - is->audio_buf_index));
        memcpy(fill + length, is->audio_buf + is->audio_buf_index, static_cast<size_t>(n));
        length += n;
        is->audio_buf_index += static_cast<unsigned>(n);
    }
    is->audio_write_buf_size = static_cast<int>(is->audio_buf_size - is->audio_buf_index);
    // What is heard now lies behind the decoded sound by the bytes not yet
    // handed out and the OpenAL buffers queued ahead of the listener: a
    // refill comes when the source has played one buffer, so with this one
    // all of them are queued, the first just begun.
    const double bytesPerSecond = static_cast<double>(frameSize) * kTargetRate;
    const double current =
        is->audio_clock - (static_cast<double>(kBuffers) * kFillBytes + is->audio_write_buf_size) / bytesPerSecond;
    is->audio_current_pts = current;
    is->audio_current_pts_drift = current - static_cast<double>(is->audio_callback_time) / 1000000.0;
    if (QueueSerial(&is->audioq) == is->audio_pkt_serial)
        check_external_clock_sync(is, current);
    alBufferData(buffer, is->audio_tgt_channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, fill, length,
                 kTargetRate);
}

int audio_thread(void* arg)
{
    auto* is = static_cast<VideoState*>(arg);
    // Detached from the sound manager and the audio device, the movie plays
    // on without sound: the thread leaves, and the pictures follow the
    // external clock.
    const TMovieSoundUse use(is);
    if (!use.Granted())
    {
        give_up_audio(is);
        return 0;
    }
    // The sound must be refilled in time whatever else runs, or the source
    // runs dry and the pictures run ahead of it: the thread asks for a
    // higher priority, as the sound manager's streaming thread does (a nice
    // value of -10 where the system allows it, or through the desktop's
    // real-time service). Where it is refused the thread runs at the normal
    // priority and its four buffers are the margin.
    if (SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH) != 0)
        QLOG_INFO("The movie's audio thread runs at normal priority: %s", TextFromUtf8(SDL_GetError()));
    ALuint source = 0;
    ALuint buffers[kBuffers] = {};
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        source = 0;
    bool made = source != 0;
    if (made)
    {
        alGenBuffers(kBuffers, buffers);
        alSourcef(source, AL_PITCH, 1.0f);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcei(source, AL_LOOPING, AL_FALSE);
        made = !alCheckError();
    }

    // Closing the stream waits for a feeding thread; one that has not
    // started feeding sees the closing flag here.
    SDL_LockMutex(is->audio_mutex);
    const bool feed = made && is->audio_open && !is->audio_closing && !is->abort_request;
    is->audio_feeding = feed;
    SDL_UnlockMutex(is->audio_mutex);
    if (feed)
    {
        Feed(is, source, buffers);
        is->audio_feeding = 0;
        if (MovieSoundDetached())
            give_up_audio(is);
    }
    else if (!made && !is->abort_request)
    {
        // All sources are taken (or OpenAL failed): the movie plays silent.
        QLOG_WARNING("No OpenAL source for the movie's sound: it plays without sound");
        give_up_audio(is);
    }
    if (source)
    {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
    }
    if (buffers[0])
        alDeleteBuffers(kBuffers, buffers);
    alCheckError();
    return 0;
}
