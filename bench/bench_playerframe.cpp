// The player's frame on the demo's scene beside a minimal OpenGL loop that
// draws the same quads.
//
// The subject is the player itself, in this process: the shell's start-up
// (Init) on the demo game in a window of its own with the real renderer and
// game control, then the shell's frame (ShowFrame: events, update, drawing,
// swap, pacing). Escape skips the opening cut-scene at frame 2 and a click
// skips the first line at frame 10, as the measurement did; 60
// frames run before anything is timed. One frame's draw calls are counted
// with GL queries: the quads (vertices submitted / 4) and the fragments
// they cover (samples passed).
//
// The baseline is what a minimal SDL2 + OpenGL 2.1 program does per frame:
// drain SDL's events, clear, draw that many blended textured quads from one
// atlas texture (one full-window quad and the rest of the same total area
// in equal squares, each through client vertex arrays like the renderer),
// swap; in a window of the same size with the same swap interval. Mesa's
// software rasteriser draws on the benchmark thread (LP_NUM_THREADS=0), so
// both sides' processor time holds the drawing. Each timed side is a block
// of kFramesPerBlock frames, the order alternating; switching the current
// context is untimed. Needs a display (xvfb-run).
//
// Target: the player's frame at most 1.5 times the minimal loop's.
#include "bench_gameSchema.h"
#include "bench_timing.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/shell.h"
#include "qsplayer/main/startup.h"

#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <wx/cmdline.h>
#include <wx/init.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern const char* const kBenchDemoGame;

namespace
{
constexpr double kTargetFrameRatio = 1.5;
constexpr int kWarmFrames = 60;
constexpr int kFramesPerBlock = 10;
constexpr int kAtlasSide = 1024;

// A private folder for the player's settings, savegames and log.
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
    bool Ok() const { return !m_dir.empty(); }

private:
    std::string m_dir;
};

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

// The demo's opening skipped as the run did: Escape at frame 2, a
// click on the empty end of the verb bar at frame 10.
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

// What one player frame draws, from GL queries around it.
struct TFrameDraws
{
    int quads = 0;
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
    return {static_cast<int>(vertices / 4), static_cast<double>(samples)};
}

// The minimal loop: its window, context, atlas and quads.
class TMinimalLoop
{
public:
    bool Open(int width, int height, int swapInterval, const TFrameDraws& draws, std::string& error)
    {
        m_window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (!m_window)
        {
            error = std::string("no window for the minimal loop: ") + SDL_GetError();
            return false;
        }
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context || SDL_GL_MakeCurrent(m_window, m_context) != 0)
        {
            error = std::string("no context for the minimal loop: ") + SDL_GetError();
            return false;
        }
        SDL_GL_SetSwapInterval(swapInterval);
        m_width = width;
        m_height = height;

        // One atlas page of noise with varied alpha.
        std::vector<unsigned char> texels(static_cast<size_t>(kAtlasSide) * kAtlasSide * 4);
        std::mt19937 random(7);
        for (unsigned char& texel : texels)
            texel = static_cast<unsigned char>(random());
        glGenTextures(1, &m_atlas);
        glBindTexture(GL_TEXTURE_2D, m_atlas);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSide, kAtlasSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.data());

        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, height, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glColor4ub(255, 255, 255, 255);
        glClearColor(0, 0, 0, 1);
        PlaceQuads(draws);
        return true;
    }

    void Close()
    {
        if (m_context)
        {
            SDL_GL_MakeCurrent(m_window, m_context);
            if (m_atlas)
                glDeleteTextures(1, &m_atlas);
            SDL_GL_DeleteContext(m_context);
        }
        if (m_window)
            SDL_DestroyWindow(m_window);
        m_window = nullptr;
        m_context = nullptr;
        m_atlas = 0;
    }

    void MakeCurrent() { SDL_GL_MakeCurrent(m_window, m_context); }

    void Frame()
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
        {
        }
        glClear(GL_COLOR_BUFFER_BIT);
        glBindTexture(GL_TEXTURE_2D, m_atlas);
        for (const TQuad& quad : m_quads)
        {
            glVertexPointer(2, GL_FLOAT, 0, quad.vertices);
            glTexCoordPointer(2, GL_FLOAT, 0, quad.texCoords);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        SDL_GL_SwapWindow(m_window);
    }

    int Quads() const { return static_cast<int>(m_quads.size()); }

