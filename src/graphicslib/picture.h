// One picture of the game: file, decoded pixels and sprite on the graphics
// card.
//
// TPictureIO is the unit of every drawn image (scene backgrounds, object and
// character frames, interfaces, cursors, font sheets, particle textures,
// savegame snapshots). It is a sprite description (TSprite) extended by the
// decoded pixels (TPictureMEM) and by the picture's sprite on the graphics
// card. A picture loads itself lazily the first time it is drawn: it looks
// its key up in the sprite cache and, when the sprite is not cached, reads
// the file through the matching picture format into a fixed memory block,
// has the renderer place and upload it and enters the new sprite in the
// cache. Drawing computes, against the current paint control, which part of
// the picture is visible and where, and hands both rectangles to the
// renderer.
//
// The picture key names a picture's sprite in the cache: the full path, the
// transparency mode, the key colour (colour-key mode only) and the no-trim
// flag. Pictures of the same file and transparency share one sprite,
// whatever their position, size or mirroring.
//
// Pictures are used on the main thread. The one exception is preloading
// (picture_preload.h): a worker decodes a picture (mode 2 of LoadPicture)
// while the main thread leaves it alone; the preloading status is the only
// member both sides write, always under the picture's mutex.
#pragma once

#include "graphicslib/picture_mem.h"

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <atomic>
#include <cstdint>

class TFile;
class TPaintControl;
class TPictureFormat;
class TPicturePreloader;
class TSpriteHandle;

// A file time as milliseconds since 1970-01-01 UTC; -1 for an invalid time.
int64_t FileTimeToMilliseconds(const wxDateTime& time);

class TPictureIO : public TPictureMEM
{
public:
    // How LoadPicture loads.
    enum eLoadSetting : int
    {
        // The sprite from the cache when it is there, else the file read and
        // the sprite made (pixels dropped after the upload).
        eLoadUseCache = 0,
        // The file read and the sprite made without asking the cache; the
        // decoded pixels stay.
        eLoadBypassCache = 1,
        // The file read only: the decoded pixels stay, no sprite is made.
        eLoadDecodeOnly = 2
    };

    // Where the picture stands in preloading.
    enum ePreloadingStatus : int
    {
        ePreloadNone = 0,
        ePreloadQueued = 1,
        ePreloadDecoding = 2,
        ePreloadDecoded = 3,
        ePreloadCollected = 4,
        ePreloadStopped = 5
    };

    // An empty picture: no sprite, not failed, no preloading.
    TPictureIO();
    // A picture of the description; with keepMask its sprites get the
    // hit-test mask (colour-key and alpha pictures). Nothing is loaded.
    TPictureIO(const TSprite& description, bool keepMask);
    // A picture of the other's description and mask setting; its own sprite
    // comes from the cache when it is first drawn.
    TPictureIO(const TPictureIO& other);
    // Releases the sprite (withdrawing the picture from preloading first)
    // and the decoded pixels.
    ~TPictureIO() override;
    // Takes the other picture's description only (as Set).
    TPictureIO& operator=(const TPictureIO& other);

    // Nothing when the description equals this picture's own (size and
    // image rectangle are not compared); else Clear, then the description.
    void Set(const TSprite& description) override;
    // Releases sprite and pixels, clears the failed and no-trim flags and
    // the image rectangle. The description stays.
    void Clear();

    // --- the key ---

    wxString GetSpriteName() const;
    // With the switch set, the key also carries the file's modification
    // time in seconds, so an edited file is loaded again.
    static void TestCacheFileTime(bool enable) { s_bTestCacheFileTime = enable; }

    // --- loading ---

    // Makes `path` the picture's path and loads it in the given mode. False,
    // without reading, while the picture's load has failed (until Clear or
    // another path) or when the path is empty or there is no renderer.
    // Records a failure: a failed picture draws nothing.
    bool LoadPicture(const wxFileName& path, eLoadSetting mode);
    // Takes the cached sprite of the key; false when it is not cached.
    bool LoadSpriteFromCache();
    // Reads the header and decodes the file into the picture's block (the
    // heap without one). False for an unknown extension, a missing file, a
    // bad header, a picture too large for the block or a decoding error.
    bool ReadPictureFile();
    // Makes the sprite of the decoded pixels (or takes the cached one unless
    // bypassCache) and enters it in the cache. Without bypassCache the
    // pixels are dropped afterwards. False without pixels or when the
    // renderer cannot make the sprite.
    bool CreateSprite(bool bypassCache);
    // Loads `path` as a particle texture: no trimming, no uniform bands.
    void CreateSpriteTexture(const wxFileName& path);
    // Loads the picture from its path when it has no sprite and has not
    // failed; true when it has a sprite now.
    bool RefreshSprite(bool bypassCache);
    // Withdraws the picture from preloading and releases its sprite (the
    // sprite is deleted when nobody else holds it). Description and path
    // stay.
    void RemoveSprite();

    // --- files ---

