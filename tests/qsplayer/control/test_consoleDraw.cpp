// The console's drawing over the frame: the memory and frame diagram while
// Home has switched it on, whether the console is open or closed.
#include "consolePeer.h"

#include "baselib/diagnostic.h"
#include "qsplayer/control/diagnosticDiagram.h"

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

} // namespace
