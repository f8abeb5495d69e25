// The game control's texts and dialogs: which texts start, replace and end
// each other, skipping by the cursor settings, object texts that wait for
// their object, and owners whose callbacks start or clear texts.
#include "../objects/textTestSupport.h"

#include "qsplayer/objects/managedObject.h"

#include <functional>
#include <string>

namespace
{
using texttest::TextTest;

// Starts, replaces, skips and clears texts and dialogs through the game control, then compares
// what the control and the game record report. State() puts the current, background and object
// texts, the GameCurrentText link and the dialog into one string, so a table row checks the whole
// result and not only the list it is about. Rows of a table share one control, so each has to
// leave it without texts before the next begins. The last test hands texts to an owner whose
// callback starts or clears texts while the control is still ending one.
class GameControlTexts : public TextTest
{
protected:
    // current, background and object texts by name, GameCurrentText and
    // the running dialog.
    std::string State()
    {
        // An empty record becomes "-", so something missing is visible in the compared string.
        const auto name = [](const TQuorvellanObject& record) {
            return record.IsEmpty() ? std::string("-") : std::string(record.GetName().c_str().utf8_string());
        };
        // Names are joined in list order, so two background texts would read "hum,whistle" and a
        // row would notice the extra one.
        const auto names = [&](const std::list<THText*>& texts) {
            std::string joined;
            for (const THText* text : texts)
                joined += (joined.empty() ? "" : ",") + name(*text);
            return joined.empty() ? std::string("-") : joined;
        };
        // The control gives a null pointer when no text is current, hence the test before the name
        // is read. GameCurrentText is read separately from the game record, so a link left behind
        // after its text ended shows up as a difference.
        THText* current = Control().GetCurrentText();
        return "current " + (current ? name(*current) : std::string("-")) + ", background " +
               names(Control().GetBackgroundTexts()) + ", objects " + names(Control().GetObjectTexts()) +
               ", GameCurrentText " + name(game.Game().GetLink(Fld::GameCurrentText)) + ", dialog " +
               name(Control().GetDialog());
    }
    // The one word serves as both shown text and record name, which is how State() can tell texts
    // apart. The speaker may be null for a text of nobody. The empty record stands where the
    // object texts below pass their font.
    void Say(const char* name, TGCharacter* speaker, bool background = false)
    {
        const TQuorvellanObject text = Text(name, wxString(), name);
        if (background)
            Control().StartBackgroundText(text, speaker, eAlignLeft, TQuorvellanObject(), wxPoint());
        else
            Control().StartText(text, speaker, eAlignLeft, TQuorvellanObject(), wxPoint());
    }
};

// Each row starts with no text and no dialog, runs its steps and is compared as a whole. The
// current character and the scene have to be the same after every row.
TEST_F(GameControlTexts, WhichTextsStartReplaceAndEnd)
{
    THCharacter* hero = Speaker();
    THCharacter* guide = Load(CharacterRecord("guide", wxPoint(400, 300)));
    TQuorvellanObject sign = Create(eObjects, scene, Fld::SceneObjects, "sign");
    TQuorvellanObject talks = Create(eDialogs, *hero, Fld::CharacterDialogs, "talks");
    TQuorvellanObject other = Create(eDialogs, *hero, Fld::CharacterDialogs, "other");
    const struct
    {
        const char* name;
        // The steps capture the locals above by reference, so they may run only while this test's
        // records and characters exist.
        std::function<void()> steps;
        std::string state;
    } cases[] = {
        {"a speaker's background text goes when he starts a current text",
         [&] {
             Say("hum", hero, true);
             Say("hello", hero);
         },
         "current hello, background -, objects -, GameCurrentText hello, dialog -"},
        {"another speaker's background text stays",
         [&] {
             Say("hum", guide, true);
             Say("hello", hero);
         },
         "current hello, background hum, objects -, GameCurrentText hello, dialog -"},
        {"no background text for a speaker of the current text",
         [&] {
             Say("hello", hero);
             Say("hum", hero, true);
         },
         "current hello, background -, objects -, GameCurrentText hello, dialog -"},
        {"one background text per speaker",
         [&] {
             // The first background text stays and the second is refused, the reverse of object
             // texts, where the newer one wins.
             Say("hum", guide, true);
             Say("whistle", guide, true);
         },
         "current -, background hum, objects -, GameCurrentText -, dialog -"},
        {"a text with nothing to show never becomes current",
         [&] {
             Say("hello", hero);
             // The empty text still ends "hello", so the expected state has no current text at
             // all, not the old one.
             Control().StartText(Text(""), hero, eAlignLeft, TQuorvellanObject(), wxPoint());
         },
         "current -, background -, objects -, GameCurrentText -, dialog -"},
        {"a text of nobody replaces the current text",
         [&] {
             Say("hello", hero);
             Say("note", nullptr);
         },
         "current note, background -, objects -, GameCurrentText note, dialog -"},
        {"clearing a text record ends its background and current text",
         [&] {
             // One record is shown twice, by two speakers. With the hero as both, starting the
             // current text would already have removed the background one, and ClearText() would
             // not be tested on both.
             const TQuorvellanObject both = Text("same", wxString(), "same");
             Control().StartBackgroundText(both, guide, eAlignLeft, TQuorvellanObject(), wxPoint());
             Control().StartText(both, hero, eAlignLeft, TQuorvellanObject(), wxPoint());
             Control().ClearText(both);
         },
         "current -, background -, objects -, GameCurrentText -, dialog -"},
        {"one object text per owner",
         [&] {
             Control().StartObjectText(Text("old", wxString(), "old"), sign, eAlignLeft, font, wxPoint(5, 5));
             Control().StartObjectText(Text("new", wxString(), "new"), sign, eAlignLeft, font, wxPoint(5, 5));
         },
         "current -, background -, objects new, GameCurrentText -, dialog -"},
        {"clearing every text",
         [&] {
             // The guide hums because a background text of the hero would go as soon as he says
             // "hello". This way ClearTexts() meets one text of each kind.
             Say("hum", guide, true);
             Say("hello", hero);
             Control().StartObjectText(Text("new", wxString(), "new"), sign, eAlignLeft, font, wxPoint(5, 5));
             Control().ClearTexts();
         },
         "current -, background -, objects -, GameCurrentText -, dialog -"},
        {"a second dialog waits for the first to end",
         [&] {
             Control().StartDialog(talks);
             Control().StartDialog(other);
         },
         "current -, background -, objects -, GameCurrentText -, dialog talks"},
        {"ending no dialog changes nothing", [&] { Control().EndDialog(); },
         "current -, background -, objects -, GameCurrentText -, dialog -"},
        {"the change to the current character on no scene keeps everything",
         [&] {
             Say("hello", hero);
             Control().ChangeCharacter(*hero, false, TQuorvellanObject());
         },
         "current hello, background -, objects -, GameCurrentText hello, dialog -"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.steps();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Control().GetCurrentCharacter(), hero);
        // The cast makes this a comparison of records: the shown scene against the scene record of
        // the fixture.
        EXPECT_EQ(static_cast<const TQuorvellanObject&>(Control().GetScene()), scene);
        // Without this the dialog "talks" would still run in the rows after it, and leftover texts
        // would change their results.
        Control().EndDialog();
        Control().ClearTexts();
    }
    // The list of running texts is static, shared by all texts, so it also shows a text that ended
    // but did not take itself out.
    EXPECT_TRUE(TGText::s_vRunningTexts.empty());
}

// The text has two parts, split at <p>. An accepted skip moves from "one" to "two" and the next
// one ends the text; a refused skip leaves "one" standing both times. Of the four combinations
// only a hidden cursor without the permission refuses.
TEST_F(GameControlTexts, SkippingIsRefusedWhileTheCursorIsHiddenUnlessAlwaysAllowed)
{
    THCharacter* hero = Speaker();
    const struct
    {
        bool hidden;
        bool alwaysAllowed;
        bool skipped;
    } cases[] = {{false, false, true}, {false, true, true}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("hidden ") + (c.hidden ? "yes" : "no") + ", always " +
                     (c.alwaysAllowed ? "yes" : "no"));
        // Both settings are written in every row, so none is inherited from the row before.
        game.Game().SetValue(Fld::GameHideCursor, c.hidden, eSendEventNever);
        game.Game().SetValue(Fld::GameAlwaysAllowSkipText, c.alwaysAllowed, eSendEventNever);
        Control().StartText(Text("one<p>two"), hero, eAlignLeft, TQuorvellanObject(), wxPoint());
        Control().SkipCurrentText();
        // Stops the test here if the first skip already ended the text, since the next line reads
        // through the pointer.
        ASSERT_NE(Control().GetCurrentText(), nullptr);
        EXPECT_EQ(Control().GetCurrentText()->GetStr(Fld::TextCurrentText), c.skipped ? "two" : "one");
        // Skipping the last part ends the text.
        Control().SkipCurrentText();
        EXPECT_EQ(Control().GetCurrentText() == nullptr, c.skipped);
        // In the refused row the text is still current and has to go before the settings change.
        Control().ClearTexts();
    }
}

