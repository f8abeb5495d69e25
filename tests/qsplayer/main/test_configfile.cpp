// "config.ini": reading every kind of line, encodings, and the rewrite of
// the volumes at exit.
#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "qsplayer/main/configfile.h"
#include "qsplayer/main/startup.h"
#include "support/hangGuard.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace
{
using filetest::Bytes;
using filetest::TempDir;

Bytes AsBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::string AsText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The start-up's settings, with a game file already named.
struct TValues : TStartupSettings
{
    TValues() { gameFile = "start.qor"; }
    TConfigSlots Slots() { return OpenConfigSlots(*this, true); }
};

// Every setting the file can set, as one text (compared and printed).
std::string Describe(const TStartupSettings& v)
{
    return wxString::Format("file=%s full=%d intro=%d res=%d size=%dx%d tex=%d log=%lu lang=%s vol=%d,%d,%d,%d,%d",
                            v.gameFile, int(v.fullScreen), int(v.intro), int(v.resolution), v.windowSize.x,
                            v.windowSize.y, int(v.useTextureForWidescreen), v.logLevel, v.language, v.musicVolume,
                            v.soundVolume, v.speechVolume, v.movieVolume, v.globalVolume)
        .utf8_string();
}

wxString Folder(const TempDir& dir)
{
    return wxString::FromUTF8(dir.Root());
}

std::set<std::string> FolderEntries(const TempDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Root()))
        names.insert(entry.path().filename().string());
    return names;
}
}

