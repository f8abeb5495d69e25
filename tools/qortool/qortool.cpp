#include "qortool.h"

#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/file.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "baselib/md5.h"
#include "datastruct/dump.h"
#include "qstables/quorvellanGame.h"

#include <wx/filefn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>

namespace
{

const char kUsage[] =
    "usage: qortool [--key KEY] COMMAND ...\n"
    "  list CONTAINER                      the index: entry, offset, stored length,\n"
    "                                      uncompressed length, content flags\n"
    "  cat CONTAINER INDEX [--name NAME]   the entry's content, unpacked and deciphered,\n"
    "                                      to standard output (NAME: the picture's file\n"
    "                                      name, for entries with flag 0x08)\n"
    "  pack OUT FILE[:FLAGS]...            a container of the files with the content\n"
    "       [--type q|s|c|m|g|i|o]         flags given (decimal or 0x hex, default 0);\n"
    "       [--number N]                   the type (default q) and number decide the\n"
    "                                      extension of the file written (g keeps OUT's)\n"
    "  dump PROJECT                        the game project (XML or binary) as text: the\n"
    "                                      game record, then every table, record and field;\n"
    "                                      CONTAINER#INDEX names a container entry (a\n"
    "                                      savegame's state entry shows the savegame)\n"
    "  convert IN OUT                      the game project IN written to OUT, in the binary\n"
    "                                      form when OUT ends in .qpb, else as XML, at the\n"
    "                                      current data version (an existing OUT is kept\n"
    "                                      as OUT.bck)\n"
    "  --key KEY                           the container key; without it a container is read\n"
    "                                      with the main-container key or, when that does not\n"
    "                                      fit, the player's savegame password (so the\n"
    "                                      player's own savegames open too), and pack writes\n"
    "                                      with the main-container key\n"
    "  --help, help                        this text, on standard output\n";

// Content flags a container entry may carry.
constexpr long kKnownFlags = eContentCompressed | eContentEncrypted | eContentHeaderEncrypted |
                             eContentPNGHeaderEncrypted | eContentCompressedChunks;

// Deflate turns one packed byte into at most 1032 bytes, so a larger claim
// in an index is damage, not a reason to allocate.
constexpr long kMaxInflateRatio = 1032;

struct TOptions
{
    wxString key = TKeySettings().GetMainContainerKey();
    bool keyGiven = false;
    std::string name;
    std::string type = "q";
    std::string number = "-1";
    std::vector<std::string> words;
    bool help = false;
};

wxString FromUtf8(const std::string& text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

std::string ToUtf8(const wxString& text)
{
    return text.utf8_string();
}

// A whole decimal number, or 0x and hexadecimal digits.
bool ParseNumber(const std::string& text, long& value, bool allowNegative)
{
    if (text.empty())
        return false;
    size_t start = 0;
    int base = 10;
    const bool negative = allowNegative && text[0] == '-';
    if (negative)
        start = 1;
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        start = 2;
        base = 16;
    }
    if (start >= text.size())
        return false;
    long result = 0;
    for (size_t i = start; i < text.size(); ++i)
    {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        if (result > (INT32_MAX - digit) / base)
            return false;
        result = result * base + digit;
    }
    value = negative ? -result : result;
    return true;
}

bool ParseType(const std::string& letter, TContainerTypeEnum& type)
{
    static const char letters[] = "qscmgio";
    if (letter.size() != 1 || !std::strchr(letters, letter[0]) || letter[0] == '\0')
        return false;
    type = static_cast<TContainerTypeEnum>(std::strchr(letters, letter[0]) - letters);
    return true;
}

// Separates the options from the words; false on a usage error.
bool ParseOptions(const std::vector<std::string>& args, TOptions& options, std::ostream& err)
{
    bool wordsOnly = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (wordsOnly || arg.size() < 2 || arg.compare(0, 2, "--") != 0)
        {
            options.words.push_back(arg);
            continue;
        }
        if (arg == "--")
        {
            wordsOnly = true;
            continue;
        }
        if (arg == "--help")
        {
            options.help = true;
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string option = arg.substr(0, equals);
        std::string value;
        if (option != "--key" && option != "--name" && option != "--type" && option != "--number")
        {
            err << "qortool: unknown option '" << option << "'\n";
            return false;
        }
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        else
        {
            err << "qortool: option " << option << " needs a value\n";
            return false;
        }
        if (option == "--key")
        {
            options.key = FromUtf8(value);
            options.keyGiven = true;
        }
        else if (option == "--name")
            options.name = value;
        else if (option == "--type")
            options.type = value;
        else
            options.number = value;
    }
    return true;
}

// The keys a container is read with: the one given, or else the
// main-container key and then the savegame password, with which the player
// writes its savegames.
std::vector<wxString> KeysToTry(const TOptions& options)
{
    if (options.keyGiven)
        return {options.key};
    const TKeySettings keys;
    return {keys.GetMainContainerKey(), keys.GetSavegamePassword()};
}

// What stands after "with" in a message about a container no key read.
const char* KeysTried(const TOptions& options)
{
    return options.keyGiven ? "this key" : "the main-container key or the savegame password (give its key with --key)";
}

// Runs `attempt` with each key to try until one succeeds; `used` gets that
// key. The log records of an attempt that failed are held back: written are
// those of the attempt that succeeded or, when none did, those of the first.
template <typename TAttempt>
bool WithEachKey(const TOptions& options, TAttempt attempt, wxString& used)
{
    const std::vector<wxString> keys = KeysToTry(options);
    std::vector<TLogCapture::Record> shown;
    bool succeeded = false;
    for (size_t i = 0; i < keys.size() && !succeeded; ++i)
    {
        std::vector<TLogCapture::Record> records;
        {
            TLogCapture capture;
            succeeded = attempt(keys[i]);
            records = capture.Records();
        }
        if (succeeded)
            used = keys[i];
        if (succeeded || i == 0)
            shown.swap(records);
    }
    for (const TLogCapture::Record& record : shown)
    {
        if (TLog::IsEnabled(record.level))
            TLog::Write(record.level, record.file.c_str(), record.line, record.function.c_str(), record.message);
    }
    return succeeded;
}

bool OpenContainer(const std::string& path, const TOptions& options, TComposedFile& container, std::ostream& err)
{
    wxString used;
    if (WithEachKey(
            options, [&](const wxString& key) { return container.Init(wxFileName(FromUtf8(path)), key, -1); }, used))
        return true;
    err << "qortool: '" << path << "' cannot be read as a container with " << KeysTried(options) << "\n";
    return false;
}

std::string FlagsText(long flags)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%02lx", static_cast<unsigned long>(flags) & 0xFFFFFFFFul);
    return text;
}

