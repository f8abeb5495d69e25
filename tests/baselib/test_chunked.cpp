// The chunked stream: round trips through memory and through container
// windows, the writer's chunk limits, and damaged streams.
#include "baselib/byteorder.h"
#include "baselib/file.h"
#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "baselib/md5.h"
#include "support/allocationProbe.h"

#include <gtest/gtest.h>

using namespace filetest;

namespace
{

Bytes Content(const TMemoryBuffer& buffer)
{
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLen());
}

// A failed encode is recorded as a test failure, but the function still returns whatever reached
// the buffer, since a fatal assertion can't be used in a function that returns a value.
Bytes Encode(const Bytes& data, const wxString& key)
{
    TMemoryBuffer out;
    EXPECT_TRUE(EncodeChunkedStream(data.data(), data.size(), key, out));
    return Content(out);
}

// Compresses in place and returns a bare zlib stream with no chunk header. Tests below rely on
// that layout: two header bytes first, checksum bytes last.
Bytes Packed(const Bytes& raw)
{
    TMemoryBuffer buffer;
    buffer.AppendData(raw.data(), raw.size());
    EXPECT_TRUE(buffer.Compress());
    return Content(buffer);
}

// One chunk made by hand: header with the given lengths, then `packed`.
Bytes Chunk(uint32_t raw, uint32_t packedLength, const Bytes& packed)
{
    // The header is eight bytes, raw length first and packed length at offset 4, both big-endian.
    // Neither is checked against `packed`, so a test can declare lengths that its bytes don't bear
    // out.
    Bytes bytes(8);
    WriteBE32(bytes.data(), raw);
    WriteBE32(bytes.data() + 4, packedLength);
    return Concat(bytes, packed);
}

// The honest counterpart: both lengths are measured from the data, so the result is a chunk the
// readers accept.
Bytes Chunk(const Bytes& raw)
{
    const Bytes packed = Packed(raw);
    return Chunk(static_cast<uint32_t>(raw.size()), static_cast<uint32_t>(packed.size()), packed);
}

// Shaped like a chunk header, with the marker where the raw length would be and zero where the
// packed length would be.
const Bytes kEndMarker = {0xFF, 0xEE, 0xFF, 0xEE, 0, 0, 0, 0};

struct ChunkInfo
{
    uint32_t raw;
    uint32_t packed;
};

// Walks the headers without inflating anything. Packed lengths are taken at face value, so this is
// for streams the writer produced. It works on enciphered streams too, because headers stay plain.
std::vector<ChunkInfo> Chunks(const Bytes& stream)
{
    std::vector<ChunkInfo> chunks;
    for (size_t at = 0; at + 8 <= stream.size();)
    {
        const ChunkInfo info{ReadBE32(&stream[at]), ReadBE32(&stream[at + 4])};
        if (info.raw == kChunkEndMarker)
            break;
        chunks.push_back(info);
        // Steps over the header and its packed bytes: a chunk at 0 with 500 packed bytes puts the
        // next header at 508.
        at += 8 + info.packed;
    }
    return chunks;
}

// Reads `stream` as the window of a container entry that has other bytes
// (themselves a valid chunk) on both sides.
bool ReadAsEntry(const Bytes& stream, const wxString& key, long flags, TMemoryBuffer& out)
{
    // Declared before the file so that it outlives the handle, as locals are destroyed in reverse
    // order.
    TempDir dir;
    // Because the neighbours decode cleanly, a reader that strays outside the window would return
    // extra 'N' bytes and fail the caller's content check, rather than stop on an error by luck.
    const Bytes neighbour = Chunk(Bytes(100, 'N'));
    WriteFile(dir.Path("c.qor"), Concat(Concat(neighbour, stream), neighbour));
    TFile file;
    // The window starts right after the first neighbour and is exactly as long as the stream,
    // which may be zero bytes.
    EXPECT_TRUE(file.OpenReadFromComposedFile(dir.Name("c.qor"), key, static_cast<long>(neighbour.size()),
                                              static_cast<long>(stream.size())));
    // Must come before the read: the flags, not the key alone, decide whether the bytes are
    // deciphered.
    file.SetContentFlags(flags);
    return ReadChunkedStream(file, out);
}

} // namespace

