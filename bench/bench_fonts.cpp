// Printing through a bitmap font on the OpenGL renderer beside drawing the
// same glyph quads with the renderer's Draw directly, and a spoken line of
// 990,000 characters shown frame after frame beside the lines of it that
// show, in one window (needs a display: run under xvfb-run, see the
// README).
//
// A frame prints 2,000 characters (25 lines of 80: letters, digits and a
// space every eighth character) through TCFont::PrintText; the baseline
// draws the same glyphs, each with its source rectangle and destination
// computed beforehand, with TGraphicsOGL::Draw. Both start a frame and end
// with glFinish. The font's letter spacing, kerning and pen arithmetic, and
// the picture's placement of each letter, are what the ratio measures.
#include "bench_glsupport.h"
#include "bench_timing.h"

#include "datastruct/datagrp.h"
#include "pictureWriters.h"
#include "qscommon/cfont.h"
#include "qscommon/fontManager.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <GL/glew.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr double kTargetRatio = 1.5;
constexpr int kLines = 25;
constexpr int kColumns = 80;
constexpr int kGlyphWidth = 10;
constexpr int kGlyphHeight = 16;
const std::wstring kAlphabet = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The font of both benchmarks: 62 glyphs of 10 x 16 on one sheet written
// into `folder`, letter spacing 1, vertical spacing 2, a few kerning pairs.
TQuorvellanObject WriteFont(TQuorvellanGame& game, const std::string& folder)
{
    const std::string sheetPath = folder + "/sheet.png";
    const int sheetWidth = kGlyphWidth * static_cast<int>(kAlphabet.length());
    picturedata::WriteBytes(sheetPath,
                            picturedata::EncodePngRgba(sheetWidth, kGlyphHeight,
                                                       picturedata::TestPattern(sheetWidth, kGlyphHeight)));
    TQuorvellanObject record = game.CreateObject(eFonts, game.GetGame(), Fld::GameFontLinks);
    std::vector<wxRect> rects;
    for (size_t i = 0; i < kAlphabet.length(); ++i)
        rects.emplace_back(static_cast<int>(i) * kGlyphWidth, 0, kGlyphWidth, kGlyphHeight);
    record.SetValue(Fld::FontAlphabet, wxString(kAlphabet), eSendEventNever);
    record.SetValue(Fld::FontLetters, rects, eSendEventNever);
    TSprite sprite(wxFileName(wxString::FromUTF8(sheetPath)));
    sprite.SetTransparency(eTransparencyAlpha, 0);
    record.SetValue(Fld::FontSprite, sprite, eSendEventNever);
    record.SetValue(Fld::FontLetterSpacing, 1, eSendEventNever);
    record.SetValue(Fld::VerticalLetterSpacing, 2, eSendEventNever);
    record.SetValue(Fld::FontSpaceWidth, 6, eSendEventNever);
    record.SetValue(Fld::FontKerning, wxString("AV=2|To=1|f=1"), eSendEventNever);
    return record;
}

// What both font benchmarks start from and end with: a renderer, a game and
// the font sheet written into a temporary folder.
struct TFontBench
{
    std::unique_ptr<TGraphicsOGL> renderer;
    std::unique_ptr<TQuorvellanGame> game;
    std::string folder;
    TQuorvellanObject record;

