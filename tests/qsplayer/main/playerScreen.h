// The player's window and the screen as an X client of the test's own sees
// them: a connection to the run's X server, the window with a given title,
// where that window lies on the screen, and the screen's pixels.
#pragma once

#include "playerRun.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace playertest
{
// A connection to an X server for the length of a test.
class TXConnection
{
public:
    explicit TXConnection(const std::string& display) : m_connection(xcb_connect(display.c_str(), nullptr)) {}
    ~TXConnection() { xcb_disconnect(m_connection); }
    TXConnection(const TXConnection&) = delete;
    TXConnection& operator=(const TXConnection&) = delete;

    bool Ok() const { return xcb_connection_has_error(m_connection) == 0; }
    xcb_connection_t* Get() const { return m_connection; }
    const xcb_screen_t* Screen() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data; }
    xcb_window_t Root() const { return Screen()->root; }

private:
    xcb_connection_t* m_connection;
};

// The window whose WM_NAME is `name`, looked for from `window` down; 0 when
// there is none.
inline xcb_window_t WindowNamed(xcb_connection_t* connection, xcb_window_t window, const std::string& name)
{
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr);
    if (property)
    {
        const std::string value(static_cast<const char*>(xcb_get_property_value(property)),
                                static_cast<size_t>(xcb_get_property_value_length(property)));
        std::free(property);
        if (value == name)
            return window;
    }
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    xcb_window_t found = 0;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = WindowNamed(connection, children[i], name);
    std::free(tree);
    return found;
}

// Where a window lies on the screen, and its size.
struct TScreenRectangle
{
    int x = 0, y = 0, width = 0, height = 0;

    // As X geometry is written: "1280x1024+0+0".
    std::string Text() const
    {
        return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
               std::to_string(y);
    }
};

// The rectangle of `window` on the screen, as the X server has it; false
// when the server does not say.
inline bool WindowOnScreen(const TXConnection& x, xcb_window_t window, TScreenRectangle& rectangle)
{
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(x.Get(), xcb_get_geometry(x.Get(), window), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        x.Get(), xcb_translate_coordinates(x.Get(), window, x.Root(), 0, 0), nullptr);
    const bool known = geometry && origin;
    if (known)
        rectangle = TScreenRectangle{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    std::free(geometry);
    std::free(origin);
    return known;
}

// The pixels the screen shows, as 8-bit RGB; false when the server does
// not give them in a form read here (32 bits a pixel, the root visual's
// colour masks).
inline bool ReadScreen(const TXConnection& x, TRgbImage& image)
{
    const xcb_screen_t* screen = x.Screen();
    const xcb_visualtype_t* visual = nullptr;
    for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(screen); depth.rem && !visual;
         xcb_depth_next(&depth))
        for (xcb_visualtype_iterator_t type = xcb_depth_visuals_iterator(depth.data); type.rem;
             xcb_visualtype_next(&type))
            if (type.data->visual_id == screen->root_visual)
                visual = type.data;
    if (!visual)
        return false;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        x.Get(),
        xcb_get_image(x.Get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, ~0u),
        nullptr);
    if (!reply)
        return false;
    const size_t pixels = static_cast<size_t>(screen->width_in_pixels) * screen->height_in_pixels;
    const bool readable = static_cast<size_t>(xcb_get_image_data_length(reply)) == pixels * 4;
    if (readable)
    {
        // A channel's mask and the shift of its lowest bit.
        uint32_t masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
        int shifts[3] = {0, 0, 0};
        for (int channel = 0; channel < 3; ++channel)
            while (masks[channel] && !((masks[channel] >> shifts[channel]) & 1u))
                ++shifts[channel];
        const bool mostFirst = xcb_get_setup(x.Get())->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        const uint8_t* data = xcb_get_image_data(reply);
        image.width = screen->width_in_pixels;
        image.height = screen->height_in_pixels;
        image.rgb.resize(pixels * 3);
        for (size_t i = 0; i < pixels; ++i)
        {
            uint32_t pixel = 0;
            for (int byte = 0; byte < 4; ++byte)
                pixel |= static_cast<uint32_t>(data[i * 4 + byte]) << (mostFirst ? 24 - 8 * byte : 8 * byte);
            for (int channel = 0; channel < 3; ++channel)
                image.rgb[i * 3 + channel] = static_cast<unsigned char>((pixel & masks[channel]) >> shifts[channel]);
        }
    }
    std::free(reply);
    return readable;
}
} // namespace playertest
