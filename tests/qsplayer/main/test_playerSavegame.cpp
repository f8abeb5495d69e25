// Savegames end to end: the real player on the demo (packed without the
// start action's opening cut-scene, so that the lamplighter starts on the
// doormat and goes where scripted input sends him) saves a bookmark through scripted input, loads
// it again in the same run and in a later one, refuses a truncated one and
// starts from a savegame named with -s, or normally when that one is
// damaged.
#include "playerRun.h"
#include "baselib/composedfile.h"
#include "support/privateMount.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
using namespace playertest;

std::string SavegameFolder(const TempDir& dir)
{
    return dir.Path(std::string("data/") + kCompany + "/" + kGameName + "/Savegames");
}

// The lamplighter's place in a dump, as "x,y".
std::string HeroAt(const TempDir& dir, const std::string& dump)
{
    const TDumpedHero hero = ReadDumpedHero(Shot(dir, dump + ".txt"));
    return std::to_string(hero.x) + "," + std::to_string(hero.y);
}

// The lamplighter's coat shows in the snapshot at scene column x.
bool CoatShownAt(const TempDir& dir, const std::string& name, int x)
{
    TRgbImage picture;
    if (!picture.Load(Shot(dir, name + ".png")))
        return false;
    const int scrolled = ReadDumpedScroll(Shot(dir, name + ".txt")).first;
    return CoatRows(picture, x - scrolled).second > 0;
}

// He starts on the doormat at (320, 338); a click on the crate sends him to
// (200, 300), one on the floor at the back to (560, 275).
TEST(PlayerSavegame, ABookmarkBringsTheLamplighterBackAndADamagedOneChangesNothing)
{
    TempDir dir("qvplayersave");
    const std::string bookmark = SavegameFolder(dir) + "/bookmark07.dat";
    {
        SCOPED_TRACE("saved at the crate, walked away, loaded in the same run");
        const TRunResult run = RunWithoutTheOpening(dir, 560,
                                                     "2 click 120 230\n"
                                                     "250 save 7\n"
                                                     "250 dump saved\n"
                                                     "251 click 560 275\n"
                                                     "550 dump away\n"
                                                     "550 load 7\n"
                                                     "555 dump loaded\n");
        ASSERT_EQ(run.exit, 0) << run.err;
        ExpectPrintedOnce(run.out, "save 7: ok\n");
        ExpectPrintedOnce(run.out, "load 7: ok\n");
        EXPECT_EQ(HeroAt(dir, "saved"), "200,300");
        // On his way to the floor at the back, far from the crate.
        const TDumpedHero away = ReadDumpedHero(Shot(dir, "away.txt"));
        EXPECT_GT(away.x, 400);
        EXPECT_LT(away.y, 300);
        EXPECT_EQ(HeroAt(dir, "loaded"), "200,300");
        EXPECT_EQ(ReadDumpedHero(Shot(dir, "loaded.txt")).direction, 180);
        ASSERT_TRUE(std::filesystem::is_regular_file(bookmark));
    }
    const std::string game = dir.Path("packed/game.qor");
    {
        SCOPED_TRACE("loaded by a later run");
        const TRunResult run = RunScripted(dir, game, 20,
                                           "5 dump before\n"
                                           "10 load 7\n"
                                           "15 dump after\n"
                                           "15 snapshot after\n");
        ASSERT_EQ(run.exit, 0) << run.err;
        ExpectPrintedOnce(run.out, "load 7: ok\n");
        EXPECT_EQ(HeroAt(dir, "before"), "320,338");
        EXPECT_EQ(HeroAt(dir, "after"), "200,300");
        EXPECT_TRUE(CoatShownAt(dir, "after", 200));
        EXPECT_FALSE(CoatShownAt(dir, "after", 320));
    }
    // Kept for the start from a savegame below.
    std::filesystem::copy_file(bookmark, SavegameFolder(dir) + "/savegame02.dat");
    {
        SCOPED_TRACE("a truncated bookmark");
        std::filesystem::resize_file(bookmark, std::filesystem::file_size(bookmark) / 2);
        const TRunResult run = RunScripted(dir, game, 20,
                                           "2 click 120 230\n"
                                           "10 load 7\n"
                                           "20 dump after\n");
        ASSERT_EQ(run.exit, 0) << run.err;
        ExpectPrintedOnce(run.out, "load 7: failed\n");
        // He walks on towards the crate as before the failed load (on a
        // loaded machine he may have reached it by then).
        const TDumpedHero hero = ReadDumpedHero(Shot(dir, "after.txt"));
        EXPECT_LT(hero.x, 320);
        EXPECT_LT(hero.y, 338);
        EXPECT_GE(hero.x, 200);
        EXPECT_GE(hero.y, 300);
        EXPECT_NE(ReadText(UserLog(dir)).find("rror"), std::string::npos) << ReadText(UserLog(dir));
    }
}

