// The player's frame beside a minimal OpenGL program that draws the very
// quads the player drew: on the demo's scene, and on the same scene with
// 1,000 sprites more.
//
// Each side runs in a process of its own, a child of the bench program
// (bench_child.h). The subject is the player itself: the shell's start-up
// (Init) on the game in a window of its own with the real renderer, game
// control and sound manager, then the shell's frame (ShowFrame: events,
// update, drawing, swap, pacing). Escape skips the opening cut-scene at
// frame 2 and a click skips the first line at frame 10; 60 frames run
// before anything is timed. One frame's draw calls are then recorded at the
// OpenGL calls (bench_glcapture.h): every vertex, texture coordinate and
// colour with the texture (and the filters it is sampled with), blending,
// program and matrices it is drawn with; the textures those draws use are
// read back, and the capture goes to a file.
//
// The baseline is what a minimal SDL2 + OpenGL 2.1 program does per frame
// to show the same picture, in a process that holds nothing of the
// player: it opens a window of the same size, uploads textures of its own
// with the same texels, sizes, formats and parameters, and then per frame
// drains SDL's events, clears, replays the recorded draws (setting state
// only where it changes), swaps, and sleeps as the player's frame pacing
// does. The replay is checked against the player's frame: the same number
// of vertices (a GL query around each frame) and the same picture (each
// window's back buffer read right before its swap). Both are timed as a
// focused window paces its frames: the player's window takes the keyboard
// focus back from the minimal program's before each block.
//
// Both processes live through the whole measurement and the bench program
// alternates them: each round asks one for a block of frames and then the
// other, the order reversed every other round. Each side is timed in
// processor time of its whole process (the player's sound threads and
// OpenAL's mixer included; Mesa's software rasteriser draws on the calling
// thread, LP_NUM_THREADS=0). Needs a display (xvfb-run).
//
// Target: the player's frame at most 1.5 times the minimal program's, on
// both scenes.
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
#include <utility>
#include <string>
#include <vector>

extern const char* const kBenchDemoGame;

