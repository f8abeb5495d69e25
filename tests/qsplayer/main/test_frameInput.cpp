// The frame loop's input logic: synthetic SDL events on the test clock, the
// messages, keys, mutes, warps and sleeps a frame gives.
#include "baselib/clock.h"
#include "qsplayer/main/frameInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Records every call of the frame; the clock moves by `updateMs` in Update.
struct TRecordingTarget : TFrameTarget
{
    std::vector<int> messages;
    std::vector<wxPoint> positions;
    std::vector<std::string> calls;
    TTestClock* clock = nullptr;
    int updateMs = 0;
    bool clearMessage = false;
    bool quit = false;

    void ProcessMessage(TMessageEnum message, const wxPoint& position) override
    {
        if (message == eEvtMouseMove)
            return;
        messages.push_back(message);
        positions.push_back(position);
    }
    bool GetClearMessage() override
    {
        const bool clear = clearMessage;
        clearMessage = false;
        return clear;
    }
    void Update() override
    {
        if (clock)
            clock->Advance(updateMs);
    }
    void HandleKeyHit(const wxString& text, int keyCode, unsigned short modifiers) override
    {
        calls.push_back("hit " + text.utf8_string() + " " + std::to_string(keyCode) + " " +
                        std::to_string(modifiers));
    }
    void HandleKeyRelease(const wxString&, int keyCode, unsigned short) override
    {
        calls.push_back("release " + std::to_string(keyCode));
    }
    void Draw() override {}
    bool GetQuitGame() override { return quit; }
    void Mute(bool mute) override { calls.push_back(mute ? "mute" : "unmute"); }
    void ResizeScene(const wxSize& window) override
    {
        calls.push_back("resize " + std::to_string(window.x) + "x" + std::to_string(window.y));
    }
};

struct TRecordingPlatform : TFramePlatform
{
    unsigned short modifiers = 0;
    std::vector<wxPoint> warps;
    std::vector<int> sleeps;
    int waits = 0;

    unsigned short ModifierState() override { return modifiers; }
    void WarpPointer(int x, int y) override { warps.emplace_back(x, y); }
    void Sleep(int milliseconds) override { sleeps.push_back(milliseconds); }
    void WaitForEvent() override { ++waits; }
};

// One step of a script: an event, or the end of a frame, or time passing.
enum TStepKind
{
    eDown,
    eUp,
    eCtrlDown,
    eCtrlUp,
    eWheel,
    eFrame,
    eWait
};
struct TStep
{
    TStepKind kind;
    int value = 0; // wheel amount, or milliseconds to wait
};

struct TFrameFixture
{
    TTestClock clock;
    TAppStatus status{true, true, true};
    bool looping = true;
    int32_t holdTime = 300;
    wxRect area{0, 0, 640, 480};
    wxSize render{640, 480};
    TFrameInput input{status, looping, holdTime, area, render};
    TRecordingTarget target;
    TRecordingPlatform platform;

    TFrameFixture()
    {
        // Far from the program's start: the first click is no double click.
        clock.Advance(10000);
        target.clock = &clock;
    }

    void Push(const SDL_Event& event) { input.HandleEvent(event, target, platform); }
    void Button(bool down, Uint8 button)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        Push(event);
    }
    void Motion(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        Push(event);
    }
    void Window(Uint8 kind, int data1 = 0, int data2 = 0)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = kind;
        event.window.data1 = data1;
        event.window.data2 = data2;
        Push(event);
    }
    void Run(const std::vector<TStep>& steps)
    {
        for (const TStep& step : steps)
        {
            platform.modifiers = (step.kind == eCtrlDown || step.kind == eCtrlUp) ? KMOD_LCTRL : 0;
            switch (step.kind)
            {
            case eDown:
            case eCtrlDown:
                Button(true, SDL_BUTTON_LEFT);
                break;
            case eUp:
            case eCtrlUp:
                Button(false, SDL_BUTTON_LEFT);
                break;
            case eWheel:
            {
                SDL_Event event{};
                event.type = SDL_MOUSEWHEEL;
                event.wheel.y = step.value;
                Push(event);
                break;
            }
            case eFrame:
                input.EndFrame(target, platform);
                break;
            case eWait:
                clock.Advance(step.value);
                break;
            }
        }
    }
};

struct TMessageCase
{
    const char* name;
    int holdTime;
    std::vector<TStep> steps;
    std::vector<int> messages;
    bool pressedAfter;
};

// Each case on a fixture of its own: the messages sent and the left
// button's state after.
void ExpectMessages(const std::vector<TMessageCase>& cases)
{
    for (const TMessageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TFrameFixture f;
        f.holdTime = c.holdTime;
        f.Run(c.steps);
        EXPECT_EQ(f.target.messages, c.messages);
        EXPECT_EQ(f.input.IsLeftButtonPressed(), c.pressedAfter);
    }
}

