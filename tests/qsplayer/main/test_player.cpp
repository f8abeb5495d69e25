// The player end to end: the real executable on the demo game under the
// suite's X server, with its home, data and state folders in a temporary
// folder and "--no-dialogs" given.
#include "playerRun.h"

#include "qsplayer/main/lostDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace playertest;

// The path with every link resolved, as the player's working directory
// gives it.
std::string CanonicalPath(const std::string& path)
{
    const std::filesystem::path p(path);
    return (std::filesystem::canonical(p.parent_path()) / p.filename()).string();
}

// The first game frame falls into the start action's opening cut-scene,
// which hides the verb bar; Escape skips the cut-scene and the bar is back
// two frames later.
TEST(Player, DemoShowsItsLoadingScreenThenTheFirstScene)
{
    TempDir dir("qvplayer");
    WriteText(dir.Path("input.txt"), "2 key Escape\n3 snapshot skipped\n");
    TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME},
                   {"QV_TEST_FRAMES=3", "QV_TEST_INPUT=input.txt", "QV_TEST_SNAPSHOT=" + dir.Path("shots")});
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    EXPECT_NE(run.Stdout().find("snapshot: " + dir.Path("shots/loading.png")), std::string::npos) << run.Stdout();
    EXPECT_NE(run.Stdout().find("snapshot: " + dir.Path("shots/frame1.png")), std::string::npos);

    TRgbImage loading;
    ASSERT_TRUE(loading.Load(dir.Path("shots/loading.png")));
    ASSERT_EQ(loading.width, 640);
    ASSERT_EQ(loading.height, 480);
    EXPECT_EQ(loading.At(320, 240), 0x203060);  // the navy background
    EXPECT_EQ(loading.At(320, 412), 0xE8A028);  // the amber cover bar (120..519, 400..423)
    EXPECT_EQ(loading.At(121, 401), 0xE8A028);
    EXPECT_EQ(loading.At(320, 430), 0x203060);  // below the bar

    // The first game frame: the scene's background where nothing stands,
    // each object's colour inside it, the lantern (drawn later) where it
    // covers the window, and the window that the scene's enter action
    // switched on through its condition.
    TRgbImage frame;
    ASSERT_TRUE(frame.Load(dir.Path("shots/frame1.png")));
    ASSERT_EQ(frame.width, 640);
    ExpectColour(frame, kWallProbe, kWall);
    ExpectColour(frame, kFloorProbe, kFloor);
    ExpectColour(frame, kWindowProbe, kWindow);
    ExpectColour(frame, kCrateProbe, kCrate);
    ExpectColour(frame, kDoormatProbe, kDoormat);
    ExpectLantern(frame, kLanternProbe);
    ExpectLantern(frame, kOverlapProbe);
    // The view at the room's west end: the first marker bar (4 rows) at the
    // left. The cut-scene hides the verb bar; once it is skipped the bar
    // takes rows 400 to 479 again, the room ending above it.
    EXPECT_EQ(frame.At(3, 0), kMarker);
    EXPECT_EQ(frame.At(3, 3), kMarker);
    EXPECT_EQ(frame.At(3, 4), kWall);
    TRgbImage skipped;
    ASSERT_TRUE(skipped.Load(dir.Path("shots/skipped.png"))) << run.Stdout();
    for (const int x : {0, 320, 639})
    {
        EXPECT_EQ(frame.At(x, 399), kFloor) << x;
        EXPECT_NE(frame.At(x, 402), kBar) << x;
        EXPECT_EQ(skipped.At(x, 399), kFloor) << x;
        EXPECT_EQ(skipped.At(x, 400), kBarEdge) << x;
        EXPECT_EQ(skipped.At(x, 402), kBar) << x;
        EXPECT_EQ(skipped.At(x, 479), kBar) << x;
    }

    const std::string log = ReadText(UserLog(dir));
    EXPECT_NE(log.find(": Engine Version: 3.7.1 (Build 3 from Build date: Mar  8 2014)\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Time needed for preloading game: "), std::string::npos);
    EXPECT_NE(log.find("Time needed for loading game: "), std::string::npos);
    EXPECT_NE(log.find("red, green, blue, alpha, depth size: <"), std::string::npos);
    EXPECT_NE(log.find(": Interfaces loaded. Needed time: "), std::string::npos);
    EXPECT_NE(log.find(": Scripts loaded. Needed time: "), std::string::npos);
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Warning:"), std::string::npos) << log;
}

