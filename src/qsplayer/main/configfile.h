// "config.ini": the user's settings of the player (game file, language, the
// five volumes, full screen, intro, screen mode, wide-screen technique, log
// level) in the settings folder. Read at start-up, the volumes written back
// at exit.
//
// Format: one "key = value" per line; lines starting with "'" or "#" are
// comments. The key runs up to the first blank or "=", the value from the
// first non-blank after "=" to the next blank (a File value in double quotes
// may hold blanks). Only the blank separates, a tab does not. Keys and the
// named values are compared without regard to case; a key given twice is
// applied twice, so the last valid one wins. The text encoding is detected:
// a byte-order mark, else UTF-8, else Latin-1.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

// The screen mode of the start-up settings.
enum eResolution
{
    // A window of the game's resolution.
    eResolutionGame = 0,
    // Full screen takes the desktop size on a wide desktop.
    eResolutionAuto = 1,
    // Full screen always takes the desktop size.
    eResolutionDesktop = 2,
    // An explicit window size ("1024x768").
    eResolutionWindow = 3
};

// The longest side a window may have: X11 keeps window sizes and places in
// 16 bits.
constexpr int kLargestWindowSide = 32767;
// A size a window can have: each side 1 to kLargestWindowSide pixels.
bool IsPossibleWindowSize(const wxSize& size);

// The named values shared with the command line, compared without regard to
// case. "Desktop", "Game", "Auto", or a window size (digits, a lower-case
// "x", digits: resolution 3 and `size`) that a window can have; false, with
// nothing changed, for anything else.
bool ParseResolution(const wxString& text, eResolution& resolution, wxSize& size);
// "Error", "Warning" or "Info" as the log levels 1, 2 and 5.
bool ParseLogLevel(const wxString& text, unsigned long& level);

// Where LoadConfigFile puts what it finds. A null slot is skipped without
// looking at its value (the command line gave that setting).
struct TConfigSlots
{
    wxString* gameFile = nullptr;
    bool* fullScreen = nullptr;
    bool* intro = nullptr;
    // Resolution 3 also sets the window size; Resolution lines are skipped
    // unless both slots are set.
    eResolution* resolution = nullptr;
    wxSize* windowSize = nullptr;
    bool* useTextureForWidescreen = nullptr;
    unsigned long* logLevel = nullptr;
    wxString* language = nullptr;
    int* musicVolume = nullptr;
    int* soundVolume = nullptr;
    int* speechVolume = nullptr;
    int* movieVolume = nullptr;
    int* globalVolume = nullptr;
};

// Reads "config.ini" of `folder` and applies every setting line to its
// slot. A missing or unreadable file changes nothing and logs nothing.
// Unusable values are ignored silently, except those of Resolution and
// LogLevel, which give a warning.
void LoadConfigFile(const wxString& folder, const TConfigSlots& slots);

// Rewrites "config.ini" of `folder`: every line but the volume lines, in
// their order, then "MusicVolume = %d", "SoundVolume = %d",
// "SpeechVolume = %d", "MovieVolume = %d" and "GlobalVolume = %d", each
// ending in a line feed, UTF-8 without byte-order mark. The new text goes to
// a temporary file beside it that is synced and renamed over it in one step;
// on any failure "config.ini" stays as it was, an error naming it and the
// system's reason is logged, and standard error says that the volumes are
// lost. A folder without "config.ini" gets none: true only when the file was
// rewritten.
bool WriteVolume(const wxString& folder, int music, int sound, int speech, int movie, int global);
