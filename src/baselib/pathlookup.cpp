#include "baselib/pathlookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>

namespace
{

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Simple case folding of one character: ASCII and the Latin-1 letters.
wxUniChar::value_type Fold(wxUniChar::value_type c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    return c;
}

// The folded form of a file name given as UTF-8 bytes; bytes that are no
// valid UTF-8 are compared with ASCII folding only.
std::wstring FoldedName(const std::string& name)
{
    std::wstring folded;
    const wxString text = wxString::FromUTF8(name.data(), name.size());
    if (text.empty() && !name.empty())
    {
        for (unsigned char c : name)
            folded.push_back(static_cast<wchar_t>(c < 0x80 ? Fold(c) : c + 0x10000));
        return folded;
    }
    folded.reserve(text.length());
    for (wxUniChar c : text)
        folded.push_back(static_cast<wchar_t>(Fold(c.GetValue())));
    return folded;
}

// The entry of `directory` that matches `component` ignoring case; empty
// when there is none.
std::string FindEntry(const std::string& directory, const std::string& component)
{
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return std::string();
    const std::wstring wanted = FoldedName(component);
    std::string best;
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (FoldedName(name) == wanted && (best.empty() || name < best))
            best = name;
    }
    closedir(dir);
    return best;
}

} // namespace

wxString FindPathIgnoringCase(const wxString& path)
{
    const std::string original = path.utf8_string();
    if (original.empty() || Exists(original))
        return path;

    // `found` is the existing prefix, always empty or ending in "/".
    std::string found = original[0] == '/' ? "/" : "";
    size_t start = found.size();
    while (start <= original.size())
    {
        size_t end = original.find('/', start);
        if (end == std::string::npos)
            end = original.size();
        const std::string component = original.substr(start, end - start);
        const bool last = end == original.size();
        start = end + 1;
        if (component.empty())
        {
            if (last)
                break;
            continue;
        }
        std::string next = found + component;
        if (component != "." && component != ".." && !Exists(next))
        {
            const std::string entry = FindEntry(found, component);
            if (entry.empty())
                return path;
            next = found + entry;
        }
        found = last ? next : next + "/";
        if (last)
            break;
    }
    if (!Exists(found))
        return path;
    return wxString::FromUTF8(found);
}

wxFileName FindPathIgnoringCase(const wxFileName& path)
{
    const wxString full = path.GetFullPath();
    const wxString found = FindPathIgnoringCase(full);
    return found == full ? path : wxFileName(found);
}
