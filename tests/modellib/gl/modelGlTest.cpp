/*
 * Gives model tests a live GL context with a renderer and a game around them, set up before each
 * test and undone after it. A test makes an outfit object, loads a model for it from a scene, and
 * reads the model's render texture back into memory, where coverage is judged by pixels. Render
 * textures come from a provider installed during set-up, and their 1024 by 1024 size is relied on
 * by the read-back and the scans alike.
 */
#include "modelGlTest.h"

#include "modellib/modelContainer.h"
#include "modellib/tools.h"

#include "graphicslib/picture.h"
#include "qstables/fieldNumbers.h"

#include <wx/filename.h>

namespace modeltest
{

namespace
{
// A render target picture that owns its texture.
class TargetPicture : public TPictureIO
{
public:
    explicit TargetPicture(GLuint texture) : m_texture(texture) {}
    ~TargetPicture() override { glDeleteTextures(1, &m_texture); }

private:
    GLuint m_texture;
};

modellib::RenderTarget MakeTarget()
{
    // The caller's texture binding is saved here and put back once the new texture is filled.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    modellib::RenderTarget target;
    // The picture deletes the texture in its destructor, so it must die while the GL context is
    // still current.
    target.picture = new TargetPicture(texture);
    target.texture = static_cast<int>(texture);
    return target;
}
} // namespace

std::array<int, 4> Target::Bounds() const
{
    // Inclusive left, first row, right, last row; all -1 when nothing is covered. Pixels (5,2) and
    // (3,7) give {3, 2, 5, 7}.
    std::array<int, 4> box{-1, -1, -1, -1};
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            if (Covered(x, y))
            {
                if (box[0] < 0 || x < box[0])
                    box[0] = x;
                if (box[1] < 0)
                    box[1] = y;
                box[2] = std::max(box[2], x);
                box[3] = y;
            }
    return box;
}

int Target::CoveredCount() const
{
    int count = 0;
    // Byte 3 of each four-byte pixel is its alpha.
    for (size_t i = 3; i < rgba.size(); i += 4)
        count += rgba[i] != 0;
    return count;
}

void ModelGlTest::SetUp()
{
    GlTest::SetUp();
    // A fatal assertion in the base only leaves that function, so it has to be checked before
    // going on.
    if (HasFatalFailure())
        return;
    MakeRenderer(gltest::eDirect);
    ASSERT_TRUE(modellib::InitEntryPoints());
    modellib::SetUpContext();
    modellib::Model::SetRenderTargetProvider(&MakeTarget);
    TQuorvellanGame::ResetForTests();
    m_game = std::make_unique<TQuorvellanGame>();
    // Each call takes one pending error, so loop until none is left over for the test.
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

void ModelGlTest::TearDown()
{
    // The models a test made through the container go with its context, so
    // that the next test of the process starts without a container.
    modellib::ModelContainer::ResetForTests();
    modellib::Model::SetRenderTargetProvider(nullptr);
    modellib::SetCurrentScene(nullptr);
    m_game.reset();
    TQuorvellanGame::ResetForTests();
    GlTest::TearDown();
}

TQuorvellanObject ModelGlTest::Outfit(const char* path)
{
    TQuorvellanObject outfit = m_game->CreateObject(eOutfits, TQuorvellanObject(), -1);
    EXPECT_FALSE(outfit.IsEmpty());
    outfit.SetValue(Fld::OutfitModel, wxFileName(wxString::FromUTF8(path)), eSendEventNever);
    return outfit;
}

std::unique_ptr<modellib::Model> ModelGlTest::Load(const aiScene* scene, const TQuorvellanObject& outfit,
                                                   bool expectInit)
{
    auto model = std::make_unique<modellib::Model>(outfit);
    // The scene must be current before Init, and stays so until the next Load or TearDown.
    modellib::SetCurrentScene(scene);
    const bool loaded = model->Init();
    EXPECT_EQ(loaded, expectInit);
    return loaded ? std::move(model) : nullptr;
}

Target ModelGlTest::Read(const modellib::Model& model)
{
    Target target;
    // glGetTexImage writes the whole level without knowing the buffer's size: 4194304 bytes here.
    target.rgba.resize(1024 * 1024 * 4);
    GLint bound = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(model.GetRenderTexture()));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, target.rgba.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return target;
}

gltest::TImage EndFrame(TGraphicsOGL& renderer, TSpriteHandle* sprite, const gltest::TRgba& picture)
{
    const int white = 0xFFFFFF;
    // Drawn unscaled at (100, 50): a 64 by 32 picture covers x 100 to 163 and y 50 to 81.
    renderer.Draw(sprite, wxRect(0, 0, picture.width, picture.height), wxRect(100, 50, picture.width, picture.height),
                  1, false, white, -1);
    renderer.AfterDrawScene();
    int width = 0, height = 0;
    const unsigned char* data = renderer.GetSnapshot(width, height);
    return data ? gltest::TImage::FromBottomUp(data, width, height) : gltest::TImage();
}

} // namespace modeltest
