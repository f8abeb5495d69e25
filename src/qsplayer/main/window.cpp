#include "qsplayer/main/window.h"

#include "baselib/charholder.h"
#include "baselib/diagnostic.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "qsplayer/main/lostDisplay.h"
#include "qsplayer/main/mainSDL.h"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

uint32_t Vflags = 0;

namespace
{
int32_t lastMultigestureTicks = -1;

// The attributes in the order the player has always set them; the later
// depth setting wins, so no depth buffer is requested.
void SetAttributes(bool accelerated)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // -1: no preference.
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, accelerated ? 1 : -1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_RETAINED_BACKING, 1);
}

// What the window's set-up on the display makes and meets. Plain data: the
// set-up runs where a crash of the GL driver on a server that went away
// ends the player as a lost display (RunWhileDisplayMayGo), and nothing of
// it may need a destructor.
struct TWindowSetUp
{
    const char* title = nullptr;
    int width = 0;
    int height = 0;
    uint32_t flags = 0;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // The platform layer's error when the window with an accelerated visual
    // was refused (empty when it was made).
    char acceleratedRefused[256] = "";
    bool contextMade = false;
    bool swapInterval = false;
    GLint maxTextureSize = 0;
    // The size of the made window's drawable, as the platform layer has it.
    int drawableWidth = 0;
    int drawableHeight = 0;
};

// The size the window is made at: the asked one, or in full screen the
// size of the screen it fills (the first display's, where the centred
// window goes). The platform layer leaves the switch to full screen to the
// window manager: without one the window would keep the asked size for
// good, with one it would take the screen's whenever the manager got round
// to it; yet the platform layer reports the screen's size at once, and
// reports the window's own size again whenever the X server describes the
// window (as after a restack by another client's window). Made at the
// screen's size, the window has that size from its first picture on,
// whatever the server or a manager does meanwhile.
wxSize SizeToMake(const wxSize& asked, uint32_t flags)
{
    SDL_Rect screen;
    if ((flags & SDL_WINDOW_FULLSCREEN) && SDL_GetDisplayBounds(0, &screen) == 0 && screen.w > 0 && screen.h > 0)
        return wxSize(screen.w, screen.h);
    return asked;
}

SDL_Window* OpenWindow(const TWindowSetUp& setUp)
{
    return SDL_CreateWindow(setUp.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, setUp.width, setUp.height,
                            setUp.flags);
}

bool SetUpWindow(void* data)
{
    TWindowSetUp& setUp = *static_cast<TWindowSetUp*>(data);
    SetAttributes(true);
    setUp.window = OpenWindow(setUp);
    if (!setUp.window)
    {
        // Software drivers may offer no visual marked as accelerated.
        std::snprintf(setUp.acceleratedRefused, sizeof setUp.acceleratedRefused, "%s", SDL_GetError());
        SetAttributes(false);
        setUp.window = OpenWindow(setUp);
    }
    if (!setUp.window)
        return false;
    setUp.context = SDL_GL_CreateContext(setUp.window);
    setUp.contextMade = setUp.context && SDL_GL_MakeCurrent(setUp.window, setUp.context) == 0;
    if (!setUp.contextMade)
        return false;
    setUp.swapInterval = SDL_GL_SetSwapInterval(1) == 0;
    SDL_GL_GetDrawableSize(setUp.window, &setUp.drawableWidth, &setUp.drawableHeight);
    glEnable(GL_TEXTURE_2D);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &setUp.maxTextureSize);
    return true;
}

// A window that cannot be had is said to the caller, or on standard error:
// a player started from a terminal shows why it did not start.
void SayNoWindow(const wxSize& size, const wxString& why, wxString* cause)
{
    const wxString text = wxString::Format("The window of %d x %d pixels cannot be created: %s", size.x, size.y, why);
    if (cause)
    {
        *cause = text;
        return;
    }
    std::fprintf(stderr, "%s\n", text.utf8_string().c_str());
    std::fflush(stderr);
}

int Attribute(SDL_GLattr attribute, int unknown)
{
    int value = unknown;
    if (SDL_GL_GetAttribute(attribute, &value) != 0)
        return unknown;
    return value;
}
} // namespace

