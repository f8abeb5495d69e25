// The memory and frame diagram on the recording renderer: the exact boxes,
// lines and texts for a set fixed-memory list, resident size, Lua memory,
// atlas pages and sprite cache, the frame graph's colours and prints, and
// the edge cases (no resident size, no page in use, more entries than
// colours, huge counters). Texts are read back from the glyphs a test font
// draws: every glyph is 4 pixels wide at its own place on the sheet.
#include "controlFixture.h"

#include "baselib/diagnostic.h"
#include "graphicslib/texture.h"
#include "qscommon/fontManager.h"
#include "qsplayer/control/diagnosticDiagram.h"
#include "qsplayer/objects/actionGame.h"

#include <climits>
#include <tuple>

using namespace controltest;

namespace
{
constexpr int64_t kMiB = 1048576;
const wxString kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-";
constexpr int kGlyphWidth = 4;
constexpr int kGlyphHeight = 10;
constexpr int kLetterSpacing = 1;
constexpr int kSpaceWidth = 4;
constexpr int kLineHeight = kGlyphHeight + 2; // the vertical spacing is 2

class TFixedResident : public TMemoryStatReader
{
public:
    explicit TFixedResident(int64_t bytes) : m_bytes(bytes) {}
    int64_t ResidentBytes() const override { return m_bytes; }
    int64_t FreeBytes() const override { return 0; }

private:
    int64_t m_bytes;
};

struct Text
{
    std::string text;
    int x;
    int y;
    bool operator==(const Text& o) const { return std::tie(text, x, y) == std::tie(o.text, o.x, o.y); }
};
std::ostream& operator<<(std::ostream& out, const Text& t)
{
    return out << "\"" << t.text << "\"@(" << t.x << "," << t.y << ")";
}

struct Box
{
    wxRect rect;
    int colour;
    float alpha;
    bool operator==(const Box& o) const { return rect == o.rect && colour == o.colour && alpha == o.alpha; }
};
std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << "(" << b.rect.x << "," << b.rect.y << "," << b.rect.width << "," << b.rect.height << ") #"
               << std::hex << b.colour << std::dec << " " << b.alpha;
}

struct Line
{
    wxPoint from;
    wxPoint to;
    int colour;
    bool operator==(const Line& o) const { return from == o.from && to == o.to && colour == o.colour; }
};
std::ostream& operator<<(std::ostream& out, const Line& l)
{
    return out << Str(l.from) << "-" << Str(l.to) << " #" << std::hex << l.colour << std::dec;
}

