// Byte buffers (growth, big-endian writers, zlib) and memory files.
#include "baselib/log.h"
#include "baselib/membuf.h"
#include "baselib/memfile.h"
#include "support/allocationProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// 4 MiB, the spare room the buffer adds when an append makes it grow; the capacities below are
// sums with it.
constexpr unsigned long kStep = 4194304;

std::vector<unsigned char> Bytes(const TMemoryBuffer& buffer)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(buffer.GetData());
    return std::vector<unsigned char>(data, data + buffer.GetLen());
}

std::vector<unsigned char> TextBytes(size_t count)
{
    std::vector<unsigned char> bytes(count);
    // The literal has 31 characters, so index 31 is its terminating NUL and the pattern has a
    // period of 32 bytes. Being so regular, it packs very tightly.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>("<Object Name=\"door\" Id=\"17\"/>\r\n"[i % 32]);
    return bytes;
}

} // namespace

TEST(MemoryBuffer, NewBufferIsEmpty)
{
    TMemoryBuffer buffer;
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetLen(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
}

TEST(MemoryBuffer, GrowthSteps)
{
    struct Case
    {
        const char* name;
        unsigned long preLength; // bytes appended first with AppendData
        void (*append)(TMemoryBuffer&);
        unsigned long capacity;  // expected after the append
    };
    // On growth a byte, short or long gives the old length plus kStep, AppendData the new length
    // plus kStep. A single byte may take the last free place, but a short or long needs one byte
    // more than its width. With capacity kStep + 10, a short at kStep + 8 would end exactly at the
    // end of the block and grows; at kStep + 7 it ends one byte before and stays.
    const Case cases[] = {
        {"one byte into a new buffer", 0, [](TMemoryBuffer& b) { b.AppendByte(1); }, kStep},
        {"ten bytes into a new buffer", 0,
         [](TMemoryBuffer& b) { b.AppendData("0123456789", 10); }, kStep + 10},
        {"short into a new buffer", 0, [](TMemoryBuffer& b) { b << short(1); }, kStep},
        {"long into a new buffer", 0, [](TMemoryBuffer& b) { b << 1L; }, kStep},
        // The block after "ten bytes" holds kStep + 10: fill it to two short of full.
        {"one byte that exactly fills the block", kStep + 9,
         [](TMemoryBuffer& b) { b.AppendByte(1); }, kStep + 10},
        {"short that would exactly fill the block grows", kStep + 8,
         [](TMemoryBuffer& b) { b << short(1); }, kStep + 8 + kStep},
        {"long that would exactly fill the block grows", kStep + 6,
         [](TMemoryBuffer& b) { b << 1L; }, kStep + 6 + kStep},
        {"short with room to spare stays", kStep + 7,
         [](TMemoryBuffer& b) { b << short(1); }, kStep + 10},
        {"data that overflows grows by its size plus the step", kStep + 5,
         [](TMemoryBuffer& b) { b.AppendData("0123456789", 10); }, kStep + 15 + kStep},
    };
    for (const Case& c : cases)
    {
        TMemoryBuffer buffer;
        if (c.preLength > 0)
        {
            // A preLength other than 0 must be at least 10, or the filler size below would wrap
            // around, and must fit into kStep + 10 bytes, or the setup itself would grow the
            // block.
            buffer.AppendData("0123456789", 10); // capacity kStep + 10
            std::vector<char> filler(c.preLength - 10, 'x');
            buffer.AppendData(filler.data(), filler.size());
            ASSERT_EQ(buffer.GetCapacity(), kStep + 10) << c.name;
        }
        // Taken before the append, which may replace the block. Only this prefix is compared
        // afterwards, not the appended bytes.
        const std::vector<unsigned char> before = Bytes(buffer);
        c.append(buffer);
        EXPECT_EQ(buffer.GetCapacity(), c.capacity) << c.name;
        // Growth keeps the bytes already there.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), Bytes(buffer).begin())) << c.name;
    }
}

TEST(MemoryBuffer, FixedWidthWritersAreBigEndian)
{
    TMemoryBuffer buffer;
    // long and unsigned long are written as their low four bytes whatever their width in memory,
    // so with a 64-bit long the value 2^32 + 1 comes out as 0, 0, 0, 1. The short 258 is 0x0102
    // and gives 1, 2.
    buffer << 1L << static_cast<long>((1L << 32) + 1) << short(258) << static_cast<unsigned short>(0xFFFE)
           << static_cast<unsigned long>(0xA1B2C3D4u) << -2L << 'x' << static_cast<unsigned char>(0xFF);
    const std::vector<unsigned char> expected = {0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 0xFF, 0xFE,
                                                 0xA1, 0xB2, 0xC3, 0xD4, 0xFF, 0xFF, 0xFF, 0xFE, 'x', 0xFF};
    EXPECT_EQ(Bytes(buffer), expected);
}

TEST(MemoryBuffer, TextWriters)
{
    struct Case
    {
        const char* name;
        void (*append)(TMemoryBuffer&);
        std::vector<unsigned char> expected;
    };
    // AppendStringWithLen puts a two-byte length, high byte first, before the text and counts
    // UTF-8 bytes, so a single u umlaut has length 2. The << writers add neither a length nor a
    // terminating NUL.
    const Case cases[] = {
        {"with length: abc", [](TMemoryBuffer& b) { b.AppendStringWithLen("abc"); }, {0, 3, 'a', 'b', 'c'}},
        {"with length: empty", [](TMemoryBuffer& b) { b.AppendStringWithLen(wxString()); }, {0, 0}},
        {"with length: UTF-8 byte count",
         [](TMemoryBuffer& b) { b.AppendStringWithLen(wxString::FromUTF8("\xc3\xbc")); }, {0, 2, 0xC3, 0xBC}},
        {"wxString: empty", [](TMemoryBuffer& b) { b << wxString(); }, {}},
        {"wxString: UTF-8", [](TMemoryBuffer& b) { b << wxString::FromUTF8("a\xc3\x9f"); }, {'a', 0xC3, 0x9F}},
        {"wxString: stops at NUL",
         [](TMemoryBuffer& b) {
             wxString text("ab");
             text += wxUniChar(0);
             text += "cd";
             b << text;
         },
         {'a', 'b'}},
        {"C string", [](TMemoryBuffer& b) { b << "hi"; }, {'h', 'i'}},
        {"file name", [](TMemoryBuffer& b) { b << wxFileName("/tmp/dir", "f.xml"); },
         {'/', 't', 'm', 'p', '/', 'd', 'i', 'r', '/', 'f', '.', 'x', 'm', 'l'}},
    };
    for (const Case& c : cases)
    {
        TMemoryBuffer buffer;
        c.append(buffer);
        EXPECT_EQ(Bytes(buffer), c.expected) << c.name;
    }
}

TEST(MemoryBuffer, TooLongTextWithLengthIsRefused)
{
    TLogCapture capture;
    TMemoryBuffer buffer;
    // 65535 is the largest length two bytes can hold; with the prefix that makes 65537 bytes. One
    // more character is refused and the length stays, so no stray prefix is left behind.
    EXPECT_TRUE(buffer.AppendStringWithLen(wxString('a', 65535)));
    EXPECT_EQ(buffer.GetLen(), 65537u);
    EXPECT_FALSE(buffer.AppendStringWithLen(wxString('a', 65536)));
    EXPECT_EQ(buffer.GetLen(), 65537u);
    EXPECT_TRUE(capture.Has(eLogError, "too long"));
}

TEST(MemoryBuffer, InitReserveEnsureKeepOrReplaceTheBlock)
{
    TMemoryBuffer buffer;
    buffer.AppendData("hello", 5);
    const char* block = buffer.GetData();

    // Init: a large enough block stays, the length drops to 0.
    EXPECT_TRUE(buffer.Init(100));
    EXPECT_EQ(buffer.GetData(), block);
    EXPECT_EQ(buffer.GetLen(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), kStep + 5);

    // Reserve: a large enough block keeps length and content.
    buffer.AppendData("hello", 5);
    EXPECT_TRUE(buffer.Reserve(100));
    EXPECT_EQ(buffer.GetLen(), 5u);
    EXPECT_EQ(std::string(buffer.GetData(), 5), "hello");

    // EnsureBufferSize above the capacity moves the content into an exact block.
    EXPECT_TRUE(buffer.EnsureBufferSize(2 * kStep));
    // An explicit size gets no extra step, unlike growth through an append.
    EXPECT_EQ(buffer.GetCapacity(), 2 * kStep);
    EXPECT_EQ(buffer.GetLen(), 5u);
    EXPECT_EQ(std::string(buffer.GetData(), 5), "hello");

    // Reserve above the capacity drops the content.
    EXPECT_TRUE(buffer.Reserve(3 * kStep));
    // This is the difference from EnsureBufferSize: whoever still needs the content must call that
    // one, as Reserve past the capacity starts again at length 0.
    EXPECT_EQ(buffer.GetCapacity(), 3 * kStep);
    EXPECT_EQ(buffer.GetLen(), 0u);

    // Init on a new buffer makes a block of exactly n bytes.
    TMemoryBuffer fresh;
    EXPECT_TRUE(fresh.Init(10));
    EXPECT_NE(fresh.GetData(), nullptr);
    EXPECT_EQ(fresh.GetCapacity(), 10u);

    // ClearMemory resets only the length and keeps the block for reuse; ReleaseMemory gives up the
    // block too.
    buffer.ClearMemory();
    EXPECT_EQ(buffer.GetLen(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), 3 * kStep);
    buffer.ReleaseMemory();
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
}

TEST(MemoryBuffer, ExtendAndTruncate)
{
    TMemoryBuffer buffer;
    // Extend counts the new bytes into the length at once and returns where they begin, so the
    // caller has to fill them. It grows like AppendData, here to 3 + kStep.
    char* where = buffer.Extend(3);
    ASSERT_NE(where, nullptr);
    std::memcpy(where, "abc", 3);
    EXPECT_EQ(buffer.GetLen(), 3u);
    EXPECT_EQ(buffer.GetCapacity(), kStep + 3);
    buffer.Truncate(1);
    EXPECT_EQ(buffer.GetLen(), 1u);
    buffer.Truncate(5);
    EXPECT_EQ(buffer.GetLen(), 1u);
}

TEST(MemoryBuffer, CompressEmptyGivesEightByteStream)
{
    TMemoryBuffer buffer;
    ASSERT_TRUE(buffer.Compress());
    EXPECT_EQ(buffer.GetLen(), 8u);
    // The destination is sized as input * 1.001 + 12, which is 12 for no input; the finished
    // stream stays in that slightly larger block.
    EXPECT_EQ(buffer.GetCapacity(), 12u);
    ASSERT_TRUE(buffer.Uncompress(0));
    EXPECT_EQ(buffer.GetLen(), 0u);
}

TEST(MemoryBuffer, CompressUncompressRoundTrip)
{
    const std::vector<unsigned char> text = TextBytes(100000);
    struct Case
    {
        long limit;
        bool ok;
    };
    const Case cases[] = {{100000, true}, {250000, true}, {99999, false}};
    for (const Case& c : cases)
    {
        TLogCapture capture;
        TMemoryBuffer buffer;
        buffer.AppendData(text.data(), text.size());
        ASSERT_TRUE(buffer.Compress());
        EXPECT_EQ(buffer.GetCapacity(), static_cast<unsigned long>(100000 * 1.001) + 12);
        // Kept because Uncompress works in place: on success the text replaces these bytes, on
        // failure they must still be there.
        const std::vector<unsigned char> packed = Bytes(buffer);
        ASSERT_LT(packed.size(), text.size());

        EXPECT_EQ(buffer.Uncompress(c.limit), c.ok) << c.limit;
        if (c.ok)
        {
            EXPECT_EQ(Bytes(buffer), text);
            // The block follows what the stream unpacked to, not the limit
            // (docs/ARCHITECTURE.md: a larger limit gives no larger block).
            EXPECT_GE(buffer.GetCapacity(), text.size());
            // The bound is 200000, below the limit 250000, so a block allocated at the size of the
            // limit would fail the second case.
            EXPECT_LE(buffer.GetCapacity(), 2 * text.size());
        }
        else
        {
            EXPECT_EQ(Bytes(buffer), packed);
            // The odd spelling is part of the logged text and has to match it. destlen is the
            // limit of the single failing case; another failing case would need its own value
            // here.
            EXPECT_TRUE(capture.Has(eLogError, wxString::Format("TMemoryBuffer::Deompress failed (srclen: %d, destlen: %d)",
                                                                  static_cast<int>(packed.size()), 99999)));
        }
    }
}

TEST(MemoryBuffer, IncompressibleDataFitsTheDestination)
{
    std::mt19937 random(7);
    // Random bytes do not shrink, so the packed stream is a little longer than its input. The
    // block of 1048576 * 1.001 + 12 bytes, 1049636 after rounding down, has to take it all.
    std::vector<unsigned char> noise(1 << 20);
    for (auto& b : noise)
        b = static_cast<unsigned char>(random());
    TMemoryBuffer buffer;
    buffer.AppendData(noise.data(), noise.size());
    ASSERT_TRUE(buffer.Compress());
    ASSERT_TRUE(buffer.Uncompress(static_cast<long>(noise.size())));
    EXPECT_EQ(Bytes(buffer), noise);
}

TEST(MemoryBuffer, UncompressIntoOtherBuffer)
{
    const std::vector<unsigned char> text = TextBytes(5000);
    TMemoryBuffer packed;
    packed.AppendData(text.data(), text.size());
    ASSERT_TRUE(packed.Compress());
    const std::vector<unsigned char> packedBytes = Bytes(packed);

    TMemoryBuffer dest;
    ASSERT_TRUE(packed.Uncompress(dest, 8000));
    EXPECT_EQ(Bytes(dest), text);
    EXPECT_EQ(dest.GetCapacity(), 8000u);
    EXPECT_EQ(Bytes(packed), packedBytes);

    // A destination that is large enough keeps its block.
    const char* block = dest.GetData();
    ASSERT_TRUE(packed.Uncompress(dest, 6000));
    EXPECT_EQ(dest.GetData(), block);
    EXPECT_EQ(Bytes(dest), text);

    TLogCapture capture;
    EXPECT_FALSE(packed.Uncompress(dest, 4999));
    EXPECT_TRUE(capture.Has(eLogError, "TMemoryBuffer::Deompress failed"));
    EXPECT_EQ(Bytes(packed), packedBytes);
}

TEST(MemoryBuffer, DamagedStreamsFailCleanly)
{
    const std::vector<unsigned char> text = TextBytes(5000);
    TMemoryBuffer reference;
    reference.AppendData(text.data(), text.size());
    ASSERT_TRUE(reference.Compress());
    const std::vector<unsigned char> packed = Bytes(reference);

    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        long limit;
    };
    std::vector<unsigned char> flipped = packed;
    // The middle byte lies past the two-byte zlib header, so the damage is met while inflating or
    // at the checksum, not at the start.
    flipped[packed.size() / 2] ^= 0x55;
    // 5000 is the true size, so in the first four cases the bytes cause the failure and not the
    // limit. In the last one the stream is intact and the limit alone must be refused. Zero bytes
    // are no stream either: even empty data packs to eight.
    const Case cases[] = {
        {"truncated", std::vector<unsigned char>(packed.begin(), packed.begin() + packed.size() / 2), 5000},
        {"bit errors", flipped, 5000},
        {"not zlib at all", {'h', 'e', 'l', 'l', 'o'}, 5000},
        {"empty", {}, 5000},
        {"negative limit", packed, -1},
    };
    for (const Case& c : cases)
    {
        TLogCapture capture;
        TMemoryBuffer buffer;
        buffer.AppendData(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(buffer.Uncompress(c.limit)) << c.name;
        EXPECT_EQ(Bytes(buffer), c.bytes) << c.name;
        EXPECT_TRUE(capture.Has(eLogError, "TMemoryBuffer::Deompress failed")) << c.name;
    }
}

// A limit is only a bound: what is allocated follows what the stream
// really unpacks to, whether the stream is whole or garbage.
TEST(MemoryBuffer, UncompressGetsTheMemoryTheStreamUnpacksTo)
{
    if (!allocprobe::Available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    std::mt19937 random(11);
    std::vector<unsigned char> garbage(64 << 10);
    for (auto& b : garbage)
        b = static_cast<unsigned char>(random());
    garbage[0] = 0x78; // a zlib header, so that the damage lies further in
    garbage[1] = 0x9C;
    const std::vector<unsigned char> text = TextBytes(300000);
    TMemoryBuffer packedText;
    packedText.AppendData(text.data(), text.size());
    ASSERT_TRUE(packedText.Compress());
    const std::vector<unsigned char> packed = Bytes(packedText);
    constexpr long kClaimed = 64l << 20;
    struct Case
    {
        const char* name;
        const std::vector<unsigned char>& bytes;
        bool intoOther;
        bool ok;
        // The largest single allocation permitted, far below the 64 MiB claimed: 1 MiB for
        // garbage, 600000 bytes for the text.
        size_t largest;
    } cases[] = {
        {"garbage in place", garbage, false, false, 1u << 20},
        {"garbage into another buffer", garbage, true, false, 1u << 20},
        {"a stream in place", packed, false, true, 2 * text.size()},
        {"a stream into another buffer", packed, true, true, 2 * text.size()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TLogCapture quiet;
        TMemoryBuffer buffer;
        buffer.AppendData(c.bytes.data(), c.bytes.size());
        TMemoryBuffer other;
        // Created after buffer is filled, because that append alone takes a block of more than 4
        // MiB and would break both bounds if it were counted.
        allocprobe::TLargestAllocation largest;
        const bool ok = c.intoOther ? buffer.Uncompress(other, kClaimed) : buffer.Uncompress(kClaimed);
        EXPECT_EQ(ok, c.ok);
        EXPECT_LE(largest.Bytes(), c.largest);
        if (c.ok)
        {
            EXPECT_EQ(Bytes(c.intoOther ? other : buffer), text);
        }
    }
}

// What the readers do with a whole packed document: reserve what
// InflateReserve allows, inflate with room kept for the terminating NUL,
// append the NUL. An honest stream that packs no tighter than the reserve's
// ratio is unpacked into the one reserved block; any other grows, but the
// NUL never makes the block move; and the room is kept whatever the stream's
// length is, also when it ends exactly where a block of the growth would.
TEST(MemoryBuffer, AnInflateKeepsItsTailFreeAndAReservedBlockInPlace)
{
    std::mt19937 random(3);
    // Sixteen different letters carry four bits each, so this packs to about half, far looser than
    // 32 to 1. The generator is captured by reference, so each call continues its sequence.
    auto noise = [&random](size_t count) {
        std::vector<unsigned char> bytes(count);
        for (auto& b : bytes)
            b = static_cast<unsigned char>(random() % 16 + 'a');
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<unsigned char> data;
        bool reserved; // out starts with InflateReserve's block (+1)
        bool oneBlock; // the reserved block is never replaced
    } cases[] = {
        {"64 KiB, the first block", TextBytes(64u << 10), false, false},
        {"128 KiB, the second block", TextBytes(128u << 10), false, false},
        {"256 KiB of loose text", noise(256u << 10), false, false},
        {"300000 bytes of loose text, reserved", noise(300000), true, true},
        {"1 MiB of text packing tighter than the reserve, reserved", TextBytes(1u << 20), true, false},
        {"empty, reserved", {}, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TMemoryBuffer packed;
        packed.AppendData(c.data.data(), c.data.size());
        ASSERT_TRUE(packed.Compress());
        const unsigned long claimed = static_cast<unsigned long>(c.data.size());
        TMemoryBuffer out;
        if (c.reserved)
        {
            // For 300000 loose bytes the packed size times 32 is far above the claim, so the
            // reserve is the claim itself. The tightly packing 1 MiB gets less than its claim and
            // has to grow. For empty data the reserve is 0 and Init makes a block of one byte,
            // enough for the NUL.
            const unsigned long reserve = InflateReserve(packed.GetLen(), claimed);
            EXPECT_EQ(reserve, std::min<unsigned long>(claimed, std::max(32 * packed.GetLen(), 64ul << 10)));
            ASSERT_TRUE(out.Init(reserve + 1));
        }
        const char* reservedBlock = out.GetData();
        // The last argument is the number of bytes to keep free behind the data, here one for the
        // NUL.
        ASSERT_TRUE(InflateGrowing(packed.GetData(), packed.GetLen(), out, claimed, 1));
        EXPECT_EQ(Bytes(out), c.data);
        EXPECT_GE(out.GetCapacity(), out.GetLen() + 1);
        if (c.oneBlock)
        {
            EXPECT_EQ(out.GetData(), reservedBlock);
            EXPECT_EQ(out.GetCapacity(), claimed + 1);
        }
        // One spare byte is enough because AppendByte may fill the block to its very end without
        // growing.
        const char* block = out.GetData();
        ASSERT_TRUE(out.AppendByte(0));
        EXPECT_EQ(out.GetData(), block) << "the terminator moved the block";

        // The same through Uncompress into another buffer.
        TMemoryBuffer text;
        ASSERT_TRUE(packed.Uncompress(text, static_cast<long>(claimed), 1));
        EXPECT_GE(text.GetCapacity(), text.GetLen() + 1);
        EXPECT_EQ(Bytes(text), c.data);
    }
}

TEST(MemoryFile, ReserveLimitsAndReuse)
{
    TMemoryFile file;
    EXPECT_EQ(file.GetSize(), 0);
    // 0xEFFFFF is the largest size accepted, one byte below 15 MiB (0xF00000), which is refused
    // further down.
    EXPECT_TRUE(file.Reserve(0xEFFFFF));
    EXPECT_EQ(file.GetSize(), 0xEFFFFF);

    // A smaller request keeps the larger block.
    char* block = file.GetBuffer();
    EXPECT_TRUE(file.Reserve(10));
    EXPECT_EQ(file.GetBuffer(), block);
    EXPECT_EQ(file.GetSize(), 0xEFFFFF);

    // A refused request also gives up the block held so far, so a caller can't go on with the old
    // buffer after false.
    EXPECT_FALSE(file.Reserve(0xF00000));
    EXPECT_EQ(file.GetSize(), 0);
    TLogCapture capture;
    EXPECT_EQ(file.GetBuffer(), nullptr);
    EXPECT_TRUE(capture.Has(eLogError, "Accessing buffer of memory file but buffer does not exist"));

    EXPECT_FALSE(file.Reserve(-1));
    EXPECT_EQ(file.GetSize(), 0);

    TMemoryFile empty;
    // Reserving 0 bytes succeeds with a non-null buffer, so a size of 0 alone does not tell a
    // missing block from an empty one.
    EXPECT_TRUE(empty.Reserve(0));
    EXPECT_NE(empty.GetBuffer(), nullptr);
    EXPECT_EQ(empty.GetSize(), 0);
}

TEST(MemoryFile, DetachHandsTheBlockOver)
{
    char* taken = nullptr;
    {
        TMemoryFile file;
        ASSERT_TRUE(file.Reserve(16));
        taken = file.GetBuffer();
        std::memcpy(taken, "0123456789abcdef", 16);
        file.DetachBuffer();
        EXPECT_EQ(file.GetSize(), 0);
    }
    // Still ours after the memory file is gone (ASan would report a use
    // after free otherwise).
    EXPECT_EQ(std::string(taken, 16), "0123456789abcdef");
    // Whoever detaches the block owns it and must free it with the array form of delete.
    delete[] taken;

    TMemoryFile file;
    ASSERT_TRUE(file.Reserve(16));
    // Here the file gives up the block itself instead of handing it over, so the destructor at the
    // end of the test has nothing left to free.
    file.ReleaseMemory();
    EXPECT_EQ(file.GetSize(), 0);
}