TEST(ConfigFile, SettingLines)
{
    const char* const kResolutionWarning = "Invalid value for parameter Resolution in config file.";
    const char* const kLogLevelWarning = "Invalid value for parameter LogLevel in config file.";
    const struct
    {
        const char* text;
        std::function<void(TValues&)> expect;
        const char* warning;
    } cases[] = {
        {"MusicVolume = 80", [](TValues& v) { v.musicVolume = 80; }, nullptr},
        {"musicvolume=80", [](TValues& v) { v.musicVolume = 80; }, nullptr},
        {"MusicVolume = 80 percent", [](TValues& v) { v.musicVolume = 80; }, nullptr},
        {"GlobalVolume =   0", [](TValues& v) { v.globalVolume = 0; }, nullptr},
        {"MusicVolume = 101", [](TValues&) {}, nullptr},
        {"MusicVolume = -5", [](TValues&) {}, nullptr},
        {"MusicVolume = loud", [](TValues&) {}, nullptr},
        {"MusicVolume =", [](TValues&) {}, nullptr},
        // A tab does not separate: it stays in the key or the value.
        {"MusicVolume\t= 80", [](TValues&) {}, nullptr},
        {"SoundVolume =\t80", [](TValues&) {}, nullptr},
        // A line that begins with a blank has an empty key.
        {" MusicVolume = 80", [](TValues&) {}, nullptr},
        {"# MusicVolume = 80\n'SoundVolume = 80\nMusicVolume 80", [](TValues&) {}, nullptr},
        {"Unknown = 1\nSpeechVolume = 30", [](TValues& v) { v.speechVolume = 30; }, nullptr},
        {"MusicVolume = 30\nMusicVolume = 60\nMusicVolume = 999", [](TValues& v) { v.musicVolume = 60; }, nullptr},
        {"Resolution = 1024x768",
         [](TValues& v) {
             v.resolution = eResolutionWindow;
             v.windowSize = wxSize(1024, 768);
         },
         nullptr},
        {"Resolution = 1024X768", [](TValues&) {}, kResolutionWarning},
        {"Resolution = DESKTOP", [](TValues& v) { v.resolution = eResolutionDesktop; }, nullptr},
        {"Resolution = game", [](TValues& v) { v.resolution = eResolutionGame; }, nullptr},
        {"LogLevel = warning", [](TValues& v) { v.logLevel = 2; }, nullptr},
        {"LogLevel = Info\nLogLevel = verbose", [](TValues& v) { v.logLevel = 5; }, kLogLevelWarning},
        {"Fullscreen = no", [](TValues& v) { v.fullScreen = false; }, nullptr},
        {"Fullscreen = 0", [](TValues&) {}, nullptr},
        {"Intro = No\nUseTextureForWidescreen = NO", [](TValues& v) { v.intro = v.useTextureForWidescreen = false; },
         nullptr},
        {"Language=Deutsch", [](TValues& v) { v.language = "Deutsch"; }, nullptr},
        {"File = /Games/My Game/data.qor", [](TValues& v) { v.gameFile = "/Games/My"; }, nullptr},
        {"File = \"/Games/My Game/data.qor\" # the game",
         [](TValues& v) { v.gameFile = "/Games/My Game/data.qor"; }, nullptr},
        {"File = \"/Games/My Game/data.qor", [](TValues& v) { v.gameFile = "/Games/My Game/data.qor"; }, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        TempDir dir("qvconfig");
        filetest::WriteFile(dir.Path("config.ini"), AsBytes(std::string(c.text) + "\n"));
        TValues expected, read;
        c.expect(expected);
        TLogCapture capture;
        LoadConfigFile(Folder(dir), read.Slots());
        EXPECT_EQ(Describe(read), Describe(expected));
        EXPECT_EQ(capture.Records().size(), c.warning ? 1u : 0u);
        if (c.warning)
        {
            EXPECT_TRUE(capture.Has(eLogWarning, c.warning));
        }
    }
}

TEST(ConfigFile, NullSlotsAreSkippedSilently)
{
    TempDir dir("qvconfig");
    filetest::WriteFile(dir.Path("config.ini"),
                        AsBytes("Resolution = huge\nLogLevel = loud\nFile = other.qor\nLanguage = Dansk\n"
                                "MusicVolume = 10\n"));
    TValues values;
    TConfigSlots slots = values.Slots();
    slots.resolution = nullptr;
    slots.logLevel = nullptr;
    slots.gameFile = nullptr;
    slots.language = nullptr;
    TLogCapture capture;
    LoadConfigFile(Folder(dir), slots);
    TValues expected;
    expected.musicVolume = 10;
    EXPECT_EQ(Describe(values), Describe(expected));
    EXPECT_TRUE(capture.Records().empty());

    // A folder without the file changes nothing and says nothing.
    TempDir empty("qvconfig");
    LoadConfigFile(Folder(empty), values.Slots());
    EXPECT_EQ(Describe(values), Describe(expected));
    EXPECT_TRUE(capture.Records().empty());
}

TEST(ConfigFile, EncodingsAndLineEnds)
{
    const auto utf16 = [](const std::u16string& text, bool bigEndian) {
        Bytes bytes = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
        for (char16_t c : text)
        {
            const unsigned char high = static_cast<unsigned char>(c >> 8), low = static_cast<unsigned char>(c);
            bytes.push_back(bigEndian ? high : low);
            bytes.push_back(bigEndian ? low : high);
        }
        return bytes;
    };
    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"UTF-8 with BOM, CR LF", AsBytes("\xEF\xBB\xBFLanguage=Fran\xC3\xA7" "ais\r\nMusicVolume = 42\r\n")},
        {"UTF-8, CR only", AsBytes("Language=Fran\xC3\xA7" "ais\rMusicVolume = 42\r")},
        {"Latin-1", AsBytes("Language=Fran\xE7" "ais\nMusicVolume = 42")},
        {"UTF-16 LE", utf16(u"Language=Fran\u00E7ais\r\nMusicVolume = 42\r\n", false)},
        {"UTF-16 BE", utf16(u"Language=Fran\u00E7ais\nMusicVolume = 42\n", true)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvconfig");
        filetest::WriteFile(dir.Path("config.ini"), c.bytes);
        TValues values;
        LoadConfigFile(Folder(dir), values.Slots());
        EXPECT_EQ(values.language, wxString::FromUTF8("Fran\xC3\xA7" "ais"));
        EXPECT_EQ(values.musicVolume, 42);
    }
}

TEST(ConfigFile, RewriteKeepsOtherLinesAndAppendsTheVolumes)
{
    const struct
    {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"comment, language, volumes",
         "# my settings\r\nLanguage = Deutsch\r\nSoundVolume = 20\r\n   MusicVolume = 5\r\nmusicVOLUME=7\r\n"
         "GlobalVolume\r\nFile = \"/a b/c.qor\"\r\n",
         "# my settings\nLanguage = Deutsch\n   MusicVolume = 5\nFile = \"/a b/c.qor\"\n"
         "MusicVolume = 10\nSoundVolume = 20\nSpeechVolume = 30\nMovieVolume = 40\nGlobalVolume = 50\n"},
        {"empty file", "", "MusicVolume = 10\nSoundVolume = 20\nSpeechVolume = 30\nMovieVolume = 40\nGlobalVolume = 50\n"},
        {"Latin-1 becomes UTF-8", "Language = Fran\xE7" "ais",
         "Language = Fran\xC3\xA7" "ais\nMusicVolume = 10\nSoundVolume = 20\nSpeechVolume = 30\n"
         "MovieVolume = 40\nGlobalVolume = 50\n"},
        {"UTF-8 BOM dropped", "\xEF\xBB\xBFIntro = No\n",
         "Intro = No\nMusicVolume = 10\nSoundVolume = 20\nSpeechVolume = 30\nMovieVolume = 40\nGlobalVolume = 50\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvconfig");
        filetest::WriteFile(dir.Path("config.ini"), AsBytes(c.before));
        // A temporary file left by an older player does not block the save.
        filetest::WriteFile(dir.Path("config.tmp"), AsBytes("stale"));
        EXPECT_TRUE(WriteVolume(Folder(dir), 10, 20, 30, 40, 50));
        EXPECT_EQ(AsText(filetest::ReadFile(dir.Path("config.ini"))), c.after);
        EXPECT_EQ(FolderEntries(dir), (std::set<std::string>{"config.ini", "config.tmp"}));
    }
}

