// Loading a project of 100,000 objects from the binary form beside the XML
// form, and writing the savegame state of it.
//
// Both loads go through TQuorvellan::Load from a file on disk (one complete
// pass, player mode), so each includes reading the file, unpacking,
// parsing, creating the objects and the steps after the read. The binary
// file is packed; the XML file is plain text, as the XML writer leaves it.
// Target: the binary load at most half the XML load, timed side by side.
#include "bench_support.h"
#include "bench_timing.h"
#include "baselib/xmlCommon.h"
#include "datastruct/binaryProject.h"
#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "datastruct/quorvellan.h"
#include "datastruct/xmlwriter.h"

#include <benchmark/benchmark.h>
#include <wx/filename.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
using bench_support::kObjects;
using bench_support::kTable;
using bench_support::kVersion;

enum : int
{
    kNameProject = 100,
    kNameGame,
    kGameTitle,
    kGameRecords,
    kNameTable,
    kNameRecord,
    kFieldInt,
    kFieldFloat,
    kFieldBool,
    kFieldText,
    kFieldPath,
    kFieldPoint,
    kFieldRect,
    kFieldLink,
    kFieldInts,
    kFieldState,
    kFieldTarget,
};

TTypeGroup s_game(kNameGame, eGame, -1, -1);
TTypeGroup s_records(kNameRecord, static_cast<eQuorvellanTable>(kTable), eSaveGameBoth, -1, -1,
                     -1, -1);

// The XML names of this schema replace whatever names the process holds and
// are removed again afterwards (other benchmarks register their own).
class TSchemaScope
{
public:
    TSchemaScope()
    {
        TXMLNames::ResetForTests();
        TXMLNames::InitXMLNamesIntern();
        const char* names[] = {"Project", "Game",  "Title", "Records", "RecordTable", "Record",
                               "Number",  "Scale", "Shown", "Text",    "File",        "Position",
                               "Area",    "Partner", "Numbers", "State", "Target"};
        int nr = kNameProject;
        for (const char* name : names)
            TXMLNames::AddXMLName(wxString::FromUTF8(name), nr++);
        Build(kVersion);
        TQuorvellan::SetQorPlayerMode(true);
    }
    ~TSchemaScope()
    {
        TQuorvellan::SetQorPlayerMode(false);
        TXMLNames::ResetForTests();
    }

    static void Build(int)
    {
        TTypeGroup::PrepareLookupTable();
        s_game.ClearTypes(kVersion, kVersion);
        s_game.AddType(TTypeData(kGameTitle, eTypeData::String, -1, -1));
        s_game.AddType(TTypeData(kGameRecords, eTypeData::Links,
                                 static_cast<eQuorvellanTable>(kTable), -1, -1));
        TTypeGroup& r = s_records;
        r.ClearTypes(kVersion, kVersion);
        r.AddType(TTypeData(kFieldInt, eTypeData::Int, -1, -1));
        r.AddType(TTypeData(kFieldFloat, eTypeData::Float, -1, -1));
        r.AddType(TTypeData(kFieldBool, eTypeData::Bool, -1, -1));
        r.AddType(TTypeData(kFieldText, eTypeData::String, -1, -1));
        r.AddType(TTypeData(kFieldPath, eTypeData::Path, -1, -1));
        r.AddType(TTypeData(kFieldPoint, eTypeData::Point, -1, -1));
        r.AddType(TTypeData(kFieldRect, eTypeData::Rect, -1, -1));
        r.AddType(TTypeData(kFieldLink, eTypeData::Link, static_cast<eQuorvellanTable>(kTable),
                            -1, -1));
        r.AddType(TTypeData(kFieldInts, eTypeData::VInt, -1, -1));
        // What a savegame holds of each record.
        r.AddType(TTypeData(kFieldState, eTypeData::Int, eSaveGameBoth, -1, -1, -1, -1));
        r.AddType(TTypeData(kFieldTarget, eTypeData::Link, eSaveGameBoth, -1, -1, -1, -1));
    }
};

class TBenchDatabase : public TQuorvellan
{
public:
    TBenchDatabase() : TQuorvellan(s_game, kVersion)
    {
        CreateTables(1);
        AddTable(kNameTable, kTable, "eRecords", "Record", "Records", s_records, -1, false);
        NewGame();
    }
    void InitWithVersion(int version) override { TSchemaScope::Build(version); }
};

