// The model importer with Assimp in the calling process and without any
// bound: what the importing child process does (sceneImporter.h), for the
// model file fuzz target, which shows with it what the child keeps from the
// player. The player never calls it.
#pragma once

#include "modellib/importProcess.h"

#include <assimp/scene.h>
#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace modellib
{

// The scene of the model file bytes read as a file named `name`, or null
// with a warning; Assimp runs in this process.
std::shared_ptr<const aiScene> ImportSceneInThisProcess(const void* data, size_t size, const wxString& name);

// For tests: `beforeFork` is called in the player's process before each
// attempt of a read (with the attempt, from 0, and the bounds the read's
// process gets, which it may change, as a slow machine would need other
// bounds); a result other than 0 is taken as the error of a start that
// failed (no process is asked).
// `inChild` is called first thing in each child forked from the player
// itself (without a reader process, importProcess.h; a child of the reader
// has only what the reader had when it was started). Empty functions (the
// default) call nothing.
void SetImportHooksForTests(std::function<int(int attempt, TChildLimits& limits)> beforeFork,
                            std::function<void()> inChild);

} // namespace modellib
