// File handles: whole files on disk or windows inside a container file, with
// the content flags that say how an entry's bytes are stored; the project
// data file handle; and the chunked stream (flag 0x10) reader and writer.
//
// A window is an offset and a length inside a disk file. A reader of a window
// sees it as a file of its own: positions run from 0 to the window length,
// reads stop at its end, seeking is relative to its start. The stdio stream
// handed out for decoding libraries (GetFilePointer) ends at the window's end
// too, so a damaged entry can never make a decoder read its neighbours.
//
// Files opened for writing are written to a temporary file in the target's
// folder and renamed into place by Close(), so a crash or a full disk never
// destroys the previous file. A target that is a symbolic link is followed to
// the file it names: the link stays, and the file it names is replaced
// (keeping its permission bits).
#pragma once

#include "baselib/membuf.h"

#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <string>

// Content flags of a stored file or container entry (a bit set).
enum TContentFlagEnum : long
{
    // The whole content is one zlib stream.
    eContentCompressed = 0x01,
    // The stored bytes are enciphered with the key, after any compression.
    eContentEncrypted = 0x02,
    // Only the first 300 bytes are enciphered with the key.
    eContentHeaderEncrypted = 0x04,
    // A PNG stored unchanged but for bytes 16 to 23 (width and height),
    // enciphered with the picture's bare file name as key.
    eContentPNGHeaderEncrypted = 0x08,
    // The content is a chunked stream; with eContentEncrypted each chunk's
    // packed bytes are enciphered.
    eContentCompressedChunks = 0x10,
};

// Largest raw and packed length of one chunk of a chunked stream.
constexpr unsigned long kChunkMaxSize = 0x200000;
// Raw-length value of the end marker of a chunked stream.
constexpr uint32_t kChunkEndMarker = 0xFFEEFFEE;
// The size of the parts a file is copied in.
constexpr unsigned long kFileCopyPart = 0x80000;
// Number of leading bytes enciphered under eContentHeaderEncrypted and by
// TFile::DecryptHeader.
constexpr unsigned long kHeaderCipherLength = 300;

class TFile
{
public:
    enum TModeEnum
    {
        eModeClosed = 0,
        eModeRead = 1,
        eModeWrite = 2
    };

    TFile() = default;
    // Closes the stream (a file being written is put into place).
    virtual ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // --- opening and closing. Each open first closes a stream still held;
    // on failure the handle is closed. Files are opened for reading only
    // when they are regular files (OpenRegularFile). Opens log nothing on
    // failure, but for a file that is there and is not a regular file (a
    // FIFO, a socket, a device, a folder): that is refused with an error
    // record naming the file and what it is. GetOpenFailure says why the
    // last open failed. ---

    // The whole file, for reading.
    bool OpenRead(const wxFileName& path);
    // A window of `length` bytes at `offset` inside a container file, for
    // reading, carrying the container's key. A window that reaches beyond
    // the end of the file is cut to what the file holds (with a warning).
    bool OpenReadFromComposedFile(const wxFileName& container, const wxString& key, long offset,
                                  long length);
    // Creates the file (made absolute: home directory and ".." resolved) for
    // writing. The bytes go to a temporary file that Close() renames to the
    // path; until then an existing file of that name stays as it was.
    bool OpenWrite(const wxFileName& path);
    // Flushes and closes. A file being written replaces its target; false
    // (with an error record naming the target and the system's reason) when
    // it could not be written completely, in which case the target is left
    // as it was.
    bool Close();
    // Closes a file being written without putting it into place.
    void Discard();
    bool IsOpened() const { return m_stream != nullptr; }
    // Why the last open for reading failed (the system's reason, or what the
    // file is); empty after a successful one.
    const std::string& GetOpenFailure() const { return m_openFailure; }
    // Why the file being written (or last written) failed: the system's
    // reason of the first call that failed, from the creation of its
    // temporary file through the writes and seeks to the close that puts it
    // into place ("No space left on device", "Read-only file system"); empty
    // while nothing has failed. A later call that fails for its own reason,
    // or a clean-up after the failure, never replaces it. Cleared by
    // OpenWrite.
    std::string GetWriteFailure() const;
    int GetMode() const { return m_mode; }

