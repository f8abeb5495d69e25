// The player's frame beside a minimal OpenGL loop that draws the very
// quads the player drew: on the demo's scene, and on the same scene with
// 1,000 sprites more.
//
// Each benchmark runs in a child process (bench_child.h: the shell starts
// once per process). The subject is the player itself: the shell's start-up
// (Init) on the game in a window of its own with the real renderer, game
// control and sound manager, then the shell's frame (ShowFrame: events,
// update, drawing, swap, pacing). Escape skips the opening cut-scene at
// frame 2 and a click skips the first line at frame 10; 60 frames run
// before anything is timed. One frame's draw calls are then recorded at the
// OpenGL calls (bench_glcapture.h): every vertex, texture coordinate and
// colour with the texture, blending, program and matrices it is drawn with.
//
// The baseline is what a minimal SDL2 + OpenGL 2.1 program does per frame
// to show the same picture: drain SDL's events, clear, replay the recorded
// draws in a window of the same size whose context shares the player's
// textures and programs (setting state only where it changes), swap, and
// sleep as the player's frame pacing does. The replay is checked against
// the player's frame: the same number of vertices (a GL query around each
// frame) and the same picture (each window's back buffer read right before
// its swap).
//
// Both sides are timed in processor time of the whole process (the
// player's sound threads and OpenAL's mixer included; Mesa's software
// rasteriser draws on the calling thread, LP_NUM_THREADS=0). Each timed side
// is a block of frames; the order alternates from round to round, switching
// the current context is untimed. Needs a display (xvfb-run).
//
// Target: the player's frame at most 1.5 times the minimal loop's, on both
// scenes.
#include "bench_child.h"
#include "bench_gameSchema.h"
#include "bench_glcapture.h"
#include "bench_timing.h"

#include "datastruct/datagrp.h"
#include "graphicslib/graphicsGlobals.h"
#include "qsplayer/main/frameInput.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/shell.h"
#include "qsplayer/main/startup.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <wx/cmdline.h>
#include <wx/init.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern const char* const kBenchDemoGame;