std::unique_ptr<TBenchDatabase> MakeProject()
{
    auto db = std::make_unique<TBenchDatabase>();
    TQuorvellanObject game = db->GetGame();
    game.SetValue(kGameTitle, "A generated game", eSendEventNever);
    TQuorvellanObject previous;
    for (int i = 0; i < kObjects; ++i)
    {
        // Top-level records: a parent's list of 100,000 children would make
        // the generation itself quadratic (each new child's order is found
        // by a walk of its siblings).
        TQuorvellanObject object = db->CreateObject(kTable, TQuorvellanObject(), -1);
        object.SetName(wxString::Format("Record %d", i));
        object.SetValue(kFieldInt, i * 7, eSendEventNever);
        object.SetValue(kFieldFloat, static_cast<float>(i) * 0.5f, eSendEventNever);
        object.SetValue(kFieldBool, (i & 1) != 0, eSendEventNever);
        object.SetValue(kFieldText, wxString::Format("Text of record %d", i), eSendEventNever);
        object.SetValue(kFieldPath, wxFileName(wxString::Format("pictures/record%d.png", i % 500)),
                        eSendEventNever);
        object.SetValue(kFieldPoint, wxPoint(i % 640, i % 480), eSendEventNever);
        object.SetValue(kFieldRect, wxRect(i % 100, i % 50, 32, 48), eSendEventNever);
        object.SetValue(kFieldInts, std::vector<int>{i, i + 1, i + 2}, eSendEventNever);
        object.SetValue(kFieldState, i % 3, eSendEventNever);
        if (!previous.IsEmpty())
        {
            object.SetLink(kFieldLink, previous, false);
            object.SetLink(kFieldTarget, previous, false);
        }
        previous = object;
    }
    return db;
}

// A private directory with the project in both forms.
struct TProjectFiles
{
    std::string dir;
    wxFileName binary;
    wxFileName xml;

    explicit TProjectFiles(TQuorvellan& db)
    {
        char pattern[] = "/tmp/qvbenchXXXXXX";
        // Its folder is removed at the end: without one of its own the
        // benchmark stops (never /tmp).
        if (!mkdtemp(pattern))
            std::abort();
        dir = pattern;
        binary = wxFileName(wxString::FromUTF8(dir + "/game.qpb"));
        xml = wxFileName(wxString::FromUTF8(dir + "/game.qpf"));
        db.SaveDataGame(binary, nullptr);
        db.SaveDataGame(xml, nullptr);
    }
    ~TProjectFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

// The binary load beside the XML load of the same project, each into a fresh
// database made (and the previous one dropped) outside the timed region with
// its file touched right before, after a warm-up round.
void BM_LoadProjectBinary(benchmark::State& state)
{
    TSchemaScope scope;
    const wxString cwd = wxGetCwd();
    std::unique_ptr<TProjectFiles> files;
    {
        auto source = MakeProject();
        files = std::make_unique<TProjectFiles>(*source);
    }
    std::unique_ptr<TBenchDatabase> binaryDb;
    std::unique_ptr<TBenchDatabase> xmlDb;
    auto load = [&](TBenchDatabase& db, const wxFileName& path) {
        if (!db.Load(path, wxString(), eSaveGameDataOnly, eLoadingTypeComplete, nullptr, nullptr, nullptr)
            || db.GetListSize(kTable) != kObjects)
            state.SkipWithError("the project did not load");
    };
    // Each side's database is made fresh, and its file touched, untimed.
    auto prepare = [](std::unique_ptr<TBenchDatabase>& db, const wxFileName& path) {
        db.reset();
        db = std::make_unique<TBenchDatabase>();
        bench_support::TouchFile(path.GetFullPath().utf8_string());
    };
    auto prepareSubject = [&] { prepare(binaryDb, files->binary); };
    auto subject = [&] { load(*binaryDb, files->binary); };
    auto prepareBaseline = [&] { prepare(xmlDb, files->xml); };
    auto baseline = [&] { load(*xmlDb, files->xml); };
    bench_timing::TPairTiming pair(state, bench_timing::TGoal::eTimeAtMost, bench_support::kTargetBinaryToXml,
                                   "XML load");
    prepareSubject();
    prepareBaseline();
    pair.WarmUp(subject, baseline);
    for (auto _ : state)
        pair.Run(prepareSubject, subject, prepareBaseline, baseline);
    binaryDb.reset();
    xmlDb.reset();
    pair.Report();
    state.counters["file_bytes"] =
        static_cast<double>(std::filesystem::file_size(files->binary.GetFullPath().utf8_string()));
    state.SetItemsProcessed(state.iterations() * kObjects);
    wxSetWorkingDirectory(cwd);
}
BENCHMARK(BM_LoadProjectBinary)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(bench_support::kLoadIterations);

void BM_WriteSaveGame(benchmark::State& state)
{
    TSchemaScope scope;
    auto db = MakeProject();
    size_t bytes = 0;
    auto write = [&] {
        TXMLStringWriter writer;
        if (!db->SaveSaveGame(writer))
            state.SkipWithError("the savegame was not written");
        bytes = writer.GetBuffer().GetLen();
    };
    write(); // warm-up
    for (auto _ : state)
        write();
    state.counters["state_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_WriteSaveGame)->Unit(benchmark::kMillisecond);

void BM_WriteProjectBinary(benchmark::State& state)
{
    TSchemaScope scope;
    auto db = MakeProject();
    size_t bytes = 0;
    auto write = [&] {
        TMemoryBuffer out;
        if (!BinarySaveToBuffer(*db, false, TBinaryForm::File, out, nullptr))
            state.SkipWithError("the project was not written");
        bytes = out.GetLen();
    };
    write(); // warm-up
    for (auto _ : state)
        write();
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
// Several timed iterations however slow the machine is.
BENCHMARK(BM_WriteProjectBinary)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