// A variant of the demo packed by the test with the demo builder: the
// crate's picture is missing from the container, and the scene's enter
// action writes a brightness of 150 to the running scene. The player logs
// the missing file, draws the rest at full brightness (the scene's change
// handler clamps 150 to 100) and quits normally.
TEST(Player, PackedVariantWithAMissingPictureAndBrightness150Plays)
{
    TempDir dir("qvplayer");
    std::string project = ReadText(QV_DEMO_PROJECT);
    ASSERT_TRUE(ReplaceIn(project, "pictures/crate.png", "pictures/no-such-crate.png"));
    ASSERT_TRUE(ReplaceIn(project, "</ActionActionParts>",
                          "<Link parentLink = \"T\" id=\"900\" tableId=\"8\" LinkAny = \"F\"/></ActionActionParts>",
                          "name = \"Entering the room\""));
    ASSERT_TRUE(ReplaceIn(project, "</ActionParts>",
                          "<ActionPart name = \"Too bright\" id=\"900\" order=\"1\" lastModified=\"-1\" "
                          "ActionPartCommand=\"138\" ActionPartString = "
                          "\"game:getLink(VGameCurrentScene):setValue(VSceneBrightness, 150)\"></ActionPart>"
                          "</ActionParts>"));
    const size_t newId = project.find("<ActionParts newId=\"");
    ASSERT_NE(newId, std::string::npos);
    project.replace(newId, project.find('"', newId + 20) - newId, "<ActionParts newId=\"901");
    ASSERT_TRUE(PackVariant(dir, project, {"--leave-undrawn"}));

    TPlayerRun run(dir, {"-w", "--no-dialogs", dir.Path("packed/game.qor")},
                   {"QV_TEST_FRAMES=3", "QV_TEST_SNAPSHOT=" + dir.Path("shots")});
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    const std::string log = ReadText(UserLog(dir));
    EXPECT_NE(log.find("Error: Could not open file 'pictures/no-such-crate.png'"), std::string::npos) << log;

    TRgbImage frame;
    ASSERT_TRUE(frame.Load(dir.Path("shots/frame1.png")));
    ExpectColour(frame, kWallProbe, kWall);
    ExpectColour(frame, kFloorProbe, kFloor);
    ExpectColour(frame, kWindowProbe, kWindow);
    ExpectColour(frame, kCrateProbe, kWall); // the wall behind the missing crate
    ExpectColour(frame, kDoormatProbe, kDoormat);
    ExpectLantern(frame, kOverlapProbe);
}

// Escape skips the opening cut-scene at once (its line would wait for a
// click); the pause and the line follow it.
TEST(Player, DemoStartActionPrintsItsLineOnceAfterItsPause)
{
    TempDir dir("qvplayer");
    WriteText(dir.Path("input.txt"), "1 key Escape\n");
    // At least 5 ms a frame: 100 frames outlast the 200 ms pause.
    TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME}, {"QV_TEST_FRAMES=100", "QV_TEST_INPUT=input.txt"});
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    ExpectPrintedOnce(run.Stdout(), "Lantern Demo: the start action ran.\n");
}

// A signal in the game (the intro movie left out with -nv) and one while the
// intro movie plays (sent as soon as its first picture is shown): each ends
// the player as its normal quit, exit code 0 and the volumes written; the
// game after the intro is never shown. (Whether the movie's picture of its
// next second is shown before the quit is taken depends on the machine's
// pace, and is not checked.) A hang-up (the terminal closed) is such a
// signal too.
TEST(Player, TerminationSignalsQuitNormallyAndWriteTheVolumes)
{
    for (const bool duringTheIntro : {false, true})
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        {
            SCOPED_TRACE(std::string(duringTheIntro ? "during the intro, " : "in the game, ") + strsignal(signal));
            TempDir dir("qvplayer");
            WriteText(SettingsFile(dir), "# my settings\nMusicVolume = 40\n");
            std::vector<std::string> args = {"-w", "--no-dialogs", QV_DEMO_GAME};
            if (!duringTheIntro)
                args.insert(args.begin(), "-nv");
            TPlayerRun run(dir, args, {"QV_TEST_SNAPSHOT=" + dir.Path("shots")});
            ASSERT_TRUE(run.Started());
            if (duringTheIntro)
            {
                ASSERT_TRUE(run.WaitForText(dir.Path("stdout.txt"), "snapshot: " + dir.Path("shots/intro-0.png")))
                    << run.Stdout() << run.Stderr();
            }
            else
            {
                ASSERT_TRUE(run.WaitForText(UserLog(dir), "Time needed for loading game")) << run.Stderr();
            }
            run.Signal(signal);
            // The quit the movie hands on goes through the rest of the
            // start-up first: a loaded machine takes its time (the bound
            // only ends a player that swallowed the quit and never ends).
            EXPECT_EQ(run.Wait(), 0) << run.Stderr();
            EXPECT_EQ(ReadText(SettingsFile(dir)), "# my settings\n"
                                                   "MusicVolume = 40\n"
                                                   "SoundVolume = 100\n"
                                                   "SpeechVolume = 100\n"
                                                   "MovieVolume = 100\n"
                                                   "GlobalVolume = 100\n");
            if (duringTheIntro)
            {
                EXPECT_EQ(run.Stdout().find("frame1.png"), std::string::npos) << "the intro played on into the game";
            }
        }
}

// The command line alone: the usage for --help (or -h), on standard output
// (`player --help | less`), which ends the player with exit code 0 wherever
// it stands, and for an unknown option, on standard error after the error,
// which is a failed start. The usage says what the launcher's option is
// for, and that -g and -uld change nothing. Neither writes a file.
TEST(Player, CommandLineHelpAndUnknownOptions)
{
    struct TCase
    {
        const char* name;
        std::vector<std::string> args;
        int exit;
    };
    const TCase cases[] = {{"unknown option", {"--no-such-option"}, 255},
                           {"help", {"--help"}, 0},
                           {"short help", {"-h"}, 0},
                           {"help among other arguments", {"-w", "--help", "game.qor"}, 0}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvplayer");
        TPlayerRun run(dir, c.args, {});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), c.exit);
        const std::string printed = c.exit == 0 ? run.Stdout() : run.Stderr();
        EXPECT_EQ(c.exit == 0 ? run.Stderr() : run.Stdout(), "");
        if (c.exit != 0)
        {
            EXPECT_NE(printed.find("Unknown long option 'no-such-option'"), std::string::npos) << printed;
        }
        EXPECT_NE(printed.find("\tgraphics interface: accepted and ignored"), std::string::npos) << printed;
        EXPECT_NE(printed.find("\taccepted and ignored (savegames are always kept"), std::string::npos) << printed;
        EXPECT_NE(printed.find("Usage:"), std::string::npos) << printed;
        EXPECT_NE(printed.find("-NSDocumentRevisionsDebugMode:<str>\taccepted and ignored"), std::string::npos)
            << printed;
        EXPECT_EQ(printed.find("Unknown long option 'help'"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("Unknown option 'h'"), std::string::npos) << printed;
        // Only the test's own captures of standard output and error.
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Root()))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"stderr.txt", "stdout.txt"}));
    }
}

