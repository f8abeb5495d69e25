// The PNG, JPEG and WebP readers and the PNG and WebP writers, against files
// the libraries make at test time.
#include "graphicslib/picture_jpg.h"
#include "graphicslib/picture_png.h"
#include "graphicslib/picture_webp.h"
#include "graphicslib/productNames.h"
#include "picture_test_support.h"

#include "baselib/composedfile.h"
#include "baselib/log.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <functional>
#include <map>
#include <set>

using namespace picturetest;
using picturedata::PngImage;
using picturedata::Rgb;

namespace
{
Bytes Rgb16(int value)
{
    // High byte first, as PNG stores 16-bit samples.
    return {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value & 0xFF)};
}

// What a written PNG holds, as libpng reads it.
struct PngFacts
{
    // The defaults mean "not present", so a file that cannot be opened or read fails the
    // comparisons instead of matching by chance.
    int colourType = -1;
    int paletteSize = 0;
    std::vector<int> paletteAlpha;
    int transparentRed = -1, transparentGreen = -1, transparentBlue = -1;
    std::map<std::string, std::pair<std::string, int>> texts; // key -> text, compression
};

PngFacts ReadFacts(const std::string& path)
{
    PngFacts facts;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return facts;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value. The reading is then
    // skipped, while the cleanup after the block still runs.
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        // Reads the whole file with no transformation, so colour type, palette and transparency
        // are seen as stored and not as a reader would expand them.
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        facts.colourType = png_get_color_type(png, info);
        png_colorp palette = nullptr;
        png_get_PLTE(png, info, &palette, &facts.paletteSize);
        png_bytep alpha = nullptr;
        int count = 0;
        png_color_16p colour = nullptr;
        // The tRNS chunk has two forms: a list of alpha values for the first palette entries, or
        // one transparent colour for grey and RGB files.
        if (png_get_tRNS(png, info, &alpha, &count, &colour))
        {
            if (facts.colourType == PNG_COLOR_TYPE_PALETTE)
                facts.paletteAlpha.assign(alpha, alpha + count);
            else
            {
                facts.transparentRed = colour->red;
                facts.transparentGreen = colour->green;
                facts.transparentBlue = colour->blue;
            }
        }
        png_textp texts = nullptr;
        const int n = png_get_text(png, info, &texts, nullptr);
        for (int i = 0; i < n; ++i)
            facts.texts[texts[i].key] = {texts[i].text, texts[i].compression};
    }
    // Frees the palette, alpha and text arrays too, which belong to libpng; they had to be copied
    // into the facts before this.
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return facts;
}

// A picture of `colours` distinct colours (pixel i has colour i mod colours).
void FillColours(TPictureMEM& picture, int width, int height, int colours, bool alpha)
{
    picture.SetMemoryData(new char[static_cast<size_t>(width) * height * (alpha ? 4 : 3)], width, height, alpha, true,
                          false);
    // Counts on across the rows, so the picture needs at least as many pixels as colours: 20 x 16
    // = 320 is enough for 300.
    int i = 0;
    for (int y = 0; y < height; ++y)
    {
        char* p = picture.GetLine(y);
        for (int x = 0; x < width; ++x, ++i)
        {
            // The colour number is split over red (low byte) and green (high byte) with blue fixed
            // at 7: colour 299 becomes (43, 1, 7). Alpha depends on the column alone and is
            // dropped in a 3-byte picture.
            const int c = i % colours;
            p = picture.InsertPixel(p, static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8), 7,
                                    static_cast<unsigned char>(x * 10));
        }
    }
}

std::vector<Rgba> Pixels(const TPictureMEM& picture)
{
    std::vector<Rgba> out;
    // Row by row from the top as seen, so pictures with different storage orders give comparable
    // lists.
    for (int y = 0; y < picture.GetMemHeight(); ++y)
        for (int x = 0; x < picture.GetMemWidth(); ++x)
            out.push_back(PixelAt(picture, x, y));
    return out;
}
} // namespace

