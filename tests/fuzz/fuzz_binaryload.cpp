// Arbitrary bytes as a binary project or savegame state of the test schema.
//
// The first byte chooses how the rest is read:
//   0  an envelope ("QBIN" or "QBIN0"), a project in one pass
//   1  an envelope, a savegame into a game that has records
//   2  an envelope, a project in two passes (first pass, then the kept body)
//   3  a body, wrapped in the memory envelope, a project in one pass
//   4  a body, wrapped in the memory envelope, a savegame
//
// Checks: no crash, hang or unbounded allocation; a refused load leaves the
// database as it was (same records in every table) and the schema set up for
// the current version; after a load every table is sorted by number with a
// next number past all of them; and what a load accepted, written, read
// (into a second copy of the game for a savegame) and written again, gives
// the same bytes.
#include "fuzzCheck.h"
#include "baselib/byteorder.h"
#include "baselib/log.h"
#include "datastruct/binaryProject.h"
#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "datastruct/schema/testschema.h"
#include "datastruct/table.h"
#include "fuzz/gamefuzz.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using namespace testschema;

void Fill(TQuorvellan& db)
{
    TQuorvellanObject game = db.GetGame();
    TQuorvellanObject room = db.CreateObject(kRooms, game, kGameRooms);
    room.SetValue(kRoomState, 3, eSendEventNever);
    TQuorvellanObject item = db.CreateObject(kItems, room, kRoomItems);
    room.SetLink(kRoomFocus, item, false);
    db.CreateActiveObject(kRunningRooms, room);
}

std::vector<int> Counts(const TQuorvellan& db)
{
    std::vector<int> counts;
    for (TTable* table : db.GetTablesInCreationOrder())
        counts.push_back(table->GetCount());
    return counts;
}

bool SchemaIsCurrent()
{
    return GameGroup().GetFileVersion() == kCurrentVersion
           && RoomGroup().GetFileVersion() == kCurrentVersion;
}

bool Load(TQuorvellan& db, const std::string& bytes, bool saveGame, TLoadingTypeEnum type)
{
    const std::vector<int> before = Counts(db);
    const bool ok = BinaryLoadFromBytes(db, bytes.data(), bytes.size(), saveGame, type, nullptr,
                                        nullptr, nullptr);
    if (!ok && (Counts(db) != before || !SchemaIsCurrent()))
        __builtin_trap();
    if (ok)
    {
        db.SetupParents();
        db.SortLinks();
        gamefuzz::CheckTables(db);
    }
    return ok;
}

std::string Written(TQuorvellan& db, bool saveGame)
{
    TMemoryBuffer& out = gamefuzz::SaveBuffer();
    if (!BinarySaveToBuffer(db, saveGame, saveGame ? TBinaryForm::Memory : TBinaryForm::File, out,
                            nullptr))
        __builtin_trap();
    return std::string(out.GetData(), out.GetLen());
}

// Write, read, write: the same bytes. The database is first brought to the
// current version, as the game does after a load.
void RoundTrip(TQuorvellan& db, bool saveGame)
{
    db.InitWithVersion(kCurrentVersion);
    db.RemoveTempData();
    const std::string first = Written(db, saveGame);
    TTestDatabase copy;
    if (saveGame)
        Fill(copy);
    if (!BinaryLoadFromBytes(copy, first.data(), first.size(), saveGame, eLoadingTypeComplete,
                             nullptr, nullptr, nullptr))
        __builtin_trap();
    copy.SetupParents();
    copy.SortLinks();
    if (Written(copy, saveGame) != first)
        __builtin_trap();
}

std::string Wrap(const uint8_t* data, size_t size)
{
    unsigned char header[kBinaryHeaderSize] = {'Q', 'B', 'I', 'N', '0', 0, 0, 0};
    WriteLE32(header + 8, static_cast<uint32_t>(size));
    WriteLE32(header + 12, static_cast<uint32_t>(size));
    return std::string(reinterpret_cast<char*>(header), sizeof header)
           + std::string(reinterpret_cast<const char*>(data), size);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    fuzzcheck::DiscardLog();
    PrepareTestSchema();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 5;
    ++data;
    --size;
    const std::string envelope(reinterpret_cast<const char*>(data), size);
    {
        TTestDatabase db;
        bool loaded = false;
        const bool saveGame = mode == 1 || mode == 4;
        switch (mode)
        {
        case 0: loaded = Load(db, envelope, false, eLoadingTypeComplete); break;
        case 1:
            Fill(db);
            loaded = Load(db, envelope, true, eLoadingTypeComplete);
            break;
        case 2:
            if (Load(db, envelope, false, eLoadingTypePreload))
            {
                loaded = Load(db, std::string(), false, eLoadingTypeFromPreload);
                if (!loaded)
                    __builtin_trap(); // the kept body passed every check once
            }
            break;
        case 3: loaded = Load(db, Wrap(data, size), false, eLoadingTypeComplete); break;
        default:
            Fill(db);
            loaded = Load(db, Wrap(data, size), true, eLoadingTypeComplete);
            break;
        }
        if (loaded)
            RoundTrip(db, saveGame);
        BinaryReleaseKeptBody();
        // The next input starts from the current schema again.
        db.InitWithVersion(kCurrentVersion);
        db.RemoveTempData();
    }
    return 0;
}
