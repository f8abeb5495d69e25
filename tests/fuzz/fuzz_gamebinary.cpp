// Arbitrary bytes as a binary project or savegame state of the game schema,
// read through a file handle with TQuorvellan::BinaryLoad.
//
// The first byte picks the kind: even a project, odd a savegame into a
// running game that has records. The rest is the file.
//
// Checks: no crash, hang or unbounded allocation; a refused load leaves a
// dump of the database byte-identical and the schema at the current
// version; and whatever a load accepted, writing it, reading that and
// writing again gives the same bytes (the project, or the savegame state
// read into a second copy of the running game).
#include "baselib/file.h"
#include "baselib/log.h"
#include "datastruct/binaryProject.h"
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
    Setup() : TMemoryFile("fuzz_gamebinary") {}
};

Setup& Get()
{
    static Setup setup;
    return setup;
}

std::string Written(TQuorvellanGame& db, bool saveGame)
{
    TMemoryBuffer& out = SaveBuffer();
    if (!BinarySaveToBuffer(db, saveGame, saveGame ? TBinaryForm::Memory : TBinaryForm::File, out,
                            nullptr))
        __builtin_trap();
    return std::string(out.GetData(), out.GetLen());
}

// What the game does after a load: parents, the link order, the schema of
// the current version.
void Finish(TQuorvellanGame& db)
{
    db.SetupParents();
    db.SortLinks();
    db.InitWithVersion(db.GetDataVersion());
    db.RemoveTempData();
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
    const bool saveGame = (data[0] & 1) != 0;
    setup.Store(data + 1, size - 1);

    TQuorvellanGame db;
    if (saveGame)
        Fill(db);
    const std::string before = DumpOf(db);
    TQpfFile file;
    if (!file.OpenRead(setup.path))
        __builtin_trap();
    file.CheckBinary();
    file.SetSaveGame(saveGame);
    const bool ok = db.BinaryLoad(file, eLoadingTypeComplete, nullptr, nullptr);
    if (!ok)
    {
        if (DumpOf(db) != before || !SchemaIsCurrent(db))
            __builtin_trap();
        return 0;
    }
    Finish(db);

    // Write, read, write: the same bytes.
    const std::string first = Written(db, saveGame);
    TQuorvellanGame copy;
    if (saveGame)
        Fill(copy);
    if (!BinaryLoadFromBytes(copy, first.data(), first.size(), saveGame, eLoadingTypeComplete,
                             nullptr, nullptr, nullptr))
        __builtin_trap();
    Finish(copy);
    if (Written(copy, saveGame) != first)
        __builtin_trap();
    return 0;
}
