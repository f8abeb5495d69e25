// Scenes built in code for the model tests: Assimp's own types, filled the
// way an importer fills them (arrays made with new[], owned by the scene).
#pragma once

#include <assimp/scene.h>

#include <deque>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace scenes
{

template <class T>
T* Array(const std::vector<T>& values)
{
    if (values.empty())
        return nullptr;
    T* array = new T[values.size()];
    for (size_t i = 0; i < values.size(); ++i)
        array[i] = values[i];
    return array;
}

template <class T>
T** Pointers(const std::vector<T*>& values)
{
    if (values.empty())
        return nullptr;
    T** array = new T*[values.size()];
    for (size_t i = 0; i < values.size(); ++i)
        array[i] = values[i];
    return array;
}

inline aiNode* Node(const char* name, const aiMatrix4x4& transform = aiMatrix4x4(),
                    std::vector<unsigned> meshes = {}, std::vector<aiNode*> children = {})
{
    aiNode* node = new aiNode(name);
    node->mTransformation = transform;
    node->mNumMeshes = static_cast<unsigned>(meshes.size());
    node->mMeshes = Array(meshes);
    if (!children.empty())
        node->addChildren(static_cast<unsigned>(children.size()), children.data());
    return node;
}

inline aiMatrix4x4 Translation(float x, float y, float z)
{
    aiMatrix4x4 m;
    aiMatrix4x4::Translation(aiVector3D(x, y, z), m);
    return m;
}

inline aiMatrix4x4 RotationZ(float radians)
{
    aiMatrix4x4 m;
    aiMatrix4x4::RotationZ(radians, m);
    return m;
}

inline aiNodeAnim* Channel(const char* node, std::vector<aiVectorKey> positions,
                           std::vector<aiQuatKey> rotations = {}, std::vector<aiVectorKey> scalings = {})
{
    aiNodeAnim* channel = new aiNodeAnim;
    channel->mNodeName = aiString(node);
    channel->mNumPositionKeys = static_cast<unsigned>(positions.size());
    channel->mPositionKeys = Array(positions);
    channel->mNumRotationKeys = static_cast<unsigned>(rotations.size());
    channel->mRotationKeys = Array(rotations);
    channel->mNumScalingKeys = static_cast<unsigned>(scalings.size());
    channel->mScalingKeys = Array(scalings);
    return channel;
}

inline aiAnimation* Animation(const char* name, double duration, double ticksPerSecond,
                              std::vector<aiNodeAnim*> channels)
{
    aiAnimation* animation = new aiAnimation;
    animation->mName = aiString(name);
    animation->mDuration = duration;
    animation->mTicksPerSecond = ticksPerSecond;
    animation->mNumChannels = static_cast<unsigned>(channels.size());
    animation->mChannels = Pointers(channels);
    return animation;
}

inline aiBone* Bone(const char* name, std::vector<aiVertexWeight> weights, const aiMatrix4x4& offset = aiMatrix4x4())
{
    aiBone* bone = new aiBone;
    bone->mName = aiString(name);
    bone->mNumWeights = static_cast<unsigned>(weights.size());
    bone->mWeights = Array(weights);
    bone->mOffsetMatrix = offset;
    return bone;
}

// A mesh of triangles; normals all `normal` unless given empty.
inline aiMesh* Mesh(std::vector<aiVector3D> positions, std::vector<std::vector<unsigned>> faces,
                    aiVector3D normal = aiVector3D(0, 0, 1), unsigned material = 0)
{
    aiMesh* mesh = new aiMesh;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = static_cast<unsigned>(positions.size());
    mesh->mVertices = Array(positions);
    mesh->mNormals = Array(std::vector<aiVector3D>(positions.size(), normal));
    mesh->mNumFaces = static_cast<unsigned>(faces.size());
    mesh->mFaces = faces.empty() ? nullptr : new aiFace[faces.size()];
    for (size_t i = 0; i < faces.size(); ++i)
    {
        mesh->mFaces[i].mNumIndices = static_cast<unsigned>(faces[i].size());
        mesh->mFaces[i].mIndices = Array(faces[i]);
    }
    mesh->mMaterialIndex = material;
    return mesh;
}

inline void SetBones(aiMesh* mesh, std::vector<aiBone*> bones)
{
    mesh->mNumBones = static_cast<unsigned>(bones.size());
    mesh->mBones = Pointers(bones);
}

// A scene owning the root, meshes, `materials` empty materials and the
// animations.
inline std::unique_ptr<aiScene> Scene(aiNode* root, std::vector<aiMesh*> meshes = {}, unsigned materials = 1,
                                      std::vector<aiAnimation*> animations = {})
{
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = root;
    scene->mNumMeshes = static_cast<unsigned>(meshes.size());
    scene->mMeshes = Pointers(meshes);
    std::vector<aiMaterial*> made;
    for (unsigned i = 0; i < materials; ++i)
        made.push_back(new aiMaterial);
    scene->mNumMaterials = materials;
    scene->mMaterials = Pointers(made);
    scene->mNumAnimations = static_cast<unsigned>(animations.size());
    scene->mAnimations = Pointers(animations);
    return scene;
}

// Makes the node graph under `root` a tree again: a node listed under
// several parents (or under itself or a descendant) stays only where a
// breadth-first walk first meets it, so that the scene deletes each node
// once.
inline void Untangle(aiNode* root)
{
    if (!root)
        return;
    std::set<aiNode*> seen{root};
    std::deque<aiNode*> queue{root};
    while (!queue.empty())
    {
        aiNode* node = queue.front();
        queue.pop_front();
        std::vector<aiNode*> kept;
        for (unsigned i = 0; node->mChildren && i < node->mNumChildren; ++i)
        {
            aiNode* child = node->mChildren[i];
            if (child && seen.insert(child).second)
            {
                child->mParent = node;
                kept.push_back(child);
                queue.push_back(child);
            }
        }
        delete[] node->mChildren;
        node->mChildren = Pointers(kept);
        node->mNumChildren = static_cast<unsigned>(kept.size());
    }
}

// A scene whose nodes share children or form a cycle, untangled before it
// is deleted.
struct TangledScene
{
    std::unique_ptr<aiScene> scene;
    explicit TangledScene(std::unique_ptr<aiScene> made) : scene(std::move(made)) {}
    ~TangledScene()
    {
        if (scene)
            Untangle(scene->mRootNode);
    }
    TangledScene(TangledScene&&) = default;
    aiScene* get() const { return scene.get(); }
};

// Lists `children` (repeats allowed) as the children of `parent`, after
// those it has.
inline void Link(aiNode* parent, std::vector<aiNode*> children)
{
    std::vector<aiNode*> all(parent->mChildren, parent->mChildren + (parent->mChildren ? parent->mNumChildren : 0));
    all.insert(all.end(), children.begin(), children.end());
    delete[] parent->mChildren;
    parent->mChildren = Pointers(all);
    parent->mNumChildren = static_cast<unsigned>(all.size());
}

// A chain of `length` nodes from the root down, each listing the next one
// twice (2^(length-1) paths to the last); every node holds mesh 0 when
// `withMesh`.
inline aiNode* DoubledChain(int length, bool withMesh)
{
    std::vector<aiNode*> nodes;
    for (int i = 0; i < length; ++i)
        nodes.push_back(Node(("n" + std::to_string(i)).c_str(), aiMatrix4x4(),
                             withMesh ? std::vector<unsigned>{0} : std::vector<unsigned>{}));
    for (int i = 0; i + 1 < length; ++i)
        Link(nodes[i], {nodes[i + 1], nodes[i + 1]});
    return nodes.front();
}

} // namespace scenes
