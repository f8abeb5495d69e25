// The font manager: fonts held in order, the current font by record and by
// index, the forwards without a current font, splitting lists of texts and
// the two text-printing signals.
#include "font_fixture.h"

#include "qscommon/fontManager.h"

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

} // namespace