private:
    struct TQuad
    {
        float vertices[8];
        float texCoords[8];
    };

    void AddQuad(float x, float y, float w, float h, float u, float v)
    {
        TQuad quad{};
        const float x1 = x + w, y1 = y + h;
        const float s0 = u / kAtlasSide, t0 = v / kAtlasSide;
        const float s1 = (u + w) / kAtlasSide, t1 = (v + h) / kAtlasSide;
        const float vertices[8] = {x, y, x1, y, x1, y1, x, y1};
        const float texCoords[8] = {s0, t0, s1, t0, s1, t1, s0, t1};
        std::copy(vertices, vertices + 8, quad.vertices);
        std::copy(texCoords, texCoords + 8, quad.texCoords);
        m_quads.push_back(quad);
    }

    // The player's count of quads: one over the whole window when the
    // player covered that much, the rest equal squares sharing the
    // remaining fragments, spread over the window.
    void PlaceQuads(const TFrameDraws& draws)
    {
        m_quads.clear();
        const double window = static_cast<double>(m_width) * m_height;
        int rest = draws.quads;
        double restArea = draws.fragments;
        if (rest > 0 && draws.fragments >= window)
        {
            AddQuad(0, 0, static_cast<float>(m_width), static_cast<float>(m_height), 0, 0);
            --rest;
            restArea -= window;
        }
        if (rest <= 0)
            return;
        const float side = static_cast<float>(
            std::min<double>(std::sqrt(std::max(restArea, 1.0) / rest), std::min(m_width, m_height)));
        std::mt19937 random(11);
        std::uniform_real_distribution<float> x(0, std::max(0.0f, m_width - side));
        std::uniform_real_distribution<float> y(0, std::max(0.0f, m_height - side));
        std::uniform_real_distribution<float> u(0, std::max(0.0f, kAtlasSide - side));
        for (int i = 0; i < rest; ++i)
            AddQuad(std::floor(x(random)), std::floor(y(random)), side, side, std::floor(u(random)),
                    std::floor(u(random)));
    }

    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    GLuint m_atlas = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<TQuad> m_quads;
};

void BM_GlPlayerFrameBesideMinimalLoop(benchmark::State& state)
{
    // The shell's start-up and shut-down run once per process.
    static bool ran = false;
    if (ran)
        return state.SkipWithError("the player runs once per process");
    ran = true;
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const TUserFolders folders;
    // The game's schema replaces what earlier benchmarks registered.
    const bench_game::TGameSchemaScope schema(true);
    if (!folders.Ok())
        return state.SkipWithError("no private folder for the player");
    wxInitializer initializer;
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0)
        return state.SkipWithError("SDL video does not start (no display?)");
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();

    std::vector<wxString> args = {"player", "-w", "--no-dialogs", wxString::FromUTF8(kBenchDemoGame)};
    wxCmdLineParser parser;
    wxSize windowSize, gameSize;
    if (!ParseCommandLine(args, parser, false) || !Init(windowSize, gameSize, static_cast<int>(args.size()), parser))
    {
        CleanUp();
        return state.SkipWithError("the player does not start on the demo");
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
    const TFrameDraws draws = CountDraws(playerFrame);

    int width = 0, height = 0;
    SDL_GetWindowSize(QSPlayerWindow, &width, &height);
    const int swapInterval = SDL_GL_GetSwapInterval();
    TMinimalLoop minimal;
    std::string error;
    if (!isProgramLooping || draws.quads <= 0 || !minimal.Open(width, height, swapInterval, draws, error))
    {
        minimal.Close();
        CleanUp();
        return state.SkipWithError(error.empty() ? "the player drew nothing or quit" : error.c_str());
    }

    const auto playerBlock = [&] {
        for (int i = 0; i < kFramesPerBlock; ++i)
            playerFrame();
    };
    const auto minimalBlock = [&] {
        for (int i = 0; i < kFramesPerBlock; ++i)
            minimal.Frame();
    };
    const auto toPlayer = [&] { SDL_GL_MakeCurrent(QSPlayerWindow, QSPlayerContext); };
    const auto toMinimal = [&] { minimal.MakeCurrent(); };
    bench_timing::TPairTiming timing(state, bench_timing::TGoal::eTimeAtMost, kTargetFrameRatio,
                                     "a minimal GL loop drawing the same quads");
    toMinimal();
    minimalBlock();
    toPlayer();
    for (auto _ : state)
        timing.Run(toPlayer, playerBlock, toMinimal, minimalBlock);
    const bool looping = isProgramLooping;

    minimal.Close();
    if (QSPlayerWindow)
        SDL_GL_MakeCurrent(QSPlayerWindow, QSPlayerContext);
    CleanUp();
    if (previousWindow && previousContext)
        SDL_GL_MakeCurrent(previousWindow, previousContext);
    if (!looping)
        return state.SkipWithError("the player quit during the timing");
    state.counters["quads"] = draws.quads;
    state.counters["fragments"] = draws.fragments;
    state.counters["frames_per_side"] = static_cast<double>(state.iterations()) * kFramesPerBlock;
    timing.Report();
}
BENCHMARK(BM_GlPlayerFrameBesideMinimalLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(54);
} // namespace
