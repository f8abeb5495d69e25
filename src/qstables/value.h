#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

#include <wx/string.h>

#include <list>

class TQuorvellan;

// A Values record: a named integer and text value of the game.
class TTValue : public TQuorvellanObject
{
public:
    // An empty handle.
    TTValue() = default;
    // A handle on the same record as `object`.
    explicit TTValue(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTValue(const TTValue& other) = default;
    TTValue& operator=(const TTValue& other) = default;
    ~TTValue() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // Runs on every record created in the table.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    // Sets ValueInt to a number drawn with the process-wide rand() between
    // the two bounds, both included (min + rand() % (max - min + 1)),
    // notifying the handlers when it changes. Bounds given the wrong way
    // round are taken as the range between them; the width is computed in
    // 64 bits, so no pair of bounds overflows or divides by zero.
    void SetRandomValue(int min, int max);
    // The number SetRandomValue stores for those bounds (draws from rand()).
    static int DrawRandom(int min, int max);

    // Appends the console listing of all values of the game, sorted by name.
    static void PrintValues(std::list<wxString>& lines, const TQuorvellan& game);

    static TTypeGroup typeGroup;
};
