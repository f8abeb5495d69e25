// The cut-scene player: plays one movie over the game window and returns when
// it has ended, when the player pressed Escape or closed the window.
//
// The main thread runs an SDL event loop; a read thread demuxes the movie
// (through a TMovieReader, so FFmpeg opens no file itself) into three packet
// queues. A video thread decodes pictures into RGB slots, a subtitle thread
// decodes text subtitles, a refresh thread asks the main thread every 5 ms to
// show the picture that is due (it draws through the renderer, subtitles
// through the font slot), and an audio thread feeds the sound to an OpenAL
// source and keeps the audio clock that the pictures follow. The playback
// context below is written before any thread starts and read by the threads.
#pragma once

#include "mmedialib/moviePacketQueue.h"
#include "mmedialib/movieReader.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

struct AVFormatContext;
struct AVStream;
struct SDL_Thread;
struct SwrContext;
struct SwsContext;
class TSignalSlot;

// The process-wide state of the one playback.
struct TMovieContext
{
    // The sound slot as the playback reaches it: a slot of the movie's own
    // that forwards to the caller's sound manager until TMovie::DetachSound;
    // null when the caller gave none.
    TSignalSlot* soundInterface = nullptr;
    // The font slot that draws subtitles; may be null.
    TSignalSlot* fontManager = nullptr;
    // Where subtitle lines are centred; (-1, -1): the default place.
    wxPoint subtitlePosition{-1, -1};
    // Wanted languages in UTF-8 (at most 99 bytes); empty: none wanted.
    std::string subtitleLanguage;
    std::string audioLanguage;
    wxPoint videoResolution;
    // The movie sound level, 0 to 128: the smaller of the movie and the
    // global volume at the film's start. Both volumes are kept too (0 to
    // 128): while the film plays, its source's gain keeps it heard at the
    // smaller of the movie volume and the global volume as the listener's
    // gain carries it then (movieAudio.cpp).
    std::atomic<int> sdlVolume{128};
    std::atomic<int> movieLevel{128};
    std::atomic<int> globalLevel{128};
    // The sound manager disables sounds ("-ns"): the movie plays without
    // its sound.
    std::atomic<bool> soundsDisabled{false};
    // The player asked to quit (window closed, SIGTERM, SIGINT) during the
    // movie; the quit is handed on to the caller's event loop.
    std::atomic<bool> quitRequested{false};
    // The playing movie's file name without folder and extension (main
    // thread only).
    wxString movieName;
    std::atomic<bool> mute{false};
    std::atomic<bool> quit{false};
    std::atomic<bool> autoexit{true};
};
extern TMovieContext g_movieContext;

// What the last playback did, for tests and diagnostics.
struct TMovieStats
{
    std::atomic<int> videoFrames{0};     // pictures decoded
    std::atomic<int> picturesShown{0};   // pictures drawn (a redraw counts again)
    std::atomic<int> picturesDropped{0}; // decoded pictures never shown
    std::atomic<long> audioSamples{0};   // sample frames decoded
    std::atomic<int> subtitles{0};       // text subtitles decoded
    std::atomic<int> resamplers{0};      // sound converters made
    std::atomic<int> videoStream{-1};
    std::atomic<int> audioStream{-1};
    std::atomic<int> subtitleStream{-1};
    // Channels of the sound as the movie plays it: 1, or 2 (stereo, or a
    // down-mix of more channels).
    std::atomic<int> audioTargetChannels{0};
    // Set just before each picture is drawn: its time stamp, the master
    // clock's reading (seconds) and whether playback is paused.
    std::atomic<double> shownPts{0};
    std::atomic<double> shownClock{0};
    std::atomic<bool> shownPaused{false};
    void Reset();
};
extern TMovieStats g_movieStats;

// The user events through which the playback threads reach the main thread.
enum TMovieEventEnum
{
    eMovieEventAllocate = 0, // a picture slot needs its RGB frame
    eMovieEventRefresh = 1,  // time to look at the picture queue
    eMovieEventQuit = 2      // the read thread has ended the movie
};
// The SDL event type of one of them; (Uint32)-1 when SDL has none left.
uint32_t MovieEventType(TMovieEventEnum event);
// Pushes the event with the playback state as its data.
void PushMovieEvent(TMovieEventEnum event, void* state);

constexpr int kPictureQueueSize = 4;
constexpr int kSubtitleQueueSize = 4;