namespace
{
constexpr double kTargetFrameRatio = 1.5;
constexpr int kWarmFrames = 60;
constexpr const char* kChildKind = "player-frame";

// A private folder for the player's settings, savegames and log (and the
// crowded game).
class TUserFolders
{
public:
    TUserFolders()
    {
        char pattern[] = "/tmp/qvbenchframeXXXXXX";
        const char* made = mkdtemp(pattern);
        m_dir = made ? made : "";
        if (m_dir.empty())
            return;
        setenv("HOME", m_dir.c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
        setenv("XDG_STATE_HOME", (m_dir + "/state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
    }
    ~TUserFolders()
    {
        std::error_code ignored;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ignored);
    }
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
};

// The demo's project with `count` more objects in its first scene: copies
// of its small pictures at places spread over the part of the room the
// window shows, at depths spread alike. Written into `folder` beside links
// to the demo project's media folders; the path of the project, or empty.
std::string MakeCrowdedGame(int count, const std::string& folder)
{
    const std::filesystem::path demo = std::filesystem::path(kBenchDemoGame).parent_path() / "demo-project";
    std::error_code error;
    for (const char* media : {"pictures", "sounds", "videos", "models"})
        std::filesystem::create_directory_symlink(demo / media, std::filesystem::path(folder) / media, error);
    const bench_game::TGameSchemaScope schema(false);
    TQuorvellanGame game;
    const wxFileName source(wxString::FromUTF8((demo / "demo.qpf").string()));
    if (!game.LoadDataGame(source, wxString(), eLoadingTypeComplete, false, nullptr, nullptr))
        return std::string();
    TQList scenes;
    game.GetList(eScenes, scenes, false);
    if (scenes.empty())
        return std::string();
    const TQuorvellanObject scene = *scenes.front();
    struct TPicture
    {
        const char* path;
        int width;
        int height;
    };
    const TPicture pictures[] = {
        {"pictures/barrel.png", 60, 70}, {"pictures/lantern1.png", 40, 60}, {"pictures/candle.png", 12, 36},
        {"pictures/doormat.png", 80, 16}};
    std::mt19937 random(1000);
    for (int i = 0; i < count; ++i)
    {
        const TPicture& picture = pictures[i % 4];
        const wxPoint place(static_cast<int>(random() % static_cast<unsigned>(620 - picture.width)),
                            static_cast<int>(random() % static_cast<unsigned>(390 - picture.height)));
        TQuorvellanObject object = game.CreateObject(eObjects, scene, Fld::SceneObjects);
        object.SetName(wxString::Format("Crowd %d", i));
        TSprite sprite(wxFileName(wxString::FromUTF8(picture.path)));
        sprite.SetPosition(place, 0);
        object.GetLink(Fld::ObjectSprite).SetValue(Fld::SpriteSprite, sprite, eSendEventNever);
        object.SetValue(Fld::ObjectPosition, place + wxPoint(picture.width / 2, picture.height), eSendEventNever);
        object.SetValue(Fld::ObjectCenter, place.y + picture.height, eSendEventNever);
        object.SetValue(Fld::ObjectDirection, -1, eSendEventNever);
    }
    const std::string path = folder + "/crowd.qpf";
    return game.SaveDataGame(wxFileName(wxString::FromUTF8(path)), nullptr) ? path : std::string();
}

void PushKey(SDL_Keycode key, Uint32 type)
{
    SDL_Event event{};
    event.type = type;
    event.key.windowID = QSPlayerWindow ? SDL_GetWindowID(QSPlayerWindow) : 0;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&event);
}

void PushMouse(Uint32 type, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    const Uint32 window = QSPlayerWindow ? SDL_GetWindowID(QSPlayerWindow) : 0;
    if (type == SDL_MOUSEMOTION)
    {
        event.motion.windowID = window;
        event.motion.x = x;
        event.motion.y = y;
    }
    else
    {
        event.button.windowID = window;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
    }
    SDL_PushEvent(&event);
}

// The demo's opening skipped: Escape at frame 2, a click on the empty end
// of the verb bar at frame 10.
void PushInputOf(int frame)
{
    if (frame == 2)
    {
        PushKey(SDLK_ESCAPE, SDL_KEYDOWN);
        PushKey(SDLK_ESCAPE, SDL_KEYUP);
    }
    else if (frame == 10)
    {
        PushMouse(SDL_MOUSEMOTION, 632, 476);
        PushMouse(SDL_MOUSEBUTTONDOWN, 632, 476);
    }
    else if (frame == 11)
        PushMouse(SDL_MOUSEBUTTONUP, 632, 476);
}

// What one frame draws, from GL queries around it.
struct TFrameDraws
{
    double vertices = 0;
    double fragments = 0;
};

TFrameDraws CountDraws(const std::function<void()>& frame)
{
    GLuint queries[2] = {0, 0};
    glGenQueries(2, queries);
    glBeginQuery(GL_VERTICES_SUBMITTED_ARB, queries[0]);
    glBeginQuery(GL_SAMPLES_PASSED, queries[1]);
    frame();
    glEndQuery(GL_SAMPLES_PASSED);
    glEndQuery(GL_VERTICES_SUBMITTED_ARB);
    GLuint vertices = 0, samples = 0;
    glGetQueryObjectuiv(queries[0], GL_QUERY_RESULT, &vertices);
    glGetQueryObjectuiv(queries[1], GL_QUERY_RESULT, &samples);
    glDeleteQueries(2, queries);
    return {static_cast<double>(vertices), static_cast<double>(samples)};
}

// The minimal loop: a window whose context shares the player's textures and
// programs, replaying the recorded draws.
class TMinimalLoop
{
public:
    bool Open(int width, int height, int swapInterval, std::string& error)
    {
        // Made while the player's context is current, to share with it.
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        m_window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        m_context = m_window ? SDL_GL_CreateContext(m_window) : nullptr;
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        if (!m_window || !m_context || SDL_GL_MakeCurrent(m_window, m_context) != 0)
        {
            error = std::string("no window or shared context for the minimal loop: ") + SDL_GetError();
            return false;
        }
        SDL_GL_SetSwapInterval(swapInterval);
        glClearColor(0, 0, 0, 1);
        return true;
    }

    void Close()
    {
        if (m_context)
            SDL_GL_DeleteContext(m_context);
        if (m_window)
            SDL_DestroyWindow(m_window);
        m_window = nullptr;
        m_context = nullptr;
    }

    void MakeCurrent() { SDL_GL_MakeCurrent(m_window, m_context); }

