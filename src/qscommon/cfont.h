// A bitmap font of the game, built from one Fonts record.
//
// The font picture holds every glyph; the record lists one rectangle per
// glyph and an alphabet that says which character each rectangle shows. The
// font measures texts, splits them into lines and draws them letter by letter
// through its picture. The font is itself a handle on its Fonts record: the
// letter spacing, the vertical spacing and the automatic line break are read
// from the record whenever a text is measured, split or printed, so a change
// of those fields shows at once.
//
// Line breaks: a line feed or a carriage return ends a line; a CR LF or LF CR
// pair counts once. A kerning entry "AV=2" makes the spacing between A and a
// following V -2 pixels in place of the letter spacing; "A=3" applies -3
// after A before any character without a pair entry.
#pragma once

#include "baselib/sharedenums.h"
#include "datastruct/object.h"
#include "graphicslib/picture.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <list>
#include <map>
#include <vector>

// One glyph: its character, its rectangle in the font picture and the pen
// advance after it (the rectangle's width; FontSpaceWidth for the space).
struct TLetter
{
    wchar_t character = 0;
    wxRect rect{0, 0, 0, 0};
    int advance = 0;
};

// A text laid out in one font, once: the letters to draw with their pen
// positions from the text's anchor, line by line, each line's width and the
// block's size. The font makes it (LayOutText, LayOutLines) and draws it as
// often as wanted (DrawLayout) without measuring again; a draw passes over
// stretches of letters that cannot show in the current view, so a long text
// costs a frame about what its visible part costs. The layout notes the font
// and the record's settings it was made with; IsLaidOutFor tells when it
// must be made again.
class TTextLayout
{
public:
    // Empty: made by no font.
    void Clear() { *this = TTextLayout(); }
    // The block: the widest line and the height of all lines.
    const wxPoint& GetSize() const { return m_size; }
    // The width of each line, as alignment takes it.
    const std::vector<int>& GetLineWidths() const { return m_widths; }

private:
    friend class TCFont;

    struct TPlaced
    {
        // Pen position from the line's start (kept in 32 bits, wrapping as
        // the pen arithmetic does).
        int32_t x;
        wchar_t character;
    };
    // Up to kStretch letters of one line, with the span of their pen
    // positions and their largest letter rectangle, so that a draw can pass
    // over them at once.
    struct TStretch
    {
        uint32_t begin = 0, end = 0;
        int64_t left = 0, right = 0;
        int letterWidth = 0, letterHeight = 0;
    };
    struct TLine
    {
        int64_t y = 0;  // from the anchor
        int width = 0;  // as alignment takes it
        uint32_t beginStretch = 0, endStretch = 0;
        // The span of the line's letters, as in a stretch.
        int64_t left = 0, right = 0;
        int letterWidth = 0, letterHeight = 0;
        // A pen position beyond 32 bits: the line is drawn letter by letter,
        // as the pen arithmetic places them.
        bool wide = false;
    };
    static constexpr uint32_t kStretch = 32;

    std::vector<TPlaced> m_letters;
    std::vector<TStretch> m_stretches;
    std::vector<TLine> m_lines;
    std::vector<int> m_widths;
    wxPoint m_size{0, 0};
    int m_block = 0;
    // What it was made with: the font (its serial number, 0 for none) and
    // the record's settings read then.
    uint64_t m_fontSerial = 0;
    int m_letterSpacing = 0;
    int m_verticalSpacing = 0;
    // For lines the font broke: the width it broke them at (-1: at line
    // breaks only).
    bool m_brokenByFont = false;
    int m_breakWidth = -1;
};

class TCFont : public TQuorvellanObject
{
public:
    // Builds the letter table and the kerning table from the Fonts record.
    // The picture is only described here; it loads at its first draw.
    explicit TCFont(const TQuorvellanObject& record);
    TCFont(const TCFont&) = delete;
    TCFont& operator=(const TCFont&) = delete;
    ~TCFont() override;

    // The letter of `c`; a character the font lacks gives the letter with
    // the smallest code (the space unless the alphabet holds a lower code).
    TLetter GetLetter(wchar_t c) const;
    // The advance of `c`'s letter.
    int GetCharWidth(wchar_t c) const;
    // The spacing placed between `previous` and `c`: minus the kerning value
    // of the pair, else of `previous` alone, else the letter spacing.
    int GetCharSpacing(wchar_t c, wchar_t previous) const;
    // The line height plus the record's vertical spacing.
    int GetLineHeight() const;
    // The height of the first glyph rectangle (0 without rectangles).
    int GetGlyphHeight() const { return m_lineHeight; }

