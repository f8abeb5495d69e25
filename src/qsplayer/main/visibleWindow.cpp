#include "qsplayer/main/visibleWindow.h"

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
        const int length = std::snprintf(path, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d", number);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || length <= 0)
        {
            if (fd >= 0)
                close(fd);
            continue;
        }
        const socklen_t size =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + length + (abstract ? 0 : 1));
        const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0;
        close(fd);
        if (connected)
            return true;
    }
    return false;
}

// The length of the well-formed UTF-8 character at `text` (of `left`
// bytes); 0 when it is none.
size_t Utf8CharLength(const unsigned char* text, size_t left)
{
    const unsigned char c = text[0];
    const size_t length = c < 0x80                    ? 1
                          : (c >= 0xC2 && c <= 0xDF)  ? 2
                          : (c & 0xF0) == 0xE0        ? 3
                          : (c >= 0xF0 && c <= 0xF4)  ? 4
                                                      : 0;
    if (length == 0 || length > left)
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((text[i] & 0xC0) != 0x80)
            return 0;
    // No overlong forms, no surrogates, nothing beyond U+10FFFF.
    if ((c == 0xE0 && text[1] < 0xA0) || (c == 0xED && text[1] > 0x9F) || (c == 0xF0 && text[1] < 0x90) ||
        (c == 0xF4 && text[1] > 0x8F))
        return 0;
    return length;
}

// A name from the environment as it can be shown in UTF-8 text: a byte
// that is no part of a UTF-8 character, or a control character, as "\xHH"
// (the texts go into UTF-8 messages, which would otherwise drop the whole
// name).
std::string Shown(const char* name)
{
    std::string shown;
    const auto* bytes = reinterpret_cast<const unsigned char*>(name);
    const size_t size = std::strlen(name);
    for (size_t i = 0; i < size;)
    {
        const size_t length = Utf8CharLength(bytes + i, size - i);
        if (length == 0 || bytes[i] < 0x20 || bytes[i] == 0x7F)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", bytes[i]);
            shown += escaped;
            ++i;
            continue;
        }
        shown.append(name + i, length);
        i += length;
    }
    return shown;
}

// Why the X server of DISPLAY `display` gave no window.
std::string XCause(const char* display)
{
    const std::string name = "'" + Shown(display) + "'";
    char* host = nullptr;
    int number = 0;
    int screen = 0;
    if (!xcb_parse_display(display, &host, &number, &screen))
        return "DISPLAY " + name + " names no X display";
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
            cause += std::string(cause.empty() ? "" : ", and ") + "the Wayland display '" +
                     Shown(environment.waylandDisplay) + "' cannot be used";
    }
    return cause;
}
