/*
 * Turns one animation of an Assimp scene into node and bone matrices. The constructor resolves
 * bone names to nodes and SetAnimationIndex builds the mirrored tree with its channel links.
 * UpdateAnimation then samples the channels into m_transforms and carries them down the tree, and
 * GetBoneMatrices combines the resulting globals with the bones' offset matrices. GetBoneMatrices
 * reuses m_transforms for its result, so pose the tree first, and read the channel transforms or
 * an earlier mesh's matrices before calling it.
 */
#include "modellib/animator.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace modellib
{

namespace
{
// Bounds the recursion of CollectNodes and CreateNodeTree alike: the root is depth 0 and nodes at
// depth 1000 are still taken. UpdateTransforms and the AnimationNode destructor recurse over the
// finished tree, so this bounds their stack use too.
constexpr int kMaxDepth = 1000;

const aiNode* FindNode(const std::vector<const aiNode*>& nodes, const char* name)
{
    for (const aiNode* node : nodes)
        if (std::strcmp(node->mName.C_Str(), name) == 0)
            return node;
    return nullptr;
}

void CollectNodes(const aiNode* node, int depth, std::unordered_set<const aiNode*>& seen,
                  std::vector<const aiNode*>& out)
{
    // The insert both tests and marks the node, before its children are visited, so a cycle ends
    // here. The depth test comes first: a node refused for its depth stays unmarked and can still
    // be taken over a shorter path.
    if (!node || depth > kMaxDepth || !seen.insert(node).second)
        return;
    out.push_back(node);
    for (unsigned i = 0; i < ChildCount(node); ++i)
        CollectNodes(node->mChildren[i], depth + 1, seen, out);
}

// The key at or before t, searching from `start`; the index of the next key
// and the fraction between them come out too.
template <class Key>
unsigned FindKey(const Key* keys, unsigned count, double t, unsigned start, double duration, unsigned& next,
                 double& fraction)
{
    unsigned k = start < count ? start : 0;
    while (k + 1 < count && t >= keys[k + 1].mTime)
        ++k;
    // After the last key the next one is the first, a loop later. With keys at 0, 10 and 20, a
    // duration of 30 and t = 25, k is 2, next is 0, dt is -20 + 30 = 10 and the fraction is 0.5.
    next = (k + 1) % count;
    double dt = keys[next].mTime - keys[k].mTime;
    if (dt < 0)
        dt += duration;
    fraction = dt > 0 ? (t - keys[k].mTime) / dt : 0.0;
    // A single key, or two keys at the same time, leave no interval to blend over; next equal to k
    // tells the caller to take the key as it is.
    if (!(dt > 0))
        next = k;
    return k;
}
} // namespace

unsigned AnimationCount(const aiScene* scene)
{
    return scene && scene->mAnimations ? scene->mNumAnimations : 0;
}
unsigned MeshCount(const aiScene* scene)
{
    return scene && scene->mMeshes ? scene->mNumMeshes : 0;
}
unsigned MaterialCount(const aiScene* scene)
{
    return scene && scene->mMaterials ? scene->mNumMaterials : 0;
}
unsigned ChildCount(const aiNode* node)
{
    return node && node->mChildren ? node->mNumChildren : 0;
}
unsigned NodeMeshCount(const aiNode* node)
{
    return node && node->mMeshes ? node->mNumMeshes : 0;
}
unsigned BoneCount(const aiMesh* mesh)
{
    return mesh && mesh->mBones ? mesh->mNumBones : 0;
}

std::vector<const aiNode*> NodesOnce(const aiNode* root)
{
    std::vector<const aiNode*> nodes;
    std::unordered_set<const aiNode*> seen;
    CollectNodes(root, 0, seen, nodes);
    return nodes;
}

bool HasNodeCycle(const aiNode* root)
{
    if (!root)
        return false;
    // Depth first with an explicit stack, so that no depth overflows the
    // call stack: a node is open while its children are walked, and a child
    // that is open is an ancestor. A node closed before is not walked again.
    enum TMark
    {
        eOpen,
        eClosed
    };
    std::unordered_map<const aiNode*, TMark> marks;
    std::vector<std::pair<const aiNode*, unsigned>> path;
    marks[root] = eOpen;
    path.emplace_back(root, 0u);
    while (!path.empty())
    {
        const aiNode* node = path.back().first;
        const unsigned next = path.back().second;
        if (next >= ChildCount(node))
        {
            // Closed means that every child was walked, so meeting the node again through another
            // parent is sharing, not a cycle. If the root lists X and Y, and X lists Y too, Y is
            // already closed when the root reaches it.
            marks[node] = eClosed;
            path.pop_back();
            continue;
        }
        ++path.back().second;
        const aiNode* child = node->mChildren[next];
        if (!child)
            continue;
        const auto found = marks.find(child);
        if (found != marks.end())
        {
            if (found->second == eOpen)
                return true;
            continue;
        }
        marks[child] = eOpen;
        path.emplace_back(child, 0u);
    }
    return false;
}

AnimationNode::~AnimationNode()
{
    for (AnimationNode* child : children)
        delete child;
}

Animator::Animator(const aiScene* scene, unsigned index) : m_scene(scene)
{
    const std::vector<const aiNode*> nodes = NodesOnce(scene ? scene->mRootNode : nullptr);
    // Each name is looked for among the nodes once, however many meshes
    // share the bone.
    std::map<std::string, const aiNode*> byName;
    m_boneNodes.resize(MeshCount(scene));
    for (unsigned m = 0; m < MeshCount(scene); ++m)
    {
        const aiMesh* mesh = scene->mMeshes[m];
        m_boneNodes[m].assign(BoneCount(mesh), nullptr);
        for (unsigned b = 0; b < BoneCount(mesh); ++b)
            if (const aiBone* bone = mesh->mBones[b])
            {
                // A name without a node is remembered as null, so it is not searched for again
                // either.
                const auto found = byName.emplace(bone->mName.C_Str(), nullptr);
                if (found.second)
                    found.first->second = FindNode(nodes, bone->mName.C_Str());
                m_boneNodes[m][b] = found.first->second;
            }
    }
    SetAnimationIndex(index);
}

Animator::~Animator()
{
    DeleteTree();
}

void Animator::DeleteTree()
{
    delete m_root;
    m_root = nullptr;
    m_nodeMap.clear();
    m_keyCache.clear();
}

void Animator::SetAnimationIndex(unsigned index)
{
    // Compares the index asked for, not the one in use. With 3 animations, asking for 5 leaves
    // m_currentIndex at 0; asking for 5 again returns here, while asking for 0 still rebuilds the
    // tree, now with channels.
    if (index == m_askedIndex && m_root)
        return;
    DeleteTree();
    m_askedIndex = index;
    m_currentIndex = index;
    const unsigned count = AnimationCount(m_scene);
    m_current = index < count ? m_scene->mAnimations[index] : nullptr;
    // For an index out of range m_current is still null here, so no node finds a channel. Falling
    // back to animation 0 before this step would link its channels and lose the rest pose.
    if (m_scene && m_scene->mRootNode)
        m_root = CreateNodeTree(m_scene->mRootNode, nullptr, 0);
    if (index >= count)
    {
        m_currentIndex = 0;
        m_current = count > 0 ? m_scene->mAnimations[0] : nullptr;
    }
    const unsigned channels = m_current && m_current->mChannels ? m_current->mNumChannels : 0;
    m_keyCache.assign(channels, {0u, 0u, 0u});
}

AnimationNode* Animator::CreateNodeTree(const aiNode* node, AnimationNode* parent, int depth)
{
    AnimationNode* made = new AnimationNode(node->mName.C_Str());
    made->parent = parent;
    made->local = node->mTransformation;
    CalculateGlobalTransform(made);
    // Entered before the children are walked, so that a descendant listing this node finds it in
    // the map and the recursion ends.
    m_nodeMap[node] = made;
    if (m_current && m_current->mChannels)
        for (unsigned c = 0; c < m_current->mNumChannels; ++c)
        {
            const aiNodeAnim* channel = m_current->mChannels[c];
            if (channel && made->name == channel->mNodeName.C_Str())
            {
                made->channelIndex = static_cast<int>(c);
                break;
            }
        }
    // A child already in the tree (shared with an earlier parent, or an
    // ancestor) stays where it was first reached.
    if (depth < kMaxDepth)
        for (unsigned i = 0; i < ChildCount(node); ++i)
        {
            const aiNode* child = node->mChildren[i];
            if (child && m_nodeMap.find(child) == m_nodeMap.end())
                made->children.push_back(CreateNodeTree(child, made, depth + 1));
        }
    return made;
}

void Animator::CalculateGlobalTransform(AnimationNode* node)
{
    node->global = node->parent ? node->parent->global * node->local : node->local;
}

void Animator::UpdateTransforms(AnimationNode* node, const std::vector<aiMatrix4x4>& transforms)
{
    if (node->channelIndex >= 0)
    {
        if (static_cast<size_t>(node->channelIndex) >= transforms.size())
            return;
        node->local = transforms[static_cast<size_t>(node->channelIndex)];
    }
    // A node without a channel keeps its local transform from the scene, but its global is still
    // recomputed, since an ancestor may have moved.
    CalculateGlobalTransform(node);
    for (AnimationNode* child : node->children)
        UpdateTransforms(child, transforms);
}

void Animator::UpdateAnimation(long time, double ticksPerSecond)
{
    if (!m_current || !(m_current->mDuration > 0))
        return;
    const double duration = m_current->mDuration;
    const double tps = ticksPerSecond > 0 ? ticksPerSecond : 15.0;
    // Milliseconds become ticks and wrap at the duration: 2500 ms at 15 ticks per second is 37.5
    // ticks, which in an animation of 30 ticks gives t = 7.5.
    const double t = std::fmod(static_cast<double>(time) / 1000.0 * tps, duration);
    const unsigned channels = m_current->mChannels ? m_current->mNumChannels : 0;
    m_transforms.resize(channels, m_identity);
    if (m_keyCache.size() < channels)
        m_keyCache.resize(channels, {0u, 0u, 0u});
    // The cached keys were found for m_lastTime, so they are valid starting points only while time
    // does not run back. After a wrap or a seek backwards the search starts at key 0.
    const bool forward = t >= m_lastTime;
    for (unsigned c = 0; c < channels; ++c)
    {
        const aiNodeAnim* channel = m_current->mChannels[c];
        std::array<unsigned, 3>& cache = m_keyCache[c];
        // A channel replaces the node's whole local transform: a missing key list gives zero
        // translation, no rotation or unit scale, not the node's rest values.
        aiVector3D position(0, 0, 0);
        aiQuaternion rotation(1, 0, 0, 0);
        aiVector3D scaling(1, 1, 1);
        unsigned next = 0;
        double f = 0;
        if (channel && channel->mPositionKeys && channel->mNumPositionKeys > 0)
        {
            const aiVectorKey* keys = channel->mPositionKeys;
            const unsigned k = FindKey(keys, channel->mNumPositionKeys, t, forward ? cache[0] : 0, duration, next, f);
            position = keys[k].mValue + (keys[next].mValue - keys[k].mValue) * static_cast<float>(f);
            cache[0] = k;
        }
        if (channel && channel->mRotationKeys && channel->mNumRotationKeys > 0)
        {
            const aiQuatKey* keys = channel->mRotationKeys;
            const unsigned k = FindKey(keys, channel->mNumRotationKeys, t, forward ? cache[1] : 0, duration, next, f);
            if (next != k)
                aiQuaternion::Interpolate(rotation, keys[k].mValue, keys[next].mValue, static_cast<float>(f));
            else
                rotation = keys[k].mValue;
            cache[1] = k;
        }
        if (channel && channel->mScalingKeys && channel->mNumScalingKeys > 0)
        {
            const aiVectorKey* keys = channel->mScalingKeys;
            const unsigned k = FindKey(keys, channel->mNumScalingKeys, t, forward ? cache[2] : 0, duration, next, f);
            // Scale is not blended: the key at or before t holds until the next one.
            scaling = keys[k].mValue;
            cache[2] = k;
        }
        aiMatrix4x4 matrix(rotation.GetMatrix());
        // Multiplying the columns gives rotation times scale, and the fourth column adds the
        // translation, so a point is scaled, then rotated, then moved.
        matrix.a1 *= scaling.x;
        matrix.b1 *= scaling.x;
        matrix.c1 *= scaling.x;
        matrix.a2 *= scaling.y;
        matrix.b2 *= scaling.y;
        matrix.c2 *= scaling.y;
        matrix.a3 *= scaling.z;
        matrix.b3 *= scaling.z;
        matrix.c3 *= scaling.z;
        matrix.a4 = position.x;
        matrix.b4 = position.y;
        matrix.c4 = position.z;
        m_transforms[c] = matrix;
    }
    m_lastTime = t;
    if (m_root)
        UpdateTransforms(m_root, m_transforms);
}

const aiMatrix4x4& Animator::GetGlobalTransform(const aiNode* node) const
{
    // The reference returned for a node points into the tree, so it is valid only until
    // SetAnimationIndex rebuilds it.
    const auto found = m_nodeMap.find(node);
    return found == m_nodeMap.end() ? m_identity : found->second->global;
}

const std::vector<aiMatrix4x4>& Animator::GetBoneMatrices(const aiNode* node, unsigned meshIndex)
{
    if (!node || meshIndex >= NodeMeshCount(node) || !m_scene || node->mMeshes[meshIndex] >= MeshCount(m_scene))
        return m_transforms;
    const unsigned meshNumber = node->mMeshes[meshIndex];
    const aiMesh* mesh = m_scene->mMeshes[meshNumber];
    const unsigned bones = BoneCount(mesh);
    m_transforms.assign(bones, m_identity);
    // Inverse works in place, so it is applied to a copy and the tree's own global stays as it is.
    const aiMatrix4x4 inverse = aiMatrix4x4(GetGlobalTransform(node)).Inverse();
    static const std::vector<const aiNode*> kNoNodes;
    const std::vector<const aiNode*>& boneNodes = meshNumber < m_boneNodes.size() ? m_boneNodes[meshNumber] : kNoNodes;
    for (unsigned b = 0; b < bones; ++b)
    {
        const aiBone* bone = mesh->mBones[b];
        if (!bone)
            continue;
        const aiNode* boneNode = b < boneNodes.size() ? boneNodes[b] : nullptr;
        const aiMatrix4x4& global = boneNode ? GetGlobalTransform(boneNode) : m_identity;
        // Read from the right: the offset takes a vertex from mesh to bone space, global poses it,
        // and inverse brings it into the node's coordinates. With plain x translations, an offset
        // of -3, a global of 5 and an identity node, a vertex at 3 goes to 0 and then to 5.
        m_transforms[b] = inverse * global * bone->mOffsetMatrix;
    }
    return m_transforms;
}

} // namespace modellib
