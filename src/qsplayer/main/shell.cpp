#include "qsplayer/main/shell.h"

#include "baselib/charholder.h"
#include "baselib/clock.h"
#include "baselib/composedfileManager.h"
#include "baselib/file.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "baselib/utils.h"
#include "datastruct/dump.h"
#include "datastruct/id.h"
#include "datastruct/object.h"
#include "datastruct/tableids.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/picture.h"
#include "mmedialib/ffmpegLog.h"
#include "mmedialib/movie_ffmpeg.h"
#include "mmedialib/soundInterface.h"
#include "mmedialib/soundStream.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/control/gameControlEvth.h"
#include "qsplayer/main/boxChild.h"
#include "qsplayer/main/configfile.h"
#include "qsplayer/main/frameInput.h"
#include "qsplayer/main/lostDisplay.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/platformPaths.h"
#include "qsplayer/main/soundSettings.h"
#include "qsplayer/main/playerLog.h"
#include "qsplayer/main/startup.h"
#include "qsplayer/main/testInput.h"
#include "qsplayer/main/visibleWindow.h"
#include "qsplayer/main/window.h"
#include "qsplayer/objects/animationModelHooks.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qsplayer/objects/textGame.h"
#include "qsplayer/scripting/playercommands.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <SDL.h>
#include <wx/init.h>

#include <malloc.h>
#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

wxSize surfaceSize(640, 480);

