// Picture memory: sizes and blocks, row and pixel access in every order,
// hit-test masks, pasting, scaling and the spline weight.
#include "graphicslib/picture_mem.h"

#include "graphicslib/graphicsGlobals.h"
#include "support/graphics/recordingRenderer.h"

#include "baselib/log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// A picture of w x h pixels whose pixel (x, y) has red x, green y, blue
// 10 x + y and alpha 255 - x, in the given orders.
void FillPattern(TPictureMEM& picture, int w, int h, bool alpha, bool rgbOrder, bool bottomUp)
{
    const int bpp = alpha ? 4 : 3;
    char* data = new char[static_cast<size_t>(w) * h * bpp];
    // Hands the array over to the picture; nothing in this helper or its callers deletes it.
    picture.SetMemoryData(data, w, h, alpha, rgbOrder, bottomUp);
    for (int y = 0; y < h; ++y)
    {
        // GetLine takes the row as seen, not as stored, so the same loop fills top-down and
        // bottom-up pictures alike.
        char* p = picture.GetLine(y);
        // InsertPixel returns the address of the next pixel and drops alpha in a 3-byte picture.
        // The values must fit a byte: the largest picture filled here, 10 x 4, reaches 10 * 9 + 3
        // = 93.
        for (int x = 0; x < w; ++x)
            p = picture.InsertPixel(p, static_cast<unsigned char>(x), static_cast<unsigned char>(y),
                                    static_cast<unsigned char>(10 * x + y), static_cast<unsigned char>(255 - x));
    }
}

std::vector<int> Channels(const TPictureMEM& picture, int x, int y)
{
    // Alpha is preset because GetPixel leaves it alone when the picture has no alpha channel; such
    // pixels therefore read as 255 in the expectations below.
    unsigned char r, g, b, a = 255;
    picture.GetPixel(picture.GetLine(y) + x * picture.GetBytesPerPixel(), r, g, b, a);
    return {r, g, b, a};
}
} // namespace

