// The scripted input of QV_TEST_INPUT: the lines it reads or refuses, and the
// SDL events of a frame taken through the frame loop's input logic, which
// must give the messages and keys of real input at the scripted points.
#include "baselib/clock.h"
#include "qsplayer/main/frameInput.h"
#include "qsplayer/main/testInput.h"
#include "support/hangGuard.h"

#include <SDL.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

struct TInputTarget : TFrameTarget
{
    std::vector<std::string> calls;
    wxPoint lastMove{-1, -1};

    void ProcessMessage(TMessageEnum message, const wxPoint& position) override
    {
        if (message == eEvtMouseMove)
        {
            lastMove = position;
            return;
        }
        calls.push_back("message " + std::to_string(message) + " " + std::to_string(position.x) + "," +
                        std::to_string(position.y));
    }
    bool GetClearMessage() override { return false; }
    void Update() override {}
    void HandleKeyHit(const wxString& text, int keyCode, unsigned short modifiers) override
    {
        calls.push_back("hit '" + text.utf8_string() + "' " + std::to_string(keyCode) + Held(modifiers));
    }
    void HandleKeyRelease(const wxString&, int keyCode, unsigned short modifiers) override
    {
        calls.push_back("release " + std::to_string(keyCode) + Held(modifiers));
    }
    static std::string Held(unsigned short modifiers)
    {
        return std::string((modifiers & KMOD_CTRL) ? " ctrl" : "") + ((modifiers & KMOD_ALT) ? " alt" : "");
    }
    void Draw() override {}
    bool GetQuitGame() override { return false; }
    void Mute(bool) override {}
    void ResizeScene(const wxSize&) override {}
};

struct TInputPlatform : TFramePlatform
{
    unsigned short ModifierState() override { return 0; }
    void WarpPointer(int, int) override {}
    void Sleep(int) override {}
    void WaitForEvent() override {}
};

// Runs the events of `frame` through one frame of the frame loop's logic.
struct TFrameRun
{
    TTestClock clock;
    TAppStatus status{true, true, true};
    bool looping = true;
    int32_t holdTime = 300;
    wxRect area;
    wxSize render;
    TFrameInput input{status, looping, holdTime, area, render};
    TInputTarget target;
    TInputPlatform platform;

    TFrameRun(const wxRect& displayed, const wxSize& game) : area(displayed), render(game) { clock.Advance(10000); }

    void Frame(const TTestInput& script, long frame)
    {
        for (const SDL_Event& event : script.EventsOf(frame, area, render))
            input.HandleEvent(event, target, platform);
        input.EndFrame(target, platform);
        clock.Advance(200);
    }
};

TTestInput Parsed(const std::string& text)
{
    TTestInput script;
    wxString error;
    EXPECT_TRUE(script.Parse(wxString::FromUTF8(text), error)) << error.utf8_string();
    return script;
}

TEST(TestInput, ReadsEveryLineKindSortedByFrameInLineOrder)
{
    const TTestInput script = Parsed("# a comment\n"
                                     "\n"
                                     "5 dump state-1\n"
                                     "2 move 10 20\n"
                                     "2\tclick 30 40 right\n"
                                     "  3 key Escape  \n"
                                     "3 text two words\n"
                                     "4 down 1 2\n"
                                     "4 up 1 2\n"
                                     "5 snapshot over_door\n"
                                     "5 fade to-black\n");
    const std::vector<TTestInput::TLine>& lines = script.GetLines();
    ASSERT_EQ(lines.size(), 9u);
    const TTestInput::TKind kinds[] = {TTestInput::eMove, TTestInput::eClick, TTestInput::eKey,
                                       TTestInput::eText, TTestInput::eDown,  TTestInput::eUp,
                                       TTestInput::eDump, TTestInput::eSnapshot, TTestInput::eFade};
    const long frames[] = {2, 2, 3, 3, 4, 4, 5, 5, 5};
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ(lines[i].kind, kinds[i]) << i;
        EXPECT_EQ(lines[i].frame, frames[i]) << i;
    }
    EXPECT_EQ(lines[1].point, wxPoint(30, 40));
    EXPECT_TRUE(lines[1].right);
    EXPECT_FALSE(lines[0].right);
    EXPECT_EQ(lines[2].key, SDLK_ESCAPE);
    EXPECT_EQ(lines[3].text, "two words");
    EXPECT_EQ(lines[6].text, "state-1");
    EXPECT_EQ(lines[8].text, "to-black");
    EXPECT_EQ(script.OutputsOf(5).size(), 3u);
    EXPECT_TRUE(script.OutputsOf(4).empty());
}

