#include "baselib/clock.h"

#include <chrono>

std::atomic<const std::atomic<int64_t>*> TClock::s_testTime{nullptr};

int64_t TClock::NowMs()
{
    if (const std::atomic<int64_t>* t = s_testTime.load())
        return t->load();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TTestClock::TTestClock(int64_t startMs) : m_now(startMs)
{
    TClock::s_testTime.store(&m_now);
}

TTestClock::~TTestClock()
{
    TClock::s_testTime.store(nullptr);
}
