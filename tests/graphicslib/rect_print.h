// Readable test output for the rectangle types of the graphics layer.
#pragma once

#include "graphicslib/rect.h"

#include <ostream>

inline void PrintTo(const wxRect& r, std::ostream* os)
{
    *os << "wxRect(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

inline void PrintTo(const TRect& r, std::ostream* os)
{
    *os << "TRect(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
