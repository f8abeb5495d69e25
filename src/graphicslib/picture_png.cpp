/*
 * Reads and writes PNG pictures through libpng. Reading takes two steps: ReadHeader opens a libpng
 * reader, checks the size and registers transformations that turn every colour type into RGBA
 * rows; ReadData then decodes these rows into a picture and destroys the reader, so it needs a
 * fresh, successful ReadHeader each time. Both steps share the libpng structures and m_record,
 * through which the read callback reaches the file. Write picks palette, RGB or RGBA and hands a
 * job of plain pointers to WritePngStream. A libpng error jumps back to the setjmp of the running
 * function, so buffers and progress are kept in members or in the caller.
 */
#include "graphicslib/picture_png.h"

#include "baselib/charholder.h"
#include "graphicslib/productNames.h"

#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/membuf.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

// No object with a destructor lives in a function that sets a libpng error
// return point, or in a function libpng's error handler jumps across: the
// jump would skip its destructor.

namespace
{
// Rows the truecolour writer hands to libpng at once.
constexpr int kWriteBatch = 10;
// Byte offset of the IHDR width and height in a PNG stream.
constexpr int32_t kSizeOffset = 16;
// Width and height take four bytes each. Before them lie the 8-byte signature and the 4-byte
// length and 4-byte type of the IHDR chunk, which make up the offset of 16.
constexpr int32_t kSizeLength = 8;
// Deflate turns one packed byte into at most 1032 bytes.
constexpr uint64_t kMaxDeflateRatio = 1032;

// A function of its own, so that the temporaries of the log call are destroyed on its return,
// before OnLibpngError jumps. A null message is logged as empty text.
void LogLibpngError(const char* message)
{
    QLOG_WARNING("libpng: %s", TextFromUtf8(message ? message : ""));
}

// libpng does not expect its error handler to return, so this one leaves by a jump to the setjmp
// of this png structure, which then returns 1.
[[noreturn]] void OnLibpngError(png_structp png, png_const_charp message)
{
    LogLibpngError(message);
    png_longjmp(png, 1);
}

void OnLibpngWarning(png_structp, png_const_charp message)
{
    QLOG_INFO("libpng: %s", TextFromUtf8(message ? message : ""));
}

// Deciphers the eight width and height bytes in place.
void DecipherSize(unsigned char* bytes, const wxString& key)
{
    // Works on a copy; if the copy cannot be made, the bytes stay as they were read.
    TMemoryBuffer buffer;
    if (!buffer.AppendData(bytes, kSizeLength))
        return;
    buffer.Decrypt(key);
    std::memcpy(bytes, buffer.GetData(), kSizeLength);
}

// Packs the colour with red in the lowest byte, as the rest of this code does: red 0x12, green
// 0x34 and blue 0x56 give 0x563412.
inline unsigned char KeyAlpha(bool keyed, int key, unsigned char r, unsigned char g, unsigned char b)
{
    return picture_detail::KeyAlpha(keyed, key, r | (g << 8) | (b << 16));
}

// Everything the writer's libpng part needs, prepared beforehand.
struct TPngWriteJob
{
    // The job owns nothing: the stream, the picture and the arrays belong to Write or its caller
    // and must outlive WritePngStream.
    FILE* stream = nullptr;
    const TPictureMEM* picture = nullptr;
    int width = 0;
    int height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;
    // Palette images: the colours, one alpha per entry (or none) and the
    // rows of indices.
    const png_color* palette = nullptr;
    int paletteSize = 0;
    const png_byte* paletteAlpha = nullptr;
    png_bytepp indexRows = nullptr;
    // Truecolour: the key colour's tRNS chunk, and room for a batch of rows.
    bool keyChunk = false;
    png_color_16 keyColour{};
    png_bytep batch = nullptr;
};

bool WritePngStream(const TPngWriteJob& job)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnLibpngError, OnLibpngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Errors from here on land in this branch. png and info do not change after setjmp, so their
    // values are still defined after the jump and both structures can be destroyed.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, job.stream);

