// The scene data handed from the importing child process to the player:
// a scene built in code comes back with everything the model code reads;
// bytes cut short, changed or with counts beyond what they hold are refused
// without a crash or a large allocation; node trees deeper than the limit,
// node graphs that reach a node twice and scenes over a ceiling are
// refused by the writer before it writes, and by the reader.
#include "modellib/sceneTransfer.h"

#include "sceneBuilder.h"

#include <assimp/material.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace modellib;
using namespace scenes;

namespace
{
std::string Written(const aiScene& scene, std::string* error = nullptr, bool* ok = nullptr)
{
    std::string bytes, reason;
    const bool written = WriteSceneData(
        scene,
        [&](const void* data, size_t size) {
            bytes.append(static_cast<const char*>(data), size);
            return true;
        },
        reason);
    if (error)
        *error = reason;
    if (ok)
        *ok = written;
    EXPECT_TRUE(written || bytes.empty()) << "a refused scene writes nothing";
    return bytes;
}

// Two meshes (the first with colours, texture coordinates and two bones),
// two materials (one textured), a three-level tree and two animations.
std::unique_ptr<aiScene> FullScene()
{
    aiMesh* boxes = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}}, {0, 0, 1}, 1);
    boxes->mName = aiString("Boxes");
    boxes->mColors[0] = Array(std::vector<aiColor4D>{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}});
    boxes->mTextureCoords[0] = Array(std::vector<aiVector3D>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    boxes->mNumUVComponents[0] = 2;
    SetBones(boxes, {Bone("Hips", {{0, 1.0f}, {1, 0.25f}}, Translation(0, -1, 0)),
                     Bone("Chest", {{1, 0.75f}, {2, 1.0f}, {3, 1.0f}}, RotationZ(0.5f))});
    aiMesh* plain = Mesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
    aiNode* chest = Node("Chest", Translation(0, 0.6f, 0));
    aiNode* hips = Node("Hips", Translation(0, 0.1f, 0), {}, {chest});
    aiNode* root = Node("Root", RotationZ(0.25f), {0, 1}, {hips, Node("Lamp", aiMatrix4x4(), {1})});
    aiNodeAnim* chestChannel =
        Channel("Chest", {{0, {0, 0, 0}}, {12.5, {0, 1, 0}}},
                {{0, aiQuaternion(1, 0, 0, 0)}, {5, aiQuaternion(0, 0, 1, 0)}}, {{0, {1, 1, 1}}});
    auto scene = Scene(root, {boxes, plain}, 2,
                       {Animation("Sway", 25, 30, {chestChannel}), Animation("Still", 1, 0, {})});
    scene->mAnimations[0]->mChannels[0]->mPostState = aiAnimBehaviour_REPEAT;
    const aiString texture("textures\\skin.png");
    scene->mMaterials[1]->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    return scene;
}

void ExpectSameMatrix(const aiMatrix4x4& a, const aiMatrix4x4& b)
{
    EXPECT_TRUE(a.Equal(b, 0.0f));
}

void ExpectSameNodes(const aiNode* a, const aiNode* b)
{
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->mName.C_Str(), b->mName.C_Str());
    ExpectSameMatrix(a->mTransformation, b->mTransformation);
    ASSERT_EQ(a->mNumMeshes, b->mNumMeshes);
    for (unsigned i = 0; i < a->mNumMeshes; ++i)
        EXPECT_EQ(a->mMeshes[i], b->mMeshes[i]);
    ASSERT_EQ(a->mNumChildren, b->mNumChildren);
    for (unsigned i = 0; i < a->mNumChildren; ++i)
    {
        EXPECT_EQ(b->mChildren[i]->mParent, b);
        ExpectSameNodes(a->mChildren[i], b->mChildren[i]);
    }
}

template <class T>
void ExpectSameArray(const T* a, const T* b, unsigned count)
{
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a)
        EXPECT_EQ(std::memcmp(a, b, sizeof(T) * count), 0);
}

// A chain of `length` nodes under a root named "root".
aiNode* Chain(int length)
{
    aiNode* child = nullptr;
    for (int i = length - 1; i >= 1; --i)
        child = Node(("c" + std::to_string(i)).c_str(), aiMatrix4x4(), {},
                     child ? std::vector<aiNode*>{child} : std::vector<aiNode*>{});
    return Node("root", aiMatrix4x4(), {}, child ? std::vector<aiNode*>{child} : std::vector<aiNode*>{});
}

// Where the 4-byte parent index of the node named `name` lies in the bytes.
size_t ParentOffset(const std::string& bytes, const std::string& name)
{
    const uint32_t length = static_cast<uint32_t>(name.size());
    std::string key(reinterpret_cast<const char*>(&length), 4);
    key += name;
    const size_t at = bytes.find(key);
    return at == std::string::npos ? at : at + key.size() + 16 * sizeof(float);
}
} // namespace

