/*
 * Reads and writes a container: one file that holds many, behind an index enciphered with a key.
 * For reading, Init loads and checks the index; Open, GetMemoryFile and Export then open the
 * container anew at an entry's offset, so the file must stay unchanged between these calls. For
 * writing, InitForWrite comes first, AddFile and AddData only note the sources and hand out pseudo
 * paths, and WriteToDisk copies the bytes. Both directions share m_entries, where an entry's
 * position is the number its pseudo path carries.
 */
#include "baselib/composedfile.h"

#include "baselib/byteorder.h"
#include "baselib/charholder.h"
#include "baselib/log.h"
#include "baselib/md5.h"
#include "baselib/utils.h"

#include <wx/filefn.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace
{

const unsigned char kMagic[4] = {'Q', 'O', 'R', '3'};
const unsigned char kIndexStart[3] = {'H', 'D', 'R'};
const unsigned char kIndexEnd[3] = {'E', 'N', 'D'};
const unsigned char kExeTrailer[3] = {'C', 'O', 'M'};
// An index entry is four big-endian 32-bit values in this order: offset, stored length,
// uncompressed length, content flags. ReadIndex and WriteToDisk must agree on it.
constexpr long kEntryBytes = 16;
// Stored lengths and offsets are signed 32-bit values in the index.
constexpr long kMaxDataLength = INT32_MAX;

long IndexLength(long count)
{
    // The 6 are the two three-byte marks around the entries: 2 entries take 16 * 2 + 6 = 38 bytes,
    // no entries take 6.
    return kEntryBytes * count + 6;
}

void LogInvalidHeader(const wxString& fullPath)
{
    QLOG_ERROR("Failed to initialize the composed file '%s'. Invalid header.", fullPath);
}

void WriteListing(wxFile* listing, const wxString& text)
{
    // A null listing means that none is wanted, so callers pass theirs on untested.
    if (listing)
        listing->Write(text, wxConvUTF8);
}

const wxString& DashLine()
{
    static const wxString line = wxString('-', 80) + "\n";
    return line;
}

} // namespace

char GetContainerTypeLetter(TContainerTypeEnum type)
{
    // No two types share a letter, so a pseudo path tells which kind of container its entry lies
    // in.
    switch (type)
    {
    case eContainerTypeMain:
        return 'q';
    case eContainerTypeScene:
        return 's';
    case eContainerTypeCharacter:
        return 'c';
    case eContainerTypeMovie:
        return 'm';
    case eContainerTypeSavegame:
        return 'g';
    case eContainerTypeInterface:
        return 'i';
    case eContainerTypeGame:
        return 'o';
    }
    // Reached only by a value that no case names; it counts as the main container.
    return 'q';
}

// Extension "qs" and number 7 give "qs007"; a negative number leaves the path as it is. Init
// applies this itself, so its callers pass the path without the digits.
wxFileName TComposedFile::NumberedPath(const wxFileName& path, long number)
{
    wxFileName numbered(path);
    if (number >= 0)
        numbered.SetExt(path.GetExt() + wxString::Format("%03ld", number));
    return numbered;
}

// WriteToDisk replaces the extension of its target with this one: a scene container numbered 7
// gets "qs007", one numbered -1 plain "qs". Main and game containers ignore the number, and a
// savegame keeps the extension it was given.
wxString TComposedFile::GetWrittenExtension(TContainerTypeEnum type, long number, const wxString& given)
{
    auto numbered = [number](const char* base) {
        return number < 0 ? wxString(base) : wxString::Format("%s%03ld", base, number);
    };
    switch (type)
    {
    case eContainerTypeMain:
        return "qor";
    case eContainerTypeScene:
        return numbered("qs");
    case eContainerTypeCharacter:
        return numbered("qc");
    case eContainerTypeMovie:
        return numbered("qv");
    case eContainerTypeInterface:
        return numbered("qi");
    case eContainerTypeGame:
        return "qo";
    case eContainerTypeSavegame:
        break;
    }
    return given;
}

