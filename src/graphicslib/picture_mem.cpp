/*
 * Holds one decoded picture and does the pixel work on it: allocation, access, mirroring, masks,
 * copying and scaling. InitMemory or SetMemoryData establishes the buffer together with its pixel
 * size, line size and channel and row order, and the pixel operations rely on those fields
 * agreeing. The copy and resize methods first build the target through InitMemory, then fill it
 * from a second picture. Logical rows are turned into stored rows in GetLine, whereas ResizeImage
 * hands the raw buffers to libswscale. An ownership flag decides whether the bytes are freed or
 * merely forgotten.
 */
#include "graphicslib/picture_mem.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"

#include "baselib/log.h"
#include "baselib/utils.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// The channel and row order every picture takes: the renderer's, else RGB
// and top-down.
void PictureOrder(bool& rgbOrder, bool& bottomUp)
{
    rgbOrder = true;
    bottomUp = false;
    if (graphics)
        graphics->GetPicsMemSettings(rgbOrder, bottomUp);
}

// Red, green and blue of a packed colour.
inline unsigned char Red(int colour) { return static_cast<unsigned char>(colour & 0xFF); }
// Red sits in the lowest byte, so 0x0080FF splits into red 255, green 128 and blue 0.
inline unsigned char Green(int colour) { return static_cast<unsigned char>((colour >> 8) & 0xFF); }
inline unsigned char Blue(int colour) { return static_cast<unsigned char>((colour >> 16) & 0xFF); }
} // namespace

TPictureMEM::TPictureMEM(const TSprite& sprite) : TSprite(sprite) {}

TPictureMEM::~TPictureMEM()
{
    ClearMemData();
}

// Borrowed block memory is only forgotten, never freed. Resetting the pointer and the flag makes a
// second call harmless, which matters because InitMemory, SetMemoryData, failed resizes and the
// destructor all come through here.
void TPictureMEM::ClearMemData()
{
    if (m_ownsData)
        delete[] m_data;
    m_data = nullptr;
    m_ownsData = false;
    m_bytesPerPixel = 0;
    m_lineSize = 0;
}

bool TPictureMEM::InitMemory(bool alpha)
{
    // The old buffer goes first, before the size check, so a refused size also leaves the picture
    // without data.
    ClearMemData();
    const int width = GetWidth();
    const int height = GetHeight();
    const wxString path = GetPath().GetFullPath();
    if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide)
    {
        QLOG_WARNING("Image size of %s is invalid", path);
        return false;
    }
    m_width = width;
    m_height = height;
    m_bytesPerPixel = alpha ? 4 : 3;
    m_lineSize = width * m_bytesPerPixel;
    // Computed in 64 bits because the largest accepted sides give 400000 x 100000 = 40,000,000,000
    // bytes, far beyond a 32-bit int.
    const int64_t bytes = static_cast<int64_t>(m_lineSize) * height;
    if (m_block)
    {
        if (bytes <= m_block->size && (bytes == 0 || m_block->data))
            m_data = m_block->data;
        else
        {
            // Larger than the block: a buffer of the picture's own size,
            // freed with the picture's data.
            if (bytes <= kMaxOwnBufferBytes)
                m_data = new (std::nothrow) char[static_cast<size_t>(std::max<int64_t>(bytes, 1))];
            // Ownership is set only for the array just allocated; memory taken from the block must
            // keep the flag false, or ClearMemData would delete the block's bytes.
            if (m_data)
                m_ownsData = true;
            else
                QLOG_ERROR("Could not reserve memory (%lld KB) for image '%s'. Largest available memory block is "
                           "%lld KB. Please increase the memory size in the project settings (fields "
                           "GamePreloadedPicBufferSize/GamePicBufferSize for max. image size of a preloaded "
                           "animation or any other image respectively).",
                           static_cast<long long>(bytes / 1024), path,
                           static_cast<long long>(m_block->size / 1024));
        }
    }
    else
    {
        // At least one byte is requested, so an empty picture still gets a non-null pointer and is
        // not mistaken for a failed allocation.
        m_data = new (std::nothrow) char[static_cast<size_t>(std::max<int64_t>(bytes, 1))];
        if (m_data)
            m_ownsData = true;
        else
            QLOG_ERROR("Could not reserve memory (%lld KB) for image '%s'. Largest available memory block is %s KB.",
                       static_cast<long long>(bytes / 1024), path,
                       wxString::Format("%ld", GetLargestFreeHeapBlock() / 1024));
    }
    PictureOrder(m_rgbOrder, m_bottomUp);
    if (!m_data)
    {
        // Without data the pixel and line size return to 0, while width and height keep the
        // requested values.
        m_bytesPerPixel = 0;
        m_lineSize = 0;
    }
    return m_data != nullptr;
}

