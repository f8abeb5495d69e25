// Skeletal animation: key evaluation, timing, the node tree and the bone
// matrices, on scenes built in code.
#include "modellib/animator.h"

#include "sceneBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

using modellib::Animator;
using namespace scenes;

namespace
{
// With y and z left at 0, a key reads as a time and a position along x.
aiVectorKey VKey(double time, float x, float y = 0, float z = 0)
{
    return aiVectorKey(time, aiVector3D(x, y, z));
}

// Assimp stores matrices by rows with the translation in the fourth column, hence a4, b4 and c4.
aiVector3D TranslationOf(const aiMatrix4x4& m)
{
    return aiVector3D(m.a4, m.b4, m.c4);
}

// root -> arm, the arm driven by one channel of animation 0 of duration
// `duration`; animation 1 moves the arm to y 7 whatever the time.
std::unique_ptr<aiScene> ArmScene(double duration, std::vector<aiVectorKey> positions,
                                  std::vector<aiVectorKey> scalings = {})
{
    // The arm rests at z 1 while the keys the tests give it have z 0. A driven node's transform is
    // replaced by its channel's, so z 1 shows that no channel posed the arm.
    aiNode* root = Node("root", aiMatrix4x4(), {}, {Node("arm", Translation(0, 0, 1))});
    return Scene(root, {}, 1,
                 {Animation("walk", duration, 25, {Channel("arm", positions, {}, scalings)}),
                  Animation("wave", 10, 25, {Channel("arm", {VKey(0, 0, 7)})})});
}
} // namespace

// Ticks are milliseconds / 1000 * rate, modulo the duration of 20. So 2500 ms at 10 ticks a second
// is 25 ticks, which wraps to 5, and 400 ms at 25 is 10.
TEST(ModelAnimator, TimeBecomesTicksModuloTheDuration)
{
    struct Case
    {
        long time;
        double tps;
        double ticks;
    };
    const Case cases[] = {
        {2500, 10, 5},    // 25 ticks, duration 20
        {1000, 0, 15},    // 0 counts as 15
        {1000, -5, 15},   // so does a negative rate
        {1000, NAN, 15},  // and NaN
        {400, 25, 10},
        {0, 25, 0},
    };
    for (const Case& c : cases)
    {
        // The keys put x equal to the tick, so the arm's position checks that the pose was
        // evaluated at the very time GetLastTime() reports.
        auto scene = ArmScene(20, {VKey(0, 0), VKey(20, 20)});
        Animator animator(scene.get(), 0);
        animator.UpdateAnimation(c.time, c.tps);
        EXPECT_DOUBLE_EQ(animator.GetLastTime(), c.ticks) << c.time << " ms at " << c.tps;
        const aiVector3D arm = TranslationOf(animator.GetGlobalTransform(scene->mRootNode->mChildren[0]));
        EXPECT_NEAR(arm.x, c.ticks, 1e-4) << "position interpolated along the keys";
    }
}

TEST(ModelAnimator, KeysInterpolateWrapAndHold)
{
    // 100 ticks a second: 10 ms is one tick, so tenths of ticks are reachable.
    struct Case
    {
        const char* what;
        std::vector<aiVectorKey> positions;
        std::vector<aiVectorKey> scalings;
        long time;
        float x;      // arm translation x
        float scale;  // arm matrix a1 (scaling x, no rotation)
    };
    // In the loop case 190 ms is tick 19. The last key is at 18 and the first comes round again at
    // 20, so the arm is halfway from x 10 back to 0, at 5. In the scaling cases tick 9.9 still
    // shows the first key's scale and tick 10 the second's.
    const Case cases[] = {
        {"between two keys", {VKey(0, 0), VKey(10, 10)}, {}, 40, 4, 1},
        {"last key towards the first across the loop", {VKey(0, 0), VKey(18, 10)}, {}, 190, 5, 1},
        {"a single key holds", {VKey(5, 3)}, {}, 150, 3, 1},
        {"scaling steps without interpolation", {}, {VKey(0, 1, 1, 1), VKey(10, 2, 2, 2)}, 99, 0, 1},
        {"scaling key reached", {}, {VKey(0, 1, 1, 1), VKey(10, 2, 2, 2)}, 100, 0, 2},
    };
    for (const Case& c : cases)
    {
        auto scene = ArmScene(20, c.positions, c.scalings);
        Animator animator(scene.get(), 0);
        animator.UpdateAnimation(c.time, 100);
        const aiMatrix4x4& arm = animator.GetGlobalTransform(scene->mRootNode->mChildren[0]);
        EXPECT_NEAR(arm.a4, c.x, 1e-4) << c.what;
        EXPECT_NEAR(arm.a1, c.scale, 1e-6) << c.what;
    }
}

