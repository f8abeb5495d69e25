// Managed objects on records of the Objects table: scene objects and items.
//
// TMObject holds what both share: the object's sprite picture (ObjectSprite),
// its actions, its name and its visibility. A scene object (TGObject, with
// its change handler THObject in objectEvth.h) is one clickable thing on a
// scene: drawn with its sprite or its animation, shifted by a parallax
// scroll factor, with a particle system and a snoop animation (a hint shown
// on demand), switched on and off by a condition. An item (TGItem) is shown
// in an interface place holder or carried by the cursor: drawn centred on a
// point, it passes clicks first to its place holder, and a click with a
// suitable command makes it the used item.
#pragma once

#include "baselib/utils.h"
#include "graphicslib/picture.h"
#include "qscommon/particleObjects.h"
#include "qsplayer/objects/managedObject.h"

#include <wx/gdicmn.h>

#include <cstdint>

class TMObject : public TManagedObject
{
public:
    // Starts inactive; with `startAnimation`, or without a sprite, switching
    // it on starts its ObjectAnimation. The opacity starts at
    // ObjectVisibility and fades to ObjectDestVisibility.
    TMObject(const TQuorvellanObject& object, bool startAnimation);
    ~TMObject() override = default;

    // Switching on starts the object's animation (when it is one of its
    // ObjectAnimations); switching off hides it and releases the sprite.
    void SetActive(bool active) override;
    // ObjectName in the current language.
    wxString GetLanguageName() const override;
    // Writes the opacity into ObjectVisibility, silently.
    void SetAlpha() override;
    // ObjectActions, in their order.
    void GetActionList(TQList& actions) const override;

    TPictureIO& GetSpritePicture() { return m_sprite; }

protected:
    TPictureIO m_sprite;
    bool m_startAnimationWhenActivated = false;
};

class TGObject : public TMObject
{
public:
    // A scene object: outline, position, depth, parallax and particles from
    // the record; active while its condition holds.
    explicit TGObject(const TQuorvellanObject& object);
    // Hides the snoop animation.
    ~TGObject() override;

    void AnimationStopped(TGAnimation* animation) override;
    // Only when the detect info allows objects; the point is moved by the
    // object's parallax share of the scene's scroll position first.
    bool IsInside(const wxPoint& point, const TGDetectInfo& detect) const override;
    bool IsWalkable() const override;
    // Turns the character to ObjectDirection, unless it is -1.
    void AlignCharacter(TGCharacter* character) const override;
    // Switching on also builds the particle system, which runs from then.
    void SetActive(bool active) override;
    // Tinted by the scene's brightness; then the particles and the snoop
    // animation.
    void Draw() override;
    void ShowSnoopAnimation(bool show) override;
    void DrawSnoopAnimation();

    bool HasParallax() const { return m_parallax; }
    wxPoint GetParallax() const { return wxPoint(m_parallaxX, m_parallaxY); }
    TGAnimation* GetSnoopAnimation() const { return m_pSnoopAnimation; }
    TGParticleSystem& GetParticleSystem() { return m_particleSystem; }
    // The time the particles have not yet been stepped for.
    int64_t GetParticleTimeDue() const { return m_particleTimer.GetTime(); }
    // The particles are stepped from now on only.
    void RestartParticleTimer() { m_particleTimer.SetTime(); }

    // The particle steps due after `elapsed` ms: none below 25 ms, else one,
    // plus one for each begun 25 ms beyond the first 50; `carry` gets the
    // time the restarted timer starts with (0 when no step is due: the
    // timer then runs on).
    static int ParticleSteps(int64_t elapsed, int64_t& carry);

protected:
    // Parallax from the two scroll factors.
    void SetScrollFactors(int x, int y);

    bool m_parallax = false;
    int m_parallaxX = 0;
    int m_parallaxY = 0;
    bool m_hasParticles = false;
    TGParticleSystem m_particleSystem;
    TTimer m_particleTimer;
    TGAnimation* m_pSnoopAnimation = nullptr;
};

class TGItem : public TMObject
{
public:
    // An item; with `startAnimation` (items of interfaces) its animation
    // plays endlessly.
    TGItem(const TQuorvellanObject& object, bool startAnimation);
    ~TGItem() override = default;

    // Drawn centred on the centred position.
    void Draw() override;
    // The place holder that shows the item gets the event first.
    void HandlePreExecution(TGEventInfo& info) override;
    // A click that ran nothing picks the item up for a draggable, combined
    // or give command.
    void HandlePostExecution(TGEventInfo& info, const TGActionInfo& action) override;

    void SetCenteredPosition(const wxPoint& position) { m_centeredPosition = position; }
    const wxPoint& GetCenteredPosition() const { return m_centeredPosition; }
    // The point right of the item's picture, at the centred height.
    wxPoint GetPositionNextToItem();
    // Starts the item's animation again when it does not run.
    void StartAnimation();

private:
    // The picture shown now: the animation's current one, else the sprite.
    TPictureIO* CurrentPicture();

    wxPoint m_centeredPosition{0, 0};
};
