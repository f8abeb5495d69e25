// FFmpeg's own messages (av_log: a demuxer's or decoder's complaints, the
// format dump of a cut-scene) go to the player's log, never to standard
// error: one callback of FFmpeg's log hands each line to the logging facade
// at the level that matches FFmpeg's (panic, fatal and error as errors,
// warnings as warnings, information as messages, verbose and debugging
// output as info), as long as FFmpeg's own level (av_log_set_level) lets it
// through. A line FFmpeg writes in several calls is gathered until its line
// end, per thread, so the sound and cut-scene threads never mix their lines.
// While FFmpeg's flag AV_LOG_SKIP_REPEATED is set, a line that repeats the
// one before is counted instead of written, and "Last message repeated N
// times" follows once another line comes, or when an empty message at the
// quiet level flushes it (as the cut-scene player does at its end).
#pragma once

namespace media
{

// Installs the callback (once per process; later calls do nothing). The
// media door (OpenInput) calls it before FFmpeg reads anything, and the
// player at its start, so that no message of FFmpeg's (swscale's too)
// reaches standard error.
void RouteFFmpegMessagesToLog();

// The level of the log at which a message of FFmpeg's level `avLevel`
// goes; -1 for FFmpeg's quiet level (no message).
int LogLevelOfFFmpegLevel(int avLevel);

} // namespace media