TEST(ChunkedStream, RoundTrips)
{
    struct Case
    {
        const char* name;
        Bytes data;
    };
    // The sizes sit on both sides of 0x200000, where the writer has to start another chunk, and
    // include input that shrinks hardly at all and input that shrinks the most.
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {42}},
        {"just under a chunk", DocumentBytes(0x200000 - 1)},
        {"exactly a chunk", DocumentBytes(0x200000)},
        {"just over a chunk", DocumentBytes(0x200000 + 1)},
        {"5 MiB document", DocumentBytes(5 * 1024 * 1024)},
        {"5 MiB random", RandomBytes(5 * 1024 * 1024, 31)},
        // The most deflate can shrink: close to the 1032:1 bound the reader checks.
        {"2 MiB of zeros", Bytes(0x200000, 0)},
    };
    for (const Case& c : cases)
    {
        // An empty key stands for a plain stream, so each case runs once without the cipher and
        // once with it.
        for (const wxString& key : {wxString(), wxString("QVKEYAB")})
        {
            const Bytes stream = Encode(c.data, key);
            for (const ChunkInfo& chunk : Chunks(stream))
            {
                EXPECT_LE(chunk.raw, kChunkMaxSize) << c.name;
                EXPECT_LE(chunk.packed, kChunkMaxSize) << c.name;
            }
            TMemoryBuffer fromMemory;
            ASSERT_TRUE(DecodeChunkedStream(stream.data(), stream.size(), key, fromMemory)) << c.name;
            EXPECT_TRUE(Content(fromMemory) == c.data) << c.name;
            // Room for a terminating NUL without growing.
            EXPECT_GT(fromMemory.GetCapacity(), fromMemory.GetLen()) << c.name;

            TMemoryBuffer fromFile;
            // The encrypted flag is set only alongside a key, matching how the stream was written.
            const long flags = eContentCompressedChunks | (key.empty() ? 0L : long(eContentEncrypted));
            ASSERT_TRUE(ReadAsEntry(stream, key, flags, fromFile)) << c.name;
            EXPECT_TRUE(Content(fromFile) == c.data) << c.name;
        }
    }
}

TEST(ChunkedStream, IncompressiblePartsAreSplit)
{
    // 2 MiB of noise packs to a little more than 2 MiB: the writer stores it
    // as two chunks that each stay within the readers' limit.
    const Bytes noise = RandomBytes(0x200000 * 2, 32);
    // Each 2 MiB part becomes two halves, so 4 MiB gives four chunks of 0x100000 raw bytes.
    const std::vector<ChunkInfo> chunks = Chunks(Encode(noise, "K"));
    ASSERT_EQ(chunks.size(), 4u);
    for (const ChunkInfo& chunk : chunks)
    {
        EXPECT_EQ(chunk.raw, 0x100000u);
        EXPECT_LE(chunk.packed, kChunkMaxSize);
    }
}

// Rebuilds the enciphered stream from the plain one by enciphering each chunk's packed bytes in a
// separate call. If the writer carried its key position from one chunk into the next, the second
// chunk would differ.
TEST(ChunkedStream, EachChunkIsEncipheredFromAFreshCycle)
{
    // The extra 5000 bytes force a second chunk; with one chunk the test couldn't tell a fresh
    // cycle from a continued one.
    const Bytes data = DocumentBytes(0x200000 + 5000);
    const Bytes plain = Encode(data, wxString());
    const Bytes ciphered = Encode(data, "QVKEYAB");
    // Enciphering keeps lengths, so both streams have their headers at the same offsets.
    ASSERT_EQ(plain.size(), ciphered.size());
    Bytes expected = plain;
    const TContainerCipher cipher("QVKEYAB");
    for (size_t at = 0; at + 8 <= expected.size();)
    {
        const uint32_t raw = ReadBE32(&expected[at]);
        const uint32_t packed = ReadBE32(&expected[at + 4]);
        if (raw == kChunkEndMarker)
            break;
        cipher.Apply(&expected[at + 8], packed); // headers stay plain
        at += 8 + packed;
    }
    EXPECT_TRUE(expected == ciphered);
}

