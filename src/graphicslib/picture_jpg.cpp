#include "graphicslib/picture_jpg.h"

#include "baselib/charholder.h"
#include "baselib/file.h"
#include "baselib/log.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

// No object with a destructor lives in a function that sets libjpeg's error
// return point: the jump back would skip its destructor.

namespace
{
// Scanlines read per call.
constexpr int kScanlineBatch = 10;
// Bytes read from the file at a time.
constexpr size_t kSourceBlock = 65536;
// The most memory libjpeg takes for a decode: as much as the largest
// picture buffer the player keeps.
constexpr int64_t kMaxDecoderBytes = TPictureMEM::kMaxOwnBufferBytes;
// A block's coefficients in a whole-image buffer (64 JCOEF values).
constexpr int64_t kCoefficientBytesPerBlock = DCTSIZE2 * sizeof(JCOEF);

struct TJpegError
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void LogJpegMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    QLOG_WARNING("libjpeg: %s", TextFromUtf8(text));
}

[[noreturn]] void OnJpegError(j_common_ptr info)
{
    LogJpegMessage(info);
    std::longjmp(reinterpret_cast<TJpegError*>(info->err)->jump, 1);
}

void InstallErrorManager(jpeg_decompress_struct& info, TJpegError& error)
{
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.output_message = LogJpegMessage;
}

// The compressed bytes come through the file handle (a window that ends at
// its entry's end), a block at a time. A file that ends early gets an end
// marker, as libjpeg's own sources do, after a warning.
struct TFileSource
{
    jpeg_source_mgr manager;
    TFile* file;
    JOCTET buffer[kSourceBlock];
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info)
{
    TFileSource* source = reinterpret_cast<TFileSource*>(info->src);
    size_t got = source->file->ReadMem(source->buffer, sizeof source->buffer);
    if (got == 0)
    {
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = got;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer))
    {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillInputBuffer(info);
    }
    if (count > 0)
    {
        source->next_input_byte += count;
        source->bytes_in_buffer -= static_cast<size_t>(count);
    }
}

void TermSource(j_decompress_ptr) {}

void UseFileSource(jpeg_decompress_struct& info, TFileSource& source, TFile& file)
{
    source.file = &file;
    source.manager.init_source = InitSource;
    source.manager.fill_input_buffer = FillInputBuffer;
    source.manager.skip_input_data = SkipInputData;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = TermSource;
    source.manager.next_input_byte = nullptr;
    source.manager.bytes_in_buffer = 0;
    info.src = &source.manager;
}

bool IsFourComponent(const jpeg_decompress_struct& info)
{
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

// What the header says about the image and the memory it takes.
struct TJpegHeader
{
    int width = 0;
    int height = 0;
    bool fourComponents = false;
    bool arithmetic = false;
    // The image comes in several scans: libjpeg decodes it through a
    // buffer of all its coefficients.
    bool multiScan = false;
    // 8 x 8 blocks of all components.
    int64_t blocks = 0;
};

// Reads the header; false when it cannot be read.
bool ReadSize(TFile& file, TJpegHeader& header)
{
    jpeg_decompress_struct info;
    TJpegError error;
    static thread_local TFileSource source;
    InstallErrorManager(info, error);
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    UseFileSource(info, source, file);
    jpeg_read_header(&info, TRUE);
    header.width = static_cast<int>(info.image_width);
    header.height = static_cast<int>(info.image_height);
    header.fourComponents = IsFourComponent(info);
    header.arithmetic = info.arith_code;
    header.multiScan = jpeg_has_multiple_scans(&info);
    header.blocks = 0;
    for (int i = 0; i < info.num_components; ++i)
        header.blocks += static_cast<int64_t>(info.comp_info[i].width_in_blocks) * info.comp_info[i].height_in_blocks;
    jpeg_destroy_decompress(&info);
    return true;
}
} // namespace

