// WebP pictures through libwebp: the reader decodes the whole file (held in
// memory from ReadHeader to CleanUp) straight into the picture's RGBA rows;
// the writer (savegame snapshots) encodes lossy at quality 85 from an ARGB
// copy of the picture, which stays unchanged.
#pragma once

#include "graphicslib/picture_format.h"

#include <cstdint>

struct WebPPicture;

class TPictureWebP : public TPictureFormat
{
public:
    static constexpr float kWriteQuality = 85.0f;

    TPictureWebP() : TPictureFormat(ePictureFormatWebP) {}
    ~TPictureWebP() override;

    bool ReadHeader(TFile& file, int* width, int* height) override;
    bool ReadData(TFile& file, TPictureMEM& picture) override;
    bool CleanUp() override;
    bool Write(const wxFileName& path, TPictureMEM& picture, int width, int height, int bytesPerPixel,
               bool alpha) override;

    // libwebp's output callback: writes to the stream in the picture's
    // custom pointer; 0 (failure) when not every byte could be written.
    static int WebPWriter(const uint8_t* data, size_t size, const WebPPicture* picture);

private:
    int32_t m_byteCount = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint8_t* m_bytes = nullptr;
};
