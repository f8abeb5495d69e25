// The SDL clipboard behind the game database's copy and paste: a text goes
// in and comes back out through the X server of the test run.
#include "qsplayer/main/sdlClipboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

// Starting SDL's video connects to D-Bus, and libdbus keeps blocks that SDL
// never releases (it does not shut libdbus down): not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

TEST(SDLClipboard, TextRoundTripWhileVideoRuns)
{
    TSDLClipboard clipboard;
    EXPECT_FALSE(clipboard.Open());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no display: " << SDL_GetError();
    ASSERT_TRUE(clipboard.Open());
    const wxString text = wxString::FromUTF8("<QuorvellanAdventure>Grüße</QuorvellanAdventure>");
    ASSERT_TRUE(clipboard.SetText(text));
    wxString back;
    EXPECT_TRUE(clipboard.HasText());
    ASSERT_TRUE(clipboard.GetText(back));
    EXPECT_EQ(back, text);
    clipboard.Clear();
    EXPECT_FALSE(clipboard.GetText(back));
    clipboard.Close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    EXPECT_FALSE(clipboard.Open());
}
