// A text printed through a bitmap font on the OpenGL renderer reads back
// pixel-exact: each glyph of the sheet at its pen position.
#include "glTestWindow.h"
#include "pictureWriters.h"

#include "baselib/file_test_support.h"
#include "datastruct/datagrp.h"
#include "qscommon/cfont.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"
#include "qstables/text.h"

#include <memory>

namespace
{
using namespace gltest;

using GlRendererFonts = GlTest;

TEST_F(GlRendererFonts, TextReadsBackAtThePenPositions)
{
    TQuorvellanGame::ResetForTests();
    TTText::languageId = -1;
    auto game = std::make_unique<TQuorvellanGame>();
    filetest::TempDir dir("qvfontgl");
    const int sheetWidth = 24, sheetHeight = 8;
    const picturedata::Bytes sheet = picturedata::TestPattern(sheetWidth, sheetHeight);
    ASSERT_TRUE(picturedata::WriteBytes(dir.Path("glyphs.png"),
                                        picturedata::EncodePngRgba(sheetWidth, sheetHeight, sheet)));

    // Three glyphs side by side: a (5 wide), b (7), c (12); letter spacing
    // 2, a kerned pair "ba" at -1 (spacing +1), space 4.
    TQuorvellanObject record = game->CreateObject(eFonts, game->GetGame(), Fld::GameFontLinks);
    record.SetName(TCharHolder("Sheet"));
    const std::vector<wxRect> glyphs{{0, 0, 5, 8}, {5, 0, 7, 8}, {12, 0, 12, 8}};
    record.SetValue(Fld::FontAlphabet, wxString("abc"), eSendEventNever);
    record.SetValue(Fld::FontLetters, glyphs, eSendEventNever);
    TSprite sprite(dir.Name("glyphs.png"));
    sprite.SetTransparency(eTransparencyNone, 0);
    record.SetValue(Fld::FontSprite, sprite, eSendEventNever);
    record.SetValue(Fld::FontLetterSpacing, 2, eSendEventNever);
    record.SetValue(Fld::VerticalLetterSpacing, 3, eSendEventNever);
    record.SetValue(Fld::FontSpaceWidth, 4, eSendEventNever);
    record.SetValue(Fld::FontKerning, wxString("ba=-1"), eSendEventNever);

    TGraphicsOGL& renderer = MakeRenderer(eDirect);
    const int background = 0x202020;
    {
        TCFont font(record);
        renderer.BeforeDrawScene();
        renderer.DrawBox(wxRect(0, 0, kWindowWidth, kWindowHeight), background, 1);
        font.PrintText(L"ab c\nba", eAlignLeft, wxPoint(30, 40), 1);
        renderer.AfterDrawScene();

        // The pen: a at 30, b at 37, space, c at 37 + 7 + 2 + 4 + 2 = 52;
        // the next line 8 + 3 lower: b at 30, a at 30 + 7 + 1.
        const struct
        {
            int glyph;
            int x, y;
        } placed[] = {{0, 30, 40}, {1, 37, 40}, {2, 52, 40}, {1, 30, 51}, {0, 38, 51}};
        TImage expected(kWindowWidth, kWindowHeight, background);
        for (const auto& p : placed)
        {
            const wxRect& g = glyphs[static_cast<size_t>(p.glyph)];
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x)
                {
                    const unsigned char* rgba = &sheet[(static_cast<size_t>(g.y + y) * sheetWidth + g.x + x) * 4];
                    expected.Set(p.x + x, p.y + y, rgba[0] | (rgba[1] << 8) | (rgba[2] << 16));
                }
        }
        EXPECT_EQ(Compare(expected, Snapshot()), "");
    }
    game.reset();
    TQuorvellanGame::ResetForTests();
}

} // namespace
