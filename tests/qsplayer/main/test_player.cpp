// The player end to end: the real executable on the demo game under the
// suite's X server, with its home, data and state folders in a temporary
// folder and "--no-dialogs" given.
#include "baselib/file_test_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace
{
using filetest::TempDir;

const char* const kGameName = "Lantern Demo";
const char* const kCompany = "Quorvellan Samples";

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// One run of the player in `dir` (its working directory), with the
// player's folders under it and standard output and error in files.
class TPlayerRun
{
public:
    // `env` entries replace inherited ones of the same name; `exe` is the
    // player executable to run.
    TPlayerRun(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& exe = QV_PLAYER_EXE)
        : m_dir(dir)
    {
        std::vector<std::string> environment = {"HOME=" + dir.Root(), "XDG_DATA_HOME=" + dir.Path("data"),
                                                "XDG_STATE_HOME=" + dir.Path("state")};
        for (char** e = environ; *e; ++e)
        {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const std::string& own : env)
                replaced = replaced || own.compare(0, name.size() + 1, name + "=") == 0;
            if (name != "HOME" && name != "XDG_DATA_HOME" && name != "XDG_STATE_HOME" &&
                name != "QV_TEST_FRAMES" && name != "QV_TEST_SNAPSHOT" && name != "QV_TEST_INPUT" &&
                name != "LSAN_OPTIONS" && !replaced)
                environment.push_back(entry);
        }
        // The leak check at the player's exit scans every thread's dynamic
        // TLS; with the many TLS-using libraries Mesa and the X libraries
        // load, the sanitizer's own record of those blocks can hold a bogus
        // range, and reading it crashes the checker ("Tracer caught signal
        // 11", exit by signal). The blocks are glibc's, not ours: the check
        // leaves the dynamic TLS out and still runs over everything else.
        const char* data = std::getenv("QV_TEST_DATA");
        environment.push_back(std::string("LSAN_OPTIONS=suppressions=") + (data ? data : ".") +
                              "/qsplayer/main/player-lsan.supp:intercept_tls_get_addr=0");
        environment.insert(environment.end(), env.begin(), env.end());
        std::vector<std::string> argv = {exe};
        argv.insert(argv.end(), args.begin(), args.end());

        std::vector<char*> argp, envp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, dir.Path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&files, 2, dir.Path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&files, dir.Root().c_str());
        m_started = posix_spawn(&m_pid, argp[0], &files, nullptr, argp.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&files);
    }
    ~TPlayerRun()
    {
        if (m_started && !m_ended)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool Started() const { return m_started; }
    // Waits for the exit up to `seconds`; the exit code, or -1 when the
    // process is still running (or ended by a signal).
    int Wait(int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (m_started && !m_ended && std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_ended = true;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_ended ? m_status : -1;
    }
    // Waits until the file holds `text` (or the process ended).
    bool WaitForText(const std::string& path, const std::string& text, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (ReadText(path).find(text) != std::string::npos)
                return true;
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_ended = true;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return ReadText(path).find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void Signal(int signal) { kill(m_pid, signal); }
    std::string Stdout() const { return ReadText(m_dir.Path("stdout.txt")); }
    std::string Stderr() const { return ReadText(m_dir.Path("stderr.txt")); }

private:
    const TempDir& m_dir;
    pid_t m_pid = 0;
    bool m_started = false;
    bool m_ended = false;
    int m_status = -1;
};

struct TRgbImage
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    bool Load(const std::string& path)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str()))
            return false;
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
        return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    }
    // 0xRRGGBB at (x, y), y down.
    int At(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
    }
};

std::string UserLog(const TempDir& dir)
{
    return dir.Path(std::string("state/") + kGameName + ".log");
}

std::string SettingsFile(const TempDir& dir)
{
    return dir.Path(std::string("data/") + kCompany + "/" + kGameName + "/config.ini");
}

// The demo's colours (drawn by the demo builder) at points of its first
// scene, 0xRRGGBB.
const int kWall = 0x403858;
const int kFloor = 0x604830;
const int kWindow = 0xA0C8F0;
const int kCrate = 0x8C5A2B;
const int kDoormat = 0x962828;
const int kCoat = 0x3C8C50;
const int kMarker = 0xF0E678;
const int kBar = 0x382820;
const int kBarEdge = 0x786048;
// The lantern's two animation frames.
const int kFlame = 0xF0C040;
const int kFlicker = 0xE07020;

