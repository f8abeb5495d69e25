// A recording renderer installed as the process's renderer, a private folder
// and picture files written into it, for the picture and preloading tests.
#pragma once

#include "picture_test_support.h"
#include "support/graphics/recordingRenderer.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/picture.h"
#include "graphicslib/texture.h"

#include <gtest/gtest.h>

#include <string>

namespace pictureio_test
{
using picturedata::Bytes;

// RGBA pixels of the test pattern with alpha 0 in the cells listed as
// (x, y) pairs of 4 x 4 pixel cells.
inline Bytes PatternWithHoles(int width, int height, const std::vector<std::pair<int, int>>& cells)
{
    Bytes rgba = picturedata::TestPattern(width, height);
    for (const auto& [cx, cy] : cells)
        for (int y = cy * 4; y < cy * 4 + 4 && y < height; ++y)
            for (int x = cx * 4; x < cx * 4 + 4 && x < width; ++x)
                rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] = 0;
    return rgba;
}

class TPictureIOTest : public ::testing::Test
{
protected:
    TPictureIOTest() { graphics = &renderer; }
    ~TPictureIOTest() override
    {
        TPictureIO::s_pPaintControl = nullptr;
        TPictureIO::TestCacheFileTime(false);
        if (graphics == &renderer)
            graphics = nullptr;
    }

    // Writes the bytes as `name` in the folder; returns its path.
    wxFileName Write(const std::string& name, const Bytes& bytes)
    {
        EXPECT_TRUE(picturedata::WriteBytes(dir.Path(name), bytes));
        return dir.Name(name);
    }
    // An RGBA PNG of the pattern.
    wxFileName WritePng(const std::string& name, int width = 24, int height = 16)
    {
        return Write(name, picturedata::EncodePngRgba(width, height, picturedata::TestPattern(width, height)));
    }
    // A picture of the file with the transparency mode given.
    static TSprite Description(const wxFileName& path, eTransparencyMode mode = eTransparencyNone, int colour = 0)
    {
        TSprite sprite(path);
        sprite.SetTransparency(mode, colour);
        return sprite;
    }
    int Created() const { return renderer.Count(TRenderCall::eCreateSprite); }

    TRecordingRenderer renderer;
    filetest::TempDir dir{"qvpicio"};
};
} // namespace pictureio_test
