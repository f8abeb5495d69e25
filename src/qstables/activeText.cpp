// The displayed-text state (TSText): a text shown part by part.
#include "baselib/log.h"
#include "baselib/sharedenums.h"
#include "datastruct/datagrp.h"
#include "datastruct/quorvellan.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"
#include "qstables/text.h"

#include <algorithm>
#include <climits>
#include <cstdint>

TTypeGroup TSText::typeGroup(Fld::ActiveText, eActiveTexts, eSaveGameOnly, -1, -1, -1, -1);

namespace
{
constexpr TSendEventEnum kOnChange = eSendEventOnChange;

// Milliseconds a pause tag asks for.
enum class TPauseUnit
{
    Seconds,
    Milliseconds
};

int SaturatedInt(double value)
{
    // The limits are tested before the cast because converting a double outside the range of int
    // is undefined in C++.
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// The wait of a number tag's body ("2", "2s", "2000ms"): false unless the
// body is digits with an optional unit. Large numbers saturate at the
// largest int.
bool ParsePauseNumber(const wxString& body, int& milliseconds)
{
    wxString digits = body;
    TPauseUnit unit = TPauseUnit::Seconds;
    // "ms" has to be tested before "s": "2000ms" also ends with "s", and removing just that letter
    // would leave "2000m", which fails the digit check.
    if (digits.EndsWith("ms"))
    {
        digits.RemoveLast(2);
        unit = TPauseUnit::Milliseconds;
    }
    else if (digits.EndsWith("s"))
    {
        digits.RemoveLast(1);
    }
    // A body that is a bare unit, "s" or "ms", has no digits left here and is refused.
    if (digits.empty())
        return false;
    int64_t number = 0;
    for (const wxUniChar c : digits)
    {
        if (c < '0' || c > '9')
            return false;
        // Capping after every digit keeps the product far inside 64 bits, however many digits the
        // tag has.
        number = std::min<int64_t>(number * 10 + (c - '0'), INT_MAX);
    }
    // A number without a unit counts as seconds: "2" and "2s" both give 2000, as does "2000ms".
    // 3000000 seconds would be 3000000000 and is capped at 2147483647.
    if (unit == TPauseUnit::Seconds)
        number = std::min<int64_t>(number * 1000, INT_MAX);
    milliseconds = static_cast<int>(number);
    return true;
}
} // namespace

void TSText::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TSText::OnCreate);
    typeGroup.SetInit(&TSText::OnInit);
}

void TSText::OnCreate(TQuorvellanObject& activeText)
{
    activeText.SetValue(Fld::TextActive, false, eSendEventNever);
}

void TSText::OnInit(TQuorvellanObject& /*object*/) {}

// Stores the arguments and shows nothing yet. The text begins when Start is called, by which time
// a derived object is complete and its own overrides run.
TSText::TSText(const TQuorvellanObject& activeRecord, const TQuorvellanObject& text,
               TSignalSlot* soundSlot, bool endsByItself, TDeferStart)
    : TQuorvellanObject(activeRecord), m_endsByItself(endsByItself), m_text(text),
      m_soundSlot(soundSlot)
{
}

TSText::TSText(const TQuorvellanObject& activeRecord, const TQuorvellanObject& text,
               TSignalSlot* soundSlot, bool endsByItself)
    : TSText(activeRecord, text, soundSlot, endsByItself, TDeferStart{})
{
    // Named explicitly: while this constructor runs, these are the versions
    // that run, whatever a derived class overrides.
    TSText::SetTextIntern(GameTextOutput(), 0);
}

void TSText::Start()
{
    SetTextIntern(GameTextOutput(), 0);
}

// Allows 130 ms per character, so 10 characters give 1300 ms; very long texts saturate at the
// largest int.
int TSText::GetPauseLength(unsigned long characters)
{
    return SaturatedInt(static_cast<double>(static_cast<float>(characters) * 130.0f));
}

TextOutputEnum TSText::GameTextOutput() const
{
    const TQuorvellan* database = GetConstQuorvellan();
    if (IsEmpty() || database == nullptr)
        return eTextAndSpeechOutput;
    return static_cast<TextOutputEnum>(database->GetGameConst().GetInt(Fld::GameTextOutput));
}

