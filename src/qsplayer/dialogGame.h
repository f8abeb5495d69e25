// The dialog box of the running game. For now it only holds the dialog it
// shows (an empty handle while none runs); drawing and answering come with
// the dialog box itself.
#pragma once

#include "datastruct/object.h"

#include <wx/gdicmn.h>

class TGDialog
{
public:
    TGDialog() = default;
    virtual ~TGDialog() = default;

    void SetDialog(const TQuorvellanObject& dialog) { m_dialog = dialog; }
    void Clear() { m_dialog = TQuorvellanObject(); }
    const TQuorvellanObject& GetDialog() const { return m_dialog; }
    bool IsRunning() const { return !m_dialog.IsEmpty(); }
    // The mouse moved (the highlighted answer follows it) and the left
    // button was released over the box (nothing yet: no answer is offered).
    void HandleMouseMove(const wxPoint&) {}
    void HandleMouseClick() {}
    // An answer is highlighted under the mouse (none yet).
    bool IsActiveDialogPart() const { return false; }

private:
    TQuorvellanObject m_dialog;
};
