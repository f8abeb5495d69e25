#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// A ParticleContainers record: one particle system of emitters.
class TTParticleContainer : public TQuorvellanObject
{
public:
    // An empty handle.
    TTParticleContainer() = default;
    // A handle on the same record as `object`.
    explicit TTParticleContainer(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTParticleContainer(const TTParticleContainer& other) = default;
    TTParticleContainer& operator=(const TTParticleContainer& other) = default;
    ~TTParticleContainer() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // Runs on every record created in the table.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    static TTypeGroup typeGroup;
};