bool TPictureJPG::ReadHeader(TFile& file, int* width, int* height)
{
    file.Seek(0);
    TJpegHeader header;
    if (!file.IsOpened() || !ReadSize(file, header))
    {
        QLOG_WARNING("The JPEG file %s cannot be read.", FileName(file));
        return false;
    }
    const int w = header.width;
    const int h = header.height;
    if (header.fourComponents)
    {
        QLOG_WARNING("The JPEG file %s is a CMYK picture, which is not supported.", FileName(file));
        return false;
    }
    // Huffman coding spends at least one bit on every block of every
    // component: a header that claims more blocks than the file has bits
    // is refused before any memory is taken for the picture (libjpeg would
    // make up every missing block).
    const int64_t fileBytes = file.GetFileLength();
    if (!header.arithmetic && header.blocks > fileBytes * 8)
    {
        QLOG_WARNING("The JPEG file %s claims %d x %d pixels, more than its %ld bytes can describe.", FileName(file), w,
                     h, file.GetFileLength());
        return false;
    }
    // Arithmetic coding can spend next to nothing on a block (libjpeg packs
    // a picture of one colour and 16384 x 16384 pixels into 125 bytes), so
    // the file cannot vouch for its size: the picture is taken only in
    // proportion to the file, as a WebP is.
    if (header.arithmetic && !picture_detail::SizeFitsFile(w, h, fileBytes))
    {
        QLOG_WARNING("The arithmetic-coded JPEG file %s claims %d x %d pixels, too many for its %ld bytes.",
                     FileName(file), w, h, file.GetFileLength());
        return false;
    }
    // An image of several scans is decoded through a buffer of all its
    // coefficients, which libjpeg may not take past kMaxDecoderBytes.
    const int64_t coefficientBytes = header.blocks * kCoefficientBytesPerBlock;
    if (header.multiScan && coefficientBytes > kMaxDecoderBytes)
    {
        QLOG_WARNING("The JPEG file %s (%d x %d pixels in several scans) would take %lld MB to decode, more than "
                     "the %lld MB a picture may take.",
                     FileName(file), w, h, static_cast<long long>(coefficientBytes >> 20),
                     static_cast<long long>(kMaxDecoderBytes >> 20));
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

bool TPictureJPG::ReadData(TFile& file, TPictureMEM& picture)
{
    m_rowsDone = 0;
    file.Seek(0);
    const bool ok = file.IsOpened() && picture.GetMemoryData() && Decode(file, picture);
    // Rows the data did not reach are transparent black.
    for (int y = m_rowsDone; y < picture.GetMemHeight(); ++y)
        std::memset(picture.GetLine(y), 0, static_cast<size_t>(picture.GetLineSize()));
    if (!ok)
        QLOG_WARNING("The JPEG file %s cannot be decoded.", FileName(file));
    return ok;
}

bool TPictureJPG::Decode(TFile& file, TPictureMEM& picture)
{
    jpeg_decompress_struct info;
    TJpegError error;
    static thread_local TFileSource source;
    InstallErrorManager(info, error);
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // Past this libjpeg fails (it has no backing store) instead of taking
    // more; ReadHeader refuses a header that would need it.
    info.mem->max_memory_to_use = static_cast<long>(kMaxDecoderBytes);
    UseFileSource(info, source, file);
    jpeg_read_header(&info, TRUE);
    if (IsFourComponent(info))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const int pictureWidth = picture.GetMemWidth();
    const int pictureHeight = picture.GetMemHeight();
    const bool keyed = picture.GetTransparency() == eTransparencyColorKey;
    const int key = picture.GetTransparentColor();
    // A picture of the image's width in RGBA order takes the scanlines
    // straight from the library (alpha 255); any other goes through RGB
    // scanlines of our own.
    const bool direct = picture.GetBytesPerPixel() == 4 && picture.IsRGBOrder() &&
                        static_cast<JDIMENSION>(pictureWidth) == info.image_width;
    info.out_color_space = direct ? JCS_EXT_RGBA : JCS_RGB;
    jpeg_start_decompress(&info);
    const int components = info.output_components;
    JSAMPARRAY scratch = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                   info.output_width * static_cast<JDIMENSION>(components),
                                                   kScanlineBatch);
    const int columns = std::min(pictureWidth, static_cast<int>(info.output_width));
    while (info.output_scanline < info.output_height)
    {
        const int first = static_cast<int>(info.output_scanline);
        JSAMPROW rows[kScanlineBatch];
        for (int i = 0; i < kScanlineBatch; ++i)
            rows[i] = direct && first + i < pictureHeight ? reinterpret_cast<JSAMPROW>(picture.GetLine(first + i))
                                                          : scratch[i];
        const int read = static_cast<int>(jpeg_read_scanlines(&info, rows, kScanlineBatch));
        if (read <= 0)
            break;
        for (int i = 0; i < read && first + i < pictureHeight; ++i)
        {
            const unsigned char* in = rows[i];
            if (direct)
            {
                if (keyed)
                {
                    unsigned char* p = rows[i];
                    for (int x = 0; x < columns; ++x, p += 4)
                        p[3] = picture_detail::KeyAlpha(true, key, p[0] | (p[1] << 8) | (p[2] << 16));
                }
            }
            else
            {
                char* out = picture.GetLine(first + i);
                for (int x = 0; x < columns; ++x, in += 3)
                    out = picture.InsertPixel(
                        out, in[0], in[1], in[2],
                        picture_detail::KeyAlpha(keyed, key, in[0] | (in[1] << 8) | (in[2] << 16)));
                for (int x = columns; x < pictureWidth; ++x)
                    out = picture.InsertPixel(out, 0, 0, 0, 0);
            }
            m_rowsDone = first + i + 1;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}
