// The geometry of the view that follows the scroll character or scrolls to
// a target: pure steps on a paint control, so that every case can be
// tried on a plain control. The game control's MoveScene reads the game
// record and the scroll character, runs these steps and writes the record.
//
// Scroll directions: horizontal 0 none, 1 left, 2 right; vertical 0 none,
// 3 up, 4 down. Directions of characters are degrees on the screen (y
// down): 0 right, 90 up, 180 left, 270 down. Sums are formed in 64 bits or
// doubles, so values from a game file never overflow.
#pragma once

#include "graphicslib/paintControl.h"

#include <wx/gdicmn.h>

#include <cstdint>

namespace gamescroll
{

// A paint control's scroll geometry: the floating scroll position, the
// full (worktop) size and the visible size.
struct TScrollView
{
    double x = 0.0;
    double y = 0.0;
    int width = 0;
    int height = 0;
    int visibleWidth = 0;
    int visibleHeight = 0;

    static TScrollView Of(const TPaintControl& control);
};

// The scroll character as the view sees it.
struct TScrollSubject
{
    wxPoint position{0, 0};
    // The rectangle of its current picture; an empty one means the
    // position alone.
    wxRect spriteRect{0, 0, 0, 0};
    bool walking = false;
    int direction = 0;

    // The sprite rectangle, or (x, y, 0, 0) at the position when it is
    // empty.
    wxRect Box() const;
};

// The horizontal direction after this frame's check: a set direction is
// dropped when the subject walks against it; none starts when the subject
// (plus `distance`) leaves the visible part, unless it walks away from
// that edge; the other edge is then tested in the same way.
int HorizontalDirection(int direction, const TScrollView& view, const TScrollSubject& subject, int distance);
int VerticalDirection(int direction, const TScrollView& view, const TScrollSubject& subject, int distance);
// Moves the view by `step` in the set directions while the subject lies
// beyond the middle of the view; a direction whose condition no longer
// holds becomes 0. True when the view was moved.
bool FollowStep(TPaintControl& control, const TScrollSubject& subject, int& horizontal, int& vertical, double step);
// Moves the view by `step` towards the target, landing exactly on it.
// False when the target is reached (no axis moves any more).
bool TargetStep(TPaintControl& control, const wxPoint& target, double step);

// Half a value, rounded towards minus infinity (-3 gives -2).
int64_t FloorHalf(int64_t value);
// A 64-bit value saturated into the int range.
int ClampToInt(int64_t value);
// The stereo balance of a walking sound at x pixels from the view's left
// edge in a view `visibleWidth` wide: -100 at the left edge, 0 in the
// middle, 100 at the right; x is kept inside the view, and a view without
// width gives 0.
int WalkingSoundBalance(int64_t x, int visibleWidth);

} // namespace gamescroll
