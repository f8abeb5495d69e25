// The game control's pre-load: which file the project is read from, with
// which key, the loading screen and the working directory afterwards.
#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/file_test_support.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "baselib/membuf.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/platformPaths.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{
using filetest::TempDir;

// The project that the tests load. A finished load is recognised by the game name "Pre", and the
// loading screen test expects its two file names and the bar offset 12, 150 from the Loading
// record.
const std::string kProject = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<QuorvellanAdventure projectType="0" revision="1" version="163">
	<Game name = "Pre" id="1" order="1" lastModified="1" GameGameName = "Pre" GameCompanyName = "Load Co">
		<GameWindowResolution x="320" y="200"/>
	</Game>
	<Loadings newId="1" versionedId="-1" tableId="21">
		<Loading name = "screen" id="0" order="0" lastModified="-1" LoadingStatusCover = "T">
			<LoadingSprite name = "back" path = "back.png">
				<position x="0" y="0"/>
			</LoadingSprite>
			<LoadingStatusSprite name = "bar" path = "bar.png">
				<position x="12" y="150"/>
			</LoadingStatusSprite>
		</Loading>
	</Loadings>
</QuorvellanAdventure>
)";

void WriteText(const std::string& path, const std::string& text)
{
    filetest::WriteFile(path, filetest::Bytes(text.begin(), text.end()));
}

// A main container of `entries` entries with the default key; the project
// is the last one.
void WriteContainer(const std::string& path, int entries)
{
    // With entries 3 the loop adds two fillers and then the project at index 2. With 0 it adds
    // nothing, and a container without entries is written.
    TComposedFile container;
    container.InitForWrite(-1, eContainerTypeMain, true);
    // Declared outside the loop so that the buffers handed to AddData still exist when WriteToDisk
    // runs. The unique_ptr keeps each buffer at its address while the vector grows.
    std::vector<std::unique_ptr<TMemoryBuffer>> buffers;
    for (int i = 0; i < entries; ++i)
    {
        buffers.push_back(std::make_unique<TMemoryBuffer>());
        const std::string text = i + 1 == entries ? kProject : "filler " + std::to_string(i);
        buffers.back()->AppendData(text.data(), static_cast<unsigned long>(text.size()));
        wxFileName pseudo;
        container.AddData(*buffers.back(), wxFileName(i + 1 == entries ? "game.qpf" : "filler.bin"), pseudo,
                          static_cast<int>(eContentCompressed | eContentEncrypted));
    }
    ASSERT_TRUE(container.WriteToDisk(wxFileName(wxString::FromUTF8(path)),
                                      TKeySettings().GetMainContainerKey(), nullptr));
}

// A game control and its database, both deleted at the end.
struct TControl
{
    std::unique_ptr<TGameControl> control = std::make_unique<TGameControl>();
    TQuorvellanGame* database = control->GetQuorvellan();
    ~TControl()
    {
        // The control goes first, while the database it works on still exists. The container
        // manager is shared by the whole process, so it is reset last, before the next case builds
        // its own control.
        control.reset();
        delete database;
        TComposedFileManager::ResetForTests();
    }
};

// One row of the table below: what is put on disk, what PreLoad is given, and what it must leave
// in its two in-out arguments.
struct TPreLoadCase
{
    const char* name;
    std::string file;      // written under the temporary folder ("" for none)
    // Zero still means a container, only an empty one, so the test asks for >= 0 and not for > 0.
    int containerEntries;  // -1: a plain file of the project text
    std::string given;     // the path handed over; "@" stands for the folder
    bool ok;
    std::string pathAfter; // expected game path afterwards ("@" as above)
    // True expects the default main container key, false an empty key.
    bool containerKey;
};

// Replaces the first "@" alone: with the folder /tmp/a, "@/g.qor" becomes /tmp/a/g.qor. Text
// without "@" comes back unchanged, which keeps "r.qpf" relative.
std::string Expand(const std::string& text, const std::string& folder)
{
    const size_t at = text.find('@');
    return at == std::string::npos ? text : text.substr(0, at) + folder + text.substr(at + 1);
}

