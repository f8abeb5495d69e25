// The game control: the running game, the one object through which the game
// objects reach the scene, the characters, the texts, the dialog box, the
// console, the cursor and the sound manager.
//
// It derives from the master control, which owns the frame. The one instance
// is made by the shell's start-up (as a THGameControl) and published in
// g_pGameControl. The start-up calls, in this order: the constructor;
// PreLoad (open the game file, read the project's first pass, set up the
// loading screen and the game's other containers); LoadAndInitGame (read the
// whole database behind the loading screen and build the game); and then
// either LoadGame with a savegame or InitAfterLoadingScreen followed by
// ExecuteStartingAction.
//
// The game control creates the game database and hands it to the master
// control; it never deletes it (the shell does, after the game control).
#pragma once

#include "baselib/sharedenums.h"
#include "baselib/utils.h"
#include "datastruct/object.h"
#include "qsplayer/console/console.h"
#include "qsplayer/control/masterControl.h"
#include "qsplayer/objects/characterGame.h"
#include "qsplayer/objects/dialogGame.h"
#include "qsplayer/objects/sceneEvth.h"
#include "qsplayer/objects/textEvth.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <list>
#include <vector>

class TGInterface;
class TManagedObject;
class TMSavegame;
class TQuorvellanGame;

// One key-bound action of the game.
struct SGameAction
{
    // The action's execution type: the key code, plus 10000 for an action
    // on key release.
    int32_t keyCode = 0;
    // The action may run while the current text is shown.
    bool allowedDuringText = false;
    TQuorvellanObject action;
};

// Fills a loading-screen record from a Loadings record: the status bar and
// its offset from LoadingStatusSprite, the background from LoadingSprite,
// grow as the negation of LoadingStatusCover, the music from LoadingMusic.
// An empty record gives an empty screen.
void FillLoadingScreen(SLoadingScreen& screen, const TQuorvellanObject& loading);

class TGameControl : public TMasterControl
{
public:
    TGameControl();
    ~TGameControl() override;

    // --- the master control's operations ---

    void Update() override;
    bool DisplayDialog() override;
    bool DisplayTexts() override;
    void DisplayConsole() override;
    void HandleMouseDown(const wxPoint& point, TMouseButton button) override;
    void HandleMouseMove(const wxPoint& point) override;
    void HandleMouseUp(const wxPoint& point, TMouseButton button) override;
    void HandleMouseHolding(const wxPoint& point) override;
    void HandleKeyHit(wxString text, int keyCode, unsigned short modifiers) override;
    void HandleKeyRelease(wxString text, int keyCode, unsigned short modifiers);

    // --- mouse and keys (gameControlInput.cpp) ---

    // The right button's game-wide reaction (GameRightMouseClick); true when
    // the click is fully handled.
    bool HandleRightMouseButton();
    // Starts the key action of the key, if allowed: the first key action of
    // that code decides. Key code 0 (typed text) starts none.
    void StartGameAction(wxString text, int keyCode, unsigned short modifiers);
    // One key action per action linked in GameActions, in link order.
    void InitGameActions();
    const std::vector<SGameAction>& GetGameActions() const { return m_gameActions; }
    // Loads every cursor of the Cursors table and links the buttons that
    // name a cursor (ButtonCursor) with it.
    void LoadCursors();
    // The list of interfaces under the mouse (their records).
    const std::list<TQuorvellanObject>& GetInterfacesUnderMouse() const { return *m_pInterfacesUnderMouse; }
    const wxPoint& GetLastMousePos() const { return m_lastMousePos; }

    // --- loading ---

