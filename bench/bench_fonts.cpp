// Printing through a bitmap font on the OpenGL renderer beside drawing the
// same glyph quads with the renderer's Draw directly, in one window (needs a
// display: run under xvfb-run, see the README).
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

void BM_GlFontPrint(benchmark::State& state)
{
    auto renderer = bench_gl::OpenRenderer(state);
    if (!renderer)
        return;

    // The font: 62 glyphs of 10 x 16 on one sheet, letter spacing 1, a few
    // kerning pairs.
    TQuorvellanGame::ResetForTests();
    auto game = std::make_unique<TQuorvellanGame>();
    char folder[] = "/tmp/qvfontbenchXXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no temporary folder");
        bench_gl::CloseRenderer(renderer, {});
        return;
    }
    const std::string sheetPath = std::string(folder) + "/sheet.png";
    const wxString alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const int sheetWidth = kGlyphWidth * static_cast<int>(alphabet.length());
    picturedata::WriteBytes(sheetPath,
                            picturedata::EncodePngRgba(sheetWidth, kGlyphHeight,
                                                       picturedata::TestPattern(sheetWidth, kGlyphHeight)));
    TQuorvellanObject record = game->CreateObject(eFonts, game->GetGame(), Fld::GameFontLinks);
    std::vector<wxRect> rects;
    for (size_t i = 0; i < alphabet.length(); ++i)
        rects.emplace_back(static_cast<int>(i) * kGlyphWidth, 0, kGlyphWidth, kGlyphHeight);
    record.SetValue(Fld::FontAlphabet, alphabet, eSendEventNever);
    record.SetValue(Fld::FontLetters, rects, eSendEventNever);
    TSprite sprite(wxFileName(wxString::FromUTF8(sheetPath)));
    sprite.SetTransparency(eTransparencyAlpha, 0);
    record.SetValue(Fld::FontSprite, sprite, eSendEventNever);
    record.SetValue(Fld::FontLetterSpacing, 1, eSendEventNever);
    record.SetValue(Fld::VerticalLetterSpacing, 2, eSendEventNever);
    record.SetValue(Fld::FontSpaceWidth, 6, eSendEventNever);
    record.SetValue(Fld::FontKerning, wxString("AV=2|To=1|f=1"), eSendEventNever);
    auto font = std::make_unique<TCFont>(record);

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
        game.reset();
        TQuorvellanGame::ResetForTests();
        bench_gl::CloseRenderer(renderer, {});
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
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
} // namespace
