#include "qsplayer/control/masterControl.h"

#include "datastruct/object.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "mmedialib/movie_ffmpeg.h"
#include "mmedialib/soundFFMPEG.h"
#include "mmedialib/steam_sdk/steamSDK.h"
#include "qscommon/fontManager.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/objects/interfaceGame.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace
{
// How long a playing movie's audio thread may take to stop its sound (it
// looks every few milliseconds; a loaded machine may hold it back).
constexpr int kDetachWaitMs = 3000;

// The cut scene through the video player, without a window of its own.
class TMoviePlayer : public TCutScenePlayer
{
public:
    TMoviePlayer(const wxString& movieKey, unsigned char* windowStatus)
        : m_movieKey(movieKey), m_windowStatus(windowStatus)
    {
    }
    bool Initialize() override { return m_movie.Initialize(false); }
    bool Play(const TCutSceneRequest& r) override
    {
        return m_movie.PlayCutScene(r.file, r.sound, r.font, r.subtitlePosition, r.subtitleLanguage,
                                    r.audioLanguage, r.encrypted, true, r.resolution, r.fullScreen, m_movieKey,
                                    m_windowStatus);
    }
    bool DetachSound(bool forGood) override { return TMovie::DetachSound(kDetachWaitMs, forGood); }

private:
    TMovie m_movie;
    wxString m_movieKey;
    unsigned char* m_windowStatus;
};

// A scroll coordinate moved back by a shake offset, in 64 bits and kept
// inside int: a scroll area and a strength from the game may each be any
// int.
int Shaken(int scroll, int offset)
{
    return static_cast<int>(std::clamp<int64_t>(int64_t{scroll} - offset, INT_MIN, INT_MAX));
}
} // namespace

wxPoint GameWindowResolution(const TQuorvellanObject& game)
{
    const wxPoint resolution = game.GetPoint(Fld::GameWindowResolution);
    if (resolution.x > 0 && resolution.y > 0)
        return resolution;
    return wxPoint(640, 480);
}

TMasterControl::TMasterControl()
{
    m_pCursorControl = new TCursorControl();
    m_pLoadingControl = new TLoadingControl();
    m_moviesEnabled = true;
    // The streaming sound manager; its thread runs until the control goes.
    m_pSoundManager = new TSoundFFMPEG();
    m_pFontManager = new TFontManager();
    // Looks for the store's client library at once.
    m_pSteamSDK = new TSteamSDK();
    m_scrolling = true;

    m_mouseEventCall = [](const wxString& handler, TMessageEnum message, const wxPoint& point) {
        LuaExecuteEventHandler(handler, message, point);
    };
    m_actionTextCall = [](const wxString& hook, const wxPoint& point) { return LuaExecuteHookFunction(hook, point); };
    m_cutScenePlayerFactory = [this]() -> std::unique_ptr<TCutScenePlayer> {
        return std::make_unique<TMoviePlayer>(m_movieKey, m_windowStatus);
    };
}

TMasterControl::~TMasterControl()
{
    delete m_pCursorControl;
    m_pCursorControl = nullptr;
    delete m_pLoadingControl;
    m_pLoadingControl = nullptr;
    delete m_pFontManager;
    m_pFontManager = nullptr;
    ReplaceSoundManager(nullptr);
    delete m_pSteamSDK;
    m_pSteamSDK = nullptr;
    m_allInterfaces.clear();
    m_activeInterfaces.clear();
}

bool TMasterControl::ReplaceSoundManager(TSoundInterface* soundManager, bool forGood)
{
    // A playing cut-scene's threads call the manager: they let go of it
    // first. One that cannot keeps the old manager alive.
    std::lock_guard<std::mutex> lock(m_cutSceneMutex);
    m_soundEnded = m_soundEnded || forGood;
    TSoundInterface* old = m_pSoundManager;
    const bool detached = !m_playingCutScene || (!old && !forGood) || m_playingCutScene->DetachSound(forGood);
    m_pSoundManager = soundManager;
    if (detached)
        delete old;
    return detached;
}

bool TMasterControl::EndSound()
{
    return ReplaceSoundManager(nullptr, true);
}

bool TMasterControl::SoundEnded()
{
    std::lock_guard<std::mutex> lock(m_cutSceneMutex);
    return m_soundEnded;
}

void TMasterControl::ReplaceCursorControl(TCursorControl* cursorControl)
{
    delete m_pCursorControl;
    m_pCursorControl = cursorControl;
}

void TMasterControl::ReplaceFontManager(TFontManager* fontManager)
{
    delete m_pFontManager;
    m_pFontManager = fontManager;
}

// --- signals ---

