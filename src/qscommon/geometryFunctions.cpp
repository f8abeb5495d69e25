/*
 * Converts between point lists and polygons, and answers hit, crossing, direction and distance
 * questions about them without keeping any state. The crossing tests all come down to
 * SegmentsCross, which compares the side classes Rotation returns. Hit searches walk points, edges
 * or polygons in stored order and stop at the first match, not the nearest. Coordinates are
 * widened before they are subtracted, and real results return to int through TruncateToInt, so
 * extreme coordinates do not overflow on the way.
 */
#include "qscommon/geometryFunctions.h"

#include "baselib/geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
// Factor from radians to degrees, as the direction results were tuned with.
constexpr double kDegreesPerRadian = 57.29577950560105;

int SideClass(__int128 value)
{
    return value < 0 ? 1 : (value == 0 ? 0 : -1);
}

// Used for box sizes: the span between the lowest and the highest int needs more than 32 bits.
int SaturateToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Both segments' ends lie in different side classes relative to the other.
bool SegmentsCross(const wxPoint& a, const wxPoint& b, const wxPoint& p, const wxPoint& q)
{
    // Classes need only differ, so 0 against 1 counts and a touching end is a crossing. For
    // (0,0)-(10,0) and (5,0)-(5,5) the first pair is 1 and 0, the second -1 and 1: true. Collinear
    // segments give 0 throughout and a zero-length segment gives equal classes, so both are false.
    return Rotation(a, b, q) != Rotation(a, b, p) && Rotation(q, p, a) != Rotation(q, p, b);
}

// While `any` is false the limits hold no real value; the first point sets them all, so the zeros
// they start from never pull the origin into the box. The caller passes the same variables for
// each polygon, which lets one box grow over a whole list.
void Extend(const TPolygon& polygon, bool& any, int64_t& minX, int64_t& minY, int64_t& maxX,
            int64_t& maxY)
{
    for (const wxPoint& p : polygon)
    {
        if (!any)
        {
            minX = maxX = p.x;
            minY = maxY = p.y;
            any = true;
            continue;
        }
        minX = std::min<int64_t>(minX, p.x);
        maxX = std::max<int64_t>(maxX, p.x);
        minY = std::min<int64_t>(minY, p.y);
        maxY = std::max<int64_t>(maxY, p.y);
    }
}

wxRect BoxOf(bool any, int64_t minX, int64_t minY, int64_t maxX, int64_t maxY)
{
    if (!any)
        return wxRect(0, 0, 0, 0);
    // Both border pixels belong to the box, hence the + 1: x values from 3 to 7 give a width of 5.
    return wxRect(static_cast<int>(minX), static_cast<int>(minY), SaturateToInt(maxX - minX + 1),
                  SaturateToInt(maxY - minY + 1));
}
} // namespace

int TruncateToInt(double value)
{
    // Converting NaN or an out-of-range double to int is undefined in C++, so these cases are
    // settled before the cast.
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

// --- point lists and polygon lists ---

bool CreatePolygonsFromPointList(const std::vector<wxPoint>& points, TPolygonList& polygons)
{
    polygons.clear();
    bool result = true;
    // Null means that no polygon is open. One is opened only by a real point, which is why
    // repeated dividing points leave no empty polygon behind.
    TPolygon* current = nullptr;
    const auto finish = [&]() {
        if (current && (current->size() == 1 || current->size() == 2))
            result = false;
        current = nullptr;
    };
    for (const wxPoint& p : points)
    {
        if (p == PolygonDivider)
        {
            finish();
            continue;
        }
        if (!current)
        {
            // The list gets the pointer before any point is stored; `current` goes on filling that
            // same object.
            current = new TPolygon;
            polygons.push_back(current);
        }
        current->push_back(p);
    }
    // The last polygon usually has no dividing point after it, so it is checked here. Three
    // points, a divider and two points give false, with both polygons built.
    finish();
    return result;
}

void CreatePointListFromPolygons(const TPolygonList& polygons, std::vector<wxPoint>& points)
{
    points.clear();
    points.reserve(20);
    bool first = true;
    for (const TPolygon* polygon : polygons)
    {
        if (polygon->empty())
            continue;
        // The divider goes in front of each stored polygon but the first. Testing `first` after
        // the empty ones are skipped avoids a leading or doubled divider.
        if (!first)
            points.push_back(PolygonDivider);
        first = false;
        points.insert(points.end(), polygon->begin(), polygon->end());
    }
}

int GetAbsolutePointNr(const TPolygonList& polygons, int polygon, int point)
{
    int result = point;
    // Each earlier polygon takes its points plus one dividing point: with sizes 4 and 3, point 2
    // of polygon 1 is at 4 + 1 + 2 = 7. This matches the written point list as long as the earlier
    // polygons have points.
    for (int i = 0; i < polygon && i < static_cast<int>(polygons.size()); ++i)
        result += static_cast<int>(polygons[static_cast<size_t>(i)]->size()) + 1;
    return result;
}

wxPoint GetPointFromPolygon(const TPolygonList& polygons, int polygon, int point)
{
    if (polygon < 0 || static_cast<size_t>(polygon) >= polygons.size())
        return wxPoint(-1, -1);
    const TPolygon& points = *polygons[static_cast<size_t>(polygon)];
    if (point < 0 || static_cast<size_t>(point) >= points.size())
        return wxPoint(-1, -1);
    return points[static_cast<size_t>(point)];
}

// --- bounding boxes and hit tests ---

wxRect GetBoundingBox(const TPolygonList& polygons)
{
    bool any = false;
    int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const TPolygon* polygon : polygons)
        Extend(*polygon, any, minX, minY, maxX, maxY);
    return BoxOf(any, minX, minY, maxX, maxY);
}

