// The GIF and PCX readers against files our own encoders write.
#include "picture_test_support.h"

#include "baselib/log.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace picturetest;
using picturedata::GifImage;
using picturedata::PcxImage;
using picturedata::Rgb;

namespace
{
// The colours a GIF's indices stand for, opaque.
std::vector<Rgba> Expected(const GifImage& gif)
{
    // A local table stands in for the global one completely, with no fallback per entry, so each
    // pixel index must lie below the size of the table chosen here.
    const std::vector<Rgb>& table = gif.localTable.empty() ? gif.globalTable : gif.localTable;
    std::vector<Rgba> out;
    for (int index : gif.pixels)
        out.push_back(Opaque(table[static_cast<size_t>(index)]));
    return out;
}

std::vector<Rgba> Expected(const PcxImage& pcx)
{
    // One plane stores one palette index per pixel. Three planes are held here as interleaved
    // triples, so pixel i starts at 3 * i, although a PCX file keeps each line's planes apart.
    std::vector<Rgba> out;
    for (int i = 0; i < pcx.width * pcx.height; ++i)
        out.push_back(pcx.planes == 1 ? Opaque(pcx.palette[pcx.pixels[static_cast<size_t>(i)]])
                                      : Rgba{pcx.pixels[3 * i], pcx.pixels[3 * i + 1], pcx.pixels[3 * i + 2], 255});
    return out;
}

std::vector<Rgba> Pixels(const TPictureMEM& picture)
{
    // Rows are read top to bottom and left to right, so pixel (x, y) lands at y * width + x, the
    // order of both Expected lists, and whole pictures compare as vectors.
    std::vector<Rgba> out;
    for (int y = 0; y < picture.GetMemHeight(); ++y)
        for (int x = 0; x < picture.GetMemWidth(); ++x)
            out.push_back(PixelAt(picture, x, y));
    return out;
}

GifImage MakeGif(int width, int height, int colours, int minCodeSize)
{
    GifImage gif;
    gif.width = width;
    gif.height = height;
    gif.globalTable = picturedata::TestPalette(colours);
    gif.pixels = picturedata::TestIndices(width, height, colours);
    // The code size is set apart from the number of colours, so a case can use wider codes than
    // its table needs (256 colours at size 9) or a size the reader refuses (1 or 10).
    gif.minCodeSize = minCodeSize;
    return gif;
}

PcxImage MakePcx(int width, int height, int planes)
{
    PcxImage pcx;
    pcx.width = width;
    pcx.height = height;
    pcx.planes = planes;
    pcx.palette = picturedata::TestPalette(256);
    if (planes == 1)
        for (int index : picturedata::TestIndices(width, height, 256))
            pcx.pixels.push_back(static_cast<unsigned char>(index));
    else
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Runs, literals and bytes of 0xC0 and more in every plane.
                pcx.pixels.push_back(static_cast<unsigned char>(x < width / 2 ? 0xC7 : x * 9));
                // This plane is constant along a row, so each of its lines is a single repeated
                // value.
                pcx.pixels.push_back(static_cast<unsigned char>(y * 30));
                // Row 0 gives 0xFF, 17, 17, 0xFF: short runs broken by single high bytes. PCX
                // marks a run count by the two top bits, so a lone 0xFF has to be stored as a run
                // of one.
                pcx.pixels.push_back(static_cast<unsigned char>((x + y) % 3 ? 17 : 0xFF));
            }
    return pcx;
}
} // namespace

