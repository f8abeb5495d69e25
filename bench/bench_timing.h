// Comparable measurements: a benchmark with a target times its subject and
// its baseline side by side and reports the measured ratio beside the target.
//
// Each iteration runs the subject and the baseline once each, on the same
// input, with the order alternating from one iteration to the next, so both
// see the same warm memory; a warm-up round runs both before anything is
// timed. Each side is timed in processor time of the benchmark thread, so
// other processes of a shared machine do not change the ratio. The
// iteration time Google Benchmark shows is the subject's (manual time:
// register with UseManualTime()). Work that belongs to neither side (making
// a fresh database, touching the input bytes) runs untimed, right before
// its side.
//
// Counters: subject_ms and baseline_ms (medians over the iterations), ratio
// (of those medians), target, and meets (1 when the ratio meets the target).
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_timing
{
enum class TGoal
{
    // ratio = subject time / baseline time, at most the target ("at most 4x
    // the bare parse").
    eTimeAtMost,
    // ratio = baseline time / subject time, at least the target ("2.5x the
    // throughput of zlib").
    eSpeedAtLeast,
};

// The processor time the calling thread has used, in seconds.
inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The processor time the whole process has used (every thread), in seconds.
inline double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds of processor time that one call of `work` takes on this thread
// (what the call itself costs, kernel work for it included; time the thread
// waits while other processes of a shared machine run is left out).
template <class Work>
double TimeOnce(Work&& work)
{
    const double start = ThreadSeconds();
    work();
    const double end = ThreadSeconds();
    benchmark::ClobberMemory();
    return end - start;
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Sets `name` and the target counters for a figure measured against a fixed
// target (a throughput, bytes of memory).
inline void ReportFigure(benchmark::State& state, const char* name, double value, TGoal goal, double target)
{
    const bool meets = goal == TGoal::eTimeAtMost ? value <= target : value >= target;
    state.counters[name] = value;
    state.counters["target"] = target;
    state.counters["meets"] = meets ? 1 : 0;
}

// Times each iteration of one side alone, for a figure held to a fixed
// target: Median() is the median iteration time in seconds.
class TSingleTiming
{
public:
    explicit TSingleTiming(benchmark::State& state) : m_state(state) {}

    template <class Work>
    void Run(Work&& work)
    {
        const double seconds = TimeOnce(work);
        m_times.push_back(seconds);
        m_state.SetIterationTime(seconds);
    }
    double Median() const { return bench_timing::Median(m_times); }

private:
    benchmark::State& m_state;
    std::vector<double> m_times;
};

class TPairTiming
{
public:
    TPairTiming(benchmark::State& state, TGoal goal, double target, const char* baselineName)
        : m_state(state), m_goal(goal), m_target(target), m_baselineName(baselineName)
    {
    }

    // One untimed round of both sides: buffers touched, allocator memory
    // and caches warm before the first timed iteration.
    template <class Subject, class Baseline>
    void WarmUp(Subject&& subject, Baseline&& baseline)
    {
        subject();
        baseline();
    }

    // Times one call of each side, the order alternating per iteration.
    template <class Subject, class Baseline>
    void Run(Subject&& subject, Baseline&& baseline)
    {
        Run([] {}, subject, [] {}, baseline);
    }

    // The same, each side's `prepare` (untimed: its input bytes touched, a
    // fresh state made) running right before its timed call.
    template <class PrepareSubject, class Subject, class PrepareBaseline, class Baseline>
    void Run(PrepareSubject&& prepareSubject, Subject&& subject, PrepareBaseline&& prepareBaseline,
             Baseline&& baseline)
    {
        double subjectTime;
        double baselineTime;
        if (m_subject.size() % 2 == 0)
        {
            prepareSubject();
            subjectTime = TimeOnce(subject);
            prepareBaseline();
            baselineTime = TimeOnce(baseline);
        }
        else
        {
            prepareBaseline();
            baselineTime = TimeOnce(baseline);
            prepareSubject();
            subjectTime = TimeOnce(subject);
        }
        m_subject.push_back(subjectTime);
        m_baseline.push_back(baselineTime);
        m_state.SetIterationTime(subjectTime);
    }

    void Report()
    {
        const double subject = Median(m_subject);
        const double baseline = Median(m_baseline);
        double ratio = 0;
        if (subject > 0 && baseline > 0)
            ratio = m_goal == TGoal::eTimeAtMost ? subject / baseline : baseline / subject;
        m_state.counters["subject_ms"] = subject * 1e3;
        m_state.counters["baseline_ms"] = baseline * 1e3;
        ReportFigure(m_state, "ratio", ratio, m_goal, m_target);
        char label[160];
        std::snprintf(label, sizeof label, "%s vs %s, target %s %gx",
                      m_goal == TGoal::eTimeAtMost ? "time" : "speed", m_baselineName.c_str(),
                      m_goal == TGoal::eTimeAtMost ? "<=" : ">=", m_target);
        m_state.SetLabel(label);
    }

private:
    benchmark::State& m_state;
    TGoal m_goal;
    double m_target;
    std::string m_baselineName;
    std::vector<double> m_subject;
    std::vector<double> m_baseline;
};
} // namespace bench_timing
