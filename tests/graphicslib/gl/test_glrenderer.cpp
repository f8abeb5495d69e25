// The OpenGL renderer in a real context (Mesa under Xvfb): frames on the
// three paths to the window, read-backs and snapshots, sprites drawn 1:1,
// boxes, lines, the light map (on the sprite's own page too) and video
// frames, asserted on the pixels.
#include "glTestWindow.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/texture.h"

#include "baselib/clock.h"
#include "baselib/log.h"

#include <GL/glew.h>

#include <set>
#include <utility>

using namespace gltest;

namespace
{
const int kWhite = 0xFFFFFF;
const int kRed = 0x0000FF;
const int kGreen = 0x00FF00;

// Draws the picture into the expected image at (x, y), 1:1, optionally
// mirrored: opaque pixels replace, transparent ones leave the image.
void Paint(TImage& image, const TRgba& picture, int x, int y, bool mirror = false)
{
    for (int py = 0; py < picture.height; ++py)
        for (int px = 0; px < picture.width; ++px)
        {
            const int sx = mirror ? picture.width - 1 - px : px;
            if (picture.AlphaAt(sx, py) == 255)
                image.Set(x + px, y + py, picture.ColourAt(sx, py));
        }
}

// One frame: a grey ground, two boxes and a sprite 1:1, and the image it
// must give.
TImage DrawBoxesAndSprite(TGraphicsOGL& renderer, TSpriteHandle* sprite, const TRgba& picture)
{
    const wxSize render(renderer.GetWidth(), renderer.GetHeight());
    TImage expected(render.x, render.y);
    renderer.BeforeDrawScene();
    renderer.DrawBox(wxRect(0, 0, render.x, render.y), 0x404040, 1);
    expected.Fill(wxRect(0, 0, render.x, render.y), 0x404040);
    renderer.DrawBox(wxRect(10, 10, 50, 30), kRed, 1);
    expected.Fill(wxRect(10, 10, 50, 30), kRed);
    renderer.DrawBox(wxRect(40, 20, 30, 30), kGreen, 1);
    expected.Fill(wxRect(40, 20, 30, 30), kGreen);
    const int white = kWhite;
    renderer.Draw(sprite, wxRect(0, 0, picture.width, picture.height),
                  wxRect(100, 50, picture.width, picture.height), 1, false, white, -1);
    Paint(expected, picture, 100, 50);
    renderer.AfterDrawScene();
    return expected;
}

// Paints the window's back buffer magenta, as a swap may leave it.
void ScribbleOverBackBuffer(TGraphicsOGL& renderer)
{
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.SetClearColor(0);
}

class GlRendererPaths : public GlTest, public ::testing::WithParamInterface<TPath>
{
};

} // namespace

TEST_P(GlRendererPaths, FrameReadsBackExactAfterTheSwap)
{
    TGraphicsOGL& renderer = MakeRenderer(GetParam());
    TRgba picture(24, 16);
    picture.FillNoise(7);
    TSpriteHandle* sprite = Sprite(picture);
    const TImage expected = DrawBoxesAndSprite(renderer, sprite, picture);
    ScribbleOverBackBuffer(renderer);

    // The renderer's snapshot picture.
    renderer.MakeSnapshot(false);
    const wxSize size(renderer.GetWidth(), renderer.GetHeight());
    EXPECT_EQ(Compare(expected, TImage::FromPicture(renderer.GetSnapshot())), "");

    // The snapshot sprite, drawn 1:1 into the next frame over another ground.
    void* shot = nullptr;
    ASSERT_TRUE(renderer.GetSnapshotAsSprite(&shot));
    Keep(shot);
    renderer.BeforeDrawScene();
    renderer.DrawBox(wxRect(0, 0, size.x, size.y), 0x00FFFF, 1);
    const int white = kWhite;
    renderer.Draw(shot, wxRect(0, 0, size.x, size.y), wxRect(0, 0, size.x, size.y), 1, false, white, -1);
    renderer.AfterDrawScene();
    ScribbleOverBackBuffer(renderer);
    EXPECT_EQ(Compare(expected, Snapshot()), "");
}

TEST_P(GlRendererPaths, LetterboxBarsAreBlack)
{
    TGraphicsOGL& renderer = MakeRenderer(GetParam());
    const wxRect box = renderer.GetLetterbox();
    // Without a player window there is no swap: the back buffer shows the frame.
    QSPlayerWindow = nullptr;
    renderer.BeforeDrawScene();
    renderer.DrawBox(wxRect(0, 0, renderer.GetWidth(), renderer.GetHeight()), kWhite, 1);
    renderer.AfterDrawScene();
    const TImage window = WindowBackBuffer();
    for (int y = 0; y < kWindowHeight; ++y)
    {
        const bool inside = y >= box.y && y < box.y + box.height;
        ASSERT_EQ(window.At(kWindowWidth / 2, y), inside ? kWhite : 0) << "row " << y;
    }
    if (GetParam() != eDirect)
    {
        EXPECT_EQ(box, wxRect(0, 40, 320, 160));
    }
}

