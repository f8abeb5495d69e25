// The bitmap font: construction from its Fonts record, kerning, measuring,
// splitting, alignment and printing (checked on the recording renderer), and
// texts laid out once and drawn from their layout.
#include "font_fixture.h"

#include "graphicslib/paintControl.h"

#include <list>

using namespace fonttest;

namespace
{

// Each line gets its own brackets so that an empty line stays visible: the lines "abc" and "" give
// "[abc][]", which differs from "abc" alone.
std::string Show(const std::list<wxString>& lines)
{
    std::string out;
    for (const wxString& line : lines)
        out += "[" + line.utf8_string() + "]";
    return out;
}

// Writes every drawn letter as source rectangle, then destination rectangle, in drawing order.
// Comparing two such strings therefore checks glyph, place and sequence at once, and a failure
// prints the coordinates.
std::string Show(const std::vector<std::pair<wxRect, wxRect>>& drawn)
{
    std::string out;
    for (const auto& [source, destination] : drawn)
        out += wxString::Format("(%d,%d,%d,%d)->(%d,%d,%d,%d) ", source.x, source.y, source.width, source.height,
                                destination.x, destination.y, destination.width, destination.height)
                   .utf8_string();
    return out;
}

using CFont = FontTest;

// Letter spacing 1, space 3, line height 10, vertical spacing 2.
TEST_F(CFont, MeasuresAndSplitsLines)
{
    TCFont font(NewFont("Plain"));
    const struct
    {
        const wchar_t* text;
        // With -1 there is no limit and only break characters split. 0 is reached at once, so
        // every space splits. A word is not cut to fit: "abcabc" stays whole with a maximum of 5.
        int maxWidth;
        // Measured on the unsplit text, so maxWidth plays no part. The width is that of the widest
        // line, with spacing between letters but not after the last: "ab" is 4 + 1 + 5 = 10. The
        // height is 10 per line and 2 between lines: 22 for two, 34 for three.
        wxPoint size;
        // Measuring and splitting count repeated breaks differently: "\n\n" adds two lines to the
        // height but splits once, while "\r\n\r\n" keeps the blank line in both. A CR LF or LF CR
        // pair is one break for both.
        std::list<wxString> lines;
    } cases[] = {
        {L"", -1, {0, 10}, {L""}},
        {L"ab", -1, {10, 10}, {L"ab"}},
        {L"ab\r\nc", -1, {10, 22}, {L"ab", L"c"}},
        {L"ab\n\rc", -1, {10, 22}, {L"ab", L"c"}},
        {L"ab\n\nc", -1, {10, 34}, {L"ab", L"c"}},
        {L"ab\r\n\r\nc", -1, {10, 34}, {L"ab", L"", L"c"}},
        {L"abc\n", -1, {17, 22}, {L"abc", L""}},
        // A character the font lacks is measured as the space (3).
        {L"a?b", -1, {14, 10}, {L"a?b"}},
        {L"ab ab c", 0, {36, 10}, {L"ab", L"ab", L"c"}},
        // "ab ab" is 25 wide: reaching the maximum exactly breaks.
        {L"ab ab", 25, {25, 10}, {L"ab", L"ab"}},
        {L"ab ab", 26, {25, 10}, {L"ab ab"}},
        {L"abcabc", 5, {35, 10}, {L"abcabc"}},
        // A break character also counts towards the width before it breaks.
        {L"ab a\nb", 12, {19, 22}, {L"ab", L"a", L"b"}},
    };
    for (const auto& c : cases)
    {
        const wxString text(c.text);
        wxPoint size;
        font.GetTextDimension(text, size);
        EXPECT_EQ(size, c.size) << text;
        // The list starts with an entry because splitting appends to what the caller already has
        // and must not clear it.
        std::list<wxString> lines{L"kept"};
        font.SplitIntoLines(text, lines, c.maxWidth);
        std::list<wxString> expected = c.lines;
        expected.push_front(L"kept");
        EXPECT_EQ(Show(lines), Show(expected)) << text << " max " << c.maxWidth;
    }

    // The non-zero start shows that an empty list writes 0,0 instead of leaving the size alone. No
    // lines means no height, unlike an empty text, which counts as one line of 10.
    wxPoint size(5, 5);
    font.GetTextDimension(std::list<wxString>{}, size);
    EXPECT_EQ(size, wxPoint(0, 0));
    font.GetTextDimension(std::list<wxString>{L"ab", L"abc", L""}, size);
    EXPECT_EQ(size, wxPoint(17, 10 + 2 + 10 + 2 + 10));
}

// The font is built once and the record is changed afterwards. The later expectations hold only if
// the font looks these settings up in the record on each call; values copied at construction would
// fail them.
TEST_F(CFont, AutomaticLineBreakAndSpacingAreReadAtUse)
{
    TQuorvellanObject record = NewFont("Live");
    TCFont font(record);
    std::list<wxString> lines;
    font.PerformAutoLineBreak(L"ab ab", lines);
    EXPECT_EQ(Show(lines), "[ab ab]");

    record.SetValue(Fld::FontAutoLineBreak, true, eSendEventNever);
    record.SetValue(Fld::FontLineWidth, 15, eSendEventNever);
    // With this spacing "ab ab" is 4 + 5 + 3 + 4 + 5 less four gaps of 1, so 17. That passes the
    // line width of 15 and the text breaks at its space.
    record.SetValue(Fld::FontLetterSpacing, -1, eSendEventNever);
    record.SetValue(Fld::VerticalLetterSpacing, 5, eSendEventNever);
    lines.clear();
    font.PerformAutoLineBreak(L"ab ab", lines);
    EXPECT_EQ(Show(lines), "[ab][ab]");
    wxPoint size;
    font.GetTextDimension(L"ab\nab", size);
    // Each line is 4 - 1 + 5 = 8 wide, and the height is 10 + 5 + 10 = 25.
    EXPECT_EQ(size, wxPoint(8, 25));
    EXPECT_EQ(font.GetLineHeight(), 15);
    // The letter about to be placed comes first, the one before it second. Swapping them would
    // look up the kerning of the reversed pair.
    EXPECT_EQ(font.GetCharSpacing(L'b', L'a'), -1);
}

// A kerning value is negated and replaces the letter spacing instead of adding to it: "AV=2" gives
// -2, not 1 - 2. An entry with two characters is for that pair, one with a single character for
// whatever follows it, and the pair wins: "AV= -7|A=3" gives 7 before V and -3 before b. Of two
// entries for the same pair the later one counts.
TEST_F(CFont, KerningTexts)
{
    const wxString pairA = wxString(L"A") + wxUniChar(0x8000);
    // A malformed list drops every entry, so "A=3|AV==2" leaves the plain spacing of 1 even after
    // A. A malformed value drops only its own entry: "AV=2x|A=4" still applies A=4, also before V.
    // An empty entry spoils the list at the start or in the middle, but not at the end.
    const wxString listWarning = "Invalid kerning for font 'Kern' (id: %d). Kerning is ignored.";
    const wxString valueWarning = "Invalid kerning value in font 'Kern' (id: %d) for '%s'.";
    const struct
    {
        wxString kerning;
        wxString warning; // %s: the bad entry
        wxString badEntry;
        int afterAtoV;
        int afterAtoB;
        int afterBtoA;
    } cases[] = {
        {"AV=2", "", "", -2, 1, 1},
        {"A=3", "", "", -3, -3, 1},
        {"AV=2|AV=5", "", "", -5, 1, 1},
        {"AV= -7|A=3", "", "", 7, -3, 1},
        {"AV=x", valueWarning, "AV=x", 1, 1, 1},
        {"AV=2x|A=4", valueWarning, "AV=2x", -4, -4, 1},
        {"AVb=2", valueWarning, "AVb=2", 1, 1, 1},
        {"=2|bA=6", valueWarning, "=2", 1, 1, -6},
        {"A=3|AV==2", listWarning, "", 1, 1, 1},
        {"AV=2||bA=1", listWarning, "", 1, 1, 1},
        {"|AV=2", listWarning, "", 1, 1, 1},
        {"AV=2|", "", "", -2, 1, 1},
        {"AV=2||", "", "", -2, 1, 1},
        {pairA + "=4", "", "", 1, 1, 1},
    };
    for (const auto& c : cases)
    {
        TQuorvellanObject record = NewFont("Kern");
        record.SetValue(Fld::FontKerning, c.kerning, eSendEventNever);
        // The capture has to exist before the font, because the kerning is checked during
        // construction and the warning is logged there.
        TLogCapture log;
        TCFont font(record);
        const int id = record.GetId().GetObjectId();
        if (c.warning.empty())
            EXPECT_EQ(log.Count(eLogWarning), 0) << c.kerning;
        else
        {
            // The list warning has a placeholder for the id only, the value warning one for the
            // entry too. The arguments must match the format, hence two calls.
            const wxString expected = c.badEntry.empty() ? wxString::Format(c.warning, id)
                                                          : wxString::Format(c.warning, id, c.badEntry);
            EXPECT_EQ(log.Count(eLogWarning), 1) << c.kerning;
            EXPECT_TRUE(log.Has(eLogWarning, expected)) << c.kerning << " wants " << expected;
        }
        EXPECT_EQ(font.GetCharSpacing(L'V', L'A'), c.afterAtoV) << c.kerning;
        EXPECT_EQ(font.GetCharSpacing(L'b', L'A'), c.afterAtoB) << c.kerning;
        EXPECT_EQ(font.GetCharSpacing(L'A', L'b'), c.afterBtoA) << c.kerning;
    }

    // A pair whose second character is above 32767 has a key of its own.
    TQuorvellanObject record = NewFont("Kern");
    record.SetValue(Fld::FontKerning, pairA + "=4|" + wxString(wxUniChar(0x9000)) + "=9", eSendEventNever);
    TCFont font(record);
    EXPECT_EQ(font.GetKerningCount(), 2u);
    EXPECT_EQ(font.GetCharSpacing(static_cast<wchar_t>(0x8000), L'A'), -4);
    // 0x8001 is not covered by the entry for 0x8000, so the plain letter spacing of 1 applies.
    EXPECT_EQ(font.GetCharSpacing(static_cast<wchar_t>(0x8001), L'A'), 1);
    EXPECT_EQ(font.GetCharSpacing(L'a', static_cast<wchar_t>(0x9000)), -9);
}

// Three unusual alphabets: fewer rectangles than characters, none at all, and one that contains
// the space itself. The font is usable after each, because the space letter exists without a
// rectangle of its own.
TEST_F(CFont, ConstructionMessagesAndLetters)
{
    {
        TQuorvellanObject record = NewFont("Short");
        SetLetters(record, "abcdef", {{0, 0, 4, 9}, {4, 0, 5, 9}});
        TLogCapture log;
        TCFont font(record);
        EXPECT_TRUE(log.Has(eLogMessage,
                            wxString::Format("Font \"Short\" (Id: %d): Number of font characters does not match "
                                             "with alphabet. Alphabet has 6 characters, but there are 2 characters "
                                             "in the font picture.",
                                             record.GetId().GetObjectId())));
        // Characters are matched to rectangles in order, so c to f get no letter, and asking for c
        // yields the space with its width of 3.
        EXPECT_EQ(font.GetLetterCount(), 3u); // a, b and the space
        EXPECT_EQ(font.GetGlyphHeight(), 9);
        EXPECT_EQ(font.GetLetter(L'c').character, L' ');
        EXPECT_EQ(font.GetCharWidth(L'c'), 3);
    }
    {
        TQuorvellanObject record = NewFont("Empty");
        SetLetters(record, "", {});
        TLogCapture log;
        TCFont font(record);
        EXPECT_TRUE(log.Has(eLogMessage, wxString::Format("Font 'Empty' (id: %d) does not have a single character.",
                                                          record.GetId().GetObjectId())));
        EXPECT_EQ(font.GetLetterCount(), 1u);
        EXPECT_EQ(font.GetGlyphHeight(), 0);
        // With no glyph height, only the vertical spacing of 2 remains.
        EXPECT_EQ(font.GetLineHeight(), 2);
        wxPoint size;
        font.GetTextDimension(L"ab", size);
        // Both characters fall back to the space: 3 + 1 + 3 = 7.
        EXPECT_EQ(size, wxPoint(7, 0));
    }
    {
        // A space in the alphabet: its rectangle is ignored. A code below the
        // space's (a tab) is the fallback letter.
        TQuorvellanObject record = NewFont("Spaced", {{L'a', 4}, {L' ', 6}, {L'\t', 2}, {L'w', 130}});
        TLogCapture log;
        TCFont font(record);
        EXPECT_EQ(log.Count(-1), 0);
        const TLetter space = font.GetLetter(L' ');
        EXPECT_EQ(space.rect, wxRect(0, 0, 0, 0));
        // The advance is the record's space width of 3, not the 6 given for the space in the
        // alphabet.
        EXPECT_EQ(space.advance, 3);
        EXPECT_EQ(font.GetLetter(L'?').character, L'\t');
        EXPECT_EQ(font.GetCharWidth(L'w'), 130);
        wxPoint size;
        font.GetTextDimension(L"ww", size);
        // 130 + 1 + 130 = 261, and the second letter starts at 131. A width of 130 does not fit a
        // signed 8-bit value, so storing it in one would break these checks.
        EXPECT_EQ(size, wxPoint(261, 10));
        font.PrintText(L"ww", eAlignLeft, wxPoint(0, 0), 1);
        const auto drawn = Drawn();
        // Must be an assertion that ends the test, since the next line indexes the second element.
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[1].second.x, 131);
    }
}

