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

    TPictureIO m_picture;
    std::map<wchar_t, TLetter> m_letters;
    // Letters of the codes below 256, for quick lookup; null where the table
    // has no letter.
    std::vector<const TLetter*> m_low;
    const TLetter* m_fallback = nullptr;
    int m_lineHeight = 0;
    // Key: previous + 65536 x current (a single character: its code).
    std::map<int64_t, int32_t> m_kerning;

    static unsigned long long s_charactersLaidOut;
};
