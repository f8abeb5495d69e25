#include "bench_gameProject.h"

#include "../tests/qstables/gamefill.h"
#include "bench_gameSchema.h"

#include "baselib/composedfile.h"
#include "baselib/keys.h"
#include "datastruct/table.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace bench_game
{
namespace
{
// Which tables a data file of the current version holds.
bool InDataFile(const TTypeGroup& group)
{
    return group.IsFittingSaveGameType(false)
           && (group.GetVersionIn() == -1 || group.GetVersionIn() <= kCurrentDataVersion)
           && (group.GetVersionOut() == -1 || kCurrentDataVersion < group.GetVersionOut());
}

bool Make(TGameProject& made)
{
    made.key = TKeySettings().GetMainContainerKey();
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
    const int share = kProjectRecords / static_cast<int>(tables.size());
    const int rest = kProjectRecords % static_cast<int>(tables.size());
    std::vector<int> counts(eQuorvellanTableCount, 0);
    for (size_t i = 0; i < tables.size(); ++i)
        counts[static_cast<size_t>(tables[i])] = share + (static_cast<int>(i) < rest ? 1 : 0);
    if (!gamefill::MakeProject(game, [&counts](int table) { return counts[static_cast<size_t>(table)]; }))
        return false;
    for (int table : tables)
        made.records += game.GetListSize(table);
    // As a real game: no animation mirrors a record of another table, and
    // the project is what a load leaves it.
    gamefill::StableUnderLoad(game);

    made.xml = game.SaveDataGameToString().utf8_string();
    std::ofstream(made.directory + "/game.qpf", std::ios::binary) << made.xml;
    if (!game.SaveDataGame(made.binaryFile, nullptr))
        return false;
    made.binarySize = static_cast<size_t>(std::filesystem::file_size(made.directory + "/game.qpb"));

    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    TStringStringMap packed;
    writer.AddFile(made.xmlFile, made.entry, packed, eContentCompressedChunks | eContentEncrypted);
    made.container = wxFileName(wxString::FromUTF8(made.directory + "/game.qor"));
    if (!writer.WriteToDisk(made.container, made.key, nullptr))
        return false;
    made.ok = !made.xml.empty() && made.records == kProjectRecords;
    return made.ok;
}
} // namespace

TGameProject::~TGameProject()
{
    std::error_code ignored;
    if (!directory.empty())
        std::filesystem::remove_all(directory, ignored);
}

const TGameProject& GameProject()
{
    static TGameProject project;
    static const bool made = Make(project);
    (void)made;
    return project;
}
} // namespace bench_game