// Here x is the given position, w the line's width and b the block's. The two alignments named for
// a centre position put the block's middle on x: left starts at 100 - 15 = 85, right at 100 + 15 -
// 10 = 105.
TEST_F(CFont, AlignmentStartPositions)
{
    const struct
    {
        int alignment;
        int x, w, b;
        // Halves round down, below zero too: w = 11 gives 100 - 5 = 95, w = -3 gives 100 + 2 =
        // 102. Centring from a left position halves the difference b - w, so 10 - 13 = -3 gives
        // 98. The alignment value 7 yields 0, not x.
        int start;
    } cases[] = {
        {eAlignLeft, 100, 10, 30, 100},
        {eAlignRight, 100, 10, 30, 90},
        {eAlignCentered, 100, 11, 30, 95},
        {eAlignCentered, 100, -3, 30, 102},
        {eAlignLeftWithCenterPos, 100, 10, 31, 85},
        {eAlignRightWithCenterPos, 100, 10, 31, 105},
        {eAlignCenteredWithLeftPos, 100, 10, 31, 110},
        {eAlignCenteredWithLeftPos, 100, 13, 10, 98},
        {7, 100, 10, 30, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCFont::GetTextStartPos(static_cast<TextAlignmentEnum>(c.alignment), c.x, c.w, c.b), c.start)
            << "alignment " << c.alignment << " w " << c.w << " b " << c.b;
}

TEST_F(CFont, PrintsEachLetterAtThePen)
{
    TQuorvellanObject record = NewFont("Print");
    record.SetValue(Fld::FontKerning, wxString("AV=3"), eSendEventNever);
    TCFont font(record);

    // Left: kerning, a space that is never drawn, a missing letter drawn as
    // nothing (the space is the fallback), a CR LF break.
    font.PrintText(L"AV a?b\r\nc", eAlignLeft, wxPoint(10, 20), 0.5f);
    // A is 7 wide, and the kerning of -3 stands in for the letter spacing, so V starts at 14.
    const int v = 10 + 7 - 3;
    // The undrawn space still moves the pen: V's 8, spacing 1, the space's 3 and spacing 1 put the
    // letter at 27.
    const int a = v + 8 + 1 + 3 + 1;
    const int b = a + 4 + 1 + 3 + 1;
    EXPECT_EQ(Show(Drawn()), Show({At(L'A', 10, 20), At(L'V', v, 20), At(L'a', a, 20), At(L'b', b, 20),
                                   At(L'c', 10, 32)}));
    for (const TRenderCall& call : renderer.Calls(TRenderCall::eDraw))
    {
        EXPECT_FLOAT_EQ(call.alpha, 0.5f);
        EXPECT_EQ(call.colour, -1);
    }

    // Centred: each line on x by its own width ("ab" 10, "abab" 21).
    renderer.ClearCalls();
    // The second line is 21 wide and starts at 100 - 10 = 90; its letters follow at 95, 101 and
    // 106.
    font.PrintText(L"ab\nabab", eAlignCentered, wxPoint(100, 0), 1);
    EXPECT_EQ(Show(Drawn()), Show({At(L'a', 95, 0), At(L'b', 100, 0), At(L'a', 90, 12), At(L'b', 95, 12),
                                   At(L'a', 101, 12), At(L'b', 106, 12)}));

    // Prepared lines: only as many as there are widths; the block is centred
    // on x and each line right-aligned inside it; a break character inside a
    // line is the fallback letter.
    renderer.ClearCalls();
    // The widths are taken as given, not measured: "a\nb" would measure 14 but is placed by 20.
    // The block is as wide as the largest, 20, so its right edge is 50 + 10 = 60 and the lines
    // start at 60 - 20 = 40 and 60 - 6 = 54. The third line has no width and is not drawn.
    font.PrintTextLines({L"a\nb", L"c", L"a"}, {20, 6}, eAlignRightWithCenterPos, wxPoint(50, 5), 1);
    EXPECT_EQ(Show(Drawn()), Show({At(L'a', 40, 5), At(L'b', 40 + 4 + 1 + 3 + 1, 5), At(L'c', 54, 17)}));
    renderer.ClearCalls();
    font.PrintTextLines({L"a"}, {}, eAlignLeft, wxPoint(0, 0), 1);
    EXPECT_TRUE(Drawn().empty());
}

// A laid-out text draws exactly what printing it draws, wherever the view
// is: moved, scrolled, small, scaled up or down, with letters and whole
// lines outside it, with kerning that sends the pen back, in every
// alignment; prepared lines likewise. Drawing a layout lays nothing out.
TEST_F(CFont, ALayoutDrawsWhatPrintingDrawsWhereverTheViewIs)
{
    TQuorvellanObject record = NewFont("Layout");
    // After "c" the pen goes 90 back; between V and b 40 on.
    record.SetValue(Fld::FontKerning, wxString("AV=3|Vb=-40|c=90"), eSendEventNever);
    wxString text;
    std::list<wxString> lines;
    // The pattern has 19 characters and each row starts 7 further into it, so neighbouring rows
    // differ and a letter taken from the wrong line shows up.
    const wxString pattern = L"abcAV bAVc aab VVcA";
    for (int line = 0; line < 60; ++line)
    {
        wxString row;
        for (int column = 0; column < 100; ++column)
            row += pattern[static_cast<size_t>(line * 7 + column) % pattern.length()];
        text += row + (line % 9 == 4 ? L"\r\n" : L"\n");
        lines.push_back(row);
    }
    const struct
    {
        short size;
        wxPoint origin;
        wxPoint scroll;
        wxSize visible;
    } views[] = {
        {100, {0, 0}, {0, 0}, {640, 480}},       {100, {5, 7}, {130, 90}, {60, 30}},
        {250, {0, 0}, {400, 300}, {50, 50}},     {100, {0, 0}, {-100, -50}, {80, 40}},
        {100, {0, 0}, {5000, 5000}, {10, 10}},   {40, {3, -2}, {0, 700}, {100, 20}},
        {0, {0, 0}, {0, 0}, {640, 480}},
    };
    const TextAlignmentEnum alignments[] = {eAlignLeft,           eAlignRight,
                                            eAlignCentered,       eAlignLeftWithCenterPos,
                                            eAlignRightWithCenterPos, eAlignCenteredWithLeftPos};
    // Two empty drawings compare equal, so the letters are counted to prove that the comparisons
    // below had something to compare.
    size_t shown = 0;
    for (const auto& view : views)
    {
        TSprite sprite(sheet);
        sprite.SetTransparency(eTransparencyNone, 0);
        sprite.SetPosition(wxPoint(0, 0), view.size);
        record.SetValue(Fld::FontSprite, sprite, eSendEventNever);
        TCFont font(record);
        TTextLayout layout, linesLayout;
        // Both layouts are made before the view is set up and then serve all 18 combinations of
        // alignment and position, so nothing in them may depend on either.
        font.LayOutText(text, layout);
        std::vector<int> widths;
        for (const wxString& line : lines)
        {
            wxPoint size;
            font.GetTextDimension(line, size);
            // The extra 3 makes the given width differ from the measured one, so a layout that
            // aligned by its own measuring would not match the printed lines.
            widths.push_back(size.x + 3);
        }
        font.LayOutLines(lines, widths, false, linesLayout);
        TPaintControl control;
        control.InitControl(100000, 100000);
        control.SetVisibleSize(view.visible.x, view.visible.y);
        control.SetOrigin(view.origin.x, view.origin.y);
        control.SetScrollPos(view.scroll);
        control.SetCurrent();
        for (const TextAlignmentEnum alignment : alignments)
            for (const wxPoint& position : {wxPoint(10, 20), wxPoint(-300, -100), wxPoint(700, 400)})
            {
                SCOPED_TRACE(testing::Message() << "size " << view.size << " scroll " << view.scroll.x << ","
                                                << view.scroll.y << " alignment " << alignment << " at "
                                                << position.x << "," << position.y);
                renderer.ClearCalls();
                font.PrintText(text, alignment, position, 0.5f);
                const auto printed = Drawn();
                renderer.ClearCalls();
                font.PrintTextLines(lines, widths, alignment, position, 0.5f);
                const auto printedLines = Drawn();
                // Read after both prints and before the layouts are drawn, so the check below
                // covers just the two DrawLayout calls.
                const unsigned long long laidOut = TCFont::GetCharactersLaidOut();
                renderer.ClearCalls();
                font.DrawLayout(layout, alignment, position, 0.5f);
                EXPECT_EQ(Drawn(), printed);
                renderer.ClearCalls();
                font.DrawLayout(linesLayout, alignment, position, 0.5f);
                EXPECT_EQ(Drawn(), printedLines);
                EXPECT_EQ(TCFont::GetCharactersLaidOut(), laidOut);
                shown += printed.size();
            }
    }
    EXPECT_GT(shown, 1000u);
}

// A layout knows the font and settings it was made with: another font, a
// change of the letter or vertical spacing, and for lines the font broke a
// change of its line break, need a new one; the size is what measuring
// gives.
TEST_F(CFont, ALayoutIsTheFontsAsLongAsItsSettingsStay)
{
    TQuorvellanObject record = NewFont("Kept");
    TCFont font(record);
    // Built from the same record with equal settings, yet it does not accept the first font's
    // layout: a layout belongs to the font object that made it, and drawing it with another draws
    // nothing.
    TCFont other(record);
    const wxString text = L"ab cab\nAV";
    TTextLayout layout, broken;
    EXPECT_FALSE(font.IsLaidOutFor(layout));
    font.LayOutText(text, layout);
    wxPoint size;
    font.GetTextDimension(text, size);
    EXPECT_EQ(layout.GetSize(), size);
    std::list<wxString> lines;
    font.PerformAutoLineBreak(text, lines);
    font.LayOutLines(lines, {10, 20}, true, broken);
    font.GetTextDimension(lines, size);
    EXPECT_EQ(broken.GetSize(), size);
    // The given widths are kept for alignment only; the size above still comes from measuring the
    // lines.
    EXPECT_EQ(broken.GetLineWidths(), (std::vector<int>{10, 20}));
    EXPECT_TRUE(font.IsLaidOutFor(layout));
    EXPECT_TRUE(font.IsLaidOutFor(broken));
    EXPECT_FALSE(other.IsLaidOutFor(layout));
    renderer.ClearCalls();
    other.DrawLayout(layout, eAlignLeft, wxPoint(0, 0), 1);
    EXPECT_TRUE(Drawn().empty());

    // The changes build on each other, as the record is not reset. The line width is therefore
    // changed once with the automatic break off, where it does not matter, and once with it on,
    // where it does.
    const struct
    {
        int field;
        int value;
        bool layoutStays;
    } changes[] = {
        {Fld::FontLetterSpacing, 2, false},
        {Fld::VerticalLetterSpacing, 5, false},
        {Fld::FontLineWidth, 7, true},   // no automatic line break: the width is not used
        {Fld::FontAutoLineBreak, 1, true},
        {Fld::FontLineWidth, 9, true},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.field);
        // Both layouts are made anew in each pass, so a layout outdated by an earlier change
        // cannot hide the effect of this one.
        font.LayOutText(text, layout);
        font.LayOutLines(lines, {10, 20}, true, broken);
        if (change.field == Fld::FontAutoLineBreak)
            record.SetValue(change.field, change.value != 0, eSendEventNever);
        else
            record.SetValue(change.field, change.value, eSendEventNever);
        EXPECT_EQ(font.IsLaidOutFor(layout), change.layoutStays);
        // The line break counts once it is on.
        EXPECT_EQ(font.IsLaidOutFor(broken),
                  change.layoutStays && !(change.field == Fld::FontAutoLineBreak ||
                                          (change.field == Fld::FontLineWidth && change.value == 9)));
    }
}

} // namespace
