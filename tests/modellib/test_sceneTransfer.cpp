// The scene data handed from the importing child process to the player:
// a scene built in code comes back with everything the model code reads;
// bytes cut short, changed or with counts beyond what they hold are refused
// without a crash, and a read of them asks for little memory (counted by
// the sanitizers' allocation hooks); node trees deeper than the limit, node
// graphs that reach a node twice and scenes over a ceiling are refused by
// the writer before it writes, and by the reader, the totals of bones and
// animation channels over all meshes and animations too.
#include "modellib/sceneTransfer.h"

#include "sceneBuilder.h"

#include <assimp/material.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_ALLOCATION_HOOKS 1
#endif
#endif
#ifdef QV_ALLOCATION_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

using namespace modellib;
using namespace scenes;

namespace
{
// The bytes this thread asks for while a TAllocationCount lives: the sum
// of all its allocations and the largest of them. Counted where the
// sanitizers' allocation hooks are (the suite's builds); elsewhere nothing
// is counted and Counted() is false.
class TAllocationCount
{
public:
    TAllocationCount()
    {
#ifdef QV_ALLOCATION_HOOKS
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&Allocated, &Freed) != 0;
        m_counted = installed;
#endif
        t_count = this;
    }
    ~TAllocationCount() { t_count = nullptr; }
    TAllocationCount(const TAllocationCount&) = delete;
    TAllocationCount& operator=(const TAllocationCount&) = delete;

    bool Counted() const { return m_counted; }
    size_t Total() const { return m_total; }
    size_t Largest() const { return m_largest; }

private:
    static void Allocated(const volatile void*, size_t size)
    {
        if (TAllocationCount* count = t_count)
        {
            count->m_total += size;
            count->m_largest = std::max(count->m_largest, size);
        }
    }
    static void Freed(const volatile void*) {}

    static thread_local TAllocationCount* t_count;
    bool m_counted = false;
    size_t m_total = 0;
    size_t m_largest = 0;
};
thread_local TAllocationCount* TAllocationCount::t_count = nullptr;

// A read of a scene of about 1.5 kB, however its bytes are changed, asks
// for no more than this.
constexpr size_t kMostAllocated = size_t(1) << 20;

// Reads the bytes; the memory the read asked for is held to kMostAllocated.
std::unique_ptr<aiScene> ReadCounted(const std::string& bytes, std::string& error, const std::string& what)
{
    TAllocationCount count;
    auto scene = ReadSceneData(bytes.data(), bytes.size(), error);
    if (count.Counted())
    {
        EXPECT_LE(count.Total(), kMostAllocated) << what << ": largest block " << count.Largest();
    }
    return scene;
}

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
    {
        EXPECT_EQ(std::memcmp(a, b, sizeof(T) * count), 0);
    }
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
    // number or a name); never a crash, and never more memory asked for
    // than a scene of such bytes could need.
    int read = 0;
    for (size_t at = 0; at < bytes.size(); ++at)
        for (unsigned char value : {0x00, 0x7F, 0xFF})
        {
            std::string changed = bytes;
            changed[at] = static_cast<char>(value);
            read += ReadCounted(changed, error, "byte " + std::to_string(at) + " changed") != nullptr;
        }
    EXPECT_GT(read, 0);
    // Counts of every kind set to the largest number (and names, numbers
    // and marks, wherever the 4 bytes fall): nothing of the count's size
    // is made.
    for (size_t at = 0; at + 4 <= bytes.size(); ++at)
    {
        std::string changed = bytes;
        std::memset(&changed[at], 0xFF, 4);
        ReadCounted(changed, error, "4 bytes at " + std::to_string(at) + " set");
    }
    TAllocationCount count;
    if (!count.Counted())
        GTEST_SKIP() << "no allocation hooks in this build: the memory asked for is not counted";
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

