// The model importer with Assimp in the calling process and without any
// bound: what the importing child process does (sceneImporter.h), for the
// model file fuzz target, which shows with it what the child keeps from the
// player. The player never calls it.
#pragma once

#include <assimp/scene.h>
#include <wx/string.h>

#include <cstddef>
#include <memory>

namespace modellib
{

// The scene of the model file bytes read as a file named `name`, or null
// with a warning; Assimp runs in this process.
std::shared_ptr<const aiScene> ImportSceneInThisProcess(const void* data, size_t size, const wxString& name);

} // namespace modellib