// Where the first scene is probed: nothing (wall, floor), each object, and
// the lantern where it hangs in front of the window. The lamplighter, who
// stands on the doormat with his feet at (320, 338), is left alone.
struct TProbe
{
    const char* what;
    int x, y;
};
const TProbe kWallProbe{"wall", 20, 20};
const TProbe kFloorProbe{"floor", 600, 380};
const TProbe kWindowProbe{"window, lit by the enter action", 515, 100};
const TProbe kCrateProbe{"crate", 120, 230};
const TProbe kDoormatProbe{"doormat", 350, 340};
const TProbe kLanternProbe{"lantern", 425, 130};
const TProbe kOverlapProbe{"lantern over the window", 450, 130};

void ExpectColour(const TRgbImage& image, const TProbe& probe, int colour)
{
    EXPECT_EQ(image.At(probe.x, probe.y), colour) << probe.what << std::hex << " 0x" << image.At(probe.x, probe.y);
}

// The lantern shows one of its two frames.
void ExpectLantern(const TRgbImage& image, const TProbe& probe)
{
    const int colour = image.At(probe.x, probe.y);
    EXPECT_TRUE(colour == kFlame || colour == kFlicker) << probe.what << std::hex << " 0x" << colour;
}

// The player's standard output holds `line` exactly once.
void ExpectPrintedOnce(const std::string& out, const std::string& line)
{
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << line << "not printed:\n" << out;
    EXPECT_EQ(out.find(line, at + 1), std::string::npos) << line << "printed more than once:\n" << out;
}

TEST(Player, DemoShowsItsLoadingScreenThenTheFirstScene)
{
    TempDir dir("qvplayer");
    TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME},
                   {"QV_TEST_FRAMES=3", "QV_TEST_SNAPSHOT=" + dir.Path("shots")});
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(120), 0) << run.Stderr();
    EXPECT_NE(run.Stdout().find("snapshot: " + dir.Path("shots/loading.png")), std::string::npos) << run.Stdout();
    EXPECT_NE(run.Stdout().find("snapshot: " + dir.Path("shots/frame1.png")), std::string::npos);

    TRgbImage loading;
    ASSERT_TRUE(loading.Load(dir.Path("shots/loading.png")));
    ASSERT_EQ(loading.width, 640);
    ASSERT_EQ(loading.height, 480);
    EXPECT_EQ(loading.At(320, 240), 0x203060);  // the navy background
    EXPECT_EQ(loading.At(320, 412), 0xE8A028);  // the amber cover bar (120..519, 400..423)
    EXPECT_EQ(loading.At(121, 401), 0xE8A028);
    EXPECT_EQ(loading.At(320, 430), 0x203060);  // below the bar

    // The first game frame: the scene's background where nothing stands,
    // each object's colour inside it, the lantern (drawn later) where it
    // covers the window, and the window that the scene's enter action
    // switched on through its condition.
    TRgbImage frame;
    ASSERT_TRUE(frame.Load(dir.Path("shots/frame1.png")));
    ASSERT_EQ(frame.width, 640);
    ExpectColour(frame, kWallProbe, kWall);
    ExpectColour(frame, kFloorProbe, kFloor);
    ExpectColour(frame, kWindowProbe, kWindow);
    ExpectColour(frame, kCrateProbe, kCrate);
    ExpectColour(frame, kDoormatProbe, kDoormat);
    ExpectLantern(frame, kLanternProbe);
    ExpectLantern(frame, kOverlapProbe);
    // The view at the room's west end: the first marker bar (4 rows) at the
    // left; the verb bar takes rows 400 to 479, the room ends above it.
    EXPECT_EQ(frame.At(3, 0), kMarker);
    EXPECT_EQ(frame.At(3, 3), kMarker);
    EXPECT_EQ(frame.At(3, 4), kWall);
    for (const int x : {0, 320, 639})
    {
        EXPECT_EQ(frame.At(x, 399), kFloor) << x;
        EXPECT_EQ(frame.At(x, 400), kBarEdge) << x;
        EXPECT_EQ(frame.At(x, 402), kBar) << x;
        EXPECT_EQ(frame.At(x, 479), kBar) << x;
    }

    const std::string log = ReadText(UserLog(dir));
    EXPECT_NE(log.find(": Engine Version: 3.7.1 (Build 3 from Build date: Mar  8 2014)\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Time needed for preloading game: "), std::string::npos);
    EXPECT_NE(log.find("Time needed for loading game: "), std::string::npos);
    EXPECT_NE(log.find("red, green, blue, alpha, depth size: <"), std::string::npos);
    EXPECT_NE(log.find(": Interfaces loaded. Needed time: "), std::string::npos);
    EXPECT_NE(log.find(": Scripts loaded. Needed time: "), std::string::npos);
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
}

