// A 3D model shown through the frame animations of an outfit.
//
// A Model draws one imported scene into its own 1024 x 1024 render target:
// it keeps the meshes' vertex data in main memory, three programs, a camera,
// a light, an animator, one texture per material and a toon ramp, and reads
// every parameter from the outfit record each frame.
//
// The scene is Assimp's data types, supplied from outside (the model
// container's scene source): SetCurrentScene between the construction of a
// model and its Init;
// the model keeps that scene (not owned) and reads only it from then on, so
// models of different scenes draw side by side. The scene is outside data:
// null arrays count as empty, a mesh whose faces are not triangles of its
// own vertices is skipped with a warning, weights of vertices that do not
// exist fail the model, bones from 60 on are dropped with a warning (the
// skinning stage has 60 matrices), out-of-range materials draw untextured
// and out-of-range node meshes are skipped. A node listed under several
// parents is measured and drawn once; a node tree that leads back into
// itself fails the model with a warning.
//
// The render target comes from a settable provider: by default the
// renderer's empty 1024 x 1024 sprite, on an atlas page of its own whose
// texture the model draws into (a target without texture stops Init at its
// first step). The target's picture owns its texture; the model never
// deletes it.
//
// Drawing renders into a multisampled framebuffer, resolves it into the
// render texture and restores every part of GL state it touched, so the
// 2-D renderer's state caches stay true.
#pragma once

#include "datastruct/object.h"

#include "baselib/charholder.h"

#include <assimp/scene.h>
#include <glm/glm.hpp>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TPictureIO;

namespace modellib
{

class Animator;
class Camera;
class Light;
class Shader;
class ModelAnimation;

// The current scene: set from outside between a model's construction and
// its Init; a model's construction empties it.
extern const aiScene* g_pScene;
// The box around the raw vertex positions of the last scene loaded, and its
// centre.
extern glm::vec3 g_vSceneMin;
extern glm::vec3 g_vSceneMax;
extern glm::vec3 g_vSceneCenter;
// The blob-shadow quad of the last model updated, its texture coordinates
// and its two triangles.
extern std::array<glm::vec4, 4> g_vVertices;
extern const std::array<glm::vec2, 4> g_vTexCoords;
extern const std::array<unsigned, 6> g_vIndices;

void SetCurrentScene(const aiScene* scene);

constexpr int kRenderTargetSize = 1024;
constexpr int kMaxBones = 60;
constexpr int kToonTexels = 128;

// The render target a model draws into: the picture that shows it (owned by
// the model from then on; it owns the texture) and its GL texture (-1 for
// none).
struct RenderTarget
{
    TPictureIO* picture = nullptr;
    int texture = -1;
};
typedef std::function<RenderTarget()> TRenderTargetProvider;

// One loaded mesh, in main memory.
struct Mesh
{
    std::vector<glm::vec4> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> colours;
    std::vector<glm::vec2> texCoords;
    std::vector<glm::vec4> boneWeights;
    std::vector<std::array<int, 4>> boneIndices;
    std::vector<unsigned> indices;
    unsigned materialIndex = 0;
    unsigned faceCount = 0;
    unsigned vertexCount = 0;
    unsigned boneCount = 0;
};

enum TMeshBuild
{
    eMeshLoaded,
    eMeshSkipped,
    eMeshFailsModel
};

// Builds the mesh of scene mesh `index` (no GL): skips it (with the warning
// where there is one) or fails the model (bad bone weights, logged).
TMeshBuild BuildMesh(const aiMesh* source, int index, const wxString& path, std::unique_ptr<Mesh>& out);

// The 128 RGB texels of the toon ramp for n levels.
std::vector<float> BuildToonRamp(int nuances);

// 0xRRGGBB as (R, G, B, 1) in 0..1.
glm::vec4 ColourOf(int rgb);

// The model's placement from the scene box: extents, the model matrix for
// scale and rotation (degrees), and the shadow quad's half side (0 when the
// scale gives no shadow).
struct Placement
{
    glm::vec3 extents{0.0f};
    float diagonal = 1.0f;
    glm::mat4 modelMatrix{1.0f};
    double shadowHalf = 0.0;
};
Placement ComputePlacement(const glm::vec3& sceneMin, const glm::vec3& sceneMax, float scale, float rotation);

// The part of `rect` the model covers, from its projected origin and
// relative rect (minimum x, maximum y, maximum x, minimum y); each axis falls
// back to the whole rectangle when the narrowed one does not fit. A model
// origin behind the eye gives the rectangle as it is.
wxRect NarrowRect(const glm::mat4& mvp, const std::array<float, 4>& relativeRect, const wxRect& rect);

class Model
{
public:
    explicit Model(const TQuorvellanObject& outfit);
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Loads the current scene and prepares the GL objects; false when the
    // model cannot be shown (the destructor still frees what was made).
    bool Init();
    // Refreshes every parameter from the outfit and turns the model to the
    // direction (degrees; -1 for objects without one).
    void Update(int direction);

    // Poses the skeleton at `time` ms and renders into the render texture.
    void Draw(long time, double ticksPerSecond);
    void CalculateRelativeRect();
    wxRect GetCurrentRect(const wxRect& rect) const;
    wxPoint GetAnimationCenter() const;
    float GetScaleFactor() const;