void TMasterControl::Signal(const TSignalData& request, TSignalData& reply)
{
    reply.id = 0;
    switch (request.id)
    {
    case eSignalLoadProgress:
        if (m_pLoadingControl)
        {
            m_pLoadingControl->UpdateStatus(request.value1, request.value2);
            if (graphics)
                graphics->BeforeDrawScene();
            m_pLoadingControl->Draw();
            if (graphics)
                graphics->AfterDrawScene();
        }
        break;
    case eSignalUpdate: Update(); break;
    case eSignalDrawInterfaces: DrawInterfaces(); break;
    case eSignalDraw: Draw(false); break;
    default: break;
    }
}

// --- messages ---

void TMasterControl::ProcessMessage(TMessageEnum message, const wxPoint& point)
{
    if (!m_mouseEventHandler.empty() && m_mouseEventCall &&
        std::find(m_mouseEventMessages.begin(), m_mouseEventMessages.end(), static_cast<int>(message)) !=
            m_mouseEventMessages.end())
        m_mouseEventCall(m_mouseEventHandler, message, point);

    m_mousePos = point;

    switch (message)
    {
    case eEvtMouseMove: HandleMouseMove(point); break;
    case eEvtMouseLeftButtonDoubleClick: HandleMouseUp(point, eMouseButtonLeftDblClick); break;
    case eEvtMouseLeftButtonDown: HandleMouseDown(point, eMouseButtonLeft); break;
    case eEvtMouseLeftButtonUp: HandleMouseUp(point, eMouseButtonLeft); break;
    case eEvtMouseLeftButtonHold: HandleMouseUp(point, eMouseButtonLeftHold); break;
    case eEvtMouseLeftButtonHolding: HandleMouseHolding(point); break;
    case eEvtMouseRightButtonDown: HandleMouseDown(point, eMouseButtonRight); break;
    case eEvtMouseRightButtonUp: HandleMouseUp(point, eMouseButtonRight); break;
    // Right double click, middle button and wheel reach the Lua handler only.
    default: break;
    }
}

bool TMasterControl::GetClearMessage()
{
    const bool clear = m_clearMessage;
    m_clearMessage = false;
    return clear;
}

// --- drawing ---

void TMasterControl::Draw(bool beginAndEnd)
{
    // The earthquake shakes the scene around its own scroll position, which
    // is restored at the end so that the offsets never add up.
    const bool shake = m_earthquake && m_pMainControl;
    wxPoint savedScroll;
    wxRealPoint savedFloatScroll;
    if (shake)
    {
        savedScroll = m_pMainControl->GetScrollPos();
        savedFloatScroll = m_pMainControl->GetFloatScrollPos();
        if (m_earthquakeTimer.GetTime() > m_earthquakePeriod)
        {
            ChooseEarthquakeOffset();
            m_earthquakeTimer.SetTime();
        }
        m_pMainControl->SetScrollPos(
            wxPoint(Shaken(savedScroll.x, m_earthquakeOffset.x), Shaken(savedScroll.y, m_earthquakeOffset.y)));
    }

    if (beginAndEnd && graphics)
        graphics->BeforeDrawScene();

    // Before the game control has set its scene there is no scene to draw.
    if (m_pMainControl)
        m_pMainControl->Draw();
    DrawInterfaces();

    bool cursorDrawn = false;
    if (m_pMainControl && m_pMainControl->IsActive() && !DisplayTexts())
    {
        SetCurrent();
        const int mode = m_pDatabase ? m_pDatabase->GetGame().GetInt(Fld::GameDrawActionText) : 0;
        if (!DisplayDialog() && mode != 0 && m_pCursorControl && m_pCursorControl->IsActive())
        {
            if (m_pFontManager && m_pDatabase)
                m_pFontManager->SetCurrentFont(m_pDatabase->GetGame().GetLink(Fld::GameActionTextFont));
            DisplayConsole();
            m_pCursorControl->Draw();
            cursorDrawn = true;
            DrawActionText(mode);
        }
    }
    if (!cursorDrawn)
    {
        SetCurrent();
        DisplayConsole();
        if (m_pCursorControl && m_pCursorControl->IsActive())
            m_pCursorControl->Draw();
    }

    if (beginAndEnd && graphics)
        graphics->AfterDrawScene();

    if (shake)
    {
        m_pMainControl->SetScrollPos(savedScroll);
        // A fractional scroll position comes back through the adjustment,
        // which leaves a position inside the scroll area as it is.
        if (savedFloatScroll.x != savedScroll.x)
            m_pMainControl->AdjustWindowHorizontal(static_cast<float>(savedFloatScroll.x));
        if (savedFloatScroll.y != savedScroll.y)
            m_pMainControl->AdjustWindowVertical(static_cast<float>(savedFloatScroll.y));
    }
}

