// Texts in several languages: the version chosen for display and speech,
// value placeholders, the versions a new text gets and its name in lists.
#include "tabletestsupport.h"

#include <memory>
#include <string>

namespace
{
// Gives each test its own game on top of the base fixture. The text language, the speech language
// and the id switch are set through static functions of TTText, so they belong to no single game
// and carry over from one statement of a test to the next. Several tests below depend on the order
// of their cases for that reason.
class TextsTest : public GameTablesTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes up before the game is constructed and comes down after it is
        // destroyed, so the game lives entirely inside the base fixture's lifetime.
        GameTablesTest::SetUp();
        m_game = std::make_unique<TQuorvellanGame>();
    }
    void TearDown() override
    {
        m_game.reset();
        GameTablesTest::TearDown();
    }
    std::unique_ptr<TQuorvellanGame> m_game;
};
} // namespace

TEST_F(TextsTest, ANewTextHasOneVersionPerLanguageInTableOrder)
{
    // The game already has its standard language, so two added languages make three. They are
    // added before the text because creating the text is what makes its versions, one for each
    // language present by then.
    TQuorvellanObject first = m_game->GetGame().GetLink(Fld::GameStandardLanguage);
    TQuorvellanObject second = NewLanguage(*m_game, "German");
    TQuorvellanObject third = NewLanguage(*m_game, "French");
    TQuorvellanObject scene = NewRecord(*m_game, eScenes, m_game->GetGame(), Fld::GameSceneLinks, "Hall");
    TQuorvellanObject text = m_game->CreateObject(eTexts, scene, Fld::SceneName);

    TQList versions;
    text.GetLinks(Fld::TextAll, eTypeOrderUnsorted, versions);
    ASSERT_EQ(versions.size(), 3u);
    const TQuorvellanObject* languages[] = {&first, &second, &third};
    for (size_t i = 0; i < 3; ++i)
    {
        // Index i pairs a version with the language in the same position, which checks the order
        // as well as the count. Each version starts with an empty string and has the text as its
        // parent.
        EXPECT_EQ(versions.at(i)->GetLink(Fld::TextLanguageLanguage), *languages[i]) << i;
        EXPECT_EQ(versions.at(i)->GetParent(), text) << i;
        EXPECT_EQ(versions.at(i)->GetStr(Fld::TextLanguageText), "") << i;
    }
}

TEST_F(TextsTest, TheTextLanguageChoosesTheVersionWithoutFallback)
{
    TQuorvellanObject english = m_game->GetGame().GetLink(Fld::GameStandardLanguage);
    TQuorvellanObject german = NewLanguage(*m_game, "German");
    TQuorvellanObject french = NewLanguage(*m_game, "French");
    // A bare text has only the versions added by hand below. That lets the test leave French out,
    // give German two versions and add one with no language at all.
    TTText text = NewBareText(*m_game, "Greeting");
    AddVersion(*m_game, text, english, "Hello");
    AddVersion(*m_game, text, german, "Hallo");
    AddVersion(*m_game, text, german, "Guten Tag"); // the first of a language wins
    AddVersion(*m_game, text, TQuorvellanObject(), "no language");

    struct TCase
    {
        const char* label;
        const TQuorvellanObject* language; // null: none chosen yet
        const char* expected;
    };
    // The first case has to stay first. A null language only skips the SetLanguage call, and since
    // an empty object is ignored too, nothing here could return to "none chosen" once English is
    // set.
    const TCase cases[] = {
        {"none chosen: the version without language", nullptr, "no language"},
        {"English", &english, "Hello"},
        {"German, first of two", &german, "Hallo"},
        {"French: no version, no fallback", &french, ""},
    };
    for (const TCase& test : cases)
    {
        if (test.language)
            TTText::SetLanguage(*test.language);
        EXPECT_EQ(text.GetTextString(), test.expected) << test.label;
    }
    // Anything but a language leaves the choice as it was.
    TTText::SetLanguage(TQuorvellanObject());
    // The loop ended with French, so French must survive both the empty object and a record that
    // is a text. As the text has no French version, GetTextLanguage() then gives an empty object,
    // while passing the German id finds "Hallo" whatever language is chosen.
    TTText::SetLanguage(text);
    EXPECT_EQ(TTText::GetLanguageId(), french.GetId().GetObjectId());
    EXPECT_TRUE(text.GetTextLanguage().IsEmpty());
    EXPECT_EQ(text.GetTextLanguage(german.GetId().GetObjectId()).GetStr(Fld::TextLanguageText), "Hallo");
    EXPECT_EQ(TTText().GetTextString(), "");
}

