// The running animations of the game.
//
// A TGAnimation is one animation of the running game: the frame clock of
// TCAnimation together with the objects that own it (TAnimationOwner), the
// sounds and actions bound to single frames, its drawing, its part in menus
// and in savegames. Every instance lives in the one list
// TGAnimation::RunningAnimations, which owns them, and is reached through the
// static operations. There is at most one running instance per Animations
// record: whoever starts an animation that already runs gets the running one
// and becomes one of its owners.
//
// The Lua handlers of "animationStarted" and "animationStopped" run in the
// middle of starts, hides and the per-frame pass and may start, hide or
// unload animations, their own included. So the list is walked by index and
// allows appends, and no instance is freed while an operation of the list
// runs: a hide, unload or clear meanwhile makes the instance inactive, tells
// its owners and leaves it to the outermost operation, which frees it. The
// lookups do not see such an instance any more. A stop handler is called
// once per stop, so one that hides its own animation ends.
//
// THAnimation is the running animation that also follows writes to its
// active record (scripts, console and action parts change a running
// animation that way): every animation started by StartAnimation or rebuilt
// from a savegame is one; a plain preloaded animation is not.
//
// Main thread only.
#pragma once

#include "datastruct/datagrp.h"
#include "qscommon/canimation.h"
#include "qsplayer/objects/animationOwner.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

class TManagedObject;
class TQList;
class TQuorvellanObject;

class TGAnimation : public TCAnimation
{
public:
    // Plays `data` on the active record `active`; no owners yet.
    TGAnimation(const TQuorvellanObject& active, const TQuorvellanObject& data);
    // Hands the pictures to the picture preloader to stop, tells every owner,
    // then the frame clock deletes the active record.
    ~TGAnimation() override;

    // --- the frame clock's hooks ---

    // Starts the clock, then calls the Lua start handler with the active
    // record.
    void Start(bool reverse, short size) override;
    // A one-shot animation gives each frame's texture back as it moves on;
    // preloaded and loop-random ones keep theirs.
    bool CanRemoveCurrentSprite() const override;
    // Plays the sounds and starts the actions bound to the selected frame.
    void NextSpriteSelected() const override;

    // --- one animation ---

    // Draws the current picture at the animation's position and size; a
    // model animation is rendered first.
    void Draw(float alpha, int tint, int direction);
    // Gives every picture the parallax of its object.
    void SetParallax(int x, int y);
    bool IsPreloaded() const;
    // Started on the user's behalf (action parts): such an animation goes
    // into savegames.
    void SetStartedByUser(bool startedByUser);
    bool IsStartedByUser() const;
    // Tells every owner that the animation stopped and forgets them.
    void NotifyOwnersAnimationFinished();
    // Removes the first occurrence of `owner`, nothing else (an owner being
    // destroyed).
    void DetachOwner(TAnimationOwner* owner);
    // Detaches `owner` from every animation of the running list that still
    // names it, whether or not the owner knew of it: an owner being
    // destroyed, however it came to be, leaves no animation pointing at it.
    static void DetachEverywhere(TAnimationOwner* owner);
    // After a menu: a stopped animation goes on with the timing it had.
    void ContinueStoppedAnimation();
    // Savegame: stores the elapsed time of the frame and marks the active
    // record kept or temporary; Load restores the clock from the record.
    void Save();
    void Load();

    const std::vector<TAnimationOwner*>& GetOwners() const { return m_owners; }
    bool HasOwner(const TAnimationOwner* owner) const;
    // The database object the animation belongs to: the data record's
    // parent, or the character for an outfit's animation.
    const TQuorvellanObject& GetOwnerObject() const { return m_ownerObject; }
    // Hidden, unloaded or cleared while the list was busy; freed when the
    // outermost operation of the list ends.
    bool IsRemoved() const { return m_removed; }

    // --- the running list ---

