// The object manager: which managed object is under the cursor, the events
// sent to it, the used item and the action text.
//
// For now it holds no object and composes an empty action text; the event
// handling comes with the managed objects. The master control holds the one
// object manager by value.
#pragma once

#include <wx/string.h>

class TManagedObject;

class TGObjectManager
{
public:
    TGObjectManager() = default;

    // The action text of the object under the cursor (command, item and
    // object names); empty while no object is known.
    wxString GetActionText() const { return wxString(); }
    // The managed object under the cursor; none yet.
    TManagedObject* GetCurrentObject() const { return nullptr; }
};
