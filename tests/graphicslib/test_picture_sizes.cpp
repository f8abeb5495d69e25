// The size a picture reader gives is what it keeps and what its file can
// hold: a GIF is its logical screen, its frame drawn at its place and
// clipped; a PCX is as wide as its scanlines; a header that claims more
// pixels than the file's bytes could ever describe is refused before any
// buffer is made for it; an arithmetic-coded JPEG or a WebP, whose file can
// describe a picture of one colour of any size in a few bytes, is taken
// past the main picture block only in proportion to its file, and a JPEG
// of several scans only while libjpeg's buffer of coefficients stays
// within 1 GiB.
#include "graphicslib/picture_jpg.h"
#include "graphicslib/picture_png.h"
#include "graphicslib/picture_webp.h"
#include "picture_test_support.h"

#include "baselib/log.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <utility>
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

// A GIF of a 16 x 16 screen with a frame of one colour (index 1 of four)
// at (left, top), its data as dense as LZW gets; `codes` gets the number of
// its codes.
picturedata::GifImage OneColourFrame(int left, int top, int width, int height, bool interlace, int64_t* codes)
{
    picturedata::GifImage gif;
    gif.screenWidth = 16;
    gif.screenHeight = 16;
    gif.left = left;
    gif.top = top;
    gif.width = width;
    gif.height = height;
    gif.interlace = interlace;
    gif.globalTable = picturedata::TestPalette(4);
    gif.minCodeSize = 2;
    gif.lzwData = picturedata::EncodeLzwOneIndex(int64_t{width} * height, 1, 2, codes);
    return gif;
}