class DiagnosticDiagram : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        TDiagnostic::ResetForTests();
        master = std::make_unique<TTestMasterControl>(log);
        master->SetWindowSize(1024, 1024);
        TQList fonts;
        fonts.push_back(NewFont());
        master->GetFontManager()->Initialize(fonts);
        TDiagnosticDiagram::SetActionCountSource([] { return 3; });
        TDiagnosticDiagram::SetLuaMemorySource([this] { return luaBytes; });
        // The font's sheet is loaded by its first print.
        int first = 0;
        master->GetFontManager()->SetCurrentFont(first);
        master->GetFontManager()->PrintText("A", eAlignLeft, wxPoint(0, 0), 1.0f);
        EXPECT_EQ(renderer->Count(TRenderCall::eDraw), 1);
    }
    void TearDown() override
    {
        if (ownPages)
        {
            for (TTextureHandle* page : TGraphicsInterface::textures)
                delete page;
            TGraphicsInterface::textures.swap(realPages);
        }
        TDiagnosticDiagram::SetActionCountSource(nullptr);
        TDiagnosticDiagram::SetLuaMemorySource(nullptr);
        TDiagnostic::ResetForTests();
        master.reset();
        ControlTest::TearDown();
    }

    TQuorvellanObject NewFont()
    {
        const wxFileName sheet = WritePng("glyphs.png", kGlyphWidth * static_cast<int>(kAlphabet.length()), kGlyphHeight);
        TQuorvellanObject font = database->CreateObject(eFonts, Game(), Fld::GameFontLinks);
        std::vector<wxRect> rects;
        for (size_t i = 0; i < kAlphabet.length(); ++i)
            rects.emplace_back(static_cast<int>(i) * kGlyphWidth, 0, kGlyphWidth, kGlyphHeight);
        font.SetValue(Fld::FontAlphabet, kAlphabet, eSendEventNever);
        font.SetValue(Fld::FontLetters, rects, eSendEventNever);
        TSprite sprite(sheet);
        sprite.SetTransparency(eTransparencyNone, 0);
        font.SetValue(Fld::FontSprite, sprite, eSendEventNever);
        font.SetValue(Fld::FontLetterSpacing, kLetterSpacing, eSendEventNever);
        font.SetValue(Fld::VerticalLetterSpacing, 2, eSendEventNever);
        font.SetValue(Fld::FontSpaceWidth, kSpaceWidth, eSendEventNever);
        font.SetValue(Fld::FontAutoLineBreak, false, eSendEventNever);
        font.SetValue(Fld::FontLineWidth, 100, eSendEventNever);
        font.SetValue(Fld::FontKerning, wxString(), eSendEventNever);
        return font;
    }

    // The pages sprites took so far (the font's sheet, cached sprites) are
    // put aside; the test adds pages of its own.
    void UseOwnPages()
    {
        realPages.swap(TGraphicsInterface::textures);
        ownPages = true;
    }
    static void AddPage(int side, int usedArea)
    {
        auto* page = new TTextureHandle(TRect(), 0, 0);
        page->width = static_cast<float>(side);
        page->height = static_cast<float>(side);
        page->bytesPerTexel = 4;
        page->usedArea = usedArea;
        TGraphicsInterface::textures.push_back(page);
    }

    // A sprite of width x height opaque texels, cached under `key`.
    TSpriteHandle* CachedSprite(const wxString& key, int width, int height)
    {
        std::vector<char> pixels(static_cast<size_t>(width) * height * 4, '\x7f');
        void* sprite = nullptr;
        EXPECT_TRUE(renderer->CreateSprite(&sprite, pixels.data(), width, height, 4, width * 4, true));
        auto* handle = static_cast<TSpriteHandle*>(sprite);
        renderer->AddToCache(key, handle);
        return handle;
    }

    void Draw()
    {
        renderer->ClearCalls();
        TDiagnosticDiagram::DrawDiagram(*master);
    }

    std::vector<Box> Boxes() const
    {
        std::vector<Box> boxes;
        for (const TRenderCall& call : renderer->Calls(TRenderCall::eDrawBox))
            boxes.push_back({call.destination, call.colour, call.alpha});
        return boxes;
    }
    std::vector<Line> Lines() const
    {
        std::vector<Line> lines;
        for (const TRenderCall& call : renderer->Calls(TRenderCall::eDrawLine))
        {
            EXPECT_EQ(call.alpha, 1.0f);
            lines.push_back({call.points.at(0), call.points.at(1), call.colour});
        }
        return lines;
    }
    // The printed texts: glyphs on one row that follow each other at the
    // letter step, with up to two spaces between, form one text.
    std::vector<Text> Texts() const
    {
        std::vector<Text> texts;
        int nextX = 0;
        for (const TRenderCall& call : renderer->Calls(TRenderCall::eDraw))
        {
            const wchar_t c = kAlphabet[static_cast<size_t>(call.source.x / kGlyphWidth)];
            const int x = call.destination.x;
            const int y = call.destination.y;
            const int gap = x - nextX;
            const int space = kSpaceWidth + kLetterSpacing;
            if (texts.empty() || texts.back().y != y || gap < 0 || gap > 2 * space || gap % space != 0)
                texts.push_back({"", x, y});
            else
                texts.back().text.append(static_cast<size_t>(gap / space), ' ');
            texts.back().text += static_cast<char>(c);
            nextX = x + kGlyphWidth + kLetterSpacing;
        }
        return texts;
    }

    std::unique_ptr<TTestMasterControl> master;
    std::vector<TTextureHandle*> realPages;
    bool ownPages = false;
    int64_t luaBytes = 0;
};

