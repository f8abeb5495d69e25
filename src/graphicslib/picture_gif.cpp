// The GIF reader: the first image of the file, decoded with an LZW decoder
// of our own that works with an explicit stack, drawn at its place on the
// file's logical screen, which is the picture.
#include "graphicslib/picture_format.h"

#include "baselib/file.h"
#include "baselib/log.h"

#include <cstring>
#include <vector>

namespace
{
constexpr unsigned char kImageSeparator = 0x2C;
constexpr unsigned char kExtensionIntroducer = 0x21;
constexpr unsigned char kTrailer = 0x3B;
constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeSize = 12;
// The most pixels one byte of a GIF file can stand for: an LZW code takes
// at least 3 bits and stands for at most one string of the 4096-entry
// table, so at most 4096 pixels.
constexpr int64_t kMaxPixelsPerByte = picture_detail::kMaxPixelsPerFileByte;
static_assert(kMaxPixelsPerByte == int64_t{kMaxCodes} * 8 / 3 + 1);

inline int LittleEndian16(const unsigned char* bytes)
{
    return bytes[0] | (bytes[1] << 8);
}

// Reads a colour table of 2^((packed & 7) + 1) entries into the palette.
bool ReadColourTable(TPictureByteReader& in, unsigned char packed, int32_t* palette)
{
    const int entries = 1 << ((packed & 7) + 1);
    unsigned char rgb[256 * 3];
    if (!in.Read(rgb, static_cast<size_t>(entries) * 3))
        return false;
    for (int i = 0; i < entries; ++i)
        palette[i] = rgb[3 * i] | (rgb[3 * i + 1] << 8) | (rgb[3 * i + 2] << 16);
    return true;
}

// Skips the data sub-blocks of an extension, up to its terminating block.
bool SkipSubBlocks(TPictureByteReader& in)
{
    for (;;)
    {
        unsigned char count;
        if (!in.Byte(count))
            return false;
        if (count == 0)
            return true;
        if (!in.Skip(count))
            return false;
    }
}
} // namespace

bool TPictureGIF::ReadHeader(TFile& file, int* width, int* height)
{
    std::memset(m_palette, 0, sizeof m_palette);
    file.Seek(0);
    TPictureByteReader in(file);
    const wxString name = FileName(file);
    unsigned char signature[6];
    if (!in.Read(signature, sizeof signature) || std::memcmp(signature, "GIF", 3) != 0)
    {
        QLOG_WARNING("The file %s is no GIF file.", name);
        return false;
    }
    unsigned char screen[7];
    if (!in.Read(screen, sizeof screen))
    {
        QLOG_WARNING("The GIF file %s ends in its header.", name);
        return false;
    }
    const int screenWidth = LittleEndian16(screen);
    const int screenHeight = LittleEndian16(screen + 2);
    const unsigned char screenPacked = screen[4];
    if ((screenPacked & 0x80) && !ReadColourTable(in, screenPacked, m_palette))
    {
        QLOG_WARNING("The GIF file %s ends in its colour table.", name);
        return false;
    }
    // Extensions are skipped sub-block by sub-block, so their bytes are
    // never taken for the image separator.
    for (;;)
    {
        unsigned char byte;
        if (!in.Byte(byte) || byte == kTrailer)
        {
            QLOG_WARNING("The GIF file %s holds no image.", name);
            return false;
        }
        if (byte == kImageSeparator)
            break;
        if (byte == kExtensionIntroducer)
        {
            unsigned char label;
            if (!in.Byte(label) || !SkipSubBlocks(in))
            {
                QLOG_WARNING("The GIF file %s holds no image.", name);
                return false;
            }
        }
    }
    unsigned char descriptor[9];
    if (!in.Read(descriptor, sizeof descriptor))
    {
        QLOG_WARNING("The GIF file %s ends in its image descriptor.", name);
        return false;
    }
    m_left = LittleEndian16(descriptor);
    m_top = LittleEndian16(descriptor + 2);
    m_width = LittleEndian16(descriptor + 4);
    m_height = LittleEndian16(descriptor + 6);
    const unsigned char imagePacked = descriptor[8];
    m_interlace = (imagePacked & 0x40) != 0;
    if ((imagePacked & 0x80) && !ReadColourTable(in, imagePacked, m_palette))
    {
        QLOG_WARNING("The GIF file %s ends in its colour table.", name);
        return false;
    }
    if (!in.Byte(m_minCodeSize) || m_minCodeSize < 2 || m_minCodeSize > 9)
    {
        QLOG_WARNING("The GIF file %s has no valid LZW code size.", name);
        return false;
    }
    m_dataOffset = in.Delivered();
    // The picture is the logical screen, whatever size the frame claims: the
    // frame is drawn at its place on the screen and clipped to it. A screen
    // larger than the file's bytes could ever fill is refused before any
    // memory is taken for it.
    if (static_cast<int64_t>(screenWidth) * screenHeight > static_cast<int64_t>(file.GetFileLength()) * kMaxPixelsPerByte)
    {
        QLOG_WARNING("The GIF file %s claims a screen of %d x %d pixels, more than its %ld bytes can describe.", name,
                     screenWidth, screenHeight, file.GetFileLength());
        return false;
    }
    *width = screenWidth;
    *height = screenHeight;
    return true;
}