// --- reading -------------------------------------------------------------------

bool TComposedFile::Init(const wxFileName& path, const wxString& key, long number)
{
    // A failed read leaves no entries behind: they would describe another file.
    m_entries.clear();
    m_failure = TContainerFailure::eNone;
    m_failureReason.clear();
    // Key and path are kept because every later access to an entry opens the container again with
    // them.
    m_key = key;
    m_containerPath = NumberedPath(path, number);
    const wxString fullPath = m_containerPath.GetFullPath();
    if (!ReadIndex(fullPath))
    {
        m_entries.clear();
        return false;
    }
    return true;
}

// Checks from the outside in: the plain prefix, the index size against the file's size, the marks
// of the deciphered index, then each entry. m_failure moves along with the stages, so a bare
// return leaves the kind that fits the stage reached.
bool TComposedFile::ReadIndex(const wxString& fullPath)
{
    TFile file;
    if (!file.OpenRead(m_containerPath))
    {
        m_failure = TContainerFailure::eUnreadable;
        m_failureReason = file.GetOpenFailure();
        QLOG_ERROR("Failed to initialize the composed file '%s': %s.", fullPath, TextFromUtf8(m_failureReason));
        return false;
    }
    unsigned char prefix[kPrefixLength];
    const unsigned long got = file.ReadMem(prefix, sizeof prefix);
    if (got != sizeof prefix || std::memcmp(prefix, kMagic, 4) != 0)
    {
        // A file that starts like a container but ends within its count is
        // a damaged one.
        m_failure = got >= 4 && std::memcmp(prefix, kMagic, 4) == 0 ? TContainerFailure::eDamaged
                                                                     : TContainerFailure::eNotAContainer;
        QLOG_ERROR("The file %s is not a composed file.", fullPath);
        return false;
    }
    // Set ahead for all the checks below; only a missing start mark changes it, and success clears
    // it at the end.
    m_failure = TContainerFailure::eDamaged;
    const long count = ReadBE32s(prefix + 4);
    // Bounding the count here also bounds IndexLength and the buffer made from it.
    if (count < 0 || count > kMaxEntries)
    {
        QLOG_ERROR("Failed to initialize the composed file '%s'.", fullPath);
        return false;
    }

    // The whole index in one read; a count that does not fit the file's size
    // is refused before anything is allocated for it.
    const long indexLength = IndexLength(count);
    const long fileLength = file.GetFileLength();
    // With 100 entries, for example, at least 1606 bytes must follow the prefix.
    if (fileLength - kPrefixLength < indexLength)
    {
        LogInvalidHeader(fullPath);
        return false;
    }
    std::vector<unsigned char> index(static_cast<size_t>(indexLength));
    if (file.ReadMem(index.data(), static_cast<unsigned long>(indexLength)) !=
        static_cast<unsigned long>(indexLength))
    {
        LogInvalidHeader(fullPath);
        return false;
    }
    file.Close();
    // Apply works both ways: WriteToDisk enciphers the whole index with it in one call, start mark
    // included, so it is deciphered here as one piece from the same first byte.
    TContainerCipher(m_key).Apply(index.data(), index.size());
    if (std::memcmp(index.data(), kIndexStart, 3) != 0)
    {
        // Another key deciphers the index to something else from its first
        // byte on.
        m_failure = TContainerFailure::eKeyDoesNotFit;
        LogInvalidHeader(fullPath);
        return false;
    }
    // The start mark came out right, so the key is taken to fit and the failure stays eDamaged.
    if (std::memcmp(index.data() + indexLength - 3, kIndexEnd, 3) != 0)
    {
        LogInvalidHeader(fullPath);
        return false;
    }

    // Every entry must lie inside the data part of the file.
    const long dataStart = kPrefixLength + indexLength;
    const long dataLength = fileLength - dataStart;
    std::vector<SEntryInfo> entries(static_cast<size_t>(count));
    const unsigned char* field = index.data() + 3;
    for (SEntryInfo& entry : entries)
    {
        const long offset = ReadBE32s(field);
        const long stored = ReadBE32s(field + 4);
        const long uncompressed = ReadBE32s(field + 8);
        field += kEntryBytes;
        // The uncompressed length is information only (no read is sized by
        // it here): a negative one is taken as it is.
        if (offset < 0 || stored < 0 || stored > dataLength || offset > dataLength - stored)
        {
            LogInvalidHeader(fullPath);
            return false;
        }
        // The index counts offsets from the first data byte; after reading, they count from the
        // start of the file, ready for OpenReadFromComposedFile.
        entry.offset = dataStart + offset;
        entry.storedLength = stored;
        entry.uncompressedLength = uncompressed;
        // The field pointer has already moved to the next entry, so four bytes back lies this
        // entry's last value.
        entry.contentFlags = ReadBE32s(field - 4);
    }
    // Swapped in only after every entry has passed, so m_entries never holds a partly checked
    // list.
    m_entries.swap(entries);
    m_failure = TContainerFailure::eNone;
    return true;
}

