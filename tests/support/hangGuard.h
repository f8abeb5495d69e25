// A bound on the steps of a test that would wait for ever if the behaviour
// the test checks were missing: an open of a FIFO that no one writes, a
// read of a device that has no end, a join of a thread stuck on a full
// pipe. A step still under way when its bound has passed fails the test,
// naming the step, and ends the test process at once (_exit): the step
// would never return, so the test could not go on. The bound is generous and
// only ends a hang; nothing measures how long a step takes.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace hangguard
{

class THangGuard
{
public:
    // Watches the step `step` from now on, for at most `seconds`.
    explicit THangGuard(std::string step, int seconds = 60) : m_seconds(seconds)
    {
        Step(std::move(step));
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
    void Step(std::string step)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_step = std::move(step);
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_seconds);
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
            ADD_FAILURE() << m_step << ": still waiting after " << m_seconds
                          << " s; it would wait for ever, and the test process ends here.";
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(1);
        }
    }

    const int m_seconds;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_step;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_over = false;
    std::thread m_watch;
};

} // namespace hangguard
