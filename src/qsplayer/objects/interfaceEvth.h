// The interface the game control makes for every interface of the game: a
// TGInterface that follows the writes to its record.
//
// Placement fields (InterfaceOffset, InterfaceDisplacement, InterfaceSize)
// place the interfaces again; InterfaceVisibility jumps the opacity,
// InterfaceDestVisibility fades it; InterfaceVisible shows or hides the
// interface and places it (at the mouse, when it is placed relatively);
// InterfaceActiveCommand makes the command active for the interface, the
// current character and the game; InterfaceItemsScrollPosition is kept
// inside the items (0 without items, else 0 to the last item, written back
// silently) and the scroll buttons and items follow.
#pragma once

#include "datastruct/datagrp.h"
#include "qsplayer/objects/interfaceGame.h"

class THInterface : public TGInterface, public TEventHandlerInterface
{
public:
    explicit THInterface(const TQuorvellanObject& record);
    ~THInterface() override;

    void OnEvent(TEventEnum kind, int field, TQuorvellanObject* object) override;
};
