// The start-up settings: command line, the reads of "config.ini", the
// game's record and the desktop, as the shell gets them before it opens the
// window.
#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "qsplayer/main/startup.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"
#include "datastruct/datagrp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
using filetest::TempDir;

// Compared as a whole string, so a change of wording in the start-up code must be made here too.
const char* const kWindowedResolution =
    "The command line parameter 'resolution' can only be used in fullscreen mode. Parameter is ignored.";

// Writes one "config.ini" for a case. The parent folders are created first because the paths used
// lie several levels deep in a fresh temporary folder, such as "data/Bar/Foo".
void WriteConfigText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    filetest::WriteFile(path, filetest::Bytes(text.begin(), text.end()));
}

// One start-up: the folders live in a temporary folder, each "config.ini"
// read is recorded (folder relative to the temporary folder).
struct TRun
{
    // Root of the paths a case uses. It belongs to the run, so one case does not find the
    // "config.ini" files of the case before it.
    TempDir dir{"qvstart"};
    // Folders in the order they were read, so a check on the whole vector covers the number of
    // reads, their order and their places.
    std::vector<std::string> reads;
    // The per-user log file as each read found it (the shell moves its log
    // there before the game's own read).
    std::vector<wxString> logAtRead;
    // Filled in two steps by Start: BeginStartup's result is assigned to it, then FinishStartup
    // completes it in place. The reader looks at it in between.
    TStartup startup;
    // Stays false when Start gives up early; the caller has to look at it before it trusts
    // startup.
    bool parsed = false;

    // Keeps a trailing slash as written, which matters where a check compares folders: "data/Foo/"
    // is not the same text as "data/Foo".
    wxString Path(const std::string& relative) const { return wxString::FromUTF8(dir.Path(relative)); }

    // The three folders are given without a closing slash, yet the recorded reads end in one, as
    // in "/res/".
    TPlatformFolders Folders() const
    {
        return TPlatformFolders{Path("res"), Path("data"), Path("state")};
    }

    // Runs both start-up steps the way the shell does. args is taken by value because the program
    // name is put in front and a process serial number is removed before parsing.
    void Start(std::vector<wxString> args, const TGameRecordValues& game, const wxSize& desktop)
    {
        // The same reader serves both steps. It records the call before it loads, so a read counts
        // even where no "config.ini" was written for the case.
        const TConfigReader reader = [this](const wxString& folder, const TConfigSlots& slots) {
            // Cuts the temporary root off the front: with a root of "/tmp/a", the folder
            // "/tmp/a/res/" is recorded as "/res/". The folder has to lie below the root for this
            // to hold.
            reads.push_back(folder.utf8_string().substr(dir.Root().size()));
            // During BeginStartup this sees the still empty member, since the assignment to
            // startup happens after the return. During FinishStartup it sees what has been filled
            // in so far.
            logAtRead.push_back(startup.userLogFile);
            LoadConfigFile(folder, slots);
        };
        // The parser expects the program name in the first place, so the cases list just what
        // follows it.
        args.insert(args.begin(), "player");
        // Must come before the count of arguments below: a start with nothing but a serial number
        // then counts as a start without arguments.
        DropProcessSerialNumber(args);
        wxCmdLineParser parser;
        parsed = ParseCommandLine(args, parser, false);
        // A failed ASSERT leaves Start but not the calling test, hence the parsed member.
        ASSERT_TRUE(parsed);
        // With the program name alone there is no parser to ask, and BeginStartup gets a null
        // pointer. The last argument is the folder a relative game file is taken against.
        startup = BeginStartup(args.size() >= 2 ? &parser : nullptr, reader, Folders().resources,
                               wxString::FromUTF8(dir.Root()));
        // Needs the game's record, which the shell has only once the first step has named the game
        // file. A second read through the reader may happen here.
        FinishStartup(startup, game, reader, Folders(), desktop);
    }
};

