// The developer console: a command line over the running game, for the
// people who make it. It opens only over an unpacked project, never over a
// game read from its container.
//
// The game control owns one console, hands it every key press, key release
// (key code + 10000) and part of typed text first (HandleKeyHit; true means
// the console took it), sizes it once the game is loaded (Init) and has it
// drawn in every frame after the scene, the interfaces and the action text
// (Draw). Tab opens the console; while it is open it takes every key: the
// line is edited, Return parses and runs it (ParseCommand, ExecuteCommand)
// and files it in a history of 25 lines, Alt+Up and Alt+Down browse that
// history, the paging keys page the output or the texture and animation
// viewers, the keypad moves and scales the texture viewer. Home switches the
// memory and frame diagram, open or closed.
//
// The command language: a verb, an argument keyword and operands, separated
// by spaces (runs of spaces count once; a tab separates nothing). Keywords
// match in any letter case; object names match exactly and may be written
// in double quotes when they hold spaces. Every command first empties the
// output; its messages are output lines, wrapped to the window width while
// the text wrap is on.
//
// The console reaches the game itself: the packed-game test of the composed
// file manager, the game control g_pGameControl (database, font manager,
// window size), the renderer `graphics` and the running animations. Colours
// are 0x00BBGGRR. Main thread only.
#pragma once

#include "baselib/utils.h"

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <vector>

class TQuorvellanObject;

// The verb of a command line.
enum TConsoleCommandEnum : int32_t
{
    eConsoleCommandInvalid = -1,
    eConsoleCommandNone = 0,
    eConsoleCommandChange = 1,
    eConsoleCommandSet = 2,
    eConsoleCommandPrint = 3,
    eConsoleCommandShow = 4,
    eConsoleCommandClear = 5,
    eConsoleCommandAdd = 6,
    eConsoleCommandRemove = 7,
    eConsoleCommandExec = 8,
    eConsoleCommandHelp = 9,
};

// The argument keyword of a verb; one code for every verb that shares it.
enum TConsoleArgumentEnum : int32_t
{
    eConsoleArgumentInvalid = -1,
    eConsoleArgumentNone = 0,
    eConsoleArgumentAnimations = 1,
    eConsoleArgumentCharacterAnimation = 2,
    eConsoleArgumentPreloadedAnimations = 3,
    eConsoleArgumentActions = 4,
    eConsoleArgumentCondition = 5,
    eConsoleArgumentConditions = 6,
    eConsoleArgumentValue = 7,
    eConsoleArgumentValues = 8,
    eConsoleArgumentScenes = 9,
    eConsoleArgumentCharacters = 10,
    eConsoleArgumentObjectAnimation = 11,
    eConsoleArgumentScene = 12,
    eConsoleArgumentCharacter = 13,
    eConsoleArgumentCharacterToObject = 14,
    eConsoleArgumentCharacterToScene = 15,
    eConsoleArgumentCharacterToSceneObject = 16,
    eConsoleArgumentItem = 17,
    eConsoleArgumentAction = 18,
    eConsoleArgumentAnimation = 19,
    eConsoleArgumentOutfit = 20,
    eConsoleArgumentCache = 21,
    eConsoleArgumentLog = 22,
    eConsoleArgumentTrace = 23,
    eConsoleArgumentConsoleAlpha = 24,
    eConsoleArgumentConsoleFont = 25,
    eConsoleArgumentConsoleBgColor = 26,
    eConsoleArgumentConsoleBgAlpha = 27,
    eConsoleArgumentConsoleCommandBgColor = 28,
    eConsoleArgumentConsoleCommandBgAlpha = 29,
    eConsoleArgumentConsoleTextWrap = 30,
    eConsoleArgumentTextures = 31,
    eConsoleArgumentAnimationDetails = 32,
    eConsoleArgumentSounds = 33,
};

// A keyword value: TRUE, FALSE, ON or OFF.
enum TConsoleValueEnum : int32_t
{
    eConsoleValueInvalid = -1,
    eConsoleValueNone = 0,
    eConsoleValueTrue = 1,
    eConsoleValueFalse = 2,
    eConsoleValueOn = 3,
    eConsoleValueOff = 4,
};

// The trace kind of SET TRACE and CLEAR TRACE.
enum TConsoleTraceEnum : int32_t
{
    eConsoleTraceInvalid = -1,
    eConsoleTraceNone = 0,
    eConsoleTraceAll = 1,
    eConsoleTracePicture = 2,
    eConsoleTraceAnimation = 3,
    eConsoleTraceAction = 4,
};

