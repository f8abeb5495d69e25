/*
 * Checks the master control: how it passes on mouse messages and signals, in which order it draws,
 * how it shakes and scrolls the scene, and how it plays cut-scenes around the sound. The recording
 * controls, the hook and the fake clock's tests write into one shared log, so the order of calls
 * across different objects can be compared as a single list. Each test builds its control, hands
 * it a scene and, where needed, a database, clears the log and then triggers one step. Setting up
 * also writes to the log in places, so clearing comes last. Time moves only when a test advances
 * the clock, which makes shaking and scrolling repeatable.
 */
#include "controlFixture.h"

#include "mmedialib/steam_sdk/steamSDK.h"
#include "qscommon/cfont.h"
#include "qscommon/fontManager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>

using namespace controltest;

namespace
{
// Adds nothing to the fixture; it gives these tests a suite name of their own.
class MasterControlTest : public ControlTest
{
};
} // namespace

TEST_F(MasterControlTest, EveryMessageReachesItsHandlerWithItsButton)
{
    TTestMasterControl control(log);
    // The number after "up:" or "down:" is the button handed on. Double click and hold have no
    // handler of their own: they go to the release handler as buttons 3 and 4, while plain left is
    // 0 and right is 1.
    const struct
    {
        TMessageEnum message;
        const char* call; // empty: no handler
    } cases[] = {
        {eEvtMouseMove, "move(5,6)"},
        {eEvtMouseLeftButtonDoubleClick, "up:3(5,6)"},
        {eEvtMouseLeftButtonDown, "down:0(5,6)"},
        {eEvtMouseLeftButtonUp, "up:0(5,6)"},
        {eEvtMouseLeftButtonHold, "up:4(5,6)"},
        {eEvtMouseLeftButtonHolding, "holding(5,6)"},
        {eEvtMouseRightButtonDoubleClick, ""},
        {eEvtMouseRightButtonDown, "down:1(5,6)"},
        {eEvtMouseRightButtonUp, "up:1(5,6)"},
        {eEvtMouseMiddleButtonDown, ""},
        {eEvtMouseMiddleButtonUp, ""},
        {eEvtMouseWheelUp, ""},
        {eEvtMouseWheelDown, ""},
    };
    for (const auto& c : cases)
    {
        log.clear();
        control.ProcessMessage(c.message, wxPoint(5, 6));
        EXPECT_EQ(log, c.call[0] ? Log{c.call} : Log{}) << c.message;
        int x = 0, y = 0;
        control.GetMousePos(&x, &y);
        // The position is taken over even from a message without a handler; the draw order test
        // relies on this with a wheel message.
        EXPECT_EQ(wxPoint(x, y), wxPoint(5, 6));
    }
}

TEST_F(MasterControlTest, LuaMouseHandlerIsCalledOnceForItsMessagesAndBeforeTheHandler)
{
    TTestMasterControl control(log);
    // The 4 is listed twice on purpose: the script function must still be called once for that
    // message. Of the messages sent below, 4 is the left release, 10 the middle press and 12 the
    // wheel; the left press is not listed and reaches only the built-in handler.
    control.RegisterMouseEventHandler("onMouse", {4, 4, 10, 12});
    control.ProcessMessage(eEvtMouseLeftButtonUp, wxPoint(1, 2));
    control.ProcessMessage(eEvtMouseLeftButtonDown, wxPoint(1, 2));
    control.ProcessMessage(eEvtMouseMiddleButtonDown, wxPoint(3, 4));
    control.ProcessMessage(eEvtMouseWheelUp, wxPoint(3, 4));
    EXPECT_EQ(log, (Log{"lua:onMouse:4(1,2)", "up:0(1,2)", "down:0(1,2)", "lua:onMouse:10(3,4)",
                        "lua:onMouse:12(3,4)"}));

    // An empty list is never called; an empty name neither.
    log.clear();
    // Registering again replaces the earlier handler, so "onMouse" with its old list must not be
    // called any more.
    control.RegisterMouseEventHandler("onMouse", {});
    control.ProcessMessage(eEvtMouseLeftButtonUp, wxPoint(1, 2));
    control.RegisterMouseEventHandler("", {4});
    control.ProcessMessage(eEvtMouseLeftButtonUp, wxPoint(1, 2));
    EXPECT_EQ(log, (Log{"up:0(1,2)", "up:0(1,2)"}));
}