bool TComposedFile::Open(TFile& file, const wxFileName& pseudoPath, long index) const
{
    if (index < 0 || index >= GetNumberOfEntries())
        return false;
    const SEntryInfo& entry = GetEntry(index);
    const bool opened = file.OpenReadFromComposedFile(m_containerPath, m_key, entry.offset, entry.storedLength);
    // Flags and uncompressed length are known only from the index, so they are handed to the file
    // here. This happens after a failed open too; the result alone tells whether the file can be
    // read.
    file.SetContentFlags(entry.contentFlags);
    file.SetUncompressedLength(entry.uncompressedLength);
    file.SetOriginalPath(pseudoPath);
    return opened;
}

// The block must already have room for `length` bytes. Reading goes on until all are there, as one
// ReadMem may give fewer; if the data end early the whole block is released, so no user sees one
// with an unfilled tail.
void ReadIntoMemoryFile(TFile& file, TMemoryFile& memory, long length)
{
    char* block = memory.GetBuffer();
    long got = 0;
    while (got < length)
    {
        const unsigned long part = file.ReadMem(block + got, static_cast<unsigned long>(length - got));
        if (part == 0)
            break;
        got += static_cast<long>(part);
    }
    if (got < length)
        memory.ReleaseMemory();
}

void LogAboveMemoryLimit(const wxFileName& name, long length, long limit)
{
    // Speaks only when the limit is the cause, so it can be called after any failed reservation.
    if (length > limit)
        QLOG_ERROR("The file '%s' has %ld bytes, more than the %ld bytes a memory file may hold.", name.GetFullPath(),
                   length, limit);
}

void TComposedFile::GetMemoryFile(TMemoryFile& memory, const wxFileName& name, long index, long limit) const
{
    // There is no result to test: a bad index or a failed open returns before `memory` is touched,
    // while later failures come after its old block was released.
    if (index < 0 || index >= GetNumberOfEntries())
        return;
    const SEntryInfo& entry = GetEntry(index);
    TFile file;
    if (!file.OpenReadFromComposedFile(m_containerPath, m_key, entry.offset, entry.storedLength))
        return;
    // The block must have the entry's size exactly: its size is the
    // length its user sees.
    memory.ReleaseMemory();
    const long length = entry.storedLength;
    if (!memory.Reserve(length, limit))
    {
        LogAboveMemoryLimit(name, length, limit);
        QLOG_ERROR("Memory for memory file %s with length %d could not be reserved", name.GetFullPath(),
                   static_cast<int>(length));
        return;
    }
    ReadIntoMemoryFile(file, memory, length);
}

