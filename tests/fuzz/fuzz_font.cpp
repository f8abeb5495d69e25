// Bytes as a Fonts record of a game and a text laid out in it: the letter
// table (glyph rectangles), the alphabet, the kerning text and the spacing
// fields as a TCFont builds its letter and kerning tables from them, then
// the text measured, split into lines at a width, broken automatically and
// laid out for drawing.
//
// The input: six 32-bit words (letter spacing, vertical spacing, space
// width, line width, automatic line break, number of rectangles modulo
// 512), the rectangles (four 16-bit signed values each), then three UTF-8
// parts split at NUL bytes: the alphabet, the kerning text, the text. The
// record holds each part's bytes as a reader of a game file does, and its
// text is what the player decodes from them (empty for bytes that are no
// well-formed UTF-8).
//
// Checks: no crash, hang, unbounded allocation or undefined behaviour
// (sums of hostile widths and spacings among them); the alphabet read from
// the record is stored again whole; every character of the alphabet that
// has a rectangle finds its letter; splitting appends at least one line and
// no more lines than the text has characters plus one; the text and its
// broken lines laid out measure as measuring them does.
//
// With QV_FUZZ_SEED_DIR set, the set-up first writes seeds there: fonts of
// the shape the demo game's font has, with kerning pairs and texts.
#include "fuzz/gamefuzz.h"
#include "baselib/charholder.h"
#include "qscommon/cfont.h"

#include <wx/init.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <string>
#include <vector>

namespace
{
using fuzzcheck::Check;
using namespace gamefuzz;

struct TSetup
{
    TQuorvellanGame db;
    TQuorvellanObject record;