    // Opens the game file and reads the project's first pass. `gamePath`
    // (relative paths are taken against the resources folder) becomes, for
    // a main container ("qor", "exe"), the pseudo path of the container's
    // last entry (the project) and, for a project file ("qpf", "qpb"), the
    // file's full path; any other file is read from the path as given.
    // `key` receives the key to read the data with: the main-container key
    // for a container, else empty. The game file's folder becomes the
    // working directory. False when the file is missing or cannot be read.
    bool PreLoad(wxString& gamePath, wxString& key, bool useLocalDir);
    // Reads the whole database behind the loading screen and builds the
    // game; the loading screen ends. False (logged) when the data cannot be
    // read or the game cannot be built.
    bool LoadAndInitGame(wxString& dataPath, const wxString& key, wxString language);
    // Builds the game's run-time objects: characters, interfaces, fonts,
    // key actions, the definition scripts, the console.
    bool Init();
    // One character per record of the Characters table, each on the scene
    // of its start object; GameFirstCharacter becomes the current one.
    // False (logged) without characters or without a current character.
    bool InitCharacters();
    // One interface per GameInterfaces record.
    void InitInterfaces();
    // The current character's interfaces become the active ones.
    void SetInterfaces();
    // Every loaded character takes its interfaces anew.
    void SetCharacterInterfaces();
    // The active command of the current character's first interface that
    // has one becomes the character's (or the game's) active command.
    void SetCharacterActiveCommand();
    // The game's fonts to the font manager.
    void InitFonts();
    // Runs the game's definition scripts.
    void InitScripts();
    // After the loading screen, when no savegame is loaded at start.
    void InitAfterLoadingScreen();
    // Starts the game's start action.
    void ExecuteStartingAction();

    // --- savegames (gameControlSavegame.cpp) ---

    // Slot numbers: 0 or more a bookmark, -1 the slot selected in the
    // savegame menu, -2 the slot under the mouse and -3 any savegame (the
    // last two for SavegameExists only).
    // Loads the slot's file into the running game (IsClearingAnimations is
    // true meanwhile); false, the game as it was, when there is no such
    // slot or the file cannot be read (GetSavegameFailure says why; the
    // caller logs it).
    bool LoadGame(int slot);
    // Reads a savegame or bookmark file into the database and, only when
    // that succeeded, rebuilds the running game from it (Load).
    bool LoadGame(TMSavegame* slot);
    // Stores the running game into the database (Save) and writes the
    // slot's file (for -1 a new menu slot when the selection lies past the
    // last one); false when nothing was written, said on standard error as
    // "The game was not saved: " and GetSavegameFailure. Afterwards the
    // game record names the running scene again and the script variables
    // are gone.
    bool SaveGame(int slot);
    // Why the last LoadGame or SaveGame failed, in words that follow a
    // colon: the file named with the system's reason ("the file '...'
    // cannot be read (Is a FIFO (named pipe), not a regular file)"), or what
    // else was missing; empty after one that succeeded.
    const wxString& GetSavegameFailure() const { return m_savegameFailure; }
    // -1: deletes the selected menu slot's file and, when that worked, the
    // slot; 0 or more: the bookmark's file. True when a file was removed.
    bool DeleteSavegame(int slot);
    bool SavegameExists(int slot);
    // Rebuilds the running game from the database after a savegame read.
    void Load();
    // Stores the running game's state into the database; false when the
    // state cannot be stored whole (the game must not be saved then).
    bool Save();
    // The displayed texts' part of Save (their part times) and of Load:
    // a text for every saved ActiveTexts record; `current` is the record the
    // saved GameCurrentText named.
    void SaveTexts();
    void LoadTexts(const TQuorvellanObject& current);

    // --- texts, dialogs and change of character (gameControlTexts.cpp) ---

