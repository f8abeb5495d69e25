// The demo's 3D character end to end: the real player on the packed demo,
// whose automaton (a glTF model the demo builder wrote and packed) stands at
// the lantern room's east end. The snapshots show it in its teal, its
// standing animation moves it from frame to frame, the "w" key walks it
// west (its pixels follow), Talk and a click on it run its action, and a
// bookmark saved with it on screen loads with it there again. Two runs of
// the same input on the fixed frame clock give the same pictures, the
// automaton's included.
#include "playerRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace playertest;

// The automaton's pixels in the scene rows of a snapshot: count, middle
// and the bounding box.
struct TSeen
{
    int count = 0;
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int MiddleX() const { return (x0 + x1) / 2; }
    int MiddleY() const { return (y0 + y1) / 2; }
    std::vector<bool> mask;
};

TSeen Seen(const TempDir& dir, const std::string& shot)
{
    TRgbImage image;
    EXPECT_TRUE(image.Load(Shot(dir, shot + ".png"))) << shot;
    TSeen seen;
    seen.mask.assign(static_cast<size_t>(image.width) * 400, false);
    for (int y = 0; y < std::min(400, image.height); ++y)
        for (int x = 0; x < image.width; ++x)
            if (IsAutomaton(image.At(x, y)))
            {
                ++seen.count;
                seen.mask[static_cast<size_t>(y) * image.width + x] = true;
                seen.x0 = std::min(seen.x0, x);
                seen.y0 = std::min(seen.y0, y);
                seen.x1 = std::max(seen.x1, x);
                seen.y1 = std::max(seen.y1, y);
            }
    return seen;
}

// The runs use the fixed frame clock (20 ms of game time a frame), so that
// the game reaches the same state in the same frames however loaded the
// machine is. The lamplighter walks to the east end ("e"; he stands at
// x 1200 from about frame 176, the view has scrolled there by frame 160),
// where the view shows the automaton standing at (1100, 320); four
// snapshots of it standing, then "w" sends it to (960, 330), which it
// reaches about 50 frames later. The pointer rests on the wall, off it.
const std::vector<std::string> kFixedFrames = {"QV_TEST_FRAME_MS=20"};
const std::string kToTheAutomaton = "1 key Escape\n1 move 600 60\n2 key e\n"
                                    "200 dump east\n200 snapshot east-a\n207 snapshot east-b\n"
                                    "220 snapshot east-c\n233 snapshot east-d\n"
                                    "240 key w\n320 dump walked\n320 snapshot walked\n";
constexpr int kAutomatonStanding = 1100;
constexpr int kAutomatonWalkedTo = 960;
const char* const kTalkedTo = "Lantern Demo: the lamplighter talked to the automaton.";
} // namespace

