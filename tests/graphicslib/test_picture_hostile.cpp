// Broken picture files: every format cut at eight lengths and with bytes
// flipped. Each must give false with a log record, or true with every pixel
// written; the block's previous picture must never show through.
#include "graphicslib/picture_jpg.h"
#include "graphicslib/picture_png.h"
#include "graphicslib/picture_webp.h"
#include "picture_test_support.h"

#include "baselib/log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

using namespace picturetest;

namespace
{
// Fill byte for the block. A pixel counts as unwritten when all four of its bytes are 0xAB, so a
// sample picture must not contain the colour (171, 171, 171) with alpha 171.
constexpr unsigned char kOldPicture = 0xAB;

struct Format
{
    const char* name;
    // A factory instead of a reader: CheckBroken makes a new reader for each broken file, so state
    // left by one failure cannot influence the next.
    std::function<std::unique_ptr<TPictureFormat>()> reader;
    Bytes file;
};

std::vector<Format> Formats()
{
    using namespace picturedata;
    const Bytes pattern = TestPattern(40, 30);
    Bytes rgb;
    // Drops the alpha byte of each RGBA pixel, so 40 x 30 pixels shrink from 4800 to 3600 bytes.
    // The JPEG and the three-plane PCX are encoded from this copy.
    for (size_t i = 0; i < pattern.size(); i += 4)
        rgb.insert(rgb.end(), pattern.begin() + static_cast<long>(i), pattern.begin() + static_cast<long>(i) + 3);
    GifImage gif;
    gif.width = 40;
    gif.height = 30;
    gif.globalTable = TestPalette(256);
    gif.pixels = TestIndices(40, 30, 200);
    gif.minCodeSize = 8;
    gif.interlace = true;
    GifImage gif9 = gif;
    gif9.minCodeSize = 9;
    gif9.interlace = false;
    PcxImage pcx;
    pcx.width = 40;
    pcx.height = 30;
    pcx.palette = TestPalette(256);
    for (int index : TestIndices(40, 30, 256))
        pcx.pixels.push_back(static_cast<unsigned char>(index));
    PcxImage planes;
    planes.width = 40;
    planes.height = 30;
    planes.planes = 3;
    planes.pixels = rgb;
    return {
        {"GIF", [] { return std::make_unique<TPictureGIF>(); }, EncodeGif(gif)},
        {"GIF code size 9", [] { return std::make_unique<TPictureGIF>(); }, EncodeGif(gif9)},
        {"PCX palette", [] { return std::make_unique<TPicturePCX>(); }, EncodePcx(pcx)},
        {"PCX planes", [] { return std::make_unique<TPicturePCX>(); }, EncodePcx(planes)},
        {"PNG", [] { return std::make_unique<TPicturePNG>(); }, EncodePngRgba(40, 30, pattern)},
        {"PNG Adam7", [] { return std::make_unique<TPicturePNG>(); }, EncodePngRgba(40, 30, pattern, true)},
        {"JPEG", [] { return std::make_unique<TPictureJPG>(); }, EncodeJpeg(40, 30, 3, rgb)},
        {"WebP", [] { return std::make_unique<TPictureWebP>(); }, EncodeWebPLossy(40, 30, pattern)},
    };
}

// Decodes into a block that still holds an old picture, as the renderer's
// block does, and checks the outcome.
void CheckBroken(const Format& format, const filetest::TempDir& dir, const Bytes& file, TPictureMemBlock& block,
                 const std::string& what)
{
    SCOPED_TRACE(what);
    // Refilled before each decode, because pixels that the previous file left in the shared block
    // would pass for written ones.
    std::memset(block.data, kOldPicture, static_cast<size_t>(block.size));
    TLogCapture capture;
    TPictureMEM picture;
    picture.SetMemoryBlock(&block);
    const auto reader = format.reader();
    const DecodeResult result = Decode(*reader, dir, file, picture);
    if (!result.header || !result.data)
    {
        EXPECT_GE(capture.Count(-1), 1) << "a failure without a log record";
    }
    // A failed header can leave the picture without memory, and then there is nothing to scan.
    if (!picture.GetMemoryData())
        return;
    // Every pixel is written, also after a failed data read.
    const unsigned char* bytes = picture.GetMemoryData();
    for (long i = 0; i + 4 <= picture.GetMemorySize(); i += 4)
        if (bytes[i] == kOldPicture && bytes[i + 1] == kOldPicture && bytes[i + 2] == kOldPicture &&
            bytes[i + 3] == kOldPicture)
        {
            ADD_FAILURE() << "pixel " << i / 4 << " was not written";
            // One report per file is enough; a 40 x 30 picture left untouched would otherwise give
            // 1200.
            break;
        }
}
} // namespace

