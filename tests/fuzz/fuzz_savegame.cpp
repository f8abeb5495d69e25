// Bytes as a bookmark file, loaded into one running game kept across inputs
// through the game control's LoadGame, as the player loads a savegame.
//
// The game: a scene, a character standing on it, a value and an action
// waiting in a pause, on the recording renderer without window or sound.
//
// Checks: no crash or hang; a refused file leaves the game database's dump
// exactly as it was; an accepted one can be saved and loaded again.
//
// With QV_FUZZ_SAVEGAME_SEED set to a path, the first call writes the game's
// own bookmark there (the committed seed) instead.
#include "fuzzCheck.h"
#include "support/gameBuilder.h"
#include "support/headlessGame.h"

#include "baselib/log.h"
#include "datastruct/dump.h"
#include "datastruct/tableids.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/characterEvth.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qstables/actionCommand.h"
#include "qstables/fieldNumbers.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{

using fuzzcheck::Check;

struct TFuzzGame
{
    TFuzzGame()
    {
        char pattern[] = "/tmp/qvfuzzsaveXXXXXX";
        // Without a folder of its own it stops (its folder is removed at
        // the end: never /tmp).
        if (!mkdtemp(pattern))
            __builtin_trap();
        folder = pattern;
        TMSavegame::SetSaveGamePath(wxFileName(wxString::FromUTF8(folder + "/game.qor")));
        bookmark = TMSavegame(true, 0, 0, 0).GetFileName().GetFullPath().utf8_string();

        gamebuilder::TGameBuilder build(game.Database());
        TQuorvellanObject scene = build.Holder();
        TQuorvellanObject record = game.Database().CreateObject(eCharacters, game.Game(), Fld::GameCharacterLinks);
        record.SetName(TCharHolder(wxString("hero")));
        record.SetLink(Fld::CharacterScene, scene, false);
        record.SetValue(Fld::CharacterPosition, wxPoint(100, 100), eSendEventNever);
        auto* hero = new THCharacter(record, scene);
        game.Control().GetAllCharacters().push_back(hero);
        hero->Init();
        hero->AssignToScene(scene, wxPoint(100, 100), 0);
        game.SetCurrentCharacter(hero);
        game.Game().SetLink(Fld::GameCurrentCharacter, record, false);
        game.Control().GetScene().ShowScene(scene, false);
        TQuorvellanObject value = build.Value("v", 0);
        TGAction::AddRunningAction(build.Action(
            "wait", {gamebuilder::Part(PAUSE).Int(1000), gamebuilder::Part(SET_VALUE).Link(value).AltInt(1)}));
        game.Frames(1, 10);
        Check(game.Control().SaveGame(0));
        // Records no longer pile up in the test capture (the game owns it).
        TLog::SetTarget(new fuzzcheck::TDiscardLog);
        TLog::SetLevel(eLogError);
    }

    std::string Dump() { return DumpDatabaseUtf8(game.Database()); }

    headless::THeadlessGame game;
    std::string folder;
    std::string bookmark;
};

TFuzzGame* s_game = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer init;
    s_game = new TFuzzGame();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(s_game->folder, ignored);
    });
    if (const char* seed = std::getenv("QV_FUZZ_SAVEGAME_SEED"))
        std::filesystem::copy_file(s_game->bookmark, seed, std::filesystem::copy_options::overwrite_existing);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!s_game)
        LLVMFuzzerInitialize(nullptr, nullptr);
    {
        std::ofstream out(s_game->bookmark, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TGameControl& control = s_game->game.Control();
    // The game's dump is made again only after an input changed the game: a
    // refused file left it as it was, which its check proved.
    static std::string before;
    if (before.empty())
        before = s_game->Dump();
    if (!control.LoadGame(0))
    {
        Check(s_game->Dump() == before);
        return 0;
    }
    before.clear();
    s_game->game.Frames(2, 100);
    Check(control.SaveGame(1));
    Check(control.LoadGame(1));
    return 0;
}
