#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

#include <wx/string.h>

// A Texts record: one text with a version per language.
class TTText : public TQuorvellanObject
{
public:
    // An empty handle.
    TTText() = default;
    // A handle on the same record as `object`.
    explicit TTText(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTText(const TTText& other) = default;
    TTText& operator=(const TTText& other) = default;
    ~TTText() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // Runs on every record created in the table.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    // The current text language: a Languages record becomes it; any other
    // handle changes nothing.
    static void SetLanguage(const TQuorvellanObject& language);
    static int GetLanguageId() { return languageId; }
    // The text's version (a TextLanguages record) for the current text
    // language or for the language of that object number: the first of
    // TextAll in stored order; an empty handle when none matches (no other
    // language is tried).
    TQuorvellanObject GetTextLanguage() const;
    TQuorvellanObject GetTextLanguage(int language) const;
    // The string of the current language's version; empty without one.
    wxString GetTextString() const;

    // Object number of the current text language's record; -1 until set.
    static int languageId;

    static TTypeGroup typeGroup;
};

// An ActiveTexts record: the savegame state of one displayed text.
class TSText : public TQuorvellanObject
{
public:
    // An empty handle.
    TSText() = default;
    // A handle on the same record as `object`.
    explicit TSText(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TSText(const TSText& other) = default;
    TSText& operator=(const TSText& other) = default;
    ~TSText() override = default;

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