// One-pixel stripes scaled 1.6 times into the letterbox: with the game's
// nearest-neighbour choice every window pixel is black or white; linear
// scaling mixes greys in.
TEST_P(GlRendererPaths, LetterboxScalingFiltersAsTheGameChose)
{
    if (GetParam() == eDirect)
        GTEST_SKIP() << "no scaling on this path";
    for (const bool nearest : {true, false})
    {
        SCOPED_TRACE(nearest ? "nearest" : "linear");
        m_renderer.reset();
        TGraphicsOGL& renderer = MakeRenderer(GetParam(), nearest);
        QSPlayerWindow = nullptr;
        const wxRect box = renderer.GetLetterbox();
        renderer.BeforeDrawScene();
        renderer.DrawBox(wxRect(0, 0, renderer.GetWidth(), renderer.GetHeight()), 0, 1);
        for (int x = 0; x < renderer.GetWidth(); x += 2)
            renderer.DrawBox(wxRect(x, 0, 1, renderer.GetHeight()), kWhite, 1);
        renderer.AfterDrawScene();
        const TImage window = WindowBackBuffer();
        int greys = 0;
        const int y = box.y + box.height / 2;
        for (int x = box.x; x < box.x + box.width; ++x)
        {
            const int colour = window.At(x, y);
            greys += colour != 0 && colour != kWhite;
        }
        if (nearest)
        {
            EXPECT_EQ(greys, 0);
        }
        else
        {
            EXPECT_GT(greys, box.width / 4);
        }
    }
}

// The window's snapshot is what the window shows after the frame (bars and
// scaling included), read back after a swap has left the back buffer
// scribbled over; where no scaling is needed it is the game's picture.
TEST_P(GlRendererPaths, WindowSnapshotIsWhatTheWindowShows)
{
    for (const bool nearest : {true, false})
    {
        SCOPED_TRACE(nearest ? "nearest" : "linear");
        m_renderer.reset();
        TGraphicsOGL& renderer = MakeRenderer(GetParam(), nearest);
        QSPlayerWindow = nullptr;
        // Boxes and one-pixel stripes, which the scaling's filter changes.
        const int width = renderer.GetWidth();
        const int height = renderer.GetHeight();
        TImage frame(width, height);
        renderer.BeforeDrawScene();
        renderer.DrawBox(wxRect(0, 0, width, height), 0x404040, 1);
        frame.Fill(wxRect(0, 0, width, height), 0x404040);
        renderer.DrawBox(wxRect(10, 10, 50, 30), kRed, 1);
        frame.Fill(wxRect(10, 10, 50, 30), kRed);
        for (int x = 80; x < 120; x += 2)
        {
            renderer.DrawBox(wxRect(x, 0, 1, height), kWhite, 1);
            frame.Fill(wxRect(x, 0, 1, height), kWhite);
        }
        renderer.AfterDrawScene();
        const TImage shown = WindowBackBuffer();
        ScribbleOverBackBuffer(renderer);

        TPictureIO window;
        ASSERT_TRUE(renderer.GetWindowSnapshot(window));
        EXPECT_EQ(Compare(shown, TImage::FromPicture(window)), "");
        if (GetParam() == eDirect)
        {
            EXPECT_EQ(Compare(frame, TImage::FromPicture(window)), "");
        }
        else
        {
            EXPECT_EQ(TImage::FromPicture(window).At(kWindowWidth / 2, 0), 0) << "bar";
        }
    }
}

TEST_P(GlRendererPaths, KeptSnapshotSurvivesReadBacksAndResizes)
{
    TGraphicsOGL& renderer = MakeRenderer(GetParam());
    TRgba picture(10, 10);
    picture.FillNoise(3);
    TSpriteHandle* sprite = Sprite(picture);
    const TImage first = DrawBoxesAndSprite(renderer, sprite, picture);
    renderer.MakeSnapshot(true);
    TPictureIO saved; // a picture the savegame code keeps
    ASSERT_TRUE(renderer.GetSnapshot(saved));
    EXPECT_EQ(Compare(first, TImage::FromPicture(renderer.GetSnapshot())), "");

    // Another frame, read back three ways, then another size.
    renderer.BeforeDrawScene();
    renderer.DrawBox(wxRect(0, 0, 50, 50), kGreen, 1);
    renderer.AfterDrawScene();
    renderer.MakeSnapshot(false);
    void* shot = nullptr;
    ASSERT_TRUE(renderer.GetSnapshotAsSprite(&shot));
    Keep(shot);
    EXPECT_NE(Compare(first, Snapshot()), "");
    wxRect letterbox;
    renderer.ResizeScene(wxSize(kWindowWidth, kWindowHeight), wxSize(160, 120), letterbox);
    EXPECT_EQ(Compare(first, TImage::FromPicture(renderer.GetSnapshot())), "");
    EXPECT_EQ(Compare(first, TImage::FromPicture(saved)), "");

    renderer.ClearSnapshot(false);
    EXPECT_EQ(Compare(first, TImage::FromPicture(renderer.GetSnapshot())), "");
    renderer.ClearSnapshot(true);
    EXPECT_EQ(renderer.GetSnapshot().GetMemoryData(), nullptr);
    EXPECT_FALSE(renderer.IsSnapshotHeld());
}

namespace
{
// The filters of the page texture a sprite's first part lies on, as GL
// holds them between frames: (minification, magnification).
std::pair<GLint, GLint> PageFilters(const TSpriteHandle* sprite)
{
    const TTextureHandle& page = *TGraphicsInterface::textures[sprite->parts.front()->pageIndex];
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, static_cast<const TOGLTexture*>(page.texture)->id);
    GLint minification = 0, magnification = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minification);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magnification);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return {minification, magnification};
}

