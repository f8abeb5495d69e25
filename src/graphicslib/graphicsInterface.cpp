/*
 * Implements the parts of the renderer that need no graphics library: reserving picture memory,
 * keeping the list of atlas pages, reporting on them and preparing sprites. Anything that touches
 * a texture or the screen goes through the virtual slots of the concrete renderer. BuildSprite
 * brings pixels to four bytes, has FindSprite place them and only then calls the renderer's
 * upload. The static page list ties it together, since sprite parts refer to their page by its
 * index there.
 */
#include "graphicslib/graphicsInterface.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/texture.h"

#include "baselib/diagnostic.h"
#include "baselib/geometry.h"
#include "baselib/log.h"

#include <memory>
#include <new>

// Parts hold indexes into this list, so removing or reordering entries while sprites exist would
// make their parts name the wrong page.
std::vector<TTextureHandle*> TGraphicsInterface::textures;
TGraphicsInterface::TTransitionHook TGraphicsInterface::transitionHook = nullptr;
TGraphicsInterface::TRedrawHook TGraphicsInterface::redrawHook = nullptr;

namespace
{
// A block reserved inside a fixed-memory region of the diagnostics.
TPictureMemBlock* ReserveBlock(const wxString& region, int64_t bytes)
{
    TDiagnostic::BeginFixedRegion(region);
    auto* block = new TPictureMemBlock;
    // Without the block every picture takes a buffer of its own.
    block->data = new (std::nothrow) char[static_cast<size_t>(bytes)];
    // After a failed reservation the caller still gets a block object, with null data and size 0,
    // so it is the data or size that tells, not the block pointer.
    block->size = block->data ? bytes : 0;
    if (!block->data)
        QLOG_ERROR("The picture block '%s' of %lld KB cannot be reserved.", region,
                   static_cast<long long>(bytes / 1024));
    TDiagnostic::EndFixedRegion();
    return block;
}

// Takes the pointer by reference so that the member itself becomes null; a block that was never
// reserved is accepted.
void FreeBlock(TPictureMemBlock*& block)
{
    if (!block)
        return;
    delete[] block->data;
    delete block;
    block = nullptr;
}

// A length on the console's page view: divided by the scale, truncated.
int Scaled(float length, float scale)
{
    return static_cast<int>(length / scale);
}

// Used share of a page in percent, truncated.
int Percent(double part, double whole)
{
    // Without any textured page the whole is 0, and the check avoids dividing by it.
    return whole > 0 ? static_cast<int>(part / whole * 100) : 0;
}
} // namespace

int64_t TGraphicsInterface::MainBlockBytes(int picBufferKilobytes)
{
    if (picBufferKilobytes <= 0)
        return kMainBlockBytes;
    // Widened before multiplying: 2097152 KB times 1024 is 2^31, which a 32-bit int cannot hold. A
    // setting of 20000 gives 20480000 bytes, the same as the default.
    const int64_t bytes = static_cast<int64_t>(picBufferKilobytes) * 1024;
    if (bytes > kMaxMainBlockBytes)
    {
        QLOG_WARNING("The picture buffer size of %d KB is larger than %lld KB; %lld KB are used.", picBufferKilobytes,
                     static_cast<long long>(kMaxMainBlockBytes / 1024), static_cast<long long>(kMaxMainBlockBytes / 1024));
        return kMaxMainBlockBytes;
    }
    return bytes;
}

TGraphicsInterface::TGraphicsInterface(int picBufferKilobytes, int, int preloaderKilobytes) : m_spriteCache(*this)
{
    m_mainBlock = ReserveBlock("Texture Memory", MainBlockBytes(picBufferKilobytes));
    m_lightMapBlock = ReserveBlock("Light Map Block", kLightMapBlockBytes);
    TDiagnostic::BeginFixedRegion(wxString::Format("Preloader Block %d", 0));
    m_preloadedPicManager.InitPicPreloaders(
        0, preloaderKilobytes > 0 ? static_cast<int64_t>(preloaderKilobytes) * 1024 : kDefaultPreloaderBytes);
    TDiagnostic::EndFixedRegion();
    m_texturesPreallocated = false;
}