TEST(PlayerSavegame, DashSStartsFromTheSavegameOrNormallyWhenItIsDamaged)
{
    TempDir dir("qvplayersave");
    const std::string savegame = SavegameFolder(dir) + "/savegame02.dat";
    {
        SCOPED_TRACE("a savegame saved at the crate");
        const TRunResult run = RunWithoutTheOpening(dir, 250, "2 click 120 230\n250 save 2\n");
        ASSERT_EQ(run.exit, 0) << run.err;
        ExpectPrintedOnce(run.out, "save 2: ok\n");
        std::filesystem::rename(SavegameFolder(dir) + "/bookmark02.dat", savegame);
    }
    const std::string game = dir.Path("packed/game.qor");
    {
        SCOPED_TRACE("-s 2");
        const TRunResult run = RunScripted(dir, game, 5, "1 dump first\n5 dump fifth\n5 snapshot fifth\n", {"-s", "2"});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(HeroAt(dir, "first"), "200,300");
        EXPECT_EQ(HeroAt(dir, "fifth"), "200,300");
        EXPECT_TRUE(CoatShownAt(dir, "fifth", 200));
    }
    {
        SCOPED_TRACE("-s 2 damaged");
        std::string bytes = ReadText(savegame);
        for (size_t i = 8; i < bytes.size(); i += 7)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        WriteText(savegame, bytes);
        const TRunResult run = RunScripted(dir, game, 5, "1 dump first\n", {"-s", "2"});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(HeroAt(dir, "first"), "320,338");
        EXPECT_NE(ReadText(UserLog(dir)).find("The savegame 2 could not be loaded"), std::string::npos)
            << ReadText(UserLog(dir));
    }
}

// A savegame or bookmark that cannot be read is named in the log with the
// system's reason (or what it is), by every way a load takes: the -s start
// (whose record the start's summary on standard error shows) and the
// scripted load lines (the same call as the savegame menu's and the game's
// load actions). A file that is read and is no savegame says what it is
// instead: no container, a damaged one, or one another password wrote.
TEST(PlayerSavegame, ASavegameThatCannotBeReadIsNamedWithTheReason)
{
    TempDir dir("qvplayersave");
    const std::string folder = SavegameFolder(dir);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(mkfifo((folder + "/savegame01.dat").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder + "/bookmark01.dat").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (folder + "/bookmark02.dat").c_str()), 0);
    std::filesystem::create_directory(folder + "/bookmark03.dat");
    WriteText(folder + "/bookmark04.dat", "a text, no savegame\n");
    // A container's start whose index is not there, and a container that
    // another password wrote.
    WriteText(folder + "/bookmark06.dat", std::string("QOR3\0\0\0\x05", 8) + "cut short");
    TMemoryBuffer state;
    state << "state";
    TComposedFile other;
    other.InitForWrite(-1, eContainerTypeSavegame, true);
    wxFileName pseudo;
    other.AddData(state, wxFileName("qtp_savedata7.xml"), pseudo, 0);
    ASSERT_TRUE(other.WriteToDisk(wxFileName(wxString::FromUTF8(folder + "/bookmark07.dat")), "OTHER", nullptr));
    const TRunResult run = RunScripted(dir, QV_DEMO_GAME, 4,
                                       "2 load 1\n2 load 2\n2 load 3\n3 load 4\n3 load 5\n3 load 6\n3 load 7\n",
                                       {"-nv", "-s", "1"});
    ASSERT_EQ(run.exit, 0) << run.err;
    const std::string log = ReadText(UserLog(dir));
    const auto file = [&folder](int slot) {
        return "the file '" + folder + "/bookmark0" + std::to_string(slot) + ".dat'";
    };
    const std::string fifo = "Is a FIFO (named pipe), not a regular file";
    const std::string start = "The savegame 1 could not be loaded: the file '" + folder +
                              "/savegame01.dat' cannot be read (" + fifo + "); the game starts from its beginning.";
    const std::string lines[] = {
        "Error: " + start + "\n",
        "Error: The load of the savegame slot 1 failed: " + file(1) + " cannot be read (" + fifo + ").\n",
        "Error: The load of the savegame slot 2 failed: " + file(2) +
            " cannot be read (Is a character device, not a regular file).\n",
        "Error: The load of the savegame slot 3 failed: " + file(3) + " cannot be read (Is a directory).\n",
        "Error: The file " + folder + "/bookmark04.dat is not a composed file.\n",
        "Error: The load of the savegame slot 4 failed: " + file(4) + " is no savegame (it is no container).\n",
        "Error: The load of the savegame slot 5 failed: " + file(5) + " cannot be read (No such file or directory).\n",
        "Error: The load of the savegame slot 6 failed: " + file(6) + " is damaged (the error before says what).\n",
        "Error: The load of the savegame slot 7 failed: " + file(7) +
            " is no savegame of this player (another password wrote it) or is damaged.\n",
    };
    for (const std::string& line : lines)
        ExpectPrintedOnce(log, line);
    for (int slot = 1; slot <= 7; ++slot)
        ExpectPrintedOnce(run.out, "load " + std::to_string(slot) + ": failed\n");
    // The start's errors on standard error: the first is the -s start's.
    EXPECT_NE(run.err.find("the first: " + start + "\n"), std::string::npos) << run.err;
}

