// A character of the running game: position, walking, animations, items.
// For now the class tree (TMCharacter, TGCharacter, THCharacter) over the
// managed object, with stand-ins for walking, comments and the character
// animations, which start nothing and never run.
#pragma once

#include "datastruct/datagrp.h"
#include "qsplayer/managedObject.h"
#include "qstables/fieldNumbers.h"

// The kinds of character animation.
enum TCharacterAnimEnum : int
{
    eCharacterAnimWalk = 0,
    eCharacterAnimTalk = 1,
    eCharacterAnimStand = 2,
    eCharacterAnimRandom = 3,
    eCharacterAnimAction = 4
};

class TGAnimation;

// A character as a clickable managed object: its hit test, depth value,
// direction, actions and name come with the characters themselves; for
// now it only declares the rectangle of its current picture.
class TMCharacter : public TManagedObject
{
public:
    TMCharacter() = default;
    explicit TMCharacter(const TQuorvellanObject& character) : TManagedObject(character)
    {
        // A character must be walked to before its actions run.
        m_alwaysReached = false;
        m_skipPostExecution = false;
    }
    ~TMCharacter() override = default;

    // The screen rectangle of the picture shown now.
    virtual wxRect GetCurrentSpriteRect() const = 0;
};

class TGCharacter : public TMCharacter
{
public:
    TGCharacter() = default;
    // For now the character stands where its record says.
    explicit TGCharacter(const TQuorvellanObject& character) : TMCharacter(character)
    {
        m_position = GetPoint(Fld::CharacterPosition);
    }
    ~TGCharacter() override = default;

    wxRect GetCurrentSpriteRect() const override { return wxRect(0, 0, 0, 0); }
    // The depth of a character: where its feet stand.
    int GetCenter() const override { return m_position.y; }

    // --- what the scene asks of its characters (stand-ins until the
    // characters' walking, sounds and animations arrive) ---

    // The character stands on the scene at the point, facing the direction
    // (-1 keeps its direction): its record's scene, position and direction
    // are written without events.
    void AssignToScene(const TQuorvellanObject& scene, const wxPoint& point, int direction)
    {
        SetLink(Fld::CharacterScene, scene, false);
        SetValue(Fld::CharacterPosition, point, eSendEventNever);
        if (direction != -1)
            SetValue(Fld::CharacterDirection, direction, eSendEventNever);
        m_position = point;
    }
    // The direction opposite to one in degrees; -1 (none) stays -1.
    static int GetOppositeDirection(int direction) { return direction < 0 ? -1 : (direction + 180) % 360; }
    void AdjustTimers() {}
    void CheckWalkingSound() {}
    void SetRandomTime() {}
    void InitWaySystem(int /*backgroundHeight*/) {}
    void SetWaySystem(const TQuorvellanObject& /*waySystem*/, bool /*update*/) {}
    void PreloadAnimations() { ++m_preloads; }
    void StartFittingAnimation() {}
    bool IsWalkingSoundPlaying() const { return false; }
    void StopWalkingSound() {}
    void RemoveSprites() { ++m_spriteReleases; }
    void UnloadAnimations() {}
    void StartStandingAnim() {}
    // How often the scene preloaded the character's animations and
    // released its sprites.
    int GetPreloadCount() const { return m_preloads; }
    int GetSpriteReleaseCount() const { return m_spriteReleases; }
    // An item dropped on the character (taking items comes with the
    // characters' items; none is taken yet).
    bool ReceiveItem(TGEventInfo&) override { return false; }

    // Stops a walk (nothing walks yet).
    void StopWalking(bool /*restartAnimation*/) {}
    // Says a comment on the command. For now it only counts the comments
    // asked for; the comment texts come with the characters' comments.
    void ShowComment(const TQuorvellanObject& /*command*/) { ++m_commentsAsked; }
    int GetCommentsAsked() const { return m_commentsAsked; }

    // Starts an animation of one of the character's outfits as its
    // character animation (nothing yet).
    TGAnimation* StartCharacterAnim(TCharacterAnimEnum, const TQuorvellanObject& /*animation*/, bool /*reverse*/)
    {
        return nullptr;
    }
    // Stops the character animation (nothing yet).
    void StopCharacterAnim(bool /*sendEvent*/) {}
    // True while a character animation runs; `animation`, when given, must
    // be the one that runs.
    bool IsCharacterAnimRunning() const { return false; }
    const TQuorvellanObject& GetCharacterAnimation() const { return m_noAnimation; }

private:
    TQuorvellanObject m_noAnimation;
    int m_commentsAsked = 0;
    int m_preloads = 0;
    int m_spriteReleases = 0;
};