TEST(PicturePngTest, DecodesColourTypesAndDepths)
{
    struct Case
    {
        const char* name;
        PngImage image;
        int colourType;
        std::vector<Rgba> expected;
    };
    std::vector<Case> cases;
    {
        PngImage image;
        image.width = 3;
        image.height = 2;
        image.bitDepth = 16;
        image.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        std::vector<Rgba> expected;
        for (int y = 0; y < 2; ++y)
        {
            Bytes row;
            for (int x = 0; x < 3; ++x)
            {
                // The middle pixel is fully transparent but keeps its colour in the expectation: a
                // picture with no transparency mode set must not blank it.
                const Rgba c{x * 100, y * 200, 17, x == 1 ? 0 : 128 + x};
                for (int v : c)
                {
                    // Times 257 repeats the byte in both halves, 200 becoming 0xC8C8, so reducing
                    // to 8 bits gives back exactly 200.
                    const Bytes b = Rgb16(v * 257);
                    row.insert(row.end(), b.begin(), b.end());
                }
                expected.push_back(c);
            }
            image.rows.push_back(row);
        }
        cases.push_back({"16-bit RGBA", image, PNG_COLOR_TYPE_RGB_ALPHA, expected});
    }
    {
        PngImage image;
        image.width = 5;
        image.height = 2;
        image.bitDepth = 4;
        image.colourType = PNG_COLOR_TYPE_PALETTE;
        image.palette = picturedata::TestPalette(16);
        // Only the first two entries get an alpha; PNG treats palette entries beyond the list as
        // opaque.
        image.paletteAlpha = {0, 128};
        const int indices[2][5] = {{0, 1, 2, 15, 3}, {1, 1, 0, 9, 14}};
        std::vector<Rgba> expected;
        for (const auto& rowIndices : indices)
        {
            // Five pixels of 4 bits are 20 bits, which take 3 bytes; the last half byte is
            // padding.
            Bytes row(3, 0);
            for (int x = 0; x < 5; ++x)
            {
                // The left pixel of a pair goes into the high half of the byte. Indices 0, 1, 2,
                // 15, 3 are packed as 0x01, 0x2F, 0x30.
                row[static_cast<size_t>(x / 2)] |= static_cast<unsigned char>(rowIndices[x] << (x % 2 ? 0 : 4));
                const Rgb c = image.palette[static_cast<size_t>(rowIndices[x])];
                expected.push_back({c.r, c.g, c.b, rowIndices[x] == 0 ? 0 : rowIndices[x] == 1 ? 128 : 255});
            }
            image.rows.push_back(row);
        }
        cases.push_back({"4-bit palette with tRNS", image, PNG_COLOR_TYPE_PALETTE, expected});
    }
    {
        PngImage image;
        image.width = 10;
        image.height = 1;
        image.bitDepth = 1;
        image.colourType = PNG_COLOR_TYPE_GRAY;
        // Ten pixels, highest bit first: 0xA5 is 10100101 and the top two bits of 0xC0 are 11. The
        // other six bits are padding and must not show up as pixels.
        image.rows = {Bytes{0xA5, 0xC0}};
        std::vector<Rgba> expected;
        const int bits[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1};
        for (int bit : bits)
            expected.push_back({bit * 255, bit * 255, bit * 255, 255});
        cases.push_back({"1-bit grey", image, PNG_COLOR_TYPE_GRAY, expected});
    }
    const Bytes pattern = picturedata::TestPattern(37, 23);
    std::vector<Rgba> patternPixels;
    // The RGB files made from this pattern carry no alpha, so the comparison relies on the pattern
    // being opaque.
    for (size_t i = 0; i < pattern.size(); i += 4)
        patternPixels.push_back({pattern[i], pattern[i + 1], pattern[i + 2], pattern[i + 3]});
    // Both files hold the same pixels and share one expectation; only the order in the file
    // differs. Sides of 37 and 23 are not multiples of 8, so the Adam7 passes end in partial
    // blocks.
    for (bool interlace : {false, true})
    {
        PngImage image;
        image.width = 37;
        image.height = 23;
        image.interlace = interlace;
        image.colourType = PNG_COLOR_TYPE_RGB;
        for (int y = 0; y < 23; ++y)
        {
            Bytes row;
            for (int x = 0; x < 37; ++x)
                row.insert(row.end(), pattern.begin() + (y * 37 + x) * 4, pattern.begin() + (y * 37 + x) * 4 + 3);
            image.rows.push_back(row);
        }
        cases.push_back({interlace ? "Adam7 RGB" : "plain RGB", image, PNG_COLOR_TYPE_RGB, patternPixels});
    }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        filetest::TempDir dir("qvpng");
        TPictureMEM picture;
        TPicturePNG reader;
        const DecodeResult result = Decode(reader, dir, picturedata::EncodePng(c.image), picture);
        ASSERT_TRUE(result.header && result.data);
        // Reports the type stored in the file, even though palette and grey images are expanded to
        // RGBA in the picture.
        EXPECT_EQ(reader.GetColorType(), c.colourType);
        EXPECT_EQ(Pixels(picture), c.expected);
    }
}

