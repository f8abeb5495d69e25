// Picture files made at test time: GIF and PCX encoders of our own (the
// readers' counterparts), and PNG, JPEG and WebP files made with the
// libraries. Everything is produced in memory; the tests, the fuzz seed
// writer and the benchmarks share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picturedata
{
using Bytes = std::vector<unsigned char>;

struct Rgb
{
    unsigned char r = 0, g = 0, b = 0;
    int Packed() const { return r | (g << 8) | (b << 16); }
};

// --- GIF ---------------------------------------------------------------------

struct GifImage
{
    // The image (frame): its size and its place on the logical screen.
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    // The logical screen; -1: the image's width or height.
    int screenWidth = -1;
    int screenHeight = -1;
    // Colour indices, rows in display order (top first); with interlace the
    // encoder stores them in pass order.
    std::vector<int> pixels;
    std::vector<Rgb> globalTable; // 2, 4, ... 256 entries; empty: none
    std::vector<Rgb> localTable;  // likewise
    int minCodeSize = 8;          // 2 to 11 (the encoder's LZW handles any)
    bool interlace = false;
    bool version89a = true;
    // Raw blocks between the screen's colour table and the image separator.
    Bytes extensions;
    // Stored rows in this order instead of the interlace order (empty: none).
    std::vector<int> rowOrder;
    // The data starts with a clear code (encoders commonly write one; the
    // format does not require it).
    bool leadingClear = true;
    // The LZW data sub-blocks as they are (EncodeLzwOneIndex), in place of
    // the pixels' encoding; empty: the pixels are encoded.
    Bytes lzwData;
};
// The whole file: header, tables, extensions, one image, trailer.
Bytes EncodeGif(const GifImage& image);
// The LZW data sub-blocks of the indices, ending in a zero-length block.
Bytes EncodeLzw(const std::vector<int>& indices, int minCodeSize, bool leadingClear = true);
// The LZW data sub-blocks of `count` pixels of one index, as dense as LZW
// gets: after a clear code, each code is the longest run of the index the
// table holds (runs of 1, 2, 3 ... 4091 pixels, then 4091 for ever, the
// table full). `codes` gets the number of codes written, the clear and end
// codes included.
Bytes EncodeLzwOneIndex(int64_t count, int index, int minCodeSize, int64_t* codes);
// An extension block: introducer, label, data in sub-blocks, terminator.
Bytes GifExtension(unsigned char label, const Bytes& data);
// A graphic control extension naming a transparent index.
Bytes GraphicControlExtension(int transparentIndex);
// The display row of each stored row of an interlaced image.
std::vector<int> InterlaceOrder(int height);

// --- PCX ---------------------------------------------------------------------

struct PcxImage
{
    int width = 0;
    int height = 0;
    int planes = 1;       // 1: 256-colour palette; 3: red, green, blue planes
    int bytesPerLine = 0; // 0: the width
    // planes 1: indices; planes 3: red, green, blue per pixel. Rows top first.
    std::vector<unsigned char> pixels;
    std::vector<Rgb> palette; // planes 1: 256 entries
    unsigned char paletteMarker = 12;
    bool paletteTail = true;
    // Value of the bytes beyond the width in each scanline.
    unsigned char padding = 0;
};
Bytes EncodePcx(const PcxImage& image);
// Run-length codes one scanline: runs of 2 to 63 equal bytes, and single
// bytes of 0xC0 or more, as runs; every other byte literal.
Bytes PcxRunLength(const unsigned char* bytes, size_t count);

// --- PNG, JPEG and WebP through the libraries -------------------------------

struct PngImage
{
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colourType = 6; // libpng's PNG_COLOR_TYPE_*
    bool interlace = false;
    // Packed rows as the PNG format stores them (before filtering).
    std::vector<Bytes> rows;
    std::vector<Rgb> palette;
    Bytes paletteAlpha;     // tRNS of a palette image
    int transparentGrey = -1;
};
Bytes EncodePng(const PngImage& image);
// An 8-bit RGBA PNG of the pixels (width x height x 4 bytes).
Bytes EncodePngRgba(int width, int height, const Bytes& rgba, bool interlace = false);

// The colour bytes of RGBA pixels (the samples of an RGB JPEG).
Bytes RgbSamples(const Bytes& rgba);

// How a JPEG is coded; the default is libjpeg's: Huffman, sequential, a
// colour image's chroma at half size.
struct JpegCoding
{
    bool arithmetic = false;
    bool progressive = false;
    // Every component at full size (4:4:4).
    bool fullChroma = false;
};
// components 1 (grey), 3 (RGB) or 4 (CMYK, stored as Adobe CMYK).
Bytes EncodeJpeg(int width, int height, int components, const Bytes& samples, int quality = 95,
                 const JpegCoding& coding = JpegCoding());

Bytes EncodeWebPLossless(int width, int height, const Bytes& rgba);
Bytes EncodeWebPLossy(int width, int height, const Bytes& rgba, float quality = 80);
// The same simple WebP file (one VP8L or VP8 chunk) with its image header
// claiming width x height pixels (1 to 16383 each).
Bytes WebPClaimingSize(Bytes webp, int width, int height);

// --- pictures to encode -------------------------------------------------------

// A smooth colour pattern with some hard edges, RGBA, alpha 255.
Bytes TestPattern(int width, int height);
// The same reduced to palette indices 0..colours-1 (a GIF or PCX picture).
std::vector<int> TestIndices(int width, int height, int colours);
// A palette of `count` distinct colours.
std::vector<Rgb> TestPalette(int count);

bool WriteBytes(const std::string& path, const Bytes& bytes);
} // namespace picturedata