TEST(ChunkedStream, EndsAtMarkerOrAtBoundary)
{
    const Bytes a = DocumentBytes(1000, 1);
    const Bytes b = DocumentBytes(500, 2);
    struct Case
    {
        const char* name;
        Bytes stream;
        Bytes expected;
    };
    // A stream may end at a marker or exactly where a chunk ends, even before the first one. The
    // marker counts whatever its length field holds, and a chunk of raw length 0 adds nothing but
    // isn't an error.
    const Case cases[] = {
        {"no end marker", Concat(Chunk(a), Chunk(b)), Concat(a, b)},
        {"bytes after the marker are not read", Concat(Concat(Chunk(a), kEndMarker), Bytes{1, 2, 3}), a},
        {"marker alone", kEndMarker, {}},
        {"nothing at all", {}, {}},
        {"marker with a non-zero length field", Concat(Chunk(a), Bytes{0xFF, 0xEE, 0xFF, 0xEE, 0, 0, 0, 9}), a},
        {"raw length 0", Chunk(Bytes{}), {}},
    };
    for (const Case& c : cases)
    {
        TMemoryBuffer out;
        ASSERT_TRUE(DecodeChunkedStream(c.stream.data(), c.stream.size(), wxString(), out)) << c.name;
        EXPECT_EQ(Content(out), c.expected) << c.name;
        TMemoryBuffer fromFile;
        ASSERT_TRUE(ReadAsEntry(c.stream, "", eContentCompressedChunks, fromFile)) << c.name;
        EXPECT_EQ(Content(fromFile), c.expected) << c.name;
    }
}

TEST(ChunkedStream, PackedLengthLimitIsTwoMiB)
{
    // A valid zlib stream followed by padding: zlib stops at the stream's end.
    const Bytes raw = DocumentBytes(1000);
    Bytes packed = Packed(raw);
    // Pads the packed part to exactly 0x200000 bytes, the largest length accepted.
    packed.resize(0x200000, 0);
    TMemoryBuffer out;
    const Bytes accepted = Chunk(1000, 0x200000, packed);
    ASSERT_TRUE(DecodeChunkedStream(accepted.data(), accepted.size(), wxString(), out));
    EXPECT_EQ(Content(out), raw);

    // The added byte is really present, so the header matches its data and only the limit of
    // 2097152 can cause the refusal.
    packed.push_back(0);
    const Bytes refused = Chunk(1000, 0x200001, packed);
    TLogCapture capture;
    EXPECT_FALSE(DecodeChunkedStream(refused.data(), refused.size(), wxString(), out));
    EXPECT_TRUE(capture.Has(eLogError, "Invalid chunk size, compressed chunk size is 2097153, maximum chunk size "
                                       "is 2097152. File is corrupt."));
}