    char titleKey[] = "Title";
    char authorKey[] = "Author";
    char descriptionKey[] = "Description";
    // libpng copies the texts in png_set_text, so local storage is enough. The keys are arrays
    // because png_text takes pointers to non-const characters. Set before png_write_info, the
    // chunks are written ahead of the image data.
    png_text texts[3];
    std::memset(texts, 0, sizeof texts);
    texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[0].key = titleKey;
    texts[0].text = const_cast<char*>(product::kName);
    texts[1].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[1].key = authorKey;
    texts[1].text = const_cast<char*>(product::kAuthor);
    texts[2].compression = PNG_TEXT_COMPRESSION_zTXt;
    texts[2].key = descriptionKey;
    texts[2].text = const_cast<char*>(product::kAddress);
    png_set_text(png, info, texts, 3);

    png_set_IHDR(png, info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height), 8,
                 job.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        png_set_PLTE(png, info, job.palette, job.paletteSize);
        if (job.paletteAlpha)
            png_set_tRNS(png, info, job.paletteAlpha, job.paletteSize, nullptr);
        png_write_info(png, info);
        png_write_image(png, job.indexRows);
    }
    else
    {
        // The chunk must be set before png_write_info, which writes what stands ahead of the image
        // data.
        if (job.keyChunk)
            png_set_tRNS(png, info, nullptr, 0, &job.keyColour);
        png_write_info(png, info);
        const bool rgba = job.colourType == PNG_COLOR_TYPE_RGB_ALPHA;
        const size_t rowBytes = static_cast<size_t>(job.width) * (rgba ? 4 : 3);
        png_bytep rows[kWriteBatch];
        for (int y = 0; y < job.height; y += kWriteBatch)
        {
            // The last batch may be short: 25 rows go out as 10, 10 and 5.
            const int count = std::min(kWriteBatch, job.height - y);
            for (int i = 0; i < count; ++i)
            {
                png_bytep out = job.batch + static_cast<size_t>(i) * rowBytes;
                rows[i] = out;
                char* in = job.picture->GetLine(y + i);
                for (int x = 0; x < job.width; ++x)
                {
                    // GetPixel returns the position of the next pixel, so this loop does not need
                    // to know the picture's pixel size.
                    unsigned char r, g, b, a = 255;
                    in = job.picture->GetPixel(in, r, g, b, a);
                    *out++ = r;
                    *out++ = g;
                    *out++ = b;
                    if (rgba)
                        *out++ = a;
                }
            }
            png_write_rows(png, rows, static_cast<png_uint_32>(count));
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

// Needed for a reader destroyed after ReadHeader without a ReadData, when the libpng structures
// are still held.
TPicturePNG::~TPicturePNG()
{
    FreeRows();
    CleanUp();
}

// Fills the whole buffer or raises a libpng error; a short read is not passed on. Deciphering
// needs one read that covers bytes 16 to 23. libpng reads the signature (8 bytes), the chunk's
// length and type (8) and then the 13 IHDR bytes at once, so start is 16, end is 29 and the size
// lies at the front of the buffer. libpng computes the chunk's CRC after this call, over the
// deciphered bytes.
void TPicturePNG::userReadData(png_struct_def* png, unsigned char* buffer, size_t length)
{
    TReadRecord* record = static_cast<TReadRecord*>(png_get_io_ptr(png));
    const int64_t start = record->delivered;
    const size_t got = record->file ? record->file->ReadMem(buffer, length) : 0;
    if (got != length)
        png_error(png, "Read Error: the file ends early");
    const int64_t end = start + static_cast<int64_t>(length);
    // Capped so that a long stream cannot overflow the counter; the exact value matters only
    // around the IHDR bytes.
    record->delivered = static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
    if (record->enciphered && start <= kSizeOffset && end >= kSizeOffset + kSizeLength)
        DecipherSize(buffer + (kSizeOffset - start), record->key);
}

// May be called repeatedly: a null m_png means nothing is held. m_info is null when its creation
// failed, and then only the reader is destroyed. The row buffers are left to FreeRows.
bool TPicturePNG::CleanUp()
{
    if (!m_png)
        return true;
    png_structp png = m_png;
    png_infop info = m_info;
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    m_png = nullptr;
    m_info = nullptr;
    return true;
}

void TPicturePNG::FreeRows()
{
    std::free(m_rowData);
    std::free(m_rowPointers);
    m_rowData = nullptr;
    m_rowPointers = nullptr;
}

// On success the libpng reader stays open for ReadData. On failure it is destroyed, and width and
// height are not written.
bool TPicturePNG::ReadHeader(TFile& file, int* width, int* height)
{
    CleanUp();
    // Zero tells libpng that no signature bytes were consumed beforehand, so it reads and checks
    // all eight itself. This goes together with the seek to 0 and the zeroed delivered count.
    m_signatureBytes = 0;
    file.Seek(0);
    m_record.file = &file;
    m_record.enciphered = file.IsPNGHeaderEncrypted();
    m_record.delivered = 0;
    m_record.key = file.GetOriginalPath().GetName();
    if (!file.IsOpened())
    {
        QLOG_WARNING("The PNG file %s cannot be read.", FileName(file));
        return false;
    }
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnLibpngError, OnLibpngWarning);
    if (!m_png)
        return false;
    m_info = png_create_info_struct(m_png);
    if (!m_info || !ReadInfo())
    {
        CleanUp();
        QLOG_WARNING("The PNG file %s cannot be read.", FileName(file));
        return false;
    }
    *width = static_cast<int>(m_width);
    *height = static_cast<int>(m_height);
    return true;
}

// Sets its own return point, because jumping into a function that has already returned is
// undefined. It frees nothing on an error; ReadHeader does that when it gets false.
bool TPicturePNG::ReadInfo()
{
    png_structp png = m_png;
    png_infop info = m_info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &m_record, userReadData);
    png_set_sig_bytes(png, m_signatureBytes);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    // The image data is deflated, which packs at most 1032 bytes into one:
    // a header that claims more rows than the file could hold is refused
    // before any memory is taken for the picture.
    const uint64_t rawBytes = static_cast<uint64_t>(png_get_rowbytes(png, info)) * height;
    // A file of 100 bytes can describe at most 103,200 raw bytes, so an 8-bit RGB header of 1000
    // by 1000, which claims 3,000,000, is refused. No transformation is registered yet, so the row
    // size is still that of the stored data. A negative file length counts as 0.
    const long fileLength = m_record.file ? m_record.file->GetFileLength() : 0;
    if (rawBytes > static_cast<uint64_t>(std::max(fileLength, 0L)) * kMaxDeflateRatio)
        png_error(png, "the image is larger than the file's bytes can describe");
    if (depth == 16)
        png_set_scale_16(png);
    // Packing gives each small sample a byte of its own but keeps its value. The grey expansion
    // below spreads it over the full range, so that 1-bit white becomes 255 and not 1.
    if (depth < 8)
        png_set_packing(png);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // A tRNS chunk stands before the image data, so png_read_info has already met it.
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparency)
        png_set_tRNS_to_alpha(png);
    // Gives 7 for Adam7: the number of times ReadRows has to go over all rows.
    const int passes = interlace == PNG_INTERLACE_ADAM7 ? png_set_interlace_handling(png) : 1;
    // Rows without alpha get 255 as a fourth byte, so every row arrives as
    // RGBA and can go straight into a picture.
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    if (!alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Puts the registered transformations into effect; the row size queried next is the one after
    // them.
    png_read_update_info(png, info);
    // ReadRows sizes its buffers as width times 4, and libpng would write past them if its rows
    // were longer. A width of 100 must give 400.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
        png_error(png, "unexpected row size after the transformations");
    // Stored after the last call that can raise an error, so a failed header leaves the former
    // values.
    m_width = width;
    m_height = height;
    m_bitDepth = depth;
    m_colorType = colour;
    m_interlaceType = interlace;
    m_passes = passes;
    // Tells whether the image has alpha, not how it lies in memory: decoded rows take four bytes
    // per pixel even when this is 24.
    m_bitsPerPixel = alpha ? 32 : 24;
    return true;
}

