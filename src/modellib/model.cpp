// Model construction, loading, parameters and textures. Drawing and the
// screen placement are in model_draw.cpp.
#include "modellib/model.h"

#include "baselib/charholder.h"
#include "modellib/animator.h"
#include "modellib/camera.h"
#include "modellib/modelAnimation.h"
#include "modellib/shader.h"
#include "modellib/tools.h"

#include "graphicslib/picture.h"
#include "qstables/fieldNumbers.h"
#include "qstables/outfit.h"

#include "baselib/log.h"

#include <GL/glew.h>
#include <SDL.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace modellib
{

// The scene travels through this pointer instead of a parameter: the Model constructor clears it,
// SetCurrentScene fills it and Init copies it to m_scene. The order must therefore be construct,
// set the scene, Init; a scene set before the constructor runs is lost and Init fails.
const aiScene* g_pScene = nullptr;
glm::vec3 g_vSceneMin(0.0f);
glm::vec3 g_vSceneMax(0.0f);
glm::vec3 g_vSceneCenter(0.0f);
// Copy of the corners of the shadow quad of whichever model ran Update last. Corner i belongs to
// entry i of g_vTexCoords.
std::array<glm::vec4, 4> g_vVertices{};
const std::array<glm::vec2, 4> g_vTexCoords{glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};
// Two triangles that share the diagonal from corner 0 to corner 2. With the corner order Update
// writes, both have their normal along +Y in model space, so reordering either the corners or
// these indices changes which side faces front.
const std::array<unsigned, 6> g_vIndices{0, 2, 1, 0, 3, 2};

namespace
{
// Shared by all models; while it is empty the constructor falls back to DefaultRenderTarget.
TRenderTargetProvider s_renderTargetProvider;

RenderTarget DefaultRenderTarget()
{
    // The picture is a bare new: ownership passes to the Model that takes the target, and its
    // destructor deletes it.
    RenderTarget target;
    target.picture = new TPictureIO();
    target.texture = target.picture->CreateEmptySprite(kRenderTargetSize, kRenderTargetSize, false);
    return target;
}

// Whether the outfit table of the running schema has the field: the shadow
// fields differ between data versions, and reading a missing field would
// log a warning every frame.
bool OutfitHasField(int field)
{
    // Linear search over the field definitions; null entries are skipped.
    for (const auto& definition : TTOutfit::GetTypeGroup()->GetTypes())
        if (definition && definition->GetDescription() == field)
            return true;
    return false;
}
} // namespace

void SetCurrentScene(const aiScene* scene)
{
    // Only the pointer is kept. Init stores the same pointer, and textures, animations and the
    // bounding box read from it later, so the scene has to outlive the model that uses it.
    g_pScene = scene;
}

glm::vec4 ColourOf(int rgb)
{
    // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7; higher bits are ignored and alpha
    // is always 1. For example 0xFF8000 gives about (1.0, 0.502, 0.0, 1.0).
    return glm::vec4(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1.0f);
}

// Checks the source completely before copying, then builds positions, indices and bone weights.
// There are three outcomes: loaded, skipped (out stays null and the model goes on without this
// mesh) and eMeshFailsModel, on which Init gives up the whole model.
TMeshBuild BuildMesh(const aiMesh* source, int index, const wxString& path, std::unique_ptr<Mesh>& out)
{
    out.reset();
    // An empty mesh is skipped without a warning; the checks below log one because there the mesh
    // claims to have content.
    if (!source || source->mNumFaces == 0 || source->mNumVertices == 0)
        return eMeshSkipped;
    if (!source->mVertices)
    {
        QLOG_WARNING("Mesh %i of model \"%s\" has no vertices and is not loaded.", index, path);
        return eMeshSkipped;
    }
    if (!source->mNormals)
    {
        QLOG_WARNING("Mesh %i of model \"%s\" has no normals and is not loaded.", index, path);
        return eMeshSkipped;
    }
    if (!source->mFaces)
    {
        QLOG_WARNING("Mesh %i of model \"%s\" has no polygon faces and is not loaded.", index, path);
        return eMeshSkipped;
    }
    const unsigned vertices = source->mNumVertices;
    for (unsigned f = 0; f < source->mNumFaces; ++f)
    {
        const aiFace& face = source->mFaces[f];
        // The short circuit matters: the indices are read only once the count and the pointer are
        // known to be good. The three indices checked here are the three copied into the index
        // buffer below, so none of those can point past the vertex arrays.
        bool valid = face.mNumIndices >= 3 && face.mIndices;
        for (unsigned k = 0; valid && k < 3; ++k)
            valid = face.mIndices[k] < vertices;
        if (!valid)
        {
            QLOG_WARNING("Mesh %i of model \"%s\" has faces that are not triangles of its vertices and is not "
                         "loaded.",
                         index, path);
            return eMeshSkipped;
        }
    }

    // Built in a local and moved to out only at the very end, so the early return for bad weights
    // leaves out empty rather than half filled.
    auto mesh = std::make_unique<Mesh>();
    mesh->vertexCount = vertices;
    mesh->faceCount = source->mNumFaces;
    mesh->materialIndex = source->mMaterialIndex;
    mesh->boneCount = BoneCount(source);
    mesh->positions.resize(vertices);
    mesh->normals.resize(vertices);
    // Defaults for meshes without the optional channels: opaque mid-grey and texture coordinate
    // (0, 0). Zero weights make unused bone slots count for nothing, although their index 0 names
    // a real bone.
    mesh->colours.assign(vertices, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    mesh->texCoords.assign(vertices, glm::vec2(0.0f));
    mesh->boneWeights.assign(vertices, glm::vec4(0.0f));
    mesh->boneIndices.assign(vertices, {0, 0, 0, 0});
    // Only the first colour set and the first texture coordinate set are used; either pointer may
    // be null.
    const aiColor4D* colours = source->mColors[0];
    const aiVector3D* texCoords = source->mTextureCoords[0];
    for (unsigned v = 0; v < vertices; ++v)
    {
        const aiVector3D& p = source->mVertices[v];
        const aiVector3D& n = source->mNormals[v];
        mesh->positions[v] = glm::vec4(p.x, p.y, p.z, 1.0f);
        mesh->normals[v] = glm::vec3(n.x, n.y, n.z);
        if (colours)
            mesh->colours[v] = glm::vec4(colours[v].r, colours[v].g, colours[v].b, colours[v].a);
        if (texCoords)
            mesh->texCoords[v] = glm::vec2(texCoords[v].x, texCoords[v].y);
    }
    // Three indices per face, so face 2 fills entries 6, 7 and 8. The cast comes before the
    // multiplication so that a large face count does not wrap in 32 bits.
    mesh->indices.resize(static_cast<size_t>(source->mNumFaces) * 3);
    for (unsigned f = 0; f < source->mNumFaces; ++f)
        for (unsigned k = 0; k < 3; ++k)
            mesh->indices[static_cast<size_t>(f) * 3 + k] = source->mFaces[f].mIndices[k];

    // Each vertex collects (bone, weight) pairs in the order the bones hand
    // them out; four at most.
    std::vector<unsigned char> filled(vertices, 0);
    bool dropped = false;
    // Runs over all bones, also those from kMaxBones on, so that their vertex numbers are checked
    // as well.
    for (unsigned b = 0; b < mesh->boneCount; ++b)
    {
        const aiBone* bone = source->mBones[b];
        if (!bone || !bone->mWeights)
            continue;
        for (unsigned w = 0; w < bone->mNumWeights; ++w)
        {
            const aiVertexWeight& weight = bone->mWeights[w];
            // A vertex number out of range or a fifth weight for one vertex fails the whole model,
            // not just the mesh. The test comes before the bone limit, so a weight that would be
            // dropped anyway can still trigger it.
            if (weight.mVertexId >= vertices || filled[weight.mVertexId] >= 4)
            {
                QLOG_WARNING("Model \"%s\" has invalid bone weights and is not loaded.", path);
                return eMeshFailsModel;
            }
            // A dropped weight takes no slot, and the remaining weights are not rescaled to make
            // up for it.
            if (b >= static_cast<unsigned>(kMaxBones))
            {
                dropped = true;
                continue;
            }
            // The counter gives the next free slot. If bone 7 is the third one to weigh vertex 12,
            // slot is 2 and boneIndices[12][2] becomes 7.
            const unsigned slot = filled[weight.mVertexId]++;
            mesh->boneIndices[weight.mVertexId][slot] = static_cast<int>(b);
            mesh->boneWeights[weight.mVertexId][static_cast<int>(slot)] = weight.mWeight;
        }
    }
    if (dropped)
        QLOG_WARNING("Mesh %i of model \"%s\" has more than %i bones; the weights of the others are dropped.",
                     index, path, kMaxBones);
    out = std::move(mesh);
    return eMeshLoaded;
}

std::vector<float> BuildToonRamp(int nuances)
{
    // Starts as full light, so texels that no level covers, and the whole ramp for an unusable
    // count, stay at 1.
    std::vector<float> ramp(kToonTexels * 3, 1.0f);
    if (nuances <= 0)
        return ramp;
    // Integer division: 3 levels give 21 texels each, with the values 0, 0.5 and 1 at texels 0 to
    // 20, 21 to 41 and 42 to 62; from texel 63 on the initial 1 remains. More than 64 levels give
    // 0 steps and leave the ramp entirely at full light.
    const int steps = 64 / nuances;
    if (steps <= 0)
        return ramp;
    for (int i = 0; i < nuances; ++i)
    {
        // One level alone is full light.
        const float v = nuances == 1 ? 1.0f : static_cast<float>(i) / static_cast<float>(nuances - 1);
        for (int t = i * steps; t < i * steps + steps; ++t)
            for (int c = 0; c < 3; ++c)
                ramp[static_cast<size_t>(t) * 3 + c] = v;
    }
    return ramp;
}

// Computes the model matrix and the shadow size from the bounding box alone, without touching GL
// or any model state.
Placement ComputePlacement(const glm::vec3& sceneMin, const glm::vec3& sceneMax, float scale, float rotation)
{
    Placement placement;
    // An extent is the root of the squared minimum plus the squared maximum, not their difference:
    // 0 to 2 gives 2, while -1 to 1 gives about 1.41.
    for (int a = 0; a < 3; ++a)
        placement.extents[a] = std::sqrt(sceneMin[a] * sceneMin[a] + sceneMax[a] * sceneMax[a]);
    const glm::vec3& e = placement.extents;
    float d = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    // Written as a negation so that NaN is caught along with zero. The fallback of 1 keeps the
    // division below defined, for instance for a scene without vertices.
    if (!(d > 0) || !std::isfinite(d))
        d = 1.0f;
    placement.diagonal = d;
    const float k = scale / d;
    // The calls multiply from the right, so a vertex is first moved, then rotated about Y and last
    // scaled; the negative factor turns Y over. With extents (3, 4, 0) and scale 1, d is 5: Y
    // shifts by -2 and everything shrinks to 0.2.
    glm::mat4 m = glm::scale(glm::mat4(1.0f), glm::vec3(k, -k, k));
    m = glm::rotate(m, glm::radians(rotation), glm::vec3(0.0f, 1.0f, 0.0f));
    m = glm::translate(m, glm::vec3(0.0f, -0.5f * e.y * scale, 0.0f));
    placement.modelMatrix = m;
    // Half the side of the shadow quad, taken from the smaller horizontal extent: extents 4 and 2
    // with scale 0.5 give 2. A scale of zero would divide by zero, so shadowHalf then keeps its
    // initial value.
    if (scale != 0 && std::isfinite(scale))
        placement.shadowHalf = static_cast<double>(std::min(e.z, e.x)) / (2.0 * static_cast<double>(scale));
    return placement;
}

void Model::SetRenderTargetProvider(TRenderTargetProvider provider)
{
    // Takes effect for models constructed afterwards; existing ones keep the target they have.
    s_renderTargetProvider = std::move(provider);
}

Model::Model(const TQuorvellanObject& outfit) : m_outfit(outfit)
{
    // Clears what the previous model left behind, so that Init cannot pick up a scene that was set
    // for another model.
    g_pScene = nullptr;
    g_vSceneMin = g_vSceneMax = g_vSceneCenter = glm::vec3(0.0f);
    const RenderTarget target = s_renderTargetProvider ? s_renderTargetProvider() : DefaultRenderTarget();
    m_renderTarget = target.picture;
    // Without a picture the texture is -1, which Init takes as its signal to refuse.
    m_renderTexture = target.picture ? target.texture : -1;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, m_savedClearColour.data());
    m_path = m_outfit.GetPath(Fld::OutfitModel).GetFullPath();
    // The field is in percent: 150 becomes 1.5.
    m_scale = static_cast<float>(m_outfit.GetInt(Fld::OutfitModelScaleFactor)) / 100.0f;
    m_rotation = 0.0f;
    m_camera = std::make_unique<Camera>(0.0f, static_cast<float>(m_outfit.GetInt(Fld::OutfitCameraAngle)));
    m_light = std::make_unique<Light>(glm::vec3(m_outfit.GetFloat(Fld::OutfitLightPosX),
                                                m_outfit.GetFloat(Fld::OutfitLightPosY),
                                                m_outfit.GetFloat(Fld::OutfitLightPosZ)),
                                      ColourOf(m_outfit.GetInt(Fld::OutfitAmbientLightColor)),
                                      ColourOf(m_outfit.GetInt(Fld::OutfitLightColor)));
    ReadDrawSettings();
}

// Deletes GL objects and so needs the GL context they were made in. It also copes with an Init
// that failed halfway, since names that were never created are still -1.
Model::~Model()
{
    m_litProgram.reset();
    m_toonProgram.reset();
    m_shadowProgram.reset();
    // The picture owns the render texture.
    delete m_renderTarget;
    m_renderTarget = nullptr;
    m_meshes.clear();
    // Both -1 (never loaded) and 0 (released by GetTexturePaths) mean that there is no texture.
    for (int texture : m_materialTextures)
        if (texture > 0)
        {
            const GLuint name = static_cast<GLuint>(texture);
            glDeleteTextures(1, &name);
        }
    m_animator.reset();
    m_light.reset();
    m_camera.reset();
    if (m_toonTexture != -1)
    {
        const GLuint name = static_cast<GLuint>(m_toonTexture);
        glDeleteTextures(1, &name);
    }
    // These are function pointers filled at run time and are null where the driver lacks the
    // extension, so they have to be tested before the calls.
    if (glDeleteRenderbuffersEXT && glDeleteFramebuffersEXT)
    {
        for (int buffer : {m_colourBuffer, m_depthBuffer})
            if (buffer != -1)
            {
                const GLuint name = static_cast<GLuint>(buffer);
                glDeleteRenderbuffersEXT(1, &name);
            }
        for (int framebuffer : {m_multisampleFramebuffer, m_resolveFramebuffer})
            if (framebuffer != -1)
            {
                const GLuint name = static_cast<GLuint>(framebuffer);
                glDeleteFramebuffersEXT(1, &name);
            }
    }
    // The animations are cut loose, not deleted: callers of GetModelAnimation may still hold them.
    // Only DeleteModelAnimation frees one.
    for (ModelAnimation* animation : m_animations)
        animation->Detach();
}

// Checks the GL functions, builds the shaders, takes over the scene, then creates the framebuffers
// and draws once. On failure it returns at once and leaves what it has created to the destructor.
bool Model::Init()
{
    if (m_renderTexture == -1)
        return false;
    // The result is ignored on purpose of order: errors pending from earlier GL use should be read
    // here and not by the checks that follow.
    CheckErrors();
    InitEntryPoints();
    struct EntryPoint
    {
        const char* name;
        const void* function;
    };
    // The table copies the pointer values, so it must be built after InitEntryPoints has run.
    const EntryPoint entryPoints[] = {
        {"glGenFramebuffersEXT", reinterpret_cast<const void*>(glGenFramebuffersEXT)},
        {"glBindFramebufferEXT", reinterpret_cast<const void*>(glBindFramebufferEXT)},
        {"glDeleteFramebuffersEXT", reinterpret_cast<const void*>(glDeleteFramebuffersEXT)},
        {"glFramebufferTexture2DEXT", reinterpret_cast<const void*>(glFramebufferTexture2DEXT)},
        {"glGenRenderbuffersEXT", reinterpret_cast<const void*>(glGenRenderbuffersEXT)},
        {"glBindRenderbufferEXT", reinterpret_cast<const void*>(glBindRenderbufferEXT)},
        {"glRenderbufferStorageMultisampleEXT", reinterpret_cast<const void*>(glRenderbufferStorageMultisampleEXT)},
        {"glFramebufferRenderbufferEXT", reinterpret_cast<const void*>(glFramebufferRenderbufferEXT)},
        {"glDeleteRenderbuffersEXT", reinterpret_cast<const void*>(glDeleteRenderbuffersEXT)},
        {"glBlitFramebufferEXT", reinterpret_cast<const void*>(glBlitFramebufferEXT)},
        {"glCheckFramebufferStatusEXT", reinterpret_cast<const void*>(glCheckFramebufferStatusEXT)},
        {"glVertexAttribIPointerEXT", reinterpret_cast<const void*>(glVertexAttribIPointerEXT)},
        {"glCreateProgram", reinterpret_cast<const void*>(glCreateProgram)},
        {"glActiveTexture", reinterpret_cast<const void*>(glActiveTexture)},
    };
    for (const EntryPoint& entry : entryPoints)
        if (!entry.function)
        {
            QLOG_WARNING("%s is not supported, 3D models cannot be displayed.", entry.name);
            return false;
        }
    if (CheckErrors())
        return false;

    struct Program
    {
        // A reference to the member, so that the loop below fills the model's own shader pointers.
        std::unique_ptr<Shader>& shader;
        const char* vertex;
        const char* fragment;
    };
    const Program programs[] = {{m_litProgram, kSkinningVertexSource, kLitFragmentSource},
                                {m_toonProgram, kSkinningVertexSource, kToonFragmentSource},
                                {m_shadowProgram, kShadowVertexSource, kShadowFragmentSource}};
    for (const Program& program : programs)
    {
        program.shader = std::make_unique<Shader>(program.vertex, program.fragment);
        if (CheckErrors())
            return false;
        // A trial bind, so that a program the driver rejects shows up here and not during drawing.
        program.shader->Bind();
        program.shader->Unbind();
        if (CheckErrors() || !program.shader->IsLinked())
            return false;
    }

    QLOG_MESSAGE("Loading model \"%s\".", m_path);
    if (!g_pScene)
    {
        QLOG_WARNING("Loading of model \"%s\" failed.", m_path);
        return false;
    }
    m_scene = g_pScene;
    // Has to come before the node list and the bounding box, which both walk the tree.
    if (HasNodeCycle(m_scene->mRootNode))
    {
        QLOG_WARNING("The node tree of model \"%s\" leads back into itself; the model is not loaded.", m_path);
        return false;
    }
    m_nodes = NodesOnce(m_scene->mRootNode);

    // The box starts inside out, so the first vertex replaces both corners. If it is still
    // inverted afterwards, no vertex was found.
    aiVector3D low(1e10f, 1e10f, 1e10f);
    aiVector3D high(-1e10f, -1e10f, -1e10f);
    GetBoundingBox(m_scene->mRootNode, &low, &high);
    // A scene without a vertex has no box: it is placed as a point at the
    // origin, which casts no shadow.
    if (!(low.x <= high.x && low.y <= high.y && low.z <= high.z))
        low = high = aiVector3D(0, 0, 0);
    m_sceneMin = glm::vec3(low.x, low.y, low.z);
    m_sceneMax = glm::vec3(high.x, high.y, high.z);
    g_vSceneMin = m_sceneMin;
    g_vSceneMax = m_sceneMax;
    g_vSceneCenter = (m_sceneMin + m_sceneMax) * 0.5f;

    const unsigned meshes = MeshCount(m_scene);
    // One entry per material, -1 for no texture yet. GenerateTextures and GetTexturePaths index
    // this by material number and rely on its size.
    m_materialTextures.assign(MaterialCount(m_scene), -1);
    m_meshes.clear();
    m_meshes.resize(meshes);
    // A skipped mesh leaves a null entry, which keeps the positions in m_meshes equal to the mesh
    // numbers of the scene.
    for (unsigned i = 0; i < meshes; ++i)
        if (BuildMesh(m_scene->mMeshes[i], static_cast<int>(i), m_path, m_meshes[i]) == eMeshFailsModel)
            return false;
    // Without animations the animator stays null; SetAnimation tests for that.
    if (AnimationCount(m_scene) > 0)
        m_animator = std::make_unique<Animator>(m_scene, 0);
    QLOG_MESSAGE("Model \"%s\" loaded successfully.", m_path);

    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
    // At most 5 samples, or fewer if the driver offers fewer: a maximum of 8 gives 5, a maximum of
    // 4 gives 4.
    m_samples = std::max(0, std::min(5, static_cast<int>(maxSamples)));
    // The caller's bindings are put back below. Draw and read framebuffer are saved separately
    // because binding GL_FRAMEBUFFER_EXT replaces both.
    GLint savedRenderbuffer = 0, savedDraw = 0, savedRead = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_EXT, &savedRenderbuffer);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &savedDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &savedRead);
    GLuint names[2] = {0, 0};
    glGenRenderbuffersEXT(2, names);
    m_colourBuffer = static_cast<int>(names[0]);
    m_depthBuffer = static_cast<int>(names[1]);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, names[0]);
    // Colour and depth storage need the same sample count, or the framebuffer they are attached to
    // is not complete.
    glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, m_samples, GL_RGBA8, kRenderTargetSize,
                                        kRenderTargetSize);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, names[1]);
    glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, m_samples, GL_DEPTH_COMPONENT24, kRenderTargetSize,
                                        kRenderTargetSize);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, static_cast<GLuint>(savedRenderbuffer));
    GLuint framebuffers[2] = {0, 0};
    glGenFramebuffersEXT(2, framebuffers);
    m_multisampleFramebuffer = static_cast<int>(framebuffers[0]);
    m_resolveFramebuffer = static_cast<int>(framebuffers[1]);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffers[0]);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, names[0]);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, names[1]);
    const GLenum multisampleStatus = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffers[1]);
    // The second framebuffer has the render texture itself as its colour attachment, so whatever
    // is written to it ends up in the picture.
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                              static_cast<GLuint>(m_renderTexture), 0);
    const GLenum resolveStatus = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, static_cast<GLuint>(savedDraw));
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, static_cast<GLuint>(savedRead));
    if (CheckErrors())
        return false;
    // Judged only now, after the bindings are restored, so that a failure does not leave the
    // caller on one of these framebuffers.
    if (multisampleStatus != GL_FRAMEBUFFER_COMPLETE_EXT || resolveStatus != GL_FRAMEBUFFER_COMPLETE_EXT)
    {
        QLOG_WARNING("The render target of model \"%s\" is not complete.", m_path);
        return false;
    }

    Draw(0, 25.0);
    // Update adds 90 to the direction, so -90 means rotation 0.
    Update(-90);
    return true;
}