TEST_F(MasterControlTest, FlagsAndConstruction)
{
    TTestMasterControl control(log);
    EXPECT_FALSE(control.GetClearMessage());
    control.SetClearMessage();
    // Reading this flag also resets it, so the second read gives false. A caller has to keep the
    // result if it needs it twice.
    EXPECT_TRUE(control.GetClearMessage());
    EXPECT_FALSE(control.GetClearMessage());

    EXPECT_FALSE(control.GetQuitGame());
    control.QuitGame();
    EXPECT_TRUE(control.GetQuitGame());

    EXPECT_TRUE(control.AreMoviesEnabled());
    EXPECT_TRUE(control.IsScrolling());
    EXPECT_NE(control.GetLoadingControl(), nullptr);
    EXPECT_NE(control.GetFontManager(), nullptr);
    ASSERT_NE(control.GetSteamSDK(), nullptr);
    // The Steam object exists from the start, but without a connection it reports false.
    EXPECT_FALSE(control.GetSteamSDK()->GetSteamStatus());
    // Starts at -1 so that the 0 below is known to be written by the call.
    int w = -1, h = -1;
    control.GetWindowSize(&w, &h);
    EXPECT_EQ(wxSize(w, h), wxSize(0, 0));
}

// Draw order. The hook call marks where the action text is drawn.
TEST_F(MasterControlTest, DrawOrderFollowsTextsDialogModeAndCursor)
{
    // A current scene that is not a menu is needed, or the interface would be missing from the
    // expected lists.
    SetCurrentScene(false);
    // Two conditions decide most rows: texts and dialog need an active scene, and the action text
    // needs a shown cursor, no text, no dialog and mode 1 or 2. Scene, interface and console are
    // drawn in each row.
    const struct
    {
        bool mainActive;
        bool text;
        bool dialog;
        int mode;
        bool cursorActive;
        Log calls;
    } cases[] = {
        {true, false, false, 1, true,
         {"scene", "interface", "texts", "dialog", "console", "cursor", "hook:actionText(7,8)"}},
        {true, false, false, 2, true,
         {"scene", "interface", "texts", "dialog", "console", "cursor", "hook:actionText(7,8)"}},
        // A current text hides the dialog and the action text.
        {true, true, true, 1, true, {"scene", "interface", "texts", "console", "cursor"}},
        // A dialog hides the action text.
        {true, false, true, 1, true, {"scene", "interface", "texts", "dialog", "console", "cursor"}},
        {true, false, false, 0, true, {"scene", "interface", "texts", "dialog", "console", "cursor"}},
        // A hidden cursor: neither cursor nor action text.
        {true, false, false, 1, false, {"scene", "interface", "texts", "dialog", "console"}},
        // An inactive scene shows no texts and no dialog.
        {false, false, false, 1, true, {"scene", "interface", "console", "cursor"}},
    };
    for (const auto& c : cases)
    {
        TTestMasterControl control(log);
        control.SetDatabase(database.get());
        TRecording<TPaintControl> scene(log, "scene");
        scene.SetActive(c.mainActive);
        control.SetMainControl(&scene);
        TRecording<TGInterface> interface(log, "interface");
        control.GetActiveInterfaces().push_back(&interface);
        control.RegisterHookFunctionGetActionText("actionText");
        // The wheel message has no handler and so serves only to put the mouse at (7, 8), the
        // point that the hook is later asked about.
        control.ProcessMessage(eEvtMouseWheelDown, wxPoint(7, 8));
        control.textShown = c.text;
        control.dialogShown = c.dialog;
        control.cursor->SetActive(c.cursorActive);
        Game().SetValue(Fld::GameDrawActionText, c.mode, eSendEventNever);
        // Cleared after the set-up, so that the list holds the calls of the one Draw below.
        log.clear();
        renderer->ClearCalls();

        control.Draw(true);
        EXPECT_EQ(log, c.calls) << c.mode << c.text << c.dialog << c.cursorActive << c.mainActive;
        EXPECT_EQ(renderer->Count(TRenderCall::eBeginFrame), 1);
        EXPECT_EQ(renderer->Count(TRenderCall::eEndFrame), 1);
    }
}

TEST_F(MasterControlTest, DrawWithoutFrameAndWithoutMainControl)
{
    TTestMasterControl control(log);
    // Before the game control sets its scene nothing but console and cursor.
    control.Draw(true);
    // There is no database here either, so drawing must manage without a game record.
    EXPECT_EQ(log, (Log{"console", "cursor"}));
    EXPECT_EQ(Kinds(), (std::vector<TRenderCall::TKind>{TRenderCall::eBeginFrame, TRenderCall::eEndFrame}));

    TRecording<TPaintControl> scene(log, "scene");
    control.SetMainControl(&scene);
    control.textShown = true;
    log.clear();
    renderer->ClearCalls();
    // With false the caller owns the frame: the same controls are drawn, but the renderer gets
    // neither a begin nor an end.
    control.Draw(false);
    EXPECT_EQ(log, (Log{"scene", "texts", "console", "cursor"}));
    EXPECT_TRUE(renderer->Calls().empty());
}

