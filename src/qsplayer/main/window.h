// The player's window and its OpenGL context, and the small window helpers
// of the shell.
//
// CreateWindowGL opens one SDL window (title QSPlayerTitle, centred, flags
// from the start-up; in full screen at the size of the first display's
// screen, whatever window size was asked) with a compatibility OpenGL
// context, sets max_tex_size from the driver (at most 2048) and initialises
// the renderer `graphics` with the size of the window's drawable and the
// render size, which computes the letterbox into g_displayedArea.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>

struct SDL_Surface;

// Window flags handed to CreateWindowGL (SDL's values; see TWindowFlagEnum).
extern uint32_t Vflags;

// Creates the window and its context and initialises the renderer. When no
// visual matches the request for an accelerated visual, the window is
// requested once more without it (a warning). A refused swap interval is
// logged, not fatal. False, with the error logged, when the window, the
// context or the renderer cannot be had; the reason in one line ("The
// window of W x H pixels cannot be created: ...") then goes to `cause`, or
// to standard error when `cause` is null.
bool CreateWindowGL(const wxSize& windowSize, const wxSize& renderSize, wxString* cause = nullptr);
// Destroys the context and the window (after the renderer is gone).
void DestroyWindowGL();

// True when the previous call was at most 500 ms ago; the first call gives
// false.
bool IsMultigesture();
// The window icon from a paletted BMP whose width is a multiple of 8, the
// colour of its first pixel transparent. The surface (owned by the caller),
// or null after a warning.
SDL_Surface* SetUpIcon(const wxString& bmpPath);
// Kept for callers of the shell's interface: both do nothing.
void CenterWindow(const wxSize& size);
bool ResizeWindow(const wxSize& windowSize, const wxSize& renderSize);