TEST(FrameInput, MouseMessagesOfButtonsAndWheel)
{
    const std::vector<TMessageCase> cases = {
        {"press and release in one frame", 300, {{eDown}, {eUp}, {eFrame}}, {4}, false},
        {"hold", 300, {{eDown}, {eFrame}, {eWait, 299}, {eFrame}, {eWait, 1}, {eFrame}, {eFrame}, {eUp}, {eFrame}},
         {3, 6, 5}, false},
        {"hold time 0: holding before the press", 0, {{eDown}, {eFrame}, {eUp}, {eFrame}}, {6, 3, 5}, false},
        {"hold time 0, press and release in one frame", 0, {{eDown}, {eUp}, {eFrame}}, {5}, false},
        {"three quick clicks", 300,
         {{eDown}, {eUp}, {eFrame}, {eWait, 100}, {eDown}, {eUp}, {eFrame}, {eWait, 449}, {eDown}, {eUp}, {eFrame}},
         {4, 2, 2}, false},
        {"clicks 450 ms apart", 300, {{eDown}, {eUp}, {eFrame}, {eWait, 450}, {eDown}, {eUp}, {eFrame}}, {4, 4}, false},
        {"Ctrl with left", 300, {{eCtrlDown}, {eFrame}, {eWait, 500}, {eFrame}, {eCtrlUp}, {eFrame}}, {8, 9}, false},
        {"a release with Ctrl held clears the hold: no holding after the button is up", 300,
         {{eDown}, {eFrame}, {eCtrlUp}, {eFrame}, {eWait, 500}, {eFrame}}, {3, 4}, false},
        {"wheel", 300, {{eWheel, -1}, {eFrame}, {eWheel, 2}, {eFrame}, {eWheel, 0}, {eFrame}}, {12, 13}, false},
    };
    ExpectMessages(cases);
}

// A press and its release agree, whatever the modifier keys are when the
// button comes up: a left press taken as right (Ctrl held) is released as
// right, a plain left press as left, with its hold and double click. Only
// a release whose press was not seen goes by the keys held then.
TEST(FrameInput, PressAndReleaseAgreeWhateverTheModifiersAtRelease)
{
    const std::vector<TMessageCase> cases = {
        {"Ctrl at press and release", 300, {{eCtrlDown}, {eFrame}, {eCtrlUp}, {eFrame}}, {8, 9}, false},
        {"Ctrl let go before the button", 300, {{eCtrlDown}, {eFrame}, {eUp}, {eFrame}}, {8, 9}, false},
        {"Ctrl let go before a long press ends", 300,
         {{eCtrlDown}, {eFrame}, {eWait, 500}, {eFrame}, {eUp}, {eFrame}}, {8, 9}, false},
        {"Ctrl pressed after a plain press", 300, {{eDown}, {eFrame}, {eCtrlUp}, {eFrame}}, {3, 4}, false},
        {"Ctrl pressed during a plain hold", 300,
         {{eDown}, {eFrame}, {eWait, 500}, {eFrame}, {eCtrlUp}, {eFrame}}, {3, 6, 5}, false},
        {"a right click is no first half of a double click", 300,
         {{eCtrlDown}, {eFrame}, {eUp}, {eFrame}, {eWait, 100}, {eDown}, {eUp}, {eFrame}}, {8, 9, 4}, false},
        {"a release without its press, Ctrl held", 300, {{eCtrlUp}, {eFrame}}, {9}, false},
        {"a release without its press", 300, {{eUp}, {eFrame}}, {5}, false},
    };
    ExpectMessages(cases);
}

TEST(FrameInput, OtherButtonsAndClearedMessage)
{
    TFrameFixture f;
    f.Button(true, SDL_BUTTON_RIGHT);
    f.Run({{eFrame}});
    f.Button(false, SDL_BUTTON_RIGHT);
    f.Run({{eFrame}});
    f.Button(true, SDL_BUTTON_MIDDLE);
    f.Run({{eFrame}});
    f.Button(false, SDL_BUTTON_MIDDLE);
    f.Run({{eFrame}});
    f.Button(true, SDL_BUTTON_X1);
    f.Run({{eFrame}});
    EXPECT_EQ(f.target.messages, (std::vector<int>{8, 9, 10, 11}));

    // The game drops the pending message of a frame.
    f.target.clearMessage = true;
    f.Button(true, SDL_BUTTON_RIGHT);
    f.Run({{eFrame}});
    EXPECT_EQ(f.target.messages.size(), 4u);
    EXPECT_EQ(f.input.GetPendingMessage(), 0);
}

