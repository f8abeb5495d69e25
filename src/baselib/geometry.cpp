#include "baselib/geometry.h"

#include <algorithm>

bool RectContains(const wxRect& rect, int x, int y)
{
    return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

bool RectContains(const wxRect& rect, const wxRect& inner)
{
    return RectContains(rect, inner.GetTopLeft()) && RectContains(rect, inner.GetBottomRight());
}

wxRect RectIntersect(const wxRect& a, const wxRect& b)
{
    const int x1 = std::max(a.x, b.x);
    const int y1 = std::max(a.y, b.y);
    const int x2 = std::min(a.GetRight(), b.GetRight());
    const int y2 = std::min(a.GetBottom(), b.GetBottom());
    if (x1 > x2 || y1 > y2)
        return wxRect();
    return wxRect(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
}

bool RectIntersects(const wxRect& a, const wxRect& b)
{
    const wxRect r = RectIntersect(a, b);
    return r.width > 0 && r.height > 0;
}

wxRect RectUnion(const wxRect& a, const wxRect& b)
{
    if (b.width == 0 || b.height == 0)
        return a;
    if (a.width == 0 || a.height == 0)
        return b;
    const int x1 = std::min(a.x, b.x);
    const int y1 = std::min(a.y, b.y);
    const int x2 = std::max(a.x + a.width, b.x + b.width);
    const int y2 = std::max(a.y + a.height, b.y + b.height);
    return wxRect(x1, y1, x2 - x1, y2 - y1);
}

wxRect RectInflate(const wxRect& rect, int dx, int dy)
{
    wxRect r = rect;
    if (-2 * dx > r.width)
    {
        r.x += r.width / 2;
        r.width = 0;
    }
    else
    {
        r.x -= dx;
        r.width += 2 * dx;
    }
    if (-2 * dy > r.height)
    {
        r.y += r.height / 2;
        r.height = 0;
    }
    else
    {
        r.y -= dy;
        r.height += 2 * dy;
    }
    return r;
}

wxRect RectFromCorners(const wxPoint& a, const wxPoint& b)
{
    const int x = std::min(a.x, b.x);
    const int y = std::min(a.y, b.y);
    return wxRect(x, y, std::max(a.x, b.x) - x + 1, std::max(a.y, b.y) - y + 1);
}
