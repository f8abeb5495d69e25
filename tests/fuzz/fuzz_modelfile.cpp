// Model files as outside data, read by the model importer as the player
// reads them (Assimp in a worker process within bounds, made by the reader
// process this target starts first, as the player's main does; the model's
// data handed back), and the scene it gives through what a model's Init and
// draws do without GL: mesh building and the skeletal animator. Nothing may
// crash, hang or read out of bounds; a refused file is a warning, a mesh
// that is built holds only triangles of its own vertices and bone slots
// below 60, and a scene's node tree is a tree of at most 1000 levels.
//
// The first byte picks how the rest is read. Modulo 16: 0 to 3, the rest is
// a model file of one format (glTF text, glTF binary, COLLADA, DirectX);
// from 4 on, the rest describes a model's structure (modelSketch.h) that is
// written as a file of the format it names: a node graph with children by
// index (shared, repeated and looping), a chain of any length, references,
// meshes and animations with declared counts, skins with or without inverse
// bind matrices, and the formats' textual quirks. Every byte libFuzzer
// changes there changes a part of the structure. The custom mutator changes
// sketches as structures besides: it reads the sketch, changes one part
// and writes it back; half of the time libFuzzer's byte mutations run
// instead.
//
// With QV_MODEL_FUZZ_IN_PROCESS=1 the importer runs in this process without
// its worker (ImportSceneInThisProcess): what the worker keeps from the
// player then shows as crashes, timeouts and the memory limit, a single
// allocation above 512 MB unless another limit is given. Then the model
// file leak suppressions apply (Assimp keeps blocks of files it refuses).
// In the guarded run, a block the importer asks for in a child forked from
// the fuzzer (where no reader could be started) would trip libFuzzer's
// limit on single allocations there; the child's memory is the guard's to
// bound, so the limit is lifted unless given. The coverage of
// what runs in the worker stays in the worker: there libFuzzer is guided by
// the player's side and the structural mutations alone.
#include "modellib/animator.h"
#include "modellib/importProcess.h"
#include "modellib/model.h"
#include "modellib/sceneImporter.h"
#include "modellib/sceneImporterInProcess.h"
#include "modellib/sceneTransfer.h"

#include "fuzzCheck.h"
#include "modelSketch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize) __attribute__((weak));

