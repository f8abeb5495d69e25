// The console's drawing over the frame: the memory and frame diagram while
// Home has switched it on, whether the console is open or closed; the
// command line, the output pages, the viewers and the option list, read back
// as printed texts and boxes.
#include "consolePeer.h"
#include "support/printedText.h"

#include "baselib/diagnostic.h"
#include "qsplayer/control/diagnosticDiagram.h"

#include <algorithm>
#include <sstream>

using namespace consoletest;

namespace
{

constexpr int64_t kMiB = 1048576;

class TFixedResident : public TMemoryStatReader
{
public:
    int64_t ResidentBytes() const override { return 10 * kMiB; }
    int64_t FreeBytes() const override { return 0; }
};

class ConsoleDraw : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        TDiagnostic::ResetForTests();
        TDiagnostic::SetMemoryReader(std::make_unique<TFixedResident>());
        TDiagnostic::AddFixedMemory(2 * kMiB, "A");
        TDiagnosticDiagram::SetLuaMemorySource([] { return kMiB; });
        TDiagnosticDiagram::SetActionCountSource([] { return 2; });
        // The font's sheet loads at its first print.
        Drawn([] { TDiagnosticDiagram::DrawDiagram(*g_pGameControl); });
    }
    void TearDown() override
    {
        TDiagnosticDiagram::SetActionCountSource(nullptr);
        TDiagnosticDiagram::SetLuaMemorySource(nullptr);
        TDiagnostic::ResetForTests();
        ConsoleTest::TearDown();
    }

    // The drawing calls `draw` makes, one text each.
    template <class Draw>
    std::vector<std::string> Drawn(Draw draw)
    {
        game.Renderer().ClearCalls();
        draw();
        std::vector<std::string> calls;
        for (const TRenderCall& call : game.Renderer().Calls())
        {
            std::ostringstream text;
            text << call.kind << " " << call.source.x << "," << call.source.y << "," << call.source.width << ","
                 << call.source.height << " " << call.destination.x << "," << call.destination.y << ","
                 << call.destination.width << "," << call.destination.height << " #" << std::hex << call.colour
                 << std::dec << " " << call.alpha;
            for (const wxPoint& point : call.points)
                text << " " << point.x << "," << point.y;
            calls.push_back(text.str());
        }
        return calls;
    }
    std::vector<std::string> Console() { return Drawn([this] { console->Draw(); }); }
    std::vector<std::string> Diagram()
    {
        return Drawn([] { TDiagnosticDiagram::DrawDiagram(*g_pGameControl); });
    }
};

TEST_F(ConsoleDraw, HomeSwitchesTheDiagramOverTheFrame)
{
    const std::vector<std::string> diagram = Diagram();
    ASSERT_GT(diagram.size(), 10u);

    // Closed and switched off: nothing.
    EXPECT_TRUE(Console().empty());
    // Closed and switched on: the diagram alone.
    EXPECT_FALSE(Press(SDLK_HOME));
    EXPECT_EQ(Console(), diagram);

    // Open: the diagram first, the console over it.
    Open();
    const std::vector<std::string> open = Console();
    ASSERT_GE(open.size(), diagram.size());
    EXPECT_EQ(std::vector<std::string>(open.begin(), open.begin() + static_cast<long>(diagram.size())), diagram);

    // Home while typing switches it off again.
    Enter("<Esc>q<Home><Tab>");
    EXPECT_FALSE(peer->IsOpen());
    EXPECT_TRUE(Console().empty());

    // Over a packed game Home does nothing.
    MakePacked();
    EXPECT_FALSE(Press(SDLK_HOME));
    EXPECT_TRUE(Console().empty());
}

TEST_F(ConsoleDraw, TheMasterControlsFontIsCurrentAgainAfterTheConsoleDrew)
{
    // Font 0 is the console's and the diagram's; the game's text may have
    // left font 1 or none current.
    AddFont();
    console->Init();
    TFontManager& manager = *game.Control().GetFontManager();
    const auto drawKeeps = [&](const char* what) {
        for (const int current : {1, -1, 0})
        {
            SCOPED_TRACE(std::string(what) + ", font " + std::to_string(current));
            manager.RestoreCurrentIndex(current);
            ASSERT_EQ(manager.GetCurrentIndex(), current);
            ASSERT_FALSE(Console().empty());
            EXPECT_EQ(manager.GetCurrentIndex(), current);
        }
    };
    EXPECT_FALSE(Press(SDLK_HOME));
    drawKeeps("the diagram alone");
    Open();
    drawKeeps("the console over the diagram");
    Enter("<Esc>q<Home><Tab>");
    Open();
    drawKeeps("the console alone");
}