// The 25 bytes that stopped the JPEG fuzz target: the frame header of an
// arithmetic-coded progressive grey picture of 8280 x 30987 pixels and a
// scan header without data.
Bytes ArithmeticLargerThanItsFile()
{
    return Bytes{0xFF, 0xD8, 0xFF, 0xCA, 0x00, 0x0B, 0x08, 0x79, 0x0B, 0x20, 0x58, 0x01, 0x01,
                 0x11, 0x08, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x19, 0x00, 0x00};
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

// Sets the height and width in the JPEG's frame header (marker `sof`).
void PatchJpegSize(Bytes& jpeg, unsigned char sof, int width, int height)
{
    const size_t at = JpegMarkerAt(jpeg, sof);
    ASSERT_LT(at + 9, jpeg.size());
    jpeg[at + 5] = static_cast<unsigned char>(height >> 8);
    jpeg[at + 6] = static_cast<unsigned char>(height & 0xFF);
    jpeg[at + 7] = static_cast<unsigned char>(width >> 8);
    jpeg[at + 8] = static_cast<unsigned char>(width & 0xFF);
}

// The JPEG with a comment segment of `length` bytes after its start: a
// larger file of the same picture.
Bytes WithComment(const Bytes& jpeg, size_t length)
{
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.push_back(0xFF);
    out.push_back(0xFE);
    out.push_back(static_cast<unsigned char>((length + 2) >> 8));
    out.push_back(static_cast<unsigned char>((length + 2) & 0xFF));
    out.insert(out.end(), length, 'c');
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

picturedata::JpegCoding Arithmetic(bool progressive, bool fullChroma = false)
{
    picturedata::JpegCoding coding;
    coding.arithmetic = true;
    coding.progressive = progressive;
    coding.fullChroma = fullChroma;
    return coding;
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
        {"interlaced, larger than the screen", 7, 5, 0, 0, 40, 37, true},
        {"interlaced, over the right edge, below the top", 9, 30, 5, 3, 30, 20, true},
        {"interlaced, only its first row on the screen", 6, 4, 1, 3, 8, 23, true},
        {"interlaced, its rows 0 and 1 on the screen (passes 1 and 4)", 6, 2, 0, 0, 6, 21, true},
        {"its last column on the screen", 5, 9, 4, 0, 60, 50, false},
        {"one column wide, far taller than the screen", 3, 3, 1, 1, 1, 300, false},
        {"interlaced, one column wide, far taller than the screen", 3, 3, 1, 0, 1, 300, true},
        {"wider than the screen, past its bottom", 8, 8, 2, 5, 500, 40, false},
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

// A frame of 65535 x 65535 pixels of one colour (1.6 MB of codes, each the
// longest run the table holds) on a screen of 16 x 16: the decoder passes
// over what lies off the screen a code's string at a time and stops once no
// row to come lies on the screen, so its steps follow the codes and the
// screen, not the frame's 4.3 billion pixels.
TEST(PictureSizesTest, AGifFrameOffTheScreenCostsItsCodesNotItsArea)
{
    filetest::TempDir dir("qvsizes");
    struct Case
    {
        const char* what;
        int left, top, width, height;
        bool interlace;
    };
    const std::vector<Case> cases{
        {"at the screen's corner", 0, 0, 65535, 65535, false},
        {"interlaced, at the screen's corner", 0, 0, 65535, 65535, true},
        {"over the right and bottom edges", 5, 9, 65535, 65535, false},
        {"interlaced, over the right and bottom edges", 5, 9, 65535, 65535, true},
        {"one row, over the right edge", 3, 2, 65535, 1, false},
        {"one column, over the bottom edge", 7, 1, 1, 65535, true},
    };
    constexpr int kScreen = 16;
    // The longest string an LZW code of a GIF can stand for.
    constexpr int64_t kLongestString = 4096;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        int64_t codes = 0;
        const picturedata::GifImage gif =
            OneColourFrame(test.left, test.top, test.width, test.height, test.interlace, &codes);
        TPictureMEM picture;
        TPictureGIF reader;
        const DecodeResult result = Decode(reader, dir, picturedata::EncodeGif(gif), picture);
        ASSERT_TRUE(result.header);
        ASSERT_TRUE(result.data);
        ASSERT_EQ(result.width, kScreen);
        ASSERT_EQ(result.height, kScreen);
        int64_t shown = 0;
        for (int y = 0; y < kScreen; ++y)
            for (int x = 0; x < kScreen; ++x)
            {
                const bool inFrame = x >= test.left && y >= test.top && x - test.left < test.width &&
                                     y - test.top < test.height;
                shown += inFrame ? 1 : 0;
                ASSERT_EQ(PixelAt(picture, x, y), inFrame ? Opaque(gif.globalTable[1]) : (Rgba{0, 0, 0, 0}))
                    << "at " << x << "," << y;
            }
        // A step per code, per row and per run passed over; the pixels
        // written; and the strings walked for them, each of which reaches
        // past the screen's part of a row by less than the longest string
        // on either side.
        const int64_t bound = 2 * codes + 2 * int64_t{test.height} + 2 * shown + 3 * kLongestString * kScreen + 16;
        EXPECT_LE(reader.DecodeSteps(), bound)
            << codes << " codes for " << int64_t{test.width} * test.height << " pixels";
        picture.ClearMemData();
    }
}

// A GIF's screen beyond its frame costs the file nothing: a small frame on
// a large screen is a file of a few dozen bytes, and is taken as a picture
// of a format whose file cannot vouch for its size is (up to the main
// picture block), the screen transparent around the frame.
TEST(PictureSizesTest, ASmallGifFrameOnALargeScreenIsTaken)
{
    filetest::TempDir dir("qvsizes");
    struct Case
    {
        int screenWidth, screenHeight;
        int left, top;
    };
    for (const Case& test : {Case{1000, 562, 0, 0}, Case{1920, 1080, 0, 0}, Case{1920, 1080, 1700, 900}})
    {
        SCOPED_TRACE(std::to_string(test.screenWidth) + " x " + std::to_string(test.screenHeight));
        picturedata::GifImage gif;
        gif.screenWidth = test.screenWidth;
        gif.screenHeight = test.screenHeight;
        gif.left = test.left;
        gif.top = test.top;
        gif.width = 1;
        gif.height = 1;
        gif.globalTable = picturedata::TestPalette(4);
        gif.pixels = {2};
        gif.minCodeSize = 2;
        const Bytes file = picturedata::EncodeGif(gif);
        EXPECT_LE(file.size(), 41u);
        TLogCapture capture;
        TPictureMEM picture;
        TPictureGIF reader;
        const DecodeResult result = Decode(reader, dir, file, picture);
        ASSERT_TRUE(result.header);
        ASSERT_TRUE(result.data);
        EXPECT_EQ(capture.Count(eLogWarning) + capture.Count(eLogError), 0);
        ASSERT_EQ(result.width, test.screenWidth);
        ASSERT_EQ(result.height, test.screenHeight);
        EXPECT_EQ(PixelAt(picture, test.left, test.top), Opaque(gif.globalTable[2]));
        long clear = 0;
        for (int y = 0; y < test.screenHeight; ++y)
            for (int x = 0; x < test.screenWidth; ++x)
                clear += PixelAt(picture, x, y) == Rgba{0, 0, 0, 0} ? 1 : 0;
        EXPECT_EQ(clear, long{test.screenWidth} * test.screenHeight - 1);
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
    cases.push_back({"GIF screen", [] { return std::make_unique<TPictureGIF>(); }, EncodeGif(dot), "too many for its"});
    // A GIF whose frame fills a screen of 2000 x 2000 (within the main
    // picture block) in a file of 40-odd bytes.
    GifImage filled = dot;
    filled.screenWidth = 2000;
    filled.screenHeight = 2000;
    Bytes filledFile = EncodeGif(filled);
    // After the header, the screen and its table of four colours, and the
    // image separator.
    const size_t descriptor = 6 + 7 + 3 * 4 + 1;
    ASSERT_EQ(filledFile[descriptor - 1], 0x2C);
    PatchLE16(filledFile, descriptor, 0);
    PatchLE16(filledFile, descriptor + 2, 0);
    PatchLE16(filledFile, descriptor + 4, 2000);
    PatchLE16(filledFile, descriptor + 6, 2000);
    cases.push_back({"GIF frame filling its screen", [] { return std::make_unique<TPictureGIF>(); }, filledFile,
                     "claims a frame whose 2000 x 2000 pixels on its screen are more than its"});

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

    // Arithmetic coding spends next to nothing on a block of one colour, so
    // such a file cannot vouch for its size: past the main picture block
    // (5,120,000 pixels) it must have a byte for every 10923 pixels.
    auto jpegReader = [] { return std::make_unique<TPictureJPG>(); };
    cases.push_back({"arithmetic progressive JPEG that stopped the fuzz target", jpegReader,
                     ArithmeticLargerThanItsFile(), "too many for its 25 bytes"});
    Bytes sequential = EncodeJpeg(8, 8, 3, rgb, 95, Arithmetic(false));
    PatchJpegSize(sequential, 0xC9, 16384, 16384);
    cases.push_back({"arithmetic sequential JPEG claiming 16384 x 16384", jpegReader, sequential,
                     "The arithmetic-coded JPEG file"});
    // A real file, one grey of 2400 x 2400 pixels: libjpeg makes it of 125
    // bytes, and it is refused with the rest (a picture of one colour that
    // large is no game's).
    cases.push_back({"arithmetic JPEG of one colour, larger than the main block", jpegReader,
                     EncodeJpeg(2400, 2400, 1, Bytes(size_t{2400} * 2400, 128), 95, Arithmetic(false)),
                     "The arithmetic-coded JPEG file"});
    // A progressive picture of 13400 x 13400 pixels at full chroma, in a
    // file large enough for its size (a comment of 20000 bytes): libjpeg
    // would hold 3 x 1675 x 1675 blocks of 128 bytes, more than 1 GiB.
    Bytes scans = WithComment(EncodeJpeg(8, 8, 3, rgb, 95, Arithmetic(true, true)), 20000);
    PatchJpegSize(scans, 0xCA, 13400, 13400);
    cases.push_back({"progressive JPEG whose coefficients pass 1 GiB", jpegReader, scans, "would take 1027 MB"});

    // WebP: a lossless image can spend no bit on a pixel; the same bound.
    const Bytes dotRgba{10, 20, 30, 255};
    cases.push_back({"lossless WebP of 38 bytes claiming 16383 x 16383",
                     [] { return std::make_unique<TPictureWebP>(); },
                     WebPClaimingSize(EncodeWebPLossless(1, 1, dotRgba), 16383, 16383), "too many for its 38 bytes"});
    cases.push_back({"lossy WebP claiming 16383 x 16383", [] { return std::make_unique<TPictureWebP>(); },
                     WebPClaimingSize(EncodeWebPLossy(1, 1, dotRgba), 16383, 16383),
                     "claims 16383 x 16383 pixels, too many for its"});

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

TEST(PictureSizesTest, PicturesWhoseFilesCannotVouchForThemAreTakenInProportion)
{
    using namespace picturedata;
    filetest::TempDir dir("qvsizes");

    // One grey of 1600 x 1600 pixels fits the main picture block, whatever
    // its file (libjpeg makes it of 125 bytes: 20480 pixels a byte).
    {
        const Bytes flat = EncodeJpeg(1600, 1600, 1, Bytes(size_t{1600} * 1600, 128), 95, Arithmetic(false));
        TPictureMEM picture;
        TPictureJPG reader;
        const DecodeResult result = Decode(reader, dir, flat, picture);
        ASSERT_TRUE(result.header) << flat.size() << " bytes";
        ASSERT_TRUE(result.data);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1599, 0}, std::pair{800, 800}, std::pair{1599, 1599}})
        {
            const Rgba pixel = PixelAt(picture, x, y);
            EXPECT_NEAR(pixel[0], 128, 1) << x << "," << y;
            EXPECT_EQ(pixel[0], pixel[1]);
            EXPECT_EQ(pixel[0], pixel[2]);
            EXPECT_EQ(pixel[3], 255);
        }
        picture.ClearMemData();
    }

    // Pictures with content past the main block: their files are far
    // denser than a byte for 10923 pixels.
    const Bytes pattern = TestPattern(2600, 2000);
    {
        TPictureJPG reader;
        const Bytes jpeg = EncodeJpeg(2600, 2000, 3, RgbSamples(pattern), 80, Arithmetic(true));
        const DecodeResult result = HeaderOnly(reader, dir, jpeg);
        EXPECT_TRUE(result.header) << jpeg.size() << " bytes";
        EXPECT_EQ(result.width, 2600);
        EXPECT_EQ(result.height, 2000);
    }
    {
        TPictureWebP reader;
        const Bytes webp = EncodeWebPLossy(2600, 2000, pattern);
        const DecodeResult result = HeaderOnly(reader, dir, webp);
        EXPECT_TRUE(result.header) << webp.size() << " bytes";
        EXPECT_EQ(result.width, 2600);
        EXPECT_EQ(result.height, 2000);
    }

    // A progressive arithmetic-coded picture decodes, within libjpeg's
    // memory bound, to the pixels of the same picture coded the usual way
    // (the same quantised coefficients).
    {
        const Bytes small = TestPattern(40, 30);
        TPictureMEM usual, arithmetic;
        TPictureJPG usualReader, arithmeticReader;
        ASSERT_TRUE(Decode(usualReader, dir, EncodeJpeg(40, 30, 3, RgbSamples(small), 90), usual).data);
        ASSERT_TRUE(
            Decode(arithmeticReader, dir, EncodeJpeg(40, 30, 3, RgbSamples(small), 90, Arithmetic(true)), arithmetic)
                .data);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(PixelAt(arithmetic, x, y), PixelAt(usual, x, y)) << x << "," << y;
        usual.ClearMemData();
        arithmetic.ClearMemData();
    }
}

TEST(PictureSizesTest, TheArithmeticJpegAndTheWebPLargerThanTheirFilesAreFuzzSeeds)
{
    const char* data = std::getenv("QV_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const std::string corpus = std::string(data) + "/fuzz/corpus/";
    EXPECT_EQ(filetest::ReadFile(corpus + "picture_jpg/arithmetic-larger-than-its-file.jpg"),
              ArithmeticLargerThanItsFile());
    EXPECT_EQ(filetest::ReadFile(corpus + "picture_webp/header-larger-than-its-file.webp"),
              picturedata::WebPClaimingSize(picturedata::EncodeWebPLossless(1, 1, Bytes{10, 20, 30, 255}), 16383,
                                            16383));
}

TEST(PictureSizesTest, TheFramesLargerThanTheirScreensAreFuzzSeeds)
{
    // The committed seed of the GIF fuzz target is the file of the first
    // test, byte for byte.
    const char* data = std::getenv("QV_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const std::string path = std::string(data) + "/fuzz/corpus/picture_gif/frame-larger-than-screen.gif";
    EXPECT_EQ(filetest::ReadFile(path), FrameLargerThanScreen()) << path;
    // An interlaced frame of one colour and 1024 x 1024 pixels at (3, 5) on
    // the 16 x 16 screen, in 1788 bytes (no larger than the other seeds, so
    // the target's inputs stay as small): its mutations lead the target
    // through the frame's parts off the screen.
    const std::string far = std::string(data) + "/fuzz/corpus/picture_gif/frame-of-one-colour-far-larger-than-screen.gif";
    int64_t codes = 0;
    EXPECT_EQ(filetest::ReadFile(far), picturedata::EncodeGif(OneColourFrame(3, 5, 1024, 1024, true, &codes))) << far;
}
