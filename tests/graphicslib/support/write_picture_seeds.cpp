// Writes the seeds of the picture fuzz targets (tests/fuzz/corpus/pictureNAME)
// with the test-data writer: small files that reach every branch the
// readers have (tables, extensions, interlace, code sizes, planes, colour
// types, bit depths, Adam7, grey and colour JPEG, Huffman and arithmetic
// coding, lossy and lossless WebP) and the inputs that once stopped a run.
// Usage: write_picture_seeds CORPUS_DIR
#include "pictureWriters.h"

#include <cstdio>
#include <string>

using namespace picturedata;

namespace
{
std::string g_root;
int g_count = 0;

void Seed(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const std::string path = g_root + "/" + target + "/" + name;
    if (!WriteBytes(path, bytes))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    ++g_count;
}

GifImage Gif(int w, int h, int colours, int codeSize)
{
    GifImage gif;
    gif.width = w;
    gif.height = h;
    gif.globalTable = TestPalette(colours);
    gif.pixels = TestIndices(w, h, colours);
    gif.minCodeSize = codeSize;
    return gif;
}

PcxImage Pcx(int w, int h, int planes)
{
    PcxImage pcx;
    pcx.width = w;
    pcx.height = h;
    pcx.planes = planes;
    pcx.palette = TestPalette(256);
    const Bytes rgba = TestPattern(w, h);
    for (int i = 0; i < w * h; ++i)
    {
        if (planes == 1)
            pcx.pixels.push_back(static_cast<unsigned char>(rgba[4 * static_cast<size_t>(i)] / 16));
        else
            for (int c = 0; c < 3; ++c)
                pcx.pixels.push_back(rgba[4 * static_cast<size_t>(i) + c]);
    }
    return pcx;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: write_picture_seeds CORPUS_DIR\n");
        return 2;
    }
    g_root = argv[1];

    Seed("picture_gif", "codesize2.gif", EncodeGif(Gif(16, 12, 4, 2)));
    Seed("picture_gif", "codesize8.gif", EncodeGif(Gif(64, 48, 256, 8)));
    Seed("picture_gif", "codesize9.gif", EncodeGif(Gif(20, 10, 256, 9)));
    GifImage interlaced = Gif(21, 13, 16, 4);
    interlaced.interlace = true;
    interlaced.version89a = false;
    Seed("picture_gif", "interlaced87a.gif", EncodeGif(interlaced));
    GifImage local = Gif(9, 9, 4, 2);
    local.localTable = TestPalette(4);
    local.extensions = GraphicControlExtension(1);
    const Bytes comment = GifExtension(0xFE, Bytes{',', ',', 'c'});
    local.extensions.insert(local.extensions.end(), comment.begin(), comment.end());
    Seed("picture_gif", "localtable.gif", EncodeGif(local));
    // A frame of 16384 x 16384 pixels on a 16 x 16 screen with a black and
    // red table; its data a clear code, one red pixel and the end code: 35
    // bytes in all (the picture is the screen).
    Seed("picture_gif", "frame-larger-than-screen.gif",
         Bytes{'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0x80, 0, 0, 0, 0, 0, 255, 0, 0, 0x2C, 0, 0, 0, 0,
               0x00, 0x40, 0x00, 0x40, 0x00, 2, 2, 0x4C, 0x01, 0, 0x3B});

    Seed("picture_pcx", "palette.pcx", EncodePcx(Pcx(24, 16, 1)));
    Seed("picture_pcx", "planes.pcx", EncodePcx(Pcx(17, 11, 3)));
    PcxImage padded = Pcx(15, 6, 1);
    padded.bytesPerLine = 18;
    padded.padding = 0xC5;
    Seed("picture_pcx", "padded.pcx", EncodePcx(padded));

    const Bytes pattern = TestPattern(24, 18);
    Seed("picture_png", "rgba.png", EncodePngRgba(24, 18, pattern));
    Seed("picture_png", "adam7.png", EncodePngRgba(24, 18, pattern, true));
    PngImage palette;
    palette.width = 10;
    palette.height = 6;
    palette.bitDepth = 4;
    palette.colourType = 3;
    palette.palette = TestPalette(16);
    palette.paletteAlpha = {0, 128, 255};
    for (int y = 0; y < 6; ++y)
    {
        Bytes row;
        for (int x = 0; x < 10; x += 2)
            row.push_back(static_cast<unsigned char>(((x + y) % 16) << 4 | ((x + y + 1) % 16)));
        palette.rows.push_back(row);
    }
    Seed("picture_png", "palette4.png", EncodePng(palette));
    PngImage grey;
    grey.width = 16;
    grey.height = 4;
    grey.bitDepth = 16;
    grey.colourType = 0;
    grey.transparentGrey = 0;
    for (int y = 0; y < 4; ++y)
    {
        Bytes row;
        for (int x = 0; x < 16; ++x)
        {
            row.push_back(static_cast<unsigned char>(x * 16));
            row.push_back(static_cast<unsigned char>(y));
        }
        grey.rows.push_back(row);
    }
    Seed("picture_png", "grey16.png", EncodePng(grey));

    Bytes rgb, mono;
    for (size_t i = 0; i < pattern.size(); i += 4)
    {
        rgb.insert(rgb.end(), pattern.begin() + static_cast<long>(i), pattern.begin() + static_cast<long>(i) + 3);
        mono.push_back(pattern[i + 1]);
    }
    Seed("picture_jpg", "colour.jpg", EncodeJpeg(24, 18, 3, rgb, 80));
    Seed("picture_jpg", "grey.jpg", EncodeJpeg(24, 18, 1, mono, 80));
    JpegCoding arithmetic;
    arithmetic.arithmetic = true;
    arithmetic.progressive = true;
    Seed("picture_jpg", "arithmetic-progressive.jpg", EncodeJpeg(24, 18, 3, rgb, 80, arithmetic));
    // The frame header of an arithmetic-coded progressive grey picture of
    // 8280 x 30987 pixels and a scan header without data: 25 bytes in all
    // (refused: its file cannot vouch for so many pixels).
    Seed("picture_jpg", "arithmetic-larger-than-its-file.jpg",
         Bytes{0xFF, 0xD8, 0xFF, 0xCA, 0x00, 0x0B, 0x08, 0x79, 0x0B, 0x20, 0x58, 0x01, 0x01,
               0x11, 0x08, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x19, 0x00, 0x00});

    Seed("picture_webp", "lossless.webp", EncodeWebPLossless(24, 18, pattern));
    Seed("picture_webp", "lossy.webp", EncodeWebPLossy(24, 18, pattern));
    // A lossless picture of one pixel whose header claims 16383 x 16383
    // (refused: its file cannot vouch for so many pixels).
    Seed("picture_webp", "header-larger-than-its-file.webp",
         WebPClaimingSize(EncodeWebPLossless(1, 1, Bytes{10, 20, 30, 255}), 16383, 16383));
    std::printf("%d seeds written\n", g_count);
    return 0;
}
