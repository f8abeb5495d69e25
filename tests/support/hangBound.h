// The one bound on every wait of a test that only guards against a hang: a
// player's run or one of its steps, an X server's start, a child's end, a
// line that a thread of the code under test is still to write. Reaching it
// fails the test; nothing measures how long the step took.
//
// It is generous on purpose: a run of the sanitizer build of the player on
// two cores shared with other work has taken over four minutes for what a
// quiet machine does in seconds, and a bound a slow machine can outlast
// would fail a test that has nothing wrong with it. A hang still fails,
// only later.
#pragma once

// In seconds; as a macro for the helper libraries in C as well (those
// loaded into the player: support/holdinit, support/xkill).
#define QV_HANG_BOUND_SECONDS 600

#ifdef __cplusplus
#include <chrono>

namespace hangbound
{
// In seconds, for the helpers that take a count of seconds.
constexpr int kSeconds = QV_HANG_BOUND_SECONDS;
constexpr std::chrono::seconds kBound{kSeconds};
// In milliseconds, for poll and the bounds of the code under test.
constexpr int kMilliseconds = kSeconds * 1000;

// The moment from which a wait that starts now has hung.
inline std::chrono::steady_clock::time_point Deadline()
{
    return std::chrono::steady_clock::now() + kBound;
}
} // namespace hangbound
#endif
