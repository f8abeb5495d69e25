// Imported model scenes as outside data: the bytes describe a scene (node
// tree, meshes with faces and bone weights, animations with keys), which
// goes through mesh building and the skeletal animator as a model's Init
// and draws take it. Nothing may crash or read out of bounds, and a mesh
// that is built holds only triangles of its own vertices and bone slots
// below 60.
#include "modellib/animator.h"
#include "modellib/model.h"

#include "baselib/log.h"

#include <assimp/scene.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
class Bytes
{
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    unsigned Next(unsigned modulo)
    {
        const unsigned value = m_at < m_size ? m_data[m_at++] : 0;
        return modulo ? value % modulo : value;
    }
    float Float() { return (static_cast<int>(Next(0)) - 128) / 16.0f; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

aiString Name(unsigned i)
{
    return aiString("n" + std::to_string(i));
}

std::unique_ptr<aiScene> BuildScene(Bytes& in)
{
    auto scene = std::make_unique<aiScene>();
    const unsigned meshCount = in.Next(4);
    scene->mNumMeshes = meshCount;
    scene->mMeshes = meshCount ? new aiMesh*[meshCount] : nullptr;
    for (unsigned m = 0; m < meshCount; ++m)
    {
        aiMesh* mesh = new aiMesh;
        scene->mMeshes[m] = mesh;
        mesh->mNumVertices = in.Next(8);
        if (mesh->mNumVertices && in.Next(8) != 0)
        {
            mesh->mVertices = new aiVector3D[mesh->mNumVertices];
            for (unsigned v = 0; v < mesh->mNumVertices; ++v)
                mesh->mVertices[v] = aiVector3D(in.Float(), in.Float(), in.Float());
        }
        if (mesh->mNumVertices && in.Next(8) != 0)
            mesh->mNormals = new aiVector3D[mesh->mNumVertices];
        mesh->mNumFaces = in.Next(5);
        if (mesh->mNumFaces && in.Next(8) != 0)
        {
            mesh->mFaces = new aiFace[mesh->mNumFaces];
            for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            {
                const unsigned count = in.Next(5);
                mesh->mFaces[f].mNumIndices = count;
                mesh->mFaces[f].mIndices = count ? new unsigned[count] : nullptr;
                for (unsigned k = 0; k < count; ++k)
                    mesh->mFaces[f].mIndices[k] = in.Next(10);
            }
        }
        mesh->mNumBones = in.Next(6);
        if (mesh->mNumBones)
        {
            mesh->mBones = new aiBone*[mesh->mNumBones];
            for (unsigned b = 0; b < mesh->mNumBones; ++b)
            {
                aiBone* bone = new aiBone;
                mesh->mBones[b] = bone;
                bone->mName = Name(in.Next(9));
                bone->mNumWeights = in.Next(6);
                bone->mWeights = bone->mNumWeights ? new aiVertexWeight[bone->mNumWeights] : nullptr;
                for (unsigned w = 0; w < bone->mNumWeights; ++w)
                    bone->mWeights[w] = aiVertexWeight(in.Next(10), in.Float());
            }
        }
        mesh->mMaterialIndex = in.Next(3);
    }
    // Nodes n0..n7, each under one of the nodes before it.
    const unsigned nodeCount = 1 + in.Next(8);
    std::vector<aiNode*> nodes;
    std::vector<std::vector<aiNode*>> children(nodeCount);
    for (unsigned i = 0; i < nodeCount; ++i)
    {
        aiNode* node = new aiNode(Name(i).C_Str());
        node->mTransformation.a4 = in.Float();
        node->mNumMeshes = in.Next(3);
        node->mMeshes = node->mNumMeshes ? new unsigned[node->mNumMeshes] : nullptr;
        for (unsigned k = 0; k < node->mNumMeshes; ++k)
            node->mMeshes[k] = in.Next(6);
        nodes.push_back(node);
        if (i > 0)
            children[in.Next(i)].push_back(node);
    }
    for (unsigned i = 0; i < nodeCount; ++i)
        if (!children[i].empty())
            nodes[i]->addChildren(static_cast<unsigned>(children[i].size()), children[i].data());
    scene->mRootNode = nodes[0];
    const unsigned animations = in.Next(3);
    scene->mNumAnimations = animations;
    scene->mAnimations = animations ? new aiAnimation*[animations] : nullptr;
    for (unsigned a = 0; a < animations; ++a)
    {
        aiAnimation* animation = new aiAnimation;
        scene->mAnimations[a] = animation;
        animation->mDuration = static_cast<double>(in.Next(0)) - 16;
        animation->mTicksPerSecond = static_cast<double>(in.Next(40)) - 5;
        animation->mNumChannels = in.Next(4);
        animation->mChannels = animation->mNumChannels ? new aiNodeAnim*[animation->mNumChannels] : nullptr;
        for (unsigned c = 0; c < animation->mNumChannels; ++c)
        {
            aiNodeAnim* channel = new aiNodeAnim;
            animation->mChannels[c] = channel;
            channel->mNodeName = Name(in.Next(9));
            channel->mNumPositionKeys = in.Next(4);
            channel->mPositionKeys = channel->mNumPositionKeys ? new aiVectorKey[channel->mNumPositionKeys] : nullptr;
            for (unsigned k = 0; k < channel->mNumPositionKeys; ++k)
                channel->mPositionKeys[k] = aiVectorKey(in.Next(0), aiVector3D(in.Float(), in.Float(), 0));
            channel->mNumRotationKeys = in.Next(4);
            channel->mRotationKeys = channel->mNumRotationKeys ? new aiQuatKey[channel->mNumRotationKeys] : nullptr;
            for (unsigned k = 0; k < channel->mNumRotationKeys; ++k)
                channel->mRotationKeys[k] = aiQuatKey(in.Next(0), aiQuaternion(aiVector3D(0, 0, 1), in.Float()));
            channel->mNumScalingKeys = in.Next(4);
            channel->mScalingKeys = channel->mNumScalingKeys ? new aiVectorKey[channel->mNumScalingKeys] : nullptr;
            for (unsigned k = 0; k < channel->mNumScalingKeys; ++k)
                channel->mScalingKeys[k] = aiVectorKey(in.Next(0), aiVector3D(in.Float(), 1, 1));
        }
    }
    return scene;
}

void Walk(modellib::Animator& animator, const aiNode* node)
{
    for (unsigned i = 0; i <= modellib::NodeMeshCount(node); ++i)
        animator.GetBoneMatrices(node, i);
    for (unsigned c = 0; c < modellib::ChildCount(node); ++c)
        Walk(animator, node->mChildren[c]);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        TLog::SetLevel(0);
        return true;
    }();
    (void)quiet;
    Bytes in(data, size);
    std::unique_ptr<aiScene> scene = BuildScene(in);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
    {
        std::unique_ptr<modellib::Mesh> mesh;
        if (modellib::BuildMesh(scene->mMeshes[m], static_cast<int>(m), "fuzz", mesh) != modellib::eMeshLoaded)
            continue;
        for (unsigned index : mesh->indices)
            if (index >= mesh->vertexCount)
                std::abort();
        for (const auto& slots : mesh->boneIndices)
            for (int bone : slots)
                if (bone < 0 || bone >= modellib::kMaxBones)
                    std::abort();
    }
    modellib::Animator animator(scene.get(), in.Next(3));
    for (long time : {0L, 40L, 1000L, 20L, 123456L})
    {
        animator.UpdateAnimation(time, in.Float());
        Walk(animator, scene->mRootNode);
    }
    animator.SetAnimationIndex(in.Next(3));
    animator.UpdateAnimation(500, 25);
    Walk(animator, scene->mRootNode);
    return 0;
}
