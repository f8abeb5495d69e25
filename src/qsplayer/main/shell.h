// The player process: its entry point, the start-up that turns the command
// line and "config.ini" into a running game behind its loading screen, the
// frame loop, the error box and the shut-down.
//
// Test hooks, off unless set:
// - the switch "--no-dialogs": a message box only writes its title and
//   message to the log and to standard error;
// - QV_TEST_SNAPSHOT=<folder>: the renderer's picture of the last loading
//   frame is saved as <folder>/loading.png, that of the first game frame as
//   <folder>/frame1.png, and the first picture a movie shows in each of its
//   seconds as <folder>/<movie's file name>-<second>.png (from 0); each
//   path is printed on standard output;
// - QV_TEST_FRAMES=<n>: after n game frames the player quits as when its
//   window is closed;
// - QV_TEST_INPUT=<file>: scripted mouse, key and text input by frame
//   number, and pictures and database dumps after chosen frames (the line
//   forms are in testInput.h); input lines enter SDL's queue before their
//   frame drains it, so they take the frame loop's way of real input; a bad
//   line ends the process with exit code 255 before it starts.
// SIGTERM, SIGINT and SIGHUP arrive as the platform layer's quit event
// (CatchQuitSignals): the normal quit, exit code 0, the volumes written back
// to "config.ini" once the sound manager had them; one that comes before the
// platform layer's video part is up (also while it starts) ends the start
// there, with exit code 0 and no file written but the log; one during the
// game's load ends the player once the load is done, before the game's
// first frame.
#pragma once

#include <wx/cmdline.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <memory>

class TFrameTarget;

// The heap settings of the player's process, set once before the player
// allocates anything of its own (the executable's call after
// CatchQuitSignals; the cold-load benchmark's child processes make the same
// call).
void SetPlayerHeap();

// Gives SIGTERM, SIGINT and SIGHUP (those not ignored at start) the
// player's own handler from now on, which no library replaces (the platform
// layer is told to set none of its own): a quit signal becomes the platform
// layer's quit event once its queue exists, at the player's next look for
// one. No thread is started. The executable's first call, before it forks
// the model reader, and PlayerMain's first call (a second call changes
// nothing).
void CatchQuitSignals();

// The whole process: 0 after a normal quit (a quit signal included), -1
// when the command line does not parse, the platform layer does not start,
// no window can be shown (no usable display: SDL would fall back to a video
// driver that shows nothing unless SDL_VIDEODRIVER chose it) or the game
// cannot be started.
int PlayerMain(int argc, char** argv);

// The start-up sequence; true when the game is loaded and started.
bool Init(wxSize& windowSize, wxSize& renderSize, int argc, wxCmdLineParser& commandLine);

// The shut-down: writes the volumes back (when the sound manager was given
// them), deletes the game control, the game database and the renderer, and
// closes the log. Runs once; later calls do nothing.
void CleanUp();

// An error box with one "OK" button (UTF-8 texts); with "--no-dialogs" the
// title and message go to the log and standard error instead.
void ShowMessageBox(const wxString& title, const wxString& message);

// One frame: events, messages, update, draw, quit and pacing.
void ShowFrame();
// The frame's calls into the running game (g_pGameControl), its renderer
// and its sound manager, as ShowFrame makes them.
std::unique_ptr<TFrameTarget> MakeShellFrameTarget();
// A savegame line of the scripted input ("save n", "load n"), run between
// frames on the running game: the game is saved into, or loaded from, slot
// `slot` (-1: the savegame menu's selected slot). A failure is logged; the
// outcome is printed on standard output ("save 7: ok", "load 7: failed").
bool RunTestSavegameLine(bool save, int slot);

// Pushes the platform layer's quit event; when that fails, ends the process
// where it stands with exit code 1, its log written first
// (TPlayerLog::CloseAndExit).
void TerminateApplication();