// Replaces the first `from` after `after` (from the start when empty) by `to`.
bool ReplaceIn(std::string& text, const std::string& from, const std::string& to, const std::string& after = "")
{
    const size_t start = after.empty() ? 0 : text.find(after);
    const size_t at = start == std::string::npos ? start : text.find(from, start);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

// Packs `project` with the demo builder as <dir>/packed/game.qor.
::testing::AssertionResult PackVariant(const TempDir& dir, const std::string& project,
                                       const std::vector<std::string>& options = {})
{
    WriteText(dir.Path("packed/demo.qpf"), project);
    std::vector<std::string> args = options;
    args.push_back(dir.Path("packed/demo.qpf"));
    args.push_back(dir.Path("packed/game.qor"));
    TPlayerRun builder(dir, args, {}, QV_DEMOBUILDER_EXE);
    if (!builder.Started())
        return ::testing::AssertionFailure() << "the demo builder did not start";
    const int code = builder.Wait(60);
    if (code != 0)
        return ::testing::AssertionFailure() << "the demo builder ended with " << code << ": " << builder.Stderr();
    return ::testing::AssertionSuccess();
}

// The demo packed without the start action's walk to the east end, so that
// the lamplighter stays where scripted input sends him: <dir>/packed/game.qor.
::testing::AssertionResult PackWithoutTheEastWalk(const TempDir& dir)
{
    std::string project = ReadText(QV_DEMO_PROJECT);
    if (!ReplaceIn(project, "<Link parentLink = \"T\" id=\"9\" tableId=\"8\" LinkAny = \"F\"/>", "",
                   "name = \"Start action\""))
        return ::testing::AssertionFailure() << "the start action has no walk to the east end";
    return PackVariant(dir, project);
}

// A variant of the demo packed by the test with the demo builder: the
// crate's picture is missing from the container, and the scene's enter
// action writes a brightness of 150 to the running scene. The player logs
// the missing file, draws the rest at full brightness (the scene's change
// handler clamps 150 to 100) and quits normally.
TEST(Player, PackedVariantWithAMissingPictureAndBrightness150Plays)
{
    TempDir dir("qvplayer");
    std::string project = ReadText(QV_DEMO_PROJECT);
    ASSERT_TRUE(ReplaceIn(project, "pictures/crate.png", "pictures/no-such-crate.png"));
    ASSERT_TRUE(ReplaceIn(project, "</ActionActionParts>",
                          "<Link parentLink = \"T\" id=\"900\" tableId=\"8\" LinkAny = \"F\"/></ActionActionParts>",
                          "name = \"Entering the room\""));
    ASSERT_TRUE(ReplaceIn(project, "</ActionParts>",
                          "<ActionPart name = \"Too bright\" id=\"900\" order=\"1\" lastModified=\"-1\" "
                          "ActionPartCommand=\"138\" ActionPartString = "
                          "\"game:getLink(VGameCurrentScene):setValue(VSceneBrightness, 150)\"></ActionPart>"
                          "</ActionParts>"));
    const size_t newId = project.find("<ActionParts newId=\"");
    ASSERT_NE(newId, std::string::npos);
    project.replace(newId, project.find('"', newId + 20) - newId, "<ActionParts newId=\"901");
    ASSERT_TRUE(PackVariant(dir, project, {"--leave-undrawn"}));

    TPlayerRun run(dir, {"-w", "--no-dialogs", dir.Path("packed/game.qor")},
                   {"QV_TEST_FRAMES=3", "QV_TEST_SNAPSHOT=" + dir.Path("shots")});
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(120), 0) << run.Stderr();
    const std::string log = ReadText(UserLog(dir));
    EXPECT_NE(log.find("Error: Could not open file 'pictures/no-such-crate.png'"), std::string::npos) << log;

    TRgbImage frame;
    ASSERT_TRUE(frame.Load(dir.Path("shots/frame1.png")));
    ExpectColour(frame, kWallProbe, kWall);
    ExpectColour(frame, kFloorProbe, kFloor);
    ExpectColour(frame, kWindowProbe, kWindow);
    ExpectColour(frame, kCrateProbe, kWall); // the wall behind the missing crate
    ExpectColour(frame, kDoormatProbe, kDoormat);
    ExpectLantern(frame, kOverlapProbe);
}

