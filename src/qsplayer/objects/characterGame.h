// A character of the running game: a managed object placed on a scene,
// drawn with the animations of its current outfit and moved by walking.
//
// Class tree: TManagedObject <- TMCharacter (hit test, depth, direction,
// actions, name) <- TGCharacter (walking, animations, outfits, comments,
// items, saved state) <- THCharacter (follows the writes to the record,
// characterEvth.h).
//
// Everything a savegame keeps lives in fields of the Characters record; the
// members are caches and run-time state that Load rebuilds. The character's
// own bookkeeping writes its fields silently (eSendEventNever), so it never
// comes back to its handler; the notifying writes to CharacterDestination
// and CharacterDirection do, and that is how following, walking up to
// another character and turning towards an object start.
//
// Walking: a destination plans a way on the scene's way system (straight,
// or along way points around the borders); every frame WalkWay moves the
// character by speed x size x elapsed time (at most 500 ms counted), shaped
// by the outfit's walk-cycle curve, switches the walk animation when the
// direction changes, rescales the character for its new line and starts the
// enter and leave actions of the scene's action areas. Arrival turns the
// character to the destination object and lets the object manager replay
// the click that sent it there.
//
// Animations: the current outfit gives walk, talk and standing animations,
// one per direction, and random idle ones. The animation shown is the
// managed object's main animation; its kind is CharacterAnimState. The
// character is the animation's owner: it forgets the main animation before
// hiding it, so the hide's stop notice never reaches it for that one.
//
// Main thread only.
#pragma once

#include "baselib/utils.h"
#include "datastruct/datagrp.h"
#include "qsplayer/objects/managedObject.h"
#include "qsplayer/objects/waySystemGame.h"
#include "qstables/fieldNumbers.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>

#include <cstdint>
#include <vector>

// The kind of the animation a character shows, also stored in
// CharacterAnimState. As an argument eCharacterAnimCurrent means the kind in
// CharacterAnimState; as a state it means no character animation is shown.
enum TCharacterAnimEnum : int
{
    eCharacterAnimCurrent = 0,
    eCharacterAnimWalk = 1,
    eCharacterAnimTalk = 2,
    eCharacterAnimStanding = 3,
    eCharacterAnimAction = 4,
    eCharacterAnimRandom = 5
};

// One group of comments: the texts that answer a command. The group of
// default comments has an empty command.
struct SCommentSetEntries
{
    SCommentSetEntries() = default;
    SCommentSetEntries(const TQuorvellanObject& commandButton, const TQuorvellanObject& text)
        : command(commandButton), texts{text}
    {
    }
    TQuorvellanObject command;
    std::vector<TQuorvellanObject> texts;
};

class TGAnimation;
class TGInterface;
class TSceneActionArea;

// A character as a clickable managed object.
class TMCharacter : public TManagedObject
{
public:
    TMCharacter() = default;
    explicit TMCharacter(const TQuorvellanObject& character) : TManagedObject(character)
    {
        // A character must be walked to before its actions run, and the
        // post-execution handling (comments) applies.
        m_alwaysReached = false;
        m_skipPostExecution = false;
    }
    ~TMCharacter() override = default;

    // Hit where the current frame's pixel is not transparent (an empty
    // frame is hit anywhere in its rectangle); never while inactive.
    bool IsInside(const wxPoint& point) const override;
    // Not when the detect info leaves characters out or excludes this one.
    bool IsInside(const wxPoint& point, const TGDetectInfo& detect) const override;
    // Characters are drawn in the order of the line they stand on.
    int GetCenter() const override { return m_position.y; }
    // CharacterName in the current language.
    wxString GetLanguageName() const override;
    // The given animation becomes the main animation; a different one shown
    // before is forgotten, then hidden for this owner.
    void SetAnimation(TGAnimation* animation) override;
    int GetDirection() const override { return GetInt(Fld::CharacterDirection); }
    // CharacterActions by order.
    void GetActionList(TQList& actions) const override;

