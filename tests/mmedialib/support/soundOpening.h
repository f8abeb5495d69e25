// Waiting for the streaming sound manager's loading thread: a sound has its
// source, gain and length once it has opened.
#pragma once

#include "mmedialib/soundFFMPEG.h"

#include <chrono>
#include <thread>

namespace soundtest
{

// Waits (up to 20 s) until the manager has opened every sound played so
// far; false when one is still opening.
inline bool WaitForOpen(const TSoundFFMPEG& sounds)
{
    for (int i = 0; i < 20000 && sounds.GetSoundsOpening() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return sounds.GetSoundsOpening() == 0;
}

} // namespace soundtest
