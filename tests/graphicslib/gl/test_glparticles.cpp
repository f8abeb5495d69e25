// Particle drawing in a real context: particles placed by hand in particle
// space (pixels from the centre of the game picture times 4 / render
// height), drawn and read back.
#include "glTestWindow.h"

#include "graphicslib/particles.h"

#include <GL/glew.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace gltest;

namespace
{
const int kRed = 0x0000FF;
const int kGreen = 0x00FF00;
const int kBlue = 0xFF0000;

// One particle: position in pixels from the centre (y down), depth, half
// size in pixels, colour, tile; a streak's far end in pixels.
struct TPlaced
{
    float x, y, z;
    float size;
    int colour;
    int column = 0, row = 0;
    float endX = 0, endY = 0;
};

class GlRendererParticles : public GlTest
{
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        renderer = &MakeRenderer(eDirect);
        scale = 4.0f / static_cast<float>(renderer->GetHeight());
    }

    // Fills the emitter with the particles, as the simulation would have
    // left them (depth order included).
    void Place(TParticleEmitter& e, int type, int mode, const std::vector<TPlaced>& placed)
    {
        const int n = static_cast<int>(placed.size());
        e.InitEmitter(n, type);
        e.materialMode = mode;
        e.emissionRate = static_cast<float>(n);
        e.minSpeed = e.maxSpeed = 0;
        e.forceBlend = 1;
        e.colourStages = 0;
        e.minLife = e.maxLife = 1000;
        e.IncTime();
        e.emissionRate = 0;
        for (int i = 0; i < n; ++i)
        {
            const TPlaced& q = placed[static_cast<size_t>(i)];
            float* p = e.GetParticles() + i * e.GetRecordSize();
            p[0] = q.x * scale;
            p[1] = -q.y * scale;
            p[2] = q.z;
            p[3] = q.size * scale;
            std::memcpy(p + 4, &q.colour, 4);
            e.GetMotion()[i].birthColour = q.colour;
            e.GetMotion()[i].birthSize = p[3];
            if (type == TParticleEmitter::eRandomTile)
            {
                p[5] = static_cast<float>(q.column);
                p[6] = static_cast<float>(q.row);
            }
            if (type == TParticleEmitter::eStreak)
            {
                p[5] = q.endX * scale;
                p[6] = -q.endY * scale;
                p[7] = q.z;
            }
        }
        if (mode == 0 && type != TParticleEmitter::eStreak)
            e.IncTime(); // orders them by depth
    }

    // Screen position of a pixel offset from the centre.
    int CX(int dx) const { return renderer->GetWidth() / 2 + dx; }
    int CY(int dy) const { return renderer->GetHeight() / 2 + dy; }

    TImage Frame(const std::function<void()>& draw)
    {
        renderer->BeforeDrawScene();
        draw();
        renderer->AfterDrawScene();
        return Snapshot();
    }

    TGraphicsOGL* renderer = nullptr;
    float scale = 0;
    TVector3D unusedA, unusedB;
};

// Everything of the GL state that 2D drawing relies on.
std::vector<float> GlState()
{
    std::vector<float> state(16 * 2 + 4);
    glGetFloatv(GL_PROJECTION_MATRIX, state.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, state.data() + 16);
    glGetFloatv(GL_CURRENT_COLOR, state.data() + 32);
    GLint values[9];
    glGetIntegerv(GL_BLEND_SRC, &values[0]);
    glGetIntegerv(GL_BLEND_DST, &values[1]);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &values[2]);
    glGetIntegerv(GL_MATRIX_MODE, &values[3]);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &values[4]);
    values[5] = glIsEnabled(GL_TEXTURE_2D);
    values[6] = glIsEnabled(GL_VERTEX_ARRAY);
    values[7] = glIsEnabled(GL_COLOR_ARRAY);
    values[8] = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    for (GLint v : values)
        state.push_back(static_cast<float>(v));
    return state;
}
} // namespace

TEST_F(GlRendererParticles, NoLiveParticlesChangeNoState)
{
    TParticleSystem system;
    auto* e = new TParticleEmitter;
    e->InitEmitter(10, TParticleEmitter::eRandomTile);
    system.Add(e, nullptr);
    renderer->BeforeDrawScene();
    renderer->DrawBox(wxRect(0, 0, 10, 10), kRed, 1);
    const std::vector<float> before = GlState();
    EXPECT_TRUE(renderer->Draw(system, false));
    EXPECT_TRUE(renderer->Draw(*e, nullptr, false, unusedA, unusedB));
    EXPECT_EQ(GlState(), before);
    renderer->AfterDrawScene();
}

TEST_F(GlRendererParticles, AlphaModeDrawsDeepestFirst)
{
    struct Case
    {
        float redZ, greenZ;
        int visible;
    };
    // The nearer particle (smaller z) is drawn last, whatever the storage
    // order.
    for (const Case& c : {Case{0.5f, -0.5f, kGreen}, Case{-0.5f, 0.5f, kRed}})
    {
        TParticleEmitter e;
        Place(e, TParticleEmitter::eRandomTile, 0,
              {{0, 0, c.greenZ, 10, kGreen}, {0, 0, c.redZ, 10, kRed}});
        const TImage image = Frame([&] { EXPECT_TRUE(renderer->Draw(e, nullptr, false, unusedA, unusedB)); });
        EXPECT_EQ(image.At(CX(0), CY(0)), c.visible) << "red z " << c.redZ;
    }
}