// Pixels of the area whose colour is none of the picture's: colours that
// filtering mixed from neighbouring texels.
int MixedPixels(const TImage& image, const wxRect& area, const TRgba& picture)
{
    std::set<int> texels;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            texels.insert(picture.ColourAt(x, y));
    int mixed = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            mixed += texels.count(image.At(x, y)) == 0;
    return mixed;
}

const std::pair<GLint, GLint> kNearest(GL_NEAREST, GL_NEAREST);
const std::pair<GLint, GLint> kLinear(GL_LINEAR, GL_LINEAR);
} // namespace

// A sprite drawn unscaled onto whole pixels is sampled nearest (each
// pixel's centre lies on a texel's centre, where linear filtering gives the
// same texel): the frame shows the picture's very texels, plain and
// mirrored. Drawn scaled, the same page is filtered linearly again and the
// pixels show the mixing. A page drawn scaled keeps linear filtering for
// its unscaled draws through the next frame (the same texels), and is
// sampled nearest again after that.
TEST_P(GlRendererPaths, UnscaledSpriteOnWholePixelsIsSampledNearestWithItsTexels)
{
    TGraphicsOGL& renderer = MakeRenderer(GetParam());
    const wxSize render = RenderSize(GetParam());
    TRgba picture(40, 30);
    picture.FillNoise(21);
    TSpriteHandle* sprite = Sprite(picture);
    ASSERT_EQ(sprite->parts.size(), 1u);
    const wxRect source(0, 0, 40, 30);
    const int white = kWhite;

    const auto unscaled = [&](const std::pair<GLint, GLint>& filters, const char* round) {
        renderer.BeforeDrawScene();
        renderer.Draw(sprite, source, wxRect(13, 7, 40, 30), 1, false, white, -1);
        renderer.Draw(sprite, source, wxRect(70, 40, 40, 30), 1, true, white, -1);
        renderer.AfterDrawScene();
        TImage expected(render.x, render.y);
        Paint(expected, picture, 13, 7);
        Paint(expected, picture, 70, 40, true);
        EXPECT_EQ(Compare(expected, Snapshot()), "") << round;
        EXPECT_EQ(PageFilters(sprite), filters) << round;
    };
    unscaled(kNearest, "first frame");

    renderer.BeforeDrawScene();
    const wxRect scaled(120, 10, 60, 45);
    renderer.Draw(sprite, source, scaled, 1, false, white, -1);
    renderer.AfterDrawScene();
    EXPECT_GT(MixedPixels(Snapshot(), scaled, picture), scaled.width * scaled.height / 4);
    EXPECT_EQ(PageFilters(sprite), kLinear);

    unscaled(kLinear, "the frame after the scaled draw");
    unscaled(kNearest, "the next frame");
}

INSTANTIATE_TEST_SUITE_P(GlRenderer, GlRendererPaths, ::testing::Values(eDirect, eTexture, eRenderbuffer),
                         [](const ::testing::TestParamInfo<TPath>& info) { return PathName(info.param); });

// --- read-backs of frames that were not kept ---

namespace
{
// What the redraw hook of these tests draws: the boxes and sprite of
// DrawBoxesAndSprite, counting its calls.
struct TRedraw
{
    TGraphicsOGL* renderer = nullptr;
    TSpriteHandle* sprite = nullptr;
    const TRgba* picture = nullptr;
    int calls = 0;
};
TRedraw s_redraw;

void RedrawBoxesAndSprite()
{
    ++s_redraw.calls;
    TGraphicsOGL& renderer = *s_redraw.renderer;
    EXPECT_TRUE(renderer.IsInsideFrame()) << "the hook draws inside the renderer's own frame";
    const int white = kWhite;
    renderer.DrawBox(wxRect(0, 0, renderer.GetWidth(), renderer.GetHeight()), 0x404040, 1);
    renderer.DrawBox(wxRect(10, 10, 50, 30), kRed, 1);
    renderer.DrawBox(wxRect(40, 20, 30, 30), kGreen, 1);
    renderer.Draw(s_redraw.sprite, wxRect(0, 0, s_redraw.picture->width, s_redraw.picture->height),
                  wxRect(100, 50, s_redraw.picture->width, s_redraw.picture->height), 1, false, white, -1);
}

// The pictures a watched transition showed, read after their swap, and the
// test clock that the hook moves past the transition's end.
std::vector<TImage> s_shown;
TTestClock* s_transitionClock = nullptr;

void ReadShownPicture(TFadeEnum, float)
{
    TPictureIO picture;
    s_shown.push_back(graphics && graphics->GetSnapshot(picture) ? TImage::FromPicture(picture) : TImage());
    if (s_transitionClock)
        s_transitionClock->Advance(1000);
}

class GlRendererReadBack : public GlRendererPaths
{
protected:
    // A renderer that keeps no frames, whose redraw hook draws the boxes and
    // a noise picture (`seed`) as `sprite`.
    TGraphicsOGL& RendererThatRedraws(TRgba& picture, int seed, TSpriteHandle*& sprite)
    {
        TGraphicsOGL& renderer = MakeRenderer(GetParam());
        renderer.KeepFrames(false);
        picture.FillNoise(seed);
        sprite = Sprite(picture);
        s_redraw.renderer = &renderer;
        s_redraw.sprite = sprite;
        s_redraw.picture = &picture;
        TGraphicsInterface::redrawHook = RedrawBoxesAndSprite;
        return renderer;
    }
    void TearDown() override
    {
        TGraphicsInterface::redrawHook = nullptr;
        TGraphicsInterface::transitionHook = nullptr;
        s_redraw = TRedraw();
        s_shown.clear();
        s_transitionClock = nullptr;
        GlRendererPaths::TearDown();
    }
};
} // namespace

