// The benchmark program. Memory a benchmark frees stays with the allocator
// for the next iteration: glibc would otherwise hand every block of 32 MiB or
// more (a 64 MiB output, the text of a project) and the top of the heap
// straight back to the system, and the next iteration would pay for touching
// fresh pages again, which on a virtual machine runs at a few hundred MB/s
// and swamps what is measured. Subject and baseline run under the same
// settings.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <climits>

int main(int argc, char** argv)
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
