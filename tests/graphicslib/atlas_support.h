// Pictures and a renderer for the atlas, cache and renderer tests.
#pragma once

#include "support/graphics/recordingRenderer.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace atlas_test
{
// An RGBA picture, rows top-down.
struct TPicture
{
    int width = 0;
    int height = 0;
    std::vector<char> pixels;

    TPicture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}

    char* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
    void Set(int x, int y, uint32_t rgba)
    {
        char* p = At(x, y);
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<char>(rgba >> (8 * i));
    }
    // Opaque pixels that differ from their left and upper neighbours, so
    // that no row or column is of one colour, inside (x, y, w, h).
    TPicture& Content(int x, int y, int w, int h)
    {
        for (int row = y; row < y + h; ++row)
            for (int column = x; column < x + w; ++column)
                Set(column, row, 0xFF000000u | static_cast<uint32_t>(column * 7 + row * 13 + 1));
        return *this;
    }
    TPicture& Fill(int x, int y, int w, int h, uint32_t rgba)
    {
        for (int row = y; row < y + h; ++row)
            for (int column = x; column < x + w; ++column)
                Set(column, row, rgba);
        return *this;
    }
    char* Data() { return pixels.empty() ? nullptr : pixels.data(); }
};

inline TPicture Opaque(int w, int h)
{
    return TPicture(w, h).Content(0, 0, w, h);
}

// A renderer with atlas pages of `side` texels; every sprite it placed and
// the page side are given back at the end of the test.
class TAtlasTest : public ::testing::Test
{
protected:
    void UsePages(int side) { max_tex_size = side; }
    ~TAtlasTest() override
    {
        for (TSpriteHandle* sprite : m_sprites)
            renderer.FreeSprite(sprite);
        max_tex_size = m_savedSide;
    }

    // Places the picture with FindSprite on a new handle the test owns.
    TSpriteHandle* Place(TPicture& picture, bool noTrim, bool* placed = nullptr)
    {
        auto* sprite = new TSpriteHandle;
        const bool ok = renderer.FindSprite(picture.width, picture.height, 4, sprite, noTrim, picture.Data());
        if (placed)
            *placed = ok;
        m_sprites.push_back(sprite);
        return sprite;
    }
    void Free(TSpriteHandle* sprite)
    {
        m_sprites.erase(std::find(m_sprites.begin(), m_sprites.end(), sprite));
        renderer.FreeSprite(sprite);
    }
    TTextureHandle& Page(int index) { return *TGraphicsInterface::textures.at(index); }

    TRecordingRenderer renderer;

private:
    int m_savedSide = max_tex_size;
    std::vector<TSpriteHandle*> m_sprites;
};
} // namespace atlas_test
