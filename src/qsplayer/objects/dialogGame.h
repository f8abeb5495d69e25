// The dialog box of the running game: the lines the current character can
// say in a dialog, one below the other in the character's dialog area.
//
// The box offers the dialog's available parts, highlights the one under the
// mouse, scrolls when they do not fit and, when the player chooses one,
// builds the game's one dialog action (GameDialogAction): the chosen line,
// the answer, the parts of the part's own action and the continuation (the
// next dialog, this dialog again, the dialog one level up, or nothing); it
// starts that action and has the game control end the dialog. The game
// control owns the one box: it fills it when a dialog starts, feeds it mouse
// moves and clicks while the dialog runs, and draws it.
//
// The box itself is a handle on the Dialogs record shown (empty while no
// dialog runs). Rectangles are window coordinates.
#pragma once

#include "datastruct/object.h"
#include "graphicslib/picture.h"
#include "qstables/dialog.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <vector>

class TGDialog : public TTDialog
{
public:
    TGDialog() = default;
    ~TGDialog() override = default;
    TGDialog(const TGDialog&) = delete;
    TGDialog& operator=(const TGDialog&) = delete;

    // Clears the box and fills it with the dialog's available parts (an
    // empty handle leaves it empty): the current character's fonts, dialog
    // area (the window without one), scroll pictures, background and line
    // spacing; each part's text cut at its first pause tag and split into
    // lines no wider than the area.
    void SetDialog(const TQuorvellanObject& dialog);
    // Empties the box: no dialog, no parts, nothing highlighted or
    // scrolled.
    void Clear();
    // Scroll-up: parts lie above the area; scroll-down: the last part ends
    // below it.
    void SetScrollButtons();
    // The part under the point becomes the highlighted one (only a part
    // wholly inside the area), and the scroll pictures under it highlighted.
    void HandleMouseMove(const wxPoint& point);
    // Scrolls by one part at a highlighted scroll picture, or chooses the
    // highlighted part.
    void HandleMouseClick();
    // Background, the visible parts (the highlighted one in the active
    // font unless a scroll picture is highlighted) and the scroll pictures.
    void Draw();

    int GetCurrentDialogPart() const { return m_currentPart; }
    bool IsActiveDialogPart() const { return m_currentPart != -1; }
    // The character the dialog belongs to: the first Characters record
    // among the dialog's parents; an empty handle when there is none or the
    // parents loop or run deeper than 1,000 records.
    TQuorvellanObject GetDialogCharacter() const;

    // The running dialog; an empty handle while none runs.
    TQuorvellanObject GetDialog() const { return *this; }
    bool IsRunning() const { return !IsEmpty(); }

    // --- for tests ---
    const std::vector<wxString>& GetTexts() const { return m_texts; }
    const std::vector<wxRect>& GetRects() const { return m_rects; }
    const std::vector<TQuorvellanObject>& GetParts() const { return m_parts; }
    const wxRect& GetArea() const { return m_area; }
    int GetFirstVisible() const { return m_firstVisible; }
    bool IsScrollUpAvailable() const { return m_scrollUpAvailable; }
    bool IsScrollDownAvailable() const { return m_scrollDownAvailable; }
    bool IsScrollUpHighlighted() const { return m_scrollUpHighlighted; }
    bool IsScrollDownHighlighted() const { return m_scrollDownHighlighted; }
    // Whether the part's rectangle lies wholly inside the area vertically.
    bool IsVisible(size_t index) const;

    // Whether the dialog has a part with DialogPartAvailable set.
    static bool HasAvailablePart(const TQuorvellanObject& dialog);

private:
    // Builds the dialog action for the highlighted part and starts it.
    void ChoosePart();
    // The bottom line of a rectangle (y + height - 1).
    static int Bottom(const wxRect& rect);

    std::vector<wxString> m_texts;
    std::vector<wxRect> m_rects;
    std::vector<TQuorvellanObject> m_parts;
    int m_currentPart = -1;
    bool m_scrollUpAvailable = false;
    bool m_scrollDownAvailable = false;
    bool m_scrollUpHighlighted = false;
    bool m_scrollDownHighlighted = false;
    TQuorvellanObject m_activeFont;
    TQuorvellanObject m_inactiveFont;
    TQuorvellanObject m_character;
    wxRect m_area{0, 0, 0, 0};
    TPictureIO m_scrollUpActive;
    TPictureIO m_scrollUpInactive;
    TPictureIO m_scrollDownActive;
    TPictureIO m_scrollDownInactive;
    TPictureIO m_background;
    bool m_hasBackground = false;
    int m_firstVisible = 0;
    int m_verticalSpace = 0;
};
