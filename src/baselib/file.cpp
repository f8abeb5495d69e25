#include "baselib/file.h"

#include "baselib/byteorder.h"
#include "baselib/charholder.h"
#include "baselib/log.h"
#include "baselib/md5.h"

#include <zlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace
{

std::string Utf8Path(const wxFileName& path)
{
    return path.GetFullPath().utf8_string();
}

wxString PathText(const std::string& path)
{
    return TextFromUtf8(path);
}

// A heap block for copying and packing, part by part; logs when it cannot
// be had.
std::unique_ptr<unsigned char[]> AllocateCopyBlock(size_t size)
{
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[size]);
    if (!block)
        QLOG_ERROR("Could not allocate a buffer of %lu bytes.", static_cast<unsigned long>(size));
    return block;
}

// --- replacing a file through a temporary file in its folder ---------------

// Symbolic links followed before a loop of links is assumed.
constexpr int kMaxLinkHops = 40;

std::string FinalTarget(const std::string& path)
{
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop)
    {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = readlink(current.c_str(), &link[0], link.size());
        if (length <= 0 || static_cast<size_t>(length) >= link.size())
            return current;
        link.resize(static_cast<size_t>(length));
        if (link[0] != '/')
        {
            const size_t slash = current.rfind('/');
            if (slash != std::string::npos)
                link = current.substr(0, slash + 1) + link;
        }
        current = link;
    }
    return std::string();
}

// The reads that fail on purpose (TFile::SetReadFaultForTests).
struct TReadFault
{
    std::string path;
    long failAfter = -1;
};
TReadFault g_readFault;

// The name of a writer's temporary file beside the target `name`: "." +
// name + ".tmp" + the writer's process number + "_" + a counter.
std::string ReplacementFileName(const std::string& name, long counter)
{
    return "." + name + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter);
}

// The target's name and the writer's process number in the name of such a
// file; false for any other name.
bool ParseReplacementFileName(const std::string& name, std::string& target, long& writer)
{
    const size_t tmp = name.rfind(".tmp");
    if (name.empty() || name[0] != '.' || tmp == std::string::npos || tmp < 2)
        return false;
    size_t at = tmp + 4;
    long pid = 0;
    size_t digits = 0;
    for (; at < name.size() && name[at] >= '0' && name[at] <= '9' && digits < 10; ++at, ++digits)
        pid = pid * 10 + (name[at] - '0');
    if (digits == 0 || at >= name.size() || name[at] != '_' || at + 1 >= name.size())
        return false;
    for (++at; at < name.size(); ++at)
        if (name[at] < '0' || name[at] > '9')
            return false;
    target = name.substr(1, tmp - 1);
    writer = pid;
    return true;
}

// Creates a new temporary file next to `target` and opens it for writing.
// An existing target lends it its permission bits; a new file gets the
// usual 0666 less the umask. Null with `error` set to the system's error
// number when the file cannot be made.
FILE* CreateReplacementFile(const std::string& target, std::string& tempName, int& error)
{
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    error = 0;
    if (name.empty())
    {
        error = EISDIR;
        return nullptr;
    }

    struct stat existing;
    const bool replaceExisting = stat(target.c_str(), &existing) == 0;
    if (replaceExisting && S_ISDIR(existing.st_mode))
    {
        error = EISDIR;
        return nullptr;
    }

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        tempName = folder + "/" + ReplacementFileName(name, counter.fetch_add(1));
        const int fd = open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            error = errno;
            if (error == EEXIST)
                continue;
            return nullptr;
        }
        if (replaceExisting && S_ISREG(existing.st_mode))
            (void)fchmod(fd, existing.st_mode & 07777);
        FILE* stream = fdopen(fd, "wb");
        if (!stream)
        {
            error = errno;
            close(fd);
            unlink(tempName.c_str());
        }
        return stream;
    }
    return nullptr;
}

// Flushes the temporary file to disk and renames it over the target. On any
// failure the temporary file is removed and the target stays as it was, and
// the error record names the target and the system's reason: `error` (a
// write that failed before, whose error stdio keeps only as a flag), else
// the error of the first call that failed here (a write of what stdio still
// held, the flush to disk, the close, the rename). The error number, 0 when
// the file was put into place.
int FinishReplacementFile(FILE* stream, const std::string& tempName, const std::string& target, int error)
{
    const auto failed = [&error](bool ok) {
        if (!ok && error == 0)
            error = errno != 0 ? errno : EIO;
    };
    const bool writeFailedBefore = ferror(stream) != 0;
    errno = 0;
    failed(fflush(stream) == 0 && !writeFailedBefore);
    failed(fsync(fileno(stream)) == 0);
    failed(fclose(stream) == 0);
    if (error == 0)
        failed(rename(tempName.c_str(), target.c_str()) == 0);
    if (error != 0)
    {
        unlink(tempName.c_str());
        QLOG_ERROR("Failed to write file '%s': %s.", PathText(target), TextFromUtf8(std::strerror(error)));
    }
    return error;
}

void DropReplacementFile(FILE* stream, const std::string& tempName)
{
    fclose(stream);
    unlink(tempName.c_str());
}

// --- chunked stream writer ---------------------------------------------------