TEST(PictureHostileTest, CutFiles)
{
    filetest::TempDir dir("qvbad");
    std::vector<char> memory(20480000);
    TPictureMemBlock block{memory.data(), static_cast<int64_t>(memory.size())};
    for (const Format& format : Formats())
    {
        const size_t n = format.file.size();
        // Length 0 is an empty file and n - 1 lacks just the last byte. The fixed lengths need
        // samples of at least 60 bytes, since a longer cut would move the iterator past the end.
        for (size_t length : {size_t(0), size_t(1), size_t(7), size_t(20), size_t(60), n / 3, n / 2, n - 1})
            CheckBroken(format, dir, Bytes(format.file.begin(), format.file.begin() + static_cast<long>(length)),
                        block, std::string(format.name) + " cut at " + std::to_string(length));
    }
}

TEST(PictureHostileTest, FlippedBytes)
{
    filetest::TempDir dir("qvbad");
    std::vector<char> memory(20480000);
    TPictureMemBlock block{memory.data(), static_cast<int64_t>(memory.size())};
    // The fixed seed repeats the same damage on each run, so a failing trial can be reproduced.
    // One generator serves the formats in turn: inserting a format changes the bytes flipped in
    // those after it.
    std::mt19937 random(20261214);
    for (const Format& format : Formats())
        for (int trial = 0; trial < 60; ++trial)
        {
            Bytes file = format.file;
            // Mostly the header and tables, where sizes and counts live.
            const int flips = 1 + trial % 3;
            for (int i = 0; i < flips; ++i)
            {
                // Even trials stay within the first 140 bytes; odd ones may hit any byte of the
                // file.
                const size_t limit = trial % 2 ? file.size() : std::min<size_t>(file.size(), 140);
                // XOR with 1 to 255, never 0, so that each flip really changes its byte.
                file[random() % limit] ^= static_cast<unsigned char>(1 + random() % 255);
            }
            CheckBroken(format, dir, file, block, std::string(format.name) + " flip trial " + std::to_string(trial));
        }
}

TEST(PictureHostileTest, HugeDimensionsFailInTheBlock)
{
    using namespace picturedata;
    filetest::TempDir dir("qvbad");
    std::vector<char> memory(1 << 20);
    TPictureMemBlock block{memory.data(), static_cast<int64_t>(memory.size())};
    GifImage gif;
    gif.width = 65535;
    gif.height = 65535;
    gif.globalTable = TestPalette(4);
    gif.pixels = std::vector<int>(16, 1);
    gif.minCodeSize = 2;
    gif.rowOrder = {0};
    gif.width = 16;
    // A comment large enough that the file's bytes could describe the
    // claimed screen.
    gif.extensions = GifExtension(0xFE, Bytes(400000, 'x'));
    Bytes file = EncodeGif(gif);
    // Claim 65535 x 65535 for the logical screen (the picture) and in the
    // image descriptor.
    file[6] = file[7] = file[8] = file[9] = 0xFF;
    // Offset of the width in the image descriptor: 6 bytes of signature, 7 of logical screen
    // descriptor, 12 of colour table (4 colours of 3 bytes), the extension, then separator, left
    // and top (1 + 2 + 2).
    const size_t descriptor = 6 + 7 + 12 + gif.extensions.size() + 5;
    file[descriptor] = file[descriptor + 1] = file[descriptor + 2] = file[descriptor + 3] = 0xFF;
    TLogCapture capture;
    TPictureMEM picture;
    picture.SetMemoryBlock(&block);
    TPictureGIF reader;
    const DecodeResult result = Decode(reader, dir, file, picture);
    // A side of 65535 is still accepted, so the header passes. The pixels would need 65535 x 65535
    // x 4 = 17,179,344,900 bytes against a block of 1 MiB, so reserving memory is the step that
    // has to fail.
    EXPECT_TRUE(result.header);
    EXPECT_EQ(result.width, 65535);
    EXPECT_FALSE(result.data);
    EXPECT_TRUE(capture.Has(eLogError, "Could not reserve memory"));
}
