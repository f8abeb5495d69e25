/*
 * Turns SDL events into game messages and window state, then runs the game's part of the frame.
 * HandleEvent passes keys, text and resizes straight to the target, but mouse input is only
 * stored: the last position and one pending message. EndFrame delivers both, so a click goes out
 * with the position the pointer had once the queue was drained, not the one at the click. The
 * references given to the constructor tie the two together: window events set the shown and focus
 * flags that decide whether EndFrame runs the game or waits, and how long it sleeps.
 */
#include "qsplayer/main/frameInput.h"

#include "baselib/charholder.h"

#include <SDL.h>

namespace
{
constexpr int64_t kDoubleClickMs = 449;
constexpr int64_t kShortestFrameMs = 5;
constexpr int kUnfocusedSleepMs = 50;

bool CtrlHeld(TFramePlatform& platform)
{
    // KMOD_CTRL covers the left and the right Ctrl key.
    return (platform.ModifierState() & KMOD_CTRL) != 0;
}
} // namespace

// References are bound, not copies: the five objects must outlive this one, and a changed area or
// hold time counts from its next use.
TFrameInput::TFrameInput(TAppStatus& status, bool& looping, const int32_t& holdTime, const wxRect& displayedArea,
                         const wxSize& renderSize)
    : m_status(status), m_looping(looping), m_holdTime(holdTime), m_area(displayedArea), m_render(renderSize)
{
}

int TFrameInput::PacingSleep(bool hasFocus, int64_t elapsed)
{
    if (!hasFocus)
        return kUnfocusedSleepMs;
    // A negative time counts as 0, so the sleep never exceeds 5 ms with the focus. A frame of 2 ms
    // sleeps 3; one of 5 ms or more sleeps 0.
    if (elapsed < 0)
        elapsed = 0;
    return elapsed < kShortestFrameMs ? static_cast<int>(kShortestFrameMs - elapsed) : 0;
}

void TFrameInput::HandleEvent(const SDL_Event& event, TFrameTarget& target, TFramePlatform& platform)
{
    switch (event.type)
    {
    case SDL_QUIT:
        // The rest of the frame still runs.
        m_looping = false;
        break;
    case SDL_WINDOWEVENT:
        WindowEvent(event.window.event, event.window.data1, event.window.data2, target);
        break;
    case SDL_KEYDOWN:
        target.HandleKeyHit(wxString(), event.key.keysym.sym, event.key.keysym.mod);
        break;
    case SDL_KEYUP:
        target.HandleKeyRelease(wxString(), event.key.keysym.sym, event.key.keysym.mod);
        break;
    // Typed text comes with key code 0, key events with an empty text. One key press can therefore
    // reach HandleKeyHit twice, once in each form.
    case SDL_TEXTINPUT:
        target.HandleKeyHit(TextFromUtf8(event.text.text), 0, 0);
        break;
    case SDL_MOUSEMOTION:
        MouseMotion(event.motion.x, event.motion.y, platform);
        break;
    case SDL_MOUSEBUTTONDOWN:
        ButtonDown(event.button.button, platform);
        break;
    case SDL_MOUSEBUTTONUP:
        ButtonUp(event.button.button, platform);
        break;
    case SDL_MOUSEWHEEL:
        SDL_Log("WHEEL %d", event.wheel.y);
        if (event.wheel.y < 0)
            m_message = eEvtMouseWheelUp;
        else if (event.wheel.y > 0)
            m_message = eEvtMouseWheelDown;
        break;
    default:
        break;
    }
}

void TFrameInput::WindowEvent(int kind, int width, int height, TFrameTarget& target)
{
    switch (kind)
    {
    case SDL_WINDOWEVENT_SHOWN:
        m_status.shown = true;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        m_status.shown = false;
        break;
    case SDL_WINDOWEVENT_RESIZED:
        target.ResizeScene(wxSize(width, height));
        break;
    case SDL_WINDOWEVENT_ENTER:
        m_status.mouseInside = true;
        break;
    case SDL_WINDOWEVENT_LEAVE:
        m_status.mouseInside = false;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        m_status.hasFocus = true;
        target.Mute(false);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        m_status.hasFocus = false;
        target.Mute(true);
        break;
    default:
        break;
    }
}

