// Bytes as a Particles record of a game (its particle-file words, read with
// TGParticleEmitter::LoadWords), turned into an emitter the way a scene
// shows it (TGParticleEmitter::Init, the lead time's steps run once the
// screen scale is known) and stepped on.
//
// The first byte is the lead time of the record's container (0 to 3 s, up
// to 121 steps); the rest is the record's file. The capacity is taken
// modulo 1024 so that a run stays fast (the clamping of larger capacities
// has its own tests).
//
// Checks: no crash or undefined behaviour (float-to-int conversions of
// hostile grids and curves among them); after every step the count lies
// within the capacity, every life within 1 and its total, and an animated
// tile's columns and rows within the grid.
//
// With QV_FUZZ_SEED_DIR set, the set-up first writes seeds there: records
// of every particle type, shape and force written by SaveWords.
#include "fuzz/gamefuzz.h"
#include "qscommon/particleObjects.h"

#include <wx/init.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using fuzzcheck::Check;
using namespace gamefuzz;

struct TSetup
{
    TQuorvellanGame db;
    TQuorvellanObject container;
    TQuorvellanObject record;
    std::vector<unsigned char> baseline;

    TSetup()
    {
        fuzzcheck::DiscardLog();
        container = db.CreateObject(eParticleContainers, db.GetGame(), Fld::GameParticleContainerLinks);
        record = db.CreateObject(eParticles, container, Fld::ParticleContainerParticles);
        Check(!record.IsEmpty() && TGParticleEmitter::SaveWords(record, baseline));
    }
};

TSetup& Get()
{
    static TSetup setup;
    return setup;
}

void WriteSeeds(TSetup& setup, const std::string& to)
{
    struct TSeed
    {
        int type, shape, force, tilesX, tilesY, lastTile;
    };
    const TSeed seeds[] = {
        {0, 1, 0, 1, 1, -1},
        {1, 2, 1, 4, 2, 5},
        {2, 1, 2, 1, 1, -1},
        {3, 2, 0, 8, 8, -1},
        {3, 1, 1, 65536, 32768, -1},
    };
    int n = 0;
    for (const TSeed& s : seeds)
    {
        TQuorvellanObject& r = setup.record;
        r.SetValue(Fld::ParticleType, s.type, eSendEventNever);
        r.SetValue(Fld::ParticleEmitterType, s.shape, eSendEventNever);
        r.SetValue(Fld::ParticleForceType, s.force, eSendEventNever);
        r.SetValue(Fld::ParticleTilesX, s.tilesX, eSendEventNever);
        r.SetValue(Fld::ParticleTilesY, s.tilesY, eSendEventNever);
        r.SetValue(Fld::ParticleBlendMaxTile, s.lastTile, eSendEventNever);
        r.SetValue(Fld::ParticleMaxParticles, 200, eSendEventNever);
        r.SetValue(Fld::ParticlePerTime, 5.0f + static_cast<float>(n), eSendEventNever);
        std::vector<unsigned char> bytes;
        Check(TGParticleEmitter::SaveWords(r, bytes));
        std::ofstream out(to + "/seed" + std::to_string(n), std::ios::binary);
        const char lead = static_cast<char>(n % 4);
        out.write(&lead, 1);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ++n;
    }
    Check(TGParticleEmitter::LoadWords(setup.baseline.data(), setup.baseline.size(), setup.record));
}

void CheckEmitter(const TGParticleEmitter& e)
{
    Check(e.GetCount() >= 0 && e.GetCount() <= e.GetCapacity());
    const bool animated = e.GetRecordSize() == 10;
    for (int i = 0; i < e.GetCount(); ++i)
    {
        const TParticleEmitter::TMotion& m = e.GetMotion()[i];
        Check(m.totalLife >= 1 && m.life >= 1 && m.life <= m.totalLife);
        if (!animated)
            continue;
        const float* p = e.GetParticles() + i * 10;
        for (int k = 6; k < 10; k += 2)
        {
            Check(p[k] >= 0 && p[k] < static_cast<float>(e.TilesAcross()));
            Check(p[k + 1] >= 0 && p[k + 1] < static_cast<float>(e.TilesDown()));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    TSetup& setup = Get();
    if (const char* seeds = std::getenv("QV_FUZZ_SEED_DIR"))
        WriteSeeds(setup, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    TSetup& setup = Get();
    setup.container.SetValue(Fld::ParticleContainerLeadTime, data[0] % 4, eSendEventNever);
    if (TGParticleEmitter::LoadWords(data + 1, size - 1, setup.record))
    {
        const int capacity = setup.record.GetInt(Fld::ParticleMaxParticles);
        setup.record.SetValue(Fld::ParticleMaxParticles, capacity % 1024, eSendEventNever);
        TGParticleEmitter emitter;
        Check(emitter.Init(setup.record));
        // The scale a 640 x 480 window gives; the lead time's steps run now.
        emitter.screenScale = 2.0f / 480.0f;
        emitter.RunPendingSteps();
        CheckEmitter(emitter);
        for (int step = 0; step < 20; ++step)
        {
            emitter.IncTime();
            CheckEmitter(emitter);
        }
        emitter.GetSorterIndices();
    }
    Check(TGParticleEmitter::LoadWords(setup.baseline.data(), setup.baseline.size(), setup.record));
    return 0;
}
