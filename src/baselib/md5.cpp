/*
 * Turns bytes into an MD5 digest, and a key text into a repeating XOR stream taken from such a
 * digest. Input collects in a 64-byte buffer until a block is full; each full block is mixed into
 * four state words, and finishing pads the last block through that same path. The bit count serves
 * both as the message length that ends the padding and as the record of how full the buffer is.
 * The text helpers run init, updates and finalize on a local object. The cipher hashes its key
 * once, in its constructor, and afterwards only reads the stream.
 */
#include "baselib/md5.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

// Sine-derived additive constants, one per step of the four rounds.
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// `n` must stay within 1..31, since a shift by 32 is undefined; kShift holds 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

const char kHexDigits[] = "0123456789abcdef";

} // namespace

void md5::Init()
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_count[0] = m_count[1] = 0;
    std::memset(m_buffer, 0, sizeof m_buffer);
    std::memset(m_digest, 0, sizeof m_digest);
}

void md5::Update(const unsigned char* input, unsigned int length)
{
    // The bytes already waiting in m_buffer, derived from the bit count, so it has to be read
    // before the count grows.
    unsigned int index = (m_count[0] >> 3) & 0x3F;
    const uint32_t bits = static_cast<uint32_t>(length) << 3;
    m_count[0] += bits;
    // An unsigned sum smaller than what was added has wrapped, so a carry goes to the high word.
    if (m_count[0] < bits)
        ++m_count[1];
    // These are the three top bits that `length << 3` dropped: for 0x40000000 bytes, `bits` is 0
    // and the high word gains 2.
    m_count[1] += length >> 29;

    const unsigned int partLength = 64 - index;
    unsigned int i = 0;
    if (length >= partLength)
    {
        std::memcpy(m_buffer + index, input, partLength);
        Transform(m_buffer);
        // Whole blocks are hashed straight from the input without passing through m_buffer; `i`
        // stops at the first byte of the incomplete rest.
        for (i = partLength; i + 63 < length; i += 64)
            Transform(input + i);
        index = 0;
    }
    if (length > i)
        std::memcpy(m_buffer + index, input + i, length - i);
}

void md5::Finalize()
{
    unsigned char bitCount[8];
    // The length has to be saved before padding, because Update counts the padding bytes too.
    Encode(bitCount, m_count, 8);

    // Pad with 0x80 and zeros up to 56 mod 64, then append the bit count.
    static const unsigned char padding[64] = {0x80};
    const unsigned int index = (m_count[0] >> 3) & 0x3F;
    // With 55 bytes waiting one padding byte is enough; with 56 the length no longer fits, so 64
    // bytes run on into a further block.
    const unsigned int padLength = index < 56 ? 56 - index : 120 - index;
    Update(padding, padLength);
    // These 8 bytes fill the block exactly, which makes Update transform it; only then is m_state
    // final.
    Update(bitCount, 8);

    Encode(m_digest, m_state, 16);

    // The digest stays readable, but the state words are now zero, so Init must run before this
    // object hashes anything else.
    std::memset(m_state, 0, sizeof m_state);
    std::memset(m_count, 0, sizeof m_count);
    std::memset(m_buffer, 0, sizeof m_buffer);
}

void md5::Transform(const unsigned char* block)
{
    uint32_t x[16];
    Decode(x, block, 64);

    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int step = 0; step < 64; ++step)
    {
        const int round = step / 16;
        uint32_t f;
        int word;
        switch (round)
        {
        case 0:
            f = (b & c) | (~b & d);
            word = step;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // Each of the 16 words is used once per round, in a different order: steps 16, 17 and
            // 18 take words 1, 6 and 11.
            word = (5 * step + 1) & 15;
            break;
        case 2:
            f = b ^ c ^ d;
            word = (3 * step + 5) & 15;
            break;
        default:
            f = c ^ (b | ~d);
            word = (7 * step) & 15;
            break;
        }
        const uint32_t sum = a + f + x[word] + kSine[step];
        // The four words change roles each step; `b` is assigned last because `c` needs its old
        // value.
        a = d;
        d = c;
        c = b;
        b = b + RotateLeft(sum, kShift[round][step & 3]);
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;

    std::memset(x, 0, sizeof x);
}

void md5::Encode(unsigned char* out, const unsigned int* in, unsigned int length)
{
    // Shifting rather than copying memory gives the same bytes on hosts of either byte order.
    for (unsigned int i = 0, j = 0; j < length; ++i, j += 4)
    {
        out[j] = static_cast<unsigned char>(in[i]);
        out[j + 1] = static_cast<unsigned char>(in[i] >> 8);
        out[j + 2] = static_cast<unsigned char>(in[i] >> 16);
        out[j + 3] = static_cast<unsigned char>(in[i] >> 24);
    }
}

