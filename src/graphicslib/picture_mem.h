// Picture memory.
//
// A TPictureMemBlock is a fixed block of bytes that somebody reserved once
// (the renderer's main decoding block, its light-map block and its
// screenshot block; each preloading worker's own block). A picture decodes
// straight into a block instead of taking a heap buffer per picture. The
// reserver owns the block and frees it; pictures only borrow it, one picture
// at a time: the next picture decoded into a block overwrites the previous
// one.
//
// TPictureMEM is the decoded pixel buffer of one picture: rows of 3 bytes a
// pixel (red, green, blue) or 4 (alpha after the colour), packed one after
// the other. Two flags say how the bytes lie: the channel order (RGB or BGR;
// alpha is always the fourth byte) and the row order (top-down, or
// bottom-up as a frame is read back from the graphics card). Every row and
// pixel operation takes logical rows (row 0 at the top) and hides both.
#pragma once

#include "baselib/sprite.h"

#include <wx/gdicmn.h>

#include <cstdint>

struct TPictureMemBlock
{
    char* data = nullptr;
    int64_t size = 0;
};

class TPictureMEM : public TSprite
{
public:
    // Largest width or height InitMemory accepts.
    static constexpr int kMaxImageSide = 100000;
    // Largest buffer of its own a picture takes when it does not fit its
    // block (16384 x 16384 pixels of 4 bytes).
    static constexpr int64_t kMaxOwnBufferBytes = int64_t{1} << 30;

    // Empty: no block, no data, RGB order, top-down.
    TPictureMEM() = default;
    // Empty, with the sprite description copied.
    explicit TPictureMEM(const TSprite& sprite);
    ~TPictureMEM() override;
    TPictureMEM(const TPictureMEM&) = delete;
    TPictureMEM& operator=(const TPictureMEM&) = delete;

    // The block the next InitMemory decodes into (null: the heap). Data
    // already held keeps its owner: setting or dropping a block never frees
    // or moves it.
    void SetMemoryBlock(TPictureMemBlock* block) { m_block = block; }
    TPictureMemBlock* GetMemoryBlock() const { return m_block; }

    // Prepares a buffer for the sprite's image size with 4 bytes a pixel
    // when `alpha`, else 3, in the block when one is set and the picture
    // fits it, else on the heap: a picture larger than its block gets a
    // buffer of its own (up to kMaxOwnBufferBytes), which it frees. Takes
    // the channel and row order from the renderer (RGB, top-down without
    // one). False, with a log record, for a side below 0 or above 100000, a
    // picture over its block that cannot have a buffer of its own, or a
    // failed allocation; the picture is then without data. A size of 0
    // succeeds.
    bool InitMemory(bool alpha);
    // Adopts `data` (width x height pixels) with the orders given: with no
    // block set the picture owns the array from now on and frees it; with a
    // block set it only borrows it. Alpha sets the transparency mode to 2
    // (4 bytes a pixel), else to 0 (3 bytes).
    void SetMemoryData(char* data, int width, int height, bool alpha, bool rgbOrder, bool bottomUp);
    // Frees the data if the picture allocated or adopted it; the picture is
    // empty afterwards. Width, height and the block stay.
    void ClearMemData();

    unsigned char* GetMemoryData() const { return reinterpret_cast<unsigned char*>(m_data); }
    // Height x line size; 0 without data.
    long GetMemorySize() const;
    int GetMemWidth() const { return m_width; }
    int GetMemHeight() const { return m_height; }
    int GetBytesPerPixel() const { return m_bytesPerPixel; }
    int GetLineSize() const { return m_lineSize; }
    bool IsBottomUp() const { return m_bottomUp; }
    bool IsRGBOrder() const { return m_rgbOrder; }
    // Sets the flag a picture file with an alpha channel sets.
    void SetAlphaChannel(bool alpha) { m_alpha = alpha; }

    // Start of logical row `row`; null without data or outside 0..height-1.
    char* GetLine(int row) const;
    // The colour at the point as red + 256 green + 65536 blue, each channel
    // scaled by `factor` (truncated) when it is below 1. 0 outside the
    // picture or without data.
    int GetPixel(const wxPoint& point, float factor) const;
    // Reads the pixel at `pixel` in the picture's channel order; alpha only
    // for 4-byte pixels. Returns the address of the next pixel.
    char* GetPixel(char* pixel, unsigned char& red, unsigned char& green, unsigned char& blue,
                   unsigned char& alpha) const;
    // Writes one pixel in the picture's channel order (alpha only for 4-byte
    // pixels); returns the address of the next pixel. Null writes nothing.
    char* InsertPixel(char* pixel, unsigned char red, unsigned char green, unsigned char blue,
                      unsigned char alpha) const
    {
        if (!pixel)
            return nullptr;
        unsigned char* p = reinterpret_cast<unsigned char*>(pixel);
        p[0] = m_rgbOrder ? red : blue;
        p[1] = green;
        p[2] = m_rgbOrder ? blue : red;
        if (m_bytesPerPixel == 4)
        {
            p[3] = alpha;
            return pixel + 4;
        }
        return pixel + 3;
    }
    // Alpha at the point; 0 without data, for 3-byte pixels or outside.
    int GetAlphaAt(const wxPoint& point) const;

    // Reverses the pixels of every row.
    void Mirror();
    // The 1-bit hit-test mask, one bit per cell of 4 x 4 pixels sampled at
    // its top-left pixel, 1 for a transparent pixel (alpha below 128 in mode
    // 2; the key colour in mode 1; black in any other mode). `bytesPerRow`
    // is set first, also on failure. The caller owns `mask` (delete[]).
    // False without data, or for mode 2 on 3-byte pixels.
    bool CreateTransparencyBitmap(int colour, eTransparencyMode mode, unsigned char*& mask,
                                  int& bytesPerRow) const;
    // A new buffer of this picture's image size holding the rectangle of the
    // source at (0, 0).
    bool CopyFrom(const TPictureMEM& source, const wxRect& rect);
    // A new buffer of `size` filled with `colour` at alpha 0, with the
    // rectangle of the source pasted at `point`.
    bool CopyFrom(const TPictureMEM& source, const wxRect& rect, const wxSize& size, const wxPoint& point,
                  const int& colour);
    // Copies the rectangle of the source (whole source for (0,0,0,0) and
    // (-1,-1,0,0)) to `point`, clipped to both pictures. False when either
    // has no data.
    bool Paste(const TPictureMEM& source, const wxRect& rect, const wxPoint& point);
    // This picture becomes the source scaled to `size` (Lanczos), in the
    // source's channel and stored row order; `bottomUp` names that row
    // order. False, leaving this picture empty, when the source has no data
    // or the scaling cannot be done.
    bool ResizeImage(const TPictureMEM& source, const wxPoint& size, bool unused, bool bottomUp);
    // The cubic B-spline weight.
    static double WeightingFunction(double x);

private:
    char* PixelAt(int x, int y) const
    {
        return GetLine(y) + static_cast<long>(x) * m_bytesPerPixel;
    }

    TPictureMemBlock* m_block = nullptr;
    char* m_data = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int8_t m_bytesPerPixel = 0;
    int32_t m_lineSize = 0;
    bool m_bottomUp = false;
    bool m_rgbOrder = true;
    // True when m_data is a heap array this picture allocated or adopted.
    bool m_ownsData = false;
};
