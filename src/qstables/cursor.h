#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// A Cursors record: the animations of one mouse cursor.
class TTCursor : public TQuorvellanObject
{
public:
    // An empty handle.
    TTCursor() = default;
    // A handle on the same record as `object`.
    explicit TTCursor(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTCursor(const TTCursor& other) = default;
    TTCursor& operator=(const TTCursor& other) = default;
    ~TTCursor() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // New-record defaults: the active and inactive animations as children.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    static TTypeGroup typeGroup;
};
