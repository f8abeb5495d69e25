// The model tests' GL fixture: the renderer tests' window and a renderer in
// it (for pictures and frames), render targets of a 1024 x 1024 RGBA8
// texture owned by their picture, a game database with one outfit, and
// read-backs of a model's render texture.
#pragma once

#include "graphicslib/gl/glTestWindow.h"

#include "modellib/model.h"

#include "datastruct/datagrp.h"

#include "qstables/quorvellanGame.h"

#include <GL/glew.h>

#include <memory>
#include <vector>

namespace modeltest
{

// RGBA bytes of a render texture, rows bottom-up as GL keeps them.
struct Target
{
    std::vector<unsigned char> rgba;
    const unsigned char* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * 1024 + x) * 4]; }
    bool Covered(int x, int y) const { return At(x, y)[3] != 0; }
    // The bounding box of covered pixels (x0, y0, x1, y1), all -1 when none.
    std::array<int, 4> Bounds() const;
    int CoveredCount() const;
};

// Ends a test frame the same way every time: `sprite` (showing `picture`)
// drawn at (100, 50) over what the frame holds, the frame finished and read
// back; empty when there is no snapshot.
gltest::TImage EndFrame(TGraphicsOGL& renderer, TSpriteHandle* sprite, const gltest::TRgba& picture);

class ModelGlTest : public gltest::GlTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new outfit naming the model file `path`.
    TQuorvellanObject Outfit(const char* path = "models\\hero.x");
    // A model of the outfit made current with `scene`, initialised; null
    // (with a test failure when `expectInit`) when Init fails.
    std::unique_ptr<modellib::Model> Load(const aiScene* scene, const TQuorvellanObject& outfit,
                                          bool expectInit = true);
    static Target Read(const modellib::Model& model);

    std::unique_ptr<TQuorvellanGame> m_game;
};

} // namespace modeltest
