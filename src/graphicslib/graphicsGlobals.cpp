/*
 * Gives the graphics layer's globals their values before start-up.
 */
#include "graphicslib/graphicsGlobals.h"

int max_tex_size = 256;
SDL_Window* QSPlayerWindow = nullptr;
TGraphicsInterface* graphics = nullptr;