// Carries on where ReadHeader stopped and does not seek, so the file position must not move in
// between. libpng holds the address of m_record, so replacing the file in it is enough to change
// the handle.
bool TPicturePNG::ReadData(TFile& file, TPictureMEM& picture)
{
    if (!m_png)
        return false;
    m_record.file = &file;
    m_rowsDone = 0;
    const bool ok = picture.GetMemoryData() && ReadRows(picture);
    // Freed here because an error jump skips the rest of ReadRows.
    FreeRows();
    // Rows the data did not reach are transparent black.
    for (int y = m_rowsDone; y < picture.GetMemHeight(); ++y)
        std::memset(picture.GetLine(y), 0, static_cast<size_t>(picture.GetLineSize()));
    if (!ok)
        QLOG_WARNING("The PNG file %s cannot be decoded.", FileName(file));
    CleanUp();
    return ok;
}

namespace
{
// Writes one decoded RGBA row into logical row y of the picture.
void ConvertRow(TPictureMEM& picture, int y, const unsigned char* in, int columns)
{
    char* out = picture.GetLine(y);
    const eTransparencyMode mode = picture.GetTransparency();
    const bool keyed = mode == eTransparencyColorKey;
    const int key = picture.GetTransparentColor();
    // With a colour key the alpha comes from the key alone and the decoded one is ignored. In
    // alpha mode a fully transparent pixel is stored as four zeros, which drops the colour hidden
    // under it.
    for (int x = 0; x < columns; ++x, in += 4)
    {
        if (mode == eTransparencyAlpha && in[3] == 0)
            out = picture.InsertPixel(out, 0, 0, 0, 0);
        else
            out = picture.InsertPixel(out, in[0], in[1], in[2], keyed ? KeyAlpha(true, key, in[0], in[1], in[2]) : in[3]);
    }
    // An image 100 wide in a picture 128 wide leaves 28 columns to blank. For a wider image,
    // columns is already cut to the picture and the loop does not run.
    for (int x = columns; x < picture.GetMemWidth(); ++x)
        out = picture.InsertPixel(out, 0, 0, 0, 0);
}

// The same for a row libpng wrote straight into the picture (RGBA order).
void FixRow(TPictureMEM& picture, int y, bool alpha)
{
    unsigned char* p = reinterpret_cast<unsigned char*>(picture.GetLine(y));
    const int width = picture.GetMemWidth();
    if (picture.GetTransparency() == eTransparencyColorKey)
    {
        const int key = picture.GetTransparentColor();
        for (int x = 0; x < width; ++x, p += 4)
            p[3] = KeyAlpha(true, key, p[0], p[1], p[2]);
    }
    else if (picture.GetTransparency() == eTransparencyAlpha && alpha)
    {
        // Without alpha in the image the fourth bytes are all the 255 filler, so there would be
        // nothing to clear.
        for (int x = 0; x < width; ++x, p += 4)
            if (p[3] == 0)
                std::memset(p, 0, 4);
    }
}
} // namespace