TEST_F(MasterControlTest, InterfacesAreDrawnInListOrderUnlessTheGameHidesThem)
{
    // A scene is required, and the plain setting hides the interfaces anywhere. The automatic one
    // needs both itself and a menu: the last two rows each lack one of the two and are drawn.
    const struct
    {
        bool scene;
        bool hide;
        bool autoHide;
        bool menu;
        bool drawn;
    } cases[] = {
        {true, false, false, false, true},  {true, true, false, false, false}, {false, false, false, false, false},
        {true, false, true, true, false},   {true, false, true, false, true},  {true, false, false, true, true},
    };
    for (const auto& c : cases)
    {
        // The old game is destroyed before the new one is built; a plain assignment would build
        // the new one first and have both alive for a moment.
        database.reset();
        database = std::make_unique<TQuorvellanGame>();
        if (c.scene)
            SetCurrentScene(c.menu);
        Game().SetValue(Fld::GameHideInterfaces, c.hide, eSendEventNever);
        Game().SetValue(Fld::GameAutoHideInterfacesInMenu, c.autoHide, eSendEventNever);
        TTestMasterControl control(log);
        control.SetDatabase(database.get());
        TRecording<TGInterface> first(log, "first");
        TRecording<TGInterface> second(log, "second");
        TRecording<TGInterface> inactive(log, "inactive");
        // The inactive interface is only in the list of all interfaces and must not be drawn. The
        // active list has the other two in reverse, which shows that its order counts.
        control.GetAllInterfaces() = {&first, &second, &inactive};
        control.GetActiveInterfaces() = {&second, &first};
        log.clear();
        control.DrawInterfaces();
        EXPECT_EQ(log, c.drawn ? (Log{"second", "first"}) : Log{})
            << c.scene << c.hide << c.autoHide << c.menu;
    }
}

namespace
{
// A scene of 1280 x 960 shown in 640 x 480, scrolled to (100, 50) (and
// 0.5 further), that records where it was scrolled while it was drawn.
class TScrollScene : public TPaintControl
{
public:
    explicit TScrollScene(Log& log) : m_log(log)
    {
        // The full size less the visible one leaves a scroll range of 640 by 480, the right limit
        // that the edge scrolling test uses.
        InitControl(1280, 960);
        SetVisibleSize(640, 480);
        SetIsScrollable(true);
        AdjustWindowHorizontal(100.5f);
        AdjustWindowVertical(50.0f);
    }
    // Taken during the drawing, because the shake is only in the scroll position for that time and
    // is gone again when Draw of the master control returns.
    void Draw() override { m_log.push_back("scene" + Str(GetScrollPos())); }

private:
    Log& m_log;
};
} // namespace

