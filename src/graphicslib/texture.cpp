// Atlas pages, sprite handles, and how the renderer places sprites on pages.
#include "graphicslib/texture.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"

#include "baselib/log.h"

#include <algorithm>
#include <climits>
#include <cstring>

std::vector<TSpriteHandle*> TSpriteHandle::s_all;

TTextureHandle::TTextureHandle(const TRect&, int a, int b)
    : usedArea(a * b), packer(max_tex_size, max_tex_size, false)
{
}

float TTextureHandle::FillRatio() const
{
    const float area = width * height;
    return area > 0 ? static_cast<float>(usedArea) / area : 1.0f;
}

TSpriteHandle::TSpriteHandle()
{
    s_all.push_back(this);
}

TSpriteHandle::~TSpriteHandle()
{
    const auto self = std::find(s_all.begin(), s_all.end(), this);
    if (self != s_all.end())
        s_all.erase(self);
    ClearParts();
    delete[] mask;
}

void TSpriteHandle::AddSpritePart(const TSpritePartHandle& part)
{
    parts.push_back(new TSpritePartHandle(part));
}

void TSpriteHandle::ClearParts()
{
    for (TSpritePartHandle* part : parts)
        delete part;
    parts.clear();
    memorySize = 0;
}

namespace
{
// Read access to a picture's pixels, rows of width x bytes, top row first.
// Every scan runs along rows, so a picture is read in memory order.
class TPixels
{
public:
    TPixels(const char* pixels, int width, int bytesPerPixel)
        : m_pixels(reinterpret_cast<const unsigned char*>(pixels)), m_width(width), m_bytes(bytesPerPixel)
    {
    }

    const unsigned char* At(int x, int y) const
    {
        return m_pixels + (static_cast<size_t>(y) * m_width + x) * m_bytes;
    }
    bool Transparent(int x, int y) const { return At(x, y)[3] == 0; }

    // How many pixels of row y from x0 on (before x1) are transparent. RGBA
    // rows are tested eight pixels at a time, then two, then one.
    int LeadingTransparent(int y, int x0, int x1) const
    {
        const unsigned char* pixel = At(x0, y);
        int x = x0;
        if (m_bytes == 4)
        {
            for (; x + 8 <= x1 && !(Alpha8(pixel) & AlphaMask()); x += 8)
                pixel += 32;
            for (; x + 2 <= x1 && !(Load8(pixel) & AlphaMask()); x += 2)
                pixel += 8;
        }
        for (; x < x1 && pixel[3] == 0; ++x)
            pixel += m_bytes;
        return x - x0;
    }
    // How many pixels of row y from x1 - 1 back (not before x0) are
    // transparent.
    int TrailingTransparent(int y, int x0, int x1) const
    {
        int x = x1;
        if (m_bytes == 4)
        {
            for (; x - 8 >= x0 && !(Alpha8(At(x - 8, y)) & AlphaMask()); x -= 8)
            {
            }
            for (; x - 2 >= x0 && !(Load8(At(x - 2, y)) & AlphaMask()); x -= 2)
            {
            }
        }
        for (; x > x0 && At(x - 1, y)[3] == 0; --x)
        {
        }
        return x1 - x;
    }
    // How many pixels of row y from x0 on (before x1) have the bytes of
    // `colour`.
    int LeadingEqual(int y, int x0, int x1, const unsigned char* colour) const
    {
        const unsigned char* pixel = At(x0, y);
        int x = x0;
        if (m_bytes == 4)
        {
            uint32_t wanted;
            std::memcpy(&wanted, colour, 4);
            for (; x < x1; ++x, pixel += 4)
            {
                uint32_t value;
                std::memcpy(&value, pixel, 4);
                if (value != wanted)
                    break;
            }
        }
        else
        {
            for (; x < x1 && std::memcmp(pixel, colour, m_bytes) == 0; ++x)
                pixel += m_bytes;
        }
        return x - x0;
    }
    // The pixel's bytes as one int, first byte lowest.
    int Colour(int x, int y) const
    {
        uint32_t colour = 0;
        const unsigned char* p = At(x, y);
        for (int i = m_bytes - 1; i >= 0; --i)
            colour = (colour << 8) | p[i];
        return static_cast<int>(colour);
    }

private:
    static uint64_t Load8(const unsigned char* bytes)
    {
        uint64_t word;
        std::memcpy(&word, bytes, 8);
        return word;
    }
    // Eight RGBA pixels folded into one word: its alpha bytes are 0 only
    // when all eight alphas are.
    static uint64_t Alpha8(const unsigned char* bytes)
    {
        return Load8(bytes) | Load8(bytes + 8) | Load8(bytes + 16) | Load8(bytes + 24);
    }
    // The alpha bytes of two RGBA pixels loaded as one word.
    static constexpr uint64_t AlphaMask()
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return 0x000000FF000000FFull;
#else
        return 0xFF000000FF000000ull;
#endif
    }

