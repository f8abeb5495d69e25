// Texts in several languages and the state of a displayed text.
//
// A Texts record holds one TextLanguages version per language of the game
// (its string, speech file and language). Two process-wide selections pick
// the version a text is read in (the text language) and the one whose speech
// file is played (the speech language). A displayed text (TSText, a record
// of the savegame table ActiveTexts) shows a text's string part by part, cut
// at pause tags, each part for a time, until its speech ends or until it is
// skipped.
#pragma once

#include "baselib/signalslot.h"
#include "baselib/utils.h"
#include "datastruct/object.h"
#include "datastruct/typegrp.h"
#include "qstables/textLanguage.h"

#include <wx/filename.h>
#include <wx/string.h>

class TQuorvellan;

// A Texts record: one text with a version per language.
class TTText : public TQuorvellanObject
{
public:
    // An empty handle.
    TTText() = default;
    // A handle on the same record as `object`.
    explicit TTText(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTText(const TTText& other) = default;
    TTText& operator=(const TTText& other) = default;
    ~TTText() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // A new text gets one empty version per language of the game, in table
    // order, each linked to its language.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    // --- the current languages (process-wide; -1 until set) ---
    // Selects the text language: a Languages record; anything else (an empty
    // handle, a record of another table) leaves the selection unchanged.
    static void SetLanguage(const TQuorvellanObject& language);
    static int GetLanguageId() { return languageId; }
    // The same for the speech language.
    static void SetSpeechLanguage(const TQuorvellanObject& language);
    static int GetSpeechLanguageId() { return speechLanguageId; }

    // The first version (in TextAll order) for the current text language, or
    // for the language of that object number; an empty handle when there is
    // none. No other language is tried: a text without a version for the
    // language reads as empty. A version without language matches -1.
    TTTextLanguage GetTextLanguage() const;
    TTTextLanguage GetTextLanguage(int language) const;
    // The string of the current-language version; empty when there is none.
    wxString GetTextString() const;
    // The string of the text language and the speech file to play with it:
    // that of the speech language once one is set (none when the text has no
    // version for it), else that of the text language.
    void GetTextProperties(wxString& text, wxFileName& speechFile) const;

    // Replaces the value placeholders of `text` in place: <v=Name> and
    // <vi=Name> by ValueInt of the Values record named Name, <vs=Name> by its
    // ValueString, a name no value has by '?' in apostrophes. The search
    // starts over at the beginning after every replacement, so a value whose
    // string holds a placeholder is expanded in turn. False, leaving the rest
    // of the text as it is, at an "<v" that is no well-formed placeholder,
    // or once the text keeps growing past the replacement or size bounds (a
    // value that holds its own placeholder).
    static bool ReplaceValues(wxString& text, TQuorvellan* database);

    // The display name of a text in editor lists, built from the names of
    // the records it belongs to.
    static wxString GetNameInList(const TQuorvellanObject& text);
    // The label list names of comment texts carry ("CommentSetEntry").
    static void SetStaticTexts(const wxString& label) { comment = label; }
    // Whether list names begin with the text's record number (they do).
    static void ShowIdInTextNames(bool show) { showIdInTextNames = show; }

    // Tests only: both languages back to -1, the list-name settings to their
    // initial values.
    static void ResetForTests();

    // Object numbers of the Languages records of the current text and speech
    // languages; -1 until set.
    static int languageId;
    static int speechLanguageId;
    // List names begin with the record number; the label of comment texts.
    static bool showIdInTextNames;
    static wxString comment;

    static TTypeGroup typeGroup;
};

// What a displayed text outputs (the game record's GameTextOutput or
// GameObjectTextOutput); any other value behaves as eTextAndSpeechOutput.
enum TextOutputEnum : int
{
    eTextAndSpeechOutput = 0,
    eOnlySpeechOutput = 1,
    eOnlyTextOutput = 2
};

// An ActiveTexts record with the run-time state of one displayed text.
//
// The record holds what a savegame keeps (remaining and current part, the
// wait of the current part, active, waiting for speech); the members (speech
// file, part timer, the Texts record shown, the sound manager as signal
// slot) are rebuilt when a text object is made. The sound slot is asked
// whether sounds are disabled (4099) and for the speech volume (4101), plays
// the speech (4104), reports whether it still plays (4096) and stops it
// (4111); without a slot no speech plays and a part that waits for speech
// waits for a skip instead.
//
// Pause tags cut the string: <pt> (the part's length x 130 ms), <p> (until
// skipped), <pa> (until the speech ends), <pN> and <pNs> (N seconds),
// <pNms> (N milliseconds); lengths, seconds and milliseconds are scaled by
// the game's text speed in percent.
class TSText : public TQuorvellanObject
{
public:
    // An empty handle.
    TSText() = default;
    // A handle on the same record as `object`, with no text bound.
    explicit TSText(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    // Binds the state to the active record and the Texts record it shows,
    // and starts the text with the game's text output. A text that does not
    // end by itself keeps its last part until it is skipped or cleared. The
    // start runs this class's operations; a derived class whose overrides
    // must see the first part builds itself with the deferred constructor
    // and calls Start.
    TSText(const TQuorvellanObject& activeRecord, const TQuorvellanObject& text,
           TSignalSlot* soundSlot, bool endsByItself);
    TSText(const TSText& other) = default;
    TSText& operator=(const TSText& other) = default;
    ~TSText() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // A new active record is inactive.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    // Shows another Texts record from its beginning.
    virtual void SetText(const TQuorvellanObject& text);
    // Starts the shown text from its beginning: takes its string and speech
    // file, replaces its value placeholders, cuts off the first part and
    // plays the speech (unless the mode is text only or sounds are
    // disabled; speech only shows nothing and waits for the speech).
    virtual void SetTextIntern(TextOutputEnum mode, int balance);
    // Ends the text: stops its speech and makes it inactive.
    virtual void ClearText();
    // Moves to the next part; ends the text when nothing is left.
    virtual void CalculateRestText();
    // Once a frame: moves to the next part when the current one is over.
    void CalculateCurrentText();
    // The next part at once.
    void SkipCurrentText();
    // Logs the invalid-tag warning quoting `text` and ends the text.
    void InvalidTag(const wxString& text);

    const TTText& GetDataObject() const { return m_text; }
    TTText& GetDataObjectNonConst() { return m_text; }
    const wxFileName& GetSpeechFile() const { return m_speechFile; }
    bool EndsByItself() const { return m_endsByItself; }
    TTimer& GetPartTimer() { return m_partTimer; }

    // The time a part of that many characters stays at text speed 100:
    // 130 ms a character, at most the largest int.
    static int GetPauseLength(unsigned long characters);

    static TTypeGroup typeGroup;

protected:
    struct TDeferStart
    {
    };
    // Binds the state like the starting constructor but starts nothing; the
    // derived class calls Start at the end of its own constructor.
    TSText(const TQuorvellanObject& activeRecord, const TQuorvellanObject& text,
           TSignalSlot* soundSlot, bool endsByItself, TDeferStart);
    // Starts the text with the game's text output through the virtual
    // SetTextIntern.
    void Start();

private:
    bool HasSpeechFile() const { return m_speechFile.IsOk(); }
    TextOutputEnum GameTextOutput() const;
    // `wait` scaled by the game's text speed (saturating).
    int ScaleToTextSpeed(int wait) const;
    // Sends a request to the sound slot; false without a slot or when the
    // reply does not answer this request.
    bool AskSound(const TSignalData& request, TSignalData& reply) const;
    void TellSound(const TSignalData& request) const;

    wxFileName m_speechFile;
    bool m_speechSuppressed = false;
    bool m_endsByItself = true;
    TTimer m_partTimer;
    TTText m_text;
    TSignalSlot* m_soundSlot = nullptr;
};