TEST_F(MasterControlTest, EarthquakeShakesTheSceneAroundItsOwnScrollPosition)
{
    TTestMasterControl control(log);
    TScrollScene scene(log);
    control.SetMainControl(&scene);

    // The expected offsets come from the same random sequence.
    auto nextOffset = [](int strength) {
        // Has to match the control's own formula and its order, x before y, since each call uses
        // up one number of the sequence. Strength 5 gives rand() % 10 - 5, which is -5 to 4. Two
        // separate statements fix the order.
        const int x = std::rand() % (2 * strength) - strength;
        const int y = std::rand() % (2 * strength) - strength;
        return wxPoint(x, y);
    };
    std::srand(11);
    std::vector<wxPoint> expected;
    for (int i = 0; i < 4; ++i)
        expected.push_back(nextOffset(5));

    // The same seed again makes the control draw the numbers that were just worked out. Another
    // use of std::rand in between would shift the sequence.
    std::srand(11);
    control.StartEarthquake(5, 0);
    // The first offset is chosen on starting, before any frame is drawn.
    EXPECT_EQ(control.GetEarthquakeOffset(), expected[0]);
    // Period 0 is 1 ms: a frame 1 ms later keeps the offset, every frame
    // 2 ms apart gets a new one.
    const struct
    {
        int advance;
        int offset;
    } frames[] = {{1, 0}, {2, 1}, {2, 2}, {2, 3}};
    // The first frame is 1 ms after the start, not more than the period, and still shows offset 0.
    // Each later one comes 2 ms after the frame before and takes the next offset.
    for (const auto& f : frames)
    {
        clock.Advance(f.advance);
        log.clear();
        control.Draw(true);
        const wxPoint offset = expected[static_cast<size_t>(f.offset)];
        ASSERT_FALSE(log.empty());
        // The offset is subtracted: an offset of (3, -2) would draw the scene at (97, 52).
        EXPECT_EQ(log.front(), "scene" + Str(wxPoint(100, 50) - offset));
        EXPECT_GE(offset.x, -5);
        EXPECT_LE(offset.x, 4);
        // Restored exactly, the fraction included.
        EXPECT_EQ(scene.GetScrollPos(), wxPoint(100, 50));
        // Restoring only whole pixels would lose the half pixel at each frame, and a scene that
        // scrolls slowly would drift during an earthquake.
        EXPECT_EQ(scene.GetFloatScrollPos(), wxRealPoint(100.5, 50.0));
    }

    control.StopEarthquake();
    log.clear();
    control.Draw(true);
    EXPECT_EQ(log.front(), "scene(100,50)");

    // Strength 0 or less: no offset.
    for (int strength : {0, -3})
    {
        control.StartEarthquake(strength, 10);
        clock.Advance(20);
        log.clear();
        control.Draw(true);
        EXPECT_EQ(control.GetEarthquakeOffset(), wxPoint(0, 0));
        EXPECT_EQ(log.front(), "scene(100,50)");
    }
    // The largest strength an action can give shakes within its range.
    control.StartEarthquake(std::numeric_limits<int>::max(), 10);
    // Twice this strength does not fit into an int, so the range has to be worked out in a wider
    // type. Only the limits are checked, as the exact value is not of interest.
    const wxPoint offset = control.GetEarthquakeOffset();
    for (int coordinate : {offset.x, offset.y})
    {
        EXPECT_GE(coordinate, -std::numeric_limits<int>::max());
        EXPECT_LT(coordinate, std::numeric_limits<int>::max());
    }
    // Shaken at the ends of the int range (a scroll area may lie there):
    // the shaken position is kept inside int.
    const wxPoint edge(std::numeric_limits<int>::max() - 2, std::numeric_limits<int>::min() + 2);
    // The position is two away from each end. An x offset of -5 would lead to three beyond the
    // largest int and has to stop at that limit; a y offset of 4 would lead to two below the
    // smallest.
    std::srand(5);
    std::vector<wxPoint> offsets;
    for (int i = 0; i < 8; ++i)
        offsets.push_back(nextOffset(10));
    // Starting the earthquake uses up the first offset, so the first pass below draws without
    // moving the clock. Each later pass advances by 2 ms to get the next one.
    std::srand(5);
    control.StartEarthquake(10, 0);
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        // Set anew in each pass, so that one wrong restoration does not carry over into the passes
        // after it.
        scene.SetScrollPos(edge);
        if (i > 0)
            clock.Advance(2);
        log.clear();
        control.Draw(true);
        const auto shaken = [](int at, int by) {
            // The subtraction is done in 64 bits and then limited. In int it would overflow, which
            // is undefined behaviour.
            return static_cast<int>(std::clamp<int64_t>(int64_t{at} - by, std::numeric_limits<int>::min(),
                                                        std::numeric_limits<int>::max()));
        };
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "scene" + Str(wxPoint(shaken(edge.x, offsets[i].x), shaken(edge.y, offsets[i].y))))
            << i;
        EXPECT_EQ(scene.GetScrollPos(), edge);
    }
}

TEST_F(MasterControlTest, EdgeScrollingStepsAndEdges)
{
    // The distances differ so that mixing up the axes would show. In a 640 by 480 window, x 10 and
    // y 20 still scroll while (11, 21) does not, and the far edges begin 10 and 20 pixels before
    // the window's end.
    Game().SetValue(Fld::GameCursorHorizontalScrollDistance, 10, eSendEventNever);
    Game().SetValue(Fld::GameCursorVerticalScrollDistance, 20, eSendEventNever);
    TTestMasterControl control(log);
    control.SetDatabase(database.get());
    control.SetWindowSize(640, 480);
    control.SetScrollSpeed(0.5f);

    // The rows build on each other: each starts from the scroll position the row before left
    // behind, so their order matters. The second row's 20 ms at speed 0.5 make 10 pixels, from
    // 101.5 to 111.5. After 501 ms without an update the step is 1 pixel, not 250, so the scene
    // does not jump after a pause.
    const struct
    {
        wxPoint mouse;
        int rest; // ms since the previous update
        wxRealPoint scroll;
        bool scrolling;
    } cases[] = {
        {{320, 240}, 5, {100.5, 50}, false},
        {{635, 240}, 501, {101.5, 50}, true}, // after a rest: 1 px
        {{635, 240}, 20, {111.5, 50}, true},  // 20 ms x 0.5
        {{10, 240}, 20, {101.5, 50}, true},
        {{320, 470}, 20, {101.5, 60}, true},
        {{320, 20}, 20, {101.5, 50}, true},
        {{11, 21}, 20, {101.5, 50}, false},
    };
    TScrollScene scene(log);
    control.SetMainControl(&scene);
    // Gives the control its first time stamp, from which the first row's time is measured.
    control.ScrollUpdate();
    for (const auto& c : cases)
    {
        control.ProcessMessage(eEvtMouseMove, c.mouse);
        clock.Advance(c.rest);
        control.ScrollUpdate();
        EXPECT_EQ(scene.GetFloatScrollPos(), c.scroll) << Str(c.mouse) << " after " << c.rest;
        EXPECT_EQ(control.IsScrolling(), c.scrolling) << Str(c.mouse);
    }

    // No step beyond the scene's edges.
    scene.AdjustWindowHorizontal(640.0f);
    // The scene now stands at its right and upper limits, 1280 - 640 = 640 and 0. The two mouse
    // positions push further right and further up.
    scene.AdjustWindowVertical(0.0f);
    for (wxPoint mouse : {wxPoint(639, 240), wxPoint(320, 0)})
    {
        control.ProcessMessage(eEvtMouseMove, mouse);
        clock.Advance(20);
        control.ScrollUpdate();
        EXPECT_EQ(scene.GetFloatScrollPos(), wxRealPoint(640, 0)) << Str(mouse);
    }

    // After quit nothing moves and the flag stays.
    control.ProcessMessage(eEvtMouseMove, wxPoint(0, 240));
    // The mouse is already at the left edge, where 20 ms would move the scene to 630 if the game
    // were still running.
    control.QuitGame();
    clock.Advance(20);
    control.ScrollUpdate();
    EXPECT_EQ(scene.GetFloatScrollPos(), wxRealPoint(640, 0));
}