// One slot of the picture queue: a decoded picture converted to packed RGB
// (3 bytes a pixel, rows without gaps) in a buffer that the renderer uploads.
struct VideoPicture
{
    double pts = 0;
    int64_t pos = -1;
    // The picture belongs to the time before a flush and is passed over.
    int skip = 0;
    // The RGB frame and its buffer; made on the main thread, kept for the
    // whole playback (made again when the picture size changes).
    AVFrame* bmp = nullptr;
    uint8_t* buffer = nullptr;
    int width = 0;
    int height = 0;
    int pix_fmt = -1;
    // The RGB frame exists and may be written (guarded by the picture mutex).
    int allocated = 0;
    int serial = 0;
};

// One decoded text subtitle and the time (seconds) its display times count from.
struct SubPicture
{
    double pts = 0;
    AVSubtitle sub{};
};

// The format of sound: rate, channel layout, sample format.
struct AudioParams
{
    int freq = 0;
    AVChannelLayout ch_layout{};
    AVSampleFormat fmt = AV_SAMPLE_FMT_NONE;
};

// The state of one playing movie. Flags that several threads read without a
// lock are atomic; the picture and subtitle queues have a mutex each.
struct VideoState
{
    SDL_Thread* read_tid = nullptr;
    SDL_Thread* video_tid = nullptr;
    SDL_Thread* audio_tid = nullptr;
    SDL_Thread* subtitle_tid = nullptr;
    SDL_Thread* refresh_tid = nullptr;

    std::atomic<int> abort_request{0};
    // Which streams are open, for the threads that do not own them.
    std::atomic<bool> audio_open{false};
    std::atomic<bool> video_open{false};
    std::atomic<bool> subtitle_open{false};
    std::atomic<int> force_refresh{0};
    std::atomic<int> paused{0};
    int last_paused = 0;
    std::atomic<int> read_pause_return{0};
    AVFormatContext* ic = nullptr;
    int realtime = 0;
    int infinite_buffer = 0;

    // The external clock: value, drift, when it was set (microseconds) and
    // its speed.
    std::atomic<double> external_clock{0};
    std::atomic<double> external_clock_drift{0};
    std::atomic<int64_t> external_clock_time{0};
    std::atomic<double> external_clock_speed{1.0};

    // Sound (movieAudio.cpp).
    int audio_stream = -1;
    AVStream* audio_st = nullptr;
    AVCodecContext* audio_dec = nullptr;
    PacketQueue audioq;
    // The end time of the sound decoded so far, and the time of the sound
    // being heard as value and drift.
    std::atomic<double> audio_clock{0};
    std::atomic<double> audio_current_pts{0};
    std::atomic<double> audio_current_pts_drift{0};
    int audio_hw_buf_size = 1024;
    // The converter's output; grown to what a frame needs.
    uint8_t* audio_buf1 = nullptr;
    unsigned audio_buf1_size = 0;
    uint8_t silence_buf[1024] = {};
    // The block being handed out: converter output, the frame's own data or
    // silence.
    const uint8_t* audio_buf = nullptr;
    unsigned audio_buf_size = 0;
    unsigned audio_buf_index = 0;
    int audio_write_buf_size = 0;
    AVPacket* audio_pkt = nullptr;
    int audio_pkt_serial = -1;
    // A packet was sent to the decoder and its frames are being taken.
    bool audio_receiving = false;
    // The decoder and the converter have given up what they held back: the
    // sound has ended.
    std::atomic<bool> audio_drained{false};
    AudioParams audio_src;
    AudioParams audio_tgt;
    SwrContext* swr_ctx = nullptr;
    AVFrame* audio_frame = nullptr;
    int64_t audio_callback_time = 0;
    // Closing the sound stream: the audio thread leaves its feeding loop,
    // and the stream's objects are freed only after it has.
    std::atomic<int> audio_closing{0};
    std::atomic<int> audio_feeding{0};
    SDL_mutex* audio_mutex = nullptr;
    int audio_tgt_channels = 0;

    // Subtitles (movieVideo.cpp).
    int subtitle_stream = -1;
    AVStream* subtitle_st = nullptr;
    AVCodecContext* subtitle_dec = nullptr;
    PacketQueue subtitleq;
    int subtitle_stream_changed = 0;
    SubPicture subpq[kSubtitleQueueSize];
    std::atomic<int> subpq_size{0};
    int subpq_rindex = 0;
    int subpq_windex = 0;
    SDL_mutex* subpq_mutex = nullptr;
    SDL_cond* subpq_cond = nullptr;

