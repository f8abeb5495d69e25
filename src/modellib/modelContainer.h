// The model container: the one door into the 3D models.
//
// A frame animation whose outfit names a model file asks the container for
// the model of that outfit and file (created and loaded on first use,
// shared by every frame animation of the same outfit) and for a model
// animation of it; on release it hands the animation back, and the model
// goes with its last animation. Each outfit has a model of its own (an
// outfit belongs to one character, so each character too): its scale,
// light, camera, render target and skeletal animation are its own, while
// the scene of a file is loaded once and shared by every model of the
// file. The container also decides once per process (again after a failed
// check) whether the GL implementation can show models at all.
//
// Scenes come from a settable scene source (model path -> scene), asked
// between a model's construction and its Init: the player's is the model
// importer (ImportedScene, over sceneImporter.h). The container asks the
// source once per path and keeps the scene it gave (or its refusal) until
// Destroy, so a model deleted with its last animation and made again reads
// no file. A refusal the source marks as passing (the machine's doing, not
// the file's) is kept only until the next load of what the game shows (a
// scene change, a game load: TLoadScope): however many animations of how
// many outfits need the file in one load, it is tried once, and the next
// load that needs it asks the source again.
//
// AcquireModelAnimation and ReleaseModelAnimation are what a frame
// animation calls: they keep g_modelContainer and run the whole calling
// order, so the frame animation never touches a Model.
#pragma once

#include "datastruct/object.h"
#include "modellib/sceneImporter.h"

#include <assimp/scene.h>
#include <wx/hashmap.h>
#include <wx/string.h>

#include <functional>
#include <memory>
#include <unordered_map>

namespace modellib
{

class Model;
class ModelAnimation;

WX_DECLARE_STRING_HASH_MAP(Model*, TStringModelMap);

// What a scene source gives for a path: the scene, or none; `passing` marks
// a refusal whose reason was the machine's, which the container does not
// keep. A plain scene pointer (or null) converts to a lasting answer.
struct TSceneResult
{
    TSceneResult(std::nullptr_t = nullptr) {}
    TSceneResult(std::shared_ptr<const aiScene> found, bool passingRefusal = false)
        : scene(std::move(found)), passing(!scene && passingRefusal)
    {
    }
    std::shared_ptr<const aiScene> scene;
    bool passing = false;
};

class ModelContainer
{
public:
    typedef std::function<TSceneResult(const wxString& path)> TSceneSource;

    // The instance, created and checked on first use; null when the check
    // fails (it runs again, with its warning, on the next call).
    static ModelContainer* GetInstance();
    // The GL check and set-up (only GetInstance runs it): without a current
    // context it fails with the first warning and makes no GL call.
    static bool Init();
    // Deletes the instance and the models still stored (their animations
    // are detached) and empties g_modelContainer; nothing without one.
    static void Destroy();
    // The scene source of every later AddModel (empty: none).
    static void SetSceneSource(TSceneSource source);
    // Destroy, no scene source, no test extensions: a fresh process.
    static void ResetForTests();
    // Forgets the refusals kept as passing: the next model of such a path
    // asks the scene source again. Nothing without an instance.
    static void ForgetPassingRefusals();

    // One load of what the game shows (a scene change, a game load), held
    // through it: the outermost one forgets the passing refusals as it
    // starts; one within another (the scene a game load shows) forgets
    // nothing, so the load tries such a file once.
    class TLoadScope
    {
    public:
        TLoadScope();
        ~TLoadScope();
        TLoadScope(const TLoadScope&) = delete;
        TLoadScope& operator=(const TLoadScope&) = delete;
        // The outermost loads begun so far in the process (for tests).
        static unsigned Begun();

    private:
        static int s_depth;
        static unsigned s_begun;
    };

    // A model of the outfit, loaded and stored under the path and the
    // outfit (replacing a model stored there); null (the model deleted) when
    // its Init fails.
    Model* AddModel(const wxString& path, const TQuorvellanObject& outfit);
    // A new model animation of the model stored under the path and the
    // outfit; null when none is.
    ModelAnimation* GetModelAnimation(const wxString& path, const TQuorvellanObject& outfit, unsigned index);
    // Hands the animation back to its model and deletes the model with its
    // last animation; a detached animation (its model gone) is deleted.
    void DeleteModelAnimation(ModelAnimation* animation);
    void DeleteModel(const wxString& path, const TQuorvellanObject& outfit);
    bool ModelExists(const wxString& path, const TQuorvellanObject& outfit) const;
    Model* GetModel(const wxString& path, const TQuorvellanObject& outfit) const;
    size_t GetModelCount() const { return m_models.size(); }

private:
    // The scene of the file: the one asked for before, else the scene
    // source's, kept (a refusal too) until Destroy; a passing refusal until
    // ForgetPassingRefusals.
    const aiScene* SceneOf(const wxString& path);

    ModelContainer() = default;
    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    // Keyed by path and outfit record.
    TStringModelMap m_models;
    // The scene of every path asked for (null: the source gave none;
    // `passing`: for a reason of the machine's); the models, deleted first,
    // read them.
    struct TKeptScene
    {
        std::shared_ptr<const aiScene> scene;
        bool passing = false;
    };
    std::unordered_map<wxString, TKeptScene> m_scenes;
    static ModelContainer* s_pInstance;
};

// The frame animations' copy of the container pointer.
extern ModelContainer* g_modelContainer;

// The player's scene source: the importer's scene of the file, a refusal
// marked passing when the importer's report says so.
TSceneResult ImportedScene(const wxString& path);

// What a frame animation of an outfit with a model file does when it is
// made: gets the container, adds the model with its texture paths when it
// is not stored yet, and takes a model animation for the record's
// AnimationModelAnimIndex at its AnimationModelAnimSpeed. Null when there is
// no container or no model.
ModelAnimation* AcquireModelAnimation(const TQuorvellanObject& outfit, const TQuorvellanObject& animation);
// What it does when released: hands the animation back (null: nothing).
void ReleaseModelAnimation(ModelAnimation* animation);

} // namespace modellib
