#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// A Fonts record: the picture and letters of a bitmap font.
class TTFont : public TQuorvellanObject
{
public:
    // An empty handle.
    TTFont() = default;
    // A handle on the same record as `object`.
    explicit TTFont(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTFont(const TTFont& other) = default;
    TTFont& operator=(const TTFont& other) = default;
    ~TTFont() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // New-record defaults: the letters a-z, A-Z and 0-9, the spacing of
    // letters, lines and blanks, a line width of 100 pixels for the
    // automatic line break, which is off.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    static TTypeGroup typeGroup;
};
