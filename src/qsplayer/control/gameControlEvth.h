// The game control with its handler of the game record: changes of the
// game record's fields (current scene and character, scrolling, dialog,
// texts, earthquake, languages) become changes of the running game. The
// shell creates the one game control as this class.
#pragma once

#include "qsplayer/control/gameControl.h"

class THGameControl : public TGameControl
{
public:
    THGameControl() = default;
    ~THGameControl() override = default;

    // Registers the handler on the game record; called once the game is
    // loaded. Nothing to follow yet.
    void RegisterEventHandler() {}
};