// A block of this thread that lives as long as the thread: the writers of
// chunked streams pack into one and read sources through another, so a
// stream of one small chunk costs no 2 MiB allocation. Null when it cannot
// be had. A block is used only between two calls of its user, never across
// one, so users that follow each other share it.
unsigned char* ThreadBlock(std::unique_ptr<unsigned char[]>& block, size_t& capacity, size_t size)
{
    if (capacity < size)
    {
        block = AllocateCopyBlock(size);
        capacity = block ? size : 0;
    }
    return block.get();
}

unsigned char* PackingBlock(size_t size)
{
    thread_local std::unique_ptr<unsigned char[]> block;
    thread_local size_t capacity = 0;
    return ThreadBlock(block, capacity, size);
}

unsigned char* SourceBlock(size_t size)
{
    thread_local std::unique_ptr<unsigned char[]> block;
    thread_local size_t capacity = 0;
    return ThreadBlock(block, capacity, size);
}

// Packs parts into chunks and hands the chunk bytes to a sink.
class TChunkWriter
{
public:
    using Sink = std::function<bool(const void*, size_t)>;

    TChunkWriter(const wxString& key, bool encipher, Sink sink)
        : m_cipher(encipher ? key : wxString())
        , m_sink(std::move(sink))
        , m_capacity(compressBound(kChunkMaxSize))
        , m_packed(PackingBlock(m_capacity))
    {
    }

    bool IsOk() const { return m_packed != nullptr; }

    // Writes `count` bytes as chunks of at most 2 MiB.
    bool Put(const unsigned char* data, size_t count)
    {
        while (count > 0)
        {
            const size_t part = std::min<size_t>(count, kChunkMaxSize);
            if (!PutChunk(data, part))
                return false;
            data += part;
            count -= part;
        }
        return true;
    }

    bool Finish()
    {
        unsigned char marker[8];
        WriteBE32(marker, kChunkEndMarker);
        WriteBE32(marker + 4, 0);
        if (!m_sink(marker, 8))
            return false;
        m_stored += 8;
        return true;
    }

    unsigned long GetStored() const { return m_stored; }

private:
    bool PutChunk(const unsigned char* data, size_t count)
    {
        if (!m_packed)
            return false;
        uLongf packed = m_capacity;
        if (compress(m_packed, &packed, data, count) != Z_OK)
        {
            QLOG_ERROR("TMemoryBuffer::Compress failed (srclen: %d, destlen: %d)", static_cast<int>(count),
                       static_cast<int>(m_capacity));
            return false;
        }
        if (packed > kChunkMaxSize)
        {
            // Data that does not shrink packs to a little more than it was;
            // readers refuse packed chunks above 2 MiB, so such a part is
            // stored as two smaller chunks.
            const size_t half = count / 2;
            return PutChunk(data, half) && PutChunk(data + half, count - half);
        }
        m_cipher.Apply(m_packed, packed);
        unsigned char header[8];
        WriteBE32(header, static_cast<uint32_t>(count));
        WriteBE32(header + 4, static_cast<uint32_t>(packed));
        if (!m_sink(header, 8) || !m_sink(m_packed, packed))
            return false;
        m_stored += 8 + packed;
        return true;
    }

    TContainerCipher m_cipher;
    Sink m_sink;
    size_t m_capacity;
    // The thread's packing block (not owned).
    unsigned char* m_packed;
    unsigned long m_stored = 0;
};

// --- chunked stream reader ---------------------------------------------------

// Deflate turns one packed byte into at most 1032 bytes (a 258-byte match
// coded in two bits), so a chunk that claims more than that is damaged.
constexpr unsigned long kMaxInflateRatio = 1032;
// What the chunk decoder reserves before any chunk has really inflated: the
// claimed total, but no more than this; beyond it the output grows with
// what the chunks really inflate to.
constexpr unsigned long kFirstReserve = 1ul << 20;

// Where the bytes of a chunked stream come from.
class TChunkSource
{
public:
    virtual ~TChunkSource() = default;
    virtual unsigned long Remaining() const = 0;
    virtual unsigned long Tell() const = 0;
    virtual void SeekTo(unsigned long position) = 0;
    virtual void Skip(unsigned long count) = 0;
    // Reads up to `count` bytes; returns the number read.
    virtual unsigned long Read(void* destination, unsigned long count) = 0;
    // The next `count` bytes (count <= Remaining()), either in place or read
    // into `scratch`; `writable` asks for bytes that may be changed. Null
    // when fewer bytes arrived; `got` receives the number that did.
    virtual unsigned char* Take(unsigned long count, unsigned char* scratch, bool writable,
                                unsigned long& got) = 0;
};

