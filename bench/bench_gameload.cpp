// Loading a game project with the real game schema: a generated project of
// 100,000 records spread over the tables a data file holds, every field
// filled, loaded from its XML file and from its binary file the way the
// player loads its game (LoadDataGame, player mode), beside a bare RapidXml
// parse of the same XML text.
//
// The goals: the XML load takes at most four times the bare parse, the
// binary load at most half the XML load. "records" is the number of records
// loaded; bytes/s refers to the XML text for the XML runs and to the binary
// file for the binary run.
#include "../tests/qstables/gamefill.h"

#include "baselib/log.h"
#include "datastruct/table.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"

#include <benchmark/benchmark.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kRecords = 100000;

// The game schema's XML names and type groups replace whatever the process
// holds while the scope lives and are removed afterwards: other benchmarks
// of this process register schemas of their own.
class TGameSchemaScope
{
public:
    TGameSchemaScope()
    {
        TQuorvellanGame::ResetForTests();
        m_level = TLog::GetLevel();
        TLog::SetLevel(eLogWarning); // not the timing lines of every load
    }
    ~TGameSchemaScope()
    {
        TLog::SetLevel(m_level);
        TQuorvellan::SetQorPlayerMode(false);
        TQuorvellanGame::ResetForTests();
    }

private:
    int m_level = 0;
};

// The generated project in both forms, made once; its folder goes at exit.
struct TProject
{
    std::string directory;
    std::string xml;
    size_t binarySize = 0;
    int records = 0;
    wxFileName xmlFile;
    wxFileName binaryFile;
    bool ok = false;

    ~TProject()
    {
        std::error_code ignored;
        if (!directory.empty())
            std::filesystem::remove_all(directory, ignored);
    }
};

// Which tables a data file of the current version holds.
bool InDataFile(const TTypeGroup& group)
{
    return group.IsFittingSaveGameType(false)
           && (group.GetVersionIn() == -1 || group.GetVersionIn() <= kCurrentDataVersion)
           && (group.GetVersionOut() == -1 || kCurrentDataVersion < group.GetVersionOut());
}

bool Make(TProject& made)
{
    char pattern[] = "/tmp/qvgameloadXXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        return false;
    made.directory = dir;
    made.xmlFile = wxFileName(wxString::FromUTF8(made.directory + "/game.qpf"));
    made.binaryFile = wxFileName(wxString::FromUTF8(made.directory + "/game.qpb"));

    TGameSchemaScope scope;
    // Without the editor's link index the project is made much faster.
    TQuorvellan::SetQorPlayerMode(true);
    TQuorvellanGame game;
    // The records go to the tables a data file holds, as evenly as they
    // divide.
    std::vector<int> tables;
    for (TTable* table : game.GetTablesInCreationOrder())
    {
        if (InDataFile(*table->GetTypeGroup()))
            tables.push_back(table->GetIdentifier());
    }
    const int share = kRecords / static_cast<int>(tables.size());
    const int rest = kRecords % static_cast<int>(tables.size());
    std::vector<int> counts(eQuorvellanTableCount, 0);
    for (size_t i = 0; i < tables.size(); ++i)
        counts[static_cast<size_t>(tables[i])] = share + (static_cast<int>(i) < rest ? 1 : 0);
    if (!gamefill::MakeProject(game, [&counts](int table) { return counts[static_cast<size_t>(table)]; }))
        return false;
    for (int table : tables)
        made.records += game.GetListSize(table);

    made.xml = game.SaveDataGameToString().utf8_string();
    std::ofstream(made.directory + "/game.qpf", std::ios::binary) << made.xml;
    if (!game.SaveDataGame(made.binaryFile, nullptr))
        return false;
    made.binarySize = static_cast<size_t>(std::filesystem::file_size(made.directory + "/game.qpb"));
    made.ok = !made.xml.empty() && made.records == kRecords;
    return made.ok;
}

const TProject& Project()
{
    static TProject project;
    static const bool made = Make(project);
    (void)made;
    return project;
}

void BM_GameXmlParseBare(benchmark::State& state)
{
    const TProject& project = Project();
    if (!project.ok)
    {
        state.SkipWithError("the project could not be generated");
        return;
    }
    std::vector<char> text(project.xml.size() + 1);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::memcpy(text.data(), project.xml.c_str(), text.size());
        state.ResumeTiming();
        rapidxml::xml_document<char> document;
        document.parse<rapidxml::parse_default>(text.data());
        benchmark::DoNotOptimize(document.first_node());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(project.xml.size()));
    state.counters["records"] = project.records;
}
BENCHMARK(BM_GameXmlParseBare)->Unit(benchmark::kMillisecond);

void LoadGame(benchmark::State& state, const wxFileName& file, size_t bytes)
{
    const TProject& project = Project();
    if (!project.ok)
    {
        state.SkipWithError("the project could not be generated");
        return;
    }
    TGameSchemaScope scope;
    TQuorvellan::SetQorPlayerMode(true);
    for (auto _ : state)
    {
        // The player loads into a new game database; making and dropping
        // one is not part of the load.
        state.PauseTiming();
        auto game = std::make_unique<TQuorvellanGame>();
        state.ResumeTiming();
        const bool ok = game->LoadDataGame(file, "", eLoadingTypeComplete, false, nullptr, nullptr);
        state.PauseTiming();
        if (!ok || game->GetListSize(eScenes) == 0)
            state.SkipWithError("load failed");
        game.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    state.counters["records"] = project.records;
}

void BM_GameLoadXml(benchmark::State& state)
{
    LoadGame(state, Project().xmlFile, Project().xml.size());
}
BENCHMARK(BM_GameLoadXml)->Unit(benchmark::kMillisecond);

void BM_GameLoadBinary(benchmark::State& state)
{
    LoadGame(state, Project().binaryFile, Project().binarySize);
}
BENCHMARK(BM_GameLoadBinary)->Unit(benchmark::kMillisecond);

} // namespace
