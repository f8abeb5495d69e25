// Drawing a model into its render texture, and where it lands on screen.
#include "modellib/model.h"

#include "modellib/animator.h"
#include "modellib/camera.h"
#include "modellib/shader.h"
#include "modellib/tools.h"

#include <GL/glew.h>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

namespace modellib
{

namespace
{
// Every part of GL state a draw touches, taken before and put back after,
// so the 2-D renderer's caches stay true.
class SavedState
{
public:
    SavedState()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &m_drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &m_readFramebuffer);
        glGetIntegerv(GL_VIEWPORT, m_viewport);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, m_clearColour);
        for (int i = 0; i < kEnables; ++i)
            m_enabled[i] = glIsEnabled(kEnableNames[i]);
        // Texture bindings are queried for the active unit, so the caller's unit is noted before
        // the queries below switch units.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &m_activeTexture);
        glActiveTexture(GL_TEXTURE1);
        glGetIntegerv(GL_TEXTURE_BINDING_1D, &m_unit1Texture1D);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_unit0Texture2D);
        glGetIntegerv(GL_TEXTURE_BINDING_1D, &m_unit0Texture1D);
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_program);
        glGetIntegerv(GL_POLYGON_MODE, m_polygonMode);
        glGetFloatv(GL_LINE_WIDTH, &m_lineWidth);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &m_arrayBuffer);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &m_elementBuffer);
        glGetIntegerv(GL_DEPTH_FUNC, &m_depthFunc);
        glGetIntegerv(GL_CULL_FACE_MODE, &m_cullFace);
        // Mesh data lies in main memory. With a buffer bound, GL would read the pointers given to
        // the attribute and draw calls as offsets into that buffer.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // Runs when Draw returns. The bindings of units 1 and 0 go back before the caller's active
    // unit, because each bind acts on the unit active at that moment.
    ~SavedState()
    {
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, static_cast<GLuint>(m_drawFramebuffer));
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, static_cast<GLuint>(m_readFramebuffer));
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        glClearColor(m_clearColour[0], m_clearColour[1], m_clearColour[2], m_clearColour[3]);
        for (int i = 0; i < kEnables; ++i)
            if (m_enabled[i])
                glEnable(kEnableNames[i]);
            else
                glDisable(kEnableNames[i]);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_1D, static_cast<GLuint>(m_unit1Texture1D));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m_unit0Texture2D));
        glBindTexture(GL_TEXTURE_1D, static_cast<GLuint>(m_unit0Texture1D));
        glActiveTexture(static_cast<GLenum>(m_activeTexture));
        glUseProgram(static_cast<GLuint>(m_program));
        // GL reports the front and back modes as two values, so they are put back one by one.
        glPolygonMode(GL_FRONT, static_cast<GLenum>(m_polygonMode[0]));
        glPolygonMode(GL_BACK, static_cast<GLenum>(m_polygonMode[1]));
        glLineWidth(m_lineWidth);
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(m_arrayBuffer));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(m_elementBuffer));
        glDepthFunc(static_cast<GLenum>(m_depthFunc));
        glCullFace(static_cast<GLenum>(m_cullFace));
    }

private:
    static constexpr int kEnables = 5;
    static constexpr GLenum kEnableNames[kEnables] = {GL_CULL_FACE, GL_DEPTH_TEST, GL_TEXTURE_1D, GL_TEXTURE_2D,
                                                      GL_BLEND};
    GLint m_drawFramebuffer = 0, m_readFramebuffer = 0;
    GLint m_viewport[4] = {0, 0, 0, 0};
    GLfloat m_clearColour[4] = {0, 0, 0, 0};
    GLboolean m_enabled[kEnables] = {};
    GLint m_activeTexture = GL_TEXTURE0;
    GLint m_unit1Texture1D = 0, m_unit0Texture2D = 0, m_unit0Texture1D = 0;
    GLint m_program = 0;
    GLint m_polygonMode[2] = {GL_FILL, GL_FILL};
    GLfloat m_lineWidth = 1;
    GLint m_arrayBuffer = 0, m_elementBuffer = 0;
    GLint m_depthFunc = GL_LESS;
    GLint m_cullFace = GL_BACK;
};
// Before C++17 a static constexpr array that is indexed at run time needs this definition outside
// the class to link.
constexpr GLenum SavedState::kEnableNames[];

// Describes one tightly packed float array. A location below 0 means the linked program has no
// such active attribute, and an empty vector may give a null pointer; both are skipped. GL reads
// the memory at the draw call, so the data must live until then.
void Attribute(int location, int size, const void* data)
{
    if (location < 0 || !data)
        return;
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttribPointer(static_cast<GLuint>(location), size, GL_FLOAT, GL_FALSE, 0, data);
}

