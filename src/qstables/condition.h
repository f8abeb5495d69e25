#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// A Conditions record: a stored flag or a combination of two
// conditions.
class TTCondition : public TQuorvellanObject
{
public:
    // An empty handle.
    TTCondition() = default;
    // A handle on the same record as `object`.
    explicit TTCondition(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTCondition(const TTCondition& other) = default;
    TTCondition& operator=(const TTCondition& other) = default;
    ~TTCondition() override = default;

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
