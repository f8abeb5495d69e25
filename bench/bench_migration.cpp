// Loading an old game project: a generated project of 100,000 records
// written as a data file of version 99 (the oldest the player reads),
// loaded and migrated to the current version, beside loading the same
// project written at the current version (which the migration then leaves
// alone). The goal: the old file takes at most twice as long, so no step of
// the migration may be quadratic in the number of records.
#include "../tests/qstables/gamefill.h"
#include "bench_support.h"
#include "bench_timing.h"
#include "oldProjectWriter.h"

#include "baselib/log.h"
#include "datastruct/table.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using bench_support::kLoadIterations;
using bench_support::TouchFile;
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr int kRecords = 100000;
constexpr int kOldVersion = 99;
// The migrated load: at most this many times the load of the current file.
constexpr double kTargetMigratedToCurrent = 2.0;

// A fresh game schema for the scope, the player's mode (no editor link
// index), and only errors in the log: the generated values make the
// migration warn about settings a real game would not have.
class TMigrationScope
{
public:
    TMigrationScope()
    {
        TQuorvellanGame::ResetForTests();
        m_level = TLog::GetLevel();
        TLog::SetLevel(eLogError);
        TQuorvellan::SetQorPlayerMode(true);
    }
    ~TMigrationScope()
    {
        TLog::SetLevel(m_level);
        TQuorvellan::SetQorPlayerMode(false);
        TQuorvellanGame::ResetForTests();
    }

private:
    int m_level = 0;
};

struct TOldProject
{
    std::string directory;
    wxFileName oldFile;
    wxFileName currentFile;
    int records = 0;
    bool ok = false;

    ~TOldProject()
    {
        std::error_code ignored;
        if (!directory.empty())
            std::filesystem::remove_all(directory, ignored);
    }
};

// Whether a data file of `version` holds the table.
bool InDataFile(const TTypeGroup& group, int version)
{
    return group.IsFittingSaveGameType(false) && (group.GetVersionIn() == -1 || group.GetVersionIn() <= version)
           && (group.GetVersionOut() == -1 || version < group.GetVersionOut());
}

// Every field the records of version 99 hold gets a value, the old fields
// the migration converts included.
void FillAllFields(TQuorvellanGame& game)
{
    std::vector<std::vector<TQuorvellanObject*>> targets;
    for (int table = 0; table < eQuorvellanTableCount; ++table)
        targets.push_back(gamefill::Records(game, table));
    auto fill = [&](TQuorvellanObject& record, int index) {
        for (const auto& type : record.GetDataGroup()->GetTypeGroupPtr()->GetTypes())
            gamefill::FillField(targets, record, *type, index);
    };
    TQuorvellanObject gameRecord = game.GetGame();
    fill(gameRecord, 0);
    for (const std::vector<TQuorvellanObject*>& records : targets)
    {
        int index = 0;
        for (TQuorvellanObject* record : records)
            fill(*record, index++);
    }
}

bool Make(TOldProject& made)
{
    char pattern[] = "/tmp/qvmigrationXXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        return false;
    made.directory = dir;
    made.oldFile = wxFileName(wxString::FromUTF8(made.directory + "/old.qpf"));
    made.currentFile = wxFileName(wxString::FromUTF8(made.directory + "/current.qpf"));

    TMigrationScope scope;
    {
        TQuorvellanGame game;
        game.InitWithVersion(kOldVersion);
        std::vector<int> tables;
        for (TTable* table : game.GetTablesInCreationOrder())
        {
            if (InDataFile(*table->GetTypeGroup(), kOldVersion))
                tables.push_back(table->GetIdentifier());
        }
        const int share = kRecords / static_cast<int>(tables.size());
        const int rest = kRecords % static_cast<int>(tables.size());
        std::vector<int> counts(eQuorvellanTableCount, 0);
        for (size_t i = 0; i < tables.size(); ++i)
            counts[static_cast<size_t>(tables[i])] = share + (static_cast<int>(i) < rest ? 1 : 0);
        gamefill::CreateRecords(game, [&counts](int table) { return counts[static_cast<size_t>(table)]; });
        FillAllFields(game);
        for (int table : tables)
            made.records += game.GetListSize(table);
        if (!WriteProjectOfVersion(game, kOldVersion, made.oldFile))
            return false;
    }
    // The same project at the current version: what the migration makes of
    // it, written back.
    TQuorvellanGame migrated;
    if (!migrated.LoadDataGame(made.oldFile, wxString(), eLoadingTypeComplete, false, nullptr, nullptr))
        return false;
    std::ofstream(made.directory + "/current.qpf", std::ios::binary)
        << migrated.SaveDataGameToString().utf8_string();
    made.ok = made.records == kRecords;
    return made.ok;
}

const TOldProject& Project()
{
    static TOldProject project;
    static const bool made = Make(project);
    (void)made;
    return project;
}

void BM_MigratedLoadVersion99(benchmark::State& state)
{
    const TOldProject& project = Project();
    if (!project.ok)
    {
        state.SkipWithError("the project could not be generated");
        return;
    }
    TMigrationScope scope;
    std::unique_ptr<TQuorvellanGame> game;
    // Each load goes into a fresh database, made (and the previous one
    // dropped) untimed, the file's bytes touched right before.
    auto load = [&](const wxFileName& file) {
        if (!game->LoadDataGame(file, wxString(), eLoadingTypeComplete, false, nullptr, nullptr))
            state.SkipWithError("load failed");
    };
    auto prepare = [&](const wxFileName& file) {
        return [&game, &file] {
            game.reset();
            game = std::make_unique<TQuorvellanGame>();
            TouchFile(file.GetFullPath().utf8_string());
        };
    };
    auto subject = [&] { load(project.oldFile); };
    auto baseline = [&] { load(project.currentFile); };
    TPairTiming pair(state, TGoal::eTimeAtMost, kTargetMigratedToCurrent, "load of the current file");
    prepare(project.oldFile)();
    subject();
    prepare(project.currentFile)();
    baseline();
    for (auto _ : state)
        pair.Run(prepare(project.oldFile), subject, prepare(project.currentFile), baseline);
    game.reset();
    pair.Report();
    state.counters["records"] = project.records;
}
BENCHMARK(BM_MigratedLoadVersion99)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kLoadIterations);
} // namespace
