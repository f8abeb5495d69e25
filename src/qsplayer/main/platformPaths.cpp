/*
 * Works out the player's folders and file paths as text, and creates folders on request. The base
 * folders come from the environment, the password database and the link to the running executable;
 * company and game names are cleaned before they are joined to a base. Nothing is kept between
 * calls, and only MakeFolder changes the disk, so a path built here need not exist yet.
 */
#include "qsplayer/main/platformPaths.h"

#include "baselib/charholder.h"

#include <wx/filename.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
wxString WithoutTrailingSlash(wxString path)
{
    // The length test keeps the root: "/data//" becomes "/data", but "/" stays "/".
    while (path.length() > 1 && path.EndsWith("/"))
        path.RemoveLast();
    return path;
}

// The value of an XDG folder variable, or `fallback` when it is unset, empty
// or relative.
wxString XdgFolder(const char* variable, const wxString& fallback)
{
    const char* value = getenv(variable);
    if (value && value[0] == '/')
        return WithoutTrailingSlash(TextFromUtf8(value));
    return fallback;
}

wxString ExecutableFolder()
{
    std::vector<char> buffer(4096);
    for (;;)
    {
        const ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (got < 0)
            return wxString();
        // readlink cuts a long path without an error and adds no NUL, so a result that fills the
        // buffer may be incomplete: 4096 bytes in 4096 means another try with 8192.
        if (static_cast<size_t>(got) < buffer.size())
        {
            const std::string path(buffer.data(), static_cast<size_t>(got));
            const size_t slash = path.rfind('/');
            return TextFromUtf8(slash == 0 ? std::string("/") : path.substr(0, slash));
        }
        buffer.resize(buffer.size() * 2);
    }
}
}

wxString HomeFolder()
{
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return WithoutTrailingSlash(TextFromUtf8(home));
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A user without an entry also gives 0, with `found` null, so both are tested. The entry's
    // strings lie in `buffer` and must be copied out before it goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return WithoutTrailingSlash(TextFromUtf8(found->pw_dir));
    return "/";
}

TPlatformFolders TPlatformFolders::FromEnvironment()
{
    TPlatformFolders folders;
    const wxString home = HomeFolder();
    // A home of "/" is dropped here, giving "/.local/share" and not "//.local/share".
    const wxString base = home == "/" ? wxString() : home;
    folders.resources = ExecutableFolder();
    folders.userData = XdgFolder("XDG_DATA_HOME", base + "/.local/share");
    folders.userState = XdgFolder("XDG_STATE_HOME", base + "/.local/state");
    return folders;
}

wxString SafePathComponent(const wxString& name)
{
    if (name.empty() || name == "." || name == "..")
        return "_";
    wxString safe = name;
    for (size_t i = 0; i < safe.length(); ++i)
    {
        const wxUniChar c = safe[i];
        if (c == '/' || c == '\\' || c == wxUniChar(0))
            safe[i] = '_';
    }
    return safe;
}

wxString SettingsFolder(const wxString& userData, const wxString& company, const wxString& game)
{
    wxString folder = WithoutTrailingSlash(userData) + "/";
    if (!company.empty())
        folder += SafePathComponent(company) + "/";
    return folder + SafePathComponent(game) + "/";
}

wxString UserLogFile(const wxString& userState, const wxString& game)
{
    const wxString folder = WithoutTrailingSlash(userState) + "/";
    if (game.empty())
        return folder + "QuorvellanStudio/messages.log";
    return folder + SafePathComponent(game) + ".log";
}

wxString AbsolutePath(const wxString& path, const wxString& workingDirectory)
{
    wxFileName name(path);
    // Only dots and relative paths are resolved: a "~" or "$NAME" in the path stays as typed.
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE, workingDirectory);
    return name.GetFullPath();
}

wxString AbsoluteFolder(const wxString& folder, const wxString& workingDirectory)
{
    // DirName takes the last part as a folder too; as a plain file name, "saves" would be lost
    // from the GetPath result.
    wxFileName name = wxFileName::DirName(folder);
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE, workingDirectory);
    return name.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}

wxString WorkingDirectory()
{
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size()))
    {
        // Only ERANGE means the buffer is too small; any other error would repeat for ever.
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    return TextFromUtf8(buffer.data());
}

bool MakeFolder(const wxString& folder, std::string* why)
{
    std::string path = folder.utf8_string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat info;
    if (path.empty() || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        return true;
    // Each folder on the way, from the top; the callers say what failed,
    // with the reason of the first folder that could not be made (a
    // read-only file system, say): the folders below it then fail only
    // because it is not there.
    int error = 0;
    // Starting at 1 skips the root: "/a/b" tries "/a", then at npos the whole "/a/b", and ends.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST && error == 0)
        {
            // Saved first, as the stat below may overwrite errno. A folder that is there despite
            // the failed mkdir is no error.
            const int failed = errno;
            if (stat(part.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                error = failed;
        }
        if (slash == std::string::npos)
            break;
    }
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    // With no error kept, mkdir met only names already taken, so something other than a folder
    // stands in the way.
    if (why)
        *why = std::strerror(error != 0 ? error : ENOTDIR);
    return false;
}
