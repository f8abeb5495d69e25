/*
 * Reading takes two calls in a fixed order: ReadHeader fetches the file into m_bytes and notes its
 * size, then ReadData decodes from those bytes and frees them, so another ReadData needs another
 * ReadHeader. The file object serves ReadData for nothing but the name in its warning. Write
 * stands apart from that state: it builds its own pixel copy, hands it to libwebp and lets
 * WebPWriter pass the encoded bytes on to the open file.
 */
#include "graphicslib/picture_webp.h"

#include "baselib/file.h"
#include "baselib/log.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

TPictureWebP::~TPictureWebP()
{
    CleanUp();
}

bool TPictureWebP::CleanUp()
{
    // Resetting the pointer and count lets this run repeatedly: ReadHeader, ReadData and the
    // destructor all come here. The null pointer is also what makes ReadData refuse to start.
    delete[] m_bytes;
    m_bytes = nullptr;
    m_byteCount = 0;
    return true;
}

bool TPictureWebP::ReadHeader(TFile& file, int* width, int* height)
{
    CleanUp();
    file.Seek(0);
    const long length = file.GetFileLength();
    // The upper bound is there because m_byteCount holds the length in 32 bits.
    if (!file.IsOpened() || length <= 0 || length > INT32_MAX)
    {
        QLOG_WARNING("The WebP file %s cannot be read.", FileName(file));
        return false;
    }
    m_bytes = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
    if (!m_bytes)
    {
        QLOG_WARNING("The WebP file %s cannot be read.", FileName(file));
        return false;
    }
    m_byteCount = static_cast<int32_t>(file.ReadMem(m_bytes, static_cast<unsigned long>(length)));
    int w = 0, h = 0;
    // This parses the header alone, so the size is known before any pixel is decoded.
    if (!WebPGetInfo(m_bytes, static_cast<size_t>(m_byteCount), &w, &h))
    {
        QLOG_WARNING("The file %s is no WebP file.", FileName(file));
        return false;
    }
    // A lossless WebP can spend no bit at all on a pixel (every code of one
    // symbol) and a lossy one next to nothing, so the file cannot vouch for
    // its size: the picture is taken only in proportion to the file. A
    // header of 16383 x 16383 pixels in a few bytes is refused here, before
    // any buffer is made for it.
    if (!picture_detail::SizeFitsFile(w, h, m_byteCount))
    {
        QLOG_WARNING("The WebP file %s claims %d x %d pixels, too many for its %d bytes.", FileName(file), w, h,
                     m_byteCount);
        // With the bytes gone, a ReadData after this refusal returns false at its first test.
        CleanUp();
        return false;
    }
    // The size is stored after both checks have passed; ReadData compares the picture with it to
    // choose its decoding path.
    m_width = w;
    m_height = h;
    *width = w;
    *height = h;
    return true;
}

