// A bound on the steps of a test that would wait for ever if the behaviour
// the test checks were missing: an open of a FIFO that no one writes, a
// read of a device that has no end, a join of a thread stuck on a full
// pipe. A step still under way when its bound has passed fails the test,
// naming the step. With a release (for a FIFO: FifoRelease), the guard then
// frees the step, so that the test goes on to its next case, each case
// failing at its own bound (a step may wait more than once: an open, then
// another open of the same FIFO by another name; it is let go up to
// kReleases times). Without a release, or when the step is still under way
// a bound after its last release, the test process ends at once (_exit):
// the step would never return. The bound is the suite's one bound on a hang
// (hangBound.h); nothing measures how long a step takes.
#pragma once

#include "support/hangBound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace hangguard
{

// Frees a step that waits on the FIFO `path` (an open for reading or for
// writing, a read): the FIFO is opened for both, which completes the waiting
// open, and closed again, so that a read then finds its end.
inline std::function<void()> FifoRelease(const std::string& path)
{
    return [path] {
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
    };
}

class THangGuard
{
public:
    // Watches the step `step` from now on, for at most the bound.
    explicit THangGuard(std::string step, std::function<void()> release = nullptr)
    {
        Step(std::move(step), std::move(release));
        m_watch = std::thread([this] { Watch(); });
    }
    // The steps are over: the watch ends.
    ~THangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_changed.notify_all();
        m_watch.join();
    }
    THangGuard(const THangGuard&) = delete;
    THangGuard& operator=(const THangGuard&) = delete;

    // The next step (a case of a table): it gets a bound of its own.
    void Step(std::string step, std::function<void()> release = nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_step = std::move(step);
        m_release = std::move(release);
        m_released = 0;
        m_deadline = hangbound::Deadline();
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_over)
        {
            const auto deadline = m_deadline;
            if (m_changed.wait_until(lock, deadline, [this, deadline] { return m_over || m_deadline != deadline; }))
                continue;
            if (m_release && m_released < kReleases)
            {
                ADD_FAILURE() << m_step << ": still waiting after " << hangbound::kSeconds
                              << " s; it would wait for ever, and is let go now.";
                m_release();
                ++m_released;
                m_deadline = hangbound::Deadline();
                continue;
            }
            ADD_FAILURE() << m_step << ": still waiting after " << hangbound::kSeconds << " s"
                          << (m_released > 0 ? " and a release" : "")
                          << "; it would wait for ever, and the test process ends here.";
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(1);
        }
    }

    static constexpr int kReleases = 4;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_step;
    std::function<void()> m_release;
    int m_released = 0; // releases of this step so far
    std::chrono::steady_clock::time_point m_deadline;
    bool m_over = false;
    std::thread m_watch;
};

} // namespace hangguard
