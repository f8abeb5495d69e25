/*
 * Turns the command line, "config.ini" and the game's own record into one TStartup, in two stages
 * around the loading of the game. ParseCommandLine fills the parser, BeginStartup takes its values
 * and settles the game file and the first settings folder, and FinishStartup needs the game's
 * record for the title, final folder, render size and window size. Command-line values win because
 * each one marks itself as given, and OpenConfigSlots then hands the config reader a null slot for
 * it. Refused values become texts in the warnings list and do not stop the start.
 */
#include "qsplayer/main/startup.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "baselib/utils.h"
#include "datastruct/object.h"
#include "qstables/fieldNumbers.h"

#include <wx/filename.h>
#include <wx/msgout.h>

#include <cstdio>

namespace
{
// ReadCommandLine looks values up by these names, so a renamed entry must be renamed there too.
// Entries described as accepted and ignored are here so that the parser does not reject them. The
// wxCMD_LINE_NONE entry ends the table and must stay last.
const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_SWITCH, "w", "window", "no full screen", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "ns", "nosounds", "disable sounds", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "nv", "novideos", "disable videos", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "r", "resolution",
     "resolution of full screen mode (game|auto|desktop) or window size in windowed mode (e.g. 640x480 for a "
     "game with resolution 320x240)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "utw", "usetexforwidescreen",
     "Defines if internally a texture is used for widescreen support (r=auto|desktop). Currently in development "
     "because both techniques make problem on some hardware. Possible settings: true|false",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "ll", "loglevel", "log level for log messages (error|warning|info)", wxCMD_LINE_VAL_STRING,
     0},
    {wxCMD_LINE_OPTION, "lf", "logfile",
     "optional path for log file. this can be useful to create a log file before the input file is loaded. "
     "Otherwise the log file is created after the input file was loaded.",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "s", "savegame", "load savegame", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, "g", "graphics", "graphics interface: accepted and ignored (the player always draws with OpenGL)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "l", "language", "game language", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "uld", "uselocaldir",
     "accepted and ignored (savegames are always kept in the game's settings folder)", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_OPTION, "NSDocumentRevisionsDebugMode", nullptr,
     "accepted and ignored (some launchers add it with a value)", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-dialogs", "show no message box; only log (for test runs)",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "h", "help", "show this help and exit", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// Keeps what is written to wxWidgets' message output.
class TCapturedOutput : public wxMessageOutput
{
public:
    // Appends, so that a message written in several pieces is kept whole.
    void Output(const wxString& text) override { this->text += text; }
    wxString text;
};

bool Is(const wxString& text, const char* name)
{
    return text.CmpNoCase(name) == 0;
}

// The parser's message with each value it quotes ('...': an option, a
// value, a parameter as the user typed it) quoted as QuotedValue quotes it,
// so that a huge value makes no huge line.
wxString WithValuesShortened(const wxString& message)
{
    wxString shortened;
    size_t from = 0;
    for (;;)
    {
        // For "a 'b' c" the quotes are found at 2 and 4: "a " and the quoted b are appended, and
        // the search goes on at 5. A quote without a partner ends the loop, and the rest of the
        // text is returned unchanged.
        const size_t open = message.find('\'', from);
        const size_t close = open == wxString::npos ? wxString::npos : message.find('\'', open + 1);
        if (close == wxString::npos)
            return shortened + message.substr(from);
        shortened += message.substr(from, open - from) + QuotedValue(message.substr(open + 1, close - open - 1));
        from = close + 1;
    }
}

void Warn(TStartup& startup, const char* parameter)
{
    startup.warnings.push_back(wxString::Format("Invalid value for command line parameter '%s'.", parameter));
}

// Copies what was typed into the settings. The "Given" flags matter as much as the values, since
// OpenConfigSlots closes the config's slot by them; a new option that "config.ini" can also set
// needs such a flag.
void ReadCommandLine(const wxCmdLineParser& line, TStartup& startup)
{
    TStartupSettings& s = startup.settings;
    if (line.GetParamCount() > 0)
    {
        s.gameFile = line.GetParam(0);
        s.gameFileGiven = true;
    }
    // The switch can only turn full screen off; without it the flag stays unset and "config.ini"
    // may decide.
    if (line.Found("w"))
    {
        s.fullScreen = false;
        s.fullScreenGiven = true;
    }
    s.noSounds = line.Found("ns");
    s.noVideos = line.Found("nv");
    s.noDialogs = line.Found("no-dialogs");

    wxString value;
    if (line.Found("r", &value))
    {
        // Set before the value is checked, so even a refused resolution keeps the one in
        // "config.ini" from being used.
        s.resolutionGiven = true;
        wxSize size;
        if (!ParseResolution(value, s.resolution, s.windowSize))
        {
            // A size no window can have is refused as it is, not as a typo.
            s.resolutionRefused = true;
            // Text that still converts to a size gets a warning that names both sides and the
            // limit; other text gets the general one.
            if (ConvertStringToSize(value, size))
                startup.warnings.push_back(wxString::Format(
                    "The window size %dx%d of command line parameter 'resolution' is impossible (each side must be "
                    "1 to %d pixels); it is ignored.",
                    size.x, size.y, kLargestWindowSide));
            else
                Warn(startup, "resolution");
        }
    }
    if (line.Found("utw", &value))
    {
        s.useTextureGiven = true;
        if (Is(value, "true"))
            s.useTextureForWidescreen = true;
        else if (Is(value, "false"))
            s.useTextureForWidescreen = false;
        else
            Warn(startup, "usetexforwidescreen");
    }
    if (line.Found("ll", &value))
    {
        s.logLevelGiven = true;
        if (!ParseLogLevel(value, s.logLevel))
            Warn(startup, "loglevel");
    }
    s.logFileGiven = line.Found("lf", &s.logFile);
    long number = -1;
    if (line.Found("s", &number))
    {
        // Savegames are numbered from 0 on.
        if (number >= 0)
            s.savegame = number;
        else
            startup.warnings.push_back(wxString::Format(
                "The savegame number %ld of command line parameter 'savegame' is out of range (savegames are "
                "numbered from 0 on); the game starts from its beginning.",
                number));
    }
    if (line.Found("l", &s.language))
        s.languageGiven = true;
}
}