TEST_F(TextsTest, TheSpeechFileComesFromTheSpeechLanguage)
{
    TQuorvellanObject english = m_game->GetGame().GetLink(Fld::GameStandardLanguage);
    TQuorvellanObject german = NewLanguage(*m_game, "German");
    TQuorvellanObject french = NewLanguage(*m_game, "French");
    TTText text = NewBareText(*m_game, "Line");
    AddVersion(*m_game, text, english, "Hello", "speech/en.ogg");
    AddVersion(*m_game, text, german, "Hallo", "speech/de.ogg");
    AddVersion(*m_game, text, french, "Bonjour");

    struct TCase
    {
        const char* label;
        const TQuorvellanObject& textLanguage;
        const TQuorvellanObject* speechLanguage; // null: none chosen
        const char* string;
        const char* speech;
    };
    // Order matters here as well: the first row needs the speech language still unset, because
    // only then does the text language supply the file. Once one is chosen, it alone decides:
    // German text with French speech gives "Hallo" and an empty path, not speech/de.ogg.
    const TCase cases[] = {
        {"no speech language: the text language's file", english, nullptr, "Hello", "speech/en.ogg"},
        {"speech in another language", english, &german, "Hello",
         "speech/de.ogg"},
        {"speech language without a file", german, &french, "Hallo", ""},
        {"text language without a file", french, &german, "Bonjour", "speech/de.ogg"},
    };
    for (const TCase& test : cases)
    {
        TTText::SetLanguage(test.textLanguage);
        if (test.speechLanguage)
            TTText::SetSpeechLanguage(*test.speechLanguage);
        // Both outputs start with stale content, so a call that left either one untouched would
        // fail the comparison.
        wxString string = "stale";
        wxFileName speech("stale.ogg");
        text.GetTextProperties(string, speech);
        EXPECT_EQ(string, test.string) << test.label;
        EXPECT_EQ(speech.GetFullPath(), test.speech) << test.label;
    }

    // A text without a version for the speech language is silent, even when
    // its text-language version has a speech file.
    TTText englishOnly = NewBareText(*m_game, "Only English");
    AddVersion(*m_game, englishOnly, english, "Hi", "speech/hi.ogg");
    TTText::SetLanguage(english);
    TTText::SetSpeechLanguage(german);
    wxString string;
    wxFileName speech("stale.ogg");
    englishOnly.GetTextProperties(string, speech);
    EXPECT_EQ(string, "Hi");
    // The old name must be cleared, not kept, so that a caller can tell from IsOk() that there is
    // nothing to play.
    EXPECT_FALSE(speech.IsOk());
}

