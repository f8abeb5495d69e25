/*
 * Turns a scene of Assimp's types into one flat run of bytes and builds a scene back from such
 * bytes. The writing half first walks the node graph and checks the counts, and only then sends
 * records through a writer that goes quiet once the sink refuses a block. Both halves follow one
 * order (mark, version, materials, meshes, nodes, animations, end mark), so a change in one needs
 * the same change in the other. The reading half holds counts against the bytes left before it
 * allocates, and keeps what it makes owned, so that a refusal halfway frees it.
 */
#include "modellib/sceneTransfer.h"

#include <assimp/material.h>

#include <cstring>
#include <limits>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace modellib
{

namespace
{
const char kMagic[4] = {'Q', 'V', 'S', 'D'};
const char kEnd[4] = {'E', 'N', 'D', '.'};
// The reader takes this number only, so a change of the record layout needs a new one.
constexpr uint32_t kVersion = 1;

// What a mesh carries besides its faces and bones.
enum TMeshArrays : uint8_t
{
    ePositions = 1,
    eNormals = 2,
    eColours = 4,
    eTexCoords = 8
};

// The smallest number of bytes each kind of record takes, so that a count
// can be held against the bytes left before anything is made.
constexpr size_t kStringBytes = 4;
constexpr size_t kMatrixBytes = 16 * sizeof(float);
constexpr size_t kMaterialBytes = 1;
// 25 bytes: an empty name's length, then primitive types, material index and vertex count, the
// byte of array bits, the face count and the bone count.
constexpr size_t kMeshBytes = kStringBytes + 3 * 4 + 1 + 4 + 4;
// A corner count and three indices, 16 bytes; three because faces with fewer corners are refused
// on both sides.
constexpr size_t kFaceBytes = 4 + 3 * 4;
constexpr size_t kBoneBytes = kStringBytes + kMatrixBytes + 4;
constexpr size_t kNodeBytes = kStringBytes + kMatrixBytes + 4 + 4;
constexpr size_t kAnimationBytes = kStringBytes + 2 * sizeof(double) + 4;
// The five numbers after the name are the two behaviours outside the keys and the three key
// counts, so a channel without keys takes 24 bytes.
constexpr size_t kChannelBytes = kStringBytes + 4 * 5;
// The bytes as WriteKeys puts them, time and value without padding: 8 + 12 = 20. The size of the
// key structure in memory may be larger and would refuse good data.
constexpr size_t kVectorKeyBytes = sizeof(double) + 3 * sizeof(float);
constexpr size_t kQuatKeyBytes = sizeof(double) + 4 * sizeof(float);
constexpr size_t kWeightBytes = 4 + sizeof(float);

// --- writing ---

class TWriter
{
public:
    // Only a reference is kept, so the sink has to outlive the writer.
    explicit TWriter(const TSceneSink& sink) : m_sink(sink) {}

    template <class T>
    void Pod(const T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "plain data only");
        Bytes(&value, sizeof(T));
    }
    void U32(uint32_t value) { Pod(value); }
    void String(const aiString& text)
    {
        // Cut to the length the reader takes at most; a longer one would make it refuse the whole
        // scene.
        const uint32_t length = std::min<uint32_t>(text.length, MAXLEN - 1);
        U32(length);
        Bytes(text.data, length);
    }
    void Matrix(const aiMatrix4x4& m)
    {
        // Row by row, so a translation (a4, b4, c4) lands at places 3, 7 and 11; TReader::Matrix
        // hands the values back in the same order.
        const float values[16] = {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4,
                                  m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
        Bytes(values, sizeof(values));
    }
    template <class T>
    void Array(const T* values, size_t count)
    {
        static_assert(std::is_trivially_copyable<T>::value, "plain data only");
        Bytes(values, count * sizeof(T));
    }
    void Bytes(const void* data, size_t size)
    {
        // After one refusal by the sink nothing more is sent, so the callers write on without
        // checking and ask Ok once at the end. Empty blocks are skipped, which also keeps the null
        // pointer of an empty array from the sink.
        if (m_ok && size > 0)
            m_ok = m_sink(data, size);
    }
    bool Ok() const { return m_ok; }

private:
    const TSceneSink& m_sink;
    bool m_ok = true;
};

// The scene's nodes in depth-first order with the index of each one's
// parent (-1 for the root); false with the reason when the graph reaches a
// node twice, is deeper than the limit or has more nodes than the ceiling.
bool CollectNodes(const aiNode* root, std::vector<std::pair<const aiNode*, int32_t>>& nodes, std::string& error)
{
    nodes.clear();
    if (!root)
        return true;
    std::unordered_set<const aiNode*> seen{root};
    // The path from the root to the current node, kept here instead of in recursive calls, so a
    // deep tree takes no call stack. `next` is the child to visit when the walk comes back to the
    // node.
    struct TOpen
    {
        const aiNode* node;
        int32_t index;
        unsigned next;
    };
    std::vector<TOpen> path{{root, 0, 0}};
    nodes.emplace_back(root, -1);
    while (!path.empty())
    {
        // This reference is good only until the push_back at the end of the loop, which may move
        // the vector's elements; open.index is read before that.
        TOpen& open = path.back();
        const unsigned children = open.node->mChildren ? open.node->mNumChildren : 0;
        if (open.next >= children)
        {
            path.pop_back();
            continue;
        }
        // The step to the next child is taken before the tests below, so a null child is passed
        // over and not met again.
        const aiNode* child = open.node->mChildren[open.next++];
        if (!child)
            continue;
        // A shared node would be written once for each way to it, and a cycle would never end;
        // both show as a second arrival here.
        if (!seen.insert(child).second)
        {
            error = "its node graph reaches a node twice";
            return false;
        }
        // The path's length is the level of the parent, so the child would be one deeper: with 999
        // nodes on the path it becomes level 1000 and is taken, with 1000 it is refused.
        if (path.size() >= static_cast<size_t>(kMaxSceneDepth))
        {
            error = "its node tree is deeper than " + std::to_string(kMaxSceneDepth) + " levels";
            return false;
        }
        if (nodes.size() >= kMaxSceneNodes)
        {
            error = "it has more than " + std::to_string(kMaxSceneNodes) + " nodes";
            return false;
        }
        // The index is the place the child is about to take, so a parent's index is always below
        // its children's, as ReadNodes demands. A root with children A and B, where A has a child
        // C, gives the parents -1, 0, 1, 0 for root, A, C, B.
        const int32_t index = static_cast<int32_t>(nodes.size());
        nodes.emplace_back(child, open.index);
        path.push_back({child, index, 0});
    }
    return true;
}

unsigned Count(const void* array, unsigned count)
{
    // A count without its array becomes 0, so the number written always agrees with the records
    // that follow it.
    return array ? count : 0;
}

// Whether the scene keeps the ceilings and its faces are polygons (three
// to kMaxFaceIndices corners; the importer's post-processing leaves
// triangles only).
bool KeepsCeilings(const aiScene& scene, std::string& error)
{
    const unsigned meshes = Count(scene.mMeshes, scene.mNumMeshes);
    // 64 bits wide, so that adding up many 32-bit counts cannot wrap round and slip under a
    // ceiling.
    uint64_t bones = 0, channels = 0;
    for (unsigned m = 0; m < meshes; ++m)
        if (const aiMesh* mesh = scene.mMeshes[m])
        {
            bones += Count(mesh->mBones, mesh->mNumBones);
            for (unsigned f = 0; f < Count(mesh->mFaces, mesh->mNumFaces); ++f)
            {
                // A face that declares corners but has no index array counts as 0 corners and is
                // refused below.
                const unsigned corners = Count(mesh->mFaces[f].mIndices, mesh->mFaces[f].mNumIndices);
                if (corners < 3 || corners > kMaxFaceIndices)
                {
                    error = "a face of mesh " + std::to_string(m) + " is no polygon";
                    return false;
                }
            }
        }
    for (unsigned a = 0; a < Count(scene.mAnimations, scene.mNumAnimations); ++a)
        if (const aiAnimation* animation = scene.mAnimations[a])
            channels += Count(animation->mChannels, animation->mNumChannels);
    const struct
    {
        uint64_t count;
        uint32_t ceiling;
        const char* what;
    } checks[] = {{meshes, kMaxSceneMeshes, "meshes"},
                  {Count(scene.mMaterials, scene.mNumMaterials), kMaxSceneMaterials, "materials"},
                  {bones, kMaxSceneBones, "bones"},
                  {Count(scene.mAnimations, scene.mNumAnimations), kMaxSceneAnimations, "animations"},
                  {channels, kMaxSceneChannels, "animation channels"}};
    // The first ceiling broken, in the order of the table, gives the message.
    for (const auto& check : checks)
        if (check.count > check.ceiling)
        {
            error = "it has more than " + std::to_string(check.ceiling) + " " + check.what;
            return false;
        }
    return true;
}

void WriteMesh(TWriter& out, const aiMesh* mesh)
{
    // A null mesh is written as an empty record rather than left out, because leaving it out would
    // shift the indices by which nodes name the later meshes.
    static const aiMesh kEmpty;
    if (!mesh)
        mesh = &kEmpty;
    out.String(mesh->mName);
    out.U32(mesh->mPrimitiveTypes);
    out.U32(mesh->mMaterialIndex);
    const uint32_t vertices = mesh->mNumVertices;
    out.U32(vertices);
    // One bit for each array that follows, in the order of the bits; the reader has no other way
    // to know which are there. A mesh with positions, normals and texture coordinates writes 1 + 2
    // + 8 = 11. Without vertices no bit is set.
    uint8_t arrays = 0;
    if (vertices && mesh->mVertices)
        arrays |= ePositions;
    if (vertices && mesh->mNormals)
        arrays |= eNormals;
    if (vertices && mesh->mColors[0])
        arrays |= eColours;
    if (vertices && mesh->mTextureCoords[0])
        arrays |= eTexCoords;
    out.Pod(arrays);
    if (arrays & ePositions)
        out.Array(mesh->mVertices, vertices);
    if (arrays & eNormals)
        out.Array(mesh->mNormals, vertices);
    if (arrays & eColours)
        out.Array(mesh->mColors[0], vertices);
    if (arrays & eTexCoords)
    {
        // The component count stands before the coordinates, which take three floats a vertex even
        // when only two are used.
        out.U32(mesh->mNumUVComponents[0]);
        out.Array(mesh->mTextureCoords[0], vertices);
    }
    const uint32_t faces = Count(mesh->mFaces, mesh->mNumFaces);
    out.U32(faces);
    for (uint32_t f = 0; f < faces; ++f)
    {
        const aiFace& face = mesh->mFaces[f];
        const uint32_t indices = Count(face.mIndices, face.mNumIndices);
        out.U32(indices);
        out.Array(face.mIndices, indices);
    }
    const uint32_t bones = Count(mesh->mBones, mesh->mNumBones);
    out.U32(bones);
    for (uint32_t b = 0; b < bones; ++b)
    {
        // A null bone becomes an empty record, since the bone count already written promises one.
        static const aiBone kNoBone;
        const aiBone* bone = mesh->mBones[b] ? mesh->mBones[b] : &kNoBone;
        out.String(bone->mName);
        out.Matrix(bone->mOffsetMatrix);
        const uint32_t weights = Count(bone->mWeights, bone->mNumWeights);
        out.U32(weights);
        for (uint32_t w = 0; w < weights; ++w)
        {
            out.U32(bone->mWeights[w].mVertexId);
            out.Pod(bone->mWeights[w].mWeight);
        }
    }
}

template <class Key>
void WriteKeys(TWriter& out, const Key* keys, unsigned count)
{
    const uint32_t n = Count(keys, count);
    out.U32(n);
    // Time and value go out one by one, not the key as a whole: padding between or after the
    // members would otherwise be sent, and the reader's sizes of 20 and 24 bytes a key would not
    // fit.
    for (uint32_t k = 0; k < n; ++k)
    {
        out.Pod(keys[k].mTime);
        out.Pod(keys[k].mValue);
    }
}

void WriteAnimation(TWriter& out, const aiAnimation* animation)
{
    static const aiAnimation kEmpty;
    if (!animation)
        animation = &kEmpty;
    out.String(animation->mName);
    out.Pod(animation->mDuration);
    out.Pod(animation->mTicksPerSecond);
    const uint32_t channels = Count(animation->mChannels, animation->mNumChannels);
    out.U32(channels);
    for (uint32_t c = 0; c < channels; ++c)
    {
        // As with bones, a null channel is written as an empty record to keep to the count.
        static const aiNodeAnim kNoChannel;
        const aiNodeAnim* channel = animation->mChannels[c] ? animation->mChannels[c] : &kNoChannel;
        out.String(channel->mNodeName);
        out.U32(static_cast<uint32_t>(channel->mPreState));
        out.U32(static_cast<uint32_t>(channel->mPostState));
        WriteKeys(out, channel->mPositionKeys, channel->mNumPositionKeys);
        WriteKeys(out, channel->mRotationKeys, channel->mNumRotationKeys);
        WriteKeys(out, channel->mScalingKeys, channel->mNumScalingKeys);
    }
}

// --- reading ---

class TReader
{
public:
    // Null data is taken as no bytes at all, so the first read fails instead of touching the
    // pointer.
    TReader(const void* data, size_t size) : m_at(static_cast<const uint8_t*>(data)), m_left(data ? size : 0) {}

    bool Bytes(void* out, size_t size)
    {
        // The test comes before the copy, and a failure lasts: once one read has failed, all later
        // ones do too, even if enough bytes are left for them.
        if (!m_ok || size > m_left)
            return Fail();
        if (size > 0)
            std::memcpy(out, m_at, size);
        m_at += size;
        m_left -= size;
        return true;
    }
    template <class T>
    bool Pod(T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "plain data only");
        return Bytes(&value, sizeof(T));
    }
    // A count of records of at least `each` bytes, no more than `ceiling`
    // and no more than the bytes left can hold.
    bool Count(uint32_t& count, size_t each, uint32_t ceiling = std::numeric_limits<uint32_t>::max())
    {
        if (!Pod(count))
            return false;
        // Dividing the bytes left avoids a product that could overflow. With 100 bytes left after
        // the count, and faces of at least 16 bytes, 6 faces pass and 7 are refused. This bounds
        // what a count can make the caller allocate to a multiple of the bytes received.
        if (count > ceiling || (each > 0 && count > m_left / each))
            return Fail();
        return true;
    }
    bool String(aiString& text)
    {
        uint32_t length = 0;
        if (!Count(length, 1, MAXLEN - 1))
            return false;
        // Count has held the length to MAXLEN - 1, so the text fits; it is not terminated here,
        // hence the length given to std::string.
        char buffer[MAXLEN];
        if (!Bytes(buffer, length))
            return false;
        text.Set(std::string(buffer, length));
        return true;
    }
    bool Matrix(aiMatrix4x4& m)
    {
        float v[16];
        if (!Bytes(v, sizeof(v)))
            return false;
        m = aiMatrix4x4(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
                        v[14], v[15]);
        return true;
    }
    // A new[] array of `count` values read from the bytes (count already
    // held against them).
    template <class T>
    bool Array(T*& array, size_t count)
    {
        static_assert(std::is_trivially_copyable<T>::value, "plain data only");
        if (!m_ok || count > m_left / sizeof(T))
            return Fail();
        // The pointer goes straight into the caller's object, whose destructor then frees the
        // array.
        array = new T[count];
        return Bytes(array, count * sizeof(T));
    }
    bool Ok() const { return m_ok; }
    size_t Left() const { return m_left; }

private:
    bool Fail()
    {
        m_ok = false;
        return false;
    }

    const uint8_t* m_at;
    size_t m_left;
    bool m_ok = true;
};

// Makes `array` of `count` value-initialised elements and sets `number`, so
// that the owner's destructor frees whatever is filled in when reading
// stops halfway.
template <class T>
void MakeArray(T*& array, unsigned& number, uint32_t count)
{
    // With no elements the pointer stays null and the number as it was, as in a newly made Assimp
    // object.
    if (count == 0)
        return;
    // The brackets zero the elements. In an array of pointers the slots not yet filled are thus
    // null, and the owner's destructor can delete them without harm.
    array = new T[count]();
    number = count;
}

bool ReadMesh(TReader& in, aiMesh& mesh, uint64_t& bonesSoFar)
{
    uint32_t vertices = 0;
    uint8_t arrays = 0;
    // The vertex count is held against 12 bytes a vertex, the size of one position; each array
    // read below is checked again for its own element size.
    if (!in.String(mesh.mName) || !in.Pod(mesh.mPrimitiveTypes) || !in.Pod(mesh.mMaterialIndex) ||
        !in.Count(vertices, sizeof(aiVector3D)) || !in.Pod(arrays))
        return false;
    mesh.mNumVertices = vertices;
    if ((arrays & ePositions) && !in.Array(mesh.mVertices, vertices))
        return false;
    if ((arrays & eNormals) && !in.Array(mesh.mNormals, vertices))
        return false;
    if ((arrays & eColours) && !in.Array(mesh.mColors[0], vertices))
        return false;
    if (arrays & eTexCoords)
    {
        uint32_t components = 0;
        // Assimp's coordinates have three floats at most, so a larger component count is refused.
        if (!in.Pod(components) || components > 3 || !in.Array(mesh.mTextureCoords[0], vertices))
            return false;
        mesh.mNumUVComponents[0] = components;
    }
    uint32_t faces = 0;
    if (!in.Count(faces, kFaceBytes))
        return false;
    MakeArray(mesh.mFaces, mesh.mNumFaces, faces);
    for (uint32_t f = 0; f < faces; ++f)
    {
        uint32_t indices = 0;
        // At least three corners are needed, as the writer promises. Only the number of indices is
        // tested, not whether each lies below the vertex count; that is left to the code that uses
        // the scene.
        if (!in.Count(indices, sizeof(unsigned), kMaxFaceIndices) || indices < 3 ||
            !in.Array(mesh.mFaces[f].mIndices, indices))
            return false;
        mesh.mFaces[f].mNumIndices = indices;
    }
    uint32_t bones = 0;
    // The ceiling holds for all meshes together, so the sum is carried from mesh to mesh: after
    // 16,380 bones a mesh with 4 passes and one with 5 is refused.
    if (!in.Count(bones, kBoneBytes) || bonesSoFar + bones > kMaxSceneBones)
        return false;
    bonesSoFar += bones;
    MakeArray(mesh.mBones, mesh.mNumBones, bones);
    for (uint32_t b = 0; b < bones; ++b)
    {
        // Put into its slot before anything is read into it, so that a return below leaves it to
        // the mesh to free.
        aiBone* bone = mesh.mBones[b] = new aiBone;
        uint32_t weights = 0;
        if (!in.String(bone->mName) || !in.Matrix(bone->mOffsetMatrix) || !in.Count(weights, kWeightBytes))
            return false;
        MakeArray(bone->mWeights, bone->mNumWeights, weights);
        for (uint32_t w = 0; w < weights; ++w)
            if (!in.Pod(bone->mWeights[w].mVertexId) || !in.Pod(bone->mWeights[w].mWeight))
                return false;
    }
    return true;
}

template <class Key>
bool ReadKeys(TReader& in, Key*& keys, unsigned& count, size_t each)
{
    uint32_t n = 0;
    // `each` is the size of a key in the bytes, 20 for vectors and 24 for rotations, not
    // sizeof(Key).
    if (!in.Count(n, each))
        return false;
    MakeArray(keys, count, n);
    for (uint32_t k = 0; k < n; ++k)
        if (!in.Pod(keys[k].mTime) || !in.Pod(keys[k].mValue))
            return false;
    return true;
}

aiAnimBehaviour Behaviour(uint32_t value)
{
    // A number beyond the last behaviour falls back to the default instead of becoming an enum
    // value that does not exist; 3 gives repeat, 4 gives default. The animation is still read.
    return value <= aiAnimBehaviour_REPEAT ? static_cast<aiAnimBehaviour>(value) : aiAnimBehaviour_DEFAULT;
}

bool ReadAnimation(TReader& in, aiAnimation& animation, uint64_t& channelsSoFar)
{
    uint32_t channels = 0;
    if (!in.String(animation.mName) || !in.Pod(animation.mDuration) || !in.Pod(animation.mTicksPerSecond) ||
        !in.Count(channels, kChannelBytes) || channelsSoFar + channels > kMaxSceneChannels)
        return false;
    channelsSoFar += channels;
    MakeArray(animation.mChannels, animation.mNumChannels, channels);
    for (uint32_t c = 0; c < channels; ++c)
    {
        aiNodeAnim* channel = animation.mChannels[c] = new aiNodeAnim;
        // Read as plain numbers first, and turned into behaviours only through the check in
        // Behaviour.
        uint32_t pre = 0, post = 0;
        if (!in.String(channel->mNodeName) || !in.Pod(pre) || !in.Pod(post) ||
            !ReadKeys(in, channel->mPositionKeys, channel->mNumPositionKeys, kVectorKeyBytes) ||
            !ReadKeys(in, channel->mRotationKeys, channel->mNumRotationKeys, kQuatKeyBytes) ||
            !ReadKeys(in, channel->mScalingKeys, channel->mNumScalingKeys, kVectorKeyBytes))
            return false;
        channel->mPreState = Behaviour(pre);
        channel->mPostState = Behaviour(post);
    }
    return true;
}

// The node tree: each node after the first names an earlier node as its
// parent, so the nodes form one tree under the first; its depth is held to
// the limit.
aiNode* ReadNodes(TReader& in, std::string& error)
{
    uint32_t count = 0;
    // A scene needs a root, so zero nodes is refused here, while the other lists may be empty.
    if (!in.Count(count, kNodeBytes, kMaxSceneNodes) || count == 0)
        return nullptr;
    // The nodes belong to this vector until they are linked, so each early return frees all of
    // them.
    std::vector<std::unique_ptr<aiNode>> nodes(count);
    std::vector<int32_t> parents(count, -1);
    std::vector<int> depths(count, 1);
    std::vector<std::vector<aiNode*>> children(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        nodes[i] = std::make_unique<aiNode>();
        aiNode& node = *nodes[i];
        uint32_t meshes = 0;
        if (!in.String(node.mName) || !in.Matrix(node.mTransformation) || !in.Pod(parents[i]) ||
            !in.Count(meshes, sizeof(unsigned)))
            return nullptr;
        if (meshes > 0)
        {
            if (!in.Array(node.mMeshes, meshes))
                return nullptr;
            node.mNumMeshes = meshes;
        }
        const int32_t parent = parents[i];
        // The first node must name -1 and each later one a node before it: node 3 may name 0, 1 or
        // 2. No chain of parents can therefore lead back to its start, and each node ends at the
        // first.
        if (i == 0 ? parent != -1 : (parent < 0 || static_cast<uint32_t>(parent) >= i))
            return nullptr;
        if (i > 0)
        {
            // The parent came earlier, so its depth is already known; the root has 1.
            depths[i] = depths[static_cast<size_t>(parent)] + 1;
            if (depths[i] > kMaxSceneDepth)
            {
                error = "its node tree is deeper than " + std::to_string(kMaxSceneDepth) + " levels";
                return nullptr;
            }
            children[static_cast<size_t>(parent)].push_back(&node);
        }
    }
    // Each node is owned by its parent from here on, the first by the scene.
    for (uint32_t i = 0; i < count; ++i)
        if (!children[i].empty())
            nodes[i]->addChildren(static_cast<unsigned>(children[i].size()), children[i].data());
    // The linked nodes now have two holders, so the vector must let go of them before it ends, or
    // they would be deleted twice.
    for (uint32_t i = 1; i < count; ++i)
        nodes[i].release();
    return nodes[0].release();
}
} // namespace

