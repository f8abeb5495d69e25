// Model files as outside data: the bytes after the first are a model file
// of the format the first byte picks (glTF text or binary, COLLADA,
// DirectX), read by the model importer as the player reads it, and the
// scene it gives goes through what a model's Init and draws do without GL:
// mesh building and the skeletal animator. Nothing may crash, hang or read
// out of bounds; a refused file is a warning, and a mesh that is built holds
// only triangles of its own vertices and bone slots below 60.
#include "modellib/animator.h"
#include "modellib/model.h"
#include "modellib/sceneImporter.h"

#include "baselib/log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
const char* const kNames[] = {"model.gltf", "model.glb", "model.dae", "model.x"};

void Walk(modellib::Animator& animator, const aiNode* node, int depth)
{
    if (!node || depth > 1000)
        return;
    for (unsigned i = 0; i <= modellib::NodeMeshCount(node); ++i)
        animator.GetBoneMatrices(node, i);
    for (unsigned c = 0; c < modellib::ChildCount(node); ++c)
        Walk(animator, node->mChildren[c], depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        TLog::SetLevel(0);
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    const char* name = kNames[data[0] % std::size(kNames)];
    const std::shared_ptr<const aiScene> scene = modellib::ImportSceneFromMemory(data + 1, size - 1, name);
    if (!scene)
        return 0;
    for (unsigned m = 0; m < modellib::MeshCount(scene.get()); ++m)
    {
        std::unique_ptr<modellib::Mesh> mesh;
        if (modellib::BuildMesh(scene->mMeshes[m], static_cast<int>(m), name, mesh) != modellib::eMeshLoaded)
            continue;
        for (unsigned index : mesh->indices)
            if (index >= mesh->vertexCount)
                std::abort();
        for (const auto& slots : mesh->boneIndices)
            for (int bone : slots)
                if (bone < 0 || bone >= modellib::kMaxBones)
                    std::abort();
    }
    if (modellib::AnimationCount(scene.get()) == 0)
        return 0;
    modellib::Animator animator(scene.get(), 0);
    for (long time : {0L, 40L, 500L, 123456L})
    {
        animator.UpdateAnimation(time, 25.0);
        Walk(animator, scene->mRootNode, 0);
    }
    return 0;
}
