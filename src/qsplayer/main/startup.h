// The start-up settings of the player as plain logic.
//
// In: the parsed command line, a reader of "config.ini", the player's
// folders, the desktop size and the values of the pre-loaded game's record.
// Out: the settings (game file, screen mode, volumes, log level, language,
// savegame), the window flags, the window and render sizes, the displayed
// area, the hold time, the settings folder, the per-user log path, the
// window title and the warnings to log. The shell does the platform work
// with them (log files, folders, window).
//
// The command line always wins: a setting it gave, even with an invalid
// value, is never read from "config.ini". The start-up runs in two halves
// around the pre-load of the game, which needs the game file of the first
// half and gives the game record the second half needs.
#pragma once

#include "qsplayer/main/configfile.h"
#include "qsplayer/main/platformPaths.h"

#include <wx/cmdline.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TQuorvellanObject;

// Window flags handed to window creation (the platform layer's values).
enum TWindowFlagEnum : uint32_t
{
    eWindowOpenGL = 0x2,
    eWindowShown = 0x4,
    // Full screen at the desktop's size (the full-screen bit and the
    // desktop bit).
    eWindowFullScreenDesktop = 0x1001
};

// The command-line table: the player's 13 entries in their fixed order
// (switches "w", "ns", "nv"; options "r", "utw", "ll", "lf", "s", "g", "l",
// "uld", of which "g" and "uld" are accepted and change nothing; the
// optional input file; "NSDocumentRevisionsDebugMode", accepted and
// ignored), then the test switch "no-dialogs" (message boxes only log), the
// help switch "help", then the end marker.
const wxCmdLineEntryDesc* GetCommandLineOptions();

// The program's arguments as UTF-8 texts (one that is no UTF-8 text comes
// out empty: see ArgumentThatIsNoUtf8).
std::vector<wxString> ArgumentsFromUtf8(int argc, char** argv);
// The first argument after the program path that is no UTF-8 text, as
// ShownAsUtf8 shows it, quoted as a path (QuotedValue: "'\xFF.qor'");
// empty when every one is UTF-8 text.
// The player takes its file names and values as UTF-8 text: such an
// argument cannot be taken.
std::string ArgumentThatIsNoUtf8(int argc, char** argv);
// Drops the first argument after the program path when it begins with
// "-psn_" (a process serial number some launchers add).
void DropProcessSerialNumber(std::vector<wxString>& args);
// Gives `parser` the arguments and the table and parses. True at once (the
// parser untouched) for fewer than two arguments; else true when parsing
// succeeded. An error prints the parser's message on standard error, after
// its usage text when `showUsage`. The help switch prints the usage text on
// standard output when `showUsage` and gives false with `*helpAsked` set
// (false in every other case).
bool ParseCommandLine(const std::vector<wxString>& args, wxCmdLineParser& parser, bool showUsage = true,
                      bool* helpAsked = nullptr);

// The start-up settings with their defaults.
struct TStartupSettings
{
    wxString gameFile;
    bool fullScreen = true;
    bool intro = true;
    eResolution resolution = eResolutionAuto;
    wxSize windowSize{640, 480};
    bool useTextureForWidescreen = true;
    unsigned long logLevel = 10000;
    // -1: none; else the bookmark of that number is loaded at start.
    long savegame = -1;
    wxString language;
    int musicVolume = 100;
    int soundVolume = 100;
    int speechVolume = 100;
    int movieVolume = 100;
    int globalVolume = 100;
    bool noSounds = false;
    bool noVideos = false;
    // Message boxes only log (test runs).
    bool noDialogs = false;
    // "lf": the log file to use from the start; the per-user log is skipped.
    wxString logFile;
    bool logFileGiven = false;

    // Settings the command line gave.
    bool gameFileGiven = false;
    bool fullScreenGiven = false;
    bool resolutionGiven = false;
    // "r" was given with a value that is refused (warned once).
    bool resolutionRefused = false;
    bool useTextureGiven = false;
    bool logLevelGiven = false;
    bool languageGiven = false;
};

// Reads "config.ini" of a folder into the slots (LoadConfigFile, or a test's
// reader).
using TConfigReader = std::function<void(const wxString& folder, const TConfigSlots& slots)>;

// The slots of every setting of `settings` the command line did not give;
// the game file only when `withGameFile`.
TConfigSlots OpenConfigSlots(TStartupSettings& settings, bool withGameFile);

// What the start-up takes from the pre-loaded game's record.
struct TGameRecordValues
{
    wxString companyName;
    wxString gameName;
    wxSize windowResolution{640, 480};
    int holdTime = 0;
};
TGameRecordValues ReadGameRecordValues(const TQuorvellanObject& game);

struct TStartup
{
    TStartupSettings settings;
    uint32_t windowFlags = eWindowOpenGL | eWindowShown;
    // The settings folder (g_localAppDir): absolute, ending in "/".
    wxString settingsFolder;
    // "config.ini" was read in the first half.
    bool configReadFirst = false;
    wxString title = "Tidewater Lamps";
    // The per-user log file; empty when "lf" gave one.
    wxString userLogFile;
    wxSize renderSize{640, 480};
    wxRect displayedArea{0, 0, 0, 0};
    int32_t gameMinDownTime = 0;
    // Warnings for the log, in order.
    std::vector<wxString> warnings;
};

// First half, before the pre-load: defaults, the command line (null when it
// had fewer than two arguments), the settings folder and, unless the command
// line named the game file, the first read of "config.ini" from the
// resources folder (which may name the game file). A game file given on the
// command line is made absolute against `workingDirectory` and its folder
// becomes the settings folder; one named by "config.ini" stays as written
// (the game control takes it against the resources folder).
TStartup BeginStartup(const wxCmdLineParser* commandLine, const TConfigReader& readConfig,
                      const wxString& resourcesFolder, const wxString& workingDirectory);

// Second half, after the pre-load: title and settings folder from the game's
// names, the per-user log file (set before the reader is called, so that the
// shell can move its log there first), the second read of "config.ini" (when the
// first half did not read it, or the game has both a company and a name;
// it never changes the game file: the pre-loaded game is the one loaded),
// the warning for "r" in a window, the render size, displayed area and hold
// time from the game, and the full-screen flags and window size for the
// desktop of size `desktop`.
void FinishStartup(TStartup& startup, const TGameRecordValues& game, const TConfigReader& readConfig,
                   const TPlatformFolders& folders, const wxSize& desktop);
