#include "baselib/membuf.h"

#include "baselib/byteorder.h"
#include "baselib/log.h"
#include "baselib/md5.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <cstdlib>

namespace
{

// Log arguments for the "%d" fields of the compression messages.
int AsLogInt(unsigned long value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }
int AsLogInt(long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    return value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// Blocks come from malloc, so that a block grows with realloc: glibc moves
// a block it holds in a mapping of its own (a large one) by remapping its
// pages, without copying them or touching fresh ones, and extends a block
// at the top of the heap where it lies.
char* AllocateBlock(unsigned long n)
{
    char* block = static_cast<char*>(std::malloc(n > 0 ? n : 1));
    if (!block)
        QLOG_ERROR("Could not allocate a buffer of %lu bytes.", n);
    return block;
}

// zlib wants a non-null source even for zero bytes.
const Bytef* SourceBytes(const char* data)
{
    static const Bytef empty = 0;
    return data ? reinterpret_cast<const Bytef*>(data) : &empty;
}

// The first block of an inflate that grows with its output.
constexpr unsigned long kInflateFirstBlock = 64ul << 10;
// The most room an inflate keeps free after its output.
constexpr unsigned long kMaxTailReserve = 1ul << 20;
// What a reader reserves before inflating at most: this many times the
// stored bytes (real game data packs less tightly: the demo's XML about 15
// times, its binary body about 5 times).
constexpr unsigned long kInflateReserveRatio = 32;

struct TDecompressorFree
{
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

} // namespace

bool InflateKnownLength(const void* in, size_t inLength, void* out, size_t capacity, size_t& produced)
{
    // A decompressor is a few kilobytes of tables: one per thread, kept.
    thread_local std::unique_ptr<libdeflate_decompressor, TDecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    produced = 0;
    if (!decompressor || !in || !out)
        return false;
    size_t length = 0;
    if (libdeflate_zlib_decompress(decompressor.get(), in, inLength, out, capacity, &length) != LIBDEFLATE_SUCCESS)
        return false;
    produced = length;
    return true;
}

bool InflateGrowing(const void* in, size_t inLength, TMemoryBuffer& out, unsigned long maxLength,
                    unsigned long tailReserve)
{
    // The tail is a few bytes (a terminator); a size beyond any block is
    // refused.
    if (!in || tailReserve > kMaxTailReserve)
        return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(in));
    size_t inLeft = inLength;
    const unsigned long start = out.GetLen();
    // Where a stream that has filled maxLength would put a further byte.
    unsigned char probe = 0;
    bool ok = false;
    for (;;)
    {
        // zlib counts in 32 bits: larger inputs are fed in parts.
        if (stream.avail_in == 0 && inLeft > 0)
        {
            stream.avail_in = static_cast<uInt>(std::min<size_t>(inLeft, UINT_MAX));
            inLeft -= stream.avail_in;
        }
        const unsigned long produced = out.GetLen() - start;
        const bool full = produced >= maxLength;
        unsigned long window = 1;
        if (full)
        {
            stream.next_out = &probe;
            stream.avail_out = 1;
        }
        else
        {
            // The last tailReserve bytes of the block are never handed to
            // zlib: they stay free for what the caller appends.
            if (!out.GetData() || out.GetCapacity() - out.GetLen() <= tailReserve)
            {
                // The block grows with what has really come out: doubling,
                // from a small first block, never past maxLength (and the
                // tail).
                const unsigned long grown = std::min(maxLength - produced, std::max(kInflateFirstBlock, produced));
                if (!out.EnsureBufferSize(out.GetLen() + grown + tailReserve))
                    break;
            }
            window = std::min<unsigned long>(
                {out.GetCapacity() - out.GetLen() - tailReserve, maxLength - produced, UINT_MAX});
            stream.next_out = reinterpret_cast<Bytef*>(out.Extend(window));
            stream.avail_out = static_cast<uInt>(window);
        }
        const int result = inflate(&stream, Z_NO_FLUSH);
        const unsigned long written = window - stream.avail_out;
        if (full)
        {
            // One byte more than maxLength allows: the stream is too long.
            if (written > 0)
                break;
        }
        else
            out.Truncate(out.GetLen() - window + written);
        if (result == Z_STREAM_END)
        {
            ok = true;
            break;
        }
        // No progress without more input: a truncated stream when none is
        // left; anything else is damage.
        if (result == Z_BUF_ERROR && stream.avail_in == 0 && inLeft > 0)
            continue;
        if (result != Z_OK)
            break;
    }
    inflateEnd(&stream);
    // A stream that ended before any block was needed (nothing to unpack)
    // still leaves its caller the room promised.
    if (ok && tailReserve > 0 && (!out.GetData() || out.GetCapacity() - out.GetLen() < tailReserve))
        ok = out.EnsureBufferSize(out.GetLen() + tailReserve);
    return ok;
}

unsigned long InflateReserve(size_t inLength, unsigned long claimed)
{
    const unsigned long cap = inLength > ULONG_MAX / kInflateReserveRatio
                                  ? ULONG_MAX
                                  : static_cast<unsigned long>(inLength) * kInflateReserveRatio;
    return std::min(claimed, std::max(cap, kInflateFirstBlock));
}

TMemoryBuffer::~TMemoryBuffer()
{
    std::free(m_data);
}

bool TMemoryBuffer::ReplaceBlock(unsigned long n)
{
    std::free(m_data);
    m_data = AllocateBlock(n);
    m_length = 0;
    m_capacity = m_data ? n : 0;
    return m_data != nullptr;
}

bool TMemoryBuffer::Init(unsigned long n)
{
    m_length = 0;
    if (m_data && m_capacity >= n)
        return true;
    return ReplaceBlock(n);
}

bool TMemoryBuffer::Reserve(unsigned long n)
{
    if (m_data && m_capacity >= n)
        return true;
    return ReplaceBlock(n);
}

bool TMemoryBuffer::EnsureBufferSize(unsigned long n)
{
    if (m_data && m_capacity >= n)
        return true;
    return Grow(n);
}

void TMemoryBuffer::ReleaseMemory()
{
    std::free(m_data);
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
}

bool TMemoryBuffer::Grow(unsigned long newCapacity)
{
    char* block = static_cast<char*>(std::realloc(m_data, newCapacity > 0 ? newCapacity : 1));
    if (!block)
    {
        QLOG_ERROR("Could not allocate a buffer of %lu bytes.", newCapacity);
        return false;
    }
    m_data = block;
    m_capacity = newCapacity;
    return true;
}

char* TMemoryBuffer::Extend(unsigned long count)
{
    if (count > ULONG_MAX - kGrowStep - m_length)
    {
        QLOG_ERROR("Could not allocate a buffer of %lu more bytes.", count);
        return nullptr;
    }
    if (!m_data || m_length + count > m_capacity)
    {
        if (!Grow(m_length + count + kGrowStep))
            return nullptr;
    }
    char* where = m_data + m_length;
    m_length += count;
    return where;
}

void TMemoryBuffer::Truncate(unsigned long length)
{
    if (length < m_length)
        m_length = length;
}

bool TMemoryBuffer::AppendData(const void* bytes, unsigned long count)
{
    char* where = Extend(count);
    if (!where)
        return false;
    if (count > 0)
        std::memcpy(where, bytes, count);
    return true;
}

// The fixed-width writers grow by the step alone. The one-byte writer grows
// when its byte does not fit; the wider ones already when their bytes would
// exactly fill the block.
bool TMemoryBuffer::AppendFixed(const unsigned char* bytes, unsigned count)
{
    const bool full = count == 1 ? m_length + count > m_capacity : m_length + count >= m_capacity;
    if (!m_data || full)
    {
        if (!Grow(m_length + kGrowStep))
            return false;
    }
    std::memcpy(m_data + m_length, bytes, count);
    m_length += count;
    return true;
}

bool TMemoryBuffer::AppendByte(unsigned char value)
{
    return AppendFixed(&value, 1);
}

TMemoryBuffer& TMemoryBuffer::operator<<(char value)
{
    AppendByte(static_cast<unsigned char>(value));
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(unsigned char value)
{
    AppendByte(value);
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(short value)
{
    return *this << static_cast<unsigned short>(value);
}

TMemoryBuffer& TMemoryBuffer::operator<<(unsigned short value)
{
    unsigned char bytes[2];
    WriteBE16(bytes, value);
    AppendFixed(bytes, 2);
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(long value)
{
    return *this << static_cast<unsigned long>(value);
}

TMemoryBuffer& TMemoryBuffer::operator<<(unsigned long value)
{
    unsigned char bytes[4];
    WriteBE32(bytes, static_cast<uint32_t>(value));
    AppendFixed(bytes, 4);
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(const char* text)
{
    if (text)
        AppendData(text, std::strlen(text));
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    if (utf8.data())
        AppendData(utf8.data(), std::strlen(utf8.data()));
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(const wxFileName& name)
{
    return *this << name.GetFullPath();
}

bool TMemoryBuffer::AppendStringWithLen(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const unsigned long length = utf8.data() ? std::strlen(utf8.data()) : 0;
    if (length > 0xFFFF)
    {
        QLOG_ERROR("Text of %lu bytes is too long for a 16-bit length field; nothing written.", length);
        return false;
    }
    unsigned char count[2];
    WriteBE16(count, static_cast<uint16_t>(length));
    if (!AppendFixed(count, 2))
        return false;
    return length == 0 || AppendData(utf8.data(), length);
}

bool TMemoryBuffer::Compress()
{
    // The destination is sized by zlib's classic bound: 0.1 % more than the
    // input plus 12 bytes, the size computed as a 32-bit integer.
    const double bound = static_cast<double>(m_length) * 1.001;
    if (bound > static_cast<double>(INT_MAX - 12))
    {
        QLOG_ERROR("TMemoryBuffer::Compress failed (srclen: %d, destlen: %d)", AsLogInt(m_length), INT_MAX);
        return false;
    }
    const unsigned long destCapacity = static_cast<unsigned long>(static_cast<int32_t>(bound)) + 12;
    char* block = AllocateBlock(destCapacity);
    uLongf destLength = destCapacity;
    if (!block ||
        compress(reinterpret_cast<Bytef*>(block), &destLength, SourceBytes(m_data), m_length) != Z_OK)
    {
        QLOG_ERROR("TMemoryBuffer::Compress failed (srclen: %d, destlen: %d)", AsLogInt(m_length),
                   AsLogInt(destCapacity));
        std::free(block);
        return false;
    }
    std::free(m_data);
    m_data = block;
    m_length = destLength;
    m_capacity = destCapacity;
    return true;
}

bool TMemoryBuffer::Uncompress(long n)
{
    TMemoryBuffer unpacked;
    if (n < 0 || !InflateGrowing(SourceBytes(m_data), m_length, unpacked, static_cast<unsigned long>(n)))
    {
        QLOG_ERROR("TMemoryBuffer::Deompress failed (srclen: %d, destlen: %d)", AsLogInt(m_length), AsLogInt(n));
        return false;
    }
    std::free(m_data);
    m_data = unpacked.m_data;
    m_length = unpacked.m_length;
    m_capacity = unpacked.m_capacity;
    unpacked.m_data = nullptr;
    unpacked.m_length = unpacked.m_capacity = 0;
    return true;
}

bool TMemoryBuffer::Uncompress(TMemoryBuffer& dest, long n, unsigned long tailReserve) const
{
    if (&dest == this)
        return const_cast<TMemoryBuffer*>(this)->Uncompress(n);
    dest.m_length = 0;
    // On failure part of the output may have been written: the old content
    // of dest is gone either way.
    const bool ok = n >= 0 && InflateGrowing(SourceBytes(m_data), m_length, dest, static_cast<unsigned long>(n),
                                             tailReserve);
    if (!ok)
    {
        dest.m_length = 0;
        QLOG_ERROR("TMemoryBuffer::Deompress failed (srclen: %d, destlen: %d)", AsLogInt(m_length), AsLogInt(n));
    }
    return ok;
}

bool TMemoryBuffer::Encrypt(const wxString& key, unsigned long* position, unsigned long start)
{
    if (key.empty())
        return true;
    const TContainerCipher cipher(key);
    const unsigned long count = start < m_length ? m_length - start : 0;
    cipher.Apply(m_data + (count > 0 ? start : 0), count, position);
    return true;
}