// SavedState does not cover the attribute arrays, so they are switched off here; one left on would
// make a later draw read from a mesh that may be gone.
void DisableAttributes(Shader& shader)
{
    for (int location : {shader.GetVertexLocation(), shader.GetNormalLocation(), shader.GetColorLocation(),
                         shader.GetTexCoordLocation(), shader.GetBoneWeightsLocation(), shader.GetBoneIndicesLocation()})
        if (location >= 0)
            glDisableVertexAttribArray(static_cast<GLuint>(location));
}

// A projected coordinate (pixels) as an int. A hostile camera or scale
// puts points at any distance, or at NaN: the value is clamped to a range
// far outside every screen, in which sums with screen coordinates cannot
// overflow either; NaN counts as 0.
constexpr float kCoordinateLimit = 16777216.0f; // 2^24
int ToCoordinate(float value)
{
    // Has to come before the clamp: the comparisons in std::min and std::max fail for NaN and
    // would turn it into the upper limit instead of 0.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::max(-kCoordinateLimit, std::min(kCoordinateLimit, value)));
}

// The point of the render target where clip position c lands, in 0..1;
// false behind the eye.
bool Project(const glm::vec4& c, float& x, float& y)
{
    // Written as a negation so that a NaN w is refused as well.
    if (!(c.w > 0))
        return false;
    // Dividing by w gives -1..1 across the target, which is then moved to 0..1: x = 1 with w = 4
    // gives (0.25 + 1) * 0.5 = 0.625. Points outside the view give values outside 0..1, as nothing
    // is clamped here; y grows upwards.
    x = (c.x / c.w + 1.0f) * 0.5f;
    y = (c.y / c.w + 1.0f) * 0.5f;
    return true;
}
} // namespace

glm::mat4 Model::Mvp() const
{
    // Applied from right to left: a vertex is placed by the model matrix, then moved into the
    // camera's view, then projected.
    return m_camera->GetProjectionMatrix() * m_camera->GetViewMatrix() * m_modelMatrix;
}