TEST(PictureMemTest, SizeChecksAndBlocks)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        int64_t blockSize; // -1: the heap
        bool ok;
        const char* log;   // expected record (null: none)
        bool inBlock = true; // with a block: the data lies in it
    };
    // The cast comes first so that the product is computed in 64 bits: 40,000,000,000 does not fit
    // an int.
    const int64_t full = int64_t(100000) * 100000 * 4;
    // Four bytes a pixel give the numbers. 100000 x 100000 is 39,062,500 KB. 16384 x 16385 is
    // 1,073,807,360 bytes, or 1,048,640 KB, one row of 64 KB more than 1 GiB. 10 x 10 needs 400
    // bytes and misses a 399-byte block, and 2600 x 2000 needs 20,800,000. The last two fall back
    // to the heap and still succeed.
    const Case cases[] = {
        {"largest side: over its block and too large for a buffer of its own", 100000, 100000, 1024, false,
         "Could not reserve memory (39062500 KB) for image 'pics/hall.png'. Largest available memory block is 1 KB"},
        {"over its block by one byte past the largest own buffer", 16384, 16385, 1024, false,
         "Could not reserve memory (1048640 KB)"},
        {"block of exactly the byte count", 100000, 100000, full, true, nullptr},
        {"width above the limit", 100001, 1, -1, false, "Image size of"},
        {"height above the limit", 1, 100001, -1, false, "Image size of"},
        {"negative width", -1, 5, -1, false, "Image size of"},
        {"block one byte short: a buffer of its own", 10, 10, 399, true, nullptr, false},
        {"2600 x 2000 over the 20,480,000-byte block: a buffer of its own", 2600, 2000, 20480000, true, nullptr,
         false},
        {"size 0 on the heap", 0, 0, -1, true, nullptr},
        {"small picture on the heap", 3, 2, -1, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TLogCapture capture;
        // The block's data is never touched for these sizes: a fake address
        // stands for the 40 GB one.
        std::vector<char> storage(c.blockSize > 0 && c.blockSize < 4096 ? static_cast<size_t>(c.blockSize) : 1);
        // The storage and the block are declared before the picture, so they are destroyed after
        // it and its pointers stay valid to the end.
        TPictureMemBlock block{storage.data(), c.blockSize};
        TPictureMEM picture;
        // The path is quoted in the memory error, which the first case compares in full.
        picture.SetPath(TCharHolder("pics/hall.png"));
        if (c.blockSize >= 0)
            picture.SetMemoryBlock(&block);
        // Orders a previous picture left behind are replaced by the
        // renderer's (RGB, top-down without one), also on failure.
        picture.SetMemoryData(nullptr, 0, 0, false, false, true);
        // Has to follow SetMemoryData, which has just set the size to 0 x 0.
        picture.SetImageSize(c.width, c.height);
        EXPECT_EQ(picture.InitMemory(true), c.ok);
        EXPECT_EQ(picture.GetMemoryData() != nullptr, c.ok);
        if (c.log)
        {
            EXPECT_TRUE(capture.Has(-1, c.log));
        }
        else
        {
            EXPECT_EQ(capture.Count(-1), 0);
        }
        // A refused size is left out of the order check, as InitMemory need not get as far as
        // setting the orders. The null log is replaced by an empty text because std::string cannot
        // be built from a null pointer.
        if (std::string(c.log ? c.log : "").find("Image size") == std::string::npos)
        {
            EXPECT_TRUE(picture.IsRGBOrder());
            EXPECT_FALSE(picture.IsBottomUp());
        }
        if (c.ok)
        {
            EXPECT_EQ(picture.GetBytesPerPixel(), 4);
            // Rows are packed without padding: width 3 gives 12 bytes.
            EXPECT_EQ(picture.GetLineSize(), c.width * 4);
        }
        if (c.ok && c.blockSize >= 0)
        {
            EXPECT_EQ(picture.GetMemoryData() == reinterpret_cast<unsigned char*>(storage.data()), c.inBlock);
        }
        if (c.ok && !c.inBlock)
        {
            // The whole buffer is the picture's (ASan checks the last row).
            char* last = picture.GetLine(c.height - 1);
            ASSERT_NE(last, nullptr);
            // Writes the final byte of the buffer. The picture is top-down here, so for 10 x 10
            // this is byte 39 of the last row and byte 399 of 400.
            last[static_cast<size_t>(c.width) * 4 - 1] = 1;
        }
        picture.ClearMemData();
    }
}

TEST(PictureMemTest, OrdersComeFromTheRenderer)
{
    // A renderer that reads its frames back bottom-up in BGR order.
    struct TBgrRenderer : TRecordingRenderer
    {
        TBgrRenderer()
        {
            m_picRGBOrder = false;
            m_picBottomUp = true;
        }
    } renderer;
    // Points the global at a local object, so it must be reset before the test ends. Other tests
    // in this file count on the orders used without a renderer.
    graphics = &renderer;
    std::vector<char> storage(16);
    TPictureMemBlock block{storage.data(), 16};
    // Side 2 needs 2 x 2 x 4 = 16 bytes and fills the block exactly; side 3 needs 36 and gets its
    // own buffer. Both paths must take over the renderer's orders.
    for (int side : {2, 3})
    {
        SCOPED_TRACE(side == 2 ? "fits the block" : "a buffer of its own");
        TLogCapture capture;
        TPictureMEM picture;
        picture.SetMemoryBlock(&block);
        picture.SetImageSize(side, side);
        EXPECT_TRUE(picture.InitMemory(true));
        EXPECT_FALSE(picture.IsRGBOrder());
        EXPECT_TRUE(picture.IsBottomUp());
    }
    graphics = nullptr;
}

TEST(PictureMemTest, BlockMemoryIsNeverFreedByThePicture)
{
    // ASan reports a double free if a picture frees what its block owns.
    TPictureMemBlock block{new char[64], 64};
    {
        TPictureMEM picture;
        picture.SetMemoryBlock(&block);
        // 4 x 4 pixels of 4 bytes are exactly the 64 bytes of the block.
        picture.SetImageSize(4, 4);
        ASSERT_TRUE(picture.InitMemory(true));
        picture.SetMemoryBlock(nullptr); // dropped after decoding into it
    }
    {
        TPictureMEM picture;
        picture.SetMemoryBlock(&block);
        picture.SetMemoryData(block.data, 4, 4, true, true, true); // a capture in the block
        // The block is detached before the memory is cleared, so the picture must still know then
        // that the data is not its own to free.
        picture.SetMemoryBlock(nullptr);
        picture.ClearMemData();
    }
    // The one place that frees the array, after both pictures are gone.
    delete[] block.data;
}

