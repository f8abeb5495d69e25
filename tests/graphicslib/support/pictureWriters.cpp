/*
 * Builds GIF, PCX, PNG, JPEG and WebP pictures as byte vectors in memory, along with the pixel
 * patterns that go into them. GIF and PCX are assembled byte by byte, so a caller can choose
 * unusual layouts, while PNG, JPEG and WebP go through libpng, libjpeg and libwebp. For a GIF, the
 * pixel indices are put into stored row order, turned into LZW codes, packed into bits and cut
 * into sub-blocks between the header and the trailer. The functions keep no state between calls;
 * each returns its result by value, and WriteBytes puts such a result on disk.
 */
#include "pictureWriters.h"

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

namespace picturedata
{
namespace
{
// Appends the low 16 bits, low byte first, as GIF stores its numbers: 300 becomes 0x2C, 0x01.
void Put16(Bytes& out, int value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

// Writes just the entries given, without padding. The size announced by TableBits is a power of
// two, so a table of 3 colours is announced as 4 and the bytes after it fall into the fourth
// entry.
void PutTable(Bytes& out, const std::vector<Rgb>& table)
{
    for (const Rgb& c : table)
    {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
}

// The packed-byte size bits of a colour table: 2^(bits + 1) entries.
int TableBits(size_t entries)
{
    // Rounds up to the next power of two: 3 entries give 1 (4 entries), 200 give 7 (256). Tables
    // of 0 or 1 entry give 0. Above 256 the result no longer fits the 3 bits the packed byte has
    // for it.
    int bits = 0;
    while ((2u << bits) < entries)
        ++bits;
    return bits;
}

// LSB-first bit packer into data sub-blocks of at most 255 bytes.
class BitWriter
{
public:
    // The code must fit in `size` bits, or its upper bits would spill into the next code. At most
    // 7 bits wait between calls, so a 12-bit code fills no more than 19 of the 32 bits.
    void Put(int code, int size)
    {
        m_bits |= static_cast<uint32_t>(code) << m_count;
        m_count += size;
        while (m_count >= 8)
        {
            m_bytes.push_back(static_cast<unsigned char>(m_bits & 0xFF));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    // Cuts the packed bytes into sub-blocks, each led by its length: 300 bytes become blocks of
    // 255 and 45, then the terminator. Call it once, after the last Put, because the waiting bits
    // are not cleared.
    Bytes Finish()
    {
        // The last partial byte is filled up with zero bits at its upper end.
        if (m_count > 0)
            m_bytes.push_back(static_cast<unsigned char>(m_bits & 0xFF));
        Bytes out;
        for (size_t i = 0; i < m_bytes.size(); i += 255)
        {
            const size_t n = std::min<size_t>(255, m_bytes.size() - i);
            out.push_back(static_cast<unsigned char>(n));
            out.insert(out.end(), m_bytes.begin() + static_cast<long>(i), m_bytes.begin() + static_cast<long>(i + n));
        }
        // A block of length 0 ends the chain of sub-blocks.
        out.push_back(0);
        return out;
    }

private:
    Bytes m_bytes;
    // Bits not yet moved to m_bytes, the oldest lowest; m_count tells how many are valid.
    uint32_t m_bits = 0;
    int m_count = 0;
};
} // namespace

// Grows `prefix` for as long as the table knows the sequence, then writes its code and stores the
// sequence with one more pixel as a new entry. Indices must lie from 0 to 2^minCodeSize - 1, since
// the two codes above are clear and end. With minCodeSize 2, the pixels 1 1 1 1 give the codes 1,
// 6 and 1 between clear (4) and end (5).
Bytes EncodeLzw(const std::vector<int>& indices, int minCodeSize, bool leadingClear)
{
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    BitWriter out;
    int size = minCodeSize + 1;
    // The first free code: clear and end take the two after the plain indices.
    int next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    if (leadingClear)
        out.Put(clear, size);
    // -1 means that no sequence has begun, which is also how an empty input is told apart at the
    // end.
    int prefix = -1;
    for (int value : indices)
    {
        if (prefix < 0)
        {
            prefix = value;
            continue;
        }
        const auto found = table.find({prefix, value});
        if (found != table.end())
        {
            prefix = found->second;
            continue;
        }
        out.Put(prefix, size);
        // The decoder defines each entry one code later, so the width grows
        // once the next entry lies beyond the current width.
        table[{prefix, value}] = next++;
        // With minCodeSize 2 the width starts at 3 bits. The third entry takes code 8 and moves
        // `next` to 9, so the following code is written in 4 bits. Codes never exceed 12 bits.
        if (next > (1 << size) && size < 12)
            ++size;
        // All 12-bit codes are taken. The clear code still goes out in the old width, and only
        // then do the width and table start afresh. `prefix` next becomes a plain index, which
        // stays valid after the reset.
        if (next == 4096)
        {
            out.Put(clear, size);
            table.clear();
            size = minCodeSize + 1;
            next = clear + 2;
        }
        prefix = value;
    }
    if (prefix >= 0)
        out.Put(prefix, size);
    out.Put(end, size);
    return out.Finish();
}

// Codes `count` equal pixels without a table or a pixel vector, so very large pictures cost only
// their output. A run of n pixels (n > 1) has the code clear + n. With minCodeSize 2, 10 pixels
// become runs of 1, 2, 3 and 4, coded as index, 6, 7 and 8. `codes`, which may be null, receives
// the number of codes including clear and end, here 6.
Bytes EncodeLzwOneIndex(int64_t count, int index, int minCodeSize, int64_t* codes)
{
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    BitWriter out;
    int size = minCodeSize + 1;
    int next = clear + 2;
    int64_t written = 1;
    out.Put(clear, size);
    // The entries for runs of 2, 3, ... pixels follow one another from the
    // first free code; `longest` is the longest run the table holds.
    int longest = 1;
    for (int64_t left = count; left > 0;)
    {
        // The last run may be shorter than `longest`; its code exists already, as every shorter
        // run has one.
        const int run = static_cast<int>(std::min<int64_t>(longest, left));
        out.Put(run == 1 ? index : clear + run, size);
        ++written;
        left -= run;
        // The entry the decoder defines one code later: this run and one
        // more pixel, which is the next run's first, so the run just
        // written was the longest.
        if (next < 4096 && left > 0)
        {
            // Once `next` reaches 4096 the table stays full and no clear code is written. The
            // longest run is then repeated: 3839 pixels for minCodeSize 8, whose code is 256 +
            // 3839 = 4095.
            ++next;
            longest = run + 1;
            if (next > (1 << size) && size < 12)
                ++size;
        }
    }
    out.Put(end, size);
    if (codes)
        *codes = written + 1;
    return out.Finish();
}

// Lists the picture rows in the order an interlaced GIF stores them, in four passes. A height of
// 10 gives 0 8, then 4, then 2 6, then 1 3 5 7 9. In low pictures some passes are empty.
std::vector<int> InterlaceOrder(int height)
{
    std::vector<int> order;
    const int first[4] = {0, 4, 2, 1};
    const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int row = first[pass]; row < height; row += step[pass])
            order.push_back(row);
    return order;
}

// Wraps the data in sub-blocks of at most 255 bytes after the introducer 0x21 and the label. Empty
// data leaves just the terminator.
Bytes GifExtension(unsigned char label, const Bytes& data)
{
    Bytes out{0x21, label};
    for (size_t i = 0; i < data.size(); i += 255)
    {
        const size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(static_cast<unsigned char>(n));
        out.insert(out.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
    }
    out.push_back(0);
    return out;
}

// The 4 data bytes are the flags, with bit 0 marking the transparent index as valid, a delay of 0
// in two bytes, and the index itself, of which only the low 8 bits are kept.
Bytes GraphicControlExtension(int transparentIndex)
{
    return GifExtension(0xF9, Bytes{0x01, 0x00, 0x00, static_cast<unsigned char>(transparentIndex)});
}

// Writes the fields as given without checking that they agree, so the screen, the image rectangle
// and the tables can contradict one another. Unless lzwData is set, `pixels` must hold every row
// named by the row order, each `width` indices long.
Bytes EncodeGif(const GifImage& image)
{
    const char* signature = image.version89a ? "GIF89a" : "GIF87a";
    Bytes out(signature, signature + 6);
    // A negative screen size means the image's own size; 0 is written as 0.
    Put16(out, image.screenWidth < 0 ? image.width : image.screenWidth);
    Put16(out, image.screenHeight < 0 ? image.height : image.screenHeight);
    // 0x80 announces a global table, 0x70 states 8 bits of colour resolution, and the low three
    // bits hold the table size. The two zero bytes that follow are the background index and the
    // aspect ratio.
    out.push_back(image.globalTable.empty() ? 0x00
                                            : static_cast<unsigned char>(0x80 | 0x70 | TableBits(image.globalTable.size())));
    out.push_back(0);
    out.push_back(0);
    PutTable(out, image.globalTable);
    // Copied as they are, so they must already be complete blocks, such as GifExtension returns.
    out.insert(out.end(), image.extensions.begin(), image.extensions.end());
    out.push_back(0x2C);
    Put16(out, image.left);
    Put16(out, image.top);
    Put16(out, image.width);
    Put16(out, image.height);
    unsigned char packed = image.interlace ? 0x40 : 0x00;
    if (!image.localTable.empty())
        packed |= static_cast<unsigned char>(0x80 | TableBits(image.localTable.size()));
    out.push_back(packed);
    PutTable(out, image.localTable);
    out.push_back(static_cast<unsigned char>(image.minCodeSize));
    // Ready-made data replaces the encoder's output and must bring its own sub-block lengths and
    // terminator. `pixels`, `rowOrder` and `leadingClear` are then ignored.
    if (!image.lzwData.empty())
    {
        out.insert(out.end(), image.lzwData.begin(), image.lzwData.end());
        out.push_back(0x3B);
        return out;
    }
    // Names the picture row stored at each position. A caller's own order wins over the interlace
    // flag and may repeat or leave out rows, which changes the amount of data.
    std::vector<int> order = image.rowOrder;
    if (order.empty())
    {
        if (image.interlace)
            order = InterlaceOrder(image.height);
        else
            for (int y = 0; y < image.height; ++y)
                order.push_back(y);
    }
    std::vector<int> stored;
    for (int row : order)
        stored.insert(stored.end(), image.pixels.begin() + static_cast<long>(row) * image.width,
                      image.pixels.begin() + static_cast<long>(row + 1) * image.width);
    const Bytes data = EncodeLzw(stored, image.minCodeSize, image.leadingClear);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0x3B);
    return out;
}

// A byte with both top bits set is a count (low 6 bits) for the byte after it, hence runs of at
// most 63. Five bytes of 7 become 0xC5 0x07, and a single 0x10 stays as it is.
Bytes PcxRunLength(const unsigned char* bytes, size_t count)
{
    Bytes out;
    size_t i = 0;
    while (i < count)
    {
        size_t run = 1;
        while (i + run < count && run < 63 && bytes[i + run] == bytes[i])
            ++run;
        // A single value from 0xC0 up would be read as a count, so it needs a count of 1: 0xC8
        // becomes 0xC1 0xC8.
        if (run > 1 || bytes[i] >= 0xC0)
            out.push_back(static_cast<unsigned char>(0xC0 | run));
        out.push_back(bytes[i]);
        i += run;
    }
    return out;
}

// Writes the 128-byte header, the run-length coded scanlines and, for one plane, the palette at
// the end. `pixels` holds one index per pixel for one plane, otherwise interleaved red, green and
// blue, which are split into planes here.
Bytes EncodePcx(const PcxImage& image)
{
    const int bytesPerLine = image.bytesPerLine > 0 ? image.bytesPerLine : image.width;
    Bytes out(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    auto put16 = [&](int offset, int value) {
        out[static_cast<size_t>(offset)] = static_cast<unsigned char>(value & 0xFF);
        out[static_cast<size_t>(offset) + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
    };
    put16(4, 0);
    put16(6, 0);
    // The header holds the last column and row, both inclusive, so a width of 24 is stored as 23.
    put16(8, image.width - 1);
    put16(10, image.height - 1);
    put16(12, 72); // resolution in dots per inch
    put16(14, 72);
    out[65] = static_cast<unsigned char>(image.planes);
    put16(66, bytesPerLine);
    put16(68, 1);
    // The header carries image.planes unchanged, but the data has either one plane or three: any
    // count other than 1 is written as three.
    const int planes = image.planes == 1 ? 1 : 3;
    for (int y = 0; y < image.height; ++y)
    {
        Bytes scanline;
        for (int plane = 0; plane < planes; ++plane)
        {
            // Bytes past the picture's width keep the padding value. With a width of 10 and 12
            // bytes per line, the last two are padding; with 8 bytes per line, the last two pixels
            // are dropped.
            Bytes line(static_cast<size_t>(bytesPerLine), image.padding);
            for (int x = 0; x < std::min(image.width, bytesPerLine); ++x)
                line[static_cast<size_t>(x)] =
                    planes == 1 ? image.pixels[static_cast<size_t>(y) * image.width + x]
                                : image.pixels[(static_cast<size_t>(y) * image.width + x) * 3 + plane];
            scanline.insert(scanline.end(), line.begin(), line.end());
        }
        // Runs may cross from one plane into the next.
        const Bytes coded = PcxRunLength(scanline.data(), scanline.size());
        out.insert(out.end(), coded.begin(), coded.end());
    }
    if (image.planes == 1 && image.paletteTail)
    {
        // The tail is always 769 bytes, the marker and 256 colours. Shorter palettes are filled up
        // with Rgb{}, and entries past 256 are ignored.
        out.push_back(image.paletteMarker);
        for (int i = 0; i < 256; ++i)
        {
            const Rgb c = i < static_cast<int>(image.palette.size()) ? image.palette[static_cast<size_t>(i)] : Rgb{};
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
        }
    }
    return out;
}

namespace
{
// libpng's write callback: the io pointer is the output vector that EncodePng registers.
void PngToVector(png_structp png, png_bytep data, size_t length)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Passed so that libpng does not fall back to its own flush, which expects a FILE.
void PngFlush(png_structp) {}
} // namespace

// `rows` must hold at least `height` rows, each already packed for the bit depth and colour type,
// since libpng reads through bare pointers. Returns an empty vector when libpng reports an error.
Bytes EncodePng(const PngImage& image)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must stand before the calls that write.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, PngToVector, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 image.bitDepth, image.colourType, image.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const Rgb& c : image.palette)
        palette.push_back(png_color{c.r, c.g, c.b});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // One alpha per palette entry from the first on; entries without one stay opaque.
    if (!image.paletteAlpha.empty())
        png_set_tRNS(png, info, image.paletteAlpha.data(), static_cast<int>(image.paletteAlpha.size()), nullptr);
    png_color_16 grey{};
    // Negative means no transparent grey, so that 0 (black) can be chosen.
    if (image.transparentGrey >= 0)
    {
        grey.gray = static_cast<png_uint_16>(image.transparentGrey);
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const Bytes& row : image.rows)
        rows.push_back(const_cast<png_bytep>(row.data()));
    // Also runs the seven Adam7 passes when interlacing is set, so the rows are given once and in
    // full.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Drops the alpha byte of each pixel without blending; an incomplete pixel at the end is left out.
Bytes RgbSamples(const Bytes& rgba)
{
    Bytes rgb;
    rgb.reserve(rgba.size() / 4 * 3);
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

// Bit depth and colour type stay at PngImage's defaults, which must describe 8-bit RGBA for rows
// of width * 4 bytes to fit.
Bytes EncodePngRgba(int width, int height, const Bytes& rgba, bool interlace)
{
    PngImage image;
    image.width = width;
    image.height = height;
    image.interlace = interlace;
    for (int y = 0; y < height; ++y)
        image.rows.emplace_back(rgba.begin() + static_cast<long>(y) * width * 4,
                                rgba.begin() + static_cast<long>(y + 1) * width * 4);
    return EncodePng(image);
}

// `samples` holds rows of width * components bytes without padding. One component is grey, four
// are CMYK, and any other count is taken as RGB.
Bytes EncodeJpeg(int width, int height, int components, const Bytes& samples, int quality, const JpegCoding& coding)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // Needs the input colour space set above, and resets the coding parameters, so quality,
    // arithmetic coding, sampling and progression have to follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.arith_code = coding.arithmetic ? TRUE : FALSE;
    // Equal sampling factors keep colour at full resolution; the default for RGB input halves it
    // in both directions.
    if (coding.fullChroma)
        for (int i = 0; i < info.num_components; ++i)
            info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    if (coding.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() +
                                            static_cast<size_t>(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_finish_compress has set the final pointer and size. The buffer comes from libjpeg's
    // malloc, so it is copied and then freed here.
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

// Returns an empty vector if encoding fails, as the size is then 0. The library's default settings
// may change the colours of fully transparent pixels, so only visible pixels can be compared
// exactly.
Bytes EncodeWebPLossless(int width, int height, const Bytes& rgba)
{
    uint8_t* data = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &data);
    Bytes out(data, data + size);
    WebPFree(data);
    return out;
}

Bytes EncodeWebPLossy(int width, int height, const Bytes& rgba, float quality)
{
    uint8_t* data = nullptr;
    const size_t size = WebPEncodeRGBA(rgba.data(), width, height, width * 4, quality, &data);
    Bytes out(data, data + size);
    WebPFree(data);
    return out;
}

// Overwrites the width and height in the image header and leaves the compressed data and chunk
// sizes alone, so the claimed size can differ from the real one. Data that is too short, or whose
// first chunk is neither \"VP8L\" nor \"VP8 \", comes back unchanged.
Bytes WebPClaimingSize(Bytes webp, int width, int height)
{
    // RIFF header (12 bytes), chunk header (8), then the image header.
    constexpr size_t kImage = 20;
    if (webp.size() < kImage + 10)
        return webp;
    if (std::memcmp(webp.data() + 12, "VP8L", 4) == 0)
    {
        // Signature 0x2F, then 14 bits width - 1, 14 bits height - 1, the
        // alpha bit and 3 version bits, least significant first.
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<uint32_t>(webp[kImage + 1 + static_cast<size_t>(i)]) << (8 * i);
        // Keeps the alpha and version bits. Sizes must be 1 to 16384: 100 x 50 is stored as 99 |
        // 49 << 14 = 0xC4063.
        bits = (bits & 0xF0000000u) | static_cast<uint32_t>(width - 1) | (static_cast<uint32_t>(height - 1) << 14);
        for (int i = 0; i < 4; ++i)
            webp[kImage + 1 + static_cast<size_t>(i)] = static_cast<unsigned char>(bits >> (8 * i));
    }
    else if (std::memcmp(webp.data() + 12, "VP8 ", 4) == 0)
    {
        // A 3-byte frame tag and the start code, then 14 bits of width and
        // of height, each with 2 bits of scale above.
        webp[kImage + 6] = static_cast<unsigned char>(width & 0xFF);
        // The upper two bits are the scale and are kept. The size is stored without subtracting 1,
        // so 16383 is the largest: 300 gives 0x2C and 0x01.
        webp[kImage + 7] = static_cast<unsigned char>((webp[kImage + 7] & 0xC0) | (width >> 8));
        webp[kImage + 8] = static_cast<unsigned char>(height & 0xFF);
        webp[kImage + 9] = static_cast<unsigned char>((webp[kImage + 9] & 0xC0) | (height >> 8));
    }
    return webp;
}

// Opaque RGBA: red rises from left to right, green from top to bottom, and blue alternates between
// 40 and 200 in 16-pixel squares. A flipped, shifted or channel-swapped picture therefore shows in
// its pixels.
Bytes TestPattern(int width, int height)
{
    Bytes rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            unsigned char* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
            // The maximum avoids dividing by zero in a picture one pixel wide. At width 24, x = 12
            // gives 133 and x = 23 gives 255.
            p[0] = static_cast<unsigned char>(x * 255 / std::max(width - 1, 1));
            p[1] = static_cast<unsigned char>(y * 255 / std::max(height - 1, 1));
            p[2] = static_cast<unsigned char>(((x / 16) + (y / 16)) % 2 ? 200 : 40);
            p[3] = 255;
        }
    return rgba;
}

// Blocks of 7 x 5 equal indices, broken up where x * y is a multiple of 11, give both runs and
// single pixels. Pixel (7, 5) is 1 + 3 + 0 = 4 before the remainder. `colours` must be above 0,
// and results stay below it.
std::vector<int> TestIndices(int width, int height, int colours)
{
    std::vector<int> indices(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices[static_cast<size_t>(y) * width + x] = ((x / 7) + (y / 5) * 3 + ((x * y) % 11 == 0 ? 1 : 0)) % colours;
    return indices;
}

// Red equals the index, so up to 256 entries all differ: entry 10 is (10, 245, 114).
std::vector<Rgb> TestPalette(int count)
{
    std::vector<Rgb> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(Rgb{static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                              static_cast<unsigned char>((i * 37) & 0xFF)});
    return palette;
}

// Replaces an existing file. A failed open also returns false, because the stream keeps its error
// state through the write.
bool WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
} // namespace picturedata
