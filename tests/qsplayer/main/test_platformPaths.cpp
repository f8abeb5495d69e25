// The player's folders under a temporary home, with and without the XDG
// variables, and settings and log paths built from hostile game names.
#include "baselib/file_test_support.h"
#include "qsplayer/main/platformPaths.h"
#include "support/privateMount.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace
{
using filetest::TempDir;

// Sets (or unsets, with nullptr) an environment variable while it lives.
class TEnvironment
{
public:
    TEnvironment(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied into a string because the pointer from getenv may not outlive
        // the setenv or unsetenv that follows.
        if (const char* old = getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~TEnvironment()
    {
        // An empty optional means the variable was not set before, which differs from set to an
        // empty string, so it is removed again instead of being set to "".
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

wxString W(const std::string& text)
{
    return wxString::FromUTF8(text);
}
}

TEST(PlatformPaths, FoldersFromHomeAndXdg)
{
    TempDir home("qvhome");
    const std::string h = home.Root();
    // A null pointer unsets the variable. An empty or relative value counts as unset, so the third
    // case falls back to the folders under the home; a trailing slash is dropped, as "/xdg/data/"
    // gives "/xdg/data".
    const struct
    {
        const char* data;
        const char* state;
        std::string expectedData;
        std::string expectedState;
    } cases[] = {
        {nullptr, nullptr, h + "/.local/share", h + "/.local/state"},
        {"/xdg/data/", "/xdg/state", "/xdg/data", "/xdg/state"},
        {"", "relative/state", h + "/.local/share", h + "/.local/state"},
    };
    // Declared outside the loop because the HomeFolder check after it still needs the temporary
    // home.
    TEnvironment homeVariable("HOME", h.c_str());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expectedData);
        TEnvironment data("XDG_DATA_HOME", c.data);
        TEnvironment state("XDG_STATE_HOME", c.state);
        const TPlatformFolders folders = TPlatformFolders::FromEnvironment();
        EXPECT_EQ(folders.userData, W(c.expectedData));
        EXPECT_EQ(folders.userState, W(c.expectedState));
    }
    EXPECT_EQ(HomeFolder(), W(h));

    // readlink writes no terminator: the zeroed buffer and the one byte held back keep the path a
    // valid C string.
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(TPlatformFolders::FromEnvironment().resources, wxFileName(W(exe)).GetPath());
}

TEST(PlatformPaths, SettingsAndLogPaths)
{
    EXPECT_EQ(SettingsFolder("/d", "Bar", "Foo"), "/d/Bar/Foo/");
    // An empty company name leaves out its level, and a base folder with or without a trailing
    // slash gives a single separator.
    EXPECT_EQ(SettingsFolder("/d/", "", "Foo"), "/d/Foo/");
    EXPECT_EQ(UserLogFile("/s", "Foo"), "/s/Foo.log");
    EXPECT_EQ(UserLogFile("/s/", ""), "/s/QuorvellanStudio/messages.log");
    EXPECT_EQ(SettingsFolder("/d", W("B\xC3\xA4r"), "Foo"), W("/d/B\xC3\xA4r/Foo/"));
}

TEST(PlatformPaths, HostileNamesStayInside)
{
    TempDir dir("qvpaths");
    const wxString data = W(dir.Path("data"));
    // The NUL is appended as a character of its own, since a literal "a\0b" would be cut at the
    // first zero.
    const wxString withNul = wxString("a") + wxUniChar(0) + "b";
    // Separators and NUL each become "_", so "../../etc" turns into the one component ".._.._etc".
    // "." and ".." are replaced whole, while "..." is an ordinary file name and stays.
    const struct
    {
        wxString name;
        wxString component;
    } cases[] = {
        {"..", "_"},
        {".", "_"},
        {"../../etc", ".._.._etc"},
        {"a/b", "a_b"},
        {"a\\b", "a_b"},
        {"/", "_"},
        {withNul, "a_b"},
        {"...", "..."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name.utf8_string());
        EXPECT_EQ(SafePathComponent(c.name), c.component);
        // As company and game name: two levels below the data folder.
        const wxString folder = SettingsFolder(data, c.name, c.name);
        EXPECT_EQ(folder, data + "/" + c.component + "/" + c.component + "/");
        ASSERT_TRUE(MakeFolder(folder));
        wxFileName made = wxFileName::DirName(folder);
        // Resolving the dots exposes a ".." left in the path: with two of them the folder would
        // end up above the data folder, and the prefix and depth checks below would fail.
        made.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        EXPECT_TRUE(made.GetFullPath().StartsWith(data + "/"));
        EXPECT_EQ(made.GetDirCount(), wxFileName::DirName(data).GetDirCount() + 2);
        EXPECT_EQ(UserLogFile(data, c.name), data + "/" + c.component + ".log");
    }
    EXPECT_EQ(SafePathComponent(""), "_");
}

// A folder that cannot be made is said with the reason of the first folder
// on the way that could not be made: on a read-only file system the
// folders below it fail only because it is not there ("No such file or
// directory"), which is not why.
TEST(PlatformPaths, AFolderThatCannotBeMadeSaysTheFirstReason)
{
    TempDir dir("qvpaths");
    filetest::WriteFile(dir.Path("file"), {1});
    std::string why;
    EXPECT_FALSE(MakeFolder(W(dir.Path("file/Company/Game/")), &why));
    EXPECT_EQ(why, std::strerror(ENOTDIR));

    ASSERT_EQ(mkdir(dir.Path("data").c_str(), 0700), 0);
    testsupport::TPrivateMount mount(dir.Path("data"), 64 * 1024);
    // The skip leaves the test here; the ENOTDIR check above has already run.
    if (!mount.IsOk())
        GTEST_SKIP() << "no file system of the test's own (" << mount.Why() << "): the read-only case is not run";
    ASSERT_TRUE(mount.MakeReadOnly());
    // Cleared so that the reason of the first failure can't be mistaken for that of the second.
    why.clear();
    EXPECT_FALSE(MakeFolder(W(mount.Path() + "/Company/Game/Savegames"), &why));
    EXPECT_EQ(why, std::strerror(EROFS));
}

TEST(PlatformPaths, MakeFolderFailsBelowAFile)
{
    TempDir dir("qvpaths");
    filetest::WriteFile(dir.Path("file"), {1});
    EXPECT_FALSE(MakeFolder(W(dir.Path("file/sub"))));
    // A path that exists but is a plain file counts as a failure, whereas making an existing
    // folder a second time succeeds, as the repeated call below shows.
    EXPECT_FALSE(MakeFolder(W(dir.Path("file"))));
    EXPECT_TRUE(MakeFolder(W(dir.Path("a/b/c"))));
    EXPECT_TRUE(MakeFolder(W(dir.Path("a/b/c"))));
    // The relative path is taken from the given base, and "x/.." cancels out although no folder x
    // was made there.
    EXPECT_EQ(AbsolutePath("x/../y.log", W(dir.Root())), W(dir.Path("y.log")));
}