wxRect GetBoundingBox(const TPolygon& polygon)
{
    bool any = false;
    int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    Extend(polygon, any, minX, minY, maxX, maxY);
    return BoxOf(any, minX, minY, maxX, maxY);
}

bool IsPointInsidePolygon(const wxPoint& point, const TPolygon& polygon)
{
    const size_t n = polygon.size();
    if (n < 3)
        return false;
    // The x values where the edges meet the line y = point.y. An edge's
    // start vertex is excluded and its end vertex included; a vertex the
    // outline only touches (both neighbours on one side) counts twice, so
    // it does not change the parity.
    std::vector<float> crossings;
    for (size_t i = 0; i < n; ++i)
    {
        const wxPoint& a = polygon[i];
        const wxPoint& b = polygon[(i + 1) % n];
        if (a.y == b.y)
        {
            // In the square (0,0), (10,0), (10,10), (0,10) with y = 0, the edge before ends at
            // (0,0) and adds the same x. The pair 0, 0 encloses nothing, so a point on that edge
            // is outside.
            if (point.y == a.y)
                crossings.push_back(static_cast<float>(a.x));
            continue;
        }
        const float t = static_cast<float>(static_cast<double>(int64_t{point.y} - a.y)
                                           / static_cast<double>(int64_t{b.y} - a.y));
        if (!(t > 0.0f && t <= 1.0f))
            continue;
        const float x = static_cast<float>(a.x + static_cast<double>(t) * static_cast<double>(int64_t{b.x} - a.x));
        crossings.push_back(x);
        if (t == 1.0f)
        {
            const wxPoint& after = polygon[(i + 2) % n];
            if ((a.y > point.y && after.y > point.y) || (a.y < point.y && after.y < point.y))
                crossings.push_back(x);
        }
    }
    // Once sorted, the crossings pair up as entry and exit of the inside spans. In the square
    // above, (5,5) gets 0 and 10: the entry 0 is left of 5 and the exit 10 right of it, so true.
    // At x = 0 the entry is not left of the point, and at x = 10 the exit is not right of it, so
    // both sides are outside.
    std::sort(crossings.begin(), crossings.end());
    const double px = point.x;
    for (size_t k = 0; k < crossings.size(); ++k)
    {
        if (k % 2 == 0)
        {
            if (crossings[k] >= px)
                return false;
        }
        else if (crossings[k] > px)
            return true;
    }
    return false;
}

bool IsPointInsidePolygon(const wxPoint& point, const TPolygonList& polygons)
{
    int count = 0;
    for (const TPolygon* polygon : polygons)
    {
        if (IsPointInsidePolygon(point, *polygon))
            ++count;
    }
    // A point in an outline and in its hole counts 2 and is outside. A point on a vertical side of
    // the hole is not inside the hole, so it still belongs to the outline.
    return count % 2 == 1;
}

int GetPointAt(const wxPoint& point, const TPolygon& polygon)
{
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        // The first point in the window wins, even if a later one is closer.
        if (std::llabs(int64_t{polygon[i].x} - point.x) <= 2 && std::llabs(int64_t{polygon[i].y} - point.y) <= 2)
            return static_cast<int>(i);
    }
    return -1;
}