bool CreateWindowGL(const wxSize& windowSize, const wxSize& renderSize, wxString* cause)
{
    TDiagnostic::BeginFixedRegion("GL Window");
    const std::string title = QSPlayerTitle.utf8_string();
    TWindowSetUp setUp;
    setUp.title = title.c_str();
    const wxSize madeSize = SizeToMake(windowSize, Vflags);
    setUp.width = madeSize.x;
    setUp.height = madeSize.y;
    setUp.flags = Vflags;
    RunWhileDisplayMayGo(SetUpWindow, &setUp);
    QSPlayerWindow = setUp.window;
    QSPlayerContext = setUp.context;
    // A server that went away while the driver still had its answers: the
    // window may stand, but on nothing.
    if (IsDisplayGone())
        EndForLostDisplay();
    if (setUp.acceleratedRefused[0])
        QLOG_WARNING("No window with an accelerated OpenGL visual (%s); trying without.",
                     TextFromUtf8(setUp.acceleratedRefused));
    if (!QSPlayerWindow)
    {
        const wxString why = TextFromUtf8(SDL_GetError());
        QLOG_ERROR("problem with SDL_SetVideoMode (%d, %d): %s", madeSize.x, madeSize.y, why);
        SayNoWindow(madeSize, why, cause);
        TDiagnostic::EndFixedRegion();
        return false;
    }
    if (!setUp.contextMade)
    {
        const wxString why = TextFromUtf8(SDL_GetError());
        QLOG_ERROR("No OpenGL context for the window: %s", why);
        SayNoWindow(madeSize, "no OpenGL context: " + why, cause);
        TDiagnostic::EndFixedRegion();
        return false;
    }
    if (!setUp.swapInterval)
        QLOG_MESSAGE("Swap interval 1 refused (%s); frames are paced by time only.",
                     TextFromUtf8(SDL_GetError()));
    max_tex_size = std::min<int>(setUp.maxTextureSize, 2048);
    TDiagnostic::EndFixedRegion();

    // The renderer starts at the size the window's drawable has: its first
    // picture (the loading screen's) fills the window as a later one does.
    const wxSize surface = setUp.drawableWidth > 0 && setUp.drawableHeight > 0
                               ? wxSize(setUp.drawableWidth, setUp.drawableHeight)
                               : madeSize;
    if (!graphics || !graphics->Init(surface, renderSize, g_displayedArea))
    {
        const wxString why = TextFromUtf8(SDL_GetError());
        QLOG_ERROR("problem with initialization of graphics interface: %s", why);
        SayNoWindow(madeSize, "its OpenGL renderer does not start: " + why, cause);
        if (surface != renderSize)
            QLOG_ERROR("Make sure graphics driver is up-to-date. If this does not work disabling wide-screen "
                       "support could help.");
        TDiagnostic::EndFixedRegion();
        return false;
    }
    TDiagnostic::EndFixedRegion();

    QLOG_MESSAGE("red, green, blue, alpha, depth size: <%d, %d, %d, %d, %d>, doublebuffer <%d>, accelerated <%d>",
                 Attribute(SDL_GL_RED_SIZE, 0), Attribute(SDL_GL_GREEN_SIZE, 0), Attribute(SDL_GL_BLUE_SIZE, 0),
                 Attribute(SDL_GL_ALPHA_SIZE, 0), Attribute(SDL_GL_DEPTH_SIZE, 0),
                 Attribute(SDL_GL_DOUBLEBUFFER, -1), Attribute(SDL_GL_ACCELERATED_VISUAL, -1));
    return true;
}

void DestroyWindowGL()
{
    if (QSPlayerContext)
        SDL_GL_DeleteContext(QSPlayerContext);
    QSPlayerContext = nullptr;
    if (QSPlayerWindow)
        SDL_DestroyWindow(QSPlayerWindow);
    QSPlayerWindow = nullptr;
}

bool IsMultigesture()
{
    const int32_t now = static_cast<int32_t>(SDL_GetTicks());
    const bool quick = lastMultigestureTicks >= 0 && now - lastMultigestureTicks <= 500;
    lastMultigestureTicks = now;
    return quick;
}

SDL_Surface* SetUpIcon(const wxString& bmpPath)
{
    // Read only from a regular file: SDL's own open would wait on a FIFO.
    TOpenFailure failure;
    FILE* file = OpenRegularFileStream(bmpPath.utf8_string(), &failure);
    SDL_RWops* stream = file ? SDL_RWFromFP(file, SDL_TRUE) : nullptr;
    if (!stream)
    {
        if (file)
            std::fclose(file);
        QLOG_WARNING("Unable to load icon: %s",
                     TextFromUtf8(file ? SDL_GetError() : failure.why.c_str()));
        return nullptr;
    }
    SDL_Surface* icon = SDL_LoadBMP_RW(stream, 1);
    if (!icon)
    {
        QLOG_WARNING("Unable to load icon: %s", TextFromUtf8(SDL_GetError()));
        return nullptr;
    }
    if (icon->w % 8 != 0)
    {
        QLOG_WARNING("Icon width must be a multiple of 8");
        SDL_FreeSurface(icon);
        return nullptr;
    }
    if (!icon->format->palette)
    {
        QLOG_WARNING("Icon file must have a palette");
        SDL_FreeSurface(icon);
        return nullptr;
    }
    if (icon->w > 0 && icon->h > 0 && SDL_LockSurface(icon) == 0)
    {
        const Uint8 first = *static_cast<const Uint8*>(icon->pixels);
        SDL_UnlockSurface(icon);
        SDL_SetColorKey(icon, SDL_TRUE, first);
    }
    if (QSPlayerWindow)
        SDL_SetWindowIcon(QSPlayerWindow, icon);
    return icon;
}

void CenterWindow(const wxSize&)
{
}

bool ResizeWindow(const wxSize&, const wxSize&)
{
    return false;
}
