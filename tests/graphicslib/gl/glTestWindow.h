// The OpenGL context of the renderer tests.
//
// Each test process opens one shown SDL window with an OpenGL 2.1
// compatibility context on SDL's x11 driver (Mesa under the one xvfb-run of
// scripts/test.sh), on first use, and keeps it until the process ends. The
// fixture sets what the player shell sets once the context exists:
// max_tex_size from the driver (at most 2048) and QSPlayerWindow.
#pragma once

#include "graphicslib/graphicsOGL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace gltest
{

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;

// The window, opened on the first call; null with the reason in `error`
// (no x11 display, no GL context).
SDL_Window* Window(std::string& error);

// The three ways a frame reaches the window.
enum TPath
{
    eDirect,       // render size = window size
    eTexture,      // offscreen framebuffer with a texture, drawn as a quad
    eRenderbuffer  // offscreen framebuffer with a renderbuffer, blitted
};
const char* PathName(TPath path);

// An RGB picture of the render area, rows top-down, as a player would see it.
struct TImage
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    TImage() = default;
    TImage(int w, int h, int colour = 0);
    // 0x00BBGGRR.
    int At(int x, int y) const;
    void Set(int x, int y, int colour);
    void Fill(const wxRect& rect, int colour);
    // From read-back rows (bottom-up RGB).
    static TImage FromBottomUp(const unsigned char* data, int width, int height);
    // From a snapshot picture (RGB, bottom-up); empty (a failure) otherwise.
    static TImage FromPicture(const TPictureIO& picture);
};

// An RGBA picture (rows top-down) to make sprites of.
struct TRgba
{
    int width = 0;
    int height = 0;
    std::vector<char> bytes;

    TRgba(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4, 0) {}
    // Colour 0x00BBGGRR with the alpha given.
    void Set(int x, int y, int colour, int alpha = 255);
    int ColourAt(int x, int y) const;
    int AlphaAt(int x, int y) const;
    // Opaque colours that differ pixel by pixel (each channel 64 or more).
    void FillNoise(unsigned seed);
};

// The renderer tests' base: opens the context, sets the shell's globals and
// makes renderers.
class GlTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A renderer set up for `path` in the test window; also `graphics`.
    // `nearestFilter` is the game's choice of unfiltered scaling. It keeps
    // every frame for read-backs after the swap (KeepFrames).
    TGraphicsOGL& MakeRenderer(TPath path, bool nearestFilter = false);
    wxSize RenderSize(TPath path) const;

    // The frame as the read-back sees it (MakeSnapshot).
    TImage Snapshot();
    // The window's back buffer, rows top-down (for the letterbox bars).
    TImage WindowBackBuffer();
    // A sprite of the picture; fails the test when none is made. Freed by
    // the fixture, like every sprite given to Keep.
    TSpriteHandle* Sprite(TRgba& picture, bool noTrim = false);
    TSpriteHandle* Keep(void* sprite);

    std::unique_ptr<TGraphicsOGL> m_renderer;
    std::vector<TSpriteHandle*> m_sprites;
    SDL_Window* m_window = nullptr;
};

// Describes the first difference of two images ("" when equal).
std::string Compare(const TImage& expected, const TImage& actual);

} // namespace gltest
