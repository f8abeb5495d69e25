// The timing rules of movie playback as pure functions of the times they
// look at (seconds as doubles), so they can be checked without waiting.
//
// Three clocks take part: the audio clock (the time of the sound being
// heard), the video clock (the time stamp of the picture on screen) and an
// external wall clock. The master clock is the audio clock while the movie
// plays sound and the external clock otherwise; pictures follow it.
#pragma once

#include <wx/gdicmn.h>

#include <cstdint>

namespace movie
{

// FFmpeg's "no time stamp" value taken as a double.
constexpr double kNoTime = static_cast<double>(INT64_MIN);
// Clock differences at or beyond this are not corrected (a jump in the time
// stamps, not drift).
constexpr double kNoSyncThreshold = 10.0;
// The least difference that a picture's delay corrects.
constexpr double kSyncThresholdMin = 0.01;

// A clock kept as a value, its drift against the wall clock and whether it
// stands still (paused): the reading is the value while paused, otherwise
// drift + now.
double ClockReading(bool paused, double value, double drift, double now);

// The external clock: while paused its value, otherwise it runs at `speed`
// from the moment `since` (seconds) at which it was set.
double ExternalClockReading(bool paused, double value, double drift, double since, double speed, double now);

// How long the current picture stays before the next one: `delay` (the last
// frame duration), 0 when the pictures lag the master clock by at least the
// threshold (the larger of 0.01 and the delay), twice the delay when they are
// that far ahead; plain `delay` when the difference is below the threshold
// or 10 s or more.
double TargetDelay(double delay, double videoClock, double masterClock);

// Whether a freshly decoded picture is dropped before it is queued: the
// pictures are late against the master clock by more than this picture's
// distance to the last shown one (both differences below 10 s, the distance
// positive).
bool DropEarly(double videoClock, double masterClock, double pts, double lastShownPts);

// Whether the picture due at `frameTimer` is passed over because the next
// one, `nextPts - pts` later, is already due at `now`.
bool DropLate(double now, double frameTimer, double pts, double nextPts);

// The frame timer after showing a picture `delay` long at `now`: it moves on
// by whole delays, at least one, so that a late picture does not make the
// following ones rush.
double AdvanceFrameTimer(double frameTimer, double delay, double now);

// A queued subtitle (shown from `pts` + start ms to `pts` + end ms) has
// expired when the video time is past its end, or past the start of the
// next queued subtitle. Display times are in milliseconds.
struct TSubtitleTimes
{
    double pts = 0;
    uint32_t startMs = 0;
    uint32_t endMs = 0;
};
bool SubtitleExpired(double videoTime, const TSubtitleTimes& current, const TSubtitleTimes* next);
// A subtitle is shown with every picture whose time stamp is at or after its
// start.
bool SubtitleDue(double picturePts, const TSubtitleTimes& subtitle);

// Where subtitle lines are centred: the configured point, or for (-1, -1)
// the middle of the render width, 100 pixels above its bottom.
wxPoint SubtitlePoint(const wxPoint& configured, int renderWidth, int renderHeight);

} // namespace movie