TEST(PreLoad, GamePathKeyAndResult)
{
    // The last number in an expected container path is the entry's index from zero: 3 entries give
    // 00002, and the empty container gives 00000 and a failed load.
    const TPreLoadCase cases[] = {
        {"container of 3 entries: the last entry", "g.qor", 3, "@/g.qor", true, "@/g.qor#q#-01#00002#", true},
        {"upper-case extension", "G.QOR", 3, "@/G.QOR", true, "@/G.QOR#q#-01#00002#", true},
        {"empty container: entry 0", "e.qor", 0, "@/e.qor", false, "@/e.qor#q#-01#00000#", true},
        {"project file", "p.qpf", -1, "@/p.qpf", true, "@/p.qpf", false},
        {"other extension: unchanged, no key", "p.xml", -1, "@/p.xml", true, "@/p.xml", false},
        {"missing file", "", -1, "@/missing.qpf", false, "@/missing.qpf", false},
        {"relative path: against the resources folder", "r.qpf", -1, "r.qpf", true, "@/r.qpf", false},
    };
    for (const TPreLoadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvpreload");
        if (c.containerEntries >= 0)
        {
            // The writer names the file by its type ("qor"): renamed after.
            WriteContainer(dir.Path("written.qor"), c.containerEntries);
            std::filesystem::rename(dir.Path("written.qor"), dir.Path(c.file));
        }
        else if (!c.file.empty())
            WriteText(dir.Path(c.file), kProject);

        TLogCapture log;
        // Declared after the folder and the log capture, so the control and its database are
        // destroyed before either of them.
        TControl game;
        game.control->SetResourcesFolder(wxString::FromUTF8(dir.Root()));
        wxString path = wxString::FromUTF8(Expand(c.given, dir.Root()));
        // Filled beforehand so that a key left untouched shows up: for a plain project file
        // PreLoad has to clear it.
        wxString key = "stale";
        EXPECT_EQ(game.control->PreLoad(path, key, false), c.ok);
        EXPECT_EQ(path.utf8_string(), Expand(c.pathAfter, dir.Root()));
        EXPECT_EQ(key, c.containerKey ? TKeySettings().GetMainContainerKey() : wxString());
        // True for the "r.qpf" row alone. PreLoad logs the completed path just for a relative one,
        // and the count below also catches a second such line.
        const bool relative = c.given[0] != '@';
        EXPECT_EQ(log.Has(3, "m_gamePath: " + wxString::FromUTF8(dir.Path(c.file))), relative);
        EXPECT_EQ(log.Count(3, "m_gamePath"), relative ? 1 : 0);
        // The empty container and the missing file end here, as no project was loaded from them.
        if (c.ok)
        {
            EXPECT_EQ(game.database->GetGame().GetStr(Fld::GameGameName), "Pre");
            EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.Root()));
        }
    }
}

TEST(PreLoad, LoadingScreenFromTheFirstLoadingsRecord)
{
    TempDir dir("qvpreload");
    WriteText(dir.Path("p.qpf"), kProject);
    TControl game;
    wxString path = wxString::FromUTF8(dir.Path("p.qpf"));
    wxString key;
    ASSERT_TRUE(game.control->PreLoad(path, key, false));
    const SLoadingScreen& screen = game.control->GetLoadingScreen();
    EXPECT_EQ(screen.background.GetPath().GetFullName(), "back.png");
    EXPECT_EQ(screen.statusBar.GetPath().GetFullName(), "bar.png");
    EXPECT_EQ(screen.barOffset, wxPoint(12, 150));
    EXPECT_FALSE(screen.grow);
    EXPECT_TRUE(screen.music.GetFullPath().empty());

    // A game without a Loadings record: an empty screen.
    std::string bare = kProject;
    // The 12 is the 11 characters of the closing tag and its line break, so the whole element goes
    // and the XML around it stays well formed.
    bare.erase(bare.find("\t<Loadings"), bare.find("</Loadings>") + 12 - bare.find("\t<Loadings"));
    WriteText(dir.Path("bare.qpf"), bare);
    // A new control, so that an empty screen can't be confused with what the first load left
    // behind.
    TControl other;
    path = wxString::FromUTF8(dir.Path("bare.qpf"));
    ASSERT_TRUE(other.control->PreLoad(path, key, false));
    EXPECT_TRUE(other.control->GetLoadingScreen().background.IsEmpty());
    EXPECT_TRUE(other.control->GetLoadingScreen().grow);
}

TEST(PreLoad, SettingsFolderSurvivesTheChangeOfWorkingDirectory)
{
    TempDir dir("qvpreload");
    std::filesystem::create_directories(dir.Path("games"));
    WriteText(dir.Path("games/p.qpf"), kProject);
    WriteText(dir.Path("games/config.ini"), "MusicVolume = 40\n");
    // The start-up takes the settings folder from a relative game path
    // before the pre-load moves the working directory to the game.
    std::filesystem::current_path(dir.Root());
    // The settings folder is a global, so its value is kept here and put back at the end for the
    // tests that follow.
    const wxString saved = g_localAppDir;
    // Has to run before PreLoad: now "games" resolves to the games folder under the temporary one,
    // but from the new working directory it would give games/games.
    g_localAppDir = AbsoluteFolder(wxFileName("games/p.qpf").GetPath(), WorkingDirectory());
    TControl game;
    wxString path = wxString::FromUTF8(dir.Path("games/p.qpf"));
    wxString key;
    ASSERT_TRUE(game.control->PreLoad(path, key, false));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.Path("games")));
    // The name is appended without a separator, so this holds only if the folder ends in a slash,
    // as the next line also expects.
    EXPECT_TRUE(wxFileName::FileExists(g_localAppDir + "config.ini"));
    EXPECT_EQ(g_localAppDir.utf8_string(), dir.Path("games/"));
    g_localAppDir = saved;
}

} // namespace