TEST(PictureGifPcxTest, DecodesWhatTheEncodersWrite)
{
    struct Case
    {
        const char* name;
        // A factory rather than a reader keeps the case copyable and gives each decode a fresh
        // reader with no state from the case before.
        std::function<std::unique_ptr<TPictureFormat>()> reader;
        Bytes file;
        int width, height;
        std::vector<Rgba> expected;
    };
    std::vector<Case> cases;
    // The file and the expected pixels are both computed when the lambda is called, so an image
    // has to be fully adjusted before it is passed in.
    auto gif = [](const char* name, const GifImage& image) {
        return Case{name, [] { return std::make_unique<TPictureGIF>(); }, picturedata::EncodeGif(image),
                    image.width, image.height, Expected(image)};
    };
    auto pcx = [](const char* name, const PcxImage& image) {
        return Case{name, [] { return std::make_unique<TPicturePCX>(); }, picturedata::EncodePcx(image),
                    image.width, image.height, Expected(image)};
    };
    GifImage v87 = MakeGif(23, 17, 4, 2);
    v87.version89a = false;
    cases.push_back(gif("GIF87a, code size 2", v87));
    cases.push_back(gif("GIF89a, code size 8, table refilled after clear codes", MakeGif(160, 120, 256, 8)));
    // With code size 9 the clear code is 512 and the end code 513, so the first codes are already
    // 10 bits wide, although the pixels use 256 colours at most.
    cases.push_back(gif("code size 9", MakeGif(70, 40, 256, 9)));
    GifImage local = MakeGif(31, 9, 4, 2);
    // Every global entry is the same grey, so a pixel looked up there instead of in the local
    // table shows at once. The tables also differ in length, 256 entries against 4.
    local.globalTable = std::vector<Rgb>(256, Rgb{9, 9, 9});
    local.localTable = {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{10, 20, 30}};
    cases.push_back(gif("4-entry local table replaces the global one", local));
    GifImage comment = MakeGif(12, 6, 4, 2);
    // 0x2C is the comma that introduces an image, so the reader has to step over extensions by
    // their block lengths instead of searching for the next such byte.
    comment.extensions = picturedata::GifExtension(0xFE, Bytes{',', ',', 0x2C, 'x', ','});
    cases.push_back(gif("0x2C inside an extension is no separator", comment));
    GifImage control = MakeGif(12, 6, 4, 2);
    control.extensions = picturedata::GraphicControlExtension(1);
    cases.push_back(gif("a control extension's transparent index stays opaque", control));
    // Without a leading clear code the decoder's table and code width must already be in their
    // starting state when the first code arrives.
    for (const int codeSize : {2, 8})
    {
        GifImage noClear = MakeGif(32, 16, codeSize == 2 ? 4 : 256, codeSize);
        noClear.leadingClear = false;
        cases.push_back(gif(codeSize == 2 ? "no clear code before the first code, code size 2"
                                          : "no clear code before the first code, code size 8",
                            noClear));
    }
    GifImage interlaced = MakeGif(33, 29, 16, 4);
    // The expected pixels are in display order, so the reader has to put the rows back. The 29
    // rows split into passes of 4, 4, 7 and 14.
    interlaced.interlace = true;
    cases.push_back(gif("interlaced", interlaced));

    cases.push_back(pcx("three planes, last row included", MakePcx(13, 7, 3)));
    PcxImage vga = MakePcx(640, 480, 1);
    // Two padding bytes end each line. A reader that advanced by the width would slip two more
    // pixels with every row, and 77 is a valid palette index, so the slip would show as colour.
    vga.bytesPerLine = 642;
    vga.padding = 77;
    cases.push_back(pcx("640 x 480 with 642 bytes per line", vga));
    PcxImage odd = MakePcx(5, 4, 3);
    odd.bytesPerLine = 6;
    // A padding byte of 0xC1 has the run bits set, so it too must go through the run decoding
    // before it is dropped from the end of each plane's line.
    odd.padding = 0xC1;
    cases.push_back(pcx("three planes with padding", odd));

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        filetest::TempDir dir("qvpic");
        TLogCapture capture;
        TPictureMEM picture;
        const auto reader = c.reader();
        const DecodeResult result = Decode(*reader, dir, c.file, picture);
        ASSERT_TRUE(result.header && result.data);
        EXPECT_EQ(result.width, c.width);
        EXPECT_EQ(result.height, c.height);
        EXPECT_EQ(Pixels(picture), c.expected);
        EXPECT_EQ(capture.Count(-1), 0);
    }
}

TEST(PictureGifPcxTest, RefusedHeaders)
{
    struct Case
    {
        const char* name;
        bool gif;
        Bytes file;
    };
    std::vector<Case> cases;
    Bytes notF = picturedata::EncodeGif(MakeGif(4, 4, 4, 2));
    notF[2] = 'G';
    cases.push_back({"third byte not F", true, notF});
    // Sizes 1 and 10 lie just outside the range 2 to 9, whose two ends the decoding test accepts.
    cases.push_back({"code size 1", true, picturedata::EncodeGif(MakeGif(4, 4, 2, 1))});
    cases.push_back({"code size 10", true, picturedata::EncodeGif(MakeGif(4, 4, 4, 10))});
    cases.push_back({"five bytes", true, Bytes{'G', 'I', 'F', '8', '9'}});
    // A 1 x 1 screen whose flags byte is 0 has no global table, so the trailer 0x3B follows the
    // screen descriptor directly.
    cases.push_back({"no image before the trailer", true, Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}});
    PcxImage marker = MakePcx(8, 8, 1);
    marker.paletteMarker = 0x0B;
    cases.push_back({"no 0x0C before the palette", false, picturedata::EncodePcx(marker)});
    PcxImage noBytes = MakePcx(8, 8, 3);
    Bytes zero = picturedata::EncodePcx(noBytes);
    // Bytes 66 and 67 of the PCX header hold BytesPerLine, low byte first; both are cleared to
    // make it 0.
    zero[66] = zero[67] = 0;
    cases.push_back({"BytesPerLine 0", false, zero});
    // A PCX header is 128 bytes long, so 100 bytes end inside it.
    cases.push_back({"short header", false, Bytes(100, 0)});
    PcxImage tiny = MakePcx(2, 2, 1);
    tiny.paletteTail = false;
    cases.push_back({"palette missing", false, picturedata::EncodePcx(tiny)});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        filetest::TempDir dir("qvpic");
        TLogCapture capture;
        TPictureMEM picture;
        TPictureGIF gif;
        TPicturePCX pcx;
        // Casting one branch to the base class gives the conditional a common type; the other
        // reader then converts to it as well.
        const DecodeResult result = Decode(c.gif ? static_cast<TPictureFormat&>(gif) : pcx, dir, c.file, picture);
        EXPECT_FALSE(result.header);
        EXPECT_EQ(capture.Count(eLogWarning), 1);
    }
}

