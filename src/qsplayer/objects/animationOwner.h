// TAnimationOwner: everything that owns running animations (managed objects,
// characters, the cursor control).
//
// A running animation (TGAnimation) keeps plain pointers to its owners and
// tells each of them when it stops or is deleted, so an owner never holds a
// pointer to a freed animation. An owner that goes away first detaches
// itself (TGAnimation::DetachOwner or TGAnimation::HideAnimation).
#pragma once

#include "datastruct/id.h"

#include <wx/string.h>

class TGAnimation;

class TAnimationOwner
{
public:
    // The animation stopped or is being deleted: the owner forgets its
    // pointer to it. Called at most once per stop; the animation has already
    // dropped the owner or is about to.
    virtual void AnimationStopped(TGAnimation* animation) = 0;
    // A name for listings: a managed object's object name, "Cursor" for the
    // cursor control.
    virtual wxString GetOwnerName() const = 0;
    // The owner's database identity; (-1,-1) when it has none.
    virtual TId GetOwnerId() const = 0;

protected:
    // Owners are never deleted through this interface.
    ~TAnimationOwner() = default;
};
