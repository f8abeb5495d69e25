// Geometry over integer scene points, polygons and polygon lists.
//
// Outlines are stored in point-list fields as one list of points in which
// the dividing point (-10000,-10000) separates one polygon from the next;
// at run time they are a TPolygonList. A polygon is closed implicitly: its
// last point joins the first. Scene coordinates grow downwards in y.
//
// Crossing tests classify a point X by its side of the directed line from
// A to B, the sign of (X - A) x (B - A): 1 when negative, 0 on the line, -1
// when positive; two segments cross when each one's ends lie in different
// classes relative to the other. The
// cross products, squared and Manhattan distances are computed wider than
// the coordinates, so points far outside any picture (as a broken game file
// may hold) neither overflow nor change a result.
//
// Directions are whole degrees on the screen: 0 (and 360) right, 90 up,
// 180 left, 270 down.
#pragma once

#include "baselib/polygonlist.h"

#include <wx/gdicmn.h>

#include <cstdint>
#include <vector>

using TPolygon = TPolygonList::Polygon;

// The point that separates polygons in a point-list field (inline, so a
// static of another file initialised from it sees its value).
inline const wxPoint PolygonDivider(-10000, -10000);

// --- point lists and polygon lists ---

// Splits a point list at its dividing points into `polygons` (cleared
// first). Dividing points in a row or at either end make no empty polygon.
// False when some polygon has exactly 1 or 2 points; the polygons are built
// all the same.
bool CreatePolygonsFromPointList(const std::vector<wxPoint>& points, TPolygonList& polygons);
// Joins the non-empty polygons into `points` (cleared first) with one
// dividing point between consecutive ones.
void CreatePointListFromPolygons(const TPolygonList& polygons, std::vector<wxPoint>& points);
// The index of a polygon's point in the point-list form.
int GetAbsolutePointNr(const TPolygonList& polygons, int polygon, int point);
// The point, or (-1,-1) when either index lies outside the list.
wxPoint GetPointFromPolygon(const TPolygonList& polygons, int polygon, int point);

// --- bounding boxes and hit tests ---

// The smallest rectangle holding every point (a single point gives 1 x 1);
// (0,0,0,0) without any point.
wxRect GetBoundingBox(const TPolygonList& polygons);
wxRect GetBoundingBox(const TPolygon& polygon);

// True when the point lies strictly inside the polygon; points on a left
// or right edge, on a horizontal edge and polygons of fewer than 3 points
// contain nothing.
bool IsPointInsidePolygon(const wxPoint& point, const TPolygon& polygon);
// True when an odd number of the polygons contain the point (a polygon
// inside another is a hole).
bool IsPointInsidePolygon(const wxPoint& point, const TPolygonList& polygons);

// The first point (in list order) within 2 pixels in x and y of `point`.
bool GetPointAt(const wxPoint& point, const TPolygonList& polygons, int& polygon, int& index);
// The index of that point, or -1.
int GetPointAt(const wxPoint& point, const TPolygon& polygon);

// The first edge passing within a pixel of `point`: `insert` is the index a
// new point would take on that edge, `foot` the point on the edge level
// with `point` (in y for a flat edge, in x for a steep one). Edges of zero
// length are never hit.
bool GetSegmentAt(const wxPoint& point, const TPolygon& polygon, int& insert, wxPoint& foot);
// As above over the polygons in order; `polygon` is the polygon hit.
bool GetSegmentAt(const wxPoint& point, const TPolygonList& polygons, int& polygon, int& insert,
                  wxPoint& foot);

// The index of the first rectangle containing the point, or -1.
int RectHit(const wxPoint& point, const std::vector<wxRect>& rects);

// --- lines ---

// True when the segment AB crosses an edge. Touching counts (an end of
// either segment on the other one), collinear overlap does not.
bool LineCuts(const wxPoint& a, const wxPoint& b, const TPolygon& polygon);
bool LineCuts(const wxPoint& a, const wxPoint& b, const TPolygonList& polygons);
// The number of edges AB crosses; 0 for a polygon of fewer than 3 points.
int GetNumCuts(const wxPoint& a, const wxPoint& b, const TPolygon& polygon);
// True when the segment AB crosses the segment CD (same rule as LineCuts).
bool LinesCut(const wxPoint& a, const wxPoint& b, const wxPoint& c, const wxPoint& d);
// The side class of C relative to the directed line from A to B.
int Rotation(const wxPoint& a, const wxPoint& b, const wxPoint& c);
// True when P lies inside the closed rectangle spanned by A and B (no
// collinearity test).
bool PointOnLine(const wxPoint& a, const wxPoint& b, const wxPoint& p);
// The foot of P on the line through A and B; A itself when A equals B.
wxPoint MapPointToLine(const wxPoint& a, const wxPoint& b, const wxPoint& p);

// --- directions and distances ---

// The direction of the vector (dx, dy) in whole degrees, 0 to 360: an
// exactly rightward vector gives 360, the zero vector 270. The arc tangent
// of -dy/dx is taken in single precision and turned into degrees in double,
// so the diagonals give exactly 45, 135, 225 and 315.
int GetAngle(float dx, float dy);
double GetDotProduct(const wxRealPoint& a, const wxRealPoint& b);

// dx^2 + dy^2 in 64 bits; INT64_MAX when it does not fit (only points more
// than about three billion pixels apart).
int64_t SquaredDistance(const wxPoint& a, const wxPoint& b);
// |dx| + |dy|.
int64_t ManhattanDistance(const wxPoint& a, const wxPoint& b);
// The Euclidean distance truncated to an integer.
int64_t TruncatedDistance(const wxPoint& a, const wxPoint& b);

// A real value truncated towards zero and held to the int range; NaN gives 0.
int TruncateToInt(double value);
