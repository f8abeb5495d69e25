// The savegame lines of the scripted input (QV_TEST_INPUT): the slots they
// take, the lines they refuse, and their place among a frame's outputs.
#include "qsplayer/main/testInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(SavegameInput, SaveAndLoadLinesRunAfterTheirFrameInLineOrder)
{
    TTestInput input;
    wxString error;
    ASSERT_TRUE(input.Parse("4 load 7\n3 save 7\n4 dump after\n4 save -1\n", error)) << error;
    EXPECT_TRUE(input.EventsOf(4, wxRect(0, 0, 640, 480), wxSize(640, 480)).empty());
    const std::vector<TTestInput::TLine> outputs = input.OutputsOf(4);
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0].kind, TTestInput::eLoad);
    EXPECT_EQ(outputs[0].number, 7);
    EXPECT_EQ(outputs[1].kind, TTestInput::eDump);
    EXPECT_EQ(outputs[2].kind, TTestInput::eSave);
    EXPECT_EQ(outputs[2].number, -1);
    ASSERT_EQ(input.OutputsOf(3).size(), 1u);
    EXPECT_EQ(input.OutputsOf(3)[0].kind, TTestInput::eSave);

    for (const char* bad : {"1 save", "1 save x", "1 load -2", "1 load 2147483648", "1 save 3 4", "1 load 1.5"})
    {
        EXPECT_FALSE(input.Parse(bad, error)) << bad;
        EXPECT_NE(error.Find("takes a slot number"), wxNOT_FOUND) << bad << ": " << error;
        EXPECT_TRUE(input.IsEmpty());
    }
}

} // namespace