int List(const TOptions& options, std::ostream& out, std::ostream& err)
{
    if (options.words.size() != 2)
    {
        err << "qortool: list takes one container\n" << kUsage;
        return 2;
    }
    TComposedFile container;
    if (!OpenContainer(options.words[1], options, container, err))
        return 1;
    const long count = container.GetNumberOfEntries();
    out << "Container '" << options.words[1] << "': " << count << (count == 1 ? " entry\n" : " entries\n");
    out << std::left << std::setw(7) << "entry" << std::right << std::setw(12) << "offset" << std::setw(12)
        << "stored" << std::setw(14) << "uncompressed" << "  flags\n";
    for (long i = 0; i < count; ++i)
    {
        const SEntryInfo& entry = container.GetEntry(i);
        out << std::left << std::setw(7) << i << std::right << std::setw(12) << entry.offset << std::setw(12)
            << entry.storedLength << std::setw(14) << entry.uncompressedLength << "  "
            << FlagsText(entry.contentFlags) << "\n";
    }
    return 0;
}

// The entry's content with its stored form undone.
bool Unpack(TFile& file, const TOptions& options, long index, TMemoryBuffer& content, std::ostream& err)
{
    const long flags = file.GetContentFlags();
    if (flags & ~kKnownFlags)
    {
        err << "qortool: entry " << index << " has unknown content flags " << FlagsText(flags) << "\n";
        return false;
    }
    if ((flags & eContentPNGHeaderEncrypted) && flags != eContentPNGHeaderEncrypted)
    {
        err << "qortool: entry " << index << " combines flag 0x08 with others " << FlagsText(flags)
            << "; it is used on its own\n";
        return false;
    }
    if ((flags & eContentPNGHeaderEncrypted) && options.name.empty())
    {
        err << "qortool: entry " << index
            << " has its picture header enciphered with its file name; give the name with --name\n";
        return false;
    }
    if (flags & eContentCompressedChunks)
    {
        if (!ReadChunkedStream(file, content))
        {
            err << "qortool: entry " << index << " is a damaged chunked stream\n";
            return false;
        }
    }
    else
    {
        const unsigned long length = static_cast<unsigned long>(file.GetFileLength());
        if (file.ReadToBuf(content) != length)
        {
            err << "qortool: entry " << index << " cannot be read completely\n";
            return false;
        }
        if (flags & eContentEncrypted)
            content.Decrypt(file.GetKey());
        else if ((flags & eContentHeaderEncrypted) && !(flags & eContentCompressed))
            TContainerCipher(file.GetKey()).Apply(content.GetData(), std::min(content.GetLen(), kHeaderCipherLength));
        if (flags & eContentCompressed)
        {
            const long unpacked = file.GetUncompressedLength();
            if (unpacked > static_cast<long>(length) * kMaxInflateRatio || !content.Uncompress(unpacked))
            {
                err << "qortool: entry " << index << " does not unpack to its listed length " << unpacked << "\n";
                return false;
            }
        }
    }
    if ((flags & eContentPNGHeaderEncrypted) && content.GetLen() >= 24)
    {
        const wxString key = wxFileName(FromUtf8(options.name)).GetName();
        TContainerCipher(key).Apply(content.GetData() + 16, 8);
    }
    return true;
}

