// Growable byte buffer with big-endian writers, in-place zlib compression and
// the container cipher; InflateGrowing for zlib streams whose length is only
// claimed, InflateKnownLength for parts whose raw length is known and small
// (a chunk).
//
// Appends grow the block in large steps (4 MiB beyond what is needed) so that
// documents built from millions of small parts are copied rarely. The block
// is malloc's and grows with realloc: a large block (one glibc maps on its
// own) moves by remapping its pages, without a copy, and one at the top of
// the heap grows where it lies. The buffer owns its block; it is passed by
// reference and never copied.
//
// Allocation failures (a size read from a damaged file, or no memory) are
// logged and reported as a false result; the buffer is then left as
// documented at each operation.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

#include <cstddef>

class TMemoryBuffer
{
public:
    // Growth step of the appending writers.
    static constexpr unsigned long kGrowStep = 4194304;

    TMemoryBuffer() = default;
    ~TMemoryBuffer();
    TMemoryBuffer(const TMemoryBuffer&) = delete;
    TMemoryBuffer& operator=(const TMemoryBuffer&) = delete;

    // --- management ---
    // Prepares a fresh fill: length 0; the block is replaced by one of
    // exactly n bytes when it is smaller (nothing is copied). False when that
    // block cannot be allocated; the buffer is then empty (no block).
    bool Init(unsigned long n);
    // When the block is smaller than n: replaces it by one of exactly n bytes
    // and sets the length to 0. Otherwise nothing changes. False when the
    // block cannot be allocated; the buffer is then empty (no block).
    bool Reserve(unsigned long n);
    // When the block is smaller than n: moves the bytes in use into a block of
    // exactly n bytes. The length stays. False (buffer unchanged) when the
    // block cannot be allocated.
    bool EnsureBufferSize(unsigned long n);
    // Length 0; the block stays.
    void ClearMemory() { m_length = 0; }
    // Frees the block.
    void ReleaseMemory();

    char* GetData() const { return m_data; }
    unsigned long GetLen() const { return m_length; }
    unsigned long GetCapacity() const { return m_capacity; }

    // Makes room for `count` more bytes at the end (growing like AppendData),
    // raises the length by `count` and returns where those bytes go, for
    // code that reads or unpacks straight into the buffer. Null (buffer
    // unchanged) when the block cannot grow.
    char* Extend(unsigned long count);
    // Cuts the length down to `length` (no effect when it is not smaller).
    void Truncate(unsigned long length);

    // --- writers: each appends at the end of the used bytes ---
    // The bytes as they are. False (nothing appended) when the block cannot grow.
    bool AppendData(const void* bytes, unsigned long count);
    bool AppendByte(unsigned char value);
    TMemoryBuffer& operator<<(char value);
    TMemoryBuffer& operator<<(unsigned char value);
    // Two bytes, big-endian.
    TMemoryBuffer& operator<<(short value);
    TMemoryBuffer& operator<<(unsigned short value);
    // Four bytes, big-endian: the low 32 bits of the value.
    TMemoryBuffer& operator<<(long value);
    TMemoryBuffer& operator<<(unsigned long value);
    // The bytes of the C string without its NUL.
    TMemoryBuffer& operator<<(const char* text);
    // The UTF-8 bytes up to the first NUL, no length, no terminator; a text
    // that cannot be converted appends nothing.
    TMemoryBuffer& operator<<(const wxString& text);
    // The full path in native form, written as a text.
    TMemoryBuffer& operator<<(const wxFileName& name);
    // A two-byte big-endian byte count, then the UTF-8 bytes. A text of
    // 65536 UTF-8 bytes or more does not fit the count: it is refused with an
    // error record and nothing is appended (false).
    bool AppendStringWithLen(const wxString& text);

    // --- zlib ---
    // Replaces the content by its zlib stream (default level).
    bool Compress();
    // Replaces the content, a zlib stream, by what it unpacks to, which must
    // fit into n bytes (InflateGrowing: the block is sized by what the
    // stream really unpacks to, not by n). False, with an error record and
    // the buffer unchanged, for a damaged or longer stream.
    bool Uncompress(long n);
    // Unpacks the content into `dest` (whose block is kept when it is large
    // enough, else grows with the output); this buffer is not changed. On
    // success `dest` has room for `tailReserve` more bytes after the
    // unpacked ones (a terminator appended without a copy). Into itself,
    // `tailReserve` is not kept.
    bool Uncompress(TMemoryBuffer& dest, long n, unsigned long tailReserve = 0) const;

    // --- container cipher (its own inverse; Encrypt and Decrypt are one
    // operation) ---
    // XORs the used bytes from `start` on with the key stream of `key`.
    // `position`, when given, is the carried cycle position (0..16): the call
    // starts at that key character and stores where the next call starts.
    // An empty key changes nothing. Always true.
    bool Encrypt(const wxString& key, unsigned long* position = nullptr, unsigned long start = 0);
    bool Decrypt(const wxString& key, unsigned long* position = nullptr, unsigned long start = 0)
    {
        return Encrypt(key, position, start);
    }

private:
    // Grows so that `count` more bytes fit; `newCapacity` is the size of the
    // new block. False (buffer unchanged) when it cannot be allocated.
    bool Grow(unsigned long newCapacity);
    bool AppendFixed(const unsigned char* bytes, unsigned count);
    // Replaces the block by a new one of n bytes, or empties the buffer when
    // that fails.
    bool ReplaceBlock(unsigned long n);

    char* m_data = nullptr;
    unsigned long m_length = 0;
    unsigned long m_capacity = 0;
};

// The most bytes a reader unpacks a stored document (a project, a savegame,
// a container entry) to, unless its caller sets another bound.
constexpr unsigned long kDefaultMaxUnpackedLength = 1ul << 30;

// Inflates the zlib stream of `inLength` bytes at `in`, appending what it
// unpacks to `out`, whose block grows with what inflation really produces
// (from a first block of 64 KiB, doubling), so a length claimed for the
// stream costs no memory before the data is there. The stream must end
// within `maxLength` bytes of output (a known length, or a bound of it).
// True when it does; false when it is damaged, truncated or unpacks to more
// (nothing is logged: the caller knows what the bytes were). On failure
// `out` holds what was unpacked before the fault, and its capacity what was
// allocated. A block `out` already has is filled first (a caller that
// reserved InflateReserve's answer gets an honest stream in one block). The
// last `tailReserve` bytes of the block (at most 1 MiB) are kept free: on
// success the caller may append that many bytes (a terminating NUL) without
// the block being copied.
bool InflateGrowing(const void* in, size_t inLength, TMemoryBuffer& out, unsigned long maxLength,
                    unsigned long tailReserve = 0);

// What a reader may reserve before it inflates `inLength` stored bytes that
// claim to unpack to `claimed` bytes: the claim, but no more than 32 times
// the stored bytes (at least 64 KiB), so an honest claim costs one block
// and no copy while a forged one gets memory in proportion to the bytes
// that are really there.
unsigned long InflateReserve(size_t inLength, unsigned long claimed);

// Inflates the zlib stream of `inLength` bytes at `in` into `out`, which has
// room for `capacity` bytes: the raw length, known before inflating from a
// chunk header, a container index or a body header, or a bound of it. Whole
// buffer at once with libdeflate (about three times zlib's inflate); zlib
// stays for writing and for streams of unknown length. True with the number
// of bytes produced in `produced`; false when the stream is damaged,
// truncated or does not fit (nothing is logged: the caller knows what the
// bytes were).
bool InflateKnownLength(const void* in, size_t inLength, void* out, size_t capacity, size_t& produced);
