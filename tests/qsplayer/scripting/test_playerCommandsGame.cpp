// The player's commands on a running headless game: volumes and sounds on
// the recording sound manager, handlers and hooks at their owners, the
// cursor, screenshots, window and browser through the recording desktop,
// properties and the store.
#include "qsplayer/scripting/playercommands.h"

#include "baselib/file_test_support.h"
#include "support/testPaths.h"
#include "mmedialib/steam_sdk/steamSDK.h"
#include "mmedialib/storestub/storeStubControl.h"
#include "qscommon/scripting/luaTestSupport.h"
#include "qsplayer/main/mainSDL.h"
#include "recordingDesktop.h"
#include "qsplayer/control/gameFixture.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <fstream>

using luatest::EvalMessage;

namespace
{
// Protected members of the game control that only their owners read.
struct TControlAccess : THGameControl
{
    // The pointer to member is formed through the derived struct, which may name the protected
    // field, and is then applied to the control itself. No cast is needed and no TControlAccess
    // object is made.
    static const wxString& ActionTextHook(TMasterControl& control)
    {
        return control.*(&TControlAccess::m_actionTextHook);
    }
    // Deletes the bridge the control holds and puts the given one in its place. The control owns
    // what it gets, so pass an object made with new, or null to leave it without a store.
    static void ReplaceStore(TMasterControl& control, TSteamSDK* store)
    {
        // A reference to the control's own pointer, so that the assignment below changes the
        // control and not a local copy.
        TSteamSDK*& owned = control.*(&TControlAccess::m_pSteamSDK);
        delete owned;
        owned = store;
    }
};

// Gives each test a started game with the commands registered on its database. The sound calls and
// log records start out empty, so tests can compare whole lists.
class PlayerCommandsGame : public gametest::GameTest
{
protected:
    // The order matters: the hero is placed before the game starts, and the commands are
    // registered on the database of the started game. The recordings are emptied last, so that
    // nothing from the start shows up in a test's first comparison.
    void SetUp() override
    {
        Hero(wxPoint(100, 300));
        Start();
        ASSERT_TRUE(InitPlayerCommands(&game.Database(), wxString()));
        game.sound->TakeCalls();
        game.log.Clear();
    }
    void TearDown() override { ClosePlayerCommands(); }

    // The values (or the error) of a Lua expression.
    static std::string Run(const std::string& expression) { return EvalMessage(expression); }
    // Returns the messages logged since the last call and empties the log, so a second call in a
    // row gives an empty list. Lower levels are more severe, which is why the test with <= takes
    // errors along with warnings.
    std::vector<std::string> Warnings()
    {
        std::vector<std::string> texts;
        for (const TLogCapture::Record& record : game.log.Records())
            if (record.level <= eLogWarning)
                texts.push_back(record.message.utf8_string());
        game.log.Clear();
        return texts;
    }

