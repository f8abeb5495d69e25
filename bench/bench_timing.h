// Comparable measurements: a benchmark with a target times its subject and
// its baseline side by side and reports the measured ratio beside the target.
//
// Each iteration runs the subject and the baseline once each, on the same
// input, with the order alternating from one iteration to the next, so both
// see the same warm memory; a warm-up round runs both before anything is
// timed. Each side is timed in processor time of the benchmark thread, so
// time the thread waits while other processes run is left out; what those
// processes still change (a busy machine slows the processor's caches and
// cores for everyone, and that load comes and goes) changes both sides of
// one round alike, so the pair's ratio is the median of the rounds' own
// ratios, each round's subject against the baseline timed beside it. The
// iteration time Google Benchmark shows is the subject's (manual time:
// register with UseManualTime()). Work that belongs to neither side (making
// a fresh database, touching the input bytes) runs untimed, right before
// its side.
//
// Counters: subject_ms and baseline_ms (medians over the iterations), ratio
// (the median of the rounds' ratios), ratio_of_medians (subject_ms against
// baseline_ms, for comparison), target, rounds, and meets: 1 only when every condition
// of the goal holds (the ratio against the target, at least five rounds,
// and whatever else the goal says, e.g. "0 underruns"); the label names each
// condition that does not hold. A pair whose baseline of record replaced an
// earlier one times the earlier one in the same rounds and prints its ratio
// beside (ratio_old). A pair whose subject must also do work the baseline
// does not (unpacking its input) times a third side in the same rounds, the
// baseline with that work before it, and holds the subject less that work
// to the baseline (AllowExtraWork).
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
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

// One condition of a goal: what must hold ("0 underruns"), whether it
// does, and what was measured ("75").
struct TCondition
{
    std::string text;
    bool holds = true;
    std::string found;
};

