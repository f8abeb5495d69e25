// Particles beside bare loops doing the least of the same work.
//
// - 200 simulation steps of 10,000 live particles in material mode 0 (moved,
//   pushed by the force, aged, coloured through one stage, sized and sorted
//   by depth) beside a bare loop of the same step (each particle moved, its
//   velocity blended towards the force, aged and held against its next
//   curve sample; no emission, no depth sort), in the same record layout.
//   Target: at most 4 times. The earlier baseline, a loop that only moves
//   the positions, is timed in the same rounds (ratio_old): it does a part
//   of the step's work, so a busy machine, which slows the step's added
//   loads and stores more than the bare moves, moved that ratio by a third
//   from run to run.
// - One frame drawing those particles as textured quads in depth order
//   beside a minimal GL loop drawing the same quads from one prepared
//   interleaved array. Target: at most 1.5 times. Needs a display (run under
//   xvfb-run, see the README).
#include "bench_glsupport.h"
#include "bench_timing.h"

#include "graphicslib/particles.h"
#include "graphicslib/texture.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr int kParticles = 10000;
constexpr int kSteps = 200;
constexpr int kHeight = bench_gl::kWindowHeight;

// 10,000 live particles of a box emitter over the whole picture, with lives
// longer than any run, one colour stage and small sizes.
void Fill(TParticleEmitter& e, int type)
{
    e.SetEmitter(TVector3D(-500, -380, -50), TVector3D(500, 380, 50), TVector3D(0, 1, 0), 0.5f, 0.5f);
    e.InitEmitter(kParticles, type);
    e.materialMode = 0;
    e.emissionRate = kParticles;
    e.minLife = e.maxLife = 1000000;
    e.minSpeed = 0.001f;
    e.maxSpeed = 0.004f;
    e.minSize = 0.005f;
    e.maxSize = 0.02f;
    e.tilesAcross = e.tilesDown = 2;
    e.stageColours[0] = 0x2040FF;
    for (int s = 0; s < TParticleEmitter::kCurveSamples; ++s)
        e.colourCurves[0][s] = s / 99.0f;
    e.screenScale = 4.0f / kHeight;
    RandomSeed = 99;
    e.IncTime();
    e.emissionRate = 0;
}

