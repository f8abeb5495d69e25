#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

#include <wx/string.h>

// What a button is (ButtonType).
enum TButtonTypeEnum : int
{
    eButtonPlaceholder = 0,
    eButtonScrollUp = 1,
    eButtonScrollDown = 2,
    eButtonCommand = 3,
    eButtonActionArea = 4,
    eButtonCommandGroup = 5,
    eButtonCommandInGroup = 6
};

// How a command treats an item clicked with it (ButtonCommandType): a
// combined or give command makes it the item in use, to be combined with the
// next object (a give command also with a character).
enum TButtonCommandTypeEnum : int
{
    eButtonCommandNormal = 0,
    eButtonCommandCombined = 1,
    eButtonCommandGive = 2
};

// What a command finds under the cursor (ButtonUse).
enum TButtonUseEnum : int
{
    eButtonUseCharactersAndObjects = 0,
    eButtonUseCharacters = 1,
    eButtonUseObjects = 2
};

// A Buttons record: one button of an interface.
class TTButton : public TQuorvellanObject
{
public:
    // An empty handle.
    TTButton() = default;
    // A handle on the same record as `object`.
    explicit TTButton(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTButton(const TTButton& other) = default;
    TTButton& operator=(const TTButton& other) = default;
    ~TTButton() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // New-record defaults: a name text and the active and inactive sprite
    // records as children; an item place that finds objects only.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    // The value of ButtonCondition (true without one), inverted by
    // ButtonConditionNegate.
    bool IsActive() const;
    // True when the interface that holds the button has it as its standard
    // command.
    bool IsStandardCommand() const;
    // True for a command and a command inside a group (not for the group).
    bool IsCommand() const;
    // The ButtonName and ButtonConjunction texts in the current language;
    // empty without a text (no fallback to the record name) and on an empty
    // handle.
    wxString GetLanguageName() const;
    wxString GetLanguageConjunctionName() const;

    static TTypeGroup typeGroup;
};
