#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// The root record of a clipboard database (in the place of the game
// record). It is set up with the game schema but is no table of the game.
class TTClipboardObject : public TQuorvellanObject
{
public:
    // An empty handle.
    TTClipboardObject() = default;
    // A handle on the same record as `object`.
    explicit TTClipboardObject(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTClipboardObject(const TTClipboardObject& other) = default;
    TTClipboardObject& operator=(const TTClipboardObject& other) = default;
    ~TTClipboardObject() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);

    static TTypeGroup typeGroup;
};