// The barrel lies on a scene that is not shown, so there is no object yet to carry its text. The
// text is kept with a link to the barrel's record and no owner, and is joined to the object once
// the cellar is shown.
TEST_F(GameControlTexts, AnObjectTextWaitsForItsObjectToBeShown)
{
    Speaker();
    TQuorvellanObject cellar = Create(eScenes, game.Game(), Fld::GameSceneLinks, "cellar");
    TQuorvellanObject barrel = Create(eObjects, cellar, Fld::SceneObjects, "barrel");
    Control().StartObjectText(Text("Empty", wxString(), "empty"), barrel, eAlignLeft, font, wxPoint(5, 5));
    ASSERT_EQ(Control().GetObjectTexts().size(), 1u);
    // Kept to prove later that the object receives this very text and not a new one.
    THText* text = Control().GetObjectTexts().front();
    EXPECT_EQ(text->GetOwner(), nullptr);
    EXPECT_EQ(text->GetLink(Fld::TextOwner), barrel);

    Control().GetScene().ShowScene(cellar, false);
    TManagedObject* shown = Control().GetScene().GetObject(barrel);
    ASSERT_NE(shown, nullptr);
    // Object and text have to point at each other; either direction alone would leave one side
    // unaware when the other ends.
    EXPECT_EQ(shown->GetText(), text);
    EXPECT_EQ(text->GetOwner(), shown);
    // The text is cleared by the record, yet the object must lose its pointer too, or it would
    // refer to a text no longer listed.
    Control().ClearObjectText(barrel);
    EXPECT_EQ(shown->GetText(), nullptr);
    EXPECT_TRUE(Control().GetObjectTexts().empty());
}

