// Container files: the packed game-data format.
//
// A container is one file: the magic "QOR3", a big-endian 32-bit entry count
// N (0 to 99999), an index of 16 N + 6 bytes enciphered as a whole with the
// container's key ("HDR", per entry offset, stored length, uncompressed
// length and content flags as big-endian 32-bit values, "END"), then the
// entries' stored bytes back to back. Offsets in the file count from the
// start of the data (14 + 16 N). Entries carry no names: an entry is
// addressed by its index; its pseudo path is the source's path with the
// container's type letter, number and the entry index appended to the
// extension ("png#s#002#00007#").
//
// The reading side (Init, Open, GetMemoryFile, Export) checks the whole index
// against the file's size once, so no later read reaches outside the file.
// The writing side (InitForWrite, AddFile, AddData, WriteToDisk) streams each
// source into a temporary file that replaces the target only when the
// container is complete.
#pragma once

#include "baselib/file.h"
#include "baselib/membuf.h"
#include "baselib/memfile.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/string.h>

#include <string>
#include <unordered_map>
#include <vector>

// The kind of a container; it decides the letter of its entries' pseudo paths
// and the extension the writer gives the file.
enum TContainerTypeEnum : int
{
    eContainerTypeMain = 0,      // q, "qor"
    eContainerTypeScene = 1,     // s, "qs" / "qs" + three digits
    eContainerTypeCharacter = 2, // c, "qc" / "qc" + three digits
    eContainerTypeMovie = 3,     // m, "qv" / "qv" + three digits
    eContainerTypeSavegame = 4,  // g, the extension given stays
    eContainerTypeInterface = 5, // i, "qi" / "qi" + three digits
    eContainerTypeGame = 6,      // o, "qo"
};

// The pseudo-path letter of a container type; 'q' for an unknown value.
char GetContainerTypeLetter(TContainerTypeEnum type);

// Maps the Unix full path of a file already packed to its pseudo path.
using TStringStringMap = std::unordered_map<wxString, wxString>;

// One index entry in memory.
struct SEntryInfo
{
    // The source file of a file entry, the name given for a data entry.
    wxFileName name;
    // The source's full path in Unix form (entries added for writing only).
    wxString pathString;
    // The caller's buffer of a data entry; null for a file entry. Not owned.
    TMemoryBuffer* data = nullptr;
    // After reading: the absolute position of the stored bytes in the
    // container file. While writing: the offset from the data start,
    // assigned when the index is written.
    long offset = 0;
    long storedLength = 0;
    long uncompressedLength = 0;
    long contentFlags = 0;
};

// Reads `length` bytes from the current position of `file` into the block of
// `memory`, which holds room for them already. When the file ends before,
// the block is released and the memory file is left empty.
void ReadIntoMemoryFile(TFile& file, TMemoryFile& memory, long length);
// Logs that a file of `length` bytes is refused for being above the memory
// file limit `limit`; nothing when it is not.
void LogAboveMemoryLimit(const wxFileName& name, long length, long limit);

// Why a container's index could not be read (TComposedFile::Init).
enum class TContainerFailure
{
    eNone,
    // The file cannot be opened: missing, not allowed, or no regular file.
    eUnreadable,
    // It does not start with the magic "QOR3".
    eNotAContainer,
    // It starts like a container, but its count or index does not fit the
    // file, or the index does not end where it should.
    eDamaged,
    // The key deciphers the index to something that does not start like
    // one: another key wrote it (or its first bytes are damaged).
    eKeyDoesNotFit,
};

class TComposedFile
{
public:
    // Largest entry count of a container.
    static constexpr long kMaxEntries = 99999;
    // Largest container number (pseudo paths carry three digits).
    static constexpr long kMaxNumber = 999;
    // Bytes before the index: magic and count.
    static constexpr long kPrefixLength = 8;

    TComposedFile() = default;

    // --- reading ---