void Model::Draw(long time, double ticksPerSecond)
{
    // The framebuffer names are -1 until they are made, so a model that was not fully set up
    // returns before it touches any GL state.
    if (m_multisampleFramebuffer == -1 || m_resolveFramebuffer == -1 || !m_litProgram)
        return;
    // The pose must be computed before the nodes are drawn, because RenderNode reads its bone
    // matrices from the animator.
    if (m_animator)
        m_animator->UpdateAnimation(time, ticksPerSecond);
    // Must stay ahead of the first GL change below and live to the end of the function, as its
    // destructor restores the state.
    SavedState saved;
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_TEXTURE_1D);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    // RenderNode and DrawMesh choose their program by the same test. glUniform calls write to the
    // bound program, so the three choices have to agree.
    Shader& program = m_toon ? *m_toonProgram : *m_litProgram;
    program.Bind();
    glUniformMatrix4fv(program.GetProjectionMatrixLocation(), 1, GL_FALSE,
                       glm::value_ptr(m_camera->GetProjectionMatrix()));
    glUniformMatrix4fv(program.GetViewMatrixLocation(), 1, GL_FALSE, glm::value_ptr(m_camera->GetViewMatrix()));
    glUniformMatrix4fv(program.GetModelMatrixLocation(), 1, GL_FALSE, glm::value_ptr(m_modelMatrix));
    glUniform3fv(program.GetLightPositionLocation(), 1, glm::value_ptr(m_light->GetPosition()));
    glUniform4fv(program.GetLightAmbientColorLocation(), 1, glm::value_ptr(m_light->GetAmbient()));
    glUniform4fv(program.GetLightDiffuseColorLocation(), 1, glm::value_ptr(m_light->GetDiffuse()));
    glUniform4fv(program.GetContourColorLocation(), 1, glm::value_ptr(m_contourColour));

    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(m_multisampleFramebuffer));
    glViewport(0, 0, kRenderTargetSize, kRenderTargetSize);
    // Clearing to alpha 0 leaves the pixels around the model transparent in the sprite.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const aiNode* node : m_nodes)
        RenderNode(node);
    program.Unbind();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The shadow quad is flat and may face away from the camera, so culling is off for it. The
    // depth test stays on, which keeps the quad behind the parts of the model in front of it.
    glDisable(GL_CULL_FACE);

    if (m_showShadow && m_shadowPossible)
        DrawShadow();

    // The resolve comes last so that it includes the shadow. Both rectangles have the same size,
    // as a blit from a multisampled framebuffer requires, and only colour is copied.
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, static_cast<GLuint>(m_multisampleFramebuffer));
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, static_cast<GLuint>(m_resolveFramebuffer));
    glBlitFramebufferEXT(0, 0, kRenderTargetSize, kRenderTargetSize, 0, 0, kRenderTargetSize, kRenderTargetSize,
                         GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

void Model::DrawShadow()
{
    Shader& shadow = *m_shadowProgram;
    shadow.Bind();
    glUniformMatrix4fv(shadow.GetProjectionMatrixLocation(), 1, GL_FALSE,
                       glm::value_ptr(m_camera->GetProjectionMatrix()));
    glUniformMatrix4fv(shadow.GetViewMatrixLocation(), 1, GL_FALSE, glm::value_ptr(m_camera->GetViewMatrix()));
    // The quad's corners go through the same matrices as the meshes, so the shadow turns and
    // scales with the model.
    glUniformMatrix4fv(shadow.GetModelMatrixLocation(), 1, GL_FALSE, glm::value_ptr(m_modelMatrix));
    glUniform1f(shadow.GetShadowTranslucencyLocation(), m_shadowTranslucency);
    Attribute(shadow.GetVertexLocation(), 4, m_shadowQuad.data());
    Attribute(shadow.GetTexCoordLocation(), 2, g_vTexCoords.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(g_vIndices.size()), GL_UNSIGNED_INT, g_vIndices.data());
    DisableAttributes(shadow);
    shadow.Unbind();
}

void Model::RenderNode(const aiNode* node)
{
    if (!node)
        return;
    Shader& program = m_toon ? *m_toonProgram : *m_litProgram;
    for (unsigned i = 0; i < NodeMeshCount(node); ++i)
    {
        // Two indices are in play: i counts within the node and finds the bone matrices, while
        // sceneIndex finds the mesh in the scene.
        const unsigned sceneIndex = node->mMeshes[i];
        if (sceneIndex >= MeshCount(m_scene))
            continue;
        std::array<glm::mat4, kMaxBones> bones;
        // Identity is what a mesh without bones is drawn with, and what fills the slots past a
        // mesh's last bone.
        bones.fill(glm::mat4(1.0f));
        const aiMesh* mesh = m_scene->mMeshes[sceneIndex];
        if (BoneCount(mesh) > 0 && m_animator)
        {
            const std::vector<aiMatrix4x4>& matrices = m_animator->GetBoneMatrices(node, i);
            // When the animator has no matching set of matrices, the mesh is left out of this
            // frame instead of being posed with the wrong bones.
            if (matrices.size() != BoneCount(mesh))
                continue;
            // Stops at whichever ends first: a mesh with 70 bones fills slots 0 to 59, and one
            // with 20 leaves 40 at identity.
            for (size_t b = 0; b < matrices.size() && b < bones.size(); ++b)
                // Assimp's matrices are row-major: the rows become GL's columns.
                bones[b] = glm::transpose(glm::make_mat4(&matrices[b].a1));
        }
        // All 60 matrices are sent for each mesh, so none keeps the bones of the mesh drawn before
        // it.
        glUniformMatrix4fv(program.GetBoneMatricesLocation(), kMaxBones, GL_FALSE, glm::value_ptr(bones[0]));
        DrawMesh(sceneIndex);
    }
}

void Model::DrawMesh(unsigned sceneMeshIndex)
{
    const Mesh* mesh = GetMesh(sceneMeshIndex);
    if (!mesh)
        return;
    Shader& program = m_toon ? *m_toonProgram : *m_litProgram;
    if (m_toon)
    {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_1D, static_cast<GLuint>(m_toonTexture));
        glUniform1i(program.GetToonTextureLocation(), 1);
        // Back to unit 0, because the material texture below is bound to whichever unit is active.
        glActiveTexture(GL_TEXTURE0);
    }
    Attribute(program.GetVertexLocation(), 4, mesh->positions.data());
    Attribute(program.GetNormalLocation(), 3, mesh->normals.data());
    Attribute(program.GetTexCoordLocation(), 2, mesh->texCoords.data());
    Attribute(program.GetBoneWeightsLocation(), 4, mesh->boneWeights.data());
    // Bone indices need the integer form of the pointer call; Attribute would hand them to the
    // shader as floats.
    const int indices = program.GetBoneIndicesLocation();
    if (indices >= 0)
    {
        glEnableVertexAttribArray(static_cast<GLuint>(indices));
        glVertexAttribIPointerEXT(static_cast<GLuint>(indices), 4, GL_INT, 0, mesh->boneIndices.data());
    }
    const int texture = GetMaterialTexture(mesh->materialIndex);
    // A material without a texture has a name of 0 or less. Such a mesh takes its vertex colours,
    // and the colour array is enabled in that case alone.
    const int useTexture = texture > 0 ? 1 : 0;
    if (useTexture)
    {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glUniform1i(program.GetTextureLocation(), 0);
    }
    else
        Attribute(program.GetColorLocation(), 4, mesh->colours.data());
    glUniform1i(program.GetUseTextureLocation(), useTexture);
    const GLsizei count = static_cast<GLsizei>(mesh->indices.size());
    // The outline is drawn first: front faces are culled and back faces are drawn as lines of the
    // contour width. The filled pass then covers the lines lying behind the front faces, which
    // leaves those that stick out around the silhouette.
    if (m_contour && m_contourWidth > 0)
    {
        glUniform1i(program.GetUseTextureLocation(), 2);
        glCullFace(GL_FRONT);
        glPolygonMode(GL_BACK, GL_LINE);
        glDepthFunc(GL_LEQUAL);
        glLineWidth(m_contourWidth);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, mesh->indices.data());
        // The filled pass below relies on the state that Draw set up, so each setting changed for
        // the outline is put back, including the shader's texture mode.
        glUniform1i(program.GetUseTextureLocation(), useTexture);
        glCullFace(GL_BACK);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDepthFunc(GL_LESS);
    }
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, mesh->indices.data());
    DisableAttributes(program);
    CheckErrorsSilent();
}

