// A displayed text shown part by part: pause tags, display times and text
// speed, speech through the sound manager, invalid tags. Time is the test
// clock's; the sound manager is a fake behind the signal slot.
#include "tabletestsupport.h"

#include "baselib/clock.h"
#include "baselib/log.h"
#include "support/recordingSignalSlot.h"

#include <climits>
#include <memory>
#include <string>

namespace
{
// How the current part ends.
constexpr int kSkip = -1;   // when it is skipped
constexpr int kSpeech = -2; // when the speech stops

// One expected part of a displayed text: what is shown and what ends it. Zero or more is a time in
// milliseconds; the two negative markers stand for parts without a time limit.
struct TPart
{
    const char* text;
    int wait; // milliseconds, kSkip or kSpeech
};

// Copies the matching requests in the order they were sent, so the result stays valid when the
// slot records more.
std::vector<TSignalData> Requests(const TRecordingSignalSlot& sound, int id)
{
    std::vector<TSignalData> found;
    for (const TSignalData& request : sound.signals)
        if (request.id == id)
            found.push_back(request);
    return found;
}

// Keeps the order of sending, which lets a test compare a whole exchange with the sound manager at
// once.
std::vector<int> Ids(const TRecordingSignalSlot& sound)
{
    std::vector<int> ids;
    for (const TSignalData& request : sound.signals)
        ids.push_back(request.id);
    return ids;
}

// Fixture that gives displayed texts a game, a clock moved by hand and a recording sound slot with
// prepared answers. Tests choose Settings and answers first, then call Show, and usually let
// ExpectParts play the text through to its end.
class DisplayedTextTest : public GameTablesTest
{
protected:
    void SetUp() override
    {
        GameTablesTest::SetUp();
        m_game = std::make_unique<TQuorvellanGame>();
        TQuorvellanObject language = m_game->GetGame().GetLink(Fld::GameStandardLanguage);
        TTText::SetLanguage(language);
        // At speed 100 the times are unscaled, which keeps the expected numbers simple: 130
        // milliseconds per character.
        m_game->GetGame().SetValue(Fld::GameTextSpeed, 100, eSendEventNever);
        // The sound manager: sounds on, speech at 80, the speech playing.
        SoundsDisabled(false);
        m_sound.Answer(eSignalSpeechVolume, 80);
        // The speech has to count as playing from the start, or the first frame would find it
        // finished and end the part.
        Playing(true);
    }
    void TearDown() override
    {
        m_game.reset();
        GameTablesTest::TearDown();
    }

    // A text in the game's language, with a speech file when one is given.
    TTText Text(const char* string, const char* speech = "")
    {
        TTText text = NewBareText(*m_game, "Line");
        AddVersion(*m_game, text, m_game->GetGame().GetLink(Fld::GameStandardLanguage),
                   string, speech);
        return text;
    }
    // A record without a parent, new on each call, so texts shown in one test do not share their
    // state.
    TQuorvellanObject ActiveRecord()
    {
        return m_game->CreateObject(eActiveTexts, TQuorvellanObject(), -1);
    }
    void SoundsDisabled(bool disabled) { m_sound.Answer(eSignalSoundsDisabled, disabled ? 1 : 0); }
    void Playing(bool playing) { m_sound.Answer(eSignalSoundIsPlaying, playing ? 1 : 0); }
    void Settings(int speed, int output)
    {
        m_game->GetGame().SetValue(Fld::GameTextSpeed, speed, eSendEventNever);
        m_game->GetGame().SetValue(Fld::GameTextOutput, output, eSendEventNever);
    }
    // Passing false for endsByItself makes an object text, whose last part stays until it is
    // skipped or cleared. Without sound the text gets a null slot.
    std::unique_ptr<TSText> Show(const char* string, const char* speech = "",
                                 bool endsByItself = true, bool withSound = true)
    {
        return std::make_unique<TSText>(ActiveRecord(), Text(string, speech),
                                        withSound ? &m_sound : nullptr, endsByItself);
    }

