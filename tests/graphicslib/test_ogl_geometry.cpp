// The renderer's arithmetic without GL: letterbox, framebuffer plan, upload
// blocks, part and band quads, the video rectangle, colours and alpha.
#include "graphicslib/oglGeometry.h"

#include "rect_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ogl;

namespace
{
TSpritePartHandle Part(TRect source, float tx, float ty, unsigned char cuts = 0)
{
    TSpritePartHandle part;
    part.source = source;
    part.textureX = tx;
    part.textureY = ty;
    part.page = TRect(static_cast<int>(tx), static_cast<int>(ty), static_cast<int>(tx) + source.Width(),
                      static_cast<int>(ty) + source.Height());
    part.pageIndex = 0;
    part.cutSides = cuts;
    return part;
}
} // namespace

TEST(OglGeometry, Letterbox)
{
    struct Case
    {
        wxSize window, render;
        wxRect expected;
    } cases[] = {
        {{1920, 1080}, {1024, 768}, {240, 0, 1440, 1080}},
        {{1024, 768}, {1024, 768}, {0, 0, 1024, 768}},
        {{1000, 1000}, {800, 600}, {0, 125, 1000, 750}},
        {{320, 240}, {200, 100}, {0, 40, 320, 160}},
        {{801, 600}, {800, 600}, {0, 0, 800, 600}},
        {{1280, 1024}, {1024, 768}, {0, 32, 1280, 960}},
        {{0, 600}, {800, 600}, {0, 0, 0, 0}},
        {{800, 600}, {800, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Letterbox(c.window, c.render), c.expected) << c.window.x << "x" << c.window.y;
}

TEST(OglGeometry, FramebufferPlan)
{
    using P = TFramebufferPlan;
    struct Case
    {
        wxSize window, render;
        bool texture, fbo, blit;
        int maxTexture;
        P::TReason reason;
        int texWidth, texHeight;
    } cases[] = {
        {{1920, 1080}, {1024, 768}, true, true, true, 16384, P::eFramebuffer, 1024, 1024},
        {{1024, 768}, {1024, 768}, true, true, true, 16384, P::eSameSize, 0, 0},
        {{1920, 1080}, {1280, 720}, true, true, true, 2048, P::eFramebuffer, 2048, 1024},
        {{1920, 1080}, {1280, 720}, true, true, true, 1024, P::eTextureTooSmall, 2048, 1024},
        {{1920, 1080}, {1280, 720}, false, true, true, 1024, P::eTextureTooSmall, 2048, 1024},
        {{1920, 1080}, {1280, 720}, true, false, true, 4096, P::eUnsupported, 2048, 1024},
        {{1920, 1080}, {1280, 720}, false, true, false, 4096, P::eUnsupported, 2048, 1024},
        {{1920, 1080}, {1280, 720}, true, true, false, 4096, P::eFramebuffer, 2048, 1024},
        {{640, 480}, {3, 5}, false, true, true, 4096, P::eFramebuffer, 4, 8},
    };
    for (const Case& c : cases)
    {
        const P plan = PlanFramebuffer(c.window, c.render, c.texture, c.fbo, c.blit, c.maxTexture);
        EXPECT_EQ(plan.reason, c.reason) << c.render.x << "x" << c.render.y << " max " << c.maxTexture;
        EXPECT_EQ(plan.useFramebuffer, c.reason == P::eFramebuffer);
        EXPECT_EQ(plan.texWidth, c.texWidth);
        EXPECT_EQ(plan.texHeight, c.texHeight);
    }
}

TEST(OglGeometry, VideoRectangle)
{
    struct Case
    {
        int width, height;
        bool fit;
        float left, top, right, bottom, s, t;
        int side;
    } cases[] = {
        {640, 480, true, 0, 0, 1024, 768, 0.625f, 0.46875f, 1024},
        {640, 360, false, 192, 204, 832, 564, 0.625f, 0.3515625f, 1024},
        {640, 360, true, 0, 96, 1024, 672, 0.625f, 0.3515625f, 1024},
        {300, 600, true, 320, 0, 704, 768, 300 / 1024.0f, 600 / 1024.0f, 1024},
        {13, 7, false, 506, 381, 519, 388, 13 / 16.0f, 7 / 16.0f, 16},
        {2048, 2, false, -512, 383, 1536, 385, 1, 2 / 2048.0f, 2048},
    };
    for (const Case& c : cases)
    {
        TVideoRect r;
        ASSERT_TRUE(PlanVideo(c.width, c.height, c.fit, 1024, 768, 2048, r)) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(r.left, c.left) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(r.top, c.top) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(r.right, c.right) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(r.bottom, c.bottom) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(r.s, c.s);
        EXPECT_FLOAT_EQ(r.t, c.t);
        EXPECT_EQ(r.side, c.side);
    }
    // No side, or more than the texture holds: no video texture.
    TVideoRect r;
    for (wxSize size : {wxSize(0, 480), wxSize(640, -1), wxSize(4096, 16)})
        EXPECT_FALSE(PlanVideo(size.x, size.y, true, 1024, 768, 2048, r)) << size.x << "x" << size.y;
}

TEST(OglGeometry, UploadBlocks)
{
    // At the page origin, trimmed by the last column and row: the picture's
    // own rows are the block.
    TUploadBlock block = PlanUpload(Part(TRect(0, 0, 19, 11), 0, 0), 20, 12, 80);
    EXPECT_TRUE(block.wholePicture);
    EXPECT_EQ(block.columns, 20);
    EXPECT_EQ(block.rows, 12);
    // Rows not tightly packed, a part starting inside the picture, or one
    // further on the page: built in the upload buffer.
    EXPECT_FALSE(PlanUpload(Part(TRect(0, 0, 19, 11), 0, 0), 20, 12, 84).wholePicture);
    EXPECT_FALSE(PlanUpload(Part(TRect(1, 1, 20, 12), 0, 0), 20, 12, 80).wholePicture);
    EXPECT_FALSE(PlanUpload(Part(TRect(0, 0, 18, 10), 1, 1), 20, 12, 80).wholePicture);
    EXPECT_FALSE(PlanUpload(Part(TRect(0, 0, 19, 11), 0, 0, eCutRight), 20, 12, 80).wholePicture);

    // A 3 x 2 part at page texel (2, 1): a transparent column and row before
    // it, the gap column and row after it.
    const char picture[] = "aaaAbbbBcccCdddDeeeEfffF"; // 3 x 2 RGBA
    const TSpritePartHandle part = Part(TRect(0, 0, 3, 2), 2, 1);
    block = PlanUpload(part, 3, 2, 12);
    EXPECT_EQ(block.destX, 1);
    EXPECT_EQ(block.destY, 0);
    ASSERT_EQ(block.columns, 5);
    ASSERT_EQ(block.rows, 4);
    std::string texels(5 * 4 * 4, '?');
    FillUploadBlock(block, part, picture, 12, texels.data());
    const std::string clear(4, '\0');
    const std::string expected = clear + clear + clear + clear + clear +        //
                                 clear + "aaaAbbbBcccC" + clear +              //
                                 clear + "dddDeeeEfffF" + clear +              //
                                 clear + clear + clear + clear + clear;
    EXPECT_EQ(texels, expected);

    // At the page origin: no column or row before it.
    const TSpritePartHandle corner = Part(TRect(1, 0, 3, 2), 0, 0);
    block = PlanUpload(corner, 3, 2, 12);
    EXPECT_EQ(block.destX, 0);
    ASSERT_EQ(block.columns, 3);
    ASSERT_EQ(block.rows, 3);
    texels.assign(3 * 3 * 4, '?');
    FillUploadBlock(block, corner, picture, 12, texels.data());
    EXPECT_EQ(texels, "bbbBcccC" + clear + "eeeEfffF" + clear + clear + clear + clear);
}

TEST(OglGeometry, PartQuads)
{
    // S (0, 0, 100, 50) into D (10, 20, 200, 100) covers (10, 20)-(210, 120).
    const TSpritePartHandle whole = Part(TRect(0, 0, 100, 50), 0, 0);
    TQuad q;
    ASSERT_TRUE(PartQuad(whole, 128, 128, wxRect(0, 0, 100, 50), wxRect(10, 20, 200, 100), false, q));
    EXPECT_FLOAT_EQ(q.x0, 10);
    EXPECT_FLOAT_EQ(q.y0, 20);
    EXPECT_FLOAT_EQ(q.x1, 210);
    EXPECT_FLOAT_EQ(q.y1, 120);
    EXPECT_FLOAT_EQ(q.s1, 100 / 128.0f);
    EXPECT_FLOAT_EQ(q.t1, 50 / 128.0f);
    // Mirrored, the first column lands at x = 210.
    ASSERT_TRUE(PartQuad(whole, 128, 128, wxRect(0, 0, 100, 50), wxRect(10, 20, 200, 100), true, q));
    EXPECT_FLOAT_EQ(q.x0, 210);
    EXPECT_FLOAT_EQ(q.x1, 10);
    // A source that misses the part draws nothing.
    EXPECT_FALSE(PartQuad(whole, 128, 128, wxRect(100, 0, 20, 50), wxRect(0, 0, 20, 50), false, q));

    // Two parts cut between columns (each holds one column of the other):
    // every column of any source is drawn by exactly one part, side by side.
    const TSpritePartHandle left = Part(TRect(0, 0, 62, 10), 0, 0, eCutRight);
    const TSpritePartHandle right = Part(TRect(60, 0, 100, 10), 70, 0, eCutLeft);
    for (const wxRect& source : {wxRect(0, 0, 100, 10), wxRect(0, 0, 40, 10), wxRect(30, 0, 50, 10),
                                 wxRect(61, 0, 20, 10), wxRect(55, 0, 6, 10)})
    {
        float covered = 0;
        float edge = 0;
        bool first = true;
        for (const TSpritePartHandle* part : {&left, &right})
        {
            if (!PartQuad(*part, 256, 256, source, source, false, q))
                continue;
            if (!first)
            {
                EXPECT_FLOAT_EQ(q.x0, edge) << "gap or overlap in " << ::testing::PrintToString(source);
            }
            first = false;
            edge = q.x1;
            covered += q.x1 - q.x0;
            // The texels under the quad are the part's own pixels.
            EXPECT_FLOAT_EQ(q.s0 * 256, part->textureX + (q.x0 - part->source.left)) << ::testing::PrintToString(source);
        }
        EXPECT_FLOAT_EQ(covered, source.width) << ::testing::PrintToString(source);
    }
}

TEST(OglGeometry, UniformBandsStopAtTrimmedMargins)
{
    // One colour with two transparent columns at the right: rows band only,
    // over the eight coloured columns.
    TSpriteHandle bandsOnly;
    bandsOnly.uniformRows = 10;
    bandsOnly.uniformColumns = 8;
    wxRect rows, columns;
    UniformBands(bandsOnly, rows, columns);
    EXPECT_EQ(rows, wxRect(0, 0, 8, 10));
    EXPECT_EQ(columns.width, 0);

    // Bands beside a part that ends where trimming left the picture.
    TSpriteHandle sprite;
    sprite.uniformRows = 2;
    sprite.uniformColumns = 3;
    sprite.AddSpritePart(Part(TRect(3, 2, 20, 15), 0, 0));
    UniformBands(sprite, rows, columns);
    EXPECT_EQ(rows, wxRect(0, 0, 20, 2));
    EXPECT_EQ(columns, wxRect(0, 2, 3, 13));

    // Clipped to the source, scaled and mirrored like the part.
    TQuad q;
    ASSERT_TRUE(BandQuad(columns, wxRect(1, 0, 19, 15), wxRect(0, 0, 38, 30), false, q));
    EXPECT_FLOAT_EQ(q.x0, 0);
    EXPECT_FLOAT_EQ(q.x1, 4);
    EXPECT_FLOAT_EQ(q.y0, 4);
    EXPECT_FLOAT_EQ(q.y1, 30);
    ASSERT_TRUE(BandQuad(columns, wxRect(1, 0, 19, 15), wxRect(0, 0, 38, 30), true, q));
    EXPECT_FLOAT_EQ(q.x0, 38);
    EXPECT_FLOAT_EQ(q.x1, 34);
    EXPECT_FALSE(BandQuad(columns, wxRect(5, 0, 10, 15), wxRect(0, 0, 10, 15), false, q));
}

TEST(OglGeometry, ColoursAndAlpha)
{
    EXPECT_EQ(Multiply(0xFF8040, 0x0000FF), 0x000040);
    EXPECT_EQ(Multiply(static_cast<int>(0xFF112233), -1), 0x112233);
    EXPECT_EQ(Multiply(0x808080, 0x808080), 0x404040);
    struct Case
    {
        float alpha;
        int byte;
    } cases[] = {{0.5f, 127}, {1, 255}, {1.5f, 255}, {0, 0}, {-0.5f, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 255}};
    for (const Case& c : cases)
        EXPECT_EQ(AlphaByte(c.alpha), c.byte) << c.alpha;
}
