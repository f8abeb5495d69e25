// MD5 digests and the container cipher.
#include "baselib/md5.h"
#include "baselib/membuf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

std::string Digest(const std::string& bytes)
{
    char* text = MD5String(reinterpret_cast<const unsigned char*>(bytes.data()),
                           static_cast<unsigned int>(bytes.size()));
    std::string result(text);
    // MD5String hands back a C heap block that the caller must release with free, not delete, so
    // the text is copied into result first.
    std::free(text);
    return result;
}

// Goes through the text form of MD5String, which takes no length and hashes the UTF-8 bytes up to
// the first NUL.
std::string Digest(const wxString& text)
{
    char* hex = MD5String(text);
    std::string result(hex);
    std::free(hex);
    return result;
}

// The cipher as its definition states it, byte by byte, as the reference
// the fast implementation is checked against.
void ReferenceCipher(std::vector<unsigned char>& bytes, const std::string& key, unsigned long cycle)
{
    // The key stream is the text of the digest: bytes are XORed with hex characters, not raw
    // digest values. Pass a non-empty key, as Encrypt leaves the data alone for an empty one and
    // this function does not.
    const std::string hex = Digest(key);
    // Byte i takes digit (cycle + i) % 16: with cycle 3 the first byte uses digit 3, byte 12 digit
    // 15 and byte 13 digit 0 again. The digest has 32 digits, but the second half is left out.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] ^= static_cast<unsigned char>(hex[(cycle + i) % 16]);
}

std::vector<unsigned char> RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(count);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

void Fill(TMemoryBuffer& buffer, const std::vector<unsigned char>& bytes)
{
    buffer.ClearMemory();
    buffer.AppendData(bytes.data(), bytes.size());
}

std::vector<unsigned char> Content(const TMemoryBuffer& buffer)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(buffer.GetData());
    return std::vector<unsigned char>(data, data + buffer.GetLen());
}

} // namespace

TEST(Md5, Rfc1321TestSuite)
{
    struct Case
    {
        const char* text;
        const char* digest;
    };
    // The 62-character text fits into one 64-byte block but its padding does not (62 + 1 + 8 =
    // 71), and the 80-character text needs two blocks for the data alone.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
    {
        // The explicit conversion picks the overload, as a bare char pointer would be ambiguous.
        // For ASCII without NUL both must give the same digest.
        EXPECT_EQ(Digest(std::string(c.text)), c.digest) << '"' << c.text << '"';
        EXPECT_EQ(Digest(wxString(c.text)), c.digest) << '"' << c.text << '"';
    }
}

TEST(Md5, UpdateInPartsEqualsOneUpdate)
{
    // One million "a", fed in parts that straddle the 64-byte blocks.
    const std::string text(1000000, 'a');
    ASSERT_EQ(Digest(text), "7707d6ae4e027c70eea2a935c2296f21");
    // Size 1 fills a block byte by byte, 64 stays aligned, 63 and 65 move the cut by one each
    // time, and 1000 spans 15 whole blocks plus 40 bytes.
    for (unsigned part : {1u, 55u, 56u, 63u, 64u, 65u, 1000u})
    {
        md5 digest;
        for (size_t at = 0; at < text.size(); at += part)
        {
            const size_t count = std::min<size_t>(part, text.size() - at);
            digest.Update(reinterpret_cast<const unsigned char*>(text.data() + at), static_cast<unsigned>(count));
        }
        // GetDigest is read only after Finalize, which adds the padding and the length. One
        // million is 15625 * 64, so the padding takes a block of its own.
        digest.Finalize();
        char hex[33] = {};
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", digest.GetDigest()[i]);
        EXPECT_STREQ(hex, "7707d6ae4e027c70eea2a935c2296f21") << "part " << part;
    }
}