// Reads the outfit again on each call, so edited values show without reloading the model. The
// placement comes first because the shadow quad and the camera height are derived from it.
void Model::Update(int direction)
{
    m_rotation = static_cast<float>(direction + 90);
    m_scale = static_cast<float>(m_outfit.GetInt(Fld::OutfitModelScaleFactor)) / 100.0f;
    const Placement placement = ComputePlacement(m_sceneMin, m_sceneMax, m_scale, m_rotation);
    m_modelMatrix = placement.modelMatrix;
    const float h = static_cast<float>(placement.shadowHalf);
    // A negative scale gives a negative half size; like zero or a non-finite value, it turns the
    // shadow off.
    m_shadowPossible = placement.shadowHalf > 0 && std::isfinite(placement.shadowHalf);
    // The quad lies in the plane y = 0, with the corners in the order g_vTexCoords and g_vIndices
    // expect.
    m_shadowQuad = {glm::vec4(-h, 0, -h, 1), glm::vec4(h, 0, -h, 1), glm::vec4(h, 0, h, 1), glm::vec4(-h, 0, h, 1)};
    g_vVertices = m_shadowQuad;

    // The height is a percentage of half the scaled model height, negated: 50 percent with extent
    // 2 and scale 1 gives -0.5.
    m_camera->SetHeight(static_cast<float>(m_outfit.GetInt(Fld::OutfitCameraHeight)) / 100.0f * placement.extents.y *
                        m_scale * -0.5f);
    m_camera->SetAngle(static_cast<float>(m_outfit.GetInt(Fld::OutfitCameraAngle)));
    m_camera->Update();
    // Asked after the camera has taken in height and angle, so the rectangle is only recalculated
    // when the view moved.
    if (m_camera->HasChanged())
        CalculateRelativeRect();

    m_light->SetPosition(glm::vec3(m_outfit.GetFloat(Fld::OutfitLightPosX), m_outfit.GetFloat(Fld::OutfitLightPosY),
                                   m_outfit.GetFloat(Fld::OutfitLightPosZ)));
    m_light->SetDiffuse(ColourOf(m_outfit.GetInt(Fld::OutfitLightColor)));
    m_light->SetAmbient(ColourOf(m_outfit.GetInt(Fld::OutfitAmbientLightColor)));

    ReadDrawSettings();
}

