// Whether the start can show its window at all.
//
// Without a usable display (no DISPLAY, an X server that is not there or
// does not let the user in, a Wayland display that cannot be used) SDL
// does not fail: it falls back to a video driver that shows nothing
// ("offscreen", or "dummy"), and the player would play unseen and never
// end. A driver the platform layer picked on its own that shows nothing is
// therefore a failed start, said with its cause; a driver the user chose
// through SDL_VIDEODRIVER stays the user's choice (SDL_VIDEODRIVER=offscreen
// runs the player without a window on purpose).
#pragma once

#include <string>

// What the start's environment says about displays: each value as getenv
// gives it (null when unset).
struct TDisplayEnvironment
{
    const char* videoDriver = nullptr;    // SDL_VIDEODRIVER
    const char* display = nullptr;        // DISPLAY
    const char* waylandDisplay = nullptr; // WAYLAND_DISPLAY

    static TDisplayEnvironment FromProcess();
};

// True for a video driver of SDL that shows no window.
bool ShowsNoWindow(const char* driver);

// Empty when a window can be seen with the video driver `driver` (the one
// SDL started; null for none) in `environment`; else why not, a clause such
// as "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)" or
// "no X server runs at DISPLAY ':9'". A local X server of DISPLAY is told
// from a missing one by its sockets, without a connection of our own (the
// platform layer's attempt has said what the server answered).
std::string NoVisibleWindowCause(const char* driver, const TDisplayEnvironment& environment);
