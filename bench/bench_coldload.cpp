// The first load of a game in a fresh process, as a player's start is:
// the generated 100,000-record project (bench_gameProject.h) from its
// chunked, enciphered container entry.
//
// Each measurement is a child process of its own (bench_child.h), so
// nothing the measuring process has touched, allocated or freed helps either
// side. The subject child sets the
// player's heap up (SetPlayerHeap) and the game schema, then loads the game
// as the player's start does: the main container opened, the first pass
// (Load, pre-load) and the second (LoadDataGame from the pre-load). The
// baseline child does the least a load of the same entry must do: fread of
// the entry's stored bytes, each chunk deciphered and inflated by
// libdeflate into one block of the document's size, and a RapidXml parse of
// that block in place. Each child times its load in processor time of the
// whole process and reports it with the page faults and the largest
// resident size the load took. Subject and baseline children alternate;
// the medians of the rounds are compared. Target: at most 2x.
#include "bench_child.h"
#include "bench_gameProject.h"
#include "bench_gameSchema.h"
#include "bench_timing.h"

#include "baselib/byteorder.h"
#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/file.h"
#include "baselib/keys.h"
#include "baselib/md5.h"
#include "qsplayer/main/shell.h"
#include "qstables/quorvellanGame.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <rapidxml/rapidxml.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kTargetRatio = 2.0;
constexpr int kRounds = 7;

// What a child measured.
struct TChildFigures
{
    double seconds = 0; // processor time of the load
    double faults = 0;  // minor page faults during the load
    double peakMiB = 0; // largest resident size of the process
    int records = 0;
};

struct TLoadStart
{
    double seconds;
    long faults;
};

TLoadStart LoadStart()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {bench_timing::ProcessSeconds(), usage.ru_minflt};
}

// The process's largest resident size in MiB (VmHWM: this process image's
// own, unlike ru_maxrss, which an exec carries over from the parent).
double PeakMiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    double kib = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
    {
        if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1)
            break;
    }
    if (status)
        std::fclose(status);
    return kib / 1024;
}

int Report(const TLoadStart& start, int records, std::FILE* report)
{
    const double seconds = bench_timing::ProcessSeconds() - start.seconds;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(report, "%.6f %ld %.1f %d\n", seconds, usage.ru_minflt - start.faults, PeakMiB(), records);
    return records > 0 ? 0 : 1;
}

// The player's start: the main container opened, its last entry loaded in
// two passes.
int SubjectChild(const std::vector<std::string>& arguments, std::FILE* report)
{
    if (arguments.size() != 1)
        return 2;
    const char* container = arguments[0].c_str();
    SetPlayerHeap();
    const bench_game::TGameSchemaScope schema(true);
    const wxString key = TKeySettings().GetMainContainerKey();
    const wxFileName containerFile(wxString::FromUTF8(container));
    TQuorvellanGame game;

    const TLoadStart start = LoadStart();
    bool ok = TComposedFileManager::InitMainContainer(containerFile, key);
    const long entries = ok ? TComposedFileManager::GetMainContainer().GetNumberOfEntries() : 0;
    wxFileName entryFile(containerFile);
    entryFile.SetExt(wxString::Format("%s#q#-01#%05ld#", containerFile.GetExt(), entries > 0 ? entries - 1 : 0L));
    ok = ok && game.Load(entryFile, key, eSaveGameDataOnly, eLoadingTypePreload, nullptr, nullptr, nullptr)
              && game.LoadDataGame(entryFile, key, eLoadingTypeFromPreload, false, nullptr, nullptr);
    int records = 0;
    for (int table = 0; ok && table < eQuorvellanTableCount; ++table)
        records += game.GetListSize(table);
    return Report(start, ok ? records : 0, report);
}

