// Decoding picture bytes the way pictures do (header, 4-byte buffer of the
// header's size, data, clean-up), and reading back decoded pixels.
#pragma once

#include "baselib/file_test_support.h"
#include "graphicslib/picture_format.h"
#include "pictureWriters.h"

#include "baselib/file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace picturetest
{
using picturedata::Bytes;
using Rgba = std::array<int, 4>;

struct DecodeResult
{
    bool header = false;
    bool data = false;
    int width = 0;
    int height = 0;
};

// Decodes `bytes` (written to a file in `dir`) into `picture`, whose
// transparency settings the caller has made.
inline DecodeResult Decode(TPictureFormat& reader, const filetest::TempDir& dir, const Bytes& bytes,
                           TPictureMEM& picture, const std::string& name = "picture.bin")
{
    DecodeResult result;
    const std::string path = dir.Path(name);
    filetest::WriteFile(path, bytes);
    TFile file;
    EXPECT_TRUE(file.OpenRead(wxFileName(wxString::FromUTF8(path))));
    result.header = reader.ReadHeader(file, &result.width, &result.height);
    if (result.header)
    {
        picture.SetImageSize(result.width, result.height);
        if (picture.InitMemory(true))
            result.data = reader.ReadData(file, picture);
    }
    reader.CleanUp();
    return result;
}

// Red, green, blue and alpha of logical pixel (x, y).
inline Rgba PixelAt(const TPictureMEM& picture, int x, int y)
{
    char* p = picture.GetLine(y) + static_cast<long>(x) * picture.GetBytesPerPixel();
    unsigned char r, g, b, a = 255;
    picture.GetPixel(p, r, g, b, a);
    return {r, g, b, a};
}

inline Rgba Opaque(const picturedata::Rgb& c)
{
    return {c.r, c.g, c.b, 255};
}
} // namespace picturetest
