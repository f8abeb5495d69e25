/*
 * Turns a font record into letter and kerning tables, then measures, breaks and draws text with
 * them. Measuring, splitting, direct printing and laying out all take a letter's advance from
 * Lookup and the gap before it from Spacing, so they agree on where letters fall. Direct printing
 * works out pen positions on every call, while a layout stores them once and drawing it only adds
 * the anchor and alignment. A caller keeping a layout asks IsLaidOutFor before drawing, since
 * spacings are read live from the record but the tables are fixed at construction. A process-wide
 * counter adds up the characters processed.
 */
#include "qscommon/cfont.h"

#include "baselib/log.h"
#include "qstables/fieldNumbers.h"

#include <algorithm>
#include <climits>

namespace
{

bool IsBreak(wchar_t c)
{
    return c == L'\n' || c == L'\r';
}

// Halves downwards (an arithmetic shift right by one): -3 gives -2.
int HalfDown(int64_t value)
{
    // Plain division rounds toward zero and would give -1 for -3; the negative branch computes
    // -((1 + 3) / 2) = -2, so centring rounds the same way on both sides of zero.
    return static_cast<int>(value >= 0 ? value / 2 : -((1 - value) / 2));
}

// Saturates instead of wrapping: sums are kept in 64 bits and pass through here when they become
// an int width, height or position.
int Clamp(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// The parts of `text` between `separator`s; empty parts count except when
// nothing but separators follows them ("a||b" three parts, "|a" two, "a|"
// and "a||" one).
std::vector<wxString> SplitParts(const wxString& text, wchar_t separator)
{
    std::vector<wxString> parts;
    size_t start = 0;
    // The loop runs one step past the last character so that the final part is closed too; the end
    // test comes first, so text[i] is not read there.
    for (size_t i = 0; i <= text.length(); ++i)
    {
        if (i == text.length() || static_cast<wchar_t>(text[i]) == separator)
        {
            parts.push_back(text.Mid(start, i - start));
            start = i + 1;
        }
    }
    // An empty text yields one empty part above and loses it here, so it ends up with no parts at
    // all.
    while (!parts.empty() && parts.back().empty())
        parts.pop_back();
    return parts;
}

// A decimal integer: leading blanks, an optional sign, digits and nothing
// after them. The value is truncated to 32 bits.
bool ParseKerningValue(const wxString& text, int32_t& value)
{
    long long parsed = 0;
    // `value` is left untouched on failure. A number that fits 64 bits but not 32 is accepted and
    // cut: "4294967298" gives 2.
    if (!text.ToLongLong(&parsed, 10))
        return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(parsed)));
    return true;
}

// Packs a pair into one map key: A (65) before V (86) gives 65 + 65536 x 86 = 5636161. A
// one-character entry uses the bare code, 65 for A, so both kinds share one table.
int64_t PairKey(wchar_t previous, wchar_t current)
{
    return static_cast<int64_t>(static_cast<uint32_t>(previous)) +
           65536 * static_cast<int64_t>(static_cast<uint32_t>(current));
}

} // namespace

unsigned long long TCFont::s_charactersLaidOut = 0;

namespace
{
// Incremented before use, so the first font gets 1 and 0 stays free to mark a layout that no font
// has made.
uint64_t s_lastSerial = 0;
} // namespace

