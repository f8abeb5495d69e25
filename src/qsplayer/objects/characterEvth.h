// The character the game control makes for every character of the game: a
// TGCharacter that follows the writes to its record (by action parts,
// scripts or the console) and turns them into walking, turning, dressing,
// showing and hiding. It listens to its record and to its current outfit's
// record from construction to destruction; the outfit's own fields are not
// acted on.
#pragma once

#include "datastruct/datagrp.h"
#include "qsplayer/objects/characterGame.h"

class THCharacter : public TGCharacter, public TEventHandlerInterface
{
public:
    THCharacter() = default;
    // On the scene its record names.
    explicit THCharacter(const TQuorvellanObject& character);
    THCharacter(const TQuorvellanObject& character, const TQuorvellanObject& scene);
    ~THCharacter() override;

    void OnEvent(TEventEnum kind, int field, TQuorvellanObject* object) override;

private:
    void Register();
    // The character goes to another scene: the scene logic moves it.
    void MoveToScene(const TQuorvellanObject& scene, const TQuorvellanObject& previous);
    // The interfaces follow CharacterInterfaces and the active command is
    // chosen again.
    void InterfacesChanged();

    TQuorvellanObject m_registeredOutfit;
};
