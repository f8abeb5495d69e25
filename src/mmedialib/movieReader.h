// The byte source of a playing movie, handed to FFmpeg as an AVIOContext with
// read and seek callbacks, so that FFmpeg opens no file or protocol itself.
//
// A source is a plain file, a window of a container file (an entry's stored
// bytes, as an export copies them) or a block of memory. When a cipher key is
// given, the first 300 bytes of the source are deciphered as they are read
// (the movie header cipher of games whose videos are enciphered); the file on
// disk is only ever opened for reading.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>

struct AVIOContext;
class TContainerCipher;

namespace movie
{

// Bytes at the start of an enciphered movie that carry the cipher.
constexpr int64_t kMovieHeaderCipherLength = 300;

// Where the bytes of a movie come from, worked out on the main thread from
// the path the game names (see ResolveMovieSource).
struct TMovieSource
{
    std::string path;     // UTF-8 path of the file to open
    int64_t offset = 0;   // start of the window in the file
    int64_t length = -1;  // window length; -1: the whole file
    bool decipher = false;
};

// The movie file a game path names: a movie pseudo path gives its separate
// movie file (deciphered on read when `encrypted`), another pseudo path the
// stored bytes of its container entry, a plain path the file itself (found
// without regard to case when it does not exist as written). False when a
// pseudo path names no container or entry.
bool ResolveMovieSource(const wxFileName& file, bool encrypted, TMovieSource& out);

class TMovieReader
{
public:
    TMovieReader();
    ~TMovieReader();
    TMovieReader(const TMovieReader&) = delete;
    TMovieReader& operator=(const TMovieReader&) = delete;

    // Opens the source read-only; `key` is the movie key, used only when the
    // source asks for deciphering. False (nothing logged) when the file cannot
    // be opened or the window lies outside it.
    bool Open(const TMovieSource& source, const wxString& key);
    // Reads from a block the caller keeps alive (fuzzing, tests).
    bool OpenMemory(const uint8_t* data, size_t size, const wxString& key, bool decipher);
    void Close();

    // Up to `size` bytes at the current position; AVERROR_EOF at the end,
    // AVERROR(EIO) when the file cannot be read.
    int Read(uint8_t* buffer, int size);
    // SEEK_SET, SEEK_CUR, SEEK_END or AVSEEK_SIZE (the source's length);
    // the new position, or AVERROR(EINVAL) for a position before the start.
    int64_t Seek(int64_t offset, int whence);
    int64_t Size() const { return m_length; }
    int64_t Position() const { return m_position; }

    // A new I/O context over this reader (which must outlive it); null when
    // out of memory. Release it with FreeIOContext.
    AVIOContext* CreateIOContext();
    static void FreeIOContext(AVIOContext** context);

private:
    void Decipher(uint8_t* buffer, int64_t at, int count) const;

    int m_fd = -1;
    const uint8_t* m_memory = nullptr;
    int64_t m_offset = 0;
    int64_t m_length = 0;
    int64_t m_position = 0;
    std::unique_ptr<TContainerCipher> m_cipher;
};

} // namespace movie
