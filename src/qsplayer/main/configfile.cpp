#include "qsplayer/main/configfile.h"

#include "baselib/charholder.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/utils.h"

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textfile.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
const char* const kConfigName = "config.ini";

wxFileName ConfigPath(const wxString& folder)
{
    return wxFileName(folder, kConfigName);
}

// The line with every character that Unicode text cannot hold (half of a
// UTF-16 pair left alone, a code beyond U+10FFFF: what a damaged UTF-16 or
// UTF-32 file decodes to) read as U+FFFD, so that the settings read are
// those that the file rewritten as UTF-8 gives, and the line is kept.
wxString Unicode(const wxString& line)
{
    wxString text;
    text.reserve(line.length());
    for (const wxUniChar c : line)
    {
        const wxUint32 code = c.GetValue();
        text += code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ? wxUniChar(0xFFFD) : c;
    }
    return text;
}

// How the file is decoded: with a UTF-16 or UTF-32 byte-order mark as the
// mark says (wxConvAuto); after a UTF-8 mark as UTF-8, each byte that starts
// no well-formed character read as U+FFFD (the file says it is UTF-8: its
// other characters are kept as they are, and the rewrite keeps them);
// without a mark as UTF-8 when every character is well-formed (the rule of
// TextFromUtf8), and as Latin-1 otherwise. wxConvAuto alone would take the
// forms that wxWidgets' UTF-8 decoder lets through (a code beyond U+10FFFF,
// a surrogate, an overlong form) as UTF-8, and a UTF-8 mark followed by any
// other invalid byte as a file of no lines at all.
class TSettingsConversion : public wxMBConv
{
public:
    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src, size_t srcLen = wxNO_LEN) const override
    {
        const size_t length = srcLen == wxNO_LEN ? std::strlen(src) : srcLen;
        const wxBOM mark = wxConvAuto::DetectBOM(src, length);
        if (mark == wxBOM_UTF16BE || mark == wxBOM_UTF16LE || mark == wxBOM_UTF32BE || mark == wxBOM_UTF32LE)
            return m_auto.ToWChar(dst, dstLen, src, srcLen);
        wxString text;
        if (mark == wxBOM_UTF8)
            text = TextFromUtf8Replacing(src + 3, length - 3);
        else
        {
            text = TextFromUtf8(src, length);
            if (text.empty())
                text = wxString(src, wxConvISO8859_1, length);
        }
        // A source read up to its NUL counts the NUL in the result too.
        const size_t count = text.length() + (srcLen == wxNO_LEN ? 1 : 0);
        if (dst)
        {
            if (dstLen < count)
                return wxCONV_FAILED;
            std::wmemcpy(dst, text.wc_str(), count);
        }
        return count;
    }
    size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src, size_t srcLen = wxNO_LEN) const override
    {
        return wxConvUTF8.FromWChar(dst, dstLen, src, srcLen);
    }
    wxMBConv* Clone() const override { return new TSettingsConversion; }

private:
    mutable wxConvAuto m_auto{wxFONTENCODING_ISO8859_1};
};

// The lines of the file, decoded (TSettingsConversion) and without their
// line ends. False when the file does not exist or cannot be read; the
// text-file reader's own records are suppressed. A file that is there but
// cannot be read, or is not a regular file (a FIFO, which would hold the
// player up, a device, a folder), is a warning naming it and why; `why`
// (when given) then holds the reason.
bool ReadLines(const wxFileName& path, std::vector<wxString>& lines, std::string* why = nullptr)
{
    TOpenFailure failure;
    const int fd = OpenRegularFile(path.GetFullPath().utf8_string(), &failure);
    if (fd < 0)
    {
        if (failure.error != ENOENT && failure.error != ENOTDIR)
        {
            QLOG_WARNING("The settings file '%s' is not read: %s.", path.GetFullPath(),
                         TextFromUtf8(failure.why));
            if (why)
                *why = failure.why;
        }
        return false;
    }
    // The text-file reader opens by name: it gets the name of the
    // descriptor opened here, so that it reads the regular file looked at
    // and not whatever the name may lead to by then (the path itself where
    // there is no /proc).
    const wxString opened = wxString::Format("/proc/self/fd/%d", fd);
    const bool viaDescriptor = access(opened.utf8_string().c_str(), R_OK) == 0;
    wxLogNull quiet;
    wxTextFile file;
    TSettingsConversion conversion;
    const bool read = file.Open(viaDescriptor ? opened : path.GetFullPath(), conversion);
    close(fd);
    if (!read)
        return false;
    lines.clear();
    lines.reserve(file.GetLineCount());
    for (size_t i = 0; i < file.GetLineCount(); ++i)
        lines.push_back(Unicode(file.GetLine(i)));
    // Byte-order marks after the one the decoder took (the file is rewritten
    // as UTF-8, where the first of them would read as the mark next time).
    if (!lines.empty())
    {
        size_t marks = 0;
        while (marks < lines[0].length() && lines[0][marks] == wxUniChar(0xFEFF))
            ++marks;
        lines[0].erase(0, marks);
    }
    return true;
}


