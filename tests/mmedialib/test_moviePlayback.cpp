// Cut-scene playback without a window: movies written at test time, events
// pushed into SDL's queue, a recording renderer that keeps a checksum of every
// picture drawn, a recording font slot, and an OpenAL loopback device that a
// thread of the test mixes in real time, so the test hears what a player
// would.
#include "baselib/composedfileManager.h"
#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "baselib/md5.h"
#include "support/graphics/recordingRenderer.h"
#include "graphicslib/graphicsGlobals.h"
#include "mmedialib/movie_ffmpeg.h"
#include "mmedialib/soundFFMPEG.h"
#include "mmedialib/soundStream.h"
#include "movieWriter.h"
#include "openDescriptors.h"
#include "pcm.h"
#include "rgbDecoder.h"
#include "support/hangBound.h"
#include "support/recordingSignalSlot.h"

#include <algorithm>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <SDL2/SDL.h>
#include <zlib.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using filetest::TempDir;
using moviewriter::Audio;
using moviewriter::Cue;
using moviewriter::Movie;
using moviewriter::Subtitles;
using soundengine::priv::AudioDevice;
using Clock = std::chrono::steady_clock;

// Starting SDL's event subsystem connects to D-Bus, and libdbus keeps
// blocks that SDL never releases (it does not shut libdbus down): not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
// Under ThreadSanitizer (movie_tsan_tests) the suppressions of tsan.supp
// apply: what the uninstrumented audio and codec libraries do among their
// own threads.
// Lock orders are not checked: the tests make and drop many mutexes (log
// captures, sound managers) whose addresses the next test reuses, and the
// sanitizer takes them for one mutex taken in different orders.
extern "C" const char* __tsan_default_options() { return "detect_deadlocks=0"; }

namespace
{

const wxString kKey = wxString::FromUTF8("M0VIEKEY");

std::string FileHash(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char hex[33] = {};
    MD5Hex(bytes.data(), bytes.size(), hex);
    return hex;
}

void PushKey(SDL_Keycode key)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

void PushWindowEvent(Uint8 what)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
}

void PushQuit()
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

double Since(Clock::time_point start, Clock::time_point t)
{
    return std::chrono::duration<double>(t - start).count();
}

// The sound manager as the movie sees it: volumes and the muted state,
// answered from any thread.
class TSoundSlot : public TSignalSlot
{
public:
    void Signal(const TSignalData& request, TSignalData& reply) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signals.push_back(request);
        reply.id = 0;
        const auto answer = m_answers.find(request.id);
        if (answer != m_answers.end())
        {
            reply.id = request.id;
            reply.value1 = answer->second;
        }
    }
    void Answer(int32_t id, int32_t value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers[id] = value;
    }
    std::vector<TSignalData> Signals() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_signals;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<TSignalData> m_signals;
    std::map<int32_t, int32_t> m_answers;
};

// One picture as the renderer received it.
struct TShownPicture
{
    uLong checksum;
    int width, height;
    double pts;   // the time stamp the player gave it
    double clock; // the master clock when it was drawn
    bool paused;  // drawn while playback was paused
    // The subtitle requests of the font slot before this picture, and the
    // subtitles the player had decoded by then.
    size_t fontSignals;
    int subtitlesDecoded;
    Clock::time_point when;
};

// Keeps every picture drawn; the upload reads width x height x 3 bytes of
// the last texture size, as the GL renderer does. `drawn` counts them for
// the test's other threads.
class TPictureRenderer : public TRecordingRenderer
{
public:
    explicit TPictureRenderer(const TRecordingSignalSlot& font) : m_font(font) {}
    void DrawAVIFrame(char* rgb) override
    {
        TRecordingRenderer::DrawAVIFrame(rgb);
        const wxSize size = VideoTextureSize();
        const auto* bytes = reinterpret_cast<const Bytef*>(rgb);
        pictures.push_back({adler32(adler32(0, nullptr, 0), bytes, static_cast<uInt>(size.x * size.y * 3)), size.x,
                            size.y, g_movieStats.shownPts, g_movieStats.shownClock, g_movieStats.shownPaused,
                            m_font.signals.size(), g_movieStats.subtitles, Clock::now()});
        ++drawn;
    }
    std::vector<TShownPicture> pictures;
    std::atomic<int> drawn{0};

private:
    const TRecordingSignalSlot& m_font;
};

// Picture checksum -> time stamp, from a decoding of the file of our own.
std::map<uLong, double> DecodePictures(const std::string& path)
{
    std::map<uLong, double> pictures;
    rgbdecoder::DecodeToRgb(path, [&](const uint8_t* rgb, int width, int height, double pts) {
        pictures[adler32(adler32(0, nullptr, 0), rgb, static_cast<uInt>(width * height * 3))] = pts;
    });
    return pictures;
}

// The process's audio device for these tests: a loopback device that a
// thread mixes at the pace of the wall clock and records.
class TRealTimeDevice
{
public:
    static constexpr int kRate = 44100;

    TRealTimeDevice()
    {
        AudioDevice::setOpener(pcm::OpenLoopbackDevice, pcm::kLoopbackAttributes);
        ok = AudioDevice::ensure();
        if (ok)
            m_thread = std::thread([this] { Run(); });
    }
    ~TRealTimeDevice()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        AudioDevice::setOpener(nullptr);
    }
    // Replaces the device while the mixing thread stands still: it must not
    // render into a device being closed.
    void SetOpener(soundengine::priv::DeviceOpener opener, const ALCint* attributes = nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        AudioDevice::setOpener(opener, attributes);
    }
    // Forgets what was heard; the next frame heard is frame 0 at `Start()`.
    void Restart()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_capture = pcm::Capture();
        m_start = Clock::now();
        m_rendered = 0;
    }
    pcm::Capture Heard() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_capture;
    }
    Clock::time_point Start() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_start;
    }
    size_t FrameAt(Clock::time_point t) const { return static_cast<size_t>(std::max(0.0, Since(Start(), t)) * kRate); }

    bool ok = false;

