#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// When an action runs: the value of ActionExecutionType. The mouse, command
// and item triggers and their immediate variants (which run the action at
// once instead of sending the current character to the object first), the
// areas a character enters or leaves, and the start and end of a scene.
// 4 and 8 to 11 are not used.
enum TypeActionExecution : int
{
    eExecutionTypeRightMouseClick = 0,
    eExecutionTypeMouseEntersArea = 1,
    eExecutionTypeMouseLeavesArea = 2,
    eExecutionTypeFixtureDropped = 3,
    eExecutionTypeCalledByOtherAction = 5,
    eExecutionTypeActionCommand = 6,
    eExecutionTypeLeftMouseClickIm = 7,
    eExecutionTypeLeftMouseDblClick = 12,
    eExecutionTypeLeftMouseDblClickIm = 13,
    eExecutionTypeLeftMouseHold = 14,
    eExecutionTypeLeftMouseHoldIm = 15,
    eExecutionTypeRightMouseClickIm = 16,
    eExecutionTypeActionCommandIm = 17,
    eExecutionTypeCommandMouseClickIm = 18,
    eExecutionTypeCombinedCommandMouseClickIm = 19,
    eExecutionTypeFixtureDroppedIm = 20,
    eExecutionTypeActionCommandBoth = 21,
    eExecutionTypeActionCommandImBoth = 22,
    eExecutionTypeActionCommandOther = 23,
    eExecutionTypeActionCommandImOther = 24,
    eExecutionTypeFixtureDroppedBoth = 25,
    eExecutionTypeFixtureDroppedImBoth = 26,
    eExecutionTypeFixtureDroppedOther = 27,
    eExecutionTypeFixtureDroppedImOther = 28,
    eExecutionTypeCharacterEntersArea = 29,
    eExecutionTypeCharacterLeavesArea = 30,
    eAtBeginningOfScene = 31,
    eAtEndOfScene = 32
};

// An Actions record: when an action runs and its list of action parts.
class TTAction : public TQuorvellanObject
{
public:
    // An empty handle.
    TTAction() = default;
    // A handle on the same record as `object`.
    explicit TTAction(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTAction(const TTAction& other) = default;
    TTAction& operator=(const TTAction& other) = default;
    ~TTAction() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // New-record defaults: the default name under a character and as the
    // game's right-click or start action; execution type "command" under an
    // object.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    // The command button (ActionCommand) and the item (ActionFixture) the
    // action's trigger needs, and its execution type.
    TQuorvellanObject GetCommand() const;
    TQuorvellanObject GetFixture() const;
    int GetTypeAction() const;

    // True for the triggers that run an action at once: the mouse entering
    // and leaving an object and the immediate clicks and item drops.
    static bool IsImmediateExecutionType(TypeActionExecution type);

    // Renames the action's parts for a list view, in order value: with
    // `numbered` a running number right-aligned in two columns, then two
    // blanks per if/else nesting level, then the part's name without the
    // number and indentation an earlier run put in front of it.
    void Format(bool numbered);

    // Default names of a new action under a character, of the game's
    // right-click action and of its start action.
    static const char* const strAction;
    static const char* const strRightClickAction;
    static const char* const strStartAction;

    static TTypeGroup typeGroup;
};