void Model::ReadDrawSettings()
{
    // Shared by the constructor and Update, so both see the same settings.
    ReadShadow();
    m_toon = m_outfit.GetBool(Fld::OutfitModelUseToonShading);
    SetToonNuances(m_outfit.GetInt(Fld::OutfitModelToonNuances));
    m_contour = m_outfit.GetBool(Fld::OutfitModelShowOutline);
    m_contourColour = ColourOf(m_outfit.GetInt(Fld::OutfitModelOutlineColor));
    // The width is stored in tenths: 15 becomes 1.5.
    m_contourWidth = static_cast<float>(m_outfit.GetInt(Fld::OutfitModelOutlineWidth)) / 10.0f;
}

void Model::ReadShadow()
{
    // Current data versions keep the shadow as a kind (0 for none; every
    // other kind draws the blob shadow, the one shadow a model has) and a
    // visibility in percent; the versions before them had a switch and a
    // translucency, read while the schema is set up for such a version
    // (their records hold those, the newer fields only their defaults).
    // The translucency is kept in 0..1 either way, as the shadow stage
    // takes it.
    if (OutfitHasField(Fld::OutfitModelShowShadow))
        m_showShadow = m_outfit.GetBool(Fld::OutfitModelShowShadow);
    else if (OutfitHasField(Fld::OutfitModelShadow))
        m_showShadow = m_outfit.GetInt(Fld::OutfitModelShadow) != 0;
    // Visibility is the opposite of translucency and is therefore inverted: visibility 30 gives
    // 0.7, translucency 30 gives 0.3. Values are clamped to 0 to 100 before the division. If the
    // schema has neither field, the member keeps its value.
    if (OutfitHasField(Fld::OutfitModelShadowTranslucency))
        m_shadowTranslucency =
            static_cast<float>(std::max(0, std::min(100, m_outfit.GetInt(Fld::OutfitModelShadowTranslucency)))) /
            100.0f;
    else if (OutfitHasField(Fld::OutfitModelShadowVisibility))
        m_shadowTranslucency =
            1.0f - static_cast<float>(std::max(0, std::min(100, m_outfit.GetInt(Fld::OutfitModelShadowVisibility)))) /
                       100.0f;
}

