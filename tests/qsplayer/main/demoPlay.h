// The demo played in process: the unpacked demo (the project and the
// pictures the builder drew) loaded into a headless game as the player's
// start-up loads it, and scripted input in the player's own line format
// (QV_TEST_INPUT, read by TTestInput) played frame by frame.
//
// A frame takes the frame loop's way: the script's mouse and key lines of
// that frame become the same SDL events the player pushes into its queue
// (TTestInput::EventsOf), TFrameInput turns them into mouse messages, keys
// and the rest of the frame (update, draw) through the shell's own frame
// target. The test clock moves a fixed step with every frame the renderer
// finishes, so the scene fades, which draw frames of their own, end as
// they do in the player. Save and load lines run between frames as in the
// player; a dump line reads the game's state (TDemoState) at that point.
//
// Nothing is kept from frame to frame: the renderer's records, the fake
// sound manager's calls and the log (its errors and warnings are
// collected) are emptied after every frame.
#pragma once

#include "playerRun.h"
#include "support/testPaths.h"

#include "baselib/clock.h"
#include "baselib/geometry.h"
#include "baselib/log.h"
#include "datastruct/tableids.h"
#include "graphicslib/graphicsInterface.h"
#include "qscommon/objAccess.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/main/frameInput.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/shell.h"
#include "qsplayer/main/startup.h"
#include "qsplayer/main/testInput.h"
#include "qsplayer/objects/characterGame.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qsplayer/objects/textEvth.h"
#include "qsplayer/scripting/playercommands.h"
#include "qstables/fieldNumbers.h"
#include "support/headlessGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace demoplay
{

// Milliseconds of game time per drawn frame, unless given.
constexpr int64_t kFrameMs = 20;

// What a dump of the running game would show of its state.
struct TDemoState
{
    long frame = 0;
    std::string scene;               // GameCurrentScene's name
    std::string character;           // GameCurrentCharacter's name
    wxPoint hero{-1, -1};            // its CharacterPosition
    int direction = -1;              // its CharacterDirection
    std::vector<std::string> items;  // its CharacterItems, by name
    std::string command;             // GameActiveCommand's name
    bool cutscene = false;           // GameCutsceneAction is set
    bool interfacesHidden = false;   // GameHideInterfaces
    std::string dialog;              // GameDialog's name; empty: none
    // The current text (GameCurrentText) with its speaker: "<speaker>:
    // <text>"; empty: none.
    std::string text;
    bool menu = false;               // the scene shown is a menu
    // Frames the renderer drew besides one a frame since the last state:
    // the frames of scene fades.
    int fadeFrames = 0;
    // Frames since the last state that showed the whole window black (an
    // opaque black box over it), and the fade lines whose armed fade to
    // black reached its black picture.
    int blackFrames = 0;
    std::vector<std::string> blackFades;
    std::vector<std::string> savegames;  // files in the savegame folder
    std::vector<std::string> printed;    // Lua's print lines since the last state
    std::vector<std::string> errors;     // error records since the last state
    std::vector<std::string> warnings;   // warning records since the last state
};

inline std::string NameOf(const TQuorvellanObject& record)
{
    return record.IsEmpty() ? std::string() : std::string(wxString(record.GetName().c_str()).utf8_string());
}

// The platform of a scripted frame: no modifier held (scripted keys carry
// their own), no pointer to warp, no sleep: the frame time is the clock's
// fixed step.
struct TScriptPlatform : TFramePlatform
{
    unsigned short ModifierState() override { return 0; }
    void WarpPointer(int, int) override {}
    void Sleep(int) override {}
    void WaitForEvent() override {}
};

class TDemoPlay
{
public:
    // The unpacked demo copied into `dir`/game, its project text changed by
    // `edit` (false: the edit did not apply), played at `frameMs` of game
    // time per drawn frame.
    explicit TDemoPlay(const playertest::TempDir& dir,
                       const std::function<bool(std::string&)>& edit = [](std::string&) { return true; },
                       int64_t frameMs = kFrameMs)
        : m_frameMs(frameMs)
    {
        s_printed.clear();
        s_printing.clear();
        s_armedFade.clear();
        s_blackFades.clear();
        SetPrintCallback(&TDemoPlay::Printed, &TDemoPlay::PrintFinished);
        game().Renderer().SetClock(&game().clock, m_frameMs);
        std::error_code failed;
        const std::filesystem::path from = std::filesystem::path(QV_DEMO_UNPACKED).parent_path();
        std::filesystem::copy(from, dir.Path("game"), std::filesystem::copy_options::recursive, failed);
        std::string project = playertest::ReadText(QV_DEMO_UNPACKED);
        if (failed || project.empty() || !edit(project))
        {
            ADD_FAILURE() << "the unpacked demo " << QV_DEMO_UNPACKED << " cannot be copied or changed";
            return;
        }
        playertest::WriteText(dir.Path("game/demo.qpf"), project);
        // The game's savegames go under the user data folder: one in `dir`.
        const char* data = std::getenv("XDG_DATA_HOME");
        m_savedDataHome = data ? std::optional<std::string>(data) : std::nullopt;
        setenv("XDG_DATA_HOME", dir.Path("data").c_str(), 1);
        m_loaded = Start(wxString::FromUTF8(dir.Path("game/demo.qpf")));
    }
    ~TDemoPlay()
    {
        // As the shell's shut-down: the game control, the script commands,
        // the database.
        m_target.reset();
        m_game.reset();
        ClosePlayerCommands();
        SetPrintCallback(nullptr, nullptr);
        TGraphicsInterface::transitionHook = nullptr;
        if (m_savedDataHome)
            setenv("XDG_DATA_HOME", m_savedDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        renderSize = m_savedRenderSize;
        g_displayedArea = m_savedArea;
        GameMinDownTime = m_savedHoldTime;
    }
    TDemoPlay(const TDemoPlay&) = delete;
    TDemoPlay& operator=(const TDemoPlay&) = delete;

    bool Loaded() const { return m_loaded; }

    // Plays the script's frames after the last one played up to `last`;
    // `atDump` gets the state at every dump line (after its frame and the
    // save and load lines before it in that frame).
    void Play(const TTestInput& script, long last, const std::function<void(const std::string&, const TDemoState&)>& atDump)
    {
        for (long frame = m_frame + 1; frame <= last && m_looping; ++frame)
        {
            Frame(script.EventsOf(frame, g_displayedArea, renderSize));
            for (const TTestInput::TLine& line : script.OutputsOf(frame))
            {
                if (line.kind == TTestInput::eSave || line.kind == TTestInput::eLoad)
                    RunTestSavegameLine(line.kind == TTestInput::eSave, static_cast<int>(line.number));
                else if (line.kind == TTestInput::eDump && atDump)
                    atDump(std::string(line.text.utf8_string()), State());
                else if (line.kind == TTestInput::eFade)
                {
                    s_armedFade = line.text.utf8_string();
                    TGraphicsInterface::transitionHook = &TDemoPlay::TransitionShown;
                }
            }
        }
    }
    // The last frame of the script.
    static long LastFrame(const TTestInput& script)
    {
        long last = 0;
        for (const TTestInput::TLine& line : script.GetLines())
            last = std::max(last, line.frame);
        return last;
    }

    // The state now; the fade frames, printed lines and errors are those
    // since the last call.
    TDemoState State()
    {
        TDemoState state;
        state.frame = m_frame;
        TQuorvellanObject record = game().Game();
        state.scene = NameOf(record.GetLink(Fld::GameCurrentScene));
        const TQuorvellanObject hero = record.GetLink(Fld::GameCurrentCharacter);
        state.character = NameOf(hero);
        state.hero = hero.GetPoint(Fld::CharacterPosition);
        state.direction = hero.GetInt(Fld::CharacterDirection);
        TQList items;
        hero.GetLinks(Fld::CharacterItems, eTypeOrderUnsorted, items);
        for (const TQuorvellanObject* item : items)
            state.items.push_back(NameOf(*item));
        state.command = NameOf(record.GetLink(Fld::GameActiveCommand));
        state.cutscene = !record.GetLink(Fld::GameCutsceneAction).IsEmpty();
        state.interfacesHidden = record.GetBool(Fld::GameHideInterfaces);
        state.dialog = NameOf(record.GetLink(Fld::GameDialog));
        const TQuorvellanObject text = record.GetLink(Fld::GameCurrentText);
        if (!text.IsEmpty())
        {
            const THText* shown = game().Control().GetCurrentText();
            const TGCharacter* speaker = shown ? shown->GetSpeaker() : nullptr;
            state.text = (speaker ? NameOf(speaker->GetObject()) : std::string()) + ": " +
                         std::string(text.GetStr(Fld::TextCurrentText).utf8_string());
        }
        state.menu = game().Control().GetScene().IsMenu();
        state.fadeFrames = m_fadeFrames;
        m_fadeFrames = 0;
        state.blackFrames = m_blackFrames;
        m_blackFrames = 0;
        state.blackFades.swap(s_blackFades);
        std::error_code ignored;
        const std::string folder = TMSavegame::GetSaveGameDirectory().utf8_string();
        if (std::filesystem::is_directory(folder, ignored))
            for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
                state.savegames.push_back(entry.path().filename().string());
        std::sort(state.savegames.begin(), state.savegames.end());
        state.printed.swap(s_printed);
        state.errors.swap(m_errors);
        state.warnings.swap(m_warnings);
        return state;
    }

    // A condition's value by its record's name; false when there is none.
    bool Condition(const std::string& name)
    {
        TQuorvellanObject condition;
        return game().Database().GetObjectByName(wxString::FromUTF8(name), eConditions, condition) &&
               condition.GetBool(Fld::ConditionValue);
    }
    long FramesPlayed() const { return m_frame; }

    headless::THeadlessGame& game() { return *m_game; }

private:
    // The player's start-up on the game file, without window and sound
    // device: pre-load, the script commands, the whole load, the
    // game-record handler, the start without a savegame.
    bool Start(wxString path)
    {
        m_savedRenderSize = renderSize;
        m_savedArea = g_displayedArea;
        m_savedHoldTime = GameMinDownTime;
        wxString key;
        THGameControl& control = game().Control();
        if (!control.PreLoad(path, key, false))
            return false;
        if (!InitPlayerCommands(&game().Database(), wxFileName(path).GetPath(wxPATH_GET_SEPARATOR)))
            return false;
        const TGameRecordValues values = ReadGameRecordValues(game().Game());
        renderSize = values.windowResolution;
        g_displayedArea = wxRect(wxPoint(0, 0), renderSize);
        GameMinDownTime = values.holdTime;
        game().Renderer().SetRenderSize(renderSize.x, renderSize.y);
        if (!control.LoadAndInitGame(path, key, wxString()))
            return false;
        control.RegisterEventHandler();
        control.InitAfterLoadingScreen();
        control.ExecuteStartingAction();
        m_status = TAppStatus{true, true, true};
        m_input = std::make_unique<TFrameInput>(m_status, m_looping, GameMinDownTime, g_displayedArea, renderSize);
        m_target = MakeShellFrameTarget();
        Drain();
        return true;
    }

    void Frame(const std::vector<SDL_Event>& events)
    {
        ++m_frame;
        const int drawn = game().Renderer().Frames();
        const int64_t before = game().clock.Now();
        for (const SDL_Event& event : events)
            m_input->HandleEvent(event, *m_target, m_platform);
        if (m_input->EndFrame(*m_target, m_platform))
            m_looping = false;
        // A frame that drew nothing still takes its time.
        if (game().clock.Now() == before)
            game().clock.Advance(m_frameMs);
        m_fadeFrames += std::max(0, game().Renderer().Frames() - drawn - 1);
        // A black picture: an opaque black box over the whole game, the
        // last drawn call of its frame.
        const std::vector<TRenderCall>& calls = game().Renderer().Calls();
        for (size_t i = 0; i + 1 < calls.size(); ++i)
        {
            const TRenderCall& call = calls[i];
            if (call.kind == TRenderCall::eDrawBox && call.colour == 0 && call.alpha >= 1.0f &&
                RectContains(call.destination, wxRect(wxPoint(0, 0), renderSize)) &&
                calls[i + 1].kind == TRenderCall::eEndFrame)
                ++m_blackFrames;
        }
        Drain();
    }

    // Empties what the fakes record; keeps the errors and warnings of the
    // log.
    void Drain()
    {
        game().Renderer().ClearCalls();
        if (game().sound)
            game().sound->TakeCalls();
        for (const TLogCapture::Record& record : game().log.Records())
        {
            if (record.level == 1)
                m_errors.push_back(std::string(record.message.utf8_string()));
            else if (record.level == 2)
                m_warnings.push_back(std::string(record.message.utf8_string()));
        }
        game().log.Clear();
    }

    // The transition hook while a fade line is armed: the fade to black (or
    // closing iris) that reaches its black picture.
    static void TransitionShown(TFadeEnum kind, float progress)
    {
        if (s_armedFade.empty() || progress < 1.0f || (kind != eFadeOut && kind != eTunnelEffectOut))
            return;
        s_blackFades.push_back(s_armedFade);
        s_armedFade.clear();
    }

    // One print call: its arguments' texts, then the end of the line.
    static void Printed(const char* utf8) { s_printing += utf8; }
    static void PrintFinished()
    {
        s_printed.push_back(s_printing);
        s_printing.clear();
    }

    // Lua is started by the script commands, as in the player.
    std::unique_ptr<headless::THeadlessGame> m_game = std::make_unique<headless::THeadlessGame>(false);
    static inline std::string s_printing;
    static inline std::string s_armedFade;
    static inline std::vector<std::string> s_blackFades;
    static inline std::vector<std::string> s_printed;
    int64_t m_frameMs;
    bool m_loaded = false;
    std::optional<std::string> m_savedDataHome;
    long m_frame = 0;
    int m_fadeFrames = 0;
    int m_blackFrames = 0;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_warnings;
    TAppStatus m_status;
    bool m_looping = true;
    std::unique_ptr<TFrameInput> m_input;
    std::unique_ptr<TFrameTarget> m_target;
    TScriptPlatform m_platform;
    wxSize m_savedRenderSize;
    wxRect m_savedArea;
    int32_t m_savedHoldTime = 0;
};

} // namespace demoplay