// A failed start names the log file it wrote: "messages.log" in the folder
// the player was started from until the game's name is known, the game's
// own log from then on.
TEST(Player, FailedStartsExitWith255)
{
    const std::string demo = ReadText(QV_DEMO_GAME);
    ASSERT_GT(demo.size(), 100u);
    struct TCase
    {
        const char* name;
        std::string content; // of game.qor; empty: no file
    };
    const TCase cases[] = {{"missing game", ""}, {"truncated container", demo.substr(0, demo.size() / 2)}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvplayer");
        const std::string settings = "# kept\nMusicVolume = 40\n";
        WriteText(dir.Path("game/config.ini"), settings);
        if (!c.content.empty())
            WriteText(dir.Path("game/game.qor"), c.content);
        TPlayerRun run(dir, {"-w", "--no-dialogs", dir.Path("game/game.qor")}, {});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), 255);
        EXPECT_NE(ReadText(dir.Path("messages.log")).find("Error: Init failed, could not load game. "),
                  std::string::npos)
            << ReadText(dir.Path("messages.log"));
        EXPECT_EQ(run.Stderr().find("Init failed, could not load game."), 0u) << run.Stderr();
        EXPECT_NE(run.Stderr().find("For more info view " + CanonicalPath(dir.Path("messages.log")) + ".\n"),
                  std::string::npos)
            << run.Stderr();
        EXPECT_EQ(ReadText(dir.Path("game/config.ini")), settings);
    }
    {
        SCOPED_TRACE("no characters");
        // The demo without its lamplighter.
        TempDir dir("qvplayer");
        std::string project = ReadText(QV_DEMO_PROJECT);
        const size_t first = project.find("<Character name = ");
        const size_t end = project.find("</Character>", first);
        ASSERT_NE(end, std::string::npos);
        project.erase(first, end + std::string("</Character>").size() - first);
        ASSERT_TRUE(ReplaceIn(project, "<Link parentLink = \"T\" id=\"0\" tableId=\"0\" LinkAny = \"F\"/>", ""));
        ASSERT_TRUE(
            ReplaceIn(project, "<GameFirstCharacter parentLink = \"F\" id=\"0\" tableId=\"0\" LinkAny = \"F\"/>", ""));
        ASSERT_TRUE(PackVariant(dir, project));
        TPlayerRun run(dir, {"-w", "--no-dialogs", dir.Path("packed/game.qor")}, {"QV_TEST_FRAMES=3"});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), 255);
        // The loaded data is checked before the game starts: a game without
        // a first character is refused there.
        const std::string log = ReadText(UserLog(dir));
        EXPECT_NE(log.find("Error: The game must have one character activated as first character in the game "
                           "settings\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("Error: Init failed, could not load game. There is no game file or the game file is "
                           "corrupted. The game must have one character activated as first character in the game "
                           "settings.\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(run.Stderr().find("For more info view " + CanonicalPath(UserLog(dir)) + ".\n"), std::string::npos)
            << run.Stderr();
    }
}

// The X server goes away in the middle of the game, its sounds playing: the
// player ends as at a quit instead of aborting in the audio library's exit
// while the sound thread still runs. Exit code 1, the lost connection
// logged, the volumes written back.
TEST(Player, LostXServerEndsThePlayerCleanly)
{
    TempDir dir("qvplayer");
    WriteText(SettingsFile(dir), "MusicVolume = 40\n");
    // The dump after frame 30 says that the game runs: the opening skipped,
    // the room's music on.
    WriteText(dir.Path("input.txt"), "1 key Escape\n30 dump playing\n");
    TOwnDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "no X server of the test's own (Xvfb) started";
    TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME},
                   {"QV_TEST_INPUT=input.txt", "QV_TEST_SNAPSHOT=" + dir.Path("shots"),
                    "DISPLAY=" + display.Display()});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForText(dir.Path("stdout.txt"), "dump: ")) << run.Stderr();
    display.Kill();
    EXPECT_EQ(run.Wait(), 1) << "-1: ended by a signal (an abort) or still running\n" << run.Stderr();
    EXPECT_EQ(run.Stderr().find(kLostDisplayCutShort), std::string::npos) << "the end was stuck";
    const std::string log = ReadText(UserLog(dir));
    EXPECT_NE(log.find("Error: The connection to the X server '" + display.Display() +
                       "' was lost; the player ends.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadText(SettingsFile(dir)), "MusicVolume = 40\n"
                                           "SoundVolume = 100\n"
                                           "SpeechVolume = 100\n"
                                           "MovieVolume = 100\n"
                                           "GlobalVolume = 100\n");
}

