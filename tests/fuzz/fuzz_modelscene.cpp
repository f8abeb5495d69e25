// Imported model scenes as outside data: the bytes describe a scene (node
// tree, meshes with faces and bone weights, animations with keys), which
// goes through mesh building and the skeletal animator as a model's Init
// and draws take it. Nothing may crash or read out of bounds, and a mesh
// that is built holds only triangles of its own vertices and bone slots
// below 60. Extra child links make nodes shared, their own children or
// children of their descendants: the node walks take each reachable node
// once and find exactly the cycles a brute-force reachability finds.
#include "modellib/animator.h"
#include "modellib/model.h"

#include "../modellib/sceneBuilder.h"

#include "baselib/log.h"

#include <assimp/scene.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// Reads the input front to back and never fails: once the bytes are used up each read gives 0, so
// any input, even an empty one, still describes a complete scene.
class Bytes
{
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // A modulo of 0 returns the whole byte, 0 to 255; any other gives 0 to modulo - 1. Byte 200
    // with modulo 9 gives 2.
    unsigned Next(unsigned modulo)
    {
        const unsigned value = m_at < m_size ? m_data[m_at++] : 0;
        return modulo ? value % modulo : value;
    }
    // Maps a byte to -8 to 7.9375 in steps of 1/16: 0 gives -8, 128 gives 0. A read past the end
    // therefore gives -8, not 0.
    float Float() { return (static_cast<int>(Next(0)) - 128) / 16.0f; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Nodes, bones and channels share these names, which is how they can match. Bones and channels
// draw i from 0 to 8 but nodes end at n7 at the latest, so n8 never names a node.
aiString Name(unsigned i)
{
    return aiString("n" + std::to_string(i));
}

// The order of the reads decides what each input byte means. Every array and object comes from
// new, because the Assimp destructors release them with the scene.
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
        // One value in eight leaves a vertex count without a vertex array; the normals and faces
        // below can lack theirs in the same way.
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
                // 0 to 4 indices, so empty faces, points, lines and quads turn up beside
                // triangles.
                const unsigned count = in.Next(5);
                mesh->mFaces[f].mNumIndices = count;
                mesh->mFaces[f].mIndices = count ? new unsigned[count] : nullptr;
                // Indices reach 9 while a mesh has at most 7 vertices, so every mesh can get faces
                // that point past its end.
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
                // Two bones of a mesh may draw the same name, or one that no node has.
                bone->mName = Name(in.Next(9));
                bone->mNumWeights = in.Next(6);
                bone->mWeights = bone->mNumWeights ? new aiVertexWeight[bone->mNumWeights] : nullptr;
                // Vertex numbers again run to 9, past the last vertex, and weights may be negative
                // or far above 1.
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
        // Mesh numbers go up to 5 though the scene has at most three meshes, so a node can name a
        // mesh that does not exist.
        for (unsigned k = 0; k < node->mNumMeshes; ++k)
            node->mMeshes[k] = in.Next(6);
        nodes.push_back(node);
        // The parent is drawn from nodes 0 to i - 1, which makes a tree with every node below node
        // 0. The root must be skipped: Next(0) would return a whole byte as the index.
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
        // Durations run from -16 to 239 and the tick rate from -5 to 34, zero included in both.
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
            // Key times are drawn independently, so they may be unsorted, repeated or later than
            // the duration.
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
    // Extra links between any two nodes: shared children and cycles.
    const unsigned links = in.Next(4);
    // Parent and child may be the same node, or already linked. With n1 under n0, a link from n1
    // to n0 closes a cycle.
    for (unsigned l = 0; l < links; ++l)
    {
        aiNode* parent = nodes[in.Next(nodeCount)];
        aiNode* child = nodes[in.Next(nodeCount)];
        parent->addChildren(1, &child);
    }
    return scene;
}

// Whether a node reachable from the root reaches itself again, by closing
// the reachability relation of the (at most 8) nodes.
bool ReachesItself(const aiNode* root)
{
    std::vector<const aiNode*> nodes{root};
    std::map<const aiNode*, size_t> index{{root, 0}};
    // The list is its own work queue: it grows while it is walked, and emplace records the place a
    // new node is about to take.
    for (size_t i = 0; i < nodes.size(); ++i)
        for (unsigned c = 0; c < modellib::ChildCount(nodes[i]); ++c)
            if (index.emplace(nodes[i]->mChildren[c], nodes.size()).second)
                nodes.push_back(nodes[i]->mChildren[c]);
    const size_t n = nodes.size();
    // The diagonal starts false, so a node counts as reaching itself only through real links.
    std::vector<std::vector<bool>> reach(n, std::vector<bool>(n, false));
    for (size_t i = 0; i < n; ++i)
        for (unsigned c = 0; c < modellib::ChildCount(nodes[i]); ++c)
            reach[i][index[nodes[i]->mChildren[c]]] = true;
    // The middle node k has to be the outermost loop. For 0 to 1 to 2 to 0, k = 0 adds 2 to 1,
    // then k = 1 adds 2 to 2, which shows the cycle.
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                if (reach[i][k] && reach[k][j])
                    reach[i][j] = true;
    for (size_t i = 0; i < n; ++i)
        if (reach[i][i])
            return true;
    return false;
}

void Walk(modellib::Animator& animator, const std::vector<const aiNode*>& nodes)
{
    // The bound is inclusive on purpose: a node with two meshes is asked for 0, 1 and 2, the last
    // one past its end, and a node without meshes is still asked once.
    for (const aiNode* node : nodes)
        for (unsigned i = 0; i <= modellib::NodeMeshCount(node); ++i)
            animator.GetBoneMatrices(node, i);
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
        // Refusing a mesh is a valid outcome; only a mesh that was built has to keep the rules
        // below.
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
    const std::vector<const aiNode*> nodes = modellib::NodesOnce(scene->mRootNode);
    // The set drops duplicates, so a smaller size means that some node was listed twice.
    if (nodes.empty() || nodes.front() != scene->mRootNode ||
        std::set<const aiNode*>(nodes.begin(), nodes.end()).size() != nodes.size())
        std::abort();
    if (modellib::HasNodeCycle(scene->mRootNode) != ReachesItself(scene->mRootNode))
        std::abort();
    // A model refuses a scene with a cycle; the animator alone still takes
    // each node once.
    {
        // The index can be 2 while there are at most two animations, so it may name none. The
        // block ends the animator's life before the node tree is changed.
        modellib::Animator animator(scene.get(), in.Next(3));
        // The times also run backwards, from 1000 to 20, before a long jump ahead.
        for (long time : {0L, 40L, 1000L, 20L, 123456L})
        {
            animator.UpdateAnimation(time, in.Float());
            Walk(animator, nodes);
        }
        animator.SetAnimationIndex(in.Next(3));
        animator.UpdateAnimation(500, 25);
        Walk(animator, nodes);
    }
    // Has to precede the scene's destruction: an aiNode deletes its children, so a shared node
    // would be deleted twice and a cycle would lead back to a node being deleted.
    scenes::Untangle(scene->mRootNode);
    return 0;
}