    const unsigned char* m_pixels;
    int m_width;
    int m_bytes;
};

// The part of a picture still to be placed.
struct TRegion
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Cuts the transparent margins off an RGBA picture: the rows at the top and
// the bottom and the columns at the left and the right in which every pixel
// (of the rows and columns still left) is transparent. An opaque first
// pixel leaves top and left without scanning. A column count is the
// smallest count over the rows.
TRegion TrimTransparent(const TPixels& pixels, int width, int height)
{
    int top = 0;
    int left = 0;
    if (pixels.Transparent(0, 0))
    {
        while (top < height && pixels.LeadingTransparent(top, 0, width) == width)
            ++top;
        if (top == height)
            return TRegion{0, top, width, 0};
        left = width;
        for (int y = top; y < height && left > 0; ++y)
            left = pixels.LeadingTransparent(y, 0, left);
    }
    int bottom = 0;
    while (bottom < height - top - 1 && pixels.LeadingTransparent(height - 1 - bottom, left, width) == width - left)
        ++bottom;
    int right = width - left - 1;
    for (int y = top; y < height - bottom && right > 0; ++y)
        right = pixels.TrailingTransparent(y, width - right, width);
    return TRegion{left, top, width - left - right, height - top - bottom};
}

const char* const kNoFreePage =
    "Preallocated textures are used but no free texture was found. You should increase the preallocated "
    "textures.";

// Texels of a w x h rectangle, as the page's used area counts them.
int Area(int w, int h)
{
    return w * h;
}
} // namespace

// Where a part went.
struct TGraphicsInterface::TPartPlace
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int page = -1;
    // Cleared when the part was placed smaller than asked on that side.
    bool reachesRight = false;
    bool reachesBottom = false;

    void Set(int px, int py, int w, int h, int index)
    {
        x = px;
        y = py;
        width = w;
        height = h;
        page = index;
    }
};

bool TGraphicsInterface::PlacePart(int pw, int ph, int bytesPerPixel, bool noTrim, TPartPlace& place)
{
    const int pageCount = static_cast<int>(textures.size());
    for (int i = 0; i < pageCount; ++i)
    {
        TTextureHandle& page = *textures[i];
        if (!page.texture || page.bytesPerTexel != bytesPerPixel)
            continue;
        const float fill = page.FillRatio();
        if (fill >= 0.99f)
            continue;
        int shortSide = INT_MAX;
        int longSide = INT_MAX;
        const wxRect fit = page.packer.FindPositionForNewNodeBestLongSideFit(pw, ph, shortSide, longSide);
        if (fit.height != 0)
        {
            page.packer.PlaceRect(wxRect(fit.x, fit.y, pw, ph));
            page.usedArea += Area(pw, ph);
            place.Set(fit.x, fit.y, pw, ph, i);
            return true;
        }
        if (noTrim || fill >= 0.98f)
            continue;
        // A large remnant takes as much of the part as it holds; the rest
        // stays for later parts.
        const wxRect remnant = page.packer.FindGreatestRect();
        const double area = static_cast<double>(remnant.width) * remnant.height;
        if (area > 0.3 * pw * ph && area > 10000 && remnant.width > 100 && remnant.height > 100)
        {
            place.Set(remnant.x, remnant.y, std::min(remnant.width, pw), std::min(remnant.height, ph), i);
            place.reachesRight = place.reachesRight && remnant.width >= pw;
            place.reachesBottom = place.reachesBottom && remnant.height >= ph;
            page.packer.PlaceRect(wxRect(place.x, place.y, place.width, place.height));
            page.usedArea += Area(place.width, place.height);
            return true;
        }
    }

    if (m_texturesPreallocated)
        QLOG_WARNING(kNoFreePage);
    int index = -1;
    TTextureHandle* page = NewPage(max_tex_size, max_tex_size, bytesPerPixel, index);
    if (!page)
        return false;
    page->usedArea = Area(pw, ph);
    page->packer.PlaceRect(wxRect(0, 0, pw, ph));
    place.Set(0, 0, pw, ph, index);
    return true;
}

