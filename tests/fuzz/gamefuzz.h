// What the fuzz targets of the database loaders share: a running game of the
// game schema to load a savegame into, a dump to compare a refused load by,
// and the checks a load must pass.
#pragma once

#include "fuzzCheck.h"
#include "datastruct/datagrp.h"
#include "datastruct/dump.h"
#include "datastruct/quorvellan.h"
#include "datastruct/table.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"
#include "baselib/log.h"
#include "baselib/membuf.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace gamefuzz
{

// The set-up of a target: the log discarded and one file in memory, under a
// path the loaders open like any other, that each input is written into.
struct TMemoryFile
{
    int fd = -1;
    wxFileName path;

    explicit TMemoryFile(const char* name)
    {
        fuzzcheck::DiscardLog();
        fd = memfd_create(name, 0);
        if (fd < 0)
            __builtin_trap();
        path = wxFileName(wxString::FromUTF8("/proc/self/fd/" + std::to_string(fd)));
    }

    // Makes the file hold exactly `size` bytes of `data`.
    void Store(const uint8_t* data, size_t size) const
    {
        if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
            __builtin_trap();
    }
};

// A running game: two scenes with an object and a value each, the first
// current, a character, a text with its language version, and an active
// text.
inline void Fill(TQuorvellanGame& db)
{
    TQuorvellanObject game = db.GetGame();
    for (int i = 0; i < 2; ++i)
    {
        TQuorvellanObject scene = db.CreateObject(eScenes, game, Fld::GameSceneLinks);
        db.CreateObject(eObjects, scene, Fld::SceneObjects);
        db.CreateObject(eValues, scene, Fld::SceneValues);
        if (i == 0)
            game.SetLink(Fld::GameCurrentScene, scene, false);
    }
    TQuorvellanObject character = db.CreateObject(eCharacters, game, Fld::GameCharacterLinks);
    game.SetLink(Fld::GameCurrentCharacter, character, false);
    TQuorvellanObject language = db.CreateObject(eLanguages, game, Fld::GameLanguages);
    TQuorvellanObject text = db.CreateObject(eTexts, TQuorvellanObject(), -1);
    TQuorvellanObject version = db.CreateObject(eTextLanguages, text, Fld::TextAll);
    version.SetLink(Fld::TextLanguageLanguage, language, false);
    db.CreateActiveObject(eActiveTexts, text);
}

inline std::string DumpOf(const TQuorvellan& db) { return DumpDatabaseUtf8(db); }

// The buffer a target writes databases into, kept across inputs: a binary
// save reserves 30 MiB, which the sanitizer's allocator maps and clears
// anew for every fresh block.
inline TMemoryBuffer& SaveBuffer()
{
    static TMemoryBuffer buffer;
    return buffer;
}

// Every group of the game schema set up for the database's version.
inline bool SchemaIsCurrent(const TQuorvellanGame& db)
{
    if (GetGameTypeGroup(eGame)->GetFileVersion() != db.GetDataVersion())
        return false;
    for (size_t i = 0; i < kGameRecordTypeCount; ++i)
    {
        if (GetGameTypeGroupInSetupOrder(i)->GetFileVersion() != db.GetDataVersion())
            return false;
    }
    return true;
}

// Every table sorted by number, with a next number past all of them.
inline void CheckTables(const TQuorvellan& db)
{
    for (TTable* table : db.GetTablesInCreationOrder())
    {
        int previous = -1;
        for (int i = 0; i < table->GetCount(); ++i)
        {
            const int id = table->GetObjectAt(static_cast<size_t>(i))->GetId().GetObjectId();
            if (id <= previous || id >= table->GetNextId())
                __builtin_trap();
            previous = id;
        }
    }
}

} // namespace gamefuzz