TEST(PictureMemTest, RowsAndPixelsInEveryOrder)
{
    for (bool bottomUp : {false, true})
        for (bool rgbOrder : {true, false})
            for (bool alpha : {true, false})
            {
                SCOPED_TRACE(testing::Message() << "bottomUp " << bottomUp << " rgb " << rgbOrder << " alpha " << alpha);
                TPictureMEM picture;
                FillPattern(picture, 5, 3, alpha, rgbOrder, bottomUp);
                const int bpp = alpha ? 4 : 3;
                // No row padding even for 3-byte pixels: 45 bytes, or 60 with alpha.
                EXPECT_EQ(picture.GetMemorySize(), 5 * 3 * bpp);
                EXPECT_EQ(picture.GetLine(-1), nullptr);
                EXPECT_EQ(picture.GetLine(3), nullptr);
                // Row 0 is stored last in a bottom-up picture.
                const char* stored0 = reinterpret_cast<char*>(picture.GetMemoryData()) + (bottomUp ? 2 * 5 * bpp : 0);
                EXPECT_EQ(picture.GetLine(0), stored0);
                // Byte 0 holds red in RGB order, blue in BGR order.
                const unsigned char* p = reinterpret_cast<unsigned char*>(picture.GetLine(1)) + 2 * bpp;
                // Pixel (2, 1) has red 2 and blue 10 * 2 + 1 = 21; green sits in the middle in
                // either order.
                EXPECT_EQ(p[0], rgbOrder ? 2 : 21);
                EXPECT_EQ(p[2], rgbOrder ? 21 : 2);
                EXPECT_EQ(Channels(picture, 2, 1), (std::vector<int>{2, 1, 21, alpha ? 253 : 255}));
                // The packed colour has red in the lowest byte whatever the storage order: 2 + 256
                // + 1,376,256 = 1,376,514.
                EXPECT_EQ(picture.GetPixel(wxPoint(2, 1), 1.0f), 2 + 256 * 1 + 65536 * 21);
                // Without an alpha channel GetAlphaAt gives 0, unlike Channels, whose preset gives
                // 255.
                EXPECT_EQ(picture.GetAlphaAt(wxPoint(2, 1)), alpha ? 253 : 0);
                for (const wxPoint& outside : {wxPoint(-1, 0), wxPoint(5, 0), wxPoint(0, 3), wxPoint(0, -1)})
                {
                    EXPECT_EQ(picture.GetPixel(outside, 1.0f), 0);
                    EXPECT_EQ(picture.GetAlphaAt(outside), 0);
                }
                // Mirroring swaps left and right and leaves the rows in place. Column 0 with red 0
                // moves to column 4, and (0, 2) now shows the former (4, 2): red 4, green 2, blue
                // 42, alpha 255 - 4.
                picture.Mirror();
                EXPECT_EQ(Channels(picture, 4, 1)[0], 0);
                EXPECT_EQ(Channels(picture, 0, 2), (std::vector<int>{4, 2, 42, alpha ? 251 : 255}));
            }
}