TCFont::TCFont(const TQuorvellanObject& record) : TQuorvellanObject(record), m_serial(++s_lastSerial)
{
    std::vector<wxRect> rects;
    GetRects(Fld::FontLetters, rects);
    const wxString alphabet = GetStr(Fld::FontAlphabet);
    m_picture.Set(GetSprite(Fld::FontSprite));

    // Characters and rectangles are paired by index, and whatever the longer list has left over is
    // ignored. If the alphabet repeats a character, its last rectangle wins.
    const size_t count = std::min(alphabet.length(), rects.size());
    for (size_t i = 0; i < count; ++i)
    {
        const wchar_t c = alphabet[i];
        m_letters[c] = TLetter{c, rects[i], rects[i].width};
    }
    const wxString name = wxString(GetName());
    const int number = GetId().GetObjectId();
    // A mismatch is only logged; the font goes on with the pairs made above.
    if (alphabet.length() != rects.size())
        QLOG_MESSAGE("Font \"%s\" (Id: %d): Number of font characters does not match with alphabet. Alphabet has "
                     "%d characters, but there are %d characters in the font picture.",
                     name, number, static_cast<int>(alphabet.length()), static_cast<int>(rects.size()));
    if (rects.empty())
    {
        QLOG_MESSAGE("Font '%s' (id: %d) does not have a single character.", name, number);
        m_lineHeight = 0;
    }
    else
        m_lineHeight = rects.front().height;

    // The space is never drawn; it only moves the pen.
    m_letters[L' '] = TLetter{L' ', wxRect(0, 0, 0, 0), GetInt(Fld::FontSpaceWidth)};

    const wxString kerning = GetStr(Fld::FontKerning);
    if (!kerning.empty())
        ParseKerning(kerning);

    // These pointers, and the fallback below, point into the nodes of m_letters, which a std::map
    // does not move. They are taken only after the last insertion, the space included; removing or
    // rebuilding letters later would leave them dangling.
    m_low.assign(256, nullptr);
    for (const auto& entry : m_letters)
        if (static_cast<uint32_t>(entry.first) < m_low.size())
            m_low[static_cast<uint32_t>(entry.first)] = &entry.second;
    // The space was inserted unconditionally, so the map has a first entry even when the record
    // gave no letters.
    m_fallback = &m_letters.begin()->second;
}

TCFont::~TCFont() = default;

// Splits the text at '|' into entries and each entry at '=' into characters and value. The two
// kinds of error weigh differently: an entry without exactly two parts discards the whole table,
// while a bad value or character count skips just that entry.
void TCFont::ParseKerning(const wxString& text)
{
    for (const wxString& entry : SplitParts(text, L'|'))
    {
        const std::vector<wxString> parts = SplitParts(entry, L'=');
        // "A=" lands here, because SplitParts drops the trailing empty part and leaves one. So
        // does an empty entry in the middle, as in "AV=2||A=3", but a single '|' at the end does
        // no harm.
        if (parts.size() != 2)
        {
            QLOG_WARNING("Invalid kerning for font '%s' (id: %d). Kerning is ignored.", wxString(GetName()),
                         GetId().GetObjectId());
            // Entries already stored are dropped as well, so the font falls back to plain letter
            // spacing everywhere.
            m_kerning.clear();
            return;
        }
        int32_t value = 0;
        const size_t length = parts[0].length();
        // "=2" has two parts but an empty first one, so it is skipped here without losing the rest
        // of the table.
        if (length < 1 || length > 2 || !ParseKerningValue(parts[1], value))
        {
            QLOG_WARNING("Invalid kerning value in font '%s' (id: %d) for '%s'.", wxString(GetName()),
                         GetId().GetObjectId(), entry);
            continue;
        }
        const wchar_t first = parts[0][0];
        const int64_t key = length == 1 ? static_cast<int64_t>(static_cast<uint32_t>(first))
                                        : PairKey(first, parts[0][1]);
        // A repeated character or pair overwrites the earlier value.
        m_kerning[key] = value;
    }
}

// Codes below 256 are answered by the array and the rest by the map; both end at the fallback, so
// a caller gets a valid letter for any character. The unsigned cast keeps a negative wchar_t from
// becoming a negative index.
const TLetter& TCFont::Lookup(wchar_t c) const
{
    const uint32_t code = static_cast<uint32_t>(c);
    if (code < m_low.size())
        return m_low[code] ? *m_low[code] : *m_fallback;
    const auto found = m_letters.find(c);
    return found != m_letters.end() ? found->second : *m_fallback;
}

