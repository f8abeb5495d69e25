// Container cipher throughput, beside zlib's uncompress of the same bytes.
// Target: the cipher at least 2 GiB/s on one core ("GiB_per_s").
#include "bench_timing.h"
#include "baselib/md5.h"
#include "baselib/membuf.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace
{
using bench_timing::TGoal;
using bench_timing::TSingleTiming;

constexpr size_t kSize = 16 * 1024 * 1024;
constexpr double kTargetGiBPerSecond = 2.0;

void ReportSpeed(benchmark::State& state, const TSingleTiming& timing)
{
    // 16 MiB is 1/64 GiB, so a median of 1/128 second gives 2 GiB/s, exactly the target. A median
    // of zero is reported as speed 0 instead of being divided by.
    const double median = timing.Median();
    bench_timing::ReportGoal(state, "GiB_per_s", median > 0 ? kSize / median / (1 << 30) : 0,
                             TGoal::eSpeedAtLeast, kTargetGiBPerSecond, "cipher on one core, target >= 2 GiB/s");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

// Document-like text: what the cipher mostly runs over in a game.
const std::vector<unsigned char>& Document()
{
    // Built once and shared by the benchmarks, with a fixed seed so that runs work on the same
    // text.
    static const std::vector<unsigned char> bytes = [] {
        std::mt19937 random(1);
        std::vector<unsigned char> text;
        // A line has at most 45 bytes, so the last one, which may run past kSize, still fits
        // without a reallocation.
        text.reserve(kSize + 128);
        while (text.size() < kSize)
        {
            const std::string line = "\t<Object Name=\"obj" + std::to_string(random() % 5000) + "\" X=\"" +
                                     std::to_string(random() % 1920) + "\" Y=\"" + std::to_string(random() % 1080) +
                                     "\"/>\r\n";
            text.insert(text.end(), line.begin(), line.end());
        }
        // Cuts the last line where needed, because the speeds are computed from exactly kSize
        // bytes.
        text.resize(kSize);
        return text;
    }();
    return bytes;
}

void BM_CipherBuffer(benchmark::State& state)
{
    TMemoryBuffer buffer;
    buffer.AppendData(Document().data(), Document().size());
    // The buffer is not refilled between rounds: each one enciphers what the last left behind, so
    // no copying enters the time.
    auto work = [&] {
        buffer.Encrypt("QVKEYAB");
        benchmark::DoNotOptimize(buffer.GetData());
    };
    work(); // warm-up
    TSingleTiming timing(state);
    for (auto _ : state)
        timing.Run(work);
    ReportSpeed(state, timing);
}
BENCHMARK(BM_CipherBuffer)->Unit(benchmark::kMillisecond)->UseManualTime();

// A carried cycle position that does not start at key character 0, over
// parts that are not multiples of 16 (the XML file writer's pattern).
void BM_CipherCarriedPosition(benchmark::State& state)
{
    // A copy, since Apply works in place and the shared document has to stay as it is for the
    // other benchmarks.
    std::vector<unsigned char> bytes = Document();
    const TContainerCipher cipher("QVKEYAB");
    const size_t part = static_cast<size_t>(state.range(0));
    auto work = [&] {
        // Starts again at 5 in each round, the sixth of the key's seven characters, and is then
        // handed from part to part.
        unsigned long position = 5;
        for (size_t at = 0; at < bytes.size(); at += part)
            cipher.Apply(bytes.data() + at, std::min(part, bytes.size() - at), &position);
        benchmark::DoNotOptimize(bytes.data());
    };
    work(); // warm-up
    TSingleTiming timing(state);
    for (auto _ : state)
        timing.Run(work);
    ReportSpeed(state, timing);
}
// Neither size divides the document: 4093 gives 4099 full parts and a last one of 9 bytes, 2097149
// gives 8 full parts and one of 24.
BENCHMARK(BM_CipherCarriedPosition)->Arg(4093)->Arg(2 * 1024 * 1024 - 3)->Unit(benchmark::kMillisecond)->UseManualTime();

// zlib's own uncompress producing the same 16 MiB.
void BM_ZlibUncompressSameBytes(benchmark::State& state)
{
    std::vector<unsigned char> packed(compressBound(kSize));
    // Goes in as the room available and comes back as the packed size; compressBound makes that
    // room enough for the worst case.
    uLongf packedLength = packed.size();
    compress(packed.data(), &packedLength, Document().data(), kSize);
    std::vector<unsigned char> out(kSize); // touched: zero-filled
    for (auto _ : state)
    {
        // Set anew each round, because uncompress reads it as the capacity and overwrites it with
        // the length produced.
        uLongf outLength = kSize;
        if (uncompress(out.data(), &outLength, packed.data(), packedLength) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts unpacked bytes, as the cipher benchmarks do, so the rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_ZlibUncompressSameBytes)->Unit(benchmark::kMillisecond);

} // namespace
