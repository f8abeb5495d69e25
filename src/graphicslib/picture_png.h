// PNG pictures through libpng: the reader (any colour type and bit depth,
// delivered as 8-bit RGB(A); Adam7 images too) and the writer of
// screenshots (palette when fewer than 256 colours and no alpha, else RGB
// or RGBA; the "Title", "Author" and "Description" chunks).
//
// A container entry with content flag 8 stores the width and height bytes
// of the IHDR chunk enciphered with the picture's bare file name as key; the
// read callback deciphers them as libpng reads them.
//
// Every libpng error returns to the reader or writer through its error
// return point, is logged, and ends the call with false. A stream that ends
// early is such an error.
#pragma once

#include "graphicslib/picture_format.h"

#include <wx/string.h>

#include <cstdint>

struct png_struct_def;
struct png_info_def;

class TPicturePNG : public TPictureFormat
{
public:
    // What the read callback gets. It reads through the file handle, which
    // stops at the end of the file's window.
    struct TReadRecord
    {
        TFile* file = nullptr;
        bool enciphered = false;
        // Bytes delivered so far.
        int32_t delivered = 0;
        // The picture file's name without folder and extension.
        wxString key;
    };

    TPicturePNG() : TPictureFormat(ePictureFormatPNG) {}
    ~TPicturePNG() override;

    bool ReadHeader(TFile& file, int* width, int* height) override;
    bool ReadData(TFile& file, TPictureMEM& picture) override;
    bool CleanUp() override;
    bool Write(const wxFileName& path, TPictureMEM& picture, int width, int height, int bytesPerPixel,
               bool alpha) override;

    // The PNG colour type of the last header read (0 grey, 2 RGB,
    // 3 palette, 4 grey and alpha, 6 RGBA), before any transformation.
    int GetColorType() const { return m_colorType; }
    // 24 or 32: the rows as decoded carry an alpha channel when 32.
    int GetBitsPerPixel() const { return m_bitsPerPixel; }
    int GetInterlaceType() const { return m_interlaceType; }

    // The libpng read callback.
    static void userReadData(png_struct_def* png, unsigned char* buffer, size_t length);

private:
    // The part of ReadHeader and ReadData under libpng's error return point.
    bool ReadInfo();
    bool ReadRows(TPictureMEM& picture);
    void FreeRows();

    TReadRecord m_record;
    int32_t m_signatureBytes = 0;
    png_struct_def* m_png = nullptr;
    png_info_def* m_info = nullptr;
    int32_t m_bitDepth = 0;
    int32_t m_colorType = 0;
    int32_t m_interlaceType = 0;
    int32_t m_bitsPerPixel = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int32_t m_passes = 1;
    // Row buffers of ReadData (freed on every way out).
    unsigned char* m_rowData = nullptr;
    unsigned char** m_rowPointers = nullptr;
    // Picture rows written so far by ReadData.
    int m_rowsDone = 0;
    // True once every row is decoded (what follows the image data may
    // still fail without losing the picture).
    bool m_rowsComplete = false;
};
