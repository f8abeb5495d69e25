#include "graphicslib/paintControl.h"

#include "graphicslib/picture.h"

#include <algorithm>
#include <climits>

namespace
{
// Whole pixels of a scroll coordinate, truncated towards zero. Sizes come
// from game data, so a coordinate beyond the int range ends at its limit.
int TruncateToInt(float value)
{
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

// The scroll coordinate clamped into [start, start + length - visible]
// (the start wins when the area is narrower than the view), in single
// precision.
float ClampScroll(float value, int start, int length, int visible)
{
    const long long end = static_cast<long long>(start) + length;
    if (static_cast<float>(visible) + value > static_cast<float>(end - 1))
        value = static_cast<float>(end - visible);
    return std::max(static_cast<float>(start), value);
}

// One axis of SetWorktopArea: an origin outside [0, size] becomes 0, an
// extent whose last pixel lies past size or before 0 becomes size.
void ClampAreaAxis(int origin, int extent, int size, int& outOrigin, int& outExtent)
{
    outOrigin = origin > size || origin < 0 ? 0 : origin;
    const long long last = static_cast<long long>(origin) + extent - 1;
    outExtent = last > size || last < 0 ? size : extent;
}
} // namespace

TPaintControl::~TPaintControl()
{
    if (TPictureIO::s_pPaintControl == this)
        TPictureIO::s_pPaintControl = nullptr;
}

void TPaintControl::SetCurrent()
{
    TPictureIO::s_pPaintControl = this;
}

void TPaintControl::InitControl(int width, int height)
{
    m_worktopSize = wxSize(width, height);
    m_worktopArea = wxRect(0, 0, width, height);
    m_visibleSize = wxSize(width, height);
    m_floatScrollX = 0.0;
    m_floatScrollY = 0.0;
    m_scrollPos = wxPoint(0, 0);
    m_origin = wxPoint(0, 0);
}

void TPaintControl::SetWorktopSize(int width, int height)
{
    m_worktopSize = wxSize(width, height);
    m_worktopArea = wxRect(0, 0, width, height);
}

void TPaintControl::SetWorktopArea(const wxRect& area, int width, int height)
{
    m_worktopSize = wxSize(width, height);
    ClampAreaAxis(area.x, area.width, width, m_worktopArea.x, m_worktopArea.width);
    ClampAreaAxis(area.y, area.height, height, m_worktopArea.y, m_worktopArea.height);
    AdjustWindowHorizontal(static_cast<float>(m_floatScrollX));
    AdjustWindowVertical(static_cast<float>(m_floatScrollY));
}

void TPaintControl::AdjustWindowHorizontal(float x)
{
    x = ClampScroll(x, m_worktopArea.x, m_worktopArea.width, m_visibleSize.x);
    m_floatScrollX = x;
    m_scrollPos.x = TruncateToInt(x);
}

void TPaintControl::AdjustWindowVertical(float y)
{
    y = ClampScroll(y, m_worktopArea.y, m_worktopArea.height, m_visibleSize.y);
    m_floatScrollY = y;
    m_scrollPos.y = TruncateToInt(y);
}

void TPaintControl::SetScrollPos(const wxPoint& p)
{
    m_scrollPos = p;
    m_floatScrollX = p.x;
    m_floatScrollY = p.y;
}

wxPoint TPaintControl::GetRelativePoint(const wxPoint& p) const
{
    return wxPoint(p.x + m_scrollPos.x - m_origin.x, p.y + m_scrollPos.y - m_origin.y);
}