TEST_F(TextsTest, ReplaceValuesFillsPlaceholders)
{
    NewValue(*m_game, "Points", -12);
    NewValue(*m_game, "Hero", 1, "Bob");
    // The string of a value may itself hold placeholders, which are filled in turn: <vs=Nest>
    // becomes "<v=Points> pts" and then "-12 pts".
    NewValue(*m_game, "Nest", 0, "<v=Points> pts");
    // Self refers to itself, and Ping and Pong to each other. Replacing them would go on forever,
    // so the call has to give up and return false.
    NewValue(*m_game, "Self", 0, "x<vs=Self>");
    NewValue(*m_game, "Ping", 0, "<vs=Pong>");
    NewValue(*m_game, "Pong", 0, "<vs=Ping>");
    // A value with an empty name can be found too: "ab<vi=>c" becomes "ab7c". With nothing after
    // the bracket, "ab<vi=>" is expected to fail.
    NewValue(*m_game, "", 7);

    struct TCase
    {
        const char* input;
        const char* output; // null: as the input
        bool result;
    };
    // <v= and <vi= insert the number, <vs= the string. Names must match exactly, so "points" and
    // "Points " are unknown; an unknown name becomes '?' and still counts as success. A malformed
    // placeholder returns false, but replacements made before it stay: "<v=Points> <v" ends as
    // "-12 <v".
    const TCase cases[] = {
        {"no placeholders", nullptr, true},
        {"Score: <v=Points>!", "Score: -12!", true},
        {"<vi=Points>", "-12", true},
        {"Hi <vs=Hero>.", "Hi Bob.", true},
        {"<vs=Nest>", "-12 pts", true},
        {"<v=Nobody> and <v=Points>", "'?' and -12", true},
        {"<v=Points > has a blank", "'?' has a blank", true},
        {"<v=points>", "'?'", true},
        {"<v=Points> then <v=Points", "-12 then <v=Points", false},
        {"a <vx=Points>", nullptr, false},
        {"a <vs Points>", nullptr, false},
        {"<vS=Hero>", nullptr, false},
        {"ab<vi=>", nullptr, false},
        {"ab<vi=>c", "ab7c", true},
        {"ends in <v", nullptr, false},
        {"<v=Points> <v", "-12 <v", false},
        {"<vs=Self>", nullptr, false},
        {"<vs=Ping>", nullptr, false},
    };
    for (const TCase& test : cases)
    {
        wxString text = wxString::FromUTF8(test.input);
        EXPECT_EQ(TTText::ReplaceValues(text, m_game.get()), test.result) << test.input;
        // The text is changed in place. For a failing case without a given output, only a leftover
        // "<v" is required, since a circular value may have altered the text before the call gave
        // up.
        if (test.output)
            EXPECT_EQ(text, wxString::FromUTF8(test.output)) << test.input;
        else if (test.result)
            EXPECT_EQ(text, wxString::FromUTF8(test.input)) << test.input;
        else
            EXPECT_TRUE(text.Contains("<v")) << test.input;
    }
    // Without a database every name is unknown.
    wxString text = "<v=Points>";
    EXPECT_TRUE(TTText::ReplaceValues(text, nullptr));
    EXPECT_EQ(text, "'?'");
}