TEST_F(MasterControlTest, EdgeScrollingWithHostileDistancesNeitherOverflowsNorGuesses)
{
    // Distances a game file may hold: the edges are computed in 64 bits, so
    // INT_MIN puts every edge outside the window (no scrolling) and INT_MAX
    // puts the mouse past both edges of its axis (the step back wins).
    const struct
    {
        int horizontal, vertical;
        wxRealPoint scroll;
        bool scrolling;
    } cases[] = {
        {INT_MIN, INT_MIN, {100.5, 50}, false},
        {INT_MAX, INT_MAX, {90.5, 40}, true},
        {INT_MIN, INT_MAX, {100.5, 40}, true},
        {INT_MAX, INT_MIN, {90.5, 50}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.horizontal) + " " + std::to_string(c.vertical));
        Game().SetValue(Fld::GameCursorHorizontalScrollDistance, c.horizontal, eSendEventNever);
        Game().SetValue(Fld::GameCursorVerticalScrollDistance, c.vertical, eSendEventNever);
        TTestMasterControl control(log);
        control.SetDatabase(database.get());
        control.SetWindowSize(640, 480);
        control.SetScrollSpeed(0.5f);
        TScrollScene scene(log);
        control.SetMainControl(&scene);
        // As in the test before, a first update sets the time stamp, so that the next step is 20
        // ms long.
        control.ScrollUpdate();
        control.ProcessMessage(eEvtMouseMove, wxPoint(320, 240));
        clock.Advance(20);
        control.ScrollUpdate();
        EXPECT_EQ(scene.GetFloatScrollPos(), c.scroll);
        EXPECT_EQ(control.IsScrolling(), c.scrolling);
    }
}

namespace
{
// A cut-scene player that records into the fake sound's call list, so that
// the sound handling and the playback show in one order.
class TFakePlayer : public TCutScenePlayer
{
public:
    TFakePlayer(TCutSceneRequest& seen, bool result) : m_seen(seen), m_result(result) {}
    bool Initialize() override { return true; }
    bool Play(const TCutSceneRequest& request) override
    {
        m_seen = request;
        // The cast gives null for a missing or different sound manager, and the player then only
        // records the request.
        if (auto* sound = dynamic_cast<TFakeSoundInterface*>(request.sound))
            sound->calls.push_back("play");
        return m_result;
    }

private:
    TCutSceneRequest& m_seen;
    bool m_result;
};
} // namespace

TEST_F(MasterControlTest, PlayAVIHandlesTheSoundsAroundTheVideo)
{
    SetCurrentScene(false);
    // These three values are not arguments of PlayAVI. The control has to read them from the game
    // record and put them into the request.
    Game().SetValue(Fld::GameVideoSubtitlePosition, wxPoint(320, 400), eSendEventNever);
    Game().SetValue(Fld::GameWindowResolution, wxPoint(640, 480), eSendEventNever);
    Game().SetValue(Fld::GameVideosEncrypted, true, eSendEventNever);
    // Only pausing with continuation calls ContinueAll after the video. Stopping clears the sounds
    // before it, and plain pausing leaves the sounds paused.
    const struct
    {
        HandleSoundsEnum handling;
        std::vector<std::string> calls;
    } cases[] = {
        {eHandleSoundsPause, {"PauseAll()", "play"}},
        {eHandleSoundsPauseAndContinue, {"PauseAll()", "play", "ContinueAll()"}},
        {eHandleSoundsNothing, {"play"}},
        {eHandleSoundsStopAll, {"CleanUp()", "play"}},
    };
    for (const auto& c : cases)
    {
        TTestMasterControl control(log);
        control.SetDatabase(database.get());
        TRecording<TPaintControl> scene(log, "scene");
        control.SetMainControl(&scene);
        TRecording<TGInterface> interface(log, "interface");
        control.GetActiveInterfaces().push_back(&interface);
        TCutSceneRequest seen;
        // For the handling with value 2 the player reports failure. PlayAVI is expected to return
        // false there, so its result is the player's own and not simply true.
        control.SetCutScenePlayerFactory([&seen, &c] { return std::make_unique<TFakePlayer>(seen, c.handling != 2); });
        log.clear();
        renderer->ClearCalls();

        EXPECT_EQ(control.PlayAVI(wxFileName("intro.qv001"), true, c.handling), c.handling != 2);
        EXPECT_EQ(control.sound->calls, c.calls) << c.handling;
        // The frame under the video is begun and drawn, never ended.
        EXPECT_EQ(log, (Log{"scene", "interface"}));
        EXPECT_EQ(Kinds(), std::vector<TRenderCall::TKind>{TRenderCall::eBeginFrame});
        EXPECT_EQ(seen.file.GetFullName(), "intro.qv001");
        EXPECT_EQ(seen.sound, control.GetSoundManager());
        EXPECT_TRUE(seen.fullScreen);
        EXPECT_TRUE(seen.encrypted);
        EXPECT_EQ(seen.subtitlePosition, wxPoint(320, 400));
        EXPECT_EQ(seen.resolution, wxPoint(640, 480));
    }
}

