// The demo's sounds end to end: the real player under the suite's X server,
// its audio device OpenAL Soft's wave writer, and what it wrote judged in
// windows of 100 ms by the tones heard in them. The demo's tones are 220 Hz
// (the lantern room's music), 440 Hz (the lamplighter's steps) and 880 Hz
// (a sound of the start action); a window of 100 ms holds whole periods of
// each, so a tone adds nothing to another's measure.
//
// The game's clock is the wall clock and the wave writer writes at its
// rate, so the windows show what was heard when; how many frames the
// player drew meanwhile (few a second on a loaded machine) does not enter.
// A run therefore goes on until the capture itself shows the walk over, and
// the checks allow a stream that ran dry for a moment on a busy machine.
//
// Each run has an X server of its own. The player mutes every sound while
// its window has no input focus, and on the X server that a parallel test
// run shares, the window of any player that starts later takes the focus
// (there is no window manager to hand it back): the run's sound would stop
// at that moment and never come back.
#include "playerRun.h"

#include "pcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace playertest;

constexpr double kMusicHz = 220.0;
constexpr double kStepsHz = 440.0;
constexpr double kSoundHz = 880.0;
// A tone is heard in a window from this amplitude on (full scale 1; the
// demo's tones reach about 0.2 and more, halved music about 0.1).
constexpr double kHeard = 0.04;
// A channel is favoured when it carries this many times the other's.
constexpr double kFavoured = 2.0;
// Windows without steps after the last one that end a run: the walk is over.
constexpr size_t kStillWindows = 15;

// One 100 ms window of a stereo capture: each tone's amplitude on the left
// (0) and the right (1) channel.
struct TWindow
{
    double music[2];
    double steps[2];
    double sound[2];

    static double Louder(const double (&tone)[2]) { return std::max(tone[0], tone[1]); }
    bool Music() const { return Louder(music) >= kHeard; }
    bool Steps() const { return Louder(steps) >= kHeard; }
    bool Sound() const { return Louder(sound) >= kHeard; }
    bool StepsLeft() const { return Steps() && steps[0] > kFavoured * steps[1]; }
    bool StepsRight() const { return Steps() && steps[1] > kFavoured * steps[0]; }
};

std::vector<TWindow> Windows(const pcm::Capture& capture)
{
    std::vector<TWindow> windows;
    if (capture.channels != 2 || capture.rate < 10)
        return windows;
    const size_t length = static_cast<size_t>(capture.rate) / 10;
    for (size_t at = 0; at + length <= capture.Frames(); at += length)
    {
        TWindow w{};
        for (int channel = 0; channel < 2; ++channel)
        {
            w.music[channel] = pcm::ToneAmplitude(capture, channel, at, at + length, kMusicHz);
            w.steps[channel] = pcm::ToneAmplitude(capture, channel, at, at + length, kStepsHz);
            w.sound[channel] = pcm::ToneAmplitude(capture, channel, at, at + length, kSoundHz);
        }
        windows.push_back(w);
    }
    return windows;
}

// The index of the first (last) window where `heard` holds, or the number of
// windows when none does.
template <typename THeard>
size_t First(const std::vector<TWindow>& windows, THeard heard)
{
    return static_cast<size_t>(std::find_if(windows.begin(), windows.end(), heard) - windows.begin());
}
template <typename THeard>
size_t Last(const std::vector<TWindow>& windows, THeard heard)
{
    const auto at = std::find_if(windows.rbegin(), windows.rend(), heard);
    return at == windows.rend() ? windows.size() : static_cast<size_t>(windows.rend() - at) - 1;
}