TTextureHandle* TGraphicsInterface::NewPage(int width, int height, int bytesPerTexel, int& index)
{
    auto reusable = std::find_if(textures.begin(), textures.end(),
                                 [](const TTextureHandle* page) { return !page->texture; });
    if (reusable == textures.end())
    {
        textures.push_back(new TTextureHandle(TRect(0, 0, max_tex_size, max_tex_size), 0, 0));
        reusable = textures.end() - 1;
    }
    TTextureHandle& page = **reusable;
    if (!CreateTexture(width, height, bytesPerTexel, &page.texture) || !page.texture)
    {
        page.texture = nullptr;
        return nullptr;
    }
    page.width = static_cast<float>(width);
    page.height = static_cast<float>(height);
    page.bytesPerTexel = bytesPerTexel;
    index = static_cast<int>(reusable - textures.begin());
    return &page;
}

bool TGraphicsInterface::FindSprite(int width, int height, int bytesPerPixel, TSpriteHandle* sprite,
                                    bool noTrim, const char* pixels)
{
    if (!sprite)
        return false;
    const TPixels image(pixels, width, bytesPerPixel);
    TRegion region{0, 0, std::max(width, 0), std::max(height, 0)};
    const bool hasPixels = pixels && region.width > 0 && region.height > 0;
    if (hasPixels && bytesPerPixel == 4 && !noTrim)
        region = TrimTransparent(image, width, height);

    // Uniform bands: top rows, then left columns below them, all of the
    // first pixel's colour, are drawn as boxes instead.
    if (hasPixels && !noTrim && region.width > 0 && region.height > 0 && region.x == 0 && region.y == 0)
    {
        const unsigned char* colour = image.At(0, 0);
        int rows = 0;
        while (rows < region.height && image.LeadingEqual(rows, 0, region.width, colour) == region.width)
            ++rows;
        int columns = region.width;
        for (int y = rows; y < region.height && columns > 0; ++y)
            columns = image.LeadingEqual(y, 0, columns, colour);
        sprite->uniformRows = rows;
        sprite->uniformColumns = columns;
        sprite->uniformColour = image.Colour(0, 0);
        region = TRegion{columns, rows, region.width - columns, region.height - rows};
    }

    sprite->memorySize = 0;
    if (region.width <= 0 || region.height <= 0)
        return true;
    const int T = max_tex_size;
    if (T < 4)
    {
        QLOG_ERROR("Atlas pages of %d texels a side cannot hold a sprite.", T);
        return false;
    }

    // The region packer's free list always holds what is not placed yet.
    MaxRectsBinPack rest(region.width, region.height, false);
    int64_t memory = 0;
    while (!rest.freeRectangles.empty())
    {
        const wxRect free = rest.freeRectangles.front();
        const bool cutLeft = free.x > 0;
        const bool cutTop = free.y > 0;
        const int pw0 = std::min(free.width + 3, T);
        const int ph0 = std::min(free.height + 3, T);
        TPartPlace place;
        place.reachesRight = free.x + pw0 >= region.width;
        place.reachesBottom = free.y + ph0 >= region.height;
        const int pw = pw0 - (free.x == 0) - place.reachesRight;
        const int ph = ph0 - (free.y == 0) - place.reachesBottom;
        if (!PlacePart(pw, ph, bytesPerPixel, noTrim, place))
        {
            for (TSpritePartHandle* part : sprite->parts)
                FreeSpritePart(*part);
            sprite->ClearParts();
            return false;
        }
        const int lw = place.width - (place.reachesRight ? 1 : 2) - cutLeft;
        const int lh = place.height - (place.reachesBottom ? 1 : 2) - cutTop;
        rest.PlaceRect(wxRect(free.x, free.y, lw, lh));

        auto* part = new TSpritePartHandle;
        part->source = TRect(region.x + free.x - cutLeft, region.y + free.y - cutTop,
                             region.x + free.x + lw + (place.reachesRight ? 0 : 1),
                             region.y + free.y + lh + (place.reachesBottom ? 0 : 1));
        part->textureX = static_cast<float>(place.x);
        part->textureY = static_cast<float>(place.y);
        part->page = TRect(place.x, place.y, place.x + place.width - 1, place.y + place.height - 1);
        part->pageIndex = place.page;
        part->cutSides = static_cast<unsigned char>((cutLeft ? eCutLeft : 0) |
                                                    (place.reachesRight ? 0 : eCutRight) |
                                                    (cutTop ? eCutTop : 0) |
                                                    (place.reachesBottom ? 0 : eCutBottom));
        sprite->parts.push_back(part);
        memory += static_cast<int64_t>(bytesPerPixel) * (place.width - 1) * (place.height - 1);
    }
    sprite->memorySize = static_cast<int>(std::min<int64_t>(memory, INT_MAX));
    return true;
}

