/*
 * Holds the loaded fonts and a current position among them, and passes measuring, splitting and
 * drawing on to the font at that position. The position equals the font count when nothing is
 * selected; GetCurrentFont turns that into null, which the forwarding methods test before they
 * act. PrintText and the lines signal get their layouts from LaidOut, which searches the kept
 * texts through FindKept and lays out only what is new or out of date. GetTextDimension reads the
 * same kept texts but never adds to them. A font has to be selected after Initialize, since
 * Initialize leaves none selected.
 */
#include "qscommon/fontManager.h"

#include "qscommon/cfont.h"

#include <algorithm>

TFontManager::TFontManager() = default;

TFontManager::~TFontManager() = default;

// Null records are skipped, so a font's index can be lower than its record's place in the list:
// for A, null, B the font of B gets index 1.
void TFontManager::Initialize(const TQList& fonts)
{
    for (const TQuorvellanObject* record : fonts)
        if (record)
            m_fonts.push_back(std::make_unique<TCFont>(*record));
    // Needed even if no font was current before: with 2 fonts and "none" stored as 2, appending a
    // third would otherwise select it.
    m_current = m_fonts.size();
}

void TFontManager::SetCurrentFont(const TQuorvellanObject& record)
{
    // Deselecting first means that a search without a match ends with no current font rather than
    // the previous one.
    m_current = m_fonts.size();
    for (size_t i = 0; i < m_fonts.size(); ++i)
    {
        if (*m_fonts[i] == record)
        {
            m_current = i;
            return;
        }
    }
}

void TFontManager::SetCurrentFont(int& index)
{
    // Also keeps the modulo below from dividing by zero.
    if (m_fonts.empty())
        return;
    const int count = GetFontCount();
    // With 3 fonts, -5 becomes 2 and 7 becomes 1; the caller sees the change in its own variable.
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index %= count;
    m_current = static_cast<size_t>(index);
}

TCFont* TFontManager::GetCurrentFont() const
{
    return m_current < m_fonts.size() ? m_fonts[m_current].get() : nullptr;
}

int TFontManager::GetCurrentIndex() const
{
    return m_current < m_fonts.size() ? static_cast<int>(m_current) : -1;
}

// Unlike SetCurrentFont(int&) this does not wrap, so the -1 that GetCurrentIndex gives for "none"
// comes back as "none" and not as the last font.
void TFontManager::RestoreCurrentIndex(int index)
{
    m_current = index >= 0 && static_cast<size_t>(index) < m_fonts.size() ? static_cast<size_t>(index)
                                                                           : m_fonts.size();
}

namespace
{
// The non-empty parts between line feeds, as the lines signal prints them,
// with their widths.
void SignalLines(const TCFont& font, const wxString& text, std::list<wxString>& lines, std::vector<int>& widths)
{
    size_t start = 0;
    // Runs one step past the last character so that a final part without a line feed is stored
    // too. "ab\n\ncd" gives "ab" at i = 2, nothing at i = 3 and "cd" at i = 6.
    for (size_t i = 0; i <= text.length(); ++i)
    {
        if (i < text.length() && text[i] != L'\n')
            continue;
        if (i > start)
        {
            lines.push_back(text.Mid(start, i - start));
            wxPoint size(0, 0);
            font.GetTextDimension(lines.back(), size);
            widths.push_back(size.x);
        }
        start = i + 1;
    }
}
} // namespace

// A hit renews the entry's use stamp, even from a const caller, so measuring a text also protects
// it from being dropped. The pointer leads into m_kept and holds only until LaidOut adds or erases
// an entry.
TFontManager::TKeptText* TFontManager::FindKept(const TCFont& font, bool lines, const wxString& text) const
{
    for (TKeptText& kept : m_kept)
        if (kept.font == &font && kept.lines == lines && kept.text.length() == text.length() && kept.text == text)
        {
            kept.used = ++m_uses;
            return &kept;
        }
    return nullptr;
}

// The reference leads into m_kept, so it must be used before the next call that may add or erase
// an entry. A text longer than kKeptCharacters empties the store, which ends the loop, and is then
// kept alone.
TFontManager::TKeptText& TFontManager::LaidOut(TCFont& font, bool lines, const wxString& text)
{
    TKeptText* kept = FindKept(font, lines, text);
    if (!kept)
    {
        // Room for the text: the least recently used go first.
        while (!m_kept.empty() &&
               (m_kept.size() >= kKeptTexts || m_keptCharacters + text.length() > kKeptCharacters))
        {
            const auto oldest = std::min_element(m_kept.begin(), m_kept.end(), [](const TKeptText& a, const TKeptText& b) {
                return a.used < b.used;
            });
            // The length has to be taken off before the erase, which invalidates the iterator.
            m_keptCharacters -= oldest->text.length();
            m_kept.erase(oldest);
        }
        m_kept.emplace_back();
        kept = &m_kept.back();
        kept->font = &font;
        kept->lines = lines;
        kept->text = text;
        kept->used = ++m_uses;
        m_keptCharacters += text.length();
    }
    else if (font.IsLaidOutFor(kept->layout))
        return *kept;
    // Reached by a new entry and by a found one whose layout is out of date. The latter is
    // refilled in place, so its text stays counted once in m_keptCharacters.
    if (lines)
    {
        std::list<wxString> parts;
        std::vector<int> widths;
        SignalLines(font, text, parts, widths);
        font.LayOutLines(parts, widths, false, kept->layout);
    }
    else
        font.LayOutText(text, kept->layout);
    return *kept;
}