    // Its calls add up over a whole test and are compared as one list, in the order they were
    // made.
    TRecordingDesktop desktop;
    filetest::TempDir dir{"qvcommands"};
};

using Lines = std::vector<std::string>;

// The rows form one story on one sound manager and can't be reordered. Sound 0 is started in the
// middle, changed by the rows after it and stopped in the last one.
TEST_F(PlayerCommandsGame, VolumesAndSoundsReachTheSoundManager)
{
    struct Case
    {
        const char* call;
        const char* result;
        // What the sound manager recorded for this call. An empty list means the command answered
        // without passing anything on to it.
        Lines calls;
        Lines warnings;
    };
    // With two bad arguments the sound type is checked first: setVolume(7, 500) warns of type 7
    // and not of volume 500. Flags may be shortened, as vol=70, bal=-10 and ofs=1000 arrive in
    // Play under their full meaning. The sound then goes from volume 70 and balance -10 to 70 and
    // 20, and then to 30 and 20. Stopping it twice asks the manager twice, but the second answer
    // is false.
    const Case cases[] = {
        {"getVolume(5)", "error: Failed to execute command getVolume", {}, {"Invalid sound type 5."}},
        {"setVolume(eMusicVolume, 101)",
         "error: Failed to execute command setVolume",
         {},
         {"Invalid volume 101. Volume must be between 0 and 100."}},
        {"setVolume(eMusicVolume, -1)",
         "error: Failed to execute command setVolume",
         {},
         {"Invalid volume -1. Volume must be between 0 and 100."}},
        {"setVolume(7, 500)", "error: Failed to execute command setVolume", {}, {"Invalid sound type 7."}},
        {"setVolume(eSpeechVolume, 50)", "", {"AdjustVolume(-1,-1,50,-1,-1)"}, {}},
        {"getVolume(eSpeechVolume), getVolume(eMusicVolume), getVolume(eGlobalVolume)", "50, 100, 100", {}, {}},
        // No sound: -1 or false, and the manager is not asked.
        {"getSoundProperty(-1, 'loop')", "-1", {}, {}},
        {"stopSound(-1), toggleSoundPause(-1), setSoundProperty(-1, {flags=1, volume=10})", "false, false, false",
         {}, {}},
        {"getSoundProperty(0, 'Volume')",
         "error: Failed to execute command getSoundProperty",
         {},
         {"Unsupported property 'Volume'."}},
        {"startSound('qorpath:a.ogg', {flags=1, vol=70, bal=-10, ofs=1000})",
         "0",
         {"Play(a.ogg,70,-10,noloop,noreuse,nofade,1,1000)=0"},
         {}},
        {"getSoundId('a.ogg'), getSoundId('b.ogg')", "0, -1", {}, {}},
        {"getSoundProperty(0, 'balance'), getSoundProperty(0, 'loop'), getSoundProperty(0, 'playing')",
         "-10, false, true",
         {},
         {}},
        // Only the flags given reach the sound: the balance alone leaves the
        // volume; loop false and offset 0 are given values, not absent ones.
        {"setSoundProperty(0, {flags=1, balance=20})", "true", {"SetProperties(0,-,20,-,-)"}, {}},
        {"getSoundProperty(0, 'volume'), getSoundProperty(0, 'balance')", "70, 20", {}, {}},
        {"setSoundProperty(0, {flags=1, loop=false, offset=0})", "true", {"SetProperties(0,-,-,0,0)"}, {}},
        {"setSoundProperty(0, {flags=1, volume=30, loop=true})", "true", {"SetProperties(0,30,-,1,-)"}, {}},
        {"getSoundProperty(0, 'volume'), getSoundProperty(0, 'balance'), getSoundProperty(0, 'loop')",
         "30, 20, true", {}, {}},
        {"toggleSoundPause(0), getSoundProperty(0, 'paused')", "true, true", {}, {}},
        {"stopSound(0), stopSound(0)", "true, false", {"Stop(0)", "Stop(0)"}, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Run(c.call), c.result) << c.call;
        // TakeCalls and Warnings both empty what they return, so a row is compared with its own
        // effects and not with those of the rows before it.
        EXPECT_EQ(game.sound->TakeCalls(), c.calls) << c.call;
        EXPECT_EQ(Warnings(), c.warnings) << c.call;
    }
}

TEST_F(PlayerCommandsGame, HandlersAndHooksReachTheirOwners)
{
    // note(tag) makes a handler that appends its tag and its argument to seen. A mouse handler
    // gets the message number, so a move notes "m1 " and a wheel turn up "m12 ". The main loop
    // passes no argument, so its handler notes just "f ".
    ASSERT_EQ(luatest::RunChunk("seen = ''\n"
                                "function note(tag) return function(m) seen = seen .. tag .. (m or '') .. ' ' end end\n"
                                "onMouse, f, g = note('m'), note('f'), note('g')\n"
                                "function text() return 42 end"),
              "");
    struct Step
    {
        const char* call; // a Lua call, or null for the frame and the mouse messages
        const char* result;
        const char* seen; // what the handlers noted in a frame, a move and a wheel turn
        Lines warnings;
    };
    // Registrations stay in force from step to step. A new handler for an event replaces the old
    // one, an empty name removes it, and a refused call leaves it alone: 'f' still runs after both
    // failed attempts to register 'g'. The mouse handler set to {0, 99} stays registered but
    // silent through the later steps.
    const Step steps[] = {
        {"registerEventHandler('mouseEvent', 'onMouse')", "", "m1 m12 ", {}},
        {"registerEventHandler('mouseEvent', 'onMouse', {eEvtMouseWheelUp, eEvtMouseWheelDown})", "", "m12 ", {}},
        {"registerEventHandler('mouseEvent', 'onMouse', {})", "", "", {}},
        // Numbers that are no mouse message are kept and never match.
        {"registerEventHandler('mouseEvent', 'onMouse', {0, 99})", "", "", {}},
        {"registerEventHandler('mainLoop', 'f')", "", "f ", {}},
        {"registerEventHandler('mainLoop', 'g', {1})",
         "error: Failed to execute command registerEventHandler",
         "f ",
         {"The parameter \"eventFlags\" cannot be specified for the event 'mainLoop'."}},
        {"registerEventHandler('MainLoop', 'g')",
         "error: Failed to execute command registerEventHandler",
         "f ",
         {"Unsupported event 'MainLoop'."}},
        {"registerEventHandler('mainLoop', 'g')", "", "g ", {}},
        {"registerEventHandler('mainLoop', '')", "", "", {}},
        {"registerHookFunction('GetActionText', 'text')",
         "error: Failed to execute command registerHookFunction",
         "",
         {"Unsupported hook 'GetActionText'."}},
    };
    for (const Step& step : steps)
    {
        EXPECT_EQ(Run(step.call), step.result) << step.call;
        EXPECT_EQ(Warnings(), step.warnings) << step.call;
        // Cleared after the registration, so that seen holds just what the frame and the two mouse
        // messages below cause.
        ASSERT_EQ(luatest::RunChunk("seen = ''"), "");
        game.Frame();
        Control().ProcessMessage(eEvtMouseMove, wxPoint(10, 20));
        Control().ProcessMessage(eEvtMouseWheelUp, wxPoint(10, 20));
        EXPECT_EQ(game.LuaGlobal("seen"), step.seen) << step.call;
    }

    // The action-text hook: kept by the master control, asked with the
    // mouse position; a number answers its text.
    EXPECT_EQ(Run("registerHookFunction('getActionText', 'text')"), "");
    EXPECT_EQ(TControlAccess::ActionTextHook(Control()), "text");
    EXPECT_EQ(LuaExecuteHookFunction(TControlAccess::ActionTextHook(Control()), wxPoint(1, 2)), "42");
    // An empty name takes the hook away again, as it does for event handlers.
    EXPECT_EQ(Run("registerHookFunction('getActionText', '')"), "");
    EXPECT_EQ(TControlAccess::ActionTextHook(Control()), "");
}

TEST_F(PlayerCommandsGame, TheCursorIsReadInGameCoordinatesAndWarpedInWindowPixels)
{
    struct Case
    {
        wxPoint position;
        wxPoint resolution;
        bool warps;
        wxPoint pixel;
    };
    // The area is 1.5 times the 1024 x 768 resolution in both directions (1536 / 1024 and 1152 /
    // 768) and starts 128 pixels from the left. So (512, 384) becomes 512 * 1.5 + 128 = 896 and
    // 384 * 1.5 = 576.
    const wxRect area(128, 0, 1536, 1152);
    // Positions outside the game are scaled like others: -512 gives -768 + 128 = -640. A width or
    // height of zero or less gives no pixel. In the row with 1000000000 the result fits an int,
    // but the product with 1536 does not, so the scaling needs a wider type. Results beyond the
    // int range end at its limits.
    const Case cases[] = {
        {{512, 384}, {1024, 768}, true, {896, 576}},
        {{0, 0}, {1024, 768}, true, {128, 0}},
        {{-512, 1024}, {1024, 768}, true, {-640, 1536}},
        {{512, 384}, {0, 768}, false, {}},
        {{512, 384}, {1024, -1}, false, {}},
        {{1000000000, 1000000000}, {1024, 768}, true, {1500000128, 1500000000}},
        {{INT_MAX, INT_MIN}, {1024, 768}, true, {INT_MAX, INT_MIN}},
    };
    for (const Case& c : cases)
    {
        wxPoint pixel;
        EXPECT_EQ(GameToWindowPixel(c.position, c.resolution, area, pixel), c.warps) << c.position.x;
        // Without a warp the pixel has no agreed value, so it is not compared.
        if (c.warps)
        {
            EXPECT_EQ(pixel, c.pixel) << c.position.x;
        }
    }

    // By a real call: the game record's resolution and the displayed area.
    const wxRect kept = g_displayedArea;
    // The displayed area is a global that outlives this test, so the old value is put back once
    // the two calls are done.
    g_displayedArea = area;
    Game().SetValue(Fld::GameWindowResolution, wxPoint(1024, 768), eSendEventNever);
    EXPECT_EQ(Run("setCursorPos({x=512, y=384})"), "");
    // An invalid resolution is taken as the 640 x 480 its warning names.
    Game().SetValue(Fld::GameWindowResolution, wxPoint(0, 768), eSendEventNever);
    // Scaled from 640 x 480, x is 512 * 1536 / 640 + 128 = 1356.8 and y is 384 * 1152 / 480 =
    // 921.6. The fractions are dropped, which gives the warp to 1356,921 expected below.
    EXPECT_EQ(Run("setCursorPos({x=512, y=384})"), "");
    g_displayedArea = kept;
    EXPECT_EQ(desktop.calls, (Lines{"warp 896,576", "warp 1356,921"}));

    // The game control's position: (-1, -1) until the mouse moves.
    EXPECT_EQ(Run("getCursorPos()"), "{x=-1,y=-1}");
    Control().ProcessMessage(eEvtMouseMove, wxPoint(30, 40));
    EXPECT_EQ(Run("getCursorPos()"), "{x=30,y=40}");
}

// The width and height in a PNG file's header; (0, 0) when there is none.
wxSize PngSize(const std::string& path)
{
    const filetest::Bytes bytes = filetest::ReadFile(path);
    // A PNG file starts with 8 signature bytes, then the length and the type of the header chunk
    // with 4 bytes each, then width and height with 4 bytes each. That makes 24 bytes, and a
    // shorter file can't hold a size.
    if (bytes.size() < 24)
        return wxSize();
    // PNG stores its numbers with the highest byte first: the bytes 0, 0, 2, 128 give 2 * 256 +
    // 128 = 640.
    auto be32 = [&](size_t at) {
        return static_cast<int>((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]);
    };
    return wxSize(be32(16), be32(20));
}

TEST_F(PlayerCommandsGame, ScreenshotsGoToPngFilesOrAreKeptForSavegames)
{
    // The extension is in capitals to show that the check for .png ignores case.
    const std::string shot = dir.Path("s.PNG");
    struct Case
    {
        std::string call;
        const char* result;
        Lines errors;
    };
    // The clear flag together with a path is refused even when its value is false: being given is
    // what counts. A wrong extension or an empty path makes the command fail, while a file that
    // can't be written is just logged.
    const Case cases[] = {
        {"createScreenshot('" + shot + "')", "", {}},
        {"createScreenshot('" + dir.Path("s.jpg") + "')",
         "error: Failed to execute command createScreenshot",
         {"Screenshot can only be saved to a file with .png file extension."}},
        {"createScreenshot('')", "error: Failed to execute command createScreenshot", {"'' is not a valid path."}},
        {"createScreenshot('" + shot + "', {flags=1, clear=true})",
         "error: Failed to execute command createScreenshot",
         {"When the flag 'clear' is specified the 'saveTo' Parameter is not allowed."}},
        {"createScreenshot('" + shot + "', {flags=1, clr=false})",
         "error: Failed to execute command createScreenshot",
         {"When the flag 'clear' is specified the 'saveTo' Parameter is not allowed."}},
        // A folder that is not there: logged, and the script goes on.
        {"createScreenshot('" + dir.Path("missing/s.png") + "')",
         "",
         {"Could not create png-file " + dir.Path("missing/s.png"), "Saving screenshot failed."}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Run(c.call), c.result) << c.call;
        EXPECT_EQ(Warnings(), c.errors) << c.call;
    }
    // The file comes from the first row, because the later rows that name the same path are
    // refused before they write.
    EXPECT_EQ(PngSize(shot), wxSize(640, 480));

    // Without a file the frame is kept for the savegames, and let go again.
    game.Renderer().ClearCalls();
    EXPECT_EQ(Run("createScreenshot()"), "");
    EXPECT_EQ(Run("createScreenshot({flags=1, clear=true})"), "");
    const std::vector<TRenderCall> kept = game.Renderer().Calls(TRenderCall::eMakeSnapshot);
    const std::vector<TRenderCall> released = game.Renderer().Calls(TRenderCall::eClearSnapshot);
    // The count must hold before the first element is read, so a mismatch ends the test here.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].value, 1);
    ASSERT_EQ(released.size(), 1u);
    // The release carries the same value as the snapshot made above.
    EXPECT_EQ(released[0].value, 1);
}

TEST_F(PlayerCommandsGame, WindowBrowserAndProperties)
{
    // An empty title is dropped: the list of desktop calls below begins with the second title.
    EXPECT_EQ(Run("setWindowTitle('')"), "");
    EXPECT_EQ(Run("setWindowTitle('Grüße')"), "");
    EXPECT_EQ(Run("startDefaultBrowser('https://example.org/a b')"), "true");
    // From here the desktop still records the request but reports that no browser started, and the
    // command hands that answer to the script.
    desktop.browserStarts = false;
    EXPECT_EQ(Run("startDefaultBrowser('https://example.org')"), "false");
    EXPECT_EQ(desktop.calls, (Lines{"title Grüße", "browse https://example.org/a b", "browse https://example.org"}));

    EXPECT_EQ(Run("getProperty('platform'), getProperty('steam_initialized')"), "'mac', false");
    // Property names are matched with their case, so a capital letter makes the name unsupported.
    EXPECT_EQ(Run("getProperty('Platform')"), "error: Failed to execute command getProperty");
    EXPECT_EQ(Warnings(), Lines{"Unsupported property 'Platform'."});

    // The system's language from the environment, by its English name.
    std::vector<std::pair<std::string, std::string>> kept;
    // The first three variables take precedence over LANG, so they have to go before LANG can
    // decide the language. Their values are copied before unsetenv, which may invalidate what
    // getenv returned.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        // A variable that was not set is not kept, so restoring does not create it with an empty
        // value.
        if (value)
            kept.emplace_back(name, value);
        unsetenv(name);
    }
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(Run("getProperty('system_language')"), "'German'");
    // LANG may not have been set before the test. Removing it first leaves it unset in that case,
    // and otherwise the loop below brings the old value back.
    unsetenv("LANG");
    for (const auto& variable : kept)
        setenv(variable.first.c_str(), variable.second.c_str(), 1);
}

