// Waiting for the streaming sound manager's loading thread: a sound has its
// source, gain and length once it has opened.
#pragma once

#include "mmedialib/soundFFMPEG.h"
#include "support/hangBound.h"

#include <chrono>
#include <thread>

namespace soundtest
{

// Waits (up to the bound on a hang) until the manager has opened every
// sound played so far; false when one is still opening.
inline bool WaitForOpen(const TSoundFFMPEG& sounds)
{
    const auto deadline = hangbound::Deadline();
    while (sounds.GetSoundsOpening() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return sounds.GetSoundsOpening() == 0;
}

} // namespace soundtest
