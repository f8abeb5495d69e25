// Whether a start can show a window, by the video driver SDL started and
// the display variables: the cause told when it cannot.
#include "qsplayer/main/visibleWindow.h"

#include <gtest/gtest.h>

#include <string>

// Each row pairs the driver SDL ended up with and three environment values with the exact cause
// expected from NoVisibleWindowCause. The loop runs them independently, so a row can be added or
// moved without affecting the others.
TEST(VisibleWindow, ADriverThatShowsNothingIsAFailedStartUnlessTheUserChoseIt)
{
    struct TCase
    {
        const char* name;
        const char* driver;
        // In order: the driver the user asked for, DISPLAY, WAYLAND_DISPLAY; null stands for a
        // variable that is not set.
        TDisplayEnvironment environment;
        const char* cause; // empty: a window can be seen
    };
    // The same driver can pass or fail: offscreen gives no cause when the first value asks for it,
    // but does when that value is null. With both displays set, the X cause comes first and the
    // Wayland one is joined to it by a comma and "and".
    const TCase cases[] = {
        {"x11", "x11", {nullptr, ":0", nullptr}, ""},
        {"wayland", "wayland", {nullptr, nullptr, "wayland-0"}, ""},
        {"a graphics card on the console", "kmsdrm", {nullptr, nullptr, nullptr}, ""},
        {"offscreen chosen by the user", "offscreen", {"offscreen", nullptr, nullptr}, ""},
        {"dummy chosen by the user", "dummy", {"dummy", ":0", nullptr}, ""},
        {"no display at all", "offscreen", {nullptr, nullptr, nullptr},
         "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"empty display variables", "offscreen", {"", "", ""},
         "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"a DISPLAY that names no display", "offscreen", {nullptr, "no display", nullptr},
         "DISPLAY 'no display' names no X display"},
        {"an X server on another machine", "offscreen", {nullptr, "elsewhere.invalid:3", nullptr},
         "the X server of DISPLAY 'elsewhere.invalid:3' cannot be reached or does not let the player in"},
        {"a Wayland display alone", "dummy", {nullptr, nullptr, "wayland-7"},
         "the Wayland display 'wayland-7' cannot be used"},
        {"both", "offscreen", {nullptr, "elsewhere.invalid:3", "wayland-7"},
         "the X server of DISPLAY 'elsewhere.invalid:3' cannot be reached or does not let the player in, and the "
         "Wayland display 'wayland-7' cannot be used"},
        {"no driver", nullptr, {nullptr, nullptr, nullptr},
         "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
    };
    for (const TCase& c : cases)
    {
        // EXPECT_EQ lets the loop go on after a mismatch, so the trace tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoVisibleWindowCause(c.driver, c.environment), std::string(c.cause));
    }
}