TEST(ChunkedStream, BrokenStreamsFailWithAnError)
{
    const Bytes a = DocumentBytes(3000, 4);
    const Bytes good = Chunk(a);
    Bytes flipped = good;
    // The middle of the chunk lies past the eight header bytes, so the flipped bit damages packed
    // data and leaves the lengths intact.
    flipped[good.size() / 2] ^= 0x40;
    const Bytes packed = Packed(a);
    struct Case
    {
        const char* name;
        Bytes stream;
        const char* message;
    };
    std::vector<Case> cases;
    // One to seven leftover bytes are too few for a header, and unlike zero bytes they are an
    // error rather than an end.
    for (size_t stray = 1; stray <= 7; ++stray)
        cases.push_back({"stray bytes after a chunk", Concat(good, Bytes(stray, 0)), "Invalid chunk, file is corrupt."});
    cases.push_back({"stray bytes alone", Bytes(5, 0xFF), "Invalid chunk, file is corrupt."});
    cases.push_back({"truncated packed bytes", Bytes(good.begin(), good.end() - 10),
                     "Invalid chunk size, expected chunk size is"});
    // 0x100000 is under the 2 MiB limit, so the length passes that check and fails for want of
    // bytes.
    cases.push_back({"packed length beyond the window", Chunk(3000, 0x100000, packed),
                     "Invalid chunk size, expected chunk size is 1048576, read chunk size is"});
    // The message shows the length as a signed number: 0x80000010 becomes -2147483648 + 16 =
    // -2147483632.
    cases.push_back({"packed length with the top bit set", Chunk(3000, 0x80000010, packed),
                     "Invalid chunk size, compressed chunk size is -2147483632"});
    cases.push_back({"raw length above 2 MiB", Chunk(0x200001, static_cast<uint32_t>(packed.size()), packed),
                     "uncompressed chunk size is 2097153"});
    // Eight packed bytes can inflate to about 8 KiB at the very most, nowhere near the 2 MiB
    // declared.
    cases.push_back({"raw length too large for the packed bytes", Chunk(0x200000, 8, Bytes(8, 0)),
                     "Failed to uncompress buffer of project file. File is corrupt."});
    cases.push_back({"damaged packed bytes", flipped, "Failed to uncompress buffer of project file. File is corrupt."});
    // The declared raw length has to match exactly; this case and the next miss it by one byte in
    // each direction.
    cases.push_back({"raw length larger than the data", Chunk(3001, static_cast<uint32_t>(packed.size()), packed),
                     "Failed to uncompress buffer of project file. File is corrupt."});
    cases.push_back({"raw length smaller than the data", Chunk(2999, static_cast<uint32_t>(packed.size()), packed),
                     "Failed to uncompress buffer of project file. File is corrupt."});
    // A good first chunk doesn't rescue the stream: one bad chunk fails the whole read.
    cases.push_back({"second chunk broken", Concat(good, Concat(Chunk(10, 4, {1, 2, 3, 4}), kEndMarker)),
                     "Failed to uncompress buffer of project file. File is corrupt."});
    // Refusals of the whole-buffer inflater that zlib shares: a damaged
    // checksum, a stream that needs a preset dictionary, a window above 32 KiB.
    Bytes badChecksum = packed;
    // The last byte belongs to the checksum, so the data itself still inflates and only the final
    // comparison fails.
    badChecksum.back() ^= 0x01;
    cases.push_back({"damaged checksum", Chunk(3000, static_cast<uint32_t>(badChecksum.size()), badChecksum),
                     "Failed to uncompress buffer of project file. File is corrupt."});
    // Swaps the two-byte zlib header for one with the dictionary bit set, followed by a four-byte
    // dictionary id. 0x78BB is 31 * 997, so the header's own check still passes.
    const Bytes dictionary = Concat({0x78, 0xBB, 0, 0, 0, 1}, Bytes(packed.begin() + 2, packed.end()));
    cases.push_back({"preset dictionary", Chunk(3000, static_cast<uint32_t>(dictionary.size()), dictionary),
                     "Failed to uncompress buffer of project file. File is corrupt."});
    Bytes wideWindow = packed;
    // The low four bits still say deflate; the high four are 8, which means a window of 2^(8+8)
    // bytes, or 64 KiB.
    wideWindow[0] = 0x88;
    wideWindow[1] = 0x1C; // 0x881C is a multiple of 31: only the window size is wrong
    cases.push_back({"window above 32 KiB", Chunk(3000, static_cast<uint32_t>(wideWindow.size()), wideWindow),
                     "Failed to uncompress buffer of project file. File is corrupt."});

    for (const Case& c : cases)
    {
        {
            // Each reader gets its own scope and capture, so an error logged by the first can't
            // satisfy the check on the second.
            TLogCapture capture;
            TMemoryBuffer out;
            EXPECT_FALSE(DecodeChunkedStream(c.stream.data(), c.stream.size(), wxString(), out)) << c.name;
            EXPECT_TRUE(capture.Has(eLogError, c.message)) << c.name;
        }
        {
            TLogCapture capture;
            TMemoryBuffer out;
            EXPECT_FALSE(ReadAsEntry(c.stream, "", eContentCompressedChunks, out)) << c.name;
            EXPECT_TRUE(capture.Has(eLogError, c.message)) << c.name;
        }
    }
}

