// Decoding a 64 MiB chunked, enciphered stream, from memory and from a
// container window, beside libdeflate's own decode of the same chunks doing
// the same work around it (each chunk's header read, its bytes deciphered,
// inflated at its place): the limit for a decoder built on libdeflate.
// Target: at least 0.9 times that speed. zlib's uncompress of the same
// chunks, the earlier baseline (its target was at least 2.5 times its
// speed), is timed in the same rounds and its ratio printed beside
// (ratio_old), for comparison only: libdeflate's limit replaced that target.
#include "bench_timing.h"
#include "baselib/byteorder.h"
#include "baselib/file.h"
#include "baselib/md5.h"

#include <benchmark/benchmark.h>

#include <libdeflate.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr size_t kSize = 64 * 1024 * 1024;
constexpr double kTargetSpeed = 0.9;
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

// What the decoder does besides inflating, done the same way for a bare
// inflater: each chunk's header read, its packed bytes taken out of the
// stream into a scratch block and deciphered, then inflated by `inflate`
// (packed, packed length, output, raw length; true when it inflated exactly)
// into the output block at its place. `read(bytes, count)` delivers the next
// bytes of the stream. False when a chunk does not inflate.
template <class Read, class Inflate>
bool SameChunks(Read&& read, Inflate&& inflate, std::vector<unsigned char>& scratch, std::vector<unsigned char>& out)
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
        if (!inflate(scratch.data(), packed, out.data() + written, raw))
            return false;
        written += raw;
    }
}

bool ZlibInflate(const unsigned char* packed, size_t packedLength, unsigned char* out, size_t raw)
{
    uLongf length = raw;
    return uncompress(out, &length, packed, packedLength) == Z_OK && length == raw;
}

bool LibdeflateInflate(const unsigned char* packed, size_t packedLength, unsigned char* out, size_t raw)
{
    static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
    return libdeflate_zlib_decompress(decompressor, packed, packedLength, out, raw, nullptr) == LIBDEFLATE_SUCCESS;
}

// The two bare decoders of the same chunks: `read` makes a fresh reader of
// the stream for each call.
template <class MakeReader>
void TimeBesideBareDecoders(benchmark::State& state, const std::function<void()>& subject, MakeReader&& makeReader,
                            const char* baselineName)
{
    std::vector<unsigned char> scratch(kChunkMaxSize);
    std::vector<unsigned char> bareOut(kSize);
    const auto bare = [&](bool (*inflate)(const unsigned char*, size_t, unsigned char*, size_t)) {
        return [&, inflate] {
            auto reader = makeReader();
            if (!reader.ok || !SameChunks(reader.read, inflate, scratch, bareOut))
                state.SkipWithError("the bare decode failed");
        };
    };
    const auto libdeflate = bare(LibdeflateInflate);
    const auto zlib = bare(ZlibInflate);
    TPairTiming pair(state, TGoal::eSpeedAtLeast, kTargetSpeed, baselineName);
    pair.KeepOldBaseline(TGoal::eSpeedAtLeast, "zlib uncompress, same chunks");
    pair.WarmUp(subject, libdeflate);
    zlib();
    for (auto _ : state)
        pair.RunWithOld(subject, libdeflate, zlib);
    pair.Report();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

// Reads the next bytes of a stream in memory or of a file.
struct TReader
{
    bool ok = true;
    std::function<bool(unsigned char*, size_t)> read;
    std::shared_ptr<FILE> file;
};

void BM_ChunkedDecodeFromMemory(benchmark::State& state)
{
    Fixture& data = Data();
    TMemoryBuffer out;
    const auto subject = [&] {
        if (!DecodeChunkedStream(data.stream.data(), data.stream.size(), kKey, out) || out.GetLen() != kSize)
            state.SkipWithError("decode failed");
    };
    TimeBesideBareDecoders(
        state, subject,
        [&] {
            TReader reader;
            auto at = std::make_shared<size_t>(0);
            reader.read = [&data, at](unsigned char* bytes, size_t count) {
                if (count > data.stream.size() - *at)
                    return false;
                std::memcpy(bytes, data.stream.data() + *at, count);
                *at += count;
                return true;
            };
            return reader;
        },
        "libdeflate, same chunks");
}
BENCHMARK(BM_ChunkedDecodeFromMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

// The same from the entry's window of a container file, the bare side
// reading the same bytes of the same file.
void BM_ChunkedDecodeFromContainer(benchmark::State& state)
{
    Fixture& data = Data();
    TMemoryBuffer out;
    const auto subject = [&] {
        TFile file;
        file.OpenReadFromComposedFile(wxFileName(wxString::FromUTF8(data.container)), kKey, kEntryOffset,
                                      static_cast<long>(data.stream.size()));
        file.SetContentFlags(eContentCompressedChunks | eContentEncrypted);
        if (!ReadChunkedStream(file, out) || out.GetLen() != kSize)
            state.SkipWithError("decode failed");
    };
    TimeBesideBareDecoders(
        state, subject,
        [&] {
            TReader reader;
            reader.file.reset(fopen(data.container.c_str(), "rb"), [](FILE* in) {
                if (in)
                    fclose(in);
            });
            FILE* in = reader.file.get();
            reader.ok = in && fseeko(in, kEntryOffset, SEEK_SET) == 0;
            reader.read = [in](unsigned char* bytes, size_t count) { return fread(bytes, 1, count, in) == count; };
            return reader;
        },
        "libdeflate, same chunks from the file");
}
BENCHMARK(BM_ChunkedDecodeFromContainer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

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
