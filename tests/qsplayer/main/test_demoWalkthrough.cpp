// The demo played in process on the test clock: scripted mouse and key lines
// in the player's own input format reach the game through the frame loop's
// input logic, and the game's state at each checkpoint is what a player
// would find there. Runs in seconds, without window, GL or sound device.
#include "demoPlay.h"
#include "support/testPaths.h"

#include <gtest/gtest.h>

#include <functional>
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

// On the demo without its opening cut-scene (the lamplighter stands on the
// doormat from the first frame): a click on the crate with "Walk to"
// sends the lamplighter to the crate's place, where he turns left and its
// action runs; Look, then a click on the lantern sets "Lantern seen"; Talk,
// then a click on the guide opens the guide's dialog. Bookmark 1, saved at
// the crate (into the test's own user data folder), brings him back there
// without the dialog. Each click lands after the pointer rested a frame on
// its target.
TEST(DemoWalkthrough, ClicksReachTheCrateTheLanternAndTheGuideAndABookmarkReturns)
{
    TempDir dir("qvdemoplay");
    TDemoPlay play(dir, playertest::RemoveTheOpening);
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

namespace
{
// The text form of a state, for failure messages.
std::string Describe(const TDemoState& s)
{
    std::string text = "frame " + std::to_string(s.frame) + ": scene '" + s.scene + "' hero (" +
                       std::to_string(s.hero.x) + "," + std::to_string(s.hero.y) + ") dir " +
                       std::to_string(s.direction) + " command '" + s.command + "' dialog '" + s.dialog +
                       "' text '" + s.text + "' cutscene " + (s.cutscene ? "set" : "none") + " items";
    for (const std::string& item : s.items)
        text += " '" + item + "'";
    text += " savegames";
    for (const std::string& file : s.savegames)
        text += " " + file;
    text += " fade frames " + std::to_string(s.fadeFrames) + " black frames " + std::to_string(s.blackFrames);
    for (const std::string& error : s.errors)
        text += "\n  error: " + error;
    return text;
}

bool Holds(const std::vector<std::string>& list, const std::string& entry)
{
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// The lamplighter's outfit ("Work clothes") with its walk-cycle curve
// written by `entry` (the text of entry i), in place of its 0.5s.
bool WithWalkCycle(std::string& project, const std::function<std::string(int)>& entry)
{
    const size_t outfit = project.find("<Outfit name = \"Work clothes\"");
    const std::string open = "<OutfitWalkCycleCurve>";
    const std::string close = "</OutfitWalkCycleCurve>";
    const size_t begin = outfit == std::string::npos ? outfit : project.find(open, outfit);
    const size_t end = begin == std::string::npos ? begin : project.find(close, begin);
    if (end == std::string::npos)
        return false;
    std::string curve = open + "\n";
    for (int i = 0; i < 100; ++i)
        curve += "\t\t\t\t<float float = \"" + entry(i) + "\"/>\n";
    project.replace(begin, end - begin, curve + "\t\t\t");
    return true;
}

// The lamplighter's four walk animations with the pause `pause` (ms) for
// every frame, in place of their 150.
bool WithWalkPause(std::string& project, const std::string& pause)
{
    for (const char* direction : {"front", "back", "left", "right"})
    {
        const size_t animation = project.find(std::string("<Animation name = \"Walking ") + direction + "\"");
        const std::string attribute = "AnimationPause=\"150\"";
        const size_t at = animation == std::string::npos ? animation : project.find(attribute, animation);
        if (at == std::string::npos || project.find('\n', animation) < at)
            return false;
        project.replace(at, attribute.size(), "AnimationPause=\"" + pause + "\"");
    }
    return true;
}

// The lamplighter's walk cycle made hostile in the game's project: every
// entry +inf, NaN beside 0.5, every entry 1e-30, or 0 for the first of his
// two walk frames whose pause is made 2147483647 ms (24 days: the frame
// that would move him never comes). Clicked on the crate, he arrives within
// 600 frames and the crate's action runs, or his walk ends on the doormat
// with the warning that his walk cycle has no step forward, at once or
// after standing still for at most 30 s of game time (1,500 frames of 20
// ms); he never walks on.
TEST(DemoWalkthrough, HostileWalkCyclesEndTheWalkToTheCrate)
{
    struct TCase
    {
        const char* name;
        std::function<std::string(int)> entry;
        const char* pause; // null: as it is
        int frames;        // after the click
        bool arrives;
    } cases[] = {
        {"every entry +inf", [](int) { return std::string("inf"); }, nullptr, 600, false},
        {"NaN at odd indices, 0.5 at even", [](int i) { return std::string(i % 2 ? "nan" : "0.500000"); }, nullptr,
         600, true},
        {"every entry 1e-30", [](int) { return std::string("1e-30"); }, nullptr, 600, false},
        {"0 for the first frame, which pauses for 24 days",
         [](int i) { return std::string(i < 50 ? "0" : "0.500000"); }, "2147483647", 1600, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvdemoplay");
        TDemoPlay play(dir, [&](std::string& project) {
            return playertest::RemoveTheOpening(project) && WithWalkCycle(project, c.entry) &&
                   (!c.pause || WithWalkPause(project, c.pause));
        });
        ASSERT_TRUE(play.Loaded());
        const TTestInput script = Script("20 dump start\n21 move 120 230\n22 click 120 230\n" +
                                         std::to_string(22 + c.frames) + " dump end\n");
        std::map<std::string, TDemoState> states;
        std::map<std::string, int> walking;
        play.Play(script, TDemoPlay::LastFrame(script), [&](const std::string& name, const TDemoState& state) {
            states[name] = state;
            walking[name] = play.game().Game().GetLink(Fld::GameCurrentCharacter).GetInt(Fld::CharacterState);
        });
        ASSERT_EQ(states.size(), 2u);
        EXPECT_EQ(states["start"].hero, wxPoint(320, 338));
        const TDemoState& end = states["end"];
        SCOPED_TRACE(Describe(end));
        EXPECT_EQ(walking["end"], 2) << "the lamplighter still walks " << c.frames << " frames after the click";
        const bool reached = Holds(end.printed, "Lantern Demo: the lamplighter reached the crate.");
        const bool warned = Holds(end.warnings, "Character 'Lamplighter' (data id: 0) cannot walk because its "
                                                "outfit's walk cycle has no step forward; the walk ends where it "
                                                "stands.");
        EXPECT_EQ(reached, c.arrives);
        EXPECT_EQ(warned, !c.arrives);
        EXPECT_EQ(end.hero, c.arrives ? wxPoint(200, 300) : wxPoint(320, 338));
        EXPECT_TRUE(end.errors.empty());
    }
}

// What must hold at one check point of the walkthrough: the scene, the
// cut-scene, the current text ("" none, else "<speaker>: <text>"), the
// dialog ("" none), the lamplighter's place (x -1: not checked), and more
// checks of the state when given.
struct TCheckPoint
{
    const char* name;
    const char* scene;
    bool cutscene;
    const char* text;
    const char* dialog;
    int heroX, heroY, direction;
    std::function<void(const TDemoState&)> more;
};

// The whole walkthrough in process: demo/walkthrough.input, the same file
// the player plays end to end, on the demo as it is; at every dump line
// the state is that of the table. The fade line arms the check that the
// door's scene change passes through a black picture. The file is keyed
// by frames of at least 5 ms: it plays at the player's shortest frame and
// at a slow machine's.
class DemoWalkthroughAt : public ::testing::TestWithParam<int>
{
};

TEST_P(DemoWalkthroughAt, TheWalkthroughReachesEveryCheckPoint)
{
    TempDir dir("qvdemoplay");
    TDemoPlay play(
        dir, [](std::string&) { return true; }, GetParam());
    ASSERT_TRUE(play.Loaded());
    TTestInput script;
    wxString error;
    ASSERT_TRUE(script.Load(QV_DEMO_WALKTHROUGH, error)) << error;

    const char* const room = "Lantern room";
    const std::vector<std::string> fiveItems{"Oil can", "Matches", "Wick", "Key", "Map"};
    const auto withCandle = [](const TDemoState& s) { EXPECT_TRUE(Holds(s.items, "Candle")); };
    const std::vector<TCheckPoint> table = {
        {"opening", room, true, "", "", -1, 0, 0,
         [](const TDemoState& s) { EXPECT_TRUE(s.interfacesHidden) << "the cut-scene hides the verb bar"; }},
        {"line", room, true, "Lamplighter: Lamps to light!", "", 320, 338, 270, nullptr},
        {"play", room, false, "", "", 320, 338, 270,
         [&](const TDemoState& s) {
             EXPECT_FALSE(s.interfacesHidden);
             EXPECT_EQ(s.items, fiveItems);
         }},
        {"crate", room, false, "", "", 200, 300, 180,
         [](const TDemoState& s) {
             EXPECT_TRUE(Holds(s.printed, "Lantern Demo: the lamplighter reached the crate."));
         }},
        {"comment", room, false, "Lamplighter: Nothing special.", "", 200, 300, 180, nullptr},
        {"candle", room, false, "", "", 200, 300, -1,
         [&](const TDemoState& s) {
             EXPECT_TRUE(Holds(s.items, "Candle"));
             EXPECT_FALSE(play.Condition("Candle on the crate"));
         }},
        {"dialog", room, false, "", "Guide's questions", -1, 0, 0, nullptr},
        // The dialog box is closed while the chosen line and its answer are
        // spoken.
        {"question", room, false, "Lamplighter: Where is the oil?", "", -1, 0, 0, nullptr},
        {"answer", room, false, "Guide: In the can, of course.", "", -1, 0, 0, nullptr},
        {"talked", room, false, "", "", -1, 0, 0,
         [](const TDemoState& s) { EXPECT_EQ(s.fadeFrames, 0) << "no scene change yet"; }},
        {"cellar", "Cellar", false, "", "", 140, 340, 270,
         [](const TDemoState& s) {
             EXPECT_EQ(s.blackFades, std::vector<std::string>{"cellar-black"});
             EXPECT_GT(s.fadeFrames, 0);
             EXPECT_GT(s.blackFrames, 0);
         }},
        {"upstairs", room, false, "", "", 280, 262, 270, nullptr},
        {"menu", "Savegames", false, "", "", 280, 262, -1,
         [](const TDemoState& s) { EXPECT_TRUE(s.menu); }},
        {"saved", "Savegames", false, "", "", -1, 0, 0,
         [](const TDemoState& s) { EXPECT_TRUE(Holds(s.savegames, "savegame00.dat")); }},
        {"back", room, false, "", "", 280, 262, -1, [](const TDemoState& s) { EXPECT_FALSE(s.menu); }},
        {"changed", room, false, "", "", 560, 300, -1, nullptr},
        {"loaded", room, false, "", "", 280, 262, -1, withCandle},
        {"away", room, false, "", "", 400, 380, -1, nullptr},
        {"bookmark", room, false, "", "", 280, 262, -1,
         [&](const TDemoState& s) {
             withCandle(s);
             EXPECT_TRUE(Holds(s.savegames, "bookmark01.dat"));
         }},
    };

    std::map<std::string, TDemoState> states;
    std::vector<std::string> order;
    play.Play(script, TDemoPlay::LastFrame(script), [&](const std::string& name, const TDemoState& state) {
        states[name] = state;
        order.push_back(name);
    });
    std::vector<std::string> expectedOrder;
    for (const TCheckPoint& point : table)
        expectedOrder.push_back(point.name);
    EXPECT_EQ(order, expectedOrder);

    for (const TCheckPoint& point : table)
    {
        const auto found = states.find(point.name);
        if (found == states.end())
            continue;
        const TDemoState& s = found->second;
        SCOPED_TRACE(std::string(point.name) + ": " + Describe(s));
        EXPECT_EQ(s.scene, point.scene);
        EXPECT_EQ(s.cutscene, point.cutscene);
        EXPECT_EQ(s.text, point.text);
        EXPECT_EQ(s.dialog, point.dialog);
        if (point.heroX >= 0)
        {
            EXPECT_EQ(s.hero, wxPoint(point.heroX, point.heroY));
        }
        if (point.heroX >= 0 && point.direction >= 0)
        {
            EXPECT_EQ(s.direction, point.direction);
        }
        if (point.more)
            point.more(s);
        EXPECT_TRUE(s.errors.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(FrameMs, DemoWalkthroughAt, ::testing::Values(5, 20));

// The opening cut-scene skipped with Escape, early (during the walk in) and
// late (during the line that waits for a click), ends where the walkthrough
// goes on after its click: the lamplighter on the doormat facing the front,
// no cut-scene, no text, the verb bar shown, his five items.
TEST(DemoWalkthrough, EscapeSkipsTheOpeningToTheStateAfterIt)
{
    for (const int escapeAt : {20, 140})
    {
        SCOPED_TRACE("Escape at frame " + std::to_string(escapeAt));
        TempDir dir("qvdemoplay");
        TDemoPlay play(dir);
        ASSERT_TRUE(play.Loaded());
        const TTestInput script =
            Script("1 move 632 476\n" + std::to_string(escapeAt) + " key Escape\n160 dump play\n");
        TDemoState play160;
        play.Play(script, 160, [&](const std::string&, const TDemoState& state) { play160 = state; });
        SCOPED_TRACE(Describe(play160));
        EXPECT_EQ(play160.frame, 160);
        EXPECT_FALSE(play160.cutscene);
        EXPECT_EQ(play160.text, "");
        EXPECT_FALSE(play160.interfacesHidden);
        EXPECT_EQ(play160.scene, "Lantern room");
        EXPECT_EQ(play160.hero, wxPoint(320, 338));
        EXPECT_EQ(play160.direction, 270);
        EXPECT_EQ(play160.items, (std::vector<std::string>{"Oil can", "Matches", "Wick", "Key", "Map"}));
        EXPECT_EQ(play160.command, "Walk to");
        EXPECT_TRUE(play160.errors.empty());
    }
}

} // namespace
