/*
 * Turns an image file into a reference-counted sprite and draws the visible part of it. A draw
 * goes through EnsureSprite to LoadPicture, which tries the sprite cache, then decodes with
 * ReadPictureFile and uploads with CreateSprite. Reading the header can settle the transparency
 * mode, which is part of the cache key, so the key may differ before and after a read. The sprite
 * pointer changes in TakeSprite and DropSprite alone, which keep it matched to one counted
 * reference. Placement depends on the static paint control, so its results hold only for the
 * control current at that moment.
 */
#include "graphicslib/picture.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture_format.h"
#include "graphicslib/picture_jpg.h"
#include "graphicslib/picture_png.h"
#include "graphicslib/picture_preload.h"
#include "graphicslib/picture_webp.h"
#include "graphicslib/rect.h"
#include "graphicslib/texture.h"

#include "baselib/composedfileManager.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/pathlookup.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

TPaintControl* TPictureIO::s_pPaintControl = nullptr;
bool TPictureIO::s_bTestCacheFileTime = false;

namespace
{
// a * b / c in 64 bits, truncated towards zero, clamped to int.
int MulDiv(int64_t a, int64_t b, int64_t c)
{
    // Multiplying before dividing keeps the precision: 50 * 100 / 30 gives 166, where 50 / 30 *
    // 100 would give 100. The divisor must not be 0; PreparePaint returns early for a size of 0 or
    // less for this reason.
    const int64_t value = a * b / c;
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// The key's time field: seconds of the file's modification time, -1 when
// it cannot be read or does not fit.
int KeySeconds(const wxFileName& path)
{
    const int64_t ms = FileTimeToMilliseconds(TFile::GetFileTime(FindPathIgnoringCase(path)));
    if (ms < 0 || ms / 1000 >= INT_MAX)
        return -1;
    return static_cast<int>(ms / 1000);
}

// Where pictures are painted: the origin, scroll position and visible size of
// the paint control that is drawing, else the whole window at 0, 0.
struct TPaintView
{
    wxPoint origin;
    wxPoint scroll;
    wxSize visible;
};

TPaintView CurrentPaintView()
{
    if (const TPaintControl* control = TPictureIO::s_pPaintControl)
        return {control->GetOrigin(), control->GetScrollPos(), control->GetVisibleSize()};
    // Without a renderer the visible size is 0 x 0.
    return {wxPoint(0, 0), wxPoint(0, 0),
            wxSize(graphics ? graphics->GetWidth() : 0, graphics ? graphics->GetHeight() : 0)};
}
} // namespace

int64_t FileTimeToMilliseconds(const wxDateTime& time)
{
    if (!time.IsValid())
        return -1;
    return time.GetValue().GetValue();
}

TPictureIO::TPictureIO() = default;

TPictureIO::TPictureIO(const TSprite& description, bool keepMask) : m_keepMask(keepMask)
{
    TPictureIO::Set(description);
}

// Parallax, preloader, load state and the sprite reference are not taken over; they start at their
// defaults.
TPictureIO::TPictureIO(const TPictureIO& other) : TPictureIO(static_cast<const TSprite&>(other), other.m_keepMask)
{
}

TPictureIO::~TPictureIO()
{
    Clear();
}

TPictureIO& TPictureIO::operator=(const TPictureIO& other)
{
    if (this != &other)
        TPictureIO::Set(other);
    return *this;
}

void TPictureIO::Set(const TSprite& description)
{
    // An equal description keeps the sprite, the pixels and a recorded failure, so setting the
    // same description again does not trigger a retry.
    if (TSprite::operator==(description))
        return;
    // Clear comes first so that preloading is stopped and the old sprite released while the old
    // description is still in place.
    Clear();
    TSprite::Set(description);
}

void TPictureIO::Clear()
{
    // Preloading is withdrawn here, before the decoded pixels are dropped below.
    RemoveSprite();
    m_loadFailed = false;
    // The flag is part of the cache key, so after Clear the picture looks up the trimmed sprite
    // again unless CreateSpriteTexture sets the flag anew.
    m_noTrim = false;
    m_imageRect = wxRect(0, 0, 0, 0);
    ClearMemData();
}

wxString TPictureIO::GetSpriteName() const
{
    const int mode = m_transparency;
    // A key colour left over from another mode is written as 0, so that it does not split pictures
    // that look the same into separate cache entries.
    const int colour = m_transparency == eTransparencyColorKey ? m_transparentColor : 0;
    const wxString path = m_path.GetFullPath();
    if (!s_bTestCacheFileTime)
        return wxString::Format("%s_%d_%d_%d_%d", path, 0, mode, colour, m_noTrim ? 1 : 0);
    // The file time is read from disk whenever a key is built, so with the switch on, each cache
    // lookup costs a file access.
    return wxString::Format("%s_%d_%d_%d_%d_%d", path, 0, mode, colour, m_noTrim ? 1 : 0,
                            KeySeconds(wxFileName(path)));
}

// --- loading ---

bool TPictureIO::LoadPicture(const wxFileName& path, eLoadSetting mode)
{
    const TCharHolder newPath(path.GetFullPath());
    // Another file gets its own chance; the same file stays refused.
    if (newPath != m_path)
        m_loadFailed = false;
    m_path = newPath;
    if (m_loadFailed || !m_path.IsOk())
        return false;
    if (!graphics)
    {
        QLOG_ERROR("Picture '%s' cannot be loaded without a renderer.", m_path.GetFullPath());
        return false;
    }
    // A block set beforehand is kept; the renderer's main block is only the default.
    if (!GetMemoryBlock())
        SetMemoryBlock(graphics->GetMainMemBlock());
    if (mode == eLoadUseCache && LoadSpriteFromCache())
        return true;

    bool result = ReadPictureFile();
    if (!result)
        ClearMemData();
    else if (mode != eLoadDecodeOnly)
        result = CreateSprite(mode == eLoadBypassCache);
    // Remembering the failure stops the draw methods from reading a bad file again on each frame.
    // A decode-only load records it as well.
    m_loadFailed = !result;
    return result;
}

bool TPictureIO::LoadSpriteFromCache()
{
    if (!graphics)
        return false;
    TSpriteHandle* sprite = graphics->GetSpriteFromCache(GetSpriteName());
    if (!sprite)
        return false;
    // When the picture already holds the cached sprite, its reference is counted already, and a
    // second AddRef would never be released.
    if (sprite != m_sprite)
    {
        // The reference is added before TakeSprite, which stores the pointer without counting.
        sprite->AddRef();
        TakeSprite(sprite);
    }
    m_loadFailed = false;
    ClearMemData();
    // On a cache hit no header is read, so the image size comes from the handle.
    SetImageSize(sprite->imageWidth, sprite->imageHeight);
    return true;
}

bool TPictureIO::ReadPictureFile()
{
    TFile file;
    TPictureFormat* reader = nullptr;
    bool result = false;
    // The order matters: LoadHeader sets the image size before InitMemory prepares the memory for
    // the pixels.
    if (LoadHeader(file, &reader) && InitMemory(true))
    {
        result = reader->ReadData(file, *this);
        if (!result)
            QLOG_WARNING("Error reading data from image %s", GetPath().GetFullName());
    }
    // LoadHeader may fail after it has created the reader, for instance when the file does not
    // open, so the reader is taken over and freed on success and failure alike.
    std::unique_ptr<TPictureFormat> owned(reader);
    if (owned)
        owned->CleanUp();
    file.Close();
    return result;
}

bool TPictureIO::CreateSprite(bool bypassCache)
{
    bool result = false;
    if (GetMemoryData() && graphics)
    {
        // The cache is asked a second time because the key may have changed since LoadPicture
        // asked. A picture with undefined transparency gets its real mode from the header, and
        // another picture may already have cached a sprite under that mode.
        if (!bypassCache && LoadSpriteFromCache())
            result = true;
        else
        {
            void* made = nullptr;
            result = graphics->CreateSprite(&made, reinterpret_cast<char*>(GetMemoryData()), GetMemWidth(),
                                            GetMemHeight(), GetBytesPerPixel(), GetLineSize(), m_noTrim);
            if (result && made)
            {
                TakeSprite(static_cast<TSpriteHandle*>(made));
                // The mask is built from the decoded pixels, so this must happen before they are
                // dropped below. It also comes before the cache entry, so pictures that later
                // share the sprite find the mask on it.
                AttachMask();
                graphics->AddToCache(GetSpriteName(), m_sprite);
            }
            result = result && made;
        }
        // Pixels and block are given up even when no sprite could be made; with bypassCache both
        // stay for the caller.
        if (!bypassCache)
        {
            ClearMemData();
            SetMemoryBlock(nullptr);
        }
    }
    // A picture a worker decoded lets the worker go on once its sprite is
    // made (or cannot be made): the worker's block is free again.
    if (graphics && m_preloader && GetPreloadingStatus() == ePreloadCollected)
        graphics->GetPreloadedPicManager().ReleasePicture(this);
    return result;
}

void TPictureIO::CreateSpriteTexture(const wxFileName& path)
{
    // The flag must be set before loading, since it goes into both the cache key and the
    // renderer's CreateSprite call.
    m_noTrim = true;
    LoadPicture(path, eLoadUseCache);
}

bool TPictureIO::RefreshSprite(bool bypassCache)
{
    if (!m_sprite && !m_loadFailed && m_path.IsOk())
        LoadPicture(GetPath(), bypassCache ? eLoadBypassCache : eLoadUseCache);
    return m_sprite != nullptr;
}

void TPictureIO::RemoveSprite()
{
    // This comes before the sprite check because a picture still waiting in preloading may have no
    // sprite yet.
    if (graphics)
        graphics->GetPreloadedPicManager().StopPreloading(this);
    if (!m_sprite)
        return;
    DropSprite();
    SetPreloadingStatus(ePreloadNone);
}

void TPictureIO::DropSprite()
{
    TSpriteHandle* sprite = m_sprite;
    // The member is cleared first, so the picture does not point to a handle that the release
    // below may delete.
    m_sprite = nullptr;
    if (!sprite)
        return;
    if (graphics)
    {
        graphics->ReleaseSprite(sprite);
        return;
    }
    // The renderer is gone and its pages with it: only the handle is left.
    sprite->Release();
    if (sprite->GetRefCount() <= 0)
        delete sprite;
}

void TPictureIO::TakeSprite(TSpriteHandle* sprite)
{
    DropSprite();
    m_sprite = sprite;
}

void TPictureIO::AttachMask()
{
    if (!m_sprite || !m_keepMask || !GetMemoryData() ||
        (m_transparency != eTransparencyColorKey && m_transparency != eTransparencyAlpha))
        return;
    unsigned char* mask = nullptr;
    int rowBytes = 0;
    if (!CreateTransparencyBitmap(m_transparentColor, m_transparency, mask, rowBytes))
        return;
    // The handle owns its mask, and a new one replaces it for every picture sharing the sprite.
    delete[] m_sprite->mask;
    m_sprite->mask = mask;
    m_sprite->maskRowBytes = rowBytes;
}

// --- files ---

bool TPictureIO::GetFormat(TPictureFormat** out, const wxString& extension) const
{
    *out = nullptr;
    // Three letters cover "webp" as "WEB", but "jpeg" gives "JPE", which is why JPEG has its own
    // four-letter test.
    const wxString prefix = extension.Left(3).Upper();
    if (prefix == "PNG")
        *out = new TPicturePNG;
    else if (prefix == "WEB")
        *out = new TPictureWebP;
    else if (prefix == "JPG" || extension.Left(4).Upper() == "JPEG")
        *out = new TPictureJPG;
    else if (prefix == "GIF")
        *out = new TPictureGIF;
    else if (prefix == "PCX")
        *out = new TPicturePCX;
    return *out != nullptr;
}

bool TPictureIO::LoadHeader(TFile& file, TPictureFormat** format)
{
    const wxFileName path = GetPath();
    if (!GetFormat(format, path.GetExt()))
    {
        QLOG_WARNING("Unknown picture format of '%s'", path.GetFullPath());
        return false;
    }
    if (!TComposedFileManager::Open(file, path))
        return false;
    int width = 0;
    int height = 0;
    if (!(*format)->ReadHeader(file, &width, &height))
        return false;
    const int kind = (*format)->GetFormat();
    // Colour type 6 is PNG with a full alpha channel. WebP is treated as having alpha whatever the
    // file holds.
    m_alpha = (kind == ePictureFormatPNG && static_cast<TPicturePNG*>(*format)->GetColorType() == 6) ||
              kind == ePictureFormatWebP;
    // An undefined mode follows the file, and alpha asked of a file without it, such as a JPEG,
    // becomes none. Colour-key mode is left as it is.
    if (m_transparency == eTransparencyUndefined)
        m_transparency = m_alpha ? eTransparencyAlpha : eTransparencyNone;
    else if (m_transparency == eTransparencyAlpha && !m_alpha)
        m_transparency = eTransparencyNone;
    SetImageSize(width, height);
    return true;
}

bool TPictureIO::EnsureSizeValid()
{
    if (GetMemHeight() == 0)
    {
        TFile file;
        TPictureFormat* reader = nullptr;
        LoadHeader(file, &reader);
        std::unique_ptr<TPictureFormat> owned(reader);
        if (owned)
            owned->CleanUp();
    }
    return true;
}

bool TPictureIO::LoadRect(TSprite& sprite)
{
    // This picture serves as the reader for the other sprite, so its own path, size and possibly
    // transparency mode are overwritten.
    m_path = sprite.GetPathNonConst();
    TFile file;
    TPictureFormat* reader = nullptr;
    const bool result = LoadHeader(file, &reader);
    if (result)
    {
        // A mode already chosen for the sprite wins over what the file suggests.
        if (sprite.GetTransparency() == eTransparencyUndefined)
            sprite.SetTransparency(m_transparency, m_transparentColor);
        sprite.SetImageSize(GetWidth(), GetHeight());
    }
    file.Close();
    std::unique_ptr<TPictureFormat> owned(reader);
    if (owned)
        owned->CleanUp();
    return result;
}

bool TPictureIO::SavePicture(const wxFileName& path, bool webp)
{
    std::unique_ptr<TPictureFormat> writer;
    if (webp)
        writer = std::make_unique<TPictureWebP>();
    else
        writer = std::make_unique<TPicturePNG>();
    const bool result = WritePicture(*writer, path);
    writer->CleanUp();
    return result;
}

bool TPictureIO::WritePicture(TPictureFormat& format, const wxFileName& path)
{
    return format.Write(path, *this, GetMemWidth(), GetMemHeight(), GetBytesPerPixel(), m_alpha);
}

// --- drawing ---

void TPictureIO::PreparePaint(wxRect& source, wxRect& destination)
{
    const TPaintView view = CurrentPaintView();
    const wxPoint& origin = view.origin;
    const wxPoint& scroll = view.scroll;
    const wxSize& visible = view.visible;
    const int s = m_size;
    const int W = m_imageRect.width;
    const int H = m_imageRect.height;
    // In 64 bits: a game's scroll factor may be any int, so the parallax
    // shift may be too; the place is kept inside int.
    const auto place = [](int position, int originAt, int parallax, int scrolled) {
        // Parallax is a percentage of the scroll position, added to the normal scrolling. At
        // scroll 200 and position 300, a parallax of 0 shows the picture at window x 100, 50 shows
        // it at 0, and -100 cancels the scrolling and keeps it at 300 (origin 0).
        const int64_t at = int64_t{position} + originAt - MulDiv(parallax, scrolled, 100);
        return static_cast<int>(std::clamp<int64_t>(at, INT_MIN, INT_MAX));
    };
    const wxRect D(place(m_position.x, origin.x, m_parallaxX, scroll.x),
                   place(m_position.y, origin.y, m_parallaxY, scroll.y), GetSizedWidth(), GetSizedHeight());
    // Stored before the early returns, so GetDestRect is up to date even when nothing is visible.
    m_destRect = D;
    source = wxRect(0, 0, 0, 0);
    destination = wxRect(0, 0, 0, 0);
    if (s <= 0)
        return;
    const wxRect V(origin.x + scroll.x, origin.y + scroll.y, visible.x, visible.y);
    wxRect I;
    if (!IntersectRect(I, V, D))
        return;
    source.x = MulDiv(I.x - D.x, 100, s);
    source.y = MulDiv(I.y - D.y, 100, s);
    // The width is what remains after the hidden parts on both sides are taken off, so an uncut
    // right edge ends exactly at W despite rounding. Example: W 200 at size 50 is 100 wide on
    // screen; placed at x 100 in a view 150 wide, 50 screen pixels are hidden on the right. That
    // is 100 image pixels, leaving source x 0 and width 100. The 64-bit sum is needed because D.x
    // may have been clamped close to INT_MAX.
    source.width = W - MulDiv(static_cast<int64_t>(D.x) + D.width - I.x - I.width, 100, s) - source.x;
    source.height = H - MulDiv(static_cast<int64_t>(D.y) + D.height - I.y - I.height, 100, s) - source.y;
    // Mirrored, the left side on screen shows the right side of the image, so the cut moves to the
    // other end: in the example above, source x becomes 200 - 100 - 0 = 100.
    if (m_mirrored)
        source.x = W - source.width - source.x;
    // The overlap was computed in scrolled coordinates; subtracting the scroll position gives
    // window pixels.
    destination = wxRect(I.x - scroll.x, I.y - scroll.y, I.width, I.height);
}

bool TPictureIO::GetVisibleSpan(int64_t& left, int64_t& top, int64_t& right, int64_t& bottom) const
{
    const TPaintView view = CurrentPaintView();
    const wxPoint& scroll = view.scroll;
    const wxSize& visible = view.visible;
    // PreparePaint moves a part by the origin less the parallax scroll and
    // shows what overlaps the visible rectangle at the origin plus the
    // scroll position.
    left = int64_t{scroll.x} + MulDiv(m_parallaxX, scroll.x, 100);
    top = int64_t{scroll.y} + MulDiv(m_parallaxY, scroll.y, 100);
    right = left + visible.x;
    bottom = top + visible.y;
    return m_size > 0;
}

bool TPictureIO::EnsureSprite()
{
    if (!m_sprite && !m_loadFailed && m_path.IsOk())
        LoadPicture(GetPath(), eLoadUseCache);
    return m_sprite != nullptr;
}

void TPictureIO::DrawSprite(const wxRect& source, const wxRect& destination, float alpha, int tint)
{
    if (destination.width <= 0 || destination.height <= 0)
        return;
    graphics->Draw(m_sprite, source, destination, alpha, m_mirrored, tint, -1);
}

void TPictureIO::Draw(float alpha, int tint)
{
    if (!EnsureSprite())
        return;
    wxRect source;
    wxRect destination;
    PreparePaint(source, destination);
    DrawSprite(source, destination, alpha, tint);
}

void TPictureIO::DrawWithSrcRect(const wxRect& part, float alpha, int tint)
{
    if (!EnsureSprite())
        return;
    const wxRect image = m_imageRect;
    // PreparePaint takes the image width and height from m_imageRect, so the part stands in for
    // the whole image during that call and is put back straight after.
    m_imageRect = part;
    wxRect source;
    wxRect destination;
    PreparePaint(source, destination);
    m_imageRect = image;
    // The source rectangle is relative to the part: with a part starting at x 64, a source x of 10
    // becomes 74. When nothing is visible the shift does no harm, as DrawSprite skips an empty
    // destination.
    source.x += part.x;
    source.y += part.y;
    DrawSprite(source, destination, alpha, tint);
}

void TPictureIO::DrawWithDestRect(const wxRect& destination, float alpha, int tint)
{
    if (!EnsureSprite())
        return;
    graphics->Draw(m_sprite, wxRect(0, 0, GetWidth(), GetHeight()), destination, alpha, m_mirrored, tint, -1);
}

void TPictureIO::DrawWithLightMap(float alpha, int, void* lightMap)
{
    if (!EnsureSprite())
        return;
    wxRect source;
    wxRect destination;
    PreparePaint(source, destination);
    if (destination.width <= 0 || destination.height <= 0)
        return;
    graphics->DrawWithLightMap(m_sprite, source, destination, alpha, m_mirrored, lightMap, wxPoint(0, 0));
}

bool TPictureIO::IsTransparent(const wxPoint& point) const
{
    if (!m_sprite || !m_sprite->mask)
        return false;
    // Without a mask even points outside the picture count as not transparent, because the check
    // above returns first.
    if (point.x < 0 || point.y < 0 || point.x >= m_sprite->imageWidth || point.y >= m_sprite->imageHeight)
        return true;
    // One mask bit stands for a block of 4 x 4 image pixels, lowest bit first. Point (37, 9) is
    // block column 9 in row 2, so it is bit 1 of byte 1 in that row.
    const int column = point.x / 4;
    const unsigned char byte =
        m_sprite->mask[static_cast<size_t>(point.y / 4) * m_sprite->maskRowBytes + static_cast<size_t>(column / 8)];
    return (byte >> (column % 8)) & 1;
}

// --- the sprite ---

int TPictureIO::GetSpriteMemSize() const
{
    if (!m_sprite)
        return 0;
    return graphics ? graphics->GetSpriteMemSize(m_sprite) : m_sprite->GetMemorySize();
}

int TPictureIO::CreateEmptySprite(int width, int height, bool mipmaps)
{
    if (!graphics)
        return -1;
    void* made = nullptr;
    // No pixels are passed, only the layout: 4 bytes per pixel and rows of width * 4 bytes,
    // untrimmed.
    if (!graphics->CreateSprite(&made, nullptr, width, height, 4, width * 4, true) || !made)
        return -1;
    TakeSprite(static_cast<TSpriteHandle*>(made));
    SetImageSize(width, height);
    // The sprite gets its own page before the texture index is asked for, because the calls below
    // act on that texture as a whole.
    graphics->PlaceOnOwnPage(m_sprite);
    const int id = graphics->GetTextureIndex(m_sprite);
    if (id >= 0)
    {
        if (mipmaps)
            graphics->EnableMipmaps(id);
        graphics->SetEmptyTexture(width, height, id);
    }
    // Has no effect unless decoded pixels are still held from an earlier load.
    AttachMask();
    return id;
}

// --- preloading ---

void TPictureIO::SetPreloadingStatus(ePreloadingStatus status)
{
    // Writers take turns under the lock, while GetPreloadingStatus reads the atomic without it.
    wxMutexLocker lock(m_mutex);
    m_preloadingStatus = status;
}
