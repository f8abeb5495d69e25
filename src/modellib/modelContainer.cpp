/*
 * Stores models by path and outfit, and scene answers by path alone. Acquiring an animation runs
 * from GetInstance through AddModel, which fetches the scene and initialises the model, to a new
 * animation of the stored model. Releasing goes the other way: the model takes its animation back,
 * and a count of 0 removes it from the map and deletes it. Models hold plain pointers into the
 * kept scenes, so a scene has to outlive the models that read it.
 */
#include "modellib/modelContainer.h"

#include "modellib/model.h"
#include "modellib/modelAnimation.h"
#include "modellib/tools.h"

#include "qstables/fieldNumbers.h"

#include "baselib/log.h"

#include <SDL.h>

#include <iterator>
#include <vector>

namespace modellib
{

ModelContainer* ModelContainer::s_pInstance = nullptr;
ModelContainer* g_modelContainer = nullptr;

namespace
{
ModelContainer::TSceneSource s_sceneSource;

// What a model needs of the GL implementation, in the order it is checked.
const char* const kRequired[] = {"GL_EXT_framebuffer_object",   "GL_EXT_framebuffer_sRGB",
                                 "GL_EXT_vertex_array",         "GL_ARB_vertex_program",
                                 "GL_ARB_fragment_program",     "GL_ARB_vertex_buffer_object",
                                 "GL_EXT_framebuffer_multisample", "GL_EXT_framebuffer_blit"};

// The key of the model of an outfit: the path, then the outfit record.
wxString ModelKey(const wxString& path, const TQuorvellanObject& outfit)
{
    // The line break keeps path and record apart: file "a" with table 3, object 7 gives "a\n3:7",
    // so two outfits with one file get two entries.
    const TId& id = outfit.GetId();
    return path + wxString::Format("\n%d:%d", id.GetTableId(), id.GetObjectId());
}
} // namespace

ModelContainer* ModelContainer::GetInstance()
{
    if (!s_pInstance)
    {
        s_pInstance = new ModelContainer();
        if (!Init())
        {
            delete s_pInstance;
            s_pInstance = nullptr;
        }
    }
    return s_pInstance;
}

bool ModelContainer::Init()
{
    // This test comes first because the steps below work on the current context; no extension has
    // been queried yet, so the warning just borrows the first name of the list.
    if (!SDL_GL_GetCurrentContext())
    {
        QLOG_WARNING("%s is not supported, 3D models cannot be displayed.", kRequired[0]);
        return false;
    }
    InitEntryPoints();
    for (const char* extension : kRequired)
        if (!ExtensionSupported(extension))
        {
            QLOG_WARNING("%s is not supported, 3D models cannot be displayed.", extension);
            return false;
        }
    SetUpContext();
    // An error raised by the set-up refuses the container too, and GetInstance then deletes the
    // fresh instance so that its next call starts over.
    return !CheckErrors();
}

void ModelContainer::Destroy()
{
    delete s_pInstance;
    s_pInstance = nullptr;
    g_modelContainer = nullptr;
}

void ModelContainer::SetSceneSource(TSceneSource source)
{
    s_sceneSource = std::move(source);
    if (s_pInstance)
        s_pInstance->m_scenes.clear();
}

void ModelContainer::ResetForTests()
{
    Destroy();
    s_sceneSource = nullptr;
    SetExtensionsForTests(nullptr);
}

ModelContainer::~ModelContainer()
{
    // The scene map is a member and is destroyed after this body, so the models can still read
    // their scenes while they are deleted.
    for (auto& entry : m_models)
        delete entry.second;
    m_models.clear();
}

void ModelContainer::ForgetPassingRefusals()
{
    if (!s_pInstance)
        return;
    auto& scenes = s_pInstance->m_scenes;
    // erase returns the following entry, which keeps the loop valid while it removes. TSceneResult
    // marks an answer passing only when it has no scene, so no model loses its scene here.
    for (auto entry = scenes.begin(); entry != scenes.end();)
        entry = entry->second.passing ? scenes.erase(entry) : std::next(entry);
}

int ModelContainer::TLoadScope::s_depth = 0;
unsigned ModelContainer::TLoadScope::s_begun = 0;

ModelContainer::TLoadScope::TLoadScope()
{
    // The depth rises even on the early return, because the destructor lowers it each time. A game
    // load takes it from 0 to 1 and forgets; a scene change inside it goes from 1 to 2 and
    // returns.
    if (s_depth++ > 0)
        return;
    ++s_begun;
    ForgetPassingRefusals();
}

ModelContainer::TLoadScope::~TLoadScope()
{
    --s_depth;
}

unsigned ModelContainer::TLoadScope::Begun()
{
    return s_begun;
}

const aiScene* ModelContainer::SceneOf(const wxString& path)
{
    const auto found = m_scenes.find(path);
    // A kept refusal counts as found as well and returns null without asking the source.
    if (found != m_scenes.end())
        return found->second.scene.get();
    TSceneResult result = s_sceneSource ? s_sceneSource(path) : TSceneResult();
    TKeptScene kept;
    kept.passing = result.passing;
    kept.scene = std::move(result.scene);
    return m_scenes.emplace(path, std::move(kept)).first->second.scene.get();
}

Model* ModelContainer::AddModel(const wxString& path, const TQuorvellanObject& outfit)
{
    Model* model = new Model(outfit);
    // The constructor empties the current scene and Init reads it, so the scene must be set
    // between the two.
    if (s_sceneSource)
        SetCurrentScene(SceneOf(path));
    if (!model->Init())
    {
        delete model;
        return nullptr;
    }
    // The stored model is replaced only after Init succeeded, so a failed load leaves it in place.
    // Without this call the assignment below would overwrite its pointer and leak it.
    DeleteModel(path, outfit);
    m_models[ModelKey(path, outfit)] = model;
    return model;
}

ModelAnimation* ModelContainer::GetModelAnimation(const wxString& path, const TQuorvellanObject& outfit,
                                                  unsigned index)
{
    Model* model = GetModel(path, outfit);
    return model ? model->GetModelAnimation(index) : nullptr;
}

void ModelContainer::DeleteModelAnimation(ModelAnimation* animation)
{
    if (!animation)
        return;
    // Taken before the hand-back, so that nothing below has to read the animation again.
    Model* model = animation->GetModel();
    if (!model)
    {
        delete animation;
        return;
    }
    if (model->DeleteModelAnimation(animation) != 0)
        return;
    // The search goes by pointer because the animation does not carry the outfit half of the key.
    // The entry is erased before the delete, so the map never holds a dead model.
    for (auto entry = m_models.begin(); entry != m_models.end(); ++entry)
        if (entry->second == model)
        {
            m_models.erase(entry);
            delete model;
            return;
        }
}

void ModelContainer::DeleteModel(const wxString& path, const TQuorvellanObject& outfit)
{
    const auto found = m_models.find(ModelKey(path, outfit));
    if (found == m_models.end())
        return;
    Model* model = found->second;
    m_models.erase(found);
    delete model;
}

bool ModelContainer::ModelExists(const wxString& path, const TQuorvellanObject& outfit) const
{
    return m_models.find(ModelKey(path, outfit)) != m_models.end();
}

Model* ModelContainer::GetModel(const wxString& path, const TQuorvellanObject& outfit) const
{
    const auto found = m_models.find(ModelKey(path, outfit));
    return found == m_models.end() ? nullptr : found->second;
}

TSceneResult ImportedScene(const wxString& path)
{
    TImportReport report;
    std::shared_ptr<const aiScene> scene = ImportScene(path, &report);
    return TSceneResult(std::move(scene), report.passing);
}

ModelAnimation* AcquireModelAnimation(const TQuorvellanObject& outfit, const TQuorvellanObject& animation)
{
    ModelContainer* container = ModelContainer::GetInstance();
    g_modelContainer = container;
    if (!container)
        return nullptr;
    const wxString path = outfit.GetPath(Fld::OutfitModel).GetFullPath();
    if (!container->ModelExists(path, outfit))
    {
        std::vector<TCharHolder> textures;
        outfit.GetPaths(Fld::OutfitModelTextures, textures);
        if (Model* model = container->AddModel(path, outfit))
            model->SetTexturePaths(textures);
    }
    // Also catches an AddModel that failed just above.
    if (!container->ModelExists(path, outfit))
        return nullptr;
    ModelAnimation* made = container->GetModelAnimation(
        path, outfit, static_cast<unsigned>(animation.GetInt(Fld::AnimationModelAnimIndex)));
    // The record's speed is taken as it is; at 0 or less, GetDurationInMs counts with its default
    // rate.
    if (made)
        made->SetTicksPerSecond(animation.GetInt(Fld::AnimationModelAnimSpeed));
    return made;
}

void ReleaseModelAnimation(ModelAnimation* animation)
{
    if (!animation)
        return;
    // Without a container, an animation that still has a model is left alone, since the model owns
    // it; a detached one has no other owner and is deleted here.
    if (g_modelContainer)
        g_modelContainer->DeleteModelAnimation(animation);
    else if (!animation->GetModel())
        delete animation;
}

} // namespace modellib