class TMemoryChunkSource : public TChunkSource
{
public:
    TMemoryChunkSource(const void* data, size_t size)
        : m_data(static_cast<const unsigned char*>(data)), m_size(size)
    {
    }
    unsigned long Remaining() const override { return m_size - m_position; }
    unsigned long Tell() const override { return m_position; }
    void SeekTo(unsigned long position) override { m_position = std::min<unsigned long>(position, m_size); }
    void Skip(unsigned long count) override { SeekTo(m_position + count); }
    unsigned long Read(void* destination, unsigned long count) override
    {
        count = std::min(count, Remaining());
        if (count > 0)
            std::memcpy(destination, m_data + m_position, count);
        m_position += count;
        return count;
    }
    unsigned char* Take(unsigned long count, unsigned char* scratch, bool writable, unsigned long& got) override
    {
        got = std::min(count, Remaining());
        const unsigned char* where = m_data + m_position;
        m_position += got;
        if (got < count)
            return nullptr;
        if (!writable)
            return const_cast<unsigned char*>(where); // only read by the inflater
        if (count > 0)
            std::memcpy(scratch, where, count);
        return scratch;
    }

private:
    const unsigned char* m_data;
    unsigned long m_size;
    unsigned long m_position = 0;
};

class TFileChunkSource : public TChunkSource
{
public:
    explicit TFileChunkSource(TFile& file) : m_file(file) {}
    unsigned long Remaining() const override
    {
        const long left = m_file.GetFileLength() - m_file.GetPosition();
        return left > 0 ? static_cast<unsigned long>(left) : 0;
    }
    unsigned long Tell() const override { return static_cast<unsigned long>(m_file.GetPosition()); }
    void SeekTo(unsigned long position) override { m_file.Seek(position, wxFromStart); }
    void Skip(unsigned long count) override { m_file.Seek(count, wxFromCurrent); }
    unsigned long Read(void* destination, unsigned long count) override
    {
        return m_file.ReadMem(destination, count);
    }
    unsigned char* Take(unsigned long count, unsigned char* scratch, bool, unsigned long& got) override
    {
        got = m_file.ReadMem(scratch, count);
        return got == count ? scratch : nullptr;
    }

private:
    TFile& m_file;
};

struct TChunkHeader
{
    uint32_t raw;
    uint32_t packed;
};

enum TChunkHeaderResult
{
    eChunkEnd,
    eChunkNext,
    eChunkBroken
};

// Reads and checks one chunk header against the bytes that follow it.
TChunkHeaderResult ReadChunkHeader(TChunkSource& source, TChunkHeader& header)
{
    const unsigned long remaining = source.Remaining();
    if (remaining == 0)
        return eChunkEnd;
    unsigned char bytes[8];
    if (remaining < 8 || source.Read(bytes, 8) != 8)
    {
        QLOG_ERROR("Invalid chunk, file is corrupt.");
        return eChunkBroken;
    }
    header.raw = ReadBE32(bytes);
    header.packed = ReadBE32(bytes + 4);
    if (header.raw == kChunkEndMarker)
        return eChunkEnd;
    if (header.packed > kChunkMaxSize)
    {
        QLOG_ERROR("Invalid chunk size, compressed chunk size is %d, maximum chunk size is %d. File is corrupt.",
                   static_cast<int>(static_cast<int32_t>(header.packed)), static_cast<int>(kChunkMaxSize));
        return eChunkBroken;
    }
    if (header.raw > kChunkMaxSize)
    {
        QLOG_ERROR("Invalid chunk size, uncompressed chunk size is %d, maximum chunk size is %d. File is corrupt.",
                   static_cast<int>(static_cast<int32_t>(header.raw)), static_cast<int>(kChunkMaxSize));
        return eChunkBroken;
    }
    if (header.packed > source.Remaining())
    {
        QLOG_ERROR("Invalid chunk size, expected chunk size is %d, read chunk size is %d. File is corrupt.",
                   static_cast<int>(header.packed), static_cast<int>(source.Remaining()));
        return eChunkBroken;
    }
    if (header.raw > static_cast<unsigned long>(header.packed) * kMaxInflateRatio)
    {
        QLOG_ERROR("Failed to uncompress buffer of project file. File is corrupt.");
        return eChunkBroken;
    }
    return eChunkNext;
}

