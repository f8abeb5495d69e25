// The PCX reader: 8-bit palette pictures (one plane, the palette in the
// file's last 768 bytes behind a byte 12) and 24-bit pictures of three colour
// planes per scanline, both run-length coded.
#include "graphicslib/picture_format.h"

#include "baselib/file.h"
#include "baselib/log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr unsigned char kPaletteMarker = 12;

inline int LittleEndian16(const unsigned char* bytes)
{
    return bytes[0] | (bytes[1] << 8);
}

// One run-length item: a byte of 0xC0 or more gives its low six bits as the
// count of the next byte; any other byte is one literal value. False at the
// end of the data.
inline bool NextRun(TPictureByteReader& in, int& count, unsigned char& value, bool& run)
{
    unsigned char byte;
    if (!in.Byte(byte))
        return false;
    run = byte >= 0xC0;
    if (!run)
    {
        count = 1;
        value = byte;
        return true;
    }
    count = byte & 0x3F;
    return in.Byte(value);
}
} // namespace

bool TPicturePCX::ReadHeader(TFile& file, int* width, int* height)
{
    file.Seek(0);
    const wxString name = FileName(file);
    if (file.ReadMem(m_header, kHeaderSize) != static_cast<unsigned long>(kHeaderSize))
    {
        QLOG_WARNING("The PCX file %s ends in its header.", name);
        return false;
    }
    m_width = static_cast<uint16_t>(LittleEndian16(m_header + 8) - LittleEndian16(m_header + 4) + 1);
    m_height = static_cast<uint16_t>(LittleEndian16(m_header + 10) - LittleEndian16(m_header + 6) + 1);
    m_bytesPerLine = LittleEndian16(m_header + 66);
    if (m_bytesPerLine == 0)
    {
        QLOG_WARNING("The PCX file %s has no bytes per line.", name);
        return false;
    }
    m_paletteMode = m_header[65] == 1;
    m_dataLength = -1;
    if (m_paletteMode)
    {
        const long length = file.GetFileLength();
        unsigned char marker = 0;
        unsigned char rgb[768];
        if (length < kHeaderSize + kPaletteTail || (file.Seek(kPaletteTail, wxFromEnd), !file.ReadByte(marker)) ||
            marker != kPaletteMarker || file.ReadMem(rgb, sizeof rgb) != sizeof rgb)
        {
            QLOG_WARNING("The PCX file %s has no 256-colour palette.", name);
            return false;
        }
        for (int i = 0; i < 256; ++i)
            m_palette[i] = rgb[3 * i] | (rgb[3 * i + 1] << 8) | (rgb[3 * i + 2] << 16);
        m_dataLength = length - kPaletteTail - kHeaderSize;
    }
    // The picture keeps what the scanlines hold: columns past BytesPerLine
    // are in no scanline, so they are no part of it. A header that asks for
    // more scanline bytes than the data could ever give (a run of two bytes
    // gives at most 63) is refused before any memory is taken for it.
    m_width = std::min(m_width, m_bytesPerLine);
    const int64_t data = m_paletteMode ? m_dataLength : file.GetFileLength() - kHeaderSize;
    const int64_t values = static_cast<int64_t>(m_height) * m_bytesPerLine * (m_paletteMode ? 1 : 3);
    if (values > (std::max<int64_t>(data, 0) * 63 + 1) / 2)
    {
        QLOG_WARNING("The PCX file %s claims %d scanlines of %d bytes, more than its %lld bytes of data can "
                     "describe.",
                     name, m_height, m_bytesPerLine, static_cast<long long>(std::max<int64_t>(data, 0)));
        return false;
    }
    file.Seek(kHeaderSize);
    *width = m_width;
    *height = m_height;
    return true;
}

bool TPicturePCX::ReadData(TFile& file, TPictureMEM& picture)
{
    ClearPixels(picture);
    file.Seek(kHeaderSize);
    TPictureByteReader in(file, m_dataLength);
    const bool keyed = picture.GetTransparency() == eTransparencyColorKey;
    const int key = picture.GetTransparentColor();
    const int bpp = picture.GetBytesPerPixel();
    const int columns = std::min(picture.GetMemWidth(), std::min(m_width, m_bytesPerLine));
    int row = 0;
    char* line = picture.GetLine(row);
    int count;
    unsigned char value;
    bool run;

    if (m_paletteMode)
    {
        int column = 0;
        while (row < m_height && NextRun(in, count, value, run))
        {
            const int colour = m_palette[value];
            unsigned char r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF, a = 255;
            if (keyed && (colour & 0xFFFFFF) == (key & 0xFFFFFF))
            {
                a = 0;
                // A key-coloured run is written black; a single literal
                // keeps its colour.
                if (run)
                    r = g = b = 0;
            }
            for (int i = 0; i < count; ++i)
            {
                if (line && column < columns)
                    picture.InsertPixel(line + static_cast<long>(column) * bpp, r, g, b, a);
                if (++column == m_bytesPerLine)
                {
                    column = 0;
                    line = picture.GetLine(++row);
                    break;
                }
            }
        }
        return true;
    }

    // Three planes: red, green and blue scanlines of BytesPerLine bytes each.
    const size_t scanline = static_cast<size_t>(m_bytesPerLine) * 3;
    std::vector<unsigned char> planes(scanline);
    size_t filled = 0;
    while (row < m_height && NextRun(in, count, value, run))
    {
        for (int i = 0; i < count; ++i)
        {
            planes[filled++] = value;
            if (filled < scanline)
                continue;
            if (line)
            {
                const unsigned char* red = planes.data();
                const unsigned char* green = red + m_bytesPerLine;
                const unsigned char* blue = green + m_bytesPerLine;
                char* p = line;
                for (int x = 0; x < columns; ++x)
                    p = picture.InsertPixel(p, red[x], green[x], blue[x],
                                            picture_detail::KeyAlpha(keyed, key, red[x] | (green[x] << 8) | (blue[x] << 16)));
            }
            filled = 0;
            line = picture.GetLine(++row);
            break;
        }
    }
    return true;
}
