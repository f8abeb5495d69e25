// The run command (scripts/run-demo.sh), run on the player and demo game
// this build made (QV_SKIP_BUILD=1 over the build folder, or its set-up and
// build done by stand-ins), without a display and with one: a TERM, INT or
// HUP at any moment of it ends it and leaves nothing behind.
#include "playerRun.h"
#include "support/hangBound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

extern char** environ;

namespace
{
using namespace playertest;

// A process of a run: its id, its state (R, S, T, ...) and its command line.
struct TRunProcess
{
    pid_t pid;
    char state;
    std::string command;
};
// The processes of a run whose folder is `root` (its HOME, where its
// temporary folders also go), found by their environment or command line,
// not the ended ones waiting to be reaped, nor `besides` (a shell the test
// typed the run into).
std::vector<TRunProcess> RunProcesses(const std::string& root, pid_t besides = 0)
{
    std::vector<TRunProcess> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid()) ||
            pid == std::to_string(besides))
            continue;
        std::string command = ReadText(entry.path().string() + "/cmdline");
        const std::string environment = std::string(1, '\0') + ReadText(entry.path().string() + "/environ");
        const std::string stat = ReadText(entry.path().string() + "/stat");
        const size_t end = stat.rfind(") ");
        if (end == std::string::npos || stat.compare(end + 2, 1, "Z") == 0)
            continue;
        if (command.find(root) == std::string::npos &&
            environment.find(std::string(1, '\0') + "HOME=" + root + std::string(1, '\0')) == std::string::npos)
            continue;
        for (char& c : command)
            if (c == '\0')
                c = ' ';
        found.push_back(TRunProcess{static_cast<pid_t>(std::stol(pid)), stat[end + 2], command});
    }
    return found;
}

// The same as "pid: command line" lines; with `kill`, each is killed too
// (what a failed run left behind).
std::string ProcessesOfRun(const std::string& root, bool killThem = false, pid_t besides = 0)
{
    std::string found;
    for (const TRunProcess& process : RunProcesses(root, besides))
    {
        found += std::to_string(process.pid) + ": " + process.command + "\n";
        if (killThem)
            kill(process.pid, SIGKILL);
    }
    return found;
}

// Kills what a run whose folder is `root` left running, on every way out of
// the test (an assertion that gave up on a wait too): the run command's
// X server and player run in sessions of their own, out of the reach of
// the kill of its process group, and a script killed so runs no trap of
// its own. Made before the run command, so that it looks only once the
// command itself is killed; it looks again until it finds nothing (a
// player's reader process may start while it kills), and ends as soon as
// it does; the bound on a hang only ends one that never does.
class TRunCleanup
{
public:
    explicit TRunCleanup(std::string root) : m_root(std::move(root)) {}
    TRunCleanup(const TRunCleanup&) = delete;
    TRunCleanup& operator=(const TRunCleanup&) = delete;
    ~TRunCleanup()
    {
        const auto deadline = hangbound::Deadline();
        while (!ProcessesOfRun(m_root, true).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

private:
    const std::string m_root;
};

// The lines of a run's output that neither the run command nor the player
// wrote: the script's own lines start with "run-demo.sh: " (the shell's
// diagnostics start with the script's path and a line number), the
// player's are the pictures it saved and the leak checker's summary of
// the suppressions it used.
std::string StrayLines(const std::string& output)
{
    std::istringstream lines(output);
    std::string stray;
    for (std::string line; std::getline(lines, line);)
    {
        const bool own = line.compare(0, 13, "run-demo.sh: ") == 0 && line.compare(13, 5, "line ") != 0;
        const bool picture = line.compare(0, 10, "snapshot: ") == 0;
        const bool leakSummary = line.empty() || line.find_first_not_of('-') == std::string::npos ||
                                 line == "Suppressions used:" || line[0] == ' ';
        if (!own && !picture && !leakSummary)
            stray += line + "\n";
    }
    return stray;
}

// The phases of a run, in their order, as the line that says a signal
// stopped the run names them, and the start of the line that says one of
// them has ended (its time), for those that print one.
struct TPhase
{
    const char* name;
    const char* ended;
};
const TPhase kPhases[] = {
    {"the script's start", nullptr},
    {"the set-up", "run-demo.sh: install-deps took "},
    {"the build", "run-demo.sh: build took "},
    {"the X server's start", nullptr},
    {"the player's start", nullptr},
};
enum TPhaseIndex
{
    kScriptsStart,
    kSetUp,
    kBuild,
    kXServersStart,
    kPlayersStart,
    // Past them all: the player's process runs the player.
    kThePlayerRuns
};

// Whether a run has the phase `phase`: a set-up and a build only when it
// does not skip them, an X server's start only without a display.
bool RunHas(int phase, bool setUp, bool withDisplay)
{
    if (phase == kSetUp || phase == kBuild)
        return setUp;
    return phase != kXServersStart || !withDisplay;
}

// `text` as one word of a shell's command line, whatever it holds (a
// checkout's path may hold spaces, quotes, `$`, backticks).
std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The path of the program `name` on the test's PATH ("" when there is none).
std::string ProgramOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
    {
        const std::string program = folder + "/" + name;
        if (!folder.empty() && std::filesystem::is_regular_file(program) && access(program.c_str(), X_OK) == 0)
            return program;
    }
    return "";
}

// The folder put first on the run command's PATH, for a run that does not
// skip the set-up and build or whose moment holds a command: stand-ins
// of its set-up (bash running any install-deps.sh) and of its configure
// and build steps (`cmake`), which end with 0; stand-ins of the programs
// that install packages (apt-get, apt, dpkg, sudo), which say on their
// standard error that they were run and end with 1, so that a set-up run
// some other way fails the test and never touches the machine; and a
// stand-in of the command `held`, which runs the real one.
// The stand-in of `held` (or the set-up's or cmake's, for those) holds
// the first run of it whose arguments hold a word that ends with
// `argument` (any run when it is empty): it opens the pipe kHold, notes
// its process id in kHeld, and waits, with no program started for it, for
// a line on the pipe (TRunCommand::Release), up to the bound on a hang;
// only then does it go on. Each stand-in is one process (the shell's
// builtins only), which a signal ends as it would end the command it
// stands in for. Empty when the run needs none; false when one cannot be
// made.
// The set-up's stand-in runs `setUpBody` (shell code: `exit 3` makes the
// set-up fail) before it ends. The stand-in of cmake notes each of its
// command lines in <folder>/cmake.log; a build (--build FOLDER) makes the
// links of MakeBuildFolder in FOLDER again (a build folder made anew has
// none) and runs `buildBody`; a configure runs `configureBody`.
const char* const kHold = "/.hold";
const char* const kHeld = "/.held";
const char* const kCmakeLog = "/cmake.log";
bool MakeStandIns(const TempDir& dir, const char* held, const char* argument, bool setUp, std::string& folder,
                  const std::string& setUpBody = "", const std::string& configureBody = "",
                  const std::string& buildBody = "")
{
    folder.clear();
    if (!held && !setUp)
        return true;
    folder = dir.Path("stand-ins");
    std::filesystem::create_directories(folder);
    if (mkfifo((folder + kHold).c_str(), 0600) != 0)
        return false;
    // The hold, as a shell function, and where it is called.
    const std::string holdFunction = "hold() {\n  local pipe\n  exec {pipe}<>" + ShellQuoted(folder + kHold) + "\n" +
                                     "  if { set -C; echo $$ >" + ShellQuoted(folder + kHeld) +
                                     "; } 2>/dev/null; then\n" +
                                     "    read -r -t " + std::to_string(hangbound::kSeconds) +
                                     " -u \"$pipe\" || true\n  fi\n  set +C\n  exec {pipe}<&-\n}\n";
    const std::string hold =
        holdFunction + (*argument ? std::string("for word in \"$@\"; do\n  case $word in\n    *\"") + argument +
                                        "\") hold; break ;;\n  esac\ndone\n"
                                  : std::string("hold\n"));
    const std::string bash = ProgramOnPath("bash");
    bool made = !bash.empty();
    const auto write = [&](const std::string& name, const std::string& body) {
        const std::string path = folder + "/" + name;
        WriteText(path, "#!" + bash + "\n" + body);
        made = made && chmod(path.c_str(), 0755) == 0;
    };
    const auto holds = [held](const char* name) { return held && std::string(held) == name; };
    if (setUp)
    {
        // With `held` bash, the run of the set-up is held, whatever
        // `argument` says.
        write("bash", (holds("bash") ? holdFunction : std::string()) +
                          "for script in \"$@\"; do\n  case $script in\n    *install-deps.sh*)\n" +
                          (holds("bash") ? "      hold\n" : "") + setUpBody + "\n      exit 0 ;;\n  esac\ndone\nexec " +
                          bash + " \"$@\"\n");
        write("cmake", (holds("cmake") ? hold : std::string()) + "printf '%s\\n' \"$*\" >>" +
                           ShellQuoted(folder + kCmakeLog) +
                           "\nif [ \"$1\" = --build ]; then\n  mkdir -p \"$2/demo\"\n  ln -sfn " +
                           ShellQuoted(QV_PLAYER_EXE) + " \"$2/player\"\n  ln -sfn " + ShellQuoted(QV_DEMO_GAME) +
                           " \"$2/demo/demo.qor\"\n" + buildBody +
                           "\nelse\n" + configureBody + "\n:\nfi\nexit 0\n");
        for (const char* installer : {"apt-get", "apt", "dpkg", "sudo"})
            write(installer, std::string("echo \"stand-in of ") + installer +
                                 " $*: the run command's test installs nothing\" >&2\nexit 1\n");
    }
    if (held && !(setUp && (holds("bash") || holds("cmake"))))
    {
        const std::string real = ProgramOnPath(held);
        made = made && !real.empty();
        write(held, hold + "exec " + real + " \"$@\"\n");
    }
    return made;
}

// The build folder of a run that sets up and builds (with the stand-ins
// above, which leave it as it is): this build's player and demo (links to
// them), and a cache that says the folder was configured as the run
// command configures (Ninja, clang++), so that the run keeps it.
bool MakeBuildFolder(const TempDir& dir)
{
    std::error_code failed;
    std::filesystem::create_directories(dir.Path("build/demo"), failed);
    if (!failed)
        std::filesystem::create_symlink(QV_PLAYER_EXE, dir.Path("build/player"), failed);
    if (!failed)
        std::filesystem::create_symlink(QV_DEMO_GAME, dir.Path("build/demo/demo.qor"), failed);
    WriteText(dir.Path("build/CMakeCache.txt"),
              "CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/clang++\nCMAKE_GENERATOR:INTERNAL=Ninja\n");
    return !failed;
}

// The environment of a run command in <dir>: its HOME, settings, log and
// temporary folders there; `display` empty: none (the run command starts
// its own X server); `setUp`: the run sets up and builds, in the build
// folder <dir>/build, else it skips both over this build's folder;
// `standIns`: the folder put first on its PATH (none when empty). The
// entries of `extra` (NAME=VALUE) come last and win.
std::vector<std::string> RunEnvironment(const TempDir& dir, const std::string& display, bool setUp,
                                        const std::string& standIns, const std::vector<std::string>& extra = {})
{
    const char* data = std::getenv("QV_TEST_DATA");
    std::vector<std::string> environment = {
        "HOME=" + dir.Root(), "XDG_DATA_HOME=" + dir.Path("data"), "XDG_STATE_HOME=" + dir.Path("state"),
        "TMPDIR=" + dir.Path("tmp"),
        // The player plays until the signal ends it.
        "QV_TEST_FRAMES=1000000", "QV_TEST_SNAPSHOT=" + dir.Path("shots"), "SDL_VIDEODRIVER=x11",
        "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null",
        // A signal waits to be handed on until the player catches TERM, up
        // to the bound on a hang: the sanitizer build of the player on a
        // busy machine has taken more than the run command's own minute to
        // reach its main function.
        "QV_TERM_WAIT=" + std::to_string(hangbound::kSeconds),
        std::string("LSAN_OPTIONS=suppressions=") + (data ? data : ".") +
            "/qsplayer/main/player-lsan.supp:intercept_tls_get_addr=0"};
    if (setUp)
    {
        // The compiler the build folder's cache names.
        environment.push_back("QV_BUILD_DIR=" + dir.Path("build"));
        environment.push_back("CXX=clang++");
    }
    else
    {
        environment.push_back(std::string("QV_BUILD_DIR=") + QV_BUILD_DIR);
        environment.push_back("QV_SKIP_BUILD=1");
    }
    if (!display.empty())
        environment.push_back("DISPLAY=" + display);
    const char* path = std::getenv("PATH");
    if (!standIns.empty())
        environment.push_back("PATH=" + standIns + ":" + (path ? path : "/usr/bin:/bin"));
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "XAUTHORITY" && name != "WAYLAND_DISPLAY" && name != "HOME" &&
            name != "TMPDIR" && name.compare(0, 4, "XDG_") != 0 && name.compare(0, 3, "QV_") != 0 &&
            name.compare(0, 4, "SDL_") != 0 && name != "ALSOFT_DRIVERS" && name != "LSAN_OPTIONS" &&
            name != "CC" && name != "CXX" && (name != "PATH" || standIns.empty()))
            environment.push_back(entry);
    }
    if (data)
        environment.push_back(std::string("QV_TEST_DATA=") + data);
    for (const std::string& entry : extra)
    {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const auto named = [&name](const std::string& e) { return e.compare(0, name.size(), name) == 0; };
        environment.erase(std::remove_if(environment.begin(), environment.end(), named), environment.end());
        environment.push_back(entry);
    }
    return environment;
}

