#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// A Dialogs record: the list of dialog parts shown together.
class TTDialog : public TQuorvellanObject
{
public:
    // An empty handle.
    TTDialog() = default;
    // A handle on the same record as `object`.
    explicit TTDialog(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTDialog(const TTDialog& other) = default;
    TTDialog& operator=(const TTDialog& other) = default;
    ~TTDialog() override = default;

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
