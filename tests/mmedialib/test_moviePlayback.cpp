// Cut-scene playback without a window: movies written at test time, events
// pushed into SDL's queue, the recording renderer and a recording sound slot.
#include "baselib/composedfileManager.h"
#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "baselib/md5.h"
#include "support/graphics/recordingRenderer.h"
#include "graphicslib/graphicsGlobals.h"
#include "mmedialib/movie_ffmpeg.h"
#include "movieWriter.h"
#include "support/recordingSignalSlot.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <SDL2/SDL.h>

#include <sys/stat.h>

using filetest::TempDir;
using moviewriter::Audio;
using moviewriter::Movie;

// Starting SDL's event subsystem connects to D-Bus, and libdbus keeps
// blocks that SDL never releases (it does not shut libdbus down): not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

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

class MoviePlayback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        graphics = &renderer;
        sound.Answer(eSignalMovieVolume, 100);
        sound.Answer(eSignalGlobalVolume, 100);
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
              bool encrypted = false, unsigned char* status = nullptr)
    {
        TMovie movie;
        EXPECT_TRUE(movie.Initialize(false));
        return movie.PlayCutScene(file, &sound, &font, wxPoint(-1, -1), subtitles, audio, encrypted, true,
                                  wxPoint(640, 480), false, kKey, status);
    }
    bool Play(const std::string& path) { return Play(wxFileName(wxString::FromUTF8(path))); }

    // A packed game whose movie pseudo paths name dir/movies.qv000.
    void InitMovieContainer()
    {
        std::ofstream(dir.Path("game.qor"), std::ios::binary) << "QOR3";
        TLogCapture quiet;
        TComposedFileManager::InitMainContainer(dir.Name("game.qor"), kKey);
        TComposedFileManager::Init(wxFileName(), kKey, 0, wxFileName(), 0, wxFileName(), 0, wxFileName(), 0,
                                   wxFileName(), 1, dir.Name("movies.qv"));
    }

    TempDir dir{"qvmovie"};
    TRecordingRenderer renderer;
    TRecordingSignalSlot sound;
    TRecordingSignalSlot font;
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
        // The end steps release the video texture and present an empty frame.
        EXPECT_EQ(renderer.Calls(TRenderCall::eReleaseVideoTexture).size(), 1u);
        EXPECT_EQ(renderer.Calls(TRenderCall::eEndFrame).size(), 1u);
        EXPECT_EQ(g_movieContext.soundInterface, nullptr);
        EXPECT_EQ(g_movieContext.fontManager, nullptr);
    }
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
    std::vector<int> mutes;
    for (const TSignalData& s : sound.signals)
        if (s.id == eSignalSoundMute)
            mutes.push_back(s.value1);
    EXPECT_EQ(mutes, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], 0);
    EXPECT_EQ(status[2], 0);
}

TEST_F(MoviePlayback, MovieSoundLevelIsTheSmallerVolume)
{
    const std::string path = Write({2, -1, {}, {}}, "movie.mkv");
    struct Case
    {
        int movie, global, level;
    };
    for (const Case& c : {Case{80, 50, 64}, Case{50, 100, 64}, Case{100, 100, 128}, Case{0, 100, 0}})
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
