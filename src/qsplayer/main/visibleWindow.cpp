/*
 * Turns a start without a visible window into a readable cause. NoVisibleWindowCause first rules
 * out the cases that are no failure, then builds a clause for each display variable that is set.
 * For DISPLAY it relies on XCause, which parses the name and, for a local display only, tries the
 * server's sockets through LocalServerListens.
 */
#include "qsplayer/main/visibleWindow.h"

#include "baselib/charholder.h"

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
bool IsSet(const char* value)
{
    return value && *value;
}

// True when an X server of this machine takes connections for display
// `number`: on its socket in the abstract name space or in /tmp/.X11-unix.
// The connection is closed at once, before the server's greeting.
bool LocalServerListens(int number)
{
    for (const bool abstract : {true, false})
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        char* path = address.sun_path + (abstract ? 1 : 0);
        // An abstract name begins with a zero byte, so its text starts one byte further on; the
        // bound of one byte less than sun_path fits both forms.
        const int length = std::snprintf(path, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d", number);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || length <= 0)
        {
            if (fd >= 0)
                close(fd);
            continue;
        }
        // Each byte of an abstract name counts, so its length is exact, while a path includes its
        // closing zero. For display 9 the text has 17 characters and both forms take 18 bytes: 1 +
        // 17 and 17 + 1.
        const socklen_t size =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + length + (abstract ? 0 : 1));
        const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0;
        close(fd);
        if (connected)
            return true;
    }
    return false;
}

// Why the X server of DISPLAY `display` gave no window.
std::string XCause(const char* display)
{
    const std::string name = QuotedValue(display);
    char* host = nullptr;
    int number = 0;
    int screen = 0;
    if (!xcb_parse_display(display, &host, &number, &screen))
        return "DISPLAY " + name + " names no X display";
    // Settled before `host` is freed. Both ':9' and 'unix:9' are local; another host is not
    // probed, so its clause leaves the cause open.
    const bool local = !host || !*host || std::strcmp(host, "unix") == 0;
    std::free(host);
    if (!local)
        return "the X server of DISPLAY " + name + " cannot be reached or does not let the player in";
    if (!LocalServerListens(number))
        return "no X server runs at DISPLAY " + name;
    return "the X server at DISPLAY " + name + " does not let the player in";
}
} // namespace

TDisplayEnvironment TDisplayEnvironment::FromProcess()
{
    TDisplayEnvironment environment;
    environment.videoDriver = std::getenv("SDL_VIDEODRIVER");
    environment.display = std::getenv("DISPLAY");
    environment.waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    return environment;
}

bool ShowsNoWindow(const char* driver)
{
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

std::string NoVisibleWindowCause(const char* driver, const TDisplayEnvironment& environment)
{
    // A variable set to an empty string counts as unset, so an empty SDL_VIDEODRIVER is no choice
    // of the user.
    if (IsSet(environment.videoDriver) || !ShowsNoWindow(driver))
        return std::string();
    std::string cause;
    if (!IsSet(environment.display) && !IsSet(environment.waylandDisplay))
        cause = "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    else
    {
        if (IsSet(environment.display))
            cause = XCause(environment.display);
        if (IsSet(environment.waylandDisplay))
            cause += std::string(cause.empty() ? "" : ", and ") + "the Wayland display " +
                     QuotedValue(environment.waylandDisplay) + " cannot be used";
    }
    return cause;
}
