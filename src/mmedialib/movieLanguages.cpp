/*
 * Reduces a language code or English name to one canonical code through a hash map built from the
 * compiled-in rows on the first lookup, so that two texts in different forms match when their
 * lookups give the same code.
 */
#include "mmedialib/movieLanguages.h"

#include <unordered_map>

namespace movie
{

namespace
{

const TLanguageRow kRows[] = {
#include "mmedialib/movieLanguages_table.inc"
};

// Every code and every single English name mapped to the bibliographic code
// of its row. Built once; read-only afterwards, so threads may share it.
const std::unordered_map<std::string, std::string>& Index()
{
    static const std::unordered_map<std::string, std::string> index = [] {
        std::unordered_map<std::string, std::string> map;
        for (const TLanguageRow& row : kRows)
        {
            const std::string canonical = row.bibliographic;
            // The alpha2 and terminology codes may be empty and are skipped then, or the empty
            // text would become a key.
            for (const char* code : {row.bibliographic, row.alpha2, row.terminology})
                if (*code)
                    map[code] = canonical;
            const std::string names = row.names;
            size_t start = 0;
            while (start <= names.size())
            {
                size_t end = names.find("; ", start);
                if (end == std::string::npos)
                    end = names.size();
                map[names.substr(start, end - start)] = canonical;
                // Steps over the two-character separator. For the last name end is names.size(),
                // so start passes the size and the loop ends.
                start = end + 2;
            }
        }
        return map;
    }();
    return index;
}

} // namespace

const TLanguageRow* LanguageRows() { return kRows; }
int LanguageRowCount() { return static_cast<int>(sizeof(kRows) / sizeof(kRows[0])); }

std::string CanonicalLanguage(const std::string& text)
{
    const auto& index = Index();
    const auto found = index.find(text);
    return found == index.end() ? text : found->second;
}

bool LanguagesMatch(const std::string& wanted, const std::string& tag)
{
    if (wanted.empty() || tag.empty())
        return false;
    // A text outside the table stands for itself, so two equal unknown tags still match.
    return CanonicalLanguage(wanted) == CanonicalLanguage(tag);
}

} // namespace movie