TEST(Player, DemoStartActionPrintsItsLineOnceAfterItsPause)
{
    TempDir dir("qvplayer");
    // At least 5 ms a frame: 100 frames outlast the 200 ms pause.
    TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME}, {"QV_TEST_FRAMES=100"});
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(120), 0) << run.Stderr();
    ExpectPrintedOnce(run.Stdout(), "Lantern Demo: the start action ran.\n");
}

TEST(Player, TerminationSignalsQuitNormallyAndWriteTheVolumes)
{
    for (const int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signal);
        TempDir dir("qvplayer");
        WriteText(SettingsFile(dir), "# my settings\nMusicVolume = 40\n");
        TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME}, {});
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(run.WaitForText(UserLog(dir), "Time needed for loading game", 120)) << run.Stderr();
        run.Signal(signal);
        EXPECT_EQ(run.Wait(10), 0) << run.Stderr();
        EXPECT_EQ(ReadText(SettingsFile(dir)), "# my settings\n"
                                               "MusicVolume = 40\n"
                                               "SoundVolume = 100\n"
                                               "SpeechVolume = 100\n"
                                               "MovieVolume = 100\n"
                                               "GlobalVolume = 100\n");
    }
}

TEST(Player, FailedStartsExitWith255)
{
    {
        SCOPED_TRACE("bad option");
        TempDir dir("qvplayer");
        TPlayerRun run(dir, {"--no-such-option"}, {});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(60), 255);
        EXPECT_NE(run.Stderr().find("Usage:"), std::string::npos) << run.Stderr();
    }
    const std::string demo = ReadText(QV_DEMO_GAME);
    ASSERT_GT(demo.size(), 100u);
    struct TCase
    {
        const char* name;
        std::string content; // of game.qor; empty: no file
    };
    const TCase cases[] = {{"missing game", ""}, {"truncated container", demo.substr(0, demo.size() / 2)}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvplayer");
        const std::string settings = "# kept\nMusicVolume = 40\n";
        WriteText(dir.Path("game/config.ini"), settings);
        if (!c.content.empty())
            WriteText(dir.Path("game/game.qor"), c.content);
        TPlayerRun run(dir, {"-w", "--no-dialogs", dir.Path("game/game.qor")}, {});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(60), 255);
        EXPECT_NE(ReadText(dir.Path("messages.log")).find("Error: Init failed, could not load game\n"),
                  std::string::npos)
            << ReadText(dir.Path("messages.log"));
        EXPECT_NE(run.Stderr().find("Init failed: Init failed, could not load game."), std::string::npos);
        EXPECT_EQ(ReadText(dir.Path("game/config.ini")), settings);
    }
    {
        SCOPED_TRACE("no characters");
        // The demo without its lamplighter.
        TempDir dir("qvplayer");
        std::string project = ReadText(QV_DEMO_PROJECT);
        const size_t first = project.find("<Character name = ");
        const size_t end = project.find("</Character>", first);
        ASSERT_NE(end, std::string::npos);
        project.erase(first, end + std::string("</Character>").size() - first);
        ASSERT_TRUE(ReplaceIn(project, "<Link parentLink = \"T\" id=\"0\" tableId=\"0\" LinkAny = \"F\"/>", ""));
        ASSERT_TRUE(
            ReplaceIn(project, "<GameFirstCharacter parentLink = \"F\" id=\"0\" tableId=\"0\" LinkAny = \"F\"/>", ""));
        ASSERT_TRUE(PackVariant(dir, project));
        TPlayerRun run(dir, {"-w", "--no-dialogs", dir.Path("packed/game.qor")}, {"QV_TEST_FRAMES=3"});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(120), 255);
        // The loaded data is checked before the game starts: a game without
        // a first character is refused there.
        const std::string log = ReadText(UserLog(dir));
        EXPECT_NE(log.find("Error: The game must have one character activated as first character in the game "
                           "settings\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("Error: Init failed, could not load game\n"), std::string::npos) << log;
    }
}

