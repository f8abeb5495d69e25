// Paint control: scroll clamping, the stored scroll area, window to worktop
// points, and the process-wide current control.
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "rect_print.h"

#include <gtest/gtest.h>

#include <memory>

// Checks how a paint control keeps its view inside a scroll area, and how the process-wide pointer
// to the current control follows object lifetimes. The view size, worktop area and scroll position
// work together: setting an area or adjusting the window clamps the position, while setting the
// position directly stores it as given. The tests therefore set the view size before the clamping
// calls. The last test shares static state, so it needs the pointer to be null on entry and leaves
// it null.
TEST(TPaintControl, StartsActiveAndEmpty)
{
    TPaintControl control;
    EXPECT_TRUE(control.IsActive());
    EXPECT_FALSE(control.IsScrollable());
    EXPECT_EQ(control.GetScrollPos(), wxPoint(0, 0));
    EXPECT_EQ(control.GetOrigin(), wxPoint(0, 0));
    EXPECT_EQ(control.GetWorktopArea(), wxRect(0, 0, 0, 0));
    EXPECT_EQ(control.GetVisibleSize(), wxSize(0, 0));

    control.SetOrigin(5, 6);
    control.SetScrollPos(wxPoint(7, 8));
    // The origin and scroll position set just above must be gone afterwards; initialising returns
    // both to zero and makes the whole worktop visible.
    control.InitControl(1024, 768);
    EXPECT_EQ(control.GetWorktopWidth(), 1024);
    EXPECT_EQ(control.GetWorktopHeight(), 768);
    EXPECT_EQ(control.GetWorktopArea(), wxRect(0, 0, 1024, 768));
    EXPECT_EQ(control.GetVisibleSize(), wxSize(1024, 768));
    EXPECT_EQ(control.GetScrollPos(), wxPoint(0, 0));
    EXPECT_EQ(control.GetFloatScrollPos(), wxRealPoint(0, 0));
    EXPECT_EQ(control.GetOrigin(), wxPoint(0, 0));
}