void TFrameInput::MouseMotion(int x, int y, TFramePlatform& platform)
{
    // No picture area yet (or a window of no size): nothing to map onto.
    if (m_area.width <= 0 || m_area.height <= 0)
        return;
    int px = x - m_area.x;
    int py = y - m_area.y;
    bool clamped = false;
    if (px < 0)
    {
        px = 0;
        clamped = true;
    }
    else if (px >= m_area.width)
    {
        // The last pixel is width - 1. Clamping to the width itself would map to m_render.x, one
        // past the game's last column.
        px = m_area.width - 1;
        clamped = true;
    }
    if (py < 0)
    {
        py = 0;
        clamped = true;
    }
    else if (py >= m_area.height)
    {
        py = m_area.height - 1;
        clamped = true;
    }
    // The area's offset is added back, as the warp takes window pixels: with an area at x 100, 800
    // wide, a pointer at 950 goes to 899. That pixel lies inside, so a motion event there causes
    // no further warp.
    if (clamped)
        platform.WarpPointer(m_area.x + px, m_area.y + py);
    // The division is done in double, as an integer one would give 0 for every px below the width.
    // With an area 800 wide and a game 400 wide, px 401 gives 200.5, cut to 200.
    m_mousePos.x = static_cast<int>(m_render.x * (static_cast<double>(px) / m_area.width));
    m_mousePos.y = static_cast<int>(m_render.y * (static_cast<double>(py) / m_area.height));
}

void TFrameInput::ButtonDown(int button, TFramePlatform& platform)
{
    switch (button)
    {
    case SDL_BUTTON_RIGHT:
        m_message = eEvtMouseRightButtonDown;
        break;
    case SDL_BUTTON_MIDDLE:
        m_message = eEvtMouseMiddleButtonDown;
        break;
    case SDL_BUTTON_LEFT:
        m_leftPress = CtrlHeld(platform) ? eLeftPressAsRight : eLeftPressAsLeft;
        if (m_leftPress == eLeftPressAsRight)
        {
            m_message = eEvtMouseRightButtonDown;
            break;
        }
        m_leftButtonPressed = true;
        m_leftClickStarted.SetTime();
        m_message = eEvtMouseLeftButtonDown;
        break;
    default:
        break;
    }
}

void TFrameInput::ButtonUp(int button, TFramePlatform& platform)
{
    switch (button)
    {
    case SDL_BUTTON_RIGHT:
        m_message = eEvtMouseRightButtonUp;
        break;
    case SDL_BUTTON_MIDDLE:
        m_message = eEvtMouseMiddleButtonUp;
        break;
    case SDL_BUTTON_LEFT:
    {
        // The button is up, whatever the modifiers: no "holding" may follow.
        m_leftButtonPressed = false;
        // The release is what its press was, whatever the modifiers are now;
        // a release whose press the player did not see goes by them.
        const TLeftPress press = m_leftPress;
        // Cleared so that a second release without a press in between is judged by the modifiers,
        // not by this old press.
        m_leftPress = eLeftPressNone;
        if (press == eLeftPressAsRight || (press == eLeftPressNone && CtrlHeld(platform)))
        {
            m_message = eEvtMouseRightButtonUp;
            break;
        }
        m_message = eEvtMouseLeftButtonUp;
        // The time since the press decides, not whether the holding message went out. A release at
        // or past the hold time is a hold and leaves m_lastClicked alone, so it cannot be the
        // first half of a double click.
        if (m_leftClickStarted.GetTime() < m_holdTime)
        {
            if (m_lastClicked.GetTime() <= kDoubleClickMs)
                m_message = eEvtMouseLeftButtonDoubleClick;
            // Set after the comparison above, which needs the previous release. A double click
            // sets it too, so a third quick release is another double click.
            m_lastClicked.SetTime();
        }
        else
            m_message = eEvtMouseLeftButtonHold;
        break;
    }
    default:
        break;
    }
}

bool TFrameInput::EndFrame(TFrameTarget& target, TFramePlatform& platform)
{
    if (m_status.shown)
    {
        // Started before the messages, so that the pacing counts their handling, the update and
        // the drawing.
        m_frameTimer.SetTime();
        target.ProcessMessage(eEvtMouseMove, m_mousePos);
        if (m_leftButtonPressed && m_leftClickStarted.GetTime() >= m_holdTime)
        {
            // Cleared before the call, so that later frames of the same press send no second
            // holding message.
            m_leftButtonPressed = false;
            target.ProcessMessage(eEvtMouseLeftButtonHolding, m_mousePos);
        }
        if (target.GetClearMessage())
            m_message = static_cast<TMessageEnum>(0);
        else if (m_message != 0)
        {
            const TMessageEnum message = m_message;
            // Emptied before the call: the message goes out once, and the slot is already free
            // while the game handles it.
            m_message = static_cast<TMessageEnum>(0);
            target.ProcessMessage(message, m_mousePos);
        }
        target.Update();
        target.Draw();
        if (target.GetQuitGame())
        {
            m_looping = false;
            return true;
        }
        // A quit from the window still comes through here, while the game's own quit has returned
        // above without sleeping.
        const int sleep = PacingSleep(m_status.hasFocus, m_frameTimer.GetTime());
        if (sleep > 0)
            platform.Sleep(sleep);
    }
    else if (m_looping)
        platform.WaitForEvent();
    return !m_looping;
}