TEST_F(GlRendererParticles, TilesOfTheTextureAndStreakLines)
{
    // A texture of two tiles side by side: red, then green.
    TRgba picture(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            picture.Set(x, y, x < 32 ? kRed : kGreen);
    TSpriteHandle* sprite = Sprite(picture, true);

    TParticleEmitter tiles;
    tiles.tilesAcross = 2;
    Place(tiles, TParticleEmitter::eRandomTile, 1, {{-40, 0, 0, 8, 0xFFFFFF, 0}, {40, 0, 0, 8, 0xFFFFFF, 1}});
    TParticleEmitter streak;
    Place(streak, TParticleEmitter::eStreak, 1, {{-30, 50.5f, 0, 0, kBlue, 0, 0, 30, 50.5f}});
    const TImage image = Frame([&] {
        EXPECT_TRUE(renderer->Draw(tiles, sprite, false, unusedA, unusedB));
        EXPECT_TRUE(renderer->Draw(streak, sprite, false, unusedA, unusedB));
    });
    EXPECT_EQ(image.At(CX(-40), CY(0)), kRed);
    EXPECT_EQ(image.At(CX(40), CY(0)), kGreen);
    // The tile aspect: a tile is half as wide as high on the page, so a
    // quad is twice as high as wide (16 x 32 pixels).
    EXPECT_FLOAT_EQ(tiles.tileAspect, 0.5f);
    EXPECT_EQ(image.At(CX(40), CY(-14)), kGreen);
    EXPECT_EQ(image.At(CX(40), CY(-18)), 0);
    EXPECT_EQ(image.At(CX(50), CY(0)), 0);
    // The streak: opaque, untextured, from its position to its far end.
    for (int x = -25; x <= 25; x += 5)
        EXPECT_EQ(image.At(CX(x), CY(50)), kBlue) << x;
    EXPECT_EQ(image.At(CX(0), CY(52)), 0);
}

TEST_F(GlRendererParticles, AnimatedTilesWithoutTextureStopTheSystem)
{
    TParticleSystem system;
    auto* animated = new TParticleEmitter;
    auto* plain = new TParticleEmitter;
    system.Add(animated, nullptr);
    system.Add(plain, nullptr);
    Place(*animated, TParticleEmitter::eAnimatedTile, 1, {{-40, 0, 0, 10, kRed}});
    Place(*plain, TParticleEmitter::eRandomTile, 1, {{40, 0, 0, 10, kGreen}});
    const TImage image = Frame([&] { EXPECT_FALSE(renderer->Draw(system, false)); });
    EXPECT_EQ(image.At(CX(-40), CY(0)), 0);
    EXPECT_EQ(image.At(CX(40), CY(0)), 0) << "later emitters wait for the next frame";
}

TEST_F(GlRendererParticles, BoxAfterParticlesLandsWhereItDidBefore)
{
    TRgba picture(16, 16);
    picture.FillNoise(3);
    TSpriteHandle* sprite = Sprite(picture, true);
    TParticleEmitter e;
    Place(e, TParticleEmitter::eRandomTile, 2, {{0, 0, 0, 20, 0xFFFFFF}});
    auto boxes = [&] {
        renderer->DrawBox(wxRect(10, 10, 20, 20), kBlue, 1);
        const int white = 0xFFFFFF;
        renderer->Draw(sprite, wxRect(0, 0, 16, 16), wxRect(40, 10, 16, 16), 1, false, white, -1);
    };
    const TImage alone = Frame(boxes);
    const TImage after = Frame([&] {
        EXPECT_TRUE(renderer->Draw(e, sprite, false, unusedA, unusedB));
        boxes();
    });
    EXPECT_NE(after.At(CX(0), CY(0)), 0) << "the particle is drawn";
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 70; ++x)
            ASSERT_EQ(after.At(x, y), alone.At(x, y)) << x << "," << y;
    EXPECT_EQ(after.At(20, 20), kBlue);
}

TEST_F(GlRendererParticles, TranslationMovesParticlesAsScrollingMovesTheScene)
{
    TParticleSystem system;
    auto* e = new TParticleEmitter;
    system.Add(e, nullptr);
    Place(*e, TParticleEmitter::eRandomTile, 1, {{0, 0, 0, 4, kGreen}});
    const TImage still = Frame([&] { EXPECT_TRUE(renderer->Draw(system, false)); });
    EXPECT_EQ(still.At(CX(0), CY(0)), kGreen);
    // Scrolling the scene by (100, 50) shows scene pixel p at p - (100, 50);
    // the scene object sets the translation (scroll x, -scroll y).
    system.SetTranslation(100, -50);
    const TImage moved = Frame([&] { EXPECT_TRUE(renderer->Draw(system, false)); });
    EXPECT_EQ(moved.At(CX(0), CY(0)), 0);
    EXPECT_EQ(moved.At(CX(-100), CY(-50)), kGreen);
    EXPECT_EQ(moved.At(CX(-100) + 3, CY(-50) + 3), kGreen);
    EXPECT_EQ(moved.At(CX(-100) + 5, CY(-50)), 0);
}