    // The screen rectangle of the picture shown now.
    virtual wxRect GetCurrentSpriteRect() const = 0;
};

class TGCharacter : public TMCharacter
{
public:
    TGCharacter() = default;
    // A character on the scene its record names.
    explicit TGCharacter(const TQuorvellanObject& character);
    // A standing character on `scene` (written without event), showing no
    // animation yet.
    TGCharacter(const TQuorvellanObject& character, const TQuorvellanObject& scene);
    // Hides its animation and unloads its outfit's animations.
    ~TGCharacter() override;

    // --- managed object operations ---

    // A stopped main animation falls back to standing (not while the game
    // control clears every animation).
    void AnimationStopped(TGAnimation* animation) override;
    // `walker` within this character's reach (or on its meeting point).
    bool IsReached(TGCharacter* walker) const override;
    // Turns the other character towards this one (notifying).
    void AlignCharacter(TGCharacter* other) const override;
    // Sends the walker to this character for the event.
    void ClickedWithoutReach(TGCharacter* walker, TMouseEventEnum event) override;
    void Draw() override;
    void Load() override;
    void Save() override;
    // CharacterVisibility follows the opacity (silent).
    void SetAlpha() override;
    // An item dropped on this character by the event's character.
    bool ReceiveItem(TGEventInfo& info) override;
    wxRect GetCurrentSpriteRect() const override;

    // --- set-up and placement ---

    // At game start: outfit, comment set, walking sound, random delay, timers.
    void Init();
    // Places the character on the scene at the point, facing the direction
    // (-1 keeps it); stands it and starts the enter actions of the areas it
    // stands in.
    void AssignToScene(const TQuorvellanObject& scene, const wxPoint& point, int direction);
    // The scene's way system changed; with `resize` the size table is
    // rebuilt; a walk stops.
    void SetWaySystem(const TQuorvellanObject& waySystem, bool resize);
    // The size table's line count (the background's height).
    void InitWaySystem(int lines);
    // CharacterSize := the size for the position (silent).
    void SetCurrentSize();
    // 100 without CharacterScale; else the size table's size for the
    // position times CharacterScaleFactor / 100.
    int CalculateSize() const;

    // --- walking ---

    void SetFreeDestination(wxPoint point, bool keepObject);
    void StopWalking(bool restartAnimation);
    // Ends a walk at once at its destination.
    void SetOnDestination();
    // Per frame, for every character: one walking step, then the meeting and
    // following checks.
    void WalkWay();
    void UpdateCharacter();
    bool IsWalking() const { return m_walkingState != 0 && m_walkingState != 2; }
    bool IsWalkingToWayPoint() const { return m_waySystem.IsWalkingToWayPoint(); }
    bool StandingAt(const wxPoint& point) const;
    // The position of the way point nearest to the point; (0,0) without one.
    wxPoint GetPointNextTo(const wxPoint& point) const;
    // After a pause of play: the step and fade timers skip the pause.
    void AdjustTimers();

    // --- reaching and following ---

    // Whether `other` is within this character's reach: the follow reach
    // scaled by both sizes when following; else the meeting point exactly
    // when one is set, else 1.5 x this character's width (50 without one).
    bool IsReached(const TGCharacter& other, bool following) const;
    // Walks up to `other` to run the event there.
    void SetActionCharacter(TGCharacter& other, TMouseEventEnum event);
    // Turns to the object's direction unless it has none (notifying).
    void AlignToObject(const TQuorvellanObject& object);

    // --- walking sound ---

    void CheckWalkingSound();
    void SetCurrentWalkingSound(const wxFileName& file);
    void StopWalkingSound();
    const wxFileName& GetWalkingSound() const { return m_walkingSound; }
    bool IsWalkingSoundPlaying() const { return m_walkingSoundPlaying; }
    // After a game load, once the loaded scene's sounds are set up: a walk
    // the load resumed starts its sound (held back until then, as the
    // scene's sound fade would stop it).
    void ResumeWalkingSound();