    // The speaker's line as the current text: the speaker's background text
    // and the previous current text go first; a text with nothing to show
    // never becomes current. GameCurrentText links the current text's
    // ActiveTexts record while it is active.
    void StartText(const TQuorvellanObject& text, TGCharacter* speaker, TextAlignmentEnum alignment,
                   const TQuorvellanObject& font, const wxPoint& position);
    // A background text, unless the speaker already talks.
    void StartBackgroundText(const TQuorvellanObject& text, TGCharacter* speaker, TextAlignmentEnum alignment,
                             const TQuorvellanObject& font, const wxPoint& position);
    // The owner's text, replacing its previous one, drawn by the owner's
    // run-time object (kept unattached while the owner is shown nowhere).
    void StartObjectText(const TQuorvellanObject& text, const TQuorvellanObject& owner,
                         TextAlignmentEnum alignment, const TQuorvellanObject& font, const wxPoint& position);
    // Removes the first background text and the current text showing the
    // Texts record.
    void ClearText(const TQuorvellanObject& text);
    // Removes the owner's object text.
    void ClearObjectText(const TQuorvellanObject& owner);
    // Drops the current text (GameCurrentText cleared).
    void ClearCurrentText();
    // Removes every text.
    void ClearTexts();
    // The current text's next part, unless the cursor is hidden and the game
    // does not always allow skipping; a text that ended is dropped.
    void SkipCurrentText();
    // Once a frame: the active background texts and the current text time
    // their parts; an ended current text is dropped.
    void UpdateTexts();
    // The object texts of the running scene's objects are attached to them.
    void ReattachSceneObjectTexts();
    // The current text shows the Texts record and is active.
    bool IsTextActive(const TQuorvellanObject& text) const;
    // No active current text and no dialog.
    bool IsNoTextDisplayed() const;
    // The character speaks the active current text or a background text.
    bool IsTalking(const TQuorvellanObject& character) const;
    THText* GetCurrentText() const { return m_pCurrentText; }
    const std::list<THText*>& GetBackgroundTexts() const { return m_backgroundTexts; }
    const std::list<THText*>& GetObjectTexts() const { return m_objectTexts; }
    // Starts a dialog when none runs: the cursor becomes the current
    // character's dialog cursor, GameDialog links the dialog (with
    // notification) and the dialog box shows it.
    void StartDialog(const TQuorvellanObject& dialog);
    // Ends the running dialog, if any: the dialog box empties, GameDialog is
    // cleared (with notification) and the cursor becomes the active
    // command's inactive one.
    void EndDialog();
    // The running dialog; an empty handle while none runs.
    TQuorvellanObject GetDialog() const { return m_dialog.GetDialog(); }
    TGDialog& GetDialogBox() { return m_dialog; }
    // Makes the loaded character of the record the current one (and the
    // scroll character), then shows its scene (or `scene`), or re-places
    // the interfaces when that scene runs already.
    void ChangeCharacter(const TQuorvellanObject& character, bool fade, const TQuorvellanObject& scene);

    // --- the frame: scrolling, interfaces, characters ---

    // One view step: towards GameScrollToPoint while GameScrollTo is set,
    // else after the scroll character; true when the view moved.
    bool MoveScene();
    // Starts following the scroll character in the direction in which it
    // left the followed part of the view (a set direction stays).
    void ScrollToCharacterIfNeeded(const TQuorvellanObject& character);
    // The view centred on the current character, when it stands on the
    // running scene; the scroll directions stop.
    void CenterScene();
    // The view jumps to GameScrollToPoint (skipping a cut-scene).
    void SetOnScrollDestination();
    // Every character finishes its walk at once (skipping a cut-scene).
    void SetAllCharactersOnDestination();
    // Places the active interfaces around the scene area by their
    // displacement and gives the scene what is left of the game area. With
    // followMouse, a relatively displaced `interface` is placed at the mouse.
    // A given interface that is not active changes nothing (but the items).
    void AdjustInterfacesOnScreen(bool followMouse, TPaintControl* interface);
    // The walking sounds follow their characters across the view (every
    // 500 ms at most).
    void UpdateWalkingSounds();
    // The characters of the running scene start random animations when due.
    void UpdateRandomTimers();
    // Every loaded character walks and updates, unless a menu is shown.
    void HandleCharacters();
    // Appends the walking-sound file of every character on the running
    // scene that has one.
    void GetWalkingSounds(std::vector<wxFileName>& sounds) const;
    // The cursor shows its active picture over a detectable object (during
    // a dialog: over an answer), its inactive one otherwise.
    void UpdateCursorState();

