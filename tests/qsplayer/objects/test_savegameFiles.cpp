// Savegame files: the folder's listing, the file names and the saved names,
// the containers a bookmark and a savegame write (read back with the
// savegame password only), and writes that fail without touching the file
// that was there.
#include "support/headlessGame.h"

#include "baselib/composedfile.h"
#include "baselib/file_test_support.h"
#include "baselib/keys.h"
#include "baselib/membuf.h"
#include "baselib/memfile.h"
#include "baselib/utils.h"
#include "datastruct/xmlwriter.h"
#include "qortool.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qstables/fieldNumbers.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using filetest::TempDir;

// Reads in binary mode, so the bytes can be compared exactly. A file that cannot be opened gives
// an empty string, not an error, so the caller must know that it exists.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

using filetest::FolderListing;

// A state buffer of `size` bytes.
void FillState(TMemoryBuffer& state, size_t size, char fill)
{
    // Emptied first, so that a buffer filled twice holds only the second state. A failed ASSERT
    // leaves just this helper; the calling test goes on.
    state.ClearMemory();
    ASSERT_TRUE(state.AppendData(std::string(size, fill).data(), static_cast<unsigned long>(size)));
}

// Points the savegame code at a temporary directory. The path is set through a static function and
// so is shared by all TMSavegame objects, which is why each test sets it anew. The Savegames
// folder is not created here: the listing test makes it itself, and the last test relies on its
// absence.
class SavegameFolder : public ::testing::Test
{
protected:
    SavegameFolder() { TMSavegame::SetSaveGamePath(dir.Name("game.qor")); }
    std::string Folder() const { return dir.Path("Savegames"); }
    std::string File(const std::string& name) const { return Folder() + "/" + name; }

    TempDir dir{"qvsavefiles"};
};

TEST_F(SavegameFolder, TheListingTakesDigitsOfRegularSavegameFilesInAscendingOrder)
{
    struct Case
    {
        std::vector<std::string> files;
        // Directories with a savegame's name, which the listing must pass over: savegame05.dat in
        // the first row does not add a 5.
        std::vector<std::string> folders;
        std::vector<long> numbers;
    };
    // In the first row 10 is created before 02, yet 2 is expected first, and signs, letters and a
    // number too large for the range are refused. In the second row the 0 comes from savegame0.x,
    // while savegame7, which has no dot, and savegame.dat, which has no digits, are not listed.
    const std::vector<Case> cases{
        {{"savegame10.dat", "savegame02.dat", "bookmark01.dat", "savegameX.dat", "savegame-3.dat", "savegame+4.dat",
          "savegame99999999999.dat"},
         {"savegame05.dat"},
         {2, 10}},
        // The largest number listed lies just below 2^31 - 1.
        {{"savegame2147483646.dat", "savegame2147483647.dat", "savegame0.x", "savegame.dat", "savegame7"},
         {},
         {0, 2147483646}},
        // Hidden files (the writer's temporary files among them) and a
        // listing without savegames.
        {{".savegame03.dat.tmp1_0", "bookmark00.dat"}, {}, {}},
    };
    for (const Case& test : cases)
    {
        // Each case starts with an empty folder, or the files of the case before would be listed
        // as well.
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        for (const std::string& name : test.files)
            std::ofstream(File(name)) << "x";
        for (const std::string& name : test.folders)
            std::filesystem::create_directory(File(name));
        // Starts with a number in it, so the call must clear the vector even when it finds
        // nothing, as in the last case.
        std::vector<long> numbers{99};
        EXPECT_EQ(TMSavegame::GetExistingSaveGames(numbers), !test.numbers.empty());
        EXPECT_EQ(numbers, test.numbers);
        EXPECT_EQ(TMSavegame::SavegameExists(), !test.numbers.empty());
    }
    // A missing folder counts as one without savegames: the result is false and the vector is
    // emptied, with no error.
    std::filesystem::remove_all(Folder());
    std::vector<long> numbers{1};
    EXPECT_FALSE(TMSavegame::GetExistingSaveGames(numbers));
    EXPECT_TRUE(numbers.empty());
}