private:
    void Run()
    {
        while (!m_stop)
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                const auto due = static_cast<long>(Since(m_start, Clock::now()) * kRate);
                if (due > m_rendered)
                {
                    pcm::RenderLoopback(static_cast<int>(due - m_rendered), m_capture);
                    m_rendered = due;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    mutable std::mutex m_mutex;
    pcm::Capture m_capture;
    Clock::time_point m_start = Clock::now();
    long m_rendered = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The frequency of the tone heard on one channel: its half-waves counted
// with a hysteresis of +-`threshold`, over the audible time. Where the
// source ran dry the device's dither (a least significant bit of noise)
// crosses zero again and again; it neither counts as a half-wave nor as
// time of the tone.
double AudibleToneHz(const pcm::Capture& heard, int channel, float threshold)
{
    int side = 0;
    size_t halfWaves = 0;
    for (size_t f = 0; f < heard.Frames(); ++f)
    {
        const float v = heard.samples[f * heard.channels + channel];
        const int now = v > threshold ? 1 : v < -threshold ? -1 : 0;
        if (now != 0 && now != side)
        {
            halfWaves += side != 0;
            side = now;
        }
    }
    const double seconds = pcm::AudibleSeconds(heard, threshold);
    return seconds > 0 ? static_cast<double>(halfWaves) / 2.0 / seconds : 0.0;
}

// The level (RMS) of the left channel over the 10 ms blocks in which the
// tone sounds, less the first and the last of each run of such blocks: the
// steady tone, wherever a loaded machine let the sound run dry between.
// Only the frames from `from` to `to` count.
double ToneLevel(const pcm::Capture& heard, size_t from = 0, size_t to = SIZE_MAX)
{
    constexpr size_t kBlock = 441;
    std::vector<std::pair<size_t, bool>> blocks; // start, sounding
    for (size_t at = from; at + kBlock <= std::min(to, heard.Frames()); at += kBlock)
    {
        float peak = 0.0f;
        for (size_t f = at; f < at + kBlock; ++f)
            peak = std::max(peak, std::abs(heard.samples[f * heard.channels]));
        blocks.emplace_back(at, peak > 0.002f);
    }
    double sum = 0.0;
    size_t frames = 0;
    for (size_t i = 1; i + 1 < blocks.size(); ++i)
    {
        if (!blocks[i - 1].second || !blocks[i].second || !blocks[i + 1].second)
            continue;
        for (size_t f = blocks[i].first; f < blocks[i].first + kBlock; ++f)
        {
            const double v = heard.samples[f * heard.channels];
            sum += v * v;
        }
        frames += kBlock;
    }
    return frames ? std::sqrt(sum / static_cast<double>(frames)) : 0.0;
}

// Where `frames` frames of sound have been heard from `from` on, counted in
// blocks of 100 frames in which either channel exceeds 0.001 (the stretches
// in which a loaded machine let the sound run dry do not count); the end of
// the capture when fewer were heard.
size_t AfterHeard(const pcm::Capture& heard, size_t from, size_t frames)
{
    constexpr size_t kBlock = 100;
    size_t counted = 0;
    size_t at = from;
    for (; at + kBlock <= heard.Frames() && counted < frames; at += kBlock)
    {
        bool loud = false;
        for (size_t i = at * heard.channels; i < (at + kBlock) * heard.channels && !loud; ++i)
            loud = std::abs(heard.samples[i]) > 0.001f;
        counted += loud ? kBlock : 0;
    }
    return counted >= frames ? at : heard.Frames();
}

// Runs `step` on a thread of its own while the movie plays.
class TDuringPlayback
{
public:
    explicit TDuringPlayback(std::function<void()> step) : m_thread(std::move(step)) {}
    ~TDuringPlayback() { m_thread.join(); }

private:
    std::thread m_thread;
};

// Waits until `done` answers true, checking every 2 ms; false when it still
// does not once the bound on a hang has passed. The bound only keeps a
// broken player from hanging the test: the waits end on what the player
// did, however slow the machine.
bool WaitUntil(const std::function<bool()>& done)
{
    const Clock::time_point deadline = hangbound::Deadline();
    while (!done())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class MoviePlayback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.ok) << "no loopback device";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        graphics = &renderer;
        sound.Answer(eSignalMovieVolume, 100);
        sound.Answer(eSignalGlobalVolume, 100);
        sound.Answer(eSignalSoundIsMuted, 0);
    }
    void TearDown() override
    {
        graphics = nullptr;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        TComposedFileManager::ResetForTests();
    }

    std::string Write(const Movie& movie, const std::string& name)
    {
        const std::string path = dir.Path(name);
        EXPECT_TRUE(moviewriter::WriteMovieFile(movie, path));
        return path;
    }

    bool Play(const wxFileName& file, const wxString& audio = wxString(), const wxString& subtitles = wxString(),
              bool encrypted = false, unsigned char* status = nullptr, wxPoint subtitlePoint = wxPoint(-1, -1))
    {
        Forget();
        TMovie movie;
        EXPECT_TRUE(movie.Initialize(false));
        return movie.PlayCutScene(file, &sound, &font, subtitlePoint, subtitles, audio, encrypted, true,
                                  wxPoint(640, 480), false, kKey, status);
    }
    bool Play(const std::string& path) { return Play(wxFileName(wxString::FromUTF8(path))); }
    // Plays while `step` runs on a thread of its own, started once what the
    // last playback drew and sounded is forgotten (so that the step sees
    // only this playback).
    bool PlayDuring(const std::string& path, std::function<void()> step, TSignalSlot* slot = nullptr)
    {
        Forget();
        TDuringPlayback during(std::move(step));
        TMovie movie;
        EXPECT_TRUE(movie.Initialize(false));
        return movie.PlayCutScene(wxFileName(wxString::FromUTF8(path)), slot ? slot : &sound, &font, wxPoint(-1, -1),
                                  wxString(), wxString(), false, true, wxPoint(640, 480), false, kKey, nullptr);
    }
    // Waits until this playback has drawn `count` pictures (false once the
    // bound on a hang has passed).
    bool WaitForPictures(int count)
    {
        return WaitUntil([&] { return renderer.drawn >= count; });
    }
    // Plays with another sound slot (the real sound manager).
    bool PlayWith(TSignalSlot* slot, const std::string& path)
    {
        Forget();
        TMovie movie;
        EXPECT_TRUE(movie.Initialize(false));
        return movie.PlayCutScene(wxFileName(wxString::FromUTF8(path)), slot, &font, wxPoint(-1, -1), wxString(),
                                  wxString(), false, true, wxPoint(640, 480), false, kKey, nullptr);
    }

    // A packed game whose movie pseudo paths name dir/movies.qv000.
    void InitMovieContainer()
    {
        std::ofstream(dir.Path("game.qor"), std::ios::binary) << "QOR3";
        TLogCapture quiet;
        TComposedFileManager::InitMainContainer(dir.Name("game.qor"), kKey);
        TComposedFileManager::Init(wxFileName(), kKey, 0, wxFileName(), 0, wxFileName(), 0, wxFileName(), 0,
                                   wxFileName(), 1, dir.Name("movies.qv"));
    }

    // Forgets the pictures drawn, the subtitles asked for and the sound
    // heard.
    void Forget()
    {
        renderer.pictures.clear();
        renderer.drawn = 0;
        font.signals.clear();
        device.Restart();
    }

    // Mutes of the sound manager asked for, in order.
    std::vector<int> Mutes() const
    {
        std::vector<int> mutes;
        for (const TSignalData& s : sound.Signals())
            if (s.id == eSignalSoundMute)
                mutes.push_back(s.value1);
        return mutes;
    }

    TempDir dir{"qvmovie"};
    TRealTimeDevice device;
    TRecordingSignalSlot font;
    TPictureRenderer renderer{font};
    TSoundSlot sound;
};

} // namespace

TEST_F(MoviePlayback, EndsAtTheEndOfTheFileWithEverythingDecoded)
{
    struct Case
    {
        const char* name;
        Movie movie;
        int frames;
        long samples;
        int channels;
    };
    const Case cases[] = {
        {"video only", {25, -1, {}, {}}, 25, 0, 0},
        {"video and mono audio", {25, -1, {{1, "eng"}}, {}}, 25, 22050, 1},
        {"audio only", {0, 0.5, {{2, ""}}, {}}, 0, 11025, 2},
        {"5.1 audio", {10, -1, {{6, ""}}, {}}, 10, 8820, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.movie, "movie.mkv");
        renderer.ClearCalls();
        EXPECT_TRUE(Play(path));
        EXPECT_EQ(g_movieStats.videoFrames.load(), c.frames);
        EXPECT_EQ(g_movieStats.audioSamples.load(), c.samples);
        EXPECT_EQ(g_movieStats.audioTargetChannels.load(), c.channels);
        // Every decoded picture was shown or passed over as too late.
        EXPECT_EQ(g_movieStats.picturesShown + g_movieStats.picturesDropped, c.frames);
        // The end steps release the video texture and present an empty frame.
        const std::vector<TRenderCall>& calls = renderer.Calls();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[calls.size() - 3].kind, TRenderCall::eReleaseVideoTexture);
        EXPECT_EQ(calls[calls.size() - 2].kind, TRenderCall::eBeginFrame);
        EXPECT_EQ(calls[calls.size() - 1].kind, TRenderCall::eEndFrame);
        EXPECT_EQ(renderer.Count(TRenderCall::eReleaseVideoTexture), 1);
        EXPECT_EQ(g_movieContext.soundInterface, nullptr);
        EXPECT_EQ(g_movieContext.fontManager, nullptr);
    }
}

// FFmpeg's format dump of the movie, and FFmpeg's other messages, go to
// the log (the dump at message level), not to standard error.
TEST_F(MoviePlayback, TheFormatDumpGoesToTheLog)
{
    const std::string path = Write({25, -1, {{1, "eng"}}, {}}, "dumped.mkv");
    TLogCapture log;
    EXPECT_TRUE(Play(path));
    EXPECT_TRUE(log.Has(eLogMessage, "Input #0, matroska,webm, from '")) << "the dump's first line";
    EXPECT_TRUE(log.Has(eLogMessage, "Stream #0:0")) << "a line of the dump's streams";
    EXPECT_EQ(log.Count(eLogError) + log.Count(eLogWarning), 0);
}