    // --- positions and reads, all clipped to the window ---

    // From the start: position := offset; from the current position:
    // position += offset (two's complement, so a "negative" offset moves
    // back); from the end: position := window length - offset. Positions
    // below 0 become 0. Ignored on a closed handle.
    void Seek(unsigned long offset, wxSeekMode mode = wxFromStart);
    // The position inside the window.
    long GetPosition() const { return m_position; }
    // Window offset + position: the place in the disk file; 0 when closed.
    long GetCurrentPos() const { return m_stream ? m_windowOffset + m_position : 0; }
    // The window length; -1 for a file open for writing.
    long GetFileLength() const { return m_windowLength; }
    // True when the window length is known and the position has reached it,
    // else the stream's end-of-file state (true when closed).
    bool Eof() const;
    // Reads up to `count` bytes; returns the number read (0 at the end).
    unsigned long ReadMem(void* buffer, unsigned long count);
    // Re-initialises `buffer` for the expected size and appends up to `max`
    // bytes (0: the rest of the window) in one read (in parts of 512 KiB
    // when the length is not known); returns the number of bytes appended.
    unsigned long ReadToBuf(TMemoryBuffer& buffer, unsigned long max = 0);
    // Big-endian integer reads; true only when all their bytes were read
    // (a partial read consumes the bytes that were there). The value is
    // defined only on success. ReadLong(long&) sign-extends the 32-bit value.
    bool ReadByte(char& value);
    bool ReadByte(unsigned char& value);
    bool ReadShort(short& value);
    bool ReadShort(unsigned short& value);
    bool ReadLong(long& value);
    bool ReadLong(unsigned long& value);
    // A stdio stream for decoders that read one: for a file open for reading
    // a stream over the window (it shares the handle's position, ends at the
    // window's end, and its seeks are relative to the window); for a file
    // open for writing the file's own stream. Null when closed. It belongs
    // to the handle: never fclose it.
    FILE* GetFilePointer();

    // --- writing, at the stream's place ---

    // Writes the buffer's bytes; the position advances by the count written
    // unless `keepPosition` (then the next Seek brings stream and position
    // together again). True when all bytes were written.
    bool WriteFromBuf(const TMemoryBuffer& buffer, bool keepPosition = false);
    bool WriteMem(const void* bytes, unsigned long count);
    // Copies the window from its start to `target` (created or replaced),
    // 512 KiB at a time, as stored (nothing is unpacked). True when the
    // target was written, also when the window ends early; false when the
    // target cannot be created or written (an existing target then stays).
    bool WriteToFile(const wxFileName& target);
    // Appends the source file in the stored form `flags` asks for (rules in
    // file.cpp). `stored` receives the number of bytes written. False when
    // the source cannot be opened or read, or packing or writing fails.
    bool PasteFile(const wxFileName& source, const wxString& key, long flags, unsigned long& stored);
    // Appends the buffer in the stored form `flags` asks for; compression
    // and cipher are applied to the buffer in place. `stored` receives the
    // number of bytes written when it differs from the buffer's length.
    bool PasteData(TMemoryBuffer& buffer, const wxString& key, long flags, unsigned long& stored);

    // --- flags, key and paths ---

    void SetContentFlags(long flags) { m_contentFlags = flags; }
    long GetContentFlags() const { return m_contentFlags; }
    void SetUncompressedLength(long length) { m_uncompressedLength = length; }
    long GetUncompressedLength() const { return m_uncompressedLength; }
    bool IsContentCompressed() const { return (m_contentFlags & eContentCompressed) != 0; }
    bool IsContentEncrypted() const { return (m_contentFlags & eContentEncrypted) != 0; }
    bool IsPNGHeaderEncrypted() const { return (m_contentFlags & eContentPNGHeaderEncrypted) != 0; }
    bool IsContentCompressedChunks() const { return (m_contentFlags & eContentCompressedChunks) != 0; }
    void SetKey(const wxString& key) { m_key = key; }
    const wxString& GetKey() const { return m_key; }