int TPictureGIF::Get_next_code(TPictureByteReader& in)
{
    while (m_bitCount < m_codeSize)
    {
        if (m_bytesLeft == 0)
        {
            unsigned char count;
            if (!in.Byte(count) || count == 0)
                return -1;
            m_bytesLeft = count;
        }
        unsigned char byte;
        if (!in.Byte(byte))
            return -1;
        --m_bytesLeft;
        m_bits |= static_cast<uint32_t>(byte) << m_bitCount;
        m_bitCount += 8;
    }
    const int code = static_cast<int>(m_bits & ((1u << m_codeSize) - 1));
    m_bits >>= m_codeSize;
    m_bitCount -= m_codeSize;
    return code;
}

void TPictureGIF::SetNextLine(int* row, int* pass) const
{
    if (!m_interlace)
    {
        ++*row;
        return;
    }
    static const int kStep[5] = {0, 8, 8, 4, 2};
    static const int kFirstRow[5] = {0, 0, 4, 2, 1};
    *row += kStep[*pass];
    while (*row >= m_height)
    {
        if (++*pass > 4)
        {
            *row = m_height + 1;
            return;
        }
        *row = kFirstRow[*pass];
    }
}

bool TPictureGIF::ReadData(TFile& file, TPictureMEM& picture)
{
    ClearPixels(picture);
    file.Seek(static_cast<unsigned long>(m_dataOffset));
    TPictureByteReader in(file);

    // Output colours: palette entries 0 to 255 by the pixel rule, and black
    // for the values above 255 a code size of 9 can give.
    const bool keyed = picture.GetTransparency() == eTransparencyColorKey;
    const int key = picture.GetTransparentColor();
    unsigned char colours[kMaxCodes][4];
    for (int v = 0; v < kMaxCodes; ++v)
    {
        const int colour = v < 256 ? m_palette[v] : 0;
        colours[v][0] = static_cast<unsigned char>(colour & 0xFF);
        colours[v][1] = static_cast<unsigned char>((colour >> 8) & 0xFF);
        colours[v][2] = static_cast<unsigned char>((colour >> 16) & 0xFF);
        colours[v][3] = picture_detail::KeyAlpha(keyed, key, colour);
    }

    // A frame without pixels draws nothing; the screen stays clear.
    if (m_width <= 0 || m_height <= 0)
        return true;
    // The frame's pixels go to its place on the screen (the picture); the
    // parts outside the screen are decoded but not written.
    const int pictureWidth = picture.GetMemWidth();
    const int bpp = picture.GetBytesPerPixel();
    int row = 0;
    int column = 0;
    int pass = 1;
    char* line = picture.GetLine(m_top + row);
    // Writes one pixel and advances; false once the rows are done.
    auto output = [&](int value) {
        if (line && m_left + column < pictureWidth)
        {
            const unsigned char* c = colours[value];
            picture.InsertPixel(line + static_cast<long>(m_left + column) * bpp, c[0], c[1], c[2], c[3]);
        }
        if (++column == m_width)
        {
            column = 0;
            SetNextLine(&row, &pass);
            if (row > m_height)
                return false;
            // The row after the frame's last is decoded but not written.
            line = row < m_height ? picture.GetLine(m_top + row) : nullptr;
        }
        return true;
    };

    const int clearCode = 1 << m_minCodeSize;
    const int endCode = clearCode + 1;
    const int firstFree = clearCode + 2;
    const int startCodeSize = m_minCodeSize + 1;
    m_codeSize = startCodeSize;
    int limit = 1 << m_codeSize;
    int nextFree = firstFree;
    m_bytesLeft = 0;
    m_bits = 0;
    m_bitCount = 0;

    std::vector<unsigned char> stack(kMaxCodes + 1);
    std::vector<unsigned char> suffix(kMaxCodes + 1, 0);
    std::vector<int32_t> prefix(kMaxCodes + 1, 0);
    int previous = 0;
    int firstChar = 0;
    // The first code of the stream, like the first after a clear code,
    // stands for itself and adds no table entry (a stream need not start
    // with a clear code).
    bool first = true;

    for (;;)
    {
        int code = Get_next_code(in);
        if (code < 0 || code == endCode)
            break;
        if (code == clearCode)
        {
            m_codeSize = startCodeSize;
            limit = 1 << m_codeSize;
            nextFree = firstFree;
            first = true;
            continue;
        }
        if (first)
        {
            first = false;
            if (code >= nextFree)
                code = 0;
            if (!output(code))
                break;
            previous = code;
            firstChar = code;
            continue;
        }
        const int incoming = code;
        int sp = 0;
        if (code >= nextFree)
        {
            stack[sp++] = static_cast<unsigned char>(firstChar);
            code = previous;
        }
        // A damaged table can chain without end: a string never exceeds
        // the table, so a longer one ends the image.
        while (code >= firstFree && sp < kMaxCodes)
        {
            stack[sp++] = suffix[code];
            code = prefix[code];
        }
        if (sp >= kMaxCodes)
            break;
        stack[sp++] = static_cast<unsigned char>(code);
        if (nextFree < limit)
        {
            suffix[nextFree] = static_cast<unsigned char>(code);
            prefix[nextFree] = previous;
            ++nextFree;
            firstChar = static_cast<unsigned char>(code);
            previous = incoming;
        }
        if (nextFree >= limit && m_codeSize < kMaxCodeSize)
        {
            limit <<= 1;
            ++m_codeSize;
        }
        bool more = true;
        while (sp > 0 && more)
            more = output(stack[--sp]);
        if (!more)
            break;
    }
    return true;
}