void TPictureMEM::SetMemoryData(char* data, int width, int height, bool alpha, bool rgbOrder, bool bottomUp)
{
    // Passing the buffer already held only changes its description; clearing it here would free
    // the very array being adopted.
    if (data != m_data)
        ClearMemData();
    SetImageSize(width, height);
    m_width = width;
    m_height = height;
    m_bytesPerPixel = alpha ? 4 : 3;
    m_transparency = alpha ? eTransparencyAlpha : eTransparencyNone;
    m_lineSize = width * m_bytesPerPixel;
    m_rgbOrder = rgbOrder;
    m_bottomUp = bottomUp;
    m_data = data;
    // An adopted array is later released with delete[], so with no block set it has to come from
    // new char[].
    m_ownsData = data && !m_block;
}

long TPictureMEM::GetMemorySize() const
{
    return m_data ? static_cast<long>(m_height) * m_lineSize : 0;
}

char* TPictureMEM::GetLine(int row) const
{
    if (!m_data || row < 0 || row >= m_height)
        return nullptr;
    // In a bottom-up picture of 10 rows, logical row 0 is stored row 9 and logical row 9 is stored
    // row 0.
    const long stored = m_bottomUp ? m_height - 1 - row : row;
    return m_data + stored * m_lineSize;
}

int TPictureMEM::GetPixel(const wxPoint& point, float factor) const
{
    if (!m_data || point.x < 0 || point.y < 0 || point.x >= m_width || point.y >= m_height)
        return 0;
    // The alpha variable stays unset for 3-byte pixels; this method never reads it.
    unsigned char r, g, b, a;
    GetPixel(PixelAt(point.x, point.y), r, g, b, a);
    int red = r, green = g, blue = b;
    if (factor < 1.0f)
    {
        // The cast drops the fraction: 255 at factor 0.5 becomes 127.
        red = static_cast<int>(red * factor);
        green = static_cast<int>(green * factor);
        blue = static_cast<int>(blue * factor);
    }
    return red + 256 * green + 65536 * blue;
}

// Green is the middle byte in both channel orders, so only red and blue swap. For 3-byte pixels
// alpha is left untouched, and a caller that needs a value must set it beforehand.
char* TPictureMEM::GetPixel(char* pixel, unsigned char& red, unsigned char& green, unsigned char& blue,
                            unsigned char& alpha) const
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pixel);
    red = m_rgbOrder ? p[0] : p[2];
    green = p[1];
    blue = m_rgbOrder ? p[2] : p[0];
    if (m_bytesPerPixel == 4)
    {
        alpha = p[3];
        return pixel + 4;
    }
    return pixel + 3;
}

int TPictureMEM::GetAlphaAt(const wxPoint& point) const
{
    if (!m_data || m_bytesPerPixel != 4 || point.x < 0 || point.y < 0 || point.x >= m_width ||
        point.y >= m_height)
        return 0;
    // The cast keeps alpha in 0 to 255; where char is signed, a stored 200 would otherwise come
    // back as -56.
    return static_cast<unsigned char>(PixelAt(point.x, point.y)[3]);
}

void TPictureMEM::Mirror()
{
    if (!m_data || m_lineSize <= 0 || m_width <= 0)
        return;
    // The row is rewritten from a copy, since writing in place would overwrite left-hand pixels
    // before they reach the right. Whole pixels are moved, so the channel order inside each one is
    // kept.
    std::vector<char> scratch(static_cast<size_t>(m_lineSize));
    const int bpp = m_bytesPerPixel;
    for (int y = 0; y < m_height; ++y)
    {
        char* row = GetLine(y);
        std::memcpy(scratch.data(), row, scratch.size());
        for (int x = 0; x < m_width; ++x)
            std::memcpy(row + static_cast<long>(x) * bpp, scratch.data() + static_cast<long>(m_width - 1 - x) * bpp,
                        static_cast<size_t>(bpp));
    }
}