// The open console's drawing in a 640 x 480 window with margins 10 and a
// line height of 16.
class ConsoleView : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        console->Init();
        // The font's sheet loads at its first print.
        console->Draw();
    }

    // Draws the console; its texts and its boxes and frames.
    void Draw()
    {
        game.Renderer().ClearCalls();
        console->Draw();
        texts = printedtext::Read(game.Renderer().Calls());
        boxes.clear();
        for (const TRenderCall& call : game.Renderer().Calls())
        {
            if (call.kind != TRenderCall::eDrawBox && call.kind != TRenderCall::eDrawFrame)
                continue;
            std::ostringstream text;
            text << (call.kind == TRenderCall::eDrawBox ? "box " : "frame ") << call.destination.x << ","
                 << call.destination.y << "," << call.destination.width << "," << call.destination.height << " #"
                 << std::hex << call.colour << std::dec << " " << call.alpha;
            boxes.push_back(text.str());
        }
    }
    bool Printed(const std::string& text, int x, int y, float alpha = 1.0f) const
    {
        return std::find(texts.begin(), texts.end(), printedtext::TPrinted{text, x, y, alpha}) != texts.end();
    }

    std::vector<printedtext::TPrinted> texts;
    std::vector<std::string> boxes;
};

TEST_F(ConsoleView, TheCommandRowAloneWhileNothingIsPrinted)
{
    Open();
    Draw();
    EXPECT_EQ(boxes, std::vector<std::string>{"box 0,10,640,16 #a00000 0.7"});
    EXPECT_EQ(texts, (std::vector<printedtext::TPrinted>{{"> _", 10, 10, 1.0f}}));

    Enter("SHOW");
    Draw();
    EXPECT_EQ(texts, (std::vector<printedtext::TPrinted>{{"> SHOW_", 10, 10, 1.0f}}));
}

TEST_F(ConsoleView, OutputPagesClampToTheLastAndCountTheirRows)
{
    Open();
    Enter("HELP<Ret>");
    // 28 rows fit below the command row: the help's 49 lines make two pages.
    ASSERT_EQ(peer->Output().size(), 49u);
    Draw();
    EXPECT_TRUE(Printed("Page 1/2", 566, 10)) << ::testing::PrintToString(texts);
    EXPECT_EQ(boxes.at(1), "box 0,26,640,448 #ff0000 0.6");
    EXPECT_TRUE(Printed(peer->Output().at(0), 10, 26));
    EXPECT_TRUE(Printed(peer->Output().at(27), 10, 26 + 27 * 16));

    Press(SDLK_END, KMOD_LCTRL);
    Draw();
    EXPECT_EQ(peer->OutputPage(), 1);
    EXPECT_TRUE(Printed("Page 2/2", 566, 10));
    EXPECT_EQ(boxes.at(1), "box 0,26,640,336 #ff0000 0.6");
    EXPECT_TRUE(Printed(peer->Output().at(28), 10, 26));
}

TEST_F(ConsoleView, ALongLineScrollsByHalfTheWindowAndBack)
{
    Open();
    Enter(std::string(70, 'x'));
    Draw();
    // 70 characters are 560 pixels, beyond 80 % of 640: the line moves left
    // by 320 (the glyphs left of the window are not drawn) and the cursor
    // stands at 10 + 16 + 560 - 320.
    ASSERT_FALSE(texts.empty());
    const printedtext::TPrinted& last = texts.back();
    EXPECT_EQ(last.text.back(), '_') << ::testing::PrintToString(texts);
    EXPECT_EQ(last.x + 8 * static_cast<int>(last.text.size() - 1), 266);
    // Back at the start of the line: below 20 %, the line scrolls back.
    for (int i = 0; i < 70; ++i)
        Press(SDLK_LEFT);
    Draw();
    EXPECT_EQ(texts.at(0).text, "> " + std::string(70, 'x')) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts.at(0).x, 10);
}