void md5::Decode(unsigned int* out, const unsigned char* in, unsigned int length)
{
    for (unsigned int i = 0, j = 0; j < length; ++i, j += 4)
        out[i] = uint32_t(in[j]) | (uint32_t(in[j + 1]) << 8) | (uint32_t(in[j + 2]) << 16) |
                 (uint32_t(in[j + 3]) << 24);
}

void MD5Hex(const unsigned char* bytes, size_t length, char out[32])
{
    md5 digest;
    // Update takes 32-bit lengths: feed larger inputs in parts.
    while (length > 0)
    {
        // The part size is a multiple of 64, so full parts leave nothing waiting in m_buffer.
        const unsigned int part = length > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(length);
        digest.Update(bytes, part);
        bytes += part;
        length -= part;
    }
    digest.Finalize();
    const unsigned char* d = digest.GetDigest();
    for (int i = 0; i < 16; ++i)
    {
        out[2 * i] = kHexDigits[d[i] >> 4];
        out[2 * i + 1] = kHexDigits[d[i] & 15];
    }
}

char* MD5String(const unsigned char* bytes, unsigned int length)
{
    char* text = static_cast<char*>(std::malloc(33));
    if (!text)
        return nullptr;
    MD5Hex(bytes, length, text);
    text[32] = '\0';
    return text;
}

char* MD5String(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const char* bytes = utf8.data();
    const size_t length = bytes ? std::strlen(bytes) : 0;
    return MD5String(reinterpret_cast<const unsigned char*>(bytes ? bytes : ""),
                     static_cast<unsigned int>(length));
}

// --- container cipher -------------------------------------------------------

TContainerCipher::TContainerCipher(const wxString& key)
    : m_empty(key.empty())
{
    std::memset(m_stream, 0, sizeof m_stream);
    if (m_empty)
        return;
    const wxScopedCharBuffer utf8 = key.utf8_str();
    const char* bytes = utf8.data() ? utf8.data() : "";
    // Holds no terminating NUL. The stream takes the digit characters themselves, not the byte
    // values they spell.
    char hex[32];
    MD5Hex(reinterpret_cast<const unsigned char*>(bytes), std::strlen(bytes), hex);
    std::memcpy(m_stream, hex, 16);
}

void TContainerCipher::ApplyFrom(void* data, size_t count, unsigned long cycle) const
{
    if (m_empty || count == 0)
        return;

    // The key stream rotated so that byte 0 of `data` takes key character
    // `cycle`; after that every 16-byte block takes the same 16 characters,
    // so the bulk is XORed word-wise without per-byte index arithmetic.
    unsigned char pattern[16];
    // With `cycle` 5, pattern[0] is m_stream[5] and pattern[11] wraps to m_stream[0].
    for (unsigned i = 0; i < 16; ++i)
        pattern[i] = m_stream[(cycle + i) & 15];
    uint64_t w0, w1;
    // Pattern and data are both loaded by memcpy, so the XOR pairs the same bytes whatever the
    // host's byte order, and `data` needs no alignment.
    std::memcpy(&w0, pattern, 8);
    std::memcpy(&w1, pattern + 8, 8);

    unsigned char* p = static_cast<unsigned char*>(data);
    size_t i = 0;
    for (; i + 64 <= count; i += 64)
    {
        uint64_t v[8];
        std::memcpy(v, p + i, 64);
        v[0] ^= w0;
        v[1] ^= w1;
        v[2] ^= w0;
        v[3] ^= w1;
        v[4] ^= w0;
        v[5] ^= w1;
        v[6] ^= w0;
        v[7] ^= w1;
        std::memcpy(p + i, v, 64);
    }
    for (; i + 16 <= count; i += 16)
    {
        uint64_t v[2];
        std::memcpy(v, p + i, 16);
        v[0] ^= w0;
        v[1] ^= w1;
        std::memcpy(p + i, v, 16);
    }
    // Here `i` is a multiple of 16, so the tail starts at pattern[0]: 83 bytes go as 64, 16 and 3.
    for (; i < count; ++i)
        p[i] ^= pattern[i & 15];
}

void TContainerCipher::Apply(void* data, size_t count, unsigned long* position) const
{
    if (m_empty)
        return;
    const unsigned long cycle = position ? (*position & 15) : 0;
    ApplyFrom(data, count, cycle);
    // The result lies in 1..16: from 5, 20 bytes lead to 9; from 0, 16 bytes lead to 16, which the
    // mask above reads as 0.
    if (position && count > 0)
        *position = ((cycle + count - 1) & 15) + 1;
}