// The walk is over in the capture: steps were heard, then none for
// kStillWindows windows.
bool WalkOver(const std::vector<TWindow>& windows)
{
    const size_t last = Last(windows, [](const TWindow& w) { return w.Steps(); });
    return last < windows.size() && windows.size() - last > kStillWindows;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// What a run left: its exit code, its standard error, and the windows of
// its capture up to where the run was judged complete (the rest is the
// shut-down, which stops every sound).
struct TSoundRun
{
    int exit = -1;
    std::string err;
    bool closed = false; // the capture's sizes were written: the device was closed at the exit
    std::vector<TWindow> windows;
};

// Runs the player on `game` with the wave writer as its audio device
// (capture in <dir>/capture.wav). With `frames` 0 the run is watched and
// ended by the quit signal (the normal quit) once the capture shows the walk
// over; otherwise the player quits after `frames` frames.
TSoundRun RunWithWaveCapture(const TempDir& dir, const std::string& game, const std::vector<std::string>& options,
                             int frames)
{
    const std::string capturePath = dir.Path("capture.wav");
    std::vector<std::string> environment = WaveCaptureEnvironment(dir);
    std::vector<std::string> args = {"-w", "--no-dialogs"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(game);
    // A bound for a watched run too, should its end never be heard.
    const int bound = frames > 0 ? frames : 200000;
    TSoundRun result;
    // The player's window keeps the focus on a display of its own.
    const TOwnDisplay display;
    if (display.Display().empty())
    {
        result.err = "no X server of the run's own (Xvfb) started";
        return result;
    }
    environment.push_back("QV_TEST_FRAMES=" + std::to_string(bound));
    environment.push_back("DISPLAY=" + display.Display());
    TPlayerRun run(dir, args, environment);
    if (!run.Started())
    {
        result.err = "the player did not start";
        return result;
    }
    size_t judged = SIZE_MAX;
    if (frames == 0)
    {
        // Watched until the walk is over. The watch also ends when the
        // player closed its device (it quit), when the walk is not over 60 s
        // after the music began (or 60 s into the capture when no music was
        // heard at all), and when nothing more was written within the bound
        // on a hang (the player is gone or hangs). The capture is read once
        // a second.
        size_t written = 0;
        auto stalled = hangbound::Deadline();
        while (std::chrono::steady_clock::now() < stalled)
        {
            run.Wait(1);
            pcm::Capture capture;
            const bool read = pcm::ReadWave(capturePath, capture);
            const std::vector<TWindow> windows = Windows(capture);
            const size_t music = First(windows, [](const TWindow& w) { return w.Music(); });
            if (WalkOver(windows) || (read && !capture.sizesOpen) ||
                windows.size() > (music < windows.size() ? music : 0) + 600)
            {
                judged = windows.size();
                break;
            }
            if (capture.Frames() > written)
                stalled = hangbound::Deadline();
            written = capture.Frames();
        }
        run.Signal(SIGTERM);
    }
    result.exit = run.Wait();
    result.err = run.Stderr();
    pcm::Capture capture;
    std::string error;
    const bool read = pcm::ReadWave(capturePath, capture, &error);
    if (!read)
        result.err += "\nthe capture does not read: " + error;
    result.closed = read && !capture.sizesOpen;
    result.windows = Windows(capture);
    result.windows.resize(std::min(result.windows.size(), judged));
    return result;
}

// The demo with the lamplighter starting at the room's west end, (60, 338)
// instead of the doormat's (320, 338) in the middle of the first view,
// without the opening cut-scene (his walk from the cellar door would be a
// stretch of steps of its own) and with the walk to the east end (the "e"
// key's action part) at the end of the start action: the walk takes him
// from left of the view's centre to its right; <dir>/packed/game.qor.
//
// The view follows him at 220 pixels a second instead of the demo's 300,
// slower than he walks there (about 250). Following moves the view a whole
// step, the time since the last frame at the scroll speed, whenever he is
// right of its middle, and his steps' balance is taken from where he
// stands in the view at most twice a second. A view faster than him gains
// on him, and where frames come 400 to 500 ms apart (a very busy machine)
// its steps of up to 150 pixels can carry it past him before it reaches
// the room's east end: he is then shown, and rightly heard, left of the
// middle after he was heard on the right, up to his last steps. A slower
// view never catches him while he walks, so from the middle on he stays
// right of it at any frame rate.
::testing::AssertionResult PackStartingInTheWest(const TempDir& dir)
{
    std::string project = ReadText(QV_DEMO_PROJECT);
    if (!ReplaceIn(project, "GameScrollSpeed=\"300\"", "GameScrollSpeed=\"220\"", "<Game name = "))
        return ::testing::AssertionFailure() << "the game's scroll speed is not 300";
    if (!ReplaceIn(project, "<ObjectPosition x=\"320\" y=\"338\"/>", "<ObjectPosition x=\"60\" y=\"338\"/>",
                   "<Object name = \"Doormat\""))
        return ::testing::AssertionFailure() << "the doormat is not the lamplighter's start place at (320, 338)";
    if (!RemoveTheOpening(project) ||
        !ReplaceIn(project, "</ActionActionParts>",
                   "<Link parentLink = \"F\" id=\"9\" tableId=\"8\" LinkAny = \"F\"/></ActionActionParts>",
                   "name = \"Start action\""))
        return ::testing::AssertionFailure() << "the start action's opening or its end is not where it was";
    return PackVariant(dir, project);
}

// Per 100 ms window of the demo's capture: the room's music from the first
// scene on; the start action's chime once; the steps while the lamplighter
// walks, louder on the left while he is left of the view's centre and on
// the right at the east end, gone when he stands. "MusicVolume = 50" in
// "config.ini" halves the music and leaves the chime and the steps; "-ns"
// is silent. Every run ends with exit code 0.
TEST(PlayerSound, DemoMusicChimeAndStepsInAWaveCapture)
{
    struct TCase
    {
        const char* name;
        std::string config; // "config.ini" in the game's settings folder; empty: none
        std::vector<std::string> options;
    };
    const TCase cases[] = {
        {"normal", "", {}}, {"music at 50", "MusicVolume = 50\n", {}}, {"no sounds", "", {"-ns"}}};
    double normalMusic = 0.0, normalSteps = 0.0, normalChime = 0.0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvsound");
        if (!c.config.empty())
            WriteText(SettingsFile(dir), c.config);
        ASSERT_TRUE(PackStartingInTheWest(dir));
        const bool silent = !c.options.empty();
        // Without sounds there is nothing to watch for: 300 frames are at
        // least 1.5 s, past the music's start and the start of the walk.
        const TSoundRun run = RunWithWaveCapture(dir, dir.Path("packed/game.qor"), c.options, silent ? 300 : 0);
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_TRUE(run.closed) << "the capture's sizes were never written";
        const std::vector<TWindow>& windows = run.windows;
        ASSERT_GT(windows.size(), 10u) << run.err;
        if (silent)
        {
            for (size_t i = 0; i < windows.size(); ++i)
            {
                const TWindow& w = windows[i];
                EXPECT_FALSE(w.Music() || w.Steps() || w.Sound()) << "window " << i;
            }
            continue;
        }

        // The music from the first scene on: allowing a stream that ran dry
        // for a moment, it is heard in nearly every window, and on both sides.
        const size_t music = First(windows, [](const TWindow& w) { return w.Music(); });
        ASSERT_LT(music, windows.size()) << "no music";
        size_t unheard = 0;
        std::vector<double> musicLevels;
        for (size_t i = music; i < windows.size(); ++i)
        {
            const TWindow& w = windows[i];
            unheard += !w.Music();
            // Where the stream ran dry, what is left is the edge of its
            // last buffer: too faint to have a side.
            if (!w.Music())
                continue;
            EXPECT_LE(std::abs(w.music[0] - w.music[1]), 0.2 * TWindow::Louder(w.music) + 1e-3)
                << "music off centre in window " << i;
            musicLevels.push_back(TWindow::Louder(w.music));
        }
        // At most one window in ten without it: on a loaded two-core machine
        // the streaming thread can be held off long enough for a source to
        // run dry for half a second (it then restarts and plays on).
        EXPECT_LE(unheard * 10, windows.size() - music) << unheard << " windows without music";

        // The start action's chime of 0.3 s: heard once, in a stretch of a
        // few windows (0.3 s falls into up to four).
        const size_t chime = First(windows, [](const TWindow& w) { return w.Sound(); });
        const size_t chimeEnd = Last(windows, [](const TWindow& w) { return w.Sound(); });
        ASSERT_LT(chime, windows.size()) << "no chime";
        EXPECT_LE(chimeEnd - chime, 5u) << "880 Hz heard from window " << chime << " to " << chimeEnd;
        double chimeLevel = 0.0;
        for (size_t i = chime; i <= chimeEnd; ++i)
            chimeLevel = std::max(chimeLevel, TWindow::Louder(windows[i].sound));

        // The steps: heard over one stretch, gone after it.
        const size_t first = First(windows, [](const TWindow& w) { return w.Steps(); });
        const size_t last = Last(windows, [](const TWindow& w) { return w.Steps(); });
        ASSERT_LT(first, windows.size()) << "no steps";
        // Whether the steps come after the music is not judged: the music
        // is played at the first scene and the steps frames later, and each
        // is opened by a loading thread and heard once that open is done, so
        // on a busy machine a quick open of the steps may beat a slow one of
        // the music stream (only sounds played in one pass keep their order).
        EXPECT_GE(windows.size() - last, kStillWindows) << "the steps last to the end";
        std::vector<double> stepLevels;
        bool left = false;
        size_t lastLeft = 0, firstRight = windows.size();
        for (size_t i = first; i <= last; ++i)
        {
            const TWindow& w = windows[i];
            if (!w.Steps())
                continue;
            stepLevels.push_back(TWindow::Louder(w.steps));
            if (w.StepsLeft())
            {
                left = true;
                lastLeft = i;
            }
            if (w.StepsRight())
                firstRight = std::min(firstRight, i);
        }
        EXPECT_GE(stepLevels.size() * 10, (last - first + 1) * 7) << "steps heard in too few windows of the walk";
        EXPECT_TRUE(left) << "no window of steps louder on the left";
        EXPECT_LT(lastLeft, firstRight) << "steps louder on the left after some louder on the right";
        EXPECT_TRUE(windows[last].StepsRight()) << "the last steps are not louder on the right";

        if (c.config.empty())
        {
            normalMusic = Median(musicLevels);
            normalSteps = Median(stepLevels);
            normalChime = chimeLevel;
            continue;
        }
        ASSERT_GT(normalMusic, 0.0);
        ASSERT_GT(normalSteps, 0.0);
        ASSERT_GT(normalChime, 0.0);
        EXPECT_NEAR(Median(musicLevels) / normalMusic, 0.5, 0.1);
        EXPECT_NEAR(Median(stepLevels) / normalSteps, 1.0, 0.15);
        EXPECT_NEAR(chimeLevel / normalChime, 1.0, 0.15);
    }
}

} // namespace