TEST_P(GlRendererReadBack, FrameNobodyReadsIsNotCopied)
{
    TGraphicsOGL& renderer = MakeRenderer(GetParam());
    EXPECT_TRUE(renderer.KeepFrames(false)) << "the fixture keeps frames";
    TRgba picture(24, 16);
    picture.FillNoise(5);
    TSpriteHandle* sprite = Sprite(picture);

    // A kept frame, then one that is not: no read-back may give the first.
    renderer.KeepFrames(true);
    const TImage kept = DrawBoxesAndSprite(renderer, sprite, picture);
    EXPECT_EQ(renderer.IsFrameCopied(), GetParam() == eDirect);
    renderer.KeepFrames(false);
    renderer.BeforeDrawScene();
    renderer.DrawBox(wxRect(0, 0, 60, 60), kRed, 1);
    renderer.AfterDrawScene();
    ScribbleOverBackBuffer(renderer);
    EXPECT_FALSE(renderer.IsFrameCopied());

    int width = 0, height = 0;
    const unsigned char* data = renderer.GetSnapshot(width, height);
    renderer.MakeSnapshot(false);
    if (GetParam() == eDirect)
    {
        // Drawn straight into the window and swapped: nothing holds it.
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(renderer.GetSnapshot().GetMemoryData(), nullptr);
    }
    else
    {
        // The offscreen framebuffer holds every frame without a copy.
        ASSERT_NE(data, nullptr);
        const TImage read = TImage::FromBottomUp(data, width, height);
        EXPECT_EQ(read.At(5, 5), kRed);
        EXPECT_NE(Compare(kept, read), "");
    }
}

TEST_P(GlRendererReadBack, UnkeptFrameIsDrawnAgainForItsReadBacks)
{
    TRgba picture(24, 16);
    TSpriteHandle* sprite = nullptr;
    TGraphicsOGL& renderer = RendererThatRedraws(picture, 9, sprite);

    const TImage expected = DrawBoxesAndSprite(renderer, sprite, picture);
    ScribbleOverBackBuffer(renderer);

    // The savegame picture and a transition's first picture, read between
    // frames: one drawing serves both, and no frame is left open.
    renderer.MakeSnapshot(false);
    EXPECT_EQ(Compare(expected, TImage::FromPicture(renderer.GetSnapshot())), "");
    void* shot = nullptr;
    ASSERT_TRUE(renderer.GetSnapshotAsSprite(&shot));
    Keep(shot);
    EXPECT_EQ(s_redraw.calls, GetParam() == eDirect ? 1 : 0);
    EXPECT_FALSE(renderer.IsInsideFrame());

    const wxSize size(renderer.GetWidth(), renderer.GetHeight());
    renderer.KeepFrames(true);
    renderer.BeforeDrawScene();
    renderer.DrawBox(wxRect(0, 0, size.x, size.y), 0x00FFFF, 1);
    const int white = kWhite;
    renderer.Draw(shot, wxRect(0, 0, size.x, size.y), wxRect(0, 0, size.x, size.y), 1, false, white, -1);
    renderer.AfterDrawScene();
    ScribbleOverBackBuffer(renderer);
    EXPECT_EQ(Compare(expected, Snapshot()), "");
    // A kept frame is read from its copy, not drawn again.
    EXPECT_EQ(s_redraw.calls, GetParam() == eDirect ? 1 : 0);
}

TEST_P(GlRendererReadBack, WatchedTransitionKeepsThePicturesItShows)
{
    TRgba picture(24, 16);
    TSpriteHandle* sprite = nullptr;
    TGraphicsOGL& renderer = RendererThatRedraws(picture, 11, sprite);
    const wxSize size(renderer.GetWidth(), renderer.GetHeight());

    // A scene change as the scene makes it: the old picture read after the
    // last frame, the new one drawn into the back buffer and read there.
    const TImage before = DrawBoxesAndSprite(renderer, sprite, picture);
    ScribbleOverBackBuffer(renderer);
    void* oldPicture = nullptr;
    ASSERT_TRUE(renderer.GetSnapshotAsSprite(&oldPicture));
    renderer.BeforeDrawScene();
    renderer.DrawBox(wxRect(0, 0, size.x, size.y), kGreen, 1);
    void* newPicture = nullptr;
    ASSERT_TRUE(renderer.GetSnapshotAsSprite(&newPicture));
    TImage after(size.x, size.y);
    after.Fill(wxRect(0, 0, size.x, size.y), kGreen);

    // The slide's first step shows the old picture, the cross-fade's last
    // the new one; the watching hook reads each after its swap.
    TTestClock clock;
    s_transitionClock = &clock;
    TGraphicsInterface::transitionHook = ReadShownPicture;
    renderer.FadeIn(eShiftLeft, 100, oldPicture, nullptr, nullptr, nullptr);
    renderer.FadeIn(eFadeToNew, 0, nullptr, newPicture, nullptr, nullptr);
    ASSERT_EQ(s_shown.size(), 2u);
    EXPECT_EQ(Compare(before, s_shown[0]), "");
    EXPECT_EQ(Compare(after, s_shown[1]), "");
    EXPECT_FALSE(renderer.KeepFrames(false)) << "the transition gives the setting back";
}

