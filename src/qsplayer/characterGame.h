// A character of the running game: position, walking, animations, items.
// For now its record and stand-ins for the character animations, which
// start nothing and never run.
#pragma once

#include "qsplayer/managedObject.h"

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

class TGCharacter : public TManagedObject
{
public:
    TGCharacter() = default;
    explicit TGCharacter(const TQuorvellanObject& character) : TManagedObject(character) {}
    ~TGCharacter() override = default;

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
};
