#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// When a script runs (ScriptType).
enum TScriptTypeEnum : int
{
    // On demand, by the action part EXECUTE_SCRIPT.
    eScriptTypeExecution = 0,
    // Once when the game starts, in the order of the game's script list.
    eScriptTypeDefinition = 1
};

// A Scripts record: one Lua script of the game.
class TTScript : public TQuorvellanObject
{
public:
    // An empty handle.
    TTScript() = default;
    // A handle on the same record as `object`.
    explicit TTScript(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTScript(const TTScript& other) = default;
    TTScript& operator=(const TTScript& other) = default;
    ~TTScript() override = default;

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