// Cuts a setting line into key, value and the raw rest after the "=" and
// its blanks (for a quoted File value). False for an empty line, a comment
// or a line without "=".
bool SplitSetting(const wxString& line, wxString& key, wxString& value, wxString& rest)
{
    if (line.empty() || line[0] == '\'' || line[0] == '#')
        return false;
    const size_t equals = line.find('=');
    if (equals == wxString::npos)
        return false;
    const size_t blank = line.find(' ');
    key = line.substr(0, blank < equals ? blank : equals);
    size_t start = equals + 1;
    while (start < line.length() && line[start] == ' ')
        ++start;
    rest = line.substr(start);
    value = rest.substr(0, rest.find(' '));
    return true;
}

bool Is(const wxString& text, const char* name)
{
    return text.CmpNoCase(name) == 0;
}

// A decimal integer from 0 to 100: digits with an optional sign, nothing
// else (no blank, no tab).
bool ParseVolume(const wxString& text, int& volume)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.length() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.length())
        return false;
    long value = 0;
    for (; i < text.length(); ++i)
    {
        const wxUniChar c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c.GetValue() - '0');
        if (value > 100)
            return false;
    }
    if (negative && value != 0)
        return false;
    volume = static_cast<int>(value);
    return true;
}

// "Yes" or "No"; other values leave the slot alone.
void ApplyYesNo(const wxString& value, bool* slot)
{
    if (Is(value, "Yes"))
        *slot = true;
    else if (Is(value, "No"))
        *slot = false;
}

void ApplyVolume(const wxString& value, int* slot)
{
    int volume = 0;
    if (ParseVolume(value, volume))
        *slot = volume;
}

void ApplyResolution(const wxString& value, eResolution* resolution, wxSize* windowSize)
{
    wxSize size = *windowSize;
    if (ParseResolution(value, *resolution, size))
        *windowSize = size;
    else
        QLOG_WARNING("Invalid value for parameter Resolution in config file.");
}

void ApplyLogLevel(const wxString& value, unsigned long* logLevel)
{
    if (!ParseLogLevel(value, *logLevel))
        QLOG_WARNING("Invalid value for parameter LogLevel in config file.");
}

// A File value in double quotes runs to the next double quote (to the end
// of the line when there is none), blanks included.
wxString FileValue(const wxString& value, const wxString& rest)
{
    if (!rest.StartsWith("\""))
        return value;
    const wxString quoted = rest.substr(1);
    return quoted.substr(0, quoted.find('"'));
}

void ApplySetting(const wxString& key, const wxString& value, const wxString& rest, const TConfigSlots& s)
{
    const struct
    {
        const char* key;
        int* slot;
    } volumes[] = {{"MusicVolume", s.musicVolume},   {"SoundVolume", s.soundVolume},
                   {"SpeechVolume", s.speechVolume}, {"MovieVolume", s.movieVolume},
                   {"GlobalVolume", s.globalVolume}};
    const struct
    {
        const char* key;
        bool* slot;
    } switches[] = {{"Fullscreen", s.fullScreen},
                    {"Intro", s.intro},
                    {"UseTextureForWidescreen", s.useTextureForWidescreen}};

    if (Is(key, "Language"))
    {
        if (s.language)
            *s.language = value;
        return;
    }
    if (Is(key, "File"))
    {
        if (s.gameFile)
            *s.gameFile = FileValue(value, rest);
        return;
    }
    for (const auto& volume : volumes)
        if (Is(key, volume.key))
        {
            if (volume.slot)
                ApplyVolume(value, volume.slot);
            return;
        }
    for (const auto& flag : switches)
        if (Is(key, flag.key))
        {
            if (flag.slot)
                ApplyYesNo(value, flag.slot);
            return;
        }
    if (Is(key, "Resolution"))
    {
        if (s.resolution && s.windowSize)
            ApplyResolution(value, s.resolution, s.windowSize);
    }
    else if (Is(key, "LogLevel"))
    {
        if (s.logLevel)
            ApplyLogLevel(value, s.logLevel);
    }
}