// The position may range from the area's left edge to its right edge less the view width: 2000 -
// 1024 = 976 in the first row. If the area is narrower than the view that range is empty, and the
// left edge wins from either side.
TEST(TPaintControl, AdjustWindowKeepsTheViewInsideTheArea)
{
    struct Case
    {
        const char* name;
        wxRect area;
        float x;
        float fractional;
        // The whole-pixel position drops the fraction, 10.6 to 10, while the float position keeps
        // it.
        int scroll;
    };
    const Case cases[] = {
        {"past the right edge", {0, 0, 2000, 768}, 1500.0f, 976.0f, 976},
        {"before the left edge", {0, 0, 2000, 768}, -20.0f, 0.0f, 0},
        {"area narrower than the view", {100, 0, 500, 768}, 1234.0f, 100.0f, 100},
        {"area narrower than the view, far left", {100, 0, 500, 768}, -5000.0f, 100.0f, 100},
        {"room to scroll keeps the fraction", {0, 0, 2000, 768}, 10.6f, 10.6f, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TPaintControl control;
        control.SetVisibleSize(1024, 768);
        control.SetWorktopArea(c.area, 2000, 768);
        control.AdjustWindowHorizontal(c.x);
        EXPECT_FLOAT_EQ(static_cast<float>(control.GetFloatScrollPos().x), c.fractional);
        EXPECT_EQ(control.GetScrollPos().x, c.scroll);

        // The vertical axis follows the same rule with the transposed sizes.
        TPaintControl vertical;
        vertical.SetVisibleSize(768, 1024);
        // Swaps x with y and width with height, so the expected numbers of the horizontal case
        // hold unchanged for the vertical axis.
        vertical.SetWorktopArea(wxRect(c.area.y, c.area.x, c.area.height, c.area.width), 768, 2000);
        vertical.AdjustWindowVertical(c.x);
        EXPECT_FLOAT_EQ(static_cast<float>(vertical.GetFloatScrollPos().y), c.fractional);
        EXPECT_EQ(vertical.GetScrollPos().y, c.scroll);
    }
}

TEST(TPaintControl, SetWorktopAreaClampsTheAreaAndTheScrollPosition)
{
    struct Case
    {
        const char* name;
        wxRect area;
        wxRect stored;
        wxPoint scroll; // after scrolling to (900, 900) with a 400 x 300 view
    };
    // An extent that reaches too far is replaced by the full worktop size, not cut to fit: 700 +
    // 300 exceeds 800, so the width becomes 800 and the position may go up to 700 + 800 - 400 =
    // 1100, which leaves 900 alone. In the last row the bottom pixel would be -700 + 600 - 1 =
    // -101, so the height becomes 600.
    const Case cases[] = {
        {"negative x becomes 0", {-5, 10, 300, 300}, {0, 10, 300, 300}, {0, 10}},
        {"extent past the worktop becomes the worktop size", {700, 0, 300, 600}, {700, 0, 800, 600},
         {900, 300}},
        {"x past the worktop becomes 0; so does its width, judged from there", {900, 0, 100, 600},
         {0, 0, 800, 600}, {400, 300}},
        {"x before the worktop becomes 0, the width stays", {-50, 0, 100, 600}, {0, 0, 100, 600},
         {0, 300}},
        {"negative last pixel gives the whole size", {0, -700, 800, 600}, {0, 0, 800, 600},
         {400, 300}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TPaintControl control;
        control.SetVisibleSize(400, 300);
        // Set before the area, so that the clamping seen below is the work of SetWorktopArea.
        control.SetScrollPos(wxPoint(900, 900));
        control.SetWorktopArea(c.area, 800, 600);
        EXPECT_EQ(control.GetWorktopArea(), c.stored);
        EXPECT_EQ(control.GetWorktopWidth(), 800);
        EXPECT_EQ(control.GetWorktopHeight(), 600);
        EXPECT_EQ(control.GetScrollPos(), c.scroll);
    }
}

TEST(TPaintControl, ScrollPositionAndRelativePoints)
{
    TPaintControl control;
    control.SetScrollPos(wxPoint(37, -5));
    EXPECT_EQ(control.GetScrollPos(), wxPoint(37, -5));
    EXPECT_EQ(control.GetFloatScrollPos(), wxRealPoint(37.0, -5.0));

    control.SetScrollPos(wxPoint(100, 0));
    control.SetOrigin(0, 50);
    // The scroll position is added and the origin subtracted: 10 + 100 - 0 = 110 and 10 + 0 - 50 =
    // -40.
    EXPECT_EQ(control.GetRelativePoint(wxPoint(10, 10)), wxPoint(110, -40));

    // Resizing the worktop keeps the scroll position.
    control.SetWorktopSize(50, 50);
    EXPECT_EQ(control.GetWorktopArea(), wxRect(0, 0, 50, 50));
    // Unlike SetWorktopArea, this call does not clamp, so 100 stays although the worktop is now 50
    // wide.
    EXPECT_EQ(control.GetScrollPos(), wxPoint(100, 0));
}

namespace
{
// Reports its own destruction through a flag owned by the test, which must outlive the object.
struct TScene : TPaintControl
{
    explicit TScene(bool& destroyed) : m_destroyed(destroyed) {}
    ~TScene() override { m_destroyed = true; }
    bool& m_destroyed;
};
} // namespace

TEST(TPaintControl, DestroyedCurrentControlIsNoLongerCurrent)
{
    // Relies on earlier tests in the same process having left no current control behind.
    EXPECT_EQ(TPictureIO::s_pPaintControl, nullptr);
    TPaintControl master;
    {
        TPaintControl scene;
        scene.SetCurrent();
        EXPECT_EQ(TPictureIO::s_pPaintControl, &scene);
    }
    EXPECT_EQ(TPictureIO::s_pPaintControl, nullptr);

    master.SetCurrent();
    {
        // Its destructor must clear the pointer only when it points at itself, or master would be
        // lost here.
        TPaintControl other; // never current
    }
    EXPECT_EQ(TPictureIO::s_pPaintControl, &master);

    // Deleted through the base, a derived area runs its own destructor too.
    bool destroyed = false;
    std::unique_ptr<TPaintControl> scene = std::make_unique<TScene>(destroyed);
    scene->SetCurrent();
    scene.reset();
    EXPECT_TRUE(destroyed);
    // The pointer becomes null and does not fall back to master, which was current before the
    // scene.
    EXPECT_EQ(TPictureIO::s_pPaintControl, nullptr);
}
