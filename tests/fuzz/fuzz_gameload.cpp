// Arbitrary bytes as a game's data file or savegame, loaded where the player
// loads them: TQuorvellanGame::LoadDataGame and LoadSaveGame with the game
// schema, from a file, so the loader itself tells XML from the binary form.
//
// The first byte picks the load; the rest is the file:
//   0  a data file, in one pass
//   1  a data file in two passes (the pre-load, then the kept document)
//   2  a savegame, into a running game that has records
//
// Checks: no crash, hang or unbounded allocation; a refused load leaves a
// dump of the database byte-identical (not only the counts); after every
// load, refused or not, the schema is set up for the current version; after
// a load, every table is sorted by number with a next number past all of
// them.
#include "baselib/log.h"
#include "datastruct/binaryProject.h"
#include "datastruct/xmlProjectReader.h"
#include "fuzz/gamefuzz.h"

#include <wx/init.h>
#include <wx/log.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace
{
using namespace gamefuzz;

struct Setup : TMemoryFile
{
    Setup() : TMemoryFile("fuzz_gameload") { TQuorvellan::SetQorPlayerMode(true); }
};

Setup& Get()
{
    static Setup setup;
    return setup;
}

// The game's own check after a whole data file is read (a game with scenes
// names its first character) refuses the load with the data kept: not a
// broken file, and not a change a refusal must undo.
bool RefusedAfterReading(TQuorvellanGame& db)
{
    return db.GetListSize(eScenes) > 0 && db.GetGame().GetLink(Fld::GameFirstCharacter).IsEmpty();
}

// One load: a refusal changes nothing; every outcome leaves the schema
// current.
bool Load(TQuorvellanGame& db, const Setup& setup, bool saveGame, TLoadingTypeEnum type)
{
    const std::string before = DumpOf(db);
    const bool ok = saveGame ? db.LoadSaveGame(setup.path, wxString())
                             : db.LoadDataGame(setup.path, wxString(), type, false, nullptr, nullptr);
    if (!SchemaIsCurrent(db))
        __builtin_trap();
    if (!ok && !(!saveGame && RefusedAfterReading(db)) && DumpOf(db) != before)
        __builtin_trap();
    if (ok)
        CheckTables(db);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    Get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Setup& setup = Get();
    const int mode = data[0] % 3;
    setup.Store(data + 1, size - 1);
    {
        TQuorvellanGame db;
        switch (mode)
        {
        case 0: Load(db, setup, false, eLoadingTypeComplete); break;
        case 1:
            // What the first pass accepted (the whole file was checked), the
            // second pass reads.
            if (Load(db, setup, false, eLoadingTypePreload)
                && !Load(db, setup, false, eLoadingTypeFromPreload) && !RefusedAfterReading(db))
                __builtin_trap();
            break;
        default:
            Fill(db);
            Load(db, setup, true, eLoadingTypeComplete);
            break;
        }
    }
    TXMLProjectReader::ReleaseKeptDocument();
    BinaryReleaseKeptBody();
    return 0;
}
