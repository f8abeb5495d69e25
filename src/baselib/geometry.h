// Rectangle and point operations on wxWidgets' plain value types.
//
// Only the base wxWidgets library is linked, and the wxRect/wxRealPoint
// members that live in the GUI core library (Contains, Intersect, Intersects,
// Union, Inflate, the two-corner constructor, wxRealPoint(wxPoint)) are not
// available. These functions stand in for them with the same meaning.
#pragma once

#include <wx/gdicmn.h>

// True when the point lies inside the rectangle (right and bottom edges excluded).
bool RectContains(const wxRect& rect, int x, int y);
inline bool RectContains(const wxRect& rect, const wxPoint& p) { return RectContains(rect, p.x, p.y); }
// True when `inner` lies wholly inside `rect`.
bool RectContains(const wxRect& rect, const wxRect& inner);

// The common area of two rectangles; (0,0,0,0) when they do not overlap.
wxRect RectIntersect(const wxRect& a, const wxRect& b);
// True when the two rectangles have a common area of positive size.
bool RectIntersects(const wxRect& a, const wxRect& b);
// The smallest rectangle holding both; an empty rectangle is ignored.
wxRect RectUnion(const wxRect& a, const wxRect& b);
// Grows the rectangle by dx on the left and right and dy at top and bottom
// (shrinks for negative values, never below zero size).
wxRect RectInflate(const wxRect& rect, int dx, int dy);
// The rectangle spanned by two corner points, both included.
wxRect RectFromCorners(const wxPoint& a, const wxPoint& b);

inline wxRealPoint ToRealPoint(const wxPoint& p) { return wxRealPoint(p.x, p.y); }