// The completion state of one word position of the command line: which
// words may stand there.
enum TConsoleStateEnum : int32_t
{
    eConsoleStateCommand = 0,
    eConsoleStateArgument = 1,
    eConsoleStateYesNo = 2,
    eConsoleStateTrueFalse = 3,
    eConsoleStateOnOff = 4,
    eConsoleStateCharacter = 5,
    eConsoleStateScene = 6,
    eConsoleStateObject = 7,
    eConsoleStateSceneObject = 8,
    eConsoleStateAnimatedObject = 9,
    eConsoleStateCondition = 10,
    eConsoleStateValue = 11,
    eConsoleStateAnimation = 12,
    eConsoleStateCharacterAnimation = 13,
    eConsoleStateObjectAnimation = 14,
    eConsoleStateAction = 15,
    eConsoleStateItem = 16,
    eConsoleStateRunningAction = 17,
    eConsoleStateRunningAnimation = 18,
    eConsoleStateNone = 19,
    eConsoleStateOutfit = 20,
    eConsoleStateTraceKind = 21,
    eConsoleStateClearArgument = 22,
    eConsoleStatePercent = 23,
    eConsoleStateColor = 24,
    eConsoleStateFont = 25,
};

class TConsole
{
public:
    // Closed, with the start values, then Clear.
    TConsole();
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;
    ~TConsole() = default;

    // Resets the line being typed and what follows from it (parse state,
    // cursor, scroll, blink, completion position). The options, the output,
    // the history and the open state stay.
    void Clear();
    // Once the game is loaded: margins 20 from a window width of 800, 30 from
    // 1024, then SetMaxOptionsVisible. Always true.
    bool Init();
    // The option rows that fit below the command line in the console font
    // (selected first; the font manager corrects the index); at least 1.
    void SetMaxOptionsVisible();
    // One key press (empty text), key release (code + 10000, empty text) or
    // part of typed text (key 0). True when the console took it: Tab that
    // opens it, anything while it is open. Home switches the diagram but is
    // never taken while the console is closed.
    bool HandleKeyHit(const wxString& text, int key, unsigned short modifiers);
    // Draws the diagram while it is switched on; the console itself while
    // it is open.
    void Draw();

    // --- the command language ---

    // Fills the parse state from the command line (left as it is).
    void ParseCommand();
    // Empties the output, runs the parsed command (or says why not), then
    // wraps the output to the window width while the text wrap is on.
    void ExecuteCommand();
    // Appends the help: one line per command, grouped by verb, an empty line
    // after each group.
    void ShowHelp();

    void PrintTooManyArguments();
    void PrintInvalidCommand();
    void PrintInvalidCommandArg();
    void PrintInvalidCommandValue();
    // "Object <name> Not Found", the name as typed.
    void PrintObjectNotFound(const wxString& name);

    // --- completion ---

    // The word at the cursor: its position (words ended before the cursor),
    // where it starts, where the next word starts, its text and whether the
    // cursor stands in it.
    void GetCurrentStateInfo(int32_t& wordIndex, int32_t& start, int32_t& end, wxString& word, bool& inWord) const;
    // The completion state of each word position, from the parsed verb and
    // argument.
    void FillStateStack();
    // The options of a state, all shown.
    void FillOptions(TConsoleStateEnum state);
    // Shows the options that begin with the word.
    void FilterOptions(const wxString& word);

    // --- the verbs' operations ---

    void ChangeCharacter();
    void ChangeScene();
    void SetCondition();
    void SetValue();
    void SetCharacterToObject();
    void SetCharacterToScene();
    void SetCharacterToSceneObject();
    void SetOutfit();
    void SetTrace();
    void PrintAnimations();
    void PrintPreloadedAnimations();
    void PrintActions();
    void PrintCache();
    void PrintTextures();
    void PrintLog();
    void ShowObjectAnimation();
    void ShowCharacterAnimation();
    void ShowScene();
    void ShowCharacter();
    void AddItem();
    void RemoveItem();
    void RemoveAction();
    void RemoveAnimation();
    void ClearLog();
    void ClearTrace();
    // One of the twelve colour names (any letter case) into `colour`; false,
    // `colour` untouched, for any other text.
    static bool StringToColor(const wxString& name, int& colour);
    // The summary line of the running animations' picture memory.
    static wxString GetTotalAnimationsSize();
    // That line for a byte count: bytes up to 9999, then whole kilobytes up
    // to 9999999 bytes, then whole megabytes.
    static wxString FormatAnimationsSize(int64_t bytes);

private:
    friend class TConsoleTestPeer;

