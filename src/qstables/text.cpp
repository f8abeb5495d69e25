/*
 * Handles the texts of the game, each of which owns one version record per language. OnCreate
 * makes these versions, and the getters pick one by the language number that SetLanguage or
 * SetSpeechLanguage stored for all texts. ReplaceValues fills value placeholders into a string it
 * is handed, and GetNameInList builds a readable list name from the records above a text. The
 * chosen languages and the naming options are static, so a change affects every text at once.
 */
#include "qstables/text.h"

#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "datastruct/quorvellan.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTText::typeGroup(Fld::Text, eTexts, eSaveGameDataOnly, -1, -1, -1, -1);

// Object number of the language used for strings. While it is -1, GetTextLanguage matches a
// version that has no language linked, since LanguageNumberOf gives -1 for that too.
int TTText::languageId = -1;
// While this is -1, speech comes from the same version as the string.
int TTText::speechLanguageId = -1;
// Puts the text's object number in front of the names that GetNameInList builds.
bool TTText::showIdInTextNames = true;
// The fixed middle part of the list name of a text that lies under a comment set.
wxString TTText::comment = "CommentSetEntry";

namespace
{
// ReplaceValues gives up after this many replacements, or once the text has
// grown past this many characters: only values that hold their own
// placeholders (directly or through other values) get there.
constexpr int kMaxValueReplacements = 1000;
constexpr size_t kMaxReplacedLength = 1000000;

// Parent-link walks stop after this many steps (cycles in file data).
constexpr int kMaxAncestorWalk = 1000;

// GetNameInList also passes empty parents, so an empty record must not yield one of the table
// numbers compared there.
int TableOf(const TQuorvellanObject& record)
{
    return record.GetId().GetTableId();
}

wxString NameOf(const TQuorvellanObject& record)
{
    return record.GetName().c_str();
}

// The object number of the record a version belongs to; -1 without one.
int LanguageNumberOf(const TQuorvellanObject& version)
{
    const TQuorvellanObject language = version.GetLink(Fld::TextLanguageLanguage);
    return language.IsEmpty() ? -1 : language.GetId().GetObjectId();
}

// The dots are added even when nothing was cut: "Hi" becomes "Hi...". A caller that does not want
// this has to check the length first.
wxString Shortened(const wxString& text, size_t keep)
{
    return text.Left(keep) + "...";
}
} // namespace

void TTText::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTText::OnCreate);
    typeGroup.SetInit(&TTText::OnInit);
    // Lists show a text by its surroundings, so this group gets a naming callback as well.
    typeGroup.SetNameInList(&TTText::GetNameInList);
}

// Gives a new text one version for each language the database has at that moment. Without
// languages the text starts with no versions.
void TTText::OnCreate(TQuorvellanObject& text)
{
    TQuorvellan* database = text.GetQuorvellan();
    if (text.IsEmpty() || database == nullptr)
        return;
    TQList languages;
    database->GetList(eLanguages, languages, false);
    for (const TQuorvellanObject* language : languages)
    {
        // The version is created under the text's TextAll field, which is where GetTextLanguage
        // looks for it; the link set next is what tells the versions apart.
        TQuorvellanObject version = database->CreateObject(eTextLanguages, text, Fld::TextAll);
        version.SetLink(Fld::TextLanguageLanguage, *language, true);
    }
}

void TTText::OnInit(TQuorvellanObject& /*object*/) {}

// An empty record or one from another table is ignored and the earlier choice stays, so this
// method cannot set the number back to -1.
void TTText::SetLanguage(const TQuorvellanObject& language)
{
    if (!language.IsEmpty() && TableOf(language) == eLanguages)
        languageId = language.GetId().GetObjectId();
}

void TTText::SetSpeechLanguage(const TQuorvellanObject& language)
{
    if (!language.IsEmpty() && TableOf(language) == eLanguages)
        speechLanguageId = language.GetId().GetObjectId();
}

TTTextLanguage TTText::GetTextLanguage() const
{
    return GetTextLanguage(languageId);
}

// Goes through the versions in unsorted order and takes the first whose language number fits, so a
// second version for the same language is not reached. Without a match the result is an empty
// handle.
TTTextLanguage TTText::GetTextLanguage(int language) const
{
    TQList versions;
    GetLinks(Fld::TextAll, eTypeOrderUnsorted, versions);
    for (const TQuorvellanObject* version : versions)
    {
        if (LanguageNumberOf(*version) == language)
            return TTTextLanguage(*version);
    }
    return TTTextLanguage();
}

wxString TTText::GetTextString() const
{
    return GetTextLanguage().GetStr(Fld::TextLanguageText);
}

void TTText::GetTextProperties(wxString& text, wxFileName& speechFile) const
{
    TTTextLanguage version = GetTextLanguage();
    // The string is read before the version may be replaced by that of the speech language.
    text = version.GetStr(Fld::TextLanguageText);
    // The string always comes from the text language; once a speech
    // language is chosen, the speech comes from its version alone.
    if (speechLanguageId != -1)
        version = GetTextLanguage(speechLanguageId);
    // With text language 1 and speech language 2, a text without a version for 2 gets an empty
    // file name, even if its version for 1 has a sound.
    speechFile = version.IsEmpty() ? wxFileName() : version.GetPath(Fld::TextLanguageSound);
}

