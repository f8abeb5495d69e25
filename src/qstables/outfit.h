#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// An Outfits record: the animations and 3D settings a character wears.
class TTOutfit : public TQuorvellanObject
{
public:
    // An empty handle.
    TTOutfit() = default;
    // A handle on the same record as `object`.
    explicit TTOutfit(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTOutfit(const TTOutfit& other) = default;
    TTOutfit& operator=(const TTOutfit& other) = default;
    ~TTOutfit() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // New-record defaults: walking speed 350; walk and standing animations
    // for the four directions as children; the 3D model's camera, light,
    // toon and outline settings; random animations every 10 to 30 seconds;
    // an even walk cycle.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    static TTypeGroup typeGroup;
};
