// Scroll and visible-area geometry of one drawable area.
//
// The worktop is the whole drawable area (for a scene its background
// picture); the worktop area is the part of it the player may scroll over;
// the visible size is the window part that shows it; the origin is where the
// worktop's (0, 0) lies in window coordinates. Scenes, interfaces, the cursor
// control, the loading screen and the master control derive from it. Before
// one of them draws its pictures it makes itself the current paint control,
// and every picture drawn then is placed against its origin and scroll
// position.
#pragma once

#include <wx/gdicmn.h>

class TPaintControl
{
public:
    TPaintControl() = default;
    // Virtual, so that an area deleted through this base cleans up whole;
    // a destroyed control never stays current.
    virtual ~TPaintControl();

    // Draws the area; nothing here.
    virtual void Draw() {}

    // This control becomes the current one (TPictureIO::s_pPaintControl).
    void SetCurrent();

    // Worktop size, worktop area (0, 0, width, height) and visible size from
    // the arguments; scroll position and origin 0.
    void InitControl(int width, int height);
    // Worktop size and worktop area (0, 0, width, height); the scroll
    // position stays.
    void SetWorktopSize(int width, int height);
    void SetVisibleSize(int width, int height) { m_visibleSize = wxSize(width, height); }
    // Worktop size (width, height) and the scroll area, each field clamped
    // into the worktop (see the source); then the scroll position is clamped
    // into the new area.
    void SetWorktopArea(const wxRect& area, int width, int height);

    // Scroll to x (y), kept so that the visible part ends at the area's
    // right (bottom) edge at most and starts at its left (top) edge at least.
    // The exact value is kept; the whole-pixel position is its truncation.
    void AdjustWindowHorizontal(float x);
    void AdjustWindowVertical(float y);

    void SetScrollPos(const wxPoint& p);
    wxPoint GetScrollPos() const { return m_scrollPos; }
    wxRealPoint GetFloatScrollPos() const { return wxRealPoint(m_floatScrollX, m_floatScrollY); }

    void SetOrigin(int x, int y) { m_origin = wxPoint(x, y); }
    wxPoint GetOrigin() const { return m_origin; }

    int GetWorktopWidth() const { return m_worktopSize.x; }
    int GetWorktopHeight() const { return m_worktopSize.y; }
    wxRect GetWorktopArea() const { return m_worktopArea; }
    wxSize GetVisibleSize() const { return m_visibleSize; }

    void SetActive(bool active) { m_active = active; }
    bool IsActive() const { return m_active; }
    void SetIsScrollable(bool scrollable) { m_scrollable = scrollable; }
    bool IsScrollable() const { return m_scrollable; }

    // A window point as a worktop point: p + scroll position - origin.
    wxPoint GetRelativePoint(const wxPoint& p) const;

private:
    bool m_active = true;
    bool m_scrollable = false;
    double m_floatScrollX = 0.0;
    double m_floatScrollY = 0.0;
    wxPoint m_scrollPos{0, 0};
    wxPoint m_origin{0, 0};
    wxSize m_worktopSize{0, 0};
    wxRect m_worktopArea{0, 0, 0, 0};
    wxSize m_visibleSize{0, 0};
};
