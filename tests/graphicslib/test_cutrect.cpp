// The quadrant-splitting guillotine packer: a sequence of cuts and frees on
// one root, with the space handed out, the root's used quadrants and the
// best ratio of each search.
#include "graphicslib/cutRect.h"
#include "rect_print.h"

#include <gtest/gtest.h>

TEST(TCutRect, CutsAndFreesAsTabled)
{
    struct Step
    {
        const char* name;
        bool cut;    // CutBestFit(w, h), else FreeRect(rect)
        int w, h;
        TRect rect;  // handed out by a cut, or freed
        float ratio; // of the cut's search
        int rootUsed;
    };
    // Root 100 x 100 cut at (40, 30): its own rectangle takes the top-left
    // 40 x 30; top-right is 60 x 30, bottom-left 40 x 70, bottom-right 60 x 70.
    const Step steps[] = {
        {"a free column wins over its single quadrants", true, 60, 30, {40, 0, 100, 30}, 0.3f, 11},
        {"an exact single quadrant beats a looser child space", true, 40, 70, {0, 30, 40, 100}, 1.0f, 15},
        {"the only free space is inside the child", true, 10, 10, {40, 30, 50, 40}, 100.0f / 4200.0f, 15},
        {"nothing fits", true, 200, 10, TRect::Empty(), 0.0f, 15},
        {"freeing the grandchild's rectangle removes the grandchild", false, 0, 0, {40, 30, 50, 40}, 0.0f, 15},
        {"freeing the child's rectangle gives the column back", false, 0, 0, {40, 0, 100, 30}, 0.0f, 5},
        {"the column is handed out again", true, 60, 70, {40, 0, 100, 70}, 0.7f, 15},
    };
    TCutRect root(TRect(0, 0, 100, 100), 40, 30, nullptr);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        if (step.cut)
        {
            EXPECT_EQ(root.CutBestFit(step.w, step.h), step.rect);
            EXPECT_FLOAT_EQ(TCutRect::s_bestFitRatio, step.ratio);
        }
        else
        {
            root.FreeRect(step.rect);
        }
        EXPECT_EQ(root.GetUsedQuadrants(), step.rootUsed);
    }
    // One child over the right column, holding the last request at its
    // top-left.
    ASSERT_NE(root.GetChild(0), nullptr);
    EXPECT_EQ(root.GetChild(0)->GetRect(), TRect(40, 0, 100, 100));
    EXPECT_EQ(root.GetChild(0)->GetParent(), &root);
    EXPECT_EQ(root.GetChild(1), nullptr);
}

TEST(TCutRect, ExactFitsNeedNoChildAndFreeTheirQuadrants)
{
    TCutRect root(TRect(0, 0, 20, 20), 10, 10, nullptr);
    float ratio = 0.0f;
    ASSERT_TRUE(root.FindBestFit(10, 20, ratio));
    EXPECT_FLOAT_EQ(ratio, 1.0f); // the right column is exactly 10 x 20
    EXPECT_EQ(root.CutBestFit(10, 20), TRect(10, 0, 20, 20));
    EXPECT_EQ(root.GetChild(0), nullptr);
    EXPECT_EQ(root.GetUsedQuadrants(), TCutRect::eTopLeft | TCutRect::eTopRight | TCutRect::eBottomRight);

    root.FreeRect(TRect(10, 0, 20, 20));
    EXPECT_EQ(root.GetUsedQuadrants(), TCutRect::eTopLeft);
    EXPECT_FALSE(root.FindBestFit(30, 5, ratio));
    EXPECT_EQ(TCutRect::s_bestFitRect, nullptr);
}
