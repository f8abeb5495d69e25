#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

#include <wx/gdicmn.h>

// A Sprites record: one picture of the record that made it.
class TTSprite : public TQuorvellanObject
{
public:
    // An empty handle.
    TTSprite() = default;
    // A handle on the same record as `object`.
    explicit TTSprite(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTSprite(const TTSprite& other) = default;
    TTSprite& operator=(const TTSprite& other) = default;
    ~TTSprite() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // Runs on every record created in the table.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    // Moves the picture to `position`, keeping its size; handlers hear of it
    // only when the position changed.
    void SetPosition(const wxPoint& position);

    static TTypeGroup typeGroup;
};