// The derived renderer is already destroyed when this body runs, so its slots cannot be called to
// release textures or sprites here. Members are destroyed after the body, so the preloading
// manager still exists while the blocks are freed, hence the explicit stop first.
TGraphicsInterface::~TGraphicsInterface()
{
    // No worker may decode into a block that is about to go.
    m_preloadedPicManager.StopWorkers();
    for (TTextureHandle* page : textures)
        delete page;
    textures.clear();
    FreeBlock(m_mainBlock);
    FreeBlock(m_lightMapBlock);
    FreeBlock(m_screenshotBlock);
}

bool TGraphicsInterface::ReleaseSprite(TSpriteHandle* sprite)
{
    if (!sprite)
        return false;
    sprite->Release();
    if (sprite->GetRefCount() > 0)
        return false;
    // The void* overload also frees the sprite's page space, whereas the void** one deletes just
    // the handle. After a true result the caller's own pointer is stale.
    DeleteSprite(static_cast<void*>(sprite));
    return true;
}

void TGraphicsInterface::SetFilters(TInterpolationEnum minification, TInterpolationEnum magnification)
{
    m_minFilter = minification;
    m_magFilter = magnification;
}

void TGraphicsInterface::GetPicsMemSettings(bool& rgbOrder, bool& bottomUp) const
{
    rgbOrder = m_picRGBOrder;
    bottomUp = m_picBottomUp;
}

void TGraphicsInterface::PreallocateTextures(int count)
{
    if (count <= 0)
        return;
    m_texturesPreallocated = true;
    const int T = max_tex_size;
    for (int i = 0; i < count; ++i)
    {
        auto* page = new TTextureHandle(TRect(0, 0, T, T), 0, 0);
        page->width = static_cast<float>(T);
        page->height = static_cast<float>(T);
        page->bytesPerTexel = 4;
        // The page joins the list before its texture is made and stays there on failure; with a
        // null texture it counts as idle and can be taken up later by NewPage. At a side of 2048
        // each texture needs 2048 x 2048 x 4 bytes, which is 16 MiB.
        textures.push_back(page);
        if (!CreateTexture(T, T, 4, &page->texture))
            page->texture = nullptr;
    }
}

void TGraphicsInterface::PrintTextures(std::list<wxString>& lines) const
{
    int used = 0;
    int idle = 0;
    double total = 0;
    double totalUsed = 0;
    for (const TTextureHandle* page : textures)
    {
        if (!page->texture)
        {
            ++idle;
            continue;
        }
        ++used;
        const double size =
            static_cast<double>(static_cast<int>(page->width)) * static_cast<int>(page->height) * page->bytesPerTexel;
        total += size;
        // Weighting by size makes the average below one over memory, not over pages: 16 MB half
        // full and 4 MB full give 12 / 20 = 60 %, not 75 %.
        totalUsed += size * page->FillRatio();
    }
    lines.push_back(wxString::Format("Total Number Of Used Textures: %d (Unused: %d)", used, idle));
    lines.push_back(wxString::Format("Total Needed Texture Size: %lld KB", static_cast<long long>(total) >> 10));
    lines.push_back(wxString::Format("Total Used Texture Size: %lld KB", static_cast<long long>(totalUsed) >> 10));
    lines.push_back(wxString::Format("Average Fill Ratio: %d %%", Percent(totalUsed, total)));
    lines.push_back(wxString());
}

