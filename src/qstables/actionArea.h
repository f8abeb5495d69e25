#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// An ActionAreas record: a scene area that runs actions when characters
// enter or leave it.
class TTActionArea : public TQuorvellanObject
{
public:
    // An empty handle.
    TTActionArea() = default;
    // A handle on the same record as `object`.
    explicit TTActionArea(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTActionArea(const TTActionArea& other) = default;
    TTActionArea& operator=(const TTActionArea& other) = default;
    ~TTActionArea() override = default;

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
