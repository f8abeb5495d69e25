#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// A DialogParts record: one line the player can choose in a dialog.
class TTDialogPart : public TQuorvellanObject
{
public:
    // An empty handle.
    TTDialogPart() = default;
    // A handle on the same record as `object`.
    explicit TTDialogPart(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTDialogPart(const TTDialogPart& other) = default;
    TTDialogPart& operator=(const TTDialogPart& other) = default;
    ~TTDialogPart() override = default;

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