TEST(TestInput, ABadLineRefusesTheWholeFileNamingTheLine)
{
    struct TCase
    {
        const char* line;
        const char* reason;
    };
    const TCase cases[] = {
        {"0 move 1 1", "no frame number"},
        {"x move 1 1", "no frame number"},
        {"3", "no command"},
        {"3 jump 1 1", "unknown command 'jump'"},
        {"3 move 1", "takes x y"},
        {"3 move 1 1 right", "takes x y"},
        {"3 click -1 4", "takes x y [right]"},
        {"3 click 1 4 middle", "'middle' is not 'right'"},
        {"3 key", "is no SDL key name"},
        {"3 key NoSuchKey", "is no SDL key name"},
        {"3 key +ctrl", "is no SDL key name"},
        {"3 text", "'text' takes the text to type"},
        {"3 snapshot", "plain file name"},
        {"3 snapshot ../escape", "plain file name"},
        {"3 dump a/b", "plain file name"},
        {"3 fade", "plain file name"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.line);
        TTestInput script;
        wxString error;
        EXPECT_FALSE(script.Parse(wxString::FromUTF8(std::string("1 move 2 2\n# fine\n") + c.line + "\n"), error));
        EXPECT_EQ(error.Find("line 3: "), 0) << error.utf8_string();
        EXPECT_NE(error.Find(c.reason), wxNOT_FOUND) << error.utf8_string();
        EXPECT_TRUE(script.IsEmpty());
    }
    TTestInput script;
    wxString error;
    EXPECT_FALSE(script.Load("/nonexistent/qv-test-input.txt", error));
    EXPECT_NE(error.Find("cannot be read"), wxNOT_FOUND);
    // A file without an end is refused once it has passed the bound (a read
    // that goes on fails the test at the guard's bound, unless memory runs
    // out first).
    {
        hangguard::THangGuard guard("the read of /dev/zero");
        EXPECT_FALSE(script.Load("/dev/zero", error));
    }
    EXPECT_NE(error.Find("holds more than 16 MiB"), wxNOT_FOUND) << error.utf8_string();
}

// The lines come from a pipe as well as from a file: it is read to its end.
// (A read that stops early can leave the writer waiting on a full pipe, which
// may hold as little as a page: the join fails the test at its bound, and
// the pipe is then drained.)
TEST(TestInput, ReadsAPipeToItsEnd)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string text;
    for (int frame = 1; frame <= 2000; ++frame)
        text += std::to_string(frame) + " move 10 20\n";
    ASSERT_GT(text.size(), 16384u); // more than a pipe holds at once
    std::thread writer([&] {
        size_t at = 0;
        while (at < text.size())
        {
            const ssize_t wrote = write(ends[1], text.data() + at, text.size() - at);
            if (wrote <= 0)
                break;
            at += static_cast<size_t>(wrote);
        }
        close(ends[1]);
    });
    TTestInput script;
    wxString error;
    hangguard::THangGuard guard("the read of the pipe");
    const bool loaded = script.Load(wxString::Format("/dev/fd/%d", ends[0]), error);
    guard.Step("the writer's end", [&ends] {
        char block[65536];
        while (read(ends[0], block, sizeof block) > 0)
        {
        }
    });
    writer.join();
    close(ends[0]);
    ASSERT_TRUE(loaded) << error.utf8_string();
    ASSERT_EQ(script.GetLines().size(), 2000u);
    EXPECT_EQ(script.GetLines().back().frame, 2000);
}

// A text line of any length is typed whole, in as many text events as it
// takes; no event ends inside a character.
TEST(TestInput, ALongTextLineIsTypedInPartsOfWholeCharacters)
{
    const std::string exec = "exec print(getObject('Values[Score]'):getInt(VValueInt))";
    const std::string accented = std::string(30, 'a') + "\xC3\xA9" "b" + std::string(40, 'c') + "\xE2\x82\xAC";
    for (const std::string& text : {exec, accented})
    {
        SCOPED_TRACE(text);
        const TTestInput script = Parsed("1 text " + text + "\n");
        const std::vector<SDL_Event> events = script.EventsOf(1, wxRect(0, 0, 640, 480), wxSize(640, 480));
        ASSERT_GE(events.size(), 2u);
        std::string typed;
        for (const SDL_Event& event : events)
        {
            ASSERT_EQ(event.type, static_cast<Uint32>(SDL_TEXTINPUT));
            const std::string part = event.text.text;
            EXPECT_FALSE(part.empty());
            EXPECT_LT(part.size(), sizeof event.text.text);
            EXPECT_FALSE(wxString::FromUTF8(part).empty()) << "a part that is not whole characters: " << part;
            typed += part;
        }
        EXPECT_EQ(typed, text);
    }
}