    // A new reader for the extension (png, webp, jpg, gif, pcx by their first
    // three letters in any case, and jpeg by its four); false and null for
    // any other.
    bool GetFormat(TPictureFormat** out, const wxString& extension) const;
    // Opens the picture's file into `file` and reads its header with a new
    // reader (*format; the caller deletes it). Sets the image size, the
    // alpha-channel flag and an undefined or impossible transparency mode.
    bool LoadHeader(TFile& file, TPictureFormat** format);
    // Reads the header when the picture has no decoded size yet; true.
    bool EnsureSizeValid();
    // Reads the header of the sprite's picture file and gives the sprite the
    // image size and, when its mode is undefined, the file's transparency.
    bool LoadRect(TSprite& sprite);
    // Writes the decoded pixels as WebP (lossy) or PNG; the previous file
    // stays when the write fails.
    bool SavePicture(const wxFileName& path, bool webp);
    bool WritePicture(TPictureFormat& format, const wxFileName& path);

    // --- drawing ---

    void SetParallax(int x, int y)
    {
        m_parallaxX = x;
        m_parallaxY = y;
    }
    int GetParallaxX() const { return m_parallaxX; }
    int GetParallaxY() const { return m_parallaxY; }
    // The source rectangle (image pixels) and destination rectangle (window
    // pixels) of the next draw against the current paint control; both
    // (0, 0, 0, 0) when nothing is visible. Without a current control the
    // picture is placed as by a control at (0, 0) without scrolling whose
    // visible size is the render size.
    void PreparePaint(wxRect& source, wxRect& destination);
    // The picture's full rectangle as the last PreparePaint computed it.
    wxRect GetDestRect() const { return m_destRect; }
    // Where parts of the picture may show against the current paint
    // control, in the coordinates of the picture's position: a part placed
    // at p whose scaled size is (w, h) shows a pixel only when the rectangle
    // from p to p + (w, h) overlaps [left, right) x [top, bottom). False
    // when no part shows at all (the picture's size is not positive). For
    // passing over many small parts (the letters of a text) at once.
    bool GetVisibleSpan(int64_t& left, int64_t& top, int64_t& right, int64_t& bottom) const;
    // The draws load the picture first (mode 0) when it has no sprite and
    // has not failed; without a sprite they draw nothing. tint -1: none.
    void Draw(float alpha, int tint);
    // Only `part` of the picture (image pixels), at the picture's position.
    void DrawWithSrcRect(const wxRect& part, float alpha, int tint);
    // The whole picture scaled into `destination`; no paint control.
    void DrawWithDestRect(const wxRect& destination, float alpha, int tint);
    void DrawWithLightMap(float alpha, int unused, void* lightMap);
    // True when the hit-test mask marks the point (image pixels) as
    // transparent, and for a point outside the picture; false without a
    // sprite or mask.
    bool IsTransparent(const wxPoint& point) const;

    // --- the sprite ---

    int GetSpriteMemSize() const;
    TSpriteHandle* GetSpriteHandle() const { return m_sprite; }
    bool HasLoadFailed() const { return m_loadFailed; }
    bool IsNoTrim() const { return m_noTrim; }
    bool KeepsMask() const { return m_keepMask; }
    // A sprite meant as a render target: no pixels, no trimming, a page of
    // its own (TGraphicsInterface::PlaceOnOwnPage) whose texture is set to
    // width x height RGBA texels of undefined content. Returns that texture
    // id, -1 when there is none (no renderer, no page).
    int CreateEmptySprite(int width, int height, bool mipmaps);

    // --- preloading ---

    void SetPreloader(TPicturePreloader* preloader) { m_preloader = preloader; }
    TPicturePreloader* GetPreloader() const { return m_preloader; }
    void SetPreloadingStatus(ePreloadingStatus status);
    ePreloadingStatus GetPreloadingStatus() const
    {
        return static_cast<ePreloadingStatus>(m_preloadingStatus.load());
    }

    // The paint control that is drawing (null when none): set by
    // TPaintControl::SetCurrent, cleared when that control is destroyed.
    static TPaintControl* s_pPaintControl;
    static bool s_bTestCacheFileTime;

private:
    // Lets go of the sprite reference (deleting a handle that reaches 0),
    // leaving preloading alone.
    void DropSprite();
    // Holds `sprite` (one reference already counted for this picture).
    void TakeSprite(TSpriteHandle* sprite);
    // Gives the sprite the hit-test mask of the decoded pixels when the
    // picture keeps masks and is a colour-key or alpha picture.
    void AttachMask();
    // Loads the picture when it has no sprite; true when it has one.
    bool EnsureSprite();
    // Draws through the renderer unless nothing is visible.
    void DrawSprite(const wxRect& source, const wxRect& destination, float alpha, int tint);

    TSpriteHandle* m_sprite = nullptr;
    bool m_loadFailed = false;
    wxRect m_destRect{0, 0, 0, 0};
    bool m_keepMask = false;
    int m_parallaxX = 0;
    int m_parallaxY = 0;
    std::atomic<int> m_preloadingStatus{ePreloadNone};
    wxMutex m_mutex{wxMUTEX_RECURSIVE};
    TPicturePreloader* m_preloader = nullptr;
    bool m_noTrim = false;
};
