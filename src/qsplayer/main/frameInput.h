// One frame of the player as plain logic: the platform layer's events in,
// mouse messages, keys and window changes out, then update, draw, quit and
// pacing.
//
// The frame loop (ShowFrame) drains SDL's queue into HandleEvent and then
// calls EndFrame. Everything the frame reaches outside itself comes in
// through seams, so tests feed synthetic SDL events on the test clock:
// - TFrameTarget: the game's frame operations, the renderer's resize and the
//   sound manager's mute;
// - TFramePlatform: the modifier state, the pointer warp, the sleep and the
//   blocking wait for the next event.
//
// Mouse messages: a frame holds at most one pending message; a later button
// or wheel event of the same frame overwrites it. The mouse-move message goes
// out every shown frame, then the holding message (once per press, when the
// left button has been down for the hold time), then the pending message
// unless the game asked to drop it. A left press with a Ctrl key held is a
// right press, and starts no hold; a press and its release agree: the
// release of a left press is the left release, and that of a press taken
// as right the right release, whatever the modifiers at release time (a
// release whose press was not seen is a right release when a Ctrl key is
// held). Every left release ends the hold, Ctrl or not. A
// left release shorter than the hold time is a double click when the
// previous such release is at most 449 ms ago.
//
// Mouse positions are window pixels mapped through the displayed area (the
// letterbox rectangle) into game coordinates; a position in the black bars
// is clamped onto the picture's edge and the pointer is warped back there.
// While the displayed area is empty, motion is ignored.
//
// Pacing: a frame with the focus lasts at least 5 ms; without the focus each
// frame is followed by 50 ms of sleep. A hidden window does no game work and
// blocks until the next event, except when a quit has been handled.
#pragma once

#include "baselib/sharedenums.h"
#include "baselib/utils.h"
#include "qsplayer/main/mainSDL.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>

union SDL_Event;

// What a frame calls; the shell's implementation forwards to the game
// control, the renderer and the sound manager.
class TFrameTarget
{
public:
    virtual ~TFrameTarget() = default;
    virtual void ProcessMessage(TMessageEnum message, const wxPoint& position) = 0;
    // True once after the game asked to drop the pending message.
    virtual bool GetClearMessage() = 0;
    virtual void Update() = 0;
    virtual void HandleKeyHit(const wxString& text, int keyCode, unsigned short modifiers) = 0;
    virtual void HandleKeyRelease(const wxString& text, int keyCode, unsigned short modifiers) = 0;
    // Draws and shows the frame.
    virtual void Draw() = 0;
    virtual bool GetQuitGame() = 0;
    virtual void Mute(bool mute) = 0;
    // The window now has this size: the letterbox is recomputed.
    virtual void ResizeScene(const wxSize& window) = 0;
};

// The platform calls a frame makes besides the event queue.
class TFramePlatform
{
public:
    virtual ~TFramePlatform() = default;
    // SDL's modifier bits held now.
    virtual unsigned short ModifierState() = 0;
    // Moves the system pointer to window pixel (x, y).
    virtual void WarpPointer(int x, int y) = 0;
    virtual void Sleep(int milliseconds) = 0;
    // Blocks until an event is queued, leaving it there.
    virtual void WaitForEvent() = 0;
};

class TFrameInput
{
public:
    // The frame follows the referenced state, which the shell keeps in its
    // globals: the window state, the loop flag, the hold time in
    // milliseconds, the displayed area and the game's resolution.
    TFrameInput(TAppStatus& status, bool& looping, const int32_t& holdTime, const wxRect& displayedArea,
                const wxSize& renderSize);

    // Step 2 of a frame for one event, oldest first.
    void HandleEvent(const SDL_Event& event, TFrameTarget& target, TFramePlatform& platform);
    // The rest of the frame after the queue is drained. True when the loop
    // has ended in this frame (the quit request of the window, or the game's
    // own): the caller then shuts the player down.
    bool EndFrame(TFrameTarget& target, TFramePlatform& platform);

    TMessageEnum GetPendingMessage() const { return m_message; }
    const wxPoint& GetMousePos() const { return m_mousePos; }
    bool IsLeftButtonPressed() const { return m_leftButtonPressed; }

    // Milliseconds of sleep after a frame that took `elapsed` ms.
    static int PacingSleep(bool hasFocus, int64_t elapsed);

private:
    void MouseMotion(int x, int y, TFramePlatform& platform);
    void ButtonDown(int button, TFramePlatform& platform);
    void ButtonUp(int button, TFramePlatform& platform);
    void WindowEvent(int kind, int width, int height, TFrameTarget& target);

    TAppStatus& m_status;
    bool& m_looping;
    const int32_t& m_holdTime;
    const wxRect& m_area;
    const wxSize& m_render;

    TMessageEnum m_message = static_cast<TMessageEnum>(0);
    wxPoint m_mousePos{0, 0};
    TTimer m_frameTimer;
    TTimer m_leftClickStarted;
    TTimer m_lastClicked;
    bool m_leftButtonPressed = false;
    // How the left button's press under way was taken.
    enum TLeftPress
    {
        eLeftPressNone,
        eLeftPressAsLeft,
        eLeftPressAsRight
    };
    TLeftPress m_leftPress = eLeftPressNone;
};