int Cat(const TOptions& options, std::ostream& out, std::ostream& err)
{
    long index = 0;
    if (options.words.size() != 3 || !ParseNumber(options.words[2], index, true))
    {
        err << "qortool: cat takes a container and an entry index\n" << kUsage;
        return 2;
    }
    TComposedFile container;
    if (!OpenContainer(options.words[1], options, container, err))
        return 1;
    TFile file;
    if (index < 0 || index >= container.GetNumberOfEntries())
    {
        err << "qortool: '" << options.words[1] << "' has no entry " << index << " (it has "
            << container.GetNumberOfEntries() << ")\n";
        return 1;
    }
    if (!container.Open(file, wxFileName(FromUtf8(options.words[1])), index))
    {
        err << "qortool: entry " << index << " cannot be opened\n";
        return 1;
    }
    TMemoryBuffer content;
    if (!Unpack(file, options, index, content, err))
        return 1;
    out.write(content.GetData(), static_cast<std::streamsize>(content.GetLen()));
    return out ? 0 : 1;
}

int Pack(const TOptions& options, std::ostream& out, std::ostream& err)
{
    TContainerTypeEnum type;
    long number = -1;
    if (options.words.size() < 2 || !ParseType(options.type, type) || !ParseNumber(options.number, number, true) ||
        number < -1 || number > 999)
    {
        err << "qortool: pack takes an output file, files, a type letter and a number from -1 to 999\n" << kUsage;
        return 2;
    }
    TComposedFile container;
    container.InitForWrite(number, type, true);
    TStringStringMap packed;
    std::vector<std::string> pseudoPaths;
    for (size_t i = 2; i < options.words.size(); ++i)
    {
        // FILE or FILE:FLAGS; a suffix that is no number belongs to the name.
        std::string file = options.words[i];
        long flags = 0;
        const size_t colon = file.rfind(':');
        if (colon != std::string::npos && ParseNumber(file.substr(colon + 1), flags, false))
            file.erase(colon);
        else
            flags = 0;
        if (flags & ~kKnownFlags)
        {
            err << "qortool: unknown content flags " << FlagsText(flags) << " for '" << file << "'\n";
            return 2;
        }
        if ((flags & eContentPNGHeaderEncrypted) && flags != eContentPNGHeaderEncrypted)
        {
            err << "qortool: flag 0x08 is used on its own ('" << file << "')\n";
            return 2;
        }
        wxFileName pseudo;
        if (file.empty() || !container.AddFile(wxFileName(FromUtf8(file)), pseudo, packed, static_cast<int>(flags)))
        {
            err << "qortool: cannot read '" << file << "'\n";
            return 1;
        }
        pseudoPaths.push_back(ToUtf8(pseudo.GetFullPath()));
    }
    if (container.GetNumberOfEntries() > TComposedFile::kMaxEntries)
    {
        err << "qortool: a container holds at most " << TComposedFile::kMaxEntries << " entries\n";
        return 1;
    }
    wxFileName target(FromUtf8(options.words[1]));
    if (!container.WriteToDisk(target, options.key, nullptr))
    {
        err << "qortool: cannot write '" << options.words[1] << "'\n";
        return 1;
    }
    target.SetExt(TComposedFile::GetWrittenExtension(type, number, target.GetExt()));
    out << "Wrote '" << ToUtf8(target.GetFullPath()) << "' with " << container.GetNumberOfEntries()
        << (container.GetNumberOfEntries() == 1 ? " entry\n" : " entries\n");
    for (const std::string& path : pseudoPaths)
        out << path << "\n";
    return 0;
}

