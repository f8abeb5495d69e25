// The process-wide graphics state before the shell has set it.
#include "graphicslib/graphicsGlobals.h"

#include <gtest/gtest.h>

TEST(GraphicsGlobals, StartAtTheirValuesBeforeTheWindowExists)
{
    EXPECT_EQ(max_tex_size, 256);
    EXPECT_EQ(QSPlayerWindow, nullptr);
}