// The run command started in a process group of its own, as a terminal's
// shell starts a command: the group a Ctrl-C or a hang-up reaches (and
// that is killed should the test leave it running). Its standard output
// goes to <dir>/out.txt, its standard error to <dir>/err.txt, its
// temporary folders to <dir>/tmp; its environment is RunEnvironment's.
// `script` is the command run (the test command, a copy of either), in the
// folder `folder` (none: the test's own).
class TRunCommand : public TChildProcess
{
public:
    TRunCommand(const TempDir& dir, const std::string& display, bool setUp, const std::string& standIns,
                const std::vector<std::string>& extra = {}, const std::string& script = QV_RUN_DEMO_SCRIPT,
                const std::string& folder = "")
        : m_dir(dir)
    {
        m_killGroup = true;
        std::filesystem::create_directories(dir.Path("tmp"));
        std::vector<std::string> environment = RunEnvironment(dir, display, setUp, standIns, extra);
        std::vector<std::string> argv = {"/bin/bash", script};
        std::vector<char*> argp = TextPointers(argv);
        std::vector<char*> envp = TextPointers(environment);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, dir.Path("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, dir.Path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&files, folder.c_str());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        m_started = posix_spawn(&m_pid, argp[0], &files, &attributes, argp.data(), envp.data()) == 0;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
    std::string Output() const { return ReadText(m_dir.Path("out.txt")); }
    std::string Errors() const { return ReadText(m_dir.Path("err.txt")); }
    // Whether the command has ended (by a signal too).
    bool Ended() { return Reap(); }
    // Waits until the output holds `text` (or the command ended).
    bool WaitForOutput(const std::string& text, int seconds)
    {
        return WaitForText(m_dir.Path("out.txt"), text, seconds);
    }
    // What a look at the command's processes found.
    enum class TSeen
    {
        Nothing,
        TheStandIn, // a stand-in holds the run (MakeStandIns)
        ThePlayer   // a child process of the command runs the player executable
    };
    // Waits until the command has started the player (before the player's
    // own first steps), or the command ended.
    bool WaitForThePlayersStart(int seconds) { return WaitForAHold("", seconds) == TSeen::ThePlayer; }
    // Waits until a stand-in has noted in the file `held` that it holds
    // the run (it does until Release), or the command has started the
    // player, whichever comes first; nothing when the command ended.
    TSeen WaitForAHold(const std::string& held, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        const std::string script = std::to_string(m_pid);
        while (std::chrono::steady_clock::now() < deadline && !Reap())
        {
            if (!held.empty() && std::filesystem::exists(held))
                return TSeen::TheStandIn;
            for (const auto& entry : std::filesystem::directory_iterator("/proc"))
            {
                const std::string stat = ReadText(entry.path().string() + "/stat");
                const size_t end = stat.rfind(") ");
                if (end == std::string::npos)
                    continue;
                // The fields after the name: state, parent's process id.
                std::istringstream fields(stat.substr(end + 2));
                std::string state;
                std::string parent;
                fields >> state >> parent;
                if (state == "Z" || parent != script)
                    continue;
                std::error_code failed;
                if (std::filesystem::equivalent(std::filesystem::read_symlink(entry.path() / "exe", failed),
                                                QV_PLAYER_EXE, failed))
                    return TSeen::ThePlayer;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return TSeen::Nothing;
    }
    // Lets the stand-in that holds the run on the pipe `hold` go on, if it
    // is still there (a signal may have ended it): a line to the pipe,
    // which the stand-in keeps open while it holds.
    static void Release(const std::string& hold)
    {
        const int pipe = open(hold.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (pipe < 0)
            return; // nobody has it open
        if (write(pipe, "go\n", 3) != 3)
            ADD_FAILURE() << "no line to " << hold << ": " << std::strerror(errno);
        close(pipe);
    }
    // Waits until the script catches TERM, INT and HUP (its first lines set
    // its traps; until bash has read that far, which a busy machine may
    // take longer than half a second for, a signal ends it as any program
    // that has not started yet), or the command ended.
    bool WaitForTheTraps(int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        const unsigned long long wanted =
            (1ull << (SIGHUP - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
        while (std::chrono::steady_clock::now() < deadline && !Reap())
        {
            const std::string status = ReadText("/proc/" + std::to_string(m_pid) + "/status");
            const size_t at = status.find("\nSigCgt:\t");
            if (at != std::string::npos &&
                (std::strtoull(status.c_str() + at + 9, nullptr, 16) & wanted) == wanted)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Sends `signal` to the command's whole process group (a Ctrl-C, a
    // hang-up of its terminal), or to the script alone (`kill PID`).
    void Signal(int signal, bool toGroup) { kill(toGroup ? -m_pid : m_pid, signal); }

private:
    const TempDir& m_dir;
};

// A moment of the run and the signal sent then.
enum class TWhen
{
    After,        // `afterMs` after the script has set its traps
    PlayersStart, // as soon as the player process is there (still loading its libraries, as a rule)
    Play,         // once the player plays (it saved its first game frame)
    InTheHeld     // while a stand-in holds the command `held` (or, should the run not run it, at the player's start)
};
// The displays a moment is tried with.
enum class TDisplays
{
    Both,
    Headless,
    WithADisplay
};
struct TSignalMoment
{
    const char* name;
    TWhen when;
    int afterMs;
    int signal;
    bool toGroup; // to the run's process group, or to the script alone
    // With TWhen::InTheHeld: the command held until the signal has been
    // sent (by a stand-in first on the run's PATH, see MakeStandIns), the
    // phase of the run in which the run command runs it (kXServersStart:
    // the next phase on a display), and the end of one of its arguments in
    // the run of it that is held (none: its first).
    const char* held = nullptr;
    int phase = kScriptsStart;
    const char* argument = "";
    // The run sets up and builds (with the stand-ins of MakeStandIns and
    // the build folder of MakeBuildFolder) instead of skipping both.
    bool setUp = false;
    TDisplays displays = TDisplays::Both;
};

// Their count (each with the displays it is tried with) is in
// tests/CMakeLists.txt too (the instances' count sets the number of
// shards).
const TSignalMoment kMoments[] = {
    // The moments after the traps: the first milliseconds of the script,
    // where it reads its settings and the build folder (its start), and
    // later ones, which fall in the X server's start, the player's start or
    // its play, as the machine's speed has it.
    {"At0msSIGINT", TWhen::After, 0, SIGINT, true},
    {"At0msSIGTERM", TWhen::After, 0, SIGTERM, false},
    {"At50msSIGHUP", TWhen::After, 50, SIGHUP, true},
    {"At100msSIGTERM", TWhen::After, 100, SIGTERM, true},
    {"At200msSIGINT", TWhen::After, 200, SIGINT, false},
    {"At300msSIGHUP", TWhen::After, 300, SIGHUP, false},
    {"At500msSIGHUP", TWhen::After, 500, SIGHUP, true},
    {"At1sSIGTERM", TWhen::After, 1000, SIGTERM, false},
    {"At2sSIGINT", TWhen::After, 2000, SIGINT, true},
    {"At3sSIGHUP", TWhen::After, 3000, SIGHUP, true},
    {"AtThePlayersStartSIGTERM", TWhen::PlayersStart, 0, SIGTERM, false},
    {"InPlaySIGINT", TWhen::Play, 0, SIGINT, true},
    {"InPlaySIGTERM", TWhen::Play, 0, SIGTERM, false},
    // Commands a run command might run before the player, held until the
    // signal has been sent: a signal to the process group ends one halfway
    // (which the run command must neither take for the command's result nor
    // end by without a word), one to the script alone comes while it waits
    // for it; the run then stops, naming the phase. The run command runs
    // nproc, id, sed, grep, head and sleep no longer (it reads the core
    // count, the user's id, the build folder's cache and the X server's
    // cookie itself, and pauses without sleep): for those the signal comes
    // at the player's start and the player quits normally, which checks
    // that no such command is held before the player.
    {"InASlowNprocSIGHUP", TWhen::InTheHeld, 0, SIGHUP, true, "nproc", kScriptsStart},
    {"InASlowIdSIGINT", TWhen::InTheHeld, 0, SIGINT, true, "id", kScriptsStart, "", true},
    {"InASlowSedSIGTERM", TWhen::InTheHeld, 0, SIGTERM, true, "sed", kBuild, "", true, TDisplays::Headless},
    {"InASlowGrepSIGHUP", TWhen::InTheHeld, 0, SIGHUP, true, "grep", kBuild, "", true, TDisplays::WithADisplay},
    // The X server's folder and cookie.
    {"InASlowMkdirSIGINT", TWhen::InTheHeld, 0, SIGINT, true, "mkdir", kXServersStart, "", false,
     TDisplays::Headless},
    {"InASlowHeadSIGTERM", TWhen::InTheHeld, 0, SIGTERM, true, "head", kXServersStart, "", false,
     TDisplays::Headless},
    // The X server's or the player's process before it has a session of its
    // own: a signal to the group ends it, bar an INT, which it ignores as a
    // program started in the background does.
    {"InASlowSetsidOfTheXServerSIGINT", TWhen::InTheHeld, 0, SIGINT, true, "setsid", kXServersStart, "Xvfb", false,
     TDisplays::Headless},
    {"InASlowSetsidOfTheXServerSIGTERMToTheScript", TWhen::InTheHeld, 0, SIGTERM, false, "setsid", kXServersStart,
     "Xvfb", false, TDisplays::Headless},
    {"InASlowSetsidOfThePlayerSIGHUP", TWhen::InTheHeld, 0, SIGHUP, true, "setsid", kPlayersStart, "/player"},
    // A pause between two looks at a program.
    {"InASlowSleepSIGHUP", TWhen::InTheHeld, 0, SIGHUP, true, "sleep", kXServersStart},
    // The set-up and the build.
    {"InTheSetUpSIGINT", TWhen::InTheHeld, 0, SIGINT, true, "bash", kSetUp, "", true},
    {"InTheBuildSIGTERM", TWhen::InTheHeld, 0, SIGTERM, false, "cmake", kBuild, "", true, TDisplays::Headless},
};

using TRunCase = std::tuple<TSignalMoment, bool>;

std::vector<TRunCase> RunCases()
{
    std::vector<TRunCase> cases;
    for (const TSignalMoment& moment : kMoments)
    {
        if (moment.displays != TDisplays::WithADisplay)
            cases.emplace_back(moment, false);
        if (moment.displays != TDisplays::Headless)
            cases.emplace_back(moment, true);
    }
    return cases;
}

void PrintTo(const TSignalMoment& moment, std::ostream* out)
{
    *out << moment.name;
}

// The lines of a run's output that the run command wrote.
std::vector<std::string> OwnLines(const std::string& output)
{
    std::istringstream lines(output);
    std::vector<std::string> own;
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 13, "run-demo.sh: ") == 0)
            own.push_back(line);
    return own;
}

// What the last line of a run without a display that ended well says after
// "done in N s" of the pictures in `folder` (all of them this run's).
std::string PicturesSaid(const std::string& folder)
{
    if (std::filesystem::exists(folder + "/frame1.png"))
        return "; pictures in " + folder;
    std::string saved;
    for (const char* picture : {"loading.png", "intro-0.png", "intro-1.png"})
        if (std::filesystem::exists(folder + "/" + picture))
            saved += std::string(saved.empty() ? "" : " ") + picture;
    if (saved.empty())
        return "; the player quit before its first picture";
    return "; the player quit before the game's first frame; its pictures (" + saved + ") in " + folder;
}

// Whether `line` is "run-demo.sh: done in N s" followed by `how`.
bool SaysDone(const std::string& line, const std::string& how)
{
    const size_t at = line.size() > how.size() ? line.size() - how.size() : 0;
    return line.compare(at, std::string::npos, how) == 0 &&
           std::regex_match(line.substr(0, at), std::regex("run-demo\\.sh: done in [0-9]+ s"));
}

// The run's temporary folder <dir>/tmp: a failure for each entry a run
// left there.
void ExpectNothingLeftIn(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        ADD_FAILURE() << "left behind: " << entry.path();
}

class RunDemoSignalled : public ::testing::TestWithParam<TRunCase>
{
};
} // namespace

// A TERM, INT or HUP at a moment of the run, without a display (the run
// command starts its own X server) or with one; the moments after the
// script's start are counted from the moment it has set its traps (its
// first lines; a signal before ends bash as any program that has not
// started yet, before it has started anything). Where such a moment falls
// depends on the machine's speed: the run's own lines say which phase the
// signal hit. A moment in a command that a stand-in holds falls in the
// phase that runs the command, whatever the machine's speed. Before the
// player was started, the run stops with the signal's code (128 + its
// number) and one last line that says so and names a phase the run has,
// not one whose end it printed nor one before the moment the signal was
// sent (the phase of the held command itself); from the player's start
// on, the player ends as at a quit, however early in its start it is (exit
// code 0), and each phase's time has been printed. Either way no process
// of the run is left (no X server, no player, no model reader, no
// stand-in), no temporary folder, a display the run was given is still
// there, and the output holds only the script's lines (each phase's time
// and one last line) and the player's (no shell diagnostics such as
// unreadable /proc files or "Terminated").
TEST_P(RunDemoSignalled, EndsTheRunAndLeavesNothingBehind)
{
    if (std::filesystem::path(QV_PLAYER_EXE) != std::filesystem::path(QV_BUILD_DIR) / "player")
        GTEST_SKIP() << "the player is not where the run command looks for it: " << QV_PLAYER_EXE;
    const TSignalMoment& moment = std::get<0>(GetParam());
    const bool withDisplay = std::get<1>(GetParam());
    TempDir dir("qvrundemo");
    std::unique_ptr<TOwnDisplay> display;
    if (withDisplay)
    {
        display = std::make_unique<TOwnDisplay>();
        ASSERT_FALSE(display->Display().empty()) << "no X server for the test";
    }
    std::string standIns;
    ASSERT_TRUE(MakeStandIns(dir, moment.held, moment.argument, moment.setUp, standIns))
        << "no stand-ins in " << standIns;
    if (moment.setUp)
    {
        ASSERT_TRUE(MakeBuildFolder(dir));
    }
    const TRunCleanup cleanup(dir.Root());
    TRunCommand run(dir, display ? display->Display() : std::string(), moment.setUp, standIns);
    ASSERT_TRUE(run.Started());
    // The phase the run had reached when the signal was sent, at least; the
    // very phase it was in when a stand-in held it then.
    int reached = kScriptsStart;
    bool held = false;
    // The bounds only guard against a run that does not come so far or does
    // not end.
    if (moment.when == TWhen::After)
    {
        ASSERT_TRUE(run.WaitForTheTraps(hangbound::kSeconds)) << run.Output() << run.Errors();
        std::this_thread::sleep_for(std::chrono::milliseconds(moment.afterMs));
    }
    else if (moment.when == TWhen::PlayersStart)
    {
        ASSERT_TRUE(run.WaitForThePlayersStart(hangbound::kSeconds)) << run.Output() << run.Errors();
        reached = kThePlayerRuns;
    }
    else if (moment.when == TWhen::Play)
    {
        ASSERT_TRUE(run.WaitForOutput("/shots/frame1.png\n", hangbound::kSeconds)) << run.Output() << run.Errors();
        EXPECT_NE(ProcessesOfRun(dir.Root()), "") << "the run's processes are not seen";
        reached = kThePlayerRuns;
    }
    else
    {
        // A command the run command no longer runs is never held: the
        // signal then comes at the player's start.
        const TRunCommand::TSeen seen = run.WaitForAHold(standIns + kHeld, hangbound::kSeconds);
        ASSERT_NE(seen, TRunCommand::TSeen::Nothing) << run.Output() << run.Errors();
        held = seen == TRunCommand::TSeen::TheStandIn;
        if (!held)
            reached = kThePlayerRuns;
        else if (withDisplay && moment.phase == kXServersStart)
            reached = kPlayersStart;
        else
            reached = moment.phase;
    }
    run.Signal(moment.signal, moment.toGroup);
    // The held command goes on, should the signal have left it running
    // (its own session's, an INT that it ignores, one sent to the script
    // alone); a run that waits for it ends only then.
    if (held)
        TRunCommand::Release(standIns + kHold);
    const int code = run.Wait(hangbound::kSeconds);
    const std::string out = run.Output();
    const std::string err = run.Errors();
    // The run's last line (the phase the signal hit) in the test's record.
    const size_t last = out.rfind("run-demo.sh: ");
    RecordProperty("last_line", last == std::string::npos ? out : out.substr(last));

    std::vector<std::string> own = OwnLines(out);
    EXPECT_EQ(OwnLines(err), std::vector<std::string>()) << out;
    ASSERT_FALSE(own.empty()) << "no last line; exit code " << code << "\n" << err;
    const std::string lastLine = own.back();
    own.pop_back();
    const auto ended = [&own](const char* start) {
        for (const std::string& line : own)
            if (line.compare(0, std::strlen(start), start) == 0)
                return true;
        return false;
    };
    for (const std::string& line : own)
    {
        EXPECT_TRUE(std::regex_match(line, std::regex("run-demo\\.sh: (install-deps|configure|build|player) took "
                                                      "[0-9]+ s \\(total [0-9]+ s\\)")))
            << "a line of the script's before its last other than a phase's time:\n" << out;
    }
    std::smatch stop;
    const std::regex stopLine("run-demo\\.sh: stopped by SIG([A-Z]+) during (.+) after [0-9]+ s");
    const bool stopped = std::regex_match(lastLine, stop, stopLine);
    EXPECT_TRUE(stopped || !held) << "a signal while a stand-in held the run before the player did not stop it:\n"
                                  << out << err;
    if (stopped)
    {
        EXPECT_EQ(stop[1].str(), sigabbrev_np(moment.signal)) << out;
        EXPECT_EQ(code, 128 + moment.signal) << out << err;
        int phase = kScriptsStart;
        while (phase < kThePlayerRuns && stop[2].str() != kPhases[phase].name)
            ++phase;
        EXPECT_TRUE(phase < kThePlayerRuns && RunHas(phase, moment.setUp, withDisplay))
            << "names a phase the run does not have:\n" << out;
        if (held)
        {
            EXPECT_EQ(phase, reached) << "does not name the phase of the held command (the player runs: "
                                      << kThePlayerRuns << "):\n" << out;
        }
        else
        {
            EXPECT_GE(phase, reached) << "names a phase that had ended when the signal was sent (the player runs: "
                                      << kThePlayerRuns << "):\n" << out;
        }
        for (int before = kScriptsStart; before < kThePlayerRuns; ++before)
            if (kPhases[before].ended && RunHas(before, moment.setUp, withDisplay))
            {
                EXPECT_EQ(ended(kPhases[before].ended), before < phase)
                    << kPhases[before].name
                    << ": its time is printed if and only if the phase named has come after it:\n" << out;
            }
    }
    else
    {
        EXPECT_EQ(code, 0) << "-1: still running or ended by a signal\n" << out << err;
        const std::string how = withDisplay ? "; the player quit normally" : PicturesSaid(dir.Path("shots"));
        EXPECT_TRUE(SaysDone(lastLine, how)) << out;
        for (int before = kScriptsStart; before < kThePlayerRuns; ++before)
            if (kPhases[before].ended && RunHas(before, moment.setUp, withDisplay))
            {
                EXPECT_TRUE(ended(kPhases[before].ended)) << kPhases[before].name << "'s time is not printed:\n" << out;
            }
        EXPECT_TRUE(ended("run-demo.sh: player took ")) << out;
    }
    EXPECT_EQ(StrayLines(out), "");
    EXPECT_EQ(StrayLines(err), "");
    EXPECT_EQ(SanitizerReport(err), "");
    EXPECT_EQ(ProcessesOfRun(dir.Root(), true), "");
    if (display)
    {
        EXPECT_FALSE(display->WaitForEnd(0)) << "the display the run was given has gone";
    }
    ExpectNothingLeftIn(dir.Path("tmp"));
}

INSTANTIATE_TEST_SUITE_P(Moments, RunDemoSignalled, ::testing::ValuesIn(RunCases()),
                         [](const ::testing::TestParamInfo<TRunCase>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "WithADisplay" : "Headless");
                         });

namespace
{
// An interactive bash with job control in a pseudo-terminal that is its
// controlling terminal, as a terminal window runs one: the test types into
// it (a command line, a Ctrl-Z, "fg"), and what it shows is kept.
class TTerminalShell
{
public:
    explicit TTerminalShell(std::vector<std::string> environment)
    {
        m_terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (m_terminal < 0 || grantpt(m_terminal) != 0 || unlockpt(m_terminal) != 0 ||
            ptsname_r(m_terminal, name, sizeof name) != 0)
        {
            m_error = std::strerror(errno);
            return;
        }
        environment.push_back("PS1=$ ");
        environment.push_back("TERM=dumb");
        std::vector<std::string> argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
        std::vector<char*> argp = TextPointers(argv);
        std::vector<char*> envp = TextPointers(environment);
        sigset_t none;
        sigemptyset(&none);
        m_pid = fork();
        if (m_pid == 0)
        {
            // A session of its own, whose controlling terminal the
            // pseudo-terminal becomes as it is opened; the signals as a
            // fresh terminal's shell has them.
            setsid();
            const int terminal = open(name, O_RDWR);
            if (terminal < 0)
                _exit(127);
            dup2(terminal, 0);
            dup2(terminal, 1);
            dup2(terminal, 2);
            if (terminal > 2)
                close(terminal);
            for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
                std::signal(signal, SIG_DFL);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(argp[0], argp.data(), envp.data());
            _exit(127);
        }
        if (m_pid < 0)
        {
            m_error = std::strerror(errno);
            return;
        }
        m_reader = std::thread([this] { Read(); });
    }
    TTerminalShell(const TTerminalShell&) = delete;
    TTerminalShell& operator=(const TTerminalShell&) = delete;
    ~TTerminalShell()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_terminal >= 0)
            close(m_terminal);
    }
    // Empty when the shell runs, else why not.
    std::string Error() const { return m_pid > 0 ? std::string() : "no terminal's shell: " + m_error; }
    pid_t Pid() const { return m_pid; }
    void Type(const std::string& keys)
    {
        size_t at = 0;
        while (at < keys.size())
        {
            const ssize_t written = write(m_terminal, keys.data() + at, keys.size() - at);
            if (written < 0 && errno == EINTR)
                continue;
            ASSERT_GT(written, 0) << std::strerror(errno);
            at += static_cast<size_t>(written);
        }
    }
    std::string Screen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_screen;
    }

private:
    void Read()
    {
        while (!m_stop)
        {
            pollfd in{m_terminal, POLLIN, 0};
            if (poll(&in, 1, 100) <= 0)
                continue;
            char bytes[4096];
            const ssize_t got = read(m_terminal, bytes, sizeof bytes);
            if (got > 0)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_screen.append(bytes, static_cast<size_t>(got));
            }
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                break; // every end of the terminal's other side is closed
        }
    }

    int m_terminal = -1;
    pid_t m_pid = -1;
    std::string m_error;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::string m_screen;
};

// Waits until `done` holds (up to the bound on a hang).
template <typename TDone>
bool WaitUntil(TDone done)
{
    const auto deadline = hangbound::Deadline();
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

size_t CountLines(const std::string& path)
{
    const std::string text = ReadText(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The last line of `text` that starts with "run-demo.sh: " ("" when none).
std::string LastOwnLine(const std::string& text)
{
    const std::vector<std::string> own = OwnLines(text);
    return own.empty() ? std::string() : own.back();
}

// Writes at `path` a stand-in of the player that saves the pictures named
// in `pictures` ("loading frame1": loading.png, frame1.png) in
// QV_TEST_SNAPSHOT and ends with `exit`: for the runs whose tests are about
// the run command alone.
bool WriteStandInPlayer(const std::string& path, const std::string& pictures, int exit)
{
    playertest::WriteText(path, "#!/bin/bash\nmkdir -p \"$QV_TEST_SNAPSHOT\"\nfor p in " + pictures +
                                    "; do : >\"$QV_TEST_SNAPSHOT/$p.png\"; done\nexit " + std::to_string(exit) + "\n");
    return chmod(path.c_str(), 0755) == 0;
}
// The build step (MakeStandIns' buildBody) that puts the stand-in of the
// player at `player` in the build folder.
std::string BuildsTheStandInPlayer(const std::string& player)
{
    return "ln -sfn " + ShellQuoted(player) + " \"$2/player\"\n";
}

// The entries under `folder`, each with its kind, size and change times
// (links not followed), one line each.
std::string Listing(const std::string& folder)
{
    std::string listing;
    std::error_code failed;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, failed);
         !failed && entry != std::filesystem::recursive_directory_iterator(); entry.increment(failed))
    {
        struct stat info;
        if (lstat(entry->path().c_str(), &info) != 0)
            continue;
        listing += entry->path().string() + " " + std::to_string(info.st_mode) + " " + std::to_string(info.st_size) +
                   " " + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + " " +
                   std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec) + "\n";
    }
    return listing;
}

// A run that sets up and builds in <dir>/build through the stand-ins of
// MakeStandIns (their folder in `standIns`; the set-up runs `setUpBody`),
// whose build puts there a stand-in of the player that saves the loading
// picture and the game's first frame.
bool MakeStandInBuild(const TempDir& dir, std::string& standIns, const std::string& setUpBody = "")
{
    const std::string player = dir.Path("stand-in-player/player");
    return WriteStandInPlayer(player, "loading frame1", 0) &&
           MakeStandIns(dir, nullptr, "", true, standIns, setUpBody, "", BuildsTheStandInPlayer(player)) &&
           MakeBuildFolder(dir);
}

// `text` with each character that a regular expression takes for its own
// syntax made plain.
std::string RegexQuoted(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// `text` with each `mark` in it replaced by `value`, taken as it is.
std::string Marked(std::string text, const std::string& mark, const std::string& value)
{
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

// Whether a run of the player this build made can be set up by the tests
// below: the run command looks for it in the build folder.
bool PlayerWhereTheRunLooks()
{
    return std::filesystem::path(QV_PLAYER_EXE) == std::filesystem::path(QV_BUILD_DIR) / "player";
}

struct TPauseCase
{
    const char* name;
    bool inTheBuild; // else in the play
};
void PrintTo(const TPauseCase& pause, std::ostream* out)
{
    *out << pause.name;
}
class RunDemoPaused : public ::testing::TestWithParam<TPauseCase>
{
};
} // namespace

// A Ctrl-Z in the terminal the run command was typed into, during its build
// (three compiles noting ticks until the test lets them end, as the
// stand-in of the build runs them) or during the play (a picture every 30
// frames): every process of the run stops (state T) with the script, the
// build's compiles and the X server and the player included, and nothing
// goes on meanwhile (no tick, no picture); after "fg" the run goes on (more
// ticks, more pictures) and ends as usual, the build when the test lets it,
// the play by a Ctrl-C.
TEST_P(RunDemoPaused, CtrlZStopsEveryProcessOfTheRunAndFgGoesOn)
{
    const bool inTheBuild = GetParam().inTheBuild;
    if (!inTheBuild && !PlayerWhereTheRunLooks())
        GTEST_SKIP() << "the player is not where the run command looks for it: " << QV_PLAYER_EXE;
    TempDir dir("qvrunpause");
    const std::string ticks = dir.Path("ticks");
    const std::string built = dir.Path("built");
    const std::string shots = dir.Path("shots");
    std::string standIns;
    const std::string compiles = "for n in 1 2 3; do\n  (while [ ! -e " + ShellQuoted(built) + " ]; do echo $n >>" +
                                 ShellQuoted(ticks) + "; sleep 0.05; done) &\ndone\nwait\n";
    const std::string player = dir.Path("stand-in-player/player");
    ASSERT_TRUE(WriteStandInPlayer(player, "loading frame1", 0));
    ASSERT_TRUE(MakeStandIns(dir, nullptr, "", inTheBuild, standIns, "", "",
                             inTheBuild ? compiles + BuildsTheStandInPlayer(player) : ""));
    if (inTheBuild)
    {
        ASSERT_TRUE(MakeBuildFolder(dir));
    }
    // In the play (until the Ctrl-C), a picture every 30 frames.
    std::string input;
    for (int frame = 30; frame <= 30000; frame += 30)
        input += std::to_string(frame) + " snapshot p" + std::to_string(frame) + "\n";
    playertest::WriteText(dir.Path("input.txt"), input);
    std::filesystem::create_directories(dir.Path("tmp"));
    const TRunCleanup cleanup(dir.Root());
    TTerminalShell shell(
        RunEnvironment(dir, "", inTheBuild, standIns, {"QV_TEST_INPUT=" + dir.Path("input.txt")}));
    ASSERT_EQ(shell.Error(), "");
    const std::string out = dir.Path("out.txt");
    const std::string err = dir.Path("err.txt");
    shell.Type("bash " + ShellQuoted(QV_RUN_DEMO_SCRIPT) + " >" + ShellQuoted(out) + " 2>" + ShellQuoted(err) + "\n");
    // What the run has done: ticks noted, pictures saved.
    const auto done = [&] {
        if (inTheBuild)
            return CountLines(ticks);
        size_t pictures = 0;
        std::error_code failed;
        for (const auto& entry : std::filesystem::directory_iterator(shots, failed))
            pictures += entry.path().filename().string()[0] == 'p';
        return pictures;
    };
    const auto begun = [&] {
        return inTheBuild ? CountLines(ticks) >= 3 : std::filesystem::exists(shots + "/frame1.png");
    };
    ASSERT_TRUE(WaitUntil(begun)) << ReadText(out) << ReadText(err) << shell.Screen();

    shell.Type("\x1a");
    const auto allStopped = [&] {
        const std::vector<TRunProcess> processes = RunProcesses(dir.Root(), shell.Pid());
        return !processes.empty() && std::all_of(processes.begin(), processes.end(), [](const TRunProcess& p) {
            return p.state == 'T' || p.state == 't';
        });
    };
    ASSERT_TRUE(WaitUntil(allStopped)) << ProcessesOfRun(dir.Root(), false, shell.Pid()) << shell.Screen();
    const size_t before = done();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(done(), before) << "the run went on while it was stopped";
    EXPECT_TRUE(allStopped()) << ProcessesOfRun(dir.Root(), false, shell.Pid());
    const std::vector<TRunProcess> processes = RunProcesses(dir.Root(), shell.Pid());
    const std::string stopped = ProcessesOfRun(dir.Root(), false, shell.Pid());
    EXPECT_NE(stopped.find("run-demo.sh"), std::string::npos) << stopped;
    if (inTheBuild)
    {
        // The build's stand-in and its three compiles (subshells of it).
        const auto compiling = [](const TRunProcess& p) {
            return p.command.find("/stand-ins/cmake --build ") != std::string::npos;
        };
        EXPECT_GE(std::count_if(processes.begin(), processes.end(), compiling), 4) << stopped;
    }
    else
    {
        EXPECT_NE(stopped.find("Xvfb"), std::string::npos) << stopped;
        EXPECT_NE(stopped.find(QV_PLAYER_EXE), std::string::npos) << stopped;
    }
    EXPECT_TRUE(WaitUntil([&] { return shell.Screen().find("Stopped") != std::string::npos; })) << shell.Screen();

    shell.Type("fg; echo $? >" + ShellQuoted(dir.Path("rc")) + "\n");
    EXPECT_TRUE(WaitUntil([&] { return done() > before; })) << "the run did not go on: " << ReadText(out);
    if (inTheBuild)
        playertest::WriteText(built, "");
    else
        shell.Type("\x03");
    ASSERT_TRUE(WaitUntil([&] { return CountLines(dir.Path("rc")) > 0; })) << ReadText(out) << shell.Screen();
    EXPECT_EQ(ReadText(dir.Path("rc")), "0\n") << ReadText(out) << ReadText(err);
    EXPECT_TRUE(SaysDone(LastOwnLine(ReadText(out)), PicturesSaid(shots))) << ReadText(out);
    EXPECT_EQ(SanitizerReport(ReadText(err)), "");
    EXPECT_EQ(ProcessesOfRun(dir.Root(), true, shell.Pid()), "");
    ExpectNothingLeftIn(dir.Path("tmp"));
}

INSTANTIATE_TEST_SUITE_P(Moments, RunDemoPaused,
                         ::testing::Values(TPauseCase{"DuringTheBuild", true}, TPauseCase{"DuringThePlay", false}),
                         [](const ::testing::TestParamInfo<TPauseCase>& info) { return info.param.name; });

// A second run started while a first holds the build folder (for its
// configure and build) says so and waits, touching nothing there; once the
// first is done, it configures, builds and plays.
TEST(RunDemoBuildFolder, ASecondRunWaitsUntilTheRunThatBuildsThereHasBuilt)
{
    TempDir dir("qvrunlock");
    std::string standIns;
    ASSERT_TRUE(MakeStandInBuild(dir, standIns));
    // The first run's hold, as its configure and build have it.
    const int first = open(dir.Path("build").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_EQ(flock(first, LOCK_EX | LOCK_NB), 0);
    const std::string listing = Listing(dir.Path("build"));
    const TRunCleanup cleanup(dir.Root());
    TRunCommand run(dir, "", true, standIns);
    ASSERT_TRUE(run.Started());
    const bool said = run.WaitForOutput(
        "run-demo.sh: another run is building in " + dir.Path("build") + "; this one waits until it has built\n",
        hangbound::kSeconds);
    EXPECT_TRUE(said) << run.Output() << run.Errors();
    if (said)
    {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_EQ(run.Wait(0), -1) << "the second run did not wait: " << run.Output() << run.Errors();
        EXPECT_FALSE(std::filesystem::exists(standIns + kCmakeLog)) << ReadText(standIns + kCmakeLog);
        EXPECT_EQ(Listing(dir.Path("build")), listing);
    }
    close(first);
    EXPECT_EQ(run.Wait(), 0) << run.Output() << run.Errors();
    const std::string steps = ReadText(standIns + kCmakeLog);
    EXPECT_TRUE(std::regex_match(steps, std::regex("-G Ninja -S \\. -B [^\n]*\n--build [^\n]*\n"))) << steps;
    EXPECT_TRUE(SaysDone(LastOwnLine(run.Output()), PicturesSaid(dir.Path("shots")))) << run.Output();
    EXPECT_EQ(ProcessesOfRun(dir.Root(), true), "");
    ExpectNothingLeftIn(dir.Path("tmp"));
}

namespace
{
// A build folder as an earlier run, or someone else, left it: the note of a
// configure there ("configured" once it ended well; none at all) and its
// name (the test command's is test.configured), the generator and the
// compiler its cache names (no generator: no cache), and whether the next
// configure must start afresh (--fresh) or the folder be made anew
// (emptied), or else the line that refuses it (a regular expression; @B@
// stands for the folder), which comes before any work and leaves the folder
// as it was. `home` is the source folder the cache names (none: the cache
// names none; @C@ stands for the checkout, @T@ for the test's folder).
struct TFolderCase
{
    const char* name;
    const char* noteFile;
    const char* note; // nullptr: no note
    const char* generator;
    const char* compiler;
    bool fresh;
    bool emptied;
    const char* refusal = nullptr;
    const char* home = nullptr;
};
void PrintTo(const TFolderCase& folder, std::ostream* out)
{
    *out << folder.name;
}
class RunDemoBuildFolderLeft : public ::testing::TestWithParam<TFolderCase>
{
};
} // namespace

// A configure that did not end (stopped halfway) may have left the tree's
// record of the compiler half-written: the next run configures afresh. A
// tree of another generator or compiler that the run or the test command
// made (their note says so) is made anew in the same folder (which holds
// the lock). What was built is kept otherwise. A tree of another generator
// or compiler, or of another source folder, that they did not make, or a
// folder of files that are no build tree, is someone else's: the run
// refuses it before any work and touches nothing there (a configure afresh
// would take another project's tree over).
TEST_P(RunDemoBuildFolderLeft, IsConfiguredAfreshOrMadeAnewWhereItMustBe)
{
    const TFolderCase& folder = GetParam();
    TempDir dir("qvrunfolder");
    std::string standIns;
    const std::string setUpRan = dir.Path("set-up-ran");
    ASSERT_TRUE(MakeStandInBuild(dir, standIns, ": >" + ShellQuoted(setUpRan)));
    if (folder.generator)
    {
        std::string cache = std::string("CMAKE_CXX_COMPILER:FILEPATH=") + folder.compiler +
                            "\nCMAKE_GENERATOR:INTERNAL=" + folder.generator + "\n";
        if (folder.home)
        {
            cache += "CMAKE_HOME_DIRECTORY:INTERNAL=" +
                     Marked(Marked(folder.home, "@C@", QV_SOURCE_DIR), "@T@", dir.Root()) + "\n";
        }
        playertest::WriteText(dir.Path("build/CMakeCache.txt"), cache);
    }
    else
    {
        ASSERT_TRUE(std::filesystem::remove(dir.Path("build/CMakeCache.txt")));
    }
    if (folder.note)
        playertest::WriteText(dir.Path("build/") + folder.noteFile, folder.note);
    playertest::WriteText(dir.Path("build/built.o"), "an object built before");
    struct stat before;
    ASSERT_EQ(stat(dir.Path("build").c_str(), &before), 0);
    const std::string listing = Listing(dir.Path("build"));
    const TRunCleanup cleanup(dir.Root());
    TRunCommand run(dir, "", true, standIns);
    ASSERT_TRUE(run.Started());
    if (folder.refusal)
    {
        EXPECT_EQ(run.Wait(), 1) << run.Output() << run.Errors();
        const std::string line = Marked(Marked(folder.refusal, "@B@", RegexQuoted(dir.Path("build"))), "@T@",
                                        RegexQuoted(dir.Root()));
        EXPECT_TRUE(std::regex_match(run.Errors(), std::regex(line + "\n"))) << run.Errors();
        EXPECT_EQ(OwnLines(run.Output()), std::vector<std::string>()) << run.Output();
        EXPECT_EQ(Listing(dir.Path("build")), listing);
        EXPECT_FALSE(std::filesystem::exists(setUpRan)) << "the set-up ran";
        EXPECT_FALSE(std::filesystem::exists(standIns + kCmakeLog)) << ReadText(standIns + kCmakeLog);
        return;
    }
    EXPECT_EQ(run.Wait(), 0) << run.Output() << run.Errors();
    std::istringstream steps(ReadText(standIns + kCmakeLog));
    std::string configure;
    std::getline(steps, configure);
    EXPECT_EQ(configure.find(" --fresh ") != std::string::npos, folder.fresh) << configure;
    EXPECT_EQ(std::filesystem::exists(dir.Path("build/built.o")), !folder.emptied);
    struct stat after;
    ASSERT_EQ(stat(dir.Path("build").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the build folder was replaced, not emptied";
    EXPECT_EQ(ReadText(dir.Path("build/run-demo.configured")), "configured\n");
    EXPECT_TRUE(SaysDone(LastOwnLine(run.Output()), PicturesSaid(dir.Path("shots")))) << run.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RunDemoBuildFolderLeft,
    ::testing::Values(
        TFolderCase{"AfterAConfigureThatEnded", "run-demo.configured", "configured\n", "Ninja", "/usr/bin/clang++",
                    false, false},
        TFolderCase{"AfterAConfigureThatWasStopped", "run-demo.configured", "configuring\n", "Ninja",
                    "/usr/bin/clang++", true, false},
        TFolderCase{"ConfiguredByHand", nullptr, nullptr, "Ninja", "/usr/bin/clang++", true, false, nullptr, "@C@"},
        TFolderCase{"OfAnotherSourceFolderThatTheseScriptsDidNotMake", nullptr, nullptr, "Ninja", "/usr/bin/clang++",
                    false, false,
                    "run-demo\\.sh: the build folder @B@ holds a tree of another source folder \\(@T@\\) that these "
                    "scripts did not make; remove it or name another folder",
                    "@T@"},
        TFolderCase{"OfAnotherCompiler", "run-demo.configured", "configured\n", "Ninja", "/usr/bin/g++", false, true},
        TFolderCase{"OfAnotherGeneratorThatTheTestCommandMade", "test.configured", "configured\n", "Unix Makefiles",
                    "/usr/bin/clang++", false, true},
        TFolderCase{"OfAnotherGeneratorThatTheseScriptsDidNotMake", nullptr, nullptr, "Unix Makefiles", "/usr/bin/c++",
                    false, false,
                    "run-demo\\.sh: the build folder @B@ holds a tree of another generator or compiler \\(Unix "
                    "Makefiles, /usr/bin/c\\+\\+\\) that these scripts did not make; remove it or name another folder"},
        TFolderCase{"OfFilesThatAreNoBuildTree", nullptr, nullptr, nullptr, nullptr, false, false,
                    "run-demo\\.sh: the build folder @B@ holds files but no build tree; these scripts build only in "
                    "an empty folder or a tree of theirs"}),
    [](const ::testing::TestParamInfo<TFolderCase>& info) { return info.param.name; });

// A tree of another compiler that the run made is emptied before its new
// configure; a TERM that stops the emptying halfway (here after the worst
// order would have removed the note that marks the tree as the scripts'
// own) leaves a tree that the next run still takes for theirs and empties,
// instead of refusing it as someone else's.
TEST(RunDemoBuildFolder, AnEmptyingThatASignalStoppedHalfwayIsDoneByTheNextRun)
{
    TempDir dir("qvrunempty");
    std::string standIns;
    ASSERT_TRUE(MakeStandInBuild(dir, standIns));
    playertest::WriteText(dir.Path("build/CMakeCache.txt"),
                          "CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/g++\nCMAKE_GENERATOR:INTERNAL=Ninja\n");
    playertest::WriteText(dir.Path("build/run-demo.configured"), "configured\n");
    playertest::WriteText(dir.Path("build/built.o"), "an object built before");
    // A stand-in of rm (which the emptying runs) whose first run removes the
    // notes it is given first and then waits to be ended (up to the bound
    // on a hang), in sleep: a TERM ends it as it would end rm.
    const std::string held = dir.Path("rm-held");
    const std::string rm = ProgramOnPath("rm");
    ASSERT_NE(rm, "");
    playertest::WriteText(standIns + "/rm",
                          "#!/bin/bash\nif { set -C; : >" + ShellQuoted(held) +
                              "; } 2>/dev/null; then\n  for entry in \"$@\"; do\n    case $entry in\n"
                              "      *.configured) " + ShellQuoted(rm) + " -rf -- \"$entry\" ;;\n    esac\n  done\n"
                              "  for ((i = 0; i < " + std::to_string(hangbound::kSeconds * 10) +
                              "; i++)); do sleep 0.1; done\nfi\nexec " + ShellQuoted(rm) + " \"$@\"\n");
    ASSERT_EQ(chmod((standIns + "/rm").c_str(), 0755), 0);
    const TRunCleanup cleanup(dir.Root());
    {
        TRunCommand run(dir, "", true, standIns);
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(WaitUntil([&] { return run.Ended() || std::filesystem::exists(held); }));
        ASSERT_FALSE(run.Ended()) << run.Output() << run.Errors();
        run.Signal(SIGTERM, false);
        EXPECT_EQ(run.Wait(), 143) << run.Output() << run.Errors();
        EXPECT_EQ(LastOwnLine(run.Output()).rfind("run-demo.sh: stopped by SIGTERM during the build after ", 0), 0u)
            << run.Output() << run.Errors();
    }
    EXPECT_FALSE(std::filesystem::exists(standIns + kCmakeLog)) << ReadText(standIns + kCmakeLog);
    TRunCommand again(dir, "", true, standIns);
    ASSERT_TRUE(again.Started());
    EXPECT_EQ(again.Wait(), 0) << again.Output() << again.Errors();
    EXPECT_FALSE(std::filesystem::exists(dir.Path("build/built.o")));
    EXPECT_EQ(ReadText(dir.Path("build/run-demo.configured")), "configured\n");
    EXPECT_NE(ReadText(standIns + kCmakeLog).find("-B " + dir.Path("build") + " -D"), std::string::npos)
        << ReadText(standIns + kCmakeLog);
    EXPECT_TRUE(SaysDone(LastOwnLine(again.Output()), PicturesSaid(dir.Path("shots")))) << again.Output();
    EXPECT_EQ(ProcessesOfRun(dir.Root(), true), "");
    ExpectNothingLeftIn(dir.Path("tmp"));
}

namespace
{
// A run that ends otherwise than by a signal, and the last line it ends
// with: a set-up, configure or build that fails (by the stand-ins of
// MakeStandIns), a build folder whose path CMake cannot take, and a player
// (a stand-in of it in a build folder of its own, run with QV_SKIP_BUILD=1)
// that saves some of the pictures or none, or fails.
struct TEndCase
{
    const char* name;
    bool setUp;
    const char* setUpBody;
    const char* configureBody;
    const char* buildBody;
    const char* buildFolder; // under the test's folder
    const char* pictures;    // the player's stand-in saves these ("" none)
    int playerExit;
    bool stalePictures; // the pictures' folder holds an earlier run's
    int exit;
    bool onStandardError; // else on standard output
    const char* lastLine; // a regular expression; @B@ stands for the build folder, @S@ for the pictures'
    bool setUpRuns;
    bool cmakeRuns;
};
void PrintTo(const TEndCase& end, std::ostream* out)
{
    *out << end.name;
}
class RunDemoEnds : public ::testing::TestWithParam<TEndCase>
{
};

// The line that refuses a folder whose path CMake cannot take (@B@ stands
// for the folder).
const char* const kCMakePathLine =
    "run-demo\\.sh: CMake cannot build in a folder whose path holds any of \" # ; \\\\ \\| < > \\$\\{ \\$\\( "
    "\\$ENV\\{ \\$CACHE\\{ or a line break, or not as many \\[ as \\]: '@B@'";

const TEndCase kEnds[] = {
    {"ASetUpThatFails", true, "exit 3", "", "", "build", "", 0, false, 3, true,
     "run-demo\\.sh: install-deps failed with exit code 3 after [0-9]+ s", true, false},
    {"AConfigureThatFails", true, "", "exit 4", "", "build", "", 0, false, 4, true,
     "run-demo\\.sh: configure failed with exit code 4 after [0-9]+ s", true, true},
    {"ABuildThatFails", true, "", "", "exit 5", "build", "", 0, false, 5, true,
     "run-demo\\.sh: build failed with exit code 5 after [0-9]+ s", true, true},
    {"AFolderCMakeCannotBuildIn", true, "", "", "", "build#1", "", 0, false, 1, true, kCMakePathLine, false, false},
    {"AFolderWithABracketThatIsNotClosed", true, "", "", "", "build [draft", "", 0, false, 1, true, kCMakePathLine,
     false, false},
    {"APlayerThatSavedEveryPicture", false, "", "", "", "fake", "loading intro-0 intro-1 frame1", 0, true, 0, false,
     "run-demo\\.sh: done in [0-9]+ s; pictures in @S@", false, false},
    {"APlayerThatQuitBeforeTheGamesFirstFrame", false, "", "", "", "fake", "loading intro-0", 0, true, 0, false,
     "run-demo\\.sh: done in [0-9]+ s; the player quit before the game's first frame; its pictures \\(loading\\.png "
     "intro-0\\.png\\) in @S@", false, false},
    {"APlayerThatQuitBeforeItsFirstPicture", false, "", "", "", "fake", "", 0, true, 0, false,
     "run-demo\\.sh: done in [0-9]+ s; the player quit before its first picture", false, false},
    {"APlayerThatFails", false, "", "", "", "fake", "", 7, false, 7, false,
     "run-demo\\.sh: the player ended with exit code 7 after [0-9]+ s", false, false},
};
} // namespace

// Every run ends with a last line that says how it ended: a failed step
// names itself and its exit code (which is the run's), a build folder CMake
// cannot take is refused before any work, and "pictures in" is said only
// when this run saved the game's first frame there.
TEST_P(RunDemoEnds, WithALastLineThatSaysHow)
{
    const TEndCase& end = GetParam();
    TempDir dir("qvrunends");
    std::string standIns;
    const std::string setUpRan = dir.Path("set-up-ran");
    ASSERT_TRUE(MakeStandIns(dir, nullptr, "", end.setUp, standIns,
                             ": >" + ShellQuoted(setUpRan) + "\n" + end.setUpBody, end.configureBody, end.buildBody));
    const std::string build = dir.Path(end.buildFolder);
    const std::string shots = dir.Path("shots");
    std::vector<std::string> extra = {"QV_BUILD_DIR=" + build, "QV_TEST_FRAMES=1"};
    if (end.setUp)
    {
        ASSERT_TRUE(MakeBuildFolder(dir));
    }
    else
    {
        // The player's stand-in and an empty game.
        playertest::WriteText(build + "/demo/demo.qor", "");
        ASSERT_TRUE(WriteStandInPlayer(build + "/player", end.pictures, end.playerExit));
    }
    if (end.stalePictures)
    {
        // An earlier run's pictures, from long ago.
        for (const char* picture : {"loading.png", "frame1.png"})
        {
            playertest::WriteText(shots + "/" + picture, "");
            const timespec then[2] = {{946684800, 0}, {946684800, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, (shots + "/" + picture).c_str(), then, 0), 0);
        }
    }
    const TRunCleanup cleanup(dir.Root());
    TRunCommand run(dir, "", end.setUp, standIns, extra);
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Wait(), end.exit) << run.Output() << run.Errors();
    const std::string out = run.Output();
    const std::string err = run.Errors();
    std::string expected = std::regex_replace(end.lastLine, std::regex("@B@"), RegexQuoted(build));
    expected = std::regex_replace(expected, std::regex("@S@"), RegexQuoted(shots));
    const std::string last = LastOwnLine(end.onStandardError ? err : out);
    EXPECT_TRUE(std::regex_match(last, std::regex(expected))) << "last line: " << last << "\n" << out << err;
    if (end.onStandardError)
    {
        EXPECT_EQ(OwnLines(err).size(), 1u) << err;
    }
    else
    {
        EXPECT_EQ(OwnLines(err), std::vector<std::string>()) << err;
    }
    // What ran: a folder CMake cannot take is refused before any work, a
    // failed set-up is not followed by a configure.
    EXPECT_EQ(std::filesystem::exists(setUpRan), end.setUpRuns);
    EXPECT_EQ(!standIns.empty() && std::filesystem::exists(standIns + kCmakeLog), end.cmakeRuns);
    if (end.setUp && !end.setUpRuns)
    {
        EXPECT_FALSE(std::filesystem::exists(build));
    }
    EXPECT_EQ(ProcessesOfRun(dir.Root(), true), "");
    ExpectNothingLeftIn(dir.Path("tmp"));
}

INSTANTIATE_TEST_SUITE_P(Ends, RunDemoEnds, ::testing::ValuesIn(kEnds),
                         [](const ::testing::TestParamInfo<TEndCase>& info) { return info.param.name; });

namespace
{
// A checkout-like folder for the runs that would harm the checkout they
// run in should they go wrong: <dir>/top/<name>, holding a copy of the
// scripts (the run and test commands and what they read), a .git folder
// and a file of its own. Beside it in <dir>/top: a link to it (link),
// another repository's work tree (other, with its .git), a file (notes.txt)
// and a link that leads nowhere (gone). The checkout, the
// folder above it and the other work tree each hold a cache of a tree of
// another generator and compiler, which the scripts did not make. Its path,
// links resolved; empty when it cannot be made.
std::string MakeScratchCheckout(const TempDir& dir, const std::string& name)
{
    namespace fs = std::filesystem;
    const std::string checkout = dir.Path("top/" + name);
    std::error_code failed;
    fs::create_directories(checkout, failed);
    if (!failed)
        fs::copy(fs::path(QV_RUN_DEMO_SCRIPT).parent_path(), checkout + "/scripts", fs::copy_options::recursive,
                 failed);
    if (!failed)
        fs::create_directory_symlink(checkout, dir.Path("top/link"), failed);
    if (!failed)
        fs::create_directory_symlink(dir.Path("top/nowhere"), dir.Path("top/gone"), failed);
    if (failed)
        return "";
    playertest::WriteText(dir.Path("top/notes.txt"), "a file of the user's\n");
    const std::string cache = "CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/c++\nCMAKE_GENERATOR:INTERNAL=Unix Makefiles\n";
    for (const std::string& tree : {checkout, dir.Path("top"), dir.Path("top/other")})
        playertest::WriteText(tree + "/CMakeCache.txt", cache);
    playertest::WriteText(checkout + "/.git/HEAD", "ref: refs/heads/main\n");
    playertest::WriteText(checkout + "/README.md", "work of the checkout's own\n");
    playertest::WriteText(dir.Path("top/other/.git/HEAD"), "ref: refs/heads/main\n");
    return fs::canonical(checkout, failed).string();
}

// A build folder that is not one of its own, or a path CMake cannot take,
// and the one line that refuses it (a regular expression; @S@ stands for
// the script's name, @C@ for the checkout's path, @T@ for the folder above
// it, @N@ for the end of the lines on a build folder not of its own).
// `buildFolder` is QV_BUILD_DIR (empty: the script's default), where @T@
// stands for that folder too.
struct TRefusalCase
{
    const char* name;
    const char* checkout;
    const char* buildFolder;
    const char* line;
};
void PrintTo(const TRefusalCase& refusal, std::ostream* out)
{
    *out << refusal.name;
}
const TRefusalCase kRefusals[] = {
    {"TheCheckout", "co", ".", "@S@: the build folder @C@/\\. is the checkout@N@"},
    {"TheFolderAboveIt", "co", "..", "@S@: the build folder @C@/\\.\\. holds the checkout@N@"},
    {"TheFolderAboveItThroughAFolderToBeMade", "co", "made/../..",
     "@S@: the build folder @C@/made/\\.\\./\\.\\. holds the checkout@N@"},
    {"ALinkToTheCheckout", "co", "@T@/link", "@S@: the build folder @T@/link is the checkout@N@"},
    {"AFolderOfTheCheckoutsGit", "co", ".git/build",
     "@S@: the build folder @C@/\\.git/build lies in a \\.git folder@N@"},
    {"AnotherRepositorysWorkTree", "co", "@T@/other",
     "@S@: the build folder @T@/other holds a \\.git \\(a repository's files\\)@N@"},
    // No folder can be made there: said before any work, not once mkdir
    // fails after the set-up.
    {"AFile", "co", "@T@/notes.txt",
     "@S@: the build folder @T@/notes\\.txt cannot be made: @T@/notes\\.txt is not a folder"},
    {"AFolderUnderALinkThatLeadsNowhere", "co", "@T@/gone/build",
     "@S@: the build folder @T@/gone/build cannot be made: @T@/gone is not a folder"},
    {"ACheckoutWithABracketThatIsNotClosed", "demo [draft", "",
     "@S@: CMake cannot build in a folder whose path holds any of \" # ; \\\\ \\| < > \\$\\{ \\$\\( \\$ENV\\{ "
     "\\$CACHE\\{ or a line break, or not as many \\[ as \\]: '@C@'"},
    {"ABuildFolderWithABracketThatOpensNone", "co", "build ]1",
     "@S@: CMake cannot build in a folder whose path holds any of \" # ; \\\\ \\| < > \\$\\{ \\$\\( \\$ENV\\{ "
     "\\$CACHE\\{ or a line break, or not as many \\[ as \\]: '@C@/build \\]1'"},
};

using TRefusalRun = std::tuple<TRefusalCase, const char*>;
class RunCommandsRefuse : public ::testing::TestWithParam<TRefusalRun>
{
};
} // namespace

// The run command and the test command build only in a folder of their
// own: a build folder that is the checkout (named as such or through a
// link), holds it (also through a folder still to be made), lies in its
// .git or holds another .git is refused in one line on standard error,
// exit code 1, before any work: no set-up, no configure, and every file of
// the checkout and around it is still there as it was (each of those
// folders holds a cache of another generator, which the scripts once
// emptied). So is a build folder that cannot be made (a file there or on
// its way), and a checkout or a build folder whose path CMake cannot take
// (a "[" that no "]" closes, a "]" that closes none). The scripts run are
// copies in a scratch checkout.
TEST_P(RunCommandsRefuse, ABuildFolderNotOfItsOwnInOneLineTouchingNothing)
{
    const TRefusalCase& refusal = std::get<0>(GetParam());
    const std::string script = std::get<1>(GetParam());
    TempDir dir("qvrunrefuse");
    const std::string checkout = MakeScratchCheckout(dir, refusal.checkout);
    ASSERT_NE(checkout, "");
    const std::string top = std::filesystem::path(checkout).parent_path().string();
    // Should a script go on, its set-up notes that it ran, and its build
    // puts a stand-in of the player in the build folder.
    std::string standIns;
    const std::string setUpRan = dir.Path("set-up-ran");
    const std::string player = dir.Path("stand-in-player/player");
    ASSERT_TRUE(WriteStandInPlayer(player, "", 0));
    ASSERT_TRUE(MakeStandIns(dir, nullptr, "", true, standIns, ": >" + ShellQuoted(setUpRan), "",
                             BuildsTheStandInPlayer(player)));
    const auto put = [](std::string text, const std::string& mark, const std::string& value) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
        return text;
    };
    const std::string build = put(refusal.buildFolder, "@T@", top);
    const std::string listing = Listing(top);
    const TRunCleanup cleanup(dir.Root());
    TRunCommand run(dir, "", true, standIns, {"QV_BUILD_DIR=" + build}, checkout + "/scripts/" + script);
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Wait(), 1) << run.Output() << run.Errors();
    std::string line = put(refusal.line, "@S@", RegexQuoted(script));
    line = put(line, "@C@", RegexQuoted(checkout));
    line = put(line, "@T@", RegexQuoted(top));
    line = put(line, "@N@", RegexQuoted(": these scripts build only in a folder of their own"));
    EXPECT_TRUE(std::regex_match(run.Errors(), std::regex(line + "\n"))) << run.Errors();
    EXPECT_EQ(run.Output(), "");
    EXPECT_EQ(Listing(top), listing);
    EXPECT_FALSE(std::filesystem::exists(setUpRan)) << "the set-up ran";
    EXPECT_FALSE(std::filesystem::exists(standIns + kCmakeLog)) << ReadText(standIns + kCmakeLog);
    EXPECT_EQ(ProcessesOfRun(dir.Root(), true), "");
}

INSTANTIATE_TEST_SUITE_P(Folders, RunCommandsRefuse,
                         ::testing::Combine(::testing::ValuesIn(kRefusals),
                                            ::testing::Values("run-demo.sh", "test.sh")),
                         [](const ::testing::TestParamInfo<TRefusalRun>& info) {
                             const std::string script = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (script == "test.sh" ? "ByTheTestCommand" : "ByTheRunCommand");
                         });

// Either command, started as `bash scripts/...` in its checkout, works in
// that checkout whatever CDPATH names: with a folder there that holds a
// scripts folder too, a `cd scripts/..` would go there instead. Here the
// build folder "." is refused as the checkout, naming the right one.
TEST(RunCommandsCheckout, IsTheFolderAboveTheScriptWhateverCdpathSays)
{
    TempDir dir("qvruncdpath");
    const std::string checkout = MakeScratchCheckout(dir, "co");
    ASSERT_NE(checkout, "");
    const std::string decoy = dir.Path("decoy");
    std::filesystem::create_directories(decoy + "/scripts");
    std::string standIns;
    const std::string setUpRan = dir.Path("set-up-ran");
    ASSERT_TRUE(MakeStandIns(dir, nullptr, "", true, standIns, ": >" + ShellQuoted(setUpRan)));
    const TRunCleanup cleanup(dir.Root());
    for (const std::string script : {"run-demo.sh", "test.sh"})
    {
        TRunCommand run(dir, "", true, standIns, {"QV_BUILD_DIR=.", "CDPATH=" + decoy}, "scripts/" + script,
                        checkout);
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), 1) << run.Output() << run.Errors();
        EXPECT_EQ(run.Errors(), script + ": the build folder " + checkout +
                                    "/. is the checkout: these scripts build only in a folder of their own\n");
        EXPECT_EQ(run.Output(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(setUpRan)) << "the set-up ran";
    EXPECT_EQ(ProcessesOfRun(dir.Root(), true), "");
}

namespace
{
// What stands where the run command keeps its note on the last configure
// (build/run-demo.configured): a FIFO, whose open would wait for a writer;
// a folder; a link to a file elsewhere, which a write would empty. Each is
// there before the run; the FIFO also comes while the set-up runs, after
// the run has looked at the folder first.
enum class TNoteKind
{
    Fifo,
    Folder,
    Link
};
struct TNoteCase
{
    const char* name;
    TNoteKind kind;
    bool madeByTheSetUp;
};
void PrintTo(const TNoteCase& note, std::ostream* out)
{
    *out << note.name;
}
class RunDemoNote : public ::testing::TestWithParam<TNoteCase>
{
};

// The function in which the process `pid` waits ("" when it is gone).
std::string WaitsIn(pid_t pid)
{
    return ReadText("/proc/" + std::to_string(pid) + "/wchan");
}
} // namespace

// A note that is no regular file is neither opened nor written: the run
// ends with one line that says so, exit code 1, and leaves the thing as it
// was (a FIFO still a FIFO, the file a link leads to as it was); no
// configure runs. Should the run wait on the FIFO nonetheless, a TERM must
// end it with its stop line, within the bound on a hang. Either way nothing
// of the run is left.
TEST_P(RunDemoNote, OtherThanARegularFileIsRefusedAndNeverHoldsTheRun)
{
    const TNoteCase& note = GetParam();
    TempDir dir("qvrunnote");
    const std::string path = dir.Path("build/run-demo.configured");
    const std::string elsewhere = dir.Path("elsewhere.txt");
    playertest::WriteText(elsewhere, "a file of the user's\n");
    // The set-up's stand-in makes a FIFO (the only kind made there).
    const std::string make = "mkfifo " + ShellQuoted(path);
    const std::string setUpRan = dir.Path("set-up-ran");
    std::string standIns;
    ASSERT_TRUE(MakeStandInBuild(dir, standIns,
                                 ": >" + ShellQuoted(setUpRan) + "\n" + (note.madeByTheSetUp ? make : std::string())));
    if (!note.madeByTheSetUp)
    {
        std::error_code failed;
        if (note.kind == TNoteKind::Fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
        else if (note.kind == TNoteKind::Folder)
            std::filesystem::create_directory(path, failed);
        else
            std::filesystem::create_symlink(elsewhere, path, failed);
        ASSERT_FALSE(failed) << failed.message();
    }
    const TRunCleanup cleanup(dir.Root());
    TRunCommand run(dir, "", true, standIns);
    ASSERT_TRUE(run.Started());
    // A script that waits on the FIFO gets a TERM.
    const auto deadline = hangbound::Deadline();
    while (!run.Ended() && WaitsIn(run.Pid()) != "wait_for_partner" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!run.Ended())
        run.Signal(SIGTERM, false);
    const int code = run.Wait();
    const std::string out = run.Output();
    const std::string err = run.Errors();
    const std::string refused = "run-demo.sh: " + path +
                                " is not a plain file (a link, a FIFO, a folder, ...); these scripts keep their note "
                                "on a configure only in one\n";
    if (code == 143)
    {
        EXPECT_TRUE(std::regex_match(LastOwnLine(out), std::regex("run-demo\\.sh: stopped by SIGTERM during .*")))
            << out << err;
    }
    else
    {
        EXPECT_EQ(code, 1) << out << err;
        EXPECT_EQ(err, refused);
    }
    EXPECT_EQ(std::filesystem::exists(setUpRan), note.madeByTheSetUp);
    EXPECT_FALSE(std::filesystem::exists(standIns + kCmakeLog)) << ReadText(standIns + kCmakeLog);
    const std::filesystem::file_status left = std::filesystem::symlink_status(path);
    switch (note.kind)
    {
    case TNoteKind::Fifo:
        EXPECT_EQ(left.type(), std::filesystem::file_type::fifo);
        break;
    case TNoteKind::Folder:
        EXPECT_EQ(left.type(), std::filesystem::file_type::directory);
        break;
    case TNoteKind::Link:
        EXPECT_EQ(left.type(), std::filesystem::file_type::symlink);
        break;
    }
    EXPECT_EQ(ReadText(elsewhere), "a file of the user's\n");
    EXPECT_EQ(ProcessesOfRun(dir.Root(), true), "");
    ExpectNothingLeftIn(dir.Path("tmp"));
}

INSTANTIATE_TEST_SUITE_P(Notes, RunDemoNote,
                         ::testing::Values(TNoteCase{"AFifo", TNoteKind::Fifo, false},
                                           TNoteCase{"AFifoMadeDuringTheSetUp", TNoteKind::Fifo, true},
                                           TNoteCase{"AFolder", TNoteKind::Folder, false},
                                           TNoteCase{"ALinkToAFileElsewhere", TNoteKind::Link, false}),
                         [](const ::testing::TestParamInfo<TNoteCase>& info) { return info.param.name; });

// A relative TMPDIR is taken against the folder the run command was
// started in, as any program started there takes it: the run's own folder
// is made there (here, where the player runs, reaching a build folder
// whose path is no UTF-8 text through a link), and removed at the end.
TEST(RunDemoPaths, ARelativeTmpdirLiesInTheFolderTheRunWasStartedIn)
{
    TempDir dir("qvruntmp");
    const std::string build = dir.Path("build \xff");
    playertest::WriteText(build + "/demo/demo.qor", "");
    // The stand-in of the player notes the folder it runs in.
    playertest::WriteText(build + "/player", "#!/bin/bash\nmkdir -p \"$QV_TEST_SNAPSHOT\"\n: >\"$QV_TEST_SNAPSHOT/"
                                             "frame1.png\"\npwd -P >" + ShellQuoted(dir.Path("ran-in")) + "\n");
    ASSERT_EQ(chmod((build + "/player").c_str(), 0755), 0);
    const TRunCleanup cleanup(dir.Root());
    TRunCommand run(dir, "", false, "", {"QV_BUILD_DIR=" + build, "TMPDIR=tmp"}, QV_RUN_DEMO_SCRIPT, dir.Root());
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Wait(), 0) << run.Output() << run.Errors();
    EXPECT_TRUE(SaysDone(LastOwnLine(run.Output()), PicturesSaid(dir.Path("shots")))) << run.Output();
    EXPECT_EQ(OwnLines(run.Errors()), std::vector<std::string>()) << run.Errors();
    EXPECT_EQ(ReadText(dir.Path("ran-in")).rfind(dir.Path("tmp/run-demo."), 0), 0u) << ReadText(dir.Path("ran-in"));
    EXPECT_EQ(ProcessesOfRun(dir.Root(), true), "");
    ExpectNothingLeftIn(dir.Path("tmp"));
}

namespace
{
// A run of a stand-in of the player that does not catch TERM until the test
// lets it (a player still in its dynamic loader or its first steps), and
// a TERM sent to the script meanwhile: with the wait QV_TERM_WAIT (none:
// the tests' own, the bound on a hang), the test lets the stand-in catch
// TERM after `holdSeconds` (or never, with -1), and the run ends with exit
// code `exit` and the last line `lastLine` (a regular expression, on
// standard error when it is a refusal; `refused`: before the player).
struct TQuitCase
{
    const char* name;
    const char* termWait;
    int holdSeconds;
    int exit;
    const char* lastLine;
    bool refused = false;
};
void PrintTo(const TQuitCase& quit, std::ostream* out)
{
    *out << quit.name;
}
class RunDemoQuit : public ::testing::TestWithParam<TQuitCase>
{
};

// How long the run command waits, by itself, for a player to catch TERM.
constexpr int kRunCommandsOwnTermWait = 60;

const TQuitCase kQuits[] = {
    // Caught later than the run command's own wait: the player still quits
    // as at a quit (a sanitizer build of it on a busy machine can take that
    // long to start).
    {"APlayerThatCatchesTermAfterMoreThanAMinuteQuits", nullptr, kRunCommandsOwnTermWait + 5, 0,
     "run-demo\\.sh: done in [0-9]+ s; the player quit before its first picture"},
    // Never caught: it gets TERM once the wait is over, and ends by it.
    {"APlayerThatNeverCatchesTermGetsItAfterTheWait", "1", -1, 143,
     "run-demo\\.sh: the player ended with exit code 143 after [0-9]+ s"},
    {"AWaitThatIsNoCountOfSecondsIsRefused", "1e3", -1, 1,
     "run-demo\\.sh: QV_TERM_WAIT is not a count of seconds: '1e3'", true},
};
} // namespace

// A signal to the run is handed on to the player as TERM once the player
// catches TERM, however late that is within the wait; a player that never
// does gets it once the wait is over. The run leaves nothing behind.
TEST_P(RunDemoQuit, IsHandedOnToThePlayerAsTheWaitSays)
{
    const TQuitCase& quit = GetParam();
    TempDir dir("qvrunquit");
    const std::string build = dir.Path("build");
    const std::string go = dir.Path("go");
    const std::string runs = dir.Path("player-runs");
    const std::string quits = dir.Path("player-quits");
    playertest::WriteText(build + "/demo/demo.qor", "");
    // The stand-in waits until the test makes the file `go` (up to the bound
    // on a hang), and only then catches TERM (as a quit). It waits in
    // sleep, not in the shell's read, during which bash catches TERM.
    const std::string looks = std::to_string(hangbound::kSeconds * 10);
    playertest::WriteText(build + "/player", "#!/bin/bash\nquits=" + ShellQuoted(quits) + "\n: >" +
                                                 ShellQuoted(runs) + "\nfor ((i = 0; i < " + looks +
                                                 "; i++)); do\n  if [ -e " + ShellQuoted(go) +
                                                 " ]; then break; fi\n  sleep 0.1\ndone\n"
                                                 "trap ': >\"$quits\"; exit 0' TERM\n"
                                                 "while :; do sleep 0.1; done\n");
    ASSERT_EQ(chmod((build + "/player").c_str(), 0755), 0);
    std::vector<std::string> extra = {"QV_BUILD_DIR=" + build};
    if (quit.termWait)
        extra.push_back(std::string("QV_TERM_WAIT=") + quit.termWait);
    const TRunCleanup cleanup(dir.Root());
    TRunCommand run(dir, "", false, "", extra);
    ASSERT_TRUE(run.Started());
    if (!quit.refused)
    {
        ASSERT_TRUE(WaitUntil([&] { return run.Ended() || std::filesystem::exists(runs); }));
        ASSERT_FALSE(run.Ended()) << run.Output() << run.Errors();
        run.Signal(SIGTERM, false);
        if (quit.holdSeconds >= 0)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(quit.holdSeconds);
            while (!run.Ended() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(run.Ended()) << "the player got TERM before it caught it:\n" << run.Output() << run.Errors();
            playertest::WriteText(go, "");
        }
    }
    EXPECT_EQ(run.Wait(), quit.exit) << run.Output() << run.Errors();
    const std::string out = run.Output();
    const std::string err = run.Errors();
    const std::string last = LastOwnLine(quit.refused ? err : out);
    EXPECT_TRUE(std::regex_match(last, std::regex(quit.lastLine))) << "last line: " << last << "\n" << out << err;
    EXPECT_EQ(std::filesystem::exists(runs), !quit.refused);
    EXPECT_EQ(std::filesystem::exists(quits), quit.exit == 0);
    EXPECT_EQ(StrayLines(out), "");
    EXPECT_EQ(StrayLines(err), "");
    EXPECT_EQ(ProcessesOfRun(dir.Root(), true), "");
    ExpectNothingLeftIn(dir.Path("tmp"));
}

INSTANTIATE_TEST_SUITE_P(Waits, RunDemoQuit, ::testing::ValuesIn(kQuits),
                         [](const ::testing::TestParamInfo<TQuitCase>& info) { return info.param.name; });