// The user's settings of this run are lost: said where the user sees it
// even without reading the log, once (the log has its own records).
void SayVolumesLost(const wxFileName& path, const std::string& why)
{
    std::fprintf(stderr, "The settings file %s cannot be written (%s): the volumes set in this run are lost.\n",
                 QuotedValue(path.GetFullPath(), kQuotedPathCharacters).utf8_string().c_str(), why.c_str());
    std::fflush(stderr);
}

// A line that WriteVolume replaces: its lower-case form begins with the
// name of a volume key.
bool IsVolumeLine(const wxString& line)
{
    static const char* const kVolumeKeys[] = {"musicvolume", "soundvolume", "speechvolume",
                                              "movievolume", "globalvolume"};
    for (const char* key : kVolumeKeys)
        if (line.Left(strlen(key)).CmpNoCase(key) == 0)
            return true;
    return false;
}
}

bool IsPossibleWindowSize(const wxSize& size)
{
    return size.x >= 1 && size.y >= 1 && size.x <= kLargestWindowSide && size.y <= kLargestWindowSide;
}

bool ParseResolution(const wxString& text, eResolution& resolution, wxSize& size)
{
    wxSize window;
    if (Is(text, "Desktop"))
        resolution = eResolutionDesktop;
    else if (Is(text, "Game"))
        resolution = eResolutionGame;
    else if (Is(text, "Auto"))
        resolution = eResolutionAuto;
    else if (ConvertStringToSize(text, window) && IsPossibleWindowSize(window))
    {
        resolution = eResolutionWindow;
        size = window;
    }
    else
        return false;
    return true;
}

bool ParseLogLevel(const wxString& text, unsigned long& level)
{
    if (Is(text, "Error"))
        level = eLogError;
    else if (Is(text, "Warning"))
        level = eLogWarning;
    else if (Is(text, "Info"))
        level = eLogInfo;
    else
        return false;
    return true;
}

void LoadConfigFile(const wxString& folder, const TConfigSlots& slots)
{
    std::vector<wxString> lines;
    if (!ReadLines(ConfigPath(folder), lines))
        return;
    wxString key, value, rest;
    for (const wxString& line : lines)
        if (SplitSetting(line, key, value, rest))
            ApplySetting(key, value, rest, slots);
}

bool WriteVolume(const wxString& folder, int music, int sound, int speech, int movie, int global)
{
    const wxFileName path = ConfigPath(folder);
    std::vector<wxString> lines;
    std::string notRead;
    if (!ReadLines(path, lines, &notRead))
    {
        if (!notRead.empty())
            SayVolumesLost(path, notRead);
        return false;
    }

    std::string text;
    for (const wxString& line : lines)
        if (!IsVolumeLine(line))
            text += line.utf8_string() + "\n";
    text += wxString::Format("MusicVolume = %d\nSoundVolume = %d\nSpeechVolume = %d\n"
                             "MovieVolume = %d\nGlobalVolume = %d\n",
                             music, sound, speech, movie, global)
                .utf8_string();

    TFile file;
    const bool opened = file.OpenWrite(path);
    const bool written = opened && file.WriteMem(text.data(), text.size());
    if (!written)
    {
        file.Discard();
        QLOG_ERROR("Failed to write file '%s': %s.", path.GetFullPath(), TextFromUtf8(file.GetWriteFailure()));
    }
    // A close that fails has logged why.
    if (written && file.Close())
        return true;
    SayVolumesLost(path, file.GetWriteFailure());
    return false;
}
