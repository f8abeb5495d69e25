// The benchmark program. Memory a benchmark frees stays with the allocator
// for the next iteration: glibc would otherwise hand every block of 32 MiB or
// more (a 64 MiB output, the text of a project) and the top of the heap
// straight back to the system, and the next iteration would pay for touching
// fresh pages again, which on a virtual machine runs at a few hundred MB/s
// and swamps what is measured. Subject and baseline run under the same
// settings. (Measurements in child processes, bench_child.h, set up their
// own process: the cold load runs with the player's heap settings.)
//
// After the runs the program prints how many goals were met, names each
// benchmark whose goal was not (with the conditions that failed), and lists
// the benchmarks that stopped with an error (a goal whose benchmark stopped
// is not counted as met).
#include "bench_child.h"

#include "modellib/importProcess.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
class TGoalReporter : public benchmark::ConsoleReporter
{
public:
    TGoalReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred)
            {
                m_stopped.push_back(run.benchmark_name() + ": " + run.error_message);
                continue;
            }
            const auto meets = run.counters.find("meets");
            if (meets == run.counters.end())
                continue;
            ++m_goals;
            if (meets->second.value == 1)
                ++m_met;
            else
                m_failed.push_back(run.benchmark_name() + ": " + run.report_label);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::FILE* out = stdout;
        std::fprintf(out, "goals met: %d of %d\n", m_met, m_goals);
        for (const std::string& line : m_failed)
            std::fprintf(out, "NOT MET %s\n", line.c_str());
        for (const std::string& line : m_stopped)
            std::fprintf(out, "stopped %s\n", line.c_str());
        std::fflush(out);
    }

private:
    int m_goals = 0;
    int m_met = 0;
    std::vector<std::string> m_failed;
    std::vector<std::string> m_stopped;
};
} // namespace

int main(int argc, char** argv)
{
    if (bench_child::IsChild(argc, argv))
        return bench_child::ChildMain(argc, argv);
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    // Model files read in this process (the model frame) are read by
    // children of a reader started now, while the program is small, as the
    // player starts its own (importProcess.h).
    modellib::StartReaderProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TGoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
