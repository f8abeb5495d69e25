// A frame of a 3D character: the demo's figure (the model writer's glTF,
// read by the importer) updated and drawn by its Model into its 1024 x 1024
// render target, beside a minimal GL loop that does the same work by hand:
// the bone matrices of the same animation at the same time (GLM, from the
// scene's keys), one skinning program drawing the same mesh arrays with
// the same matrices into a multisampled 1024 x 1024 target of the same
// samples, resolved into a texture by a blit; both end with glFinish. The
// outfit draws without outline and shadow (the bare loop has one pass).
// Needs a display (xvfb-run). Target: the model at most 1.5 times the loop.
#include "bench_gameSchema.h"
#include "bench_glsupport.h"
#include "bench_timing.h"

#include "modellib/camera.h"
#include "modellib/model.h"
#include "modellib/sceneImporter.h"
#include "modellib/tools.h"
#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"

#include "skinnedModelWriter.h"

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace
{
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr double kTargetRatio = 1.5;
// The bare loop's renderbuffers, texture, viewport and blit all take this size, so both sides fill
// a target of the same area.
constexpr int kSide = modellib::kRenderTargetSize;

// The fourth weight is derived, not read: weights of 0.5, 0.25 and 0.125 leave 0.125 for
// indices.w. The extension is needed for the ivec4 attribute, which GLSL 1.20 lacks. The normal
// goes through the skin matrix with w = 0, so translation drops out, and a normal facing away from
// +z still gets 0.4 of the colour.
const char* const kVertex = R"(#version 120
#extension GL_EXT_gpu_shader4 : enable
uniform mat4 mvp;
uniform mat4 bones[60];
attribute vec4 position;
attribute vec3 normal;
attribute vec4 colour;
attribute vec4 weights;
attribute ivec4 indices;
varying vec4 lit;
void main()
{
    mat4 skin = weights.x * bones[indices.x] + weights.y * bones[indices.y] + weights.z * bones[indices.z]
              + (1.0 - weights.x - weights.y - weights.z) * bones[indices.w];
    gl_Position = mvp * (skin * position);
    lit = colour * (0.4 + 0.6 * max(0.0, normalize((skin * vec4(normal, 0.0)).xyz).z));
}
)";
const char* const kFragment = R"(#version 120
varying vec4 lit;
void main() { gl_FragColor = lit; }
)";

GLuint Compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The scene's animation at `ticks`: each node's local transform from its
// channel (the two keys around the time, interpolated), the globals down the
// tree, and each bone's global times its offset.
class BareSkeleton
{
public:
    // Keeps a reference to the scene and pointers to its channels, so the scene must outlive this
    // object. It must have at least one animation and one mesh; only the first of each is used.
    explicit BareSkeleton(const aiScene& scene) : m_scene(scene)
    {
        const aiAnimation& animation = *scene.mAnimations[0];
        for (unsigned c = 0; c < animation.mNumChannels; ++c)
            m_channels[animation.mChannels[c]->mNodeName.C_Str()] = animation.mChannels[c];
        const aiMesh& mesh = *scene.mMeshes[0];
        for (unsigned b = 0; b < mesh.mNumBones; ++b)
            m_bones.push_back({mesh.mBones[b]->mName.C_Str(), Glm(mesh.mBones[b]->mOffsetMatrix)});
    }
    // The result refers to a member that the next call overwrites.
    const std::vector<glm::mat4>& Matrices(double ticks)
    {
        m_globals.clear();
        Walk(m_scene.mRootNode, glm::mat4(1.0f), ticks);
        // The caller uploads 60 matrices whatever the bone count, so the slots past the last bone
        // are filled with identity. The mesh may have at most 60 bones, since the loop below
        // writes by bone index.
        m_matrices.assign(60, glm::mat4(1.0f));
        for (size_t b = 0; b < m_bones.size(); ++b)
            m_matrices[b] = m_globals[m_bones[b].first] * m_bones[b].second;
        return m_matrices;
    }

private:
    // Assimp stores a matrix row by row while make_mat4 reads columns; the transpose puts the
    // translation (a4, b4, c4) into GLM's fourth column.
    static glm::mat4 Glm(const aiMatrix4x4& m) { return glm::transpose(glm::make_mat4(&m.a1)); }
    // Goes depth first, so a parent's global is ready before its children need it. A node with a
    // channel has its own transform replaced, not multiplied, by the animated one.
    void Walk(const aiNode* node, const glm::mat4& parent, double ticks)
    {
        glm::mat4 local = Glm(node->mTransformation);
        const auto channel = m_channels.find(node->mName.C_Str());
        if (channel != m_channels.end())
        {
            const aiNodeAnim& c = *channel->second;
            unsigned k = 0;
            // Stops at the last but one key, so that a next key exists. With keys at 0, 10 and 20
            // and ticks = 12, k ends at 1, the pair is 10 and 20, and f is 0.2.
            while (k + 2 < c.mNumRotationKeys && c.mRotationKeys[k + 1].mTime <= ticks)
                ++k;
            const aiQuatKey& a = c.mRotationKeys[k];
            // With a single key, b is the same key as a; the times are then equal and f becomes 0
            // instead of a division by zero.
            const aiQuatKey& b = c.mRotationKeys[std::min(k + 1, c.mNumRotationKeys - 1)];
            const float f = b.mTime > a.mTime ? static_cast<float>((ticks - a.mTime) / (b.mTime - a.mTime)) : 0.0f;
            const glm::quat q = glm::slerp(glm::quat(a.mValue.w, a.mValue.x, a.mValue.y, a.mValue.z),
                                           glm::quat(b.mValue.w, b.mValue.x, b.mValue.y, b.mValue.z), f);
            // Only the first position key is read and scaling keys are not read at all, so the
            // pose is right only for channels that turn their bones without moving or scaling
            // them.
            const aiVector3D& t = c.mPositionKeys[0].mValue;
            local = glm::translate(glm::mat4(1.0f), glm::vec3(t.x, t.y, t.z)) * glm::mat4_cast(q);
        }
        const glm::mat4 global = parent * local;
        m_globals[node->mName.C_Str()] = global;
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            Walk(node->mChildren[i], global, ticks);
    }

