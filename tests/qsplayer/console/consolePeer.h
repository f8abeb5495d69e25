// The console's tests: a headless game with a monospaced font (8 pixels a
// character, line height 16), a console of their own, a peer that reads
// and sets the console's members, and keys entered as the frame loop sends
// them: key presses with an empty text, typed text with key 0, releases as
// the key code plus 10000.
//
// A key script writes typed characters as themselves and keys in angle
// brackets: <Esc> <Tab> <Ret> <BS> <Del> <Home> <End> <Left> <Right> <Up>
// <Down> <PgUp> <PgDn> <KP4> <KP6> <KP8> <KP2> <KP7> <KP9>, with the
// prefixes ^ for Ctrl and @ for Alt (<^End>, <@Up>).
#pragma once

#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/file_test_support.h"
#include "baselib/membuf.h"
#include "qscommon/fontManager.h"
#include "qsplayer/console/console.h"
#include "support/headlessGame.h"
#include "support/monoFont.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Reads and sets the console's members for the tests.
class TConsoleTestPeer
{
public:
    explicit TConsoleTestPeer(TConsole& console) : c(console) {}

    std::string Line() const { return c.commandLine.utf8_string(); }
    void SetLine(const wxString& line)
    {
        c.commandLine = line;
        c.cursorPosition = static_cast<int32_t>(line.length());
    }
    int Cursor() const { return c.cursorPosition; }
    std::vector<std::string> Output() const
    {
        std::vector<std::string> lines;
        for (const wxString& line : c.outputLines)
            lines.push_back(line.utf8_string());
        return lines;
    }
    std::vector<std::string> History() const
    {
        std::vector<std::string> lines;
        for (const wxString& line : c.history)
            lines.push_back(line.utf8_string());
        return lines;
    }
    bool IsOpen() const { return c.isOpen; }
    bool ShowDiagram() const { return c.showDiagram; }
    int OutputPage() const { return c.outputPage; }
    int& ViewMode() { return c.viewMode; }
    int& ViewIndex() { return c.viewIndex; }
    wxPoint ViewOffset() const { return wxPoint(c.viewOffsetX, c.viewOffsetY); }
    float ViewScale() const { return c.viewScale; }
    wxPoint Margins() const { return wxPoint(c.marginX, c.marginY); }
    uint64_t MaxOptionsVisible() const { return c.maxOptionsVisible; }
    int& ConsoleFont() { return c.consoleFont; }
    int& OutputPageRef() { return c.outputPage; }
    int& CursorRef() { return c.cursorPosition; }
    TTimer& BlinkTimer() { return c.blinkTimer; }
    uint64_t& MaxOptionsVisibleRef() { return c.maxOptionsVisible; }

    // The completion.
    // The options shown, in order.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> shown;
        for (uint64_t i = c.firstOption; i < c.firstOption + c.shownOptionCount && i < c.options.size(); ++i)
            shown.push_back(c.options[i].utf8_string());
        return shown;
    }
    uint64_t ShownCount() const { return c.shownOptionCount; }
    uint64_t FirstOption() const { return c.firstOption; }
    uint64_t Selected() const { return c.selectedOption; }
    size_t OptionCount() const { return c.options.size(); }
    // GetCurrentStateInfo for a line and cursor, as one text:
    // "word,start,end,text,yes|no".
    std::string StateInfo(const wxString& line, int cursor)
    {
        c.commandLine = line;
        c.cursorPosition = cursor;
        int32_t word = 0, start = 0, end = 0;
        wxString text;
        bool inWord = false;
        c.GetCurrentStateInfo(word, start, end, text, inWord);
        return std::to_string(word) + "," + std::to_string(start) + "," + std::to_string(end) + "," +
               text.utf8_string() + "," + (inWord ? "yes" : "no");
    }
    bool& TextWrap() { return c.textWrap; }

    // The parse state.
    int Command() const { return c.command; }
    int Argument() const { return c.argument; }
    std::vector<std::string> Names() const
    {
        return {c.objectNames[0].utf8_string(), c.objectNames[1].utf8_string(), c.objectNames[2].utf8_string()};
    }
    std::string Value() const { return c.commandValue.utf8_string(); }
    int ValueKeyword() const { return c.valueKeyword; }
    int TraceKind() const { return c.traceKind; }
    bool TooManyArguments() const { return c.tooManyArguments; }

    // Parses and runs `line` as Return does, without the key handling.
    void Run(const wxString& line)
    {
        c.commandLine = line;
        c.ParseCommand();
        c.ExecuteCommand();
    }

private:
    TConsole& c;
};

