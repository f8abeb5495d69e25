// Support of the player's end-to-end tests: a run of the real player
// executable in a temporary folder (its home, data and state folders under
// it, "--no-dialogs" given by the tests), runs driven by scripted input
// (QV_TEST_INPUT) with their snapshots and dumps, the snapshots read back as
// RGB pictures, the demo's colours and probe points, the demo's record
// fields read from a dump, and variants of the demo packed at test time
// with the demo builder, and an X server of a run's own.
#pragma once

#include "baselib/file_test_support.h"
#include "support/hangBound.h"
#include "support/testPaths.h"

#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace playertest
{
using filetest::TempDir;

inline const char* const kGameName = "Lantern Demo";
inline const char* const kCompany = "Quorvellan Samples";

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Pointers to the texts, null-terminated, as an argument or environment
// vector (valid while `texts` is).
inline std::vector<char*> TextPointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A process the test started: its end waited for, and killed (with
// `m_killGroup`, its whole process group) when the test leaves it running.
class TChildProcess
{
public:
    TChildProcess() = default;
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    ~TChildProcess()
    {
        if (m_started && !m_ended)
        {
            kill(m_killGroup ? -m_pid : m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool Started() const { return m_started; }
    pid_t Pid() const { return m_pid; }
    // Waits for the exit up to `seconds` (by default the bound on a hang);
    // the exit code, or -1 when the process is still running (or ended by a
    // signal). The process is looked at at least once (`seconds` 0: has it
    // ended?).
    int Wait(int seconds = hangbound::kSeconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (m_started && !m_ended)
        {
            if (Reap() || std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_ended ? m_status : -1;
    }
    // Waits until the file holds `text` (or the process ended, or
    // `seconds` passed: by default the bound on a hang).
    bool WaitForText(const std::string& path, const std::string& text, int seconds = hangbound::kSeconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (ReadText(path).find(text) != std::string::npos)
                return true;
            if (Reap())
                return ReadText(path).find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

protected:
    // True once the process has ended (its exit status taken).
    bool Reap()
    {
        int status = 0;
        if (m_ended || waitpid(m_pid, &status, WNOHANG) != m_pid)
            return m_ended;
        m_ended = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

    pid_t m_pid = 0;
    bool m_started = false;
    bool m_killGroup = false;

private:
    bool m_ended = false;
    int m_status = -1;
};

// One run of the player in `dir` (its working directory), with the
// player's folders under it and standard output and error in files.
class TPlayerRun : public TChildProcess
{
public:
    // `env` entries replace inherited ones of the same name (and the run's
    // own HOME, XDG_DATA_HOME and XDG_STATE_HOME), and an entry
    // without "=" (a bare name) removes that variable; `exe` is the player
    // executable to run.
    TPlayerRun(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& exe = QV_PLAYER_EXE)
        : m_dir(dir)
    {
        std::vector<std::string> environment;
        // The run's own folders, unless `env` names others.
        for (const std::string& own : {"HOME=" + dir.Root(), "XDG_DATA_HOME=" + dir.Path("data"),
                                       "XDG_STATE_HOME=" + dir.Path("state")})
        {
            const std::string name = own.substr(0, own.find('=') + 1);
            bool replaced = false;
            for (const std::string& given : env)
                replaced = replaced || given.compare(0, name.size(), name) == 0;
            if (!replaced)
                environment.push_back(own);
        }
        for (char** e = environ; *e; ++e)
        {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const std::string& own : env)
                replaced = replaced || own.compare(0, name.size() + 1, name + "=") == 0 || own == name;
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
        for (const std::string& own : env)
            if (own.find('=') != std::string::npos)
                environment.push_back(own);
        std::vector<std::string> argv = {exe};
        argv.insert(argv.end(), args.begin(), args.end());

        std::vector<char*> argp = TextPointers(argv);
        std::vector<char*> envp = TextPointers(environment);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, dir.Path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&files, 2, dir.Path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&files, dir.Root().c_str());
        // The termination signals as a fresh process has them, whatever
        // the test runner was started with (nohup, say).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGHUP, SIGINT, SIGTERM})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        m_started = posix_spawn(&m_pid, argp[0], &files, &attributes, argp.data(), envp.data()) == 0;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
    void Signal(int signal) { kill(m_pid, signal); }
    std::string Stdout() const { return ReadText(m_dir.Path("stdout.txt")); }
    std::string Stderr() const { return ReadText(m_dir.Path("stderr.txt")); }

private:
    const TempDir& m_dir;
};

// An X server of one's own for the length of a run (Xvfb, which picks a
// free display number and reports it when it is ready). It runs without
// resets (-noreset): by default the server resets whenever its last client
// leaves and drops every connection still in its greeting then, so a player
// started just after the previous client left could be refused. With
// `authorisationFile`, the server lets in only clients that show the cookie
// of that file (written here; XAUTHORITY names it for a client).
class TOwnDisplay
{
public:
    explicit TOwnDisplay(const std::string& authorisationFile = std::string())
    {
        std::vector<std::string> argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                                         "-nolisten", "tcp", "-noreset"};
        if (!authorisationFile.empty())
        {
            // One entry of the authority file's form: family, address,
            // display number, protocol name and cookie, each counted by a
            // big-endian 16-bit length (the server takes the cookie whatever
            // the entry's address and number).
            std::string entry;
            const auto counted = [&entry](const std::string& bytes) {
                entry += static_cast<char>(bytes.size() >> 8);
                entry += static_cast<char>(bytes.size() & 0xFF);
                entry += bytes;
            };
            entry += std::string("\xFF\xFF", 2); // any address
            counted("");
            counted("");
            counted("MIT-MAGIC-COOKIE-1");
            counted("0123456789abcdef");
            std::ofstream(authorisationFile, std::ios::binary) << entry;
            argv.push_back("-auth");
            argv.push_back(authorisationFile);
        }
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&files, ready[1], 3);
        std::vector<char*> argp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        m_started = posix_spawnp(&m_pid, "Xvfb", &files, nullptr, argp.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&files);
        close(ready[1]);
        // The display number and a line feed, once the server accepts
        // clients (a loaded machine may take its time: only a server that
        // hangs meets the bound).
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        char c = 0;
        while (m_started && poll(&wait, 1, hangbound::kMilliseconds) == 1 && read(ready[0], &c, 1) == 1 &&
               c != '\n')
            number += c;
        close(ready[0]);
        if (c == '\n' && !number.empty())
            m_display = ":" + number;
    }
    ~TOwnDisplay()
    {
        if (!m_started)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    // Kills the server at once, as a crash would: its clients' connections
    // break.
    void Kill()
    {
        if (!m_started)
            return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_started = false;
    }
    // Waits up to `seconds` (by default the bound on a hang) for the server
    // to end (killed by someone else); true once it has.
    bool WaitForEnd(int seconds = hangbound::kSeconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (m_started && std::chrono::steady_clock::now() < deadline)
        {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                m_started = false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !m_started;
    }
    pid_t Pid() const { return m_pid; }
    TOwnDisplay(const TOwnDisplay&) = delete;
    TOwnDisplay& operator=(const TOwnDisplay&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = 0;
    bool m_started = false;
    std::string m_display;
};

// A snapshot read back as 8-bit RGB.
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
    // The pixels of `colour` (0xRRGGBB) in the rectangle.
    int Count(int colour, int left, int top, int w, int h) const
    {
        int count = 0;
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x)
                count += At(x, y) == colour;
        return count;
    }
    // 0xRRGGBB at (x, y), y down; -1 outside the picture.
    int At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return -1;
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
    }
    // The pixels in which `other`, of the same size, differs from this
    // picture.
    int DifferingPixels(const TRgbImage& other) const
    {
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                differing += At(x, y) != other.At(x, y);
        return differing;
    }
};

// The first report of a sanitizer in a run's standard error; empty when
// there is none.
inline std::string SanitizerReport(const std::string& err)
{
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                             "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer"})
    {
        const size_t at = err.find(mark);
        if (at != std::string::npos)
            return err.substr(at, 2000);
    }
    return std::string();
}

// The outcome of a run that ended (or was ended at its deadline).
struct TRunResult
{
    int exit = -1; // the exit code; -1: not started, killed at the deadline or ended by a signal
    std::string out;
    std::string err;
};

// Runs the player on `game` for `frames` frames with the scripted input
// `input` (written to <dir>/input.txt), its snapshots and dumps going to
// <dir>/shots (see Shot). `args` come before the game's path on the command
// line, after "-w --no-dialogs"; `env` adds to the environment or replaces
// entries of it. Only a hung run meets the bound on a hang: a run of a few
// hundred frames under the sanitizers took 340 s on 8 cores at a load of 40.
inline TRunResult RunScripted(const TempDir& dir, const std::string& game, int frames, const std::string& input,
                              const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {})
{
    WriteText(dir.Path("input.txt"), input);
    std::vector<std::string> argv = {"-w", "--no-dialogs"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(game);
    std::vector<std::string> environment = {"QV_TEST_FRAMES=" + std::to_string(frames), "QV_TEST_INPUT=input.txt",
                                            "QV_TEST_SNAPSHOT=" + dir.Path("shots")};
    environment.insert(environment.end(), env.begin(), env.end());
    TPlayerRun run(dir, argv, environment);
    TRunResult result;
    if (!run.Started())
    {
        result.err = "the player did not start";
        return result;
    }
    result.exit = run.Wait();
    result.out = run.Stdout();
    result.err = run.Stderr();
    return result;
}

// The environment entries of a run whose audio device is OpenAL Soft's
// wave writer, writing stereo 16-bit samples at 44100 Hz to
// <dir>/capture.wav (its configuration in <dir>/alsoft.conf).
inline std::vector<std::string> WaveCaptureEnvironment(const TempDir& dir)
{
    WriteText(dir.Path("alsoft.conf"), "[general]\ndrivers = wave\nchannels = stereo\nfrequency = 44100\n"
                                       "sample-type = int16\n[wave]\nfile = " +
                                           dir.Path("capture.wav") + "\n");
    return {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + dir.Path("alsoft.conf")};
}

// Where a scripted run's snapshot or dump `name` (with its extension) is.
inline std::string Shot(const TempDir& dir, const std::string& name)
{
    return dir.Path("shots/" + name);
}

inline std::string UserLog(const TempDir& dir)
{
    return dir.Path(std::string("state/") + kGameName + ".log");
}

inline std::string SettingsFile(const TempDir& dir)
{
    return dir.Path(std::string("data/") + kCompany + "/" + kGameName + "/config.ini");
}

// The demo's colours (drawn by the demo builder) at points of its first
// scene, 0xRRGGBB.
constexpr int kWall = 0x403858;
constexpr int kFloor = 0x604830;
constexpr int kWindow = 0xA0C8F0;
constexpr int kCrate = 0x8C5A2B;
constexpr int kDoormat = 0x962828;
constexpr int kCoat = 0x3C8C50;
constexpr int kMarker = 0xF0E678;
constexpr int kBar = 0x382820;
constexpr int kBarEdge = 0x786048;
// The lantern's two animation frames.
constexpr int kFlame = 0xF0C040;
constexpr int kFlicker = 0xE07020;

// A named point of a snapshot.
struct TProbe
{
    const char* what;
    int x, y;
};

// The verb bar (window rows 400 to 479): a command button's fill while it
// is not the active command (kVerb) and while it is (kVerbLit), the action
// text's ink, and the lamplighter's five items in his order.
constexpr int kVerb = 0x584634;
constexpr int kVerbLit = 0xD0A858;
constexpr int kActionInk = 0xFAECAA;
constexpr int kItemColours[] = {0xC8AA28, 0xD24632, 0xECECD6, 0x7896C8, 0x60B070};
// Window points inside the verb bar's buttons, clear of their labels: the
// commands, the button that the lantern's action shows, the three item
// places (their centres, where an item's colour shows) and the two scroll
// buttons.
inline const TProbe kWalkButton{"Walk", 11, 413};
inline const TProbe kLookButton{"Look", 93, 413};
inline const TProbe kUseButton{"Use", 11, 447};
inline const TProbe kTakeButton{"Take", 93, 447};
inline const TProbe kLightButton{"Light", 175, 447};
inline const TProbe kItemPlaces[] = {
    {"item place 1", 424, 440}, {"item place 2", 480, 440}, {"item place 3", 536, 440}};
inline const TProbe kScrollUp{"scroll up", 572, 416};
inline const TProbe kScrollDown{"scroll down", 572, 444};
inline const TProbe kTalkButton{"Talk", 257, 447};
// The lamplighter's speech, and the dialog box's lines: the one under the
// mouse and the others.
constexpr int kLamplighterInk = 0xB0F0B0;
constexpr int kDialogInk = 0xFFD65A;
constexpr int kDialogDimInk = 0x96A0BE;
// The dialog box's line k (from 0) fills the window rows from
// kDialogTop + k * kDialogLineStep, kDialogLineHeight of them, from x 24.
constexpr int kDialogTop = 406, kDialogLineStep = 22, kDialogLineHeight = 16;
// The action text's rectangle in the window: x 172 to 387, y 412 to 427.
constexpr int kActionTextLeft = 172, kActionTextTop = 412, kActionTextWidth = 216, kActionTextHeight = 16;

// Where the first scene is probed: nothing (wall, floor), each object, and
// the lantern where it hangs in front of the window. The lamplighter, who
// stands on the doormat with his feet at (320, 338), is left alone.
inline const TProbe kWallProbe{"wall", 20, 20};
inline const TProbe kFloorProbe{"floor", 600, 380};
inline const TProbe kWindowProbe{"window, lit by the enter action", 515, 100};
inline const TProbe kCrateProbe{"crate", 120, 230};
inline const TProbe kDoormatProbe{"doormat", 350, 340};
inline const TProbe kLanternProbe{"lantern", 425, 130};
inline const TProbe kOverlapProbe{"lantern over the window", 450, 130};

inline void ExpectColour(const TRgbImage& image, const TProbe& probe, int colour)
{
    EXPECT_EQ(image.At(probe.x, probe.y), colour) << probe.what << std::hex << " 0x" << image.At(probe.x, probe.y);
}

// The lantern shows one of its two frames.
inline void ExpectLantern(const TRgbImage& image, const TProbe& probe)
{
    const int colour = image.At(probe.x, probe.y);
    EXPECT_TRUE(colour == kFlame || colour == kFlicker) << probe.what << std::hex << " 0x" << colour;
}

// The player's standard output holds `line` exactly once.
inline void ExpectPrintedOnce(const std::string& out, const std::string& line)
{
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << line << "not printed:\n" << out;
    EXPECT_EQ(out.find(line, at + 1), std::string::npos) << line << "printed more than once:\n" << out;
}

// Replaces the first `from` after `after` (from the start when empty) by `to`.
inline bool ReplaceIn(std::string& text, const std::string& from, const std::string& to, const std::string& after = "")
{
    const size_t start = after.empty() ? 0 : text.find(after);
    const size_t at = start == std::string::npos ? start : text.find(from, start);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

// Packs `project` with the demo builder as <dir>/packed/game.qor.
inline ::testing::AssertionResult PackVariant(const TempDir& dir, const std::string& project,
                                       const std::vector<std::string>& options = {})
{
    WriteText(dir.Path("packed/demo.qpf"), project);
    std::vector<std::string> args = options;
    args.push_back(dir.Path("packed/demo.qpf"));
    args.push_back(dir.Path("packed/game.qor"));
    TPlayerRun builder(dir, args, {}, QV_DEMOBUILDER_EXE);
    if (!builder.Started())
        return ::testing::AssertionFailure() << "the demo builder did not start";
    const int code = builder.Wait();
    if (code != 0)
        return ::testing::AssertionFailure() << "the demo builder ended with " << code << ": " << builder.Stderr();
    return ::testing::AssertionSuccess();
}

// The action parts of the start action's opening cut-scene (the lamplighter
// comes in at the cellar door, walks to the doormat and says his line,
// which waits for a click), by number.
inline const int kOpeningParts[] = {15, 16, 17, 18, 19, 20};

// Takes the opening cut-scene out of the start action of the project text
// `project`: the lamplighter then starts on the doormat with the verb bar
// and the cursor shown from the first frame. False when a part is not
// linked there.
inline bool RemoveTheOpening(std::string& project)
{
    for (const int part : kOpeningParts)
    {
        if (!ReplaceIn(project,
                       "<Link parentLink = \"T\" id=\"" + std::to_string(part) + "\" tableId=\"8\" LinkAny = \"F\"/>",
                       "", "name = \"Start action\""))
            return false;
    }
    return true;
}

// The demo packed without the start action's opening cut-scene, so that the
// lamplighter stands on the doormat and scripted input may send him about
// from the first frame: <dir>/packed/game.qor.
inline ::testing::AssertionResult PackWithoutTheOpening(const TempDir& dir)
{
    std::string project = ReadText(QV_DEMO_PROJECT);
    if (!RemoveTheOpening(project))
        return ::testing::AssertionFailure() << "the start action has no opening cut-scene";
    return PackVariant(dir, project);
}

// A copy of the unpacked demo (the project and the pictures the builder
// drew) in <dir>/game, without its opening cut-scene, so that a run may
// write files beside the project; the project's path, or an empty string
// when the copy failed.
inline std::string CopyUnpackedDemo(const TempDir& dir)
{
    std::error_code failed;
    const std::filesystem::path from = std::filesystem::path(QV_DEMO_UNPACKED).parent_path();
    std::filesystem::copy(from, dir.Path("game"), std::filesystem::copy_options::recursive, failed);
    std::string project = ReadText(QV_DEMO_UNPACKED);
    if (failed || !RemoveTheOpening(project))
        return std::string();
    WriteText(dir.Path("game/demo.qpf"), project);
    return dir.Path("game/demo.qpf");
}

// The demo packed without its opening cut-scene (PackWithoutTheOpening),
// run for `frames` frames on the scripted input `input` (RunScripted).
inline TRunResult RunWithoutTheOpening(const TempDir& dir, int frames, const std::string& input,
                                       const std::vector<std::string>& env = {})
{
    const ::testing::AssertionResult packed = PackWithoutTheOpening(dir);
    if (!packed)
    {
        TRunResult result;
        result.err = packed.message();
        return result;
    }
    return RunScripted(dir, dir.Path("packed/game.qor"), frames, input, {}, env);
}

// The lamplighter's record as a dump of the game shows it.
struct TDumpedHero
{
    int x = -1, y = -1; // CharacterPosition
    int size = -1;      // CharacterSize
    int direction = -1; // CharacterDirection
};

// The value of a field in a dump of the database (what follows "= " on its
// line), of the first record whose header line starts with `record` (as
// "Game 1", "Character 0", "Action 9"); empty when there is none.
inline std::string DumpedField(const std::string& dump, const std::string& record, const std::string& field)
{
    // The game record's header starts its line, a table record's is
    // indented by 2; their fields are indented 2 more.
    size_t indent = 0;
    size_t at = dump.find("\n" + record + " ");
    if (at == std::string::npos)
    {
        indent = 2;
        at = dump.find("\n  " + record + " ");
    }
    if (at == std::string::npos)
        return std::string();
    const std::string prefix = std::string(indent + 2, ' ') + field + " ";
    for (at = dump.find('\n', at + 1); at != std::string::npos; at = dump.find('\n', at + 1))
    {
        const size_t start = at + 1;
        if (dump.compare(start, indent + 2, std::string(indent + 2, ' ')) != 0)
            return std::string(); // the next record or table
        if (dump.compare(start, prefix.size(), prefix) == 0)
        {
            const size_t end = dump.find('\n', start);
            const size_t value = dump.find("= ", start);
            return value == std::string::npos || value > end ? std::string() : dump.substr(value + 2, end - value - 2);
        }
    }
    return std::string();
}

// A character's CharacterPosition in the dump `dump` (<name>.txt in the
// run's snapshot folder); (-1, -1) without.
inline std::pair<int, int> DumpedPosition(const TempDir& dir, const std::string& dump, const std::string& record)
{
    std::pair<int, int> at(-1, -1);
    std::sscanf(DumpedField(ReadText(Shot(dir, dump + ".txt")), record, "CharacterPosition").c_str(), "(%d,%d)",
                &at.first, &at.second);
    return at;
}

// The demo automaton's teal, however lit: green and blue strong and nearly
// equal, red low. (The lamplighter's green coat has far less blue.)
inline bool IsAutomaton(int colour)
{
    const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    return g > 70 && b * 10 >= g * 8 && b <= g + 20 && r * 2 < g;
}

inline TDumpedHero ReadDumpedHero(const std::string& path)
{
    const std::string text = ReadText(path);
    TDumpedHero hero;
    std::sscanf(DumpedField(text, "Character 0", "CharacterPosition").c_str(), "(%d,%d)", &hero.x, &hero.y);
    std::sscanf(DumpedField(text, "Character 0", "CharacterSize").c_str(), "%d", &hero.size);
    std::sscanf(DumpedField(text, "Character 0", "CharacterDirection").c_str(), "%d", &hero.direction);
    return hero;
}

// GameScrollPosition as a dump of the game shows it; (-1, -1) without.
inline std::pair<int, int> ReadDumpedScroll(const std::string& path)
{
    std::pair<int, int> at(-1, -1);
    std::sscanf(DumpedField(ReadText(path), "Game 1", "GameScrollPosition").c_str(), "(%d,%d)", &at.first,
                &at.second);
    return at;
}

// The rows of column x that show the lamplighter's coat: first and count.
inline std::pair<int, int> CoatRows(const TRgbImage& image, int x)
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

// The lines of a log that say "Error" or "Warning" anywhere (the level
// words of error and warning records, and any message that uses them);
// joined for a test's output.
inline std::string ErrorAndWarningLines(const std::string& log)
{
    std::istringstream lines(log);
    std::string found;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("Error") != std::string::npos || line.find("Warning") != std::string::npos)
            found += line + "\n";
    }
    return found;
}

} // namespace playertest