// The scripted input hook: pictures and dumps after the frames named, input
// lines taken without complaint, and a bad line refused before the start.
TEST(Player, ScriptedInputSavesPicturesAndDumpsAndRefusesABadLine)
{
    {
        TempDir dir("qvplayer");
        WriteText(dir.Path("input.txt"), "# the hook's own check\n"
                                         "2 move 100 100\n"
                                         "3 click 320 240\n"
                                         "3 key Escape\n"
                                         "4 snapshot after-click\n"
                                         "4 dump state\n");
        TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME},
                       {"QV_TEST_FRAMES=5", "QV_TEST_INPUT=input.txt", "QV_TEST_SNAPSHOT=" + dir.Path("shots")});
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(120), 0) << run.Stderr();
        EXPECT_NE(run.Stdout().find("snapshot: " + dir.Path("shots/after-click.png")), std::string::npos)
            << run.Stdout();
        EXPECT_NE(run.Stdout().find("dump: " + dir.Path("shots/state.txt")), std::string::npos);
        TRgbImage picture;
        ASSERT_TRUE(picture.Load(dir.Path("shots/after-click.png")));
        EXPECT_EQ(picture.width, 640);
        EXPECT_NE(ReadText(dir.Path("shots/state.txt")).find(kGameName), std::string::npos);
    }
    {
        TempDir dir("qvplayer");
        WriteText(dir.Path("input.txt"), "2 move 100 100\n2 wiggle\n");
        TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME},
                       {"QV_TEST_FRAMES=5", "QV_TEST_INPUT=" + dir.Path("input.txt")});
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(60), 255);
        EXPECT_NE(run.Stderr().find("QV_TEST_INPUT: line 2: unknown command 'wiggle'"), std::string::npos)
            << run.Stderr();
        EXPECT_EQ(ReadText(UserLog(dir)), "");
    }
}

// Home over the unpacked demo switches the memory and frame diagram on: its
// memory column (x 10 to 39 from y 40 down) covers the scene and the verb
// bar. Over the packed demo the same key leaves them as they are.
TEST(Player, HomeDrawsTheDiagramOverTheUnpackedDemoOnly)
{
    for (const bool unpacked : {true, false})
    {
        SCOPED_TRACE(unpacked ? "unpacked" : "packed");
        TempDir dir("qvplayer");
        WriteText(dir.Path("input.txt"), "3 key Home\n5 snapshot home\n");
        TPlayerRun run(dir, {"-w", "--no-dialogs", unpacked ? QV_DEMO_UNPACKED : QV_DEMO_GAME},
                       {"QV_TEST_FRAMES=6", "QV_TEST_INPUT=input.txt", "QV_TEST_SNAPSHOT=" + dir.Path("shots")});
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(120), 0) << run.Stderr();
        TRgbImage picture;
        ASSERT_TRUE(picture.Load(dir.Path("shots/home.png")));
        int covered = 0;
        int probed = 0;
        for (int y = 41; y < 480; y += 7)
            for (int x = 10; x < 40; x += 5, ++probed)
                covered += picture.At(x, y) != kWall && picture.At(x, y) != kFloor && picture.At(x, y) != kBar;
        if (unpacked)
            EXPECT_EQ(covered, probed);
        else
            EXPECT_EQ(covered, 0);
    }
}