    // Runs the text to its end through the frames a game would run and
    // checks each part and how long it stays.
    void ExpectParts(TSText& text, const std::vector<TPart>& parts, const std::string& label)
    {
        for (size_t i = 0; i < parts.size(); ++i)
        {
            const TPart& part = parts[i];
            SCOPED_TRACE(label + ", part " + std::to_string(i));
            ASSERT_TRUE(text.GetBool(Fld::TextActive));
            ASSERT_EQ(text.GetStr(Fld::TextCurrentText), wxString::FromUTF8(part.text));
            if (part.wait >= 0)
            {
                ASSERT_EQ(text.GetInt(Fld::TextTimeToWait), part.wait);
                // A wait of 0 has no moment before its end to check; such a part is shown and
                // gives way at the next frame.
                if (part.wait > 0)
                {
                    // Stops one millisecond short of the end, where the part must still be on
                    // show. For 1560 that is 1559, and the single millisecond further down brings
                    // the change.
                    m_clock.Advance(part.wait - 1);
                    text.CalculateCurrentText();
                    ASSERT_EQ(text.GetStr(Fld::TextCurrentText), wxString::FromUTF8(part.text));
                    ASSERT_TRUE(text.GetBool(Fld::TextActive));
                }
                m_clock.Advance(1);
                text.CalculateCurrentText();
                continue;
            }
            // Both markers have -1 as their time; the audio flag tells waiting for speech from
            // waiting for a skip.
            ASSERT_EQ(text.GetInt(Fld::TextTimeToWait), -1);
            ASSERT_EQ(text.GetBool(Fld::TextWaitForAudio), part.wait == kSpeech);
            Playing(true);
            // A thousand seconds with the speech still playing: neither kind of part may end
            // through time alone.
            m_clock.Advance(1000000);
            text.CalculateCurrentText();
            ASSERT_EQ(text.GetStr(Fld::TextCurrentText), wxString::FromUTF8(part.text));
            ASSERT_TRUE(text.GetBool(Fld::TextActive));
            if (part.wait == kSkip)
            {
                text.SkipCurrentText();
            }
            else
            {
                // The part ends at the first frame that hears the speech has stopped. Playing is
                // then switched back on so that the next part does not end on the same answer.
                Playing(false);
                text.CalculateCurrentText();
                Playing(true);
            }
        }
        // After its last part the text must be both inactive and empty, so a surplus part would
        // show up here.
        EXPECT_FALSE(text.GetBool(Fld::TextActive)) << label;
        EXPECT_EQ(text.GetStr(Fld::TextCurrentText), "") << label;
    }

    std::unique_ptr<TQuorvellanGame> m_game;
    TTestClock m_clock;
    TRecordingSignalSlot m_sound;
};
} // namespace