TEST(PicturePngTest, AlphaByTransparencyMode)
{
    // (10, 20, 30) fully transparent, then the key colour opaque, then a
    // half-transparent pixel.
    const Bytes rgba{10, 20, 30, 0, 1, 2, 3, 255, 40, 50, 60, 100};
    const Bytes file = picturedata::EncodePngRgba(3, 1, rgba);
    struct Case
    {
        eTransparencyMode mode;
        std::vector<Rgba> expected;
    };
    // Alpha mode also clears the colour of a fully transparent pixel, while no transparency keeps
    // it. With a colour key the file's own alpha is ignored: a match gets 0 and anything else 255,
    // even the pixels stored with 0 and 100.
    const Case cases[] = {
        {eTransparencyAlpha, {{0, 0, 0, 0}, {1, 2, 3, 255}, {40, 50, 60, 100}}},
        {eTransparencyNone, {{10, 20, 30, 0}, {1, 2, 3, 255}, {40, 50, 60, 100}}},
        {eTransparencyColorKey, {{10, 20, 30, 255}, {1, 2, 3, 0}, {40, 50, 60, 255}}},
    };
    for (const Case& c : cases)
    {
        filetest::TempDir dir("qvpng");
        TPictureMEM picture;
        // Must be set before decoding, as the reader applies the mode while it fills the picture.
        // The key is red 1, green 2, blue 3.
        picture.SetTransparency(c.mode, 0x030201);
        TPicturePNG reader;
        ASSERT_TRUE(Decode(reader, dir, file, picture).data);
        EXPECT_EQ(Pixels(picture), c.expected) << "mode " << c.mode;
    }
}

TEST(PicturePngTest, EncipheredSizeInAContainer)
{
    filetest::TempDir dir("qvpng");
    const Bytes pattern = picturedata::TestPattern(19, 7);
    ASSERT_TRUE(picturedata::WriteBytes(dir.Path("hall.png"), picturedata::EncodePngRgba(19, 7, pattern)));
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    wxFileName pseudo;
    TStringStringMap packed;
    // AddFile fills in the name under which the container is asked for the file later on.
    ASSERT_TRUE(writer.AddFile(dir.Name("hall.png"), pseudo, packed, eContentPNGHeaderEncrypted));
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("game.qor"), "key", nullptr));
    TComposedFile container;
    // Opened with the same key it was written with.
    ASSERT_TRUE(container.Init(dir.Name("game.qor"), "key", -1));

    for (bool flagged : {true, false})
    {
        SCOPED_TRACE(flagged ? "flagged" : "unflagged");
        TLogCapture capture;
        TFile file;
        // Opened anew in each round, because the flags are changed on the file object and the
        // header has been read from it.
        ASSERT_TRUE(container.Open(file, pseudo, 0));
        ASSERT_EQ(file.GetOriginalPath().GetName(), "hall");
        // With the flag cleared the reader takes the enciphered size for a plain one, so it must
        // refuse the header instead of returning wrong dimensions.
        if (!flagged)
            file.SetContentFlags(0);
        TPicturePNG reader;
        int width = 0, height = 0;
        ASSERT_EQ(reader.ReadHeader(file, &width, &height), flagged);
        if (!flagged)
        {
            EXPECT_TRUE(capture.Has(eLogWarning, "cannot be read"));
            continue;
        }
        EXPECT_EQ(width, 19);
        EXPECT_EQ(height, 7);
        TPictureMEM picture;
        // ReadData needs memory of the size the header gave, so the order is header, size, memory,
        // data.
        picture.SetImageSize(width, height);
        ASSERT_TRUE(picture.InitMemory(true));
        ASSERT_TRUE(reader.ReadData(file, picture));
        // Comparing raw bytes works because the picture is RGBA and top-down here, just like the
        // pattern.
        EXPECT_EQ(std::memcmp(picture.GetMemoryData(), pattern.data(), pattern.size()), 0);
    }
}