INSTANTIATE_TEST_SUITE_P(GlRenderer, GlRendererReadBack, ::testing::Values(eDirect, eTexture, eRenderbuffer),
                         [](const ::testing::TestParamInfo<TPath>& info) { return PathName(info.param); });

// --- framebuffer life ---

using GlRendererFramebuffer = GlTest;

TEST_F(GlRendererFramebuffer, HundredResizesLeaveNoOldObjectAlive)
{
    for (TPath path : {eTexture, eRenderbuffer})
    {
        TGraphicsOGL& renderer = MakeRenderer(path);
        std::set<unsigned> framebuffers, renderbuffers, textures;
        for (int i = 0; i < 100; ++i)
        {
            wxRect letterbox;
            renderer.ResizeScene(wxSize(kWindowWidth, kWindowHeight), wxSize(100 + i, 80 + i % 7), letterbox);
            ASSERT_TRUE(renderer.UsesFramebuffer());
            framebuffers.insert(renderer.GetFramebuffer());
            if (renderer.GetRenderbuffer())
                renderbuffers.insert(renderer.GetRenderbuffer());
            if (renderer.GetFramebufferTexture())
                textures.insert(renderer.GetFramebufferTexture());
        }
        for (unsigned id : framebuffers)
            EXPECT_EQ(glIsFramebufferEXT(id) == GL_TRUE, id == renderer.GetFramebuffer()) << PathName(path);
        for (unsigned id : renderbuffers)
            EXPECT_EQ(glIsRenderbufferEXT(id) == GL_TRUE, id == renderer.GetRenderbuffer()) << PathName(path);
        for (unsigned id : textures)
            EXPECT_EQ(glIsTexture(id) == GL_TRUE, id == renderer.GetFramebufferTexture()) << PathName(path);
    }
}

TEST_F(GlRendererFramebuffer, EmptySizeChangesNothing)
{
    TGraphicsOGL& renderer = MakeRenderer(eTexture);
    const unsigned framebuffer = renderer.GetFramebuffer();
    TLogCapture log;
    wxRect letterbox(1, 2, 3, 4);
    renderer.ResizeScene(wxSize(0, kWindowHeight), wxSize(200, 100), letterbox);
    renderer.ResizeScene(wxSize(kWindowWidth, kWindowHeight), wxSize(200, -1), letterbox);
    EXPECT_EQ(letterbox, wxRect(1, 2, 3, 4));
    EXPECT_EQ(renderer.GetFramebuffer(), framebuffer);
    EXPECT_EQ(renderer.GetLetterbox(), wxRect(0, 40, 320, 160));
    EXPECT_EQ(log.Count(eLogWarning), 2);
}

// --- sprites drawn 1:1 ---

using GlRendererSprites = GlTest;

TEST_F(GlRendererSprites, MultiPartPictureEqualsItsSourceAlsoMirrored)
{
    TGraphicsOGL& renderer = MakeRenderer(eDirect);
    max_tex_size = 64;
    // Uniform top rows and left columns, transparent right and bottom
    // margins, noise inside: several parts on 64-texel pages.
    TRgba picture(150, 100);
    picture.FillNoise(11);
    const int uniform = 0x336699;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            if (x >= 146 || y >= 97)
                picture.Set(x, y, 0, 0);
            else if (y < 6 || x < 7)
                picture.Set(x, y, uniform);
        }
    TSpriteHandle* sprite = Sprite(picture);
    ASSERT_EQ(sprite->uniformRows, 6);
    ASSERT_EQ(sprite->uniformColumns, 7);
    ASSERT_GT(sprite->parts.size(), 2u);

    for (bool mirror : {false, true})
    {
        renderer.BeforeDrawScene();
        renderer.DrawBox(wxRect(0, 0, kWindowWidth, kWindowHeight), 0x202020, 1);
        const int white = kWhite;
        renderer.Draw(sprite, wxRect(0, 0, 150, 100), wxRect(20, 30, 150, 100), 1, mirror, white, -1);
        renderer.AfterDrawScene();
        TImage expected(kWindowWidth, kWindowHeight, 0x202020);
        Paint(expected, picture, 20, 30, mirror);
        EXPECT_EQ(Compare(expected, Snapshot()), "") << (mirror ? "mirrored" : "plain");
    }
}

