// The XML project form: loading a generated project of 100,000 records, from
// a plain file and from a chunked, enciphered container entry, beside a bare
// RapidXml parse of the same text; and writing the project back.
//
// The goal: the whole load (file read, parse, filling the tables, parent
// set-up and link sort) takes at most 3.5 times the bare parse of the same
// text; each load benchmark times both side by side (bench_timing.h). The
// load of the chunked, enciphered entry must also unpack it, work any reader
// of the entry does and the bare parse does not: the same rounds time the
// bare read, decipher and inflate of the entry before its parse
// (TBareEntryParse), whose time less the bare parse's is the unpacking, and
// the load less the unpacking is held to 3.5 times the bare parse (the load
// at most 3.5 P + U; ratio_with_extra prints the load against the bare
// parse with nothing taken off). Loads run in player mode, as in the
// player.
//
// The schema is the one of bench_database.cpp (same XML names and field
// order), so both benchmarks can run in one process.
#include "bench_support.h"
#include "bench_timing.h"
#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "datastruct/quorvellan.h"
#include "datastruct/table.h"
#include "datastruct/xmlwriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace bench_support;
using namespace bench_support::record_schema;
using bench_support::TBareEntryParse;
using bench_support::TouchFile;
using bench_timing::TGoal;
using bench_timing::TPairTiming;

TTypeGroup s_records(kNameRecord, static_cast<eQuorvellanTable>(kTable), eSaveGameDataOnly, -1,
                     -1, -1, -1);
TTypeGroup s_game(kNameGame, eGame, -1, -1);

void RegisterNames()
{
    if (TXMLNames::GetNr("Records") == kNameTable && TXMLNames::GetNr("Game") == kNameGame)
        return; // registered already, here or by the database benchmarks
    // Other benchmarks may have left names of their own.
    TXMLNames::ResetForTests();
    AddNames();
}

void BuildSchema()
{
    RegisterNames();
    BuildTypes(s_records, s_game);
}

class TBenchDatabase : public TRecordDatabase
{
public:
    TBenchDatabase() : TRecordDatabase(s_game, s_records, BuildSchema) {}
};

// The generated project: its text, and the files it is stored in.
struct TProject
{
    std::string text;
    std::string directory;
    wxFileName plain;
    wxFileName entry;
    wxString key = TKeySettings().GetMainContainerKey();
};

TProject& Project()
{
    static TProject project;
    if (!project.text.empty())
        return project;
    BuildSchema();
    TBenchDatabase db;
    const TQuorvellanObject none;
    std::vector<TQuorvellanObject> records;
    records.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i)
    {
        TQuorvellanObject r = db.CreateObject(kTable, none, -1);
        r.SetName(wxString::Format("Record %d", i));
        r.SetValue(kFieldInt, i, eSendEventNever);
        r.SetValue(kFieldFloat, static_cast<float>(i) * 0.25f, eSendEventNever);
        r.SetValue(kFieldBool, (i & 1) != 0, eSendEventNever);
        r.SetValue(kFieldText, wxString::Format("Text of record %d & more", i), eSendEventNever);
        r.SetValue(kFieldPath, wxFileName(wxString::Format("pictures/record%d.png", i)), eSendEventNever);
        r.SetValue(kFieldPoint, wxPoint(i % 640, i % 480), eSendEventNever);
        r.SetValue(kFieldRect, wxRect(i % 100, i % 50, 32, 24), eSendEventNever);
        r.SetValue(kFieldInts, std::vector<int>{i, -i}, eSendEventNever);
        if (i > 0)
        {
            r.SetLink(kFieldLink, records[static_cast<size_t>(i - 1)], false);
            r.GetDataGroup()->SetLink(kFieldLinks, records[static_cast<size_t>(i / 2)].GetId(), false);
        }
        records.push_back(r);
    }
    project.text = db.SaveDataGameToString().utf8_string();

    char pattern[] = "/tmp/qvbenchXXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    project.directory = pattern;
    const std::string plain = project.directory + "/project.xml";
    std::ofstream(plain, std::ios::binary).write(project.text.data(),
                                                  static_cast<std::streamsize>(project.text.size()));
    project.plain = wxFileName(wxString::FromUTF8(plain));

    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    TStringStringMap packed;
    writer.AddFile(project.plain, project.entry, packed,
                   eContentCompressedChunks | eContentEncrypted);
    const wxFileName container(wxString::FromUTF8(project.directory + "/game.qor"));
    if (!writer.WriteToDisk(container, project.key, nullptr))
        std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Project().directory, ignored);
    });
    return project;
}