namespace
{
// A sound manager that notes its end in the shared log.
class TEndingSound : public TFakeSoundInterface
{
public:
    explicit TEndingSound(Log& log) : m_log(log) {}
    ~TEndingSound() override { m_log.push_back("sound gone"); }

private:
    Log& m_log;
};

// A cut-scene player during whose video the sound manager is replaced, or
// the sound ended (as the end of a player whose display went away does,
// from the thread that met the loss); it notes how it is told to let go of
// the sound.
class TSoundLosingPlayer : public TCutScenePlayer
{
public:
    TSoundLosingPlayer(TMasterControl& control, Log& log, bool letsGo, bool ends)
        : m_control(control), m_log(log), m_letsGo(letsGo), m_ends(ends)
    {
    }
    bool Initialize() override { return true; }
    bool Play(const TCutSceneRequest&) override
    {
        // The result tells whether the old manager is really gone. False means that the cut-scene
        // still holds it.
        const bool gone = m_ends ? m_control.EndSound() : m_control.SetSoundManager(nullptr);
        m_log.push_back(gone ? "replaced" : "kept");
        return true;
    }
    bool DetachSound(bool forGood) override
    {
        m_log.push_back(forGood ? "detach for good" : "detach");
        // Stands in for a thread that does or does not release the sound; the control has to
        // decide by this value whether it may delete the manager.
        return m_letsGo;
    }

private:
    TMasterControl& m_control;
    Log& m_log;
    bool m_letsGo;
    bool m_ends;
};
} // namespace

