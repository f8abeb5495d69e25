// Skeletal animation.
//
// The animator mirrors the node tree of a scene in AnimationNode objects,
// evaluates the keys of one of the scene's animations into local node
// transforms, carries them down the tree into global transforms (each
// global is its parent's global times its own local, computed top-down) and
// turns those into the bone matrices the skinning stage multiplies vertices
// with. Matrices are Assimp's row-major matrices.
//
// The scene is not owned and is outside data: null arrays count as empty,
// key lists are used only when both their count and their array are there,
// and the node tree is followed to a depth of 1000 at most. A node listed
// under more than one parent (or under itself) is walked once, where it is
// first reached; the tree mirrors it there only.
#pragma once

#include <assimp/scene.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace modellib
{

struct AnimationNode
{
    explicit AnimationNode(const std::string& nodeName) : name(nodeName) {}
    // Deletes the children, recursively.
    ~AnimationNode();
    AnimationNode(const AnimationNode&) = delete;
    AnimationNode& operator=(const AnimationNode&) = delete;

    std::string name;
    AnimationNode* parent = nullptr;
    std::vector<AnimationNode*> children;
    aiMatrix4x4 local;
    aiMatrix4x4 global;
    // The channel of the current animation driving this node; -1 for none.
    int channelIndex = -1;
};

class Animator
{
public:
    // Finds the node of every bone of every mesh, then selects `index`.
    Animator(const aiScene* scene, unsigned index);
    ~Animator();
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    // Selects the animation and rebuilds the node tree. An index past the
    // scene's animations leaves every node without a channel (the rest pose)
    // and takes the timing from animation 0.
    void SetAnimationIndex(unsigned index);
    unsigned GetAnimationIndex() const { return m_currentIndex; }
    // Poses the tree for `time` milliseconds; ticks per second of 0 or less
    // (or NaN) count as 15. Nothing for a duration that is not positive.
    void UpdateAnimation(long time, double ticksPerSecond);
    // The bone matrices of mesh `meshIndex` of the node, each bone taking a
    // bind-pose vertex into the posed skeleton in the node's coordinates.
    // An index past the node's meshes returns the list as it was.
    const std::vector<aiMatrix4x4>& GetBoneMatrices(const aiNode* node, unsigned meshIndex);
    // The node's global transform; the identity for a node not in the tree.
    const aiMatrix4x4& GetGlobalTransform(const aiNode* node) const;
    // The time of the last update in ticks.
    double GetLastTime() const { return m_lastTime; }
    // The evaluated local transform of every channel, as the last update
    // left them (before a GetBoneMatrices call reuses the list).
    const std::vector<aiMatrix4x4>& GetTransforms() const { return m_transforms; }

private:
    AnimationNode* CreateNodeTree(const aiNode* node, AnimationNode* parent, int depth);
    static void CalculateGlobalTransform(AnimationNode* node);
    static void UpdateTransforms(AnimationNode* node, const std::vector<aiMatrix4x4>& transforms);
    void DeleteTree();

    std::map<const aiNode*, AnimationNode*> m_nodeMap;
    // The node of each bone, by the scene's mesh index and the bone's index
    // in its mesh (null where no node has the bone's name): found once, so
    // that a frame's bone matrices look no name up.
    std::vector<std::vector<const aiNode*>> m_boneNodes;
    double m_lastTime = 0.0;
    std::vector<std::array<unsigned, 3>> m_keyCache;
    std::vector<aiMatrix4x4> m_transforms;
    aiMatrix4x4 m_identity;
    const aiScene* m_scene = nullptr;
    AnimationNode* m_root = nullptr;
    unsigned m_currentIndex = static_cast<unsigned>(-1);
    // The index last asked for (before the fall-back to animation 0).
    unsigned m_askedIndex = static_cast<unsigned>(-1);
    const aiAnimation* m_current = nullptr;
};

// The scene's animations, meshes and children as the models see them: a
// null array counts as empty.
unsigned AnimationCount(const aiScene* scene);
unsigned MeshCount(const aiScene* scene);
unsigned MaterialCount(const aiScene* scene);
unsigned ChildCount(const aiNode* node);
unsigned NodeMeshCount(const aiNode* node);
unsigned BoneCount(const aiMesh* mesh);

// Every node under `root` (itself included) once, in the order a depth-first
// walk first reaches it, to a depth of 1000; null children are left out.
// A node shared by several parents costs one visit, not one per path.
std::vector<const aiNode*> NodesOnce(const aiNode* root);
// Whether a node under `root` lists one of its own ancestors (or itself)
// among its children, at any depth. Shared children alone are no cycle.
bool HasNodeCycle(const aiNode* root);

} // namespace modellib