// Clicks, keys and cursors of the demo (without its walk to the east end)
// through scripted input: the arrow over the floor, the hand over the
// crate; the "i" key hides the verb bar and its release prints its line
// once, and typed text (the "i" typed, "hello") never starts the key action
// stored with code 0.
TEST(Player, DemoCursorShowsWhatLiesUnderItAndKeysStartTheirActions)
{
    TempDir dir("qvplayer");
    ASSERT_TRUE(PackWithoutTheEastWalk(dir)); // the view stays put
    WriteText(dir.Path("input.txt"), "3 move 600 380\n"
                                     "5 snapshot arrow\n"
                                     "6 move 100 230\n"
                                     "8 snapshot hand\n"
                                     "10 key i\n"
                                     "12 text hello\n"
                                     "12 snapshot hidden\n"
                                     "14 click 600 380\n");
    TPlayerRun run(dir, {"-w", "--no-dialogs", dir.Path("packed/game.qor")},
                   {"QV_TEST_FRAMES=20", "QV_TEST_INPUT=input.txt", "QV_TEST_SNAPSHOT=" + dir.Path("shots")});
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(120), 0) << run.Stderr();
    TRgbImage arrow;
    ASSERT_TRUE(arrow.Load(dir.Path("shots/arrow.png"))) << run.Stdout();
    EXPECT_EQ(arrow.At(602, 384), 0xF8F8F8); // the arrow's fill
    EXPECT_EQ(arrow.At(600, 380), 0x101010); // its outline at the hot spot
    EXPECT_EQ(arrow.At(620, 395), kFloor);   // the floor beside it
    TRgbImage hand;
    ASSERT_TRUE(hand.Load(dir.Path("shots/hand.png")));
    EXPECT_EQ(hand.At(105, 235), 0xFFCCA0); // the hand over the crate
    EXPECT_EQ(hand.At(602, 384), kFloor);   // no cursor left on the floor
    TRgbImage hidden; // "i" hid the verb bar
    ASSERT_TRUE(hidden.Load(dir.Path("shots/hidden.png")));
    EXPECT_EQ(hand.At(320, 440), kBar);
    EXPECT_NE(hidden.At(320, 440), kBar);
    const std::string out = run.Stdout();
    ExpectPrintedOnce(out, "Lantern Demo: the i key was released.\n");
    EXPECT_EQ(out.find("ANY"), std::string::npos) << out;
}

// The lamplighter's record as a dump of the game shows it.
struct TDumpedHero
{
    int x = -1, y = -1; // CharacterPosition
    int size = -1;      // CharacterSize
    int direction = -1; // CharacterDirection
};

TDumpedHero ReadDumpedHero(const std::string& path)
{
    const std::string text = ReadText(path);
    TDumpedHero hero;
    const size_t record = text.find("Character 0 \"Lamplighter\"");
    if (record == std::string::npos)
        return hero;
    const auto field = [&](const char* name) {
        const size_t at = text.find(std::string("\n    ") + name + " ", record);
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at + 1) - at);
    };
    std::sscanf(field("CharacterPosition").c_str(), "%*s %*s = (%d,%d)", &hero.x, &hero.y);
    std::sscanf(field("CharacterSize").c_str(), "%*s %*s = %d", &hero.size);
    std::sscanf(field("CharacterDirection").c_str(), "%*s %*s = %d", &hero.direction);
    return hero;
}

// GameScrollPosition as a dump of the game shows it; (-1, -1) without.
std::pair<int, int> ReadDumpedScroll(const std::string& path)
{
    std::pair<int, int> at(-1, -1);
    const std::string text = ReadText(path);
    const size_t field = text.find("\n  GameScrollPosition ");
    if (field != std::string::npos)
        std::sscanf(text.c_str() + field, "%*s %*s = (%d,%d)", &at.first, &at.second);
    return at;
}

// The rows of column x that show the lamplighter's coat: first and count.
std::pair<int, int> CoatRows(const TRgbImage& image, int x)
{
    int first = -1, count = 0;
    for (int y = 0; y < image.height; ++y)
    {
        if (image.At(x, y) == kCoat)
        {
            first = first < 0 ? y : first;
            ++count;
        }
    }
    return {first, count};
}