TEST_F(DisplayedTextTest, PartsLastTheirTimesAtTheTextSpeed)
{
    struct TCase
    {
        const char* string;
        int speed;
        std::vector<TPart> parts;
    };
    // Times are characters times 130, scaled by 100 / speed and cut to whole milliseconds: "Ten
    // chars!" at 300 is 1300 / 3 = 433. A speed of 0 or less counts as 100. A bare number in a
    // pause tag means seconds, so <p2> is 2000, or 1000 at speed 200. Times beyond the int range
    // stop at INT_MAX. An upper case <P2> is plain text and its characters count: 6 times 130 is
    // 780.
    const TCase cases[] = {
        {"Hello world!", 100, {{"Hello world!", 1560}}},
        {"Hello world!", 200, {{"Hello world!", 780}}},
        {"Hello world!", 0, {{"Hello world!", 1560}}},
        {"Hello world!", -5, {{"Hello world!", 1560}}},
        {"Ten chars!", 300, {{"Ten chars!", 433}}},
        {"One<pt>Three<pt>Five", 100, {{"One", 390}, {"Three", 650}, {"Five", 520}}},
        {"One<pt>Three<pt>Five", 50, {{"One", 780}, {"Three", 1300}, {"Five", 1040}}},
        {"A<p2>B", 100, {{"A", 2000}, {"B", 130}}},
        {"A<p2>B", 200, {{"A", 1000}, {"B", 65}}},
        {"A<p2s>B", 100, {{"A", 2000}, {"B", 130}}},
        {"A<p2s>B", 200, {{"A", 1000}, {"B", 65}}},
        {"A<p2000ms>B", 100, {{"A", 2000}, {"B", 130}}},
        {"A<p2000ms>B", 200, {{"A", 1000}, {"B", 65}}},
        {"A<p0>B", 100, {{"A", 0}, {"B", 130}}},
        {"Wait<p>Done", 100, {{"Wait", kSkip}, {"Done", 520}}},
        {"Wait<p>Done", 200, {{"Wait", kSkip}, {"Done", 260}}},
        {"Tail<pt>", 100, {{"Tail", 520}}},
        {"<pt>Lead", 100, {{"", 0}, {"Lead", 520}}},
        {"A<P2>B", 100, {{"A<P2>B", 780}}},
        {"A<p99999999999ms>B", 100, {{"A", INT_MAX}, {"B", 130}}},
        {"A<p3000000s>B", 50, {{"A", INT_MAX}, {"B", 260}}},
    };
    for (const TCase& test : cases)
    {
        // Set before Show, because the first part's time is already fixed when the text is made.
        Settings(test.speed, eTextAndSpeechOutput);
        TLogCapture capture;
        auto text = Show(test.string);
        ExpectParts(*text, test.parts, std::string(test.string) + " at " + std::to_string(test.speed));
        // Even the odd cases here, such as a capped time or an empty first part, are valid and
        // must stay silent.
        EXPECT_EQ(capture.Count(eLogWarning), 0) << test.string;
    }
}

TEST_F(DisplayedTextTest, SpeechPlaysAndEndsItsParts)
{
    auto text = Show("Hi<pa>there", "speech/hi.ogg");
    // Asked whether sounds are off, then the volume; the speech plays.
    ASSERT_EQ(Ids(m_sound), (std::vector<int>{eSignalSoundsDisabled, eSignalSpeechVolume,
                                               eSignalSoundPlay}));
    const TSignalData play = m_sound.signals.back();
    EXPECT_EQ(play.file.GetFullPath(), "speech/hi.ogg");
    // The volume the slot answered in SetUp is handed on with the play request.
    EXPECT_EQ(play.value1, 80);
    EXPECT_EQ(play.value2, 0);
    EXPECT_EQ(play.value3, 0);
    EXPECT_EQ(play.value4, 2);
    // Both parts wait for the speech: the <pa> part and the last part of a
    // text that ends by itself.
    ExpectParts(*text, {{"Hi", kSpeech}, {"there", kSpeech}}, "speech");
    for (const TSignalData& asked : Requests(m_sound, eSignalSoundIsPlaying))
        EXPECT_EQ(asked.file.GetFullPath(), "speech/hi.ogg");
    // Ending the text stops its speech.
    const auto stops = Requests(m_sound, eSignalSoundStop);
    // One stop for the whole text: moving from the first part to the second must leave the speech
    // alone.
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].file.GetFullPath(), "speech/hi.ogg");
    EXPECT_TRUE(text->GetSpeechFile().GetFullPath().empty());
}

