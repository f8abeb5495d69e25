// An interface of the game: a panel drawn over the scene (verb bar,
// inventory). Its paint area's origin is the interface's place on screen and
// its active flag its visibility.
//
// For now an interface is only its paint area; its record, buttons and items
// come with the interfaces themselves. The master control draws the active
// interfaces in list order after the scene.
#pragma once

#include "graphicslib/paintControl.h"

class TManagedObject;
class TQuorvellanObject;

class TGInterface : public TPaintControl
{
public:
    TGInterface() = default;
    ~TGInterface() override = default;
    TGInterface(const TGInterface&) = delete;
    TGInterface& operator=(const TGInterface&) = delete;

    // The run-time object (button or item) of a record (none yet).
    TManagedObject* GetObject(const TQuorvellanObject&) const { return nullptr; }
    // The place holder that shows the item object (none yet).
    TManagedObject* GetPlaceHolder(const TManagedObject*) const { return nullptr; }
};