bool WriteSceneData(const aiScene& scene, const TSceneSink& sink, std::string& error)
{
    std::vector<std::pair<const aiNode*, int32_t>> nodes;
    if (!scene.mRootNode)
    {
        error = "it has no node tree";
        return false;
    }
    // Both checks run before the first byte goes out, so a refused scene leaves the sink
    // untouched.
    if (!CollectNodes(scene.mRootNode, nodes, error) || !KeepsCeilings(scene, error))
        return false;
    TWriter out(sink);
    out.Bytes(kMagic, sizeof(kMagic));
    out.U32(kVersion);

    const uint32_t materials = Count(scene.mMaterials, scene.mNumMaterials);
    out.U32(materials);
    for (uint32_t m = 0; m < materials; ++m)
    {
        aiString texture;
        // A material that is null or has no diffuse texture still writes its byte, as 0, so that
        // the meshes' material indices stay right.
        const bool has = scene.mMaterials[m] &&
                         scene.mMaterials[m]->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == aiReturn_SUCCESS;
        out.Pod(static_cast<uint8_t>(has));
        if (has)
            out.String(texture);
    }

    const uint32_t meshes = Count(scene.mMeshes, scene.mNumMeshes);
    out.U32(meshes);
    for (uint32_t m = 0; m < meshes; ++m)
        WriteMesh(out, scene.mMeshes[m]);

    out.U32(static_cast<uint32_t>(nodes.size()));
    for (const auto& [node, parent] : nodes)
    {
        out.String(node->mName);
        out.Matrix(node->mTransformation);
        // An index into this same list, -1 for the root, in CollectNodes' order.
        out.Pod(parent);
        const uint32_t nodeMeshes = Count(node->mMeshes, node->mNumMeshes);
        out.U32(nodeMeshes);
        out.Array(node->mMeshes, nodeMeshes);
    }

    const uint32_t animations = Count(scene.mAnimations, scene.mNumAnimations);
    out.U32(animations);
    for (uint32_t a = 0; a < animations; ++a)
        WriteAnimation(out, scene.mAnimations[a]);
    out.Bytes(kEnd, sizeof(kEnd));
    if (!out.Ok())
        error = "its data could not be handed over";
    return out.Ok();
}

