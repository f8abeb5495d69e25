// Atlas pages and sprite handles.
//
// Every drawn picture lives on the graphics card as a sprite: a
// TSpriteHandle made of one or more parts (TSpritePartHandle), each part a
// rectangle on one atlas page (TTextureHandle). A page is one square RGBA
// texture of max_tex_size texels a side whose space a MAXRECTS packer
// manages. The placement itself (trimming, cutting, page choice) is done by
// the renderer (TGraphicsInterface::FindSprite and FreeSprite, texture.cpp).
//
// Handles are shared by reference count: the creator holds one reference,
// the sprite cache one for every cached handle, a picture one when it takes
// a cached sprite. Whoever brings the count to 0 hands the handle to the
// renderer's DeleteSprite(void*) (TGraphicsInterface::ReleaseSprite does
// both), which frees its page space and deletes it. Main thread only.
#pragma once

#include "graphicslib/maxRectsBinPack.h"
#include "graphicslib/rect.h"

#include <cstdint>
#include <vector>

// One atlas page.
class TTextureHandle
{
public:
    // The rectangle is not used. The packer covers max_tex_size x
    // max_tex_size with no rotation and one free rectangle over the page;
    // no texture; used area a x b. Width, height and bytes per texel are set
    // by the creator.
    TTextureHandle(const TRect& unused, int a, int b);

    // Used area / (width x height) in float; 1 for a page without area, so
    // such a page never takes a part.
    float FillRatio() const;

    // The page texture of the renderer (owned by it); null while the page
    // has none: never made, or released when its last part was freed.
    void* texture = nullptr;
    float width = 0;
    float height = 0;
    // Texels reserved by parts on the page (each part its whole page
    // rectangle, gap included).
    int usedArea = 0;
    int bytesPerTexel = 0;
    MaxRectsBinPack packer;
};

// Cut sides of a part: the picture continues in another part beyond them.
enum TCutSideEnum : unsigned char
{
    eCutLeft = 1,
    eCutRight = 2,
    eCutTop = 4,
    eCutBottom = 8
};

// One part of a sprite on one page; a plain record.
struct TSpritePartHandle
{
    // The pixels of the whole picture this part holds: left and top
    // inclusive, right and bottom exclusive. On a cut side it includes one
    // row or column of the neighbouring part.
    TRect source;
    // The page texel of the source rectangle's top-left pixel.
    float textureX = 0;
    float textureY = 0;
    // The area reserved on the page, all four edges inclusive: one column
    // wider and one row taller than the source (a transparent gap).
    TRect page;
    // Index into TGraphicsInterface::textures; -1 while unplaced.
    int pageIndex = -1;
    // TCutSideEnum bits.
    unsigned char cutSides = 0;
};

// One sprite.
class TSpriteHandle
{
public:
    // Registered in s_all; reference count 1 for the creator.
    TSpriteHandle();
    // Unregisters the handle and deletes its part records and mask. Page
    // space is freed by the renderer (FreeSprite) before, not here.
    ~TSpriteHandle();
    TSpriteHandle(const TSpriteHandle&) = delete;
    TSpriteHandle& operator=(const TSpriteHandle&) = delete;

    void AddRef() { ++m_refCount; }
    // Only counts down; the caller that reaches 0 deletes the sprite through
    // the renderer.
    void Release() { --m_refCount; }
    int GetRefCount() const { return m_refCount; }
    int GetMemorySize() const { return memorySize; }
    // Appends a copy of the part.
    void AddSpritePart(const TSpritePartHandle& part);
    // Deletes every part record (page space untouched); memory size 0.
    void ClearParts();

    // Every handle in existence, in creation order (the console's page
    // viewer walks it).
    static std::vector<TSpriteHandle*> s_all;

    // Bytes the parts occupy on pages (source sizes without the gap).
    int memorySize = 0;
    // In placement order; owned.
    std::vector<TSpritePartHandle*> parts;
    // Hit-test mask (one bit per 4 x 4 pixel cell, new[]), owned, or null.
    unsigned char* mask = nullptr;
    int maskRowBytes = 0;
    // Size of the whole picture before trimming.
    int imageWidth = 0;
    int imageHeight = 0;
    // Top rows, then left columns below them, that are all of one colour
    // and so drawn as boxes instead of taking page space.
    int uniformRows = 0;
    int uniformColumns = 0;
    // That colour: the pixel's bytes read as one int, first byte lowest.
    int uniformColour = 0;

private:
    int m_refCount = 1;
};