const wxCmdLineEntryDesc* GetCommandLineOptions()
{
    return kOptions;
}

std::vector<wxString> ArgumentsFromUtf8(int argc, char** argv)
{
    std::vector<wxString> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(TextFromUtf8(argv[i]));
    return args;
}

std::string ArgumentThatIsNoUtf8(int argc, char** argv)
{
    // Starts at 1 because the program's own name is not an argument the user typed.
    for (int i = 1; i < argc; ++i)
    {
        // The conversion's empty result is the sign of bad bytes, so an argument that is itself
        // empty has to be ruled out first.
        if (argv[i][0] != '\0' && TextFromUtf8(argv[i]).empty())
            return QuotedValue(argv[i], kQuotedPathCharacters);
    }
    return std::string();
}

void DropProcessSerialNumber(std::vector<wxString>& args)
{
    // Looks only at the first argument after the program name; the same text further back is left
    // for the parser.
    if (args.size() >= 2 && args[1].StartsWith("-psn_"))
        args.erase(args.begin() + 1);
}

bool ParseCommandLine(const std::vector<wxString>& args, wxCmdLineParser& parser, bool showUsage, bool* helpAsked)
{
    if (helpAsked)
        *helpAsked = false;
    // With nothing but the program name there is nothing to parse: the parser is left untouched,
    // and this counts as success.
    if (args.size() < 2)
        return true;
    parser.SetDesc(kOptions);
    // The arguments as they are (the parser copies them).
    std::vector<std::wstring> wide;
    // The pointers lead into the strings of "wide", so they are collected only once that vector is
    // full; growing it later could move the characters and leave them dangling.
    std::vector<wxChar*> pointers;
    wide.reserve(args.size());
    for (const wxString& arg : args)
        wide.push_back(arg.ToStdWstring());
    for (std::wstring& w : wide)
        pointers.push_back(w.data());
    // Ends the array as argv ends, and is not part of the count passed on.
    pointers.push_back(nullptr);
    parser.SetCmdLine(static_cast<int>(args.size()), pointers.data());
    // The parser writes its error through wxWidgets' message output, which
    // is standard error: it is taken here instead, so that the usage asked
    // for goes to standard output and a usage for an error stays on standard
    // error, before the error's text. -1: the help switch was given.
    TCapturedOutput captured;
    // The parser's output goes to a local object, so the previous target must be set back right
    // after parsing, before that object is destroyed.
    wxMessageOutput* previous = wxMessageOutput::Set(&captured);
    const int result = parser.Parse(false);
    wxMessageOutput::Set(previous);
    if (helpAsked)
        *helpAsked = result == -1;
    if (result == -1 && showUsage)
    {
        std::fputs(parser.GetUsageString().utf8_string().c_str(), stdout);
        std::fflush(stdout);
    }
    else if (result != 0)
    {
        const wxString text = (showUsage ? parser.GetUsageString() : wxString()) + WithValuesShortened(captured.text);
        std::fputs(text.utf8_string().c_str(), stderr);
        std::fflush(stderr);
    }
    // Help also gives false, so a caller that must tell it from an error has to pass helpAsked.
    return result == 0;
}