bool TComposedFile::Export(long index, wxFileName& out, const wxString& name, const wxString& extension) const
{
    if (index < 0 || index >= GetNumberOfEntries())
        return false;
    const SEntryInfo& entry = GetEntry(index);
    TFile file;
    if (!file.OpenReadFromComposedFile(m_containerPath, m_key, entry.offset, entry.storedLength))
        return false;
    // Set before the copying, so `out` can name a file even when the result is false.
    out = TTempFile::AddTempFile(name, extension);
    if (!out.IsOk())
        return false;
    return file.WriteToFile(out);
}

long TComposedFile::Contains(const wxString& pathString) const
{
    // The comparison is exact, and AddFile and AddData store their paths with slashes, so the
    // caller must pass that form. Of several equal paths the first one's index is returned.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].pathString == pathString)
            return static_cast<long>(i);
    return -1;
}

// --- writing -------------------------------------------------------------------

void TComposedFile::InitForWrite(long number, TContainerTypeEnum type, bool writeHeader)
{
    // Must run before the first AddFile or AddData: the pseudo paths they hand out are built from
    // m_number and m_type, and a later change would not reach those already given. The executable
    // is not reset here.
    m_entries.clear();
    m_number = number;
    m_type = type;
    m_writeHeader = writeHeader;
}

wxString TComposedFile::GetContainerFileExtension(const wxString& extension, long index) const
{
    // Entry 12 of scene container 3 turns "png" into "png#s#003#00012#"; container number -1 is
    // written as "-01".
    return wxString::Format("%s#%c#%03ld#%05ld#", extension, GetContainerTypeLetter(m_type), m_number, index);
}

bool TComposedFile::AddFile(wxFileName source, wxFileName& out, TStringStringMap& packed, int flags)
{
    // `packed` maps each source path to the pseudo path it got. A source found there adds no
    // second entry: the caller gets the first pseudo path again, and the new flags are ignored.
    const wxString key = source.GetFullPath(wxPATH_UNIX);
    const TStringStringMap::const_iterator known = packed.find(key);
    if (known != packed.end())
    {
        out = wxFileName(known->second);
        return true;
    }

    // Opened only to learn that the source can be read and how long it is. WriteEntries reads the
    // bytes later, so the source must still exist then.
    TFile probe;
    if (source.IsOk() && !source.GetFullName().empty() && probe.OpenRead(source))
    {
        SEntryInfo entry;
        entry.name = source;
        entry.pathString = key;
        entry.storedLength = probe.GetFileLength();
        entry.contentFlags = flags;
        m_entries.push_back(entry);
        out = source;
        // The entry is already in the list, so its index is the count less one.
        out.SetExt(GetContainerFileExtension(source.GetExt(), GetNumberOfEntries() - 1));
        packed.insert(TStringStringMap::value_type(key, out.GetFullPath(wxPATH_UNIX)));
        return true;
    }
    // An empty path fails silently; only a source that was really named is worth a warning.
    if (!source.GetFullPath().empty())
        QLOG_WARNING("Failed to load file '%s'. File was not added.", source.GetFullPath());
    return false;
}

bool TComposedFile::AddData(TMemoryBuffer& buffer, wxFileName name, wxFileName& out, int flags)
{
    SEntryInfo entry;
    entry.name = name;
    entry.pathString = name.GetFullPath(wxPATH_UNIX);
    // Only the address is kept: the buffer must live until WriteToDisk has run, and what it holds
    // then is what gets written. Unlike AddFile, nothing looks for an earlier entry, so the same
    // name given twice makes two entries.
    entry.data = &buffer;
    entry.storedLength = static_cast<long>(buffer.GetLen());
    entry.contentFlags = flags;
    m_entries.push_back(entry);
    out = name;
    out.SetExt(GetContainerFileExtension(name.GetExt(), GetNumberOfEntries() - 1));
    return true;
}