void Model::SetToonNuances(int nuances)
{
    // Update comes through here each time; an unchanged count must not rebuild the ramp and its
    // texture.
    if (nuances == m_toonNuances)
        return;
    m_toonNuances = nuances;
    m_toonRamp = BuildToonRamp(nuances);
    if (!SDL_GL_GetCurrentContext()) // no context: no texture, the ramp stays in memory
        return;
    if (m_toonTexture != -1)
    {
        const GLuint old = static_cast<GLuint>(m_toonTexture);
        glDeleteTextures(1, &old);
        m_toonTexture = -1;
    }
    // The 1D texture bound by the caller is remembered and bound again after the upload.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_1D, &bound);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_1D, texture);
    // Nearest filtering keeps hard edges between the light levels. It also makes the texture
    // usable with level 0 alone, which the default minifying filter would not allow.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, kToonTexels, 0, GL_RGB, GL_FLOAT, m_toonRamp.data());
    glBindTexture(GL_TEXTURE_1D, static_cast<GLuint>(bound));
    m_toonTexture = static_cast<int>(texture);
}

// Only widens the box passed in, so the caller must preset min and max, as Init does with its
// inverted box. Vertices are taken as stored in the meshes; node transformations are not applied.
void Model::GetBoundingBox(const aiNode* root, aiVector3D* min, aiVector3D* max) const
{
    if (!m_scene)
        return;
    for (const aiNode* node : NodesOnce(root))
        for (unsigned i = 0; i < NodeMeshCount(node); ++i)
        {
            // Node entries are mesh numbers from the file and may lie outside the scene's list.
            if (node->mMeshes[i] >= MeshCount(m_scene))
                continue;
            const aiMesh* mesh = m_scene->mMeshes[node->mMeshes[i]];
            if (!mesh || !mesh->mVertices)
                continue;
            for (unsigned v = 0; v < mesh->mNumVertices; ++v)
            {
                const aiVector3D& p = mesh->mVertices[v];
                min->x = std::min(min->x, p.x);
                min->y = std::min(min->y, p.y);
                min->z = std::min(min->z, p.z);
                max->x = std::max(max->x, p.x);
                max->y = std::max(max->y, p.y);
                max->z = std::max(max->z, p.z);
            }
        }
}

