#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

#include <wx/string.h>

// A Languages record: one language of the game's texts and speech; the
// record's name is the language's name and it has no fields.
class TTLanguage : public TQuorvellanObject
{
public:
    // An empty handle.
    TTLanguage() = default;
    // A handle on the same record as `object`.
    explicit TTLanguage(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTLanguage(const TTLanguage& other) = default;
    TTLanguage& operator=(const TTLanguage& other) = default;
    ~TTLanguage() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // Runs on every record created in the table.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);
    // Asked before a language is removed (editing side): true, with the
    // reason "MFORBLAN", when it is the last language its parent lists in
    // GameLanguages (a language without a parent counts as the last one).
    static bool ForbidRemove(const TQuorvellanObject& language, wxString& reason);

    static TTypeGroup typeGroup;
};
