#include "qsplayer/main/window.h"

#include "baselib/diagnostic.h"
#include "baselib/log.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "qsplayer/main/mainSDL.h"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>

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

SDL_Window* OpenWindow(const wxSize& size)
{
    return SDL_CreateWindow(QSPlayerTitle.utf8_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x,
                            size.y, Vflags);
}

int Attribute(SDL_GLattr attribute, int unknown)
{
    int value = unknown;
    if (SDL_GL_GetAttribute(attribute, &value) != 0)
        return unknown;
    return value;
}
} // namespace

bool CreateWindowGL(const wxSize& windowSize, const wxSize& renderSize)
{
    TDiagnostic::BeginFixedRegion("GL Window");
    SetAttributes(true);
    QSPlayerWindow = OpenWindow(windowSize);
    if (!QSPlayerWindow)
    {
        // Software drivers may offer no visual marked as accelerated.
        QLOG_WARNING("No window with an accelerated OpenGL visual (%s); trying without.",
                     wxString::FromUTF8(SDL_GetError()));
        SetAttributes(false);
        QSPlayerWindow = OpenWindow(windowSize);
    }
    if (!QSPlayerWindow)
    {
        QLOG_ERROR("problem with SDL_SetVideoMode (%d, %d): %s", windowSize.x, windowSize.y,
                   wxString::FromUTF8(SDL_GetError()));
        TDiagnostic::EndFixedRegion();
        return false;
    }
    QSPlayerContext = SDL_GL_CreateContext(QSPlayerWindow);
    if (!QSPlayerContext || SDL_GL_MakeCurrent(QSPlayerWindow, QSPlayerContext) != 0)
    {
        QLOG_ERROR("No OpenGL context for the window: %s", wxString::FromUTF8(SDL_GetError()));
        TDiagnostic::EndFixedRegion();
        return false;
    }
    if (SDL_GL_SetSwapInterval(1) != 0)
        QLOG_MESSAGE("Swap interval 1 refused (%s); frames are paced by time only.",
                     wxString::FromUTF8(SDL_GetError()));

    glEnable(GL_TEXTURE_2D);
    GLint driverMax = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverMax);
    max_tex_size = std::min<int>(driverMax, 2048);
    TDiagnostic::EndFixedRegion();

    if (!graphics || !graphics->Init(windowSize, renderSize, g_displayedArea))
    {
        QLOG_ERROR("problem with initialization of graphics interface: %s", wxString::FromUTF8(SDL_GetError()));
        if (windowSize != renderSize)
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
    SDL_Surface* icon = SDL_LoadBMP(bmpPath.utf8_str());
    if (!icon)
    {
        QLOG_WARNING("Unable to load icon: %s", wxString::FromUTF8(SDL_GetError()));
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