TEST(PicturePngTest, WriterChoosesTypeAndChunks)
{
    struct Case
    {
        const char* name;
        int colours;
        bool alpha;  // 4 bytes a pixel and the alpha flag
        bool keyed;  // colour key on colour 3
        int colourType;
        int paletteSize;
        std::vector<int> paletteAlpha;
        bool keyChunk;
    };
    // Colours enter the palette in order of first appearance, so colour 3 is entry 3 and the one
    // that becomes transparent.
    std::vector<int> keyAlpha(10, 255);
    keyAlpha[3] = 0;
    // The palette is used up to 255 colours; at 256 the writer changes to RGB. A key then becomes
    // alpha 0 in the palette or, with 300 colours, a single transparent colour. With alpha the
    // file is RGBA even though 40 colours would fit a palette.
    const Case cases[] = {
        {"255 colours: palette", 255, false, false, PNG_COLOR_TYPE_PALETTE, 255, {}, false},
        {"256 colours: RGB", 256, false, false, PNG_COLOR_TYPE_RGB, 0, {}, false},
        {"key with 10 colours", 10, false, true, PNG_COLOR_TYPE_PALETTE, 10, keyAlpha, false},
        {"key with 300 colours", 300, false, true, PNG_COLOR_TYPE_RGB, 0, {}, true},
        {"alpha", 40, true, false, PNG_COLOR_TYPE_RGB_ALPHA, 0, {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        filetest::TempDir dir("qvpng");
        TPictureMEM picture;
        FillColours(picture, 20, 16, c.colours, c.alpha);
        // Colour 3 is red 3, green 0, blue 7, packed with red lowest.
        if (c.keyed)
            picture.SetTransparency(eTransparencyColorKey, 3 | (7 << 16));
        TPicturePNG writer;
        ASSERT_TRUE(writer.Write(dir.Name("shot.png"), picture, 20, 16, picture.GetBytesPerPixel(), c.alpha));
        const PngFacts facts = ReadFacts(dir.Path("shot.png"));
        EXPECT_EQ(facts.colourType, c.colourType);
        EXPECT_EQ(facts.paletteSize, c.paletteSize);
        EXPECT_EQ(facts.paletteAlpha, c.paletteAlpha);
        EXPECT_EQ(facts.transparentRed, c.keyChunk ? 3 : -1);
        EXPECT_EQ(facts.transparentGreen, c.keyChunk ? 0 : -1);
        EXPECT_EQ(facts.transparentBlue, c.keyChunk ? 7 : -1);
        // The whole map is compared, so a missing text, an extra one or a different compression
        // fails the test.
        const std::map<std::string, std::pair<std::string, int>> texts{
            {"Title", {product::kName, PNG_TEXT_COMPRESSION_NONE}},
            {"Author", {product::kAuthor, PNG_TEXT_COMPRESSION_NONE}},
            {"Description", {product::kAddress, PNG_TEXT_COMPRESSION_zTXt}}};
        EXPECT_EQ(facts.texts, texts);
        // What was written reads back.
        TPictureMEM back;
        // The picture read into has no key of its own; transparency can come only from what the
        // file says.
        TPicturePNG reader;
        TFile file;
        ASSERT_TRUE(file.OpenRead(dir.Name("shot.png")));
        int width, height;
        ASSERT_TRUE(reader.ReadHeader(file, &width, &height));
        back.SetImageSize(width, height);
        ASSERT_TRUE(back.InitMemory(true));
        ASSERT_TRUE(reader.ReadData(file, back));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x)
            {
                Rgba want = PixelAt(picture, x, y);
                // Green has to be tested too: with 300 colours, colour 259 also has red 3 but
                // green 1, and must stay opaque.
                if (!c.alpha)
                    want[3] = c.keyed && want[0] == 3 && want[1] == 0 ? 0 : 255;
                ASSERT_EQ(PixelAt(back, x, y), want) << x << "," << y;
            }
    }
}

TEST(PicturePngTest, FailedWritesKeepThePreviousFile)
{
    filetest::TempDir dir("qvpng");
    TPictureMEM picture;
    FillColours(picture, 4, 4, 4, false);
    TLogCapture capture;
    TPicturePNG png;
    TPictureWebP webp;
    // The folder does not exist.
    EXPECT_FALSE(png.Write(dir.Name("missing/shot.png"), picture, 4, 4, 3, false));
    EXPECT_TRUE(capture.Has(eLogWarning, "Could not create png-file " + dir.Name("missing/shot.png").GetFullPath()));
    EXPECT_FALSE(webp.Write(dir.Name("missing/shot.webp"), picture, 4, 4, 3, false));
    EXPECT_TRUE(capture.Has(eLogWarning, "Could not create webp-file"));
    // The target cannot be replaced (a folder of that name): the close fails
    // and the folder stays.
    ASSERT_TRUE(wxFileName::Mkdir(dir.Name("taken").GetFullPath()));
    // A file inside keeps the folder from being empty, so it cannot simply be removed to make way
    // for the picture.
    ASSERT_TRUE(picturedata::WriteBytes(dir.Path("taken/inside"), Bytes{1}));
    EXPECT_FALSE(png.Write(dir.Name("taken"), picture, 4, 4, 3, false));
    EXPECT_FALSE(webp.Write(dir.Name("taken"), picture, 4, 4, 3, false));
    EXPECT_EQ(filetest::ReadFile(dir.Path("taken/inside")), Bytes{1});
    // A size beyond the picture is refused before anything is written.
    EXPECT_FALSE(png.Write(dir.Name("big.png"), picture, 5, 4, 3, false));
    EXPECT_FALSE(webp.Write(dir.Name("big.webp"), picture, 4, 5, 3, false));
    EXPECT_FALSE(wxFileName::FileExists(dir.Name("big.png").GetFullPath()));
}

TEST(PictureJpgTest, GreyColourKeyAndCmyk)
{
    filetest::TempDir dir("qvjpg");
    const int w = 24, h = 16;
    const Bytes pattern = picturedata::TestPattern(w, h);
    Bytes rgb, grey, cmyk;
    for (size_t i = 0; i < pattern.size(); i += 4)
    {
        rgb.insert(rgb.end(), {pattern[i], pattern[i + 1], pattern[i + 2]});
        grey.push_back(pattern[i]);
        cmyk.insert(cmyk.end(), {pattern[i], pattern[i + 1], pattern[i + 2], 0});
    }
    {
        SCOPED_TRACE("grey");
        TPictureMEM picture;
        TPictureJPG reader;
        ASSERT_TRUE(Decode(reader, dir, picturedata::EncodeJpeg(w, h, 1, grey, 100), picture).data);
        for (const Rgba& p : Pixels(picture))
        {
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
            EXPECT_EQ(p[3], 255);
        }
        // The brightest corner of the pattern; the tolerance of 3 allows for JPEG loss.
        EXPECT_NEAR(PixelAt(picture, w - 1, 0)[0], 255, 3);
    }
    const Bytes colour = picturedata::EncodeJpeg(w, h, 3, rgb, 90);
    TPictureMEM plain;
    TPictureJPG reader;
    ASSERT_TRUE(Decode(reader, dir, colour, plain).data);
    // JPEG does not return the original pixels, so this decode, and not the pattern, is the
    // reference for the blocks that follow.
    const std::vector<Rgba> decoded = Pixels(plain);
    {
        SCOPED_TRACE("exact colour key");
        // Taken from the decoded picture so that the key matches at least this one pixel exactly.
        const Rgba key = decoded[5];
        TPictureMEM keyed;
        keyed.SetTransparency(eTransparencyColorKey, key[0] | (key[1] << 8) | (key[2] << 16));
        ASSERT_TRUE(Decode(reader, dir, colour, keyed).data);
        const std::vector<Rgba> got = Pixels(keyed);
        int transparent = 0;
        for (size_t i = 0; i < got.size(); ++i)
        {
            const bool match = decoded[i][0] == key[0] && decoded[i][1] == key[1] && decoded[i][2] == key[2];
            transparent += match;
            // A matching pixel loses only its alpha; its colour stays.
            EXPECT_EQ(got[i], (Rgba{decoded[i][0], decoded[i][1], decoded[i][2], match ? 0 : 255})) << i;
        }
        EXPECT_GE(transparent, 1);
        // Guards against a match that is too loose, which would make much of the picture
        // transparent.
        EXPECT_LT(transparent, w * h / 2);
    }
    {
        SCOPED_TRACE("a picture narrower than the file, in BGR order");
        TFile file;
        // Decode leaves its input under this name. The last decode was of the colour file, so this
        // block has to stay between the keyed decode and the CMYK one, which replaces the file.
        ASSERT_TRUE(file.OpenRead(dir.Name("picture.bin")));
        int width, height;
        ASSERT_TRUE(reader.ReadHeader(file, &width, &height));
        TPictureMEM narrow;
        // At 21 of 24 columns a row has room for 84 bytes instead of 96. The reader must cut each
        // row to the picture, or it would overwrite the neighbouring row. InitMemory is not
        // called, so the BGR, bottom-up order given here stays.
        narrow.SetMemoryData(new char[(w - 3) * h * 4], w - 3, h, true, false, true);
        ASSERT_TRUE(reader.ReadData(file, narrow));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w - 3; ++x)
                ASSERT_EQ(PixelAt(narrow, x, y), decoded[static_cast<size_t>(y * w + x)]) << x << "," << y;
    }
    {
        SCOPED_TRACE("CMYK");
        TLogCapture capture;
        TPictureMEM picture;
        // Refused at the header already, before any memory is reserved.
        EXPECT_FALSE(Decode(reader, dir, picturedata::EncodeJpeg(w, h, 4, cmyk), picture).header);
        EXPECT_TRUE(capture.Has(eLogWarning, "CMYK"));
    }
}