TEST(ChunkedStream, WrongKeyFails)
{
    const Bytes data = DocumentBytes(10000);
    const Bytes stream = Encode(data, "RIGHTKY");
    TLogCapture capture;
    TMemoryBuffer out;
    // The plain headers pass their checks under any key; the wrong one shows only when the packed
    // bytes fail to inflate.
    EXPECT_FALSE(ReadAsEntry(stream, "WRONGKY", eContentCompressedChunks | eContentEncrypted, out));
    EXPECT_TRUE(capture.Has(eLogError, "Failed to uncompress buffer of project file."));
    // The handle's key is used only when its flags say the content is enciphered.
    EXPECT_FALSE(ReadAsEntry(stream, "RIGHTKY", eContentCompressedChunks, out));
    // The same buffer has been through two failed reads, so the exact comparison also shows that
    // nothing from them remains in it.
    EXPECT_TRUE(ReadAsEntry(stream, "RIGHTKY", eContentCompressedChunks | eContentEncrypted, out));
    EXPECT_TRUE(Content(out) == data);
}

TEST(ChunkedStream, ReadsFromTheHandlePositionAndStopsAfterTheMarker)
{
    TempDir dir;
    const Bytes data = DocumentBytes(7000);
    const Bytes stream = Concat(Bytes{'H', 'D', 'R'}, Concat(Encode(data, wxString()), Bytes{'T', 'A', 'I', 'L'}));
    WriteFile(dir.Path("f"), stream);
    TFile file;
    ASSERT_TRUE(file.OpenRead(dir.Name("f")));
    // Skips the three bytes of "HDR"; the reader starts wherever the handle stands, not at the
    // start of the file.
    file.Seek(3, wxFromStart);
    TMemoryBuffer out;
    ASSERT_TRUE(ReadChunkedStream(file, out));
    EXPECT_TRUE(Content(out) == data);
    unsigned char tail[4];
    // The handle must rest just behind the eight-byte marker. A reader that fetched ahead without
    // stepping back would lose part of the tail.
    ASSERT_EQ(file.ReadMem(tail, 4), 4u);
    EXPECT_EQ(Bytes(tail, tail + 4), Bytes({'T', 'A', 'I', 'L'}));

    TLogCapture capture;
    // A handle that was never opened gives a logged error and a false result.
    TFile closed;
    EXPECT_FALSE(ReadChunkedStream(closed, out));
    EXPECT_TRUE(capture.Has(eLogError, "not open for reading"));
}

TEST(ChunkedStream, ForgedLengthsFailWithoutTrustingThem)
{
    // 100 chunks of 2032 garbage bytes, each claiming 2 MiB of content: the
    // claims pass the header checks (within deflate's ratio) but the first
    // chunk does not inflate. The reader fails and keeps nothing.
    Bytes stream;
    for (int i = 0; i < 100; ++i)
        stream = Concat(stream, Chunk(0x200000, 2032, RandomBytes(2032, static_cast<unsigned>(i))));
    TLogCapture log;
    TMemoryBuffer out;
    EXPECT_FALSE(ReadAsEntry(stream, "", eContentCompressedChunks, out));
    EXPECT_TRUE(log.Has(eLogError, "Failed to uncompress buffer of project file. File is corrupt."));
    EXPECT_EQ(out.GetLen(), 0u);
    // The claims add up to 200 MiB, so this bound fails if the buffer is sized from their sum.
    EXPECT_LE(out.GetCapacity(), 16ul << 20);
}

