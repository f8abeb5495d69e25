// The system clipboard as the editing functions of the game database see
// it: opened and closed around each use, holding at most one text.
//
// The data layer reaches no window system itself: a program with editing
// functions installs its clipboard here at start (the SDL one of the
// player's shell, TSDLClipboard, would do), and tests install a fake.
// Without one, every clipboard operation fails with a warning. The player
// installs none: it never copies or pastes records (only an editor does).
#pragma once

#include <wx/string.h>

class TSystemClipboard
{
public:
    virtual ~TSystemClipboard() = default;

    // False when the clipboard cannot be used now; a successful Open is
    // followed by exactly one Close.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Empties the clipboard.
    virtual void Clear() = 0;
    // Whether the clipboard offers plain text.
    virtual bool HasText() = 0;
    // The clipboard's text; false when it cannot be had.
    virtual bool GetText(wxString& text) = 0;
    // Puts the text on the clipboard; false when the clipboard did not take
    // it.
    virtual bool SetText(const wxString& text) = 0;
};

// The process's clipboard (not owned); null until a program installs one.
TSystemClipboard* GetSystemClipboard();
void SetSystemClipboard(TSystemClipboard* clipboard);