    // Picture timing (movieVideo.cpp): when the current picture was due, the
    // time stamp and duration of the last shown one, the last dropped one,
    // and the expected time stamp of the next decoded picture.
    double frame_timer = 0;
    double frame_last_pts = 0;
    double frame_last_duration = 0;
    double frame_last_dropped_pts = 0;
    int64_t frame_last_dropped_pos = -1;
    std::atomic<double> video_clock{0};

    int video_stream = -1;
    AVStream* video_st = nullptr;
    AVCodecContext* video_dec = nullptr;
    PacketQueue videoq;
    // The time stamp of the picture on screen as value and drift.
    std::atomic<double> video_current_pts{0};
    std::atomic<double> video_current_pts_drift{0};
    int64_t video_current_pos = -1;
    double max_frame_duration = 0;
    VideoPicture pictq[kPictureQueueSize];
    std::atomic<int> pictq_size{0};
    int pictq_rindex = 0;
    int pictq_windex = 0;
    SDL_mutex* pictq_mutex = nullptr;
    SDL_cond* pictq_cond = nullptr;
    SwsContext* img_convert_ctx = nullptr;
    // The size of the renderer's video texture (main thread).
    int texture_width = 0;
    int texture_height = 0;

    // The path as given (kept whole) and where its bytes come from.
    std::string filename;
    movie::TMovieSource source;
    wxString movieKey; // never logged
    movie::TMovieReader reader;
    wxPoint resolution;
    int step = 0;
    std::atomic<int> refresh{0};
    SDL_cond* continue_read_thread = nullptr;
    // Set by the read thread when the movie cannot be played (not opened,
    // no stream information, no decodable audio or video), unless playback
    // was being stopped anyway.
    std::atomic<bool> failed{false};
    // The sound cannot be heard (no OpenAL source, or its thread did not
    // start): the audio queue is given up so that the movie plays silent
    // on the external clock and still reaches its end.
    std::atomic<bool> audio_unheard{false};
};

// The streams a movie plays: FFmpeg's best video stream; the audio stream
// related to it, replaced by the last audio stream whose language matches
// `audioLanguage` when that is not empty; the last subtitle stream whose
// language matches `subtitleLanguage` (none when it is empty). -1: none.
struct TStreamChoice
{
    int video = -1;
    int audio = -1;
    int subtitle = -1;
};
TStreamChoice ChooseStreams(AVFormatContext* ic, const std::string& audioLanguage,
                            const std::string& subtitleLanguage);

// Opens a format context over the reader's I/O context (`*io` receives it;
// the caller frees it with TMovieReader::FreeIOContext after closing the
// input) through the media door (mediaInput.h), as sounds are opened:
// demuxers may open no further files and no protocol at all (the reader
// serves the bytes itself); network stream descriptions and lists of other
// files are refused with a logged error. An FFmpeg error code on failure.
int OpenMovieInput(movie::TMovieReader& reader, const std::string& name, AVFormatContext** out,
                   AVIOContext** io, int (*interrupt)(void*), void* opaque);

// Stops the playback (main thread): ends every thread, then frees the state
// (null: only the end steps of FFmpeg). True when the movie was playable.
bool do_exit(VideoState* is);
// The state a playback starts from: its locks, queues and clocks, no
// thread yet (null when a lock or queue cannot be made).
VideoState* stream_state_new();
VideoState* stream_open(const std::string& path, const movie::TMovieSource& source, const wxString& key);
int stream_component_open(VideoState* is, int stream_index);
void stream_component_close(VideoState* is, int stream_index);
int decode_interrupt_cb(void* ctx);

// The clocks (seconds). The master clock is the audio clock while a sound
// stream is open and its sound has not ended, otherwise the external clock.
double get_audio_clock(VideoState* is);
double get_video_clock(VideoState* is);
double get_external_clock(VideoState* is);
double get_master_clock(VideoState* is);
// Re-bases the external clock to `value` now.
void set_external_clock(VideoState* is, double value);
// Re-bases the external clock to `pts` when it is 10 s or more away from it.
void check_external_clock_sync(VideoState* is, double pts);
// Now on the monotonic clock, in seconds.
double movie_now();

