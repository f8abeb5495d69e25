// The GIF reader: the first image of the file, decoded with an LZW decoder
// of our own that works with an explicit stack, drawn at its place on the
// file's logical screen, which is the picture.
#include "graphicslib/picture_format.h"

#include "baselib/file.h"
#include "baselib/log.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr unsigned char kImageSeparator = 0x2C;
constexpr unsigned char kExtensionIntroducer = 0x21;
constexpr unsigned char kTrailer = 0x3B;
constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeSize = 12;
// The interlaced passes 1 to 4: their first rows and their steps.
constexpr int kPassFirstRow[5] = {0, 0, 4, 2, 1};
constexpr int kPassStep[5] = {0, 8, 8, 4, 2};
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
    // frame is drawn at its place on the screen and clipped to it. The
    // screen beyond the frame costs the file nothing, so the screen is taken
    // as a picture of a format whose file cannot vouch for its size is: up
    // to the main picture block, or in proportion to the file. The frame's
    // part on the screen is decoded from the file's codes: when it has more
    // pixels than the file's bytes can describe, the file is refused before
    // any memory is taken for it.
    const int64_t fileBytes = file.GetFileLength();
    if (!picture_detail::SizeFitsFile(screenWidth, screenHeight, fileBytes))
    {
        QLOG_WARNING("The GIF file %s claims a screen of %d x %d pixels, too many for its %ld bytes.", name,
                     screenWidth, screenHeight, file.GetFileLength());
        return false;
    }
    const int shownWidth = std::clamp(screenWidth - m_left, 0, m_width);
    const int shownHeight = std::clamp(screenHeight - m_top, 0, m_height);
    if (static_cast<int64_t>(shownWidth) * shownHeight > fileBytes * kMaxPixelsPerByte)
    {
        QLOG_WARNING("The GIF file %s claims a frame whose %d x %d pixels on its screen are more than its %ld bytes "
                     "can describe.",
                     name, shownWidth, shownHeight, file.GetFileLength());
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
    *row += kPassStep[*pass];
    while (*row >= m_height)
    {
        if (++*pass > 4)
        {
            *row = m_height + 1;
            return;
        }
        *row = kPassFirstRow[*pass];
    }
}

bool TPictureGIF::ReadData(TFile& file, TPictureMEM& picture)
{
    ClearPixels(picture);
    m_steps = 0;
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
    // The frame's pixels go to its place on the screen (the picture): the
    // first `shownColumns` columns of its first `shownRows` rows. The rest
    // is passed over a code's whole string at a time, and the decoding ends
    // once no row to come lies on the screen, so a frame far larger than
    // its screen costs what its codes cost, not what its area would.
    const int bpp = picture.GetBytesPerPixel();
    const int shownColumns = std::clamp(picture.GetMemWidth() - m_left, 0, m_width);
    const int shownRows = picture.GetMemoryData() ? std::clamp(picture.GetMemHeight() - m_top, 0, m_height) : 0;
    if (shownColumns == 0 || shownRows == 0)
        return true;
    int row = 0;
    int column = 0;
    int pass = 1;
    char* line = picture.GetLine(m_top);
    // True while a row to come (this one included) lies on the screen.
    const auto rowsToCome = [&] {
        if (row < shownRows)
            return true;
        if (m_interlace)
            for (int later = pass + 1; later <= 4; ++later)
                if (kPassFirstRow[later] < shownRows)
                    return true;
        return false;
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

    // The table: an entry is its prefix's string and one more value; its
    // length and first value (its root code) are kept, so that a string
    // passed over is never walked.
    std::vector<unsigned char> suffix(kMaxCodes, 0);
    std::vector<int32_t> prefix(kMaxCodes, 0);
    std::vector<int32_t> length(kMaxCodes, 1);
    std::vector<int32_t> root(kMaxCodes, 0);
    for (int code = 0; code < clearCode; ++code)
        root[static_cast<size_t>(code)] = code;
    // The current code's string, last value first, once it is needed.
    std::vector<uint16_t> stack(kMaxCodes + 1);
    int previous = 0;
    // The first code of the stream, like the first after a clear code,
    // stands for itself and adds no table entry (a stream need not start
    // with a clear code).
    bool first = true;

    for (;;)
    {
        int code = Get_next_code(in);
        ++m_steps;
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
        // The string: `count` values; a code past the table stands for the
        // string of `whole` (the previous code) and that string's first
        // value again (the encoder's entry of this very step), any other
        // for the string of `whole` (the code) itself.
        int count = 1;
        int whole = code;
        bool built = false;
        // A code that is not yet in the table.
        bool ahead = false;
        if (first)
        {
            first = false;
            if (code >= nextFree)
                code = 0;
            // The value itself (a root above 255 is black).
            stack[0] = static_cast<uint16_t>(code);
            built = true;
            previous = code;
        }
        else
        {
            ahead = code >= nextFree;
            whole = ahead ? previous : code;
            count = length[static_cast<size_t>(whole)] + (ahead ? 1 : 0);
            if (nextFree < limit)
            {
                const size_t entry = static_cast<size_t>(nextFree);
                suffix[entry] = static_cast<unsigned char>(root[static_cast<size_t>(whole)]);
                prefix[entry] = previous;
                length[entry] = length[static_cast<size_t>(previous)] + 1;
                root[entry] = root[static_cast<size_t>(previous)];
                // The code now stands for the string just read: a code
                // beyond the table's next entry was read as that entry.
                previous = ahead ? nextFree : code;
                ++nextFree;
            }
            if (nextFree >= limit && m_codeSize < kMaxCodeSize)
            {
                limit <<= 1;
                ++m_codeSize;
            }
        }
        // Places the string's values, a run at a time.
        int done = 0;
        while (done < count)
        {
            if (row < shownRows && column < shownColumns)
            {
                if (!built)
                {
                    // Walks the string from its end: values are bytes in the
                    // table; the root is cut to a byte like them. Every
                    // entry's prefix is a root or an earlier entry, so the
                    // walk ends within the table.
                    int sp = 0;
                    int at = whole;
                    if (ahead)
                        stack[sp++] = static_cast<unsigned char>(root[static_cast<size_t>(whole)]);
                    while (at >= firstFree)
                    {
                        stack[sp++] = suffix[static_cast<size_t>(at)];
                        at = prefix[static_cast<size_t>(at)];
                    }
                    stack[sp++] = static_cast<unsigned char>(at);
                    m_steps += sp;
                    built = true;
                }
                const int n = std::min(count - done, shownColumns - column);
                char* pixel = line + static_cast<long>(m_left + column) * bpp;
                for (int i = 0; i < n; ++i, pixel += bpp)
                {
                    const unsigned char* c = colours[stack[static_cast<size_t>(count - 1 - done - i)]];
                    picture.InsertPixel(pixel, c[0], c[1], c[2], c[3]);
                }
                m_steps += n;
                column += n;
                done += n;
            }
            else
            {
                // Off the screen: to the row's end or the string's.
                const int n = std::min(count - done, m_width - column);
                ++m_steps;
                column += n;
                done += n;
            }
            if (column == m_width)
            {
                column = 0;
                SetNextLine(&row, &pass);
                ++m_steps;
                if (row > m_height || !rowsToCome())
                    return true;
                line = row < shownRows ? picture.GetLine(m_top + row) : nullptr;
            }
        }
    }
    return true;
}