TEST(PictureMemTest, PixelWritesAndScaledReads)
{
    TPictureMEM picture;
    FillPattern(picture, 2, 1, false, true, false);
    char* first = picture.GetLine(0);
    // The picture has 3 bytes a pixel, so alpha 7 is dropped and the pointer moves by 3. Writing a
    // fourth byte would destroy the red of the neighbour.
    EXPECT_EQ(picture.InsertPixel(first, 200, 100, 51, 7), first + 3);
    EXPECT_EQ(static_cast<unsigned char>(first[3]), 1); // the next pixel is untouched
    // Each channel is scaled and cut off, not rounded: 51 * 0.5 = 25.5 becomes 25.
    EXPECT_EQ(picture.GetPixel(wxPoint(0, 0), 0.5f), 100 + 256 * 50 + 65536 * 25);
    EXPECT_EQ(picture.GetPixel(wxPoint(0, 0), 1.0f), 200 + 256 * 100 + 65536 * 51);
    // A factor above 1 acts like 1, so no channel can overflow into the next one of the packed
    // value.
    EXPECT_EQ(picture.GetPixel(wxPoint(0, 0), 2.0f), 200 + 256 * 100 + 65536 * 51);
    // GetLine gives null for a row that does not exist, and InsertPixel passes such a null on
    // without writing.
    EXPECT_EQ(picture.InsertPixel(nullptr, 1, 2, 3, 4), nullptr);

    TPictureMEM bgr;
    FillPattern(bgr, 1, 1, true, false, false);
    char* p = bgr.GetLine(0);
    EXPECT_EQ(bgr.InsertPixel(p, 9, 8, 7, 6), p + 4);
    // BGR order swaps red and blue only; alpha stays the fourth byte. The values are below 128 so
    // that a signed char converts to the same int.
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{7, 8, 9, 6}));
    // Empty pictures.
    TPictureMEM empty;
    EXPECT_EQ(empty.GetLine(0), nullptr);
    EXPECT_EQ(empty.GetPixel(wxPoint(0, 0), 1.0f), 0);
    EXPECT_EQ(empty.GetMemorySize(), 0);
}