// The store stub's own handle, through which its calls are read.
class TStoreStub
{
public:
    // Opening a library that is already loaded gives the same instance, so this handle sees the
    // calls the game's bridge makes through the same path. The reset starts the record anew for
    // each stub object.
    TStoreStub()
    {
        m_handle = dlopen(Path().c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_handle, nullptr) << dlerror();
        // EXPECT does not end the constructor. Returning here leaves m_calls null, and Calls()
        // then answers an empty text.
        if (!m_handle)
            return;
        m_calls = reinterpret_cast<TStoreStubCalls>(dlsym(m_handle, "StoreStub_Calls"));
        reinterpret_cast<TStoreStubReset>(dlsym(m_handle, "StoreStub_Reset"))();
    }
    ~TStoreStub()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    static std::string Path() { return std::string(QV_STORESTUB_DIR) + "/full/libsteam_api.so"; }
    // The whole record since the reset, one call per line. Callers that want just the newest part
    // cut it at a length they noted earlier.
    std::string Calls() const { return m_calls ? m_calls() : ""; }

private:
    void* m_handle = nullptr;
    TStoreStubCalls m_calls = nullptr;
};

TEST_F(PlayerCommandsGame, StoreCommandsAnswerTheirFailureValuesWithoutTheStore)
{
    // All the calls stand in one Lua expression, so their answers come back as one list: -1 for
    // the number, false for the rest.
    EXPECT_EQ(Run("getSteamStat('x'), setSteamStat('x', 5), resetSteamStats(), resetSteamStats(true), "
                  "getSteamAchievement('x'), setSteamAchievement('x'), setSteamAchievement('x', {flags=1, clr=true})"),
              "-1, false, false, false, false, false, false");
    // The missing store is no cause for a message at any level, so a script may use these commands
    // without a store.
    EXPECT_TRUE(game.log.Records().empty());
}

