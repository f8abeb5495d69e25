// The demo played in process on the test clock: scripted mouse and key lines
// in the player's own input format reach the game through the frame loop's
// input logic, and the game's state at each checkpoint is what a player
// would find there. Runs in seconds, without window, GL or sound device.
#include "demoPlay.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
using demoplay::TDemoPlay;
using demoplay::TDemoState;
using playertest::TempDir;

TTestInput Script(const std::string& text)
{
    TTestInput script;
    wxString error;
    EXPECT_TRUE(script.Parse(wxString::FromUTF8(text), error)) << error;
    return script;
}

bool Printed(const TDemoState& state, const std::string& line)
{
    return std::find(state.printed.begin(), state.printed.end(), line) != state.printed.end();
}

// On the demo without the start action's walk to the east end (the view
// stays on the room's west half): a click on the crate with "Walk to"
// sends the lamplighter to the crate's place, where he turns left and its
// action runs; Look, then a click on the lantern sets "Lantern seen"; Talk,
// then a click on the guide opens the guide's dialog. Bookmark 1, saved at
// the crate (into the test's own user data folder), brings him back there
// without the dialog. Each click lands after the pointer rested a frame on
// its target.
TEST(DemoWalkthrough, ClicksReachTheCrateTheLanternAndTheGuideAndABookmarkReturns)
{
    TempDir dir("qvdemoplay");
    TDemoPlay play(dir, [](std::string& project) {
        return playertest::ReplaceIn(project, "<Link parentLink = \"T\" id=\"9\" tableId=\"8\" LinkAny = \"F\"/>", "",
                                     "name = \"Start action\"");
    });
    ASSERT_TRUE(play.Loaded());
    const TTestInput script = Script("20 dump start\n"
                                     "21 move 120 230\n22 click 120 230\n"
                                     "120 dump crate\n120 save 1\n"
                                     "121 move 128 423\n122 click 128 423\n"
                                     "124 move 440 130\n125 click 440 130\n"
                                     "135 dump lantern\n"
                                     "136 move 292 457\n137 click 292 457\n"
                                     "139 move 250 340\n140 click 250 340\n"
                                     "150 dump guide\n"
                                     "151 load 1\n152 dump loaded\n");
    std::map<std::string, TDemoState> states;
    std::map<std::string, bool> lanternSeen;
    play.Play(script, TDemoPlay::LastFrame(script), [&](const std::string& name, const TDemoState& state) {
        states[name] = state;
        lanternSeen[name] = play.Condition("Lantern seen");
    });
    ASSERT_EQ(states.size(), 5u);

    const TDemoState& start = states["start"];
    EXPECT_EQ(start.scene, "Lantern room");
    EXPECT_EQ(start.character, "Lamplighter");
    EXPECT_EQ(start.hero, wxPoint(320, 338)) << "on the doormat";
    EXPECT_EQ(start.items, (std::vector<std::string>{"Oil can", "Matches", "Wick", "Key", "Map"}));
    EXPECT_EQ(start.command, "Walk to");
    EXPECT_TRUE(Printed(start, "Lantern Demo: the start action ran."));
    EXPECT_FALSE(lanternSeen["start"]);

    const TDemoState& crate = states["crate"];
    EXPECT_EQ(crate.hero, wxPoint(200, 300));
    EXPECT_EQ(crate.direction, 180);
    EXPECT_TRUE(Printed(crate, "Lantern Demo: the lamplighter reached the crate.")) << crate.printed.size();

    const TDemoState& lantern = states["lantern"];
    EXPECT_EQ(lantern.command, "Look");
    EXPECT_TRUE(lanternSeen["lantern"]);
    EXPECT_TRUE(Printed(lantern, "Lantern Demo: the lamplighter looked at the lantern."));
    EXPECT_EQ(lantern.hero, wxPoint(200, 300)) << "Look runs at once, without a walk";

    const TDemoState& guide = states["guide"];
    EXPECT_EQ(guide.command, "Talk");
    EXPECT_EQ(guide.dialog, "Guide's questions");
    EXPECT_EQ(guide.scene, "Lantern room");
    EXPECT_TRUE(states["crate"].savegames.empty());
    EXPECT_EQ(guide.savegames, std::vector<std::string>{"bookmark01.dat"});
    EXPECT_EQ(TMSavegame::GetSaveGameDirectory().utf8_string().rfind(dir.Root() + "/", 0), 0u)
        << "savegames in the test's folder";

    const TDemoState& loaded = states["loaded"];
    EXPECT_EQ(loaded.hero, wxPoint(200, 300));
    EXPECT_EQ(loaded.dialog, "");
    EXPECT_EQ(loaded.command, "Walk to");
    for (const auto& [name, state] : states)
    {
        EXPECT_EQ(state.fadeFrames, 0) << name;
        EXPECT_TRUE(state.errors.empty()) << name << ": " << state.errors.front();
    }
}

} // namespace
