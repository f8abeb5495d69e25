// The model programs drawn directly into a small framebuffer: the shadow's
// fall-off, the contour colour, the fourth bone weight and the location
// cache.
#include "modelGlTest.h"

#include "modellib/shader.h"

#include "baselib/log.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

using ModelShader = modellib::Shader;

namespace
{
// A framebuffer of width x height RGBA8 pixels, bound while it lives.
class SmallTarget
{
public:
    // Records the current framebuffer and viewport before changing either, since the destructor
    // needs both to put them back. Pixels() later reads with the size kept here.
    SmallTarget(int width, int height) : m_width(width), m_height(height)
    {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &m_saved);
        glGetIntegerv(GL_VIEWPORT, m_viewport);
        glGenRenderbuffersEXT(1, &m_buffer);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_buffer);
        // Allocates storage for the renderbuffer bound just above. The format has an alpha channel
        // because both drawing tests read alpha back.
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
        glGenFramebuffersEXT(1, &m_framebuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, m_buffer);
        glViewport(0, 0, width, height);
        // With blending on, a half transparent fragment would be mixed with the cleared colour,
        // and the tests could not read back the value the shader wrote. With culling off, the
        // winding of the triangles does not matter.
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        // Everything not drawn reads back as 0 in all four channels; the check of the empty half
        // in the contour test relies on it.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Binds the former framebuffer before deleting this one, so that no later drawing refers to
    // the deleted objects.
    ~SmallTarget()
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(m_saved));
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        glDeleteFramebuffersEXT(1, &m_framebuffer);
        glDeleteRenderbuffersEXT(1, &m_buffer);
        glEnable(GL_BLEND);
    }
    // Reads whichever framebuffer is bound, so call it while this target is the bound one. Rows
    // run from the bottom up and pixel (x, y) starts at byte (y * width + x) * 4. Four bytes a
    // pixel keep each row a multiple of 4, so GL's default pack alignment adds no padding.
    std::vector<unsigned char> Pixels() const
    {
        std::vector<unsigned char> pixels(static_cast<size_t>(m_width) * m_height * 4);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

private:
    int m_width, m_height;
    GLint m_saved = 0;
    GLint m_viewport[4] = {};
    GLuint m_buffer = 0, m_framebuffer = 0;
};

// Sets the uniform of the program in use, so the shader must be bound first. GL silently ignores
// location -1.
void Identity(int location)
{
    const glm::mat4 identity(1.0f);
    glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(identity));
}

// Two triangles covering the viewport.
const float kQuad[] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
const unsigned kQuadIndices[] = {0, 1, 2, 0, 2, 3};

class GlModelShaders : public modeltest::ModelGlTest
{
};
} // namespace