    // Keeps the full path with every "\" replaced by "/".
    void SetOriginalPath(const wxFileName& path);
    const wxFileName& GetOriginalPath() const { return m_originalPath; }
    // The disk file that is open (for a container entry the container).
    const wxFileName& GetPath() const { return m_path; }

    // The file's modification time; an invalid time when it cannot be read.
    static wxDateTime GetFileTime(const wxFileName& file);
    // Applies the cipher in place to the first 300 bytes of a file (fewer
    // when it is shorter). Applying it twice restores the file. False when
    // the file cannot be opened for reading and writing, is empty, or the
    // bytes cannot be written back.
    static bool DecryptHeader(const wxFileName& file, const wxString& key);
    static bool EncryptHeader(const wxFileName& file, const wxString& key) { return DecryptHeader(file, key); }

    // Tests only: every handle opened for reading on the file `path` after
    // this call has its reads fail once `failAfter` bytes of it were read,
    // as a disk error part-way through a file would. An empty path ends it.
    static void SetReadFaultForTests(const wxFileName& path, long failAfter);

private:
    bool OpenForReading(const wxFileName& path, long offset, long length, bool isWindow);
    void ResetState();
    // Puts the disk stream at window offset + position.
    void SyncStream();
    bool WriteParts(TFile& source, const wxString& key, long flags, unsigned long& written);
    // Keeps errno as the write failure, unless one is kept already.
    void NoteWriteError();

    friend struct TFileWindowStream;

    FILE* m_stream = nullptr;
    // The window stream handed out by GetFilePointer; created on demand.
    FILE* m_cookie = nullptr;
    // While writing: the temporary file and the target it replaces.
    std::string m_tempName;
    std::string m_targetName;
    bool m_streamNeedsSync = false;

    wxFileName m_path;
    wxFileName m_originalPath;
    int m_mode = eModeClosed;
    long m_contentFlags = 0;
    long m_windowOffset = 0;
    long m_position = 0;
    long m_windowLength = -1;
    long m_uncompressedLength = 0;
    wxString m_key;
    // Reads fail from this position on (SetReadFaultForTests); -1: never.
    long m_failAfter = -1;
    std::string m_openFailure;
    // The error number of the first failure while writing; 0: none.
    int m_writeError = 0;
};

// --- opening a file for reading without waiting on it ------------------------

// Why OpenRegularFile refused a file.
struct TOpenFailure
{
    // The system's error number; 0 when the file is there but is not a
    // regular file.
    int error = 0;
    // In a few words: the system's reason ("No such file or directory",
    // "Permission denied", "Too many levels of symbolic links") or what the
    // file is ("Is a directory", "Is a FIFO (named pipe), not a regular
    // file", a socket, a character or block device).
    std::string why;
};

// Opens the file `path` for reading (for reading and writing with
// `readWrite`) only when it is a regular file; a symbolic link is followed.
// Nothing waits on the file: a FIFO that no one writes, a device or a
// socket is refused as soon as it is seen, never opened in a way that
// blocks, and a folder is refused too. Every game file, savegame and
// setting the player reads is opened this way, so that nothing placed in a
// game's folder can hold the player up. The descriptor (close-on-exec, in
// blocking mode) or -1 with `failure` (when given) saying why.
int OpenRegularFile(const std::string& path, TOpenFailure* failure = nullptr, bool readWrite = false);
// The same as a stdio stream ("rb", or "r+b" with `readWrite`); null when
// refused.
FILE* OpenRegularFileStream(const std::string& path, TOpenFailure* failure = nullptr, bool readWrite = false);