const Mesh* Model::GetMesh(unsigned index) const
{
    // Null means either a number out of range or a mesh that was skipped on loading, so callers
    // have to check.
    return index < m_meshes.size() ? m_meshes[index].get() : nullptr;
}

int Model::GetMaterialTexture(unsigned material) const
{
    // Besides -1, a result of 0 also means no texture; see GetTexturePaths.
    return material < m_materialTextures.size() ? m_materialTextures[material] : -1;
}

// Lists the GL names this model created, each with a letter for its kind: p program, s shader, t
// texture, r renderbuffer, f framebuffer. The render texture is left out, as it belongs to the
// picture.
std::vector<std::pair<char, unsigned>> Model::GetGlNames() const
{
    std::vector<std::pair<char, unsigned>> names;
    for (const Shader* shader : {m_litProgram.get(), m_toonProgram.get(), m_shadowProgram.get()})
        if (shader)
        {
            names.emplace_back('p', shader->GetProgram());
            names.emplace_back('s', shader->GetVertexShader());
            names.emplace_back('s', shader->GetFragmentShader());
        }
    for (int texture : m_materialTextures)
        if (texture > 0)
            names.emplace_back('t', static_cast<unsigned>(texture));
    if (m_toonTexture != -1)
        names.emplace_back('t', static_cast<unsigned>(m_toonTexture));
    for (int buffer : {m_colourBuffer, m_depthBuffer})
        if (buffer != -1)
            names.emplace_back('r', static_cast<unsigned>(buffer));
    for (int framebuffer : {m_multisampleFramebuffer, m_resolveFramebuffer})
        if (framebuffer != -1)
            names.emplace_back('f', static_cast<unsigned>(framebuffer));
    return names;
}

