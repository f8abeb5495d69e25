#include "qsplayer/main/lostDisplay.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <unistd.h>

namespace
{
TLostDisplayCallback s_onLost = nullptr;

int EndAtLostDisplay(Display* display)
{
    if (s_onLost)
        s_onLost(display ? DisplayString(display) : "");
    std::fflush(nullptr);
    _exit(kLostDisplayExitCode);
}
} // namespace

void InstallLostDisplayHandler(TLostDisplayCallback onLost)
{
    s_onLost = onLost;
    XSetIOErrorHandler(EndAtLostDisplay);
}