// An owner that, when told, runs what it was given once.
struct TReactingOwner : TTextOwner
{
    void TextFinished(TGText*) override
    {
        // Counted before reacting: if the reaction ends this owner's text again, the nested call
        // sees 2 and does not react, so there is no endless recursion, and the test finds 2
        // instead of 1.
        ++told;
        if (reaction && told == 1)
            reaction();
    }
    std::function<void()> reaction;
    int told = 0;
};

// Runs every reaction against every ending, 4 x 6 combinations. In each the owner must be told
// exactly once, and the lists and the game record must still agree afterwards.
TEST_F(GameControlTexts, OwnersThatStartOrClearTextsWhenToldReachNothingFreed)
{
    THCharacter* hero = Speaker();
    THCharacter* guide = Load(CharacterRecord("guide", wxPoint(400, 300)));
    TQuorvellanObject sign = Create(eObjects, scene, Fld::SceneObjects, "sign");
    const struct
    {
        const char* name;
        std::function<void()> react;
    } reactions[] = {
        {"clears every text", [&] { Control().ClearTexts(); }},
        {"starts a current text", [&] { Say("again", hero); }},
        {"starts a background text", [&] { Say("echo", guide, true); }},
        {"clears the current text", [&] { Control().ClearCurrentText(); }},
    };
    // Where the owned text sits, and what ends it.
    const struct
    {
        const char* name;
        // Returns the text that gets the reacting owner; `end` then brings about its finish.
        std::function<THText*()> start;
        std::function<void()> end;
    } endings[] = {
        {"current text times out",
         [&] {
             Say("hello", hero);
             return Control().GetCurrentText();
         },
         [&] {
             // The clock moves first, so that the text's time has run out when UpdateTexts() looks
             // at it.
             game.clock.Advance(650);
             Control().UpdateTexts();
         }},
        {"current text skipped",
         [&] {
             Say("hello", hero);
             return Control().GetCurrentText();
         },
         [&] { Control().SkipCurrentText(); }},
        {"current text replaced",
         [&] {
             Say("hello", hero);
             return Control().GetCurrentText();
         },
         [&] { Say("next", guide); }},
        {"background text times out and is drawn",
         [&] {
             Say("hum", guide, true);
             return Control().GetBackgroundTexts().back();
         },
         [&] {
             game.clock.Advance(390);
             Control().UpdateTexts();
             // Drawing follows at once, over a list the reaction may just have changed.
             Control().DisplayTexts();
         }},
        {"object text cleared",
         [&] {
             Control().StartObjectText(Text("sign"), sign, eAlignLeft, font, wxPoint(5, 5));
             return Control().GetObjectTexts().back();
         },
         [&] { Control().ClearObjectText(sign); }},
        {"every text cleared",
         [&] {
             // The owner sits on the current text while a background text is listed too, so the
             // reaction runs in the middle of clearing several texts.
             Say("hum", guide, true);
             Say("hello", hero);
             return Control().GetCurrentText();
         },
         [&] { Control().ClearTexts(); }},
    };
    for (const auto& reaction : reactions)
    {
        for (const auto& ending : endings)
        {
            SCOPED_TRACE(std::string(reaction.name) + " / " + ending.name);
            // Lives on the stack for one combination only; the texts are cleared below before it
            // goes out of scope.
            TReactingOwner owner;
            owner.reaction = reaction.react;
            THText* owned = ending.start();
            ASSERT_NE(owned, nullptr);
            owned->SetOwner(&owner);
            ending.end();
            EXPECT_EQ(owner.told, 1);
            // Every listed text is alive and shows its own record.
            for (const std::list<THText*>* list : {&Control().GetBackgroundTexts(), &Control().GetObjectTexts()})
            {
                for (const THText* text : *list)
                    EXPECT_FALSE(text->IsEmpty());
            }
            // Whether a text is current now depends on the reaction, so both outcomes are
            // accepted, but the game record has to match: linked to that text, or empty.
            if (THText* current = Control().GetCurrentText())
            {
                EXPECT_TRUE(current->IsActive());
                EXPECT_EQ(game.Game().GetLink(Fld::GameCurrentText), *current);
            }
            else
                EXPECT_TRUE(game.Game().GetLink(Fld::GameCurrentText).IsEmpty());
            // Another update, drawing and clearing would reach anything left over from the ending;
            // the count staying at 1 shows the owner was not told again.
            Control().UpdateTexts();
            Control().DisplayTexts();
            Control().ClearTexts();
            EXPECT_EQ(owner.told, 1);
            EXPECT_TRUE(TGText::s_vRunningTexts.empty());
        }
    }
}

} // namespace
