// The master control: the abstract owner of a frame.
//
// It receives the frame loop's mouse messages and hands them to its mouse
// handlers (and to a registered Lua mouse handler), draws a frame in a fixed
// order (scene, interfaces, texts, dialog box, console, cursor, action
// text), scrolls the scene when the mouse rests at a window edge, shakes the
// scene for the earthquake effect, plays cut-scene videos and answers the
// loading, update and drawing signals. It owns the services a running game
// needs: the cursor control, the loading control (until loading ends), the
// sound manager, the font manager and the store bridge, and the object
// manager by value. The game control derives from it and implements the
// pure operations.
//
// Nothing here needs a window, a GL context or a sound device: drawing goes
// through the process-wide renderer `graphics` (a test installs the
// recording renderer), the sound manager starts as one that plays nothing,
// and the script calls and the cut-scene player are seams that a test
// replaces.
#pragma once

#include "baselib/sharedenums.h"
#include "baselib/signalslot.h"
#include "baselib/utils.h"
#include "graphicslib/paintControl.h"
#include "qsplayer/control/loadingControl.h"
#include "qsplayer/objects/objectManager.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

class TCursorControl;
class TFontManager;
class TGInterface;
class TQuorvellanGame;
class TSoundInterface;
class TSteamSDK;

// The button argument of the mouse handlers. Value 2 is not produced.
enum TMouseButton : int
{
    eMouseButtonLeft = 0,         // messages 3 (down) and 4 (up)
    eMouseButtonRight = 1,        // messages 8 (down) and 9 (up)
    eMouseButtonLeftDblClick = 3, // message 2, to the up handler
    eMouseButtonLeftHold = 4      // message 5, to the up handler
};

class TQuorvellanObject;

// The game's window resolution from its record; 640 x 480 (the fallback the
// start-up announces) when either side is not positive.
wxPoint GameWindowResolution(const TQuorvellanObject& game);

// What happens to the playing sounds around a cut-scene video.
enum HandleSoundsEnum : int
{
    eHandleSoundsPause = 0,            // paused before; the caller continues them
    eHandleSoundsPauseAndContinue = 1, // paused before, continued after
    eHandleSoundsNothing = 2,          // left playing under the video
    eHandleSoundsStopAll = 3           // all stopped and removed before
};

// What the cut-scene player is handed for one video.
struct TCutSceneRequest
{
    wxFileName file;
    TSignalSlot* sound = nullptr; // the sound manager (volumes, mute)
    TSignalSlot* font = nullptr;  // the font manager (subtitles)
    wxPoint subtitlePosition{-1, -1};
    wxString subtitleLanguage;
    wxString audioLanguage;
    bool encrypted = false;
    wxPoint resolution{0, 0};
    bool fullScreen = false;
};

// One cut-scene player: made for one video, initialised without a window of
// its own, then plays the video to its end (blocking) and answers whether
// anything was played. While it plays, its threads may call the sound
// manager it was handed: DetachSound (any thread but the player's own)
// ends that before the manager goes, and true says that none of its threads
// uses the manager or the audio device any more. `forGood` (the player
// ends): no later video plays with sound either.
class TCutScenePlayer
{
public:
    virtual ~TCutScenePlayer() = default;
    virtual bool Initialize() = 0;
    virtual bool Play(const TCutSceneRequest& request) = 0;
    virtual bool DetachSound(bool /*forGood*/) { return true; }
};

class TMasterControl : public TSignalSlot, public TPaintControl
{
public:
    // Calls into the game's scripts. The defaults run the Lua functions; a
    // null call is skipped (no handler, an empty action text).
    using TMouseEventCall = std::function<void(const wxString& handler, TMessageEnum message, const wxPoint& point)>;
    using TActionTextCall = std::function<wxString(const wxString& hook, const wxPoint& point)>;
    // Makes the cut-scene player of one video; the default plays it with
    // the video player. Null (or a null player) plays nothing.
    using TCutScenePlayerFactory = std::function<std::unique_ptr<TCutScenePlayer>()>;

    TMasterControl();
    ~TMasterControl() override;
    TMasterControl(const TMasterControl&) = delete;
    TMasterControl& operator=(const TMasterControl&) = delete;

    // --- virtual operations, in slot order ---