    // False (the benchmark skipped, nothing left open) when one cannot be made.
    bool Open(benchmark::State& state, const char* folderPattern)
    {
        renderer = bench_gl::OpenRenderer(state);
        if (!renderer)
            return false;
        TQuorvellanGame::ResetForTests();
        game = std::make_unique<TQuorvellanGame>();
        std::string pattern(folderPattern);
        if (!mkdtemp(pattern.data()))
        {
            state.SkipWithError("no temporary folder");
            bench_gl::CloseRenderer(renderer, {});
            return false;
        }
        folder = pattern;
        record = WriteFont(*game, folder);
        return true;
    }
    // After the benchmark dropped what it made of the font.
    void Close()
    {
        game.reset();
        TQuorvellanGame::ResetForTests();
        bench_gl::CloseRenderer(renderer, {});
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void BM_GlFontPrint(benchmark::State& state)
{
    TFontBench bench;
    if (!bench.Open(state, "/tmp/qvfontbenchXXXXXX"))
        return;
    TGraphicsOGL* renderer = bench.renderer.get();
    const wxString alphabet(kAlphabet);
    auto font = std::make_unique<TCFont>(bench.record);

    wxString text;
    for (int line = 0; line < kLines; ++line)
    {
        if (line)
            text += L'\n';
        for (int column = 0; column < kColumns; ++column)
            text += column % 8 == 7 ? wxUniChar(L' ') : alphabet[static_cast<size_t>((line * 7 + column) % 62)];
    }

    // The baseline's quads: the same pen walk, done once beforehand.
    struct TQuad
    {
        wxRect source;
        wxRect destination;
    };
    std::vector<TQuad> quads;
    const wxPoint origin(8, 8);
    wxPoint pen = origin;
    wchar_t previous = 0;
    for (size_t i = 0; i < text.length(); ++i)
    {
        const wchar_t c = text[i];
        if (c == L'\n')
        {
            pen = wxPoint(origin.x, pen.y + font->GetLineHeight());
            previous = 0;
            continue;
        }
        const TLetter letter = font->GetLetter(c);
        if (previous)
            pen.x += font->GetCharSpacing(c, previous);
        if (letter.character != L' ')
            quads.push_back({letter.rect, wxRect(pen, letter.rect.GetSize())});
        pen.x += letter.advance;
        previous = c;
    }
    state.counters["glyphs"] = static_cast<double>(quads.size());

    // The sheet's sprite is made by the first print (warm-up).
    TPictureIO& picture = font->GetPicture();
    auto subject = [&] {
        renderer->BeforeDrawScene();
        font->PrintText(text, eAlignLeft, origin, 1);
        glFinish();
    };
    auto baseline = [&] {
        renderer->BeforeDrawScene();
        const int tint = -1;
        for (const TQuad& quad : quads)
            renderer->Draw(picture.GetSpriteHandle(), quad.source, quad.destination, 1, false, tint, -1);
        glFinish();
    };
    auto present = [&] { renderer->AfterDrawScene(); };

    auto finish = [&] {
        font.reset();
        bench.Close();
    };

    TPairTiming pair(state, TGoal::eTimeAtMost, kTargetRatio, "the renderer's Draw of the same glyph quads");
    pair.WarmUp(subject, baseline);
    present();
    if (!picture.GetSpriteHandle())
    {
        state.SkipWithError("the glyph sheet does not load");
        finish();
        return;
    }
    for (auto _ : state)
    {
        pair.Run(present, subject, present, baseline);
    }
    present();
    pair.Report();
    finish();
}
BENCHMARK(BM_GlFontPrint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// A spoken line of 990,000 characters (110,000 words of eight letters) in a
// font that breaks lines at 600 pixels (about 13,800 lines) shown as the
// player shows a line: laid out once when it is said, then drawn every
// frame from its layout through the font manager, centred at the top of
// the window. The baseline is the frame of the lines of it that show (the
// first 50, which fill the window's 768 rows) laid out and drawn alike; the
// ratio is what the characters that cannot show still cost a frame. The
// layout itself (once a line) is timed beside as layout_ms.
void BM_GlSpokenLine(benchmark::State& state)
{
    TFontBench bench;
    if (!bench.Open(state, "/tmp/qvspokenbenchXXXXXX"))
        return;
    TGraphicsOGL* renderer = bench.renderer.get();
    const wxString alphabet(kAlphabet);
    TQuorvellanObject& record = bench.record;
    record.SetValue(Fld::FontAutoLineBreak, true, eSendEventNever);
    record.SetValue(Fld::FontLineWidth, 600, eSendEventNever);
    auto fonts = std::make_unique<TFontManager>();
    TQList list;
    list.push_back(record);
    fonts->Initialize(list);
    fonts->SetCurrentFont(record);

    // The line, and its lines and widths as a shown line splits them.
    wxString text;
    for (int word = 0; word < 110000; ++word)
    {
        for (int letter = 0; letter < 8; ++letter)
            text += alphabet[static_cast<size_t>(word * 5 + letter * 7) % alphabet.length()];
        text += L' ';
    }
    constexpr size_t kShownLines = 50;
    std::list<wxString> lines, shown;
    std::vector<int> widths, shownWidths;
    TTextLayout layout, shownLayout;
    const double layoutSeconds = bench_timing::TimeOnce([&] {
        fonts->PerformAutoLineBreak(text, lines);
        for (const wxString& line : lines)
        {
            wxPoint size;
            fonts->GetTextDimension(line, size);
            widths.push_back(size.x);
        }
        fonts->LayOutLines(lines, widths, true, layout);
    });
    for (auto line = lines.begin(); line != lines.end() && shown.size() < kShownLines; ++line)
    {
        shown.push_back(*line);
        shownWidths.push_back(widths[shown.size() - 1]);
    }
    fonts->LayOutLines(shown, shownWidths, true, shownLayout);
    state.counters["characters"] = static_cast<double>(text.length());
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["layout_ms"] = layoutSeconds * 1e3;

    const wxPoint anchor(bench_gl::kWindowWidth / 2, 0);
    auto subject = [&] {
        renderer->BeforeDrawScene();
        fonts->PrintLayout(layout, eAlignCentered, anchor, 1);
        glFinish();
    };
    auto baseline = [&] {
        renderer->BeforeDrawScene();
        fonts->PrintLayout(shownLayout, eAlignCentered, anchor, 1);
        glFinish();
    };
    auto present = [&] { renderer->AfterDrawScene(); };
    auto finish = [&] {
        fonts.reset();
        bench.Close();
    };

    TPairTiming pair(state, TGoal::eTimeAtMost, kTargetRatio, "the frame of the 50 lines of it that show");
    pair.WarmUp(subject, baseline);
    present();
    if (!fonts->GetCurrentFont()->GetPicture().GetSpriteHandle())
    {
        state.SkipWithError("the glyph sheet does not load");
        finish();
        return;
    }
    for (auto _ : state)
    {
        pair.Run(present, subject, present, baseline);
    }
    present();
    pair.Report();
    finish();
}
BENCHMARK(BM_GlSpokenLine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
} // namespace