// Loads a game project, XML or binary (told by its content), into `game`
// and brings it to the current data version.
// "CONTAINER#INDEX" names entry INDEX of a container.
bool SplitEntry(const std::string& path, std::string& container, long& index)
{
    const size_t hash = path.rfind('#');
    if (hash == std::string::npos || hash == 0)
        return false;
    container = path.substr(0, hash);
    return ParseNumber(path.substr(hash + 1), index, false);
}

// The pseudo path of a container entry, the container read as the main
// container with the keys to try (`key` gets the one that read it);
// `saveGame` tells whether the entry holds a savegame's state (the binary
// memory form).
bool OpenEntry(const std::string& path, const TOptions& options, wxString& key, wxFileName& entry, bool& saveGame,
               std::ostream& err)
{
    std::string container;
    long index = -1;
    if (!SplitEntry(path, container, index) || !wxFileName::FileExists(FromUtf8(container)))
    {
        err << "qortool: '" << path << "' does not exist\n";
        return false;
    }
    const auto read = [&container](const wxString& tried) {
        return TComposedFileManager::InitMainContainer(wxFileName(FromUtf8(container)), tried);
    };
    if (!WithEachKey(options, read, key))
    {
        err << "qortool: '" << container << "' is no container readable with " << KeysTried(options) << "\n";
        return false;
    }
    if (index >= TComposedFileManager::GetMainContainer().GetNumberOfEntries())
    {
        err << "qortool: '" << container << "' has no entry " << index << "\n";
        return false;
    }
    entry = wxFileName(wxString::Format("entry.qpf#q#-01#%05ld#", index));
    TFile file;
    char magic[5] = {};
    saveGame = TComposedFileManager::Open(file, entry) && file.ReadMem(magic, 5) == 5
               && std::memcmp(magic, "QBIN0", 5) == 0;
    return true;
}

bool LoadProject(TQuorvellanGame& game, const std::string& path, const TOptions& options, std::ostream& err)
{
    wxFileName file(FromUtf8(path));
    bool saveGame = false;
    wxString key = options.key;
    if (!file.FileExists() && !OpenEntry(path, options, key, file, saveGame, err))
        return false;
    if (saveGame ? game.LoadSaveGame(file, key)
                 : game.LoadDataGame(file, key, eLoadingTypeComplete, false, nullptr, nullptr))
        return true;
    err << "qortool: '" << path << "' cannot be loaded as a game project (see the messages before)\n";
    return false;
}

int Dump(const TOptions& options, std::ostream& out, std::ostream& err)
{
    if (options.words.size() != 2)
    {
        err << "qortool: dump takes one project file\n" << kUsage;
        return 2;
    }
    TQuorvellanGame game;
    if (!LoadProject(game, options.words[1], options, err))
        return 1;
    wxString text;
    DumpDatabase(game, text);
    out << text.utf8_string();
    return out ? 0 : 1;
}

int Convert(const TOptions& options, std::ostream& out, std::ostream& err)
{
    if (options.words.size() != 3)
    {
        err << "qortool: convert takes an input and an output project file\n" << kUsage;
        return 2;
    }
    TQuorvellanGame game;
    if (!LoadProject(game, options.words[1], options, err))
        return 1;
    const wxFileName target(FromUtf8(options.words[2]));
    // Saving XML makes the file's folder the working directory; the tool
    // leaves its caller's as it was.
    const wxString workingDirectory = wxGetCwd();
    const bool saved = game.SaveDataGame(target, nullptr);
    wxSetWorkingDirectory(workingDirectory);
    if (!saved)
    {
        err << "qortool: cannot write '" << options.words[2] << "'\n";
        return 1;
    }
    out << "Wrote '" << options.words[2] << "' in the " << (target.GetExt() == "qpb" ? "binary" : "XML")
        << " form, data version " << game.GetDataVersion() << "\n";
    return 0;
}

} // namespace

int RunQorTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    TOptions options;
    if (!ParseOptions(args, options, err))
    {
        err << kUsage;
        return 2;
    }
    if (options.help)
    {
        out << kUsage;
        return 0;
    }
    if (options.words.empty())
    {
        err << kUsage;
        return 2;
    }
    const std::string& command = options.words[0];
    if (command == "list")
        return List(options, out, err);
    if (command == "cat")
        return Cat(options, out, err);
    if (command == "pack")
        return Pack(options, out, err);
    if (command == "dump")
        return Dump(options, out, err);
    if (command == "convert")
        return Convert(options, out, err);
    if (command == "help")
    {
        out << kUsage;
        return 0;
    }
    err << "qortool: unknown command '" << command << "'\n" << kUsage;
    return 2;
}
