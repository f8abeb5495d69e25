#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// An Actions record: when an action runs and its list of action parts.
class TTAction : public TQuorvellanObject
{
public:
    // An empty handle.
    TTAction() = default;
    // A handle on the same record as `object`.
    explicit TTAction(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTAction(const TTAction& other) = default;
    TTAction& operator=(const TTAction& other) = default;
    ~TTAction() override = default;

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
