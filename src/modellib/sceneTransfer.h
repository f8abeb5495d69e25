// The model's data handed from the process that imported a model file to
// the player: an imported scene written as bytes and read back into a scene
// of Assimp's types.
//
// Only what the model code reads goes across: each material's diffuse
// texture path; each mesh's name, primitive types, material, positions,
// normals, first colour set, first texture coordinate set, faces and bones
// (name, offset matrix, weights); the node tree (names, transformations,
// mesh lists); and each animation's name, duration, speed and node channels
// with their keys. The bytes pass between two processes of one program on
// one machine, so numbers are in the machine's own order.
//
// The reader takes the bytes as outside data: every count is held against
// the bytes that can hold it before anything is made, the number of nodes,
// meshes, materials, bones, animations and animation channels has a ceiling
// (each is a large object; a scene over a ceiling is refused), and the node tree is
// rebuilt from parent indices that each point to an earlier node, so it is
// a tree whatever the bytes say; a tree deeper than kMaxSceneDepth levels is
// refused. The writer refuses a scene that the reader would refuse, and a
// node graph that reaches a node twice (a shared node or a cycle), before it
// writes anything.
#pragma once

#include <assimp/scene.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace modellib
{

// The deepest node tree taken (the root is level 1), as deep as the model
// code follows a tree.
constexpr int kMaxSceneDepth = 1000;
// The ceilings of the large objects of one scene.
constexpr uint32_t kMaxSceneNodes = 16384;
constexpr uint32_t kMaxSceneMeshes = 4096;
constexpr uint32_t kMaxSceneMaterials = 4096;
constexpr uint32_t kMaxSceneBones = 16384;        // over all meshes
constexpr uint32_t kMaxSceneAnimations = 4096;
constexpr uint32_t kMaxSceneChannels = 16384;     // over all animations
constexpr uint32_t kMaxFaceIndices = 65535;

// Takes each block of the written bytes in order; false stops the writing.
typedef std::function<bool(const void* data, size_t size)> TSceneSink;

// Writes `scene` to `sink`. False with the reason in `error` when the scene
// is refused (nothing is written then) or the sink stopped.
bool WriteSceneData(const aiScene& scene, const TSceneSink& sink, std::string& error);
// The scene of bytes WriteSceneData wrote; null with the reason in `error`
// when the bytes do not hold one whole scene that keeps the limits above.
std::unique_ptr<aiScene> ReadSceneData(const void* data, size_t size, std::string& error);

} // namespace modellib