    TSetup()
    {
        fuzzcheck::DiscardLog();
        record = db.CreateObject(eFonts, db.GetGame(), Fld::GameFontLinks);
        Check(!record.IsEmpty());
    }
};

TSetup& Get()
{
    static TSetup setup;
    return setup;
}

class TReader
{
public:
    TReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int32_t Word()
    {
        uint32_t v = 0;
        if (m_pos + 4 <= m_size)
            std::memcpy(&v, m_data + m_pos, 4);
        m_pos += 4;
        return static_cast<int32_t>(v);
    }
    int16_t Half()
    {
        uint16_t v = 0;
        if (m_pos + 2 <= m_size)
            std::memcpy(&v, m_data + m_pos, 2);
        m_pos += 2;
        return static_cast<int16_t>(v);
    }
    // The bytes up to the next NUL (or the end), held as a reader of a game
    // file holds the bytes of a text field.
    TCharHolder Part()
    {
        if (m_pos >= m_size)
            return TCharHolder();
        const char* begin = reinterpret_cast<const char*>(m_data + m_pos);
        const void* nul = std::memchr(begin, 0, m_size - m_pos);
        const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - begin) : m_size - m_pos;
        m_pos += length + 1;
        return TCharHolder(begin, begin + length);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void WriteSeeds(const std::string& to)
{
    struct TSeed
    {
        int32_t words[6];
        const char* alphabet;
        const char* kerning;
        const char* text;
    };
    const TSeed seeds[] = {
        {{1, 2, 6, 120, 1, 0}, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,!?", "AV=2|To=1|W=1",
         "The lamplighter walks to the crate.\nAVATAR Tomorrow, WAVE"},
        {{0, 0, 4, 40, 1, 0}, "ab \xC3\xA4\xC3\xB6\xC3\xBC", "ab=-3|\xC3\xA4=2|=5|ab=x", "ab \xC3\xA4\xC3\xB6 ba\r\nab\n\rba"},
        {{-3, -5, 0, 1, 0, 0}, "x", "xx=2147483647|x=-2147483648", "xxxxxxxx xxxxxxx\n\n\nx"},
    };
    int n = 0;
    for (const TSeed& s : seeds)
    {
        std::string bytes;
        const int count = static_cast<int>(TextFromUtf8(s.alphabet).length());
        int32_t words[6];
        std::memcpy(words, s.words, sizeof words);
        words[5] = count;
        bytes.append(reinterpret_cast<const char*>(words), sizeof words);
        for (int i = 0; i < count; ++i)
        {
            const int16_t rect[4] = {static_cast<int16_t>(10 * i), 0, static_cast<int16_t>(6 + i % 4), 12};
            bytes.append(reinterpret_cast<const char*>(rect), sizeof rect);
        }
        for (const char* part : {s.alphabet, s.kerning, s.text})
        {
            bytes += part;
            bytes += '\0';
        }
        std::ofstream(to + "/seed" + std::to_string(n++), std::ios::binary) << bytes;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    Get();
    if (const char* seeds = std::getenv("QV_FUZZ_SEED_DIR"))
        WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    TSetup& setup = Get();
    TQuorvellanObject& record = setup.record;
    TReader in(data, size);
    record.SetValue(Fld::FontLetterSpacing, static_cast<int>(in.Word()), eSendEventNever);
    record.SetValue(Fld::VerticalLetterSpacing, static_cast<int>(in.Word()), eSendEventNever);
    record.SetValue(Fld::FontSpaceWidth, in.Word(), eSendEventNever);
    record.SetValue(Fld::FontLineWidth, in.Word(), eSendEventNever);
    record.SetValue(Fld::FontAutoLineBreak, (in.Word() & 1) != 0, eSendEventNever);
    const int rectCount = static_cast<int>(static_cast<uint32_t>(in.Word()) % 512);
    std::vector<wxRect> rects;
    for (int i = 0; i < rectCount; ++i)
    {
        const int x = in.Half(), y = in.Half(), w = in.Half(), h = in.Half();
        rects.emplace_back(x, y, w, h);
    }
    record.SetValue(Fld::FontLetters, &rects, eTypeData::VRect, eSendEventNever);
    record.SetValue(Fld::FontAlphabet, in.Part(), eSendEventNever);
    record.SetValue(Fld::FontKerning, in.Part(), eSendEventNever);
    const wxString text = in.Part().c_str();
    // The alphabet as the font reads it from the record; a text read from
    // a game can be stored again whole.
    const wxString alphabet = record.GetStr(Fld::FontAlphabet);
    Check(TCharHolder(alphabet).c_str() == alphabet);

    TCFont font(record);
    Check(font.GetLetterCount() >= 1);
    for (size_t i = 0; i < alphabet.length() && i < rects.size(); ++i)
        Check(font.GetLetter(alphabet[i]).character == alphabet[i]);

    wxPoint dimension;
    font.GetTextDimension(text, dimension);
    for (const int maxWidth : {-1, 0, 1, 37, record.GetInt(Fld::FontLineWidth)})
    {
        std::list<wxString> lines;
        font.SplitIntoLines(text, lines, maxWidth);
        Check(!lines.empty() && lines.size() <= text.length() + 1);
        font.GetTextDimension(lines, dimension);
    }
    std::list<wxString> broken;
    font.PerformAutoLineBreak(text, broken);
    Check(!broken.empty());

    // Laid out, the text and its broken lines measure as measuring them
    // does, and the layouts are the font's own until a setting changes.
    TTextLayout layout;
    font.LayOutText(text, layout);
    font.GetTextDimension(text, dimension);
    Check(layout.GetSize() == dimension && font.IsLaidOutFor(layout));
    std::vector<int> widths;
    for (const wxString& line : broken)
    {
        wxPoint size;
        font.GetTextDimension(line, size);
        widths.push_back(size.x);
    }
    font.LayOutLines(broken, widths, true, layout);
    font.GetTextDimension(broken, dimension);
    Check(layout.GetSize() == dimension && layout.GetLineWidths() == widths && font.IsLaidOutFor(layout));
    font.DrawLayout(layout, eAlignCentered, wxPoint(0, 0), 1.0f);
    return 0;
}