    // --- outfit and animations ---

    void SetCurrentOutfit(const TQuorvellanObject& outfit);
    void PreloadAnimations();
    void UnloadAnimations();
    void AllowUnloadingOutfitAnimations(bool allow) { m_allowUnloading = allow; }
    // Stops the shown animation and forgets the outfit's animation lists.
    void ClearSprites();
    // The index of the nearest direction in the kind's direction list (see
    // the algorithm in the source); -1 for an empty list.
    int GetDirectionIndex(int direction, TCharacterAnimEnum kind) const;
    // CharacterDirection changed: the shown animation follows the new
    // direction (a walk stops).
    void SetCurrentDirection(int direction);
    // The direction turned by 180 degrees; -1 (none) stays -1.
    static int GetOppositeDirection(int direction);
    // The walk direction at the direction index; -1 without one.
    int GetStandingDirection() const;
    void StartWalkAnim();
    void StartTalkAnim();
    void StartStandingAnim();
    void StartFittingAnimation();
    void StartRandomAnim();
    // Shows one of the character's animations as its character animation of
    // the kind; null when nothing was started (off the current scene unless
    // the kind is an action's).
    TGAnimation* StartCharacterAnim(TCharacterAnimEnum kind, const TQuorvellanObject& animation, bool reverse);
    // Hides the shown animation; with `startStanding` a standing character
    // takes its standing animation (unless standing was what stopped).
    void StopCharacterAnim(bool startStanding);
    void StopWalkAnim();
    void StopTalkAnim();
    void StopStandingAnim();
    // An action's animation is shown.
    bool IsCharacterAnimRunning() const { return GetInt(Fld::CharacterAnimState) == eCharacterAnimAction; }
    // The data record of the shown animation; empty when none.
    TQuorvellanObject GetCharacterAnimation() const;
    // The delay before the next random animation; the random timer restarts.
    void SetRandomTime();
    // Per frame: a random idle animation once the delay has passed.
    void CheckRandomTimer();
    // Positions the shown animation at the character (current scene only).
    void UpdateSpriteRect();
    void SetSpritePosition();
    // The scaled size of the current frame (of a 3D model: of its drawn
    // rectangle); (0,0) without one.
    wxSize GetCurrentDimension() const;

    // --- comments, items, interfaces ---

    void SetCurrentCommentSet(const TQuorvellanObject& commentSet);
    // Says one of the comments for the command (the default ones when none
    // answers it).
    void ShowComment(const TQuorvellanObject& command);
    bool GiveItemTo(TQuorvellanObject& target, const TQuorvellanObject& item);
    void GiveAllItemsTo(TQuorvellanObject& target);
    void SetInterfaces();
    std::vector<TGInterface*> GetInterfaces() const { return m_interfaces; }
    // Every interface of the character shows its CharacterItems.
    void UpdateInterfaceItems();

    // --- state for the game control and tests ---