    // Loading progress (256), one game update (4113), the active interfaces
    // (8193) and a frame without beginning or ending it (8194). The reply's
    // id is always 0.
    void Signal(const TSignalData& request, TSignalData& reply) override;
    // One game update.
    virtual void Update() = 0;
    // When a dialog is set: makes the cursor visible, draws the dialog box
    // and returns true; false otherwise.
    virtual bool DisplayDialog() = 0;
    // Draws the running texts; true when the current text is active and was
    // drawn.
    virtual bool DisplayTexts() = 0;
    // Draws the developer console.
    virtual void DisplayConsole() = 0;
    virtual void HandleMouseDown(const wxPoint& point, TMouseButton button) = 0;
    virtual void HandleMouseMove(const wxPoint& point) = 0;
    virtual void HandleMouseUp(const wxPoint& point, TMouseButton button) = 0;
    virtual void HandleMouseHolding(const wxPoint& point) = 0;
    virtual void HandleKeyHit(wxString text, int keyCode, unsigned short modifiers) = 0;

    // --- the frame ---

    // Dispatches one mouse message: the Lua mouse handler first (once, when
    // registered for the message), then the handler of the message.
    void ProcessMessage(TMessageEnum message, const wxPoint& point);
    // Draws one frame; with beginAndEnd it also begins and ends the frame on
    // the renderer (the frame loop passes true, signal 8194 false).
    void Draw(bool beginAndEnd);
    using TPaintControl::Draw;
    // Draws the active interfaces in list order, unless the game hides them.
    void DrawInterfaces();
    // Edge scrolling, once per game update.
    void ScrollUpdate();
    bool IsScrolling() const { return m_scrolling; }

    // --- cut scenes ---

    // Plays a cut-scene video; the player's result, false when nothing was
    // played (videos off, no file name, no player).
    bool PlayAVI(const wxFileName& file, bool fullScreen, HandleSoundsEnum sounds);
    void EnableMovies(bool enable) { m_moviesEnabled = enable; }
    bool AreMoviesEnabled() const { return m_moviesEnabled; }

    // --- flags ---

    void QuitGame() { m_quitGame = true; }
    bool GetQuitGame() const { return m_quitGame; }
    void SetClearMessage() { m_clearMessage = true; }
    // The one-shot flag: true once after SetClearMessage, then false.
    bool GetClearMessage();

    // --- the loading screen ---

    void SetLoadingScreen(SLoadingScreen& screen);
    const SLoadingScreen& GetLoadingScreen() const { return m_loadingScreen; }
    // When a loading control exists: the record's screen size becomes the
    // window size and the loading control is initialised with the record
    // and the sound manager.
    void ShowLoadingScreen();
    TLoadingControl* GetLoadingControl() const { return m_pLoadingControl; }
    // Ends the loading screen (its music stops) and deletes the loading
    // control; later progress reports draw nothing.
    void EndLoadingScreen();

    // --- the earthquake ---

    // Shakes the scene by up to `strength` pixels, choosing a new offset
    // every `period` milliseconds (at least 1).
    void StartEarthquake(int strength, int period);
    void StopEarthquake() { m_earthquake = false; }
    bool IsEarthquake() const { return m_earthquake; }
    const wxPoint& GetEarthquakeOffset() const { return m_earthquakeOffset; }

    // --- handlers and hooks of the scripts ---

    void RegisterMouseEventHandler(const wxString& name, const std::vector<int>& messages);
    void RegisterHookFunctionGetActionText(const wxString& name);
    void SetScriptCalls(TMouseEventCall mouseEvent, TActionTextCall actionText);
    void SetCutScenePlayerFactory(TCutScenePlayerFactory factory);
    // The movie key and the shell's window-status bytes handed to the video
    // player (see TMovie::PlayCutScene).
    void SetMovieKey(const wxString& key) { m_movieKey = key; }
    void SetWindowStatus(unsigned char* windowStatus) { m_windowStatus = windowStatus; }

    // --- getters and setters ---

