// The player's reach into the desktop for script commands: warping the
// mouse cursor, the window title and the web browser, behind one seam so
// that tests record the calls instead.
//
// The default desktop works on the player's window QSPlayerWindow through
// SDL and does nothing while there is no window; the browser is "xdg-open"
// started directly (no shell) with the address as its one argument, and
// the child is reaped in the background.
#pragma once

#include <wx/string.h>

class TPlayerDesktop
{
public:
    virtual ~TPlayerDesktop() = default;
    // Moves the cursor to the window pixel.
    virtual void WarpMouse(int x, int y);
    // The window's title bar text.
    virtual void SetWindowTitle(const wxString& title);
    // Opens the address in the user's browser; false when the browser
    // could not be started.
    virtual bool LaunchBrowser(const wxString& address);
};

// The desktop in use: the default one unless a test set its own.
TPlayerDesktop& PlayerDesktop();
// Makes `desktop` (not owned; null: the default) the one in use.
void SetPlayerDesktop(TPlayerDesktop* desktop);