    // Starts the animation of `data` for `owner` (may be null) at `size`
    // percent: a new instance, the preloaded one shown again, or the one
    // that already runs (not restarted). Null for an empty handle, an
    // animation without pictures, or one that ended and is not yet deleted.
    static TGAnimation* StartAnimation(const TQuorvellanObject& data, TAnimationOwner* owner, bool reverse,
                                       short size);
    // Hides the animation of `data`; a preloaded one stays, inactive.
    static void HideAnimation(const TQuorvellanObject& data);
    // Hides the entry at `position` of the list (whose data record is
    // `data`).
    static void HideAnimation(size_t position, const TQuorvellanObject& data);
    // `owner` gives up `animation`; hidden when no owner remains.
    static void HideAnimation(TGAnimation* animation, TAnimationOwner* owner);
    // Loads the pictures of `data` and keeps them (and the instance) until
    // unloaded; the animation is not started.
    static void PreloadAnimation(const TQuorvellanObject& data);
    // Deletes a preloaded animation, running or not; others are left alone.
    static void UnloadAnimation(const TQuorvellanObject& data);
    // True while the animation of `data` is active.
    static bool AnimationIsRunning(const TQuorvellanObject& data);
    // The entry of `data`, or null.
    static TGAnimation* GetAnimation(const TQuorvellanObject& data);
    // Handles on active records: by name, by the data record's object
    // number, all of them in list order (the list is emptied first).
    static TQuorvellanObject GetAnimationByName(const wxString& name);
    static TQuorvellanObject GetAnimationById(int objectId);
    static void GetAnimations(TQList& list);
    // Database look-ups (not the running list): an animation of the scene's
    // objects, of the scene's objects of that name, of the character's
    // outfits.
    static TQuorvellanObject GetObjectAnimationByName(const TQuorvellanObject& scene, const wxString& animationName);
    static TQuorvellanObject GetObjectAnimationByName(const TQuorvellanObject& scene, const wxString& objectName,
                                                      const wxString& animationName);
    static TQuorvellanObject GetCharacterAnimationByName(const TQuorvellanObject& character,
                                                         const wxString& animationName);
    // The per-frame pass: advances every active animation, handles the ones
    // that ended, deletes the ones neither active nor preloaded.
    static void ContinueAnimations();
    // Deletes every animation (owners are told).
    static void ClearAnimations();
    // Around menu scenes: stops every animation that is not one of the menu
    // scene's objects, and lets them go on afterwards.
    static void StopRunningAnimations();
    static void ContinueStoppedAnimations();
    // Gives the managed object the active animations of its record it does
    // not own yet (after a savegame load or a scene set-up).
    static void ReattachAnimations(TManagedObject& managed);
    // Savegame.
    static void LoadAnimations();
    static void SaveAnimations();
    // The Lua functions called when an animation starts and stops; empty
    // switches the call off.
    static void RegisterEventHandlerAnimStarted(const wxString& function);
    static void RegisterEventHandlerAnimStopped(const wxString& function);

    // --- listings and viewer of the console ---

    // All running animations, or only the preloaded ones (cursor animations
    // left out), as lines.
    static void PrintRunningAnimations(std::list<wxString>& lines, bool preloadedOnly);
    // The detail block of the entry at `position`.
    static void GetAnimationDetails(size_t position, std::list<wxString>& lines);
    static int GetAnimationCount();
    // Draws the current picture of the entry at `index` in a box at `point`,
    // appends its details and moves `point` below the viewer; with
    // `showIdle` an inactive one shows its first picture.
    static void DrawAnimation(int index, wxPoint& point, int colour, float alpha, std::list<wxString>& lines,
                              bool showIdle);
    // Texture memory of every picture of every animation.
    static int64_t GetSizeOfAllAnimations();

    static std::vector<TGAnimation*> RunningAnimations;
    static wxString EventHandlerAnimStarted;
    static wxString EventHandlerAnimStopped;

protected:
    std::vector<TAnimationOwner*> m_owners;
    TQList m_propertyFrames;
    TQuorvellanObject m_ownerObject;

private:
    // Frees the entry at `position` now, or, while the list is busy, makes
    // it inactive, tells its owners and leaves it to the outermost
    // operation.
    static void RemoveEntry(size_t position);
    // Calls the stop handler unless a call for this animation runs.
    void CallStopHandler();
    void AddOwner(TAnimationOwner* owner);

    bool m_removed = false;
    bool m_inStopHandler = false;
};

// The running animation that follows writes to its active record: writing
// AnimationActive true (re)starts it at 100 percent; AnimationFirstFrame and
// AnimationLastFrame are clamped into 1 .. number of pictures.
class THAnimation : public TGAnimation, public TEventHandlerInterface
{
public:
    THAnimation(const TQuorvellanObject& active, const TQuorvellanObject& data);
    ~THAnimation() override;
    void OnEvent(TEventEnum kind, int field, TQuorvellanObject* object) override;
};