// The least a load of the last entry does: read, decipher, inflate, parse
// (where the entry lies is read from the container's index beforehand).
int BaselineChild(const std::vector<std::string>& arguments, std::FILE* report)
{
    if (arguments.size() != 1)
        return 2;
    const char* container = arguments[0].c_str();
    SetPlayerHeap();
    const wxString key = TKeySettings().GetMainContainerKey();
    long offset = 0, length = 0;
    {
        TComposedFile index;
        if (!index.Init(wxFileName(wxString::FromUTF8(container)), key, -1) || index.GetNumberOfEntries() < 1)
            return 1;
        offset = index.GetEntry(index.GetNumberOfEntries() - 1).offset;
        length = index.GetEntry(index.GetNumberOfEntries() - 1).storedLength;
    }
    const TContainerCipher cipher(key);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();

    const TLoadStart start = LoadStart();
    std::unique_ptr<unsigned char[]> stored(new unsigned char[static_cast<size_t>(length)]);
    FILE* in = std::fopen(container, "rb");
    bool ok = in && fseeko(in, offset, SEEK_SET) == 0
              && std::fread(stored.get(), 1, static_cast<size_t>(length), in) == static_cast<size_t>(length);
    if (in)
        std::fclose(in);
    // The chunk headers give the document's size.
    size_t total = 0;
    for (size_t at = 0; ok && at + 8 <= static_cast<size_t>(length);)
    {
        const uint32_t raw = ReadBE32(stored.get() + at);
        if (raw == kChunkEndMarker)
            break;
        total += raw;
        at += 8 + ReadBE32(stored.get() + at + 4);
    }
    std::unique_ptr<char[]> text(new char[total + 1]);
    size_t written = 0;
    for (size_t at = 0; ok && at + 8 <= static_cast<size_t>(length);)
    {
        const uint32_t raw = ReadBE32(stored.get() + at);
        const uint32_t packed = ReadBE32(stored.get() + at + 4);
        if (raw == kChunkEndMarker)
            break;
        unsigned char* chunk = stored.get() + at + 8;
        cipher.Apply(chunk, packed);
        ok = libdeflate_zlib_decompress(inflater, chunk, packed, text.get() + written, raw, nullptr)
             == LIBDEFLATE_SUCCESS;
        written += raw;
        at += 8 + packed;
    }
    text[written] = 0;
    int elements = 0;
    if (ok && written == total)
    {
        rapidxml::xml_document<char> document;
        document.parse<rapidxml::parse_default>(text.get());
        // What the parse found: the records, elements two levels below the
        // root's tables.
        for (auto* table = document.first_node() ? document.first_node()->first_node() : nullptr; table;
             table = table->next_sibling())
            for (auto* record = table->first_node(); record; record = record->next_sibling())
                ++elements;
    }
    libdeflate_free_decompressor(inflater);
    return Report(start, elements, report);
}

const bool kRegistered = bench_child::Register("cold-load-subject", SubjectChild)
                         && bench_child::Register("cold-load-baseline", BaselineChild);

// Runs one child; false when it did not load.
bool RunChild(const char* kind, const std::string& container, TChildFigures& figures)
{
    std::string report;
    return bench_child::Run(kind, {container}, report)
           && std::sscanf(report.c_str(), "%lf %lf %lf %d", &figures.seconds, &figures.faults, &figures.peakMiB,
                          &figures.records)
                  == 4;
}

void BM_GameColdLoad(benchmark::State& state)
{
    const bench_game::TGameProject& project = bench_game::GameProject();
    if (!project.ok)
        return state.SkipWithError("the project could not be generated");
    const std::string container = project.container.GetFullPath().utf8_string();
    std::vector<double> subjectFaults, baselineFaults, subjectPeak, baselinePeak;
    // The fewest records any round's child loaded: every round must load
    // them all.
    int subjectRecords = std::numeric_limits<int>::max(), baselineRecords = std::numeric_limits<int>::max();
    bool ran = true;
    const auto child = [&](const char* kind, std::vector<double>& faults, std::vector<double>& peak, int& records) {
        TChildFigures figures;
        ran = RunChild(kind, container, figures) && ran;
        faults.push_back(figures.faults);
        peak.push_back(figures.peakMiB);
        records = std::min(records, figures.records);
        return figures.seconds;
    };
    bench_timing::TPairTiming pair(state, bench_timing::TGoal::eTimeAtMost, kTargetRatio,
                                   "read, decipher, libdeflate and RapidXml parse in a fresh process");
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
            pair.RunReported(
                [&] { return child("cold-load-subject", subjectFaults, subjectPeak, subjectRecords); },
                [&] { return child("cold-load-baseline", baselineFaults, baselinePeak, baselineRecords); });
    if (!ran)
        return state.SkipWithError("a child process did not load the game");
    state.counters["records"] = subjectRecords;
    state.counters["parsed_records"] = baselineRecords;
    state.counters["subject_faults"] = bench_timing::Median(subjectFaults);
    state.counters["baseline_faults"] = bench_timing::Median(baselineFaults);
    state.counters["subject_peak_MiB"] = bench_timing::Median(subjectPeak);
    state.counters["baseline_peak_MiB"] = bench_timing::Median(baselinePeak);
    pair.Report({{"every record loaded in every round", subjectRecords >= project.records,
                  std::to_string(subjectRecords)}});
}
BENCHMARK(BM_GameColdLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
} // namespace
