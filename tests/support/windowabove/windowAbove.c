/* Loaded into the player (LD_PRELOAD) by the tests that start it while
 * another X client makes a window: the first time the player maps a window
 * with a raise (XMapRaised, how the platform layer shows its window),
 * another connection to the same server first makes and maps a window of
 * its own, which as the newest lies above the player's. The raise then
 * restacks the player's window, and the server describes the window to
 * the player (ConfigureNotify) with its real position and size, as it does
 * now and then when other clients make windows on a shared server while
 * the player starts; here on every run, however loaded the machine is.
 * The other connection closes once the server has done the raise.
 *
 * WINDOWABOVE_MADE: when set, a file made once the other window is there
 *                   (the test sees that the hook did its part). */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <unistd.h>

static atomic_int s_done;

int XMapRaised(Display* display, Window window)
{
    int (*const next)(Display*, Window) = (int (*)(Display*, Window))dlsym(RTLD_NEXT, "XMapRaised");
    Display* other = NULL;
    if (atomic_exchange(&s_done, 1) == 0)
        other = XOpenDisplay(DisplayString(display));
    if (other)
    {
        const Window made = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 64, 64, 0, 0, 0);
        XMapWindow(other, made);
        XSync(other, False);
        const char* note = getenv("WINDOWABOVE_MADE");
        const int fd = note ? open(note, O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : -1;
        if (fd >= 0)
            close(fd);
    }
    const int result = next(display, window);
    if (other)
    {
        XSync(display, False);
        XCloseDisplay(other);
    }
    return result;
}
