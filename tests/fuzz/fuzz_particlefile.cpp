// Arbitrary bytes as a particle file, read into a Particles record of the
// game schema with TGParticleEmitter::Load (the path the editor side opens).
//
// Checks: no crash, hang or unbounded allocation; a refused file leaves the
// record as it was (its file bytes unchanged); an accepted one, written,
// read back and written again, gives the same bytes.
#include "fuzz/gamefuzz.h"
#include "qscommon/particleObjects.h"

#include <wx/init.h>

#include <cstdint>
#include <vector>

namespace
{
using namespace gamefuzz;

struct Setup : TMemoryFile
{
    TQuorvellanGame db;
    TQuorvellanObject record;
    std::vector<unsigned char> baseline;

    Setup() : TMemoryFile("fuzz_particlefile")
    {
        TQuorvellanObject container =
            db.CreateObject(eParticleContainers, db.GetGame(), Fld::GameParticleContainerLinks);
        record = db.CreateObject(eParticles, container, Fld::ParticleContainerParticles);
        if (record.IsEmpty() || !TGParticleEmitter::SaveWords(record, baseline))
            __builtin_trap();
    }
};

Setup& Get()
{
    static Setup setup;
    return setup;
}

std::vector<unsigned char> Written(const TQuorvellanObject& record)
{
    std::vector<unsigned char> bytes;
    if (!TGParticleEmitter::SaveWords(record, bytes))
        __builtin_trap();
    return bytes;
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
    Setup& setup = Get();
    setup.Store(data, size);
    const std::string path(setup.path.GetFullPath().utf8_str());
    if (!TGParticleEmitter::Load(path.c_str(), setup.record))
    {
        if (Written(setup.record) != setup.baseline)
            __builtin_trap();
        return 0;
    }
    const std::vector<unsigned char> first = Written(setup.record);
    if (!TGParticleEmitter::LoadWords(first.data(), first.size(), setup.record) || Written(setup.record) != first)
        __builtin_trap();
    // Back to the record every input starts from.
    if (!TGParticleEmitter::LoadWords(setup.baseline.data(), setup.baseline.size(), setup.record))
        __builtin_trap();
    return 0;
}
