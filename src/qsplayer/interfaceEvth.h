// The interface the game control makes for every interface of the game: a
// TGInterface that listens to its record. For now it follows InterfaceVisible
// (its visibility and a new placement); the other fields come with the
// interfaces.
#pragma once

#include "datastruct/datagrp.h"
#include "qsplayer/interfaceGame.h"

class THInterface : public TGInterface, public TEventHandlerInterface
{
public:
    explicit THInterface(const TQuorvellanObject& record);
    ~THInterface() override;

    void OnEvent(TEventEnum kind, int field, TQuorvellanObject* object) override;
};