// Pictures and subtitles (movieVideo.cpp).
int video_thread(void* arg);
int subtitle_thread(void* arg);
int refresh_thread(void* arg);
// Main thread, on the allocate event: gives the slot the video thread waits
// for its RGB frame (a new one when the picture size changed) and the
// renderer a video texture of that size.
void alloc_picture(VideoState* is);
// Main thread, on each refresh event: shows the next picture when it is due.
void video_refresh(VideoState* is);
void video_display(VideoState* is);
void stream_toggle_pause(VideoState* is);
// Frees the queued subtitles and the slots' RGB frames.
void free_picture_queues(VideoState* is);

// The movie's audio thread for as long as it may call the sound slot or
// the audio library: counted in while it lives, so that TMovie::DetachSound
// can wake it (its packet queue aborted) and wait for it to be gone. Not
// granted when the sound was detached before the thread began; the thread
// then uses neither.
class TMovieSoundUse
{
public:
    explicit TMovieSoundUse(VideoState* is);
    ~TMovieSoundUse();
    TMovieSoundUse(const TMovieSoundUse&) = delete;
    TMovieSoundUse& operator=(const TMovieSoundUse&) = delete;
    bool Granted() const { return m_granted; }

private:
    VideoState* m_is;
    bool m_granted = false;
};
// True once the playing movie's sound was detached: the audio thread leaves.
bool MovieSoundDetached();

// Sound (movieAudio.cpp).
int audio_thread(void* arg);
// Fills one OpenAL buffer with the next 4 KiB of the movie's sound.
void update_buffer(VideoState* is, unsigned buffer);
// The next block of converted sound: its size in bytes, or a negative value
// when there is none (paused, stream closing, out of memory).
int audio_decode_frame(VideoState* is);
// Logs a pending OpenAL error; true when there was one.
bool alCheckError();
// Sets the sound target for a stream of `channels` channels: 22050 Hz signed
// 16 bits, mono for one channel, stereo for two, a stereo down-mix above.
void set_audio_target(VideoState* is, int channels);
// Frees what the sound decoding holds (the stream is being closed).
void release_audio(VideoState* is);
// Gives the sound up when it cannot be heard: the queue is aborted and
// emptied, and the clocks follow the external clock from now on.
void give_up_audio(VideoState* is);

class TMovie
{
public:
    TMovie();
    // Releases what an earlier playback may have left; with `ownWindow` it
    // would open a preview window of its own, which the player never asks
    // for (false is returned then).
    bool Initialize(bool ownWindow);
    bool InitSDL();
    void QuitSDL();

    // Plays the movie. `movieKey` deciphers the header of the movie files of
    // games whose videos are enciphered (`encrypted`); `windowStatus`, when
    // not null, holds the shell's three window-status bytes (window shown,
    // mouse inside, input focus), kept up to date while the movie plays.
    // False when nothing could be played (no file, no decodable audio or
    // video); true when a movie played, also when Escape or closing the
    // window ended it. `flagA` and `flagB` are not used.
    bool PlayCutScene(const wxFileName& file, TSignalSlot* sound, TSignalSlot* font, wxPoint subtitlePosition,
                      wxString subtitleLanguage, wxString audioLanguage, bool encrypted, bool flagA,
                      wxPoint resolution, bool flagB, const wxString& movieKey,
                      unsigned char* windowStatus = nullptr);

    // Detaches the playing movie (if any) from the sound manager and the
    // audio device for the rest of its playback, from any thread but the
    // movie's own audio thread: the sound slot forwards nothing more, and
    // the audio thread stops its sound and leaves (woken when it waits for
    // packets); the pictures play on without sound. Its owner calls it
    // before the sound manager or the audio device go while a movie may
    // play. `forGood` (the player ends): every later playback is detached
    // from its start too, and never calls the sound manager it is handed.
    // True once no audio thread of a movie is left, false when one is still
    // there after `waitMs`.
    static bool DetachSound(int waitMs, bool forGood = false);
    // Lifts a detach for good, for tests that play on afterwards.
    static void ResetSoundForTests();

    // Called on the main thread after every picture a movie draws, before
    // the buffers are swapped, with the movie file's name (without folder
    // and extension) and the picture's time in seconds. Unset (null) unless
    // the player's test hooks set it.
    using TPictureHook = void (*)(const wxString& movie, double seconds);
    static TPictureHook pictureHook;
    // Called on the main thread each time the movie's loop is about to wait
    // for its next event: the player hands a quit signal that came to the
    // event queue there (a signal wakes no wait of SDL's). Unset (null)
    // unless the player sets it.
    using TEventWaitHook = void (*)();
    static TEventWaitHook beforeEventWait;

private:
    bool m_ownWindow = false;
};