TEST_F(PlayerCommandsGame, StoreCommandsReachTheStore)
{
    // Declared before the bridge is made, so the record is reset first and the library stays open
    // until the end of the test.
    TStoreStub stub;
    TControlAccess::ReplaceStore(Control(), new TSteamSDK(wxString::FromUTF8(TStoreStub::Path())));
    // Marks the end of what was recorded while the bridge was made, so that the comparison below
    // covers the script's calls alone.
    const size_t before = stub.Calls().size();
    EXPECT_EQ(Run("getProperty('steam_initialized')"), "true");
    EXPECT_EQ(Run("setSteamAchievement('x', {flags=1, clr=true}), setSteamAchievement('y', {flags=1, clear=true}), "
                  "setSteamAchievement('z'), getSteamStat('s'), setSteamStat('s', 5), resetSteamStats(true)"),
              "true, true, true, 42, true, true");
    // Each change is followed by its own StoreStats, while reading a stat stores nothing. Both clr
    // and clear lead to ClearAchievement, and the true given to resetSteamStats arrives as 1.
    EXPECT_EQ(stub.Calls().substr(before), "ClearAchievement x\nStoreStats\nClearAchievement y\nStoreStats\n"
                                           "SetAchievement z\nStoreStats\nGetStat s\nSetStat s 5\nStoreStats\n"
                                           "ResetAllStats 1\nStoreStats\n");
    // The overlay opens the page: the desktop's browser is not asked.
    EXPECT_EQ(Run("startDefaultBrowser('https://example.org')"), "true");
    EXPECT_TRUE(desktop.calls.empty());
    // The game control deletes the bridge before the stub is let go.
    TControlAccess::ReplaceStore(Control(), nullptr);
}
} // namespace
