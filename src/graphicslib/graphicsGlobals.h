// Process-wide state of the graphics layer that the player shell sets.
//
// All are defined here, in the lowest library that reads them; the shell
// only assigns them: the renderer before the window opens, the other two
// once its window and OpenGL context exist.
#pragma once

struct SDL_Window;

// Side length in texels of every atlas page and of the renderer's upload
// buffer. 256 until the shell sets it from the driver's maximum texture size
// (never above 2048).
extern int max_tex_size;

// The player's window; null until the shell has created it.
extern SDL_Window* QSPlayerWindow;

class TGraphicsInterface;

// The one renderer of the process; null outside the span from the shell's
// start-up (before the window) to its shut-down.
extern TGraphicsInterface* graphics;