TEST(Md5, TextIsHashedAsUtf8UpToFirstNul)
{
    // The literal is split before the e because \x9fe would be read as one longer hex escape.
    EXPECT_EQ(Digest(wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f" "e")), "49c5f675b49037b6044b803ac9d1a6d7");
    wxString withNul("abc");
    withNul += wxUniChar(0);
    withNul += "def";
    EXPECT_EQ(Digest(withNul), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, EncodeAndDecodeAreLittleEndian)
{
    const unsigned int words[2] = {0x04030201u, 0xA0B0C0D0u};
    unsigned char bytes[8];
    md5::Encode(bytes, words, 8);
    const unsigned char expected[8] = {1, 2, 3, 4, 0xD0, 0xC0, 0xB0, 0xA0};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
    unsigned int back[2];
    md5::Decode(back, bytes, 8);
    EXPECT_EQ(back[0], words[0]);
    EXPECT_EQ(back[1], words[1]);
}

TEST(ContainerCipher, KeyStreamIsFirstSixteenHexDigits)
{
    // MD5("ABCDEFG") = bb747b3df3130fe1 ca4afa93fb7d97c9
    const TContainerCipher cipher("ABCDEFG");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cipher.GetKeyStream()), 16), "bb747b3df3130fe1");
}

TEST(ContainerCipher, TwentyBytesInOneCallWrapAfterSixteen)
{
    const std::string key = "ABCDEFG";
    const std::string stream = "bb747b3df3130fe1";
    TMemoryBuffer buffer;
    Fill(buffer, std::vector<unsigned char>(20, 0));
    EXPECT_TRUE(buffer.Encrypt(key));
    // XOR with zero bytes leaves the key stream itself.
    EXPECT_EQ(std::string(buffer.GetData(), 20), stream + stream.substr(0, 4));
}

TEST(ContainerCipher, CarriedPositionJoinsParts)
{
    const std::vector<unsigned char> bytes = RandomBytes(16, 1);
    TMemoryBuffer whole;
    Fill(whole, bytes);
    whole.Encrypt("KEY");

    TMemoryBuffer first, second;
    Fill(first, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 10));
    Fill(second, std::vector<unsigned char>(bytes.begin() + 10, bytes.end()));
    // Shared by both calls: the first leaves 10, so the second starts at digit 10 and its six
    // bytes end at 16. A full cycle is reported as 16, not 0.
    unsigned long position = 0;
    first.Encrypt("KEY", &position);
    EXPECT_EQ(position, 10u);
    second.Encrypt("KEY", &position);
    EXPECT_EQ(position, 16u);

    std::vector<unsigned char> joined = Content(first);
    const std::vector<unsigned char> tail = Content(second);
    joined.insert(joined.end(), tail.begin(), tail.end());
    EXPECT_EQ(joined, Content(whole));

    // Position 16 means the next call starts at key character 0 again.
    TMemoryBuffer next, fresh;
    Fill(next, bytes);
    Fill(fresh, bytes);
    // Start 16 selects digit 16 % 16 = 0, the same as a call without a position, and sixteen more
    // bytes bring the position back to 16.
    next.Encrypt("KEY", &position);
    fresh.Encrypt("KEY");
    EXPECT_EQ(Content(next), Content(fresh));
    EXPECT_EQ(position, 16u);
}

TEST(ContainerCipher, EmptyBufferKeepsPosition)
{
    TMemoryBuffer empty;
    unsigned long position = 5;
    EXPECT_TRUE(empty.Encrypt("KEY", &position));
    EXPECT_EQ(position, 5u);
    // From here the buffer has a block but length 0, whereas before it had no block at all.
    empty.AppendByte(1);
    empty.ClearMemory();
    EXPECT_TRUE(empty.Encrypt("KEY", &position));
    EXPECT_EQ(position, 5u);
}

TEST(ContainerCipher, EmptyKeyChangesNothing)
{
    const std::vector<unsigned char> bytes = RandomBytes(100, 2);
    TMemoryBuffer buffer;
    Fill(buffer, bytes);
    // With a non-empty key, 100 bytes would move 7 to (7 + 100 - 1) % 16 + 1 = 11.
    unsigned long position = 7;
    EXPECT_TRUE(buffer.Encrypt(wxString(), &position));
    EXPECT_EQ(Content(buffer), bytes);
    EXPECT_EQ(position, 7u);
}