TEST(PlayerAutomaton, TheDemosThreeDCharacterIsSeenAnimatesWalksIsClickedAndSaved)
{
    int clickX = -1, clickY = -1;
    {
        SCOPED_TRACE("seen, animated and walking");
        TempDir dir("qvautomaton");
        const TRunResult run = RunScripted(dir, QV_DEMO_GAME, 321, kToTheAutomaton, {}, kFixedFrames);
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.out.find("cannot be read"), std::string::npos) << run.out;
        const int scroll = ReadDumpedScroll(Shot(dir, "east.txt")).first;
        ASSERT_GE(scroll, 512);
        EXPECT_EQ(DumpedPosition(dir, "east", "Character 2"), std::make_pair(kAutomatonStanding, 320));

        const TSeen a = Seen(dir, "east-a");
        ASSERT_GT(a.count, 150) << "the automaton is on the snapshot";
        // It stands on its place: its feet at y 320, its middle near x 1100.
        EXPECT_NEAR(a.MiddleX() + scroll, kAutomatonStanding, 25);
        EXPECT_NEAR(a.y1, 320, 25);
        EXPECT_LT(a.y0, a.y1 - 40) << "upright and tall";
        // Its animation plays: the standing frames are not all alike.
        int differing = 0;
        for (const char* other : {"east-b", "east-c", "east-d"})
            differing += Seen(dir, other).mask != a.mask;
        EXPECT_GT(differing, 0) << "the standing animation moves it";

        const TSeen walked = Seen(dir, "walked");
        EXPECT_EQ(DumpedPosition(dir, "walked", "Character 2"), std::make_pair(kAutomatonWalkedTo, 330));
        ASSERT_GT(walked.count, 150);
        EXPECT_NEAR(walked.MiddleX() - a.MiddleX(), kAutomatonWalkedTo - kAutomatonStanding, 25)
            << "its pixels moved with it";
        clickX = walked.MiddleX();
        clickY = walked.MiddleY();
        // The 3D walk, and the intro movie before it, leave the log clean:
        // the model's frameless walk takes its plain step without a word.
        EXPECT_EQ(ErrorAndWarningLines(ReadText(UserLog(dir))), "");
        EXPECT_EQ(ReadText(UserLog(dir)).find("Walkcycle"), std::string::npos);
    }
    {
        SCOPED_TRACE("clicked, saved and loaded");
        TempDir dir("qvautomaton");
        const std::string click = std::to_string(clickX) + " " + std::to_string(clickY);
        // Talk, then the automaton; F8 saves bookmark 1 with it on screen;
        // Walk, and the lamplighter walks off west; F9 loads the bookmark.
        const std::string script = kToTheAutomaton + "322 move 292 457\n323 click 292 457\n325 move " + click +
                                   "\n326 click " + click + "\n330 key F8\n332 move 46 423\n333 click 46 423\n" +
                                   "335 move 300 380\n336 click 300 380\n520 dump away\n522 key F9\n" +
                                   "530 dump loaded\n530 snapshot loaded-a\n550 snapshot loaded-b\n";
        const TRunResult run = RunScripted(dir, QV_DEMO_GAME, 551, script, {}, kFixedFrames);
        ASSERT_EQ(run.exit, 0) << run.err;
        ExpectPrintedOnce(run.out, kTalkedTo);
        EXPECT_NE(ReadDumpedHero(Shot(dir, "away.txt")).x, 1200) << "the lamplighter walked off";
        EXPECT_EQ(ReadDumpedHero(Shot(dir, "loaded.txt")).x, 1200);
        EXPECT_EQ(DumpedPosition(dir, "loaded", "Character 2"), std::make_pair(kAutomatonWalkedTo, 330));
        const TSeen a = Seen(dir, "loaded-a");
        const TSeen b = Seen(dir, "loaded-b");
        EXPECT_GT(a.count, 150) << "on screen after the load";
        EXPECT_NEAR(a.MiddleX(), clickX, 25);
        EXPECT_GT(b.count, 150);
    }
}

// A scripted run on the fixed frame clock plays the same however fast the
// machine is, its 3D character included: two runs of the same input give
// the same pictures, pixel for pixel, from the first frame to the
// automaton standing and animating at the east end. (The stop stopwatch
// the first playable scene shifts the animations' timers by once read the
// machine's clock: the model's pose was a matter of how long the machine
// had been up.)
TEST(PlayerAutomaton, TwoRunsOfTheSameInputGiveTheSamePictures)
{
    const std::string script = "1 key Escape\n1 move 600 60\n2 key e\n"
                               "170 snapshot east-a\n200 snapshot east-b\n233 snapshot east-c\n";
    const char* const shots[] = {"frame1", "east-a", "east-b", "east-c"};
    TempDir first("qvsamerun"), second("qvsamerun");
    for (const TempDir* dir : {&first, &second})
    {
        const TRunResult run = RunScripted(*dir, QV_DEMO_GAME, 234, script, {}, kFixedFrames);
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.out.find("cannot be read"), std::string::npos) << run.out;
    }
    for (const char* shot : shots)
    {
        SCOPED_TRACE(shot);
        TRgbImage a, b;
        ASSERT_TRUE(a.Load(Shot(first, std::string(shot) + ".png")));
        ASSERT_TRUE(b.Load(Shot(second, std::string(shot) + ".png")));
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        EXPECT_EQ(a.DifferingPixels(b), 0) << "pixels that differ between the two runs";
    }
    for (const char* shot : {"east-a", "east-b", "east-c"})
        EXPECT_GT(Seen(first, shot).count, 150) << shot << ": the automaton is on the pictures compared";
}