    // The argument parsers of the verbs: the keyword, then its operands.
    void ParseChangeCommandArg();
    void ParseSetCommandArg();
    void ParsePrintCommandArg();
    void ParseShowCommandArg();
    void ParseClearCommandArg();
    void ParseAddCommandArg();
    void ParseRemoveCommandArg();
    // One object name, quoted or not, into slot 0, 1 or 2.
    void ParseObjectName(int slot);
    // One word, as it stands, into commandValue.
    void ParseCommandValue();
    void ParseTrueFalseValue();
    void ParseOnOffValue();
    void ParseTraceValue();
    // Empty names and value, codes 0, no surplus words.
    void ResetParseState();
    // Takes the next word off the rest of the line being parsed.
    wxString TakeWord();

    // The steps of ExecuteCommand for SET with a console setting, SHOW with
    // a viewer switch, and EXEC.
    void SetConsoleSetting();
    void SwitchViewer();
    void ExecuteScript();
    // PRINT CONDITIONS, VALUES, SCENES, CHARACTERS and SOUNDS: the game
    // tables' and the sound manager's own listings.
    void PrintListing();

    // SET CHARACTERTO...: the running scene places the character at the
    // object, keeping its direction; "Character Set To Object".
    void MoveCharacterToObject(const TQuorvellanObject& character, const TQuorvellanObject& object);

    // Return while no option is shown: runs the line and files it.
    void RunCommandLine();
    // Alt+Up (`back`) or Alt+Down.
    void BrowseHistory(bool back);
    // The completion step after every key of an open console, with the
    // key's requests.
    void CompleteAfterKey(bool refill, bool filter, bool apply, bool typedSpace);
    // The argument keywords of the parsed verb, appended to the options.
    void FillArgumentOptions();
    // Puts the highlighted option in place of the word from `start` to
    // `end` (GetCurrentStateInfo) and hides the list.
    void ApplyOption(int32_t start, int32_t end);
    // The parts of Draw: the view of each view mode and the option list.
    void DrawOutput(int width, int height, int lineHeight);
    void DrawTextureViewer(int lineHeight);
    void DrawAnimationViewer(int lineHeight);
    void DrawOptions(int lineHeight);
    // Hides the option list.
    void HideOptions();

    // History and output.
    std::deque<wxString> history;
    // Index into history; history.size() means none was shown.
    size_t historyPosition = 0;
    int32_t outputPage = 0;
    std::list<wxString> outputLines;

    // Open state and viewers.
    bool isOpen = false;
    bool showDiagram = false;
    int32_t viewOffsetX = 0;
    int32_t viewOffsetY = 0;
    float viewScale = 2.5f;

    // The line and its parse state.
    wxString commandLine;
    std::array<wxString, 3> objectNames;
    wxString commandValue;
    bool tooManyArguments = false;
    TConsoleCommandEnum command = eConsoleCommandNone;
    TConsoleArgumentEnum argument = eConsoleArgumentNone;
    TConsoleValueEnum valueKeyword = eConsoleValueNone;
    TConsoleTraceEnum traceKind = eConsoleTraceNone;
    // What ParseCommand has not read yet.
    wxString parseRest;

    // Editing and drawing the line.
    int32_t cursorPosition = 0;
    int32_t commandLineScroll = 0;
    TTimer blinkTimer;
    bool cursorVisible = true;

    // Appearance.
    bool textWrap = true;
    int32_t consoleFont = 0;
    float consoleAlpha = 1.0f;
    float backgroundAlpha = 0.6f;
    float commandBackgroundAlpha = 0.7f;
    int32_t backgroundColor = 0xFF0000;
    int32_t commandBackgroundColor = 0xA00000;
    int32_t marginX = 10;
    int32_t marginY = 10;
    // 0 output lines, 1 texture viewer, 2 animation viewer.
    int32_t viewMode = 0;
    int32_t viewIndex = 0;

    // Completion.
    int32_t optionsWordIndex = 0;
    int32_t sceneNameSlot = -1;
    std::vector<TConsoleStateEnum> stateStack;
    std::vector<wxString> options;
    uint64_t shownOptionCount = 0;
    uint64_t firstOption = 0;
    int32_t optionsX = 0;
    bool optionsXPending = true;
    uint64_t selectedOption = 0;
    uint64_t maxOptionsVisible = 0;
    int32_t optionsBackgroundColor = 0x000000;
    int32_t selectionColor = 0x0000D0;
    int32_t optionsFrameColor = 0xA0A0A0;
    float optionsBackgroundAlpha = 0.7f;
    float selectionAlpha = 0.9f;
};
