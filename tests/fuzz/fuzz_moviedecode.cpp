// Arbitrary bytes as a cut-scene, decoded, scaled and resampled by the movie
// player's own stages: its video thread decodes the pictures and converts
// them to RGB for the recording renderer, which this target, in the main
// thread's place, gives their RGB frames and draws; the sound is decoded and
// converted to the player's 22050 Hz 16-bit format and handed to OpenAL
// buffers of a loopback device, as the audio thread does. No read thread and
// no clock: every packet of the input (at most 256) is queued at once, and
// the target waits for nothing but the decoding.
//
// The first byte picks the audio language asked for (byte % 3: none,
// "eng", "ger"); the rest is the movie.
//
// Checks: no crash, hang or unbounded allocation; every picture drawn is
// read whole at the size of the texture it is drawn into (the renderer
// uploads width x height x 3 bytes); every block of sound is a whole number
// of sample frames of the target format, and the sound decoded ends once
// the input's packets are used up.
#include "fuzzCheck.h"
#include "baselib/log.h"
#include "graphicslib/graphicsGlobals.h"
#include "mmedialib/movieTiming.h"
#include "mmedialib/movie_ffmpeg.h"
#include "mmedialib/soundStream.h"
#include "pcm.h"
#include "support/graphics/recordingRenderer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/time.h>
}

#include <AL/al.h>
#include <SDL2/SDL.h>
#include <wx/init.h>

#include <cstdint>
#include <string>
#include <vector>

// Starting SDL's event subsystem connects to D-Bus, and libdbus keeps
// blocks that SDL never releases: not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace
{
using fuzzcheck::Check;

constexpr int kMaxPackets = 256;
// Null packets after the last one: the decoders drain on the first; the
// others only keep a decoder that fails while draining from waiting for
// more.
constexpr int kEndPackets = 8;
// Blocks of sound taken at most (each becomes one OpenAL buffer's data).
constexpr int kMaxSoundBlocks = 4096;
const char* const kLanguages[] = {"", "eng", "ger"};

// Reads every picture drawn whole, at the size of the last texture made, as
// the GL renderer's upload does.
class TPictureReader : public TRecordingRenderer
{
public:
    void DrawAVIFrame(char* rgb) override
    {
        TRecordingRenderer::DrawAVIFrame(rgb);
        const wxSize size = VideoTextureSize();
        Check(rgb != nullptr && size.x > 0 && size.y > 0);
        unsigned sum = 0;
        const size_t bytes = static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 3;
        for (size_t i = 0; i < bytes; ++i)
            sum += static_cast<unsigned char>(rgb[i]);
        m_sum += sum;
    }
    void Reset()
    {
        ReleaseAVIFrameTexture();
        ClearCalls();
    }

private:
    unsigned m_sum = 0;
};

struct Setup
{
    Setup()
    {
        fuzzcheck::DiscardLog();
        av_log_set_level(AV_LOG_QUIET);
        Check(SDL_InitSubSystem(SDL_INIT_EVENTS) == 0);
        graphics = &renderer;
        soundengine::priv::AudioDevice::setOpener(pcm::OpenLoopbackDevice, pcm::kLoopbackAttributes);
        Check(soundengine::priv::AudioDevice::ensure());
        alGenBuffers(1, &buffer);
        Check(alGetError() == AL_NO_ERROR);
    }

    TPictureReader renderer;
    ALuint buffer = 0;
};

Setup& Get()
{
    static wxInitializer init;
    static Setup setup;
    return setup;
}

// True once the video thread has passed a flush marker since frame_timer
// was set to -1 (a flush starts the picture timing anew).
bool FlushPassed(VideoState* is)
{
    SDL_LockMutex(is->pictq_mutex);
    const bool passed = is->frame_timer != -1;
    SDL_UnlockMutex(is->pictq_mutex);
    return passed;
}

// The main thread's part while the video thread decodes: RGB frames for the
// slots it asks for, and every picture it queues drawn and taken. Ends when
// the video thread has passed the flush queued after the input's packets, or
// has ended (the player's quit: a picture it could not convert or give a
// frame).
void ShowPictures(VideoState* is)
{
    const Uint32 allocate = MovieEventType(eMovieEventAllocate);
    for (;;)
    {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 1) == 1 && event.type == allocate)
            alloc_picture(is);
        const bool passed = FlushPassed(is) || g_movieContext.quit;
        if (is->pictq_size > 0)
        {
            video_display(is);
            is->pictq_rindex = (is->pictq_rindex + 1) % kPictureQueueSize;
            SDL_LockMutex(is->pictq_mutex);
            --is->pictq_size;
            SDL_CondSignal(is->pictq_cond);
            SDL_UnlockMutex(is->pictq_mutex);
        }
        else if (passed)
            return;
    }
}