TConfigSlots OpenConfigSlots(TStartupSettings& s, bool withGameFile)
{
    // The slots point straight into the settings, which must therefore outlive them. A null slot
    // marks a value already decided on the command line; the intro, the window size and the
    // volumes have no "Given" flag, so theirs are open each time. The game file's slot also needs
    // withGameFile.
    TConfigSlots slots;
    slots.gameFile = withGameFile && !s.gameFileGiven ? &s.gameFile : nullptr;
    slots.fullScreen = s.fullScreenGiven ? nullptr : &s.fullScreen;
    slots.intro = &s.intro;
    slots.resolution = s.resolutionGiven ? nullptr : &s.resolution;
    slots.windowSize = &s.windowSize;
    slots.useTextureForWidescreen = s.useTextureGiven ? nullptr : &s.useTextureForWidescreen;
    slots.logLevel = s.logLevelGiven ? nullptr : &s.logLevel;
    slots.language = s.languageGiven ? nullptr : &s.language;
    slots.musicVolume = &s.musicVolume;
    slots.soundVolume = &s.soundVolume;
    slots.speechVolume = &s.speechVolume;
    slots.movieVolume = &s.movieVolume;
    slots.globalVolume = &s.globalVolume;
    return slots;
}

TGameRecordValues ReadGameRecordValues(const TQuorvellanObject& game)
{
    TGameRecordValues values;
    values.companyName = game.GetStr(Fld::GameCompanyName);
    values.gameName = game.GetStr(Fld::GameGameName);
    values.windowResolution = wxSize(game.GetPoint(Fld::GameWindowResolution).x,
                                     game.GetPoint(Fld::GameWindowResolution).y);
    values.holdTime = game.GetInt(Fld::GameHoldTime);
    return values;
}

