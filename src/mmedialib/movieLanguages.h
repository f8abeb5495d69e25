// Languages of movie streams: the ISO 639-2 list, so that a game may name the
// wanted audio or subtitle language by a code ("de", "deu", "ger") or by its
// English name ("German") and still match a stream tagged with another form.
#pragma once

#include <string>

namespace movie
{

// One row of the ISO 639-2 list.
struct TLanguageRow
{
    const char* names;         // English names, "; "-separated
    const char* bibliographic; // three letters
    const char* alpha2;        // ISO 639-1, "" when none
    const char* terminology;   // three letters, "" when the same as bibliographic
};

// The rows, ordered by English name, and their count.
const TLanguageRow* LanguageRows();
int LanguageRowCount();

// The canonical form of a language text: the bibliographic code of the row
// that has the text as one of its codes or one of its English names (exact,
// case-sensitive); any other text is its own form.
std::string CanonicalLanguage(const std::string& text);

// True when both texts have the same canonical form. An empty text matches
// nothing (a stream without a language tag is never chosen by language).
bool LanguagesMatch(const std::string& wanted, const std::string& tag);

} // namespace movie