// Tries the exact pair first and `previous` alone second. With "AV=2|A=3" and a letter spacing of
// 1, A before V gives -2, A before B gives -3, and B before A gives 1.
int TCFont::Spacing(wchar_t previous, wchar_t c, int letterSpacing) const
{
    if (m_kerning.empty())
        return letterSpacing;
    auto found = m_kerning.find(PairKey(previous, c));
    if (found == m_kerning.end())
        found = m_kerning.find(static_cast<int64_t>(static_cast<uint32_t>(previous)));
    // The kerning value replaces the letter spacing; -INT_MIN stays INT_MIN.
    return found != m_kerning.end() ? static_cast<int>(0u - static_cast<uint32_t>(found->second)) : letterSpacing;
}

int TCFont::ReadLetterSpacing() const
{
    return GetInt(Fld::FontLetterSpacing);
}

int TCFont::ReadVerticalSpacing() const
{
    return GetInt(Fld::VerticalLetterSpacing);
}

TLetter TCFont::GetLetter(wchar_t c) const
{
    return Lookup(c);
}

int TCFont::GetCharWidth(wchar_t c) const
{
    return Lookup(c).advance;
}

int TCFont::GetCharSpacing(wchar_t c, wchar_t previous) const
{
    return Spacing(previous, c, ReadLetterSpacing());
}

int TCFont::GetLineHeight() const
{
    return m_lineHeight + ReadVerticalSpacing();
}

// Spacing goes between letters only, not before the first or after the last: three letters of
// advance 5 with spacing 1 measure 17. `begin` must not exceed `end`, as their unsigned difference
// is added to the counter.
int TCFont::LineWidth(const wxString& text, size_t begin, size_t end, int letterSpacing) const
{
    const wchar_t* chars = text.wc_str();
    int64_t width = 0;
    s_charactersLaidOut += end - begin;
    for (size_t i = begin; i < end; ++i)
    {
        if (i > begin)
            width += Spacing(chars[i - 1], chars[i], letterSpacing);
        width += Lookup(chars[i]).advance;
    }
    return Clamp(width);
}

namespace
{

// Calls `line(begin, end)` for each line of `text`: a line feed or carriage
// return ends a line, and a CR LF or LF CR pair counts as one break.
template <typename F> void ForEachLine(const wxString& text, F line)
{
    const wchar_t* chars = text.wc_str();
    const size_t length = text.length();
    size_t begin = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (!IsBreak(chars[i]))
            continue;
        line(begin, i);
        // Only a different break character is swallowed, so two line feeds in a row are two breaks
        // with an empty line between them.
        if (i + 1 < length && IsBreak(chars[i + 1]) && chars[i + 1] != chars[i])
            ++i;
        begin = i + 1;
    }
    // The last line is reported even when empty: an empty text gives one line, and "a" followed by
    // a line feed gives two.
    line(begin, length);
}

} // namespace

void TCFont::GetTextDimension(const wxString& text, wxPoint& size) const
{
    const int letterSpacing = ReadLetterSpacing();
    const int64_t step = static_cast<int64_t>(m_lineHeight) + ReadVerticalSpacing();
    int width = 0;
    // Starts one step back so that n steps leave spacing between lines only. With line height 10
    // and spacing 2, three lines give 10 - 12 + 3 x 12 = 34.
    int64_t height = m_lineHeight - step;
    ForEachLine(text, [&](size_t begin, size_t end) {
        width = std::max(width, LineWidth(text, begin, end, letterSpacing));
        height += step;
    });
    size = wxPoint(width, Clamp(height));
}

void TCFont::GetTextDimension(const std::list<wxString>& lines, wxPoint& size) const
{
    const int verticalSpacing = ReadVerticalSpacing();
    int width = 0;
    int64_t height = 0;
    bool first = true;
    for (const wxString& line : lines)
    {
        if (!first)
            height += verticalSpacing;
        first = false;
        wxPoint lineSize;
        // Each entry is measured as a text of its own, so an entry that contains line breaks adds
        // the height of several lines.
        GetTextDimension(line, lineSize);
        width = std::max(width, lineSize.x);
        height += lineSize.y;
    }
    size = wxPoint(width, Clamp(height));
}

