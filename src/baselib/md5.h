// MD5 message digest (RFC 1321) and the container cipher built on it.
//
// The digest is used through MD5String, which gives the 32 lower-case hex
// digits of a digest. The container cipher XORs data with a 16-byte key
// stream: the first 16 hex digits of MD5String(key), repeated. It is its own
// inverse.
#pragma once

#include <wx/string.h>

#include <cstddef>

class md5
{
public:
    md5() { Init(); }

    // Starts a new digest.
    void Init();
    // Hashes `length` more bytes.
    void Update(const unsigned char* input, unsigned int length);
    // Pads, writes the digest (see GetDigest) and clears the working state.
    void Finalize();

    // The 16 digest bytes; valid after Finalize.
    const unsigned char* GetDigest() const { return m_digest; }

    // The compression function on one 64-byte block.
    void Transform(const unsigned char* block);

    // Words to bytes and bytes to words, least significant byte first;
    // `length` counts bytes and is a multiple of 4.
    static void Encode(unsigned char* out, const unsigned int* in, unsigned int length);
    static void Decode(unsigned int* out, const unsigned char* in, unsigned int length);

private:
    unsigned int m_state[4];
    unsigned int m_count[2]; // number of bits hashed, low word first
    unsigned char m_buffer[64];
    unsigned char m_digest[16];
};

// The digest of `length` bytes as 32 lower-case hex digits and a NUL, in a
// block from malloc that the caller releases with free().
char* MD5String(const unsigned char* bytes, unsigned int length);
// The digest of the UTF-8 bytes of `text` up to its first NUL; a text that
// cannot be converted to UTF-8 is hashed as the empty text.
char* MD5String(const wxString& text);

// Writes the 32 hex digits (no NUL) of the digest of `length` bytes to `out`.
void MD5Hex(const unsigned char* bytes, size_t length, char out[32]);

// The container cipher with a prepared key stream, for code that ciphers many
// parts with one key. TMemoryBuffer::Encrypt/Decrypt are the buffer-level
// entry points.
class TContainerCipher
{
public:
    explicit TContainerCipher(const wxString& key);

    // An empty key text gives a cipher that changes nothing.
    bool IsEmpty() const { return m_empty; }
    // The 16 characters of one cycle of the key stream.
    const unsigned char* GetKeyStream() const { return m_stream; }

    // XORs `count` bytes with the key stream, starting at key character
    // `cycle` mod 16.
    void ApplyFrom(void* data, size_t count, unsigned long cycle) const;

    // XORs `count` bytes with the key stream, carrying a cycle position
    // (0..16, 0 and 16 both meaning key character 0) from call to call:
    // `*position` is where this call starts and receives where the next one
    // starts. A null `position` starts at key character 0. With count 0 the
    // position is kept.
    void Apply(void* data, size_t count, unsigned long* position = nullptr) const;

private:
    unsigned char m_stream[16];
    bool m_empty;
};