// The scripted input hook: pictures and dumps after the frames named, input
// lines taken without complaint, and a bad line refused before the start.
TEST(Player, ScriptedInputSavesPicturesAndDumpsAndRefusesABadLine)
{
    {
        TempDir dir("qvplayer");
        WriteText(dir.Path("input.txt"), "# the hook's own check\n"
                                         "2 move 100 100\n"
                                         "3 click 320 240\n"
                                         "3 key Escape\n"
                                         "4 snapshot after-click\n"
                                         "4 dump state\n");
        TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME},
                       {"QV_TEST_FRAMES=5", "QV_TEST_INPUT=input.txt", "QV_TEST_SNAPSHOT=" + dir.Path("shots")});
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(), 0) << run.Stderr();
        EXPECT_NE(run.Stdout().find("snapshot: " + dir.Path("shots/after-click.png")), std::string::npos)
            << run.Stdout();
        EXPECT_NE(run.Stdout().find("dump: " + dir.Path("shots/state.txt")), std::string::npos);
        TRgbImage picture;
        ASSERT_TRUE(picture.Load(dir.Path("shots/after-click.png")));
        EXPECT_EQ(picture.width, 640);
        EXPECT_NE(ReadText(dir.Path("shots/state.txt")).find(kGameName), std::string::npos);
    }
    {
        TempDir dir("qvplayer");
        WriteText(dir.Path("input.txt"), "2 move 100 100\n2 wiggle\n");
        TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME},
                       {"QV_TEST_FRAMES=5", "QV_TEST_INPUT=" + dir.Path("input.txt")});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), 255);
        EXPECT_NE(run.Stderr().find("QV_TEST_INPUT: line 2: unknown command 'wiggle'"), std::string::npos)
            << run.Stderr();
        EXPECT_EQ(ReadText(UserLog(dir)), "");
    }
}

// Home over the unpacked demo switches the memory and frame diagram on: its
// memory column (x 10 to 39 from y 40 down) covers the scene and the verb
// bar, every probed pixel changed from the frame before. Over the packed
// demo the same key leaves them as they are. The opening cut-scene is
// skipped first, so that the verb bar shows.
TEST(Player, HomeDrawsTheDiagramOverTheUnpackedDemoOnly)
{
    for (const bool unpacked : {true, false})
    {
        SCOPED_TRACE(unpacked ? "unpacked" : "packed");
        TempDir dir("qvplayer");
        const TRunResult run = RunScripted(dir, unpacked ? QV_DEMO_UNPACKED : QV_DEMO_GAME, 6,
                                           "1 key Escape\n2 snapshot before\n3 key Home\n5 snapshot home\n");
        ASSERT_EQ(run.exit, 0) << run.err;
        TRgbImage before, picture;
        ASSERT_TRUE(before.Load(Shot(dir, "before.png")));
        ASSERT_TRUE(picture.Load(Shot(dir, "home.png")));
        int covered = 0;
        int probed = 0;
        for (int y = 41; y < 480; y += 7)
            for (int x = 10; x < 40; x += 5, ++probed)
                covered += picture.At(x, y) != before.At(x, y);
        if (unpacked)
            EXPECT_EQ(covered, probed);
        else
            EXPECT_EQ(covered, 0);
    }
}

// Clicks, keys and cursors of the demo (without its opening cut-scene)
// through scripted input: the arrow over the floor, the hand over the
// crate; the "i" key hides the verb bar and its release prints its line
// once, and typed text (the "i" typed, "hello") never starts the key action
// stored with code 0.
TEST(Player, DemoCursorShowsWhatLiesUnderItAndKeysStartTheirActions)
{
    TempDir dir("qvplayer");
    ASSERT_TRUE(PackWithoutTheOpening(dir)); // the view stays put
    WriteText(dir.Path("input.txt"), "3 move 600 380\n"
                                     "5 snapshot arrow\n"
                                     "6 move 100 230\n"
                                     "8 snapshot hand\n"
                                     "10 key i\n"
                                     "12 text hello\n"
                                     "12 snapshot hidden\n"
                                     "14 click 600 380\n");
    TPlayerRun run(dir, {"-w", "--no-dialogs", dir.Path("packed/game.qor")},
                   {"QV_TEST_FRAMES=20", "QV_TEST_INPUT=input.txt", "QV_TEST_SNAPSHOT=" + dir.Path("shots")});
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    TRgbImage arrow;
    ASSERT_TRUE(arrow.Load(dir.Path("shots/arrow.png"))) << run.Stdout();
    EXPECT_EQ(arrow.At(602, 384), 0xF8F8F8); // the arrow's fill
    EXPECT_EQ(arrow.At(600, 380), 0x101010); // its outline at the hot spot
    EXPECT_EQ(arrow.At(620, 395), kFloor);   // the floor beside it
    TRgbImage hand;
    ASSERT_TRUE(hand.Load(dir.Path("shots/hand.png")));
    EXPECT_EQ(hand.At(105, 235), 0xFFCCA0); // the hand over the crate
    EXPECT_EQ(hand.At(602, 384), kFloor);   // no cursor left on the floor
    TRgbImage hidden; // "i" hid the verb bar
    ASSERT_TRUE(hidden.Load(dir.Path("shots/hidden.png")));
    EXPECT_EQ(hand.At(320, 440), kBar);
    EXPECT_NE(hidden.At(320, 440), kBar);
    const std::string out = run.Stdout();
    ExpectPrintedOnce(out, "Lantern Demo: the i key was released.\n");
    EXPECT_EQ(out.find("ANY"), std::string::npos) << out;
}