// Alignment, position and alpha are not part of what identifies a kept text, so a text that moves
// or fades still reuses its layout.
void TFontManager::PrintText(const wxString& text, TextAlignmentEnum alignment, const wxPoint& position, float alpha)
{
    TCFont* font = GetCurrentFont();
    if (!font || text.empty())
        return;
    font->DrawLayout(LaidOut(*font, false, text).layout, alignment, position, alpha);
}

void TFontManager::LayOutLines(const std::list<wxString>& lines, const std::vector<int>& widths, bool brokenByFont,
                               TTextLayout& layout) const
{
    // Cleared first so that without a current font the caller does not keep an old layout.
    layout.Clear();
    if (const TCFont* font = GetCurrentFont())
        font->LayOutLines(lines, widths, brokenByFont, layout);
}

bool TFontManager::IsLaidOut(const TTextLayout& layout) const
{
    const TCFont* font = GetCurrentFont();
    return font && font->IsLaidOutFor(layout);
}

void TFontManager::PrintLayout(const TTextLayout& layout, TextAlignmentEnum alignment, const wxPoint& position,
                               float alpha)
{
    if (TCFont* font = GetCurrentFont())
        font->DrawLayout(layout, alignment, position, alpha);
}

void TFontManager::PrintTextLines(const std::list<wxString>& lines, const std::vector<int>& widths,
                                  TextAlignmentEnum alignment, const wxPoint& position, float alpha)
{
    if (TCFont* font = GetCurrentFont())
        font->PrintTextLines(lines, widths, alignment, position, alpha);
}

void TFontManager::GetTextDimension(const wxString& text, wxPoint& size) const
{
    size = wxPoint(0, 0);
    const TCFont* font = GetCurrentFont();
    if (!font)
        return;
    // A kept layout that is out of date is passed over and the text measured afresh; only LaidOut
    // renews it. Entries made by the lines signal are not consulted, as their layout is built from
    // separate parts.
    if (const TKeptText* kept = text.empty() ? nullptr : FindKept(*font, false, text);
        kept && font->IsLaidOutFor(kept->layout))
        size = kept->layout.GetSize();
    else
        font->GetTextDimension(text, size);
}

void TFontManager::GetTextDimension(const std::list<wxString>& lines, wxPoint& size) const
{
    size = wxPoint(0, 0);
    if (const TCFont* font = GetCurrentFont())
        font->GetTextDimension(lines, size);
}

int TFontManager::GetLineHeight() const
{
    const TCFont* font = GetCurrentFont();
    return font ? font->GetLineHeight() : 0;
}

void TFontManager::PerformAutoLineBreak(const wxString& text, std::list<wxString>& lines) const
{
    if (const TCFont* font = GetCurrentFont())
        font->PerformAutoLineBreak(text, lines);
}

void TFontManager::SplitTexts(std::list<wxString>& texts, int maxWidth) const
{
    const TCFont* font = GetCurrentFont();
    if (!font)
        return;
    for (auto text = texts.begin(); text != texts.end();)
    {
        std::list<wxString> lines;
        font->SplitIntoLines(*text, lines, maxWidth);
        if (lines.size() < 2)
        {
            ++text;
            continue;
        }
        // The pieces go in before the original, and erasing that yields the element after it, so
        // pieces are not split again. If A in [A, B] splits into A1 and A2, the list passes
        // through [A1, A2, A, B] to [A1, A2, B] and goes on at B.
        texts.splice(text, lines);
        text = texts.erase(text);
    }
}

void TFontManager::Signal(const TSignalData& request, TSignalData& reply)
{
    reply.id = 0;
    switch (request.id)
    {
    case eSignalPrintText:
        PrintText(request.text, eAlignCentered, request.GetPoint(), 1.0f);
        reply.id = eSignalPrintText;
        break;
    case eSignalPrintTextLines:
        // Kept under lines = true, so the same text printed by PrintText has an entry of its own.
        // The reply is set even when nothing is drawn.
        if (TCFont* font = GetCurrentFont(); font && !request.text.empty())
            font->DrawLayout(LaidOut(*font, true, request.text).layout, eAlignCentered, request.GetPoint(), 1.0f);
        reply.id = eSignalPrintTextLines;
        break;
    default:
        break;
    }
}