// The speed is a percentage: at 200 a wait of 1300 ms becomes 650, at 50 it becomes 2600. A speed
// of zero or less leaves the wait unchanged, which also keeps the division valid.
int TSText::ScaleToTextSpeed(int wait) const
{
    const TQuorvellan* database = GetConstQuorvellan();
    if (database == nullptr)
        return wait;
    const int speed = database->GetGameConst().GetInt(Fld::GameTextSpeed);
    if (speed == 100 || speed <= 0)
        return wait;
    return SaturatedInt(wait * (100.0 / speed));
}

// A request counts as answered only if the reply comes back with the id of the request. Callers
// must check the result before they use the reply's values.
bool TSText::AskSound(const TSignalData& request, TSignalData& reply) const
{
    if (m_soundSlot == nullptr)
        return false;
    m_soundSlot->Signal(request, reply);
    return reply.id == request.id;
}

void TSText::TellSound(const TSignalData& request) const
{
    if (m_soundSlot == nullptr)
        return;
    TSignalData reply;
    m_soundSlot->Signal(request, reply);
}

void TSText::SetText(const TQuorvellanObject& text)
{
    m_text = TTText(text);
    SetTextIntern(GameTextOutput(), 0);
}

// Ends the text before, reads the new one, chooses between speech alone and shown text, and starts
// the speech last.
void TSText::SetTextIntern(TextOutputEnum mode, int balance)
{
    // This must come before m_speechFile is overwritten below, because the stop signal names the
    // old file. It also runs on an empty handle, so old speech stops there too.
    ClearText();
    if (IsEmpty())
        return;
    SetValue(Fld::TextActive, true, kOnChange);

    wxString text;
    m_text.GetTextProperties(text, m_speechFile);

    TSignalData disabledReply;
    // Without an answer from the sound side, sounds count as enabled.
    const bool soundsDisabled =
        AskSound(TSignalData(eSignalSoundsDisabled), disabledReply) && disabledReply.value1 != 0;

    // With sounds disabled, speech-only output falls through to the other branch, so the player
    // still gets the text.
    if (mode == eOnlySpeechOutput && !soundsDisabled)
    {
        // Nothing is shown; the text lasts as long as its speech.
        SetValue(Fld::TextRemainingText, wxString(), kOnChange);
        SetValue(Fld::TextCurrentText, wxString(), kOnChange);
        SetValue(Fld::TextWaitForAudio, true, kOnChange);
        // A wait of -1 switches off the timer test in CalculateCurrentText; the end of the sound
        // then moves the text on.
        SetValue(Fld::TextTimeToWait, -1, kOnChange);
    }
    else
    {
        if (mode == eOnlyTextOutput || soundsDisabled)
        {
            m_speechFile.Clear();
            // Tells CalculateRestText that the speech file is absent on purpose, so a <pa> tag
            // logs no warning.
            m_speechSuppressed = true;
        }
        // The values as they are now stay in the text for its whole run.
        if (!TTText::ReplaceValues(text, GetQuorvellan()))
            InvalidTag(text);
        SetValue(Fld::TextRemainingText, text, kOnChange);
        CalculateRestText();
    }

    TSignalData volumeReply;
    // Comes after the first part is worked out: if that already ended the text, ClearText has
    // emptied the speech file and nothing is played. Playback also needs an answer to the volume
    // request, as the volume is passed on.
    if (HasSpeechFile() && AskSound(TSignalData(eSignalSpeechVolume), volumeReply))
    {
        TSignalData play(eSignalSoundPlay);
        play.file = m_speechFile;
        play.value1 = volumeReply.value1;
        play.value2 = balance;
        play.value3 = 0;
        play.value4 = eSoundTypeSpeech;
        TellSound(play);
    }
}

void TSText::ClearText()
{
    if (HasSpeechFile())
    {
        // The signal is sent while m_speechFile still holds the name; clearing the file first
        // would leave nothing to identify the sound.
        TSignalData stop(eSignalSoundStop);
        stop.file = m_speechFile;
        TellSound(stop);
        m_speechFile.Clear();
    }
    m_speechSuppressed = false;
    SetValue(Fld::TextRemainingText, wxString(), kOnChange);
    SetValue(Fld::TextCurrentText, wxString(), kOnChange);
    SetValue(Fld::TextTimeToWait, 0, kOnChange);
    SetValue(Fld::TextWaitForAudio, false, kOnChange);
    SetValue(Fld::TextActive, false, kOnChange);
}