TEST_F(DiagnosticDiagram, MemoryAndTextureColumnsExactly)
{
    TDiagnostic::SetMemoryReader(std::make_unique<TFixedResident>(10 * kMiB));
    TDiagnostic::AddFixedMemory(2 * kMiB, "A");
    TDiagnostic::AddFixedMemory(-5, "B");
    luaBytes = kMiB;
    // A 2048 x 2048 page half used and an unused one; the cache holds a
    // sprite of 1 MiB nobody else uses and one of 256 KiB in use.
    // Pages of 1024 texels hold either sprite in one part.
    const int pageSide = max_tex_size;
    max_tex_size = 1024;
    renderer->ReleaseSprite(CachedSprite("unused", 512, 512));
    TSpriteHandle* inUse = CachedSprite("used", 256, 256);
    max_tex_size = pageSide;
    UseOwnPages();
    AddPage(2048, 2048 * 1024);
    AddPage(2048, 0);
    EXPECT_EQ(renderer->GetSpriteCache().GetUnusedSize(), kMiB);
    // The font's sheet is cached and in use too.
    const int64_t sheetBytes = kGlyphWidth * static_cast<int64_t>(kAlphabet.length()) * kGlyphHeight * 4;
    EXPECT_EQ(renderer->GetSpriteCache().GetUsedSize(), kMiB / 4 + sheetBytes);
    EXPECT_EQ(master->GetFontManager()->GetLineHeight(), kLineHeight);

    Draw();
    // s = 500 / 16 MiB: used 8 MiB gives 250, cached 1 MiB 31.25, in use
    // 256 KiB and the sheet 8.1.
    EXPECT_EQ(Boxes(), (std::vector<Box>{
                           {{10, 40, 30, 500}, 0xCCCCCC, 0.5f},
                           {{45, 55, 15, 20}, 0xFF0000, 1.0f},
                           {{10, 40, 30, 100}, 0xFF0000, 0.8f},
                           {{45, 153, 15, 20}, 0xFFFF00, 1.0f},
                           {{10, 138, 30, 0}, 0xFFFF00, 0.8f},
                           {{45, 165, 15, 20}, 0x00FF00, 1.0f},
                           {{10, 138, 30, 50}, 0x00FF00, 0.8f},
                           {{460, 40, 30, 500}, 0xCCCCCC, 0.5f},
                           {{460, 40, 30, 250}, 0xFF0000, 0.5f},
                           {{460, 40, 30, 31}, 0x0000FF, 0.5f},
                           {{460, 71, 30, 8}, 0x00FFFF, 0.5f},
                           {{495, 79, 10, 20}, 0x662DB0, 0.8f},
                           {{495, 91, 10, 20}, 0x65ACB1, 0.8f},
                       }));
    EXPECT_EQ(Texts(), (std::vector<Text>{
                           {"A 2MB", 60, 40},
                           {"B 0MB", 60, 138},
                           {"LUA 1MB", 60, 150},
                           {"Private Bytes  10MB", 40, 516},
                           {"Unknown Space  6MB", 40, 528},
                           {"3 Actions", 40, 540},
                           {"VRAM Bytes  16MB", 490, 40},
                           {"Wasted Space  8MB", 490, 52},
                           {"Cached  1MB", 510, 64},
                           {"Used  0MB", 510, 76},
                       }));
    EXPECT_TRUE(Lines().empty());

    // The list keeps "B" at 1 and loses the Lua entry.
    const auto& fixed = TDiagnostic::GetFixedMemory();
    ASSERT_EQ(fixed.size(), 2u);
    EXPECT_EQ(fixed[0].bytes, 2 * kMiB);
    EXPECT_EQ(fixed[1].name, "B");
    EXPECT_EQ(fixed[1].bytes, 1);
    renderer->ReleaseSprite(inUse);
}

TEST_F(DiagnosticDiagram, WithoutASetSourceTheRunningActionsAreCounted)
{
    TDiagnosticDiagram::SetActionCountSource(nullptr);
    const auto actionsText = [this] {
        Draw();
        for (const Text& text : Texts())
            if (text.text.find("Actions") != std::string::npos)
                return text.text;
        return std::string();
    };
    EXPECT_EQ(actionsText(), "0 Actions");
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(TGAction::AddRunningAction(database->CreateObject(eActions, Game(), Fld::GameActions)), nullptr);
    EXPECT_EQ(actionsText(), "2 Actions");
    TGAction::ClearActions();
    EXPECT_EQ(actionsText(), "0 Actions");
}

TEST_F(DiagnosticDiagram, LabelsOfEntriesOnePixelApartStayALineApart)
{
    // Each entry of R / 490 moves the offset by one pixel.
    TDiagnostic::SetMemoryReader(std::make_unique<TFixedResident>(490 * kMiB));
    for (const char* name : {"A", "B", "C"})
        TDiagnostic::AddFixedMemory(kMiB, name);
    Draw();
    std::vector<Text> labels;
    for (const Text& text : Texts())
        if (text.x == 60)
            labels.push_back(text);
    EXPECT_EQ(labels, (std::vector<Text>{{"A 1MB", 60, 40}, {"B 1MB", 60, 52}, {"C 1MB", 60, 64}, {"LUA 0MB", 60, 76}}));
    const std::vector<Box> boxes = Boxes();
    EXPECT_EQ(boxes[2], (Box{{10, 40, 30, 1}, 0xFF0000, 0.8f}));
    EXPECT_EQ(boxes[4], (Box{{10, 41, 30, 1}, 0xFFFF00, 0.8f}));
    EXPECT_EQ(boxes[6], (Box{{10, 42, 30, 1}, 0x00FF00, 0.8f}));
}