std::unique_ptr<aiScene> ReadSceneData(const void* data, size_t size, std::string& error)
{
    error.clear();
    TReader in(data, size);
    auto scene = std::make_unique<aiScene>();
    // Keeps a reason already given, such as ReadNodes' message on depth, and fills in the general
    // one otherwise; this relies on `error` being cleared at the start.
    auto broken = [&]() -> std::unique_ptr<aiScene> {
        if (error.empty())
            error = "the data of its scene is broken";
        return nullptr;
    };
    char magic[4] = {};
    uint32_t version = 0;
    if (!in.Bytes(magic, sizeof(magic)) || std::memcmp(magic, kMagic, sizeof(magic)) != 0 || !in.Pod(version) ||
        version != kVersion)
        return broken();

    uint32_t materials = 0;
    if (!in.Count(materials, kMaterialBytes, kMaxSceneMaterials))
        return broken();
    MakeArray(scene->mMaterials, scene->mNumMaterials, materials);
    for (uint32_t m = 0; m < materials; ++m)
    {
        aiMaterial* material = scene->mMaterials[m] = new aiMaterial;
        uint8_t has = 0;
        aiString texture;
        // The byte must be exactly 0 or 1; another value means the bytes are not what the writer
        // makes.
        if (!in.Pod(has) || has > 1 || (has && !in.String(texture)))
            return broken();
        // Stored under the key that GetTexture looks up, so the model code finds the path as in a
        // scene straight from Assimp.
        if (has)
            material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    }

    uint32_t meshes = 0;
    if (!in.Count(meshes, kMeshBytes, kMaxSceneMeshes))
        return broken();
    MakeArray(scene->mMeshes, scene->mNumMeshes, meshes);
    uint64_t bones = 0;
    // The mesh is in its slot before ReadMesh starts, so the scene frees it when reading stops
    // halfway.
    for (uint32_t m = 0; m < meshes; ++m)
        if (!ReadMesh(in, *(scene->mMeshes[m] = new aiMesh), bones))
            return broken();

    scene->mRootNode = ReadNodes(in, error);
    if (!scene->mRootNode)
        return broken();

    uint32_t animations = 0;
    if (!in.Count(animations, kAnimationBytes, kMaxSceneAnimations))
        return broken();
    MakeArray(scene->mAnimations, scene->mNumAnimations, animations);
    uint64_t channels = 0;
    for (uint32_t a = 0; a < animations; ++a)
        if (!ReadAnimation(in, *(scene->mAnimations[a] = new aiAnimation), channels))
            return broken();

    char end[4] = {};
    // The end mark has to be the very last thing: data cut short lacks it, and bytes left over
    // after it are refused as well.
    if (!in.Bytes(end, sizeof(end)) || std::memcmp(end, kEnd, sizeof(end)) != 0 || in.Left() != 0)
        return broken();
    return scene;
}

} // namespace modellib