namespace consoletest
{

struct TKeyInput
{
    wxString text;
    int key = 0;
    unsigned short modifiers = 0;
};

// The inputs of a key script (see the file comment).
inline std::vector<TKeyInput> Keys(const std::string& script)
{
    static const std::map<std::string, int> kKeys = {
        {"Esc", SDLK_ESCAPE}, {"Tab", SDLK_TAB},     {"Ret", SDLK_RETURN},     {"BS", SDLK_BACKSPACE},
        {"Del", SDLK_DELETE}, {"Home", SDLK_HOME},   {"End", SDLK_END},        {"Left", SDLK_LEFT},
        {"Right", SDLK_RIGHT}, {"Up", SDLK_UP},      {"Down", SDLK_DOWN},      {"PgUp", SDLK_PAGEUP},
        {"PgDn", SDLK_PAGEDOWN}, {"KP4", SDLK_KP_4}, {"KP6", SDLK_KP_6},       {"KP8", SDLK_KP_8},
        {"KP2", SDLK_KP_2},   {"KP7", SDLK_KP_7},    {"KP9", SDLK_KP_9}};
    std::vector<TKeyInput> inputs;
    const wxString text = wxString::FromUTF8(script);
    for (size_t i = 0; i < text.length(); ++i)
    {
        if (text[i] != '<')
        {
            inputs.push_back({wxString(text[i]), 0, 0});
            continue;
        }
        const size_t close = text.find('>', i);
        std::string name = text.substr(i + 1, close - i - 1).utf8_string();
        unsigned short modifiers = 0;
        if (name[0] == '^')
            modifiers = KMOD_LCTRL;
        else if (name[0] == '@')
            modifiers = KMOD_LALT;
        if (modifiers)
            name.erase(0, 1);
        const auto found = kKeys.find(name);
        EXPECT_NE(found, kKeys.end()) << name;
        if (found != kKeys.end())
            inputs.push_back({wxString(), found->second, modifiers});
        i = close;
    }
    return inputs;
}

class ConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TComposedFileManager::ResetForTests();
        SetResolution(640, 480);
        AddFont();
        console = std::make_unique<TConsole>();
        peer = std::make_unique<TConsoleTestPeer>(*console);
    }
    void TearDown() override
    {
        peer.reset();
        console.reset();
        TComposedFileManager::ResetForTests();
    }

    // The game's window: the game record's resolution and the window size.
    void SetResolution(int width, int height)
    {
        TQuorvellanObject record = game.Game();
        record.SetValue(Fld::GameWindowResolution, wxPoint(width, height), eSendEventNever);
        game.Control().SetWindowSize(width, height);
    }
    // One more monospaced font; the font manager is set up anew with every
    // font made so far (font 0 first).
    void AddFont()
    {
        fonts.push_back(monofont::MakeFont(game.Database(), dir, "mono" + std::to_string(fonts.size()) + ".png"));
        TQList list;
        for (const TQuorvellanObject& font : fonts)
            list.push_back(font);
        game.Control().GetFontManager()->Initialize(list);
    }

    // A named record of the game, linked by `field` of `parent`.
    TQuorvellanObject Make(int table, const TQuorvellanObject& parent, int field, const char* name)
    {
        TQuorvellanObject record = game.Database().CreateObject(table, parent, field);
        EXPECT_FALSE(record.IsEmpty()) << name;
        record.SetName(TCharHolder(wxString::FromUTF8(name)));
        return record;
    }

    // The game reads its data from a container of our writer.
    void MakePacked()
    {
        const wxString key = "console key";
        TComposedFile writer;
        writer.InitForWrite(-1, eContainerTypeMain, true);
        TMemoryBuffer buffer;
        buffer.AppendData("project", 7);
        wxFileName entry;
        writer.AddData(buffer, wxFileName("game.qpb"), entry, 0);
        const wxFileName target = dir.Name("game.qor");
        ASSERT_TRUE(writer.WriteToDisk(target, key, nullptr));
        wxFileName written(target);
        written.SetExt(TComposedFile::GetWrittenExtension(eContainerTypeMain, -1, target.GetExt()));
        ASSERT_TRUE(TComposedFileManager::InitMainContainer(written, key));
        ASSERT_TRUE(TComposedFileManager::IsGameCompiled());
    }

    // Enters the inputs; the result of the last one.
    bool Enter(const std::vector<TKeyInput>& inputs)
    {
        bool taken = false;
        for (const TKeyInput& input : inputs)
            taken = console->HandleKeyHit(input.text, input.key, input.modifiers);
        return taken;
    }
    bool Enter(const std::string& script) { return Enter(Keys(script)); }
    bool Press(int key, unsigned short modifiers = 0) { return console->HandleKeyHit(wxString(), key, modifiers); }
    bool Release(int key) { return console->HandleKeyHit(wxString(), key + 10000, 0); }
    // Opens the console and hides the verbs it offers.
    void Open()
    {
        ASSERT_TRUE(Press(SDLK_TAB));
        ASSERT_TRUE(peer->IsOpen());
        Press(SDLK_ESCAPE);
    }

    headless::THeadlessGame game;
    filetest::TempDir dir{"qvconsole"};
    std::vector<TQuorvellanObject> fonts;
    std::unique_ptr<TConsole> console;
    std::unique_ptr<TConsoleTestPeer> peer;
};

} // namespace consoletest
