#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// A Models record: a 3D model file and its textures.
class TTModel : public TQuorvellanObject
{
public:
    // An empty handle.
    TTModel() = default;
    // A handle on the same record as `object`.
    explicit TTModel(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTModel(const TTModel& other) = default;
    TTModel& operator=(const TTModel& other) = default;
    ~TTModel() override = default;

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
