#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// A Particles record: the settings of one particle emitter.
class TTParticles : public TQuorvellanObject
{
public:
    // An empty handle.
    TTParticles() = default;
    // A handle on the same record as `object`.
    explicit TTParticles(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTParticles(const TTParticles& other) = default;
    TTParticles& operator=(const TTParticles& other) = default;
    ~TTParticles() override = default;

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
