/*
 * Decides from the times passed in when pictures and subtitles are shown, held or passed over,
 * keeping no state between calls. DropEarly acts before a picture is queued. Later video_refresh
 * feeds TargetDelay's result to AdvanceFrameTimer and hands the advanced timer to DropLate.
 */
#include "mmedialib/movieTiming.h"

#include <algorithm>
#include <cmath>

namespace movie
{

double ClockReading(bool paused, double value, double drift, double now)
{
    return paused ? value : drift + now;
}

double ExternalClockReading(bool paused, double value, double drift, double since, double speed, double now)
{
    if (paused)
        return value;
    // Set to 5 at since 100, the drift is -95; at now 110 and speed 0.9 this gives 15 - 1 = 14.
    return drift + now - (now - since) * (1.0 - speed);
}

double TargetDelay(double delay, double videoClock, double masterClock)
{
    const double diff = videoClock - masterClock;
    const double threshold = std::max(kSyncThresholdMin, delay);
    // A master clock still at kNoTime fails this test, so the delay stays unchanged.
    if (std::fabs(diff) < kNoSyncThreshold)
    {
        if (diff <= -threshold)
            return 0.0;
        if (diff >= threshold)
            return 2.0 * delay;
    }
    return delay;
}

bool DropEarly(double videoClock, double masterClock, double pts, double lastShownPts)
{
    const double clockdiff = videoClock - masterClock;
    const double ptsdiff = pts - lastShownPts;
    return std::fabs(clockdiff) < kNoSyncThreshold && ptsdiff > 0 && ptsdiff < kNoSyncThreshold &&
           clockdiff + ptsdiff < 0;
}

bool DropLate(double now, double frameTimer, double pts, double nextPts)
{
    return now > frameTimer + (nextPts - pts);
}

double AdvanceFrameTimer(double frameTimer, double delay, double now)
{
    // Keeps a zero delay out of the division below.
    if (delay <= 0)
        return frameTimer;
    // Timer 10, delay 0.04, now 10.1: floor(2.5) is 2, giving 10.08.
    return frameTimer + delay * std::max(1.0, std::floor((now - frameTimer) / delay));
}

bool SubtitleExpired(double videoTime, const TSubtitleTimes& current, const TSubtitleTimes* next)
{
    // The float division keeps fractions: 1500 ms become 1.5 s.
    if (videoTime > current.pts + static_cast<float>(current.endMs) / 1000)
        return true;
    return next && videoTime > next->pts + static_cast<float>(next->startMs) / 1000;
}

bool SubtitleDue(double picturePts, const TSubtitleTimes& subtitle)
{
    return picturePts >= subtitle.pts + static_cast<float>(subtitle.startMs) / 1000;
}

wxPoint SubtitlePoint(const wxPoint& configured, int renderWidth, int renderHeight)
{
    if (configured.x == -1 && configured.y == -1)
        return wxPoint(renderWidth / 2, renderHeight - 100);
    return configured;
}

} // namespace movie
