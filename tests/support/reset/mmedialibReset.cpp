// The sound and video library's process-wide state as a fresh process has
// it (processReset.h): the cut-scene player's hold on the sound manager and
// its picture and event-wait hooks, and the audio device's opener (a test's
// loopback device) and shut-down.
#include "mmedialib/movie_ffmpeg.h"
#include "mmedialib/soundStream.h"
#include "support/processReset.h"

namespace
{
void ResetMmedialib()
{
    TMovie::ResetSoundForTests();
    TMovie::pictureHook = nullptr;
    TMovie::beforeEventWait = nullptr;
    soundengine::priv::AudioDevice::resetForTests();
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetMmedialib);
} // namespace
