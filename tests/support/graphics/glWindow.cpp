#include "support/graphics/glWindow.h"
#include "support/hangBound.h"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace glwindow
{

namespace
{
SDL_Window* s_window = nullptr;
std::string s_error;
int s_width = 0;
int s_height = 0;
bool s_tried = false;

SDL_Window* OpenOnce(int width, int height)
{
    // An X server that resets whenever its last client leaves refuses
    // connections meanwhile: try again until the bound on a hang has passed
    // (a loaded machine may take its time over the reset). Without a
    // display named there is nothing to wait for.
    const char* display = SDL_getenv("DISPLAY");
    const bool named = display && display[0] != '\0';
    bool started = false;
    const auto deadline = hangbound::Deadline();
    while (!started)
    {
        started = SDL_Init(SDL_INIT_VIDEO) == 0;
        if (!started)
        {
            s_error = std::string("SDL video does not start: ") + SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            if (!named || std::chrono::steady_clock::now() >= deadline)
                break;
            SDL_Delay(100);
        }
    }
    if (!started)
        return nullptr;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
    {
        s_error = std::string("OpenGL drawing needs SDL's x11 video driver (run under xvfb-run with "
                              "SDL_VIDEODRIVER=x11, as scripts/test.sh does); SDL chose '") +
                  (driver ? driver : "none") + "'";
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("renderer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                          height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window)
    {
        s_error = std::string("no window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context || SDL_GL_MakeCurrent(window, context) != 0)
    {
        s_error = std::string("no OpenGL 2.1 compatibility context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_SetSwapInterval(0);
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    if (drawableWidth != width || drawableHeight != height)
    {
        s_error = "the window's drawable is " + std::to_string(drawableWidth) + "x" +
                  std::to_string(drawableHeight) + ", not " + std::to_string(width) + "x" +
                  std::to_string(height);
        return nullptr;
    }
    return window;
}
} // namespace

SDL_Window* Open(int width, int height, std::string& error)
{
    if (!s_tried)
    {
        s_tried = true;
        s_width = width;
        s_height = height;
        s_window = OpenOnce(width, height);
    }
    if (s_window && (width != s_width || height != s_height))
    {
        error = "the window is open at " + std::to_string(s_width) + "x" + std::to_string(s_height);
        return nullptr;
    }
    error = s_error;
    return s_window;
}

int ShellMaxTextureSize()
{
    GLint driverMax = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverMax);
    return std::min<int>(driverMax, 2048);
}

} // namespace glwindow