    // One frame, paced as the player paces its frames.
    void Frame(const std::vector<bench_glcapture::TDraw>& draws)
    {
        const Uint64 start = SDL_GetTicks64();
        SDL_Event event;
        while (SDL_PollEvent(&event))
        {
        }
        glClear(GL_COLOR_BUFFER_BIT);
        bench_glcapture::Replay(draws, m_replay);
        SDL_GL_SwapWindow(m_window);
        const int sleep = TFrameInput::PacingSleep(true, static_cast<int64_t>(SDL_GetTicks64() - start));
        if (sleep > 0)
            SDL_Delay(static_cast<Uint32>(sleep));
    }

    // The fragments the replay draws, counted with GL queries over pieces
    // of at most 64 draws: over a scene of a thousand draws Mesa's software
    // rasteriser loses part of one query's count, while each piece counts
    // what it draws.
    TFrameDraws CountReplay(const std::vector<bench_glcapture::TDraw>& draws)
    {
        TFrameDraws sum;
        for (size_t at = 0; at < draws.size(); at += 64)
        {
            const auto from = draws.begin() + static_cast<std::ptrdiff_t>(at);
            const std::vector<bench_glcapture::TDraw> piece(from, from + static_cast<std::ptrdiff_t>(
                                                                             std::min<size_t>(64, draws.size() - at)));
            const TFrameDraws counted = CountDraws([&] { bench_glcapture::Replay(piece, m_replay); });
            sum.vertices += counted.vertices;
            sum.fragments += counted.fragments;
        }
        return sum;
    }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    bench_glcapture::TReplayState m_replay;
};

// The child: arguments are the number of sprites added to the demo's scene
// (0: the demo as it is), the rounds and the frames per timed block. Reports
// "round SUBJECT BASELINE" (seconds of one frame) per round, then "draws"
// with the vertices of one player frame and of one replayed frame, the
// pixels where their pictures differ, the pixels of the player's picture
// that are not black, the fragments the replay draws and the number of draw
// calls; or "error TEXT".
int PlayerFrameChild(const std::vector<std::string>& arguments, std::FILE* report)
{
    if (arguments.size() != 3)
        return 2;
    const int added = std::atoi(arguments[0].c_str());
    const int rounds = std::atoi(arguments[1].c_str());
    const int framesPerBlock = std::atoi(arguments[2].c_str());
    const auto fail = [report](const std::string& error) {
        std::fprintf(report, "error %s\n", error.c_str());
        return 0;
    };
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SetPlayerHeap();
    const TUserFolders folders;
    if (folders.Dir().empty())
        return fail("no private folder for the player");
    wxInitializer initializer;
    std::string game = kBenchDemoGame;
    if (added > 0)
    {
        game = MakeCrowdedGame(added, folders.Dir());
        if (game.empty())
            return fail("the crowded game could not be written");
    }
    // The game's schema for the player.
    const bench_game::TGameSchemaScope schema(true);
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0)
        return fail("SDL video does not start (no display?)");

    std::vector<wxString> args = {"player", "-w", "--no-dialogs", wxString::FromUTF8(game)};
    wxCmdLineParser parser;
    wxSize windowSize, gameSize;
    if (!ParseCommandLine(args, parser, false) || !Init(windowSize, gameSize, static_cast<int>(args.size()), parser))
    {
        CleanUp();
        return fail("the player does not start on the game");
    }
    AppStatus = TAppStatus{true, true, true};
    isProgramLooping = true;

    int frame = 0;
    const auto playerFrame = [&] {
        ++frame;
        PushInputOf(frame);
        ShowFrame();
    };
    while (frame < kWarmFrames && isProgramLooping)
        playerFrame();
    std::vector<unsigned char> playerPicture, replayPicture;
    bench_glcapture::Start();
    bench_glcapture::ReadNextFrame(playerPicture);
    const TFrameDraws drawn = CountDraws(playerFrame);
    std::string captureError;
    const std::vector<bench_glcapture::TDraw> draws = bench_glcapture::Stop(captureError);
    int width = 0, height = 0;
    SDL_GetWindowSize(QSPlayerWindow, &width, &height);
    TMinimalLoop minimal;
    std::string error = captureError;
    if (error.empty() && (!isProgramLooping || draws.empty()))
        error = "the player drew nothing or quit";
    if (error.empty())
        minimal.Open(width, height, SDL_GL_GetSwapInterval(), error);
    if (!error.empty())
    {
        minimal.Close();
        CleanUp();
        return fail(error);
    }
    const auto minimalFrame = [&] { minimal.Frame(draws); };
    minimalFrame();
    bench_glcapture::ReadNextFrame(replayPicture);
    const TFrameDraws replayed = CountDraws(minimalFrame);
    size_t differing = playerPicture.size() == replayPicture.size() ? 0 : playerPicture.size() / 3, lit = 0;
    for (size_t i = 0; i < playerPicture.size(); i += 3)
    {
        const auto pixel = playerPicture.begin() + static_cast<std::ptrdiff_t>(i);
        differing += replayPicture.size() == playerPicture.size()
                     && !std::equal(pixel, pixel + 3, replayPicture.begin() + static_cast<std::ptrdiff_t>(i));
        lit += pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
    }
    const TFrameDraws pieces = minimal.CountReplay(draws);

