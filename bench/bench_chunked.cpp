// Decoding a 64 MiB chunked, enciphered stream, from memory and from a
// container window, beside zlib's own uncompress of the same chunks doing the
// same work around it. Target: the decoder at least 2.5 times zlib's speed.
#include "bench_timing.h"
#include "baselib/byteorder.h"
#include "baselib/file.h"
#include "baselib/md5.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr size_t kSize = 64 * 1024 * 1024;
constexpr double kTargetSpeedup = 2.5;
constexpr long kEntryOffset = 4096;
const char kKey[] = "QVKEYAB";

struct Fixture
{
    std::vector<unsigned char> document;
    std::vector<unsigned char> stream; // chunked and enciphered
    std::string folder;
    std::string container;

    Fixture()
    {
        std::mt19937 random(2);
        document.reserve(kSize + 128);
        while (document.size() < kSize)
        {
            const std::string line = "\t<Object Name=\"obj" + std::to_string(random() % 5000) + "\" X=\"" +
                                     std::to_string(random() % 1920) + "\" Y=\"" +
                                     std::to_string(random() % 1080) + "\" Visible=\"" +
                                     (random() % 2 ? "T" : "F") + "\"/>\r\n";
            document.insert(document.end(), line.begin(), line.end());
        }
        document.resize(kSize);

        TMemoryBuffer encoded;
        EncodeChunkedStream(document.data(), document.size(), kKey, encoded);
        stream.assign(encoded.GetData(), encoded.GetData() + encoded.GetLen());

        // The stream as an entry of a container, with other bytes around it.
        char pattern[] = "/tmp/qvbenchXXXXXX";
        folder = mkdtemp(pattern);
        container = folder + "/bench.qor";
        FILE* out = fopen(container.c_str(), "wb");
        std::vector<unsigned char> padding(kEntryOffset, 0x5A);
        fwrite(padding.data(), 1, padding.size(), out);
        fwrite(stream.data(), 1, stream.size(), out);
        fwrite(padding.data(), 1, padding.size(), out);
        fclose(out);
    }
    ~Fixture()
    {
        unlink(container.c_str());
        rmdir(folder.c_str());
    }
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// What the decoder does besides inflating, done the same way for zlib: each
// chunk's header read, its packed bytes taken out of the stream into a
// scratch block and deciphered, then inflated by zlib's uncompress into the
// output block at its place. `read(bytes, count)` delivers the next bytes of
// the stream. False when a chunk does not inflate.
template <class Read>
bool ZlibSameChunks(Read&& read, std::vector<unsigned char>& scratch, std::vector<unsigned char>& out)
{
    const TContainerCipher cipher(kKey);
    size_t written = 0;
    for (;;)
    {
        unsigned char header[8];
        if (!read(header, 8))
            return false;
        const uint32_t raw = ReadBE32(header);
        const uint32_t packed = ReadBE32(header + 4);
        if (raw == kChunkEndMarker)
            return written == kSize;
        if (packed > scratch.size() || raw > out.size() - written || !read(scratch.data(), packed))
            return false;
        cipher.Apply(scratch.data(), packed);
        uLongf length = raw;
        if (uncompress(out.data() + written, &length, scratch.data(), packed) != Z_OK)
            return false;
        written += length;
    }
}

void BM_ChunkedDecodeFromMemory(benchmark::State& state)
{
    Fixture& data = Data();
    TMemoryBuffer out;
    std::vector<unsigned char> scratch(kChunkMaxSize);
    std::vector<unsigned char> zlibOut(kSize);
    auto subject = [&] {
        if (!DecodeChunkedStream(data.stream.data(), data.stream.size(), kKey, out) || out.GetLen() != kSize)
            state.SkipWithError("decode failed");
    };
    auto baseline = [&] {
        size_t at = 0;
        auto read = [&](unsigned char* bytes, size_t count) {
            if (count > data.stream.size() - at)
                return false;
            std::memcpy(bytes, data.stream.data() + at, count);
            at += count;
            return true;
        };
        if (!ZlibSameChunks(read, scratch, zlibOut))
            state.SkipWithError("uncompress failed");
    };
    TPairTiming pair(state, TGoal::eSpeedAtLeast, kTargetSpeedup, "zlib uncompress, same chunks");
    pair.WarmUp(subject, baseline);
    for (auto _ : state)
        pair.Run(subject, baseline);
    pair.Report();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_ChunkedDecodeFromMemory)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same from the entry's window of a container file, zlib's side reading
// the same bytes of the same file.
void BM_ChunkedDecodeFromContainer(benchmark::State& state)
{
    Fixture& data = Data();
    TMemoryBuffer out;
    std::vector<unsigned char> scratch(kChunkMaxSize);
    std::vector<unsigned char> zlibOut(kSize);
    auto subject = [&] {
        TFile file;
        file.OpenReadFromComposedFile(wxFileName(wxString::FromUTF8(data.container)), kKey, kEntryOffset,
                                      static_cast<long>(data.stream.size()));
        file.SetContentFlags(eContentCompressedChunks | eContentEncrypted);
        if (!ReadChunkedStream(file, out) || out.GetLen() != kSize)
            state.SkipWithError("decode failed");
    };
    auto baseline = [&] {
        FILE* in = fopen(data.container.c_str(), "rb");
        if (!in || fseeko(in, kEntryOffset, SEEK_SET) != 0)
            state.SkipWithError("open failed");
        auto read = [&](unsigned char* bytes, size_t count) { return in && fread(bytes, 1, count, in) == count; };
        if (!ZlibSameChunks(read, scratch, zlibOut))
            state.SkipWithError("uncompress failed");
        if (in)
            fclose(in);
    };
    TPairTiming pair(state, TGoal::eSpeedAtLeast, kTargetSpeedup, "zlib uncompress, same chunks from the file");
    pair.WarmUp(subject, baseline);
    for (auto _ : state)
        pair.Run(subject, baseline);
    pair.Report();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_ChunkedDecodeFromContainer)->Unit(benchmark::kMillisecond)->UseManualTime();

// zlib's uncompress of the same document packed as one stream.
void BM_ZlibUncompressWholeDocument(benchmark::State& state)
{
    Fixture& data = Data();
    std::vector<unsigned char> packed(compressBound(kSize));
    uLongf packedLength = packed.size();
    compress(packed.data(), &packedLength, data.document.data(), kSize);
    std::vector<unsigned char> out(kSize); // touched: zero-filled
    auto inflate = [&] {
        uLongf length = kSize;
        if (uncompress(out.data(), &length, packed.data(), packedLength) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    };
    inflate(); // warm-up
    for (auto _ : state)
        inflate();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
// Several timed iterations however slow the machine is.
BENCHMARK(BM_ZlibUncompressWholeDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