    // The loaded character of a record; the current character when the
    // record is empty or not loaded.
    TGCharacter* GetCharacter(const TQuorvellanObject& character) const;
    TGCharacter* GetCharacterPointer(const TQuorvellanObject& character) const { return GetCharacter(character); }
    // The loaded character of a record; null when the record is empty or
    // not loaded.
    TGCharacter* GetCharacterPointerEx(const TQuorvellanObject& character) const;
    // The active interface of a record; null when none.
    TGInterface* GetInterface(const TQuorvellanObject& interface) const;
    // Forgets the object under the cursor, the saved object, the stored
    // event and the used item, and the interfaces under the mouse.
    void ResetState();

    // The run-time object of a record: the running scene's object, else the
    // loaded character of that record, else the first active interface's
    // button or item; null when there is none.
    TManagedObject* GetObject(const TQuorvellanObject& object) const;
    // Finds the object under a still mouse again: the mouse move runs again
    // at the last mouse position, unless there is none.
    void UpdateCurrentObject();
    void RegisterEventHandlerMainLoop(const wxString& function) { m_mainLoopHandler = function; }

    // The folder relative game paths are taken against; the executable's
    // folder unless set (tests).
    void SetResourcesFolder(const wxString& folder) { m_resourcesFolder = folder; }

    // --- accessors ---

    THScene& GetScene() { return m_scene; }
    TGCharacter* GetCurrentCharacter() const { return m_pCurrentCharacter; }
    TGCharacter* GetCurrentCharacterPointer() const { return m_pCurrentCharacter; }
    std::vector<TGCharacter*>& GetAllCharacters() { return m_characters; }
    // The scroll character the view follows; null when none.
    TGCharacter* GetScrollCharacter() const { return m_pScrollCharacter; }
    TQuorvellanGame* GetQuorvellan() const { return m_pDatabase; }
    TQuorvellanGame* GetGameSystem() const { return m_pDatabase; }
    const wxFileName& GetGamePath() const { return m_gamePath; }
    // Why the last PreLoad could not open the game file (the system's
    // reason, or what the file is); empty when it was opened, or no game
    // file was named.
    const wxString& GetGameFileFailure() const { return m_gameFileFailure; }
    const wxString& GetMainLoopHandler() const { return m_mainLoopHandler; }
    bool IsClearingAnimations() const { return m_clearingAnimations; }

    // How long play has been stopped (menus, loading a savegame).
    static TTimer s_stopTime;

protected:
    THScene m_scene;
    TGCharacter* m_pCurrentCharacter = nullptr;
    std::vector<TGCharacter*> m_characters;
    TGCharacter* m_pItemsCharacter = nullptr;
    THText* m_pCurrentText = nullptr;
    std::list<THText*> m_backgroundTexts;
    std::list<THText*> m_objectTexts;
    TGDialog m_dialog;
    wxPoint m_lastMousePos{0, 0};
    std::list<TQuorvellanObject>* m_pInterfacesUnderMouse = nullptr;
    std::vector<SGameAction> m_gameActions;
    wxString m_mainLoopHandler;
    TConsole m_console;
    wxFileName m_gamePath;
    wxString m_savegameFailure;
    wxString m_gameFileFailure;
    bool m_clearingAnimations = false;
    int32_t m_cacheSpriteCount = 0;
    TGCharacter* m_pScrollCharacter = nullptr;

private:
    // The stopwatches of the view steps and of the walking sounds; each
    // starts at its operation's first call.
    TTimer m_moveSceneTimer;
    bool m_moveSceneTimerStarted = false;
    TTimer m_walkingSoundTimer;
    bool m_walkingSoundTimerStarted = false;
    // The running scene is a menu (SceneIsMenu).
    bool IsSceneMenu() const;
    // The current text is shown and active; false without one.
    bool IsCurrentTextActive() const;
    // Texts: takes the text out of the list, ends and deletes it.
    void RemoveListedText(std::list<THText*>& list, THText* text);
    // The current character walks to the window point, when it stands on
    // the running scene.
    void WalkCurrentCharacterTo(const wxPoint& point);

    wxString m_resourcesFolder;
};
