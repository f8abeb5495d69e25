// The font manager: fonts held in order, the current font by record and by
// index, the forwards without a current font, splitting lists of texts, the
// two text-printing signals, and printed texts laid out once.
#include "font_fixture.h"

#include "qscommon/fontManager.h"

#include <functional>
#include <list>

using namespace fonttest;

namespace
{

class FontManager : public FontTest
{
protected:
    // `count` standard fonts, listed in order.
    TQList Fonts(int count)
    {
        TQList list;
        for (int i = 0; i < count; ++i)
            list.push_back(NewFont(wxString::Format("F%d", i).utf8_str()));
        return list;
    }
};

TEST_F(FontManager, CurrentFontByIndexWrapsAndWritesBack)
{
    TFontManager manager;
    int index = 5;
    manager.SetCurrentFont(index);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(manager.GetCurrentFont(), nullptr);

    const TQList fonts = Fonts(3);
    manager.Initialize(fonts);
    const struct
    {
        int index;
        int selected;
    } cases[] = {{-1, 2}, {-7, 2}, {7, 1}, {3, 0}, {1, 1}};
    for (const auto& c : cases)
    {
        index = c.index;
        manager.SetCurrentFont(index);
        EXPECT_EQ(index, c.selected) << c.index;
        ASSERT_NE(manager.GetCurrentFont(), nullptr);
        EXPECT_TRUE(*manager.GetCurrentFont() == *fonts.at(c.selected)) << c.index;
    }
}

TEST_F(FontManager, CurrentFontByRecordAndSecondInitialize)
{
    TFontManager manager;
    const TQList first = Fonts(2);
    manager.Initialize(first);
    EXPECT_EQ(manager.GetCurrentFont(), nullptr);
    manager.SetCurrentFont(*first.at(1));
    ASSERT_NE(manager.GetCurrentFont(), nullptr);
    EXPECT_TRUE(*manager.GetCurrentFont() == *first.at(1));
    EXPECT_EQ(manager.GetLineHeight(), 12);

    // A second call keeps the first fonts and leaves none current.
    const TQList second = Fonts(1);
    manager.Initialize(second);
    EXPECT_EQ(manager.GetFontCount(), 3);
    EXPECT_EQ(manager.GetCurrentFont(), nullptr);
    manager.SetCurrentFont(*second.at(0));
    EXPECT_TRUE(*manager.GetCurrentFont() == *second.at(0));

    // A record no font was built from: none current, nothing printed,
    // nothing measured or split.
    const TQuorvellanObject stranger = NewFont("Stranger");
    manager.SetCurrentFont(stranger);
    EXPECT_EQ(manager.GetCurrentFont(), nullptr);
    manager.PrintText(L"ab", eAlignLeft, wxPoint(0, 0), 1);
    manager.PrintTextLines({L"ab"}, {10}, eAlignLeft, wxPoint(0, 0), 1);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(manager.GetLineHeight(), 0);
    wxPoint size(3, 3);
    manager.GetTextDimension(L"ab", size);
    EXPECT_EQ(size, wxPoint(0, 0));
    size = wxPoint(3, 3);
    manager.GetTextDimension(std::list<wxString>{L"ab"}, size);
    EXPECT_EQ(size, wxPoint(0, 0));
    std::list<wxString> lines{L"x"};
    manager.PerformAutoLineBreak(L"a\nb", lines);
    manager.SplitTexts(lines, 0);
    EXPECT_EQ(lines, std::list<wxString>{L"x"});
}

TEST_F(FontManager, SplitTextsReplacesTextsByTheirLines)
{
    TFontManager manager;
    manager.Initialize(Fonts(1));
    int index = 0;
    manager.SetCurrentFont(index);
    // The font's own automatic line break plays no part.
    manager.GetCurrentFont()->SetValue(Fld::FontAutoLineBreak, true, eSendEventNever);
    manager.GetCurrentFont()->SetValue(Fld::FontLineWidth, 1, eSendEventNever);
    // "ab ab" is 25 wide; the line feed counts towards the width before it
    // breaks, so the second text breaks at its space too.
    std::list<wxString> texts{L"ab ab", L"ab ab\nc", L"abc"};
    manager.SplitTexts(texts, 26);
    EXPECT_EQ(texts, (std::list<wxString>{L"ab ab", L"ab", L"ab", L"c", L"abc"}));
}

TEST_F(FontManager, PrintSignals)
{
    TFontManager manager;
    manager.Initialize(Fonts(1));
    TSignalData reply;

    // Without a current font nothing is printed; the reply still comes.
    TSignalData lines(eSignalPrintTextLines);
    lines.text = L"ab\n\nabab\n";
    lines.SetPoint(wxPoint(100, 7));
    manager.Signal(lines, reply);
    EXPECT_EQ(reply.id, eSignalPrintTextLines);
    EXPECT_TRUE(Drawn().empty());

    int index = 0;
    manager.SetCurrentFont(index);
    manager.Signal(lines, reply);
    EXPECT_EQ(reply.id, eSignalPrintTextLines);
    EXPECT_EQ(Drawn(), (std::vector<std::pair<wxRect, wxRect>>{At(L'a', 95, 7), At(L'b', 100, 7),
                                                                At(L'a', 90, 19), At(L'b', 95, 19),
                                                                At(L'a', 101, 19), At(L'b', 106, 19)}));

    renderer.ClearCalls();
    TSignalData empty(eSignalPrintTextLines);
    empty.text = L"\n";
    reply.id = 99;
    manager.Signal(empty, reply);
    EXPECT_EQ(reply.id, eSignalPrintTextLines);
    EXPECT_TRUE(Drawn().empty());

    TSignalData centred(eSignalPrintText);
    centred.text = L"ab\nc";
    centred.SetPoint(wxPoint(20, 0));
    manager.Signal(centred, reply);
    EXPECT_EQ(reply.id, eSignalPrintText);
    EXPECT_EQ(Drawn(), (std::vector<std::pair<wxRect, wxRect>>{At(L'a', 15, 0), At(L'b', 20, 0), At(L'c', 17, 12)}));

    reply.id = 99;
    manager.Signal(TSignalData(eSignalSoundIsPlaying), reply);
    EXPECT_EQ(reply.id, 0);
}

// Printing the same text again draws it from its layout: it is laid out
// once, and again only when the text, the current font or a spacing the
// layout depends on changes; measuring a printed text measures nothing.
// What is drawn is always what the font draws printing the text anew.
TEST_F(FontManager, APrintedTextIsLaidOutOnceUntilItOrItsFontChanges)
{
    TFontManager manager;
    TQList fonts = Fonts(2);
    manager.Initialize(fonts);
    int index = 0;
    manager.SetCurrentFont(index);
    wxString text = L"abc Vab\r\nAV c\nbb";
    const wxPoint at(40, 30);

    // Prints through the manager `frames` times; false when a print drew
    // otherwise than the font does printing the text anew, or measured
    // otherwise. The characters laid out by the manager's prints.
    const auto frames = [&](int count, unsigned long long& laidOut) {
        renderer.ClearCalls();
        manager.GetCurrentFont()->PrintText(text, eAlignCentered, at, 1);
        const auto expected = Drawn();
        wxPoint expectedSize;
        manager.GetCurrentFont()->GetTextDimension(text, expectedSize);
        const unsigned long long before = TCFont::GetCharactersLaidOut();
        bool same = !expected.empty();
        for (int frame = 0; frame < count; ++frame)
        {
            renderer.ClearCalls();
            wxPoint size;
            manager.GetTextDimension(text, size);
            manager.PrintText(text, eAlignCentered, at, 1);
            same = same && Drawn() == expected && size == expectedSize;
        }
        laidOut = TCFont::GetCharactersLaidOut() - before;
        return same;
    };

    unsigned long long laidOut = 0;
    EXPECT_TRUE(frames(1, laidOut));
    EXPECT_GE(laidOut, text.length());
    EXPECT_TRUE(frames(50, laidOut));
    EXPECT_EQ(laidOut, 0u);

    const struct
    {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"another text", [&] { text = L"VVV ccc"; }},
        {"the letter spacing", [&] { manager.GetCurrentFont()->SetValue(Fld::FontLetterSpacing, 4, eSendEventNever); }},
        {"the vertical spacing",
         [&] { manager.GetCurrentFont()->SetValue(Fld::VerticalLetterSpacing, -3, eSendEventNever); }},
        {"another font", [&] {
             int next = 1;
             manager.SetCurrentFont(next);
         }},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.change);
        change.apply();
        EXPECT_TRUE(frames(1, laidOut));
        EXPECT_GE(laidOut, text.length());
        EXPECT_TRUE(frames(20, laidOut));
        EXPECT_EQ(laidOut, 0u);
    }

    // The subtitle lines likewise.
    TSignalData lines(eSignalPrintTextLines);
    lines.text = L"ab\nc ab";
    lines.SetPoint(wxPoint(100, 7));
    TSignalData reply;
    renderer.ClearCalls();
    manager.Signal(lines, reply);
    const auto subtitle = Drawn();
    EXPECT_FALSE(subtitle.empty());
    const unsigned long long before = TCFont::GetCharactersLaidOut();
    for (int frame = 0; frame < 20; ++frame)
    {
        renderer.ClearCalls();
        manager.Signal(lines, reply);
        EXPECT_EQ(Drawn(), subtitle);
    }
    EXPECT_EQ(TCFont::GetCharactersLaidOut(), before);
}