namespace
{
TPlayerLog s_log;
bool s_noDialogs = false;
// The sound manager was given the start-up volumes: only then are they
// written back at exit.
bool s_volumesHanded = false;
bool s_cleanedUp = false;
// The log file of the command line ("lf") was refused or could not be
// opened: the default log is used.
bool s_logFileRefused = false;
// Why the start failed when the game is not to blame (the window cannot be
// had): said instead of the message that blames the game file.
wxString s_windowFailure;
// How long a wait for the next event (a hidden window's) lasts at most: a
// quit signal wakes no wait of the platform layer's, so the wait looks up
// now and then.
constexpr int kQuitLookMs = 100;
// The start failed on a game file that was opened and read: it is no game
// (no container, a broken project). Only then does the failed start's
// message say that the game file is missing or corrupted.
bool s_gameFileIsNoGame = false;

// Test hooks.
wxString s_snapshotFolder;
// The folder of the test hooks' files: QV_TEST_SNAPSHOT's, taken against the
// folder the player was started in (the game's folder becomes the working
// directory later), or that folder itself.
wxString s_testOutputFolder;
long s_framesToRun = -1;
long s_framesRun = 0;
TTestInput s_testInput;
// The last frame whose scripted input was pushed.
long s_inputPushed = 0;
// The file name of a "fade" line waiting for the next transition to black.
wxString s_fadePicture;
// QV_TEST_FRAME_MS: every timer of the player reads a clock that advances
// this many milliseconds after each frame (and each picture of a scene
// transition), so that a scripted run sees the same game whatever the
// machine's load; the frames are not paced.
long s_frameMs = 0;
std::unique_ptr<TTestClock> s_frameClock;

void SaveMoviePicture(const wxString& movie, double seconds);

void ReadTestHooks()
{
    const char* folder = std::getenv("QV_TEST_SNAPSHOT");
    s_snapshotFolder = folder && *folder ? TextFromUtf8(folder) : wxString();
    s_testOutputFolder = AbsoluteFolder(s_snapshotFolder.empty() ? wxString(".") : s_snapshotFolder,
                                        WorkingDirectory());
    TMovie::pictureHook = s_snapshotFolder.empty() ? nullptr : SaveMoviePicture;
    const char* frames = std::getenv("QV_TEST_FRAMES");
    long count = -1;
    s_framesToRun = frames && TextFromUtf8(frames).ToLong(&count) && count >= 0 ? count : -1;
    const char* frameMs = std::getenv("QV_TEST_FRAME_MS");
    long ms = 0;
    if (frameMs && TextFromUtf8(frameMs).ToLong(&ms) && ms >= 1 && ms <= 1000)
    {
        s_frameMs = ms;
        s_frameClock = std::make_unique<TTestClock>();
        // Random sequences (the game's values and scripts, the particles)
        // start from the fixed clock's seconds, not the machine's time: two
        // runs of the same script draw the same numbers.
        TClock::SetSeedsFromClock(true);
        // The stop stopwatches, started by the static initialisers on the
        // machine's clock, measure the stop that lasts from the start (the
        // player starts as in a menu) on the fixed clock: read across the
        // two clocks, they would shift the first playable scene's
        // animation timers by how long the machine has been up.
        TGameControl::s_stopTime.SetTime();
        TGText::s_stopTime.SetTime();
    }
}

// After a frame, or a picture of a scene transition, on the fixed clock.
void AdvanceFrameClock()
{
    if (s_frameClock)
        s_frameClock->Advance(s_frameMs);
}

// QV_TEST_INPUT: false (logged and on standard error) when the file is set
// but cannot be read or has a bad line.
bool ReadTestInput()
{
    const char* path = std::getenv("QV_TEST_INPUT");
    if (!path || !*path)
        return true;
    wxString error;
    if (s_testInput.Load(AbsolutePath(TextFromUtf8(path), WorkingDirectory()), error))
        return true;
    QLOG_ERROR("QV_TEST_INPUT: %s", error);
    std::fprintf(stderr, "QV_TEST_INPUT: %s\n", error.utf8_string().c_str());
    return false;
}

// The scripted input of the coming frame enters SDL's queue, once per frame.
void PushTestInput()
{
    const long frame = s_framesRun + 1;
    if (s_testInput.IsEmpty() || frame == s_inputPushed)
        return;
    s_inputPushed = frame;
    for (SDL_Event event : s_testInput.EventsOf(frame, g_displayedArea, renderSize))
    {
        if (SDL_PushEvent(&event) < 0)
            QLOG_WARNING("QV_TEST_INPUT: an event of frame %ld cannot be pushed: %s", frame,
                         TextFromUtf8(SDL_GetError()));
    }
}

// Saves the last finished frame as the window shows it (in full screen the
// scaled picture with its bars) under the test hook's folder and prints the
// path. Scripted snapshots (`always`) go to the
// working directory when no folder is set.
void SaveTestSnapshot(const wxString& name, bool always = false)
{
    if ((s_snapshotFolder.empty() && !always) || !graphics)
        return;
    TPictureIO picture;
    const wxString path = s_testOutputFolder + name;
    if (MakeFolder(wxFileName(path).GetPath()) && graphics->GetWindowSnapshot(picture) &&
        picture.SavePicture(wxFileName(path), false))
    {
        std::printf("snapshot: %s\n", path.utf8_string().c_str());
        std::fflush(stdout);
    }
    else
        QLOG_WARNING("The snapshot '%s' could not be saved.", path);
}

// The movie picture hook while snapshots are asked for: the first picture
// shown in each second of a movie is saved as <movie>-<second>.png (a
// movie played again starts over).
wxString s_movieShot;
long s_movieSecond = -1;

void SaveMoviePicture(const wxString& movie, double seconds)
{
    if (!(seconds >= 0))
        return;
    const long second = static_cast<long>(std::floor(seconds));
    if (movie != s_movieShot || second < s_movieSecond)
    {
        s_movieShot = movie;
        s_movieSecond = -1;
    }
    if (second <= s_movieSecond)
        return;
    s_movieSecond = second;
    SaveTestSnapshot(wxString::Format("%s-%ld.png", movie, second));
}

// The text form of the game database after a frame (QV_TEST_INPUT "dump").
void SaveTestDump(const wxString& name)
{
    const wxString path = s_testOutputFolder + name;
    wxString text;
    if (g_pGameControl && g_pGameControl->GetQuorvellan())
        DumpDatabase(*g_pGameControl->GetQuorvellan(), text);
    const std::string bytes = text.utf8_string();
    TFile file;
    if (MakeFolder(wxFileName(path).GetPath()) && file.OpenWrite(wxFileName(path)) &&
        file.WriteMem(bytes.data(), static_cast<unsigned long>(bytes.size())) && file.Close())
    {
        std::printf("dump: %s\n", path.utf8_string().c_str());
        std::fflush(stdout);
    }
    else
        QLOG_WARNING("The dump '%s' could not be saved.", path);
}

// The transition hook while a "fade" line waits: the black picture that
// ends the next fade to black (or closing iris) is saved under its name.
void SaveFadePicture(TFadeEnum kind, float progress)
{
    // A transition runs its pictures until its duration has passed: on the
    // fixed clock each picture takes a frame's time.
    AdvanceFrameClock();
    if (s_fadePicture.empty() || progress < 1.0f || (kind != eFadeOut && kind != eTunnelEffectOut))
        return;
    SaveTestSnapshot(s_fadePicture + ".png", true);
    s_fadePicture.clear();
}

// True when a test hook saves the picture of the frame `frame`.
bool SnapshotAfter(long frame)
{
    if (frame == 1 && !s_snapshotFolder.empty())
        return true;
    const std::vector<TTestInput::TLine> lines = s_testInput.OutputsOf(frame);
    return std::any_of(lines.begin(), lines.end(),
                       [](const TTestInput::TLine& line) { return line.kind == TTestInput::eSnapshot; });
}

// The game's picture drawn again for a read-back of a frame that was not
// kept (TGraphicsInterface::redrawHook).
void RedrawGame()
{
    if (g_pGameControl)
        g_pGameControl->Draw(false);
}

// The snapshots, dumps, saves and loads after the frame just drawn; a fade
// line waits for the next transition.
void SaveTestOutputs(long frame)
{
    for (const TTestInput::TLine& line : s_testInput.OutputsOf(frame))
    {
        if (line.kind == TTestInput::eSnapshot)
            SaveTestSnapshot(line.text + ".png", true);
        else if (line.kind == TTestInput::eDump)
            SaveTestDump(line.text + ".txt");
        else if (line.kind == TTestInput::eFade)
        {
            s_fadePicture = line.text;
            TGraphicsInterface::transitionHook = SaveFadePicture;
        }
        else
            RunTestSavegameLine(line.kind == TTestInput::eSave, static_cast<int>(line.number));
    }
}

// A warning in the log and on standard error: the start-up's warnings are
// about what the user asked for (the command line, "config.ini"), which is
// not ignored without a word where the user asked.
void SayWarning(const wxString& text)
{
    QLOG_WARNING("%s", text);
    std::fprintf(stderr, "%s\n", text.utf8_string().c_str());
    std::fflush(stderr);
}

void LogWarnings(const TStartup& startup, size_t& logged)
{
    for (; logged < startup.warnings.size(); ++logged)
        SayWarning(startup.warnings[logged]);
}

// `text` ending as a sentence does.
wxString Sentence(const wxString& text)
{
    if (text.empty() || text.EndsWith(".") || text.EndsWith("!") || text.EndsWith("?"))
        return text;
    return text + ".";
}

// Why no game file is named (neither the command line nor the "config.ini"
// of the executable's folder names one).
wxString NoGameNamed(const wxString& resources)
{
    const wxString config = resources + "/config.ini";
    if (wxFileName::FileExists(config))
        return wxString::Format("No game file is named: the command line names none, and '%s' names none.", config);
    return wxString::Format("No game file is named: the command line names none, and there is no '%s' to name one.",
                            config);
}

// A language asked for (command line or "config.ini") that the game does
// not have is said: the game plays in its first language instead.
void CheckLanguage(TQuorvellanGame& database, const wxString& language)
{
    if (language.empty())
        return;
    TQList languages;
    database.GetList(eLanguages, languages, false);
    wxString names;
    for (const TQuorvellanObject* candidate : languages)
    {
        const wxString name = candidate->GetName().c_str();
        if (name == language)
            return;
        names += (names.empty() ? "" : ", ") + name;
    }
    if (languages.empty())
        return;
    SayWarning(wxString::Format("The game has no language %s (its languages: %s); it plays in %s.",
                                QuotedValue(language), names, languages.front()->GetName().c_str()));
}

// The frame's calls to the game, the renderer and the sound manager.
class TShellFrameTarget : public TFrameTarget
{
public:
    void ProcessMessage(TMessageEnum message, const wxPoint& position) override
    {
        g_pGameControl->ProcessMessage(message, position);
    }
    bool GetClearMessage() override { return g_pGameControl->GetClearMessage(); }
    void Update() override { g_pGameControl->Update(); }
    void HandleKeyHit(const wxString& text, int keyCode, unsigned short modifiers) override
    {
        g_pGameControl->HandleKeyHit(text, keyCode, modifiers);
    }
    void HandleKeyRelease(const wxString& text, int keyCode, unsigned short modifiers) override
    {
        g_pGameControl->HandleKeyRelease(text, keyCode, modifiers);
    }
    void Draw() override
    {
        // A frame whose picture a test hook saves after the swap is kept.
        const bool read = SnapshotAfter(s_framesRun + 1);
        const bool kept = read && graphics && graphics->KeepFrames(true);
        g_pGameControl->Draw(true);
        if (read && graphics)
            graphics->KeepFrames(kept);
        ++s_framesRun;
        if (s_framesRun == 1)
            SaveTestSnapshot("frame1.png");
        SaveTestOutputs(s_framesRun);
        AdvanceFrameClock();
        if (s_framesToRun >= 0 && s_framesRun >= s_framesToRun)
            TerminateApplication();
    }
    bool GetQuitGame() override { return g_pGameControl->GetQuitGame(); }
    void Mute(bool mute) override
    {
        if (TSoundInterface* sound = g_pGameControl->GetSoundManager())
            sound->Mute(mute);
    }
    void ResizeScene(const wxSize& window) override
    {
        if (graphics)
            graphics->ResizeScene(window, renderSize, g_displayedArea);
    }
};

class TSDLFramePlatform : public TFramePlatform
{
public:
    unsigned short ModifierState() override { return static_cast<unsigned short>(SDL_GetModState()); }
    void WarpPointer(int x, int y) override
    {
        if (QSPlayerWindow)
            SDL_WarpMouseInWindow(QSPlayerWindow, x, y);
    }
    void Sleep(int milliseconds) override
    {
        if (!s_frameClock)
            SDL_Delay(static_cast<Uint32>(milliseconds));
    }
    // The next frame takes a quit signal that came meanwhile.
    void WaitForEvent() override { SDL_WaitEventTimeout(nullptr, kQuitLookMs); }
};

TFrameInput& FrameInput()
{
    static TFrameInput input(AppStatus, isProgramLooping, GameMinDownTime, g_displayedArea, renderSize);
    return input;
}

TQuorvellanGame* GameDatabase()
{
    return g_pGameControl ? g_pGameControl->GetQuorvellan() : nullptr;
}

wxSize DesktopSize()
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return wxSize(0, 0);
    return wxSize(mode.w, mode.h);
}

