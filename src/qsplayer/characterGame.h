// A character of the running game: position, walking, animations, items.
// For now the class tree (TMCharacter, TGCharacter, THCharacter) over the
// managed object, with stand-ins for walking, comments and the character
// animations, which start nothing and never run.
#pragma once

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
};