// The manager keeps the texts printed last, up to its bounds: a text
// printed long before is laid out again, and draws as before.
TEST_F(FontManager, OnlyTheTextsPrintedLastAreKept)
{
    TFontManager manager;
    manager.Initialize(Fonts(1));
    int index = 0;
    manager.SetCurrentFont(index);
    const auto print = [&](const wxString& text) {
        renderer.ClearCalls();
        const unsigned long long before = TCFont::GetCharactersLaidOut();
        manager.PrintText(text, eAlignLeft, wxPoint(0, 0), 1);
        return TCFont::GetCharactersLaidOut() - before;
    };
    const wxString first = L"abc";
    print(first);
    const auto drawn = Drawn();
    EXPECT_EQ(print(first), 0u);
    // More texts than are kept.
    for (size_t i = 0; i < TFontManager::kKeptTexts; ++i)
        print(wxString::Format("a%zu", i));
    EXPECT_GT(print(first), 0u);
    EXPECT_EQ(Drawn(), drawn);
    // More characters than are kept: the long text stays while it is the
    // last, and goes for the next.
    const wxString longText(L'b', TFontManager::kKeptCharacters + 5);
    EXPECT_GT(print(longText), 0u);
    EXPECT_EQ(print(longText), 0u);
    EXPECT_GT(print(first), 0u);
    EXPECT_GT(print(longText), 0u);
}

} // namespace