// On the demo without its opening cut-scene, a click on the floor beyond the barrel:
// the lamplighter walks round it (no dump finds him on the
// barrel's foot), steps into the lamp corner (its line once) and stands at
// the point clicked, at the back of the room and so drawn smaller than on
// the doormat. A click on the crate: he walks to the crate's place, turns
// to it, and its action prints its line once.
TEST(Player, DemoHeroWalksRoundTheBarrelAndReachesWhatWasClicked)
{
    // The barrel's foot that the way system leaves out of the floor.
    const auto onTheBarrel = [](const TDumpedHero& h) { return h.x > 395 && h.x < 465 && h.y > 300 && h.y < 335; };
    {
        SCOPED_TRACE("floor beyond the barrel");
        TempDir dir("qvplayer");
        // A dump every frame while he may be walking (a loaded machine draws
        // few frames a second, and each frame moves him by the time it
        // took), then every 10 frames.
        const auto dumpFrames = [] {
            std::vector<int> frames;
            for (int frame = 3; frame < 60; ++frame)
                frames.push_back(frame);
            for (int frame = 60; frame <= 400; frame += 10)
                frames.push_back(frame);
            return frames;
        }();
        std::string input = "1 snapshot start\n1 dump start\n2 click 560 275\n400 snapshot there\n";
        for (int frame : dumpFrames)
            input += std::to_string(frame) + " dump walk" + std::to_string(frame) + "\n";
        const TRunResult run = RunWithoutTheOpening(dir, 400, input);
        ASSERT_EQ(run.exit, 0) << run.err;
        const TDumpedHero start = ReadDumpedHero(dir.Path("shots/start.txt"));
        EXPECT_EQ(start.x, 320);
        EXPECT_EQ(start.y, 338);
        int onTheWay = 0; // dumps that catch him walking
        TDumpedHero last;
        for (int frame : dumpFrames)
        {
            last = ReadDumpedHero(dir.Path("shots/walk" + std::to_string(frame) + ".txt"));
            ASSERT_GE(last.x, 0) << frame;
            EXPECT_FALSE(onTheBarrel(last)) << frame << ": " << last.x << "," << last.y;
            onTheWay += (last.x != start.x || last.y != start.y) && (last.x != 560 || last.y != 275);
        }
        EXPECT_GT(onTheWay, 0);
        EXPECT_EQ(last.x, 560);
        EXPECT_EQ(last.y, 275);
        EXPECT_LT(last.size, start.size);
        // The view may follow him to the right: his column in the picture.
        const int scrolled = ReadDumpedScroll(dir.Path("shots/walk400.txt")).first;
        ASSERT_GE(scrolled, 0);
        ExpectPrintedOnce(run.out, "Lantern Demo: the lamplighter stepped into the lamp corner.\n");

        // Drawn: on the doormat first, at the back later, shorter there.
        TRgbImage before, after;
        ASSERT_TRUE(before.Load(dir.Path("shots/start.png")));
        ASSERT_TRUE(after.Load(dir.Path("shots/there.png")));
        const auto [startTop, startCoat] = CoatRows(before, 320);
        const auto [thereTop, thereCoat] = CoatRows(after, 560 - scrolled);
        EXPECT_GT(startCoat, 0);
        EXPECT_GT(thereCoat, 0);
        EXPECT_LT(thereCoat, startCoat);
        EXPECT_LT(startTop, 338);
        EXPECT_LT(thereTop, 275);
        EXPECT_EQ(CoatRows(after, 320 - scrolled).second, 0); // no longer on the doormat
        EXPECT_EQ(CoatRows(before, 560).second, 0);
    }
    {
        SCOPED_TRACE("the crate");
        TempDir dir("qvplayer");
        const TRunResult run = RunWithoutTheOpening(dir, 300, "2 click 120 230\n300 dump there\n");
        ASSERT_EQ(run.exit, 0) << run.err;
        const TDumpedHero there = ReadDumpedHero(dir.Path("shots/there.txt"));
        EXPECT_EQ(there.x, 200);
        EXPECT_EQ(there.y, 300);
        EXPECT_EQ(there.direction, 180);
        ExpectPrintedOnce(run.out, "Lantern Demo: the lamplighter reached the crate.\n");
    }
}

// The verb bar of the demo (without its opening cut-scene) through
// scripted input. The first game frame shows Walk as the active command
// and the lamplighter's items 0 to 2, the scroll-up button and the Light
// button hidden; a click on Look makes Look the active command; the action
// text ("Look at", then "Look at Lantern" over the lantern) has more ink
// over an object than over the floor, all of it inside its rectangle; the
// lantern's Look action sets the condition that shows the Light button;
// scroll-down shows items 1 to 3 and the scroll-up button.
TEST(Player, DemoVerbBarShowsCommandsItemsAndTheActionText)
{
    TempDir dir("qvplayer");
    const TRunResult run = RunWithoutTheOpening(dir, 24, "1 snapshot first\n"
                                                          "2 click 128 423\n"
                                                          "4 move 600 300\n"
                                                          "6 snapshot floor\n"
                                                          "7 move 440 130\n"
                                                          "9 snapshot lantern\n"
                                                          "10 click 440 130\n"
                                                          "13 snapshot light\n"
                                                          "14 click 584 454\n"
                                                          "17 snapshot scrolled\n");
    ASSERT_EQ(run.exit, 0) << run.err;
    TRgbImage first, floor, lantern, light, scrolled;
    ASSERT_TRUE(first.Load(Shot(dir, "first.png"))) << run.out;
    ASSERT_TRUE(floor.Load(Shot(dir, "floor.png")));
    ASSERT_TRUE(lantern.Load(Shot(dir, "lantern.png")));
    ASSERT_TRUE(light.Load(Shot(dir, "light.png")));
    ASSERT_TRUE(scrolled.Load(Shot(dir, "scrolled.png")));

    ExpectColour(first, kWalkButton, kVerbLit);
    for (const TProbe& other : {kLookButton, kUseButton, kTakeButton})
        ExpectColour(first, other, kVerb);
    for (int k = 0; k < 3; ++k)
        ExpectColour(first, kItemPlaces[k], kItemColours[k]);
    ExpectColour(first, kScrollUp, kBar);
    ExpectColour(first, kScrollDown, kVerb);
    ExpectColour(first, kLightButton, kBar);

    ExpectColour(floor, kLookButton, kVerbLit);
    ExpectColour(floor, kWalkButton, kVerb);

    const auto ink = [](const TRgbImage& image) {
        return image.Count(kActionInk, kActionTextLeft, kActionTextTop, kActionTextWidth, kActionTextHeight);
    };
    EXPECT_GT(ink(floor), 0);
    EXPECT_GT(ink(lantern), ink(floor));
    EXPECT_EQ(lantern.Count(kActionInk, 0, 400, 640, 80), ink(lantern)); // none outside the rectangle

    ExpectPrintedOnce(run.out, "Lantern Demo: the lamplighter looked at the lantern.\n");
    ExpectColour(light, kLightButton, kVerb);
    for (int k = 0; k < 3; ++k)
        ExpectColour(scrolled, kItemPlaces[k], kItemColours[k + 1]);
    ExpectColour(scrolled, kScrollUp, kVerb);
    ExpectColour(scrolled, kScrollDown, kVerb);
}

