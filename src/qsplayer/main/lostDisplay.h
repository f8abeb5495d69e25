// The end of the player when its X server goes away (killed, or the
// connection broken). Xlib then calls its I/O error handler and ends the
// process once that returns; its default handler exits at once, while the
// sound thread may still be calling into the audio library that the exit
// tears down (an abort). The handler installed here runs the player's own
// callback first, which ends what must end in order, then leaves the
// process with exit code 1 without running the exit handlers and static
// destructors: what they would tear down (the window, the GL context, the
// game) hangs off the broken connection, and standard output is flushed
// before.
#pragma once

// Called once with the display's name (":0" and the like) as the X
// connection is found broken; no X call may be made in it.
using TLostDisplayCallback = void (*)(const char* display);

// The exit code of a player whose X server went away.
constexpr int kLostDisplayExitCode = 1;

// Installs the handler for every X connection of the process (Xlib's
// handler is process-wide); call it after the platform layer has opened its
// display, so that the handler is the one in place.
void InstallLostDisplayHandler(TLostDisplayCallback onLost);
