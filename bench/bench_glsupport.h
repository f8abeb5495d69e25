// The OpenGL benchmarks' window and renderer: one shown 1024 x 768 window
// (the renderer tests' SDL window, needs a display) and a renderer drawing
// straight into it, installed as `graphics` with the shell's globals set.
//
// Mesa's software rasteriser is told to draw on the calling thread
// (LP_NUM_THREADS=0, unless set), so that the thread's processor time the
// pair timing measures holds the drawing too.
#pragma once

#include "baselib/diagnostic.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsOGL.h"
#include "support/graphics/glWindow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace bench_gl
{
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;

// Null (the benchmark skipped with the reason) without a display or when
// the renderer does not initialise.
inline std::unique_ptr<TGraphicsOGL> OpenRenderer(benchmark::State& state)
{
    setenv("LP_NUM_THREADS", "0", 0);
    std::string error;
    SDL_Window* window = glwindow::Open(kWindowWidth, kWindowHeight, error);
    if (!window)
    {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    QSPlayerWindow = window;
    max_tex_size = glwindow::ShellMaxTextureSize();
    auto renderer = std::make_unique<TGraphicsOGL>(nullptr, true, false, 0, 0, 0, false);
    wxRect letterbox;
    if (!renderer->Init(wxSize(kWindowWidth, kWindowHeight), wxSize(kWindowWidth, kWindowHeight), letterbox))
    {
        state.SkipWithError("the renderer does not initialise");
        return nullptr;
    }
    TDiagnostic::EndFixedRegion();
    graphics = renderer.get();
    return renderer;
}

// Frees the sprites, deletes the renderer and puts the globals back.
inline void CloseRenderer(std::unique_ptr<TGraphicsOGL>& renderer, const std::vector<void*>& sprites)
{
    for (void* sprite : sprites)
        renderer->DeleteSprite(sprite);
    renderer.reset();
    graphics = nullptr;
    QSPlayerWindow = nullptr;
    max_tex_size = 256;
}
} // namespace bench_gl
