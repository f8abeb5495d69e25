#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// Where an interface is placed (InterfaceDisplacement): a band of the
// window at one of its edges, absolutely at InterfaceOffset, or at the
// mouse position and kept inside the window.
enum TInterfaceDisplacementEnum : int
{
    eInterfaceDisplacementTop = 0,
    eInterfaceDisplacementBottom = 1,
    eInterfaceDisplacementLeft = 2,
    eInterfaceDisplacementRight = 3,
    eInterfaceDisplacementAbsolute = 4,
    eInterfaceDisplacementRelative = 5
};

// An Interfaces record: an interface with its buttons and items.
class TTInterface : public TQuorvellanObject
{
public:
    // An empty handle.
    TTInterface() = default;
    // A handle on the same record as `object`.
    explicit TTInterface(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTInterface(const TTInterface& other) = default;
    TTInterface& operator=(const TTInterface& other) = default;
    ~TTInterface() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // New-record defaults: shown at the bottom of the window, scrolling items
    // one place a click, visible, in the game's first interface class.
    static void OnCreate(TQuorvellanObject& object);
    // After loading every interface is shown fully, its items from the
    // first.
    static void OnInit(TQuorvellanObject& object);

    // Makes the next usable command of the interface the active one: the
    // first button after the active command (buttons in order value) that is
    // a command and active, else the first such button before it. Nothing
    // changes when the active command is not one of the interface's buttons
    // or no other button is usable; the active command is never chosen
    // again.
    void SetNextCommand();

    static TTypeGroup typeGroup;
};