    // Keeps the path (with a number of 0 or more appended to its extension
    // in three digits) and the key, then reads and checks the index. False,
    // with an error record, when the file is no usable container; the index
    // is then empty.
    bool Init(const wxFileName& path, const wxString& key, long number);
    long GetNumberOfEntries() const { return static_cast<long>(m_entries.size()); }
    // Why the last Init failed; eNone after one that succeeded.
    TContainerFailure GetInitFailure() const { return m_failure; }
    // For eUnreadable: the system's reason, or what the file is instead
    // (TFile::GetOpenFailure); empty otherwise.
    const std::string& GetInitFailureReason() const { return m_failureReason; }
    // Opens entry `index` as a read window carrying the entry's content
    // flags, uncompressed length and `pseudoPath` as original path. False,
    // without touching the handle, for an index out of range.
    bool Open(TFile& file, const wxFileName& pseudoPath, long index) const;
    // Fills an empty memory file with the entry's stored bytes (nothing is
    // unpacked or deciphered). Nothing happens for an index out of range or
    // when the container cannot be opened; the memory file stays empty when
    // the bytes cannot all be had. `name` is used in messages.
    // Entries above `limit` bytes are refused (see TMemoryFile::Reserve).
    void GetMemoryFile(TMemoryFile& memory, const wxFileName& name, long index,
                       long limit = TMemoryFile::kMaxSize) const;
    // Copies the entry's stored bytes to a new temporary file
    // `name`.`extension`; `out` names it. True when it was written.
    bool Export(long index, wxFileName& out, const wxString& name, const wxString& extension) const;
    // The index of the first entry whose path string equals `pathString`;
    // -1 when none.
    long Contains(const wxString& pathString) const;
    void ClearEntries() { m_entries.clear(); }

    // --- writing ---

    // Empties the index and keeps the number (-1 for the single container
    // of its kind), the type and whether a header is written.
    void InitForWrite(long number, TContainerTypeEnum type, bool writeHeader);
    // Adds a file entry, or reuses the pseudo path of a file that `packed`
    // says was added before (then no entry is added). `out` receives the
    // pseudo path. False, with a warning, when the source cannot be opened.
    bool AddFile(wxFileName source, wxFileName& out, TStringStringMap& packed, int flags);
    // Adds a data entry referring to the caller's buffer, which must live
    // until WriteToDisk has run; WriteToDisk compresses and enciphers it in
    // place when the flags ask for it. `out` receives the pseudo path.
    bool AddData(TMemoryBuffer& buffer, wxFileName name, wxFileName& out, int flags);
    // The pseudo-path extension "%s#%c#%03ld#%05ld#" of entry `index`.
    wxString GetContainerFileExtension(const wxString& extension, long index) const;
    // Puts the executable in front of the container (followed, at the end,
    // by its length and "COM").
    void SetExeFile(const wxFileName& executable) { m_executable = executable; }
    // Writes the container to `path`, whose extension is set by type and
    // number; with `listing`, writes the entries' names there (UTF-8). An
    // existing file is replaced only when the container is complete.
    // A failure is an error record naming the file and why.
    bool WriteToDisk(const wxFileName& path, const wxString& key, wxFile* listing);
    // Why the last WriteToDisk failed: the system's reason when the file
    // could not be created or written ("No space left on device"), else
    // what kept it from being written; empty after a success.
    const std::string& GetWriteFailure() const { return m_writeFailure; }

    // --- inspection ---

    const SEntryInfo& GetEntry(long index) const { return m_entries[static_cast<size_t>(index)]; }
    const wxFileName& GetContainerPath() const { return m_containerPath; }
    long GetNumber() const { return m_number; }
    TContainerTypeEnum GetType() const { return m_type; }
    // The path `path` with the container number appended to its extension
    // in three digits; unchanged for a negative number.
    static wxFileName NumberedPath(const wxFileName& path, long number);
    // The extension the writer gives a container of this type and number;
    // `given` when the type keeps it.
    static wxString GetWrittenExtension(TContainerTypeEnum type, long number, const wxString& given);

private:
    bool ReadIndex(const wxString& fullPath);
    bool WriteEntries(TFile& out, const wxString& key, wxFile* listing, long dataStart);
    void WritePngHeader(TFile& out, SEntryInfo& entry, long start);

    std::vector<SEntryInfo> m_entries;
    wxFileName m_containerPath;
    wxFileName m_executable;
    long m_number = -1;
    TContainerTypeEnum m_type = eContainerTypeMain;
    bool m_writeHeader = true;
    wxString m_key;
    TContainerFailure m_failure = TContainerFailure::eNone;
    std::string m_failureReason;
    std::string m_writeFailure;
};