void SetCounters(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Project().text.size()));
    state.counters["objects"] = kObjects;
}

// The load into a fresh database (made, and the previous one dropped,
// outside the timed region), its file's bytes touched right before it,
// beside a bare parse of the same text, after a warm-up round of both.
void LoadProject(benchmark::State& state, bool fromContainer)
{
    TProject& project = Project();
    BuildSchema();
    TQuorvellan::SetQorPlayerMode(true);
    const std::string container = project.directory + "/game.qor";
    if (fromContainer
        && !TComposedFileManager::InitMainContainer(wxFileName(wxString::FromUTF8(container)), project.key))
        state.SkipWithError("container not readable");
    const int level = TLog::GetLevel();
    TLog::SetLevel(eLogWarning); // not the timing lines
    const std::string stored = fromContainer ? container : project.plain.GetFullPath().utf8_string();
    std::unique_ptr<TBenchDatabase> db;
    auto prepareSubject = [&] {
        db.reset();
        db = std::make_unique<TBenchDatabase>();
        TouchFile(stored);
    };
    auto subject = [&] {
        const bool ok = db->Load(fromContainer ? project.entry : project.plain,
                                 fromContainer ? project.key : wxString(), eSaveGameDataOnly,
                                 eLoadingTypeComplete, nullptr, nullptr, nullptr);
        if (!ok || db->GetListSize(kTable) != kObjects)
            state.SkipWithError("load failed");
    };
    TBareParse bare(project.text);
    auto baseline = [&] {
        if (!bare.Parse())
            state.SkipWithError("parse failed");
    };
    if (fromContainer)
    {
        // The entry's own unpacking is work any reader of it does and the
        // bare parse does not: the bare read, decipher and inflate of the
        // same entry before its parse, timed in the same rounds, less the
        // bare parse.
        TBareEntryParse entry(container, -1, project.key);
        auto unpackAndParse = [&] {
            if (!entry.Parse())
                state.SkipWithError("the bare read, inflate and parse failed");
        };
        TPairTiming pair(state, TGoal::eTimeAtMost, kTargetXmlLoadToParse, "bare RapidXml parse of the text");
        pair.AllowExtraWork("the entry's unpacking (bare read, decipher and libdeflate inflate of the same entry)");
        prepareSubject();
        entry.Prepare();
        bare.Prepare();
        pair.WarmUp(subject, baseline);
        unpackAndParse();
        for (auto _ : state)
            pair.RunWithExtra(prepareSubject, subject, [&] { bare.Prepare(); }, baseline, [&] { entry.Prepare(); },
                              unpackAndParse);
        db.reset();
        pair.Report();
    }
    else
    {
        TPairTiming pair(state, TGoal::eTimeAtMost, kTargetXmlLoadToParse, "bare RapidXml parse");
        prepareSubject();
        bare.Prepare();
        pair.WarmUp(subject, baseline);
        for (auto _ : state)
            pair.Run(prepareSubject, subject, [&] { bare.Prepare(); }, baseline);
        db.reset();
        pair.Report();
    }
    TLog::SetLevel(level);
    TQuorvellan::SetQorPlayerMode(false);
    TComposedFileManager::ResetForTests();
    SetCounters(state);
}

void BM_XmlLoadPlainFile(benchmark::State& state)
{
    LoadProject(state, false);
}
BENCHMARK(BM_XmlLoadPlainFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kLoadIterations);

void BM_XmlLoadChunkedEncipheredEntry(benchmark::State& state)
{
    LoadProject(state, true);
}
BENCHMARK(BM_XmlLoadChunkedEncipheredEntry)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kLoadIterations);

void BM_XmlWriteProject(benchmark::State& state)
{
    TProject& project = Project();
    BuildSchema();
    const int level = TLog::GetLevel();
    TLog::SetLevel(eLogWarning);
    TBenchDatabase db;
    db.Load(project.plain, wxString(), eSaveGameDataOnly, eLoadingTypeComplete, nullptr, nullptr,
            nullptr);
    TLog::SetLevel(level);
    auto write = [&] {
        TXMLStringWriter writer;
        if (!db.SaveData(writer, nullptr) || writer.GetText().GetLen() != project.text.size())
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(writer.GetText().GetData());
    };
    write(); // warm-up
    for (auto _ : state)
        write();
    SetCounters(state);
}
// Several timed iterations however slow the machine is.
BENCHMARK(BM_XmlWriteProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
