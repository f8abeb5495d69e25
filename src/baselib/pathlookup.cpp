/*
 * Resolves a path against the real directory entries one component at a time, trying each name as
 * written before FindEntry scans the directory for a match by folded name. FindPathIgnoringCase
 * does this for a path anywhere and hands back its input when the walk fails. FindPathInside first
 * compares the path with the root as text, then walks down from the root and checks each symbolic
 * link before going through it, so its current place stays within the root.
 */
#include "baselib/pathlookup.h"

#include "baselib/charholder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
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
    // The capitals lie 0x20 below their small letters, so 0xC4 becomes 0xE4; 0xD7 is the
    // multiplication sign and has no small form.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    return c;
}

// The folded form of a file name given as UTF-8 bytes; bytes that are no
// valid UTF-8 are compared with ASCII folding only.
std::wstring FoldedName(const std::string& name)
{
    std::wstring folded;
    const wxString text = TextFromUtf8(name.data(), name.size());
    if (text.empty() && !name.empty())
    {
        // The offset keeps a raw byte apart from the Latin-1 letter of the same value: byte 0xC4
        // becomes 0x100C4 and cannot match the letter U+00C4.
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
        // The scan runs to the end because readdir gives no fixed order; keeping the smallest name
        // makes the choice repeatable.
        if (FoldedName(name) == wanted && (best.empty() || name < best))
            best = name;
    }
    closedir(dir);
    return best;
}

// The components of an absolute path with "." and ".." resolved by name
// (".." above "/" stays at "/").
std::vector<std::string> NormalComponents(const std::string& path)
{
    // Works on the text alone: "/a/./b/../c" gives a, c. The loop ends once `start` passes the
    // size, so the last component needs no slash after it.
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..")
        {
            if (!components.empty())
                components.pop_back();
            continue;
        }
        components.push_back(component);
    }
    return components;
}

// Whether the absolute path `path` is `root` or lies below it.
bool IsAtOrBelow(const std::string& root, const std::string& path)
{
    // The general test below would look for a slash after the root, which "/a" does not have at
    // index 1.
    if (root == "/")
        return !path.empty() && path[0] == '/';
    // The character after the prefix must end the component, else "/gamex" would pass as lying
    // below "/game".
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

} // namespace

TPathInside FindPathInside(const std::string& root, const std::string& path, std::string& found)
{
    found.clear();
    if (root.empty() || root[0] != '/')
        return TPathInside::eOutside;
    if (path.empty())
        return TPathInside::eMissing;
    const std::vector<std::string> rootComponents = NormalComponents(root);
    const std::vector<std::string> components = NormalComponents(path[0] == '/' ? path : root + "/" + path);
    // The size test must come first, since std::equal reads as many entries of `components` as the
    // root has. The root itself is a folder, hence eMissing.
    if (components.size() <= rootComponents.size() ||
        !std::equal(rootComponents.begin(), rootComponents.end(), components.begin()))
        return components == rootComponents ? TPathInside::eMissing : TPathInside::eOutside;

    // Rebuilt from the components, so a root of "/" becomes "" and appending "/" plus a name never
    // doubles the slash.
    std::string folder;
    for (const std::string& component : rootComponents)
        folder += "/" + component;
    // `current` is always a place inside the folder, links resolved ("" for
    // "/").
    std::string current = folder;
    for (size_t i = rootComponents.size(); i < components.size(); ++i)
    {
        std::string next = current + "/" + components[i];
        struct stat info;
        if (lstat(next.c_str(), &info) != 0)
        {
            const std::string entry = FindEntry(current.empty() ? "/" : current, components[i]);
            // The second lstat refills `info` for the entry really found; the link test below
            // depends on it.
            if (entry.empty() || lstat((current + "/" + entry).c_str(), &info) != 0)
                return TPathInside::eMissing;
            next = current + "/" + entry;
        }
        if (S_ISLNK(info.st_mode))
        {
            // Resolves the whole chain of links at once into a malloc'ed string; a dangling link
            // gives null and counts as missing.
            char* real = realpath(next.c_str(), nullptr);
            if (!real)
                return TPathInside::eMissing;
            next = real;
            std::free(real);
            // Judged before `current` moves on, so the next FindEntry cannot list a directory
            // outside the folder.
            if (!IsAtOrBelow(folder.empty() ? "/" : folder, next))
                return TPathInside::eOutside;
        }
        current = next;
    }
    struct stat info;
    // The walk also accepts folders and other kinds of entry, so the final kind is tested here.
    // `found` stays empty on every path but success.
    if (stat(current.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return TPathInside::eMissing;
    found = current;
    return TPathInside::eFound;
}

// Traced for "Scenes/Hall.PNG" with "scenes/hall.png" on disk: `found` goes from "" to "scenes/"
// to "scenes/hall.png".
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
        // Doubled slashes are skipped; a trailing slash ends the walk with `found` still ending in
        // "/".
        if (component.empty())
        {
            if (last)
                break;
            continue;
        }
        std::string next = found + component;
        // FindEntry passes over "." and "..", so these two are taken as written.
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
    // Components taken without a lookup, or a slash after a plain file, can still yield a path
    // that does not exist.
    if (!Exists(found))
        return path;
    return TextFromUtf8(found);
}

wxFileName FindPathIgnoringCase(const wxFileName& path)
{
    const wxString full = path.GetFullPath();
    const wxString found = FindPathIgnoringCase(full);
    return found == full ? path : wxFileName(found);
}