// The file that writing to `path` replaces: a symbolic link is followed to
// its final target (a relative link from the link's own folder), so that the
// link stays and the file it names is written. The path itself when it is no
// link; an empty name for a loop of links.
wxFileName GetWriteTarget(const wxFileName& path);

// How old (by its last change) a writer's temporary file must be before
// RemoveStaleReplacementFiles takes it for left behind: a write renames its
// file within moments.
constexpr long kStaleReplacementSeconds = 10 * 60;

// Removes from `folder` the temporary files that writers (TFile::OpenWrite,
// WriteToFile) of processes that no longer run left behind: a crash or a
// kill between writing such a file and renaming it into place leaves it
// there. They are named "." + the target's name + ".tmp" + the writer's
// process number + "_" + a counter. Only such a file of a target that
// `isOwnTarget` accepts (the caller's own file names) goes, and only when
// it is a regular file (a link is not followed), belongs to this process's
// user, was last changed kStaleReplacementSeconds ago or earlier, and its
// writer is neither this process nor one that runs. The number of files
// removed.
int RemoveStaleReplacementFiles(const wxString& folder, bool (*isOwnTarget)(const std::string& target));

// The handle of a project data file: data versions, binary form, savegame.
class TQpfFile : public TFile
{
public:
    TQpfFile() = default;
    ~TQpfFile() override = default;

    void SetVersion(int readVersion, int writeVersion)
    {
        m_readVersion = readVersion;
        m_writeVersion = writeVersion;
    }
    int GetReadVersion() const { return m_readVersion; }
    int GetWriteVersion() const { return m_writeVersion; }
    // Tests the version of the direction the file is used in (the write
    // version while open for writing, else the read version): version >= min
    // and (version < max or max == -1).
    bool GetVersionOk(int min, int max) const;
    // Decides the binary flag, right after opening for reading: the
    // extension "qpb" (exactly), or the four bytes "QBIN" at the current
    // position (the position is restored). Returns the flag.
    bool CheckBinary();
    bool IsBinary() const { return m_binary; }
    void SetSaveGame(bool saveGame) { m_saveGame = saveGame; }
    bool IsSaveGame() const { return m_saveGame; }
    void SetReferencePath(const wxFileName& path) { m_referencePath = path; }
    const wxFileName& GetReferencePath() const { return m_referencePath; }

private:
    bool m_binary = false;
    int m_readVersion = -1;
    int m_writeVersion = -1;
    bool m_saveGame = false;
    wxFileName m_referencePath;
};

// --- the chunked stream -----------------------------------------------------
//
// A sequence of chunks, each: raw length (4 bytes, big-endian, at most 2 MiB),
// packed length (4 bytes, at most 2 MiB), the packed bytes (the zlib stream
// of the raw bytes, enciphered by one cipher call of their own when the
// content is enciphered); then the end marker FF EE FF EE 00 00 00 00. The
// end of the data at a chunk boundary also ends the stream; one to seven
// bytes left there are a broken stream.

// Reads the chunked stream from the handle's position to the end of its
// window (or the end marker) into `out`, whose previous content is replaced.
// The chunks are deciphered with the handle's key when the handle's content
// flags say the content is enciphered. `out` grows with what the chunks
// really inflate to; a stream whose chunks claim more than `maxTotal` bytes
// in all is refused before anything is inflated. False, with an error
// record, for a broken, damaged or refused stream; `out` then holds nothing
// useful.
bool ReadChunkedStream(TFile& file, TMemoryBuffer& out, unsigned long maxTotal = kDefaultMaxUnpackedLength);
// The same over bytes in memory; an empty key means not enciphered.
bool DecodeChunkedStream(const void* data, size_t size, const wxString& key, TMemoryBuffer& out,
                         unsigned long maxTotal = kDefaultMaxUnpackedLength);
// Writes `size` bytes as a chunked stream (2 MiB parts, end marker) into
// `out`, replacing its content; an empty key means not enciphered.
bool EncodeChunkedStream(const void* data, size_t size, const wxString& key, TMemoryBuffer& out);
