#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// A WaySystems record: the walkable border and points of a scene.
class TTWaySystem : public TQuorvellanObject
{
public:
    // An empty handle.
    TTWaySystem() = default;
    // A handle on the same record as `object`.
    explicit TTWaySystem(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTWaySystem(const TTWaySystem& other) = default;
    TTWaySystem& operator=(const TTWaySystem& other) = default;
    ~TTWaySystem() override = default;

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