namespace
{
constexpr double kTargetFrameRatio = 1.5;
constexpr int kWarmFrames = 60;
constexpr const char* kChildKind = "player-frame";
constexpr const char* kMinimalKind = "minimal-frame";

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

// Runs `framesPerBlock` frames and gives the processor time of the whole
// process per frame.
double TimeBlock(int framesPerBlock, const std::function<void()>& frame)
{
    const double start = bench_timing::ProcessSeconds();
    for (int i = 0; i < framesPerBlock; ++i)
        frame();
    return (bench_timing::ProcessSeconds() - start) / framesPerBlock;
}

// Answers the parent's commands: "block" runs a block of frames (after
// `beforeBlock`, untimed) and reports "seconds S" (of one frame); "end" (or
// the end of the commands) stops. False when `running` turned false during
// a block.
bool ServeBlocks(std::FILE* report, int framesPerBlock, const std::function<void()>& frame,
                 const std::function<bool()>& running, const std::function<void()>& beforeBlock = [] {})
{
    for (std::string command; bench_child::ReadCommand(command) && command == "block";)
    {
        beforeBlock();
        const double seconds = TimeBlock(framesPerBlock, frame);
        if (!running())
            return false;
        std::fprintf(report, "seconds %.9f\n", seconds);
        std::fflush(report);
    }
    return true;
}

// The player's child: arguments are the number of sprites added to the
// demo's scene (0: the demo as it is), the frames per timed block and the
// file the capture goes to. Reports "ready" once the capture is written,
// then serves blocks; or "error TEXT".
int PlayerFrameChild(const std::vector<std::string>& arguments, std::FILE* report)
{
    if (arguments.size() != 3)
        return 2;
    const int added = std::atoi(arguments[0].c_str());
    const int framesPerBlock = std::atoi(arguments[1].c_str());
    const std::string capturePath = arguments[2];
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
    bench_glcapture::TCapture capture;
    bench_glcapture::Start();
    bench_glcapture::ReadNextFrame(capture.picture);
    capture.vertices = CountDraws(playerFrame).vertices;
    std::string error;
    capture.draws = bench_glcapture::Stop(error);
    SDL_GetWindowSize(QSPlayerWindow, &capture.width, &capture.height);
    capture.swapInterval = SDL_GL_GetSwapInterval();
    if (error.empty() && (!isProgramLooping || capture.draws.empty()))
        error = "the player drew nothing or quit";
    if (error.empty())
    {
        capture.textures = bench_glcapture::ReadTextures(capture.draws);
        if (!bench_glcapture::Save(capture, capturePath))
            error = "the capture could not be written";
    }
    if (!error.empty())
    {
        CleanUp();
        return fail(error);
    }
    std::fprintf(report, "ready\n");
    std::fflush(report);
    // The player is timed as it runs while played: with the keyboard focus.
    // The minimal program's window, opened after this one over the same
    // place, takes the focus (the X server without a window manager gives
    // it to the window under the pointer); unfocused, the player would wait
    // 50 ms after each frame and mute its sound, while the minimal program
    // paces its frames as a focused window. Before each block the window
    // takes the focus back, and the frames the focus event needs to arrive
    // run untimed.
    const auto keepFocus = [&] {
        if (AppStatus.hasFocus)
            return;
        SDL_SetWindowInputFocus(QSPlayerWindow);
        for (int i = 0; i < 20 && !AppStatus.hasFocus && isProgramLooping; ++i)
            playerFrame();
    };
    const bool looped =
        ServeBlocks(report, framesPerBlock, playerFrame, [] { return isProgramLooping; }, keepFocus);
    CleanUp();
    if (!looped)
        return fail("the player quit during the timing");
    return 0;
}

// The minimal program's child: arguments are the capture file and the
// frames per timed block. Reports "ready VERTICES REPLAYED DIFFERING LIT
// FRAGMENTS CALLS" (the vertices of one player frame and of one replayed
// frame, the pixels where their pictures differ, the pixels of the
// player's picture that are not black, the fragments the replay draws and
// its draw calls), then serves blocks; or "error TEXT".
int MinimalFrameChild(const std::vector<std::string>& arguments, std::FILE* report)
{
    if (arguments.size() != 2)
        return 2;
    const int framesPerBlock = std::atoi(arguments[1].c_str());
    const auto fail = [report](const std::string& error) {
        std::fprintf(report, "error %s\n", error.c_str());
        return 0;
    };
    setenv("LP_NUM_THREADS", "0", 0);
    bench_glcapture::TCapture capture;
    if (!bench_glcapture::Load(arguments[0], capture))
        return fail("the capture could not be read");
    for (const bench_glcapture::TDraw& draw : capture.draws)
        if (draw.state.program != 0)
            return fail("a draw uses a program of the player's, which the minimal program does not make");
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0)
        return fail("SDL video does not start (no display?)");
    // The player's pixel format: 8 bits a channel with alpha, double
    // buffered, no depth buffer.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    for (SDL_GLattr size : {SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE, SDL_GL_ALPHA_SIZE})
        SDL_GL_SetAttribute(size, 8);
    SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, capture.width,
                                          capture.height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    const auto close = [&] {
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    };
    glewExperimental = GL_TRUE;
    const GLenum glew = context && SDL_GL_MakeCurrent(window, context) == 0 ? glewInit() : GLEW_ERROR_NO_GL_VERSION;
    if (glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY)
    {
        const std::string reason = std::string("no window or GL context for the minimal program: ") + SDL_GetError();
        close();
        return fail(reason);
    }
    SDL_GL_SetSwapInterval(capture.swapInterval);
    glClearColor(0, 0, 0, 1);
    if (!bench_glcapture::UploadTextures(capture.textures, capture.draws))
    {
        close();
        return fail("the minimal program could not make the textures");
    }
    capture.textures.clear();

    bench_glcapture::TReplayState replay;
    const std::vector<bench_glcapture::TDraw>& draws = capture.draws;
    // One frame, paced as the player paces its frames.
    const auto minimalFrame = [&] {
        const Uint64 start = SDL_GetTicks64();
        SDL_Event event;
        while (SDL_PollEvent(&event))
        {
        }
        glClear(GL_COLOR_BUFFER_BIT);
        bench_glcapture::Replay(draws, replay);
        SDL_GL_SwapWindow(window);
        const int sleep = TFrameInput::PacingSleep(true, static_cast<int64_t>(SDL_GetTicks64() - start));
        if (sleep > 0)
            SDL_Delay(static_cast<Uint32>(sleep));
    };
    std::vector<unsigned char> picture;
    minimalFrame();
    bench_glcapture::ReadNextFrame(picture);
    const TFrameDraws replayed = CountDraws(minimalFrame);
    const std::vector<unsigned char>& player = capture.picture;
    size_t differing = player.size() == picture.size() ? 0 : player.size() / 3, lit = 0;
    for (size_t i = 0; i + 3 <= player.size(); i += 3)
    {
        const auto pixel = player.begin() + static_cast<std::ptrdiff_t>(i);
        differing += picture.size() == player.size()
                     && !std::equal(pixel, pixel + 3, picture.begin() + static_cast<std::ptrdiff_t>(i));
        lit += pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
    }
    // The fragments the replay draws, counted with GL queries over batches
    // of at most 64 draws: over a scene of a thousand draws Mesa's software
    // rasteriser loses part of one query's count, while each batch counts
    // what it draws.
    double fragments = 0;
    for (size_t at = 0; at < draws.size(); at += 64)
    {
        const auto from = draws.begin() + static_cast<std::ptrdiff_t>(at);
        const std::vector<bench_glcapture::TDraw> batch(
            from, from + static_cast<std::ptrdiff_t>(std::min<size_t>(64, draws.size() - at)));
        fragments += CountDraws([&] { bench_glcapture::Replay(batch, replay); }).fragments;
    }
    std::fprintf(report, "ready %.0f %.0f %zu %zu %.0f %zu\n", capture.vertices, replayed.vertices, differing, lit,
                 fragments, draws.size());
    std::fflush(report);
    ServeBlocks(report, framesPerBlock, minimalFrame, [] { return true; });
    close();
    return 0;
}

