// The font manager: every bitmap font of the game and one current font.
//
// All text drawing of the player goes through it: a caller selects a font
// (by its Fonts record or by index) and then measures, splits or prints with
// it. Without a current font printing does nothing, measuring gives (0, 0) or
// 0 and splitting leaves its input alone. It also answers the two
// text-printing signals (8195 print a text centred, 8196 print its lines
// centred), through which the cut-scene player prints subtitles.
//
// Texts shown frame after frame are laid out once: PrintText and the lines
// signal keep the layout (TTextLayout) of each text they print in each font,
// so that printing the same text again only draws it, and GetTextDimension
// of a kept text measures nothing. A kept text is laid out again when the
// font's settings it depends on change. The texts printed most recently are
// kept, at most kKeptTexts of them and kKeptCharacters characters in all
// (the text printed last always). A caller that knows when its text changes
// keeps a layout of its own (LayOutLines, IsLaidOut, PrintLayout).
#pragma once

#include "baselib/sharedenums.h"
#include "baselib/signalslot.h"
#include "datastruct/id.h"
#include "datastruct/object.h"
#include "qscommon/cfont.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class TFontManager : public TSignalSlot
{
public:
    // No fonts, none current.
    TFontManager();
    TFontManager(const TFontManager&) = delete;
    TFontManager& operator=(const TFontManager&) = delete;
    // Deletes every font.
    ~TFontManager() override;

    // Appends one font per Fonts record, in list order; the fonts already
    // held stay. Afterwards no font is current.
    void Initialize(const TQList& fonts);
    // The first font built from `record` becomes current; none when no font
    // was built from it.
    void SetCurrentFont(const TQuorvellanObject& record);
    // Selects by index: a negative index becomes the last font, an index at
    // or past the count wraps around (modulo the count); the corrected index
    // is written back. Without fonts nothing changes.
    void SetCurrentFont(int& index);
    int GetFontCount() const { return static_cast<int>(m_fonts.size()); }
    // The current font; null when none.
    TCFont* GetCurrentFont() const;
    // The current font's position in the list; -1 when none is current.
    int GetCurrentIndex() const;
    // Makes the font at a position GetCurrentIndex gave current again; -1
    // (or a position outside the list) makes none current.
    void RestoreCurrentIndex(int index);

    // The current font's forwards (see TCFont).
    void PrintText(const wxString& text, TextAlignmentEnum alignment, const wxPoint& position, float alpha);
    void PrintTextLines(const std::list<wxString>& lines, const std::vector<int>& widths,
                        TextAlignmentEnum alignment, const wxPoint& position, float alpha);
    void GetTextDimension(const wxString& text, wxPoint& size) const;
    void GetTextDimension(const std::list<wxString>& lines, wxPoint& size) const;
    int GetLineHeight() const;
    void PerformAutoLineBreak(const wxString& text, std::list<wxString>& lines) const;
    // Lays prepared lines out in the current font (see TCFont::LayOutLines);
    // an empty layout without a current font.
    void LayOutLines(const std::list<wxString>& lines, const std::vector<int>& widths, bool brokenByFont,
                     TTextLayout& layout) const;
    // Whether the layout is the current font's, made with its settings as
    // they are now.
    bool IsLaidOut(const TTextLayout& layout) const;
    // Draws a layout of the current font.
    void PrintLayout(const TTextLayout& layout, TextAlignmentEnum alignment, const wxPoint& position, float alpha);

    // Replaces each text that the current font splits (SplitIntoLines with
    // `maxWidth`, -1 for none) into two or more lines by those lines, in
    // place; the font's own automatic line break plays no part.
    void SplitTexts(std::list<wxString>& texts, int maxWidth) const;

    // 8195: prints the text centred at the point; 8196: prints the text's
    // non-empty line-feed parts centred, the first line's top at the point.
    // Both reply with their own number; any other number replies 0.
    void Signal(const TSignalData& request, TSignalData& reply) override;

    static constexpr size_t kKeptTexts = 256;
    static constexpr size_t kKeptCharacters = size_t(1) << 20;

private:
    // A printed text and its layout in a font.
    struct TKeptText
    {
        const TCFont* font = nullptr;
        // Laid out as the lines signal prints it (else as PrintText does).
        bool lines = false;
        wxString text;
        TTextLayout layout;
        uint64_t used = 0;
    };
    // The kept text, or null.
    TKeptText* FindKept(const TCFont& font, bool lines, const wxString& text) const;
    // The kept text, kept (and laid out) now when it was not, laid out
    // again when the font's settings changed.
    TKeptText& LaidOut(TCFont& font, bool lines, const wxString& text);

    std::vector<std::unique_ptr<TCFont>> m_fonts;
    mutable std::vector<TKeptText> m_kept;
    size_t m_keptCharacters = 0;
    mutable uint64_t m_uses = 0;
    // Position in m_fonts; m_fonts.size() when none is current.
    size_t m_current = 0;
};