TConfigReader ConfigReader()
{
    return [](const wxString& folder, const TConfigSlots& slots) { LoadConfigFile(folder, slots); };
}

// The volumes go back to "config.ini" at the end, once the start-up has
// handed them to the sound manager.
void WriteVolumesBack()
{
    TSoundInterface* sound = g_pGameControl ? g_pGameControl->GetSoundManager() : nullptr;
    if (sound && s_volumesHanded)
        WriteVolume(g_localAppDir, sound->GetMusicVolume(), sound->GetSoundVolume(), sound->GetSpeechVolume(),
                    sound->GetMovieVolume(), sound->GetGlobalVolume());
}

// The X server went away: nothing can be drawn or closed on it any more.
// The player ends as at a quit as far as that goes without the display, on
// whichever thread met the loss (the main thread, or a cut-scene's thread
// that woke it; see TMasterControl::EndSound): the volumes are written; a
// playing cut-scene lets go of the sound manager for good (its audio
// thread stops its sound and leaves), then the sound manager goes (its
// destructor stops the streaming thread), and only then the audio device
// closes, for good: a cut-scene's thread that asks for it later finds none.
// The log is flushed, not closed: the main thread may be writing a line at
// the same moment. The handler then ends the process with
// kLostDisplayExitCode.
void EndAtLostDisplay(const char* display)
{
    QLOG_ERROR("The connection to the X server %s was lost; the player ends.",
               TextFromUtf8(QuotedValue(display)));
    if (g_pGameControl)
    {
        WriteVolumesBack();
        if (g_pGameControl->EndSound())
            soundengine::priv::AudioDevice::shutDown();
        else
            QLOG_WARNING("The cut-scene's sound did not stop; the audio device is left to the end of the process.");
    }
    TLog::Flush();
}

