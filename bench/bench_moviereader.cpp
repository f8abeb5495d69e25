// The movie reader over a 64 MiB file with the enciphered header, in the
// 32 KiB blocks FFmpeg asks for, beside fread of the same file in the same
// blocks. Target: at least 0.9 times fread's throughput.
#include "bench_tempfile.h"
#include "bench_timing.h"
#include "mmedialib/movieReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr size_t kSize = 64u << 20;
constexpr int kBlock = 32768;
constexpr double kTargetSpeedRatio = 0.9;

// The file, written once per process and removed when the process ends.
void WriteMovieFile(const std::string& path)
{
    std::vector<unsigned char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
    FILE* out = fopen(path.c_str(), "wb");
    for (size_t written = 0; out && written < kSize; written += block.size())
        fwrite(block.data(), 1, block.size(), out);
    if (out)
        fclose(out);
}

const std::string& MovieFile()
{
    static const bench_tempfile::TTempFile file("movie.qv000", WriteMovieFile);
    return file.Path();
}

void BM_MovieReaderBesideFread(benchmark::State& state)
{
    const std::string& path = MovieFile();
    std::vector<uint8_t> buffer(kBlock);
    uint64_t sum = 0;
    auto reader = [&] {
        movie::TMovieReader r;
        if (!r.Open({path, 0, -1, true}, "BENCHKEY"))
            state.SkipWithError("open");
        for (int n; (n = r.Read(buffer.data(), kBlock)) > 0;)
            sum += buffer[static_cast<size_t>(n - 1)];
    };
    auto plain = [&] {
        FILE* in = fopen(path.c_str(), "rb");
        if (!in)
            return state.SkipWithError("fopen");
        for (size_t n; (n = fread(buffer.data(), 1, kBlock, in)) > 0;)
            sum += buffer[n - 1];
        fclose(in);
    };
    TPairTiming timing(state, TGoal::eSpeedAtLeast, kTargetSpeedRatio, "fread");
    timing.WarmUp(reader, plain);
    for (auto _ : state)
        timing.Run(reader, plain);
    benchmark::DoNotOptimize(sum);
    timing.Report();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}
BENCHMARK(BM_MovieReaderBesideFread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

} // namespace
