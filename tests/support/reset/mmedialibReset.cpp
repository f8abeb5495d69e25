// The sound and video library's process-wide state as a fresh process has
// it (processReset.h): the cut-scene player's hold on the sound manager and
// its picture hook.
#include "mmedialib/movie_ffmpeg.h"
#include "support/processReset.h"

namespace
{
void ResetMmedialib()
{
    TMovie::ResetSoundForTests();
    TMovie::pictureHook = nullptr;
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetMmedialib);
} // namespace
