// The character the game control makes for every character of the game:
// a TGCharacter that follows the writes to its record. For now it follows
// only its position (CharacterPosition); walking, animations, outfits and
// the rest come with the characters.
#pragma once

#include "datastruct/datagrp.h"
#include "qsplayer/characterGame.h"

class THCharacter : public TGCharacter, public TEventHandlerInterface
{
public:
    THCharacter() = default;
    explicit THCharacter(const TQuorvellanObject& character) : TGCharacter(character)
    {
        if (!IsEmpty())
            RegisterEventHandler(this, eEvtValueChanged);
    }
    ~THCharacter() override { UnRegisterEventHandler(this); }

    void OnEvent(TEventEnum, int field, TQuorvellanObject*) override
    {
        if (field == Fld::CharacterPosition)
            m_position = GetPoint(Fld::CharacterPosition);
    }
};
