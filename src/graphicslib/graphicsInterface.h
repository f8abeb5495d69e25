// The renderer interface.
//
// TGraphicsInterface is the one drawing interface of the player: every
// picture, text, box, line, particle and video frame reaches the screen
// through its virtual slots, and every other part of the player reaches it
// through the process-wide instance `graphics` (graphicsGlobals.h). It owns
// the memory blocks pictures are decoded into, the sprite cache and the
// preloading manager, and implements what does not depend on the graphics
// library: placing sprites on atlas pages (texture.cpp), texture statistics
// and the developer console's page viewer, pre-allocation of pages, the
// GL-free half of making a sprite, and the scene transitions
// (sceneTransitions.cpp).
//
// Sprites and textures cross the slots as untyped handles: a sprite is a
// TSpriteHandle*, a texture the renderer's own page texture record.
// Coordinates are game pixels of the render size, x to the right, y down.
// Colours are ints with red in the lowest byte, then green, then blue.
//
// A concrete renderer empties the sprite cache in its own destructor
// (ClearCache), while its slots still work. Main thread only.
#pragma once

#include "graphicslib/picture_mem.h"
#include "graphicslib/picture_preload.h"
#include "graphicslib/sprite_cache.h"

#include "baselib/sharedenums.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

class wxGLCanvas;
class wxWindow;
class TParticleEmitter;
class TParticleSystem;
class TPictureIO;
class TSignalSlot;
class TSpriteHandle;
class TTextureHandle;
class TVector3D;
struct TSpritePartHandle;

// Texture filter of atlas pages: 0 linear, any other value nearest.
enum TInterpolationEnum : int
{
    eInterpolationLinear = 0,
    eInterpolationNearest = 1
};

class TGraphicsInterface
{
public:
    // The main picture block without a size of the game's, and the largest
    // one a game's size gets.
    static constexpr int64_t kMainBlockBytes = 20480000;
    static constexpr int64_t kMaxMainBlockBytes = int64_t{1} << 30;
    static constexpr int64_t kLightMapBlockBytes = 12288000;
    static constexpr int64_t kDefaultPreloaderBytes = 16777216;

    // Reserves the main picture block of picBufferKilobytes KiB (the
    // game's GamePicBufferSize; kMainBlockBytes when 0 or less, at most
    // kMaxMainBlockBytes) and the light-map block, and sets up the
    // preloading manager with no worker and a block of preloaderKilobytes
    // KiB (16 MiB when 0 or less). The preload thread count is not used.
    TGraphicsInterface(int picBufferKilobytes, int preloadThreads, int preloaderKilobytes);
    // The main block's size for a game's picture buffer size in KiB (a
    // size above the largest is logged and cut to it).
    static int64_t MainBlockBytes(int picBufferKilobytes);
    // Deletes every atlas page (their textures belong to the concrete
    // renderer) and frees the three picture blocks.
    virtual ~TGraphicsInterface();
    TGraphicsInterface(const TGraphicsInterface&) = delete;
    TGraphicsInterface& operator=(const TGraphicsInterface&) = delete;

    // --- the slots, in this order ---