// What a damaged file decodes to is rewritten as a reader reads it: a code
// beyond U+10FFFF or half of a UTF-16 pair (from a UTF-32 file) as U+FFFD,
// the line kept; more byte-order marks dropped, so that a second rewrite
// gives the same bytes.
TEST(ConfigFile, RewriteOfDamagedTextKeepsItsLinesAndIsStable)
{
    const auto utf32 = [](const std::u32string& text) {
        std::string bytes("\xFF\xFE\0\0", 4);
        for (char32_t c : text)
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<char>(c >> shift));
        return bytes;
    };
    const std::string volumes = "MusicVolume = 10\nSoundVolume = 20\nSpeechVolume = 30\nMovieVolume = 40\n"
                                "GlobalVolume = 50\n";
    const struct
    {
        const char* name;
        std::string before;
        std::string after;
        const char* language;
    } cases[] = {
        {"UTF-32 code beyond Unicode", utf32(U"# a\U0010FFFF\n") + std::string("\0\0\x11\0\n\0\0\0", 8),
         "# a\xF4\x8F\xBF\xBF\n\xEF\xBF\xBD\n" + volumes, nullptr},
        {"UTF-32 half of a pair", utf32(U"Language = x") + std::string("\0\xD8\0\0\n\0\0\0", 8),
         "Language = x\xEF\xBF\xBD\n" + volumes, "x\xEF\xBF\xBD"},
        {"second byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBFIntro = No\n", "Intro = No\n" + volumes, nullptr},
        {"three byte-order marks", "\xFF\xFE\xFF\xFE\xFF\xFE", "\n" + volumes, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvconfig");
        filetest::WriteFile(dir.Path("config.ini"), AsBytes(c.before));
        TValues first;
        LoadConfigFile(Folder(dir), first.Slots());
        EXPECT_TRUE(WriteVolume(Folder(dir), 10, 20, 30, 40, 50));
        EXPECT_EQ(AsText(filetest::ReadFile(dir.Path("config.ini"))), c.after);
        TValues second;
        LoadConfigFile(Folder(dir), second.Slots());
        // The same settings, with the volumes written.
        first.musicVolume = 10, first.soundVolume = 20, first.speechVolume = 30, first.movieVolume = 40;
        first.globalVolume = 50;
        EXPECT_EQ(Describe(second), Describe(first));
        if (c.language)
        {
            EXPECT_EQ(second.language, wxString::FromUTF8(c.language));
        }
        EXPECT_TRUE(WriteVolume(Folder(dir), 10, 20, 30, 40, 50));
        EXPECT_EQ(AsText(filetest::ReadFile(dir.Path("config.ini"))), c.after);
    }
}