// With x 100, line width 40 and block width 60, the cases give in order 100, 60, 80, 70, 90 and
// 110. The last three place the whole block first, around or from the anchor, and then the line
// inside it.
int TCFont::GetTextStartPos(TextAlignmentEnum alignment, int x, int lineWidth, int blockWidth)
{
    const int64_t anchor = x;
    switch (alignment)
    {
    case eAlignLeft:
        return x;
    case eAlignRight:
        return Clamp(anchor - lineWidth);
    case eAlignCentered:
        return Clamp(anchor - HalfDown(lineWidth));
    case eAlignLeftWithCenterPos:
        return Clamp(anchor - HalfDown(blockWidth));
    case eAlignRightWithCenterPos:
        return Clamp(anchor + HalfDown(blockWidth) - lineWidth);
    case eAlignCenteredWithLeftPos:
        return Clamp(anchor + HalfDown(static_cast<int64_t>(blockWidth) - lineWidth));
    }
    return 0;
}

// Scans forward from each line's start, remembering the latest space, and cuts there once the
// width is reached. With advances of 10, no spacing and a maximum of 50, "ab cd ef" becomes "ab",
// "cd" and "ef", since "ab cd" reaches 50 exactly. A word with no space before it on its line runs
// past the maximum.
void TCFont::SplitIntoLines(const wxString& text, std::list<wxString>& lines, int maxWidth) const
{
    const int letterSpacing = ReadLetterSpacing();
    const wchar_t* chars = text.wc_str();
    const size_t length = text.length();
    const size_t none = static_cast<size_t>(-1);
    size_t start = 0;
    for (;;)
    {
        int64_t sum = 0;
        size_t opportunity = none;
        size_t next = none;
        for (size_t i = start; i < length; ++i)
        {
            ++s_charactersLaidOut;
            const wchar_t c = chars[i];
            if (i > start)
                sum += Spacing(chars[i - 1], c, letterSpacing);
            sum += Lookup(c).advance;
            // Tested before the current character is noted as a space, so the cut falls on an
            // earlier space. That space belongs to neither line, and stepping past it ensures that
            // each round moves forward.
            if (maxWidth != -1 && sum >= maxWidth && opportunity != none)
            {
                lines.push_back(text.Mid(start, opportunity - start));
                next = opportunity + 1;
                break;
            }
            if (IsBreak(c))
            {
                lines.push_back(text.Mid(start, i - start));
                next = (i + 1 < length && IsBreak(chars[i + 1])) ? i + 2 : i + 1;
                break;
            }
            if (c == L' ')
                opportunity = i;
        }
        // No cut was found, so the rest is the last line; it may be empty, as after a final line
        // break.
        if (next == none)
        {
            lines.push_back(text.Mid(start));
            return;
        }
        start = next;
    }
}

void TCFont::PerformAutoLineBreak(const wxString& text, std::list<wxString>& lines) const
{
    SplitIntoLines(text, lines, GetBool(Fld::FontAutoLineBreak) ? GetInt(Fld::FontLineWidth) : -1);
}

// `pen` is a copy, so the caller's position is unchanged. Kerning looks at the characters of the
// text, even where a fallback letter is drawn for them.
void TCFont::DrawLine(const wxString& text, size_t begin, size_t end, wxPoint pen, int letterSpacing, float alpha)
{
    const wchar_t* chars = text.wc_str();
    s_charactersLaidOut += end - begin;
    for (size_t i = begin; i < end; ++i)
    {
        const wchar_t c = chars[i];
        const TLetter& letter = Lookup(c);
        if (i > begin)
            pen.x += Spacing(chars[i - 1], c, letterSpacing);
        // Tests the letter found, not the character asked for: a missing character whose fallback
        // is the space draws nothing but still advances the pen.
        if (letter.character != L' ')
        {
            m_picture.SetPosition(pen, -1);
            m_picture.DrawWithSrcRect(letter.rect, alpha, -1);
        }
        pen.x += letter.advance;
    }
}

