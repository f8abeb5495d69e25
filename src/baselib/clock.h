// The millisecond clock every timer of the player reads.
//
// It is monotonic (a change of the wall clock never moves it). Tests install
// a TTestClock, which replaces the time source while it lives, so that timed
// behaviour is driven without sleeping.
#pragma once

#include <atomic>
#include <cstdint>

class TClock
{
public:
    // Milliseconds since an arbitrary fixed point; never goes backwards.
    static int64_t NowMs();

private:
    friend class TTestClock;
    static std::atomic<const std::atomic<int64_t>*> s_testTime;
};

// While alive, TClock::NowMs() answers this clock's time. Not nestable.
class TTestClock
{
public:
    explicit TTestClock(int64_t startMs = 1000000);
    ~TTestClock();
    TTestClock(const TTestClock&) = delete;
    TTestClock& operator=(const TTestClock&) = delete;

    void Advance(int64_t ms) { m_now.fetch_add(ms); }
    void Set(int64_t ms) { m_now.store(ms); }
    int64_t Now() const { return m_now.load(); }

private:
    std::atomic<int64_t> m_now;
};