// A picture without memory counts as a failed decode: the bytes are freed and false is returned.
bool TPictureWebP::ReadData(TFile& file, TPictureMEM& picture)
{
    if (!m_bytes)
        return false;
    bool ok = false;
    const size_t count = static_cast<size_t>(m_byteCount);
    if (picture.GetMemoryData())
    {
        // libwebp writes four bytes a pixel in R, G, B, A order, top row first, so the picture's
        // memory must have just this layout and the file's size to be decoded into directly.
        if (picture.GetBytesPerPixel() == 4 && picture.IsRGBOrder() && !picture.IsBottomUp() &&
            picture.GetMemWidth() == m_width && picture.GetMemHeight() == m_height)
        {
            // The usual case: straight into the picture's memory.
            ok = WebPDecodeRGBAInto(m_bytes, count, picture.GetMemoryData(),
                                    static_cast<size_t>(picture.GetMemorySize()), picture.GetLineSize()) != nullptr;
        }
        else
        {
            // Any other layout or size goes through the library's own buffer.
            int w = 0, h = 0;
            // The buffer belongs to libwebp and has to go back through WebPFree, not delete.
            uint8_t* rgba = WebPDecodeRGBA(m_bytes, count, &w, &h);
            if (rgba)
            {
                ok = true;
                // The loop follows the picture's size, not the file's: surplus file pixels are cut
                // off and missing ones become transparent black. With a file 8 pixels wide and a
                // picture 10 wide, columns 8 and 9 are written as zeros.
                for (int y = 0; y < picture.GetMemHeight(); ++y)
                {
                    char* out = picture.GetLine(y);
                    const uint8_t* in = rgba + static_cast<size_t>(y) * w * 4;
                    for (int x = 0; x < picture.GetMemWidth(); ++x, in += 4)
                        out = x < w && y < h ? picture.InsertPixel(out, in[0], in[1], in[2], in[3])
                                             : picture.InsertPixel(out, 0, 0, 0, 0);
                }
                WebPFree(rgba);
            }
        }
    }
    CleanUp();
    if (!ok)
    {
        // A decoder that stops halfway can leave some rows written, so the picture is cleared
        // rather than left half drawn.
        ClearPixels(picture);
        QLOG_WARNING("The WebP file %s cannot be decoded.", FileName(file));
    }
    return ok;
}

int TPictureWebP::WebPWriter(const uint8_t* data, size_t size, const WebPPicture* picture)
{
    FILE* stream = static_cast<FILE*>(picture->custom_ptr);
    // An item size of 1 makes fwrite return a byte count that can be compared with size. Returning
    // 0 makes WebPEncode fail.
    return stream && fwrite(data, 1, size, stream) == size ? 1 : 0;
}

// The last two parameters are ignored. A size smaller than the picture writes its top left part; a
// larger one is refused, since its rows and columns would run past the picture.
bool TPictureWebP::Write(const wxFileName& path, TPictureMEM& picture, int width, int height, int, bool)
{
    const wxString fullPath = path.GetFullPath();
    if (!picture.GetMemoryData() || width <= 0 || height <= 0 || width > picture.GetMemWidth() ||
        height > picture.GetMemHeight())
    {
        QLOG_WARNING("Could not write webp-file %s", fullPath);
        return false;
    }
    TFile file;
    if (!file.OpenWrite(path))
    {
        QLOG_WARNING("Could not create webp-file %s", fullPath);
        return false;
    }
    WebPPicture image;
    WebPConfig config;
    // Both calls return 0 when the headers and the linked library disagree on their interface
    // version. The preset's quality of 75 is replaced just below.
    if (!WebPPictureInit(&image) || !WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f))
    {
        file.Discard();
        return false;
    }
    config.quality = kWriteQuality;

    // The ARGB copy, top-down: one little-endian word a pixel, whatever the
    // picture's channel and row order and bytes per pixel.
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
    {
        char* in = picture.GetLine(y);
        uint32_t* out = argb.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
        {
            unsigned char r, g, b, a = 255;
            in = picture.GetPixel(in, r, g, b, a);
            // Alpha goes into the top byte: a = 255, r = 16, g = 32, b = 48 gives 0xFF102030.
            out[x] = (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
                     (static_cast<uint32_t>(g) << 8) | b;
        }
    }
    image.width = width;
    image.height = height;
    image.use_argb = 1;
    image.argb = argb.data();
    // The stride counts pixels, not bytes.
    image.argb_stride = width;
    image.writer = WebPWriter;
    image.custom_ptr = file.GetFilePointer();
    const bool encoded = image.custom_ptr && WebPEncode(&config, &image);
    // Lossy encoding from ARGB makes libwebp allocate planes of its own, which must be freed after
    // success and failure alike. The argb pixels stay with the vector.
    WebPPictureFree(&image);
    if (!encoded)
    {
        file.Discard();
        QLOG_WARNING("Could not write webp-file %s", fullPath);
        return false;
    }
    return file.Close();
}
