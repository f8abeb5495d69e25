#include "qortool.h"

#include "baselib/charholder.h"
#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/file.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "baselib/md5.h"
#include "datastruct/dump.h"
#include "qstables/quorvellanGame.h"

#include <wx/filefn.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <mutex>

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
    "  --verbose                           also the library's progress lines (such as how\n"
    "                                      long each step of a project load took)\n"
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
    bool verbose = false;
};

wxString FromUtf8(const std::string& text)
{
    return TextFromUtf8(text.data(), text.size());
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
        if (arg == "--verbose")
        {
            options.verbose = true;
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

// A record's message as one line: without the line ends some messages end
// in, and with those inside it made spaces.
std::string OneLine(const wxString& message)
{
    std::string text = message.utf8_string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// Writes the library's records to the tool's error stream, one line each:
// "qortool: MESSAGE", "qortool: warning: MESSAGE" for a warning. A log
// file's time stamps would only clutter a terminal.
class TToolLogTarget : public wxLog
{
public:
    explicit TToolLogTarget(std::ostream& err) : m_err(err) {}

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        const std::string text = OneLine(msg);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_err << "qortool: " << (level == wxLOG_Warning ? "warning: " : "") << text << "\n";
    }

private:
    std::ostream& m_err;
    std::mutex m_mutex;
};

// Routes the library's records to the tool's error stream while it lives:
// errors and warnings, and with --verbose every record (the progress lines
// of a load, too). The previous target and level come back afterwards.
class TToolLog
{
public:
    TToolLog(std::ostream& err, bool verbose) : m_target(err)
    {
        m_previousLevel = TLog::GetLevel();
        TLog::SetLevel(verbose ? eLogEverything : eLogWarning);
        m_previous = TLog::SetTarget(&m_target);
    }
    ~TToolLog()
    {
        TLog::SetTarget(m_previous);
        TLog::SetLevel(m_previousLevel);
    }
    TToolLog(const TToolLog&) = delete;
    TToolLog& operator=(const TToolLog&) = delete;

private:
    TToolLogTarget m_target;
    wxLog* m_previous = nullptr;
    int m_previousLevel = 0;
};

using TRecords = std::vector<TLogCapture::Record>;

// Runs `call` with the library's records held back in `records`, so that
// the tool can decide what of them to show once it knows the outcome.
template <typename TCall>
bool HoldingRecords(TCall call, TRecords& records)
{
    TLogCapture capture;
    const bool done = call();
    records = capture.Records();
    return done;
}

// Writes held-back records through the log, whose level decides which are
// shown; without `errors` the errors are left out (the tool's own line says
// what failed, and why).
void Release(const TRecords& records, bool errors)
{
    for (const TLogCapture::Record& record : records)
    {
        if ((errors || record.level > eLogError) && TLog::IsEnabled(record.level))
            TLog::Write(record.level, record.file.c_str(), record.line, record.function.c_str(), record.message);
    }
}

// The reason a failed call gave: its first error, else its first warning;
// empty when it gave none.
std::string FirstProblem(const TRecords& records)
{
    for (const int level : {static_cast<int>(eLogError), static_cast<int>(eLogWarning)})
    {
        for (const TLogCapture::Record& record : records)
        {
            if (record.level == level)
            {
                return OneLine(record.message);
            }
        }
    }
    return std::string();
}

// ": REASON" for a tool's line, or nothing when there is no reason.
std::string Because(const std::string& reason)
{
    return reason.empty() ? std::string() : ": " + reason;
}

// Whether `path` is a regular file the tool may open; `failure` says why not.
bool IsReadableFile(const std::string& path, TOpenFailure& failure)
{
    const int fd = OpenRegularFile(path, &failure);
    if (fd < 0)
        return false;
    ::close(fd);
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

// The tool's line about a container whose index no key read.
std::string ContainerFailure(const std::string& path, const TComposedFile& container, const TOptions& options)
{
    const std::string quoted = "'" + path + "'";
    switch (container.GetInitFailure())
    {
    case TContainerFailure::eUnreadable:
        return quoted + " cannot be read" + Because(container.GetInitFailureReason());
    case TContainerFailure::eNotAContainer:
        return quoted + " is not a container file";
    case TContainerFailure::eDamaged:
        return quoted + " is a damaged container: its index does not fit the file";
    case TContainerFailure::eKeyDoesNotFit:
    case TContainerFailure::eNone:
        break;
    }
    return quoted + " cannot be read as a container with " + KeysTried(options);
}

// Reads the container at `path` with each key to try until one reads its
// index: `read` reads it with a key and returns the container it read into;
// `used` gets the key that did. Only a key that does not fit makes the next
// one worth trying. The records of an attempt that failed are held back (the
// tool's one line says why no key read it; --verbose shows those of the
// first attempt too).
template <typename TRead>
bool ReadContainer(const std::string& path, const TOptions& options, TRead read, wxString& used,
                   std::ostream& err)
{
    const std::vector<wxString> keys = KeysToTry(options);
    TRecords first;
    const TComposedFile* tried = nullptr;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        TRecords records;
        if (HoldingRecords(
                [&] {
                    tried = &read(keys[i]);
                    return tried->GetInitFailure() == TContainerFailure::eNone;
                },
                records))
        {
            used = keys[i];
            Release(records, true);
            return true;
        }
        if (i == 0)
            first.swap(records);
        if (tried->GetInitFailure() != TContainerFailure::eKeyDoesNotFit)
            break;
    }
    Release(first, options.verbose);
    err << "qortool: " << ContainerFailure(path, *tried, options) << "\n";
    return false;
}

bool OpenContainer(const std::string& path, const TOptions& options, TComposedFile& container, std::ostream& err)
{
    wxString used;
    const auto read = [&](const wxString& key) -> const TComposedFile& {
        container.Init(wxFileName(FromUtf8(path)), key, -1);
        return container;
    };
    return ReadContainer(path, options, read, used, err);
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
        TOpenFailure failure;
        if (!IsReadableFile(file, failure))
        {
            err << "qortool: '" << file << "' cannot be read" << Because(failure.why) << "\n";
            return 1;
        }
        wxFileName pseudo;
        TRecords records;
        if (!HoldingRecords(
                [&] {
                    return container.AddFile(wxFileName(FromUtf8(file)), pseudo, packed, static_cast<int>(flags));
                },
                records))
        {
            Release(records, options.verbose);
            err << "qortool: '" << file << "' cannot be read" << Because(FirstProblem(records)) << "\n";
            return 1;
        }
        Release(records, true);
        pseudoPaths.push_back(ToUtf8(pseudo.GetFullPath()));
    }
    if (container.GetNumberOfEntries() > TComposedFile::kMaxEntries)
    {
        err << "qortool: a container holds at most " << TComposedFile::kMaxEntries << " entries\n";
        return 1;
    }
    wxFileName target(FromUtf8(options.words[1]));
    TRecords records;
    if (!HoldingRecords([&] { return container.WriteToDisk(target, options.key, nullptr); }, records))
    {
        Release(records, options.verbose);
        err << "qortool: cannot write '" << options.words[1] << "'" << Because(FirstProblem(records)) << "\n";
        return 1;
    }
    Release(records, true);
    target.SetExt(TComposedFile::GetWrittenExtension(type, number, target.GetExt()));
    out << "Wrote '" << ToUtf8(target.GetFullPath()) << "' with " << container.GetNumberOfEntries()
        << (container.GetNumberOfEntries() == 1 ? " entry\n" : " entries\n");
    for (const std::string& path : pseudoPaths)
        out << path << "\n";
    return 0;
}

// "CONTAINER#INDEX" names entry INDEX of a container.
bool SplitEntry(const std::string& path, std::string& container, long& index)
{
    const size_t hash = path.rfind('#');
    if (hash == std::string::npos || hash == 0)
        return false;
    container = path.substr(0, hash);
    return ParseNumber(path.substr(hash + 1), index, false);
}

// The pseudo path of entry `index` of `container`, the container read as the
// main container with the keys to try (`key` gets the one that read it);
// `saveGame` tells whether the entry holds a savegame's state (the binary
// memory form).
bool OpenEntry(const std::string& container, long index, const TOptions& options, wxString& key,
               wxFileName& entry, bool& saveGame, std::ostream& err)
{
    const auto read = [&container](const wxString& tried) -> const TComposedFile& {
        TComposedFileManager::InitMainContainer(wxFileName(FromUtf8(container)), tried);
        return TComposedFileManager::GetMainContainer();
    };
    if (!ReadContainer(container, options, read, key, err))
        return false;
    if (index >= TComposedFileManager::GetMainContainer().GetNumberOfEntries())
    {
        err << "qortool: '" << container << "' has no entry " << index << " (it has "
            << TComposedFileManager::GetMainContainer().GetNumberOfEntries() << ")\n";
        return false;
    }
    entry = wxFileName(wxString::Format("entry.qpf#q#-01#%05ld#", index));
    TFile file;
    char magic[5] = {};
    saveGame = TComposedFileManager::Open(file, entry) && file.ReadMem(magic, 5) == 5
               && std::memcmp(magic, "QBIN0", 5) == 0;
    return true;
}

// Loads a game project, XML or binary (told by its content), into `game`
// and brings it to the current data version: the file `path` or, when
// there is no such file, the container entry "CONTAINER#INDEX" it names (a
// container that cannot be read is then named in the message).
bool LoadProject(TQuorvellanGame& game, const std::string& path, const TOptions& options, std::ostream& err)
{
    wxFileName file(FromUtf8(path));
    bool saveGame = false;
    wxString key = options.key;
    TOpenFailure failure;
    std::string container;
    long index = -1;
    if (IsReadableFile(path, failure))
    {
        if (TComposedFileManager::IsComposedFile(file))
        {
            err << "qortool: '" << path << "' is a container, not a game project: name one of its entries, '"
                << path << "#INDEX'\n";
            return false;
        }
    }
    else if ((failure.error == ENOENT || failure.error == ENOTDIR) && SplitEntry(path, container, index))
    {
        if (!OpenEntry(container, index, options, key, file, saveGame, err))
            return false;
    }
    else
    {
        err << "qortool: '" << path << "' cannot be read" << Because(failure.why) << "\n";
        return false;
    }
    TRecords records;
    const auto load = [&] {
        return saveGame ? game.LoadSaveGame(file, key)
                        : game.LoadDataGame(file, key, eLoadingTypeComplete, false, nullptr, nullptr);
    };
    if (HoldingRecords(load, records))
    {
        Release(records, true);
        return true;
    }
    Release(records, options.verbose);
    err << "qortool: '" << path << "' cannot be loaded as a game project" << Because(FirstProblem(records)) << "\n";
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
    TRecords records;
    const bool saved = HoldingRecords([&] { return game.SaveDataGame(target, nullptr); }, records);
    wxSetWorkingDirectory(workingDirectory);
    Release(records, saved || options.verbose);
    if (!saved)
    {
        err << "qortool: cannot write '" << options.words[2] << "'" << Because(FirstProblem(records)) << "\n";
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
    const TToolLog log(err, options.verbose);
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