    void SetTexturePaths(std::vector<TCharHolder> paths);
    void GenerateTextures();
    std::vector<TCharHolder> GetTexturePaths();
    void SetToonNuances(int nuances);
    // Widens min and max by the vertices of the meshes of every node under
    // `node`, each node once.
    void GetBoundingBox(const aiNode* node, aiVector3D* min, aiVector3D* max) const;

    void SetScale(float scale) { m_scale = scale; }
    void SetRotation(float rotation) { m_rotation = rotation; }
    void SetToon(bool toon) { m_toon = toon; }
    void SetContour(bool contour) { m_contour = contour; }
    void SetContourColor(const glm::vec4& colour) { m_contourColour = colour; }
    void SetContourWidth(float width) { m_contourWidth = width; }
    // The shadow settings; Update overwrites them from the shadow fields
    // the outfit table has (kind and visibility in current data versions,
    // switch and translucency in older ones).
    void SetShowShadow(bool show) { m_showShadow = show; }
    void SetShadowTranslucency(float translucency) { m_shadowTranslucency = translucency; }

    // The render target provider of every later model (empty: the
    // renderer's empty sprite).
    static void SetRenderTargetProvider(TRenderTargetProvider provider);

    // What drawing, the model animations and the tests read.
    const wxString& GetPath() const { return m_path; }
    TPictureIO* GetRenderTarget() const { return m_renderTarget; }
    int GetRenderTexture() const { return m_renderTexture; }
    const aiScene* GetScene() const { return m_scene; }
    Animator* GetAnimator() const { return m_animator.get(); }
    const Mesh* GetMesh(unsigned index) const;
    const std::vector<float>& GetToonRamp() const { return m_toonRamp; }
    int GetToonNuances() const { return m_toonNuances; }
    const glm::mat4& GetModelMatrix() const { return m_modelMatrix; }
    const std::array<float, 4>& GetRelativeRect() const { return m_relativeRect; }
    float GetScale() const { return m_scale; }
    float GetRotation() const { return m_rotation; }
    bool GetToon() const { return m_toon; }
    bool GetContour() const { return m_contour; }
    glm::vec4 GetContourColor() const { return m_contourColour; }
    float GetContourWidth() const { return m_contourWidth; }
    bool GetShowShadow() const { return m_showShadow; }
    float GetShadowTranslucency() const { return m_shadowTranslucency; }
    const Camera& GetCamera() const { return *m_camera; }
    const Light& GetLight() const { return *m_light; }
    int GetMaterialTexture(unsigned material) const;
    int GetSamples() const { return m_samples; }
    // Every GL name the model made (programs, shaders, textures,
    // renderbuffers, framebuffers), for the tests' leak checks.
    std::vector<std::pair<char, unsigned>> GetGlNames() const;

    // The animation list (model animations of the frame animations).
    ModelAnimation* GetModelAnimation(unsigned index);
    unsigned DeleteModelAnimation(ModelAnimation* animation);
    void SetAnimation(unsigned index);
    bool IsRunning(unsigned index) const { return index == m_currentAnimation; }
    unsigned GetAnimationCount() const { return static_cast<unsigned>(m_animations.size()); }
    unsigned GetCurrentAnimation() const { return m_currentAnimation; }

private:
    // Draws the meshes of one node (its children are not followed).
    void RenderNode(const aiNode* node);
    void DrawMesh(unsigned sceneMeshIndex);
    void DrawShadow();
    // Shadow, toon and contour settings from the outfit.
    void ReadDrawSettings();
    void ReadShadow();
    glm::mat4 Mvp() const;

    int m_depthBuffer = -1;
    int m_colourBuffer = -1;
    int m_multisampleFramebuffer = -1;
    int m_resolveFramebuffer = -1;
    int m_renderTexture = -1;
    int m_toonTexture = -1;
    unsigned m_currentAnimation = 0;
    std::unique_ptr<Animator> m_animator;
    float m_scale = 1.0f;
    float m_rotation = 0.0f;
    glm::mat4 m_modelMatrix{1.0f};
    bool m_showShadow = false;
    float m_shadowTranslucency = 0.0f;
    bool m_toon = false;
    int m_toonNuances = -1000000;
    bool m_contour = false;
    glm::vec4 m_contourColour{0.0f, 0.0f, 0.0f, 1.0f};
    float m_contourWidth = 0.0f;
    TQuorvellanObject m_outfit;
    TPictureIO* m_renderTarget = nullptr;
    std::unique_ptr<Shader> m_litProgram;
    std::unique_ptr<Shader> m_toonProgram;
    std::unique_ptr<Shader> m_shadowProgram;
    std::unique_ptr<Light> m_light;
    std::unique_ptr<Camera> m_camera;
    wxString m_path;
    const aiScene* m_scene = nullptr;
    std::vector<std::unique_ptr<Mesh>> m_meshes;
    // The scene's nodes in drawing order, each once.
    std::vector<const aiNode*> m_nodes;
    std::vector<ModelAnimation*> m_animations;
    std::vector<TCharHolder> m_texturePaths;
    std::vector<int> m_materialTextures;
    std::array<float, 4> m_savedClearColour{};
    std::array<float, 4> m_relativeRect{1.0f, 0.0f, 0.0f, 1.0f};
    std::vector<float> m_toonRamp;
    glm::vec3 m_sceneMin{0.0f};
    glm::vec3 m_sceneMax{0.0f};
    std::array<glm::vec4, 4> m_shadowQuad{};
    bool m_shadowPossible = false;
    int m_samples = 0;
};

} // namespace modellib