bool TGraphicsInterface::DrawTexture(int pageIndex, wxPoint& position, int colour, float alpha, wxString& info,
                                     float scale, wxPoint mouse)
{
    // The index is tested before it is used, and the negated comparison also turns away a NaN
    // scale.
    if (pageIndex < 0 || pageIndex >= GetTextureCount() || !textures[pageIndex]->texture || !(scale > 0))
        return false;
    const TTextureHandle& page = *textures[pageIndex];
    const int x = position.x;
    const int y = position.y;
    const float W = page.width;
    const float H = page.height;
    DrawBox(wxRect(x - 1, y - 1, Scaled(W + 2, scale), Scaled(H + 2, scale)), colour, alpha);

    // The whole page through a one-part sprite of its own.
    {
        // This handle is filled in by hand, so it claims no page space. The enclosing scope
        // destroys it before s_all is walked, otherwise its part covering the whole page could be
        // marked there like a real sprite's.
        auto whole = std::make_unique<TSpriteHandle>();
        TSpritePartHandle part;
        part.source = TRect(0, 0, static_cast<int>(W), static_cast<int>(H));
        part.page = TRect(0, 0, static_cast<int>(W) - 1, static_cast<int>(H) - 1);
        part.pageIndex = pageIndex;
        whole->AddSpritePart(part);
        whole->imageWidth = static_cast<int>(W);
        whole->imageHeight = static_cast<int>(H);
        const int white = 0xFFFFFF;
        Draw(whole.get(), wxRect(0, 0, static_cast<int>(W), static_cast<int>(H)),
             wxRect(x, y, Scaled(W, scale), Scaled(H, scale)), 1.0f, false, white, 0);
    }

    // Parts of the sprites on the page: grey when only the cache holds them.
    for (const TSpriteHandle* sprite : TSpriteHandle::s_all)
    {
        for (const TSpritePartHandle* part : sprite->parts)
        {
            if (part->pageIndex != pageIndex)
                continue;
            const TRect& r = part->page;
            const wxRect box(x + Scaled(r.left, scale), y + Scaled(r.top, scale),
                             Scaled(r.right - r.left, scale), Scaled(r.bottom - r.top, scale));
            if (sprite->GetRefCount() == 1)
                DrawBox(box, 0xCCCCCC, 0.5f);
            else
            {
                // With red in the lowest byte, this is a red fill with a magenta frame; the free
                // rectangles further down are yellow.
                DrawBox(box, 0x0000FF, 0.2f);
                DrawFrame(box, 0xFF00FF, 1.0f);
            }
        }
    }

    // Free space: the rectangle under the mouse filled, the others framed.
    for (const wxRect& free : page.packer.freeRectangles)
    {
        const wxRect box(x + Scaled(free.x, scale), y + Scaled(free.y, scale), Scaled(free.width, scale),
                         Scaled(free.height, scale));
        if (RectContains(box, mouse))
            DrawBox(box, 0x00FFFF, 0.4f);
        else
            DrawFrame(box, 0x00FFFF, 0.6f);
    }

    position.y += static_cast<int>(H);
    position.x += 300;
    const double area = static_cast<double>(W) * H;
    // A 512 x 512 page of 4 bytes takes 1024 KB; with 65536 of its 262144 texels used, the text
    // reads 25% and 256/1024 KB.
    const long long kilobytes = static_cast<long long>(W * page.bytesPerTexel * H) >> 10;
    info = wxString::Format("Ratio: %d%%, Memory Size: %d/%lld KB, Byte/Texel: %d", Percent(page.usedArea, area),
                            static_cast<int>(kilobytes * page.usedArea / area), kilobytes, page.bytesPerTexel);
    return true;
}

bool TGraphicsInterface::BuildSprite(void** out, const char* pixels, int width, int height, int bytesPerPixel,
                                     int pitch, bool noTrim, const TSpriteUpload& upload)
{
    *out = nullptr;
    if (width < 0 || height < 0 || (bytesPerPixel != 3 && bytesPerPixel != 4))
    {
        QLOG_ERROR("A sprite cannot be made of %d x %d pixels of %d bytes.", width, height, bytesPerPixel);
        return false;
    }
    // Owned here until success, so each early return deletes the handle. A failed FindSprite
    // leaves no parts, so no page space is lost with it.
    auto sprite = std::make_unique<TSpriteHandle>();
    sprite->imageWidth = width;
    sprite->imageHeight = height;
    if (!pixels)
    {
        *out = sprite.release();
        return true;
    }
    // Must outlive the upload call, because `pixels` is redirected into it; an upload that kept
    // the pointer would read freed memory.
    std::vector<char> widened;
    if (bytesPerPixel == 3)
    {
        const size_t count = static_cast<size_t>(width) * height;
        widened.resize(count * 4);
        // Source pixel i is read at byte 3 * i whatever `pitch` says, so 3-byte rows must follow
        // each other without padding.
        for (size_t i = 0; i < count; ++i)
        {
            widened[i * 4] = pixels[i * 3];
            widened[i * 4 + 1] = pixels[i * 3 + 1];
            widened[i * 4 + 2] = pixels[i * 3 + 2];
            widened[i * 4 + 3] = static_cast<char>(255);
        }
        pixels = widened.data();
        pitch = width * 4;
    }
    if (!FindSprite(width, height, 4, sprite.get(), noTrim, pixels))
        return false;
    // The upload returns nothing, so a failure inside it does not show in the result here.
    upload(*sprite, pixels, pitch);
    *out = sprite.release();
    return true;
}

void TGraphicsInterface::ClearPagePackers()
{
    // Only the packers are reset: the page list, the textures and the parts held by living sprites
    // are not touched here.
    for (TTextureHandle* page : textures)
        page->packer.Clear();
}