// Record of a game for a case; an empty string stands for a missing company or name. The hold time
// is the same for all cases and comes back as gameMinDownTime.
TGameRecordValues Game(const char* company, const char* name, wxSize resolution = wxSize(800, 600))
{
    TGameRecordValues game;
    game.companyName = company;
    game.gameName = name;
    game.windowResolution = resolution;
    game.holdTime = 450;
    return game;
}

// The game's usual 800x600 has a ratio of 1.33, between these two. Automatic resolution takes the
// desktop's size on the wide one and the game's size on the square one, so the choice of desktop
// decides what a case can tell apart.
const wxSize kWideDesktop(1440, 900);     // 1.6
const wxSize kSquareDesktop(1280, 1024);  // 1.25
}

// Table of whole start-ups. Each row gives the arguments, the config files, the record and the
// desktop; the loop at the end lays out the files, runs the start and hands the finished run to
// the row's check.
TEST(Startup, Cases)
{
    const struct
    {
        const char* name;
        std::vector<wxString> args;
        // Null means the file is not written; the read is still expected where the row lists it.
        const char* resourcesConfig;  // "config.ini" beside the executable
        // Found by the start-up only when the record says company "Bar" and name "Foo", because
        // the path is fixed.
        const char* gameConfig;       // "config.ini" in data/Bar/Foo
        TGameRecordValues game;
        wxSize desktop;
        std::function<void(const TRun&)> check;
    } cases[] = {
        {"only a process serial number: the game comes from the resources' config.ini",
         {"-psn_0_12345"}, "File = /games/demo.qor\nMusicVolume = 70\n", nullptr, Game("", "Foo"), kWideDesktop,
         [](const TRun& r) {
             EXPECT_EQ(r.startup.settings.gameFile, "/games/demo.qor");
             EXPECT_EQ(r.startup.settings.musicVolume, 70);
             // One read shows that the serial number did not pass for a game file and that no
             // second folder was read for a game without a company.
             EXPECT_EQ(r.reads, std::vector<std::string>{"/res/"});
         }},
        {"-w -r 1024x768: a window of that size, no warning",
         {"-w", "-r", "1024x768", "game.qor"}, nullptr, nullptr, Game("", ""), kWideDesktop,
         [](const TRun& r) {
             EXPECT_FALSE(r.startup.settings.fullScreen);
             EXPECT_EQ(r.startup.settings.resolution, eResolutionWindow);
             EXPECT_EQ(r.startup.settings.windowSize, wxSize(1024, 768));
             // The window's size and the render size are separate: the picture keeps the game's
             // 800x600 in a window of 1024x768.
             EXPECT_EQ(r.startup.renderSize, wxSize(800, 600));
             EXPECT_EQ(r.startup.windowFlags, 6u);
             EXPECT_TRUE(r.startup.warnings.empty());
         }},
        {"-w -r desktop: a window of the game's resolution, with the warning",
         {"-w", "-r", "desktop", "game.qor"}, nullptr, nullptr, Game("", ""), kWideDesktop,
         [](const TRun& r) {
             EXPECT_EQ(r.startup.settings.windowSize, wxSize(800, 600));
             EXPECT_EQ(r.startup.windowFlags, 6u);
             // Comparing the whole vector also rules out a second warning.
             EXPECT_EQ(r.startup.warnings, std::vector<wxString>{kWindowedResolution});
         }},
        {"-ll verbose: warning, level stays, LogLevel of config.ini not applied",
         {"-ll", "verbose"}, "File = game.qor\nLogLevel = Error\n", "LogLevel = Warning\n", Game("Bar", "Foo"),
         kWideDesktop,
         [](const TRun& r) {
             // Both config files carry a LogLevel and both are read for this game. The option
             // blocks them by being given, even though its own value is refused.
             EXPECT_EQ(r.startup.settings.logLevel, 10000u);
             EXPECT_EQ(r.startup.warnings,
                       std::vector<wxString>{"Invalid value for command line parameter 'loglevel'."});
         }},
        {"invalid -r and -utw values still win over config.ini",
         {"-r", "big", "--usetexforwidescreen", "maybe", "g.qor"}, nullptr, nullptr, Game("", ""), kSquareDesktop,
         [](const TRun& r) {
             // A refused resolution falls back to automatic, while a refused value for the texture
             // switch leaves it on.
             EXPECT_EQ(r.startup.settings.resolution, eResolutionAuto);
             EXPECT_TRUE(r.startup.settings.useTextureForWidescreen);
             EXPECT_EQ(r.startup.warnings.size(), 2u);
         }},
        {"-r 0x0: no window has that size; refused with its own warning, the game's size kept",
         {"-r", "0x0", "game.qor"}, nullptr, nullptr, Game("", ""), kSquareDesktop,
         [](const TRun& r) {
             EXPECT_EQ(r.startup.settings.resolution, eResolutionAuto);
             // The square desktop makes automatic resolution yield 800x600; on the wide one it
             // would yield 1440x900.
             EXPECT_EQ(r.startup.settings.windowSize, wxSize(800, 600));
             EXPECT_EQ(r.startup.warnings,
                       std::vector<wxString>{"The window size 0x0 of command line parameter 'resolution' is "
                                             "impossible (each side must be 1 to 32767 pixels); it is ignored."});
         }},
        {"-w -r 0x0: the refusal's warning alone, not the one for a full-screen resolution in a window too",
         {"-w", "-r", "0x0", "game.qor"}, nullptr, nullptr, Game("", ""), kWideDesktop,
         [](const TRun& r) {
             // ASSERT rather than EXPECT, because the next line indexes the vector.
             ASSERT_EQ(r.startup.warnings.size(), 1u);
             EXPECT_TRUE(r.startup.warnings[0].StartsWith("The window size 0x0 of command line parameter"));
             // In a window the game's size is used even on the wide desktop, where automatic full
             // screen would take 1440x900.
             EXPECT_EQ(r.startup.settings.windowSize, wxSize(800, 600));
         }},
        {"-w -r big: one warning", {"-w", "-r", "big", "game.qor"}, nullptr, nullptr, Game("", ""), kWideDesktop,
         [](const TRun& r) {
             EXPECT_EQ(r.startup.warnings,
                       std::vector<wxString>{"Invalid value for command line parameter 'resolution'."});
         }},
        {"-r 99999x99999: refused, the game's size kept", {"-r", "99999x99999", "game.qor"}, nullptr, nullptr,
         Game("", ""), kSquareDesktop,
         [](const TRun& r) {
             EXPECT_EQ(r.startup.settings.windowSize, wxSize(800, 600));
             ASSERT_EQ(r.startup.warnings.size(), 1u);
             EXPECT_TRUE(r.startup.warnings[0].StartsWith("The window size 99999x99999 of command line parameter"));
         }},
        {"-r 640x0: refused", {"-r", "640x0", "game.qor"}, nullptr, nullptr, Game("", ""), kSquareDesktop,
         [](const TRun& r) {
             // One side out of range is enough to refuse the pair, though 640 alone would pass.
             EXPECT_EQ(r.startup.settings.windowSize, wxSize(800, 600));
             ASSERT_EQ(r.startup.warnings.size(), 1u);
             EXPECT_TRUE(r.startup.warnings[0].StartsWith("The window size 640x0 of command line parameter"));
         }},
        {"-w -r 32767x1: the largest side a window may have", {"-w", "-r", "32767x1", "game.qor"}, nullptr,
         nullptr, Game("", ""), kWideDesktop,
         [](const TRun& r) {
             // Checks both ends of the range at once: 32767 and 1 are themselves allowed.
             EXPECT_EQ(r.startup.settings.windowSize, wxSize(32767, 1));
             EXPECT_TRUE(r.startup.warnings.empty());
         }},
        {"Resolution = 0x0 in config.ini: invalid, the default kept", {},
         "File = g.qor\nResolution = 0x0\n", nullptr, Game("", ""), kWideDesktop,
         [](const TRun& r) {
             EXPECT_EQ(r.startup.settings.resolution, eResolutionAuto);
             // Automatic resolution on the wide desktop gives the desktop's size, so 1440x900
             // proves that the 0x0 was not taken over.
             EXPECT_EQ(r.startup.settings.windowSize, kWideDesktop);
         }},
        {"-s 3 loads bookmark 3; language and switches",
         {"-s", "3", "-l", "Dansk", "-ns", "--novideos", "--no-dialogs", "g.qor"}, nullptr, nullptr,
         Game("", ""), kWideDesktop,
         [](const TRun& r) {
             EXPECT_EQ(r.startup.settings.savegame, 3);
             EXPECT_EQ(r.startup.settings.language, "Dansk");
             // The three switches come in different forms: a short name, a long name, and one that
             // has a long name alone.
             EXPECT_TRUE(r.startup.settings.noSounds);
             EXPECT_TRUE(r.startup.settings.noVideos);
             EXPECT_TRUE(r.startup.settings.noDialogs);
         }},
        {"-s -1 is no savegame", {"-s", "-1", "g.qor"}, nullptr, nullptr, Game("", ""), kWideDesktop,
         [](const TRun& r) { EXPECT_EQ(r.startup.settings.savegame, -1); }},
        {"Auto on 1440x900: full screen at the desktop size", {"g.qor"}, nullptr, nullptr, Game("", ""),
         kWideDesktop,
         [](const TRun& r) {
             EXPECT_EQ(r.startup.settings.windowSize, kWideDesktop);
             // The windowed cases expect 6; this value is 6 with 0x1001 added.
             EXPECT_EQ(r.startup.windowFlags, 0x1007u);
             EXPECT_EQ(r.startup.renderSize, wxSize(800, 600));
             // The area covers the whole render size, in the game's own coordinates and not in
             // those of the 1440x900 window.
             EXPECT_EQ(r.startup.displayedArea, wxRect(0, 0, 800, 600));
             EXPECT_EQ(r.startup.gameMinDownTime, 450);
         }},
        {"Auto on 1280x1024: the game's resolution", {"g.qor"}, nullptr, nullptr, Game("", ""), kSquareDesktop,
         [](const TRun& r) { EXPECT_EQ(r.startup.settings.windowSize, wxSize(800, 600)); }},
        {"Desktop on 1280x1024: the desktop size", {"-r", "Desktop", "g.qor"}, nullptr, nullptr, Game("", ""),
         kSquareDesktop, [](const TRun& r) { EXPECT_EQ(r.startup.settings.windowSize, kSquareDesktop); }},
        {"Resolution in config.ini: Game keeps the game's resolution on a wide desktop", {},
         "File = g.qor\nResolution = game\n", nullptr, Game("", ""), kWideDesktop,
         [](const TRun& r) { EXPECT_EQ(r.startup.settings.windowSize, wxSize(800, 600)); }},
        {"one read: no company, the game found through the resources' config.ini", {},
         "File = g.qor\nMusicVolume = 10\n", nullptr, Game("", "Foo"), kWideDesktop,
         [](const TRun& r) {
             EXPECT_EQ(r.reads, std::vector<std::string>{"/res/"});
             // The settings folder is worked out from the name alone when the company is missing,
             // though this start does not read it.
             EXPECT_EQ(r.startup.settingsFolder, r.Path("data/Foo/"));
             EXPECT_EQ(r.startup.settings.musicVolume, 10);
         }},
        {"two reads: company and name; the second never changes the game file", {},
         "File = g.qor\nMusicVolume = 10\n", "File = other.qor\nMusicVolume = 20\n", Game("Bar", "Foo"),
         kWideDesktop,
         [](const TRun& r) {
             // Order matters here: the resources' file names the game, and only then is the game's
             // own folder known.
             EXPECT_EQ(r.reads, (std::vector<std::string>{"/res/", "/data/Bar/Foo/"}));
             EXPECT_EQ(r.startup.settings.gameFile, "g.qor");
             // The later read wins for ordinary settings, 20 over 10, while the game file from the
             // first read is kept.
             EXPECT_EQ(r.startup.settings.musicVolume, 20);
             EXPECT_EQ(r.startup.title, "Foo");
             EXPECT_EQ(r.startup.userLogFile, r.Path("state/Foo.log"));
             // The log file is still unset at the first read and has to be set before the second
             // one, so FinishStartup must fill it in ahead of its call to the reader.
             EXPECT_EQ(r.logAtRead, (std::vector<wxString>{"", r.Path("state/Foo.log")}));
         }},
        {"game file on the command line: read once, from the settings folder", {"sub/../g.qor"}, nullptr,
         "MusicVolume = 20\n", Game("Bar", "Foo"), kWideDesktop,
         [](const TRun& r) {
             // The relative path is made absolute and "sub/.." is folded away, although no folder
             // "sub" was created.
             EXPECT_EQ(r.startup.settings.gameFile, r.Path("g.qor"));
             // The resources' "config.ini" is skipped, as the command line has already named the
             // game.
             EXPECT_EQ(r.reads, std::vector<std::string>{"/data/Bar/Foo/"});
             EXPECT_EQ(r.startup.settings.musicVolume, 20);
         }},
        {"nameless game from the command line: its folder is the settings folder", {"games/g.qor"}, nullptr,
         nullptr, Game("", ""), kWideDesktop,
         [](const TRun& r) {
             // Taken against the folder the player started in.
             EXPECT_EQ(r.startup.settings.gameFile, r.Path("games/g.qor"));
             EXPECT_EQ(r.reads, std::vector<std::string>{"/games/"});
             // With neither company nor name there is no folder to build under "data", so the game
             // file's own folder takes its place.
             EXPECT_EQ(r.startup.settingsFolder, r.Path("games/"));
             EXPECT_EQ(r.startup.title, "Tidewater Lamps");
             // A nameless game shares a general log in a subfolder, where a named one gets a file
             // of its own such as "Foo.log".
             EXPECT_EQ(r.startup.userLogFile, r.Path("state/QuorvellanStudio/messages.log"));
         }},
        {"-lf: no per-user log", {"--logfile", "/tmp/x.log", "g.qor"}, nullptr, nullptr, Game("", "Foo"),
         kWideDesktop,
         [](const TRun& r) {
             EXPECT_TRUE(r.startup.settings.logFileGiven);
             EXPECT_EQ(r.startup.settings.logFile, "/tmp/x.log");
             // An empty value tells the shell to keep the log file given on the command line.
             EXPECT_TRUE(r.startup.userLogFile.empty());
         }},
        {"a game without a usable resolution renders at 640x480", {"g.qor"}, nullptr, nullptr,
         Game("", "", wxSize(0, -1)), kSquareDesktop,
         [](const TRun& r) {
             // A size of 0 by -1 cannot be rendered, so a fixed size replaces it and one warning
             // reports that.
             EXPECT_EQ(r.startup.renderSize, wxSize(640, 480));
             EXPECT_EQ(r.startup.warnings.size(), 1u);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new run for each row, so recorded reads and settings do not carry over. The files
        // below must be in place before Start, which reads them.
        TRun run;
        if (c.resourcesConfig)
            WriteConfigText(run.dir.Path("res/config.ini"), c.resourcesConfig);
        if (c.gameConfig)
            WriteConfigText(run.dir.Path("data/Bar/Foo/config.ini"), c.gameConfig);
        std::filesystem::create_directories(run.dir.Path("games"));
        TLogCapture capture;  // keeps the config reader's warnings out of the output
        run.Start(c.args, c.game, c.desktop);
        // Skips the check after a failed parse, as startup would still hold its initial values.
        if (run.parsed)
            c.check(run);
    }
}

// Pins the option table entry by entry, then tries whole command lines against it. A new option in
// the middle shifts the indexes used below.
TEST(Startup, CommandLineTable)
{
    const wxCmdLineEntryDesc* options = GetCommandLineOptions();
    // Null marks a name the entry lacks: entry 11 is the input file with neither name, 12 has a
    // short name alone and 13 a long name alone. EXPECT_STREQ takes two nulls as equal and a null
    // against a text as different.
    const char* const shortNames[] = {"w", "ns", "nv", "r", "utw", "ll", "lf", "s", "g", "l", "uld", nullptr,
                                      "NSDocumentRevisionsDebugMode", nullptr, "h"};
    const char* const longNames[] = {"window", "nosounds", "novideos", "resolution", "usetexforwidescreen",
                                     "loglevel", "logfile", "savegame", "graphics", "language", "uselocaldir",
                                     nullptr, nullptr, "no-dialogs", "help"};
    for (int i = 0; i < 15; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_STREQ(options[i].shortName, shortNames[i]);
        EXPECT_STREQ(options[i].longName, longNames[i]);
    }
    EXPECT_EQ(options[11].kind, wxCMD_LINE_PARAM);
    // The number type is what makes "-s three" fail in the cases below.
    EXPECT_EQ(options[7].type, wxCMD_LINE_VAL_NUMBER);
    EXPECT_STREQ(options[0].description, "no full screen");
    EXPECT_STREQ(options[11].description, "input file");
    EXPECT_EQ(options[14].flags, wxCMD_LINE_OPTION_HELP);
    // wxWidgets finds the end of the table by this closing entry, which follows the 15 options
    // compared above.
    EXPECT_EQ(options[15].kind, wxCMD_LINE_NONE);

    // An unknown option or a second input file ends the start; so does the
    // help switch, told apart from an error wherever it stands. The
    // launcher's option is taken with its value.
    struct TCase
    {
        // Unlike the rows of the other test, these include the program name, since they go
        // straight to ParseCommandLine.
        std::vector<wxString> args;
        bool parsed;
        bool help;
    };
    const TCase cases[] = {
        {{"player", "-x"}, false, false},
        {{"player", "a.qor", "b.qor"}, false, false},
        {{"player", "-s", "three"}, false, false},
        {{"player", "--help"}, false, true},
        {{"player", "-h"}, false, true},
        {{"player", "-w", "--help", "game.qor"}, false, true},
        {{"player", "-NSDocumentRevisionsDebugMode", "YES", "game.qor"}, true, false},
        {{"player"}, true, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1].utf8_string() : std::string("no arguments"));
        wxCmdLineParser parser;
        // Starts as the opposite of the expected value, so the check fails if ParseCommandLine
        // leaves it untouched.
        bool help = !c.help;
        // The result is false both for help and for an error; the help flag tells the two apart.
        EXPECT_EQ(ParseCommandLine(c.args, parser, false, &help), c.parsed);
        EXPECT_EQ(help, c.help);
    }
}

// Writes the four values into a real game record and reads them back through ReadGameRecordValues.
TEST(Startup, GameRecordValues)
{
    // The database has state that outlives an object, so it is reset before and after. The inner
    // block ends the database's life before the second reset.
    TQuorvellanGame::ResetForTests();
    {
        TQuorvellanGame database;
        TQuorvellanObject game = database.GetGame();
        game.SetValue(Fld::GameCompanyName, wxString("Bar"), eSendEventNever);
        // The bytes C3 B6 are one UTF-8 letter. The hex escape ends by itself before the "o",
        // which is not a hex digit.
        game.SetValue(Fld::GameGameName, wxString::FromUTF8("F\xC3\xB6o"), eSendEventNever);
        game.SetValue(Fld::GameWindowResolution, wxPoint(1024, 576), eSendEventNever);
        game.SetValue(Fld::GameHoldTime, 350, eSendEventNever);
        const TGameRecordValues values = ReadGameRecordValues(game);
        EXPECT_EQ(values.companyName, "Bar");
        EXPECT_EQ(values.gameName, wxString::FromUTF8("F\xC3\xB6o"));
        // The record holds the resolution as a point, and it comes back as a size: x becomes the
        // width and y the height.
        EXPECT_EQ(values.windowResolution, wxSize(1024, 576));
        EXPECT_EQ(values.holdTime, 350);
    }
    TQuorvellanGame::ResetForTests();
}