// The lamplighter's comments on the demo without its opening cut-scene.
// Look at the doormat he stands on: his Look comment is the current text at
// once, drawn in his speech colour centred over him (the game's text
// alignment), and a click skips it. Look at the crate: he walks there
// first, then comments; while the text is current (a dump every other
// frame finds it) its pixels stand above his coat, centred over him again,
// and once its display time is over the text is gone. The player runs on
// the fixed frame clock (20 ms a frame): the walk and the comment's display
// time take the same frames however loaded the machine is (the comment
// shows for about 2 s, frames 44 to 146 today; 300 frames are 6 s).
TEST(Player, DemoCommentsShowAboveTheLamplighterAndAClickSkipsThem)
{
    TempDir dir("qvplayer");
    constexpr int kFrames = 300;
    std::string input = "2 click 128 423\n4 click 290 342\n8 dump shown\n8 snapshot shown\n10 click 600 380\n"
                        "13 dump skipped\n13 snapshot skipped\n14 click 128 423\n16 click 120 230\n";
    for (int frame = 20; frame <= kFrames; frame += 2)
        input += std::to_string(frame) + " dump c" + std::to_string(frame) + "\n" + std::to_string(frame) +
                 " snapshot c" + std::to_string(frame) + "\n";
    const TRunResult run = RunWithoutTheOpening(dir, kFrames, input, {"QV_TEST_FRAME_MS=20"});
    ASSERT_EQ(run.exit, 0) << run.err;
    const auto currentText = [&](const std::string& name) {
        return DumpedField(ReadText(Shot(dir, name + ".txt")), "Game 1", "GameCurrentText");
    };
    const auto speech = [&](const std::string& name, int* lowest = nullptr) {
        TRgbImage image;
        EXPECT_TRUE(image.Load(Shot(dir, name + ".png"))) << name;
        int count = 0;
        for (int y = 0; y < 400 && image.width > 0; ++y)
        {
            const int row = image.Count(kLamplighterInk, 0, y, image.width, 1);
            count += row;
            if (row > 0 && lowest)
                *lowest = y;
        }
        return count;
    };
    // The middle of the ink's columns, -1 without ink.
    const auto inkMiddle = [&](const std::string& name) {
        TRgbImage image;
        EXPECT_TRUE(image.Load(Shot(dir, name + ".png"))) << name;
        int left = -1, right = -1;
        for (int x = 0; x < image.width; ++x)
        {
            if (image.Count(kLamplighterInk, x, 0, 1, 400) == 0)
                continue;
            left = left < 0 ? x : left;
            right = x;
        }
        return left < 0 ? -1 : (left + right) / 2;
    };
    EXPECT_NE(currentText("shown"), "none");
    EXPECT_GT(speech("shown"), 0);
    EXPECT_NEAR(inkMiddle("shown"), 320, 3); // he stands on the doormat at x 320
    EXPECT_EQ(currentText("skipped"), "none");
    EXPECT_EQ(speech("skipped"), 0);

    int commented = -1;
    for (int frame = 20; frame <= kFrames && commented < 0; frame += 2)
        if (currentText("c" + std::to_string(frame)) != "none")
            commented = frame;
    ASSERT_GT(commented, 0) << "no dump caught the comment on the crate";
    const std::string at = "c" + std::to_string(commented);
    const TDumpedHero hero = ReadDumpedHero(Shot(dir, at + ".txt"));
    EXPECT_EQ(hero.x, 200); // at the crate's place: he walked there first
    EXPECT_EQ(hero.y, 300);
    int lowest = -1;
    EXPECT_GT(speech(at, &lowest), 0);
    TRgbImage picture;
    ASSERT_TRUE(picture.Load(Shot(dir, at + ".png")));
    const int coatTop = CoatRows(picture, 200).first;
    ASSERT_GT(coatTop, 0);
    EXPECT_LT(lowest, coatTop);
    EXPECT_NEAR(inkMiddle(at), 200, 3);
    const std::string last = "c" + std::to_string(kFrames);
    EXPECT_EQ(currentText(last), "none");
    EXPECT_EQ(speech(last), 0);
}