// The texture x runs from 0.375 to 1.375 over four pixels, 0.25 a pixel. The first centre lies
// half a pixel in, at 0.375 + 0.125 = 0.5, and the next ones at 0.75, 1 and 1.25, while y stays
// 0.5.
TEST_F(GlModelShaders, ShadowFadesFromTheCentreToTheInscribedCircle)
{
    // Four pixels in a row whose centres sit at distances 0, 0.25, 0.5 and
    // 0.75 from the texture centre.
    const float texCoords[] = {0.375f, 0.5f, 1.375f, 0.5f, 1.375f, 0.5f, 0.375f, 0.5f};
    ModelShader shader(modellib::kShadowVertexSource, modellib::kShadowFragmentSource);
    ASSERT_TRUE(shader.IsLinked());
    struct Case
    {
        float translucency;
        int alphas[4];
    };
    // The expected alpha is 1 - 2 * distance - translucency, not below 0. At distance 0.25 and
    // translucency 0.25 that is 1 - 0.5 - 0.25 = 0.25, or 64 of 255.
    const Case cases[] = {{0, {255, 128, 0, 0}}, {0.25f, {191, 64, 0, 0}}};
    for (const Case& c : cases)
    {
        SmallTarget target(4, 1);
        shader.Bind();
        Identity(shader.GetProjectionMatrixLocation());
        Identity(shader.GetViewMatrixLocation());
        Identity(shader.GetModelMatrixLocation());
        glUniform1f(shader.GetShadowTranslucencyLocation(), c.translucency);
        glEnableVertexAttribArray(shader.GetVertexLocation());
        // The pointer is an address in this process, which GL reads only when drawing. The arrays
        // must therefore live until glDrawElements, and no array buffer may be bound.
        glVertexAttribPointer(shader.GetVertexLocation(), 4, GL_FLOAT, GL_FALSE, 0, kQuad);
        glEnableVertexAttribArray(shader.GetTexCoordLocation());
        glVertexAttribPointer(shader.GetTexCoordLocation(), 2, GL_FLOAT, GL_FALSE, 0, texCoords);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, kQuadIndices);
        // An array left enabled would keep pointing at this test's local data after the test has
        // returned.
        glDisableVertexAttribArray(shader.GetVertexLocation());
        glDisableVertexAttribArray(shader.GetTexCoordLocation());
        shader.Unbind();
        const std::vector<unsigned char> pixels = target.Pixels();
        for (int i = 0; i < 4; ++i)
        {
            // One step of tolerance covers rounding: half of 255 is 127.5, which may be stored as
            // 127 or 128.
            EXPECT_NEAR(pixels[i * 4 + 3], c.alphas[i], 1) << "pixel " << i << " at " << c.translucency;
            EXPECT_EQ(pixels[i * 4], 0);
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The three cases tell a fourth weight taken from the array from one computed as 1 - x - y - z.
// Weights 0, 0, 0 must follow bone 3 fully although w says 0.7, and weight x = 1 must leave bone 3
// no influence although w says 0.3.
TEST_F(GlModelShaders, ContourColourAndTheFourthWeight)
{
    ModelShader shader(modellib::kSkinningVertexSource, modellib::kLitFragmentSource);
    ASSERT_TRUE(shader.IsLinked());
    // A triangle in the left half; bone matrix 3 moves it by 1 to the right.
    const float positions[] = {-0.9f, -0.5f, 0, 1, -0.1f, -0.5f, 0, 1, -0.5f, 0.5f, 0, 1};
    const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float colours[] = {0.2f, 0.4f, 0.6f, 1, 0.2f, 0.4f, 0.6f, 1, 0.2f, 0.4f, 0.6f, 1};
    const unsigned indices[] = {0, 1, 2};
    struct Case
    {
        const char* what;
        float weights[4];
        int useTexture;
        bool right;            // drawn in the right half
        unsigned char rgba[4]; // at the triangle's centre
    };
    const Case cases[] = {
        {"no weights: all of bone .w", {0, 0, 0, 0.7f}, 0, true, {51, 102, 153, 255}},
        {"weight x on bone 0", {1, 0, 0, 0.3f}, 0, false, {51, 102, 153, 255}},
        {"contour colour, alpha kept", {0, 0, 0, 0}, 2, true, {255, 128, 0, 77}},
    };
    for (const Case& c : cases)
    {
        SmallTarget target(64, 32);
        shader.Bind();
        Identity(shader.GetProjectionMatrixLocation());
        Identity(shader.GetViewMatrixLocation());
        Identity(shader.GetModelMatrixLocation());
        std::vector<glm::mat4> bones(60, glm::mat4(1.0f));
        // With the other matrices identity, 1 unit is half the viewport's width, 32 of 64 pixels.
        // The triangle's middle goes from x -0.5, column 16, to 0.5, column 48.
        bones[3] = glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 0));
        glUniformMatrix4fv(shader.GetBoneMatricesLocation(), 60, GL_FALSE, glm::value_ptr(bones[0]));
        glUniform3f(shader.GetLightPositionLocation(), 0, 0, 1);
        // Full white ambient and black diffuse light leave the vertex colour as it is, whatever
        // the normal: 0.2, 0.4 and 0.6 become 51, 102 and 153.
        glUniform4f(shader.GetLightAmbientColorLocation(), 1, 1, 1, 1);
        glUniform4f(shader.GetLightDiffuseColorLocation(), 0, 0, 0, 1);
        // Written as fractions of 255 so that the bytes read back are 255, 128, 0 and 77.
        glUniform4f(shader.GetContourColorLocation(), 1, 128 / 255.0f, 0, 77 / 255.0f);
        glUniform1i(shader.GetUseTextureLocation(), c.useTexture);
        const float weights[] = {c.weights[0], c.weights[1], c.weights[2], c.weights[3], c.weights[0], c.weights[1],
                                 c.weights[2], c.weights[3], c.weights[0], c.weights[1], c.weights[2], c.weights[3]};
        const int boneIndices[] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
        const std::pair<int, std::pair<int, const float*>> arrays[] = {
            {shader.GetVertexLocation(), {4, positions}},
            {shader.GetNormalLocation(), {3, normals}},
            {shader.GetColorLocation(), {4, colours}},
            {shader.GetBoneWeightsLocation(), {4, weights}}};
        for (const auto& array : arrays)
        {
            glEnableVertexAttribArray(array.first);
            glVertexAttribPointer(array.first, array.second.first, GL_FLOAT, GL_FALSE, 0, array.second.second);
        }
        glEnableVertexAttribArray(shader.GetBoneIndicesLocation());
        // Bone indices are integers in the shader and need the integer form of the call;
        // glVertexAttribPointer would hand them over as floats.
        glVertexAttribIPointerEXT(shader.GetBoneIndicesLocation(), 4, GL_INT, 0, boneIndices);
        glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, indices);
        for (const auto& array : arrays)
            glDisableVertexAttribArray(array.first);
        glDisableVertexAttribArray(shader.GetBoneIndicesLocation());
        shader.Unbind();
        const std::vector<unsigned char> pixels = target.Pixels();
        // Centres of the triangle in the left and right halves, row 12.
        const int inside = c.right ? 48 : 16;
        const int outside = c.right ? 16 : 48;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(pixels[(12 * 64 + inside) * 4 + k], c.rgba[k], 1) << c.what << " channel " << k;
        // Alpha tells drawn from empty in each case, as even the contour colour has alpha 77. A
        // nonzero value here means the triangle landed in the wrong half.
        EXPECT_EQ(pixels[(12 * 64 + outside) * 4 + 3], 0) << c.what;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlModelShaders, LocationsAreLookedUpOnce)
{
    ModelShader shader(modellib::kSkinningVertexSource, modellib::kToonFragmentSource);
    ASSERT_TRUE(shader.IsLinked());
    const int vertex = shader.GetVertexLocation();
    EXPECT_GE(vertex, 0);
    // Building and linking the shader must not count as lookups; only the first request for a
    // location does.
    EXPECT_EQ(shader.GetLookupCount(), 1);
    EXPECT_EQ(shader.GetVertexLocation(), vertex);
    EXPECT_EQ(shader.GetLookupCount(), 1) << "the second call does not ask GL";
    EXPECT_EQ(shader.GetShadowTranslucencyLocation(), -1) << "not declared here";
    EXPECT_EQ(shader.GetShadowTranslucencyLocation(), -1);
    // Two requests for the missing uniform raise the count by one, so -1 cannot double as the mark
    // for a location not asked for yet.
    EXPECT_EQ(shader.GetLookupCount(), 2) << "-1 is cached too";
    EXPECT_GE(shader.GetToonTextureLocation(), 0);
    EXPECT_EQ(shader.GetVertexLocation(), shader.GetAttribLocation("inPosition"));
}

TEST_F(GlModelShaders, AStageThatDoesNotCompileIsLoggedWithGlsText)
{
    // Must exist before the shader, whose constructor compiles the stages and logs the results.
    TLogCapture log;
    ModelShader shader(modellib::kShadowVertexSource, "#version 120\nvoid main() { gl_FragColor = undefinedThing; }\n");
    EXPECT_FALSE(shader.IsLinked());
    EXPECT_TRUE(log.Has(eLogWarning, "Fragment shader not compiled (status: 0)"));
    EXPECT_TRUE(log.Has(eLogMessage, "Vertex shader compiled (status: 1)"));
    EXPECT_TRUE(log.Has(eLogWarning, "undefinedThing")) << "GL's info log is logged";
    shader.Bind();
    // Reading the error also clears it, so it does not show up in a later check.
    EXPECT_NE(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "binding an unlinked program";
}