void BM_ParticleSteps(benchmark::State& state)
{
    TParticleEmitter e;
    Fill(e, TParticleEmitter::eRandomTile);
    const int rs = e.GetRecordSize();
    // The bare loop's positions and velocities, laid out like the emitter's.
    std::vector<float> positions(e.GetParticles(), e.GetParticles() + static_cast<size_t>(kParticles) * rs);
    std::vector<TParticleEmitter::TMotion> motion(e.GetMotion(), e.GetMotion() + kParticles);

    auto subject = [&] {
        for (int step = 0; step < kSteps; ++step)
            e.IncTime();
        benchmark::DoNotOptimize(e.GetSorterIndices());
    };
    // The least of the same step: every particle moved, its velocity
    // blended towards the force (the emitter's force kind 0), aged by one,
    // its life held against its next curve sample and tested for death, in
    // the same record layout; nothing else (no emission, no sample reached,
    // and with lives longer than the run no particle dies).
    std::vector<int32_t> next(static_cast<size_t>(kParticles), 0);
    const float a = e.forceBlend, b = 1.0f - e.forceBlend;
    const float fx = b * e.forceVector.x, fy = b * e.forceVector.y, fz = b * e.forceVector.z;
    int deaths = 0;
    auto baseline = [&] {
        // The settings in locals, so that the loop keeps them in registers
        // as the emitter's loop does.
        const float ka = a, kx = fx, ky = fy, kz = fz;
        const int stride = rs;
        TParticleEmitter::TMotion* __restrict motions = motion.data();
        int32_t* __restrict lives = next.data();
        int dead = 0;
        for (int step = 0; step < kSteps; ++step)
        {
            float* __restrict p = positions.data();
            for (int i = 0; i < kParticles; ++i, p += stride)
            {
                TParticleEmitter::TMotion& m = motions[i];
                const float vx = m.vx, vy = m.vy, vz = m.vz;
                p[0] += vx;
                p[1] += vy;
                p[2] += vz;
                m.vx = ka * vx + kx;
                m.vy = ka * vy + ky;
                m.vz = ka * vz + kz;
                const int32_t life = m.life - 1;
                m.life = life;
                if (life <= lives[i])
                    lives[i] = life;
                dead += life <= 0;
            }
            benchmark::ClobberMemory();
        }
        deaths += dead;
        benchmark::DoNotOptimize(positions.data());
    };
    // The earlier baseline: the positions moved, nothing more.
    std::vector<TParticleEmitter::TMotion> moveOnly(motion);
    auto old = [&] {
        for (int step = 0; step < kSteps; ++step)
        {
            float* p = positions.data();
            for (int i = 0; i < kParticles; ++i, p += rs)
            {
                const TParticleEmitter::TMotion& m = moveOnly[static_cast<size_t>(i)];
                p[0] += m.vx;
                p[1] += m.vy;
                p[2] += m.vz;
            }
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(positions.data());
    };
    TPairTiming pair(state, TGoal::eTimeAtMost, 4.0, "a bare loop of the same step (move, force, age)");
    pair.KeepOldBaseline(TGoal::eTimeAtMost, "a bare loop moving the same positions");
    pair.WarmUp(subject, baseline);
    old();
    for (auto _ : state)
        pair.RunWithOld(subject, baseline, old);
    state.counters["particles"] = e.GetCount();
    pair.Report({{"no particle of the bare loop died", deaths == 0, std::to_string(deaths)}});
}
BENCHMARK(BM_ParticleSteps)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(135);

void BM_GlParticleFrame(benchmark::State& state)
{
    auto renderer = bench_gl::OpenRenderer(state);
    if (!renderer)
        return;

    // A texture of 2 x 2 tiles.
    std::vector<char> pixels(64 * 64 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<char>(i % 4 == 3 ? 255 : (i * 37) % 256);
    void* sprite = nullptr;
    renderer->CreateSprite(&sprite, pixels.data(), 64, 64, 4, 64 * 4, true);

    TParticleEmitter e;
    Fill(e, TParticleEmitter::eRandomTile);
    TVector3D unusedA, unusedB;

    // The bare loop's quads: what the renderer draws, prepared once.
    struct TVertex
    {
        uint32_t colour;
        float x, y, z, s, t;
    };
    std::vector<TVertex> quads;
    {
        const auto* handle = static_cast<TSpriteHandle*>(sprite);
        const TSpritePartHandle& part = *handle->parts.front();
        const TTextureHandle& page = *TGraphicsInterface::textures[part.pageIndex];
        const TParticleTileRegion r =
            TGraphicsOGL::ParticleTileRegion(part, page.width, page.height, 2, 2, max_tex_size);
        const uint32_t* order = e.GetSorterIndices();
        for (int i = kParticles - 1; i >= 0; --i)
        {
            const float* p = e.GetParticles() + order[i];
            uint32_t colour;
            std::memcpy(&colour, p + 4, 4);
            colour |= 0xFF000000u;
            const float sz = p[3], h = sz / r.aspect;
            const float u = p[5] * r.tileWidth + r.left, v = p[6] * r.tileHeight + r.top;
            quads.push_back({colour, p[0] - sz, p[1] + h, p[2], u, v});
            quads.push_back({colour, p[0] + sz, p[1] + h, p[2], u + r.tileWidth, v});
            quads.push_back({colour, p[0] + sz, p[1] - h, p[2], u + r.tileWidth, v + r.tileHeight});
            quads.push_back({colour, p[0] - sz, p[1] - h, p[2], u, v + r.tileHeight});
        }
    }
    const GLuint texture =
        static_cast<TOGLTexture*>(TGraphicsInterface::textures[static_cast<TSpriteHandle*>(sprite)->parts.front()->pageIndex]
                                      ->texture)
            ->id;

    auto subject = [&] {
        renderer->BeforeDrawScene();
        renderer->Draw(e, sprite, false, unusedA, unusedB);
        glFinish();
    };
    // The same projection, texture, blending and quads, nothing else.
    auto baseline = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        renderer->SetTransformer(eTransformerParticles);
        // Through the renderer's enable cache, so that its next frame finds
        // the state the cache says.
        renderer->SetGLContextMode(0, 0, true, true, true, true);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const char* base = reinterpret_cast<const char*>(quads.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TVertex), base);
        glVertexPointer(3, GL_FLOAT, sizeof(TVertex), base + 4);
        glTexCoordPointer(2, GL_FLOAT, sizeof(TVertex), base + 16);
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(quads.size()));
        glFinish();
        renderer->SetTransformer(eTransformer2D);
    };
    auto present = [&] { renderer->AfterDrawScene(); };

    TPairTiming pair(state, TGoal::eTimeAtMost, 1.5, "a minimal GL loop of the same quads");
    pair.WarmUp(subject, baseline);
    present();
    for (auto _ : state)
        pair.Run(present, subject, present, baseline);
    present();
    pair.Report();
    bench_gl::CloseRenderer(renderer, {sprite});
}
BENCHMARK(BM_GlParticleFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
} // namespace