bool DecodeChunks(TChunkSource& source, const TContainerCipher& cipher, TMemoryBuffer& out,
                  unsigned long maxTotal)
{
    out.ClearMemory();

    // First walk the headers: every length is checked against the bytes
    // really present, and the sum of the raw lengths (plus one byte, so a
    // caller can add a terminating NUL) sizes the output.
    const unsigned long start = source.Tell();
    unsigned long total = 0;
    unsigned long largestPacked = 0;
    TChunkHeader header;
    for (;;)
    {
        const TChunkHeaderResult result = ReadChunkHeader(source, header);
        if (result == eChunkBroken)
            return false;
        if (result == eChunkEnd)
            break;
        source.Skip(header.packed);
        total += header.raw;
        largestPacked = std::max<unsigned long>(largestPacked, header.packed);
        // The caller's bound on the whole: a stream that claims more is
        // refused before anything is inflated.
        if (total > maxTotal)
        {
            QLOG_ERROR("The chunked stream claims more than the %lu bytes that may be read. File is refused.",
                       maxTotal);
            return false;
        }
    }
    // The claimed lengths are only promises: reserve little now and grow
    // (doubling) as chunks really inflate, so forged headers cannot make us
    // allocate far more than the stream decodes to.
    // The scratch block comes first, so that the output is the last block
    // of the heap and can grow where it lies.
    std::unique_ptr<unsigned char[]> scratch = AllocateCopyBlock(std::max<unsigned long>(largestPacked, 1));
    if (!scratch)
        return false;
    const unsigned long reserve = std::min<unsigned long>(total + 1, kFirstReserve);
    if (!out.Init(reserve))
        return false;

    source.SeekTo(start);
    for (;;)
    {
        const TChunkHeaderResult result = ReadChunkHeader(source, header);
        if (result == eChunkBroken)
        {
            out.ClearMemory();
            return false;
        }
        if (result == eChunkEnd)
            break;
        // The headers were checked in the first walk; a file that changed
        // since then must not overflow the scratch block.
        if (header.packed > largestPacked || header.raw > total - out.GetLen())
        {
            QLOG_ERROR("Invalid chunk, file is corrupt.");
            out.ClearMemory();
            return false;
        }
        const unsigned long needed = out.GetLen() + header.raw + 1;
        if (needed > out.GetCapacity() &&
            !out.EnsureBufferSize(std::min<unsigned long>(total + 1, std::max(needed, 2 * out.GetCapacity()))))
        {
            out.ClearMemory();
            return false;
        }
        unsigned long got = 0;
        unsigned char* packed = source.Take(header.packed, scratch.get(), !cipher.IsEmpty(), got);
        if (!packed)
        {
            QLOG_ERROR("Invalid chunk size, expected chunk size is %d, read chunk size is %d. File is corrupt.",
                       static_cast<int>(header.packed), static_cast<int>(got));
            out.ClearMemory();
            return false;
        }
        // Each chunk is enciphered on its own, from the first key character.
        cipher.Apply(packed, header.packed);
        // The header carries the raw length: the whole chunk inflates at once.
        char* destination = out.Extend(header.raw);
        size_t unpacked = 0;
        if (!destination || !InflateKnownLength(packed, header.packed, destination, header.raw, unpacked) ||
            unpacked != header.raw)
        {
            QLOG_ERROR("Failed to uncompress buffer of project file. File is corrupt.");
            out.ClearMemory();
            return false;
        }
    }
    return true;
}

} // namespace

// The stdio stream over a read window (fopencookie). It is unbuffered, so
// its place is always the handle's position and nothing is read ahead.
struct TFileWindowStream
{
    static ssize_t Read(void* cookie, char* buffer, size_t size)
    {
        TFile* file = static_cast<TFile*>(cookie);
        return static_cast<ssize_t>(file->ReadMem(buffer, size));
    }

    static int Seek(void* cookie, off64_t* offset, int whence)
    {
        TFile* file = static_cast<TFile*>(cookie);
        long base;
        switch (whence)
        {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = file->m_position;
            break;
        case SEEK_END:
            base = file->m_windowLength;
            break;
        default:
            errno = EINVAL;
            return -1;
        }
        long target;
        if (__builtin_add_overflow(base, static_cast<long>(*offset), &target) || target < 0 ||
            target > LONG_MAX - file->m_windowOffset)
        {
            errno = EINVAL;
            return -1;
        }
        file->m_position = target;
        file->SyncStream();
        *offset = target;
        return 0;
    }

    static int Close(void*) { return 0; }
};

// --- opening a file for reading without waiting on it ------------------------

namespace
{
// What a file that is not a regular file is, as OpenRegularFile says it.
std::string NotARegularFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return std::strerror(EISDIR);
    const char* kind = S_ISFIFO(mode)   ? "a FIFO (named pipe)"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                                        : "a special file";
    return std::string("Is ") + kind + ", not a regular file";
}

int Refuse(TOpenFailure* failure, int error, const std::string& why)
{
    if (failure)
    {
        failure->error = error;
        failure->why = why;
    }
    return -1;
}
} // namespace