// Replaces the placeholders in place and returns true once no "<v" is left. On false the text
// keeps the replacements made so far, and the rest stays as it was.
bool TTText::ReplaceValues(wxString& text, TQuorvellan* database)
{
    int replacements = 0;
    // Each search begins at the start again, so placeholders brought in by an inserted value are
    // replaced too. This is also why the loop needs limits.
    for (size_t start = text.find("<v"); start != wxString::npos; start = text.find("<v"))
    {
        // Checked only when another placeholder is waiting: 1000 replacements that finish the text
        // still succeed, and the 1001st is refused.
        if (replacements >= kMaxValueReplacements || text.length() > kMaxReplacedLength)
            return false;
        const size_t close = text.find('>', start);
        if (close == wxString::npos)
            return false;

        // <v=Name>, or <vi=Name> and <vs=Name> when at least six characters
        // are left from the placeholder's start.
        size_t nameStart = start + 3;
        bool asString = false;
        if (start + 2 >= text.length() || text[start + 2] != '=')
        {
            // The shortest form with a kind letter, "<vi=A>", has six characters. The check also
            // keeps the reads of the next two characters inside the text.
            if (text.length() - start < 6)
                return false;
            const wxUniChar kind = text[start + 2];
            // Any other "<v" ends the work, so a text containing "<video>" gives false and later
            // placeholders remain.
            if ((kind != 's' && kind != 'i') || text[start + 3] != '=')
                return false;
            asString = kind == 's';
            nameStart = start + 4;
        }

        // In "a<vi=Gold>b" the start is 1, the name begins at 5 and the closing sign is at 9, so
        // four characters are taken: "Gold".
        const wxString name = text.substr(nameStart, close - nameStart);
        TQuorvellanObject value;
        wxString replacement = "'?'";
        // Without a database or a value of that name, the placeholder becomes '?' in single
        // quotes, and the loop goes on.
        if (database != nullptr && database->GetObjectByName(name, eValues, value))
        {
            // Only <vs=Name> reads the string; <v=Name> and <vi=Name> both print the integer.
            replacement = asString ? value.GetStr(Fld::ValueString)
                                   : wxString::Format("%d", value.GetInt(Fld::ValueInt));
        }
        // The length counts both brackets: 9 - 1 + 1 = 9 characters in the example, so a value of
        // 7 gives "a7b".
        text.replace(start, close - start + 1, replacement);
        ++replacements;
    }
    return true;
}

// The first matching case decides, so the order of the tests matters: a text two levels below a
// comment set is named by that set, even if a character stands one level higher.
wxString TTText::GetNameInList(const TQuorvellanObject& record)
{
    const TTText text(record);
    // P[1] holds the text, P[2] holds P[1], and so on; empty when missing.
    TQuorvellanObject parents[5];
    parents[0] = text;
    // Once a parent is missing, the remaining entries stay empty and GetParent is not called on an
    // empty record.
    for (int i = 1; i < 5; ++i)
        parents[i] = parents[i - 1].IsEmpty() ? TQuorvellanObject() : parents[i - 1].GetParent();
    const TQuorvellanObject& p1 = parents[1];
    const TQuorvellanObject& p2 = parents[2];
    const TQuorvellanObject& p3 = parents[3];
    const TQuorvellanObject& p4 = parents[4];
    const wxString string = text.GetTextString();
    const wxString own = NameOf(text);
    const wxString sep = ": ";

    wxString name;
    if (TableOf(p2) == eCommentSets)
    {
        // Gives, for example, "Set: CommentSetEntry: Hello worl...: Own", with the names of the
        // comment set and of the text at the ends.
        name = NameOf(p2) + sep + comment + sep + Shortened(string, 10) + sep + own;
    }
    else if (TableOf(p3) == eCharacters)
    {
        name = NameOf(p3) + sep + NameOf(p2) + sep + own;
    }
    else if (TableOf(p1) == eDialogParts)
    {
        // The character the dialog line belongs to and the outermost dialog
        // passed on the way up to it.
        wxString dialog;
        TQuorvellanObject current = p1;
        for (int step = 0; step < kMaxAncestorWalk && !current.IsEmpty() &&
                           TableOf(current) != eCharacters;
             ++step)
        {
            // Each dialog met on the way overwrites the one before, so the last one kept is the
            // outermost.
            if (TableOf(current) == eDialogs)
                dialog = NameOf(current);
            current = current.GetParent();
        }
        // Ten characters and three dots make 13, so a line of up to 13 characters is shown whole
        // and only a longer one is cut.
        const wxString line = string.length() > 13 ? Shortened(string, 10) : string;
        // The walk can also end at an empty parent or at the step limit; then no character is
        // known and the line stands alone.
        if (!current.IsEmpty() && TableOf(current) == eCharacters)
            name = NameOf(current) + sep + dialog + sep + line;
        else
            name = line;
    }
    else if (TableOf(p3) == eObjects)
    {
        // The scene's name goes in front only when the object lies directly in a scene.
        name = TableOf(p4) == eScenes ? NameOf(p4) + sep + NameOf(p3) + sep + NameOf(p2)
                                      : NameOf(p3) + sep + NameOf(p2);
    }
    else if (TableOf(p1) == eObjects && p1.GetParentField() == Fld::GameItems)
    {
        // A text held directly by an object in the game's item list needs no more than the
        // object's name.
        name = NameOf(p1);
    }
    else
    {
        // For other places the two nearest records above the text give the name, the outer one
        // first.
        name = NameOf(p2) + sep + NameOf(p1);
    }

    // Object number 12 turns "Door: Look" into "Id: 12 - Door: Look".
    if (showIdInTextNames)
        name = wxString::Format("Id: %d - %s", text.GetId().GetObjectId(), name);
    return name;
}

// Puts the static settings back to the values they are defined with above; the two places must be
// changed together, or one test could influence the next.
void TTText::ResetForTests()
{
    languageId = -1;
    speechLanguageId = -1;
    showIdInTextNames = true;
    comment = "CommentSetEntry";
}
