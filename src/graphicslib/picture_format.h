// Picture file formats: one small interface for every reader and writer, and
// the two readers of our own, GIF (first image, LZW) and PCX (8-bit palette
// or three colour planes, run-length coded).
//
// A reader is driven in a fixed order: ReadHeader gives the picture's size;
// the caller sizes the picture and prepares its buffer (InitMemory) and
// calls ReadData, which decodes into it; CleanUp releases what the reader
// still holds. A file is outside input: every reader checks each read, and
// a broken file gives false with a log record, or true with the rows
// decoded so far. Every pixel of the buffer is written; what the data does
// not reach is transparent black, so a block's previous picture never shows.
//
// Alpha of the GIF, PCX, JPEG and PNG readers: in colour-key mode a pixel of
// exactly the key colour gets alpha 0 and every other pixel 255; in the
// other modes the GIF, PCX and JPEG readers write 255.
#pragma once

#include "graphicslib/picture_mem.h"

#include <wx/filename.h>

#include <cstddef>
#include <cstdint>

class TFile;

// Format numbers, as GetFormat returns them.
enum TPictureFormatEnum : int
{
    ePictureFormatNone = 0,
    ePictureFormatJPG = 1,
    ePictureFormatPCX = 2,
    ePictureFormatPNG = 3,
    ePictureFormatGIF = 4,
    ePictureFormatWebP = 5
};

class TPictureFormat
{
public:
    explicit TPictureFormat(int format = ePictureFormatNone) : m_format(format) {}
    virtual ~TPictureFormat() = default;
    TPictureFormat(const TPictureFormat&) = delete;
    TPictureFormat& operator=(const TPictureFormat&) = delete;

    // Reads from the start of the file what gives the picture's size and
    // keeps what ReadData needs. False when the file is not one this reader
    // understands.
    virtual bool ReadHeader(TFile& file, int* width, int* height) = 0;
    // Decodes the pixels into the picture, prepared for the size ReadHeader
    // gave. Columns and rows beyond the picture are not written (a reader
    // may pass over them without decoding them).
    virtual bool ReadData(TFile& file, TPictureMEM& picture) = 0;
    // Releases what the reader still holds.
    virtual bool CleanUp() = 0;
    // Writes the picture as a file (through a temporary file renamed into
    // place). This base writes nothing and returns false.
    virtual bool Write(const wxFileName& path, TPictureMEM& picture, int width, int height, int bytesPerPixel,
                       bool alpha);

    int GetFormat() const { return m_format; }

protected:
    // The name of the file in messages: the path it was asked for by.
    static wxString FileName(const TFile& file);
    // Fills the picture's whole buffer with transparent black.
    static void ClearPixels(TPictureMEM& picture);

private:
    int m_format;
};

// Buffered, checked byte reads from a file window, for the readers that
// parse byte by byte. Starts at the file's position.
class TPictureByteReader
{
public:
    // `limit`: the most bytes this reader delivers (-1: to the end).
    explicit TPictureByteReader(TFile& file, long limit = -1) : m_file(file), m_limit(limit) {}
    TPictureByteReader(const TPictureByteReader&) = delete;
    TPictureByteReader& operator=(const TPictureByteReader&) = delete;

    // False at the end of the data.
    bool Byte(unsigned char& value)
    {
        if (m_next == m_end && !Fill())
            return false;
        value = *m_next++;
        return true;
    }
    // False (having consumed what was there) when fewer than `count` remain.
    bool Read(void* bytes, size_t count);
    bool Skip(size_t count);
    // Bytes delivered so far.
    long Delivered() const { return m_delivered - static_cast<long>(m_end - m_next); }

private:
    bool Fill();

    TFile& m_file;
    long m_limit;
    long m_delivered = 0;
    unsigned char m_buffer[65536];
    unsigned char* m_next = m_buffer;
    unsigned char* m_end = m_buffer;
};

// The first image of a GIF87a or GIF89a file.
class TPictureGIF : public TPictureFormat
{
public:
    TPictureGIF() : TPictureFormat(ePictureFormatGIF) {}

    bool ReadHeader(TFile& file, int* width, int* height) override;
    bool ReadData(TFile& file, TPictureMEM& picture) override;
    bool CleanUp() override { return true; }

    // The next LZW code, least significant bit first across the data
    // sub-blocks; -1 at the end of the data or at a zero-length sub-block.
    int Get_next_code(TPictureByteReader& in);
    // The row after `row`: the next one, or with interlace the next of the
    // four passes (rows 0, 4, 2, 1 on, steps 8, 8, 4, 2). Past the last
    // pass the row is height + 1.
    void SetNextLine(int* row, int* pass) const;
    // The decoder's steps in the last ReadData: codes read, values of
    // strings walked, pixels written, runs of pixels passed over and rows
    // begun. A frame's part off the screen costs a step per code and per
    // row, not per pixel; tests hold the count against the codes a file has.
    int64_t DecodeSteps() const { return m_steps; }

private:
    // The frame (the first image): its size and its place on the logical
    // screen, which is the picture.
    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_left = 0;
    int32_t m_top = 0;
    bool m_interlace = false;
    int32_t m_codeSize = 0;
    int32_t m_bytesLeft = 0;
    uint32_t m_bits = 0;
    int32_t m_bitCount = 0;
    int64_t m_steps = 0;
    unsigned char m_minCodeSize = 0;
    // Where the image data (after the code size byte) begins.
    long m_dataOffset = 0;
    // red + 256 green + 65536 blue; entries no colour table fills are black.
    int32_t m_palette[256] = {};
};

// An 8-bit palette PCX (one plane, palette at the end) or a 24-bit PCX of
// three colour planes.
class TPicturePCX : public TPictureFormat
{
public:
    static constexpr int kHeaderSize = 128;
    static constexpr int kPaletteTail = 769;

    TPicturePCX() : TPictureFormat(ePictureFormatPCX) {}

    bool ReadHeader(TFile& file, int* width, int* height) override;
    bool ReadData(TFile& file, TPictureMEM& picture) override;
    bool CleanUp() override { return true; }

private:
    int32_t m_palette[256] = {};
    bool m_paletteMode = false;
    unsigned char m_header[kHeaderSize] = {};
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerLine = 0;
    // Bytes of run-length data after the header (-1: to the end).
    long m_dataLength = -1;
};

namespace picture_detail
{
// The most pixels one byte of a file can stand for in a format that spends
// something on every pixel: a GIF's LZW code takes at least 3 bits and
// stands for at most one string of its 4096-entry table.
constexpr int64_t kMaxPixelsPerFileByte = int64_t{4096} * 8 / 3 + 1;

// Whether a picture of width x height is taken from a file of `fileBytes`
// bytes whose format can describe any number of pixels in a few bytes (an
// arithmetic-coded JPEG or a WebP: a picture of one colour costs next to
// nothing, so the file cannot vouch for the size it claims; a GIF's logical
// screen, whose part outside the frame costs no byte). Such a picture
// is taken when it fits the player's main picture block (it then costs no
// memory beyond that block), or when its file has a byte for every
// kMaxPixelsPerFileByte pixels, as dense as any other format gets.
bool SizeFitsFile(int64_t width, int64_t height, int64_t fileBytes);

// Alpha by the colour-key rule: 0 for exactly the key colour in colour-key
// mode, else 255.
inline unsigned char KeyAlpha(bool keyed, int key, int colour)
{
    return keyed && (colour & 0xFFFFFF) == (key & 0xFFFFFF) ? 0 : 255;
}
} // namespace picture_detail