    // Creates a GL canvas in a host window; only for an embedding host.
    virtual wxGLCanvas* CreateGraphicsWindow(wxWindow* parent) = 0;
    // Takes the host window's client size as window and render size.
    virtual void SetCurrent(wxWindow* window) = 0;
    // Initialises the GL extension loader once.
    virtual void Init() = 0;
    // Full set-up for a window; writes the letterbox rectangle.
    virtual bool Init(const wxSize& window, const wxSize& render, wxRect& letterbox) = 0;
    virtual void SetClearColor(int colour) = 0;
    virtual void ResizeScene(const wxSize& window, const wxSize& render, wxRect& letterbox) = 0;
    virtual void BeforeDrawScene() = 0;
    virtual void AfterDrawScene() = 0;
    // Empties the packer of every page (used and free lists); textures stay.
    virtual void ClearTextures() = 0;
    // Makes a sprite of the pixels and uploads it onto atlas pages. On
    // failure nothing is left: *out is null.
    virtual bool CreateSprite(void** out, char* pixels, int width, int height, int bytesPerPixel,
                              int pitch, bool noTrim) = 0;
    // Deletes the handle object only (no page space is freed) and nulls the
    // caller's pointer.
    virtual bool DeleteSprite(void** sprite) = 0;
    virtual void Draw(void* sprite, const wxRect& source, const wxRect& destination, float alpha,
                      bool mirror, const int& tint, int program) = 0;
    virtual void DrawWithLightMap(void* sprite, const wxRect& source, const wxRect& destination,
                                  float alpha, bool mirror, void* lightMap, const wxPoint& point) = 0;
    virtual bool Draw(TParticleEmitter& emitter, void* texture, bool flag, TVector3D& a,
                      TVector3D& b) = 0;
    virtual bool Draw(TParticleSystem& system, bool flag) = 0;
    // Frees the sprite's page space and deletes the handle (FreeSprite).
    virtual void DeleteSprite(void* sprite) = 0;
    // One page texture; false (and *out null) when it cannot be made.
    virtual bool CreateTexture(int width, int height, int bytesPerTexel, void** out) = 0;
    // Deletes a page texture; the caller's pointer is not changed.
    virtual void ReleaseTexture(void** texture) = 0;
    // The texture id of the page of the sprite's first part; -1 without parts.
    virtual int GetTextureIndex(TSpriteHandle* sprite) = 0;
    virtual void EnableMipmaps(int textureId) = 0;
    virtual void SetEmptyTexture(int width, int height, int textureId) = 0;
    // Reads the current frame into a new sprite.
    virtual bool GetSnapshotAsSprite(void** out) = 0;
    virtual void SetLineStyle(bool stipple, bool smooth, float width, int factor,
                              unsigned short pattern) = 0;
    virtual void DrawBox(const wxRect& rect, int colour, float alpha) = 0;
    virtual void DrawFrame(const wxRect& rect, int colour, float alpha) = 0;
    virtual void DrawLine(const wxPoint& from, const wxPoint& to, int colour, float alpha) = 0;
    virtual void DrawLineStrip(const std::vector<wxPoint>& points, int colour, float alpha) = 0;
    virtual void DrawPolygon(const std::vector<wxPoint>& points, int colour, float alpha) = 0;
    virtual void MakeSnapshot(bool hold) = 0;
    virtual const TPictureIO& GetSnapshot() = 0;
    virtual void ClearSnapshot(bool release) = 0;
    virtual bool GetSnapshot(TPictureIO& picture) = 0;
    // The last finished frame as the window shows it: the game's picture
    // scaled into the letterbox, the bars around it. Where the window shows
    // the game's picture as it is (and for a renderer without a window),
    // the same as GetSnapshot.
    virtual bool GetWindowSnapshot(TPictureIO& picture) { return GetSnapshot(picture); }
    virtual void DrawAVIFrame(char* rgb) = 0;
    virtual void CreateAVIFrameTexture(int width, int height, bool fit) = 0;
    virtual void ReleaseAVIFrameTexture() = 0;

    // --- sprite cache ---

    TSpriteHandle* GetSpriteFromCache(const wxString& key) const { return m_spriteCache.GetSprite(key); }
    void AddToCache(const wxString& key, TSpriteHandle* sprite) { m_spriteCache.AddToCache(key, sprite); }
    bool UpdateCache() { return m_spriteCache.UpdateCache(); }
    bool RemoveFromCache(const wxString& key) { return m_spriteCache.RemoveFromCache(key); }
    void PrintCacheContents(std::list<wxString>& lines) const { m_spriteCache.PrintCacheContents(lines); }
    void SetCacheSize(int megabytes) { m_spriteCache.SetCacheSize(megabytes); }
    int GetCacheSpriteCount() const { return m_spriteCache.GetSpriteCount(); }
    void ClearCache() { m_spriteCache.Clear(); }
    TSpriteCache& GetSpriteCache() { return m_spriteCache; }

