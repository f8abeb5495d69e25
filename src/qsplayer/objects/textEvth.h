// The displayed text the game control owns (the current text, background
// texts and texts of an owner object): a TGText registered as event handler
// of its ActiveTexts record while it lives.
#pragma once

#include "datastruct/datagrp.h"
#include "qsplayer/objects/textGame.h"

class THText : public TGText, public TEventHandlerInterface
{
public:
    THText(const TQuorvellanObject& active, const TQuorvellanObject& text, TGCharacter* speaker,
           const TQuorvellanObject& owner, TextAlignmentEnum alignment, const TQuorvellanObject& font,
           const wxPoint& position, bool background, bool speechTiming)
        : TGText(active, text, speaker, owner, alignment, font, position, background, speechTiming)
    {
        RegisterEventHandler(this, eEvtValueChanged);
    }
    THText(const TQuorvellanObject& active, const TQuorvellanObject& text, bool speechTiming = true)
        : TGText(active, text, speechTiming)
    {
        RegisterEventHandler(this, eEvtValueChanged);
    }
    ~THText() override { UnRegisterEventHandler(this); }
    THText(const THText&) = delete;
    THText& operator=(const THText&) = delete;

    // Writes of the record change nothing of the running text.
    void OnEvent(TEventEnum, int, TQuorvellanObject*) override {}
};