TEST_F(DisplayedTextTest, OutputModesAndTheSpeechWaitTag)
{
    struct TCase
    {
        const char* label;
        int output;
        bool soundsDisabled;
        const char* speech;
        int speed;
        std::vector<TPart> parts;
        bool plays;
        bool warns;
    };
    // The first case shows two rules: "Hi" lasts 2 times 130 = 260 although the speed is 200,
    // while "there" is scaled from 650 to 325. The warning is for a missing file alone, not for
    // speech switched off. Speech only shows one empty part for as long as the speech lasts, but
    // falls back to the text when sounds are off. An unknown output acts like text and speech.
    const TCase cases[] = {
        // Without speech <pa> lasts the part's length, whatever the speed.
        {"<pa> without speech", eTextAndSpeechOutput, false, "", 200, {{"Hi", 260}, {"there", 325}}, false, true},
        {"<pa>, text only", eOnlyTextOutput, false, "speech/hi.ogg", 100, {{"Hi", 260}, {"there", 650}}, false, false},
        {"<pa>, sounds off", eTextAndSpeechOutput, true, "speech/hi.ogg", 100, {{"Hi", 260}, {"there", 650}}, false, false},
        {"speech only", eOnlySpeechOutput, false, "speech/hi.ogg", 100, {{"", kSpeech}}, true, false},
        {"speech only, sounds off", eOnlySpeechOutput, true, "speech/hi.ogg", 100, {{"Hi", 260}, {"there", 650}}, false, false},
        {"unknown output", 7, false, "speech/hi.ogg", 100, {{"Hi", kSpeech}, {"there", kSpeech}}, true, false},
    };
    for (const TCase& test : cases)
    {
        Settings(test.speed, test.output);
        // Drops the requests of the previous case, which would otherwise be counted in this one.
        m_sound.signals.clear();
        SoundsDisabled(test.soundsDisabled);
        TLogCapture capture;
        auto text = Show("Hi<pa>there", test.speech);
        // Counted right after Show, since the speech must start together with the text.
        EXPECT_EQ(Requests(m_sound, eSignalSoundPlay).size(), test.plays ? 1u : 0u) << test.label;
        ExpectParts(*text, test.parts, test.label);
        EXPECT_EQ(capture.Count(eLogWarning, "has a <pa> pause tag but no speech file."),
                  test.warns ? 1 : 0)
            << test.label;
    }
    // The warning names the text's owner and the text.
    Settings(100, eTextAndSpeechOutput);
    SoundsDisabled(false);
    TLogCapture capture;
    auto text = Show("Hi<pa>there");
    const wxString expected = wxString::Format(
        "text of 'Room' (id: %d) has a <pa> pause tag but no speech file.",
        text->GetDataObject().GetId().GetObjectId());
    EXPECT_TRUE(capture.Has(eLogWarning, expected));
}

TEST_F(DisplayedTextTest, WithoutSoundManagerSpeechPartsWaitForASkip)
{
    // The speech file is given, so the parts are set to wait for speech, but with no slot nothing
    // can report its end.
    auto text = Show("Hi<pa>there", "speech/hi.ogg", true, false);
    for (const char* part : {"Hi", "there"})
    {
        EXPECT_EQ(text->GetStr(Fld::TextCurrentText), part);
        m_clock.Advance(1000000);
        text->CalculateCurrentText();
        EXPECT_EQ(text->GetStr(Fld::TextCurrentText), part);
        // The skip is the way out for both parts; after the second one the text is over.
        text->SkipCurrentText();
    }
    EXPECT_FALSE(text->GetBool(Fld::TextActive));
}

TEST_F(DisplayedTextTest, AnObjectTextKeepsItsLastPart)
{
    // "Obj" still ends by its time of 3 times 130 = 390; staying applies to the last part. The
    // skip in ExpectParts then ends the text.
    auto text = Show("Obj<pt>Last", "", false);
    ExpectParts(*text, {{"Obj", 390}, {"Last", kSkip}}, "object text");
    auto cleared = Show("Stay", "", false);
    // ClearText ends a text that would otherwise wait for a skip.
    cleared->ClearText();
    EXPECT_FALSE(cleared->GetBool(Fld::TextActive));
}

TEST_F(DisplayedTextTest, AnEmptyTextEndsAtOnceWithoutSpeech)
{
    // Emptiness outweighs the object text rule: with no part to keep, both kinds end at once.
    for (bool endsByItself : {true, false})
    {
        m_sound.signals.clear();
        auto text = Show("", "speech/silent.ogg", endsByItself);
        EXPECT_FALSE(text->GetBool(Fld::TextActive)) << endsByItself;
        EXPECT_TRUE(Requests(m_sound, eSignalSoundPlay).empty()) << endsByItself;
    }
}

