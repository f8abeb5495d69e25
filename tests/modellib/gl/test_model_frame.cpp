// A model drawn in the middle of a renderer frame leaves the renderer's
// state as it was: the frame reads back as without it.
#include "modelGlTest.h"

#include "../sceneBuilder.h"

#include "qstables/fieldNumbers.h"

using namespace modeltest;
using namespace scenes;

namespace
{
// Draws the same small frame twice, once plain and once with a model drawn between two boxes, and
// expects equal images. The plain frame is taken before the model is loaded, so it serves as the
// reference. Between the two frames, a snapshot of GL state is compared directly around one model
// draw, which names leaks that the picture might hide. The model must also have covered some
// pixels of its own, or both comparisons would prove nothing.
class GlModelFrame : public ModelGlTest
{
};

gltest::TImage DrawFrame(TGraphicsOGL& renderer, TSpriteHandle* sprite, const gltest::TRgba& picture,
                         modellib::Model* model)
{
    renderer.BeforeDrawScene();
    renderer.DrawBox(wxRect(0, 0, renderer.GetWidth(), renderer.GetHeight()), 0x404040, 1);
    renderer.DrawBox(wxRect(10, 10, 50, 30), 0x0000FF, 1);
    if (model)
    {
        model->Update(-90);
        model->Draw(0, 25);
    }
    // Drawn after the model, so state left behind by it can spoil this box. It overlaps the first
    // box in x 40 to 59, y 20 to 39, so draw order shows too.
    renderer.DrawBox(wxRect(40, 20, 30, 30), 0x00FF00, 1);
    return EndFrame(renderer, sprite, picture);
}

// The GL state a draw may touch.
std::vector<double> State()
{
    std::vector<double> state;
    for (GLenum name : {GL_DRAW_FRAMEBUFFER_BINDING_EXT, GL_READ_FRAMEBUFFER_BINDING_EXT, GL_ACTIVE_TEXTURE,
                        GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_1D, GL_CURRENT_PROGRAM, GL_ARRAY_BUFFER_BINDING,
                        GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_DEPTH_FUNC, GL_CULL_FACE_MODE, GL_BLEND_SRC, GL_BLEND_DST})
    {
        GLint value = 0;
        glGetIntegerv(name, &value);
        state.push_back(value);
    }
    // The polygon mode query returns two values, front and back, so it needs an array of two.
    GLint viewport[4], polygon[2];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    state.insert(state.end(), viewport, viewport + 4);
    state.insert(state.end(), polygon, polygon + 2);
    GLfloat clear[4], width = 0;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetFloatv(GL_LINE_WIDTH, &width);
    state.insert(state.end(), clear, clear + 4);
    state.push_back(width);
    for (GLenum cap : {GL_CULL_FACE, GL_DEPTH_TEST, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_BLEND})
        state.push_back(glIsEnabled(cap));
    return state;
}
} // namespace

TEST_F(GlModelFrame, DrawInsideARendererFrameLeavesItsStateAndPicture)
{
    gltest::TRgba picture(24, 16);
    picture.FillNoise(3);
    TSpriteHandle* sprite = Sprite(picture);
    const gltest::TImage expected = DrawFrame(*m_renderer, sprite, picture, nullptr);

    TQuorvellanObject outfit = Outfit();
    outfit.SetValue(Fld::OutfitModelShadow, 2, eSendEventNever);
    outfit.SetValue(Fld::OutfitModelShadowVisibility, 80, eSendEventNever);
    outfit.SetValue(Fld::OutfitModelUseToonShading, true, eSendEventNever);
    outfit.SetValue(Fld::OutfitModelOutlineWidth, 30, eSendEventNever);
    // The triangle runs from -0.5 to 0.5 in both x and z, so it is 1 wide seen along either axis
    // and never edge-on there.
    aiMesh* mesh = Mesh({aiVector3D(-0.5f, 0, -0.5f), aiVector3D(0.5f, 0, 0.5f), aiVector3D(0, 1, 0)}, {{0, 1, 2}});
    auto scene = Scene(Node("root", aiMatrix4x4(), {0}), {mesh});
    auto model = Load(scene.get(), outfit);
    ASSERT_TRUE(model);

    m_renderer->BeforeDrawScene();
    const std::vector<double> before = State();
    model->Update(-90);
    model->Draw(0, 25);
    EXPECT_EQ(State(), before);
    // State() does not cover the vertex attribute arrays, and their number depends on the driver,
    // so it is queried.
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (int i = 0; i < attributes; ++i)
    {
        GLint enabled = 0;
        glGetVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, 0) << "attribute array " << i;
    }
    m_renderer->AfterDrawScene();
    EXPECT_GT(Read(*model).CoveredCount(), 0);

    const gltest::TImage withModel = DrawFrame(*m_renderer, sprite, picture, model.get());
    EXPECT_EQ(gltest::Compare(expected, withModel), "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