    const auto toPlayer = [&] { SDL_GL_MakeCurrent(QSPlayerWindow, QSPlayerContext); };
    const auto block = [framesPerBlock](const std::function<void()>& work) {
        const double start = bench_timing::ProcessSeconds();
        for (int i = 0; i < framesPerBlock; ++i)
            work();
        return bench_timing::ProcessSeconds() - start;
    };
    for (int round = 0; round < rounds && isProgramLooping; ++round)
    {
        double subject = 0, baseline = 0;
        if (round % 2 == 0)
        {
            toPlayer();
            subject = block(playerFrame);
            minimal.MakeCurrent();
            baseline = block(minimalFrame);
        }
        else
        {
            minimal.MakeCurrent();
            baseline = block(minimalFrame);
            toPlayer();
            subject = block(playerFrame);
        }
        std::fprintf(report, "round %.9f %.9f\n", subject / framesPerBlock, baseline / framesPerBlock);
    }
    const bool looping = isProgramLooping;
    minimal.Close();
    if (QSPlayerWindow)
        toPlayer();
    CleanUp();
    if (!looping)
        return fail("the player quit during the timing");
    std::fprintf(report, "draws %.0f %.0f %zu %zu %.0f %zu\n", drawn.vertices, replayed.vertices, differing, lit,
                 pieces.fragments, draws.size());
    return 0;
}

const bool kRegistered = bench_child::Register(kChildKind, PlayerFrameChild);

void FramePair(benchmark::State& state, int added, int rounds, int framesPerBlock)
{
    std::string report;
    bool ran = false;
    const std::vector<std::string> arguments = {std::to_string(added), std::to_string(rounds),
                                                std::to_string(framesPerBlock)};
    for (auto _ : state)
        ran = bench_child::Run(kChildKind, arguments, report);
    if (!ran)
        return state.SkipWithError(report.c_str());
    bench_timing::TPairTiming timing(state, bench_timing::TGoal::eTimeAtMost, kTargetFrameRatio,
                                     "a minimal GL loop replaying the player's own draws, whole-process time");
    double vertices = 0, replayVertices = -1, differing = -1, lit = 0, fragments = 0, calls = 0;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
    {
        double subject = 0, baseline = 0;
        if (line.rfind("error ", 0) == 0)
            return state.SkipWithError(line.c_str());
        if (std::sscanf(line.c_str(), "round %lf %lf", &subject, &baseline) == 2)
            timing.AddRound(subject, baseline);
        else
            std::sscanf(line.c_str(), "draws %lf %lf %lf %lf %lf %lf", &vertices, &replayVertices, &differing, &lit,
                        &fragments, &calls);
    }
    state.counters["quads"] = vertices / 4;
    state.counters["fragments"] = fragments;
    state.counters["draw_calls"] = calls;
    state.counters["lit_pixels"] = lit;
    state.counters["frames_per_side"] = static_cast<double>(rounds) * framesPerBlock;
    const auto count = [](double value) { return std::to_string(static_cast<long>(value)); };
    timing.Report({{"the replay draws what the player drew", vertices == replayVertices && differing == 0 && lit > 0,
                    count(replayVertices) + " of " + count(vertices) + " vertices, " + count(differing)
                        + " pixels differ, " + count(lit) + " lit"}});
}

void BM_GlPlayerFrameBesideMinimalLoop(benchmark::State& state)
{
    FramePair(state, 0, 27, 20);
}
BENCHMARK(BM_GlPlayerFrameBesideMinimalLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_GlPlayerFrame1000Sprites(benchmark::State& state)
{
    FramePair(state, 1000, 31, 4);
}
BENCHMARK(BM_GlPlayerFrame1000Sprites)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
} // namespace
