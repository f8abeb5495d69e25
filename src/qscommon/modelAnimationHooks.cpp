/*
 * Forwards each frame-animation call to one shared set of function pointers, or answers a neutral
 * value when the pointer or the animation is null. SetModelAnimationHooks replaces the whole set
 * at once, so an animation is released through the set in force at that moment, not the one that
 * acquired it.
 */
#include "qscommon/modelAnimationHooks.h"

namespace
{
TModelAnimationHooks s_hooks;
}

void SetModelAnimationHooks(const TModelAnimationHooks& hooks)
{
    s_hooks = hooks;
}

namespace modelhooks
{

modellib::ModelAnimation* Acquire(const TQuorvellanObject& outfit, const TQuorvellanObject& animation)
{
    return s_hooks.acquire ? s_hooks.acquire(outfit, animation) : nullptr;
}

void Release(modellib::ModelAnimation* animation)
{
    if (animation && s_hooks.release)
        s_hooks.release(animation);
}

bool StartUnlessRunning(modellib::ModelAnimation* animation)
{
    // False has two meanings: the animation was only now started, or nothing could be started.
    return animation && s_hooks.startUnlessRunning ? s_hooks.startUnlessRunning(animation) : false;
}

wxPoint Center(const modellib::ModelAnimation* animation)
{
    return animation && s_hooks.center ? s_hooks.center(animation) : wxPoint(0, 0);
}

TPictureIO* RenderedSprite(const modellib::ModelAnimation* animation)
{
    return animation && s_hooks.renderedSprite ? s_hooks.renderedSprite(animation) : nullptr;
}

void Render(modellib::ModelAnimation* animation, int direction, long elapsedMs)
{
    if (animation && s_hooks.render)
        s_hooks.render(animation, direction, elapsedMs);
}

long DurationMs(const modellib::ModelAnimation* animation)
{
    return animation && s_hooks.durationMs ? s_hooks.durationMs(animation) : 0;
}

} // namespace modelhooks
