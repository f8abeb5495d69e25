// The movie timing rules and the subtitle text, given the times and texts
// directly.
#include "mmedialib/movieSubtitleText.h"
#include "mmedialib/movieTiming.h"

#include <gtest/gtest.h>

using namespace movie;

TEST(MovieTiming, TargetDelayHoldsShortensOrDoublesThePicture)
{
    const double d = 0.04;
    struct Case
    {
        const char* what;
        double delay, video, master, expected;
    };
    // The difference is video minus master. At 40 ms a frame, 30 ms either way changes nothing,
    // while 40 ms behind cuts the delay to zero and 40 ms ahead doubles it. The correction is
    // limited to one frame duration per picture: 11 ms ahead at 2 ms a frame gives 4 ms, not 13.
    const Case cases[] = {
        {"in step", d, 5.000, 5.000, d},
        {"slightly behind", d, 5.000, 5.030, d},
        {"behind by the frame duration", d, 5.000, 5.040, 0.0},
        {"far behind", d, 5.000, 9.000, 0.0},
        {"ahead by the frame duration", d, 5.040, 5.000, 2 * d},
        {"slightly ahead", d, 5.030, 5.000, d},
        {"behind by 10 s or more: a jump, not drift", d, 5.000, 15.000, d},
        {"ahead by 10 s or more", d, 20.000, 5.000, d},
        // Very short frames still correct 10 ms and more.
        {"short frame, 5 ms behind", 0.002, 5.000, 5.005, 0.002},
        {"short frame, 11 ms behind", 0.002, 5.000, 5.011, 0.0},
        {"short frame, 11 ms ahead", 0.002, 5.011, 5.000, 0.004},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(TargetDelay(c.delay, c.video, c.master), c.expected);
    }
}

TEST(MovieTiming, EarlyAndLateDrops)
{
    struct Early
    {
        const char* what;
        double video, master, pts, last;
        bool drop;
    };
    // A picture is dropped when the master clock leads the video clock by more than the distance
    // from the last shown picture. In the second row the lead is 0.10 s and the distance 0.04 s. A
    // distance of zero or less never drops. In the last row the lead of 12 s exceeds the distance
    // of 10.04 s, yet gaps that large count as a jump and the picture stays.
    const Early early[] = {
        {"in step", 2.00, 2.00, 2.04, 2.00, false},
        {"late by more than the distance", 2.00, 2.10, 2.04, 2.00, true},
        {"late by less than the distance", 2.00, 2.03, 2.04, 2.00, false},
        {"picture before the last shown", 2.00, 2.50, 1.96, 2.00, false},
        {"same time stamp as the last shown", 2.00, 2.50, 2.00, 2.00, false},
        {"clocks 10 s apart", 2.00, 12.50, 2.04, 2.00, false},
        {"time stamps 10 s apart", 2.00, 14.00, 12.04, 2.00, false},
    };
    for (const Early& c : early)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DropEarly(c.video, c.master, c.pts, c.last), c.drop);
    }
    // Two pictures queued, the second due at 1.04: at 1.05 the first is
    // passed over, at 1.04 it is still shown.
    EXPECT_TRUE(DropLate(1.05, 1.00, 3.00, 3.04));
    // The due time is the frame timer plus the distance of the two time stamps, 1.00 + (3.04 -
    // 3.00). The comparison is strict, so the exact moment does not drop yet.
    EXPECT_FALSE(DropLate(1.04, 1.00, 3.00, 3.04));
    EXPECT_FALSE(DropLate(1.02, 1.00, 3.00, 3.04));
}

TEST(MovieTiming, FrameTimerMovesInWholeDelays)
{
    // At least one step is made even when the delay has not fully passed. When late, the timer
    // takes as many whole steps as fit: 0.13 / 0.04 is 3.25, so it moves 3 * 0.04 to 1.12 and not
    // to the current time, which keeps the rhythm of the pictures. A zero delay has no step count
    // and needs its own case.
    EXPECT_DOUBLE_EQ(AdvanceFrameTimer(1.0, 0.04, 1.01), 1.04);  // early: one step
    EXPECT_DOUBLE_EQ(AdvanceFrameTimer(1.0, 0.04, 1.13), 1.12);  // 3 steps late
    EXPECT_DOUBLE_EQ(AdvanceFrameTimer(1.0, 0.0, 5.0), 1.0);     // no delay: unchanged
}

TEST(MovieTiming, Clocks)
{
    // The drift is the clock's value less the time it was set, 3 - 100 = -97. Adding the current
    // time gives the reading, -97 + 100.5 = 3.5; a paused clock returns the stored value instead.
    EXPECT_DOUBLE_EQ(ClockReading(false, 3.0, -97.0, 100.5), 3.5);
    EXPECT_DOUBLE_EQ(ClockReading(true, 3.0, -97.0, 100.5), 3.0);
    // Set to 3 at 100 s with drift -97: at full speed it runs with the wall
    // clock, at 0.9 it has lost 10% of the time since.
    EXPECT_DOUBLE_EQ(ExternalClockReading(false, 3.0, -97.0, 100.0, 1.0, 102.0), 5.0);
    // Two seconds have passed since the clock was set, so the loss is 2 * (1 - 0.9) = 0.2 and 5.0
    // becomes 4.8. The speed has no exact binary form, hence the tolerance.
    EXPECT_NEAR(ExternalClockReading(false, 3.0, -97.0, 100.0, 0.9, 102.0), 4.8, 1e-9);
    EXPECT_DOUBLE_EQ(ExternalClockReading(true, 3.0, -97.0, 100.0, 0.9, 102.0), 3.0);
}