    void GetWindowSize(int* width, int* height) const;
    // The game area's size; the master control's own paint area (console,
    // cursor, action text) covers it.
    void SetWindowSize(int width, int height);
    void GetMousePos(int* x, int* y) const;
    TPaintControl* GetMainControl() const { return m_pMainControl; }
    void SetMainControl(TPaintControl* control) { m_pMainControl = control; }
    TCursorControl* GetCursorControl() const { return m_pCursorControl; }
    TSoundInterface* GetSoundManager() const { return m_pSoundManager; }
    // Replaces the sound manager, which the master control then owns (the
    // old one is deleted, after a playing cut-scene was detached from it);
    // tests hand it a recording fake. False when a playing cut-scene still
    // held on to the sound: the old manager is then left as it is (not
    // deleted), since a thread may still call it.
    bool SetSoundManager(TSoundInterface* soundManager) { return ReplaceSoundManager(soundManager); }
    // The end of the sound when the player ends without its frame loop (its
    // display lost): a playing cut-scene is detached from the sound for
    // good, the sound manager is deleted (its destructor stops its
    // streaming thread), and from then on no cut-scene plays. True when
    // nothing uses the manager or the audio device any more; false when a
    // cut-scene held on to the sound (the manager is then left alive, and
    // the audio device must stay open too).
    //
    // Which threads may call it: the thread that met the loss, which is the
    // main thread, or one of a playing cut-scene's threads (they post the
    // platform layer's events, which talks to the X server) while the main
    // thread is inside the cut-scene player's Play. The main thread reaches
    // the sound manager outside the cut-scene only on its own (frame loop,
    // PlayAVI before and after the video), and PlayAVI's steps around the
    // video take the same lock as this; inside Play the cut-scene reaches
    // the sound through its player alone, which this detaches first. No
    // other thread calls the sound manager but its own streaming thread.
    bool EndSound();
    TFontManager* GetFontManager() const { return m_pFontManager; }
    TSteamSDK* GetSteamSDK() const { return m_pSteamSDK; }
    TGObjectManager& GetObjectManager() { return m_objectManager; }
    TQuorvellanGame* GetDatabase() const { return m_pDatabase; }
    void SetDatabase(TQuorvellanGame* database) { m_pDatabase = database; }
    // Edge-scroll speed in pixels per millisecond.
    void SetScrollSpeed(float speed) { m_scrollSpeed = speed; }
    float GetScrollSpeed() const { return m_scrollSpeed; }
    std::list<TGInterface*>& GetAllInterfaces() { return m_allInterfaces; }
    std::list<TGInterface*>& GetActiveInterfaces() { return m_activeInterfaces; }

protected:
    // Replace an owned service (the old one is deleted); for subclasses
    // that bring their own (the streaming sound manager, tests).
    bool ReplaceSoundManager(TSoundInterface* soundManager, bool forGood = false);
    void ReplaceCursorControl(TCursorControl* cursorControl);
    void ReplaceFontManager(TFontManager* fontManager);

    TQuorvellanGame* m_pDatabase = nullptr;
    TGObjectManager m_objectManager;
    wxSize m_windowSize{0, 0};
    wxString m_mouseEventHandler;
    std::vector<int> m_mouseEventMessages;
    wxString m_actionTextHook;
    TPaintControl* m_pMainControl = nullptr;
    std::list<TGInterface*> m_allInterfaces;
    std::list<TGInterface*> m_activeInterfaces;
    TCursorControl* m_pCursorControl = nullptr;
    TLoadingControl* m_pLoadingControl = nullptr;
    TSoundInterface* m_pSoundManager = nullptr;
    TFontManager* m_pFontManager = nullptr;
    TSteamSDK* m_pSteamSDK = nullptr;
    SLoadingScreen m_loadingScreen;
    float m_scrollSpeed = 0.0f;
    bool m_quitGame = false;
    bool m_clearMessage = false;
    wxPoint m_mousePos{0, 0};
    bool m_scrolling = false;
    bool m_earthquake = false;
    int m_earthquakeStrength = 0;
    int m_earthquakePeriod = 1;
    wxPoint m_earthquakeOffset{0, 0};
    TTimer m_earthquakeTimer;
    bool m_moviesEnabled = true;

private:
    // True once EndSound was called.
    bool SoundEnded();
    // A new earthquake offset: x and y each in [-strength, strength - 1];
    // none for a strength of 0 or less.
    void ChooseEarthquakeOffset();
    // The action text at the cursor or in the game's rectangle.
    void DrawActionText(int mode);

    // Time since the previous ScrollUpdate (restarted at its end).
    TTimer m_scrollTimer;
    bool m_scrollTimerStarted = false;
    TMouseEventCall m_mouseEventCall;
    TActionTextCall m_actionTextCall;
    TCutScenePlayerFactory m_cutScenePlayerFactory;
    // The cut-scene player whose video plays now (PlayAVI), and whether the
    // sound has ended for good (EndSound): under the lock, since the thread
    // that ends a player whose display was lost reads them, and the player
    // stays alive while that thread detaches it.
    std::mutex m_cutSceneMutex;
    TCutScenePlayer* m_playingCutScene = nullptr;
    bool m_soundEnded = false;
    wxString m_movieKey;
    unsigned char* m_windowStatus = nullptr;
};
