// The end of the player when its X server goes away (killed, or the
// connection broken), whenever that happens: while the platform layer
// connects, while the window and its GL context are set up, during the
// loading, a cut-scene or the game.
//
// Three ways notice it:
// - Xlib's I/O error handler, for every connection of the process (Xlib's
//   handler is process-wide): it runs on whichever thread found the
//   connection broken, the main thread or a thread that wakes the main
//   thread's event wait (the platform layer does that through a connection
//   of its own when a cut-scene's threads post their events);
// - a watch of our own: a second connection to the same display, which
//   reads its end as soon as the server is gone. The window's set-up and
//   every frame look at it, so that a loss that the GL driver met first
//   (it talks to the server without Xlib, and Xlib then never hears of it)
//   does not leave the player running on a dead display;
// - a fault in the window's set-up while the watch says the server is gone:
//   the GL driver reads the answers it never got, and that crash is the
//   lost display, not a fault of the player.
//
// Each ends the process the same way, once: the player's callback ends what
// must end in order (the cut-scene's sound, the sound manager, the audio
// device; the volumes written, the loss logged), then the process leaves
// with exit code 1 without running the exit handlers and static
// destructors: what they would tear down (the window, the GL context, the
// game) hangs off the broken connection. Standard output is flushed
// before. A second thread that meets the loss meanwhile waits for the
// first to end the process; a teardown that does not end within 30 s
// is cut short by an alarm with the same exit code, which says so
// on standard error (kLostDisplayCutShort), so that a stuck end is told
// from a clean one.
//
// A process forked from the player without an exec (the platform layer
// shows its message box in one) inherits Xlib's handler: when it meets the
// loss, it ends at once with exit code 1 and runs nothing of the player's
// end (it has none of the player's threads). The fault guard is the
// guarded thread's alone, which no child is.
#pragma once

// Called once with the display's name (":0" and the like) as the X
// connection is found broken, on the thread that found it; no X call may be
// made in it.
using TLostDisplayCallback = void (*)(const char* display);

// The exit code of a player whose X server went away.
constexpr int kLostDisplayExitCode = 1;
// The line the alarm writes on standard error when the end after a lost
// display did not finish in time and was cut short.
constexpr char kLostDisplayCutShort[] = "The end after the lost X server did not finish in time and was cut short.\n";

// Installs the I/O error handler with the callback. Call it before the
// platform layer connects, so that a loss while it starts is the player's
// too, and again after it started (in case it put a handler of its own in
// place).
void InstallLostDisplayHandler(TLostDisplayCallback onLost);

// Opens the watch: a connection of its own to the display named by DISPLAY
// (the one the platform layer uses). False when there is none to open.
bool WatchDisplay();
// True when the watched display's server is gone; false without a watch.
bool IsDisplayGone();
// Ends the player as a lost display does (the callback, then exit code 1).
[[noreturn]] void EndForLostDisplay();
// True once a thread has begun to end the player for a lost display.
// Async-signal-safe.
bool IsEndingForLostDisplay();

// Runs `step` (work on the display: the window and its GL context) so that a
// crash in it while the watched server is gone ends the player as a lost
// display; a crash with the server there stays the crash it is. `step` runs
// plain calls only: nothing in it may need its destructors run.
bool RunWhileDisplayMayGo(bool (*step)(void* context), void* context);