TEST(FrameInput, MousePositionThroughTheLetterbox)
{
    TFrameFixture f;
    f.area = wxRect(128, 0, 1536, 1152);
    f.render = wxSize(1024, 768);
    f.Motion(896, 576);
    EXPECT_EQ(f.input.GetMousePos(), wxPoint(512, 384));
    EXPECT_TRUE(f.platform.warps.empty());

    // Into the left bar: clamped onto the picture's edge, one warp.
    f.Motion(20, 576);
    EXPECT_EQ(f.input.GetMousePos(), wxPoint(0, 384));
    ASSERT_EQ(f.platform.warps.size(), 1u);
    EXPECT_EQ(f.platform.warps[0], wxPoint(128, 576));

    // Past the right and bottom edges at once: still one warp.
    f.Motion(1800, 1200);
    EXPECT_EQ(f.input.GetMousePos(), wxPoint(1023, 767));
    ASSERT_EQ(f.platform.warps.size(), 2u);
    EXPECT_EQ(f.platform.warps[1], wxPoint(128 + 1535, 1151));

    // Buttons use the last position.
    f.Button(true, SDL_BUTTON_RIGHT);
    f.Run({{eFrame}});
    ASSERT_EQ(f.target.positions.size(), 1u);
    EXPECT_EQ(f.target.positions[0], wxPoint(1023, 767));

    // No picture area: motion is ignored.
    f.area = wxRect(0, 0, 0, 0);
    f.Motion(10, 10);
    EXPECT_EQ(f.input.GetMousePos(), wxPoint(1023, 767));
    EXPECT_EQ(f.platform.warps.size(), 2u);
}

TEST(FrameInput, WindowKeysAndText)
{
    TFrameFixture f;
    f.Window(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_FALSE(f.status.hasFocus);
    f.Window(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_TRUE(f.status.hasFocus);
    f.Window(SDL_WINDOWEVENT_LEAVE);
    EXPECT_FALSE(f.status.mouseInside);
    f.Window(SDL_WINDOWEVENT_RESIZED, 800, 600);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_a;
    key.key.keysym.mod = KMOD_LSHIFT;
    f.Push(key);
    key.type = SDL_KEYUP;
    f.Push(key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof(text.text.text), "%s", "\xc3\xa4");
    f.Push(text);

    const std::vector<std::string> expected = {"mute",
                                               "unmute",
                                               "resize 800x600",
                                               "hit  97 " + std::to_string(KMOD_LSHIFT),
                                               "release 97",
                                               "hit \xc3\xa4 0 0"};
    EXPECT_EQ(f.target.calls, expected);
}

TEST(FrameInput, PacingHiddenWindowAndQuit)
{
    TFrameFixture f;
    // A frame of 2 ms sleeps 3; one of 5 ms or more does not sleep.
    f.target.updateMs = 2;
    f.Run({{eFrame}});
    f.target.updateMs = 7;
    f.Run({{eFrame}});
    // Without the focus: 50 ms.
    f.status.hasFocus = false;
    f.target.updateMs = 0;
    f.Run({{eFrame}});
    EXPECT_EQ(f.platform.sleeps, (std::vector<int>{3, 50}));
    EXPECT_EQ(TFrameInput::PacingSleep(true, -4), 5);

    // Hidden: no game work, the frame waits for the next event, and a
    // pending message stays for the first shown frame.
    f.Window(SDL_WINDOWEVENT_HIDDEN);
    f.Button(true, SDL_BUTTON_RIGHT);
    EXPECT_FALSE(f.input.EndFrame(f.target, f.platform));
    EXPECT_EQ(f.platform.waits, 1);
    EXPECT_TRUE(f.target.messages.empty());
    f.Window(SDL_WINDOWEVENT_SHOWN);
    f.Run({{eFrame}});
    EXPECT_EQ(f.target.messages, (std::vector<int>{8}));

    // A quit handled while hidden ends the loop without waiting.
    f.Window(SDL_WINDOWEVENT_HIDDEN);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    f.Push(quit);
    EXPECT_TRUE(f.input.EndFrame(f.target, f.platform));
    EXPECT_EQ(f.platform.waits, 1);
    EXPECT_FALSE(f.looping);
}

TEST(FrameInput, QuitOfTheGameEndsTheLoopAfterDrawing)
{
    TFrameFixture f;
    f.target.quit = true;
    EXPECT_TRUE(f.input.EndFrame(f.target, f.platform));
    EXPECT_FALSE(f.looping);
    EXPECT_TRUE(f.platform.sleeps.empty());

    // The window's quit request: the frame still updates and draws.
    TFrameFixture g;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    g.Push(quit);
    g.target.updateMs = 1;
    EXPECT_TRUE(g.input.EndFrame(g.target, g.platform));
    EXPECT_EQ(g.platform.sleeps, (std::vector<int>{4}));
}

} // namespace