TEST_F(MoviePlayback, EncipheredMovieFilesPlayAndStayUnchanged)
{
    InitMovieContainer();
    const std::string path = Write({50, -1, {{1, "eng"}}, {}}, "movies.qv000");
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        std::vector<char> head(300);
        f.read(head.data(), 300);
        TContainerCipher(kKey).Apply(head.data(), 300);
        f.seekp(0);
        f.write(head.data(), 300);
    }
    const std::string hash = FileHash(path);
    const wxFileName pseudo("intro.mkv#m#000#00000#");
    // Played without deciphering, the header is garbage: FFmpeg may still
    // guess a format from the rest, or fail to open it.
    enum End { eEof, eEscape, eClose, eNotDeciphered };
    const struct
    {
        End end;
    } cases[] = {{eEof}, {eEscape}, {eClose}, {eNotDeciphered}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.end));
        if (c.end == eEscape)
            PushKey(SDLK_ESCAPE);
        if (c.end == eClose)
            PushQuit();
        TLogCapture log;
        const bool played = Play(pseudo, wxString(), wxString(), c.end != eNotDeciphered);
        if (c.end != eNotDeciphered)
        {
            EXPECT_TRUE(played);
        }
        if (c.end == eEof)
        {
            EXPECT_EQ(g_movieStats.videoFrames.load(), 50);
        }
        if (c.end == eClose)
        {
            // The quit is handed on to the player's own loop.
            EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
            SDL_FlushEvent(SDL_QUIT);
        }
        EXPECT_EQ(FileHash(path), hash);
        EXPECT_EQ(log.Count(-1, kKey), 0);
    }
    // A read-only copy plays too.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_TRUE(Play(pseudo, wxString(), wxString(), true));
    EXPECT_EQ(g_movieStats.videoFrames.load(), 50);
}

TEST_F(MoviePlayback, EscapeAndCloseEndPlaybackEarly)
{
    const std::string path = Write({250, -1, {{1, ""}}, {}}, "long.mkv");
    for (bool escape : {true, false})
    {
        escape ? PushKey(SDLK_ESCAPE) : PushQuit();
        EXPECT_TRUE(Play(path));
        EXPECT_LT(g_movieStats.videoFrames.load(), 250);
    }
}

TEST_F(MoviePlayback, WindowEventsKeepTheStatusAndMuteTheSound)
{
    const std::string path = Write({25, -1, {}, {}}, "movie.mkv");
    unsigned char status[3] = {1, 1, 1};
    PushWindowEvent(SDL_WINDOWEVENT_HIDDEN);
    PushWindowEvent(SDL_WINDOWEVENT_LEAVE);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushKey(SDLK_ESCAPE);
    EXPECT_TRUE(Play(wxFileName(wxString::FromUTF8(path)), wxString(), wxString(), false, status));
    EXPECT_EQ(Mutes(), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], 0);
    EXPECT_EQ(status[2], 0);
}

// The movie's sound level is the smaller of the movie and the global
// volume, not their product.
TEST_F(MoviePlayback, MovieSoundLevelIsTheSmallerVolume)
{
    const std::string path = Write({2, -1, {}, {}}, "movie.mkv");
    struct Case
    {
        int movie, global, level;
    };
    for (const Case& c : {Case{80, 50, 64}, Case{50, 100, 64}, Case{100, 100, 128}, Case{0, 100, 0},
                          Case{70, 40, 51}, Case{40, 70, 51}})
    {
        sound.Answer(eSignalMovieVolume, c.movie);
        sound.Answer(eSignalGlobalVolume, c.global);
        EXPECT_TRUE(Play(path));
        EXPECT_EQ(g_movieContext.sdlVolume.load(), c.level);
    }
}

TEST_F(MoviePlayback, BrokenAndUnplayableFiles)
{
    std::ofstream(dir.Path("garbage.mkv"), std::ios::binary) << std::string(4000, 'x');
    {
        TLogCapture log;
        EXPECT_FALSE(Play(dir.Path("garbage.mkv")));
        EXPECT_TRUE(log.Has(eLogWarning, "Could not open video file '" + dir.Name("garbage.mkv").GetFullPath() + "'"));
        EXPECT_FALSE(Play(dir.Path("missing.mkv")));
    }
    // A truncated movie plays the pictures it holds.
    const std::vector<char> whole = moviewriter::WriteMovie({100, -1, {{1, ""}}, {}});
    ASSERT_FALSE(whole.empty());
    std::ofstream(dir.Path("cut.mkv"), std::ios::binary).write(whole.data(), static_cast<std::streamsize>(whole.size() / 2));
    EXPECT_TRUE(Play(dir.Path("cut.mkv")));
    EXPECT_GT(g_movieStats.videoFrames.load(), 10);
    EXPECT_LT(g_movieStats.videoFrames.load(), 100);
    // Subtitles alone are nothing to play.
    const std::string subs = Write({0, 0, {}, {"eng"}}, "subs.mkv");
    TLogCapture log;
    EXPECT_FALSE(Play(wxFileName(wxString::FromUTF8(subs)), wxString(), "eng"));
    EXPECT_TRUE(log.Has(eLogError, dir.Name("subs.mkv").GetFullPath() + ": could not open codecs"));
}