// Moves on by one part. With "Hi<p2>there" at speed 100, the first call shows "Hi" for 2000 ms and
// keeps "there" as the rest. The second shows "there", for 650 ms if the text ends by itself and
// has no speech, otherwise without a time limit or until the speech is over. The third finds
// nothing left and clears the text.
void TSText::CalculateRestText()
{
    SetValue(Fld::TextWaitForAudio, false, kOnChange);
    // Restarted for each part, so the elapsed time is compared with the wait of this part alone.
    m_partTimer.SetTime();

    const wxString stored = GetStr(Fld::TextRemainingText);
    wxString rest = stored;
    wxString current;
    int wait = GetInt(Fld::TextTimeToWait);
    bool waitForAudio = false;

    const size_t tag = rest.find("<p");
    if (tag == wxString::npos)
    {
        // The last part.
        current = rest;
        rest.clear();
        // The last part stays until it is skipped, unless the text ends by itself.
        wait = -1;
        if (m_endsByItself)
        {
            // An empty last part does not wait for the speech; the check at the end of the method
            // then clears the text.
            if (HasSpeechFile())
                waitForAudio = !current.empty();
            else
                wait = ScaleToTextSpeed(GetPauseLength(current.length()));
        }
    }
    else
    {
        current = rest.substr(0, tag);
        const size_t close = rest.find('>', tag + 2);
        if (close == wxString::npos)
        {
            InvalidTag(stored);
        }
        else
        {
            // The body lies between "<p" and ">". In "Hi<p2s>" the tag is at 2 and the bracket at
            // 6, so two characters, "2s", are taken.
            const wxString body = rest.substr(tag + 2, close - tag - 2);
            int milliseconds = 0;
            if (body == "t")
            {
                // The position of the tag equals the number of characters shown before it, so it
                // serves as the length of this part.
                wait = ScaleToTextSpeed(GetPauseLength(tag));
            }
            else if (body.empty())
            {
                // A plain <p> has no time limit and waits for SkipCurrentText.
                wait = -1;
            }
            else if (body == "a")
            {
                wait = -1;
                if (HasSpeechFile())
                {
                    waitForAudio = true;
                }
                else
                {
                    if (!m_speechSuppressed)
                    {
                        QLOG_WARNING("text of '%s' (id: %d) has a <pa> pause tag but no speech file.",
                                     m_text.GetParent().GetNameWithParents(3),
                                     m_text.GetId().GetObjectId());
                    }
                    wait = GetPauseLength(tag);
                }
            }
            else if (ParsePauseNumber(body, milliseconds))
            {
                wait = ScaleToTextSpeed(milliseconds);
            }
            else
            {
                InvalidTag(stored);
            }
            rest = rest.substr(close + 1);
        }
    }

    if (waitForAudio)
        SetValue(Fld::TextWaitForAudio, true, kOnChange);
    SetValue(Fld::TextRemainingText, rest, kOnChange);
    SetValue(Fld::TextCurrentText, current, kOnChange);
    SetValue(Fld::TextTimeToWait, wait, kOnChange);
    // A part that is empty but waits for audio keeps the text active, as when <pa> is the last
    // thing in the text.
    if (current.empty() && rest.empty() && !waitForAudio)
        ClearText();
}

// Meant to be called repeatedly; one call moves on by one part at most. A wait of 0 is due at
// once, a negative one never by time.
void TSText::CalculateCurrentText()
{
    const int wait = GetInt(Fld::TextTimeToWait);
    if (wait >= 0 && m_partTimer.GetTime() >= wait)
    {
        CalculateRestText();
        return;
    }
    if (!GetBool(Fld::TextWaitForAudio))
        return;
    TSignalData request(eSignalSoundIsPlaying);
    request.file = m_speechFile;
    TSignalData reply;
    // An unanswered request is not taken as the end of the sound, so the part stays.
    if (AskSound(request, reply) && reply.value1 == 0)
        CalculateRestText();
}

// Drops the present wait, timed or audio. Running speech goes on unless this step ends the text,
// since the stop signal comes from ClearText.
void TSText::SkipCurrentText()
{
    CalculateRestText();
}

void TSText::InvalidTag(const wxString& text)
{
    QLOG_WARNING("Invalid tag in text: '%s'", text);
    ClearText();
}