const bool kRegistered =
    bench_child::Register(kChildKind, PlayerFrameChild) && bench_child::Register(kMinimalKind, MinimalFrameChild);

// The capture file between the two children, removed with the folder.
class TCaptureFile
{
public:
    TCaptureFile()
    {
        char pattern[] = "/tmp/qvbenchcaptureXXXXXX";
        const char* made = mkdtemp(pattern);
        m_dir = made ? made : "";
    }
    ~TCaptureFile()
    {
        std::error_code ignored;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ignored);
    }
    std::string Path() const { return m_dir.empty() ? std::string() : m_dir + "/frame.capture"; }

private:
    std::string m_dir;
};

// Both children through one measurement: the rounds' (subject, baseline)
// seconds of a frame, and the replay's check figures; false with the reason
// in `error`.
struct TFrameFigures
{
    double vertices = 0;
    double replayVertices = -1;
    double differing = -1;
    double lit = 0;
    double fragments = 0;
    double calls = 0;
    std::vector<std::pair<double, double>> rounds;
};

bool RunFrameChildren(int added, int rounds, int framesPerBlock, const std::string& capture, TFrameFigures& figures,
                      std::string& error)
{
    bench_child::TSession player, minimal;
    std::string line;
    if (!player.Start(kChildKind, {std::to_string(added), std::to_string(framesPerBlock), capture}, error))
        return false;
    if (!player.ReadLine(line) || line != "ready")
    {
        error = line.empty() ? "the player's child ended before its capture" : line;
        return false;
    }
    if (!minimal.Start(kMinimalKind, {capture, std::to_string(framesPerBlock)}, error))
        return false;
    if (!minimal.ReadLine(line)
        || std::sscanf(line.c_str(), "ready %lf %lf %lf %lf %lf %lf", &figures.vertices, &figures.replayVertices,
                       &figures.differing, &figures.lit, &figures.fragments, &figures.calls) != 6)
    {
        error = line.empty() ? "the minimal program's child ended before it was ready" : line;
        return false;
    }
    const auto block = [&](bench_child::TSession& side, double& seconds) {
        std::string answer;
        if (!side.Ask("block", answer) || std::sscanf(answer.c_str(), "seconds %lf", &seconds) != 1)
            error = answer.empty() ? "a child ended during the timing" : answer;
        return error.empty();
    };
    for (int round = 0; round < rounds && error.empty(); ++round)
    {
        double subject = 0, baseline = 0;
        if (round % 2 == 0 ? block(player, subject) && block(minimal, baseline)
                           : block(minimal, baseline) && block(player, subject))
            figures.rounds.emplace_back(subject, baseline);
    }
    std::string rest;
    player.Ask("end", line);
    const bool playerEnded = player.Finish(rest);
    if (error.empty() && (!playerEnded || line.rfind("error ", 0) == 0 || rest.rfind("error ", 0) == 0))
        error = line.rfind("error ", 0) == 0 ? line : !rest.empty() ? rest : "the player's child failed";
    minimal.Ask("end", line);
    if (!minimal.Finish(rest) && error.empty())
        error = "the minimal program's child failed";
    return error.empty();
}

void FramePair(benchmark::State& state, int added, int rounds, int framesPerBlock)
{
    const TCaptureFile file;
    TFrameFigures figures;
    for (auto _ : state)
    {
        std::string error = file.Path().empty() ? "no folder for the capture" : "";
        if (!error.empty() || !RunFrameChildren(added, rounds, framesPerBlock, file.Path(), figures, error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    bench_timing::TPairTiming timing(state, bench_timing::TGoal::eTimeAtMost, kTargetFrameRatio,
                                     "a minimal GL program of its own drawing the same quads with its own "
                                     "textures, whole-process time");
    for (const auto& [subject, baseline] : figures.rounds)
        timing.AddRound(subject, baseline);
    state.counters["quads"] = figures.vertices / 4;
    state.counters["fragments"] = figures.fragments;
    state.counters["draw_calls"] = figures.calls;
    state.counters["lit_pixels"] = figures.lit;
    state.counters["frames_per_side"] = static_cast<double>(rounds) * framesPerBlock;
    const auto count = [](double value) { return std::to_string(static_cast<long>(value)); };
    timing.Report({{"the replay draws what the player drew",
                    figures.vertices == figures.replayVertices && figures.differing == 0 && figures.lit > 0,
                    count(figures.replayVertices) + " of " + count(figures.vertices) + " vertices, "
                        + count(figures.differing) + " pixels differ, " + count(figures.lit) + " lit"}});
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