// Sets `handler` as the handler of `signal`, no signal blocked while it
// runs; `flags` as sigaction takes them. Async-signal-safe.
void SetHandler(int signal, void (*handler)(int), int flags)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

// A write to a pipe whose reader has gone fails with EPIPE; the signal
// that comes with it does nothing.
void OnBrokenPipe(int)
{
}

// A quit signal is taken at the next frame, or once the game's load is done
// (the platform layer's quit event). Should the player be held up where it
// stands meanwhile (a file system that does not answer, a game script that
// waits), it ends where it stands after this many seconds, with exit code
// 0 and a line on standard error. A load that goes on normally ends well
// before. The clean-up that follows the quit gets the same grace anew
// (RestartQuitDeadline), so that a load that took most of it does not cut
// the clean-up short.
constexpr unsigned kQuitGraceSeconds = 30;
constexpr char kQuitCutShort[] =
    "The player did not end within 30 s of the quit signal and was ended where it stood.\n";
static_assert(kQuitGraceSeconds == 30, "the line above names the grace");

// The signals that quit the player: SIGTERM, SIGINT and SIGHUP (the
// terminal closed, the user logged out).
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

const char* QuitSignalName(int signal)
{
    return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
}

// A quit signal came: set by OnQuitSignal, taken on the main thread by
// DeliverQuitSignal.
volatile sig_atomic_t s_quitSignalled = 0;
volatile sig_atomic_t s_quitDeadlineSet = 0;
// The quit signal is in the platform layer's queue as its quit event.
bool s_quitDelivered = false;

void EndAtQuitDeadline(int)
{
    // Only async-signal-safe calls: the player may be held anywhere. A
    // standard error that would hold the line up (a full pipe) gets none.
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) == 1 && (out.revents & POLLOUT))
    {
        const ssize_t written = write(STDERR_FILENO, kQuitCutShort, sizeof kQuitCutShort - 1);
        (void)written;
    }
    _exit(0);
}

// The player's process (CatchQuitSignals notes it).
pid_t s_playerProcess = 0;

// The player's own handler of the quit signals, from the first line of
// main to the end: it notes the quit (the main thread takes it at its next
// look, DeliverQuitSignal), ends a message box that is shown (the wait for
// it would hold the player up until the deadline) and sets the deadline.
// A process forked from the player without an exec (the box's own child)
// has the handler too, and none of the player's ways to quit: it ends at
// once. Async-signal-safe.
void OnQuitSignal(int number)
{
    if (getpid() != s_playerProcess)
        _exit(128 + number);
    const int savedErrno = errno;
    s_quitSignalled = 1;
    EndBoxChild();
    // The end after a lost display has its own deadline and exit code.
    if (!s_quitDeadlineSet && !IsEndingForLostDisplay())
    {
        s_quitDeadlineSet = 1;
        SetHandler(SIGALRM, EndAtQuitDeadline, 0);
        alarm(kQuitGraceSeconds);
    }
    errno = savedErrno;
}

// The player has got to the quit and begins its clean-up: a deadline that a
// quit signal set runs from here on anew. The end after a lost display
// keeps its own.
void RestartQuitDeadline()
{
    if (s_quitDeadlineSet && !IsEndingForLostDisplay())
        alarm(kQuitGraceSeconds);
}

