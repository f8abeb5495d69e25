/*
 * Answers with the steady clock, or with the counter that a living TTestClock has put in
 * s_testTime; TimeSeed has its own switch between the wall clock and NowMs.
 */
#include "baselib/clock.h"

#include <chrono>
#include <ctime>

std::atomic<const std::atomic<int64_t>*> TClock::s_testTime{nullptr};
std::atomic<bool> TClock::s_seedsFromClock{false};

int64_t TClock::NowMs()
{
    if (const std::atomic<int64_t>* t = s_testTime.load())
        return t->load();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t TClock::TimeSeed()
{
    if (s_seedsFromClock.load())
        return static_cast<uint32_t>(NowMs() / 1000);
    return static_cast<uint32_t>(std::time(nullptr));
}

void TClock::SetSeedsFromClock(bool fromClock)
{
    s_seedsFromClock.store(fromClock);
}

TTestClock::TTestClock(int64_t startMs) : m_now(startMs)
{
    TClock::s_testTime.store(&m_now);
}

TTestClock::~TTestClock()
{
    // Unhooks m_now before it is destroyed, since s_testTime points into this object.
    TClock::s_testTime.store(nullptr);
}
