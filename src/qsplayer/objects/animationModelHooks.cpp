/*
 * Connects the frame animations to the model library through a table of function pointers. The
 * small functions adapt member calls of a model animation to plain functions, and
 * InstallModelAnimationHooks puts them in the table together with the library's own acquire and
 * release, then registers the table and the scene source.
 */
#include "qsplayer/objects/animationModelHooks.h"

#include "modellib/modelAnimation.h"
#include "modellib/modelContainer.h"
#include "qscommon/modelAnimationHooks.h"

namespace
{
// Returns true if the animation was running already, false if this call started it.
bool StartUnlessRunning(modellib::ModelAnimation* animation)
{
    if (animation->IsAlreadyRunning())
        return true;
    animation->Start();
    return false;
}

wxPoint Center(const modellib::ModelAnimation* animation)
{
    return animation->GetAnimationCenter();
}

TPictureIO* RenderedSprite(const modellib::ModelAnimation* animation)
{
    return animation->GetRenderedSprite();
}

void Render(modellib::ModelAnimation* animation, int direction, long elapsedMs)
{
    animation->Update(direction);
    animation->Draw(elapsedMs);
}

long DurationMs(const modellib::ModelAnimation* animation)
{
    return animation->GetDurationInMs();
}
} // namespace

void InstallModelAnimationHooks()
{
    TModelAnimationHooks hooks;
    hooks.acquire = modellib::AcquireModelAnimation;
    hooks.release = modellib::ReleaseModelAnimation;
    hooks.startUnlessRunning = StartUnlessRunning;
    hooks.center = Center;
    hooks.renderedSprite = RenderedSprite;
    hooks.render = Render;
    hooks.durationMs = DurationMs;
    SetModelAnimationHooks(hooks);
    modellib::ModelContainer::SetSceneSource(modellib::ImportedScene);
}
