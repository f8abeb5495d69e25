// A game database with Fonts records whose fields the test sets, a glyph
// sheet written as PNG at test time, and the recording renderer installed as
// the process's renderer, for the font and font manager tests.
//
// The standard font: letters a (4 wide), b (5), c (6), A (7), V (8) side by
// side on a 32 x 10 sheet; letter spacing 1, vertical spacing 2, space width
// 3, no kerning, no automatic line break.
#pragma once

#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "graphicslib/graphicsGlobals.h"
#include "pictureWriters.h"
#include "qscommon/cfont.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"
#include "qstables/text.h"
#include "support/graphics/recordingRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace fonttest
{

struct TGlyph
{
    wchar_t character;
    int width;
};

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TQuorvellanGame::ResetForTests();
        TTText::languageId = -1;
        game = std::make_unique<TQuorvellanGame>();
        graphics = &renderer;
        sheet = WriteSheet("glyphs.png", 32, 10);
    }
    void TearDown() override
    {
        if (graphics == &renderer)
            graphics = nullptr;
        game.reset();
        TQuorvellanGame::ResetForTests();
    }

    // A PNG of the test pattern (opaque) in the test's folder.
    wxFileName WriteSheet(const std::string& name, int width, int height)
    {
        EXPECT_TRUE(picturedata::WriteBytes(
            dir.Path(name), picturedata::EncodePngRgba(width, height, picturedata::TestPattern(width, height))));
        return dir.Name(name);
    }

    // A Fonts record of the game with every field a font reads set: glyphs
    // side by side from x = 0, `height` pixels high.
    TQuorvellanObject NewFont(const char* name, const std::vector<TGlyph>& glyphs = StandardGlyphs(),
                              int height = 10)
    {
        TQuorvellanObject font = game->CreateObject(eFonts, game->GetGame(), Fld::GameFontLinks);
        EXPECT_FALSE(font.IsEmpty());
        font.SetName(TCharHolder(name));
        wxString alphabet;
        std::vector<wxRect> rects;
        int x = 0;
        for (const TGlyph& glyph : glyphs)
        {
            alphabet += glyph.character;
            rects.emplace_back(x, 0, glyph.width, height);
            x += glyph.width;
        }
        SetLetters(font, alphabet, rects);
        TSprite sprite(sheet);
        sprite.SetTransparency(eTransparencyNone, 0);
        font.SetValue(Fld::FontSprite, sprite, eSendEventNever);
        font.SetValue(Fld::FontLetterSpacing, 1, eSendEventNever);
        font.SetValue(Fld::VerticalLetterSpacing, 2, eSendEventNever);
        font.SetValue(Fld::FontSpaceWidth, 3, eSendEventNever);
        font.SetValue(Fld::FontAutoLineBreak, false, eSendEventNever);
        font.SetValue(Fld::FontLineWidth, 100, eSendEventNever);
        font.SetValue(Fld::FontKerning, wxString(), eSendEventNever);
        return font;
    }
    static void SetLetters(TQuorvellanObject& font, const wxString& alphabet, const std::vector<wxRect>& rects)
    {
        font.SetValue(Fld::FontAlphabet, alphabet, eSendEventNever);
        font.SetValue(Fld::FontLetters, rects, eSendEventNever);
    }
    static std::vector<TGlyph> StandardGlyphs()
    {
        return {{L'a', 4}, {L'b', 5}, {L'c', 6}, {L'A', 7}, {L'V', 8}};
    }
    // The sheet rectangle of a standard glyph.
    static wxRect Glyph(wchar_t c)
    {
        int x = 0;
        for (const TGlyph& glyph : StandardGlyphs())
        {
            if (glyph.character == c)
                return wxRect(x, 0, glyph.width, 10);
            x += glyph.width;
        }
        ADD_FAILURE() << "no standard glyph " << static_cast<int>(c);
        return wxRect();
    }

    // The letters drawn since the last ClearCalls: (source, destination).
    std::vector<std::pair<wxRect, wxRect>> Drawn() const
    {
        std::vector<std::pair<wxRect, wxRect>> drawn;
        for (const TRenderCall& call : renderer.Calls(TRenderCall::eDraw))
            drawn.emplace_back(call.source, call.destination);
        return drawn;
    }
    // A drawn standard glyph of `c` with its top-left corner at (x, y).
    static std::pair<wxRect, wxRect> At(wchar_t c, int x, int y)
    {
        const wxRect source = Glyph(c);
        return {source, wxRect(x, y, source.width, source.height)};
    }

    filetest::TempDir dir{"qvfont"};
    TRecordingRenderer renderer;
    std::unique_ptr<TQuorvellanGame> game;
    wxFileName sheet;
};

} // namespace fonttest
