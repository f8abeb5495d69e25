#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// The game record (object 1 of table -1): the game's settings and the
// run-time state a savegame stores.
class TTGame : public TQuorvellanObject
{
public:
    // An empty handle.
    TTGame() = default;
    // A handle on the same record as `object`.
    explicit TTGame(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTGame(const TTGame& other) = default;
    TTGame& operator=(const TTGame& other) = default;
    ~TTGame() override = default;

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
