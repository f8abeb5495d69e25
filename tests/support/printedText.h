// Reads back what a monospaced test font (support/monoFont.h) printed, out
// of a recording renderer's calls: each glyph is one recorded sprite draw of
// one advance by one line height whose source x names its letter. Glyphs
// drawn one after another on one row with one alpha join into a text; a gap
// of exactly one advance reads as a blank (the font never draws the blank),
// any other gap, another row, another alpha or any other recorded call in
// between starts a new text. So a prompt ">" with the cursor "_" one blank
// after it reads as "> _".
#pragma once

#include "support/graphics/recordingRenderer.h"
#include "support/monoFont.h"

#include <ostream>
#include <string>
#include <vector>

namespace printedtext
{

struct TPrinted
{
    std::string text;
    int x = 0;
    int y = 0;
    float alpha = 0;

    bool operator==(const TPrinted& other) const
    {
        return text == other.text && x == other.x && y == other.y && alpha == other.alpha;
    }
};

inline std::ostream& operator<<(std::ostream& out, const TPrinted& printed)
{
    return out << "\"" << printed.text << "\" at " << printed.x << "," << printed.y << " alpha " << printed.alpha;
}

inline bool IsGlyph(const TRenderCall& call)
{
    return call.kind == TRenderCall::eDraw && call.source.width == monofont::kAdvance &&
           call.source.height == monofont::kLineHeight && call.source.x % monofont::kAdvance == 0;
}

// The texts of the calls, in drawing order.
inline std::vector<TPrinted> Read(const std::vector<TRenderCall>& calls)
{
    const wxString alphabet = monofont::Alphabet();
    std::vector<TPrinted> texts;
    bool joinable = false;
    int end = 0;
    for (const TRenderCall& call : calls)
    {
        if (!IsGlyph(call))
        {
            joinable = false;
            continue;
        }
        const size_t index = static_cast<size_t>(call.source.x / monofont::kAdvance);
        const std::string letter = index < alphabet.length() ? wxString(alphabet[index]).utf8_string() : "?";
        const int x = call.destination.x;
        const int y = call.destination.y;
        if (joinable && y == texts.back().y && call.alpha == texts.back().alpha &&
            (x == end || x == end + monofont::kAdvance))
            texts.back().text += (x == end ? "" : " ") + letter;
        else
            texts.push_back({letter, x, y, call.alpha});
        end = x + monofont::kAdvance;
        joinable = true;
    }
    return texts;
}

} // namespace printedtext