// The sound manager goes while a cut-scene plays: the cut-scene's threads
// let go of it first; one that cannot keeps the old manager alive (the
// caller then leaves the audio device open too). The end of the sound
// detaches for good, and no video plays after it. Without a video playing
// nothing is detached.
TEST_F(MasterControlTest, SoundManagerGoesOnlyAfterThePlayingCutSceneLetGoOfIt)
{
    struct TCase
    {
        const char* name;
        bool letsGo;
        bool ends;
        Log expected;
    };
    const TCase cases[] = {
        {"replaced, the cut-scene lets go", true, false, {"detach", "sound gone", "replaced"}},
        {"replaced, the cut-scene holds on", false, false, {"detach", "kept"}},
        {"ended, the cut-scene lets go", true, true, {"detach for good", "sound gone", "replaced"}},
        {"ended, the cut-scene holds on", false, true, {"detach for good", "kept"}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TTestMasterControl control(log);
        // Setting the manager hands over its ownership, so the control normally deletes it. The
        // raw pointer is kept for the cases in which the control gives it up undeleted.
        auto* sound = new TEndingSound(log);
        control.SetSoundManager(sound);
        int made = 0;
        control.SetCutScenePlayerFactory([&] {
            ++made;
            return std::make_unique<TSoundLosingPlayer>(control, log, c.letsGo, c.ends);
        });
        log.clear();
        EXPECT_TRUE(control.PlayAVI(wxFileName("intro.qv001"), false, eHandleSoundsPauseAndContinue));
        // The control lets go of its pointer in each case, even if the old manager lives on
        // because the cut-scene holds it.
        EXPECT_EQ(control.GetSoundManager(), nullptr);
        EXPECT_EQ(log, c.expected);
        // When the cut-scene kept the manager, the control no longer owns it and the test has to
        // delete it. This also writes "sound gone", which the clear below removes again.
        if (!c.letsGo)
            delete sound;
        // After the end no video plays; after a replacement the next one
        // does.
        log.clear();
        // After a replacement the second player runs and writes to the log. After the end of the
        // sound the factory is not even asked, so the count stays at 1.
        EXPECT_EQ(control.PlayAVI(wxFileName("outro.qv001"), false, eHandleSoundsNothing), !c.ends);
        EXPECT_EQ(log.empty(), c.ends) << log.size();
        EXPECT_EQ(made, c.ends ? 1 : 2) << "a player was made after the end";
    }
    TTestMasterControl control(log);
    log.clear();
    control.SetSoundManager(new TEndingSound(log));
    // Without a playing video there is nobody to ask, so the manager is deleted at once and the
    // result is true. The log holds no "detach".
    EXPECT_TRUE(control.SetSoundManager(nullptr));
    EXPECT_EQ(log, (Log{"sound gone"}));
    control.SetSoundManager(new TEndingSound(log));
    EXPECT_TRUE(control.EndSound());
    EXPECT_EQ(log, (Log{"sound gone", "sound gone"}));
}

TEST_F(MasterControlTest, PlayAVIWithoutVideoPlaysAndDrawsNothing)
{
    TTestMasterControl control(log);
    TRecording<TPaintControl> scene(log, "scene");
    control.SetMainControl(&scene);
    // Counts the players, to show that an empty file name or disabled movies are noticed before a
    // player is made.
    int made = 0;
    TCutSceneRequest seen;
    control.SetCutScenePlayerFactory([&] {
        ++made;
        return std::make_unique<TFakePlayer>(seen, true);
    });

    EXPECT_FALSE(control.PlayAVI(wxFileName(), false, eHandleSoundsStopAll));
    control.EnableMovies(false);
    EXPECT_FALSE(control.PlayAVI(wxFileName("intro.qv001"), false, eHandleSoundsStopAll));
    EXPECT_EQ(made, 0);
    control.EnableMovies(true);
    // Both kinds of missing player are covered: no factory at all, and a factory that returns a
    // null pointer.
    control.SetCutScenePlayerFactory(nullptr);
    EXPECT_FALSE(control.PlayAVI(wxFileName("intro.qv001"), false, eHandleSoundsStopAll));
    control.SetCutScenePlayerFactory([] { return std::unique_ptr<TCutScenePlayer>(); });
    EXPECT_FALSE(control.PlayAVI(wxFileName("intro.qv001"), false, eHandleSoundsStopAll));

    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(renderer->Calls().empty());
    // Stopping the sounds was asked for each time, yet no CleanUp may appear: without a video the
    // running sounds are left as they are.
    EXPECT_TRUE(control.sound->calls.empty());
}

TEST_F(MasterControlTest, SignalsUpdateAndDraw)
{
    SetCurrentScene(false);
    TTestMasterControl control(log);
    control.SetDatabase(database.get());
    TRecording<TPaintControl> scene(log, "scene");
    // An inactive scene is still drawn but shows no texts and no dialog, which keeps the list for
    // the draw signal short.
    scene.SetActive(false);
    control.SetMainControl(&scene);
    TRecording<TGInterface> interface(log, "interface");
    control.GetActiveInterfaces().push_back(&interface);

    const struct
    {
        int id;
        Log calls;
    } cases[] = {
        {eSignalUpdate, {"update"}},
        {eSignalDrawInterfaces, {"interface"}},
        {eSignalDraw, {"scene", "interface", "console", "cursor"}},
        {4105, {}},
        {eSignalSoundIsPlaying, {}},
        {eSignalPrintText, {}},
    };
    for (const auto& c : cases)
    {
        log.clear();
        // The 99 has to be replaced by 0 for known and unknown ids alike, so that a sender never
        // reads an old reply as an answer.
        TSignalData reply(99);
        control.Signal(TSignalData(c.id), reply);
        EXPECT_EQ(log, c.calls) << c.id;
        EXPECT_EQ(reply.id, 0) << c.id;
    }
    // 8194 neither begins nor ends a frame.
    EXPECT_TRUE(renderer->Calls().empty());
}

namespace
{
// The draws of the renderer since the last ClearCalls: (source, destination).
std::vector<std::pair<wxRect, wxRect>> Glyphs(const TRecordingRenderer& renderer)
{
    // Source and destination together tell which letter was taken from the sheet and where it
    // went, so two equal lists mean the same text at the same place.
    std::vector<std::pair<wxRect, wxRect>> drawn;
    for (const TRenderCall& call : renderer.Calls(TRenderCall::eDraw))
        drawn.emplace_back(call.source, call.destination);
    return drawn;
}
} // namespace

// The action text is printed left-aligned exactly where the font manager
// prints it when asked directly at the expected point.
TEST_F(MasterControlTest, ActionTextAtTheCursorIsClampedAndInTheRectangleCentred)
{
    // A font of three letters on a 30 x 12 sheet.
    TQuorvellanObject font = database->CreateObject(eFonts, Game(), Fld::GameFontLinks);
    // The letters and their rectangles belong together by index: "b" is the second letter and so
    // uses the rectangle from x 10 to 19.
    font.SetValue(Fld::FontAlphabet, wxString("abc"), eSendEventNever);
    font.SetValue(Fld::FontLetters, std::vector<wxRect>{{0, 0, 10, 12}, {10, 0, 10, 12}, {20, 0, 10, 12}},
                  eSendEventNever);
    TSprite sheet(WritePng("glyphs.png", 30, 12));
    sheet.SetTransparency(eTransparencyNone, 0);
    font.SetValue(Fld::FontSprite, sheet, eSendEventNever);
    font.SetValue(Fld::FontLetterSpacing, 0, eSendEventNever);
    font.SetValue(Fld::VerticalLetterSpacing, 0, eSendEventNever);
    font.SetValue(Fld::FontSpaceWidth, 4, eSendEventNever);
    font.SetValue(Fld::FontAutoLineBreak, false, eSendEventNever);
    Game().SetLink(Fld::GameActionTextFont, font, false);
    // The rectangle reaches exactly to the window's right side, x 640, so that centring a wider
    // text has to go past it.
    Game().SetValue(Fld::GameActionTextRect, wxRect(600, 100, 40, 20), eSendEventNever);
    SetCurrentScene(false);

    TTestMasterControl control(log);
    control.SetDatabase(database.get());
    control.SetWindowSize(640, 480);
    TRecording<TPaintControl> scene(log, "scene");
    control.SetMainControl(&scene);
    TQList fonts;
    fonts.push_back(font);
    // The font manager must know the font before it can measure or print with it.
    control.GetFontManager()->Initialize(fonts);
    control.RegisterHookFunctionGetActionText("actionText");
    control.hookText = "abcab";

    wxPoint size;
    control.GetFontManager()->SetCurrentFont(font);
    control.GetFontManager()->GetTextDimension(control.hookText, size);
    // Five letters of 10 pixels without spacing. The expected positions below rest on this width.
    ASSERT_EQ(size.x, 50);
    ASSERT_GT(size.y, 0);

    // At (630, 475) the text would end at 680, so it moves back to 640 - 50 = 590. In mode 2 the
    // centre is 600 + 20 = 620 and the text starts at 595; it ends at 645, five pixels outside the
    // window, and is not moved. The cursor has no influence there.
    const struct
    {
        int mode;
        wxPoint cursor;
        wxPoint printed;
    } cases[] = {
        {1, {100, 200}, {100, 200}},
        {1, {630, 475}, {640 - 50, 480 - size.y}}, // clamped at the right and bottom edges
        {2, {100, 200}, {600 + 20 - 25, 100}},     // centred in the rectangle, may leave the window
        {7, {100, 200}, {0, 0}},
    };
    for (const auto& c : cases)
    {
        Game().SetValue(Fld::GameDrawActionText, c.mode, eSendEventNever);
        control.cursor->SetCursorPosition(c.cursor.x, c.cursor.y);
        renderer->ClearCalls();
        // The scene and the other controls only write to the log, so the draws recorded here are
        // the letters of the action text.
        control.Draw(false);
        const auto drawn = Glyphs(*renderer);

        renderer->ClearCalls();
        control.SetCurrent();
        control.GetFontManager()->PrintText(control.hookText, eAlignLeft, c.printed, 1.0f);
        EXPECT_EQ(drawn, Glyphs(*renderer)) << c.mode << Str(c.cursor);
        // Two empty lists would also be equal, so this makes sure that something was printed.
        EXPECT_FALSE(drawn.empty());
    }

    // Drawn frame after frame, the text is laid out when it changes only.
    Game().SetValue(Fld::GameDrawActionText, 2, eSendEventNever);
    // Neither text equals the one before it, so each has to be laid out anew once. The second
    // contains a space as well.
    for (const char* text : {"cabba", "cab cab"})
    {
        control.hookText = text;
        // The counter belongs to the class and not to one font, and it already counts the work
        // done above. Only the difference between two readings means anything.
        const unsigned long long before = TCFont::GetCharactersLaidOut();
        renderer->ClearCalls();
        control.Draw(false);
        const auto first = Glyphs(*renderer);
        EXPECT_FALSE(first.empty());
        const unsigned long long laidOut = TCFont::GetCharactersLaidOut();
        EXPECT_GT(laidOut, before) << text;
        // The repeated frames must give the same letters while the counter stands still. Either
        // check alone would not do: a text that is no longer drawn would not raise the counter
        // either.
        for (int frame = 0; frame < 30; ++frame)
        {
            renderer->ClearCalls();
            control.Draw(false);
            EXPECT_EQ(Glyphs(*renderer), first) << text;
        }
        EXPECT_EQ(TCFont::GetCharactersLaidOut(), laidOut) << text;
    }
}
