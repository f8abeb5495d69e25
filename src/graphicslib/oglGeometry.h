// The arithmetic of the OpenGL renderer, free of any GL call: where the game
// picture lies in the window, whether the frame goes through an offscreen
// framebuffer, how a sprite part is framed for its upload, which screen and
// texture rectangle a part or a uniform band of a sprite covers, and where a
// video frame is shown. TGraphicsOGL (graphicsOGL.h) does the GL side.
#pragma once

#include "graphicslib/texture.h"

#include <wx/gdicmn.h>

#include <cstdint>

namespace ogl
{

// The largest rectangle of the render size's aspect inside the window,
// centred (odd leftovers truncated towards the top-left). Sides are
// truncated to whole pixels; the ratios are compared in double.
wxRect Letterbox(const wxSize& window, const wxSize& render);

// The smallest power of two from 4 upwards that reaches `size`.
int PowerOfTwoFrom4(int size);

// How the frame reaches the window.
struct TFramebufferPlan
{
    enum TReason
    {
        eSameSize,        // window and render size agree: drawn directly
        eUnsupported,     // the driver lacks the framebuffer extensions
        eTextureTooSmall, // the framebuffer texture would exceed the limit
        eFramebuffer      // drawn offscreen and copied into the letterbox
    };
    TReason reason = eSameSize;
    bool useFramebuffer = false;
    // Power-of-two size of the framebuffer texture; 0 when the sizes agree.
    int texWidth = 0;
    int texHeight = 0;
};

// `hasFramebuffer` and `hasBlit` are the driver's framebuffer and blit
// extensions; `useTexture` asks for a texture instead of a renderbuffer (the
// blit is then not needed).
TFramebufferPlan PlanFramebuffer(const wxSize& window, const wxSize& render, bool useTexture,
                                 bool hasFramebuffer, bool hasBlit, int maxTextureSize);

// The block of texels that uploads one sprite part: the part's pixels framed
// by transparent texels on its right and below it, and on its left and above
// it where it does not touch the page edge.
struct TUploadBlock
{
    int destX = 0;       // page texel of the block's top-left corner
    int destY = 0;
    int columns = 0;     // block size in texels
    int rows = 0;
    bool padLeft = false; // a transparent first column / row
    bool padTop = false;
    // The picture's own rows are the block (no copy): the part starts at the
    // picture's origin and at the page's, is not cut, its rows are tightly
    // packed, and its framing texels fall on the picture's transparent
    // trimmed margin.
    bool wholePicture = false;
};

TUploadBlock PlanUpload(const TSpritePartHandle& part, int width, int height, int pitch);

// Writes the block of `part` (plan from PlanUpload) as rows of
// block.columns x 4 bytes into `out`, reading the picture's RGBA rows
// `pitch` bytes apart.
void FillUploadBlock(const TUploadBlock& block, const TSpritePartHandle& part, const char* rgba, int pitch,
                     char* out);

// A screen rectangle in render coordinates and its texture coordinates.
// x0 > x1 when mirrored.
struct TQuad
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
};

// Maps the picture rectangle `area` (inside the source S) into the
// destination D: scaled by D / S, mirrored about D's vertical centre line.
void MapToScreen(const wxRect& area, const wxRect& source, const wxRect& destination, bool mirror,
                 TQuad& quad);

// The pixels a part draws: its source rectangle without the overlap column
// or row on each cut side (those belong to the neighbouring part).
wxRect OwnedArea(const TSpritePartHandle& part);

// The quad of one part for drawing source S into destination D; false when
// the part has nothing inside S. pageWidth and pageHeight are the size of
// the part's page.
bool PartQuad(const TSpritePartHandle& part, float pageWidth, float pageHeight, const wxRect& source,
              const wxRect& destination, bool mirror, TQuad& quad);

// The picture rectangles of the sprite's uniform bands: the top rows over
// the width that trimming left, and the left columns below them down to the
// height that trimming left. Empty rectangles when there is no band.
void UniformBands(const TSpriteHandle& sprite, wxRect& rows, wxRect& columns);

// The quad of a band, clipped to the source; false when nothing is left.
bool BandQuad(const wxRect& band, const wxRect& source, const wxRect& destination, bool mirror, TQuad& quad);

// Where a video frame of width x height is shown in the render area and
// how much of its power-of-two texture it fills.
struct TVideoRect
{
    float left = 0, top = 0, right = 0, bottom = 0;
    float s = 0, t = 0;
    int side = 0;
};

// `fit` scales the frame to the render area keeping its aspect, else it is
// centred at its own size. False for a side of 0 or less, or a frame larger
// than the texture limit.
bool PlanVideo(int width, int height, bool fit, float renderWidth, float renderHeight, int maxTextureSize,
               TVideoRect& out);

// Per colour channel (a x b) / 255; the top byte of the result is 0.
int Multiply(int a, int b);

// Alpha 0..1 as a byte; values outside are clamped first (NaN gives 0).
unsigned char AlphaByte(float alpha);

// Bytes of a w x h picture of `bytesPerPixel`, in 64 bits.
inline int64_t PictureBytes(int64_t width, int64_t height, int64_t bytesPerPixel)
{
    return width * height * bytesPerPixel;
}

} // namespace ogl