TEST(PictureGifPcxTest, InterlacedRowsFillInPassOrder)
{
    // The passes start at rows 0, 4, 2 and 1 with steps of 8, 8, 4 and 2. At height 3 the second
    // pass has no row, which leaves 0, 2, 1.
    const std::pair<int, std::vector<int>> cases[] = {{10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}, {3, {0, 2, 1}}};
    for (const auto& c : cases)
    {
        const int height = c.first;
        GifImage gif;
        gif.width = 4;
        gif.height = height;
        gif.globalTable = picturedata::TestPalette(16);
        gif.interlace = true;
        // Stored row i is all index i.
        for (int y = 0; y < height; ++y)
        {
            // Listing the rows in their own order keeps them in the file as written, so the reader
            // alone decides where stored row i appears.
            gif.rowOrder.push_back(y);
            for (int x = 0; x < gif.width; ++x)
                gif.pixels.push_back(y);
        }
        gif.minCodeSize = 4;
        filetest::TempDir dir("qvpic");
        TPictureMEM picture;
        TPictureGIF reader;
        ASSERT_TRUE(Decode(reader, dir, picturedata::EncodeGif(gif), picture).data);
        for (int stored = 0; stored < height; ++stored)
            EXPECT_EQ(PixelAt(picture, 3, c.second[static_cast<size_t>(stored)]), Opaque(gif.globalTable[static_cast<size_t>(stored)]))
                << "height " << height << ", stored row " << stored;
    }
}

TEST(PictureGifPcxTest, ColourKey)
{
    // GIF: every pixel of the key colour turns transparent, whatever the
    // control extension says.
    GifImage gif = MakeGif(12, 6, 4, 2);
    // The extension names index 3 while the key is the colour of index 1, so the alpha values tell
    // which of the two the reader followed.
    gif.extensions = picturedata::GraphicControlExtension(3);
    filetest::TempDir dir("qvpic");
    {
        TPictureMEM picture;
        picture.SetTransparency(eTransparencyColorKey, gif.globalTable[1].Packed());
        TPictureGIF reader;
        ASSERT_TRUE(Decode(reader, dir, picturedata::EncodeGif(gif), picture).data);
        for (size_t i = 0; i < gif.pixels.size(); ++i)
        {
            const Rgba got = PixelAt(picture, static_cast<int>(i % 12), static_cast<int>(i / 12));
            Rgba want = Opaque(gif.globalTable[static_cast<size_t>(gif.pixels[i])]);
            want[3] = gif.pixels[i] == 1 ? 0 : 255;
            EXPECT_EQ(got, want) << i;
        }
    }
    // PCX palette: a key-coloured run turns black, a single key-coloured
    // literal keeps its colour; both get alpha 0.
    PcxImage pcx;
    pcx.width = 8;
    pcx.height = 2;
    pcx.palette = picturedata::TestPalette(256);
    // Index 5 is the key. Row 0 has it as a run of three and then alone; row 1 has it alone and
    // then as a run of two at the line's end.
    pcx.pixels = {5, 5, 5, 9, 5, 9, 9, 9, /* row 1 */ 9, 5, 9, 9, 9, 9, 5, 5};
    const Rgb key = pcx.palette[5];
    TPictureMEM picture;
    picture.SetTransparency(eTransparencyColorKey, key.Packed());
    TPicturePCX reader;
    ASSERT_TRUE(Decode(reader, dir, picturedata::EncodePcx(pcx), picture).data);
    const Rgba black{0, 0, 0, 0}, literal{key.r, key.g, key.b, 0}, other = Opaque(pcx.palette[9]);
    const std::vector<Rgba> row0{black, black, black, other, literal, other, other, other};
    const std::vector<Rgba> row1{other, literal, other, other, other, other, black, black};
    for (int x = 0; x < 8; ++x)
    {
        EXPECT_EQ(PixelAt(picture, x, 0), row0[static_cast<size_t>(x)]) << x;
        EXPECT_EQ(PixelAt(picture, x, 1), row1[static_cast<size_t>(x)]) << x;
    }
    // Three planes: the pixel rule on each pixel's own colour.
    PcxImage planes = MakePcx(6, 3, 3);
    const Rgba keyed{planes.pixels[0], planes.pixels[1], planes.pixels[2], 0};
    TPictureMEM rgb;
    // The key is packed with red in the lowest byte: the first pixel (0xC7, 0, 0xFF) gives
    // 0xFF00C7.
    rgb.SetTransparency(eTransparencyColorKey, keyed[0] | (keyed[1] << 8) | (keyed[2] << 16));
    TPicturePCX planeReader;
    ASSERT_TRUE(Decode(planeReader, dir, picturedata::EncodePcx(planes), rgb).data);
    // The keyed pixel keeps its colour and loses only its alpha, unlike a keyed run in a palette
    // picture, which turns black.
    EXPECT_EQ(PixelAt(rgb, 0, 0), keyed);
    EXPECT_EQ(PixelAt(rgb, 5, 0)[3], 255);
}
