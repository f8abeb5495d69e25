#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// An InterfaceClasses record: a named class that interfaces are
// grouped in.
class TTInterfaceClass : public TQuorvellanObject
{
public:
    // An empty handle.
    TTInterfaceClass() = default;
    // A handle on the same record as `object`.
    explicit TTInterfaceClass(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTInterfaceClass(const TTInterfaceClass& other) = default;
    TTInterfaceClass& operator=(const TTInterfaceClass& other) = default;
    ~TTInterfaceClass() override = default;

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