// One animator serves all the times, so anything it remembers from one call carries over to the
// next. The ticks go 25, 5, 15, 1: a search that only moved forward from the last key used would
// miss the keys for 5 and 1.
TEST(ModelAnimator, TimeGoingBackSearchesFromTheFirstKeyAgain)
{
    auto scene = ArmScene(100, {VKey(0, 0), VKey(10, 10), VKey(20, 20), VKey(30, 30), VKey(100, 100)});
    Animator animator(scene.get(), 0);
    const aiNode* arm = scene->mRootNode->mChildren[0];
    for (long time : {250L, 50L, 150L, 10L})
    {
        animator.UpdateAnimation(time, 1000 / 10.0); // 10 ms a tick
        EXPECT_NEAR(animator.GetGlobalTransform(arm).a4, time / 10.0f, 1e-4) << time;
    }
}

TEST(ModelAnimator, ZeroDurationNeverPosesAndAnIndexPastTheEndKeepsTheRestPose)
{
    // The only key would put the arm at x 9. The expected (0, 0, 1) is its rest position, so with
    // duration 0 the update must neither pose the arm nor divide by the duration.
    auto still = ArmScene(0, {VKey(0, 9)});
    Animator frozen(still.get(), 0);
    frozen.UpdateAnimation(500, 25);
    EXPECT_EQ(frozen.GetLastTime(), 0);
    EXPECT_EQ(TranslationOf(frozen.GetGlobalTransform(still->mRootNode->mChildren[0])), aiVector3D(0, 0, 1));

    auto scene = ArmScene(20, {VKey(0, 0), VKey(20, 20)});
    const aiNode* arm = scene->mRootNode->mChildren[0];
    // The scene has two animations, so 5 is past the end. Timing falls back to animation 0, where
    // 400 ms at 25 ticks a second gives tick 10, but its channels must not drive the nodes.
    Animator animator(scene.get(), 5);
    EXPECT_EQ(animator.GetAnimationIndex(), 0u) << "animation 0 gives the timing";
    animator.UpdateAnimation(400, 25);
    EXPECT_DOUBLE_EQ(animator.GetLastTime(), 10);
    EXPECT_EQ(TranslationOf(animator.GetGlobalTransform(arm)), aiVector3D(0, 0, 1)) << "no node has a channel";
    // The index already reads 0 here, yet the call must not be skipped as no change: only now do
    // the channels of animation 0 get attached to their nodes.
    animator.SetAnimationIndex(0);
    animator.UpdateAnimation(400, 25);
    EXPECT_NEAR(animator.GetGlobalTransform(arm).a4, 10, 1e-4) << "asking 0 after 5 selects it for real";
    animator.SetAnimationIndex(1);
    animator.UpdateAnimation(400, 25);
    EXPECT_NEAR(animator.GetGlobalTransform(arm).b4, 7, 1e-4);
}

