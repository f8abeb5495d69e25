#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// A ScriptVariables record: one Lua variable or table entry kept in a
// savegame.
class TTScriptVariable : public TQuorvellanObject
{
public:
    // An empty handle.
    TTScriptVariable() = default;
    // A handle on the same record as `object`.
    explicit TTScriptVariable(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTScriptVariable(const TTScriptVariable& other) = default;
    TTScriptVariable& operator=(const TTScriptVariable& other) = default;
    ~TTScriptVariable() override = default;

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
