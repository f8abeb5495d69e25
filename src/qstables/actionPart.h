#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// An ActionParts record: one command of an action with its arguments.
class TTActionPart : public TQuorvellanObject
{
public:
    // An empty handle.
    TTActionPart() = default;
    // A handle on the same record as `object`.
    explicit TTActionPart(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTActionPart(const TTActionPart& other) = default;
    TTActionPart& operator=(const TTActionPart& other) = default;
    ~TTActionPart() override = default;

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