TEST_F(SavegameFolder, FileNamesAndSavedNames)
{
    struct Case
    {
        bool bookmark;
        long number;
        const char* name;
    };
    // The number is padded to two digits and never cut: 3 gives 03 and 100 stays 100. The two
    // zeros are the snapshot size, which plays no part in the name.
    for (const Case& test : std::vector<Case>{{false, 0, "savegame00.dat"},
                                              {false, 3, "savegame03.dat"},
                                              {false, 12, "savegame12.dat"},
                                              {false, 100, "savegame100.dat"},
                                              {true, 7, "bookmark07.dat"}})
        EXPECT_EQ(TMSavegame(test.bookmark, test.number, 0, 0).GetFileName().GetFullPath().utf8_string(),
                  File(test.name));

    // std::tm counts months from 0 and years from 1900, so month 2 and year 114 must come out as
    // 3.2014. Day, month and hour are written without padding but minutes with two digits, hence
    // 9:07.
    std::tm time{};
    time.tm_mday = 5;
    time.tm_mon = 2;
    time.tm_year = 114;
    time.tm_hour = 9;
    time.tm_min = 7;
    EXPECT_EQ(TMSavegame::MakeSaveGameName("Harbour", &time), "Harbour 5.3.2014, 9:07h");
    // The same format with two digits everywhere, which shows that nothing is cut or padded
    // further.
    time.tm_mday = 25;
    time.tm_mon = 11;
    time.tm_hour = 23;
    time.tm_min = 12;
    EXPECT_EQ(TMSavegame::MakeSaveGameName("Harbour", &time), "Harbour 25.12.2014, 23:12h");
    // Without a time the name is returned alone, without the separating space.
    EXPECT_EQ(TMSavegame::MakeSaveGameName("Harbour", nullptr), "Harbour");
}

class SavegameWrite : public SavegameFolder
{
protected:
    const wxString& Password() const { return PlayerKeySettings().GetSavegamePassword(); }
    // The entries of a written container, read with `key`; empty when it
    // cannot be read.
    std::vector<std::string> Entries(const std::string& path, const wxString& key)
    {
        // A fresh container for each read, so that a failed attempt with one key cannot affect the
        // next.
        TComposedFile container;
        std::vector<std::string> entries;
        if (!container.Init(wxFileName(wxString::FromUTF8(path)), key, -1))
            return entries;
        for (long i = 0; i < container.GetNumberOfEntries(); ++i)
        {
            TMemoryFile memory;
            container.GetMemoryFile(memory, wxFileName("entry"), i);
            // An entry without content is added as an empty string and its buffer is not touched.
            // It keeps its place, so the vector's size is the container's number of entries.
            entries.emplace_back(memory.GetSize() > 0 ? std::string(memory.GetBuffer(), static_cast<size_t>(memory.GetSize()))
                                                      : std::string());
        }
        return entries;
    }

    // Built after the base fixture has set the savegame path. It supplies the renderer that takes
    // the snapshots and the log that the failure tests count in.
    headless::THeadlessGame game;
};

TEST_F(SavegameWrite, ABookmarkHoldsTheStateAloneAndASavegameItsSnapshotOfSlotSize)
{
    TMemoryBuffer state;
    FillState(state, 300, 's');
    // A bookmark has no picture, so it can be saved with a slot size of zero and before any
    // snapshot was made; a savegame with such a size fails.
    TMSavegame bookmark(true, 4, 0, 0);
    ASSERT_TRUE(bookmark.SaveGame(state));
    const std::vector<std::string> bookmarkEntries = Entries(File("bookmark04.dat"), Password());
    ASSERT_EQ(bookmarkEntries.size(), 1u);
    EXPECT_EQ(bookmarkEntries[0], std::string(300, 's'));
    // Entries returns an empty list when the container cannot be opened, so this shows that the
    // main container key does not open a file written with the savegame password.
    EXPECT_TRUE(Entries(File("bookmark04.dat"), PlayerKeySettings().GetMainContainerKey()).empty());
    EXPECT_TRUE(Entries(File("bookmark04.dat"), wxString()).empty());

    // Must come before the save: SaveGame takes its picture from the renderer's snapshot and fails
    // if there is none.
    game.Renderer().MakeSnapshot(false);
    TMSavegame savegame(false, 12, 40, 30);
    ASSERT_TRUE(savegame.SaveGame(state));
    const std::vector<std::string> entries = Entries(File("savegame12.dat"), Password());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], std::string(300, 's'));
    int width = 0, height = 0;
    // Reads the size from the picture's WebP header without decoding it. Entry 1 is the snapshot,
    // scaled to the slot size of 40 by 30 given above.
    ASSERT_TRUE(WebPGetInfo(reinterpret_cast<const uint8_t*>(entries[1].data()), entries[1].size(), &width, &height));
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
    // Nothing but the two files, no temporary file beside them.
    EXPECT_EQ(FolderListing(Folder()), (std::vector<std::string>{"bookmark04.dat", "savegame12.dat"}));
    EXPECT_TRUE(bookmark.Exists());
    EXPECT_TRUE(savegame.Exists());
}