int OpenRegularFile(const std::string& path, TOpenFailure* failure, bool readWrite)
{
    // What the name leads to is looked at first, so that a device or a FIFO
    // is not even opened; the descriptor is looked at again, for the file
    // may have been exchanged in between. The open itself does not wait:
    // without O_NONBLOCK, opening a FIFO waits for a writer.
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return Refuse(failure, errno, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return Refuse(failure, 0, NotARegularFile(info.st_mode));
    const int fd = ::open(path.c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Refuse(failure, errno, std::strerror(errno));
    int error = 0;
    std::string why;
    if (fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        why = NotARegularFile(info.st_mode);
    else
    {
        // Reads of a regular file wait as they always do.
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error == 0 && why.empty())
        return fd;
    ::close(fd);
    return Refuse(failure, error, error != 0 ? std::string(std::strerror(error)) : why);
}

FILE* OpenRegularFileStream(const std::string& path, TOpenFailure* failure, bool readWrite)
{
    const int fd = OpenRegularFile(path, failure, readWrite);
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, readWrite ? "r+b" : "rb");
    if (!stream)
    {
        Refuse(failure, errno, std::strerror(errno));
        ::close(fd);
    }
    return stream;
}

// --- TFile ---------------------------------------------------------------------

TFile::~TFile()
{
    Close();
}

bool TFile::OpenForReading(const wxFileName& path, long offset, long length, bool isWindow)
{
    Close();
    const std::string name = Utf8Path(path);
    TOpenFailure failure;
    FILE* stream = OpenRegularFileStream(name, &failure);
    if (!stream)
    {
        m_openFailure = failure.why;
        // A file that is there but is no file to read (a FIFO, a device, a
        // socket, a folder) is named with what it is: the caller's own
        // record only says that it could not be read.
        if (failure.error == 0)
            QLOG_ERROR("The file '%s' is not read: %s.", PathText(name), TextFromUtf8(failure.why));
        return false;
    }
    m_openFailure.clear();
    struct stat info;
    if (fstat(fileno(stream), &info) != 0)
    {
        m_openFailure = std::strerror(errno);
        fclose(stream);
        return false;
    }
    const long size = static_cast<long>(info.st_size);
    if (isWindow)
    {
        if (offset < 0 || length < 0)
        {
            fclose(stream);
            return false;
        }
        if (offset > size || length > size - offset)
        {
            const long readable = offset > size ? 0 : size - offset;
            QLOG_WARNING("Entry of %ld bytes at offset %ld reaches beyond the end of '%s' (%ld bytes); "
                         "only %ld bytes can be read.",
                         length, offset, PathText(name), size, readable);
            length = readable;
        }
        if (fseeko(stream, offset, SEEK_SET) != 0)
        {
            fclose(stream);
            return false;
        }
    }
    else
    {
        offset = 0;
        length = size;
    }
    m_failAfter = !g_readFault.path.empty() && name == g_readFault.path ? g_readFault.failAfter : -1;
    m_stream = stream;
    m_mode = eModeRead;
    m_path = path;
    m_windowOffset = offset;
    m_position = 0;
    m_windowLength = length;
    return true;
}

bool TFile::OpenRead(const wxFileName& path)
{
    return OpenForReading(path, 0, 0, false);
}

bool TFile::OpenReadFromComposedFile(const wxFileName& container, const wxString& key, long offset, long length)
{
    if (!OpenForReading(container, offset, length, true))
        return false;
    m_key = key;
    return true;
}

bool TFile::OpenWrite(const wxFileName& path)
{
    Close();
    wxFileName full(path);
    full.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    const std::string target = FinalTarget(Utf8Path(full));
    std::string tempName;
    // A loop of links leaves no target to write (FinalTarget).
    m_writeError = target.empty() ? ELOOP : 0;
    FILE* stream = m_writeError != 0 ? nullptr : CreateReplacementFile(target, tempName, m_writeError);
    if (!stream)
        return false;
    m_stream = stream;
    m_tempName = tempName;
    m_targetName = target;
    m_mode = eModeWrite;
    m_path = full;
    m_windowOffset = 0;
    m_position = 0;
    m_windowLength = -1;
    return true;
}

void TFile::ResetState()
{
    m_stream = nullptr;
    m_tempName.clear();
    m_targetName.clear();
    m_mode = eModeClosed;
    m_streamNeedsSync = false;
    // A closed handle has no window: its length and position read as those
    // of a fresh handle.
    m_windowOffset = 0;
    m_position = 0;
    m_windowLength = -1;
}

bool TFile::Close()
{
    if (m_cookie)
    {
        fclose(m_cookie);
        m_cookie = nullptr;
    }
    bool ok = true;
    if (m_stream)
    {
        if (m_mode == eModeWrite)
        {
            m_writeError = FinishReplacementFile(m_stream, m_tempName, m_targetName, m_writeError);
            ok = m_writeError == 0;
        }
        else
            fclose(m_stream);
    }
    ResetState();
    return ok;
}

void TFile::Discard()
{
    if (m_mode != eModeWrite || !m_stream)
    {
        Close();
        return;
    }
    DropReplacementFile(m_stream, m_tempName);
    ResetState();
}

void TFile::SyncStream()
{
    // A seek of a file being written first writes what stdio holds of it.
    m_streamNeedsSync = fseeko(m_stream, m_windowOffset + m_position, SEEK_SET) != 0;
    if (m_streamNeedsSync && m_mode == eModeWrite)
        NoteWriteError();
}

void TFile::NoteWriteError()
{
    if (m_writeError == 0)
        m_writeError = errno != 0 ? errno : EIO;
}

std::string TFile::GetWriteFailure() const
{
    return m_writeError != 0 ? std::string(std::strerror(m_writeError)) : std::string();
}

void TFile::Seek(unsigned long offset, wxSeekMode mode)
{
    if (!m_stream)
        return;
    long target;
    switch (mode)
    {
    case wxFromStart:
        target = static_cast<long>(offset);
        break;
    case wxFromCurrent:
        target = static_cast<long>(static_cast<unsigned long>(m_position) + offset);
        break;
    case wxFromEnd:
        if (m_windowLength >= 0)
        {
            if (__builtin_sub_overflow(m_windowLength, static_cast<long>(offset), &target))
                target = 0;
        }
        else
        {
            // Length unknown (a file being written): from the file's end.
            if (fseeko(m_stream, 0, SEEK_END) != 0)
                return;
            target = static_cast<long>(ftello(m_stream)) - m_windowOffset - static_cast<long>(offset);
        }
        break;
    default:
        return;
    }
    if (target < 0)
        target = 0;
    // The stream position is window offset + position: keep it representable.
    if (target > LONG_MAX - m_windowOffset)
        target = LONG_MAX - m_windowOffset;
    if (m_cookie)
    {
        __fpurge(m_cookie);
        clearerr(m_cookie);
    }
    m_position = target;
    SyncStream();
}

bool TFile::Eof() const
{
    if (!m_stream)
        return true;
    if (m_windowLength >= 0 && m_position >= m_windowLength)
        return true;
    return feof(m_stream) != 0;
}

unsigned long TFile::ReadMem(void* buffer, unsigned long count)
{
    if (!m_stream || count == 0)
        return 0;
    if (m_windowLength >= 0)
    {
        if (m_position >= m_windowLength)
            return 0;
        count = std::min(count, static_cast<unsigned long>(m_windowLength - m_position));
    }
    if (m_failAfter >= 0)
    {
        if (m_position >= m_failAfter)
            return 0; // a read error: not the end of the file
        count = std::min(count, static_cast<unsigned long>(m_failAfter - m_position));
    }
    if (m_streamNeedsSync)
    {
        SyncStream();
        if (m_streamNeedsSync)
            return 0;
    }
    const size_t got = fread(buffer, 1, count, m_stream);
    m_position += static_cast<long>(got);
    return got;
}

unsigned long TFile::ReadToBuf(TMemoryBuffer& buffer, unsigned long max)
{
    const bool lengthKnown = m_windowLength >= 0;
    unsigned long expected;
    if (lengthKnown)
        expected = (max != 0 && max <= static_cast<unsigned long>(m_windowLength)) ? max : m_windowLength;
    else
        expected = max != 0 ? max : ULONG_MAX;
    if (!buffer.Init(lengthKnown || max != 0 ? expected : kFileCopyPart))
        return 0;
    if (!m_stream)
        return 0;

    unsigned long total = 0;
    for (;;)
    {
        // A window of known length goes into its block in one read; a
        // stream of unknown length in parts that the block grows by.
        unsigned long want = lengthKnown ? expected - total : std::min(kFileCopyPart, expected - total);
        if (lengthKnown)
        {
            const long left = m_windowLength - m_position;
            if (left <= 0)
                break;
            want = std::min(want, static_cast<unsigned long>(left));
        }
        if (want == 0)
            break;
        char* destination = buffer.Extend(want);
        if (!destination)
            break;
        const unsigned long got = ReadMem(destination, want);
        buffer.Truncate(buffer.GetLen() - (want - got));
        total += got;
        if (got < want || want < kFileCopyPart)
            break;
    }
    return total;
}

bool TFile::ReadByte(char& value)
{
    return ReadMem(&value, 1) == 1;
}

bool TFile::ReadByte(unsigned char& value)
{
    return ReadMem(&value, 1) == 1;
}

bool TFile::ReadShort(short& value)
{
    unsigned short v;
    if (!ReadShort(v))
        return false;
    value = static_cast<short>(v);
    return true;
}

bool TFile::ReadShort(unsigned short& value)
{
    unsigned char bytes[2];
    if (ReadMem(bytes, 2) != 2)
        return false;
    value = ReadBE16(bytes);
    return true;
}

bool TFile::ReadLong(long& value)
{
    unsigned char bytes[4];
    if (ReadMem(bytes, 4) != 4)
        return false;
    value = ReadBE32s(bytes);
    return true;
}

bool TFile::ReadLong(unsigned long& value)
{
    unsigned char bytes[4];
    if (ReadMem(bytes, 4) != 4)
        return false;
    value = ReadBE32(bytes);
    return true;
}

FILE* TFile::GetFilePointer()
{
    if (!m_stream)
        return nullptr;
    if (m_mode != eModeRead)
        return m_stream;
    if (!m_cookie)
    {
        cookie_io_functions_t functions;
        functions.read = &TFileWindowStream::Read;
        functions.write = nullptr;
        functions.seek = &TFileWindowStream::Seek;
        functions.close = &TFileWindowStream::Close;
        m_cookie = fopencookie(this, "rb", functions);
        if (m_cookie)
            setvbuf(m_cookie, nullptr, _IONBF, 0);
    }
    return m_cookie;
}

bool TFile::WriteMem(const void* bytes, unsigned long count)
{
    if (!m_stream)
        return false;
    if (count == 0)
        return true;
    errno = 0;
    const size_t put = fwrite(bytes, 1, count, m_stream);
    m_position += static_cast<long>(put);
    if (put != count)
        NoteWriteError();
    return put == count;
}

bool TFile::WriteFromBuf(const TMemoryBuffer& buffer, bool keepPosition)
{
    if (!m_stream)
        return false;
    const unsigned long count = buffer.GetLen();
    if (count == 0)
        return true;
    errno = 0;
    const size_t put = fwrite(buffer.GetData(), 1, count, m_stream);
    if (put != count)
        NoteWriteError();
    if (keepPosition)
        m_streamNeedsSync = true;
    else
        m_position += static_cast<long>(put);
    return put == count;
}

bool TFile::WriteToFile(const wxFileName& target)
{
    const std::string name = FinalTarget(Utf8Path(target));
    std::string tempName;
    // A loop of links leaves no target to write (FinalTarget).
    int error = name.empty() ? ELOOP : 0;
    FILE* out = error != 0 ? nullptr : CreateReplacementFile(name, tempName, error);
    if (!out)
    {
        QLOG_ERROR("Failed to write file '%s': %s.", target.GetFullPath(), TextFromUtf8(std::strerror(error)));
        return false;
    }

    bool ok = true;
    if (m_stream)
    {
        std::unique_ptr<unsigned char[]> block = AllocateCopyBlock(kFileCopyPart);
        ok = block != nullptr;
        Seek(0, wxFromStart);
        while (ok)
        {
            unsigned long want = kFileCopyPart;
            if (m_windowLength >= 0)
            {
                const long left = m_windowLength - m_position;
                if (left <= 0)
                    break;
                want = std::min(want, static_cast<unsigned long>(left));
            }
            const unsigned long got = ReadMem(block.get(), want);
            if (got == 0)
                break;
            ok = fwrite(block.get(), 1, got, out) == got;
            if (!ok)
                error = errno;
        }
    }
    if (!ok)
    {
        DropReplacementFile(out, tempName);
        QLOG_ERROR("Failed to write file '%s'%s", PathText(name),
                   error != 0 ? ": " + TextFromUtf8(std::strerror(error)) + "." : wxString("."));
        return false;
    }
    return FinishReplacementFile(out, tempName, name, 0) == 0;
}

// Copies the source in 512 KiB parts: with eContentEncrypted every byte
// enciphered (the cycle carried across parts, so the result equals one call
// over the whole source), with eContentHeaderEncrypted only the first 300.
bool TFile::WriteParts(TFile& source, const wxString& key, long flags, unsigned long& written)
{
    written = 0;
    std::unique_ptr<unsigned char[]> block = AllocateCopyBlock(kFileCopyPart);
    if (!block)
        return false;
    const TContainerCipher cipher(key);
    const bool whole = (flags & eContentEncrypted) != 0;
    const bool header = !whole && (flags & eContentHeaderEncrypted) != 0;
    unsigned long cycle = 0;
    for (;;)
    {
        const unsigned long got = source.ReadMem(block.get(), kFileCopyPart);
        if (got == 0)
        {
            if (!source.Eof())
            {
                QLOG_ERROR("Failed to read file '%s'.", source.GetPath().GetFullPath());
                return false;
            }
            return true;
        }
        if (whole)
            cipher.Apply(block.get(), got, &cycle);
        else if (header && written < kHeaderCipherLength)
            cipher.ApplyFrom(block.get(), std::min(got, kHeaderCipherLength - written), written);
        if (!WriteMem(block.get(), got))
            return false;
        written += got;
    }
}

bool TFile::PasteFile(const wxFileName& source, const wxString& key, long flags, unsigned long& stored)
{
    const bool chunked = (flags & eContentCompressedChunks) != 0;
    if (chunked)
        stored = 0;
    TFile input;
    if (!input.OpenRead(source))
        return false;
    if (!m_stream)
        return false;

    if (chunked)
    {
        TChunkWriter writer(key, (flags & eContentEncrypted) != 0,
                            [this](const void* bytes, size_t count) { return WriteMem(bytes, count); });
        unsigned char* block = SourceBlock(kChunkMaxSize);
        bool ok = writer.IsOk() && block != nullptr;
        while (ok)
        {
            const unsigned long got = input.ReadMem(block, kChunkMaxSize);
            if (got == 0)
            {
                if (!input.Eof())
                {
                    QLOG_ERROR("Failed to read file '%s'.", source.GetFullPath());
                    ok = false;
                }
                break;
            }
            ok = writer.Put(block, got);
        }
        // The end marker is written also after a failure, so the stream is
        // well-formed up to the last complete chunk.
        ok = writer.Finish() && ok;
        stored = writer.GetStored();
        return ok;
    }

    if (flags & eContentCompressed)
    {
        TMemoryBuffer buffer;
        const unsigned long length = static_cast<unsigned long>(input.GetFileLength());
        if (input.ReadToBuf(buffer, 0) != length)
        {
            QLOG_ERROR("Failed to read file '%s'.", source.GetFullPath());
            return false;
        }
        input.Close();
        if (!buffer.Compress())
            return false;
        stored = buffer.GetLen();
        if (flags & eContentEncrypted)
            buffer.Encrypt(key);
        return WriteFromBuf(buffer);
    }

    // Copied forms: the stored length is what was written (the source's
    // length unless it changed since it was measured).
    unsigned long written = 0;
    const bool ok = WriteParts(input, key, flags, written);
    stored = written;
    return ok;
}

bool TFile::PasteData(TMemoryBuffer& buffer, const wxString& key, long flags, unsigned long& stored)
{
    if (!m_stream)
        return false;
    if (flags & eContentCompressedChunks)
    {
        TChunkWriter writer(key, (flags & eContentEncrypted) != 0,
                            [this](const void* bytes, size_t count) { return WriteMem(bytes, count); });
        bool ok = writer.IsOk() &&
                  writer.Put(reinterpret_cast<const unsigned char*>(buffer.GetData()), buffer.GetLen());
        ok = writer.Finish() && ok;
        stored = writer.GetStored();
        return ok;
    }
    if (flags & eContentCompressed)
    {
        if (!buffer.Compress())
            return false;
        stored = buffer.GetLen();
    }
    if (flags & eContentEncrypted)
        buffer.Encrypt(key);
    else if ((flags & eContentHeaderEncrypted) && !(flags & eContentCompressed) && buffer.GetLen() > 0)
        TContainerCipher(key).Apply(buffer.GetData(), std::min(buffer.GetLen(), kHeaderCipherLength));
    return WriteFromBuf(buffer);
}

void TFile::SetOriginalPath(const wxFileName& path)
{
    wxString text = path.GetFullPath();
    text.Replace("\\", "/");
    m_originalPath = wxFileName(text);
}

wxDateTime TFile::GetFileTime(const wxFileName& file)
{
    struct stat info;
    if (stat(Utf8Path(file).c_str(), &info) != 0)
        return wxDateTime();
    wxDateTime time(static_cast<time_t>(info.st_mtim.tv_sec));
    time.SetMillisecond(static_cast<wxDateTime::wxDateTime_t>(info.st_mtim.tv_nsec / 1000000));
    return time;
}

bool TFile::DecryptHeader(const wxFileName& file, const wxString& key)
{
    FILE* stream = OpenRegularFileStream(Utf8Path(file), nullptr, true);
    if (!stream)
        return false;
    unsigned char bytes[kHeaderCipherLength];
    const size_t count = fread(bytes, 1, sizeof bytes, stream);
    if (count == 0)
    {
        fclose(stream);
        return false;
    }
    TContainerCipher(key).Apply(bytes, count);
    bool ok = fseeko(stream, 0, SEEK_SET) == 0 && fwrite(bytes, 1, count, stream) == count;
    ok = fflush(stream) == 0 && ok;
    ok = fclose(stream) == 0 && ok;
    return ok;
}

void TFile::SetReadFaultForTests(const wxFileName& path, long failAfter)
{
    g_readFault.path = path.GetFullPath().empty() ? std::string() : Utf8Path(path);
    g_readFault.failAfter = failAfter;
}

int RemoveStaleReplacementFiles(const wxString& folder, bool (*isOwnTarget)(const std::string& target))
{
    const std::string path = folder.utf8_string();
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return 0;
    const time_t now = time(nullptr);
    int removed = 0;
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        std::string target;
        long writer = 0;
        if (!ParseReplacementFileName(name, target, writer) || !isOwnTarget || !isOwnTarget(target))
            continue;
        if (writer <= 0 || writer > INT_MAX || writer == static_cast<long>(getpid()))
            continue;
        // A writer that still runs (or runs as another user) may rename it
        // yet. A writer of another process-number space looks gone from
        // here: the age and the owner decide for it.
        if (kill(static_cast<pid_t>(writer), 0) == 0 || errno != ESRCH)
            continue;
        const std::string file = path + "/" + name;
        struct stat info;
        if (lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
            now - info.st_mtime < kStaleReplacementSeconds)
            continue;
        if (unlink(file.c_str()) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

wxFileName GetWriteTarget(const wxFileName& path)
{
    const std::string target = FinalTarget(Utf8Path(path));
    return target.empty() ? wxFileName() : wxFileName(PathText(target));
}

// --- TQpfFile ------------------------------------------------------------------

bool TQpfFile::GetVersionOk(int min, int max) const
{
    const int version = GetMode() == eModeWrite ? m_writeVersion : m_readVersion;
    return version >= min && (version < max || max == -1);
}

bool TQpfFile::CheckBinary()
{
    m_binary = GetPath().GetExt() == "qpb";
    if (!m_binary && IsOpened())
    {
        const long position = GetPosition();
        unsigned char magic[4];
        m_binary = ReadMem(magic, 4) == 4 && std::memcmp(magic, "QBIN", 4) == 0;
        Seek(static_cast<unsigned long>(position), wxFromStart);
    }
    return m_binary;
}

// --- chunked stream entry points ---------------------------------------------

bool ReadChunkedStream(TFile& file, TMemoryBuffer& out, unsigned long maxTotal)
{
    if (file.GetMode() != TFile::eModeRead)
    {
        QLOG_ERROR("Cannot read a chunked stream from '%s': the file is not open for reading.",
                   file.GetPath().GetFullPath());
        return false;
    }
    TFileChunkSource source(file);
    const TContainerCipher cipher(file.IsContentEncrypted() ? file.GetKey() : wxString());
    return DecodeChunks(source, cipher, out, maxTotal);
}

bool DecodeChunkedStream(const void* data, size_t size, const wxString& key, TMemoryBuffer& out,
                         unsigned long maxTotal)
{
    TMemoryChunkSource source(data, size);
    const TContainerCipher cipher(key);
    return DecodeChunks(source, cipher, out, maxTotal);
}

bool EncodeChunkedStream(const void* data, size_t size, const wxString& key, TMemoryBuffer& out)
{
    const unsigned long parts = size / kChunkMaxSize + 1;
    if (!out.Init(compressBound(size) + 16 * (parts + 1)))
        return false;
    TChunkWriter writer(key, !key.empty(),
                        [&out](const void* bytes, size_t count) { return out.AppendData(bytes, count); });
    bool ok = writer.IsOk() && writer.Put(static_cast<const unsigned char*>(data), size);
    return writer.Finish() && ok;
}
