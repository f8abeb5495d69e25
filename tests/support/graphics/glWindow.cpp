#include "support/graphics/glWindow.h"
#include "support/hangBound.h"

#include <GL/glew.h>
#include <SDL.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace glwindow
{

namespace
{
SDL_Window* s_window = nullptr;
std::string s_error;
int s_width = 0;
int s_height = 0;
bool s_tried = false;

// Whether the X server `display` names may be there: for a display of this
// machine (":N", "unix:N", with a screen or not), its socket
// /tmp/.X11-unix/XN exists (a server resetting keeps it); another machine's
// is taken to be there.
bool ServerThere(const std::string& display)
{
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix")
        return true;
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    struct stat socket;
    return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
           stat(("/tmp/.X11-unix/X" + number).c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode);
}

SDL_Window* OpenOnce(int width, int height)
{
    // An X server that resets whenever its last client leaves refuses
    // connections meanwhile: try again until the bound on a hang has passed
    // (a loaded machine may take its time over the reset). Without a
    // display named, or with a display of this machine whose server has no
    // socket, there is nothing to wait for.
    const char* display = SDL_getenv("DISPLAY");
    const bool named = display && display[0] != '\0' && ServerThere(display);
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