namespace
{
const char* const kRawNames[] = {"model.gltf", "model.glb", "model.dae", "model.x"};
constexpr unsigned kModes = 16;
constexpr unsigned kRawModes = 4;

bool InProcess()
{
    static const bool inProcess = [] {
        const char* value = std::getenv("QV_MODEL_FUZZ_IN_PROCESS");
        return value && std::strcmp(value, "1") == 0;
    }();
    return inProcess;
}

// The depth of the node tree under `root` (each node once), or 0 when a
// node is reached twice.
int TreeDepth(const aiNode* root)
{
    int deepest = 0;
    size_t reached = 0;
    std::vector<std::pair<const aiNode*, int>> open{{root, 1}};
    while (!open.empty())
    {
        const auto [node, depth] = open.back();
        open.pop_back();
        ++reached;
        deepest = std::max(deepest, depth);
        for (unsigned c = 0; c < modellib::ChildCount(node); ++c)
            if (node->mChildren[c])
                open.emplace_back(node->mChildren[c], depth + 1);
    }
    return reached == modellib::NodesOnce(root).size() ? deepest : 0;
}

void Walk(modellib::Animator& animator, const std::vector<const aiNode*>& nodes)
{
    for (const aiNode* node : nodes)
        for (unsigned i = 0; i <= modellib::NodeMeshCount(node); ++i)
            animator.GetBoneMatrices(node, i);
}

// One structural change of a sketch.
void MutateSketch(TModelSketch& sketch, std::mt19937& random)
{
    auto pick = [&](size_t count) { return count ? static_cast<uint32_t>(random() % count) : 0u; };
    const size_t nodes = sketch.nodes.size();
    TModelSketch::TNode& node = sketch.nodes[pick(nodes)];
    auto count = [&]() -> uint32_t {
        switch (random() % 5)
        {
        case 0:
            return 0;
        case 1:
            return 1 + pick(16);
        case 2:
            return 1u << pick(32);
        case 3:
            return 0xFFFFFFFFu - pick(4);
        default:
            return static_cast<uint32_t>(random());
        }
    };
    switch (random() % 14)
    {
    case 0: // a child link to any node: shared, repeated or looping
        if (node.children.size() < kSketchMaxChildren)
            node.children.push_back(pick(nodes));
        break;
    case 1: // a link dropped
        if (!node.children.empty())
            node.children.erase(node.children.begin() + pick(node.children.size()));
        break;
    case 2: // a link listed twice
        if (!node.children.empty() && node.children.size() < kSketchMaxChildren)
            node.children.push_back(node.children[pick(node.children.size())]);
        break;
    case 3: // a link retargeted
        if (!node.children.empty())
            node.children[pick(node.children.size())] = pick(nodes);
        break;
    case 4: // a node more, linked from any node
        if (nodes < kSketchMaxNodes)
        {
            sketch.nodes.emplace_back();
            TModelSketch::TNode& parent = sketch.nodes[pick(nodes)];
            if (parent.children.size() < kSketchMaxChildren)
                parent.children.push_back(static_cast<uint32_t>(nodes));
        }
        break;
    case 5: // a mesh and a skin on a node
        node.mesh = static_cast<int32_t>(pick(sketch.meshes.size() + 1)) - 1;
        node.skin = static_cast<int32_t>(pick(sketch.skins.size() + 1)) - 1;
        break;
    case 6: // a mesh more, or its declared count
        if (sketch.meshes.size() < kSketchMaxMeshes && random() % 2)
            sketch.meshes.push_back(
                {1 + pick(kSketchMaxVertices), 0, pick(kSketchMaxTriangles + 1), random() % 2 == 0});
        else if (!sketch.meshes.empty())
            sketch.meshes[pick(sketch.meshes.size())].declaredVertices = count();
        break;
    case 7: // a skin more, its joints, its inverse bind matrices
        if (sketch.skins.size() < kSketchMaxSkins && random() % 2)
            sketch.skins.push_back({{pick(nodes)}, random() % 2 == 0});
        else if (!sketch.skins.empty())
        {
            TModelSketch::TSkin& skin = sketch.skins[pick(sketch.skins.size())];
            if (random() % 2)
                skin.inverseBindMatrices = !skin.inverseBindMatrices;
            else if (skin.joints.size() < kSketchMaxJoints)
                skin.joints.push_back(pick(nodes));
            else
                skin.joints.clear();
        }
        break;
    case 8: // an animation more, its targets, its declared key count
        if (sketch.animations.size() < kSketchMaxAnimations && random() % 2)
            sketch.animations.push_back({{pick(nodes)}, 1 + pick(kSketchMaxKeys), 0});
        else if (!sketch.animations.empty())
        {
            TModelSketch::TAnimation& animation = sketch.animations[pick(sketch.animations.size())];
            if (random() % 2)
                animation.declaredKeys = count();
            else if (animation.targets.size() < kSketchMaxTargets)
                animation.targets.push_back(pick(nodes));
        }
        break;
    case 9: // the chain: longer, shorter, gone, or very long
    {
        const uint32_t chain = sketch.chain;
        const uint32_t choices[] = {chain * 2 + 1, chain / 2, 0, 1 + pick(65535)};
        sketch.chain = std::min<uint32_t>(65535, choices[pick(4)]);
        break;
    }
    case 10:
        sketch.chainByReference = !sketch.chainByReference;
        break;
    case 11:
        sketch.format = static_cast<TModelSketch::TFormat>(pick(TModelSketch::eFormatCount));
        break;
    case 12:
        sketch.preamble = static_cast<TModelSketch::TPreamble>(pick(TModelSketch::ePreambleCount));
        break;
    default: // a chain of doubled links from this node down
    {
        uint32_t from = static_cast<uint32_t>(&node - sketch.nodes.data());
        while (sketch.nodes.size() < kSketchMaxNodes && random() % 8)
        {
            const uint32_t next = static_cast<uint32_t>(sketch.nodes.size());
            sketch.nodes.emplace_back();
            sketch.nodes[from].children = {next, next};
            from = next;
        }
        break;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Before libFuzzer grows the process or starts its threads.
    if (!InProcess())
        modellib::StartReaderProcess();
    if (!argc || !argv)
        return 0;
    for (int i = 0; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-malloc_limit_mb=", 17) == 0)
            return 0;
    static std::vector<char*> args;
    static char lifted[] = "-malloc_limit_mb=1000000000";
    static char inProcess[] = "-malloc_limit_mb=512";
    args.assign(*argv, *argv + *argc);
    args.push_back(InProcess() ? inProcess : lifted);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed)
{
    std::mt19937 random(seed);
    if (size >= 1 && data[0] % kModes >= kRawModes && random() % 2)
    {
        TModelSketch sketch = SketchFromBytes(data + 1, size - 1);
        MutateSketch(sketch, random);
        const std::string bytes = SketchToBytes(sketch);
        if (bytes.size() + 1 <= maxSize)
        {
            std::memcpy(data + 1, bytes.data(), bytes.size());
            return bytes.size() + 1;
        }
    }
    return LLVMFuzzerMutate ? LLVMFuzzerMutate(data, size, maxSize) : size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        fuzzcheck::DiscardLog();
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    const unsigned mode = data[0] % kModes;
    std::string sketched;
    std::string name = kRawNames[mode % kRawModes];
    const void* file = data + 1;
    size_t length = size - 1;
    if (mode >= kRawModes)
    {
        const TModelSketch sketch = SketchFromBytes(data + 1, size - 1);
        sketched = WriteModelSketch(sketch);
        name = std::string("model.") + SketchExtension(sketch.format);
        file = sketched.data();
        length = sketched.size();
    }
    const std::shared_ptr<const aiScene> scene = InProcess()
                                                     ? modellib::ImportSceneInThisProcess(file, length, name)
                                                     : modellib::ImportSceneFromMemory(file, length, name);
    if (!scene)
        return 0;
    if (!InProcess())
        fuzzcheck::Check(scene->mRootNode && TreeDepth(scene->mRootNode) >= 1 &&
              TreeDepth(scene->mRootNode) <= modellib::kMaxSceneDepth);
    for (unsigned m = 0; m < modellib::MeshCount(scene.get()); ++m)
    {
        std::unique_ptr<modellib::Mesh> mesh;
        if (modellib::BuildMesh(scene->mMeshes[m], static_cast<int>(m), name, mesh) != modellib::eMeshLoaded)
            continue;
        for (unsigned index : mesh->indices)
            fuzzcheck::Check(index < mesh->vertexCount);
        for (const auto& slots : mesh->boneIndices)
            for (int bone : slots)
                fuzzcheck::Check(bone >= 0 && bone < modellib::kMaxBones);
    }
    if (modellib::AnimationCount(scene.get()) == 0)
        return 0;
    const std::vector<const aiNode*> nodes = modellib::NodesOnce(scene->mRootNode);
    modellib::Animator animator(scene.get(), 0);
    for (long time : {0L, 40L, 500L, 123456L})
    {
        animator.UpdateAnimation(time, 25.0);
        Walk(animator, nodes);
    }
    return 0;
}