bool TGraphicsInterface::PlaceOnOwnPage(TSpriteHandle* sprite)
{
    if (!sprite || !sprite->parts.empty())
        return false;
    const int width = sprite->imageWidth;
    const int height = sprite->imageHeight;
    if (width <= 0 || height <= 0 || width > max_tex_size || height > max_tex_size)
        return false;
    int index = -1;
    TTextureHandle* page = NewPage(width, height, 4, index);
    if (!page)
        return false;
    // The whole page is used (fill ratio 1), so no other sprite goes there.
    page->usedArea = Area(width, height);
    page->packer.PlaceRect(wxRect(0, 0, width, height));
    auto* part = new TSpritePartHandle;
    part->source = TRect(0, 0, width, height);
    part->page = TRect(0, 0, width - 1, height - 1);
    part->pageIndex = index;
    sprite->parts.push_back(part);
    sprite->memorySize = 4 * width * height;
    return true;
}

void TGraphicsInterface::FreeSprite(TSpriteHandle* sprite)
{
    if (!sprite)
        return;
    for (TSpritePartHandle* part : sprite->parts)
        FreeSpritePart(*part);
    delete sprite;
}

void TGraphicsInterface::FreeSpritePart(TSpritePartHandle& part)
{
    if (part.pageIndex < 0 || part.pageIndex >= GetTextureCount())
        return;
    TTextureHandle& page = *textures[part.pageIndex];
    const wxRect area(part.page.left, part.page.top, part.page.right - part.page.left + 1,
                      part.page.bottom - part.page.top + 1);
    page.packer.FreeRect(area);
    page.usedArea -= Area(area.width, area.height);
    part.pageIndex = -1;
    if (page.usedArea != 0)
        return;
    // The page is empty: whole again for its next use, whatever parts the
    // joins of its free space left.
    page.packer.Init(page.packer.binWidth, page.packer.binHeight, false);
    if (page.texture)
    {
        ReleaseTexture(&page.texture);
        page.texture = nullptr;
    }
}

int TGraphicsInterface::GetSpriteMemSize(TSpriteHandle* sprite) const
{
    return sprite ? sprite->GetMemorySize() : 0;
}

const TSpritePartHandle& TGraphicsInterface::FindSpritePart(int width, int height, int bytesPerTexel,
                                                            bool exclusive)
{
    static TSpritePartHandle part;
    part = TSpritePartHandle();
    if (!exclusive)
    {
        for (int i = 0; i < GetTextureCount(); ++i)
        {
            TTextureHandle& page = *textures[i];
            if (!page.texture || page.bytesPerTexel != bytesPerTexel || page.FillRatio() == 1.0f)
                continue;
            int shortSide = INT_MAX;
            int longSide = INT_MAX;
            const wxRect fit =
                page.packer.FindPositionForNewNodeBestLongSideFit(width, height, shortSide, longSide);
            if (fit.height == 0)
                continue;
            page.packer.PlaceRect(fit);
            page.usedArea += Area(width, height);
            part.page = TRect(fit.x, fit.y, fit.x + width, fit.y + height);
            part.textureX = static_cast<float>(fit.x);
            part.textureY = static_cast<float>(fit.y);
            part.pageIndex = i;
            return part;
        }
    }
    if (m_texturesPreallocated)
        QLOG_WARNING(kNoFreePage);
    int index = -1;
    TTextureHandle* page = NewPage(exclusive ? width : max_tex_size, exclusive ? height : max_tex_size,
                                   bytesPerTexel, index);
    if (!page)
        return part;
    page->usedArea = Area(width, height);
    page->packer.PlaceRect(wxRect(0, 0, width, height));
    part.page = TRect(0, 0, width, height);
    part.pageIndex = index;
    return part;
}