TEST_F(ConsoleView, TheCursorBlinksAtTheFirstFrameAfter400Milliseconds)
{
    Open();
    peer->BlinkTimer().SetTime();
    game.clock.Advance(400);
    Draw();
    EXPECT_TRUE(Printed("> _", 10, 10));
    game.clock.Advance(1);
    Draw();
    EXPECT_TRUE(Printed(">", 10, 10));
    EXPECT_EQ(texts.size(), 1u);
}

TEST_F(ConsoleView, MoreOptionsThanRowsShowAMoreRow)
{
    SetResolution(640, 120);
    console->Init();
    ASSERT_EQ(peer->MaxOptionsVisible(), 3u);
    ASSERT_TRUE(Press(SDLK_TAB));
    Draw();
    EXPECT_EQ(boxes, (std::vector<std::string>{"box 0,10,640,16 #a00000 0.7", "frame 25,27,50,66 #a0a0a0 1",
                                               "box 26,44,48,32 #0 0.7", "box 26,76,48,16 #a0a0a0 0.7",
                                               "box 26,28,48,16 #d0 0.9"}));
    for (const printedtext::TPrinted& row : std::vector<printedtext::TPrinted>{
             {"...", 26, 76, 1.0f}, {"ADD", 26, 28, 1.0f}, {"CHANGE", 26, 44, 1.0f}, {"CLEAR", 26, 60, 1.0f}})
        EXPECT_TRUE(Printed(row.text, row.x, row.y, row.alpha)) << row;
    EXPECT_FALSE(Printed("EXEC", 26, 76));

    // The middle row selected: one box above it, one below.
    Press(SDLK_DOWN);
    Draw();
    EXPECT_EQ(boxes.at(2), "box 26,28,48,16 #0 0.7");
    EXPECT_EQ(boxes.at(3), "box 26,60,48,16 #0 0.7");
    EXPECT_EQ(boxes.back(), "box 26,44,48,16 #d0 0.9");
}

TEST_F(ConsoleView, TheViewersWithNothingToShow)
{
    Open();
    peer->ViewMode() = 2;
    peer->ViewIndex() = 5;
    Draw();
    EXPECT_EQ(peer->ViewIndex(), -1);
    EXPECT_TRUE(Printed("Animation: 0/0", 10, 26));
    // Nothing to draw: the lines follow the index line, an empty one before
    // the total.
    EXPECT_TRUE(Printed("Invalid Animation", 10, 58)) << ::testing::PrintToString(texts);
    EXPECT_TRUE(Printed("Total size of all active animations in graphics memory: 0 Bytes", 10, 90));

    peer->ViewMode() = 1;
    peer->ViewIndex() = 1000;
    Draw();
    EXPECT_TRUE(Printed("Texture Is Empty", 10, 42)) << ::testing::PrintToString(texts);
}

// A game of its own, without fonts: a line height of 0.
TEST(ConsoleWithoutFont, DrawsNoOutputView)
{
    TComposedFileManager::ResetForTests();
    headless::THeadlessGame game;
    game.Control().SetWindowSize(640, 480);
    TConsole console;
    TConsoleTestPeer peer(console);
    ASSERT_TRUE(console.HandleKeyHit(wxString(), SDLK_TAB, 0));
    console.HandleKeyHit(wxString(), SDLK_ESCAPE, 0); // the verbs hidden
    peer.Run("HELP");
    ASSERT_FALSE(peer.Output().empty());
    game.Renderer().ClearCalls();
    console.Draw();
    std::vector<int> kinds;
    for (const TRenderCall& call : game.Renderer().Calls())
        kinds.push_back(call.kind);
    // The command band, 0 high, and nothing else.
    EXPECT_EQ(kinds, std::vector<int>{TRenderCall::eDrawBox});
    EXPECT_EQ(peer.OutputPage(), 0);
}

TEST(ConsoleAnimationsSize, CountsBytesThenKilobytesThenMegabytes)
{
    const std::pair<int64_t, const char*> rows[] = {
        {0, "0 Bytes"},       {9999, "9999 Bytes"}, {10000, "9 KB"}, {9999999, "9765 KB"},
        {10000000, "9 MB"}, {5368709120, "5120 MB"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TConsole::FormatAnimationsSize(row.first).utf8_string(),
                  std::string("Total size of all active animations in graphics memory: ") + row.second);
}

} // namespace
