// Rectangle functions of the graphics layer.
//
// Two rectangle types meet here. `TRect` holds left, top, right and bottom,
// with right and bottom exclusive (the width is right - left); (0, 0, -1, -1)
// is the empty rectangle. `wxRect` holds x, y, width and height; its members
// that live in the wxWidgets GUI library are not used (see baselib/geometry.h).
#pragma once

#include <wx/gdicmn.h>

struct TRect
{
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    TRect() = default;
    TRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    static TRect Empty() { return TRect(); }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }

    bool operator==(const TRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const TRect& o) const { return !(*this == o); }
};

// The common area of a and b. False, with out = (0, 0, -1, -1), when it has
// no positive width or height (rectangles sharing only an edge do not meet).
bool IntersectRect(TRect& out, const TRect& a, const TRect& b);
// The common area of a and b ((0, 0, 0, 0) when they do not overlap); true
// when that area is positive. The renderer and the pictures clip with it.
bool IntersectRect(wxRect& out, const wxRect& a, const wxRect& b);

// For both rectangle types (right and bottom of a wxRect taken as
// x + width - 1 and y + height - 1): when b's top lies below a's top, the
// rule holds only if b spans a horizontally; otherwise it holds when exactly
// one of "b spans a horizontally" and "b reaches a's bottom" is true. When it
// holds, out = (larger left, larger top, smaller right, larger bottom) and the
// result is true; else out is left alone and the result is false. Nothing in
// the player calls it.
bool SubtractRect(TRect& out, const TRect& a, const TRect& b);
bool SubtractRect(wxRect& out, const wxRect& a, const wxRect& b);

// True when a and b are no further apart than `tolerance` - 1 pixels on both
// axes. With tolerance 1 it means they overlap or touch, corners included.
bool Adjacent(const wxRect& a, const wxRect& b, int tolerance);

// The overlap of two adjacent rectangles. When they are not adjacent, or
// `strict` is set and the overlap is larger than both along one axis, the
// reason is logged as an error and the result is (0, 0, 0, 0).
wxRect Combine(const wxRect& a, const wxRect& b, int tolerance, bool strict);

// True when a lies within b's horizontal extent and touches b's top or
// bottom edge, or touches b's left or right edge and lies within b's
// vertical extent.
bool ExtendJoinable(const wxRect& a, const wxRect& b);
// a stretched over b along the edge they share, keeping a's other extent;
// (0, 0, 0, 0) when they share no such edge (ExtendJoinable is false).
wxRect ExtendJoin(const wxRect& a, const wxRect& b);