TEST(ModelAnimator, GlobalsMatchTheWalkUpTheAncestors)
{
    // A chain of six nodes, each rotated and moved; three of them animated.
    aiNode* leaf = Node("n5", RotationZ(0.3f) * Translation(0.5f, 0, 0));
    // Node() takes finished children, so the chain is built from the leaf up. After the loop
    // `node` is the root, n0.
    aiNode* node = leaf;
    for (int i = 4; i >= 0; --i)
        node = Node(("n" + std::to_string(i)).c_str(), Translation(1, 0.2f * i, 0) * RotationZ(0.1f * i), {},
                    {node});
    // The order of the channels matters: GetTransforms() is expected to return one matrix per
    // channel in this order, so n1, n3 and n5 are entries 0, 1 and 2.
    std::vector<aiNodeAnim*> channels;
    for (const char* name : {"n1", "n3", "n5"})
        channels.push_back(Channel(name, {VKey(0, 1, 0, 0), VKey(10, 2, 1, 0)},
                                   {aiQuatKey(0, aiQuaternion(aiVector3D(0, 0, 1), 0.0f)),
                                    aiQuatKey(10, aiQuaternion(aiVector3D(0, 0, 1), 1.0f))}));
    auto scene = Scene(node, {}, 1, {Animation("bend", 20, 10, channels)});
    Animator animator(scene.get(), 0);
    // 730 ms at 10 ticks a second is tick 7.3, between the keys at 0 and 10. Each driven node's
    // own translation is then (1.73, 0.73, 0), with a rotation part way as well.
    animator.UpdateAnimation(730, 10);

    // The walk: each global is the product of the locals from the root down,
    // formed from the leaf upwards; locals of driven nodes come from the
    // evaluated channel transforms.
    const std::vector<aiMatrix4x4> transforms = animator.GetTransforms();
    ASSERT_EQ(transforms.size(), 3u);
    std::vector<const aiNode*> chain;
    // Each node has a single child, so the position in `chain` equals the number in the node's
    // name, which `local` relies on.
    for (const aiNode* n = scene->mRootNode; n; n = n->mNumChildren ? n->mChildren[0] : nullptr)
        chain.push_back(n);
    // For a driven node the channel's matrix stands in place of mTransformation; the two are not
    // multiplied.
    auto local = [&](size_t i) {
        if (i == 1)
            return transforms[0];
        if (i == 3)
            return transforms[1];
        if (i == 5)
            return transforms[2];
        return chain[i]->mTransformation;
    };
    for (size_t i = 0; i < chain.size(); ++i)
    {
        aiMatrix4x4 walk = local(i);
        // Ancestors are multiplied on the left, nearest first, so node 2 ends as local(0) *
        // local(1) * local(2). The condition tests `up` before lowering it, so the unsigned index
        // reaches 0 inside the loop and does not wrap there.
        for (size_t up = i; up-- > 0;)
            walk = local(up) * walk;
        const aiMatrix4x4& global = animator.GetGlobalTransform(chain[i]);
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_NEAR(global[r][col], walk[r][col], 1e-5) << "node " << i;
    }
}

TEST(ModelAnimator, BoneMatricesCarryTheBindPoseIntoThePose)
{
    // The mesh hangs under "body" (moved by 1 in x); bone "arm" is a child of
    // body, bone "ghost" names no node.
    aiMesh* mesh = Mesh({aiVector3D(0, 0, 0), aiVector3D(1, 0, 0), aiVector3D(0, 1, 0)}, {{0, 1, 2}});
    // Undoes the arm's rest position of y 2 below body. In the rest pose the bone matrix would be
    // the identity, so what is left after the update is the animation's own movement.
    const aiMatrix4x4 offset = Translation(0, -2, 0);
    SetBones(mesh, {Bone("arm", {aiVertexWeight(0, 1)}, offset), Bone("ghost", {aiVertexWeight(1, 1)}, offset)});
    aiNode* root = Node("root", aiMatrix4x4(), {},
                        {Node("body", Translation(1, 0, 0), {0}, {Node("arm", Translation(0, 2, 0))})});
    auto scene = Scene(root, {mesh}, 1, {Animation("lift", 10, 10, {Channel("arm", {VKey(0, 0, 2, 0), VKey(10, 0, 12, 0)})})});
    Animator animator(scene.get(), 0);
    animator.UpdateAnimation(500, 10); // tick 5: arm at y 7
    const aiNode* body = root->mChildren[0];
    // Bones come in the order of the mesh's list. Taking a copy keeps the values checked here
    // apart from the later calls on the same animator.
    const std::vector<aiMatrix4x4> bones = animator.GetBoneMatrices(body, 0);
    ASSERT_EQ(bones.size(), 2u);
    // inverse(body) * global(arm) * offset = translate(0, 7 - 2, 0)
    EXPECT_NEAR(bones[0].b4, 5, 1e-5);
    EXPECT_NEAR(bones[0].a4, 0, 1e-5);
    // inverse(body) * identity * offset
    EXPECT_NEAR(bones[1].a4, -1, 1e-5);
    // A bone whose name matches no node keeps its place in the list and counts as having an
    // identity global. The -1 in x comes from the inverse of body, the -2 in y from the offset.
    EXPECT_NEAR(bones[1].b4, -2, 1e-5);

    // body has one mesh, so index 1 is past its end. The call must still return the two matrices
    // worked out before, not an empty list.
    const std::vector<aiMatrix4x4>& again = animator.GetBoneMatrices(body, 1);
    EXPECT_EQ(again.size(), 2u) << "a mesh index past the node's meshes leaves the list";
    EXPECT_NEAR(again[0].b4, 5, 1e-5);
    EXPECT_TRUE(animator.GetBoneMatrices(root, 0).size() == 2u) << "a node without meshes leaves it too";
    // A null node is allowed and gives the identity.
    EXPECT_TRUE(animator.GetGlobalTransform(nullptr).IsIdentity());
}