// The guide's dialog on the demo without its opening cut-scene: Talk,
// then a click on the guide opens his three questions in the lamplighter's
// dialog box, the line under the mouse in the active colour and the others
// dim. A click on "Goodbye." (a part that ends the conversation) closes the
// box: the dump shows no dialog and the dialog action built from the
// choice, whose one part speaks the chosen line.
TEST(Player, DemoGuideDialogOffersThreeLinesAndBuildsTheDialogAction)
{
    TempDir dir("qvplayer");
    const int middle = kDialogTop + kDialogLineStep + kDialogLineHeight / 2;
    const int last = kDialogTop + 2 * kDialogLineStep + kDialogLineHeight / 2;
    const TRunResult run = RunWithoutTheOpening(
        dir, 32,
        // Each click after the pointer rested a frame on its target, once
        // the start has settled.
        "10 move 292 457\n12 click 292 457\n14 move 250 340\n16 click 250 340\n21 dump open\n22 move 100 " +
            std::to_string(middle) + "\n24 snapshot dialog\n25 move 60 " + std::to_string(last) + "\n26 click 60 " +
            std::to_string(last) + "\n31 dump closed\n31 snapshot closed\n");
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(DumpedField(ReadText(Shot(dir, "open.txt")), "Game 1", "GameDialog"), "(11,0)");

    TRgbImage dialog, closed;
    ASSERT_TRUE(dialog.Load(Shot(dir, "dialog.png")));
    ASSERT_TRUE(closed.Load(Shot(dir, "closed.png")));
    for (int line = 0; line < 3; ++line)
    {
        SCOPED_TRACE(line);
        const int top = kDialogTop + line * kDialogLineStep;
        const int lit = dialog.Count(kDialogInk, 24, top, 560, kDialogLineHeight);
        const int dim = dialog.Count(kDialogDimInk, 24, top, 560, kDialogLineHeight);
        EXPECT_GT(line == 1 ? lit : dim, 0);
        EXPECT_EQ(line == 1 ? dim : lit, 0);
    }
    EXPECT_EQ(closed.Count(kDialogInk, 0, 400, 640, 80) + closed.Count(kDialogDimInk, 0, 400, 640, 80), 0);
    ExpectColour(closed, kTalkButton, kVerbLit); // the verb bar is back

    const std::string dump = ReadText(Shot(dir, "closed.txt"));
    EXPECT_EQ(DumpedField(dump, "Game 1", "GameDialog"), "none");
    int table = -1, action = -1, part = -1;
    ASSERT_EQ(std::sscanf(DumpedField(dump, "Game 1", "GameDialogAction").c_str(), "(%d,%d)", &table, &action), 2)
        << "no dialog action";
    EXPECT_EQ(table, 7);
    const std::string record = "Action " + std::to_string(action);
    ASSERT_EQ(std::sscanf(DumpedField(dump, record, "ActionActionParts").c_str(), "[(8,%d)", &part), 1);
    const std::string parts = DumpedField(dump, record, "ActionActionParts");
    EXPECT_EQ(parts.find("(8,"), parts.rfind("(8,")) << "one part: " << parts;
    const std::string spoken = "ActionPart " + std::to_string(part);
    EXPECT_EQ(DumpedField(dump, spoken, "ActionPartCommand"), "23");    // DISPLAY_TEXT
    EXPECT_EQ(DumpedField(dump, spoken, "ActionPartLink"), "(14,11)");  // "Goodbye."
    EXPECT_EQ(DumpedField(dump, spoken, "ActionPartAltLink"), "(0,0)"); // said by the lamplighter
}

// The developer console end to end, typed through scripted input, over the
// unpacked demo and over the packed one (both without the opening
// cut-scene). Tab, "set value Score 7", three EXEC lines writing Score's value
// to a file beside the project, "change scene Cellar", "clear log", a
// snapshot after each. Unpacked: the console's band covers the top rows
// from Tab on, the file says 7, the cellar shows after the change, and the
// log starts after the clear. Packed: no band, no file, the lantern room
// still, the log whole.
TEST(Player, ConsoleOverTheUnpackedDemoSetsRunsChangesAndClears)
{
    const std::string input = "2 snapshot before\n3 key Tab\n5 snapshot tab\n"
                              "6 text set value Score 7\n7 key Return\n9 snapshot value\n"
                              "10 text exec f = io.open(\n10 text 'score.txt', 'w')\n11 key Return\n"
                              "12 text exec f:write(getObject(\n12 text 'Values[Score]'):getInt(\n"
                              "13 text VValueInt))\n14 key Return\n15 text exec f:close()\n16 key Return\n"
                              "18 snapshot exec\n19 text change scene Cellar\n20 key Return\n23 snapshot changed\n"
                              "24 text clear log\n25 key Return\n27 snapshot cleared\n";
    const TProbe band{"the console's band", 300, 18};
    const TProbe cellarWall{"the cellar's wall", 600, 200};
    const TProbe shelf{"the cellar's shelf", 320, 150};
    const int kCellarWall = 0x284840;
    const int kShelf = 0x966E3C;
    for (const bool unpacked : {true, false})
    {
        SCOPED_TRACE(unpacked ? "unpacked" : "packed");
        TempDir dir("qvplayer");
        if (!unpacked)
        {
            ASSERT_TRUE(PackWithoutTheOpening(dir));
        }
        const std::string game = unpacked ? CopyUnpackedDemo(dir) : dir.Path("packed/game.qor");
        ASSERT_FALSE(game.empty());
        const TRunResult run = RunScripted(dir, game, 30, input);
        ASSERT_EQ(run.exit, 0) << run.err;
        TRgbImage shots[6];
        const char* const names[] = {"before", "tab", "value", "exec", "changed", "cleared"};
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(shots[i].Load(Shot(dir, std::string(names[i]) + ".png"))) << names[i];
        // The band is blended over the scene: one colour over the lantern
        // room's wall (snapshots 1 to 3), another over the cellar's.
        ExpectColour(shots[0], band, kWall);
        const int bandColour = unpacked ? shots[1].At(band.x, band.y) : kWall;
        EXPECT_EQ(bandColour != kWall, unpacked);
        for (int i = 1; i < 4; ++i)
        {
            SCOPED_TRACE(names[i]);
            ExpectColour(shots[i], band, bandColour);
        }
        const std::string score = std::filesystem::path(game).parent_path() / "score.txt";
        const std::string log = ReadText(UserLog(dir));
        if (unpacked)
        {
            EXPECT_EQ(ReadText(score), "7");
            ExpectColour(shots[4], cellarWall, kCellarWall);
            ExpectColour(shots[4], shelf, kShelf);
            for (int i = 4; i < 6; ++i)
            {
                const int over = shots[i].At(band.x, band.y);
                EXPECT_TRUE(over != kCellarWall && over != bandColour) << names[i] << std::hex << " 0x" << over;
            }
            EXPECT_EQ(log.find("Engine Version"), std::string::npos) << log;
        }
        else
        {
            EXPECT_FALSE(std::filesystem::exists(score));
            ExpectColour(shots[4], cellarWall, kWall);
            ExpectColour(shots[4], band, kWall);
            ExpectColour(shots[5], band, kWall);
            EXPECT_NE(log.find("Engine Version"), std::string::npos) << log;
        }
    }
}