TEST_F(MoviePlayback, StreamsChosenByLanguage)
{
    // Streams: 0 video, 1 audio eng, 2 audio ger, 3 audio untagged,
    // 4 subtitles ger, 5 subtitles untagged, 6 subtitles fre.
    const std::string path =
        Write({2, -1, {{1, "eng"}, {1, "ger"}, {1, ""}}, {"ger", "", "fre"}}, "languages.mkv");
    AVFormatContext* ic = nullptr;
    ASSERT_EQ(avformat_open_input(&ic, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
    const int defaultAudio = ChooseStreams(ic, "", "").audio;
    ASSERT_GE(defaultAudio, 1);
    struct Case
    {
        const char* audio;
        const char* subtitles;
        int audioStream;
        int subtitleStream;
    };
    const Case cases[] = {
        {"de", "", 2, -1},      {"deu", "de", 2, 4},      {"German", "German", 2, 4},
        {"fr", "fr", defaultAudio, 6}, {"eng", "spa", 1, -1}, {"", "", defaultAudio, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.audio);
        const TStreamChoice choice = ChooseStreams(ic, c.audio, c.subtitles);
        EXPECT_EQ(choice.video, 0);
        EXPECT_EQ(choice.audio, c.audioStream);
        EXPECT_EQ(choice.subtitle, c.subtitleStream);
    }
    avformat_close_input(&ic);

    // Two matching streams: the later one plays; "Castilian" finds "spa".
    const std::string twice = Write({2, -1, {{1, "spa"}, {1, "eng"}, {1, "es"}}, {"spa", "es"}}, "twice.mkv");
    ASSERT_EQ(avformat_open_input(&ic, twice.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
    const TStreamChoice choice = ChooseStreams(ic, "Castilian", "spa");
    EXPECT_EQ(choice.audio, 3);
    EXPECT_EQ(choice.subtitle, 5);
    avformat_close_input(&ic);

    // Through a playback: the wanted subtitles are decoded.
    EXPECT_TRUE(Play(wxFileName(wxString::FromUTF8(path)), "ger", "de"));
    EXPECT_EQ(g_movieStats.audioStream.load(), 2);
    EXPECT_EQ(g_movieStats.subtitleStream.load(), 4);
    EXPECT_EQ(g_movieStats.subtitles.load(), 2);
}

// Pictures come in time-stamp order, each drawn or passed over as late, and
// none is drawn before the sound's clock has reached it; the sound is the
// movie's tone, all of it. The sound's clock is the player's reading of
// what is heard: it runs on with the wall clock from the last refill of the
// sound's buffers, and a refill that a loaded machine held back sets it back
// to where the sound really is. The pictures are paced against it (one
// ahead of it stays twice its time), so a picture drawn just after such a
// step back may be ahead of the clock; none is ahead of where the clock
// would be had it not stepped back: the highest reading at a picture drawn
// so far, moved on by the time that passed since (the test's clock). (How
// late a picture may come is the machine's business: a loaded machine draws
// late and passes pictures over.)
TEST_F(MoviePlayback, PicturesFollowTheSound)
{
    const std::string path = Write({50, -1, {{2, ""}}, {}}, "movie.mkv");
    const std::map<uLong, double> expected = DecodePictures(path);
    ASSERT_EQ(expected.size(), 50u);
    EXPECT_TRUE(Play(path));

    const std::vector<TShownPicture>& shown = renderer.pictures;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(g_movieStats.videoFrames.load(), 50);
    EXPECT_EQ(static_cast<int>(shown.size()) + g_movieStats.picturesDropped, 50);
    double last = -1;
    double reached = shown[0].clock; // the clock without its steps back
    for (size_t i = 0; i < shown.size(); ++i)
    {
        SCOPED_TRACE(i);
        const auto known = expected.find(shown[i].checksum);
        ASSERT_NE(known, expected.end()) << "a picture the movie does not hold";
        EXPECT_DOUBLE_EQ(shown[i].pts, known->second);
        EXPECT_GT(known->second, last);
        last = known->second;
        if (i > 0)
            reached = std::max(reached + Since(shown[i - 1].when, shown[i].when), shown[i].clock);
        if (i >= 3)
        {
            EXPECT_GT(reached, shown[i].pts - 0.1)
                << "drawn before the sound reached it (the clock read " << shown[i].clock << ")";
        }
    }
    // The texture was made once, at the movie's size, fitted to the screen.
    const std::vector<TRenderCall> textures = renderer.Calls(TRenderCall::eCreateVideoTexture);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].destination, wxRect(0, 0, 64, 48));
    EXPECT_EQ(textures[0].value, 1);

    const pcm::Capture heard = device.Heard();
    EXPECT_NEAR(pcm::AudibleSeconds(heard, 0.02f), 2.0, 0.1);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR(AudibleToneHz(heard, channel, 0.02f), 440.0, 10.0);
}

// Without sound (a movie without audio, or no audio device) the pictures
// keep the pace of their time stamps from the first one on: none is drawn
// a picture's time (0.04 s) or more before the movie's clock has reached
// it, the clock runs with the wall clock, and the movie lasts its length.
// Every picture is drawn or passed over as late (a loaded machine draws
// late; how late is its business). The clock is set to the first picture's
// time stamp when that picture is drawn, while the pictures keep the frame
// timer's steps of whole picture times from the refresh that found the first
// one due: a first picture drawn late by part of a step (a loaded machine's
// refresh comes late) puts every later one ahead of the clock by that part.
TEST_F(MoviePlayback, WithoutSoundPicturesKeepTheirTimeStamps)
{
    static ALCdevice* (*const noDevice)() = [] { return static_cast<ALCdevice*>(nullptr); };
    struct Case
    {
        const char* what;
        Movie movie;
        bool device;
    };
    const Case cases[] = {
        {"movie without audio", {25, -1, {}, {}}, true},
        {"no audio device", {25, -1, {{1, ""}}, {}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = Write(c.movie, "movie.mkv");
        if (!c.device)
            device.SetOpener(noDevice);
        TLogCapture log;
        EXPECT_TRUE(Play(path));
        if (!c.device)
        {
            device.SetOpener(pcm::OpenLoopbackDevice, pcm::kLoopbackAttributes);
            EXPECT_TRUE(log.Has(eLogWarning, "plays without sound"));
            EXPECT_EQ(g_movieStats.audioSamples.load(), 0);
        }
        const std::vector<TShownPicture>& shown = renderer.pictures;
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(g_movieStats.videoFrames.load(), 25);
        EXPECT_EQ(static_cast<int>(shown.size()) + g_movieStats.picturesDropped, 25);
        for (const TShownPicture& p : shown)
            EXPECT_GT(p.clock - p.pts, -0.04) << "shown before its time: " << p.pts;
        EXPECT_NEAR(shown.back().pts, 0.96, 0.001) << "the last picture is shown";
        // The clock the pictures follow runs with the wall clock: from a
        // picture of the first half to the last, the time that passed is
        // as much as the clock advanced. The renderer notes the time just
        // after the player read its clock; a machine that holds the player
        // back in between makes that picture's figure too small, so the
        // best of them counts.
        const TShownPicture& end = shown.back();
        double best = -1e9;
        for (size_t i = 0; i <= (shown.size() - 1) / 2; ++i)
            best = std::max(best, Since(shown[i].when, end.when) - (end.clock - shown[i].clock));
        EXPECT_GT(best, -0.05) << "the clock ran ahead of the time that passed";
    }
}

// A German ASS track holding an override block and a line break shows two
// lines at the default point; an English SubRip track its cues at the
// point the game gives. Every picture inside a cue's time shows it once
// the player has decoded it, no picture outside shows it; pictures that a
// slow machine drops show nothing, and a picture within a millisecond of a
// cue's start or end may show it or not.
TEST_F(MoviePlayback, SubtitlesAreDrawnWithTheirPictures)
{
    Movie movie{25, -1, {}, {}};
    movie.subtitles = {{"ger", true, {{200, 400, "{\\i1}Hello\\Nworld"}}},
                       {"eng", false, {{0, 300, "Hello"}, {600, 300, "World"}}}};
    const std::string path = Write(movie, "subtitles.mkv");
    struct Cue
    {
        const char* text;
        double from, to;
    };
    struct Case
    {
        const char* language;
        wxPoint point;
        wxPoint drawnAt;
        std::vector<Cue> cues; // in the order the player decodes them
    };
    const Case cases[] = {
        {"de", wxPoint(-1, -1), wxPoint(512, 668), {{"Hello\nworld", 0.2, 0.6}}},
        {"eng", wxPoint(300, 40), wxPoint(300, 40), {{"Hello", 0.0, 0.3}, {"World", 0.6, 0.9}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.language);
        EXPECT_TRUE(Play(wxFileName(wxString::FromUTF8(path)), wxString(), c.language, false, nullptr, c.point));
        for (const TSignalData& s : font.signals)
        {
            EXPECT_EQ(s.id, eSignalPrintTextLines);
            EXPECT_EQ(s.GetPoint(), c.drawnAt);
        }
        const std::vector<TShownPicture>& shown = renderer.pictures;
        ASSERT_FALSE(shown.empty());
        std::map<std::string, int> pictures; // per cue: the pictures it was drawn with
        for (size_t i = 0; i < shown.size(); ++i)
        {
            const TShownPicture& p = shown[i];
            SCOPED_TRACE(p.pts);
            const size_t end = i + 1 < shown.size() ? shown[i + 1].fontSignals : font.signals.size();
            std::set<std::string> drawn;
            for (size_t k = p.fontSignals; k < end; ++k)
                drawn.insert(font.signals[k].text.utf8_string());
            EXPECT_EQ(drawn.size(), end - p.fontSignals) << "a subtitle drawn twice with one picture";
            for (size_t k = 0; k < c.cues.size(); ++k)
            {
                const Cue& cue = c.cues[k];
                const bool isDrawn = drawn.erase(cue.text) > 0;
                pictures[cue.text] += isDrawn;
                if (p.pts > cue.from + 0.001 && p.pts < cue.to - 0.001 && p.subtitlesDecoded > static_cast<int>(k))
                {
                    EXPECT_TRUE(isDrawn) << cue.text;
                }
                if (p.pts < cue.from - 0.001 || p.pts > cue.to + 0.001)
                {
                    EXPECT_FALSE(isDrawn) << cue.text;
                }
            }
            EXPECT_TRUE(drawn.empty()) << "a text that is no cue";
        }
        for (const Cue& cue : c.cues)
            EXPECT_GE(pictures[cue.text], 1) << cue.text;
    }
}

// The longest run of frames in which neither channel exceeds `threshold`,
// between the first and the last frame in which one does.
size_t LongestSilence(const pcm::Capture& heard, float threshold)
{
    size_t first = 0, end = 0;
    if (!pcm::AudibleRange(heard, threshold, first, end))
        return 0;
    size_t longest = 0, run = 0;
    for (size_t f = first; f < end; ++f)
    {
        bool loud = false;
        for (int channel = 0; channel < heard.channels; ++channel)
            loud = loud || std::abs(heard.samples[f * heard.channels + channel]) > threshold;
        run = loud ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// Space pauses: the same picture is drawn again and again and silence is
// heard; Space again goes on with the next picture and the tone. The pause
// lasts until the paused player has redrawn its picture ten times and at
// least 0.8 s have passed: longer than the sound's four short buffers hold
// (372 ms of this mono tone).
TEST_F(MoviePlayback, PauseRedrawsThePictureAndPlaysSilence)
{
    const std::string path = Write({50, -1, {{2, ""}}, {}}, "movie.mkv");
    EXPECT_TRUE(PlayDuring(path, [&] {
        ASSERT_TRUE(WaitForPictures(12));
        PushKey(SDLK_SPACE);
        EXPECT_TRUE(WaitUntil([&] { return g_movieStats.shownPaused.load(); }));
        const int from = renderer.drawn;
        const Clock::time_point since = Clock::now();
        EXPECT_TRUE(WaitUntil([&] {
            return renderer.drawn >= from + 10 && Clock::now() - since > std::chrono::milliseconds(800);
        }));
        PushKey(SDLK_SPACE);
    }));
    const std::vector<TShownPicture>& shown = renderer.pictures;
    size_t firstPaused = shown.size(), lastPaused = 0;
    for (size_t i = 0; i < shown.size(); ++i)
    {
        if (shown[i].paused)
        {
            firstPaused = std::min(firstPaused, i);
            lastPaused = i;
        }
    }
    ASSERT_LT(firstPaused, shown.size());
    ASSERT_GE(lastPaused - firstPaused + 1, 10u) << "the paused picture is drawn again";
    // One pause: from its second redraw on, the picture it stands on (the
    // first redraw may show the next picture the queue held).
    const TShownPicture& still = shown[lastPaused];
    for (size_t i = firstPaused + 1; i <= lastPaused; ++i)
    {
        EXPECT_TRUE(shown[i].paused);
        EXPECT_EQ(shown[i].checksum, still.checksum);
    }
    size_t next = lastPaused + 1;
    while (next < shown.size() && shown[next].checksum == still.checksum)
        ++next;
    ASSERT_LT(next, shown.size());
    // It goes on from the paused picture (a picture or two may be passed
    // over as late), not from where the wall clock would be.
    EXPECT_GT(shown[next].pts, still.pts);
    EXPECT_LT(shown[next].pts - still.pts, 0.3) << "goes on from the paused picture";
    // Every picture of the movie was drawn or passed over as late.
    std::set<uLong> pictures;
    for (const TShownPicture& p : shown)
        pictures.insert(p.checksum);
    EXPECT_EQ(g_movieStats.videoFrames.load(), 50);
    EXPECT_EQ(static_cast<int>(pictures.size()) + g_movieStats.picturesDropped, 50);

    // The tone, a silence that covers most of the pause, and the rest of the
    // tone: none of the 2 s of sound is lost or heard twice.
    const pcm::Capture heard = device.Heard();
    EXPECT_GT(LongestSilence(heard, 0.02f), static_cast<size_t>(0.5 * TRealTimeDevice::kRate));
    EXPECT_NEAR(pcm::AudibleSeconds(heard, 0.02f), 2.0, 0.1);
}

// The source's gain is the movie sound level / 128, and 0 within a poll
// once the sound manager answers that sound is muted.
TEST_F(MoviePlayback, VolumesAndMuteSetTheGain)
{
    const std::string path = Write({25, -1, {{2, ""}}, {}}, "movie.mkv");
    auto level = [&] { return ToneLevel(device.Heard()); };
    EXPECT_TRUE(Play(path));
    const double full = level();
    ASSERT_GT(full, 0.05);

    sound.Answer(eSignalMovieVolume, 50);
    EXPECT_TRUE(Play(path));
    EXPECT_EQ(g_movieContext.sdlVolume.load(), 64);
    EXPECT_NEAR(level() / full, 0.5, 0.05);

    sound.Answer(eSignalMovieVolume, 100);
    Clock::time_point muted, applied;
    EXPECT_TRUE(PlayDuring(path, [&] {
        ASSERT_TRUE(WaitForPictures(10));
        // Mute once the tone is heard: on a loaded machine the sound can
        // start well after the first pictures.
        size_t from = 0, end = 0;
        ASSERT_TRUE(WaitUntil([&] { return pcm::AudibleRange(device.Heard(), 0.001f, from, end); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        muted = Clock::now();
        sound.Answer(eSignalSoundIsMuted, 1);
        // The audio thread's next poll (every 5 ms) sets the gain to 0 and
        // then says so.
        EXPECT_TRUE(WaitUntil([] { return g_movieContext.mute.load(); }));
        applied = Clock::now();
    }));
    EXPECT_TRUE(g_movieContext.mute.load());
    const pcm::Capture heard = device.Heard();
    // The tone was heard before the mute; on a loaded machine the mixing
    // thread may place it later than the pictures, so the check asks for
    // the tone anywhere before the mute, not in a fixed stretch.
    size_t toneFrom = 0, toneEnd = 0;
    ASSERT_TRUE(pcm::AudibleRange(heard, 0.001f, toneFrom, toneEnd));
    const size_t at = device.FrameAt(muted);
    ASSERT_LT(toneFrom, at);
    EXPECT_GT(pcm::Rms(heard, 0, toneFrom, std::min(toneFrom + 4410, at)), 0.05);
    // Silent from the poll that saw the answer on; the margin covers the
    // test's mixing blocks and a mixing thread that a loaded machine holds
    // back (frames are placed by wall-clock time).
    const size_t silentFrom = device.FrameAt(applied + std::chrono::milliseconds(50));
    EXPECT_LT(pcm::Rms(heard, 0, silentFrom, heard.Frames()), 1e-4);
    EXPECT_LT(pcm::Rms(heard, 1, silentFrom, heard.Frames()), 1e-4);
    sound.Answer(eSignalSoundIsMuted, 0);
}

// Sound that is already 22050 Hz 16-bit stereo plays as it is; other rates
// are converted without losing samples; 5.1 is mixed down to both sides
// from the first buffer on.
TEST_F(MoviePlayback, SoundFormats)
{
    struct Case
    {
        const char* what;
        int channels;
        int rate;
        int resamplers;
        int targetChannels;
    };
    const Case cases[] = {
        {"22050 Hz stereo", 2, 22050, 0, 2},
        {"22050 Hz mono", 1, 22050, 0, 1},
        {"44100 Hz mono", 1, 44100, 1, 1},
        {"5.1", 6, 22050, 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Movie movie{25, -1, {{c.channels, ""}}, {}};
        movie.audioRate = c.rate;
        EXPECT_TRUE(Play(Write(movie, "movie.mkv")));
        EXPECT_EQ(g_movieStats.resamplers.load(), c.resamplers);
        EXPECT_EQ(g_movieStats.audioTargetChannels.load(), c.targetChannels);
        EXPECT_EQ(g_movieStats.audioSamples.load(), c.rate);
        const pcm::Capture heard = device.Heard();
        size_t first = 0, end = 0;
        ASSERT_TRUE(pcm::AudibleRange(heard, 0.02f, first, end));
        // All of the 1 s tone is heard.
        EXPECT_NEAR(pcm::AudibleSeconds(heard, 0.02f), 1.0, 0.05);
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_NEAR(AudibleToneHz(heard, channel, 0.02f), 440.0, 10.0);
            // Both sides sound from the first buffer (1024 frames at 22050 Hz).
            EXPECT_GT(pcm::Rms(heard, channel, first, first + 2048), 0.02);
        }
    }
}

// The picture size changes in the middle of the movie: the slots and the
// texture follow, and the movie plays to its end.
TEST_F(MoviePlayback, PictureSizeChangePlaysToTheEnd)
{
    Movie movie{25, -1, {{1, ""}}, {}};
    movie.sizeChangeAt = 12;
    const std::string path = Write(movie, "resized.mkv");
    const std::map<uLong, double> expected = DecodePictures(path);
    EXPECT_TRUE(Play(path));
    EXPECT_EQ(g_movieStats.videoFrames.load(), 25);
    const std::vector<TShownPicture>& shown = renderer.pictures;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(static_cast<int>(shown.size()) + g_movieStats.picturesDropped, 25);
    for (const TShownPicture& p : shown)
    {
        ASSERT_TRUE(expected.count(p.checksum)) << p.pts;
        EXPECT_EQ(p.width, p.pts < 0.47 ? 64 : 96) << p.pts;
    }
    EXPECT_NEAR(shown.back().pts, 0.96, 0.001) << "the last picture is shown";
    std::vector<wxRect> sizes;
    for (const TRenderCall& call : renderer.Calls(TRenderCall::eCreateVideoTexture))
        sizes.push_back(call.destination);
    EXPECT_EQ(sizes, (std::vector<wxRect>{wxRect(0, 0, 64, 48), wxRect(0, 0, 96, 64)}));
}

// A movie of sound alone plays to its end and draws nothing.
TEST_F(MoviePlayback, AudioOnlyPlaysToItsEnd)
{
    EXPECT_TRUE(Play(Write({0, 0.5, {{2, ""}}, {}}, "sound.mkv")));
    EXPECT_EQ(renderer.Count(TRenderCall::eDrawVideoFrame), 0);
    // All of the 0.5 s of sound is heard.
    EXPECT_NEAR(pcm::AudibleSeconds(device.Heard(), 0.02f), 0.5, 0.05);
}

// The movie file fails to read in the middle (its descriptor is made to
// name a directory): the error is logged, what was read plays, and playback
// ends by itself.
TEST_F(MoviePlayback, ReadErrorInTheMiddleEndsPlayback)
{
    const std::string path = Write({250, -1, {{1, ""}}, {}}, "long.mkv");
    char resolved[PATH_MAX];
    ASSERT_TRUE(realpath(path.c_str(), resolved));
    TLogCapture log;
    std::atomic<double> brokenAt{0};
    EXPECT_TRUE(PlayDuring(path, [&] {
        ASSERT_TRUE(WaitForPictures(25));
        DIR* fds = opendir("/proc/self/fd");
        ASSERT_TRUE(fds);
        const int directory = open(dir.Path("").c_str(), O_RDONLY | O_DIRECTORY);
        for (dirent* entry; (entry = readdir(fds));)
        {
            char target[PATH_MAX] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            // The system call itself, not the C library's dup2: the
            // sanitizers' descriptor bookkeeping would take this
            // deliberate swap under the reader's feet for a race of ours.
            if (readlink(link.c_str(), target, sizeof(target) - 1) > 0 && std::string(target) == resolved)
                syscall(SYS_dup2, directory, atoi(entry->d_name));
        }
        closedir(fds);
        close(directory);
        brokenAt = g_movieStats.shownPts.load();
    }));
    // Ends soon after the error by the movie's own clock: what was read
    // ahead plays, not the remaining 9 s of the movie.
    EXPECT_LT(g_movieStats.shownPts - brokenAt, 3.0) << "ends soon after the error";
    EXPECT_TRUE(log.Has(eLogError, "Could not read video file"));
    EXPECT_GE(g_movieStats.picturesShown.load(), 25);
    EXPECT_LT(g_movieStats.videoFrames.load(), 200);
}

// OpenAL errors of the movie's sound are logged with their name and meaning.
TEST_F(MoviePlayback, OpenALErrorsAreLogged)
{
    alGetError();
    TLogCapture log;
    EXPECT_FALSE(alCheckError());
    ALuint source = 0;
    alGenSources(1, &source);
    alSourcef(source, AL_GAIN, -1.0f);
    EXPECT_TRUE(alCheckError());
    alSourcePlay(source + 1000);
    EXPECT_TRUE(alCheckError());
    alDeleteSources(1, &source);
    EXPECT_TRUE(log.Has(eLogMessage, "AL_INVALID_VALUE: a numeric argument is out of range"));
    EXPECT_TRUE(log.Has(eLogMessage, "AL_INVALID_NAME: an unacceptable name has been specified"));
    EXPECT_EQ(log.Count(-1), 2);
}

// With the real sound manager the global volume counts once: at global 50
// the movie is half as loud as at 100, not a quarter; at movie 70 and
// global 40 it is heard at 0.40 of full, the smaller volume, not at 0.28.
TEST_F(MoviePlayback, GlobalVolumeCountsOnceWithTheSoundManager)
{
    const std::string path = Write({25, -1, {{2, ""}}, {}}, "movie.mkv");
    TSoundFFMPEG manager;
    struct TListenerReset
    {
        ~TListenerReset() { alListenerf(AL_GAIN, 1.0f); }
    } reset;
    auto level = [&] { return ToneLevel(device.Heard()); };
    manager.SetVolume(100, 100, 100, 100, 100);
    EXPECT_TRUE(PlayWith(&manager, path));
    const double full = level();
    ASSERT_GT(full, 0.05);
    manager.SetVolume(-1, -1, -1, -1, 50);
    EXPECT_TRUE(PlayWith(&manager, path));
    EXPECT_NEAR(level() / full, 0.5, 0.05);
    manager.SetVolume(-1, -1, -1, 70, 40);
    EXPECT_TRUE(PlayWith(&manager, path));
    EXPECT_NEAR(level() / full, 0.40, 0.03);
}

// Started with "-ns" the player plays no sound at all: the movie's
// pictures play to the end, silent.
TEST_F(MoviePlayback, DisabledSoundsSilenceTheMovie)
{
    sound.Answer(eSignalSoundsDisabled, 1);
    EXPECT_TRUE(Play(Write({25, -1, {{2, ""}}, {}}, "movie.mkv")));
    sound.Answer(eSignalSoundsDisabled, 0);
    EXPECT_EQ(g_movieStats.audioStream.load(), -1);
    EXPECT_EQ(g_movieStats.videoFrames.load(), 25);
    EXPECT_EQ(pcm::AudibleSeconds(device.Heard(), 0.001f), 0.0);
}

// Closing the window (or SIGTERM, SIGINT) during a movie ends the movie and
// stays a quit: the event is back in the queue for the player's loop.
TEST_F(MoviePlayback, QuitDuringTheMovieIsHandedOn)
{
    const std::string path = Write({250, -1, {{1, ""}}, {}}, "long.mkv");
    PushQuit();
    EXPECT_TRUE(Play(path));
    EXPECT_LT(g_movieStats.videoFrames.load(), 250);
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
    // Escape ends only the movie.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    PushKey(SDLK_ESCAPE);
    EXPECT_TRUE(Play(path));
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 0);
}

// All OpenAL sources taken: the movie plays without sound and ends at its
// end (a watchdog presses Escape after 60 s, which the test would see).
TEST_F(MoviePlayback, MovieWithoutAFreeSourceEnds)
{
    const std::string path = Write({25, -1, {{2, ""}}, {}}, "movie.mkv");
    std::vector<ALuint> taken;
    for (int i = 0; i < 4096; ++i)
    {
        ALuint source = 0;
        alGetError();
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR)
            break;
        taken.push_back(source);
    }
    ASSERT_FALSE(taken.empty());
    std::atomic<bool> done{false};
    bool escaped = false;
    {
        TDuringPlayback watchdog([&] {
            if (!WaitUntil([&] { return done.load(); }))
            {
                escaped = true;
                PushKey(SDLK_ESCAPE);
            }
        });
        TLogCapture log;
        EXPECT_TRUE(Play(path));
        done = true;
        EXPECT_TRUE(log.Has(eLogWarning, "No OpenAL source for the movie's sound"));
    }
    alDeleteSources(static_cast<ALsizei>(taken.size()), taken.data());
    EXPECT_FALSE(escaped) << "the movie did not end by itself";
    EXPECT_EQ(g_movieStats.videoFrames.load(), 25);
    // It ended with its last picture, not waiting for sound to be heard.
    EXPECT_EQ(g_movieStats.picturesShown + g_movieStats.picturesDropped, 25);
    // On a busy machine a picture decoded after its time is dropped, the
    // last ones too: the last shown is then an earlier one.
    if (g_movieStats.picturesDropped == 0)
        EXPECT_NEAR(g_movieStats.shownPts, 0.96, 0.05);
    else
        EXPECT_LE(g_movieStats.shownPts, 0.96 + 0.05);
}

using descriptors::OpenSockets;

// A movie file holding a network stream description (SDP text) is refused
// with an error: no socket is opened, nothing waits for network input.
TEST_F(MoviePlayback, NetworkStreamDescriptionIsRefused)
{
    std::ofstream(dir.Path("intro.mkv"), std::ios::binary) << "v=0\r\n"
                                                              "o=- 0 0 IN IP4 127.0.0.1\r\n"
                                                              "s=intro\r\n"
                                                              "c=IN IP4 127.0.0.1\r\n"
                                                              "t=0 0\r\n"
                                                              "m=audio 45004 RTP/AVP 0\r\n"
                                                              "a=rtpmap:0 PCMU/8000\r\n";
    const int before = OpenSockets();
    ASSERT_GE(before, 0);
    std::atomic<bool> done{false};
    std::atomic<int> most{before};
    {
        // Counts sockets while the movie is open; presses Escape once the
        // bound on a hang has passed, should the player wait for network
        // input (the refusal comes at once).
        TDuringPlayback watch([&] {
            const Clock::time_point deadline = hangbound::Deadline();
            while (!done && Clock::now() < deadline)
            {
                most = std::max(most.load(), OpenSockets());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (!done)
                PushKey(SDLK_ESCAPE);
        });
        TLogCapture log;
        EXPECT_FALSE(Play(dir.Path("intro.mkv")));
        done = true;
        EXPECT_TRUE(log.Has(eLogError, "describes network streams (sdp)"));
    }
    EXPECT_EQ(most.load(), before);
    EXPECT_EQ(OpenSockets(), before);
}

// Detached from the sound manager while it plays (its owner does that before
// the manager and the audio device go, from whichever thread ends the
// player), the movie calls the sound slot no more, and its audio thread has
// stopped its sound and left when the detach returns; the pictures play on
// to the end on their own clock. The next movie has its sound again.
TEST_F(MoviePlayback, DetachedSoundIsLeftAloneAndThePicturesPlayOn)
{
    const std::string path = Write({50, -1, {{2, ""}}, {}}, "movie.mkv");
    const auto askedForMute = [&] {
        for (const TSignalData& s : sound.Signals())
            if (s.id == eSignalSoundIsMuted)
                return true;
        return false;
    };
    bool detached = false;
    size_t signalsAtDetach = 0;
    Clock::time_point detachedAt;
    {
        EXPECT_TRUE(PlayDuring(path, [&] {
            // The audio thread feeds its source: it asks the slot, and the
            // tone is heard (a loaded machine may take its time).
            const Clock::time_point deadline = hangbound::Deadline();
            size_t first = 0, last = 0;
            while ((!askedForMute() || !pcm::AudibleRange(device.Heard(), 0.001f, first, last)) &&
                   Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            detached = TMovie::DetachSound(hangbound::kMilliseconds);
            detachedAt = Clock::now();
            signalsAtDetach = sound.Signals().size();
        }));
    }
    ASSERT_TRUE(detached);
    EXPECT_TRUE(askedForMute());
    EXPECT_EQ(sound.Signals().size(), signalsAtDetach) << "the sound slot was called after the detach";
    EXPECT_EQ(g_movieStats.videoFrames.load(), 50);
    EXPECT_EQ(g_movieStats.picturesShown + g_movieStats.picturesDropped, 50);
    // No sound from the detach on (the margin covers the test's mixing
    // blocks, placed by wall-clock time).
    const pcm::Capture heard = device.Heard();
    size_t first = 0, last = 0;
    ASSERT_TRUE(pcm::AudibleRange(heard, 0.001f, first, last));
    const size_t silentFrom = device.FrameAt(detachedAt + std::chrono::milliseconds(50));
    EXPECT_LT(first, silentFrom);
    EXPECT_LT(pcm::Rms(heard, 0, silentFrom, heard.Frames()), 1e-4);
    EXPECT_LT(pcm::Rms(heard, 1, silentFrom, heard.Frames()), 1e-4);

    // Without a movie there is nothing to wait for.
    EXPECT_TRUE(TMovie::DetachSound(0));
    const size_t before = sound.Signals().size();
    EXPECT_TRUE(Play(Write({10, -1, {{2, ""}}, {}}, "short.mkv")));
    EXPECT_GT(sound.Signals().size(), before);
    EXPECT_TRUE(pcm::AudibleRange(device.Heard(), 0.001f, first, last));
}

namespace
{
// A log target that holds the thread that writes a record holding `text`
// until Release (or the bound on a hang passed): the thread stands still
// there, as a stalled one would.
class THoldingLog : public wxLog
{
public:
    explicit THoldingLog(const wxString& text) : m_text(text) { m_previous = TLog::SetTarget(this); }
    ~THoldingLog() override
    {
        Release();
        TLog::SetTarget(m_previous);
    }
    // True once a thread is held (within the bound on a hang).
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, hangbound::kBound, [this] { return m_held; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cond.notify_all();
    }

protected:
    void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override
    {
        if (!message.Contains(m_text))
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_held = true;
        m_cond.notify_all();
        m_cond.wait_for(lock, hangbound::kBound, [this] { return m_released; });
    }

private:
    wxString m_text;
    wxLog* m_previous = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_held = false;
    bool m_released = false;
};

// Makes every descriptor of this process open on the file at `path` read a
// folder instead: each read from it fails from now on.
void BreakTheDescriptorsOf(const std::string& path)
{
    struct stat file;
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    const int folder = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (int fd = 3; fd < 4096; ++fd)
    {
        struct stat info;
        // The system calls themselves, not the C library's fstat and dup2:
        // the sanitizers' descriptor bookkeeping would take this look at
        // every descriptor, and the deliberate swap under the reader's
        // feet, for races of ours with the player's threads that open files.
        if (fd != folder && syscall(SYS_fstat, fd, &info) == 0 && info.st_dev == file.st_dev &&
            info.st_ino == file.st_ino)
            syscall(SYS_dup2, folder, fd);
    }
    close(folder);
}

// The frames at the end of `heard` from `from` on are silent for at least
// `frames` frames.
bool SilentAtTheEnd(const pcm::Capture& heard, size_t from, size_t frames)
{
    const size_t end = heard.Frames();
    if (end < from + frames)
        return false;
    return pcm::Rms(heard, 0, end - frames, end) < 1e-4 && pcm::Rms(heard, 1, end - frames, end) < 1e-4;
}
} // namespace

// The read side stalls (here: the read thread is held while it logs a read
// error), and the audio thread, its packets used up, waits for more that
// do not come. A detach (the player's end, from whichever thread) wakes it:
// it leaves, and the detach is done without waiting for its time limit.
TEST_F(MoviePlayback, DetachWakesTheAudioThreadThatWaitsForPackets)
{
    const std::string path = Write({250, -1, {{2, ""}}, {}}, "long.mkv");
    bool held = false;
    bool drained = false;
    bool detached = false;
    {
        THoldingLog hold("Could not read video file");
        EXPECT_TRUE(PlayDuring(path, [&] {
            // The tone is heard: the audio thread feeds its source.
            const Clock::time_point heard = hangbound::Deadline();
            size_t first = 0, last = 0;
            while (!pcm::AudibleRange(device.Heard(), 0.001f, first, last) && Clock::now() < heard)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            BreakTheDescriptorsOf(path);
            held = hold.WaitUntilHeld();
            // The packets read before are played; then the source runs dry
            // for good (0.3 s of silence) as the audio thread waits.
            const size_t heldAt = device.FrameAt(Clock::now());
            const Clock::time_point dry = hangbound::Deadline();
            while (!drained && Clock::now() < dry)
            {
                drained = SilentAtTheEnd(device.Heard(), heldAt, TRealTimeDevice::kRate * 3 / 10);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            detached = TMovie::DetachSound(hangbound::kMilliseconds);
            hold.Release();
        }));
    }
    EXPECT_TRUE(held) << "the read thread met no read error";
    EXPECT_TRUE(drained) << "the sound went on while the read thread was held";
    EXPECT_TRUE(detached) << "the audio thread did not leave";
}

// A detach for good (the player ends) holds for the playbacks after it:
// they never call the sound slot, and nothing is heard, while all their
// pictures are shown. Only the tests' reset gives the sound back.
TEST_F(MoviePlayback, DetachForGoodHoldsForLaterPlaybacks)
{
    struct TReset
    {
        ~TReset() { TMovie::ResetSoundForTests(); }
    } reset;
    EXPECT_TRUE(TMovie::DetachSound(0, true));
    EXPECT_TRUE(Play(Write({10, -1, {{2, ""}}, {}}, "short.mkv")));
    EXPECT_TRUE(sound.Signals().empty());
    size_t first = 0, last = 0;
    EXPECT_FALSE(pcm::AudibleRange(device.Heard(), 0.001f, first, last));
    EXPECT_EQ(g_movieStats.picturesShown + g_movieStats.picturesDropped, 10);

    TMovie::ResetSoundForTests();
    EXPECT_TRUE(Play(Write({10, -1, {{2, ""}}, {}}, "again.mkv")));
    EXPECT_FALSE(sound.Signals().empty());
    EXPECT_TRUE(pcm::AudibleRange(device.Heard(), 0.001f, first, last));
}

// A movie file that only names other files is refused with an error, and
// none of the files it names is opened (they lie beside it, in the game's
// folder): a concatenation list, an HLS playlist, a DASH manifest, and a
// movie whose name makes it a numbered sequence of pictures. Descriptors of
// the named file are counted from /proc while the player tries the movie.
TEST_F(MoviePlayback, ListsOfOtherFilesOpenNone)
{
    const std::vector<char> part = moviewriter::WriteMovie({2, -1, {}, {}});
    ASSERT_FALSE(part.empty());
    for (const char* name : {"part.mkv", "part.ts", "part.mp4", "intro001.png"})
        std::ofstream(dir.Path(name), std::ios::binary).write(part.data(), static_cast<std::streamsize>(part.size()));
    struct Row
    {
        const char* movie;
        std::string text;
        const char* named;
        const char* error;
    };
    const std::vector<Row> rows = {
        {"intro.mkv", "ffconcat version 1.0\nfile part.mkv\n", "part.mkv", "is a list of other files (concat)"},
        {"intro.m3u8",
         "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1,\npart.ts\n#EXT-X-ENDLIST\n",
         "part.ts", "is a list of other files (hls)"},
        {"intro.mpd",
         "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
         "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" type=\"static\" "
         "mediaPresentationDuration=\"PT1S\"><Period><AdaptationSet><Representation id=\"1\" "
         "bandwidth=\"1000\"><BaseURL>part.mp4</BaseURL></Representation></AdaptationSet></Period></MPD>\n",
         "part.mp4", "is a list of other files (dash)"},
        {"intro%03d.png", "pictures intro001.png, intro002.png and so on\n", "intro001.png",
         "is read by a demuxer that opens files of its own (image2)"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.movie);
        std::ofstream(dir.Path(row.movie), std::ios::binary) << row.text;
        const std::string named = dir.Path(row.named);
        const int before = descriptors::OpenDescriptorsTo(named);
        ASSERT_EQ(before, 0);
        std::atomic<bool> done{false};
        std::atomic<int> most{0};
        {
            TDuringPlayback watch([&] {
                while (!done)
                {
                    most = std::max(most.load(), descriptors::OpenDescriptorsTo(named));
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            TLogCapture log;
            const bool played = Play(dir.Path(row.movie));
            done = true;
            EXPECT_FALSE(played);
            EXPECT_TRUE(log.Has(eLogError, row.error));
        }
        EXPECT_EQ(most.load(), 0) << row.named << " was opened";
        EXPECT_EQ(g_movieStats.videoFrames.load(), 0);
    }
}

// With the real sound manager the film stays at the smaller of the movie
// and the global volume while the global volume changes during the film:
// movie 70 and global 40 heard at 0.40, then at 0.70 once the global volume
// is 100, then at 0.20 once it is 20. Each change waits until 0.5 s more of
// the tone has been heard: the frames heard before a change are mixed
// before it, whenever the mixing thread ran. Each level is measured over
// the tone heard from 0.1 s of tone after the change on (the audio thread
// sets the source's gain, which holds for what is queued too, at its next
// poll, within 5 ms) to the next change, over the stretches in
// which the tone sounds: a loaded machine may let the sound run dry now and
// then, and the tone heard counts, not the frames of the capture.
TEST_F(MoviePlayback, GlobalVolumeChangedDuringTheFilmKeepsTheSmallerVolume)
{
    TSoundFFMPEG manager;
    struct TListenerReset
    {
        ~TListenerReset() { alListenerf(AL_GAIN, 1.0f); }
    } reset;
    const std::string path = Write({75, -1, {{2, ""}}, {}}, "movie.mkv");
    const std::string reference = Write({25, -1, {{2, ""}}, {}}, "reference.mkv");
    manager.SetVolume(100, 100, 100, 100, 100);
    ASSERT_TRUE(PlayWith(&manager, reference));
    const double full = ToneLevel(device.Heard());
    ASSERT_GT(full, 0.05);

    constexpr size_t kHalfSecond = 22050, kTenth = 4410;
    manager.SetVolume(-1, -1, -1, 70, 40);
    std::atomic<size_t> started{0}, raisedAt{0}, loweredAt{0};
    // Waits until `frames` of tone have been heard from frame `since` on (from
    // the first frame of the tone when `since` is 0); the first frame of the
    // tone, or 0 when it never began.
    auto heardFor = [&](size_t since, size_t frames) -> size_t {
        size_t from = 0;
        WaitUntil([&] {
            size_t to = 0;
            const pcm::Capture now = device.Heard();
            return pcm::AudibleRange(now, 0.001f, from, to) &&
                   AfterHeard(now, std::max(since, from), frames) < now.Frames();
        });
        return from;
    };
    EXPECT_TRUE(PlayDuring(
        path,
        [&] {
            // The player's thread asks the volumes before its first picture;
            // the game sets them on that thread, the test after it.
            ASSERT_TRUE(WaitForPictures(1));
            started = heardFor(0, kHalfSecond);
            manager.SetVolume(-1, -1, -1, -1, 100);
            raisedAt = device.Heard().Frames();
            heardFor(raisedAt, kHalfSecond);
            manager.SetVolume(-1, -1, -1, -1, 20);
            loweredAt = device.Heard().Frames();
        },
        &manager));
    const pcm::Capture heard = device.Heard();
    size_t first = 0, end = 0;
    ASSERT_TRUE(pcm::AudibleRange(heard, 0.001f, first, end));
    ASSERT_GT(started.load(), 0u) << "the tone was not heard";
    ASSERT_GE(raisedAt.load(), AfterHeard(heard, started, kHalfSecond));
    ASSERT_GE(loweredAt.load(), AfterHeard(heard, raisedAt, kHalfSecond));
    ASSERT_LT(AfterHeard(heard, loweredAt, kHalfSecond), end) << "the film ended too soon after the last change";
    EXPECT_NEAR(ToneLevel(heard, AfterHeard(heard, started, kTenth), raisedAt) / full, 0.40, 0.03);
    EXPECT_NEAR(ToneLevel(heard, AfterHeard(heard, raisedAt, kTenth), loweredAt) / full, 0.70, 0.04);
    EXPECT_NEAR(ToneLevel(heard, AfterHeard(heard, loweredAt, kTenth), end - 2205) / full, 0.20, 0.02);
}
