// The game control with its handler of the game record: changes of the
// game record's fields (current scene and character, scrolling, texts and
// cursor, interfaces, active command, earthquake, languages) become changes
// of the running game. The shell creates the one game control as this
// class and registers the handler once the game is loaded, so the writes of
// loading and initialising reach no handler here. Each reaction reads the
// field's current value from the game record; silent writes reach none.
#pragma once

#include "datastruct/datagrp.h"
#include "qsplayer/control/gameControl.h"

class THGameControl : public TGameControl, public TEventHandlerInterface
{
public:
    THGameControl() = default;
    // Unregisters from the game record first.
    ~THGameControl() override;

    // Registers the handler on the game record (value changes), when there
    // is one.
    void RegisterEventHandler();

    void OnEvent(TEventEnum kind, int field, TQuorvellanObject* object) override;

private:
    // While the scene fades to a new scene, a write of the current scene or
    // character would rebuild the scene being built: the field is set back
    // silently and a warning names it. True when it was refused.
    bool RefuseWhileFading(int field);
};