// The "e" key sends the lamplighter to the room's east end (after Escape
// skipped the opening cut-scene): the view follows him. The first frame shows the room's west end (GameScrollPosition
// (0, 0), marker 0 at the left); at the end the view has scrolled by at
// least 512 pixels, the marker at its left edge is the one of that place
// (marker k is 4 (k + 1) rows tall) and the lamplighter stands in view.
// Frames of 100 ms of game time each: he stands there from frame 100 on
// (his walk and the view's scroll take under 10 s), and the last frame is
// 4 s later.
TEST(Player, DemoViewFollowsTheLamplighterToTheEastEnd)
{
    TempDir dir("qvplayer");
    const TRunResult run = RunScripted(dir, QV_DEMO_GAME, 141,
                                       // the pointer rests mid-view, off the markers at the top
                                       "1 key Escape\n1 move 320 240\n1 dump first\n2 key e\n"
                                       "140 snapshot east\n140 dump east\n",
                                       {}, {"QV_TEST_FRAME_MS=100"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(ReadDumpedScroll(dir.Path("shots/first.txt")), std::make_pair(0, 0));
    const auto [eastX, eastY] = ReadDumpedScroll(dir.Path("shots/east.txt"));
    EXPECT_GE(eastX, 512);
    EXPECT_EQ(eastY, 0);
    const TDumpedHero hero = ReadDumpedHero(dir.Path("shots/east.txt"));
    EXPECT_EQ(hero.x, 1200);
    EXPECT_EQ(hero.y, 338);

    TRgbImage picture;
    ASSERT_TRUE(picture.Load(dir.Path("shots/east.png")));
    const int marker = (eastX + 127) / 128; // the first one whose bar starts in view
    const int left = 128 * marker - eastX;
    ASSERT_LT(left, 128);
    int rows = 0;
    while (rows < 100 && picture.At(left + 1, rows) == kMarker)
        ++rows;
    EXPECT_EQ(rows, 4 * (marker + 1)) << "marker " << marker << " at x " << left;
    EXPECT_EQ(picture.At(left + 1, rows), kWall);
    EXPECT_GT(CoatRows(picture, hero.x - eastX).second, 0); // the lamplighter in view
}

} // namespace

// The store's client library is looked for beside the executable only: one
// planted in the working directory and on the loader's search path is never
// loaded (the stub writes a marker file when it is), and a normal run logs
// nothing about the store. The player copied beside the stub, whose start
// fails, logs that and plays on.
TEST(Player, StoreLibraryOnlyBesideTheExecutable)
{
    const std::string stub = std::string(QV_STORESTUB_DIR) + "/full/libsteam_api.so";
    const auto storeRecords = [](const TempDir& dir) {
        const std::string logs = ReadText(dir.Path("messages.log")) + ReadText(UserLog(dir));
        std::string lower = logs;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower.find("steam") != std::string::npos;
    };
    {
        TempDir dir("qvplayer");
        std::filesystem::copy_file(stub, dir.Path("libsteam_api.so"));
        std::filesystem::create_directories(dir.Path("lib"));
        std::filesystem::copy_file(stub, dir.Path("lib/libsteam_api.so"));
        TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME},
                       {"QV_TEST_FRAMES=2", "LD_LIBRARY_PATH=" + dir.Path("lib"),
                        "QV_STORESTUB_MARKER=" + dir.Path("marker")});
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(), 0) << run.Stderr();
        EXPECT_FALSE(std::filesystem::exists(dir.Path("marker")));
        EXPECT_FALSE(storeRecords(dir)) << ReadText(dir.Path("messages.log")) << ReadText(UserLog(dir));
    }
    {
        TempDir dir("qvplayer");
        std::filesystem::create_directories(dir.Path("bin"));
        std::error_code linked;
        std::filesystem::create_hard_link(QV_PLAYER_EXE, dir.Path("bin/player"), linked);
        if (linked)
            std::filesystem::copy_file(QV_PLAYER_EXE, dir.Path("bin/player"));
        std::filesystem::copy_file(stub, dir.Path("bin/libsteam_api.so"));
        TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME},
                       {"QV_TEST_FRAMES=2", "QV_STORESTUB_INIT=0", "QV_STORESTUB_MARKER=" + dir.Path("marker")},
                       dir.Path("bin/player"));
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(), 0) << run.Stderr();
        EXPECT_TRUE(std::filesystem::exists(dir.Path("marker")));
        const std::string logs = ReadText(dir.Path("messages.log")) + ReadText(UserLog(dir));
        EXPECT_NE(logs.find("Warning: Failed to initialize Steam API.\n"), std::string::npos) << logs;
    }
}