// On a miss `polygon` and `index` keep the caller's values.
bool GetPointAt(const wxPoint& point, const TPolygonList& polygons, int& polygon, int& index)
{
    for (size_t p = 0; p < polygons.size(); ++p)
    {
        const int found = GetPointAt(point, *polygons[p]);
        if (found != -1)
        {
            polygon = static_cast<int>(p);
            index = found;
            return true;
        }
    }
    return false;
}

bool GetSegmentAt(const wxPoint& point, const TPolygon& polygon, int& insert, wxPoint& foot)
{
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i)
    {
        const wxPoint& a = polygon[i];
        const wxPoint& b = polygon[(i + 1) % n];
        const int64_t dx = int64_t{b.x} - a.x;
        const int64_t dy = int64_t{b.y} - a.y;
        // Guarantees that the longer delta, by which the branches below divide, is not zero.
        if (dx == 0 && dy == 0)
            continue;
        float t = 0.0f;
        float off = 0.0f;
        wxPoint at;
        // Dividing by the longer delta keeps the slope at 1 or less, so a step along the edge
        // moves the measured value by at most as much. Exact diagonals take the steep branch.
        if (std::llabs(dx) > std::llabs(dy))
        {
            // A flat edge: measured in y at the point's x.
            t = static_cast<float>(int64_t{point.x} - a.x) / static_cast<float>(dx);
            const float y = static_cast<float>(a.y) + t * static_cast<float>(dy);
            at = wxPoint(point.x, TruncateToInt(y));
            off = std::fabs(static_cast<float>(point.y) - y);
        }
        else
        {
            // A steep edge: measured in x at the point's y.
            t = static_cast<float>(int64_t{point.y} - a.y) / static_cast<float>(dy);
            const float x = static_cast<float>(a.x) + t * static_cast<float>(dx);
            at = wxPoint(TruncateToInt(x), point.y);
            off = std::fabs(static_cast<float>(point.x) - x);
        }
        // t = 1 is left to the next edge, which starts at that vertex. Offsets are truncated
        // before the comparison, so those below 2 pass. For the edge (0,0)-(10,0) and the point
        // (4,1), t is 0.4 and the offset 1: a hit with foot (4,0).
        if (t >= 0.0f && t < 1.0f && TruncateToInt(off) < 1.5)
        {
            // On the closing edge this equals the number of points, so the new point goes to the
            // end of the polygon.
            insert = static_cast<int>(i) + 1;
            foot = at;
            return true;
        }
    }
    return false;
}

bool GetSegmentAt(const wxPoint& point, const TPolygonList& polygons, int& polygon, int& insert,
                  wxPoint& foot)
{
    for (size_t p = 0; p < polygons.size(); ++p)
    {
        if (GetSegmentAt(point, *polygons[p], insert, foot))
        {
            polygon = static_cast<int>(p);
            return true;
        }
    }
    return false;
}

int RectHit(const wxPoint& point, const std::vector<wxRect>& rects)
{
    for (size_t i = 0; i < rects.size(); ++i)
    {
        if (RectContains(rects[i], point))
            return static_cast<int>(i);
    }
    return -1;
}

// --- lines ---

int Rotation(const wxPoint& a, const wxPoint& b, const wxPoint& c)
{
    // 128-bit products: exact for any 32-bit coordinates.
    const __int128 value = static_cast<__int128>(int64_t{c.x} - a.x) * (int64_t{b.y} - a.y)
                           - static_cast<__int128>(int64_t{c.y} - a.y) * (int64_t{b.x} - a.x);
    // For A (0,0), B (10,0) and C (5,5) the value is 5 * 0 - 5 * 10 = -50, class 1: with y growing
    // downwards, a point below a rightward line.
    return SideClass(value);
}

bool LinesCut(const wxPoint& a, const wxPoint& b, const wxPoint& c, const wxPoint& d)
{
    return SegmentsCross(a, b, c, d);
}

bool LineCuts(const wxPoint& a, const wxPoint& b, const TPolygon& polygon)
{
    if (polygon.empty())
        return false;
    // Starting from the last point makes the closing edge the first one tested. The empty check
    // above is needed because back() requires an element.
    const wxPoint* previous = &polygon.back();
    for (const wxPoint& current : polygon)
    {
        if (SegmentsCross(a, b, *previous, current))
            return true;
        previous = &current;
    }
    return false;
}

bool LineCuts(const wxPoint& a, const wxPoint& b, const TPolygonList& polygons)
{
    for (const TPolygon* polygon : polygons)
    {
        if (LineCuts(a, b, *polygon))
            return true;
    }
    return false;
}