TEST_F(DisplayedTextTest, InvalidTagsEndTheText)
{
    // The value exists, so the last string fails because of its tag and not for want of a value.
    NewValue(*m_game, "Points", 5);
    // Covers unknown units, fractions, signs, blanks, units without a number, upper case letters
    // after a lower case p, a tag that is not closed, and other tags that merely begin like a
    // known one.
    const char* const strings[] = {
        "a<p2x>b", "a<p1.5>b", "a<p-3>b", "a<p 2>b", "a<pms>b", "a<ps>b", "a<pT>b", "a<pA>b",
        "a<p2", "<pre>formatted", "bad <vq=Points> value",
    };
    for (const char* string : strings)
    {
        m_sound.signals.clear();
        TLogCapture capture;
        auto text = Show(string, "speech/a.ogg");
        // The text ends at the start although "a" stands before the tag: a part is not shown when
        // the tag that closes it is invalid.
        EXPECT_FALSE(text->GetBool(Fld::TextActive)) << string;
        EXPECT_EQ(capture.Count(eLogWarning, "Invalid tag in text: '"), 1) << string;
        EXPECT_TRUE(Requests(m_sound, eSignalSoundPlay).empty()) << string;
    }
    // A tag that goes wrong in a later part quotes the rest of the text.
    TLogCapture capture;
    auto text = Show("fine<pt>then<p?>end");
    EXPECT_EQ(text->GetStr(Fld::TextCurrentText), "fine");
    // "fine" lasts 4 times 130 = 520, so this frame moves on to the part with the wrong tag.
    m_clock.Advance(520);
    text->CalculateCurrentText();
    EXPECT_FALSE(text->GetBool(Fld::TextActive));
    EXPECT_TRUE(capture.Has(eLogWarning, "Invalid tag in text: 'then<p?>end'"));
}

TEST_F(DisplayedTextTest, ValuesAreTakenWhenTheTextStarts)
{
    TQuorvellanObject points = NewValue(*m_game, "Points", 5);
    // The closing <p> holds the part until a skip, so the text stays on show while the value
    // changes.
    auto text = Show("<v=Points> points<p>");
    points.SetValue(Fld::ValueInt, 6, eSendEventNever);
    EXPECT_EQ(text->GetStr(Fld::TextCurrentText), "5 points");
    // Starting it again takes the new value.
    text->SetText(text->GetDataObject());
    // SetText works out the text anew from its record, where the tag still stands.
    EXPECT_EQ(text->GetStr(Fld::TextCurrentText), "6 points");
}

TEST_F(DisplayedTextTest, ADerivedTextCanSeeItsFirstPart)
{
    // A displayed text of the game objects adds its own work to a new part.
    class TCountingText : public TSText
    {
    public:
        TCountingText(const TQuorvellanObject& record, const TQuorvellanObject& text,
                      TSignalSlot* slot)
            : TSText(record, text, slot, true, TDeferStart{})
        {
            // By now the object is a TCountingText and its counter is initialised, so the override
            // runs for the first part too.
            Start();
        }
        void CalculateRestText() override
        {
            ++parts;
            // The base does the actual work of moving to the next part; an override that left this
            // out would show nothing new.
            TSText::CalculateRestText();
        }
        int parts = 0;
    };
    TCountingText deferred(ActiveRecord(), Text("One<pt>Two"), &m_sound);
    EXPECT_EQ(deferred.parts, 1);
    EXPECT_EQ(deferred.GetStr(Fld::TextCurrentText), "One");
    deferred.SkipCurrentText();
    EXPECT_EQ(deferred.parts, 2);
    EXPECT_EQ(deferred.GetStr(Fld::TextCurrentText), "Two");

    // A new active record is inactive until a text starts on it.
    EXPECT_FALSE(ActiveRecord().GetBool(Fld::TextActive));
    // 12 characters times 130, without any scaling by the text speed.
    EXPECT_EQ(TSText::GetPauseLength(12), 1560);
    // The product would overflow, so the result is limited to the largest int.
    EXPECT_EQ(TSText::GetPauseLength(ULONG_MAX), INT_MAX);
}
