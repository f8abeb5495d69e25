// Process-wide state of the player shell, defined once in mainSDL.cpp.
//
// Only forward declarations here: no platform-layer or OpenGL header, so
// any part of the player may read these. Their initial values are plain
// constants; nothing is done with the platform layer before main runs. The
// window itself (QSPlayerWindow) and the atlas page size (max_tex_size) are
// the graphics layer's, which reads them; the shell only sets them.
#pragma once

#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>

class TGameControl;
class TKeySettings;

// The window's state as the frame loop follows it; all false until main
// starts the frame loop.
struct TAppStatus
{
    bool shown = false;
    bool mouseInside = false;
    bool hasFocus = false;
};

// The one game control; null until the start-up creates it.
extern TGameControl* g_pGameControl;
// The settings folder (holds "config.ini"), absolute and ending in "/" once
// set; empty before.
extern wxString g_localAppDir;
// The log file being written, absolute; empty while the log is the start
// log in the working directory.
extern wxFileName g_logfile;
// The game's resolution: the coordinate space of everything it draws.
// 640 x 480 until the game is loaded.
extern wxSize renderSize;
// Where the game picture lies inside the window (letterbox); set by the
// renderer. Empty until then.
extern wxRect g_displayedArea;
// Milliseconds the left button must be held for a hold message.
extern int32_t GameMinDownTime;
// The OpenGL context of the player's window (the platform layer's context
// handle); null until the window exists.
extern void* QSPlayerContext;
// The window title: "Tidewater Lamps" until the game's name is known.
extern wxString QSPlayerTitle;
extern TAppStatus AppStatus;
// The frame loop runs while this is true.
extern bool isProgramLooping;
// The player's fixed keys (main-container key, savegame password, movie
// key): one settings object, owned by the shell, handed on as parameters.
TKeySettings& PlayerKeySettings();