TEST(ModelAnimator, EachMeshFindsItsOwnBonesNodes)
{
    // Two meshes under "body" name the same bones in other orders; the
    // second mesh's first bone names no node.
    const aiMatrix4x4 offset = Translation(0, -2, 0);
    aiMesh* first = Mesh({aiVector3D(0, 0, 0), aiVector3D(1, 0, 0), aiVector3D(0, 1, 0)}, {{0, 1, 2}});
    SetBones(first, {Bone("arm", {aiVertexWeight(0, 1)}, offset), Bone("leg", {aiVertexWeight(1, 1)}, offset)});
    aiMesh* second = Mesh({aiVector3D(0, 0, 0), aiVector3D(1, 0, 0), aiVector3D(0, 1, 0)}, {{0, 1, 2}});
    // Here index 0 is the bone without a node, while in the first mesh index 0 is "arm". Nodes
    // remembered by bone index alone, without regard to the mesh, would put the wrong bones in
    // place.
    SetBones(second, {Bone("ghost", {aiVertexWeight(0, 1)}, offset), Bone("leg", {aiVertexWeight(1, 1)}, offset),
                      Bone("arm", {aiVertexWeight(2, 1)}, offset)});
    aiNode* root = Node("root", aiMatrix4x4(), {},
                        {Node("body", aiMatrix4x4(), {0, 1},
                              {Node("arm", Translation(0, 2, 0)), Node("leg", Translation(0, 5, 0))})});
    // The key repeats the arm's rest position, so posing changes nothing and the expected values
    // follow from the tree: arm 2 - 2 = 0 and leg 5 - 2 = 3.
    auto scene = Scene(root, {first, second}, 1, {Animation("still", 10, 10, {Channel("arm", {VKey(0, 0, 2, 0)})})});
    Animator animator(scene.get(), 0);
    animator.UpdateAnimation(0, 10);
    const aiNode* body = root->mChildren[0];
    // Bone matrix y translation: the bone's node's y less 2 (its offset).
    const std::vector<aiMatrix4x4> a = animator.GetBoneMatrices(body, 0);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(a[0].b4, 0, 1e-5);
    EXPECT_NEAR(a[1].b4, 3, 1e-5);
    const std::vector<aiMatrix4x4> b = animator.GetBoneMatrices(body, 1);
    ASSERT_EQ(b.size(), 3u);
    // The bone without a node still gets its offset, identity * offset, hence -2 and not 0.
    EXPECT_NEAR(b[0].b4, -2, 1e-5) << "no node: the identity";
    EXPECT_NEAR(b[1].b4, 3, 1e-5);
    EXPECT_NEAR(b[2].b4, 0, 1e-5);
}