TEST_F(GlRendererSprites, PictureTrimmedByOneColumnAndRowEqualsItsSource)
{
    // The margin on the left and top (the part does not start at the
    // picture's origin) and on the right and bottom (it may take the whole
    // picture as its upload block).
    for (bool leading : {true, false})
    {
        TGraphicsOGL& renderer = MakeRenderer(eDirect);
        TRgba picture(20, 12);
        picture.FillNoise(5);
        for (int x = 0; x < picture.width; ++x)
            picture.Set(x, leading ? 0 : picture.height - 1, 0, 0);
        for (int y = 0; y < picture.height; ++y)
            picture.Set(leading ? 0 : picture.width - 1, y, 0, 0);
        TSpriteHandle* sprite = Sprite(picture);
        ASSERT_EQ(sprite->parts.size(), 1u);
        renderer.BeforeDrawScene();
        const int white = kWhite;
        renderer.Draw(sprite, wxRect(0, 0, 20, 12), wxRect(5, 7, 20, 12), 1, false, white, -1);
        renderer.AfterDrawScene();
        TImage expected(kWindowWidth, kWindowHeight);
        Paint(expected, picture, 5, 7);
        EXPECT_EQ(Compare(expected, Snapshot()), "") << (leading ? "leading margin" : "trailing margin");
        for (TSpriteHandle* s : m_sprites)
            renderer.DeleteSprite(static_cast<void*>(s));
        m_sprites.clear();
    }
}

TEST_F(GlRendererSprites, ScaledSpriteCoversItsDestination)
{
    TGraphicsOGL& renderer = MakeRenderer(eDirect);
    TRgba picture(100, 50);
    picture.FillNoise(9);
    for (int y = 0; y < picture.height; ++y)
        picture.Set(0, y, kGreen);
    TSpriteHandle* sprite = Sprite(picture);
    for (bool mirror : {false, true})
    {
        renderer.BeforeDrawScene();
        const int white = kWhite;
        renderer.Draw(sprite, wxRect(0, 0, 100, 50), wxRect(10, 20, 200, 100), 1, mirror, white, -1);
        renderer.AfterDrawScene();
        const TImage image = Snapshot();
        for (int y = 0; y < kWindowHeight; ++y)
            for (int x = 0; x < kWindowWidth; ++x)
            {
                const bool inside = x >= 10 && x < 210 && y >= 20 && y < 120;
                ASSERT_EQ(image.At(x, y) != 0, inside) << "(" << x << ", " << y << ") mirror " << mirror;
            }
        // The first column: at the left, or mirrored at the right edge (210).
        EXPECT_EQ(image.At(mirror ? 209 : 10, 70), kGreen) << mirror;
        EXPECT_NE(image.At(mirror ? 10 : 209, 70), kGreen) << mirror;
    }
}