bool TPictureMEM::CreateTransparencyBitmap(int colour, eTransparencyMode mode, unsigned char*& mask,
                                           int& bytesPerRow) const
{
    // Both divisions round up: 33 pixels make 9 cells, which take 2 bytes.
    bytesPerRow = (((m_width + 3) / 4) + 7) / 8;
    if (!m_data || (mode == eTransparencyAlpha && m_bytesPerPixel != 4))
        return false;
    const int cellRows = (m_height + 3) / 4;
    const int cellColumns = (m_width + 3) / 4;
    // The array starts zeroed, so the loop only has to set bits for transparent cells. One byte is
    // the minimum, even for an empty picture.
    mask = new unsigned char[static_cast<size_t>(std::max(bytesPerRow * cellRows, 1))]();
    if (mode != eTransparencyAlpha && mode != eTransparencyColorKey)
        colour = 0;
    for (int r = 0; r < cellRows; ++r)
    {
        // Rounding up still keeps the sample inside the picture: 9 rows give 3 cell rows, sampled
        // at rows 0, 4 and 8.
        const unsigned char* row = reinterpret_cast<const unsigned char*>(GetLine(4 * r));
        unsigned char* out = mask + static_cast<long>(r) * bytesPerRow;
        for (int c = 0; c < cellColumns; ++c)
        {
            const unsigned char* p = row + static_cast<long>(4 * c) * m_bytesPerPixel;
            const bool transparent = mode == eTransparencyAlpha
                                         ? p[3] < 128
                                         : p[0] == Red(colour) && p[1] == Green(colour) && p[2] == Blue(colour);
            // Bits fill from the lowest upwards, so cell 10 is bit 2 of byte 1.
            if (transparent)
                out[c / 8] |= static_cast<unsigned char>(1u << (c % 8));
        }
    }
    return true;
}

bool TPictureMEM::Paste(const TPictureMEM& source, const wxRect& rect, const wxPoint& point)
{
    int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    if ((x == 0 && y == 0 && w == 0 && h == 0) || (x == -1 && y == -1 && w == 0 && h == 0))
    {
        x = 0;
        y = 0;
        w = source.m_width;
        h = source.m_height;
    }
    // The part of the rectangle before the source's edge is cut off: x = -3 with width 10 becomes
    // x = 0 with width 7.
    if (x < 0)
    {
        w += x;
        x = 0;
    }
    if (y < 0)
    {
        h += y;
        y = 0;
    }
    int px = point.x, py = point.y;
    // A point left of or above this picture cuts the rectangle's leading part.
    if (px < 0)
    {
        // px is negative here, so subtracting it moves the source start right: px = -4 skips 4
        // source columns and narrows the copy by 4.
        x -= px;
        w += px;
        px = 0;
    }
    if (py < 0)
    {
        y -= py;
        h += py;
        py = 0;
    }
    // The far edges are clipped last because this needs the final source and target origins. The
    // result may be zero or negative when nothing overlaps.
    w = std::min({w, source.m_width - x, m_width - px});
    h = std::min({h, source.m_height - y, m_height - py});
    if (!m_data || !source.m_data)
        return false;
    // No overlap counts as success; only missing data makes the paste fail.
    if (w <= 0 || h <= 0)
        return true;
    // Equal pixel layouts allow whole rows to be copied as bytes. Row orders may differ, since
    // both addresses come from logical rows. A colour-keyed target is excluded because its alpha
    // has to be worked out for each pixel.
    if (source.m_rgbOrder == m_rgbOrder && source.m_bytesPerPixel == m_bytesPerPixel &&
        m_transparency != eTransparencyColorKey)
    {
        const size_t bytes = static_cast<size_t>(w) * m_bytesPerPixel;
        for (int row = 0; row < h; ++row)
            std::memcpy(PixelAt(px, py + row), source.PixelAt(x, y + row), bytes);
        return true;
    }
    const bool keyed = m_transparency == eTransparencyColorKey;
    const int key = m_transparentColor;
    for (int row = 0; row < h; ++row)
    {
        char* from = source.PixelAt(x, y + row);
        char* to = PixelAt(px, py + row);
        for (int col = 0; col < w; ++col)
        {
            // Alpha starts opaque because reading a 3-byte source pixel does not set it.
            unsigned char r, g, b, a = 255;
            from = source.GetPixel(from, r, g, b, a);
            // With a colour key, the match alone decides alpha and replaces whatever the source
            // held. The key and mode are those of this picture, not of the source.
            if (keyed)
                a = (r == Red(key) && g == Green(key) && b == Blue(key)) ? 0 : 255;
            to = InsertPixel(to, r, g, b, a);
        }
    }
    return true;
}