TEST(MovieTiming, SubtitleExpiryAndDueTime)
{
    // The time stamp is in seconds, the start and end offsets from it in milliseconds. The first
    // subtitle runs from 10.0 to 12.0, the second from 11.5 to 13.0, so they overlap.
    const TSubtitleTimes first{10.0, 0, 2000};
    const TSubtitleTimes second{11.0, 500, 2000};
    struct Case
    {
        const char* what;
        double videoTime;
        bool hasNext;
        bool expired;
    };
    const Case cases[] = {
        {"shown", 11.2, false, false},
        {"at its end", 12.0, false, false},
        {"past its end", 12.01, false, true},
        {"the next not started yet", 11.5, true, false},
        {"the next has started", 11.51, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A null next subtitle leaves only the subtitle's own end to decide. With a next one, its
        // start can end the current one early, here at 11.5 instead of 12.0.
        EXPECT_EQ(SubtitleExpired(c.videoTime, first, c.hasNext ? &second : nullptr), c.expired);
    }
    EXPECT_FALSE(SubtitleDue(11.4, second));
    // The start itself counts as due, while expiry needs a later time: at exactly 11.5 the second
    // subtitle is due and the first has not yet expired.
    EXPECT_TRUE(SubtitleDue(11.5, second));
}

TEST(MovieTiming, SubtitlePoint)
{
    // Only -1 in both coordinates asks for the default place: half the width, rounded down, and
    // 100 pixels above the bottom. With a single -1 the point is returned unchanged.
    EXPECT_EQ(SubtitlePoint(wxPoint(-1, -1), 1024, 768), wxPoint(512, 668));
    EXPECT_EQ(SubtitlePoint(wxPoint(-1, -1), 1023, 600), wxPoint(511, 500));
    EXPECT_EQ(SubtitlePoint(wxPoint(300, 40), 1024, 768), wxPoint(300, 40));
    EXPECT_EQ(SubtitlePoint(wxPoint(-1, 40), 1024, 768), wxPoint(-1, 40));
}

TEST(MovieSubtitleText, AssEventsBecomeLines)
{
    struct Case
    {
        const char* what;
        const char* ass;
        const char* text;
    };
    // The text starts after the eighth comma of an event, or after the ninth on a Dialogue line,
    // so later commas belong to it. Braces are matched by depth, which is why the nested case
    // leaves only d. Lines with too few commas or no text vanish without leaving a blank line
    // between their neighbours. The doubled backslashes are single ones in the tested string.
    const Case cases[] = {
        {"event as decoders give it", "0,0,Default,,0,0,0,,Hello", "Hello"},
        {"override block and \\N", "0,0,Default,,0,0,0,,{\\i1}Hello\\Nworld", "Hello\nworld"},
        {"\\n and \\h", "0,0,Default,,0,0,0,,a\\nb\\hc", "a\nb c"},
        {"other escapes drop their letter", "0,0,Default,,0,0,0,,x\\iy\\", "xy"},
        {"nested braces", "0,0,Default,,0,0,0,,{a{b}c}d", "d"},
        {"stray closing brace", "0,0,Default,,0,0,0,,a}b", "ab"},
        {"commas in the text stay", "0,0,Default,,0,0,0,,one, two", "one, two"},
        {"trailing line ends stripped", "0,0,Default,,0,0,0,,Hi\\N\r", "Hi"},
        {"empty text", "0,0,Default,,0,0,0,,", ""},
        {"too few commas", "0,0,Default,Hello", ""},
        {"Dialogue line", "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\b1}Bold\\Nline", "Bold\nline"},
        {"Dialogue lines", "Dialogue: 0,a,b,S,,0,0,0,,One\r\nDialogue: 0,a,b,S,,0,0,0,,Two\n", "One\nTwo"},
        {"malformed Dialogue between good ones",
         "Dialogue: 0,a,b,S,,0,0,0,,One\nDialogue: 0,a,b,Two\nDialogue: 0,a,b,S,,0,0,0,,Three", "One\nThree"},
        {"malformed event between good ones", "0,0,S,,0,0,0,,One\n1,0,S,Two\n2,0,S,,0,0,0,,Three", "One\nThree"},
        {"empty event between good ones", "0,0,S,,0,0,0,,One\n1,0,S,,0,0,0,,\n2,0,S,,0,0,0,,Three",
         "One\nThree"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExtractAssText(c.ass), c.text);
    }
}