// The same for a savegame and a bookmark that the user may not read. The
// superuser reads every file: the player then runs as the user nobody (with
// its own video driver, which needs no X server that lets that user in).
TEST(PlayerSavegame, AnUnreadableSavegameIsNamedWithTheReason)
{
    TempDir dir("qvplayersave");
    std::string exe = QV_PLAYER_EXE;
    std::vector<std::string> args = {"-w", "-nv", "--no-dialogs", "-s", "1", QV_DEMO_GAME};
    if (geteuid() == 0)
    {
        bool reachable = std::filesystem::exists("/usr/bin/setpriv");
        for (const std::filesystem::path file : {QV_PLAYER_EXE, QV_DEMO_GAME})
            for (std::filesystem::path p = file; reachable && p != p.root_path(); p = p.parent_path())
            {
                struct stat info;
                reachable = stat(p.c_str(), &info) == 0 && (info.st_mode & S_IROTH) != 0 &&
                            (p == file || (info.st_mode & S_IXOTH) != 0);
            }
        if (!reachable)
            GTEST_SKIP() << "the player and the demo cannot be run as another user here";
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", QV_PLAYER_EXE});
        exe = "/usr/bin/setpriv";
    }
    const std::string folder = SavegameFolder(dir);
    std::filesystem::create_directories(folder);
    for (std::filesystem::path p = folder; p != std::filesystem::path(dir.Root()).parent_path(); p = p.parent_path())
        ASSERT_EQ(chmod(p.c_str(), 0777), 0) << p;
    WriteText(folder + "/savegame01.dat", "secret\n");
    WriteText(folder + "/bookmark01.dat", "secret\n");
    ASSERT_EQ(chmod((folder + "/savegame01.dat").c_str(), 0), 0);
    ASSERT_EQ(chmod((folder + "/bookmark01.dat").c_str(), 0), 0);
    WriteText(dir.Path("input.txt"), "2 load 1\n");
    TPlayerRun run(dir, args,
                   {"QV_TEST_FRAMES=3", "QV_TEST_INPUT=input.txt", "SDL_VIDEODRIVER=offscreen",
                    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"},
                   exe);
    ASSERT_TRUE(run.Started());
    // The bound only ends a run that hangs.
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    const std::string log = ReadText(UserLog(dir));
    const std::string denied = std::strerror(EACCES);
    ExpectPrintedOnce(log, "Error: The savegame 1 could not be loaded: the file '" + folder +
                               "/savegame01.dat' cannot be read (" + denied +
                               "); the game starts from its beginning.\n");
    ExpectPrintedOnce(log, "Error: The load of the savegame slot 1 failed: the file '" + folder +
                               "/bookmark01.dat' cannot be read (" + denied + ").\n");
    ExpectPrintedOnce(run.Stdout(), "load 1: failed\n");
}

// A save that the disk refuses, and the write-back of "config.ini" at the
// quit: the log names the file and the system's reason, standard error
// says once that the game was not saved and once that the volumes are
// lost, and the files there before stay as they were (no temporary file is
// left). The settings folder lies on a file system of the test's own: full;
// read-only (made so after the folder and its files were written, as a
// disk that goes read-only while the player runs); and XDG_DATA_HOME
// itself read-only, where the settings folder cannot even be made.
TEST(PlayerSavegame, ASaveTheDiskRefusesSaysWhyAndKeepsTheFilesBefore)
{
    struct TCase
    {
        const char* name;
        // The file system's state before the run: true for full, false for
        // read-only.
        bool full;
        // The settings folder, "config.ini" and a bookmark are there.
        bool settings;
        int error;
    };
    const TCase cases[] = {{"a full disk", true, true, ENOSPC},
                           {"a read-only settings folder", false, true, EROFS},
                           {"a read-only XDG_DATA_HOME", false, false, EROFS}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvplayersave");
        ASSERT_EQ(mkdir(dir.Path("disk").c_str(), 0700), 0);
        testsupport::TPrivateMount disk(dir.Path("disk"), 256 * 1024);
        if (!disk.IsOk())
            GTEST_SKIP() << "no file system of the test's own (" << disk.Why() << "): a full or read-only disk "
                         << "cannot be made here";
        const std::string data = disk.Path();
        const std::string settings = data + "/" + kCompany + "/" + kGameName;
        const std::string config = "# kept\nMusicVolume = 40\n";
        if (c.settings)
        {
            WriteText(settings + "/config.ini", config);
            WriteText(settings + "/Savegames/bookmark01.dat", "the save before\n");
        }
        ASSERT_TRUE(c.full ? disk.Fill("filler") : disk.MakeReadOnly());
        const TRunResult run =
            RunScripted(dir, QV_DEMO_GAME, 3, "2 save 1\n", {"-nv"}, {"XDG_DATA_HOME=" + data});
        ASSERT_EQ(run.exit, 0) << run.err;
        ExpectPrintedOnce(run.out, "save 1: failed\n");
        const std::string why = std::strerror(c.error);
        const std::string log = ReadText(UserLog(dir));
        if (!c.settings)
        {
            ExpectPrintedOnce(run.err, "The settings folder '" + settings + "/' cannot be created (" + why +
                                           "): no savegame, bookmark or setting of this game can be saved.\n");
            const std::string failure = "the savegame folder '" + settings + "/Savegames' cannot be created (" + why + ")";
            ExpectPrintedOnce(log, "Warning: SaveGame: Write to disk failed: " + failure + "\n");
            ExpectPrintedOnce(run.err, "The game was not saved: " + failure + ".\n");
            continue;
        }
        const std::string bookmark = settings + "/Savegames/bookmark01.dat";
        const std::string failure = "the file '" + bookmark + "' cannot be written (" + why + ")";
        ExpectPrintedOnce(log, "Warning: SaveGame: Write to disk failed: " + failure + "\n");
        ExpectPrintedOnce(log, c.full ? "Error: Failed to paste data for 'qtp_savedata1.xml' into composed file '" +
                                            bookmark + "': " + why + ".\n"
                                      : "Error: Failed to write file '" + bookmark + "': " + why + ".\n");
        ExpectPrintedOnce(run.err, "The game was not saved: " + failure +
                                       "; the savegame saved there before is kept as it was.\n");
        ExpectPrintedOnce(log, "Error: Failed to write file '" + settings + "/config.ini': " + why + ".\n");
        ExpectPrintedOnce(run.err, "The settings file '" + settings + "/config.ini' cannot be written (" + why +
                                       "): the volumes set in this run are lost.\n");
        EXPECT_EQ(ReadText(bookmark), "the save before\n");
        EXPECT_EQ(ReadText(settings + "/config.ini"), config);
        EXPECT_EQ(filetest::FolderListing(settings + "/Savegames"), std::vector<std::string>{"bookmark01.dat"});
        EXPECT_EQ(filetest::FolderListing(settings), (std::vector<std::string>{"Savegames", "config.ini"}));
    }
}

} // namespace
