#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// An Animations record: the frames and play settings of an animation.
class TTAnimation : public TQuorvellanObject
{
public:
    // An empty handle.
    TTAnimation() = default;
    // A handle on the same record as `object`.
    explicit TTAnimation(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTAnimation(const TTAnimation& other) = default;
    TTAnimation& operator=(const TTAnimation& other) = default;
    ~TTAnimation() override = default;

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