    const aiScene& m_scene;
    std::map<std::string, const aiNodeAnim*> m_channels;
    // In the mesh's bone order: a bone's place here is its slot in the shader's array, which the
    // vertices' bone indices select.
    std::vector<std::pair<std::string, glm::mat4>> m_bones;
    std::map<std::string, glm::mat4> m_globals;
    std::vector<glm::mat4> m_matrices;
};

void BM_ModelFrame(benchmark::State& state)
{
    bench_game::TGameSchemaScope schema;
    auto renderer = bench_gl::OpenRenderer(state);
    if (!renderer)
        return;
    modellib::InitEntryPoints();
    modellib::SetUpContext();
    const std::string figure = SkinnedModelGltf();
    // Held to the end of the function, because the current scene is set as a raw pointer and the
    // skeleton keeps a reference.
    const std::shared_ptr<const aiScene> scene =
        modellib::ImportSceneFromMemory(figure.data(), figure.size(), "figure.gltf");
    auto game = std::make_unique<TQuorvellanGame>();
    TQuorvellanObject outfit = game->CreateObject(eOutfits, TQuorvellanObject(), -1);
    outfit.SetValue(Fld::OutfitModel, wxFileName("models/figure.gltf"), eSendEventNever);
    outfit.SetValue(Fld::OutfitModelShowOutline, false, eSendEventNever);
    auto model = std::make_unique<modellib::Model>(outfit);
    modellib::SetCurrentScene(scene.get());
    // The order matters: a null scene stops before Init, and the mesh is asked for only once Init
    // has succeeded.
    if (!scene || !model->Init() || !model->GetMesh(0))
    {
        state.SkipWithError("the model does not load");
        return;
    }
    model->Update(-90);
    // Refers into the model, so the model may be released only after the last baseline frame.
    const modellib::Mesh& mesh = *model->GetMesh(0);

    // The bare loop's program, target and resolve texture.
    const GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertex));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kFragment));
    glLinkProgram(program);
    const GLint mvpAt = glGetUniformLocation(program, "mvp"), bonesAt = glGetUniformLocation(program, "bones");
    // The first four follow the order of the arrays and sizes in the baseline; the fifth is the
    // integer attribute, set up on its own. A location is -1 when the linked program has no such
    // active attribute.
    const GLint at[5] = {glGetAttribLocation(program, "position"), glGetAttribLocation(program, "normal"),
                         glGetAttribLocation(program, "colour"), glGetAttribLocation(program, "weights"),
                         glGetAttribLocation(program, "indices")};
    GLuint buffers[2], framebuffers[2], texture = 0;
    glGenRenderbuffersEXT(2, buffers);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, buffers[0]);
    glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, model->GetSamples(), GL_RGBA8, kSide, kSide);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, buffers[1]);
    // Depth needs the same sample count as colour, or the framebuffer is incomplete.
    glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, model->GetSamples(), GL_DEPTH_COMPONENT24, kSide, kSide);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffersEXT(2, framebuffers);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffers[0]);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, buffers[0]);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, buffers[1]);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffers[1]);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // Computed once, after the update above; the subject repeats that update with the same
    // argument, and the bare loop reuses this matrix each frame.
    const glm::mat4 mvp = model->GetCamera().GetProjectionMatrix() * model->GetCamera().GetViewMatrix() *
                          model->GetModelMatrix();
    BareSkeleton skeleton(*scene);

    long time = 0;
    auto subject = [&] {
        model->Update(-90);
        model->Draw(time, 1000.0);
        // Waits for the GPU, so that the timing covers the drawing itself and not just the
        // queueing of commands.
        glFinish();
    };
    auto baseline = [&] {
        // The wrapped time is used directly as ticks: a time of 1040 samples the animation at 40.
        const std::vector<glm::mat4>& bones = skeleton.Matrices(static_cast<double>(time % 1000));
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffers[0]);
        glViewport(0, 0, kSide, kSide);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glUseProgram(program);
        glUniformMatrix4fv(mvpAt, 1, GL_FALSE, glm::value_ptr(mvp));
        glUniformMatrix4fv(bonesAt, 60, GL_FALSE, glm::value_ptr(bones[0]));
        // These are addresses in client memory, so no array or element buffer may be bound at this
        // point; GL would take them as offsets into it.
        const void* arrays[4] = {mesh.positions.data(), mesh.normals.data(), mesh.colours.data(),
                                 mesh.boneWeights.data()};
        const int sizes[4] = {4, 3, 4, 4};
        for (int i = 0; i < 4; ++i)
            if (at[i] >= 0)
            {
                glEnableVertexAttribArray(static_cast<GLuint>(at[i]));
                glVertexAttribPointer(static_cast<GLuint>(at[i]), sizes[i], GL_FLOAT, GL_FALSE, 0, arrays[i]);
            }
        if (at[4] >= 0)
        {
            glEnableVertexAttribArray(static_cast<GLuint>(at[4]));
            // The integer form of the call keeps the indices as integers for the ivec4 attribute;
            // the plain one would convert them to floats.
            glVertexAttribIPointerEXT(static_cast<GLuint>(at[4]), 4, GL_INT, 0, mesh.boneIndices.data());
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT,
                       mesh.indices.data());
        // The arrays, program, culling and depth test are switched off again so that they do not
        // carry over into the model's next draw.
        for (GLint location : at)
            if (location >= 0)
                glDisableVertexAttribArray(static_cast<GLuint>(location));
        glUseProgram(0);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, framebuffers[0]);
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, framebuffers[1]);
        // Both rectangles are the same size, as a multisample resolve requires, so the filter
        // scales nothing.
        glBlitFramebufferEXT(0, 0, kSide, kSide, 0, 0, kSide, kSide, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glFinish();
    };
    // Both sides share this clock. After 25 steps (25 * 40 = 1000) the baseline's wrapped time is
    // back where it began.
    auto nextFrame = [&] { time += 40; };
    TPairTiming pair(state, TGoal::eTimeAtMost, kTargetRatio, "a bare GL loop skinning and drawing the same mesh");
    pair.WarmUp(subject, baseline);
    for (auto _ : state)
        pair.Run(nextFrame, subject, nextFrame, baseline);
    pair.Report();

    // GL objects are deleted, and the model and then its game released, while the renderer is
    // still open.
    glDeleteFramebuffersEXT(2, framebuffers);
    glDeleteRenderbuffersEXT(2, buffers);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    model.reset();
    game.reset();
    bench_gl::CloseRenderer(renderer, {});
}
// Manual time is reported because an iteration's wall time would hold both sides together.
BENCHMARK(BM_ModelFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
} // namespace