void TMasterControl::DrawActionText(int mode)
{
    wxString text;
    if (!m_actionTextHook.empty())
    {
        if (m_actionTextCall)
            text = m_actionTextCall(m_actionTextHook, m_mousePos);
    }
    else
    {
        text = m_objectManager.GetActionText();
    }
    if (!m_pFontManager)
        return;

    wxPoint size(0, 0);
    m_pFontManager->GetTextDimension(text, size);
    wxPoint position(0, 0);
    if (mode == 2)
    {
        const wxRect r = m_pDatabase ? m_pDatabase->GetGame().GetRect(Fld::GameActionTextRect) : wxRect();
        position = wxPoint(r.x + (r.width >> 1) - (size.x >> 1), r.y);
    }
    else if (mode == 1)
    {
        position = m_pCursorControl->GetPositionNextToCursor();
        if (position.x + size.x > m_windowSize.x)
            position.x = m_windowSize.x - size.x;
        if (position.y + size.y > m_windowSize.y)
            position.y = m_windowSize.y - size.y;
    }
    m_pFontManager->PrintText(text, eAlignLeft, position, 1.0f);
}

void TMasterControl::DrawInterfaces()
{
    if (!m_pDatabase)
        return;
    TQuorvellanObject game = m_pDatabase->GetGame();
    if (game.GetBool(Fld::GameHideInterfaces))
        return;
    const TQuorvellanObject scene = game.GetLink(Fld::GameCurrentScene);
    if (scene.IsEmpty())
        return;
    if (game.GetBool(Fld::GameAutoHideInterfacesInMenu) && scene.GetBool(Fld::SceneIsMenu))
        return;
    for (TGInterface* interface : m_activeInterfaces)
        interface->Draw();
}

// --- edge scrolling ---

void TMasterControl::ScrollUpdate()
{
    if (m_quitGame)
        return;
    if (!m_scrollTimerStarted)
    {
        // The stopwatch starts with the first call.
        m_scrollTimer.SetTime();
        m_scrollTimerStarted = true;
    }
    m_scrolling = false;

    if (m_pMainControl && m_pMainControl->IsScrollable() && m_pDatabase)
    {
        const TQuorvellanObject game = m_pDatabase->GetGame();
        // The edges in 64 bits: a game's scroll distance may be any int
        // (INT_MIN included), and w - hx must not overflow.
        const int64_t hx = game.GetInt(Fld::GameCursorHorizontalScrollDistance);
        const int64_t vy = game.GetInt(Fld::GameCursorVerticalScrollDistance);
        const int64_t mx = m_mousePos.x;
        const int64_t my = m_mousePos.y;
        const int64_t w = m_windowSize.x;
        const int64_t h = m_windowSize.y;
        const wxRealPoint scroll = m_pMainControl->GetFloatScrollPos();
        const float x = static_cast<float>(scroll.x);
        const float y = static_cast<float>(scroll.y);
        const int worktopWidth = m_pMainControl->GetWorktopWidth();
        const int worktopHeight = m_pMainControl->GetWorktopHeight();

        m_scrolling = !(hx < mx && mx < w - hx && vy < my && my < h - vy);

        const int64_t elapsed = m_scrollTimer.GetTime();
        // The first step after a rest is one pixel.
        const float step = elapsed > 500 ? 1.0f : static_cast<float>(elapsed) * m_scrollSpeed;

        if (mx >= w - hx && w + x < worktopWidth)
            m_pMainControl->AdjustWindowHorizontal(x + step);
        if (mx <= hx && x > 0)
            m_pMainControl->AdjustWindowHorizontal(x - step);
        if (my >= h - vy && h + y < worktopHeight)
            m_pMainControl->AdjustWindowVertical(y + step);
        if (my <= vy && y > 0)
            m_pMainControl->AdjustWindowVertical(y - step);
    }
    m_scrollTimer.SetTime();
}

// --- cut scenes ---

