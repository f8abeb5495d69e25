// A monospaced bitmap font made at test time: every glyph 8 pixels wide and
// 16 high, no letter or line spacing, so a text of n characters measures
// 8 n x 16 and the line height is 16. The alphabet holds the printable ASCII
// characters and "é"; the space advances 8 as well. The glyph sheet is a PNG
// of the test pattern written into the test's folder (the suite links the
// picture writers of tests/graphicslib/support).
#pragma once

#include "baselib/file_test_support.h"
#include "baselib/sprite.h"
#include "datastruct/datagrp.h"
#include "pictureWriters.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace monofont
{

constexpr int kAdvance = 8;
constexpr int kLineHeight = 16;

// The characters of the font, in sheet order.
inline wxString Alphabet()
{
    wxString alphabet;
    for (wchar_t c = L'!'; c <= L'~'; ++c)
        alphabet += c;
    alphabet += wxString::FromUTF8("\xC3\xA9");
    return alphabet;
}

// A Fonts record of the game of `database` (appended to the game's fonts),
// its sheet written as `sheetName` into `dir`.
inline TQuorvellanObject MakeFont(TQuorvellanGame& database, const filetest::TempDir& dir,
                                  const std::string& sheetName = "mono.png")
{
    const wxString alphabet = Alphabet();
    const int count = static_cast<int>(alphabet.length());
    const int width = kAdvance * count;
    EXPECT_TRUE(picturedata::WriteBytes(
        dir.Path(sheetName), picturedata::EncodePngRgba(width, kLineHeight, picturedata::TestPattern(width, kLineHeight))));

    TQuorvellanObject game = database.GetGame();
    TQuorvellanObject font = database.CreateObject(eFonts, game, Fld::GameFontLinks);
    EXPECT_FALSE(font.IsEmpty());
    font.SetName(TCharHolder(wxString("Mono")));
    std::vector<wxRect> rects;
    for (int i = 0; i < count; ++i)
        rects.emplace_back(i * kAdvance, 0, kAdvance, kLineHeight);
    font.SetValue(Fld::FontAlphabet, alphabet, eSendEventNever);
    font.SetValue(Fld::FontLetters, rects, eSendEventNever);
    TSprite sprite(dir.Name(sheetName));
    sprite.SetTransparency(eTransparencyNone, 0);
    font.SetValue(Fld::FontSprite, sprite, eSendEventNever);
    font.SetValue(Fld::FontLetterSpacing, 0, eSendEventNever);
    font.SetValue(Fld::VerticalLetterSpacing, 0, eSendEventNever);
    font.SetValue(Fld::FontSpaceWidth, kAdvance, eSendEventNever);
    font.SetValue(Fld::FontAutoLineBreak, false, eSendEventNever);
    font.SetValue(Fld::FontLineWidth, 0, eSendEventNever);
    font.SetValue(Fld::FontKerning, wxString(), eSendEventNever);
    return font;
}

} // namespace monofont