TEST_F(GlRendererSprites, TintAlphaAndBands)
{
    TGraphicsOGL& renderer = MakeRenderer(eDirect);
    TRgba white(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            white.Set(x, y, kWhite);
    TSpriteHandle* band = Sprite(white);          // one colour: all band, no part
    TSpriteHandle* textured = Sprite(white, true); // the same as a part
    ASSERT_TRUE(band->parts.empty());
    ASSERT_EQ(textured->parts.size(), 1u);

    renderer.BeforeDrawScene();
    const int tint = 0x0000FF;
    const wxRect source(0, 0, 16, 16);
    renderer.Draw(band, source, wxRect(0, 0, 16, 16), 0.5f, false, tint, -1);
    renderer.Draw(textured, source, wxRect(20, 0, 16, 16), 0.5f, false, tint, -1);
    renderer.DrawBox(wxRect(40, 0, 16, 16), 0x0000FF, 0.5f);
    renderer.Draw(textured, source, wxRect(60, 0, 16, 16), 1.5f, false, kWhite, -1);
    renderer.DrawBox(wxRect(80, 0, 16, 16), kGreen, 1.5f);
    renderer.Draw(textured, wxRect(0, 0, 0, 16), wxRect(100, 0, 16, 16), 1, false, kWhite, -1);
    renderer.Draw(band, source, wxRect(120, 0, 16, -16), 1, false, kWhite, -1);
    renderer.AfterDrawScene();
    const TImage image = Snapshot();
    // Red 255 at alpha 127 over black.
    EXPECT_EQ(image.At(8, 8), 0x00007F);
    EXPECT_EQ(image.At(28, 8), 0x00007F);
    EXPECT_EQ(image.At(48, 8), 0x00007F);
    // Alpha 1.5 counts as 1.
    EXPECT_EQ(image.At(68, 8), kWhite);
    EXPECT_EQ(image.At(88, 8), kGreen);
    // Empty source or destination: nothing.
    EXPECT_EQ(image.At(108, 8), 0);
    EXPECT_EQ(image.At(128, 8), 0);
}

// A game picture larger than any framebuffer texture is drawn straight into
// the window, scaled into the letterbox: a sprite unscaled in game pixels
// does not lie on whole window pixels there, so it keeps linear filtering
// and its pixels show the mixing.
TEST_F(GlRendererSprites, UnscaledSpriteInAScaledLetterboxStaysLinear)
{
    TGraphicsOGL& renderer = MakeRenderer(eDirect);
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const wxSize render(largest + 1, (largest + 1) * 3 / 4);
    wxRect letterbox;
    renderer.ResizeScene(wxSize(kWindowWidth, kWindowHeight), render, letterbox);
    ASSERT_FALSE(renderer.UsesFramebuffer());
    ASSERT_EQ(letterbox.width, kWindowWidth);
    TRgba picture(256, 256);
    picture.FillNoise(23);
    TSpriteHandle* sprite = Sprite(picture);
    ASSERT_EQ(sprite->parts.size(), 1u);
    // About five window pixels a side, a third of the way in.
    const wxRect place(render.x / 3, render.y / 3, 256, 256);
    renderer.BeforeDrawScene();
    renderer.Draw(sprite, wxRect(0, 0, 256, 256), place, 1, false, kWhite, -1);
    renderer.AfterDrawScene();
    const double scale = static_cast<double>(kWindowWidth) / render.x;
    const wxRect covered(static_cast<int>(place.x * scale) + 1, static_cast<int>(place.y * scale) + 1, 3, 3);
    EXPECT_GT(MixedPixels(Snapshot(), covered, picture), 0);
    EXPECT_EQ(PageFilters(sprite), kLinear);
}

// The renderer draws with smooth shading: every primitive it draws has one
// colour at all its vertices (sprites tinted and faded, boxes, frames,
// lines, points), so smooth shading must give the very picture flat shading
// gives.
TEST_F(GlRendererSprites, SmoothShadingDrawsWhatFlatShadingWould)
{
    TGraphicsOGL& renderer = MakeRenderer(eDirect);
    GLint model = 0;
    glGetIntegerv(GL_SHADE_MODEL, &model);
    EXPECT_EQ(model, GL_SMOOTH);
    TRgba picture(24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            picture.Set(x, y, (x * 10) | (y * 15) << 8 | 0x400000, 128 + x * 5);
    TSpriteHandle* sprite = Sprite(picture, true);
    const auto frame = [&] {
        renderer.BeforeDrawScene();
        const wxRect source(0, 0, 24, 16);
        renderer.Draw(sprite, source, wxRect(3, 5, 50, 30), 0.7f, false, 0x30C0F0, -1);
        renderer.Draw(sprite, source, wxRect(40, 20, 24, 16), 1, true, kWhite, -1);
        renderer.DrawBox(wxRect(70, 10, 20, 40), 0x2080FF, 0.4f);
        renderer.DrawFrame(wxRect(60, 40, 30, 20), kGreen, 0.9f);
        renderer.DrawLine(wxPoint(0, 70), wxPoint(90, 55), 0xFF00FF, 0.6f);
        renderer.DrawLineStrip({{5, 80}, {40, 95}, {80, 78}}, 0x00FFFF, 1);
        renderer.AfterDrawScene();
        return Snapshot();
    };
    const TImage smooth = frame();
    glShadeModel(GL_FLAT);
    const TImage flat = frame();
    glShadeModel(GL_SMOOTH);
    EXPECT_NE(smooth.At(20, 15), 0);
    EXPECT_EQ(Compare(flat, smooth), "");
}

// --- lines, textures, light map, video ---

using GlRendererDrawing = GlTest;

TEST_F(GlRendererDrawing, LineStripSeparatorStartsANewStrip)
{
    TGraphicsOGL& renderer = MakeRenderer(eDirect);
    renderer.BeforeDrawScene();
    renderer.DrawLineStrip({{0, 0}, {10, 0}, {-10000, -10000}, {0, 10}, {10, 10}}, kWhite, 1);
    renderer.AfterDrawScene();
    const TImage image = Snapshot();
    EXPECT_EQ(image.At(5, 0), kWhite);
    EXPECT_EQ(image.At(5, 10), kWhite);
    for (int y = 2; y < 9; ++y)
    {
        EXPECT_EQ(image.At(0, y), 0) << y;
        EXPECT_EQ(image.At(10, y), 0) << y;
    }
}

TEST_F(GlRendererDrawing, TextureOfTwoBytesPerTexelIsRefused)
{
    TGraphicsOGL& renderer = MakeRenderer(eDirect);
    TLogCapture log;
    void* texture = &renderer;
    EXPECT_FALSE(renderer.CreateTexture(64, 64, 2, &texture));
    EXPECT_EQ(texture, nullptr);
    EXPECT_TRUE(log.Has(eLogError, "Unsupported texture format. Bytes per texel: 2"));
    ASSERT_TRUE(renderer.CreateTexture(64, 64, 3, &texture));
    EXPECT_EQ(static_cast<TOGLTexture*>(texture)->bytesPerTexel, 3);
    renderer.ReleaseTexture(&texture);
}

namespace
{
int s_errorsAsked = 0;
unsigned AlwaysAnError()
{
    ++s_errorsAsked;
    return GL_INVALID_OPERATION;
}
} // namespace

// A driver that keeps reporting an error: the drains after GLEW's set-up
// and before a page texture is made each stop after 64 errors, and the
// renderer starts and makes the texture.
TEST_F(GlRendererDrawing, ErrorDrainsStopAfter64Errors)
{
    s_errorsAsked = 0;
    TGraphicsOGL::SetErrorSource(&AlwaysAnError);
    TGraphicsOGL& renderer = MakeRenderer(eDirect);
    const int atStart = s_errorsAsked;
    void* texture = nullptr;
    const bool made = renderer.CreateTexture(64, 64, 4, &texture);
    const int atTexture = s_errorsAsked - atStart;
    TGraphicsOGL::SetErrorSource(nullptr);
    EXPECT_EQ(atStart, TGraphicsOGL::kMaxDrainedErrors);
    EXPECT_EQ(atTexture, TGraphicsOGL::kMaxDrainedErrors);
    ASSERT_TRUE(made);
    renderer.ReleaseTexture(&texture);
    EXPECT_EQ(TGraphicsOGL::DrainErrors(), 0) << "glGetError again";
}

TEST_F(GlRendererDrawing, LightMapMultipliesAndPartlessLightMapTints)
{
    TGraphicsOGL& renderer = MakeRenderer(eDirect);
    TLogCapture log;
    TRgba white(32, 32);
    TRgba grey(kWindowWidth, kWindowHeight);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            white.Set(x, y, kWhite);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
            grey.Set(x, y, 0x808080);
    TSpriteHandle* sprite = Sprite(white, true);
    TSpriteHandle* lightMap = Sprite(grey, true);
    TSpriteHandle* partless = Sprite(grey);
    ASSERT_TRUE(partless->parts.empty());

    renderer.BeforeDrawScene();
    renderer.DrawWithLightMap(sprite, wxRect(0, 0, 32, 32), wxRect(0, 0, 32, 32), 1, false, lightMap,
                              wxPoint(0, 0));
    renderer.DrawWithLightMap(sprite, wxRect(0, 0, 32, 32), wxRect(40, 0, 32, 32), 1, false, partless,
                              wxPoint(0, 0));
    renderer.AfterDrawScene();
    const TImage image = Snapshot();
    EXPECT_EQ(log.Count(eLogError), 0);
    const int lit = image.At(16, 16);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR((lit >> shift) & 0xFF, 0x80, 2) << std::hex << lit;
    EXPECT_EQ(image.At(56, 16), 0xFF0000);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
}

// A sprite and its light map on one atlas page: the light map, stretched
// over the sprite, is filtered linearly whatever the sprite's draw is (a
// page's filters hold for every unit it is bound to). The light-mapped
// draw shows the same pixels in a frame where the page was also drawn
// scaled (filtered linearly in any case) and two frames later, when the
// page is drawn only by that draw; and the page keeps its own filters.
TEST_F(GlRendererDrawing, ALightMapOnTheSpritesPageIsFilteredLinearly)
{
    TGraphicsOGL& renderer = MakeRenderer(eDirect);
    TRgba white(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            white.Set(x, y, kWhite);
    // Half the window's size: stretched twice, its samples fall between
    // texels, where linear filtering mixes them.
    TRgba light(kWindowWidth / 2, kWindowHeight / 2);
    light.FillNoise(33);
    TSpriteHandle* sprite = Sprite(white, true);
    TSpriteHandle* lightMap = Sprite(light, true);
    ASSERT_EQ(sprite->parts.size(), 1u);
    ASSERT_EQ(lightMap->parts.size(), 1u);
    ASSERT_EQ(sprite->parts.front()->pageIndex, lightMap->parts.front()->pageIndex) << "one page";
    const wxRect lit(40, 30, 32, 32);
    const auto frame = [&](bool alsoScaled) {
        renderer.BeforeDrawScene();
        renderer.DrawBox(wxRect(0, 0, renderer.GetWidth(), renderer.GetHeight()), 0, 1);
        if (alsoScaled)
            renderer.Draw(sprite, wxRect(0, 0, 32, 32), wxRect(200, 100, 64, 64), 1, false, kWhite, -1);
        renderer.DrawWithLightMap(sprite, wxRect(0, 0, 32, 32), lit, 1, false, lightMap, wxPoint(0, 0));
        renderer.AfterDrawScene();
        return Snapshot();
    };
    const TImage linear = frame(true);
    frame(false);
    const TImage alone = frame(false);
    EXPECT_GT(MixedPixels(linear, lit, light), lit.width * lit.height / 4) << "the light map's texels mixed";
    for (int y = lit.y; y < lit.y + lit.height; ++y)
        for (int x = lit.x; x < lit.x + lit.width; ++x)
            ASSERT_EQ(alone.At(x, y), linear.At(x, y)) << x << ", " << y;
    EXPECT_EQ(PageFilters(sprite), kLinear);
}

TEST_F(GlRendererDrawing, OddWidthVideoFrameReadsBackStraight)
{
    TGraphicsOGL& renderer = MakeRenderer(eDirect);
    renderer.CreateAVIFrameTexture(13, 5, false);
    const TOGLVideoFrame* frame = renderer.GetVideoFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->side, 16);
    std::vector<char> rgb(13 * 5 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<char>(40 + (i * 37) % 200);
    renderer.BeforeDrawScene();
    renderer.DrawAVIFrame(rgb.data());
    renderer.AfterDrawScene();
    const TImage image = Snapshot();
    const int left = kWindowWidth / 2 - 6, top = kWindowHeight / 2 - 2;
    EXPECT_EQ(frame->left, left);
    EXPECT_EQ(frame->top, top);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x)
        {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(&rgb[(y * 13 + x) * 3]);
            ASSERT_EQ(image.At(left + x, top + y), p[0] | (p[1] << 8) | (p[2] << 16)) << x << ", " << y;
        }
    renderer.ReleaseAVIFrameTexture();
    EXPECT_EQ(renderer.GetVideoFrame(), nullptr);

    TLogCapture log;
    renderer.CreateAVIFrameTexture(0, 5, true);
    EXPECT_EQ(renderer.GetVideoFrame(), nullptr);
    EXPECT_EQ(log.Count(eLogError), 1);
    renderer.DrawAVIFrame(rgb.data());
}