// Hands a quit signal that came to the platform layer's queue as its quit
// event, once: the frame loop, the cut-scene player and the start's looks
// take it there as they take a closed window. Nothing happens before the
// queue exists (the quit waits for it). Main thread.
void DeliverQuitSignal()
{
    if (!s_quitSignalled || s_quitDelivered || !SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    s_quitDelivered = SDL_PushEvent(&quit) == 1;
}

// The quit signals whose handler is the player's (those not ignored when
// it started).
bool s_quitSignalHandled[NSIG] = {};

// Puts the player's handler back on a quit signal whose handler a
// library's start replaced, and says so.
void KeepQuitHandlers(const char* during)
{
    for (const int signal : kQuitSignals)
    {
        struct sigaction current;
        if (!s_quitSignalHandled[signal] || sigaction(signal, nullptr, &current) != 0 ||
            (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == OnQuitSignal))
            continue;
        SetHandler(signal, OnQuitSignal, SA_RESTART);
        QLOG_WARNING("The handler of %s was replaced during %s; the player's own is set again.",
                     QuitSignalName(signal), during);
    }
}

// A child's end must be seen: the model reader's child is waited for, and
// its exit status and the kernel's figures of its use decide whether its
// model is taken. A launcher that ignored SIGCHLD would hand that setting
// on, and the kernel would then reap every child unseen.
void SeeChildrenEnd()
{
    struct sigaction current;
    if (sigaction(SIGCHLD, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        signal(SIGCHLD, SIG_DFL);
}

// The files the player writes in the settings folder and its savegame
// folder: "config.ini", "savegameNN.dat" and "bookmarkNN.dat".
bool IsPlayersOwnFile(const std::string& name)
{
    if (name == "config.ini")
        return true;
    for (const char* kind : {"savegame", "bookmark"})
    {
        const size_t prefix = std::strlen(kind);
        if (name.size() <= prefix + 4 || name.compare(0, prefix, kind) != 0 ||
            name.compare(name.size() - 4, 4, ".dat") != 0)
            continue;
        const std::string number = name.substr(prefix, name.size() - prefix - 4);
        if (number.find_first_not_of("-0123456789") == std::string::npos)
            return true;
    }
    return false;
}

// The savegames' and the settings' temporary files that a run ended between
// writing and renaming them left behind (its process is gone). The settings
// folder may be the game file's own folder (a game without a name): only
// the player's own file names are looked at.
void RemoveLeftTemporaryFiles()
{
    int removed = 0;
    for (const wxString& folder : {TMSavegame::GetSaveGameDirectory(), g_localAppDir})
        if (!folder.empty())
            removed += RemoveStaleReplacementFiles(folder, IsPlayersOwnFile);
    if (removed > 0)
        QLOG_MESSAGE("%d temporary files of an earlier run were removed.", removed);
}

// Where a failed start's message sends the reader.
wxString LogPlace()
{
    return s_log.GetPath().empty() ? wxString("the standard error output") : s_log.GetPath();
}
} // namespace

std::unique_ptr<TFrameTarget> MakeShellFrameTarget()
{
    return std::make_unique<TShellFrameTarget>();
}

bool RunTestSavegameLine(bool save, int slot)
{
    const bool ok = g_pGameControl && (save ? g_pGameControl->SaveGame(slot) : g_pGameControl->LoadGame(slot));
    if (!ok)
        QLOG_ERROR("%s of the savegame slot %d failed: %s.", save ? "The save" : "The load", slot,
                   g_pGameControl ? g_pGameControl->GetSavegameFailure() : wxString("no game is loaded"));
    std::printf("%s %d: %s\n", save ? "save" : "load", slot, ok ? "ok" : "failed");
    std::fflush(stdout);
    return ok;
}

namespace
{
// The box's title and message as one line: the title goes first unless the
// message begins with it ("Init failed, could not load game." is not said
// after "Init failed: ").
wxString BoxInOneLine(const wxString& title, const wxString& message)
{
    wxString line = message.StartsWith(title) ? message : title + ": " + message;
    line.Replace("\n", " ");
    return line;
}

// The box's title and message in one line of standard error.
void SayBoxInOneLine(const wxString& title, const wxString& message)
{
    std::fprintf(stderr, "%s\n", BoxInOneLine(title, message).utf8_string().c_str());
    std::fflush(stderr);
}

// The platform layer's error box; false when it cannot be shown, or was
// ended by a quit signal (none is shown after one) or by the loss of the X
// server (the player then ends as at a lost display). The box is shown by
// a child process while this thread waits for it (see boxChild.h).
bool ShowBox(const wxString& title, const wxString& message)
{
    const SDL_MessageBoxButtonData button = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"};
    const std::string titleText = title.utf8_string();
    const std::string messageText = message.utf8_string();
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR;
    box.window = nullptr;
    box.title = titleText.c_str();
    box.message = messageText.c_str();
    box.numbuttons = 1;
    box.buttons = &button;
    box.colorScheme = nullptr;
    int pressed = 0;
    const bool watched = BeginBoxChildWatch();
    if (!watched)
        QLOG_WARNING("The message box is shown without a watch of its process: a quit signal waits for it.");
    if (s_quitSignalled)
    {
        EndBoxChildWatch();
        QLOG_MESSAGE("A quit signal came; the message box '%s' is not shown.", title);
        return false;
    }
    const bool shown = SDL_ShowMessageBox(&box, &pressed) == 0;
    EndBoxChildWatch();
    if (shown)
        return true;
    if (s_quitSignalled)
        QLOG_MESSAGE("A quit signal came while the message box '%s' was shown; the box was closed.", title);
    // The box's process met the loss of the server and ended.
    if (IsDisplayGone())
        EndForLostDisplay();
    return false;
}

// A start that fails says why in one record of the log and in one line of
// standard error, also when its box is shown (a start from a terminal, a
// box nobody sees); the line and the box send the reader to the log.
void FailStart(const wxString& title, const wxString& message)
{
    QLOG_ERROR("%s", BoxInOneLine(title, message));
    const wxString withPlace = message + "\nFor more info view " + LogPlace() + ".";
    SayBoxInOneLine(title, withPlace);
    if (!s_noDialogs)
        ShowBox(title, withPlace);
}
} // namespace

void ShowMessageBox(const wxString& title, const wxString& message)
{
    if (s_noDialogs)
    {
        QLOG_ERROR("%s: %s", title, message);
        SayBoxInOneLine(title, message);
        return;
    }
    if (!ShowBox(title, message))
        SayBoxInOneLine(title, message);
}

void TerminateApplication()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    if (SDL_PushEvent(&quit) < 0)
    {
        QLOG_ERROR("SDL_QUIT event can't be pushed: %s\n", TextFromUtf8(SDL_GetError()));
        // The frame under way (the game's own call) cannot be cleaned up
        // from here: the process ends where it stands, its log written.
        s_log.CloseAndExit(1);
    }
}

bool Init(wxSize& windowSize, wxSize& renderSizeOut, int argc, wxCmdLineParser& commandLine)
{
    SDL_StartTextInput();
    Vflags = eWindowOpenGL | eWindowShown;
    TLog::SetLevel(10000);
    const TPlatformFolders folders = TPlatformFolders::FromEnvironment();

    TStartup startup = BeginStartup(argc >= 2 ? &commandLine : nullptr, ConfigReader(), folders.resources,
                                    WorkingDirectory());
    TStartupSettings& settings = startup.settings;
    if (s_logFileRefused)
    {
        settings.logFileGiven = false;
        settings.logFile.clear();
    }
    size_t warningsLogged = 0;
    LogWarnings(startup, warningsLogged);
    g_localAppDir = startup.settingsFolder;
    TLog::SetLevel(static_cast<int>(settings.logLevel));

    // FFmpeg's messages (a picture's scaling included) go to the log.
    media::RouteFFmpegMessagesToLog();
    new THGameControl();
    InstallModelAnimationHooks();
    TQuorvellan::SetQorPlayerMode(true);
    // The video player keeps the window state up to date while a cut scene
    // plays: the three bools as its three status bytes.
    static_assert(sizeof(TAppStatus) == 3, "three status bytes");
    g_pGameControl->SetWindowStatus(reinterpret_cast<unsigned char*>(&AppStatus));
    g_pGameControl->SetMovieKey(PlayerKeySettings().GetMovieKey());

    TTimer stopwatch;
    wxString gameFile = settings.gameFile;
    wxString key;
    // The first error of each step of the start names why it failed.
    s_log.BeginStep();
    if (gameFile.empty())
        QLOG_ERROR("%s", NoGameNamed(folders.resources));
    if (!g_pGameControl->PreLoad(gameFile, key, false))
    {
        s_gameFileIsNoGame = !gameFile.empty() && g_pGameControl->GetGameFileFailure().empty();
        QLOG_ERROR("Loading game from file %s failed!", QuotedValue(gameFile, kQuotedPathCharacters));
        return false;
    }
    const long preloadTime = static_cast<long>(stopwatch.GetTime());
    stopwatch.SetTime();

    TQuorvellanGame* database = GameDatabase();
    TQuorvellanObject game = database->GetGame();
    const TGameRecordValues values = ReadGameRecordValues(game);
    // The log moves to the per-user file before the game's own "config.ini"
    // is read, so that its warnings land there too.
    bool logMoved = false;
    const auto moveLog = [&] {
        if (!logMoved && !settings.logFileGiven)
            s_log.SwitchTo(startup.userLogFile);
        logMoved = true;
    };
    const TConfigReader readConfig = ConfigReader();
    FinishStartup(
        startup, values,
        [&](const wxString& folder, const TConfigSlots& slots) {
            moveLog();
            readConfig(folder, slots);
        },
        folders, DesktopSize());
    moveLog();
    QSPlayerTitle = startup.title;
    g_localAppDir = startup.settingsFolder;
    std::string noFolder;
    if (!values.gameName.empty() && !MakeFolder(g_localAppDir, &noFolder))
        SayWarning(wxString::Format("The settings folder %s cannot be created (%s): no savegame, bookmark or "
                                    "setting of this game can be saved.",
                                    QuotedValue(g_localAppDir, kQuotedPathCharacters), TextFromUtf8(noFolder)));
    RemoveLeftTemporaryFiles();

    QLOG_MESSAGE("Engine Version: %s (Build %d from Build date: %s)", "3.7.1", 3, "Mar  8 2014");
    QLOG_MESSAGE("Time needed for preloading game: %ld msec", preloadTime);
    TLog::SetLevel(static_cast<int>(settings.logLevel));
    LogWarnings(startup, warningsLogged);

    graphics = new TGraphicsOGL(nullptr, settings.useTextureForWidescreen,
                                game.GetBool(Fld::GameNearestNeighborInterpolation),
                                game.GetInt(Fld::GamePicBufferSize), game.GetInt(Fld::GamePreloadPicThreads),
                                game.GetInt(Fld::GamePreloadedPicBufferSize), settings.fullScreen);

    TSoundInterface* sound = g_pGameControl->GetSoundManager();
    if (sound)
    {
        ApplySoundSettings(*sound, settings);
        s_volumesHanded = true;
    }
    if (settings.noVideos)
        g_pGameControl->EnableMovies(false);

    if (!InitPlayerCommands(database, g_localAppDir))
        QLOG_WARNING("The script commands are not available.");

    renderSize = renderSizeOut = startup.renderSize;
    g_displayedArea = startup.displayedArea;
    windowSize = settings.windowSize;
    surfaceSize = windowSize;
    GameMinDownTime = startup.gameMinDownTime;
    Vflags = startup.windowFlags;

    if (!CreateWindowGL(windowSize, renderSize, &s_windowFailure))
    {
        QLOG_ERROR("Unable to open screen surface.");
        return false;
    }
    SDL_DisableScreenSaver();
    SDL_ShowCursor(SDL_DISABLE);

    // The loading frames are kept while the last one's picture is saved.
    const bool keepLoading = !s_snapshotFolder.empty() && graphics;
    const bool kept = keepLoading && graphics->KeepFrames(true);
    s_log.BeginStep();
    const bool loadedGame = g_pGameControl->LoadAndInitGame(gameFile, key, settings.language);
    if (keepLoading && graphics)
        graphics->KeepFrames(kept);
    if (!loadedGame)
    {
        s_gameFileIsNoGame = true;
        return false;
    }
    CheckLanguage(*database, settings.language);
    SaveTestSnapshot("loading.png");
    TGraphicsInterface::redrawHook = RedrawGame;
    QLOG_MESSAGE("Time needed for loading game: %ld msec", static_cast<long>(stopwatch.GetTime()));

    static_cast<THGameControl*>(g_pGameControl)->RegisterEventHandler();

    if (settings.intro && !game.GetPath(Fld::GameIntro).GetFullPath().empty())
        g_pGameControl->PlayAVI(game.GetPath(Fld::GameIntro), game.GetBool(Fld::GameFullScreenIntro),
                                eHandleSoundsStopAll);

    bool loaded = false;
    if (settings.savegame >= 0)
    {
        TMSavegame slot(false, settings.savegame, -1, -1);
        loaded = g_pGameControl->LoadGame(&slot);
        // A savegame that cannot be loaded must not leave the game without
        // a scene: it starts as without one.
        if (!loaded)
            QLOG_ERROR("The savegame %ld could not be loaded: %s; the game starts from its beginning.",
                       settings.savegame, g_pGameControl->GetSavegameFailure());
    }
    if (!loaded)
    {
        g_pGameControl->InitAfterLoadingScreen();
        g_pGameControl->ExecuteStartingAction();
    }
    return true;
}

void CleanUp()
{
    if (s_cleanedUp)
        return;
    s_cleanedUp = true;
    RestartQuitDeadline();
    TQuorvellanGame* database = nullptr;
    if (g_pGameControl)
    {
        WriteVolumesBack();
        database = g_pGameControl->GetQuorvellan();
        delete g_pGameControl;
        g_pGameControl = nullptr;
        // The audio device closes after the sound manager: a wave-file
        // capture gets its sizes written.
        soundengine::priv::AudioDevice::close();
    }
    ClosePlayerCommands();
    TGraphicsInterface::transitionHook = nullptr;
    TGraphicsInterface::redrawHook = nullptr;
    TQuorvellan::CleanUp();
    delete database;
    if (graphics)
    {
        graphics->ClearCache();
        delete graphics;
        graphics = nullptr;
    }
    DestroyWindowGL();
    TLog::Flush();
    s_log.Close();
}

void ShowFrame()
{
    if (!isProgramLooping)
        return;
    TShellFrameTarget target;
    TSDLFramePlatform platform;
    TFrameInput& input = FrameInput();
    // A server that went away without Xlib hearing of it (the GL driver met
    // it first) leaves no frame running on a dead display.
    if (IsDisplayGone())
        EndForLostDisplay();
    PushTestInput();
    DeliverQuitSignal();
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        if (!s_testInput.IsEmpty() && TTestInput::IsDeviceMouseEvent(event))
            continue; // the script owns the mouse
        input.HandleEvent(event, target, platform);
    }
    if (input.EndFrame(target, platform))
        CleanUp();
}