TEST(ChunkedStream, ManyChunksGrowTheOutputPastTheFirstReservation)
{
    // 40 MiB of content: more than the decoder reserves up front.
    const Bytes data = DocumentBytes(40u << 20);
    TMemoryBuffer out;
    ASSERT_TRUE(ReadAsEntry(Encode(data, "K"), "K", eContentCompressedChunks | eContentEncrypted, out));
    EXPECT_EQ(Content(out), data);
}

TEST(ChunkedStream, TheOutputGrowsWithWhatTheChunksReallyInflateTo)
{
    if (!allocprobe::Available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    // Garbage chunks claiming 2 MiB each (within deflate's ratio): nothing
    // is there, so little may be allocated. A real stream gets about what
    // it holds.
    Bytes forged;
    for (int i = 0; i < 100; ++i)
        forged = Concat(forged, Chunk(0x200000, 2048, RandomBytes(2048, static_cast<unsigned>(i))));
    const Bytes document = DocumentBytes(6u << 20);
    const Bytes real = Encode(document, "");
    // The third field is the expected result, the fourth the largest single allocation permitted.
    // The streams are held by reference, so both must outlive the array.
    struct Case
    {
        const char* name;
        const Bytes& stream;
        bool ok;
        size_t largest;
    } cases[] = {
        {"forged claims", forged, false, 4u << 20},
        {"a real stream", real, true, 2 * document.size() + (2u << 20)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TLogCapture quiet;
        TMemoryBuffer out;
        // Declared right before the call, after the streams are built, so their large allocations
        // come before it.
        allocprobe::TLargestAllocation largest;
        EXPECT_EQ(DecodeChunkedStream(c.stream.data(), c.stream.size(), "", out), c.ok);
        EXPECT_LE(largest.Bytes(), c.largest);
    }
}

TEST(ChunkedStream, AStreamClaimingMoreThanItsCallerReadsIsRefusedBeforeInflating)
{
    // 64 MiB of zeros pack into a few dozen KiB: within deflate's ratio,
    // chunk by chunk, but past what the caller reads in all.
    const Bytes zeros(64u << 20, 0);
    const Bytes stream = Encode(zeros, "");
    // Guards the premise: the stream has to be small for the allocation bound below to mean
    // anything.
    ASSERT_LT(stream.size(), 1u << 20);
    {
        TLogCapture log;
        TMemoryBuffer out;
        allocprobe::TLargestAllocation largest;
        // The last argument caps the total raw length: 16 MiB is 16777216 bytes, against 64 MiB
        // claimed.
        EXPECT_FALSE(DecodeChunkedStream(stream.data(), stream.size(), "", out, 16ul << 20));
        EXPECT_TRUE(log.Has(eLogError, "The chunked stream claims more than the 16777216 bytes that may be read"));
        // Only the allocation check depends on the probe; the refusal and its message are tested
        // in each build.
        if (allocprobe::Available())
        {
            // Less than 1 MiB can't hold even one full 2 MiB chunk, so the refusal came before any
            // output was made.
            EXPECT_LT(largest.Bytes(), 1u << 20);
        }
    }
    TMemoryBuffer out;
    // The cap is inclusive: a stream claiming exactly the permitted 64 MiB is read in full.
    ASSERT_TRUE(DecodeChunkedStream(stream.data(), stream.size(), "", out, 64ul << 20));
    EXPECT_EQ(out.GetLen(), zeros.size());
}
