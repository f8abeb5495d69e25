#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// A Loadings record: the loading screen's picture, progress picture and
// music.
class TTLoading : public TQuorvellanObject
{
public:
    // An empty handle.
    TTLoading() = default;
    // A handle on the same record as `object`.
    explicit TTLoading(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTLoading(const TTLoading& other) = default;
    TTLoading& operator=(const TTLoading& other) = default;
    ~TTLoading() override = default;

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