// A file whose bytes are no well-formed UTF-8 is Latin-1 text unless it
// starts with a UTF-8 byte-order mark: a code beyond U+10FFFF (F4 BE A9 BE),
// a surrogate or an overlong form is read as a stray FF is, each byte a
// character, and the rewrite keeps the line as those characters in UTF-8.
// After a UTF-8 mark the file is UTF-8 as it says: each byte that starts no
// well-formed character is U+FFFD, and its well-formed characters (the
// "\xC3\xBC" of another line) stay as they are.
TEST(ConfigFile, BytesThatAreNoUtf8MakeTheFileLatin1UnlessItIsMarkedUtf8)
{
    const std::string volumes = "MusicVolume = 10\nSoundVolume = 20\nSpeechVolume = 30\nMovieVolume = 40\n"
                                "GlobalVolume = 50\n";
    // Each byte of `bytes` as the Latin-1 character of its value.
    const auto latin1 = [](const std::string& bytes) { return wxString(bytes.data(), wxConvISO8859_1, bytes.size()); };
    const std::string kept = "\xC3\xBC";
    const struct
    {
        const char* name;
        std::string bytes;
        bool utf8;
        // The text of `bytes` after a UTF-8 mark.
        const wchar_t* marked;
    } cases[] = {
        {"well-formed", "\xC3\xBC", true, L"\u00FC"},
        {"FF", "\xFF", false, L"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\xBE\xA9\xBE", false, L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", false, L"\uFFFD\uFFFD\uFFFD"},
        {"overlong NUL", "\xE0\x80\x80", false, L"\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases)
    {
        for (const bool marked : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (marked ? ", UTF-8 mark" : ""));
            TempDir dir("qvconfig");
            const std::string file = (marked ? "\xEF\xBB\xBF" : "") + ("Language = a" + c.bytes) +
                                     "\nMusicVolume = 42\nLast = " + kept + "\n";
            filetest::WriteFile(dir.Path("config.ini"), AsBytes(file));
            TLogCapture capture;
            TValues values;
            LoadConfigFile(Folder(dir), values.Slots());
            const wxString language =
                "a" + (marked ? wxString(c.marked) : c.utf8 ? wxString::FromUTF8(c.bytes) : latin1(c.bytes));
            const wxString last = c.utf8 || marked ? wxString::FromUTF8(kept) : latin1(kept);
            EXPECT_EQ(values.language, language);
            EXPECT_EQ(values.musicVolume, 42);
            EXPECT_TRUE(capture.Records().empty());
            EXPECT_TRUE(WriteVolume(Folder(dir), 10, 20, 30, 40, 50));
            EXPECT_EQ(AsText(filetest::ReadFile(dir.Path("config.ini"))),
                      "Language = " + language.utf8_string() + "\nLast = " + last.utf8_string() + "\n" + volumes);
        }
    }
}

TEST(ConfigFile, RewriteCreatesNoFile)
{
    TempDir dir("qvconfig");
    TLogCapture capture;
    EXPECT_FALSE(WriteVolume(Folder(dir), 1, 2, 3, 4, 5));
    EXPECT_TRUE(FolderEntries(dir).empty());
    EXPECT_TRUE(capture.Records().empty());
}

// A "config.ini" that is a FIFO (or a folder) is not read, never waited on
// (a wait fails the test at its bound), and not replaced: a warning names it
// and what it is, and the settings keep their values.
TEST(ConfigFile, AFifoOrAFolderIsNotReadNorReplaced)
{
    struct TCase
    {
        const char* name;
        bool fifo;
        const char* why;
    };
    const TCase cases[] = {{"a FIFO", true, "Is a FIFO (named pipe), not a regular file"},
                           {"a folder", false, "Is a directory"}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvconfig");
        const std::string path = dir.Path("config.ini");
        ASSERT_EQ(c.fifo ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700), 0);
        TLogCapture capture;
        TValues values;
        const std::string before = Describe(values);
        const auto release = c.fifo ? hangguard::FifoRelease(path) : nullptr;
        hangguard::THangGuard guard(std::string("the read of ") + c.name, release);
        LoadConfigFile(Folder(dir), values.Slots());
        EXPECT_EQ(Describe(values), before);
        guard.Step(std::string("the write of ") + c.name, release);
        EXPECT_FALSE(WriteVolume(Folder(dir), 1, 2, 3, 4, 5));
        const wxString warning = wxString::Format("The settings file '%s' is not read: %s.", path, c.why);
        EXPECT_EQ(capture.Count(eLogWarning, warning), 2);
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_EQ(c.fifo ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode), true);
        EXPECT_EQ(FolderEntries(dir), std::set<std::string>{"config.ini"});
    }
}

// A write that fails half-way (the file-size limit stands in for a full
// disk; it holds for root too) leaves "config.ini" as it was and no
// temporary file behind.
TEST(ConfigFile, FailedRewriteLeavesTheFileUntouched)
{
    TempDir dir("qvconfig");
    const std::string before = "# keep me\nLanguage = Deutsch\nMusicVolume = 80\n";
    filetest::WriteFile(dir.Path("config.ini"), AsBytes(before));

    TLogCapture capture;
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit limit = oldLimit;
    limit.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool written = WriteVolume(Folder(dir), 1, 2, 3, 4, 5);
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(AsText(filetest::ReadFile(dir.Path("config.ini"))), before);
    EXPECT_EQ(FolderEntries(dir), std::set<std::string>{"config.ini"});
    EXPECT_EQ(capture.Count(eLogError, "config.ini"), 1);
}
