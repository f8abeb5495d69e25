// The displayed texts' tests: the characters' headless game (a speaker with
// walk, talk and standing animations of 16 x 16 pictures on the holder
// scene), the monospaced test font in the font manager as the speaker's
// font, and texts written at test time in the game's standard language.
#pragma once

#include "characterTestSupport.h"
#include "qscommon/fontManager.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/objects/textEvth.h"
#include "support/monoFont.h"
#include "support/printedText.h"

#include <string>
#include <vector>

namespace texttest
{

class TextTest : public chartest::CharacterTest
{
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        font = monofont::MakeFont(game.Database(), dir);
        TQList fonts;
        fonts.push_back(font);
        game.Control().GetFontManager()->Initialize(fonts);
        game.Game().SetValue(Fld::GameTextSpeed, 100, eSendEventNever);
        TTText::SetLanguage(game.Game().GetLink(Fld::GameStandardLanguage));
    }
    void TearDown() override
    {
        TGText::RegisterEventHandlerTextStarted(wxString());
        TGText::RegisterEventHandlerTextStopped(wxString());
        TGText::RegisterHookFunctionSetTextPosition(wxString());
    }

    // A Texts record saying `string` in the current language, with a speech
    // file when one is named.
    TQuorvellanObject Text(const wxString& string, const wxString& speech = wxString(),
                           const wxString& name = "line")
    {
        TQuorvellanObject text = Create(eTexts, TQuorvellanObject(), -1, name);
        SetString(text, string);
        if (!speech.empty())
            TTText(text).GetTextLanguage().SetValue(Fld::TextLanguageSound, wxFileName(speech), eSendEventNever);
        return text;
    }
    void SetString(const TQuorvellanObject& text, const wxString& string)
    {
        TQuorvellanObject version = TTText(text).GetTextLanguage();
        if (version.IsEmpty())
        {
            version = game.Database().CreateObject(eTextLanguages, text, Fld::TextAll);
            version.SetLink(Fld::TextLanguageLanguage, game.Game().GetLink(Fld::GameStandardLanguage), false);
        }
        version.SetValue(Fld::TextLanguageText, string, eSendEventNever);
    }

    // The hero, current, speaking in the test font, on the shown holder
    // scene.
    THCharacter* Speaker(const wxPoint& position = wxPoint(300, 300))
    {
        THCharacter* hero = Hero(position);
        game.SetCurrentCharacter(hero);
        hero->SetLink(Fld::CharacterFont, font, false);
        game.Control().SetWindowSize(640, 480);
        game.Control().GetScene().ShowScene(scene, false);
        return hero;
    }

    // Draws the texts as a frame does; what they printed.
    std::vector<printedtext::TPrinted> Printed()
    {
        game.Renderer().ClearCalls();
        game.Control().DisplayTexts();
        return printedtext::Read(game.Renderer().Calls());
    }

    TGameControl& Control() { return game.Control(); }

    TQuorvellanObject font;
};

// Counts what a text told its owner.
struct TCountingOwner : TTextOwner
{
    void TextFinished(TGText*) override { ++told; }
    int told = 0;
};

} // namespace texttest
