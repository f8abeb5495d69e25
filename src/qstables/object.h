#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// An Objects record: a scene object or an item.
class TTObject : public TQuorvellanObject
{
public:
    // An empty handle.
    TTObject() = default;
    // A handle on the same record as `object`.
    explicit TTObject(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTObject(const TTObject& other) = default;
    TTObject& operator=(const TTObject& other) = default;
    ~TTObject() override = default;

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