void TComposedFile::WritePngHeader(TFile& out, SEntryInfo& entry, long start)
{
    // The picture's width and height (bytes 16 to 23 of a PNG) are stored
    // enciphered with the bare file name as key.
    TFile source;
    unsigned long width = 0;
    unsigned long height = 0;
    // The picture has been pasted already; its eight bytes are patched in place and the position
    // is put back here afterwards.
    const long end = out.GetPosition();
    // The comma makes the seek come before the first read. A pasted picture of fewer than 24 bytes
    // is refused, as the patch would reach beyond its end.
    const bool read = source.OpenRead(entry.name) && (source.Seek(16), source.ReadLong(width)) &&
                      source.ReadLong(height) && end - start >= 24;
    if (!read)
    {
        QLOG_ERROR("Failed to read png file '%s'. Cannot encrypt header of png file in container.",
                   entry.name.GetFullPath());
        // The picture stays as it was pasted. The index is written later, so clearing the flag now
        // keeps it from announcing an enciphered header.
        entry.contentFlags &= ~static_cast<long>(eContentPNGHeaderEncrypted);
        return;
    }
    unsigned char header[8];
    WriteBE32(header, static_cast<uint32_t>(width));
    WriteBE32(header + 4, static_cast<uint32_t>(height));
    TContainerCipher(entry.name.GetName()).Apply(header, sizeof header);
    out.Seek(static_cast<unsigned long>(start + 16));
    out.WriteMem(header, sizeof header);
    // The caller measures the entry by this position; left behind the patch, every such picture
    // would be listed with 24 bytes.
    out.Seek(static_cast<unsigned long>(end));
}

// Pastes the entries one behind the other and sets each one's lengths to what was really written,
// which WriteToDisk needs for the index. A source that cannot be pasted costs only its own entry;
// false means that the whole container must be given up.
bool TComposedFile::WriteEntries(TFile& out, const wxString& key, wxFile* listing, long dataStart)
{
    const wxString target = out.GetPath().GetFullPath();
    long furthest = out.GetPosition();
    for (SEntryInfo& entry : m_entries)
    {
        WriteListing(listing, entry.name.GetFullPath() + "\n");
        const long start = out.GetPosition();
        bool pasted;
        unsigned long stored = static_cast<unsigned long>(entry.storedLength);
        if (entry.data)
        {
            // The buffer may have changed since AddData, so its length is taken afresh.
            entry.uncompressedLength = static_cast<long>(entry.data->GetLen());
            stored = entry.data->GetLen();
            pasted = out.PasteData(*entry.data, key, entry.contentFlags, stored);
            // Logged here only when the source is at fault; a failure of the container itself is
            // reported once, below.
            if (!pasted && out.GetWriteFailure().empty())
                QLOG_ERROR("Failed to paste data for '%s' into composed file '%s'.", entry.name.GetFullPath(),
                           target);
        }
        else if (entry.storedLength > INT32_MAX)
        {
            // The index keeps 32-bit lengths: a larger source cannot be listed.
            QLOG_ERROR("File '%s' is too large for composed file '%s'.", entry.name.GetFullPath(), target);
            pasted = false;
        }
        else
        {
            entry.uncompressedLength = entry.storedLength;
            pasted = out.PasteFile(entry.name, key, entry.contentFlags, stored);
            if (!pasted && out.GetWriteFailure().empty())
                QLOG_ERROR("Failed to paste file '%s' into composed file '%s'.", entry.name.GetFullPath(), target);
            else if (pasted && (entry.contentFlags & eContentPNGHeaderEncrypted))
                WritePngHeader(out, entry, start);
        }
        // The container itself cannot be written (a full disk, a file
        // system that went read-only): no later entry could be, and the
        // container is not finished.
        if (!out.GetWriteFailure().empty())
        {
            QLOG_ERROR("Failed to paste %s '%s' into composed file '%s': %s.", entry.data ? "data for" : "file",
                       entry.name.GetFullPath(), target, TextFromUtf8(out.GetWriteFailure()));
            return false;
        }
        // Noted before a failed paste is wound back, so the bytes it left can be found after the
        // loop.
        furthest = std::max(furthest, out.GetPosition());
        if (!pasted)
        {
            // Whatever the failed paste wrote is overwritten by the next
            // entry, so every later offset stays true.
            entry.storedLength = 0;
            entry.uncompressedLength = 0;
            out.Seek(static_cast<unsigned long>(start));
            continue;
        }
        // The bytes really written are the stored length, whatever the
        // source's length was when it was added.
        entry.storedLength = out.GetPosition() - start;
        // Checked after each entry, because the index keeps offsets as signed 32-bit values too.
        if (out.GetPosition() - dataStart > kMaxDataLength)
        {
            QLOG_ERROR("Failed to write composed file '%s': its data exceed %ld bytes.", target, kMaxDataLength);
            return false;
        }
    }
    // A failed last entry may have left bytes behind the data.
    const long end = out.GetPosition();
    // If the last good entry ends at 500 and a failed one wrote up to 900, `furthest` is 900 and
    // `end` 500, and the file is cut back to 500.
    if (furthest > end)
    {
        FILE* stream = out.GetFilePointer();
        // The flush must come first: bytes still buffered in the stream would otherwise reach the
        // file after the cut.
        if (!stream || fflush(stream) != 0 || ftruncate(fileno(stream), end) != 0)
        {
            m_writeFailure = std::strerror(stream ? errno : EBADF);
            QLOG_ERROR("Failed to write file '%s': %s.", target, TextFromUtf8(m_writeFailure));
            return false;
        }
    }
    return true;
}

