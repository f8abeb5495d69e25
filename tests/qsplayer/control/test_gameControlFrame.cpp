// One frame of the game control: the sound manager's step and fade after
// the game's moves, and the Lua main-loop handler at the end, when named.
#include "gameFixture.h"

#include "mmedialib/fakeSoundInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The recording sound interface that also records its per-frame step.
class TSteppedSound : public TFakeSoundInterface
{
public:
    void Update() override { calls.push_back("Update"); }
};

class GameFrame : public gametest::GameTest
{
protected:
    void SetUp() override
    {
        Hero(wxPoint(100, 300));
        Start();
    }
};

TEST_F(GameFrame, TheSoundManagerStepsThenFadesOncePerFrame)
{
    auto* sound = new TSteppedSound();
    Control().SetSoundManager(sound);
    game.Frames(2, 20);
    EXPECT_EQ(sound->TakeCalls(),
              (std::vector<std::string>{"Update", "UpdateSoundFade(0)", "Update", "UpdateSoundFade(0)"}));
}

TEST_F(GameFrame, TheMainLoopHandlerRunsInEveryFrameOnceNamed)
{
    game.RunLua("frames = 0 function onFrame() frames = frames + 1 end");
    game.Frames(2, 20);
    EXPECT_EQ(game.LuaGlobal("frames"), "0");
    Control().RegisterEventHandlerMainLoop("onFrame");
    game.Frames(3, 20);
    EXPECT_EQ(game.LuaGlobal("frames"), "3");
    Control().RegisterEventHandlerMainLoop("");
    game.Frames(1, 20);
    EXPECT_EQ(game.LuaGlobal("frames"), "3");
}

TEST_F(GameFrame, AFrameFollowsTheHeroAcrossTheScene)
{
    Control().SetScrollSpeed(0.5f);
    MoveHero(wxPoint(1200, 300));
    game.Frames(1, 20); // the direction starts
    game.Frames(10, 20);
    EXPECT_EQ(Scene().GetScrollPos().x, 100);
    EXPECT_EQ(Game().GetPoint(Fld::GameScrollPosition).x, 100);
}

} // namespace