TEST_F(TextsTest, ListNamesFollowWhereTheTextBelongs)
{
    TQuorvellanGame& g = *m_game;
    TQuorvellanObject game = g.GetGame();
    TTText::SetLanguage(game.GetLink(Fld::GameStandardLanguage));
    // Creates a text record named "Own" below the parent and writes the string into its first
    // version. The game has just its standard language here, so that version is the one the chosen
    // text language reads.
    auto textIn = [&](const TQuorvellanObject& parent, int field, const char* string) {
        TTText text(NewRecord(g, eTexts, parent, field, "Own"));
        TQList versions;
        text.GetLinks(Fld::TextAll, eTypeOrderUnsorted, versions);
        versions.front()->SetValue(Fld::TextLanguageText, string, eSendEventNever);
        return text;
    };

    TQuorvellanObject scene = NewRecord(g, eScenes, game, Fld::GameSceneLinks, "Hall");
    TQuorvellanObject object = NewRecord(g, eObjects, scene, Fld::SceneObjects, "Lamp");
    TQuorvellanObject action = NewRecord(g, eActions, object, Fld::ObjectActions, "Use");
    TQuorvellanObject part = NewRecord(g, eActionParts, action, Fld::ActionActionParts, "Say");

    TQuorvellanObject hero = NewRecord(g, eCharacters, game, Fld::GameCharacterLinks, "Hero");
    TQuorvellanObject set = NewRecord(g, eCommentSets, hero, Fld::CharacterCommentSets, "Remarks");
    TQuorvellanObject entry = NewRecord(g, eCommentSetEntries, set, Fld::CommentSetEntries, "Look");
    TQuorvellanObject heroAction = NewRecord(g, eActions, hero, Fld::CharacterActions, "Wave");
    TQuorvellanObject heroPart = NewRecord(g, eActionParts, heroAction, Fld::ActionActionParts, "Talk");
    TQuorvellanObject talk = NewRecord(g, eDialogs, hero, Fld::CharacterDialogs, "Talk");
    TQuorvellanObject line = NewRecord(g, eDialogParts, talk, Fld::DialogDialogParts, "Line");
    // A dialog nested below a line of another dialog. The name of a text in "Answer" climbs past
    // "Deeper" to the outermost dialog, giving "Hero: Talk: Fine".
    TQuorvellanObject deeper = NewRecord(g, eDialogs, line, Fld::DialogPartNextDialog, "Deeper");
    TQuorvellanObject answer = NewRecord(g, eDialogParts, deeper, Fld::DialogDialogParts, "Answer");
    // This dialog has no parent, so no character is found above its lines and their names consist
    // of the text alone.
    TQuorvellanObject looseDialog = NewRecord(g, eDialogs, TQuorvellanObject(), -1, "Loose");
    TQuorvellanObject loosePart = NewRecord(g, eDialogParts, looseDialog, Fld::DialogDialogParts, "Part");
    TQuorvellanObject otherPart = NewRecord(g, eDialogParts, looseDialog, Fld::DialogDialogParts, "Other");
    TQuorvellanObject item = NewRecord(g, eObjects, game, Fld::GameItems, "Key");

    struct TCase
    {
        const char* rule;
        TTText text;
        std::string expected;
    };
    // Strings of more than 13 characters are cut to 10 plus "...": "Fourteen chars" has 14 and
    // becomes "Fourteen c...", while "Thirteen char" has 13 and stays whole. "Own" appears only
    // under the comment set and the character's action; the other names come from the parents or
    // the string.
    const TCase cases[] = {
        {"comment set", textIn(entry, Fld::CommentSetEntryText, "I see a long corridor"),
         "Remarks: CommentSetEntry: I see a lo...: Own"},
        {"action of a character", textIn(heroPart, Fld::ActionPartLink, "Hi"), "Hero: Wave: Own"},
        {"dialog line of a character, outermost dialog", textIn(answer, Fld::DialogPartText, "Fine"),
         "Hero: Talk: Fine"},
        {"dialog line without character, long", textIn(loosePart, Fld::DialogPartText, "Fourteen chars"),
         "Fourteen c..."},
        {"dialog line without character, short", textIn(otherPart, Fld::DialogPartText, "Thirteen char"),
         "Thirteen char"},
        {"action of an object on a scene", textIn(part, Fld::ActionPartLink, "x"), "Hall: Lamp: Use"},
        {"an item's name", textIn(item, Fld::ObjectName, "x"), "Key"},
        {"anything else", textIn(object, Fld::ObjectName, "x"), "Hall: Lamp"},
    };
    for (const TCase& test : cases)
    {
        TTText::ShowIdInTextNames(false);
        // The cast reaches the member function of the base class, which takes no argument; the
        // check after it uses the static function of TTText. Both must build the same name, apart
        // from the id prefix switched on in between.
        EXPECT_EQ(static_cast<const TQuorvellanObject&>(test.text).GetNameInList(), wxString::FromUTF8(test.expected)) << test.rule;
        TTText::ShowIdInTextNames(true);
        EXPECT_EQ(TTText::GetNameInList(test.text),
                  wxString::Format("Id: %d - %s", test.text.GetId().GetObjectId(),
                                   wxString::FromUTF8(test.expected)))
            << test.rule;
    }
    TTText::ShowIdInTextNames(false);
    // Replaces the word "CommentSetEntry" in comment set names. It comes after the loop because
    // the first row expects the default word, and it takes effect on a text that already exists,
    // so the name is built at each call. The check needs the comment set row to stay at index 0.
    TTText::SetStaticTexts("Comment");
    EXPECT_EQ(static_cast<const TQuorvellanObject&>(cases[0].text).GetNameInList(), "Remarks: Comment: I see a lo...: Own");
}
