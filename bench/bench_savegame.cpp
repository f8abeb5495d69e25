// Saving and loading the running game: the game control's SaveGame and
// LoadGame of a bookmark of a generated game of 100,000 value records (every
// value's number travels in savegames), beside that game state alone in the
// binary project form: written by the database and stored in a file by the
// same atomic writer, and read back by the database from that plain file.
//
// The goals: SaveGame takes at most 1.5 times the bare write, LoadGame at
// most 1.5 times the bare read.
#include "../tests/support/gameBuilder.h"
#include "bench_gameSchema.h"
#include "bench_timing.h"
#include "support/graphics/recordingRenderer.h"

#include "baselib/file.h"
#include "baselib/keys.h"
#include "baselib/membuf.h"
#include "datastruct/xmlwriter.h"
#include "graphicslib/graphicsGlobals.h"
#include "qsplayer/control/gameControlEvth.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
using bench_game::TGameSchemaScope;
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr int kRecords = 100000;
constexpr double kTargetRatio = 1.5;

// A running game of kRecords values on one scene, without window or sound,
// its savegames in a folder of its own.
class TBenchGame
{
public:
    TBenchGame() : m_scope(true, eLogError), m_renderer(640, 480)
    {
        char pattern[] = "/tmp/qvbenchsaveXXXXXX";
        // Its folder is removed at the end: without one of its own the
        // benchmark stops (never /tmp).
        if (!mkdtemp(pattern))
            std::abort();
        m_folder = pattern;
        TMSavegame::SetSaveGamePath(wxFileName(wxString::FromUTF8(m_folder + "/game.qor")));
        m_saved = graphics;
        graphics = &m_renderer;
        m_control = std::make_unique<THGameControl>();
        gamebuilder::TGameBuilder build(Database());
        const TQuorvellanObject scene = build.Holder();
        for (int i = 0; i < kRecords; ++i)
            build.Value(wxString::Format("value%d", i), i);
        m_control->GetScene().ShowScene(scene, false);
    }
    ~TBenchGame()
    {
        m_control.reset();
        graphics = m_saved;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    TGameControl& Control() { return *m_control; }
    TQuorvellanGame& Database() { return *m_control->GetQuorvellan(); }
    std::string Path(const char* name) const { return m_folder + "/" + name; }

private:
    TGameSchemaScope m_scope;
    TRecordingRenderer m_renderer;
    TGraphicsInterface* m_saved = nullptr;
    std::unique_ptr<THGameControl> m_control;
    std::string m_folder;
};

// The game state in the binary project form, stored in `path`.
bool WriteStateAlone(TQuorvellanGame& database, const std::string& path)
{
    TXMLStringWriter writer;
    if (!database.SaveSaveGame(writer))
        return false;
    TFile file;
    const TMemoryBuffer& bytes = writer.GetBuffer();
    return file.OpenWrite(wxFileName(wxString::FromUTF8(path))) && file.WriteMem(bytes.GetData(), bytes.GetLen()) &&
           file.Close();
}

void BM_SaveGame(benchmark::State& state)
{
    TBenchGame game;
    const std::string alone = game.Path("state.qpb");
    bool ok = true;
    auto save = [&] { ok = game.Control().SaveGame(7) && ok; };
    auto bare = [&] { ok = WriteStateAlone(game.Database(), alone) && ok; };
    TPairTiming timing(state, TGoal::eTimeAtMost, kTargetRatio, "the state written alone");
    timing.WarmUp(save, bare);
    for (auto _ : state)
        timing.Run(save, bare);
    if (!ok)
        state.SkipWithError("a save failed");
    timing.Report();
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_LoadGame(benchmark::State& state)
{
    TBenchGame game;
    const std::string alone = game.Path("state.qpb");
    const wxString& password = PlayerKeySettings().GetSavegamePassword();
    if (!game.Control().SaveGame(7) || !WriteStateAlone(game.Database(), alone))
    {
        state.SkipWithError("the savegame could not be written");
        return;
    }
    bool ok = true;
    auto load = [&] { ok = game.Control().LoadGame(7) && ok; };
    auto bare = [&] { ok = game.Database().LoadSaveGame(wxFileName(wxString::FromUTF8(alone)), password) && ok; };
    TPairTiming timing(state, TGoal::eTimeAtMost, kTargetRatio, "the state read alone");
    timing.WarmUp(load, bare);
    for (auto _ : state)
        timing.Run(load, bare);
    if (!ok)
        state.SkipWithError("a load failed");
    timing.Report();
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
} // namespace
