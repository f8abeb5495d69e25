// The cut-scene player: plays one movie over the game window and returns when
// it has ended, when the player pressed Escape or closed the window.
//
// The main thread runs an SDL event loop; a read thread demuxes the movie
// (through a TMovieReader, so FFmpeg opens no file itself) into three packet
// queues, and one thread per opened stream decodes them. The playback context
// below is written before any thread starts and read by the threads.
#pragma once

#include "mmedialib/moviePacketQueue.h"
#include "mmedialib/movieReader.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <atomic>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVStream;
struct SDL_Thread;
class TSignalSlot;

// The process-wide state of the one playback.
struct TMovieContext
{
    // The sound slot (sound manager); null when the caller gave none.
    TSignalSlot* soundInterface = nullptr;
    // The font slot that draws subtitles; may be null.
    TSignalSlot* fontManager = nullptr;
    // Where subtitle lines are centred; (-1, -1): the default place.
    wxPoint subtitlePosition{-1, -1};
    // Wanted languages in UTF-8 (at most 99 bytes); empty: none wanted.
    std::string subtitleLanguage;
    std::string audioLanguage;
    wxPoint videoResolution;
    // The movie sound level, 0 to 128.
    std::atomic<int> sdlVolume{128};
    std::atomic<bool> mute{false};
    std::atomic<bool> quit{false};
    std::atomic<bool> autoexit{true};
};
extern TMovieContext g_movieContext;

// What the last playback decoded, for tests and diagnostics.
struct TMovieStats
{
    std::atomic<int> videoFrames{0};
    std::atomic<long> audioSamples{0};
    std::atomic<int> subtitles{0};
    std::atomic<int> videoStream{-1};
    std::atomic<int> audioStream{-1};
    std::atomic<int> subtitleStream{-1};
    // Channels of the sound as the movie plays it: 1, or 2 (stereo, or a
    // down-mix of more channels).
    std::atomic<int> audioTargetChannels{0};
    void Reset();
};
extern TMovieStats g_movieStats;

// The state of one playing movie.
struct VideoState
{
    SDL_Thread* read_tid = nullptr;
    SDL_Thread* video_tid = nullptr;
    SDL_Thread* audio_tid = nullptr;
    SDL_Thread* subtitle_tid = nullptr;

    std::atomic<int> abort_request{0};
    std::atomic<int> force_refresh{0};
    std::atomic<int> paused{0};
    int last_paused = 0;
    int read_pause_return = 0;
    AVFormatContext* ic = nullptr;
    int realtime = 0;
    int infinite_buffer = 0;

    int audio_stream = -1;
    AVStream* audio_st = nullptr;
    AVCodecContext* audio_dec = nullptr;
    PacketQueue audioq;
    int audio_tgt_freq = 0;
    int audio_tgt_channels = 0;

    int subtitle_stream = -1;
    AVStream* subtitle_st = nullptr;
    AVCodecContext* subtitle_dec = nullptr;
    PacketQueue subtitleq;

    int video_stream = -1;
    AVStream* video_st = nullptr;
    AVCodecContext* video_dec = nullptr;
    PacketQueue videoq;
    double max_frame_duration = 0;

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
// input). Demuxers may open no further files. An FFmpeg error code on
// failure.
int OpenMovieInput(movie::TMovieReader& reader, const std::string& name, AVFormatContext** out,
                   AVIOContext** io, int (*interrupt)(void*), void* opaque);

VideoState* stream_open(const std::string& path, const movie::TMovieSource& source, const wxString& key);
int stream_component_open(VideoState* is, int stream_index);
void stream_component_close(VideoState* is, int stream_index);
int decode_interrupt_cb(void* ctx);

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

private:
    bool m_ownWindow = false;
};