TEST(PictureWebPTest, ReadsExactlyAndWritesFromACapture)
{
    filetest::TempDir dir("qvwebp");
    const int w = 33, h = 20;
    Bytes pattern = picturedata::TestPattern(w, h);
    // Changes the alpha of one pixel in four: byte offsets 3, 19, 35 and so on give alpha 3, 19,
    // 35, and 259 gives 3 again. It never becomes 0, so no pixel is fully transparent and all
    // colours must survive.
    for (size_t i = 3; i < pattern.size(); i += 16)
        pattern[i] = static_cast<unsigned char>(i & 0xFF);
    {
        SCOPED_TRACE("lossless file");
        TPictureMEM picture;
        TPictureWebP reader;
        ASSERT_TRUE(Decode(reader, dir, picturedata::EncodeWebPLossless(w, h, pattern), picture).data);
        EXPECT_EQ(std::memcmp(picture.GetMemoryData(), pattern.data(), pattern.size()), 0);
    }
    {
        SCOPED_TRACE("bottom-up 3-byte capture");
        // Top half red, bottom half blue, stored bottom row first.
        const int cw = 32, ch = 32;
        TPictureMEM capture;
        capture.SetMemoryData(new char[cw * ch * 3], cw, ch, false, true, true);
        for (int y = 0; y < ch; ++y)
        {
            char* p = capture.GetLine(y);
            for (int x = 0; x < cw; ++x)
                p = capture.InsertPixel(p, y < ch / 2 ? 220 : 10, 20, y < ch / 2 ? 10 : 220, 0);
        }
        // A copy taken before writing shows that the writer does not flip the rows or swap
        // channels in the caller's picture.
        const Bytes before(capture.GetMemoryData(), capture.GetMemoryData() + capture.GetMemorySize());
        TPictureWebP writer;
        ASSERT_TRUE(writer.Write(dir.Name("slot.webp"), capture, cw, ch, 3, false));
        EXPECT_EQ(Bytes(capture.GetMemoryData(), capture.GetMemoryData() + capture.GetMemorySize()), before);
        TPictureMEM back;
        TPictureWebP reader;
        ASSERT_TRUE(Decode(reader, dir, filetest::ReadFile(dir.Path("slot.webp")), back).data);
        // The picture read back is top-down, so the colours below prove that the file holds the
        // rows in viewing order.
        EXPECT_FALSE(back.IsBottomUp());
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
            {
                const Rgba p = PixelAt(back, x, y);
                ASSERT_EQ(p[3], 255);
                // Colours are compared in rows 2 and 29 alone, well away from the red and blue
                // edge at row 16, where lossy compression mixes them. The tolerance of 12 covers
                // the remaining loss.
                if (y == 2 || y == ch - 3)
                {
                    EXPECT_NEAR(p[0], y < ch / 2 ? 220 : 10, 12) << x << "," << y;
                    EXPECT_NEAR(p[2], y < ch / 2 ? 10 : 220, 12) << x << "," << y;
                }
            }
    }
}