TEST(PictureMemTest, HitTestMasks)
{
    struct Case
    {
        int width, height;
        eTransparencyMode mode;
        bool alpha;
        bool ok;
        int bytesPerRow;
        std::vector<unsigned char> mask;
    };
    // Transparent pixels: alpha 0 and colour (0, 0, 0) at (0, 0) and (8, 4);
    // the key colour (1, 2, 3) at (4, 0).
    const Case cases[] = {
        {5, 5, eTransparencyAlpha, true, true, 1, {0x01, 0x00}},
        {9, 9, eTransparencyAlpha, true, true, 1, {0x01, 0x04, 0x00}},
        {9, 9, eTransparencyColorKey, true, true, 1, {0x02, 0x00, 0x00}},
        {9, 9, eTransparencyNone, false, true, 1, {0x01, 0x04, 0x00}},
        {40, 1, eTransparencyAlpha, true, true, 2, {0x01, 0x00}},
        {9, 9, eTransparencyAlpha, false, false, 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mode " << c.mode);
        TPictureMEM picture;
        const int bpp = c.alpha ? 4 : 3;
        picture.SetMemoryData(new char[static_cast<size_t>(c.width) * c.height * bpp](), c.width, c.height, c.alpha,
                              true, false);
        for (int y = 0; y < c.height; ++y)
        {
            char* p = picture.GetLine(y);
            for (int x = 0; x < c.width; ++x)
            {
                const bool hole = (x == 0 && y == 0) || (x == 8 && y == 4);
                const bool key = x == 4 && y == 0;
                p = key ? picture.InsertPixel(p, 1, 2, 3, 255)
                        : picture.InsertPixel(p, hole ? 0 : 50, hole ? 0 : 60, hole ? 0 : 70, hole ? 0 : 255);
            }
        }
        unsigned char* mask = nullptr;
        // Starts at an impossible value, since the row size is expected to be set even in the case
        // that fails.
        int bytesPerRow = -1;
        // 0x030201 is the key with red 1 in the lowest byte, green 2 and blue 3.
        EXPECT_EQ(picture.CreateTransparencyBitmap(0x030201, c.mode, mask, bytesPerRow), c.ok);
        EXPECT_EQ(bytesPerRow, c.bytesPerRow);
        if (c.ok)
        {
            EXPECT_EQ(std::vector<unsigned char>(mask, mask + c.mask.size()), c.mask);
        }
        // The mask belongs to the caller. After a failure it may still be null, which delete[]
        // accepts.
        delete[] mask;
    }
    TPictureMEM empty;
    // A size alone gives no pixels: without memory the call must fail and leave the mask null.
    empty.SetImageSize(8, 8);
    unsigned char* mask = nullptr;
    int bytesPerRow = 0;
    EXPECT_FALSE(empty.CreateTransparencyBitmap(0, eTransparencyColorKey, mask, bytesPerRow));
    EXPECT_EQ(mask, nullptr);
}

TEST(PictureMemTest, PasteClipsToBothPictures)
{
    struct Case
    {
        const char* name;
        wxRect rect;
        wxPoint point;
        // Expected red (source column) at each destination column of row 1,
        // -1 where the destination keeps its fill.
        std::vector<int> row1;
    };
    // The source is 10 wide and the target 12. A rectangle at x = -2 loses 2 of its 10 columns but
    // still starts at source column 0. A point at x = -3 skips source columns 0 to 2 instead. At x
    // = 9 just 12 - 9 = 3 columns fit.
    const Case cases[] = {
        {"whole source (-1,-1,0,0)", wxRect(-1, -1, 0, 0), wxPoint(0, 0), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -1}},
        {"whole source (0,0,0,0)", wxRect(0, 0, 0, 0), wxPoint(2, 0), {-1, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"negative x shortens the width", wxRect(-2, 0, 10, 10), wxPoint(0, 0), {0, 1, 2, 3, 4, 5, 6, 7, -1, -1, -1, -1}},
        {"negative point cuts the leading part", wxRect(0, 0, 10, 10), wxPoint(-3, -1), {3, 4, 5, 6, 7, 8, 9, -1, -1, -1, -1, -1}},
        {"cut at this picture's right edge", wxRect(0, 0, 10, 10), wxPoint(9, 0), {-1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2}},
        {"point beyond this picture", wxRect(0, 0, 10, 10), wxPoint(20, 0), std::vector<int>(12, -1)},
        {"rectangle beyond the source", wxRect(11, 0, 5, 5), wxPoint(0, 0), std::vector<int>(12, -1)},
    };
    for (bool sameLayout : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << (sameLayout ? " (rows copied)" : " (pixel by pixel)"));
            TPictureMEM source;
            FillPattern(source, 10, 4, true, true, false);
            TPictureMEM target;
            // The first layout matches the source, 4 bytes top-down. The other has 3 bytes and is
            // bottom-up, so whole rows cannot be copied.
            target.SetMemoryData(new char[12 * 4 * (sameLayout ? 4 : 3)](), 12, 4, sameLayout, true, !sameLayout);
            for (int y = 0; y < 4; ++y)
            {
                // The fill cannot be mistaken for pasted pixels: the source has no colour value
                // above 93 and no alpha below 246.
                char* p = target.GetLine(y);
                for (int x = 0; x < 12; ++x)
                    p = target.InsertPixel(p, 200, 200, 200, 9);
            }
            // Clipping everything away still counts as success; only missing memory makes Paste
            // fail, as the calls after the loop check.
            EXPECT_TRUE(target.Paste(source, c.rect, c.point));
            // With the point at y = -1 the first source row is cut, so target row 1 shows source
            // row 1 + 1 = 2.
            const int sourceRow = 1 - std::min(c.point.y, 0);
            for (int x = 0; x < 12; ++x)
            {
                const std::vector<int> got = Channels(target, x, 1);
                const std::vector<int> want =
                    c.row1[x] < 0 ? std::vector<int>{200, 200, 200, sameLayout ? 9 : 255}
                                  : std::vector<int>{c.row1[x], sourceRow, 10 * c.row1[x] + sourceRow,
                                                     sameLayout ? 255 - c.row1[x] : 255};
                EXPECT_EQ(got, want) << x;
            }
        }
    TPictureMEM empty;
    TPictureMEM source;
    FillPattern(source, 2, 2, true, true, false);
    EXPECT_FALSE(empty.Paste(source, wxRect(0, 0, 0, 0), wxPoint(0, 0)));
    EXPECT_FALSE(source.Paste(empty, wxRect(0, 0, 0, 0), wxPoint(0, 0)));
}

