/*
 * Answers containment, overlap, union and resizing questions on integer rectangles, with no state
 * kept between calls. Far edges are exclusive: both containment tests go through one half-open
 * check, and the overlap test asks whether the computed intersection has an area. Results are new
 * values; the arguments stay untouched.
 */
#include "baselib/geometry.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace
{
// Edges and extents are computed in 64 bits (a rectangle from file data or
// a script may lie anywhere in the int range) and brought back saturated.
int Saturated(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int64_t Right(const wxRect& r)
{
    return int64_t{r.x} + r.width;
}

int64_t Bottom(const wxRect& r)
{
    return int64_t{r.y} + r.height;
}


bool Inside(const wxRect& rect, int64_t x, int64_t y)
{
    return x >= rect.x && y >= rect.y && x < Right(rect) && y < Bottom(rect);
}
} // namespace

bool RectContains(const wxRect& rect, int x, int y)
{
    return Inside(rect, x, y);
}

bool RectContains(const wxRect& rect, const wxRect& inner)
{
    // The inner rectangle's first and last pixels (its far edge minus one).
    return Inside(rect, inner.x, inner.y) && Inside(rect, Right(inner) - 1, Bottom(inner) - 1);
}

wxRect RectIntersect(const wxRect& a, const wxRect& b)
{
    const int64_t x1 = std::max(a.x, b.x);
    const int64_t y1 = std::max(a.y, b.y);
    const int64_t x2 = std::min(Right(a), Right(b));
    const int64_t y2 = std::min(Bottom(a), Bottom(b));
    // Rectangles that only touch share no pixel: x 0 width 10 and x 10 width 5 give x1 = x2 = 10,
    // hence empty.
    if (x1 >= x2 || y1 >= y2)
        return wxRect();
    return wxRect(static_cast<int>(x1), static_cast<int>(y1), Saturated(x2 - x1), Saturated(y2 - y1));
}

bool RectIntersects(const wxRect& a, const wxRect& b)
{
    const wxRect r = RectIntersect(a, b);
    return r.width > 0 && r.height > 0;
}

wxRect RectUnion(const wxRect& a, const wxRect& b)
{
    // Tested first, so two empty rectangles give a. Only a zero size counts as empty here.
    if (b.width == 0 || b.height == 0)
        return a;
    if (a.width == 0 || a.height == 0)
        return b;
    const int x1 = std::min(a.x, b.x);
    const int y1 = std::min(a.y, b.y);
    const int64_t x2 = std::max(Right(a), Right(b));
    const int64_t y2 = std::max(Bottom(a), Bottom(b));
    return wxRect(x1, y1, Saturated(x2 - x1), Saturated(y2 - y1));
}

wxRect RectInflate(const wxRect& rect, int dx, int dy)
{
    wxRect r = rect;
    // Shrinking by more than the width collapses to the middle instead of going negative: width 10
    // with dx -6 moves x by 5 and leaves width 0. Height is decided separately.
    if (-2 * int64_t{dx} > r.width)
    {
        r.x = Saturated(int64_t{r.x} + r.width / 2);
        r.width = 0;
    }
    else
    {
        r.x = Saturated(int64_t{r.x} - dx);
        r.width = Saturated(int64_t{r.width} + 2 * int64_t{dx});
    }
    if (-2 * int64_t{dy} > r.height)
    {
        r.y = Saturated(int64_t{r.y} + r.height / 2);
        r.height = 0;
    }
    else
    {
        r.y = Saturated(int64_t{r.y} - dy);
        r.height = Saturated(int64_t{r.height} + 2 * int64_t{dy});
    }
    return r;
}

wxRect RectFromCorners(const wxPoint& a, const wxPoint& b)
{
    const int x = std::min(a.x, b.x);
    const int y = std::min(a.y, b.y);
    // Plus one because both corners are covered: x 3 and 7 span 5 pixels, in either order.
    return wxRect(x, y, Saturated(int64_t{std::max(a.x, b.x)} - x + 1), Saturated(int64_t{std::max(a.y, b.y)} - y + 1));
}