    // Width of the widest line and height of all lines of `text`; an empty
    // text measures (0, line height).
    void GetTextDimension(const wxString& text, wxPoint& size) const;
    // The same over a list of lines, with the vertical spacing between them;
    // an empty list measures (0, 0).
    void GetTextDimension(const std::list<wxString>& lines, wxPoint& size) const;
    // The x at which a line of width `lineWidth` starts for the anchor `x`
    // and the block width `blockWidth` (the widest line).
    static int GetTextStartPos(TextAlignmentEnum alignment, int x, int lineWidth, int blockWidth);

    // Appends the lines of `text` to `lines`: breaks at line feeds and
    // carriage returns, and with a maximum width other than -1 at the last
    // space once a line reaches that width. Always appends at least one line.
    void SplitIntoLines(const wxString& text, std::list<wxString>& lines, int maxWidth) const;
    // SplitIntoLines at the record's line width when its automatic line
    // break is on, else at line breaks only.
    void PerformAutoLineBreak(const wxString& text, std::list<wxString>& lines) const;

    // Draws `text` with its top-left anchor at `position` (aligned as asked),
    // each letter with its source rectangle and `alpha`.
    void PrintText(const wxString& text, TextAlignmentEnum alignment, const wxPoint& position, float alpha);
    // Draws prepared lines, as many as there are both lines and widths; a
    // line break character inside a line is drawn as the fallback letter.
    void PrintTextLines(const std::list<wxString>& lines, const std::vector<int>& widths,
                        TextAlignmentEnum alignment, const wxPoint& position, float alpha);

    // --- laid-out texts ---

    // Lays `text` out as PrintText prints it (lines end at line feeds and
    // carriage returns); the block's size is what GetTextDimension gives.
    void LayOutText(const wxString& text, TTextLayout& layout) const;
    // Lays prepared lines out as PrintTextLines prints them (as many as
    // there are both lines and widths, aligned by the widths given); the
    // block's size is what GetTextDimension gives for the lines.
    // `brokenByFont`: the lines are PerformAutoLineBreak's, so that a change
    // of the record's automatic line break or line width needs a new layout.
    void LayOutLines(const std::list<wxString>& lines, const std::vector<int>& widths, bool brokenByFont,
                     TTextLayout& layout) const;
    // Whether `layout` was made by this font with the record's settings as
    // they are now: letter and vertical spacing, and for lines the font
    // broke, the width it broke them at.
    bool IsLaidOutFor(const TTextLayout& layout) const;
    // Draws a layout this font made as PrintText or PrintTextLines draws its
    // text, letters that cannot show in the current view passed over;
    // nothing for a layout of another font.
    void DrawLayout(const TTextLayout& layout, TextAlignmentEnum alignment, const wxPoint& position, float alpha);

    // The font picture (its description and, once drawn, its sprite).
    TPictureIO& GetPicture() { return m_picture; }
    size_t GetLetterCount() const { return m_letters.size(); }
    size_t GetKerningCount() const { return m_kerning.size(); }

    // For tests: how many characters the fonts of the process have laid out
    // so far: measured, split into lines, or placed for drawing.
    static unsigned long long GetCharactersLaidOut() { return s_charactersLaidOut; }

private:
    // Fills the kerning table from the kerning text; see the file comment.
    void ParseKerning(const wxString& text);
    const TLetter& Lookup(wchar_t c) const;
    int Spacing(wchar_t previous, wchar_t c, int letterSpacing) const;
    int ReadLetterSpacing() const;
    int ReadVerticalSpacing() const;
    // Width of text[begin, end) as one line (break characters measured as
    // letters).
    int LineWidth(const wxString& text, size_t begin, size_t end, int letterSpacing) const;
    // Draws text[begin, end) as one line with its pen starting at `pen`.
    void DrawLine(const wxString& text, size_t begin, size_t end, wxPoint pen, int letterSpacing, float alpha);
    // Places text[begin, end) as the next line of `layout`, `y` below the
    // anchor and aligned by `width`.
    void PlaceLine(const wxString& text, size_t begin, size_t end, int64_t y, int width, int letterSpacing,
                   TTextLayout& layout) const;
    // Notes this font and the record's settings in a new layout.
    void StartLayout(TTextLayout& layout, bool brokenByFont) const;
    // The effective width PerformAutoLineBreak breaks at (-1: none).
    int BreakWidth() const;
    // Draws letters [begin, end) of a layout line starting at pen x `start`.
    void DrawPlaced(const TTextLayout& layout, uint32_t begin, uint32_t end, int64_t start, int y, float alpha);

    TPictureIO m_picture;
    std::map<wchar_t, TLetter> m_letters;
    // Letters of the codes below 256, for quick lookup; null where the table
    // has no letter.
    std::vector<const TLetter*> m_low;
    const TLetter* m_fallback = nullptr;
    int m_lineHeight = 0;
    // Key: previous + 65536 x current (a single character: its code).
    std::map<int64_t, int32_t> m_kerning;
    // This font among every font the process made (from 1), for layouts.
    uint64_t m_serial = 0;

    static unsigned long long s_charactersLaidOut;
};