    int GetWalkingState() const { return m_walkingState; }
    const wxRealPoint& GetExactPosition() const { return m_exactPosition; }
    int GetCurrentDirectionIndex() const { return m_directionIndex; }
    const TQuorvellanObject& GetCurrentOutfit() const { return m_currentOutfit; }
    TGCharacter* GetFollowedCharacter() const { return m_pFollowedCharacter; }
    int GetFollowReach() const { return m_followReach; }
    int GetRandomDelay() const { return m_randomDelay; }
    bool HasWaySystem() const { return m_hasWaySystem; }
    TGWaySystem& GetWaySystem() { return m_waySystem; }
    const std::vector<SCommentSetEntries>& GetCommentEntries() const { return m_commentEntries; }
    const std::vector<TSceneActionArea*>& GetAreasInside() const { return m_areasInside; }
    // How often a comment was asked for (ShowComment calls).
    int GetCommentsAsked() const { return m_commentsAsked; }

protected:
    // The loaded character of a record; null for an empty handle or none.
    static TGCharacter* LoadedCharacter(const TQuorvellanObject& character);
    // The character stands on the game's current scene.
    bool OnCurrentScene() const;
    // The shown animation is hidden, CharacterAnimState 0, the random timer
    // restarts.
    void HideShownAnimation();
    // Starts the area actions of the execution type that apply to this
    // character.
    void StartAreaActions(const TSceneActionArea& area, int executionType);
    // The areas-inside list after a move: leave actions, then enter actions.
    void UpdateActionAreas();
    // Position and exact position.
    void SetPositionPoint(const wxPoint& point);
    // Positions the main animation at the character at its size.
    void PositionMainAnimation();
    // Loads one kind's animations of the outfit.
    void LoadOutfitAnimations(int field, std::vector<TQuorvellanObject>& animations, std::vector<int>& directions);
    // Shows the animation of the list for CharacterDirection as the kind.
    void StartDirectionAnim(TCharacterAnimEnum kind, const std::vector<TQuorvellanObject>& animations);
    // The walking step's length scaled by the walk cycle `curve` (the
    // outfit's OutfitWalkCycleCurve).
    float WalkCycleStep(float step, const std::vector<float>& curve) const;
    // Whether the shown walk animation and the walk cycle `curve` give a
    // step forward at any frame, for the unshaped step of one millisecond
    // `millisecondStep`: false when every entry the frames reach is 0 or
    // less, not a finite number, or gives a step too short to change the
    // character's exact position (the walk would never arrive).
    bool WalkCycleMoves(const std::vector<float>& curve, float millisecondStep) const;
    // The walking time without a move after which a walk counts as one
    // that cannot move: two cycles of the shown walk animation (each frame
    // its pause plus the longest step, 500 ms), at most 30 s.
    int64_t LongestStandStill() const;
    // Ends the walk where the character stands, with a warning that names
    // the character and `reason`; the same reason warns once until a walk
    // has moved again (a follower re-aims at its leader every second).
    void EndWalkThatCannotMove(const wxString& reason);
    // The follower re-aims at the followed character.
    void AimAtFollowed();

    std::vector<TGInterface*> m_interfaces;
    wxRealPoint m_exactPosition{0.0, 0.0};
    int m_walkingState = 2;
    int m_directionIndex = -1;
    std::vector<int> m_walkDirections;
    TTimer m_stepTimer;
    wxFileName m_walkingSound;
    bool m_hasWalkingSound = false;
    bool m_walkingSoundPlaying = false;
    // Set by Load until ResumeWalkingSound: no walking sound starts.
    bool m_walkingSoundHeld = false;
    TGWaySystem m_waySystem;
    TQuorvellanObject m_currentOutfit;
    bool m_allowUnloading = true;
    std::vector<TQuorvellanObject> m_walkAnimations;
    std::vector<TQuorvellanObject> m_talkAnimations;
    std::vector<int> m_talkDirections;
    std::vector<TQuorvellanObject> m_standingAnimations;
    std::vector<int> m_standingDirections;
    TTimer m_randomTimer;
    int m_randomDelay = 0;
    TTimer m_followTimer;
    TGCharacter* m_pFollowedCharacter = nullptr;
    int m_followReach = 0;
    std::vector<SCommentSetEntries> m_commentEntries;
    bool m_hasWaySystem = false;
    std::vector<TSceneActionArea*> m_areasInside;
    int m_commentsAsked = 0;
    // Why the last walk could not move, once warned; empty once a walk
    // moves.
    wxString m_cannotWalkWarned;
    // Walking time (steps' elapsed milliseconds) since the walk last moved
    // the character, from the start of the walk.
    int64_t m_stillMs = 0;
};