void TCFont::PrintText(const wxString& text, TextAlignmentEnum alignment, const wxPoint& position, float alpha)
{
    const int letterSpacing = ReadLetterSpacing();
    const int step = m_lineHeight + ReadVerticalSpacing();
    std::vector<std::pair<size_t, size_t>> lines;
    ForEachLine(text, [&](size_t begin, size_t end) { lines.emplace_back(begin, end); });
    std::vector<int> widths(lines.size(), 0);
    int block = 0;
    // The other alignments need line widths, and some need the widest one before the first line
    // can be placed, hence a separate pass. Left alignment ignores both, so measuring is skipped
    // and the zeros stand.
    if (alignment != eAlignLeft)
    {
        for (size_t i = 0; i < lines.size(); ++i)
        {
            widths[i] = LineWidth(text, lines[i].first, lines[i].second, letterSpacing);
            block = std::max(block, widths[i]);
        }
    }
    wxPoint pen(0, position.y);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        pen.x = GetTextStartPos(alignment, position.x, widths[i], block);
        DrawLine(text, lines[i].first, lines[i].second, pen, letterSpacing, alpha);
        pen.y += step;
    }
}

void TCFont::PrintTextLines(const std::list<wxString>& lines, const std::vector<int>& widths,
                            TextAlignmentEnum alignment, const wxPoint& position, float alpha)
{
    const int letterSpacing = ReadLetterSpacing();
    const int step = m_lineHeight + ReadVerticalSpacing();
    int block = 0;
    // Takes in every given width, even those beyond the number of lines; LayOutLines does the
    // same, so both align alike.
    for (int width : widths)
        block = std::max(block, width);
    wxPoint pen(0, position.y);
    size_t i = 0;
    for (auto line = lines.begin(); line != lines.end() && i < widths.size(); ++line, ++i)
    {
        pen.x = GetTextStartPos(alignment, position.x, widths[i], block);
        DrawLine(*line, 0, line->length(), pen, letterSpacing, alpha);
        pen.y += step;
    }
}

// --- laid-out texts ---