void SetPlayerHeap()
{
    // The heap keeps what a frame frees: the driver's drawing grows it every
    // frame, and with glibc's defaults the top went back to the system at
    // once (about three brk calls a frame on the demo) and the next frame
    // faulted fresh pages in. Blocks of up to 32 MiB come from the heap too,
    // so that a large one freed stays for the next frame.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
}

void CatchQuitSignals()
{
    s_playerProcess = getpid();
    // A write to a pipe whose reader has gone (standard output piped into
    // "head", a log on a pipe) is an error its writer handles, never the
    // end of the player: its clean-up (the volumes written, the log closed)
    // still runs. Set before any thread starts. The signal is caught, not
    // ignored: a program the player starts (the browser, a game script's
    // command) gets it back at its default, which an ignored signal would
    // not (an exec keeps it ignored).
    SetHandler(SIGPIPE, OnBrokenPipe, SA_RESTART);
    // SIGTERM, SIGINT and SIGHUP (those not ignored at start: a hang-up
    // that nohup ignored stays ignored) have the player's own handler from
    // here on, set first thing in main, before any library starts: the
    // platform layer is told to set none of its own (its start forks and
    // execs helpers, and its handlers would come only at its end), and
    // the cut-scene player's loop takes the quit as the frame loop does.
    // The model reader sets every handler back to its default in its own
    // process. A quit that comes before the platform layer's queue exists
    // is kept until it does; one that the player does not get to within
    // kQuitGraceSeconds ends it where it stands.
    sigset_t unblock;
    sigemptyset(&unblock);
    for (const int signal : kQuitSignals)
    {
        struct sigaction current;
        if (!s_quitSignalHandled[signal] &&
            (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN))
            continue;
        s_quitSignalHandled[signal] = true;
        SetHandler(signal, OnQuitSignal, SA_RESTART);
        sigaddset(&unblock, signal);
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    TMovie::beforeEventWait = DeliverQuitSignal;
    // The signals and the deadline's alarm must get through, even when the
    // player was started with them blocked (the threads started later
    // inherit this).
    sigaddset(&unblock, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
}

namespace
{
// True when a quit (a quit signal, or the window closed) waits in the
// platform layer's queue.
bool QuitHeld()
{
    DeliverQuitSignal();
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}
} // namespace

int PlayerMain(int argc, char** argv)
{
    CatchQuitSignals();
    // An argument that is no UTF-8 text would be taken as an empty one (a
    // game file named so as no game named at all): it is said as what it
    // is, and the player ends as for a command line that does not parse
    // (before the base library, which would only warn that it drops it).
    const std::string notText = ArgumentThatIsNoUtf8(argc, argv);
    if (!notText.empty())
    {
        std::fprintf(stderr,
                     "The command line argument %s is no UTF-8 text: the player takes file names and values "
                     "in UTF-8 only.\n",
                     notText.c_str());
        std::fflush(stderr);
        return -1;
    }
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk())
    {
        std::fprintf(stderr, "The wxWidgets base library does not start.\n");
        return -1;
    }
    SeeChildrenEnd();
    // The command line comes first: a help request or a line that does not
    // parse ends the player before it writes any file (the parser has said
    // why on standard error).
    std::vector<wxString> args = ArgumentsFromUtf8(argc, argv);
    DropProcessSerialNumber(args);
    wxCmdLineParser parser;
    bool help = false;
    if (!ParseCommandLine(args, parser, true, &help))
        return help ? 0 : -1;

    // The log of the command line ("lf") is the log from the start, and then
    // the only file opened for it; else "messages.log" of the start folder.
    wxString logFile;
    bool logFileGiven = false;
    std::vector<wxString> notLogs;
    if (args.size() >= 2)
    {
        s_noDialogs = parser.Found("no-dialogs");
        logFileGiven = parser.Found("lf", &logFile);
        // The game file is never the log, whatever the command line says.
        if (logFileGiven && parser.GetParamCount() > 0)
            notLogs.push_back(AbsolutePath(parser.GetParam(0), WorkingDirectory()));
    }
    s_logFileRefused = !s_log.OpenStartLog(WorkingDirectory(), logFileGiven ? &logFile : nullptr, notLogs);
    TLog::SetLevel(5);
    ReadTestHooks();
    if (s_frameClock)
        TGraphicsInterface::transitionHook = SaveFadePicture;
    if (!ReadTestInput())
    {
        s_log.Close();
        return -1;
    }

    QSPlayerWindow = nullptr;
    QSPlayerContext = nullptr;
    // A quit signal since the start: the start ends here, before anything
    // of the game is loaded or written (before the display is connected to,
    // when it came before).
    const auto quitBeforeTheGame = [] {
        QLOG_MESSAGE("A quit signal came before the game started; the player ends.");
        s_log.Close();
        return 0;
    };
    if (s_quitSignalled)
        return quitBeforeTheGame();
    // A display lost while the platform layer connects is a lost display too.
    InstallLostDisplayHandler(EndAtLostDisplay);
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0)
    {
        if (s_quitSignalled)
            return quitBeforeTheGame();
        const wxString error = TextFromUtf8(SDL_GetError());
        QLOG_ERROR("Unable to open SDL: %s", error);
        FailStart("SDL Init failed", "Couldn't init SDL. App will now quit.\nSDL's error: " + Sentence(error));
        s_log.Close();
        return -1;
    }
    InstallLostDisplayHandler(EndAtLostDisplay);
    KeepQuitHandlers("the platform layer's start");
    if (QuitHeld())
        return quitBeforeTheGame();
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string noWindow = NoVisibleWindowCause(driver, TDisplayEnvironment::FromProcess());
    if (!noWindow.empty())
    {
        const wxString text = wxString::Format(
            "The player cannot show its window: %s; SDL fell back to its video driver '%s', which shows nothing. "
            "(SDL_VIDEODRIVER=offscreen runs the player without a window on purpose.)",
            TextFromUtf8(noWindow), TextFromUtf8(driver ? driver : ""));
        QLOG_ERROR("%s", text);
        std::fprintf(stderr, "%s For more info view %s.\n", text.utf8_string().c_str(),
                     LogPlace().utf8_string().c_str());
        std::fflush(stderr);
        s_log.Close();
        return -1;
    }
    if (driver && std::strcmp(driver, "x11") == 0 && !WatchDisplay())
        QLOG_WARNING("No watch on the X server; its loss is noticed by the platform layer alone.");
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    // The platform layer stays up until the process ends: its shut-down
    // would unload the X11 and OpenGL driver libraries while their own
    // allocations still hang off them. The window and its context are
    // destroyed by CleanUp.

    const bool started = Init(surfaceSize, renderSize, static_cast<int>(args.size()), parser);
    KeepQuitHandlers("the game's start");
    if (!started)
    {
        // Why: the window's reason when the game is not to blame, else the
        // first error of the step that failed (no game named, the game file
        // that cannot be opened with the system's reason, or what is wrong
        // with a game file that was read); the game file is said to be
        // missing or corrupted only in the last case.
        const wxString cause = Sentence(s_log.FirstErrorOfStep());
        wxString why = !s_windowFailure.empty() ? Sentence(s_windowFailure) : cause;
        if (s_windowFailure.empty() && s_gameFileIsNoGame)
            why = "There is no game file or the game file is corrupted." + (cause.empty() ? wxString() : "\n" + cause);
        FailStart("Init failed", "Init failed, could not load game." + (why.empty() ? wxString() : "\n" + why));
        CleanUp();
        return -1;
    }
    // A quit while the game was loading (the loading screen's seconds): the
    // player ends before the game's first frame, as at any quit (the
    // volumes written back once the sound manager had them).
    if (QuitHeld())
    {
        QLOG_MESSAGE("A quit came while the game was loading; the player ends before its first frame.");
        CleanUp();
        return 0;
    }
    // A start that logged errors (a game whose files are missing, say, as
    // when a project's pictures have not been made) is said on the
    // terminal too: the window alone may not show it.
    const TPlayerLog::TErrors errors = s_log.GetErrors();
    if (errors.count > 0)
    {
        std::fprintf(stderr, "The game started with %ld error%s in its log, the first: %s\nThe log is %s.\n",
                     errors.count, errors.count == 1 ? "" : "s", errors.first.utf8_string().c_str(),
                     LogPlace().utf8_string().c_str());
        std::fflush(stderr);
    }
    AppStatus = TAppStatus{true, true, true};
    isProgramLooping = true;
    while (isProgramLooping)
        ShowFrame();
    return 0;
}
