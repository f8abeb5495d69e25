// One shown SDL window with an OpenGL 2.1 compatibility context for the
// renderer's tests and benchmarks: opened on first use on SDL's x11 driver
// (Mesa under xvfb-run), kept until the process ends.
#pragma once

#include <string>

struct SDL_Window;

namespace glwindow
{

// The window, of width x height, opened on the first call. Null with the
// reason in `error` when there is no x11 display or no GL context, or when
// an earlier call opened it at another size.
SDL_Window* Open(int width, int height, std::string& error);

// The driver's largest texture side, capped at 2048 as the player shell
// caps it.
int ShellMaxTextureSize();

} // namespace glwindow