    // Drops one reference of the holder; at 0 the sprite is deleted through
    // DeleteSprite(void*). True when it was deleted. Every holder (cache,
    // pictures) lets go of a sprite this way.
    bool ReleaseSprite(TSpriteHandle* sprite);

    // --- memory and settings ---

    TPreloadedPicManager& GetPreloadedPicManager() { return m_preloadedPicManager; }
    TPictureMemBlock* GetMainMemBlock() const { return m_mainBlock; }
    TPictureMemBlock* GetLightMapMemBlock() const { return m_lightMapBlock; }
    TPictureMemBlock* GetScreenshotMemBlock() const { return m_screenshotBlock; }

    // Filters of atlas pages created from now on.
    void SetFilters(TInterpolationEnum minification, TInterpolationEnum magnification);
    TInterpolationEnum GetMinificationFilter() const { return m_minFilter; }
    TInterpolationEnum GetMagnificationFilter() const { return m_magFilter; }
    // The channel and row order every picture takes for its pixel memory.
    void GetPicsMemSettings(bool& rgbOrder, bool& bottomUp) const;

    int GetWidth() const { return m_renderWidth; }
    int GetHeight() const { return m_renderHeight; }
    bool IsFullScreen() const { return m_fullScreen; }

    // --- atlas pages ---

    static std::vector<TTextureHandle*>& GetTextures() { return textures; }
    static int GetTextureCount() { return static_cast<int>(textures.size()); }
    bool AreTexturesPreallocated() const { return m_texturesPreallocated; }

    // Makes `count` empty pages with textures at once and marks the pages
    // preallocated (the atlas then warns whenever it still adds a page).
    // Nothing for count <= 0.
    void PreallocateTextures(int count);
    // Five lines of texture statistics for the developer console.
    void PrintTextures(std::list<wxString>& lines) const;
    // The console's view of one page at `position`, lengths divided by
    // `scale`: the page, its sprites' parts and its free rectangles (the one
    // under `mouse` filled). Moves the position on and describes the page in
    // `info`. False, drawing nothing, for a page index that is out of range
    // or has no texture, or a scale of 0 or less.
    bool DrawTexture(int page, wxPoint& position, int colour, float alpha, wxString& info, float scale,
                     wxPoint mouse);

    // --- placing sprites (texture.cpp) ---

    // Trims the picture's transparent margins and uniform top rows and left
    // columns, cuts the rest into parts of at most max_tex_size - 3 texels
    // a side and places them on pages, adding pages as needed. `pixels` are
    // rows of width x bytesPerPixel bytes, top row first. False only when a
    // page texture cannot be made; the sprite then keeps no part.
    bool FindSprite(int width, int height, int bytesPerPixel, TSpriteHandle* sprite, bool noTrim,
                    const char* pixels);
    // Gives a sprite made without pixels (a handle without parts) a page of
    // its own of exactly its size, with one part covering it, so that its
    // texture can be drawn into and shown as the sprite (a 3D model's
    // render target). The page takes no other sprite and loses its texture
    // when the sprite is freed. False, the sprite left as it was, for a
    // sprite with parts, without area or larger than a page, or when the
    // page texture cannot be made.
    bool PlaceOnOwnPage(TSpriteHandle* sprite);
    // Frees every part's page space, then deletes the handle. Null: nothing.
    void FreeSprite(TSpriteHandle* sprite);
    // Returns the part's page rectangle to its page; a page left empty
    // loses its texture and waits for reuse.
    void FreeSpritePart(TSpritePartHandle& part);
    int GetSpriteMemSize(TSpriteHandle* sprite) const;
    // Places one w x h rectangle (not used by the player); the result's page
    // index is -1 when no page could be made.
    const TSpritePartHandle& FindSpritePart(int width, int height, int bytesPerTexel, bool exclusive);