bool TPicturePNG::ReadRows(TPictureMEM& picture)
{
    png_structp png = m_png;
    // Decides the result after an error jump: false while rows are outstanding, true when only the
    // chunks behind them failed. It is a member because a local changed after setjmp has no
    // defined value after the jump.
    m_rowsComplete = false;
    if (setjmp(png_jmpbuf(png)))
        return m_rowsComplete;
    const size_t rowBytes = static_cast<size_t>(m_width) * 4;
    const int height = static_cast<int>(m_height);
    const int kept = std::min(height, picture.GetMemHeight());
    const int columns = std::min(static_cast<int>(m_width), picture.GetMemWidth());
    const bool alpha = m_bitsPerPixel == 32;
    if (m_passes > 1)
    {
        // Every pass adds to the rows, so each kept row has a buffer of its
        // own; the rows beyond the picture share one.
        m_rowData = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(kept) + 1, rowBytes));
        m_rowPointers = static_cast<unsigned char**>(std::malloc(sizeof(unsigned char*) * std::max(height, 1)));
        if (!m_rowData || !m_rowPointers)
            png_error(png, "out of memory for the rows");
        // With height 10 and kept 6, rows 6 to 9 all point to the seventh buffer, whose content is
        // not used.
        for (int y = 0; y < height; ++y)
            m_rowPointers[y] = m_rowData + static_cast<size_t>(std::min(y, kept)) * rowBytes;
        for (int pass = 0; pass < m_passes; ++pass)
            png_read_rows(png, nullptr, m_rowPointers, m_height);
        // Conversion starts after the last pass, so an error during the passes leaves m_rowsDone
        // at 0 and ReadData blanks the whole picture.
        for (int y = 0; y < kept; ++y)
        {
            ConvertRow(picture, y, m_rowPointers[y], columns);
            m_rowsDone = y + 1;
        }
    }
    else
    {
        // libpng may write into the picture itself only if its pixels have the same size, order
        // and row width as the decoded ones. Otherwise each row goes through m_rowData and
        // ConvertRow.
        const bool direct = picture.GetBytesPerPixel() == 4 && picture.IsRGBOrder() &&
                            picture.GetMemWidth() == static_cast<int>(m_width);
        // At least one byte, since malloc(0) may return null and would look like a lack of memory.
        m_rowData = static_cast<unsigned char*>(std::malloc(std::max<size_t>(rowBytes, 1)));
        if (!m_rowData)
            png_error(png, "out of memory for a row");
        for (int y = 0; y < height; ++y)
        {
            unsigned char* target =
                direct && y < kept ? reinterpret_cast<unsigned char*>(picture.GetLine(y)) : m_rowData;
            png_read_row(png, target, nullptr);
            // Rows below the picture's end are decoded and dropped; an error in them still makes
            // the read fail.
            if (y >= kept)
                continue;
            if (direct)
                FixRow(picture, y, alpha);
            else
                ConvertRow(picture, y, m_rowData, columns);
            // Counted only once the row is finished, so a direct row broken off halfway is cleared
            // by ReadData.
            m_rowsDone = y + 1;
        }
    }
    // Every row is in; a file cut after its image data still counts.
    m_rowsComplete = true;
    png_read_end(png, nullptr);
    return true;
}