TEST_F(DiagnosticDiagram, FrameGraphColoursAndPrints)
{
    struct Frame
    {
        uint64_t time;
        uint64_t counter0;
        uint64_t counter2;
        int colour;
    };
    const std::vector<Frame> frames = {{20, 30, 1, 0x00FF00},  {21, 31, 2, 0x00FFFF},  {50, 0, 0, 0x00FFFF},
                                       {51, 0, 0, 0x0000FF},   {400, 0, 0, 0x0000FF}, {401, 5, 9, 0x7F00FF}};
    for (const Frame& frame : frames)
    {
        TDiagnostic::FrameStat(0, frame.counter0);
        TDiagnostic::FrameStat(2, frame.counter2);
        TDiagnostic::FrameStat(3, frame.time);
    }
    // The current frame's record is never drawn.
    TDiagnostic::FrameStat(3, 1);
    Draw();

    std::vector<Line> expected;
    for (size_t k = 0; k < frames.size(); ++k)
    {
        const int x = 10 + static_cast<int>(k);
        const Frame& f = frames[k];
        expected.push_back({{x, 960 - static_cast<int>(f.time)}, {x, 960}, f.colour});
        expected.push_back({{x, 960 - static_cast<int>(f.counter2)}, {x, 960}, 0xFF0000});
        expected.push_back({{x, 960 + static_cast<int>(f.counter0)}, {x, 960}, 0xFF0000});
    }
    EXPECT_EQ(Lines(), expected);
    std::vector<Text> graphTexts;
    for (const Text& text : Texts())
        if (text.y >= 560)
            graphTexts.push_back(text);
    EXPECT_EQ(graphTexts, (std::vector<Text>{{"31", 11, 980}, {"401", 15, 560}}));
}

TEST_F(DiagnosticDiagram, ColumnsDrawnByFramePosition)
{
    for (int position : {0, 1, 2})
    {
        TDiagnostic::ResetForTests();
        for (int i = 0; i < position; ++i)
            TDiagnostic::FrameStat(3, 16);
        Draw();
        EXPECT_EQ(Lines().size(), position == 2 ? 3u : 0u) << position;
    }
}

// No resident size, no page in use, more entries than colours and counters
// past int: drawn without overflow (the suite runs under UBSan).
TEST_F(DiagnosticDiagram, EdgeValues)
{
    TDiagnostic::SetMemoryReader(std::make_unique<TFixedResident>(0));
    for (int i = 0; i < 11; ++i)
        TDiagnostic::AddFixedMemory(kMiB, wxString::Format("E%d", i));
    luaBytes = INT64_MAX / 2;
    UseOwnPages();
    AddPage(2048, 0);
    const uint64_t huge = uint64_t(1) << 40;
    TDiagnostic::FrameStat(0, huge);
    TDiagnostic::FrameStat(2, huge);
    TDiagnostic::FrameStat(3, huge);
    TDiagnostic::FrameStat(3, 1);
    Draw();

    const std::vector<Box> boxes = Boxes();
    // Twelve entries (the Lua one last): bars of height 0 at the top, the
    // eleventh in the first colour again, the twelfth in the second.
    ASSERT_EQ(boxes.size(), 1u + 2 * 12 + 1 + 2);
    const int colours[10] = {0xFF0000, 0xFFFF00, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFFFF00, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(boxes[2 + 2 * i], (Box{{10, 40, 30, 0}, colours[i % 10], 0.8f})) << i;
    // Only the texture column's background; then the two legend boxes.
    EXPECT_EQ(boxes[25], (Box{{460, 40, 30, 500}, 0xCCCCCC, 0.5f}));
    EXPECT_EQ(boxes[26].colour, 0x662DB0);

    const std::vector<Text> texts = Texts();
    const auto has = [&](const Text& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has({"Private Bytes  0MB", 40, 516}));
    const long long unknownMiB = -(11 * kMiB + INT64_MAX / 2) / kMiB;
    EXPECT_TRUE(has({"Unknown Space  " + std::to_string(unknownMiB) + "MB", 40, 528}));
    EXPECT_TRUE(has({"VRAM Bytes  0MB", 490, 40}));
    EXPECT_TRUE(has({"2147483647", 10, 560}));
    EXPECT_TRUE(has({"2147483647", 10, 980}));
}
} // namespace
