// The door through which a frame animation reaches the 3D model container.
//
// The common library holds no GL and does not link the model library, so a
// frame animation of an outfit with a model file asks these hooks for its
// model animation and gives it back through them. The player sets them once
// at start (acquire and release are the model library's
// AcquireModelAnimation and ReleaseModelAnimation; the operations on an
// acquired animation are its Start, IsAlreadyRunning, GetAnimationCenter,
// GetRenderedSprite, and Update with Draw for rendering). Unset hooks answer
// null, false, 0 or (0, 0), so a frame animation without them (tests, a
// headless game) has no model and no pictures: it plays nothing and ends at
// once, like a model animation whose duration is 0.
#pragma once

#include <wx/gdicmn.h>

class TPictureIO;
class TQuorvellanObject;

namespace modellib
{
class ModelAnimation;
}

struct TModelAnimationHooks
{
    // A model animation for the animation record of the outfit; null when
    // there is no container or no model.
    modellib::ModelAnimation* (*acquire)(const TQuorvellanObject& outfit, const TQuorvellanObject& animation) = nullptr;
    // Gives an acquired animation back (null: nothing).
    void (*release)(modellib::ModelAnimation* animation) = nullptr;
    // Makes the animation its model's current skeletal animation unless it
    // already is; true when it was already running.
    bool (*startUnlessRunning)(modellib::ModelAnimation* animation) = nullptr;
    // The model's origin projected into its render target.
    wxPoint (*center)(const modellib::ModelAnimation* animation) = nullptr;
    // The picture the model is rendered into.
    TPictureIO* (*renderedSprite)(const modellib::ModelAnimation* animation) = nullptr;
    // Turns the model to `direction` and renders it at `elapsedMs` of its
    // animation into its picture.
    void (*render)(modellib::ModelAnimation* animation, int direction, long elapsedMs) = nullptr;
    // The length of one loop of the animation in milliseconds.
    long (*durationMs)(const modellib::ModelAnimation* animation) = nullptr;
};

// Replaces the hooks (a default-made set switches them off).
void SetModelAnimationHooks(const TModelAnimationHooks& hooks);

// The calls of the frame animations; each answers its neutral value while
// its hook is unset or the animation is null.
namespace modelhooks
{
modellib::ModelAnimation* Acquire(const TQuorvellanObject& outfit, const TQuorvellanObject& animation);
void Release(modellib::ModelAnimation* animation);
bool StartUnlessRunning(modellib::ModelAnimation* animation);
wxPoint Center(const modellib::ModelAnimation* animation);
TPictureIO* RenderedSprite(const modellib::ModelAnimation* animation);
void Render(modellib::ModelAnimation* animation, int direction, long elapsedMs);
long DurationMs(const modellib::ModelAnimation* animation);
} // namespace modelhooks