// The file is laid out as the optional executable, the prefix, the index, the data and, after an
// executable, the trailer. Lengths are certain only once the data are pasted, so room is left for
// the index and filled at the end.
bool TComposedFile::WriteToDisk(const wxFileName& path, const wxString& key, wxFile* listing)
{
    m_writeFailure.clear();
    wxFileName target(path);
    const wxString directory = target.GetPath();
    // Makes the last directory level only; if that fails, OpenWrite below reports it.
    if (!directory.empty() && !wxDirExists(directory))
        wxFileName::Mkdir(directory, 0777);
    target.SetExt(GetWrittenExtension(m_type, m_number, target.GetExt()));
    const wxString targetPath = target.GetFullPath();

    // Pseudo paths carry the number in three digits (-01 for the single
    // container of its kind): no reader could open an entry of any other.
    if (m_number < -1 || m_number > kMaxNumber)
    {
        m_writeFailure = "its container number cannot be addressed";
        QLOG_ERROR("Failed to write composed file '%s': container number %ld cannot be addressed "
                   "(-1 to %ld).",
                   targetPath, m_number, kMaxNumber);
        return false;
    }

    const long count = GetNumberOfEntries();
    if (count > kMaxEntries)
    {
        m_writeFailure = "it has too many entries";
        QLOG_ERROR("Failed to write composed file '%s': %ld entries, at most %ld fit.", targetPath, count,
                   kMaxEntries);
        return false;
    }

    WriteListing(listing, wxString::Format("Container '%s'\n", targetPath) + DashLine());

    TFile out;
    // Each failure below names the file and why; the reason stays for the
    // caller (GetWriteFailure).
    const auto failed = [&out, this, &targetPath](const char* what) {
        // The file's own reason goes before the general one in `what`, which serves only when the
        // file gives none.
        m_writeFailure = out.GetWriteFailure();
        if (m_writeFailure.empty())
            m_writeFailure = what;
        QLOG_ERROR("Failed to write file '%s': %s.", targetPath, TextFromUtf8(m_writeFailure));
        out.Discard();
        return false;
    };
    if (!out.OpenWrite(target))
        return failed("it cannot be created");

    long exeLength = 0;
    if (m_executable.IsOk() && m_executable.FileExists())
    {
        unsigned long stored = 0;
        // The executable's length goes into the trailer as a 32-bit value, hence the limit.
        if (!out.PasteFile(m_executable, wxString(), 0, stored) || out.GetPosition() > kMaxDataLength)
        {
            m_writeFailure = out.GetWriteFailure();
            QLOG_ERROR("Failed to paste file '%s' into composed file '%s'%s", m_executable.GetFullPath(), targetPath,
                       m_writeFailure.empty() ? wxString(".") : ": " + TextFromUtf8(m_writeFailure) + ".");
            if (m_writeFailure.empty())
                m_writeFailure = "the executable cannot be put in front of it";
            out.Discard();
            return false;
        }
        exeLength = out.GetPosition();
    }

    const long indexLength = IndexLength(count);
    // Without a header the data follow the executable directly, or start at 0 when there is none.
    long dataStart = exeLength;
    if (m_writeHeader)
    {
        unsigned char prefix[kPrefixLength];
        std::memcpy(prefix, kMagic, 4);
        WriteBE32(prefix + 4, static_cast<uint32_t>(count));
        // Zeros hold the place of the index at its exact final size, so the data can be pasted
        // behind it and need not move.
        const std::vector<unsigned char> placeholder(static_cast<size_t>(indexLength), 0);
        if (!out.WriteMem(prefix, sizeof prefix) || !out.WriteMem(placeholder.data(), placeholder.size()))
            return failed("its header cannot be written");
        dataStart = out.GetPosition();
    }

    if (!WriteEntries(out, key, listing, dataStart))
    {
        // WriteEntries sets a reason itself only when cutting the file fails. Otherwise the file's
        // own reason is taken, and if there is none, the size limit was what stopped it.
        if (m_writeFailure.empty())
            m_writeFailure = out.GetWriteFailure();
        if (m_writeFailure.empty())
            m_writeFailure = "its data are too large";
        out.Discard();
        return false;
    }
    // Must be taken before the seek back to the index, since the trailer belongs behind the data.
    const long dataEnd = out.GetPosition();

    // The index: offsets are the running sum of the stored lengths.
    std::vector<unsigned char> index(static_cast<size_t>(indexLength));
    std::memcpy(index.data(), kIndexStart, 3);
    unsigned char* field = index.data() + 3;
    long offset = 0;
    // Stored lengths of 100, 0 (a failed paste) and 50 give the offsets 0, 100 and 100. These
    // match the real positions because the entries were pasted without gaps.
    for (SEntryInfo& entry : m_entries)
    {
        entry.offset = offset;
        WriteBE32(field, static_cast<uint32_t>(entry.offset));
        WriteBE32(field + 4, static_cast<uint32_t>(entry.storedLength));
        WriteBE32(field + 8, static_cast<uint32_t>(entry.uncompressedLength));
        WriteBE32(field + 12, static_cast<uint32_t>(entry.contentFlags));
        field += kEntryBytes;
        offset += entry.storedLength;
    }
    std::memcpy(field, kIndexEnd, 3);

    bool ok = true;
    if (m_writeHeader)
    {
        TContainerCipher(key).Apply(index.data(), index.size());
        // The index lands exactly on its placeholder, and the position then returns to the end of
        // the data for the trailer.
        out.Seek(static_cast<unsigned long>(exeLength + kPrefixLength));
        ok = out.WriteMem(index.data(), index.size());
        out.Seek(static_cast<unsigned long>(dataEnd));
    }
    if (ok && exeLength > 0)
    {
        // An executable of 1000 bytes gives the length bytes 00 00 03 E8, followed by the
        // three-byte mark.
        unsigned char trailer[7];
        WriteBE32(trailer, static_cast<uint32_t>(exeLength));
        std::memcpy(trailer + 4, kExeTrailer, 3);
        ok = out.WriteMem(trailer, sizeof trailer);
    }
    if (!ok)
        return failed("its index cannot be written");
    if (!out.Close())
    {
        // Close has said why.
        m_writeFailure = out.GetWriteFailure();
        return false;
    }
    // Reached only on success, so a listing without this closing line belongs to a container that
    // was not finished.
    WriteListing(listing, DashLine() + "\n");
    return true;
}
