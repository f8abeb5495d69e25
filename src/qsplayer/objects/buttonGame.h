// A button of an interface: a managed object on a Buttons record.
//
// A button is drawn with its active or its inactive sprite (the records
// linked in ButtonActiveSprite and ButtonInactiveSprite), or with its
// ButtonAnimation while it is switched on; the mouse hits it inside its
// ButtonPolygon; its own ButtonActions answer the mouse through the common
// event-to-action matching. A button is always reached (the character never
// walks to it), skips the post-execution (no comments, no command reset)
// and never searches an item's own actions. It is switched on while its
// ButtonCondition holds (inverted by ButtonConditionNegate; no condition
// holds).
//
// The change handler and the kinds of button (command, scroll button,
// place holder, action area) are in buttonEvth.h.
#pragma once

#include "graphicslib/picture.h"
#include "qsplayer/objects/managedObject.h"

class TMButton : public TManagedObject
{
public:
    // Starts with the inactive sprite shown, then is switched on or off by
    // its condition.
    explicit TMButton(const TQuorvellanObject& button);
    ~TMButton() override = default;

    // Switching on (re)starts ButtonAnimation, when it has one; switching
    // off hides the animation and releases both sprites.
    void SetActive(bool active) override;
    // The active sprite for true, the inactive one for false.
    void SetActiveSprite(bool active) override;
    // Releases both sprites; the animation is hidden and forgotten.
    void RemoveSprites() override;
    // ButtonAnimation becomes the main animation, any other one is added to
    // the other animations; null does nothing.
    void SetAnimation(TGAnimation* animation) override;
    // ButtonActions, sorted by order.
    void GetActionList(TQList& actions) const override;

    // Restarts the animation of a switched-on button when it does not run
    // (after a savegame was read).
    void StartAnimation();

    // The active sprite is the one shown when no animation is.
    bool ShowsActiveSprite() const { return m_pPicture == &m_activePicture; }

protected:
    TPictureIO m_activePicture;
    TPictureIO m_inactivePicture;
};