// On the demo without its walk to the east end, a click on the floor beyond the barrel:
// the lamplighter walks round it (no dump every 10 frames finds him on the
// barrel's foot), steps into the lamp corner (its line once) and stands at
// the point clicked, at the back of the room and so drawn smaller than on
// the doormat. A click on the crate: he walks to the crate's place, turns
// to it, and its action prints its line once.
TEST(Player, DemoHeroWalksRoundTheBarrelAndReachesWhatWasClicked)
{
    // The barrel's foot that the way system leaves out of the floor.
    const auto onTheBarrel = [](const TDumpedHero& h) { return h.x > 395 && h.x < 465 && h.y > 300 && h.y < 335; };
    {
        SCOPED_TRACE("floor beyond the barrel");
        TempDir dir("qvplayer");
        ASSERT_TRUE(PackWithoutTheEastWalk(dir));
        std::string input = "1 snapshot start\n1 dump start\n2 click 560 275\n400 snapshot there\n";
        for (int frame = 10; frame <= 400; frame += 10)
            input += std::to_string(frame) + " dump walk" + std::to_string(frame) + "\n";
        WriteText(dir.Path("input.txt"), input);
        TPlayerRun run(dir, {"-w", "--no-dialogs", dir.Path("packed/game.qor")},
                       {"QV_TEST_FRAMES=400", "QV_TEST_INPUT=input.txt", "QV_TEST_SNAPSHOT=" + dir.Path("shots")});
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(300), 0) << run.Stderr();
        const TDumpedHero start = ReadDumpedHero(dir.Path("shots/start.txt"));
        EXPECT_EQ(start.x, 320);
        EXPECT_EQ(start.y, 338);
        int onTheWay = 0; // dumps that catch him walking
        TDumpedHero last;
        for (int frame = 10; frame <= 400; frame += 10)
        {
            last = ReadDumpedHero(dir.Path("shots/walk" + std::to_string(frame) + ".txt"));
            ASSERT_GE(last.x, 0) << frame;
            EXPECT_FALSE(onTheBarrel(last)) << frame << ": " << last.x << "," << last.y;
            onTheWay += (last.x != start.x || last.y != start.y) && (last.x != 560 || last.y != 275);
        }
        EXPECT_GT(onTheWay, 0);
        EXPECT_EQ(last.x, 560);
        EXPECT_EQ(last.y, 275);
        EXPECT_LT(last.size, start.size);
        // The view may follow him to the right: his column in the picture.
        const int scrolled = ReadDumpedScroll(dir.Path("shots/walk400.txt")).first;
        ASSERT_GE(scrolled, 0);
        ExpectPrintedOnce(run.Stdout(), "Lantern Demo: the lamplighter stepped into the lamp corner.\n");

        // Drawn: on the doormat first, at the back later, shorter there.
        TRgbImage before, after;
        ASSERT_TRUE(before.Load(dir.Path("shots/start.png")));
        ASSERT_TRUE(after.Load(dir.Path("shots/there.png")));
        const auto [startTop, startCoat] = CoatRows(before, 320);
        const auto [thereTop, thereCoat] = CoatRows(after, 560 - scrolled);
        EXPECT_GT(startCoat, 0);
        EXPECT_GT(thereCoat, 0);
        EXPECT_LT(thereCoat, startCoat);
        EXPECT_LT(startTop, 338);
        EXPECT_LT(thereTop, 275);
        EXPECT_EQ(CoatRows(after, 320 - scrolled).second, 0); // no longer on the doormat
        EXPECT_EQ(CoatRows(before, 560).second, 0);
    }
    {
        SCOPED_TRACE("the crate");
        TempDir dir("qvplayer");
        ASSERT_TRUE(PackWithoutTheEastWalk(dir));
        WriteText(dir.Path("input.txt"), "2 click 120 230\n300 dump there\n");
        TPlayerRun run(dir, {"-w", "--no-dialogs", dir.Path("packed/game.qor")},
                       {"QV_TEST_FRAMES=300", "QV_TEST_INPUT=input.txt", "QV_TEST_SNAPSHOT=" + dir.Path("shots")});
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(300), 0) << run.Stderr();
        const TDumpedHero there = ReadDumpedHero(dir.Path("shots/there.txt"));
        EXPECT_EQ(there.x, 200);
        EXPECT_EQ(there.y, 300);
        EXPECT_EQ(there.direction, 180);
        ExpectPrintedOnce(run.Stdout(), "Lantern Demo: the lamplighter reached the crate.\n");
    }
}

