/*
 * Computes the numbers behind drawing and texture uploads without making any graphics calls
 * itself. Sprite parts go through two paths: PlanUpload sizes the block of texels that
 * FillUploadBlock writes, and PartQuad turns the visible piece of a part into screen and texture
 * coordinates. MapToScreen is the mapping shared by parts and by the uniform bands of a sprite.
 * The remaining functions stand alone and fit a picture or video into a target, plan a
 * framebuffer, or convert colour values. Nothing is kept between calls.
 */
#include "graphicslib/oglGeometry.h"

#include "graphicslib/rect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ogl
{

wxRect Letterbox(const wxSize& window, const wxSize& render)
{
    if (window.x <= 0 || window.y <= 0 || render.x <= 0 || render.y <= 0)
        return wxRect(0, 0, 0, 0);
    const double rw = render.x, rh = render.y, ww = window.x, wh = window.y;
    int width, height;
    // Compares height to width: a picture taller in shape than the window fills its height,
    // otherwise its width. An 800 x 600 picture in a 1600 x 900 window has 0.75 against 0.5625, so
    // it becomes 1200 x 900 at x 200.
    if (rh / rw > wh / ww)
    {
        height = window.y;
        width = static_cast<int>(rw * (wh / rh));
    }
    else
    {
        width = window.x;
        height = static_cast<int>(rh * (ww / rw));
    }
    return wxRect((window.x - width) / 2, (window.y - height) / 2, width, height);
}

int PowerOfTwoFrom4(int size)
{
    int side = 4;
    // The cap keeps the doubling within an int, so a size above 2^30 gets 2^30, which is smaller
    // than asked. 800 gives 1024, and anything up to 4 gives 4.
    while (side < size && side < (1 << 30))
        side *= 2;
    return side;
}

TFramebufferPlan PlanFramebuffer(const wxSize& window, const wxSize& render, bool useTexture,
                                 bool hasFramebuffer, bool hasBlit, int maxTextureSize)
{
    TFramebufferPlan plan;
    // At equal sizes no scaling is needed, and the plan keeps its defaults, texture sizes
    // included.
    if (window == render)
        return plan;
    plan.texWidth = PowerOfTwoFrom4(render.x);
    plan.texHeight = PowerOfTwoFrom4(render.y);
    // The framebuffer's content must also reach the window, by blit or by drawing it as a texture,
    // so one of the two is required. The texture sizes stay filled in when the plan is refused.
    if (!hasFramebuffer || !(hasBlit || useTexture))
        plan.reason = TFramebufferPlan::eUnsupported;
    else if (maxTextureSize < plan.texWidth || maxTextureSize < plan.texHeight)
        plan.reason = TFramebufferPlan::eTextureTooSmall;
    else
    {
        plan.reason = TFramebufferPlan::eFramebuffer;
        plan.useFramebuffer = true;
    }
    return plan;
}

TUploadBlock PlanUpload(const TSpritePartHandle& part, int width, int height, int pitch)
{
    TUploadBlock block;
    const int tx = static_cast<int>(part.textureX);
    const int ty = static_cast<int>(part.textureY);
    // A part that does not start at the page's edge gets an extra transparent column or row before
    // it, and the block then starts one texel earlier. A textureX of 17 gives destX 16.
    block.padLeft = tx > 0;
    block.padTop = ty > 0;
    // The page rectangle's right and bottom are inclusive, hence the + 1.
    block.columns = part.page.right - part.page.left + 1 + (block.padLeft ? 1 : 0);
    block.rows = part.page.bottom - part.page.top + 1 + (block.padTop ? 1 : 0);
    block.destX = std::max(tx - 1, 0);
    block.destY = std::max(ty - 1, 0);
    // True only when the block equals the source picture byte for byte: no padding, nothing cut
    // off and rows packed without gaps at 4 bytes a texel.
    block.wholePicture = !block.padLeft && !block.padTop && part.source.left == 0 && part.source.top == 0 &&
                         part.cutSides == 0 && static_cast<int64_t>(pitch) == static_cast<int64_t>(width) * 4 &&
                         block.columns == width && block.rows == height;
    return block;
}

void FillUploadBlock(const TUploadBlock& block, const TSpritePartHandle& part, const char* rgba, int pitch,
                     char* out)
{
    // `out` must hold this stride for each source row, for the bottom row and for the top padding
    // if there is any. For a row to fit, block.columns has to be the source width plus one, plus
    // one more with left padding.
    const size_t stride = static_cast<size_t>(block.columns) * 4;
    const int sourceRows = part.source.Height();
    const size_t sourceBytes = static_cast<size_t>(part.source.Width()) * 4;
    char* row = out;
    if (block.padTop)
    {
        std::memset(row, 0, stride);
        row += stride;
    }
    for (int r = 0; r < sourceRows; ++r, row += stride)
    {
        // The offset is computed in 64 bits so that a large picture does not overflow an int.
        const char* source =
            rgba + static_cast<int64_t>(part.source.top + r) * pitch + static_cast<int64_t>(part.source.left) * 4;
        char* texel = row;
        if (block.padLeft)
        {
            std::memset(texel, 0, 4);
            texel += 4;
        }
        std::memcpy(texel, source, sourceBytes);
        // One transparent texel closes each row on the right, as the row after the loop closes the
        // block at the bottom.
        std::memset(texel + sourceBytes, 0, 4);
    }
    std::memset(row, 0, stride);
}

void MapToScreen(const wxRect& area, const wxRect& source, const wxRect& destination, bool mirror, TQuad& quad)
{
    const float scaleX = static_cast<float>(destination.width) / source.width;
    const float scaleY = static_cast<float>(destination.height) / source.height;
    // Both edges are scaled from the same origin instead of adding a scaled width. Two areas that
    // share an edge get the same value for it, so no gap opens between them.
    const float left = (area.x - source.x) * scaleX;
    const float right = (area.x - source.x + area.width) * scaleX;
    quad.y0 = destination.y + (area.y - source.y) * scaleY;
    quad.y1 = destination.y + (area.y - source.y + area.height) * scaleY;
    if (mirror)
    {
        // x0 stays paired with the area's left edge and so ends up on the right, which flips the
        // picture without touching texture coordinates. With x 100, width 200 and scale 2, an area
        // from 10 to 30 gives x0 280 and x1 240.
        quad.x0 = destination.x + destination.width - left;
        quad.x1 = destination.x + destination.width - right;
    }
    else
    {
        quad.x0 = destination.x + left;
        quad.x1 = destination.x + right;
    }
}

wxRect OwnedArea(const TSpritePartHandle& part)
{
    wxRect area(part.source.left, part.source.top, part.source.Width(), part.source.Height());
    // Each cut side loses its outermost texel from the drawn area, though the texel is still part
    // of the uploaded source.
    if (part.cutSides & eCutLeft)
    {
        ++area.x;
        --area.width;
    }
    if (part.cutSides & eCutRight)
        --area.width;
    if (part.cutSides & eCutTop)
    {
        ++area.y;
        --area.height;
    }
    if (part.cutSides & eCutBottom)
        --area.height;
    return area;
}

bool PartQuad(const TSpritePartHandle& part, float pageWidth, float pageHeight, const wxRect& source,
              const wxRect& destination, bool mirror, TQuad& quad)
{
    wxRect area;
    if (!IntersectRect(area, OwnedArea(part), source) || pageWidth <= 0 || pageHeight <= 0)
        return false;
    MapToScreen(area, source, destination, mirror, quad);
    // Measured from the uncut source, so a texel skipped by OwnedArea is skipped in the texture
    // too: with a left cut and textureX 10, drawing starts at 11.
    quad.s0 = (part.textureX + area.x - part.source.left) / pageWidth;
    quad.s1 = quad.s0 + area.width / pageWidth;
    quad.t0 = (part.textureY + area.y - part.source.top) / pageHeight;
    quad.t1 = quad.t0 + area.height / pageHeight;
    return true;
}

void UniformBands(const TSpriteHandle& sprite, wxRect& rows, wxRect& columns)
{
    rows = columns = wxRect(0, 0, 0, 0);
    const int n = sprite.uniformColumns;
    const int m = sprite.uniformRows;
    if (n <= 0 && m <= 0)
        return;
    // The bands border the placed region, which ends where trimming left it:
    // the parts reach that edge; a sprite without parts is bands only.
    int right = n;
    int bottom = m;
    for (const TSpritePartHandle* part : sprite.parts)
    {
        right = std::max(right, part->source.right);
        bottom = std::max(bottom, part->source.bottom);
    }
    if (m > 0)
        rows = wxRect(0, 0, right, m);
    // Starts below the row band so that the two never overlap in the corner. With 3 columns, 2
    // rows and parts reaching 50 x 40, the bands are (0, 0, 50, 2) and (0, 2, 3, 38).
    if (n > 0 && bottom > m)
        columns = wxRect(0, m, n, bottom - m);
}

bool BandQuad(const wxRect& band, const wxRect& source, const wxRect& destination, bool mirror, TQuad& quad)
{
    wxRect area;
    if (band.width <= 0 || band.height <= 0 || !IntersectRect(area, band, source))
        return false;
    // Fills only the screen corners; the texture coordinates of `quad` are left as they were.
    MapToScreen(area, source, destination, mirror, quad);
    return true;
}

bool PlanVideo(int width, int height, bool fit, float renderWidth, float renderHeight, int maxTextureSize,
               TVideoRect& out)
{
    out = TVideoRect();
    if (width <= 0 || height <= 0 || width > maxTextureSize || height > maxTextureSize)
        return false;
    // The side is capped at the limit but still holds the video, as both dimensions were checked
    // against that limit above.
    out.side = std::min(std::max(PowerOfTwoFrom4(width), PowerOfTwoFrom4(height)), maxTextureSize);
    const float W = renderWidth, H = renderHeight;
    if (fit)
    {
        // Compares the height the video would have at full width. For 640 x 360 on 800 x 600 that
        // is 450, so it fills the width and runs from 75 to 525.
        if (H >= W / width * height)
        {
            out.left = 0;
            out.right = W;
            out.top = (H - W / width * height) * 0.5f;
            out.bottom = H - out.top;
        }
        else
        {
            out.top = 0;
            out.bottom = H;
            out.left = (W - width * (H / height)) * 0.5f;
            out.right = W - out.left;
        }
    }
    else
    {
        // Centred at its own size with whole-number halves, so it starts on a whole pixel. A video
        // larger than the target gets negative edges.
        out.left = static_cast<float>(static_cast<int>(W) / 2 - width / 2);
        out.top = static_cast<float>(static_cast<int>(H) / 2 - height / 2);
        out.right = out.left + width;
        out.bottom = out.top + height;
    }
    // The share of the square texture the picture fills: 640 of 1024 gives 0.625.
    out.s = static_cast<float>(width) / out.side;
    out.t = static_cast<float>(height) / out.side;
    return true;
}

int Multiply(int a, int b)
{
    int result = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        // Dividing by 255 makes 255 the neutral value, and fractions are dropped: 128 times 128
        // gives 64. Bits above the three low bytes come out as 0.
        const int channel = (((a >> shift) & 0xFF) * ((b >> shift) & 0xFF)) / 255;
        result |= channel << shift;
    }
    return result;
}

unsigned char AlphaByte(float alpha)
{
    // Written as a negation so that NaN also gives 0 and never reaches the cast below.
    if (!(alpha > 0))
        return 0;
    if (alpha >= 1)
        return 255;
    return static_cast<unsigned char>(alpha * 255);
}

} // namespace ogl
