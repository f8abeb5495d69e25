/*
 * Computes overlaps, differences and joins of rectangles from their arguments alone, keeping no
 * state between calls. The SubtractRect overloads convert both rectangle types to Edges so that
 * one rule serves them. Combine builds on Adjacent, while ExtendJoinable and ExtendJoin share the
 * two extent tests and so agree on which edges count as shared.
 */
#include "graphicslib/rect.h"

#include "baselib/geometry.h"
#include "baselib/log.h"

#include <algorithm>
#include <climits>
#include <cstdint>

bool IntersectRect(TRect& out, const TRect& a, const TRect& b)
{
    // The larger near edges and the smaller far edges bound the overlap: (0, 0, 10, 10) and (5, 5,
    // 20, 20) give (5, 5, 10, 10). The new rectangle is complete before it is assigned, so out may
    // be a or b itself.
    out = TRect(std::max(a.left, b.left), std::max(a.top, b.top),
                std::min(a.right, b.right), std::min(a.bottom, b.bottom));
    if (out.Width() <= 0 || out.Height() <= 0)
    {
        out = TRect::Empty();
        return false;
    }
    return true;
}

bool IntersectRect(wxRect& out, const wxRect& a, const wxRect& b)
{
    out = RectIntersect(a, b);
    return RectIntersects(a, b);
}

namespace
{
// The edges SubtractRect works on; for a wxRect right and bottom are the
// last column and row inside it.
struct Edges
{
    int left, top, right, bottom;
};

bool SubtractEdges(Edges& out, const Edges& a, const Edges& b)
{
    const bool spansHorizontally = b.left <= a.left && b.right >= a.right;
    const bool reachesBottom = b.bottom >= a.bottom;
    // When b covers a completely, both flags are true and therefore equal, so the rule fails.
    const bool holds = b.top > a.top ? spansHorizontally : spansHorizontally != reachesBottom;
    if (!holds)
        return false;
    out = Edges{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::max(a.bottom, b.bottom)};
    return true;
}

// A far edge outside the int range (a rectangle placed at a hostile
// position) stays at the range's end.
int LastInside(int origin, int extent)
{
    // The sum is made in 64 bits because origin + extent can overflow an int. Origin 10 with
    // extent 5 gives 14; extent 0 gives 9, one before the origin.
    return static_cast<int>(std::clamp<int64_t>(int64_t{origin} + extent - 1, INT_MIN, INT_MAX));
}

Edges EdgesOf(const wxRect& r)
{
    return Edges{r.x, r.y, LastInside(r.x, r.width), LastInside(r.y, r.height)};
}
} // namespace

bool SubtractRect(TRect& out, const TRect& a, const TRect& b)
{
    Edges result{};
    if (!SubtractEdges(result, Edges{a.left, a.top, a.right, a.bottom},
                       Edges{b.left, b.top, b.right, b.bottom}))
        return false;
    out = TRect(result.left, result.top, result.right, result.bottom);
    return true;
}

bool SubtractRect(wxRect& out, const wxRect& a, const wxRect& b)
{
    Edges result{};
    if (!SubtractEdges(result, EdgesOf(a), EdgesOf(b)))
        return false;
    // Adding 1 undoes the subtraction in LastInside: left 10 and right 14 make a width of 5.
    out = wxRect(result.left, result.top, result.right - result.left + 1,
                 result.bottom - result.top + 1);
    return true;
}

bool Adjacent(const wxRect& a, const wxRect& b, int tolerance)
{
    // Each term is the gap seen from one side plus 1, and is zero or negative on overlap. With a
    // ending at 10 and b starting at 12 the gap is 2, so the tolerance must be at least 3.
    return b.x - (a.x + a.width) + 1 <= tolerance && a.x - (b.x + b.width) + 1 <= tolerance &&
           b.y - (a.y + a.height) + 1 <= tolerance && a.y - (b.y + b.height) + 1 <= tolerance;
}

wxRect Combine(const wxRect& a, const wxRect& b, int tolerance, bool strict)
{
    if (!Adjacent(a, b, tolerance))
    {
        QLOG_ERROR("combined(a,b): a and b don't satisfy adjacency requirements (are the coords normalized?)");
        return wxRect();
    }
    // Touching rectangles pass the adjacency test and give a width or height of 0 here.
    const int x = std::max(a.x, b.x);
    const int y = std::max(a.y, b.y);
    const wxRect result(x, y, std::min(a.x + a.width, b.x + b.width) - x,
                        std::min(a.y + a.height, b.y + b.height) - y);
    if (strict && (result.height > std::max(a.height, b.height) ||
                   result.width > std::max(a.width, b.width)))
    {
        QLOG_ERROR("combined(a,b): strict combination not available");
        return wxRect();
    }
    return result;
}

namespace
{
bool WithinHorizontalExtent(const wxRect& a, const wxRect& b)
{
    return a.x >= b.x && a.x + a.width <= b.x + b.width;
}

bool WithinVerticalExtent(const wxRect& a, const wxRect& b)
{
    return a.y >= b.y && a.y + a.height <= b.y + b.height;
}
} // namespace

// The order of the arguments matters, since a must fit within b's extent. For a = (2, 10, 4, 5)
// and b = (0, 0, 10, 10) the result is true; swapped, it is false.
bool ExtendJoinable(const wxRect& a, const wxRect& b)
{
    if (WithinHorizontalExtent(a, b) && (b.y + b.height == a.y || b.y == a.y + a.height))
        return true;
    return (b.x == a.x + a.width || b.x + b.width == a.x) && WithinVerticalExtent(a, b);
}

wxRect ExtendJoin(const wxRect& a, const wxRect& b)
{
    if (WithinHorizontalExtent(a, b))
    {
        // b lies above, so the result starts at b's top and ends at a's bottom: (2, 10, 4, 5) with
        // (0, 0, 10, 10) gives (2, 0, 4, 15).
        if (a.y == b.y + b.height)
            return wxRect(a.x, b.y, a.width, a.y + a.height - b.y);
        if (a.y + a.height == b.y)
            return wxRect(a.x, a.y, a.width, b.y + b.height - a.y);
    }
    if (WithinVerticalExtent(a, b))
    {
        // b lies to the left: (10, 2, 5, 3) with (0, 0, 10, 10) gives (0, 2, 15, 3).
        if (a.x == b.x + b.width)
            return wxRect(b.x, a.y, a.x + a.width - b.x, a.height);
        if (a.x + a.width == b.x)
            return wxRect(a.x, a.y, b.x + b.width - a.x, a.height);
    }
    // The edges must match exactly; a gap or an overlap of one pixel ends here.
    return wxRect();
}
