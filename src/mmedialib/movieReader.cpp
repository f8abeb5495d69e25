/*
 * Finds the file or container window that holds a movie's bytes and serves them to FFmpeg through
 * read and seek callbacks. ResolveMovieSource fills a TMovieSource, Open checks it against the
 * real file, and CreateIOContext wraps the reader so that ReadPacket and SeekPacket lead back to
 * Read and Seek. Positions count from the start of the window; Read adds the window's offset and
 * deciphers the part of the header it has just fetched. The context keeps a raw pointer to the
 * reader, so it must be freed before the reader goes.
 */
#include "mmedialib/movieReader.h"

#include "baselib/charholder.h"
#include "baselib/composedfileManager.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/md5.h"
#include "baselib/pathlookup.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace movie
{

namespace
{

constexpr int kIOBufferSize = 32768;

int ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    return static_cast<TMovieReader*>(opaque)->Read(buffer, size);
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence)
{
    return static_cast<TMovieReader*>(opaque)->Seek(offset, whence);
}

} // namespace

bool ResolveMovieSource(const wxFileName& file, bool encrypted, TMovieSource& out)
{
    out = TMovieSource();
    wxFileName movieFile;
    // Separate movie files are tried before container entries. Only they take over the encrypted
    // flag; an entry or a plain path is read as stored.
    if (TComposedFileManager::GetComposedMovieFileName(file, movieFile))
    {
        out.path = movieFile.GetFullPath().utf8_string();
        out.decipher = encrypted;
        return true;
    }
    TComposedFileInfo info;
    if (TComposedFileManager::GetComposedFileInfo(file, info))
    {
        const TComposedFile* container = TComposedFileManager::GetComposedFile(info);
        if (!container || info.entryIndex < 0 || info.entryIndex >= container->GetNumberOfEntries())
            return false;
        const SEntryInfo& entry = container->GetEntry(info.entryIndex);
        out.path = container->GetContainerPath().GetFullPath().utf8_string();
        out.offset = entry.offset;
        out.length = entry.storedLength;
        return true;
    }
    out.path = FindPathIgnoringCase(file.GetFullPath()).utf8_string();
    return true;
}

TMovieReader::TMovieReader() = default;

TMovieReader::~TMovieReader() { Close(); }

void TMovieReader::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // A memory block is only forgotten, since the caller owns it. Both open methods rely on the
    // zeroed offset and position.
    m_memory = nullptr;
    m_offset = m_length = m_position = 0;
    m_cipher.reset();
}

bool TMovieReader::Open(const TMovieSource& source, const wxString& key)
{
    Close();
    // Only a regular file is read, and opening it never waits (a FIFO).
    TOpenFailure failure;
    const int fd = OpenRegularFile(source.path, &failure);
    if (fd < 0)
    {
        if (failure.error == 0)
            QLOG_ERROR("The file '%s' is not read: %s.", TextFromUtf8(source.path),
                       TextFromUtf8(failure.why));
        return false;
    }
    struct stat info;
    // Compares by subtraction, as offset plus length could overflow: in a file of 1000 bytes,
    // offset 900 leaves 100, so a length of 200 is refused.
    if (::fstat(fd, &info) != 0 || source.offset < 0 ||
        source.offset > info.st_size ||
        (source.length >= 0 && source.length > info.st_size - source.offset))
    {
        ::close(fd);
        return false;
    }
    // Until here the descriptor is local and the failed check closes it itself; from now on Close
    // does.
    m_fd = fd;
    m_offset = source.offset;
    m_length = source.length >= 0 ? source.length : info.st_size - source.offset;
    if (source.decipher && !key.empty())
        m_cipher = std::make_unique<TContainerCipher>(key);
    return true;
}

bool TMovieReader::OpenMemory(const uint8_t* data, size_t size, const wxString& key, bool decipher)
{
    Close();
    m_memory = data;
    m_length = static_cast<int64_t>(size);
    if (decipher && !key.empty())
        m_cipher = std::make_unique<TContainerCipher>(key);
    return true;
}

void TMovieReader::Decipher(uint8_t* buffer, int64_t at, int count) const
{
    if (!m_cipher || at >= kMovieHeaderCipherLength)
        return;
    // Only bytes below the header length are changed: of 100 bytes read at position 290, the first
    // 10 are deciphered. The cipher gets the position too, because reads may start anywhere in the
    // header after a seek.
    const int64_t n = std::min<int64_t>(count, kMovieHeaderCipherLength - at);
    m_cipher->ApplyFrom(buffer, static_cast<size_t>(n), static_cast<unsigned long>(at));
}

int TMovieReader::Read(uint8_t* buffer, int size)
{
    if (m_fd < 0 && !m_memory)
        return AVERROR(EIO);
    if (size <= 0)
        return 0;
    const int64_t left = m_length - m_position;
    if (left <= 0)
        return AVERROR_EOF;
    const int want = static_cast<int>(std::min<int64_t>(size, left));
    int got = 0;
    if (m_memory)
    {
        memcpy(buffer, m_memory + m_position, static_cast<size_t>(want));
        got = want;
    }
    else
    {
        ssize_t n;
        // pread takes an absolute position, so the window's offset is added each time. It may
        // return fewer bytes than wanted; only those are deciphered and counted. A call
        // interrupted by a signal is repeated.
        do
            n = ::pread(m_fd, buffer, static_cast<size_t>(want), static_cast<off_t>(m_offset + m_position));
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return AVERROR(EIO);
        if (n == 0)
            return AVERROR_EOF; // the file shrank under us
        got = static_cast<int>(n);
    }
    Decipher(buffer, m_position, got);
    m_position += got;
    return got;
}

int64_t TMovieReader::Seek(int64_t offset, int whence)
{
    int64_t target;
    // AVSEEK_FORCE is a flag that may be combined with whence, so it is masked off before the
    // cases are compared.
    switch (whence & ~AVSEEK_FORCE)
    {
    case AVSEEK_SIZE: return m_length;
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = m_position + offset; break;
    case SEEK_END: target = m_length + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    // There is no upper limit: a position past the end is kept, and the next Read there returns
    // AVERROR_EOF.
    m_position = target;
    return target;
}

AVIOContext* TMovieReader::CreateIOContext()
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
    if (!buffer)
        return nullptr;
    AVIOContext* context = avio_alloc_context(buffer, kIOBufferSize, 0, this, ReadPacket, nullptr, SeekPacket);
    if (!context)
        av_free(buffer);
    return context;
}

void TMovieReader::FreeIOContext(AVIOContext** context)
{
    if (!context || !*context)
        return;
    // FFmpeg may have replaced the buffer since creation, so the context's current one is freed,
    // and before the context, which does not free it.
    av_freep(&(*context)->buffer);
    avio_context_free(context);
}

} // namespace movie