TEST(ContainerCipher, IsItsOwnInverse)
{
    const std::vector<unsigned char> bytes = RandomBytes(1000, 3);
    TMemoryBuffer buffer;
    Fill(buffer, bytes);
    buffer.Encrypt("SAVEGAME42PWD");
    // Without this a cipher that does nothing would pass too.
    EXPECT_NE(Content(buffer), bytes);
    buffer.Decrypt("SAVEGAME42PWD");
    EXPECT_EQ(Content(buffer), bytes);
}

TEST(ContainerCipher, NonAsciiKeyUsesUtf8Digest)
{
    const wxString key = wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f" "e");
    const TContainerCipher cipher(key);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cipher.GetKeyStream()), 16), "49c5f675b49037b6");
}

// The word-wise fast path against the byte-wise definition: lengths around
// the 16- and 64-byte steps, every starting cycle position, and parts cut
// at arbitrary places with the position carried.
TEST(ContainerCipher, MatchesReferenceForAllLengthsAndPositions)
{
    const std::string key = "MOVIE7KY";
    const TContainerCipher cipher(key);
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 127u, 300u, 1000u})
    {
        for (unsigned long start = 0; start <= 16; ++start)
        {
            std::vector<unsigned char> fast = RandomBytes(length, static_cast<unsigned>(length * 17 + start));
            std::vector<unsigned char> slow = fast;
            unsigned long position = start;
            cipher.Apply(fast.data(), fast.size(), &position);
            ReferenceCipher(slow, key, start);
            ASSERT_EQ(fast, slow) << "length " << length << " start " << start;
            // After data the position lies in 1 to 16: start 3 with 17 bytes gives 19 % 16 + 1 =
            // 4. Length 0 needs its own branch, since start 0 would wrap in unsigned arithmetic
            // and give 16.
            if (length > 0)
                EXPECT_EQ(position, (start + length - 1) % 16 + 1);
            else
                EXPECT_EQ(position, start);
        }
    }

    std::mt19937 random(4);
    std::vector<unsigned char> whole = RandomBytes(5000, 5);
    std::vector<unsigned char> expected = whole;
    ReferenceCipher(expected, key, 0);
    unsigned long position = 0;
    for (size_t at = 0; at < whole.size();)
    {
        // A count of 0 can occur; it must leave the position alone, and the loop simply draws
        // again.
        const size_t count = std::min<size_t>(random() % 200, whole.size() - at);
        cipher.Apply(whole.data() + at, count, &position);
        at += count;
    }
    EXPECT_EQ(whole, expected);
}

TEST(ContainerCipher, StartSkipsLeadingBytesAndNothingBeyondLengthChanges)
{
    const std::vector<unsigned char> bytes = RandomBytes(40, 6);
    TMemoryBuffer buffer;
    // Init makes a block of exactly 64 bytes, so the 40 bytes appended later do not move it and
    // bytes 40 to 63 keep the 0xAB mark.
    buffer.Init(64);
    std::memset(buffer.GetData(), 0xAB, 64);
    buffer.AppendData(bytes.data(), bytes.size());

    unsigned long position = 3;
    // Position 3 belongs to byte 8, the first one changed, not to byte 0. The 32 bytes are two
    // full cycles, so the position ends at 34 % 16 + 1 = 3 again.
    buffer.Encrypt("KEY", &position, 8);
    std::vector<unsigned char> expected = bytes;
    std::vector<unsigned char> tail(expected.begin() + 8, expected.end());
    ReferenceCipher(tail, "KEY", 3);
    std::copy(tail.begin(), tail.end(), expected.begin() + 8);
    EXPECT_EQ(Content(buffer), expected);
    EXPECT_EQ(position, (3u + 32 - 1) % 16 + 1);
    // The cast matters where char is signed: 0xAB would then read as -85 and not compare equal.
    for (int i = 40; i < 64; ++i)
        EXPECT_EQ(static_cast<unsigned char>(buffer.GetData()[i]), 0xAB) << i;

    // A start at or past the length touches nothing.
    position = 9;
    buffer.Encrypt("KEY", &position, 40);
    EXPECT_EQ(Content(buffer), expected);
    EXPECT_EQ(position, 9u);
}