// The sound: every block the player would hand to OpenAL, until the decoder
// and the converter have given up what they hold.
void PlaySound(VideoState* is, ALuint buffer)
{
    const int frameBytes = is->audio_tgt_channels * 2;
    Check(frameBytes == 2 || frameBytes == 4);
    for (int block = 0; block < kMaxSoundBlocks; ++block)
    {
        // A get from an empty queue before the end would wait for a read
        // thread that is not there.
        if (is->audioq.nb_packets == 0 && !is->audio_receiving && !is->audio_drained)
            break;
        const int size = audio_decode_frame(is);
        if (size < 0)
            break;
        Check(size % frameBytes == 0);
        alBufferData(buffer, frameBytes == 2 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, is->audio_buf, size,
                     22050);
    }
    alGetError();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& setup = Get();
    if (size < 1)
        return 0;
    const std::string audioLanguage = kLanguages[data[0] % 3];
    setup.renderer.Reset();
    g_movieStats.Reset();
    g_movieContext.quit = false;

    VideoState* is = stream_state_new();
    Check(is != nullptr);
    AVIOContext* io = nullptr;
    if (is->reader.OpenMemory(data + 1, size - 1, wxString(), false)
        && OpenMovieInput(is->reader, "fuzz", &is->ic, &io, decode_interrupt_cb, is) >= 0
        && avformat_find_stream_info(is->ic, nullptr) >= 0)
    {
        const TStreamChoice choice = ChooseStreams(is->ic, audioLanguage, std::string());
        if (choice.audio >= 0)
            stream_component_open(is, choice.audio);
        // The queue starts with a flush marker: once the video thread has
        // passed it, the one after the packets tells when it is done.
        is->frame_timer = -1;
        if (choice.video >= 0 && stream_component_open(is, choice.video) >= 0 && is->video_open)
        {
            while (!FlushPassed(is))
                SDL_Delay(0);
            SDL_LockMutex(is->pictq_mutex);
            is->frame_timer = -1;
            SDL_UnlockMutex(is->pictq_mutex);
        }

        AVPacket* pkt = av_packet_alloc();
        Check(pkt != nullptr);
        for (int i = 0; i < kMaxPackets && av_read_frame(is->ic, pkt) >= 0; ++i)
        {
            if (is->video_open && pkt->stream_index == is->video_stream)
                packet_queue_put(&is->videoq, pkt);
            else if (is->audio_open && pkt->stream_index == is->audio_stream)
                packet_queue_put(&is->audioq, pkt);
            else
                av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        for (int i = 0; i < kEndPackets; ++i)
        {
            if (is->audio_open)
                packet_queue_put_nullpacket(&is->audioq, is->audio_stream);
            if (is->video_open)
                packet_queue_put_nullpacket(&is->videoq, is->video_stream);
        }
        if (is->audio_open)
            PlaySound(is, setup.buffer);
        if (is->video_open)
        {
            packet_queue_put_flush(&is->videoq);
            ShowPictures(is);
        }
        if (is->video_stream >= 0)
            stream_component_close(is, is->video_stream);
        if (is->audio_stream >= 0)
            stream_component_close(is, is->audio_stream);
    }
    avformat_close_input(&is->ic);
    movie::TMovieReader::FreeIOContext(&io);
    do_exit(is);
    return 0;
}