TEST(ModelAnimator, BrokenScenesCountMissingArraysAsEmpty)
{
    // Null child, mesh, channel and key arrays with counts set.
    aiNode* root = Node("root");
    // The root has neither a child nor a mesh array, so code that trusts these counts would read
    // through a null pointer.
    root->mNumChildren = 3;
    root->mNumMeshes = 2;
    aiNodeAnim* channel = Channel("root", {});
    channel->mNumPositionKeys = 4;
    channel->mNumRotationKeys = 2;
    auto scene = Scene(root, {}, 0, {Animation("broken", 10, 10, {channel, nullptr})});
    scene->mNumMeshes = 3;
    Animator animator(scene.get(), 0);
    animator.UpdateAnimation(100, 10);
    // The root's channel claims four position and two rotation keys but has no key arrays; with no
    // usable key the node's transform is the identity.
    EXPECT_TRUE(animator.GetGlobalTransform(root).IsIdentity());
    EXPECT_TRUE(animator.GetBoneMatrices(root, 0).size() <= 2u);
    // Without a scene, building, updating and asking must all be possible. `root` belongs to the
    // other scene and only serves as an argument.
    Animator none(nullptr, 0);
    none.UpdateAnimation(100, 10);
    EXPECT_TRUE(none.GetBoneMatrices(root, 0).empty());
    // Puts the counts back in step with the null arrays before the scene is destroyed, as Assimp's
    // destructors walk arrays by these counts.
    root->mNumChildren = 0;
    root->mNumMeshes = 0;
    scene->mNumMeshes = 0;
}

TEST(ModelAnimator, NodeWalksTakeEachNodeOnceAndFindCycles)
{
    struct Case
    {
        const char* what;
        // A function, so that each graph is built only when its case runs and then passes straight
        // to the scene that frees it.
        std::function<aiNode*()> build;
        std::vector<std::string> order; // the first names of the walk
        size_t count;
        bool cycle;
    };
    // The order is depth first, parent before children: "c" under "a" comes before "b". In the
    // doubled chain the last node can be reached by 2^22, over four million, paths, so a walk that
    // followed each path would take far too long; each node must be marked when first met.
    const Case cases[] = {
        {"a tree",
         [] { return Node("root", aiMatrix4x4(), {}, {Node("a", aiMatrix4x4(), {}, {Node("c")}), Node("b")}); },
         {"root", "a", "c", "b"}, 4, false},
        {"23 nodes, each listing the next twice", [] { return DoubledChain(23, false); }, {"n0", "n1", "n2"}, 23,
         false},
        {"a node shared by two parents",
         [] {
             aiNode* shared = Node("s");
             aiNode* root = Node("root", aiMatrix4x4(), {}, {Node("a"), Node("b")});
             Link(root->mChildren[0], {shared});
             // Sharing a node is not a cycle. The walk lists "s" under "a" and skips it under "b",
             // giving four nodes and no cycle.
             Link(root->mChildren[1], {shared});
             return root;
         },
         {"root", "a", "s", "b"}, 4, false},
        {"a null child", [] {
             aiNode* root = Node("root", aiMatrix4x4(), {}, {Node("a")});
             // The child is freed before its slot is emptied, so nothing leaks. The count still
             // includes the slot, and Link() then carries the null over in front of "b".
             delete root->mChildren[0];
             root->mChildren[0] = nullptr;
             Link(root, {Node("b")});
             return root;
         },
         {"root", "b"}, 2, false},
        {"a node listing itself",
         [] {
             aiNode* root = Node("root", aiMatrix4x4(), {}, {Node("a")});
             Link(root->mChildren[0], {root->mChildren[0]});
             return root;
         },
         {"root", "a"}, 2, true},
        {"a node listing the root",
         [] {
             aiNode* root = Node("root", aiMatrix4x4(), {}, {Node("a"), Node("b")});
             Link(root->mChildren[1], {Node("c")});
             // The closing link starts two levels below the root, so looking only at a node's
             // direct children would miss this cycle.
             Link(root->mChildren[1]->mChildren[0], {root});
             return root;
         },
         {"root", "a", "b", "c"}, 4, true},
        {"5000 nodes deep, the last listing the first",
         [] {
             aiNode* root = Node("n0");
             aiNode* last = root;
             for (int i = 1; i < 5000; ++i)
             {
                 aiNode* next = Node(("n" + std::to_string(i)).c_str());
                 Link(last, {next});
                 last = next;
             }
             // The chain runs to n4999 but the expected count is 1001, n0 to n1000, so the walk
             // has a bound on depth. The cycle must be reported all the same, although the link
             // that closes it lies beyond that bound.
             Link(last, {root});
             return root;
         },
         {"n0", "n1"}, 1001, true},
    };
    for (const Case& c : cases)
    {
        aiNode* root = c.build();
        // Takes over the graph before anything is checked, so it is untangled and freed once, even
        // where nodes are shared or the case fails.
        TangledScene scene(Scene(root));
        const std::vector<const aiNode*> nodes = modellib::NodesOnce(root);
        EXPECT_EQ(nodes.size(), c.count) << c.what;
        // Also bounded by the nodes found, so a walk that is too short fails on its count instead
        // of reading past the end.
        for (size_t i = 0; i < c.order.size() && i < nodes.size(); ++i)
            EXPECT_EQ(nodes[i]->mName.C_Str(), c.order[i]) << c.what << ", node " << i;
        EXPECT_EQ(modellib::HasNodeCycle(root), c.cycle) << c.what;
    }
    EXPECT_TRUE(modellib::NodesOnce(nullptr).empty());
    EXPECT_FALSE(modellib::HasNodeCycle(nullptr));
}

