// Decoding a 64 MiB chunked, enciphered stream from a container window,
// beside zlib's own uncompress of the same packed bytes.
#include "baselib/byteorder.h"
#include "baselib/file.h"
#include "baselib/md5.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr size_t kSize = 64 * 1024 * 1024;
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

void BM_ChunkedDecodeFromContainer(benchmark::State& state)
{
    Fixture& data = Data();
    TMemoryBuffer out;
    for (auto _ : state)
    {
        TFile file;
        file.OpenReadFromComposedFile(wxFileName(wxString::FromUTF8(data.container)), kKey, kEntryOffset,
                                      static_cast<long>(data.stream.size()));
        file.SetContentFlags(eContentCompressedChunks | eContentEncrypted);
        if (!ReadChunkedStream(file, out) || out.GetLen() != kSize)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_ChunkedDecodeFromContainer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChunkedDecodeFromMemory(benchmark::State& state)
{
    Fixture& data = Data();
    TMemoryBuffer out;
    for (auto _ : state)
    {
        if (!DecodeChunkedStream(data.stream.data(), data.stream.size(), kKey, out) || out.GetLen() != kSize)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_ChunkedDecodeFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// zlib's uncompress of exactly the same packed chunks, already deciphered and
// in memory, into a ready output block: the floor the decoder is held to.
void BM_ZlibUncompressSameChunks(benchmark::State& state)
{
    Fixture& data = Data();
    std::vector<unsigned char> plain = data.stream;
    struct Chunk
    {
        size_t at;
        uint32_t raw, packed;
    };
    std::vector<Chunk> chunks;
    const TContainerCipher cipher(kKey);
    for (size_t at = 0; at + 8 <= plain.size();)
    {
        const uint32_t raw = ReadBE32(&plain[at]);
        const uint32_t packed = ReadBE32(&plain[at + 4]);
        if (raw == kChunkEndMarker)
            break;
        cipher.Apply(&plain[at + 8], packed);
        chunks.push_back({at + 8, raw, packed});
        at += 8 + packed;
    }
    std::vector<unsigned char> out(kSize);
    for (auto _ : state)
    {
        size_t written = 0;
        for (const Chunk& c : chunks)
        {
            uLongf length = c.raw;
            if (uncompress(out.data() + written, &length, &plain[c.at], c.packed) != Z_OK)
                state.SkipWithError("uncompress failed");
            written += length;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_ZlibUncompressSameChunks)->Unit(benchmark::kMillisecond)->UseRealTime();

// zlib's uncompress of the same document packed as one stream.
void BM_ZlibUncompressWholeDocument(benchmark::State& state)
{
    Fixture& data = Data();
    std::vector<unsigned char> packed(compressBound(kSize));
    uLongf packedLength = packed.size();
    compress(packed.data(), &packedLength, data.document.data(), kSize);
    std::vector<unsigned char> out(kSize);
    for (auto _ : state)
    {
        uLongf length = kSize;
        if (uncompress(out.data(), &length, packed.data(), packedLength) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_ZlibUncompressWholeDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