bool TMasterControl::PlayAVI(const wxFileName& file, bool fullScreen, HandleSoundsEnum sounds)
{
    if (!m_moviesEnabled || !file.IsOk() || file.GetFullPath().empty() || !m_cutScenePlayerFactory || SoundEnded())
        return false;
    std::unique_ptr<TCutScenePlayer> player = m_cutScenePlayerFactory();
    if (!player || !player->Initialize())
        return false;

    // The frame under the video, not ended: the player draws on top of it.
    if (graphics)
        graphics->BeforeDrawScene();
    if (m_pMainControl)
        m_pMainControl->Draw();
    DrawInterfaces();
    SetCurrent();

    TCutSceneRequest request;
    request.file = file;
    request.font = m_pFontManager;
    request.fullScreen = fullScreen;
    if (m_pDatabase)
    {
        const TQuorvellanObject game = m_pDatabase->GetGame();
        TQuorvellanObject font = game.GetLink(Fld::GameVideoSubtitleFont);
        if (font.IsEmpty())
            font = game.GetLink(Fld::GameActionTextFont);
        if (m_pFontManager)
            m_pFontManager->SetCurrentFont(font);
        request.subtitlePosition = game.GetPoint(Fld::GameVideoSubtitlePosition);
        request.subtitleLanguage = game.GetStr(Fld::GameVideoSubtitleLanguage);
        request.audioLanguage = game.GetStr(Fld::GameVideoAudioLanguage);
        request.encrypted = game.GetBool(Fld::GameVideosEncrypted);
        request.resolution = GameWindowResolution(game);
    }

    {
        std::lock_guard<std::mutex> lock(m_cutSceneMutex);
        // The player ends: no video starts any more (looked at again: the
        // end may have come from another thread meanwhile).
        if (m_soundEnded)
            return false;
        request.sound = m_pSoundManager;
        if (m_pSoundManager)
        {
            switch (sounds)
            {
            case eHandleSoundsPause:
            case eHandleSoundsPauseAndContinue: m_pSoundManager->PauseAll(); break;
            case eHandleSoundsStopAll: m_pSoundManager->CleanUp(); break;
            default: break;
            }
        }
        m_playingCutScene = player.get();
    }

    const bool result = player->Play(request);

    std::lock_guard<std::mutex> lock(m_cutSceneMutex);
    m_playingCutScene = nullptr;
    if (sounds == eHandleSoundsPauseAndContinue && m_pSoundManager)
        m_pSoundManager->ContinueAll();
    return result;
}

// --- loading screen ---

void TMasterControl::SetLoadingScreen(SLoadingScreen& screen)
{
    m_loadingScreen = screen;
}

void TMasterControl::ShowLoadingScreen()
{
    if (!m_pLoadingControl)
        return;
    m_loadingScreen.screenSize = m_windowSize;
    // The loading screen is placed in window coordinates over the game area.
    if (m_pLoadingControl->GetVisibleSize() == wxSize(0, 0))
        m_pLoadingControl->InitControl(m_windowSize.x, m_windowSize.y);
    m_pLoadingControl->Init(m_loadingScreen, m_pSoundManager);
}

void TMasterControl::EndLoadingScreen()
{
    if (!m_pLoadingControl)
        return;
    m_pLoadingControl->EndLoading(m_pSoundManager);
    delete m_pLoadingControl;
    m_pLoadingControl = nullptr;
}

// --- earthquake ---

void TMasterControl::StartEarthquake(int strength, int period)
{
    m_earthquake = true;
    m_earthquakeStrength = strength;
    m_earthquakePeriod = std::max(1, period);
    ChooseEarthquakeOffset();
    m_earthquakeTimer.SetTime();
}

void TMasterControl::ChooseEarthquakeOffset()
{
    if (m_earthquakeStrength <= 0)
    {
        m_earthquakeOffset = wxPoint(0, 0);
        return;
    }
    // In 64 bits: an action may give any strength, and twice a large one
    // does not fit an int. The offset itself lies within +-strength.
    const int64_t strength = m_earthquakeStrength;
    const auto draw = [strength] { return static_cast<int>(std::rand() % (2 * strength) - strength); };
    const int x = draw();
    const int y = draw();
    m_earthquakeOffset = wxPoint(x, y);
}

// --- script handlers and seams ---

void TMasterControl::RegisterMouseEventHandler(const wxString& name, const std::vector<int>& messages)
{
    m_mouseEventHandler = name;
    m_mouseEventMessages = messages;
}

void TMasterControl::RegisterHookFunctionGetActionText(const wxString& name)
{
    m_actionTextHook = name;
}

void TMasterControl::SetScriptCalls(TMouseEventCall mouseEvent, TActionTextCall actionText)
{
    m_mouseEventCall = std::move(mouseEvent);
    m_actionTextCall = std::move(actionText);
}

void TMasterControl::SetCutScenePlayerFactory(TCutScenePlayerFactory factory)
{
    m_cutScenePlayerFactory = std::move(factory);
}

// --- getters ---

void TMasterControl::SetWindowSize(int width, int height)
{
    m_windowSize = wxSize(width, height);
    // The own paint area covers the game area, unscrolled.
    InitControl(width, height);
}

void TMasterControl::GetWindowSize(int* width, int* height) const
{
    if (width)
        *width = m_windowSize.x;
    if (height)
        *height = m_windowSize.y;
}

void TMasterControl::GetMousePos(int* x, int* y) const
{
    if (x)
        *x = m_mousePos.x;
    if (y)
        *y = m_mousePos.y;
}