namespace
{
// Where the 4-byte number `after` bytes past the name `name` lies.
size_t NumberAfterName(const std::string& bytes, const std::string& name, size_t after)
{
    const uint32_t length = static_cast<uint32_t>(name.size());
    const std::string key = std::string(reinterpret_cast<const char*>(&length), 4) + name;
    const size_t at = bytes.find(key);
    EXPECT_NE(at, std::string::npos) << name;
    EXPECT_EQ(bytes.find(key, at + 1), std::string::npos) << name << " once";
    return at == std::string::npos ? at : at + key.size() + after;
}

// The bytes with the count at `at` raised by one and `record` inserted
// after it: one record more than the writer wrote.
std::string OneMore(std::string bytes, size_t at, const std::string& record)
{
    uint32_t count = 0;
    std::memcpy(&count, &bytes[at], 4);
    ++count;
    std::memcpy(&bytes[at], &count, 4);
    bytes.insert(at + 4, record);
    return bytes;
}

std::string U32Bytes(uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}
} // namespace

TEST(SceneTransfer, TotalsOverAllMeshesAndAnimationsAreHeldToTheCeilings)
{
    std::string error;
    bool ok = false;
    {
        // All the bones a scene may have in one mesh, none in a second: the
        // reader takes it, and refuses one bone more in the second.
        aiMesh* full = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        std::vector<aiBone*> bones;
        for (uint32_t b = 0; b < kMaxSceneBones; ++b)
            bones.push_back(Bone("", {}));
        SetBones(full, bones);
        aiMesh* last = new aiMesh;
        last->mName = aiString("LastMesh");
        const auto scene = Scene(Node("root", aiMatrix4x4(), {0}), {full, last});
        const std::string bytes = Written(*scene, &error, &ok);
        ASSERT_TRUE(ok) << error;
        ASSERT_NE(ReadSceneData(bytes.data(), bytes.size(), error), nullptr) << error;
        // After the name: primitive types, material, vertices (0), arrays
        // (none), faces (0), then the bones.
        const size_t at = NumberAfterName(bytes, "LastMesh", 4 + 4 + 4 + 1 + 4);
        ASSERT_NE(at, std::string::npos);
        const std::string bone = U32Bytes(0) + std::string(16 * sizeof(float), '\0') + U32Bytes(0);
        const std::string over = OneMore(bytes, at, bone);
        EXPECT_EQ(ReadSceneData(over.data(), over.size(), error), nullptr);
        // The writer refuses that scene before it writes.
        SetBones(last, {Bone("", {})});
        EXPECT_TRUE(Written(*scene, &error, &ok).empty());
        EXPECT_EQ(error, "it has more than 16384 bones");
    }
    {
        // The same for the animation channels over two animations.
        std::vector<aiNodeAnim*> channels;
        for (uint32_t c = 0; c < kMaxSceneChannels; ++c)
            channels.push_back(Channel("root", {}));
        const auto scene =
            Scene(Node("root"), {}, 1, {Animation("Full", 1, 25, channels), Animation("LastAnim", 1, 25, {})});
        const std::string bytes = Written(*scene, &error, &ok);
        ASSERT_TRUE(ok) << error;
        ASSERT_NE(ReadSceneData(bytes.data(), bytes.size(), error), nullptr) << error;
        // After the name: duration and speed, then the channels.
        const size_t at = NumberAfterName(bytes, "LastAnim", 2 * sizeof(double));
        ASSERT_NE(at, std::string::npos);
        // A channel without a name or keys: name, two behaviours, three key
        // counts.
        const std::string channel = U32Bytes(0) + U32Bytes(0) + U32Bytes(0) + U32Bytes(0) + U32Bytes(0) + U32Bytes(0);
        const std::string over = OneMore(bytes, at, channel);
        EXPECT_EQ(ReadSceneData(over.data(), over.size(), error), nullptr);
        aiAnimation* lastAnimation = scene->mAnimations[1];
        lastAnimation->mNumChannels = 1;
        lastAnimation->mChannels = Pointers(std::vector<aiNodeAnim*>{Channel("root", {})});
        EXPECT_TRUE(Written(*scene, &error, &ok).empty());
        EXPECT_EQ(error, "it has more than 16384 animation channels");
    }
    {
        // The animations themselves.
        std::vector<aiAnimation*> animations;
        for (uint32_t a = 0; a <= kMaxSceneAnimations; ++a)
            animations.push_back(Animation("", 1, 25, {}));
        const auto scene = Scene(Node("root"), {}, 1, animations);
        EXPECT_TRUE(Written(*scene, &error, &ok).empty());
        EXPECT_EQ(error, "it has more than 4096 animations");
    }
}