// Without a command line (null) only the defaults and "config.ini" count. That file is read here
// only when no game file is known yet, because it may name one; otherwise the reading waits for
// FinishStartup.
TStartup BeginStartup(const wxCmdLineParser* commandLine, const TConfigReader& readConfig,
                      const wxString& resourcesFolder, const wxString& workingDirectory)
{
    TStartup startup;
    if (commandLine)
        ReadCommandLine(*commandLine, startup);
    TStartupSettings& s = startup.settings;
    if (!s.gameFile.empty())
    {
        // A path typed on the command line means the folder the player was
        // started in, as for any command-line program; "File =" of the
        // resources' "config.ini" stays relative to the executable's folder
        // (the game control takes a relative path against it).
        s.gameFile = AbsolutePath(s.gameFile, workingDirectory);
        const wxFileName game(s.gameFile);
        // For "games/a" typed in /home/u this is /home/u/games. It holds until FinishStartup finds
        // a game name and moves to the user's folder.
        startup.settingsFolder = AbsoluteFolder(game.GetPath(), workingDirectory);
    }
    else
    {
        startup.settingsFolder = AbsoluteFolder(resourcesFolder, workingDirectory);
        readConfig(startup.settingsFolder, OpenConfigSlots(s, true));
        startup.configReadFirst = true;
    }
    return startup;
}

// Must follow BeginStartup, whose settings folder, flags and configReadFirst it builds on. The
// steps depend on their order: the folder is settled before the config is read from it, and full
// screen and resolution are judged only after the config had its say.
void FinishStartup(TStartup& startup, const TGameRecordValues& game, const TConfigReader& readConfig,
                   const TPlatformFolders& folders, const wxSize& desktop)
{
    TStartupSettings& s = startup.settings;
    if (!game.gameName.empty())
    {
        startup.title = game.gameName;
        startup.settingsFolder = SettingsFolder(folders.userData, game.companyName, game.gameName);
    }
    if (!s.logFileGiven)
        startup.userLogFile = UserLogFile(folders.userState, game.gameName);

    // If the config was not read in BeginStartup, it is read now in any case. A second reading
    // happens only when the record has both a company and a game name. The game file's slot is
    // closed here, so the choice of game can no longer change.
    if (!startup.configReadFirst || (!game.companyName.empty() && !game.gameName.empty()))
        readConfig(startup.settingsFolder, OpenConfigSlots(s, false));

    // A value that was refused has had its own warning.
    if (!s.fullScreen && s.resolutionGiven && !s.resolutionRefused && s.resolution != eResolutionWindow)
        startup.warnings.push_back("The command line parameter 'resolution' can only be used in fullscreen "
                                   "mode. Parameter is ignored.");

    // Both sides must be positive: 320x0 is refused as a whole, and the render size keeps the
    // value it had.
    if (game.windowResolution.x > 0 && game.windowResolution.y > 0)
        startup.renderSize = game.windowResolution;
    else
        startup.warnings.push_back(wxString::Format("The game's window resolution %dx%d is invalid; %dx%d is used.",
                                                    game.windowResolution.x, game.windowResolution.y,
                                                    startup.renderSize.x, startup.renderSize.y));
    startup.displayedArea = wxRect(0, 0, startup.renderSize.x, startup.renderSize.y);
    // Only an explicit window size survives; for the other modes the window starts at the render
    // size, which the full-screen part below may replace with the desktop's.
    if (s.resolution != eResolutionWindow)
        s.windowSize = startup.renderSize;
    startup.gameMinDownTime = game.holdTime;

    if (s.fullScreen)
    {
        startup.windowFlags |= eWindowFullScreenDesktop;
        const bool known = desktop.x > 0 && desktop.y > 0;
        // The cast keeps the fraction: 1920x1080 gives about 1.78 and is wide, 1280x1024 gives
        // 1.25 and is not, and exactly 1.5, as with 1440x960, is not either. Testing "known" first
        // avoids a division by zero.
        const bool wide = known && static_cast<double>(desktop.x) / desktop.y > 1.5;
        // On a desktop that is not wide, or whose size is unknown, the automatic mode keeps the
        // render size set above.
        if (known && (s.resolution == eResolutionDesktop || (wide && s.resolution == eResolutionAuto)))
            s.windowSize = desktop;
    }
}
