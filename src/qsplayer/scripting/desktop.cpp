// The default desktop: SDL on the player's window, and xdg-open.
#include "qsplayer/scripting/desktop.h"

#include "graphicslib/graphicsGlobals.h"

#include <SDL.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

extern char** environ;

namespace
{
TPlayerDesktop* s_desktop = nullptr;
} // namespace

void TPlayerDesktop::WarpMouse(int x, int y)
{
    if (QSPlayerWindow)
        SDL_WarpMouseInWindow(QSPlayerWindow, x, y);
}

void TPlayerDesktop::SetWindowTitle(const wxString& title)
{
    if (QSPlayerWindow)
        SDL_SetWindowTitle(QSPlayerWindow, title.utf8_str());
}

bool TPlayerDesktop::LaunchBrowser(const wxString& address)
{
    std::string program = "xdg-open";
    std::string argument = address.utf8_string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int failure = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
    // A browser that cannot be started shows in the result alone.
    if (failure != 0)
        return false;
    // xdg-open may stay until the browser closes: its end is awaited aside.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return true;
}

TPlayerDesktop& PlayerDesktop()
{
    static TPlayerDesktop defaultDesktop;
    return s_desktop ? *s_desktop : defaultDesktop;
}

void SetPlayerDesktop(TPlayerDesktop* desktop)
{
    s_desktop = desktop;
}
