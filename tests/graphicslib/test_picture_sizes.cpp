// The size a picture reader gives is what it keeps and what its file can
// hold: a GIF is its logical screen, its frame drawn at its place and
// clipped; a PCX is as wide as its scanlines; a header that claims more
// pixels than the file's bytes could ever describe is refused before any
// buffer is made for it.
#include "graphicslib/picture_jpg.h"
#include "graphicslib/picture_png.h"
#include "picture_test_support.h"

#include "baselib/log.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace picturetest;

namespace
{
void PatchLE16(Bytes& bytes, size_t at, int value)
{
    bytes[at] = static_cast<unsigned char>(value & 0xFF);
    bytes[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

void PatchBE32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// A GIF of 35 bytes: a 16 x 16 logical screen with a two-colour table (black,
// red) and one frame of 16384 x 16384 pixels whose LZW data is a clear code,
// one red pixel and the end code.
Bytes FrameLargerThanScreen()
{
    Bytes gif{'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0x80, 0, 0,
              // the screen's colour table
              0, 0, 0, 255, 0, 0,
              // the image descriptor: at (0, 0), 16384 x 16384, no table
              0x2C, 0, 0, 0, 0, 0x00, 0x40, 0x00, 0x40, 0x00,
              // code size 2; codes 4 (clear), 1, 5 (end) of 3 bits each
              2, 2, 0x4C, 0x01, 0,
              // trailer
              0x3B};
    return gif;
}

// The header alone: whether it is read, and the size it gives.
DecodeResult HeaderOnly(TPictureFormat& reader, const filetest::TempDir& dir, const Bytes& bytes)
{
    DecodeResult result;
    const std::string path = dir.Path("header.bin");
    filetest::WriteFile(path, bytes);
    TFile file;
    EXPECT_TRUE(file.OpenRead(wxFileName(wxString::FromUTF8(path))));
    result.header = reader.ReadHeader(file, &result.width, &result.height);
    reader.CleanUp();
    return result;
}

// Offset of the first JPEG marker `code` (0xFF code).
size_t JpegMarkerAt(const Bytes& jpeg, unsigned char code)
{
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code)
            return i;
    return jpeg.size();
}
} // namespace

TEST(PictureSizesTest, AGifFrameLargerThanItsScreenTakesTheScreensSize)
{
    filetest::TempDir dir("qvsizes");
    const Bytes gif = FrameLargerThanScreen();
    ASSERT_EQ(gif.size(), 35u);
    std::vector<char> memory(1 << 20);
    TPictureMemBlock block{memory.data(), static_cast<int64_t>(memory.size())};
    TPictureMEM picture;
    picture.SetMemoryBlock(&block);
    TPictureGIF reader;
    const DecodeResult result = Decode(reader, dir, gif, picture);
    ASSERT_TRUE(result.header);
    EXPECT_EQ(result.width, 16);
    EXPECT_EQ(result.height, 16);
    ASSERT_TRUE(result.data);
    // The buffer is the screen's: 1 KiB, inside the block.
    EXPECT_EQ(picture.GetMemWidth(), 16);
    EXPECT_EQ(picture.GetMemHeight(), 16);
    EXPECT_EQ(picture.GetMemorySize(), 16 * 16 * 4);
    EXPECT_LE(picture.GetMemorySize(), 4 << 20);
    EXPECT_EQ(PixelAt(picture, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(picture, 1, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(picture, 15, 15), (Rgba{0, 0, 0, 0}));
    picture.ClearMemData();
}

TEST(PictureSizesTest, AGifFrameIsDrawnAtItsPlaceOnTheScreenAndClipped)
{
    filetest::TempDir dir("qvsizes");
    struct Case
    {
        const char* what;
        int screenWidth, screenHeight;
        int left, top, width, height;
        bool interlace;
    };
    const std::vector<Case> cases{
        {"inside the screen", 6, 4, 2, 1, 3, 2, false},
        {"over the right and bottom edges", 6, 4, 4, 2, 4, 3, false},
        {"larger than the screen", 4, 4, 0, 0, 9, 7, false},
        {"interlaced, over the bottom edge", 5, 6, 1, 2, 3, 9, true},
        {"wholly outside the screen", 4, 4, 10, 10, 3, 3, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        picturedata::GifImage gif;
        gif.screenWidth = test.screenWidth;
        gif.screenHeight = test.screenHeight;
        gif.left = test.left;
        gif.top = test.top;
        gif.width = test.width;
        gif.height = test.height;
        gif.interlace = test.interlace;
        gif.globalTable = picturedata::TestPalette(16);
        gif.pixels = picturedata::TestIndices(test.width, test.height, 15);
        // Index 15 never appears in the frame: a pixel of that colour would
        // be one of the block's old bytes read as a colour.
        gif.minCodeSize = 4;
        TPictureMEM picture;
        TPictureGIF reader;
        const DecodeResult result = Decode(reader, dir, picturedata::EncodeGif(gif), picture);
        ASSERT_TRUE(result.header);
        ASSERT_TRUE(result.data);
        ASSERT_EQ(result.width, test.screenWidth);
        ASSERT_EQ(result.height, test.screenHeight);
        for (int y = 0; y < test.screenHeight; ++y)
            for (int x = 0; x < test.screenWidth; ++x)
            {
                const int fx = x - test.left;
                const int fy = y - test.top;
                const bool inFrame = fx >= 0 && fy >= 0 && fx < test.width && fy < test.height;
                const Rgba expected =
                    inFrame ? Opaque(gif.globalTable[static_cast<size_t>(gif.pixels[static_cast<size_t>(fy * test.width + fx)])])
                            : Rgba{0, 0, 0, 0};
                ASSERT_EQ(PixelAt(picture, x, y), expected) << "at " << x << "," << y;
            }
        picture.ClearMemData();
    }
}

TEST(PictureSizesTest, APcxIsAsWideAsItsScanlines)
{
    filetest::TempDir dir("qvsizes");
    for (const int planes : {1, 3})
    {
        SCOPED_TRACE(planes);
        picturedata::PcxImage pcx;
        pcx.width = 6;
        pcx.height = 4;
        pcx.planes = planes;
        pcx.palette = picturedata::TestPalette(256);
        for (int i = 0; i < 6 * 4 * planes; ++i)
            pcx.pixels.push_back(static_cast<unsigned char>(17 * i + 3));
        Bytes file = picturedata::EncodePcx(pcx);
        TPictureMEM plain;
        TPicturePCX plainReader;
        ASSERT_TRUE(Decode(plainReader, dir, file, plain).data);
        // Xmax claims 60000 columns; the scanlines still hold 6 bytes.
        PatchLE16(file, 8, 59999);
        TPictureMEM wide;
        TPicturePCX reader;
        const DecodeResult result = Decode(reader, dir, file, wide);
        ASSERT_TRUE(result.header);
        EXPECT_EQ(result.width, 6);
        EXPECT_EQ(result.height, 4);
        ASSERT_TRUE(result.data);
        ASSERT_EQ(wide.GetMemorySize(), plain.GetMemorySize());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(PixelAt(wide, x, y), PixelAt(plain, x, y)) << x << "," << y;
        plain.ClearMemData();
        wide.ClearMemData();
    }
}

TEST(PictureSizesTest, HeadersThatClaimMorePixelsThanTheirBytesCanHoldAreRefused)
{
    using namespace picturedata;
    filetest::TempDir dir("qvsizes");
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<TPictureFormat>()> reader;
        Bytes file;
        // The warning that names the refusal.
        const char* warning;
    };
    std::vector<Case> cases;

    // A GIF whose 1 x 1 frame lies on a 16384 x 16384 screen.
    GifImage dot;
    dot.width = 1;
    dot.height = 1;
    dot.screenWidth = 16384;
    dot.screenHeight = 16384;
    dot.globalTable = TestPalette(4);
    dot.pixels = {1};
    dot.minCodeSize = 2;
    cases.push_back({"GIF screen", [] { return std::make_unique<TPictureGIF>(); }, EncodeGif(dot), "more than its"});

    // PCX files whose Ymax claims 60000 scanlines.
    PcxImage pcx;
    pcx.width = 16;
    pcx.height = 2;
    pcx.palette = TestPalette(256);
    pcx.pixels.assign(32, 7);
    Bytes palette = EncodePcx(pcx);
    PatchLE16(palette, 10, 59999);
    cases.push_back({"PCX palette", [] { return std::make_unique<TPicturePCX>(); }, palette, "more than its"});
    pcx.planes = 3;
    pcx.pixels.assign(96, 7);
    Bytes planes = EncodePcx(pcx);
    PatchLE16(planes, 10, 59999);
    cases.push_back({"PCX planes", [] { return std::make_unique<TPicturePCX>(); }, planes, "more than its"});

    // A PNG whose IHDR (with its CRC made anew) claims 16384 x 16384.
    Bytes png = EncodePngRgba(4, 4, TestPattern(4, 4));
    PatchBE32(png, 16, 16384);
    PatchBE32(png, 20, 16384);
    PatchBE32(png, 29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
    cases.push_back({"PNG", [] { return std::make_unique<TPicturePNG>(); }, png, "larger than the file's bytes"});

    // A JPEG whose frame header claims 16384 x 16384.
    Bytes rgb(8 * 8 * 3, 90);
    Bytes jpeg = EncodeJpeg(8, 8, 3, rgb);
    const size_t sof = JpegMarkerAt(jpeg, 0xC0);
    ASSERT_LT(sof + 9, jpeg.size());
    jpeg[sof + 5] = 0x40;
    jpeg[sof + 6] = 0x00;
    jpeg[sof + 7] = 0x40;
    jpeg[sof + 8] = 0x00;
    cases.push_back({"JPEG", [] { return std::make_unique<TPictureJPG>(); }, jpeg, "more than its"});

    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        TLogCapture capture;
        const auto reader = test.reader();
        const DecodeResult result = HeaderOnly(*reader, dir, test.file);
        EXPECT_FALSE(result.header) << result.width << " x " << result.height;
        EXPECT_TRUE(capture.Has(eLogWarning, test.warning));
    }
}

TEST(PictureSizesTest, TheFrameLargerThanItsScreenIsAFuzzSeed)
{
    // The committed seed of the GIF fuzz target is the file of the first
    // test, byte for byte.
    const char* data = std::getenv("QV_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const std::string path = std::string(data) + "/fuzz/corpus/picture_gif/frame-larger-than-screen.gif";
    EXPECT_EQ(filetest::ReadFile(path), FrameLargerThanScreen()) << path;
}
