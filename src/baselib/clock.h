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

    // The seed a random sequence takes from the time where it starts (the
    // game's rand() when a game database is built, the particles' state
    // when an emitter is set up): the wall clock's whole seconds, or, after
    // SetSeedsFromClock(true), the whole seconds of NowMs(). The shell's
    // fixed frame clock (QV_TEST_FRAME_MS) asks for the latter: that clock
    // reads the same at the same frame of every run, so a scripted run
    // draws the same numbers twice.
    static uint32_t TimeSeed();
    static void SetSeedsFromClock(bool fromClock);

private:
    friend class TTestClock;
    static std::atomic<const std::atomic<int64_t>*> s_testTime;
    static std::atomic<bool> s_seedsFromClock;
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
