// The OpenGL renderer beside bare GL calls doing the same work, in one
// window (needs a display: run under xvfb-run, see the README).
//
// - A frame of 2,000 unscaled 32 x 32 sprites from three atlas pages beside
//   a minimal GL loop drawing the same textured quads (client arrays, one
//   draw call a quad, a bind when the page changes); both start with a
//   clear and end with glFinish.
// - CreateSprite of a 1024 x 768 picture beside one glTexSubImage2D of its
//   bytes into a page-sized texture, both ended by glFinish; the sprite is
//   freed untimed, another sprite keeps the page and its texture.
#include "bench_glsupport.h"
#include "bench_timing.h"

#include "graphicslib/texture.h"

#include <GL/glew.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using bench_gl::CloseRenderer;
using bench_gl::kWindowHeight;
using bench_gl::kWindowWidth;
using bench_gl::OpenRenderer;
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr double kTargetRatio = 1.5;
constexpr int kSprites = 2000;
constexpr int kSpriteSide = 32;
// 961 sprites of 33 x 33 page texels fit a 1024 page: 2,000 take three.
constexpr int kFramePageSide = 1024;
constexpr int kWhite = 0xFFFFFF;

std::vector<char> Noise(int width, int height, unsigned seed)
{
    std::vector<char> pixels(static_cast<size_t>(width) * height * 4);
    std::mt19937 random(seed);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<char>(i % 4 == 3 ? 255 : 64 + random() % 192);
    return pixels;
}

void BM_GlSpriteFrame(benchmark::State& state)
{
    auto renderer = OpenRenderer(state);
    if (!renderer)
        return;
    max_tex_size = kFramePageSide;
    std::vector<void*> sprites;
    for (int i = 0; i < kSprites; ++i)
    {
        std::vector<char> pixels = Noise(kSpriteSide, kSpriteSide, static_cast<unsigned>(i));
        void* sprite = nullptr;
        renderer->CreateSprite(&sprite, pixels.data(), kSpriteSide, kSpriteSide, 4, kSpriteSide * 4, false);
        sprites.push_back(sprite);
    }
    // Where each sprite goes, and the bare loop's quads and page textures.
    std::mt19937 random(17);
    std::vector<wxRect> places;
    std::vector<float> vertices, texCoords;
    std::vector<GLuint> pages;
    for (void* handle : sprites)
    {
        const auto* sprite = static_cast<TSpriteHandle*>(handle);
        const TSpritePartHandle& part = *sprite->parts.front();
        const TTextureHandle& page = *TGraphicsInterface::textures[part.pageIndex];
        const wxRect place(random() % (kWindowWidth - kSpriteSide), random() % (kWindowHeight - kSpriteSide),
                           kSpriteSide, kSpriteSide);
        places.push_back(place);
        const float x0 = place.x, y0 = place.y, x1 = x0 + kSpriteSide, y1 = y0 + kSpriteSide;
        const float s0 = part.textureX / page.width, t0 = part.textureY / page.height;
        const float s1 = s0 + kSpriteSide / page.width, t1 = t0 + kSpriteSide / page.height;
        vertices.insert(vertices.end(), {x0, y0, x1, y0, x1, y1, x0, y1});
        texCoords.insert(texCoords.end(), {s0, t0, s1, t0, s1, t1, s0, t1});
        pages.push_back(static_cast<TOGLTexture*>(page.texture)->id);
    }
    state.counters["pages"] = TGraphicsInterface::GetTextureCount();

    const wxRect source(0, 0, kSpriteSide, kSpriteSide);
    // The same vertex format on both sides: position, texture coordinate
    // and colour (what the renderer's enable cache also expects afterwards).
    const unsigned char white[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                     255, 255, 255, 255, 255, 255, 255, 255};
    auto subject = [&] {
        renderer->BeforeDrawScene();
        for (int i = 0; i < kSprites; ++i)
            renderer->Draw(sprites[i], source, places[i], 1, false, kWhite, -1);
        glFinish();
    };
    auto baseline = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, white);
        GLuint bound = 0;
        for (int i = 0; i < kSprites; ++i)
        {
            if (pages[i] != bound)
            {
                bound = pages[i];
                glBindTexture(GL_TEXTURE_2D, bound);
            }
            glVertexPointer(2, GL_FLOAT, 0, &vertices[i * 8]);
            glTexCoordPointer(2, GL_FLOAT, 0, &texCoords[i * 8]);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        glFinish();
    };
    // Each frame ends as the player's do, untimed, so that neither side
    // piles up frames in the window.
    auto present = [&] { renderer->AfterDrawScene(); };

    TPairTiming pair(state, TGoal::eTimeAtMost, kTargetRatio, "a bare GL loop of the same quads");
    pair.WarmUp(subject, baseline);
    present();
    for (auto _ : state)
    {
        pair.Run(present, subject, present, baseline);
    }
    present();
    pair.Report();
    CloseRenderer(renderer, sprites);
}
BENCHMARK(BM_GlSpriteFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

void BM_GlCreateSprite(benchmark::State& state)
{
    auto renderer = OpenRenderer(state);
    if (!renderer)
        return;
    const int width = 1024, height = 768;
    std::vector<char> pixels = Noise(width, height, 5);
    // A small sprite keeps the page (and its texture) between the runs.
    std::vector<char> small = Noise(8, 8, 6);
    void* keeper = nullptr;
    renderer->CreateSprite(&keeper, small.data(), 8, 8, 4, 32, false);
    GLuint bare = 0;
    glGenTextures(1, &bare);
    glBindTexture(GL_TEXTURE_2D, bare);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, max_tex_size, max_tex_size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    void* sprite = nullptr;
    auto subject = [&] {
        renderer->CreateSprite(&sprite, pixels.data(), width, height, 4, width * 4, false);
        glFinish();
    };
    auto baseline = [&] {
        glBindTexture(GL_TEXTURE_2D, bare);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glFinish();
    };
    auto freeSprite = [&] {
        if (sprite)
            renderer->DeleteSprite(sprite);
        sprite = nullptr;
    };
    auto nothing = [] {};

    TPairTiming pair(state, TGoal::eTimeAtMost, kTargetRatio, "one glTexSubImage2D of its bytes");
    pair.WarmUp(subject, baseline);
    freeSprite();
    for (auto _ : state)
    {
        pair.Run(freeSprite, subject, nothing, baseline);
    }
    freeSprite();
    pair.Report();
    glDeleteTextures(1, &bare);
    CloseRenderer(renderer, {keeper});
}
BENCHMARK(BM_GlCreateSprite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
} // namespace