int GetNumCuts(const wxPoint& a, const wxPoint& b, const TPolygon& polygon)
{
    if (polygon.size() < 3)
        return 0;
    int count = 0;
    const wxPoint* previous = &polygon.back();
    for (const wxPoint& current : polygon)
    {
        // A vertex lying exactly on AB can count twice, once for each of its edges, because
        // touching is a crossing.
        if (SegmentsCross(a, b, *previous, current))
            ++count;
        previous = &current;
    }
    return count;
}

bool PointOnLine(const wxPoint& a, const wxPoint& b, const wxPoint& p)
{
    // Tells whether P is on the segment only if P is already known to be on the line: for (0,0)
    // and (10,10) the point (9,1) also gives true.
    return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y)
           && p.y <= std::max(a.y, b.y);
}

wxPoint MapPointToLine(const wxPoint& a, const wxPoint& b, const wxPoint& p)
{
    // Avoids a division by a squared length of zero.
    if (a == b)
        return a;
    const double lineX = static_cast<double>(b.x) - a.x;
    const double lineY = static_cast<double>(b.y) - a.y;
    // t is the position of the foot along AB, 0 at A and 1 at B, and is not limited to that range.
    // For A (0,0), B (10,0) and P (15,4) it is 150 / 100 = 1.5, which gives (15,0), beyond B.
    const double t = ((static_cast<double>(p.x) - a.x) * lineX + (static_cast<double>(p.y) - a.y) * lineY)
                     / (lineX * lineX + lineY * lineY);
    // The offset is truncated before A is added, so fractions are dropped towards A whatever the
    // signs of the coordinates.
    return wxPoint(TruncateToInt(a.x + std::trunc(lineX * t)), TruncateToInt(a.y + std::trunc(lineY * t)));
}

// --- directions and distances ---

int GetAngle(float dx, float dy)
{
    // Settles vertical vectors before the division by dx; the zero vector falls into the downward
    // case.
    if (dx == 0.0f)
        return dy < 0.0f ? 90 : 270;
    // The single-precision arc tangent lies a little above the exact one on
    // the diagonals, which keeps 45 degrees from truncating to 44.
    const float radians = std::atan(-dy / dx);
    double degrees = static_cast<double>(radians) * kDegreesPerRadian;
    if (std::isnan(degrees)) // an undefined vector (NaN or both infinite)
        degrees = 0.0;
    const int angle = static_cast<int>(degrees);
    // The arc tangent covers only -90 to 90 degrees, so the half-plane is put back here. (1,1)
    // gives -45 and becomes 315; (-1,-1) also gives -45 and becomes 135. (1,0) gives 0, and since
    // dy is not negative it becomes 360.
    if (dx > 0.0f)
        return dy < 0.0f ? angle : angle + 360;
    return angle + 180;
}

double GetDotProduct(const wxRealPoint& a, const wxRealPoint& b)
{
    return a.x * b.x + a.y * b.y;
}

int64_t SquaredDistance(const wxPoint& a, const wxPoint& b)
{
    const int64_t dx = int64_t{b.x} - a.x;
    const int64_t dy = int64_t{b.y} - a.y;
    int64_t xx = 0, yy = 0, sum = 0;
    // A difference can approach 2^32, whose square does not fit in 64 signed bits, and two squares
    // that fit can still overflow when added.
    if (__builtin_mul_overflow(dx, dx, &xx) || __builtin_mul_overflow(dy, dy, &yy)
        || __builtin_add_overflow(xx, yy, &sum))
        return INT64_MAX;
    return sum;
}

int64_t ManhattanDistance(const wxPoint& a, const wxPoint& b)
{
    return std::llabs(int64_t{b.x} - a.x) + std::llabs(int64_t{b.y} - a.y);
}

int64_t TruncatedDistance(const wxPoint& a, const wxPoint& b)
{
    const int64_t squared = SquaredDistance(a, b);
    // INT64_MAX marks an overflowed square, not a distance. In that case hypot works from the
    // differences themselves, so the result stays usable; it can exceed the int range, hence the
    // 64-bit return type.
    if (squared != INT64_MAX)
        return static_cast<int64_t>(std::sqrt(static_cast<double>(squared)));
    return static_cast<int64_t>(std::hypot(static_cast<double>(int64_t{b.x} - a.x),
                                           static_cast<double>(int64_t{b.y} - a.y)));
}