namespace
{

bool FitsInt(int64_t value)
{
    return value >= INT_MIN && value <= INT_MAX;
}

// A position kept in 32 bits as the pen arithmetic keeps it (wrapping).
int32_t Wrapped(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

} // namespace

// Must stay the same choice as in PerformAutoLineBreak: IsLaidOutFor compares this value to tell
// whether lines broken earlier still hold.
int TCFont::BreakWidth() const
{
    return GetBool(Fld::FontAutoLineBreak) ? GetInt(Fld::FontLineWidth) : -1;
}

// Clearing comes first, so a layout object can be reused. The values noted here are the ones
// IsLaidOutFor compares; a new setting that affects placement has to be added in both places.
void TCFont::StartLayout(TTextLayout& layout, bool brokenByFont) const
{
    layout.Clear();
    layout.m_fontSerial = m_serial;
    layout.m_letterSpacing = ReadLetterSpacing();
    layout.m_verticalSpacing = ReadVerticalSpacing();
    layout.m_brokenByFont = brokenByFont;
    layout.m_breakWidth = brokenByFont ? BreakWidth() : -1;
}

// Appends the line's visible letters to the layout's shared vectors and groups them in stretches
// of up to 32: 40 letters make stretches of 32 and 8. Lines refer to stretches, and stretches to
// letters, by index range, so each line must be placed completely before the next. Spaces move the
// pen but are not stored.
void TCFont::PlaceLine(const wxString& text, size_t begin, size_t end, int64_t y, int width, int letterSpacing,
                       TTextLayout& layout) const
{
    TTextLayout::TLine line;
    line.y = y;
    line.width = width;
    line.beginStretch = static_cast<uint32_t>(layout.m_stretches.size());
    // Reversed limits, so the first stretch closed sets both. A line without visible letters keeps
    // them, but DrawLayout skips such a line before reading them.
    line.left = INT64_MAX;
    line.right = INT64_MIN;
    s_charactersLaidOut += end - begin;
    const wchar_t* chars = text.wc_str();
    int64_t pen = 0;
    TTextLayout::TStretch stretch;
    stretch.begin = static_cast<uint32_t>(layout.m_letters.size());
    const auto closeStretch = [&] {
        stretch.end = static_cast<uint32_t>(layout.m_letters.size());
        // Nothing was stored since the last close, as with a blank line or one whose letter count
        // is an exact multiple of 32.
        if (stretch.end == stretch.begin)
            return;
        layout.m_stretches.push_back(stretch);
        line.left = std::min(line.left, stretch.left);
        line.right = std::max(line.right, stretch.right);
        line.letterWidth = std::max(line.letterWidth, stretch.letterWidth);
        line.letterHeight = std::max(line.letterHeight, stretch.letterHeight);
        stretch = TTextLayout::TStretch();
        stretch.begin = static_cast<uint32_t>(layout.m_letters.size());
    };
    for (size_t i = begin; i < end; ++i)
    {
        const wchar_t c = chars[i];
        const TLetter& letter = Lookup(c);
        if (i > begin)
            pen += Spacing(chars[i - 1], c, letterSpacing);
        if (letter.character != L' ')
        {
            // The span has to start at the first letter's pen; left at its default of 0 it would
            // stretch back to the line's start. Minimum and maximum are both tracked below because
            // negative spacing can move the pen backwards.
            if (layout.m_letters.size() == stretch.begin)
            {
                stretch.left = pen;
                stretch.right = pen;
            }
            layout.m_letters.push_back({Wrapped(pen), c});
            stretch.left = std::min(stretch.left, pen);
            stretch.right = std::max(stretch.right, pen);
            stretch.letterWidth = std::max(stretch.letterWidth, letter.rect.width);
            stretch.letterHeight = std::max(stretch.letterHeight, letter.rect.height);
            line.wide = line.wide || !FitsInt(pen);
            if (layout.m_letters.size() - stretch.begin == TTextLayout::kStretch)
                closeStretch();
        }
        pen += letter.advance;
    }
    closeStretch();
    line.endStretch = static_cast<uint32_t>(layout.m_stretches.size());
    layout.m_lines.push_back(line);
}

// Goes over each line twice, once for its width and once to place its letters. Line positions
// start at 0, as the anchor is added only when drawing.
void TCFont::LayOutText(const wxString& text, TTextLayout& layout) const
{
    StartLayout(layout, false);
    const int letterSpacing = ReadLetterSpacing();
    const int64_t step = static_cast<int64_t>(m_lineHeight) + ReadVerticalSpacing();
    int64_t y = 0;
    int block = 0;
    ForEachLine(text, [&](size_t begin, size_t end) {
        const int width = LineWidth(text, begin, end, letterSpacing);
        block = std::max(block, width);
        layout.m_widths.push_back(width);
        PlaceLine(text, begin, end, y, width, letterSpacing, layout);
        y += step;
    });
    layout.m_block = block;
    // As GetTextDimension measures it.
    layout.m_size = wxPoint(block, Clamp(m_lineHeight - step + y));
}

void TCFont::LayOutLines(const std::list<wxString>& lines, const std::vector<int>& widths, bool brokenByFont,
                         TTextLayout& layout) const
{
    StartLayout(layout, brokenByFont);
    const int letterSpacing = ReadLetterSpacing();
    const int64_t step = static_cast<int64_t>(m_lineHeight) + ReadVerticalSpacing();
    int block = 0;
    for (int width : widths)
        block = std::max(block, width);
    int64_t y = 0;
    size_t i = 0;
    for (auto line = lines.begin(); line != lines.end() && i < widths.size(); ++line, ++i)
    {
        layout.m_widths.push_back(widths[i]);
        PlaceLine(*line, 0, line->length(), y, widths[i], letterSpacing, layout);
        y += step;
    }
    layout.m_block = block;
    // Measured from the lines themselves, while m_block comes from the widths passed in; the two
    // differ if the caller's widths do.
    GetTextDimension(lines, layout.m_size);
}

// Compares settings only, not the text, so the caller must lay out again itself when the text
// changes. A cleared layout has serial 0 and matches no font.
bool TCFont::IsLaidOutFor(const TTextLayout& layout) const
{
    return layout.m_fontSerial == m_serial && layout.m_letterSpacing == ReadLetterSpacing() &&
           layout.m_verticalSpacing == ReadVerticalSpacing() &&
           (!layout.m_brokenByFont || layout.m_breakWidth == BreakWidth());
}

void TCFont::DrawPlaced(const TTextLayout& layout, uint32_t begin, uint32_t end, int64_t start, int y, float alpha)
{
    for (uint32_t i = begin; i < end; ++i)
    {
        const TTextLayout::TPlaced& placed = layout.m_letters[i];
        // Adding the stored 32-bit offset and wrapping again gives the same result as wrapping the
        // full 64-bit sum.
        m_picture.SetPosition(wxPoint(Wrapped(start + placed.x), y), -1);
        m_picture.DrawWithSrcRect(Lookup(placed.character).rect, alpha, -1);
    }
}

// Skips in two steps, first whole lines and then stretches, and draws all the letters of a stretch
// that may show. The tests use the largest letter of the group, so they may let through a letter
// outside the view.
void TCFont::DrawLayout(const TTextLayout& layout, TextAlignmentEnum alignment, const wxPoint& position, float alpha)
{
    // Stored characters are looked up again while drawing, and another font's tables would give
    // other rectangles for positions that do not fit them.
    if (layout.m_fontSerial != m_serial)
        return;
    // Where letters may show, and their extents as the picture scales them.
    int64_t viewLeft = 0, viewTop = 0, viewRight = 0, viewBottom = 0;
    if (!m_picture.GetVisibleSpan(viewLeft, viewTop, viewRight, viewBottom))
        return;
    const int64_t size = m_picture.GetSize();
    // Treats the picture's size as a percentage and rounds to the nearest pixel: at 150, an extent
    // of 11 gives (1650 + 50) / 100 = 17.
    const auto scaled = [size](int extent) { return (size * extent + 50) / 100; };
    // Whether letters whose pen positions lie from `left` to `right` on a
    // line at `top`, none larger than `width` x `height`, may show; true
    // (they are drawn one by one) when their places leave 32 bits.
    const auto mayShow = [&](int64_t left, int64_t right, int64_t top, int width, int height) {
        const int64_t w = scaled(width);
        const int64_t h = scaled(height);
        if (!FitsInt(left) || !FitsInt(right) || !FitsInt(top) || w > INT_MAX || h > INT_MAX)
            return true;
        // A letter extends right and down from its pen, so its extent is added on those sides
        // only. Merely touching an edge does not count: with a view from 0 to 800, a letter at 800
        // is passed over.
        return left < viewRight && right + w > viewLeft && top < viewBottom && top + h > viewTop;
    };
    for (const TTextLayout::TLine& line : layout.m_lines)
    {
        // Blank lines have no stretches; leaving here also keeps endStretch - 1 below from
        // pointing before the line.
        if (line.beginStretch == line.endStretch)
            continue;
        const int64_t start = GetTextStartPos(alignment, position.x, line.width, layout.m_block);
        const int64_t top = int64_t{position.y} + line.y;
        const int y = Wrapped(top);
        // Once pen positions leave 32 bits, the wrapped places no longer follow the recorded span,
        // so no visibility test applies. The line's stretches are contiguous, so one range covers
        // them all.
        if (line.wide)
        {
            DrawPlaced(layout, layout.m_stretches[line.beginStretch].begin,
                       layout.m_stretches[line.endStretch - 1].end, start, y, alpha);
            continue;
        }
        if (!mayShow(start + line.left, start + line.right, top, line.letterWidth, line.letterHeight))
            continue;
        for (uint32_t k = line.beginStretch; k < line.endStretch; ++k)
        {
            const TTextLayout::TStretch& stretch = layout.m_stretches[k];
            if (mayShow(start + stretch.left, start + stretch.right, top, stretch.letterWidth, stretch.letterHeight))
                DrawPlaced(layout, stretch.begin, stretch.end, start, y, alpha);
        }
    }
}