// Projects the vertices as loaded, without the bones' pose, so the result does not follow the
// running animation. It holds for the camera and model matrix of this moment and must be computed
// again when either changes.
void Model::CalculateRelativeRect()
{
    const glm::mat4 mvp = Mvp();
    // Starts as an inside-out box, with the minima at 1 and the maxima at 0, so that the first
    // vertex within the target sets all four sides.
    m_relativeRect = {1.0f, 0.0f, 0.0f, 1.0f};
    for (const auto& mesh : m_meshes)
        if (mesh)
            for (const glm::vec4& p : mesh->positions)
            {
                float x = 0, y = 0;
                if (!Project(mvp * p, x, y))
                    continue;
                m_relativeRect[0] = std::min(m_relativeRect[0], x);
                m_relativeRect[1] = std::max(m_relativeRect[1], y);
                m_relativeRect[2] = std::max(m_relativeRect[2], x);
                m_relativeRect[3] = std::min(m_relativeRect[3], y);
            }
}

wxRect NarrowRect(const glm::mat4& mvp, const std::array<float, 4>& relativeRect, const wxRect& rect)
{
    float ox = 0, oy = 0;
    if (!Project(mvp * glm::vec4(0, 0, 0, 1), ox, oy))
        return rect;
    const float dx = relativeRect[2] - relativeRect[0];
    // With a rectangle 1024 wide at 0, the origin at 0.5 and a model from 0.25 to 0.75, dx is 0.5:
    // x is 256 - 25 = 231 and w is 512 + 50 = 562. The added pixels leave a margin on both sides.
    int x = rect.x + ToCoordinate(ox * (1.0f - dx) * static_cast<float>(rect.width)) - 25;
    int w = ToCoordinate(static_cast<float>(rect.width) * dx + 0.5f) + 50;
    // A model that fills the whole width has dx = 1, so x comes out 25 left of the rectangle and
    // the full width is used.
    if (x < rect.x || x > rect.x + rect.width || w > kRenderTargetSize || x + w > rect.x + rect.width)
    {
        x = rect.x;
        w = rect.width;
    }
    const float maxY = relativeRect[1];
    const float minY = relativeRect[3];
    // Projected y grows upwards and the rectangle's y downwards, so the top edge comes from the
    // maximum: 0.75 with a height of 1024 gives 256 - 50 = 206.
    int y = rect.y + ToCoordinate((1.0f - maxY) * static_cast<float>(rect.height)) - 50;
    int h = ToCoordinate((maxY - minY) * static_cast<float>(rect.height) + 0.5f) + 75;
    if (y < rect.y || y > rect.y + rect.height || h > kRenderTargetSize || y + h > rect.y + rect.height)
    {
        y = rect.y;
        h = rect.height;
    }
    return wxRect(x, y, w, h);
}

wxRect Model::GetCurrentRect(const wxRect& rect) const
{
    // Combines the matrices of now with the box of the last CalculateRelativeRect, so that call
    // has to come first.
    return NarrowRect(Mvp(), m_relativeRect, rect);
}

wxPoint Model::GetAnimationCenter() const
{
    float x = 0, y = 0;
    // An origin behind the eye has no projection, and the middle of the target stands in for it.
    // The result is in render target pixels, with y counted from the bottom.
    if (!Project(Mvp() * glm::vec4(0, 0, 0, 1), x, y))
        return wxPoint(kRenderTargetSize / 2, kRenderTargetSize / 2);
    return wxPoint(ToCoordinate(x * kRenderTargetSize), ToCoordinate(y * kRenderTargetSize));
}

float Model::GetScaleFactor() const
{
    // The placement is computed afresh from the scene box and the current scale and rotation, so a
    // setter called since the last Update already counts. A diagonal of 50 gives 0.02.
    return 1.0f / ComputePlacement(m_sceneMin, m_sceneMax, m_scale, m_rotation).diagonal;
}

} // namespace modellib