// The points reach the game as written, through a letterboxed window twice
// the game's size and through one of the same size.
TEST(TestInput, MouseLinesGiveTheFrameLoopsMessagesAtTheScriptedPoints)
{
    const TTestInput script = Parsed("1 move 123 45\n"
                                     "2 click 639 479\n"
                                     "3 click 7 9 right\n"
                                     "4 down 100 101\n"
                                     "5 up 102 103\n");
    for (const auto& [area, render] : {std::pair{wxRect(0, 0, 640, 480), wxSize(640, 480)},
                                       std::pair{wxRect(80, 40, 1280, 960), wxSize(640, 480)}})
    {
        SCOPED_TRACE(area.x);
        TFrameRun run(area, render);
        run.Frame(script, 1);
        EXPECT_EQ(run.target.lastMove, wxPoint(123, 45));
        EXPECT_TRUE(run.target.calls.empty());
        run.Frame(script, 2);
        run.Frame(script, 3);
        run.Frame(script, 4);
        run.Frame(script, 5);
        EXPECT_EQ(run.target.lastMove, wxPoint(102, 103));
        const std::vector<std::string> expected = {
            "message " + std::to_string(eEvtMouseLeftButtonUp) + " 639,479",
            "message " + std::to_string(eEvtMouseRightButtonUp) + " 7,9",
            "message " + std::to_string(eEvtMouseLeftButtonDown) + " 100,101",
            "message " + std::to_string(eEvtMouseLeftButtonUp) + " 102,103",
        };
        EXPECT_EQ(run.target.calls, expected);
    }
}

// The window system's pointer (SDL's mouse 0: its entering the window, its
// moves and buttons) is told from the script's mouse, whose events the
// frame loop keeps; keys and text are never dropped.
TEST(TestInput, ThePointersOwnEventsAreToldFromTheScriptsMouse)
{
    const TTestInput script = Parsed("1 click 10 20\n2 key a\n");
    const wxRect area(0, 0, 640, 480);
    const wxSize render(640, 480);
    for (const long frame : {1L, 2L})
        for (const SDL_Event& event : script.EventsOf(frame, area, render))
            EXPECT_FALSE(TTestInput::IsDeviceMouseEvent(event)) << event.type;
    for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL})
    {
        SDL_Event pointer{};
        pointer.type = type; // which 0: the pointer SDL reads from the window system
        EXPECT_TRUE(TTestInput::IsDeviceMouseEvent(pointer)) << type;
    }
}

// A printable key types its character between press and release, as a
// keyboard does; other keys only press and release; text only types.
TEST(TestInput, KeyAndTextLinesGiveTheKeysOfAKeyboard)
{
    const TTestInput script = Parsed("1 key i\n1 key Escape\n1 text hé\n2 key Space\n");
    TFrameRun run(wxRect(0, 0, 640, 480), wxSize(640, 480));
    run.Frame(script, 1);
    run.Frame(script, 2);
    const std::vector<std::string> expected = {"hit '' 105",         "hit 'i' 0", "release 105", "hit '' 27",
                                               "release 27",         "hit 'hé' 0", "hit '' 32",  "hit ' ' 0",
                                               "release 32"};
    EXPECT_EQ(run.target.calls, expected);
    EXPECT_TRUE(script.EventsOf(3, run.area, run.render).empty());
}

// Ctrl and Alt ride on the key's press and release and type nothing; a key
// name with its own plus keeps it.
TEST(TestInput, KeysWithCtrlOrAltHeldTypeNothing)
{
    const TTestInput script = Parsed("1 key Tab+ctrl\n1 key a+CTRL+alt\n1 key Keypad +\n1 key Keypad ++alt\n");
    TFrameRun run(wxRect(0, 0, 640, 480), wxSize(640, 480));
    run.Frame(script, 1);
    const std::string plus = std::to_string(SDLK_KP_PLUS);
    const std::vector<std::string> expected = {"hit '' 9 ctrl",      "release 9 ctrl",       "hit '' 97 ctrl alt",
                                               "release 97 ctrl alt", "hit '' " + plus,       "release " + plus,
                                               "hit '' " + plus + " alt", "release " + plus + " alt"};
    EXPECT_EQ(run.target.calls, expected);
}

} // namespace