    // --- scene transitions (sceneTransitions.cpp) ---

    // Plays one transition in its own frame loop until `duration` ms have
    // passed, then deletes the pictures given.
    void FadeIn(TFadeEnum kind, int duration, void* oldPicture, void* newPicture, TSignalSlot* soundSlot,
                TSignalSlot* masterSlot);
    // Called after every picture a transition shows (the buffers swapped),
    // with its kind and its progress from 0 to 1; a fade to black or a
    // closing iris ends on a black picture with progress 1. Unset (null)
    // unless the player's test hooks set it.
    using TTransitionHook = void (*)(TFadeEnum kind, float progress);
    static TTransitionHook transitionHook;

    // --- read-backs after the swap ---

    // While set, every finished frame is kept for read-backs after its
    // swap (a renderer that keeps its frames anyway ignores it); returns the
    // setting before. Set around frames whose picture is known to be read
    // (the test hooks' snapshots, the pictures of a watched transition):
    // no other frame pays for the copy.
    virtual bool KeepFrames(bool /*keep*/) { return false; }
    // Draws the game's current picture without starting or ending a frame.
    // A read-back between frames of a frame that was not kept has it drawn
    // again into the back buffer (never shown) and reads it there. Set by
    // the player once its game control exists; null: such a read-back gives
    // no picture.
    using TRedrawHook = void (*)();
    static TRedrawHook redrawHook;

    // The atlas pages in creation order; a part names its page by index.
    // Process-wide; emptied by the renderer's destructor.
    static std::vector<TTextureHandle*> textures;

protected:
    // Called with the new sprite and its pixels as 4-byte RGBA rows `pitch`
    // bytes apart, after its parts are placed: the renderer uploads them.
    using TSpriteUpload = std::function<void(TSpriteHandle& sprite, const char* rgba, int pitch)>;

    // The part of CreateSprite that needs no graphics library: a handle of
    // the picture's size; 3-byte pixels widened to RGBA (rows tightly
    // packed); no pixels giving a handle without parts; placement with
    // FindSprite; then `upload`. A failure leaves nothing behind (*out null,
    // handle deleted, copy freed).
    bool BuildSprite(void** out, const char* pixels, int width, int height, int bytesPerPixel, int pitch,
                     bool noTrim, const TSpriteUpload& upload);
    // What ClearTextures does to the pages.
    void ClearPagePackers();

    // The sprite cache is constructed first and destroyed last.
    TSpriteCache m_spriteCache;
    TPictureMemBlock* m_mainBlock = nullptr;
    TPictureMemBlock* m_lightMapBlock = nullptr;
    TPictureMemBlock* m_screenshotBlock = nullptr;
    TPreloadedPicManager m_preloadedPicManager;
    TInterpolationEnum m_minFilter = eInterpolationLinear;
    TInterpolationEnum m_magFilter = eInterpolationLinear;
    int m_renderWidth = 0;
    int m_renderHeight = 0;
    wxRect m_letterbox{0, 0, 0, 0};
    wxSize m_windowSize{0, 0};
    bool m_useFramebuffer = false;
    bool m_useFramebufferTexture = false;
    unsigned int m_framebuffer = 0;
    unsigned int m_framebufferTexture = 0;
    unsigned int m_renderbuffer = 0;
    bool m_picRGBOrder = true;
    bool m_picBottomUp = false;
    bool m_texturesPreallocated = false;
    bool m_nearestFilter = false;
    bool m_fullScreen = false;
    bool m_glewInitialised = false;

private:
    // Finds a page for a part of pw x ph texels (see texture.cpp).
    struct TPartPlace;
    bool PlacePart(int pw, int ph, int bytesPerPixel, bool noTrim, TPartPlace& place);
    // The first page without texture (else a new page) with a new texture
    // of width x height; null when the texture cannot be made.
    TTextureHandle* NewPage(int width, int height, int bytesPerTexel, int& index);
};
