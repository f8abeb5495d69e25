#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// A Scenes record: a scene with its objects, music and scrolling.
class TTScene : public TQuorvellanObject
{
public:
    // An empty handle.
    TTScene() = default;
    // A handle on the same record as `object`.
    explicit TTScene(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTScene(const TTScene& other) = default;
    TTScene& operator=(const TTScene& other) = default;
    ~TTScene() override = default;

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
