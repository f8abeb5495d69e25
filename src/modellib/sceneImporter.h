// The model importer: model files read into scenes through Assimp.
//
// The model container's scene source in the player. The model file is read
// whole through the game's file layer (a pseudo path from its container
// entry, a plain path from disk, found without regard to case; at most
// 64 MiB) and handed to Assimp from memory through an IO system of ours:
// Assimp opens no file itself. Files a model refers to (a glTF buffer) are
// read only from the game's folder, the working directory, found as
// written or without regard to case; container entries carry no names, so
// a model inside a container finds them on disk, beside the name it has
// without its container suffix. A model that refers to a file outside the
// game's folder (an absolute path elsewhere, ".." climbing out of it, a
// link inside it leading out) is refused with a warning naming that file;
// nothing outside the folder is opened or listed on the way.
//
// The formats read are glTF 2 (".gltf", ".glb"), COLLADA (".dae") and
// DirectX (".x": text, binary and their compressed forms), chosen by the
// extension before any pseudo-path suffix; other files are refused. A text
// nested more than 256 levels deep (JSON brackets, XML elements, DirectX
// braces) is refused at once.
//
// Assimp reads the file in a process of its own (importProcess.h: a worker
// of the player's small reader process, which reads one file after another
// and is replaced after any file it did not read, or a child forked from
// the player where there is no reader), since its readers recurse per
// node, per level of nesting and per node reference and trust the counts a
// file declares: whatever a file makes them do (overflow the stack,
// dereference null, expand shared nodes into millions of copies, allocate
// for a count the file cannot hold) ends at most that process, which may
// use 160 MB of memory above its size at the read's start and 1.5 s of
// processor time (0.25 s more for each MB of the file), and is killed when
// it stops working for a second or has not finished after 10 s (1 s more
// for each MB; time in which the player itself was stopped or not run does
// not count). A file refused in a worker that had read other files is read
// again in a fresh worker, whose verdict counts. The 160 MB hold models of
// about 650,000 to 800,000 skinned vertices, depending on the format; a
// larger model is refused, however far below 64 MiB its file is. The reading
// process post-processes the scene into what the model code reads: triangles only
// (points and lines dropped), normals where a mesh has none, at most four
// bone weights a vertex, at most 60 bones a mesh (larger meshes are split),
// texture coordinates with v running down the picture, as pictures are
// uploaded top row first;
// Assimp's own check of the data structure runs on what the format's reader
// made, before those steps (the player checks the indices it reads again).
// The reading process hands back only the model's data (sceneTransfer.h, at most
// 32 MB), which the player reads as outside data into a scene of its own.
//
// A file that cannot be read, that Assimp refuses, or whose reading crashes
// or exceeds a bound gives one warning naming it and no scene. The report
// says whether the reason was the machine's rather than the file's (no
// process could be started, the read went over its processor time (a slow
// or busy machine spends more), ran out of its wait, stopped working or
// was killed from outside; the player lacked the memory), so that the
// model container asks again the next time the model is needed.
#pragma once

#include "modellib/importProcess.h"

#include <assimp/scene.h>
#include <wx/string.h>

#include <cstddef>
#include <memory>

namespace modellib
{

// How the child process that read a model file ended, and what it used.
struct TImportReport
{
    // eNotStarted when the file was refused before a child was made.
    TChildEnd end = TChildEnd::eNotStarted;
    double cpuSeconds = 0;
    size_t peakBytes = 0; // above the child's size at its start
    // No scene, for a reason of the machine's (EndedByTheMachine, or too
    // little memory in the player): the same file may be read another time.
    bool passing = false;
};

// The scene of the model file `path`, owned by the result; null (with a
// warning) when there is none. `report`, when given, receives how the
// reading went.
std::shared_ptr<const aiScene> ImportScene(const wxString& path, TImportReport* report = nullptr);

// The scene of the model file bytes, read as a file named `name` (whose
// extension picks the importer); the bytes are not kept. Null (with a
// warning) when there is none. `report`, when given, receives how the
// reading went.
std::shared_ptr<const aiScene> ImportSceneFromMemory(const void* data, size_t size, const wxString& name,
                                                     TImportReport* report = nullptr);

} // namespace modellib
