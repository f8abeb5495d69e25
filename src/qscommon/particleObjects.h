// Particle objects of the game: particle systems and emitters built from the
// Particles and ParticleContainers records, and the particle file that holds
// one emitter's settings.
//
// TGParticleSystem fills a TParticleSystem from a ParticleContainers record:
// its camera, and one emitter and one texture picture for every linked
// Particles record in order. TGParticleEmitter configures one emitter from a
// Particles record: angles in whole degrees, positions and box sizes in
// pixels, lives in steps of 25 ms.
//
// The steps an emitter runs when it is built (one, plus 40 for every second
// of its system's lead time of at most 600 s; for an emitter that never
// fills up, no more than its particles' longest life plus one) wait for the screen scale: they run
// when the system's SetWindowSize first gives the emitters their scale (at
// once when the emitter has one), so pre-warmed particles start at their
// emitter. The emitters of a scene and of its objects pay them from one
// budget of particle steps (TParticleSystem::kPrewarmBudget, whole at a
// change of scene and refilled with the game's time), which may cut them.
//
// The particle file is a sequence of little-endian 32-bit words, format
// version 6 (older versions are read). The player itself never reads or
// writes one; the editor side does.
#pragma once

#include "graphicslib/particles.h"

#include <wx/string.h>

#include <vector>

class TQuorvellanObject;

class TGParticleEmitter : public TParticleEmitter
{
public:
    // The longest lead time that is pre-warmed, in seconds.
    static constexpr int kMaxLeadSeconds = 600;
    // The words of a version-6 file besides the texture path's characters.
    static constexpr int kFixedWords = 1240;
    // The largest file: 1 MiB.
    static constexpr int kMaxWords = 262144;

    TGParticleEmitter() = default;
    ~TGParticleEmitter() override = default;

    // Configures the emitter from a Particles record. False only for an
    // empty handle (nothing changes); out-of-range enumerated values keep the
    // emitter's previous ones.
    bool Init(const TQuorvellanObject& record);

    // Writes the record as a particle file (through a temporary file that
    // replaces `path`). False when the texture path does not fit the file's
    // 1 MiB or the file cannot be written.
    static bool Save(const char* path, const TQuorvellanObject& record);
    // The file's bytes for the record; false (and nothing) when the texture
    // path does not fit.
    static bool SaveWords(const TQuorvellanObject& record, std::vector<unsigned char>& bytes);
    // Reads a particle file into the record. False when the file cannot be
    // opened, is larger than 1 MiB or is shorter than its version's layout;
    // the record is then unchanged.
    static bool Load(const char* path, TQuorvellanObject& record);
    // The same for the file's bytes.
    static bool LoadWords(const unsigned char* bytes, size_t size, TQuorvellanObject& record);
};

class TGParticleSystem : public TParticleSystem
{
public:
    TGParticleSystem() = default;
    ~TGParticleSystem() override = default;

    // Clears the system and fills it from a ParticleContainers record; the
    // name is not used. False (the system stays empty) for an empty handle.
    bool Init(const TQuorvellanObject& container, const wxString& name);
};
