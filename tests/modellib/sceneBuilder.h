// Scenes built in code for the model tests: Assimp's own types, filled the
// way an importer fills them (arrays made with new[], owned by the scene).
#pragma once

#include <assimp/scene.h>

#include <initializer_list>
#include <memory>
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

} // namespace scenes
