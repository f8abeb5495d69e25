// The mouse cursor.
//
// For now the cursor control keeps the cursor's position and draws nothing;
// the loading of the game's cursors, their animations and the carried item
// come with the cursor animations. The master control owns the one cursor
// control and draws it last in every frame; its paint-area active flag says
// whether the cursor is drawn at all.
#pragma once

#include "datastruct/object.h"
#include "graphicslib/paintControl.h"

#include <wx/gdicmn.h>

class TCursorControl : public TPaintControl
{
public:
    TCursorControl() = default;
    ~TCursorControl() override = default;
    TCursorControl(const TCursorControl&) = delete;
    TCursorControl& operator=(const TCursorControl&) = delete;

    // Draws the cursor at its position (nothing yet).
    void Draw() override {}

    // Where the cursor is drawn, in window coordinates (the game control
    // sets it on every mouse move).
    void SetCursorPosition(int x, int y) { m_position = wxPoint(x, y); }
    const wxPoint& GetCursorPosition() const { return m_position; }
    // Where a text next to the cursor starts: the cursor's position while
    // no cursor picture is shown.
    wxPoint GetPositionNextToCursor() const { return m_position; }

    // The item the cursor carries. For now only its record is kept; the
    // carried item's picture comes with the cursor animations.
    void SetMoveObject(const TQuorvellanObject& item) { m_moveObject = item; }
    void ReleaseMoveObject() { m_moveObject = TQuorvellanObject(); }
    const TQuorvellanObject& GetMoveObject() const { return m_moveObject; }

    // Shows the cursor of a Cursors record (by object number); the menu
    // flag marks a scene's own cursor. For now only the number is kept.
    void SetCursor(bool /*keep*/, int cursor, bool /*menu*/) { m_cursor = cursor; }
    int GetCursor() const { return m_cursor; }

private:
    wxPoint m_position{0, 0};
    int m_cursor = -1;
    TQuorvellanObject m_moveObject;
};