bool TPictureMEM::CopyFrom(const TPictureMEM& source, const wxRect& rect)
{
    // A fourth byte is reserved when this picture uses source alpha or needs room for the alpha
    // that Paste derives from its colour key.
    const bool alpha = (source.HasAlpha() && m_transparency == eTransparencyAlpha) ||
                       m_transparency == eTransparencyColorKey;
    // The source must be another picture whose data lies outside this picture's block: InitMemory
    // drops the old buffer and may hand out the block's bytes again before Paste reads.
    if (!InitMemory(alpha))
        return false;
    m_alpha = source.HasAlpha();
    return Paste(source, rect, wxPoint(0, 0));
}

bool TPictureMEM::CopyFrom(const TPictureMEM& source, const wxRect& rect, const wxSize& size, const wxPoint& point,
                           const int& colour)
{
    // The size has to be set before InitMemory, which takes its dimensions from the sprite.
    SetImageSize(size.x, size.y);
    const bool alpha = source.HasAlpha() || source.GetTransparency() == eTransparencyColorKey;
    if (!InitMemory(alpha))
        return false;
    m_alpha = source.HasAlpha();
    // The background is laid down first because Paste writes only the clipped overlap; pixels
    // outside it keep this colour at alpha 0.
    for (int y = 0; y < m_height; ++y)
    {
        char* p = GetLine(y);
        for (int x = 0; x < m_width; ++x)
            p = InsertPixel(p, Red(colour), Green(colour), Blue(colour), 0);
    }
    return Paste(source, rect, point);
}

bool TPictureMEM::ResizeImage(const TPictureMEM& source, const wxPoint& size, bool, bool bottomUp)
{
    SetImageSize(size.x, size.y);
    if (!source.m_data || source.m_width <= 0 || source.m_height <= 0)
    {
        ClearMemData();
        return false;
    }
    // This replaces the current buffer before scaling reads the source, so the source must be a
    // different picture that does not share this one's block.
    if (!InitMemory(source.m_bytesPerPixel == 4))
        return false;
    // These assignments must follow InitMemory, which has just stored the renderer's orders; the
    // scaled bytes keep the source's layout instead.
    m_rgbOrder = source.m_rgbOrder;
    m_alpha = source.m_alpha;
    m_transparency = source.m_transparency;
    m_bottomUp = bottomUp;
    // The same format is named on both sides, so each channel comes out at its source byte
    // position, for BGR data as well.
    const AVPixelFormat format = m_bytesPerPixel == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    SwsContext* context = sws_getCachedContext(nullptr, source.m_width, source.m_height, format, m_width, m_height,
                                               format, SWS_LANCZOS, nullptr, nullptr, nullptr);
    if (!context)
    {
        QLOG_ERROR("Cannot initialize the conversion context");
        ClearMemData();
        return false;
    }
    // Packed pixels form a single plane. It is passed from the start of the buffer, so rows are
    // scaled in stored order and are not flipped.
    const uint8_t* const sourcePlanes[1] = {reinterpret_cast<const uint8_t*>(source.m_data)};
    const int sourceStride[1] = {source.m_width * source.m_bytesPerPixel};
    uint8_t* const destinationPlanes[1] = {reinterpret_cast<uint8_t*>(m_data)};
    const int destinationStride[1] = {m_lineSize};
    const int rows = sws_scale(context, sourcePlanes, sourceStride, 0, source.m_height, destinationPlanes,
                               destinationStride);
    // Freed before the result is checked, so success and failure both release the context.
    sws_freeContext(context);
    if (rows <= 0)
    {
        QLOG_ERROR("Cannot initialize the conversion context");
        ClearMemData();
        return false;
    }
    return true;
}

// Sums truncated cubes, each counting only while its argument is positive. At x = 0 this gives (8
// - 4) / 6 = 2/3, at x = 1 (27 - 32 + 6) / 6 = 1/6, and at x = 2 (64 - 108 + 48 - 4) / 6 = 0.
double TPictureMEM::WeightingFunction(double x)
{
    if (x + 2 <= 0)
        return 0;
    auto cube = [](double t) { return t > 0 ? t * t * t : 0.0; };
    return (cube(x + 2) - 4 * cube(x + 1) + 6 * cube(x) - 4 * cube(x - 1)) / 6;
}