inline std::string Figure(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// Sets the counters and label of a goal: `name` (the figure held to the
// target), "target", and "meets", which is 1 only when the figure meets the
// target and every further condition holds. The label is `label`, followed
// by each condition that does not hold and what was measured
// ("; UNMET: 0 underruns (75)"), so the output names what failed.
inline void ReportGoal(benchmark::State& state, const char* name, double value, TGoal goal, double target,
                       const std::string& label, const std::vector<TCondition>& conditions = {})
{
    const bool atMost = goal == TGoal::eTimeAtMost;
    std::vector<TCondition> all;
    all.push_back({std::string(name) + (atMost ? " <= " : " >= ") + Figure(target),
                   atMost ? value <= target : value >= target, Figure(value)});
    all.insert(all.end(), conditions.begin(), conditions.end());
    std::string unmet;
    for (const TCondition& condition : all)
    {
        if (condition.holds)
            continue;
        unmet += unmet.empty() ? "; UNMET: " : ", ";
        unmet += condition.text + " (" + condition.found + ")";
    }
    state.counters[name] = value;
    state.counters["target"] = target;
    state.counters["meets"] = unmet.empty() ? 1 : 0;
    state.SetLabel(label + unmet);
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

// The least number of rounds a pair's medians are taken over.
inline constexpr int kMinimumRounds = 5;

class TPairTiming
{
public:
    TPairTiming(benchmark::State& state, TGoal goal, double target, const char* baselineName)
        : m_state(state), m_goal(goal), m_target(target), m_baselineName(baselineName)
    {
    }

    // A second baseline timed in the same rounds: the pair's earlier
    // baseline, whose ratio (ratio_old, its own kind of goal) is printed
    // beside the ratio to the baseline of record.
    void KeepOldBaseline(TGoal goal, const char* name)
    {
        m_oldGoal = goal;
        m_oldName = name;
    }

    // Work the subject must do and the baseline does not (the unpacking of
    // a stored entry before the parse that is the baseline), measured in
    // the same rounds by a third side that does it and then the baseline's
    // work (RunWithExtra): in each round the extra work is that side's time
    // less the baseline's, and the subject's time less the extra work is
    // held to the baseline, so that the target allows for the subject's own
    // work alone, as it does where there is no extra work: ratio =
    // (subject - (extra side - baseline)) / baseline, i.e. the subject is
    // held to target * baseline + extra work. Printed beside: extra_ms (the
    // median of the rounds' extra work) and ratio_with_extra (the subject
    // against the baseline, nothing taken off); ratio_of_medians takes the
    // median extra work off the subject's median.
    void AllowExtraWork(const char* name) { m_extraName = name; }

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
        const TSide sides[] = {{prepareSubject, subject, &m_subject}, {prepareBaseline, baseline, &m_baseline}};
        RunSides(sides, 2);
    }

    // One round with the old baseline too (KeepOldBaseline): the three
    // sides' order is reversed every other round.
    template <class Subject, class Baseline, class Old>
    void RunWithOld(Subject&& subject, Baseline&& baseline, Old&& old)
    {
        const auto nothing = [] {};
        RunWithOld(nothing, subject, nothing, baseline, nothing, old);
    }

    template <class PrepareSubject, class Subject, class PrepareBaseline, class Baseline, class PrepareOld,
              class Old>
    void RunWithOld(PrepareSubject&& prepareSubject, Subject&& subject, PrepareBaseline&& prepareBaseline,
                    Baseline&& baseline, PrepareOld&& prepareOld, Old&& old)
    {
        const TSide sides[] = {{prepareSubject, subject, &m_subject},
                               {prepareBaseline, baseline, &m_baseline},
                               {prepareOld, old, &m_old}};
        RunSides(sides, 3);
    }

    // One round with the side of the extra work (AllowExtraWork): the three
    // sides' order is reversed every other round.
    template <class PrepareSubject, class Subject, class PrepareBaseline, class Baseline, class PrepareExtra,
              class Extra>
    void RunWithExtra(PrepareSubject&& prepareSubject, Subject&& subject, PrepareBaseline&& prepareBaseline,
                      Baseline&& baseline, PrepareExtra&& prepareExtra, Extra&& extra)
    {
        const TSide sides[] = {{prepareSubject, subject, &m_subject},
                               {prepareBaseline, baseline, &m_baseline},
                               {prepareExtra, extra, &m_withExtra}};
        RunSides(sides, 3);
    }

    // One round whose sides measure themselves: each returns the seconds
    // it measured (a child process's own figure).
    template <class Subject, class Baseline>
    void RunReported(Subject&& subject, Baseline&& baseline)
    {
        double seconds = 0;
        const TSide sides[] = {{[] {}, [&] { seconds = subject(); }, &m_subject},
                               {[] {}, [&] { seconds = baseline(); }, &m_baseline}};
        m_reported = &seconds;
        RunSides(sides, 2);
        m_reported = nullptr;
    }

    // A round both of whose sides were timed elsewhere (in a child
    // process, which alternated them itself).
    void AddRound(double subjectSeconds, double baselineSeconds)
    {
        m_subject.push_back(subjectSeconds);
        m_baseline.push_back(baselineSeconds);
        m_state.SetIterationTime(subjectSeconds);
    }

    // The subject's (or baseline's) call makes `calls` of what the goal
    // times (the goal is per call): its time in each round is divided by
    // that. For a side too short to time alone against the noise of a
    // shared machine.
    void SetSubjectCalls(int calls) { m_subjectCalls = calls; }
    void SetBaselineCalls(int calls) { m_baselineCalls = calls; }

    // Times each side in processor time of the whole process (every
    // thread) instead of the calling thread's: for subjects whose work runs
    // on threads of their own too.
    void TimeWholeProcess() { m_clock = ProcessSeconds; }

    // The median of the subject's times so far, in seconds.
    double SubjectMedian() const { return Median(m_subject); }

    // The counters and label of the goal: subject_ms and baseline_ms (the
    // medians), ratio, target, rounds and meets, which also needs at least
    // kMinimumRounds rounds and every condition given.
    void Report(std::vector<TCondition> conditions = {})
    {
        const double subject = Median(m_subject);
        const double baseline = Median(m_baseline);
        m_state.counters["subject_ms"] = subject * 1e3;
        m_state.counters["baseline_ms"] = baseline * 1e3;
        m_state.counters["rounds"] = static_cast<double>(m_subject.size());
        const bool extra = !m_withExtra.empty();
        const std::string subjectName =
            extra ? "time less " + m_extraName : m_goal == TGoal::eTimeAtMost ? "time" : "speed";
        char label[400];
        std::snprintf(label, sizeof label, "%s vs %s, target %s %gx", subjectName.c_str(), m_baselineName.c_str(),
                      m_goal == TGoal::eTimeAtMost ? "<=" : ">=", m_target);
        std::string text = label;
        m_state.counters["ratio_of_medians"] = Ratio(m_goal, subject, baseline);
        if (extra)
        {
            std::vector<double> extraWork;
            for (size_t i = 0; i < m_withExtra.size() && i < m_baseline.size(); ++i)
                extraWork.push_back(m_withExtra[i] - m_baseline[i]);
            m_state.counters["extra_ms"] = Median(extraWork) * 1e3;
            m_state.counters["ratio_with_extra"] = RoundsRatio(m_goal, m_baseline);
            m_state.counters["ratio_of_medians"] = Ratio(m_goal, subject - Median(extraWork), baseline);
        }
        if (!m_old.empty())
        {
            const double old = Median(m_old);
            m_state.counters["old_baseline_ms"] = old * 1e3;
            m_state.counters["ratio_old"] = RoundsRatio(m_oldGoal, m_old);
            text += " (ratio_old: vs " + m_oldName + ")";
        }
        conditions.insert(conditions.begin(),
                          TCondition{"at least " + std::to_string(kMinimumRounds) + " rounds",
                                     m_subject.size() >= static_cast<size_t>(kMinimumRounds),
                                     std::to_string(m_subject.size())});
        ReportGoal(m_state, "ratio", extra ? RoundsRatioLessExtra() : RoundsRatio(m_goal, m_baseline), m_goal,
                   m_target, text, conditions);
    }

private:
    struct TSide
    {
        std::function<void()> prepare;
        std::function<void()> work;
        std::vector<double>* times;
    };

    static double Ratio(TGoal goal, double subject, double baseline)
    {
        if (subject <= 0 || baseline <= 0)
            return 0;
        return goal == TGoal::eTimeAtMost ? subject / baseline : baseline / subject;
    }

    // The median of the rounds' ratios of the subject to `baseline` (a
    // round whose side took no measurable time counts as ratio 0).
    double RoundsRatio(TGoal goal, const std::vector<double>& baseline) const
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < m_subject.size() && i < baseline.size(); ++i)
            ratios.push_back(Ratio(goal, m_subject[i], baseline[i]));
        return Median(ratios);
    }

    // The median of the rounds' ratios of the subject less the extra work
    // to the baseline (a time goal; 0 for a round whose baseline took no
    // measurable time).
    double RoundsRatioLessExtra() const
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < m_subject.size() && i < m_baseline.size() && i < m_withExtra.size(); ++i)
            ratios.push_back(
                m_baseline[i] > 0 ? (m_subject[i] - (m_withExtra[i] - m_baseline[i])) / m_baseline[i] : 0);
        return Median(ratios);
    }

    void RunSides(const TSide* sides, size_t count)
    {
        const bool reversed = m_subject.size() % 2 == 1;
        for (size_t i = 0; i < count; ++i)
        {
            const TSide& side = sides[reversed ? count - 1 - i : i];
            side.prepare();
            const double start = m_clock();
            side.work();
            const double end = m_clock();
            benchmark::ClobberMemory();
            const double seconds = m_reported ? *m_reported : end - start;
            const int calls = side.times == &m_subject ? m_subjectCalls : side.times == &m_baseline ? m_baselineCalls : 1;
            side.times->push_back(seconds / calls);
        }
        m_state.SetIterationTime(m_subject.back());
    }

    benchmark::State& m_state;
    TGoal m_goal;
    double m_target;
    std::string m_baselineName;
    TGoal m_oldGoal = TGoal::eTimeAtMost;
    std::string m_oldName;
    std::string m_extraName;
    double (*m_clock)() = ThreadSeconds;
    const double* m_reported = nullptr;
    int m_subjectCalls = 1;
    int m_baselineCalls = 1;
    std::vector<double> m_subject;
    std::vector<double> m_baseline;
    std::vector<double> m_old;
    std::vector<double> m_withExtra;
};
} // namespace bench_timing