bool TPicturePNG::Write(const wxFileName& path, TPictureMEM& picture, int width, int height, int bytesPerPixel,
                        bool alpha)
{
    const wxString fullPath = path.GetFullPath();
    if (!picture.GetMemoryData() || width <= 0 || height <= 0 || width > picture.GetMemWidth() ||
        height > picture.GetMemHeight() || bytesPerPixel != picture.GetBytesPerPixel())
    {
        QLOG_WARNING("Error writing png-file %s", fullPath);
        return false;
    }
    TFile file;
    if (!file.OpenWrite(path))
    {
        QLOG_WARNING("Could not create png-file %s", fullPath);
        return false;
    }
    TPngWriteJob job;
    job.stream = file.GetFilePointer();
    job.picture = &picture;
    job.width = width;
    job.height = height;
    const bool keyed = picture.GetTransparency() == eTransparencyColorKey;
    // Cut to 24 bits so that it can equal a colour packed from three bytes.
    const int key = picture.GetTransparentColor() & 0xFFFFFF;

    // The job points into these vectors, so they must live, and not be resized, until
    // WritePngStream returns.
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    std::vector<png_byte> indices;
    std::vector<png_bytep> indexRows;
    std::vector<png_byte> batch;
    bool usePalette = false;
    if (!alpha)
    {
        // The distinct colours in row order, up to 256.
        std::unordered_map<int, int> index;
        for (int y = 0; y < height && index.size() < 256; ++y)
        {
            char* p = picture.GetLine(y);
            for (int x = 0; x < width && index.size() < 256; ++x)
            {
                unsigned char r, g, b, a;
                p = picture.GetPixel(p, r, g, b, a);
                if (index.emplace(r | (g << 8) | (b << 16), static_cast<int>(palette.size())).second)
                    palette.push_back(png_color{r, g, b});
            }
        }
        // At 256 the scan may have ended early and the true count is unknown, so the palette is
        // given up. With 255 or fewer every pixel was seen: each lookup below finds its colour,
        // and the index fits a byte.
        usePalette = palette.size() < 256;
        if (usePalette)
        {
            indices.resize(static_cast<size_t>(width) * height);
            indexRows.resize(static_cast<size_t>(height));
            for (int y = 0; y < height; ++y)
            {
                png_bytep out = indices.data() + static_cast<size_t>(y) * width;
                indexRows[static_cast<size_t>(y)] = out;
                char* p = picture.GetLine(y);
                for (int x = 0; x < width; ++x)
                {
                    unsigned char r, g, b, a;
                    p = picture.GetPixel(p, r, g, b, a);
                    out[x] = static_cast<png_byte>(index[r | (g << 8) | (b << 16)]);
                }
            }
            if (keyed)
            {
                // All entries start opaque and only the key colour's entry gets alpha 0. If the
                // key colour does not occur in the picture, all stay opaque.
                paletteAlpha.assign(palette.size(), 255);
                const auto found = index.find(key);
                if (found != index.end())
                    paletteAlpha[static_cast<size_t>(found->second)] = 0;
            }
        }
    }
    if (usePalette)
    {
        job.colourType = PNG_COLOR_TYPE_PALETTE;
        job.palette = palette.data();
        job.paletteSize = static_cast<int>(palette.size());
        job.paletteAlpha = paletteAlpha.empty() ? nullptr : paletteAlpha.data();
        job.indexRows = indexRows.data();
    }
    else
    {
        // Alpha is written only if the caller asks for it and the pixels have four bytes.
        // Otherwise a key colour is kept through the tRNS chunk.
        const bool rgba = alpha && bytesPerPixel == 4;
        job.colourType = rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        job.keyChunk = keyed && !rgba;
        // Red comes from the lowest byte: a key of 0x563412 gives red 18, green 52 and blue 86.
        job.keyColour.red = static_cast<png_uint_16>(key & 0xFF);
        job.keyColour.green = static_cast<png_uint_16>((key >> 8) & 0xFF);
        job.keyColour.blue = static_cast<png_uint_16>((key >> 16) & 0xFF);
        batch.resize(static_cast<size_t>(width) * (rgba ? 4 : 3) * kWriteBatch);
        job.batch = batch.data();
    }
    // A null stream ends the test before anything uses it. ferror covers a write error that the
    // stream has recorded although libpng reached its end.
    if (!job.stream || !WritePngStream(job) || ferror(job.stream))
    {
        file.Discard();
        QLOG_WARNING("Error writing png-file %s", fullPath);
        return false;
    }
    // The stream is buffered, so the last bytes may be written only on closing, and a failure
    // there counts as a failed write.
    if (!file.Close())
    {
        QLOG_WARNING("Error writing png-file %s", fullPath);
        return false;
    }
    return true;
}
