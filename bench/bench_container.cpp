// Containers: reading the index of a container with 99999 entries, and
// reading a 64 MiB stored entry through Open and ReadToBuf beside a plain
// fread of the same bytes.
#include "bench_timing.h"
#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/keys.h"
#include "baselib/log.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using bench_timing::TGoal;
using bench_timing::TPairTiming;

// 67,108,864 bytes. The fixture writes this many, and both sides of the read benchmark must get
// exactly this count back, so a short read counts as a failure.
constexpr size_t kEntrySize = 64 * 1024 * 1024;

// Builds both containers in one temporary folder and removes the folder when destroyed. A setup
// step that fails aborts the process, so the benchmarks never time a half-built container.
struct Fixture
{
    std::string folder;
    wxFileName manyEntries;
    wxFileName bigEntry;
    wxString key = TKeySettings().GetMainContainerKey();
    // Where the big entry's stored bytes begin in big.qor; the fread baseline seeks straight
    // there.
    long bigOffset = 0;

    Fixture()
    {
        // A writable array, because mkdtemp replaces the six X's in place.
        char pattern[] = "/tmp/qvbenchXXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        folder = pattern;

        // 99999 small data entries.
        TComposedFile writer;
        writer.InitForWrite(-1, eContainerTypeMain, true);
        TMemoryBuffer bytes;
        bytes.AppendData("entry", 5);
        wxFileName pseudo;
        for (long i = 0; i < TComposedFile::kMaxEntries; ++i)
            writer.AddData(bytes, wxFileName("e.txt"), pseudo, 0);
        manyEntries = wxFileName(wxString::FromUTF8(folder + "/many.qor"));
        if (!writer.WriteToDisk(manyEntries, key, nullptr))
            std::abort();

        // One stored entry of 64 MiB between two small ones.
        std::vector<char> content(kEntrySize);
        // The fixed seed gives the same bytes in every run, and random bytes leave compression
        // next to nothing to gain.
        std::mt19937 random(7);
        for (char& c : content)
            c = static_cast<char>(random());
        const std::string source = folder + "/movie.ogv";
        FILE* out = fopen(source.c_str(), "wb");
        // fclose is checked too, since buffered bytes may fail to reach the disk only then.
        if (!out || fwrite(content.data(), 1, content.size(), out) != content.size() || fclose(out) != 0)
            std::abort();
        TStringStringMap packed;
        writer.InitForWrite(-1, eContainerTypeMain, true);
        TMemoryBuffer before;
        before.AppendData("before", 6);
        // The order of these three calls sets the indexes: before.txt is 0, the movie 1, after.txt
        // 2. GetEntry(1) below and the "#00001#" name in the read benchmark depend on it.
        writer.AddData(before, wxFileName("before.txt"), pseudo, 0);
        writer.AddFile(wxFileName(wxString::FromUTF8(source)), pseudo, packed, 0);
        writer.AddData(before, wxFileName("after.txt"), pseudo, 0);
        bigEntry = wxFileName(wxString::FromUTF8(folder + "/big.qor"));
        if (!writer.WriteToDisk(bigEntry, key, nullptr))
            std::abort();
        // Removed only after WriteToDisk has returned, so the source exists whenever the writer
        // reads it.
        std::filesystem::remove(source);
        TComposedFile reader;
        if (!reader.Init(bigEntry, key, -1))
            std::abort();
        bigOffset = reader.GetEntry(1).offset;
    }

    ~Fixture()
    {
        // The error_code overload reports failure without throwing a filesystem error out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Fixture& Get()
{
    // Built on the first call, which both benchmarks make ahead of their timed loops, and
    // destroyed at normal program exit.
    static Fixture fixture;
    return fixture;
}

void BM_ContainerInit99999Entries(benchmark::State& state)
{
    Fixture& fixture = Get();
    {
        // An untimed Init, so that the first timed one does not pay alone for bringing the file
        // into the page cache.
        TComposedFile warmUp;
        warmUp.Init(fixture.manyEntries, fixture.key, -1);
    }
    for (auto _ : state)
    {
        // Made anew in each iteration, so the timing includes constructing and destroying the
        // container as well as Init.
        TComposedFile container;
        if (!container.Init(fixture.manyEntries, fixture.key, -1))
            state.SkipWithError("Init failed");
        benchmark::DoNotOptimize(container.GetNumberOfEntries());
    }
}
BENCHMARK(BM_ContainerInit99999Entries)->Unit(benchmark::kMillisecond);

// Open and ReadToBuf of the stored entry beside fopen and fread of the same
// bytes; both read into a block of their own that stays from one iteration to
// the next (touched by the warm-up). Target: at least 0.9 times fread's speed.
void BM_ContainerReadStoredEntry64MiB(benchmark::State& state)
{
    Fixture& fixture = Get();
    TComposedFile container;
    if (!container.Init(fixture.bigEntry, fixture.key, -1))
        state.SkipWithError("Init failed");
    const std::string path = fixture.bigEntry.GetFullPath().utf8_string();
    TMemoryBuffer buffer;
    std::vector<char> plain(kEntrySize);
    auto subject = [&] {
        // A new TFile for each read, so opening the entry is part of the subject's time, as fopen
        // and fclose are of the baseline's.
        TFile file;
        if (!container.Open(file, wxFileName("movie.ogv#q#-01#00001#"), 1) || file.ReadToBuf(buffer) != kEntrySize)
            state.SkipWithError("read failed");
    };
    auto baseline = [&] {
        FILE* in = fopen(path.c_str(), "rb");
        if (!in || fseeko(in, fixture.bigOffset, SEEK_SET) != 0 || fread(plain.data(), 1, kEntrySize, in) != kEntrySize)
            state.SkipWithError("fread failed");
        if (in)
            fclose(in);
    };
    // With fread at 18 ms, the subject may take up to 20 ms (18 / 0.9).
    TPairTiming pair(state, TGoal::eSpeedAtLeast, 0.9, "fread of the same bytes");
    pair.WarmUp(subject, baseline);
    for (auto _ : state)
        pair.Run(subject, baseline);
    pair.Report();
    // Counts the entry once per iteration although both sides read it: 31 iterations give 1984
    // MiB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_ContainerReadStoredEntry64MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(31);

} // namespace