// The start action sends the lamplighter to the room's east end: the view
// follows him. The first frame shows the room's west end (GameScrollPosition
// (0, 0), marker 0 at the left); at the end the view has scrolled by at
// least 512 pixels, the marker at its left edge is the one of that place
// (marker k is 4 (k + 1) rows tall) and the lamplighter stands in view.
TEST(Player, DemoViewFollowsTheLamplighterToTheEastEnd)
{
    TempDir dir("qvplayer");
    WriteText(dir.Path("input.txt"), "1 dump first\n600 snapshot east\n600 dump east\n");
    TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME},
                   {"QV_TEST_FRAMES=600", "QV_TEST_INPUT=input.txt", "QV_TEST_SNAPSHOT=" + dir.Path("shots")});
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(300), 0) << run.Stderr();
    EXPECT_EQ(ReadDumpedScroll(dir.Path("shots/first.txt")), std::make_pair(0, 0));
    const auto [eastX, eastY] = ReadDumpedScroll(dir.Path("shots/east.txt"));
    EXPECT_GE(eastX, 512);
    EXPECT_EQ(eastY, 0);
    const TDumpedHero hero = ReadDumpedHero(dir.Path("shots/east.txt"));
    EXPECT_EQ(hero.x, 1200);
    EXPECT_EQ(hero.y, 338);

    TRgbImage picture;
    ASSERT_TRUE(picture.Load(dir.Path("shots/east.png")));
    const int marker = (eastX + 127) / 128; // the first one whose bar starts in view
    const int left = 128 * marker - eastX;
    ASSERT_LT(left, 128);
    int rows = 0;
    while (rows < 100 && picture.At(left + 1, rows) == kMarker)
        ++rows;
    EXPECT_EQ(rows, 4 * (marker + 1)) << "marker " << marker << " at x " << left;
    EXPECT_EQ(picture.At(left + 1, rows), kWall);
    EXPECT_GT(CoatRows(picture, hero.x - eastX).second, 0); // the lamplighter in view
}

} // namespace

// The store's client library is looked for beside the executable only: one
// planted in the working directory and on the loader's search path is never
// loaded (the stub writes a marker file when it is), and a normal run logs
// nothing about the store. The player copied beside the stub, whose start
// fails, logs that and plays on.
TEST(Player, StoreLibraryOnlyBesideTheExecutable)
{
    const std::string stub = std::string(QV_STORESTUB_DIR) + "/full/libsteam_api.so";
    const auto storeRecords = [](const TempDir& dir) {
        const std::string logs = ReadText(dir.Path("messages.log")) + ReadText(UserLog(dir));
        std::string lower = logs;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower.find("steam") != std::string::npos;
    };
    {
        TempDir dir("qvplayer");
        std::filesystem::copy_file(stub, dir.Path("libsteam_api.so"));
        std::filesystem::create_directories(dir.Path("lib"));
        std::filesystem::copy_file(stub, dir.Path("lib/libsteam_api.so"));
        TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME},
                       {"QV_TEST_FRAMES=2", "LD_LIBRARY_PATH=" + dir.Path("lib"),
                        "QV_STORESTUB_MARKER=" + dir.Path("marker")});
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(120), 0) << run.Stderr();
        EXPECT_FALSE(std::filesystem::exists(dir.Path("marker")));
        EXPECT_FALSE(storeRecords(dir)) << ReadText(dir.Path("messages.log")) << ReadText(UserLog(dir));
    }
    {
        TempDir dir("qvplayer");
        std::filesystem::create_directories(dir.Path("bin"));
        std::error_code linked;
        std::filesystem::create_hard_link(QV_PLAYER_EXE, dir.Path("bin/player"), linked);
        if (linked)
            std::filesystem::copy_file(QV_PLAYER_EXE, dir.Path("bin/player"));
        std::filesystem::copy_file(stub, dir.Path("bin/libsteam_api.so"));
        TPlayerRun run(dir, {"-w", "--no-dialogs", QV_DEMO_GAME},
                       {"QV_TEST_FRAMES=2", "QV_STORESTUB_INIT=0", "QV_STORESTUB_MARKER=" + dir.Path("marker")},
                       dir.Path("bin/player"));
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Wait(120), 0) << run.Stderr();
        EXPECT_TRUE(std::filesystem::exists(dir.Path("marker")));
        const std::string logs = ReadText(dir.Path("messages.log")) + ReadText(UserLog(dir));
        EXPECT_NE(logs.find("Warning: Failed to initialize Steam API.\n"), std::string::npos) << logs;
    }
}