TEST(SceneTransfer, ASceneComesBackWithWhatTheModelCodeReads)
{
    const auto scene = FullScene();
    const std::string bytes = Written(*scene);
    ASSERT_FALSE(bytes.empty());
    std::string error;
    const auto back = ReadSceneData(bytes.data(), bytes.size(), error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(Written(*back), bytes) << "read and written again, the bytes are the same";

    ASSERT_EQ(back->mNumMaterials, 2u);
    aiString texture;
    EXPECT_NE(back->mMaterials[0]->GetTexture(aiTextureType_DIFFUSE, 0, &texture), aiReturn_SUCCESS);
    ASSERT_EQ(back->mMaterials[1]->GetTexture(aiTextureType_DIFFUSE, 0, &texture), aiReturn_SUCCESS);
    EXPECT_STREQ(texture.C_Str(), "textures\\skin.png");

    ASSERT_EQ(back->mNumMeshes, 2u);
    for (unsigned m = 0; m < 2; ++m)
    {
        SCOPED_TRACE(m);
        const aiMesh* a = scene->mMeshes[m];
        const aiMesh* b = back->mMeshes[m];
        EXPECT_STREQ(a->mName.C_Str(), b->mName.C_Str());
        EXPECT_EQ(a->mPrimitiveTypes, b->mPrimitiveTypes);
        EXPECT_EQ(a->mMaterialIndex, b->mMaterialIndex);
        ASSERT_EQ(a->mNumVertices, b->mNumVertices);
        ExpectSameArray(a->mVertices, b->mVertices, a->mNumVertices);
        ExpectSameArray(a->mNormals, b->mNormals, a->mNumVertices);
        ExpectSameArray(a->mColors[0], b->mColors[0], a->mNumVertices);
        ExpectSameArray(a->mTextureCoords[0], b->mTextureCoords[0], a->mNumVertices);
        EXPECT_EQ(a->mNumUVComponents[0], b->mNumUVComponents[0]);
        ASSERT_EQ(a->mNumFaces, b->mNumFaces);
        for (unsigned f = 0; f < a->mNumFaces; ++f)
        {
            ASSERT_EQ(a->mFaces[f].mNumIndices, b->mFaces[f].mNumIndices);
            ExpectSameArray(a->mFaces[f].mIndices, b->mFaces[f].mIndices, a->mFaces[f].mNumIndices);
        }
        ASSERT_EQ(a->mNumBones, b->mNumBones);
        for (unsigned k = 0; k < a->mNumBones; ++k)
        {
            EXPECT_STREQ(a->mBones[k]->mName.C_Str(), b->mBones[k]->mName.C_Str());
            ExpectSameMatrix(a->mBones[k]->mOffsetMatrix, b->mBones[k]->mOffsetMatrix);
            ASSERT_EQ(a->mBones[k]->mNumWeights, b->mBones[k]->mNumWeights);
            for (unsigned w = 0; w < a->mBones[k]->mNumWeights; ++w)
            {
                EXPECT_EQ(a->mBones[k]->mWeights[w].mVertexId, b->mBones[k]->mWeights[w].mVertexId);
                EXPECT_EQ(a->mBones[k]->mWeights[w].mWeight, b->mBones[k]->mWeights[w].mWeight);
            }
        }
    }
    ExpectSameNodes(scene->mRootNode, back->mRootNode);
    EXPECT_EQ(back->mRootNode->mParent, nullptr);

    ASSERT_EQ(back->mNumAnimations, 2u);
    for (unsigned a = 0; a < 2; ++a)
    {
        const aiAnimation* x = scene->mAnimations[a];
        const aiAnimation* y = back->mAnimations[a];
        EXPECT_STREQ(x->mName.C_Str(), y->mName.C_Str());
        EXPECT_EQ(x->mDuration, y->mDuration);
        EXPECT_EQ(x->mTicksPerSecond, y->mTicksPerSecond);
        ASSERT_EQ(x->mNumChannels, y->mNumChannels);
        for (unsigned c = 0; c < x->mNumChannels; ++c)
        {
            const aiNodeAnim* p = x->mChannels[c];
            const aiNodeAnim* q = y->mChannels[c];
            EXPECT_STREQ(p->mNodeName.C_Str(), q->mNodeName.C_Str());
            EXPECT_EQ(p->mPreState, q->mPreState);
            EXPECT_EQ(p->mPostState, q->mPostState);
            ASSERT_EQ(p->mNumPositionKeys, q->mNumPositionKeys);
            ASSERT_EQ(p->mNumRotationKeys, q->mNumRotationKeys);
            ASSERT_EQ(p->mNumScalingKeys, q->mNumScalingKeys);
            for (unsigned k = 0; k < p->mNumPositionKeys; ++k)
                EXPECT_TRUE(p->mPositionKeys[k] == q->mPositionKeys[k] &&
                            p->mPositionKeys[k].mTime == q->mPositionKeys[k].mTime);
            for (unsigned k = 0; k < p->mNumRotationKeys; ++k)
                EXPECT_TRUE(p->mRotationKeys[k] == q->mRotationKeys[k] &&
                            p->mRotationKeys[k].mTime == q->mRotationKeys[k].mTime);
            for (unsigned k = 0; k < p->mNumScalingKeys; ++k)
                EXPECT_TRUE(p->mScalingKeys[k] == q->mScalingKeys[k] &&
                            p->mScalingKeys[k].mTime == q->mScalingKeys[k].mTime);
        }
    }
}

TEST(SceneTransfer, BytesCutShortOrChangedAreRefusedOrReadWithoutHarm)
{
    const auto scene = FullScene();
    const std::string bytes = Written(*scene);
    std::string error;
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        EXPECT_EQ(ReadSceneData(bytes.data(), length, error), nullptr) << length;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(ReadSceneData(nullptr, 100, error), nullptr);
    std::string longer = bytes + "x";
    EXPECT_EQ(ReadSceneData(longer.data(), longer.size(), error), nullptr) << "bytes after the end";
    // Every byte changed in turn: refused, or a scene (the change fell on a
    // number or a name); never a crash or an allocation the bytes cannot
    // back (the sanitizers watch both).
    int read = 0;
    for (size_t at = 0; at < bytes.size(); ++at)
        for (unsigned char value : {0x00, 0x7F, 0xFF})
        {
            std::string changed = bytes;
            changed[at] = static_cast<char>(value);
            read += ReadSceneData(changed.data(), changed.size(), error) != nullptr;
        }
    EXPECT_GT(read, 0);
    // Counts of every kind set to the largest number.
    for (size_t at = 0; at + 4 <= bytes.size(); ++at)
    {
        std::string changed = bytes;
        std::memset(&changed[at], 0xFF, 4);
        const auto back = ReadSceneData(changed.data(), changed.size(), error);
        (void)back;
    }
}

TEST(SceneTransfer, TreesDeeperThanTheLimitSharedNodesAndCeilingsAreRefused)
{
    std::string error;
    bool ok = false;
    {
        const auto deepest = Scene(Chain(kMaxSceneDepth));
        const std::string bytes = Written(*deepest, &error, &ok);
        ASSERT_TRUE(ok) << error;
        EXPECT_NE(ReadSceneData(bytes.data(), bytes.size(), error), nullptr) << error;
    }
    {
        const auto deeper = Scene(Chain(kMaxSceneDepth + 1));
        EXPECT_TRUE(Written(*deeper, &error, &ok).empty());
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "its node tree is deeper than 1000 levels");
    }
    {
        // The reader on its own: a chain as deep as allowed and a leaf
        // beside its last node, the leaf then moved under that last node.
        aiNode* root = Chain(kMaxSceneDepth);
        aiNode* parentOfLast = root;
        while (parentOfLast->mChildren[0]->mNumChildren > 0)
            parentOfLast = parentOfLast->mChildren[0];
        Link(parentOfLast, {Node("leaf")});
        parentOfLast->mChildren[1]->mParent = parentOfLast;
        const auto scene = Scene(root);
        std::string bytes = Written(*scene, &error, &ok);
        ASSERT_TRUE(ok) << error;
        ASSERT_NE(ReadSceneData(bytes.data(), bytes.size(), error), nullptr) << error;
        const size_t at = ParentOffset(bytes, "leaf");
        ASSERT_NE(at, std::string::npos);
        int32_t parent = 0;
        std::memcpy(&parent, &bytes[at], 4);
        ++parent;
        std::memcpy(&bytes[at], &parent, 4);
        EXPECT_EQ(ReadSceneData(bytes.data(), bytes.size(), error), nullptr);
        EXPECT_EQ(error, "its node tree is deeper than 1000 levels");
    }
    {
        TangledScene shared(Scene(DoubledChain(3, false)));
        EXPECT_TRUE(Written(*shared.get(), &error, &ok).empty());
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "its node graph reaches a node twice");
        aiNode* a = Node("a");
        aiNode* b = Node("b");
        Link(a, {b});
        Link(b, {a});
        TangledScene looped(Scene(Node("root", aiMatrix4x4(), {}, {a})));
        EXPECT_TRUE(Written(*looped.get(), &error, &ok).empty());
        EXPECT_EQ(error, "its node graph reaches a node twice");
    }
    {
        std::vector<aiMesh*> meshes;
        for (uint32_t m = 0; m <= kMaxSceneMeshes; ++m)
            meshes.push_back(new aiMesh);
        const auto many = Scene(Node("root"), meshes);
        EXPECT_TRUE(Written(*many, &error, &ok).empty());
        EXPECT_EQ(error, "it has more than 4096 meshes");
    }
    {
        aiMesh* points = Mesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
        const auto scene = Scene(Node("root", aiMatrix4x4(), {0}), {points});
        EXPECT_TRUE(Written(*scene, &error, &ok).empty());
        EXPECT_EQ(error, "a face of mesh 0 is no polygon");
    }
    {
        const auto scene = std::make_unique<aiScene>();
        EXPECT_TRUE(Written(*scene, &error, &ok).empty());
        EXPECT_EQ(error, "it has no node tree");
    }
}