TEST(PictureMemTest, PasteWithColourKeyAndCopies)
{
    TPictureMEM source;
    FillPattern(source, 3, 1, false, false, false); // BGR, pixels (0,0,0), (1,0,10), (2,0,20)
    TPictureMEM target;
    // The key is red 1, green 0, blue 10, the second source pixel. The copy gets 4 bytes a pixel
    // although the source has 3, because the match is recorded as alpha 0.
    target.SetTransparency(eTransparencyColorKey, 1 + 65536 * 10);
    target.SetImageSize(3, 1);
    ASSERT_TRUE(target.CopyFrom(source, wxRect(0, 0, 0, 0)));
    ASSERT_EQ(target.GetBytesPerPixel(), 4);
    EXPECT_EQ(Channels(target, 0, 0), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(Channels(target, 1, 0), (std::vector<int>{1, 0, 10, 0}));
    EXPECT_EQ(Channels(target, 2, 0), (std::vector<int>{2, 0, 20, 255}));

    TPictureMEM framed;
    // Copies source columns 1 and 2 to (2, 1) and (3, 1) of a new 4 x 2 picture. The rest takes
    // the background 0x0000FF, which is red, as red is the lowest byte. No key is set, so the
    // result keeps 3 bytes a pixel.
    ASSERT_TRUE(framed.CopyFrom(source, wxRect(1, 0, 2, 1), wxSize(4, 2), wxPoint(2, 1), 0x0000FF));
    EXPECT_EQ(framed.GetMemWidth(), 4);
    EXPECT_EQ(framed.GetBytesPerPixel(), 3);
    EXPECT_EQ(Channels(framed, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Channels(framed, 2, 1), (std::vector<int>{1, 0, 10, 255}));
    EXPECT_EQ(Channels(framed, 3, 1), (std::vector<int>{2, 0, 20, 255}));
}

TEST(PictureMemTest, ResizeKeepsOrdersAndFailsClean)
{
    // A bottom-up capture: top half white, bottom half black.
    TPictureMEM capture;
    const int w = 16, h = 16;
    capture.SetMemoryData(new char[w * h * 3], w, h, false, true, true);
    for (int y = 0; y < h; ++y)
    {
        char* p = capture.GetLine(y);
        for (int x = 0; x < w; ++x)
            p = capture.InsertPixel(p, y < h / 2 ? 255 : 0, y < h / 2 ? 255 : 0, y < h / 2 ? 255 : 0, 0);
    }
    TPictureMEM small;
    ASSERT_TRUE(small.ResizeImage(capture, wxPoint(8, 8), false, true));
    EXPECT_EQ(small.GetBytesPerPixel(), 3);
    EXPECT_TRUE(small.IsBottomUp());
    EXPECT_EQ(small.GetMemWidth(), 8);
    // Swapped rows would exchange white and black here. Rows 0 and 7 lie away from the edge
    // between rows 3 and 4, and the limits leave room for the filter's blending.
    EXPECT_GT(Channels(small, 3, 0)[0], 240);
    EXPECT_LT(Channels(small, 3, 7)[0], 15);

    TPictureMEM empty;
    TPictureMEM target;
    // Gives the target a picture first, to show that a failed resize drops it instead of leaving
    // the old pixels.
    FillPattern(target, 2, 2, true, true, false);
    EXPECT_FALSE(target.ResizeImage(empty, wxPoint(4, 4), false, false));
    EXPECT_EQ(target.GetMemoryData(), nullptr);
    TLogCapture capture2;
    EXPECT_FALSE(target.ResizeImage(capture, wxPoint(0, 0), false, true));
    EXPECT_EQ(target.GetMemoryData(), nullptr);
}

TEST(PictureMemTest, WeightingFunction)
{
    // Values of the cubic B-spline: the weights 1/6, 4/6 and 1/6 at -1, 0 and 1 add up to 1, and
    // from distance 2 on the weight is 0. At 0.5 it is 2/3 - 1/4 + 1/16 = 23/48.
    const std::pair<double, double> cases[] = {{0, 4.0 / 6}, {-2, 0}, {1, 1.0 / 6}, {-1, 1.0 / 6}, {2, 0}, {-3, 0}, {0.5, 23.0 / 48}};
    for (const auto& c : cases)
        EXPECT_NEAR(TPictureMEM::WeightingFunction(c.first), c.second, 1e-12) << c.first;
}