TEST(ModelAnimator, ASharedOrCyclicNodeIsPosedWhereItIsFirstReached)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<aiScene>()> build;
        const char* node;
        aiVector3D global;
    };
    const Case cases[] = {
        {"shared by two parents, driven by a channel",
         [] {
             aiNode* shared = Node("s", Translation(0, 0, 3));
             aiNode* root =
                 Node("root", aiMatrix4x4(), {}, {Node("a", Translation(1, 0, 0)), Node("b", Translation(0, 2, 0))});
             Link(root->mChildren[0], {shared});
             Link(root->mChildren[1], {shared});
             // The key replaces the node's own z 3 with 5. Reached first through "a", the node
             // lands at (1, 0, 5); through "b" it would be (0, 2, 5).
             return Scene(root, {}, 1, {Animation("move", 10, 10, {Channel("s", {VKey(0, 0, 0, 5)})})});
         },
         "s", aiVector3D(1, 0, 5)},
        {"listing itself",
         [] {
             aiNode* root = Node("root", aiMatrix4x4(), {}, {Node("a", Translation(1, 0, 0))});
             // If the node were posed again as its own child, its x would become 2 instead of 1.
             Link(root->mChildren[0], {root->mChildren[0]});
             return Scene(root);
         },
         "a", aiVector3D(1, 0, 0)},
        {"a child listing the root",
         [] {
             // Posing the root again through "a" would add its own translation and the child's,
             // giving (1, 2, 0) instead of (0, 1, 0).
             aiNode* root = Node("root", Translation(0, 1, 0), {}, {Node("a", Translation(1, 0, 0))});
             Link(root->mChildren[0], {root});
             return Scene(root);
         },
         "root", aiVector3D(0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        TangledScene scene(c.build());
        Animator animator(scene.get(), 0);
        // The last two scenes have no animation, so this call must also cope with nothing to play
        // and leave the rest pose.
        animator.UpdateAnimation(0, 10);
        // FindNode() goes depth first and stops at the first match. Each name here is met before
        // the walk enters a loop; in a cyclic graph a name that does not exist would send it round
        // without end.
        const aiNode* node = scene.get()->mRootNode->FindNode(c.node);
        ASSERT_NE(node, nullptr) << c.what;
        const aiVector3D at = TranslationOf(animator.GetGlobalTransform(node));
        EXPECT_NEAR(at.x, c.global.x, 1e-5) << c.what;
        EXPECT_NEAR(at.y, c.global.y, 1e-5) << c.what;
        EXPECT_NEAR(at.z, c.global.z, 1e-5) << c.what;
    }
}