// The container tool reads the player's savegames with the savegame
// password, given or not; another key given reads nothing.
TEST_F(SavegameWrite, TheToolDumpsAWrittenStateWithThePasswordGivenOrNot)
{
    // A text that can be recognised in the dump: finding it there proves that the state was
    // decrypted and read, beyond the tool's exit code.
    game.Game().SetValue(Fld::GameSaveGameName, wxString("Harbour 5.3.2014, 9:07h"), eSendEventNever);
    TXMLStringWriter writer;
    ASSERT_TRUE(game.Database().SaveSaveGame(writer));
    ASSERT_TRUE(TMSavegame(true, 2, 0, 0).SaveGame(writer.GetBufferNonConst()));
    // The tool takes an entry as the container's path, "#" and the index; 0 is the state, the only
    // entry of a bookmark.
    const std::string entry = File("bookmark02.dat") + "#0";
    std::ostringstream out, err;
    ASSERT_EQ(RunQorTool({"--key", Password().utf8_string(), "dump", entry}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("Harbour 5.3.2014, 9:07h"), std::string::npos);
    std::ostringstream out2, err2;
    EXPECT_EQ(RunQorTool({"dump", entry}, out2, err2), 0) << err2.str();
    EXPECT_NE(out2.str().find("Harbour 5.3.2014, 9:07h"), std::string::npos);
    std::ostringstream out3, err3;
    EXPECT_NE(RunQorTool({"--key", "OTHER", "dump", entry}, out3, err3), 0);
    EXPECT_NE(err3.str().find("cannot be read as a container with this key\n"), std::string::npos) << err3.str();
}

TEST_F(SavegameWrite, AFailedWriteLeavesThePreviousFileAsItWas)
{
    TMemoryBuffer state;
    FillState(state, 100, 'a');
    TMSavegame bookmark(true, 1, 0, 0);
    ASSERT_TRUE(bookmark.SaveGame(state));
    // Taken after the first save has been asserted, so it holds a complete container to compare
    // with later.
    const std::string before = ReadAll(File("bookmark01.dat"));

    // The file system takes no file above 1 KiB while the larger state is
    // written (also for root, who passes every permission check).
    FillState(state, 8192, 'b');
    // Cleared so that the count below covers the failing write only.
    game.log.Clear();
    // Starts as true, so the false expected below can only come from SaveGame.
    bool saved = true;
    wxString failure;
    {
        // The limit spans just the write. The block ends before the checks, so that reading the
        // files and reporting results run without it.
        filetest::TFileSizeLimit limit(1024);
        saved = bookmark.SaveGame(state, &failure);
    }

    EXPECT_FALSE(saved);
    // The warning and the failure name the file and the system's reason.
    const wxString why = "the file '" + File("bookmark01.dat") + "' cannot be written (" + std::strerror(EFBIG) + ")";
    EXPECT_EQ(game.log.Count(2, "SaveGame: Write to disk failed: " + why), 1);
    EXPECT_EQ(failure, why);
    // The old file is unchanged to the byte, and the listing after it shows that no partly written
    // temporary file was left in the folder.
    EXPECT_EQ(ReadAll(File("bookmark01.dat")), before);
    EXPECT_EQ(FolderListing(Folder()), std::vector<std::string>{"bookmark01.dat"});
}

TEST_F(SavegameWrite, ASavegameWithoutSnapshotWritesNothing)
{
    TMemoryBuffer state;
    FillState(state, 10, 'c');
    struct Case
    {
        bool snapshot;
        int width;
        int height;
    };
    // No snapshot at all; a snapshot but no slot size.
    for (const Case& test : std::vector<Case>{{false, 40, 30}, {true, -1, -1}, {true, 40, 0}})
    {
        if (test.snapshot)
            game.Renderer().MakeSnapshot(false);
        game.log.Clear();
        TMSavegame savegame(false, 3, test.width, test.height);
        EXPECT_FALSE(savegame.SaveGame(state));
        EXPECT_EQ(game.log.Count(2, "SaveGame: Saving snapshot failed"), 1);
        // The failure comes before anything is written, so not even the folder is created.
        EXPECT_FALSE(std::filesystem::exists(Folder()));
    }
    // The temporary folder holds no snapshot file either.
    if (!TTempFile::GetDirectory().empty())
    {
        EXPECT_TRUE(FolderListing(TTempFile::GetDirectory().utf8_string()).empty());
    }
}

} // namespace