void Model::SetTexturePaths(std::vector<TCharHolder> paths)
{
    // Replaces the whole list and uploads at once, so a GL context must be current.
    m_texturePaths = std::move(paths);
    GenerateTextures();
}

void Model::GenerateTextures()
{
    if (!m_scene)
        return;
    // Path i belongs to material i. Fewer paths than materials are accepted, and the remaining
    // materials keep their textures; more paths would index past m_materialTextures.
    if (MaterialCount(m_scene) < m_texturePaths.size())
    {
        QLOG_WARNING("The number of textures in the QPF file and the model file \"%s\" differ.", m_path);
        return;
    }
    GLint alignment = 4, bound = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // Pixel rows come without padding. At 3 bytes per pixel a row of width 5 has 15 bytes, and
    // with the default alignment of 4 GL would step 16 and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t i = 0; i < m_texturePaths.size(); ++i)
    {
        const wxFileName file{wxString(m_texturePaths[i])};
        TPictureIO picture;
        const bool loaded = picture.LoadPicture(file, TPictureIO::eLoadDecodeOnly) && picture.GetMemoryData() &&
                            (picture.GetBytesPerPixel() == 3 || picture.GetBytesPerPixel() == 4);
        // The old texture goes even if the new file could not be loaded, so the material ends up
        // without a texture and not with an outdated one.
        if (m_materialTextures[i] > 0)
        {
            const GLuint old = static_cast<GLuint>(m_materialTextures[i]);
            glDeleteTextures(1, &old);
            m_materialTextures[i] = -1;
        }
        if (!loaded)
        {
            QLOG_WARNING("The texture file \"%s\" of model \"%s\" was not found.", file.GetName(), m_path);
            continue;
        }
        const bool alpha = picture.GetBytesPerPixel() == 4;
        // The source format follows the byte order of the decoded picture; the internal format
        // depends only on whether there is alpha.
        const GLenum format = picture.IsRGBOrder() ? (alpha ? GL_RGBA : GL_RGB) : (alpha ? GL_BGRA : GL_BGR);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Has to be set before glTexImage2D, as the upload is what generates the smaller levels.
        // The mipmap filter above needs them.
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_RGBA : GL_RGB, picture.GetMemWidth(), picture.GetMemHeight(), 0,
                     format, GL_UNSIGNED_BYTE, picture.GetMemoryData());
        m_materialTextures[i] = static_cast<int>(texture);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// More than a getter: it releases the material textures and rebuilds the path list from the
// diffuse entries of the scene's materials. The model has no material textures afterwards until
// SetTexturePaths or GenerateTextures runs.
std::vector<TCharHolder> Model::GetTexturePaths()
{
    m_texturePaths.clear();
    for (unsigned i = 0; i < MaterialCount(m_scene); ++i)
    {
        if (m_materialTextures[i] > 0)
        {
            const GLuint old = static_cast<GLuint>(m_materialTextures[i]);
            glDeleteTextures(1, &old);
        }
        // Marks the texture as released, so that neither the destructor nor GenerateTextures
        // deletes the name again.
        m_materialTextures[i] = 0;
        aiString name;
        const aiMaterial* material = m_scene->mMaterials[i];
        if (material)
            material->GetTexture(aiTextureType_DIFFUSE, 0, &name);
        // A material that is null or has no diffuse texture still adds an entry, since the list is
        // matched to the materials by position.
        m_texturePaths.emplace_back(GetFullPath(m_path, name.C_Str()));
    }
    return m_texturePaths;
}

// Each call makes a new object that the model also records, to detach it on destruction. The
// result is never null: for an unknown index it carries the index -1 as unsigned and 0 ticks per
// second.
ModelAnimation* Model::GetModelAnimation(unsigned index)
{
    ModelAnimation* animation = new ModelAnimation(this);
    if (m_scene && index < AnimationCount(m_scene) && m_scene->mAnimations[index])
    {
        const aiAnimation* source = m_scene->mAnimations[index];
        // All animations of a model share its one render target, so they show whatever was drawn
        // last.
        animation->SetRenderedSprite(m_renderTarget);
        animation->SetTextureIndex(static_cast<unsigned>(m_renderTexture));
        animation->SetAnimationIndex(index);
        animation->SetDurationInTicks(source->mDuration);
        animation->SetTicksPerSecond(source->mTicksPerSecond);
        animation->SetAnimationName(TextFromUtf8(source->mName.C_Str()));
    }
    else
    {
        animation->SetAnimationIndex(static_cast<unsigned>(-1));
        animation->SetTicksPerSecond(0.0);
    }
    animation->SetModelPath(m_path);
    m_animations.push_back(animation);
    return animation;
}

// Frees only animations recorded by this model; other pointers are left alone. Returns how many
// remain, so a caller can tell when the last one is gone.
unsigned Model::DeleteModelAnimation(ModelAnimation* animation)
{
    const auto found = std::find(m_animations.begin(), m_animations.end(), animation);
    if (found != m_animations.end())
    {
        m_animations.erase(found);
        delete animation;
    }
    return static_cast<unsigned>(m_animations.size());
}

void Model::SetAnimation(unsigned index)
{
    // Selecting the current animation again does nothing, so the animator is not set anew.
    if (index == m_currentAnimation)
        return;
    // The index is stored even if the scene has no such animation; the animator then stays on its
    // previous one.
    m_currentAnimation = index;
    if (m_scene && index < AnimationCount(m_scene) && m_animator)
        m_animator->SetAnimationIndex(index);
}

} // namespace modellib
