// Container files: reading and checking the index, entries as windows,
// memory blocks and exports, and the writer with its content flags.
#include "baselib/byteorder.h"
#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/file_test_support.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "baselib/md5.h"
#include "baselib/utils.h"

#include <gtest/gtest.h>

#include <fstream>

#include <wx/file.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

using namespace filetest;

namespace
{

// Shared by the writer and the reader in most tests here. The index is enciphered with the key
// passed to WriteToDisk, so Init must be given the same one or the index start does not match.
const wxString kKey = TKeySettings::kDefaultMainContainerKey;

// One index entry in the order its fields are stored. The fields are signed so that a test can
// list impossible values such as an offset of -4, and the offset counts from the start of the
// data, not of the file.
struct RawEntry
{
    int32_t offset, stored, uncompressed, flags;
};

// A container put together byte by byte, independent of the writer.
Bytes RawContainer(int32_t count, const std::vector<RawEntry>& entries, const Bytes& data,
                   const wxString& key = kKey, const char* start = "HDR", const char* end = "END")
{
    // Exactly three characters are taken from start, and likewise from end below, so a replacement
    // marker must be at least that long.
    Bytes index(start, start + 3);
    for (const RawEntry& e : entries)
    {
        // Each entry takes 16 bytes, four big-endian 32-bit fields. The casts keep the bit
        // pattern, so a negative offset of -4 is stored as FF FF FF FC and comes back negative
        // when the reader takes it as signed.
        unsigned char field[16];
        WriteBE32(field, static_cast<uint32_t>(e.offset));
        WriteBE32(field + 4, static_cast<uint32_t>(e.stored));
        WriteBE32(field + 8, static_cast<uint32_t>(e.uncompressed));
        WriteBE32(field + 12, static_cast<uint32_t>(e.flags));
        index.insert(index.end(), field, field + 16);
    }
    index.insert(index.end(), end, end + 3);
    // One cipher pass covers the start marker, the entries and the end marker together. The magic
    // and the count are added afterwards and stay plain, since a reader needs the count to know
    // how long the ciphered index is.
    TContainerCipher(key).Apply(index.data(), index.size());
    Bytes file = {'Q', 'O', 'R', '3', 0, 0, 0, 0};
    // The count is written as given and not taken from entries.size(), which lets a test claim
    // three entries while listing one.
    WriteBE32(file.data() + 4, static_cast<uint32_t>(count));
    return Concat(Concat(file, index), data);
}

// The index of a container file, deciphered.
Bytes PlainIndex(const Bytes& file, const wxString& key)
{
    // The bytes must begin at the magic, so a container behind an executable has to be cut out
    // first. With a count of 1 the index covers bytes 8 to 29: 3 for the start marker, 16 for the
    // entry and 3 for the end marker.
    const long count = ReadBE32s(file.data() + 4);
    Bytes index(file.begin() + 8, file.begin() + 8 + 16 * count + 6);
    // Applying the cipher a second time with the same key restores the plain bytes, which is why
    // the same call serves here and in RawContainer.
    TContainerCipher(key).Apply(index.data(), index.size());
    return index;
}

// Takes its bytes by value, so the caller keeps the plain ones for comparison. A new cipher is
// made for each call, so the result is that of a stream beginning at the first byte.
Bytes Ciphered(Bytes bytes, const wxString& key)
{
    TContainerCipher(key).Apply(bytes.data(), bytes.size());
    return bytes;
}

// Returns a copy that later changes to the buffer do not touch. This matters because writing a
// container can alter the caller's buffer.
Bytes BufferBytes(const TMemoryBuffer& buffer)
{
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLen());
}

// Clears first, so a buffer that already holds something ends up with just these bytes.
void Fill(TMemoryBuffer& buffer, const Bytes& bytes)
{
    buffer.ClearMemory();
    buffer.AppendData(bytes.data(), bytes.size());
}

// The content of an open entry with its compression and cipher undone.
Bytes EntryContent(TFile& file)
{
    TMemoryBuffer buffer;
    // A chunked entry is read from the open file by ReadChunkedStream, which also takes care of
    // its cipher. It returns here so that the steps below do not undo anything a second time.
    if (file.IsContentCompressedChunks())
    {
        EXPECT_TRUE(ReadChunkedStream(file, buffer));
        return BufferBytes(buffer);
    }
    file.ReadToBuf(buffer);
    const long flags = file.GetContentFlags();
    // The cipher has to come off before the compression, because the writer compresses first and
    // enciphers the result. For a header cipher the length is capped at the buffer's, so an entry
    // shorter than the ciphered header is not overrun.
    if (flags & eContentEncrypted)
        buffer.Decrypt(file.GetKey());
    else if (flags & eContentHeaderEncrypted)
        TContainerCipher(file.GetKey()).Apply(buffer.GetData(), std::min(buffer.GetLen(), kHeaderCipherLength));
    if (flags & eContentCompressed)
    {
        // The length of the unpacked content is not taken from the stored bytes but from the
        // index, through the value that Open placed in the file.
        EXPECT_TRUE(buffer.Uncompress(file.GetUncompressedLength()));
    }
    return BufferBytes(buffer);
}

// Gives the bytes as they lie in the container, with neither cipher nor compression undone. The
// entry is chosen by index alone; the name passed to Open is a mere label.
Bytes StoredBytes(const TComposedFile& container, long index)
{
    TFile file;
    EXPECT_TRUE(container.Open(file, wxFileName("entry"), index));
    TMemoryBuffer buffer;
    file.ReadToBuf(buffer);
    return BufferBytes(buffer);
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// folder and can reuse names such as game.qor.
class ComposedFileTest : public ::testing::Test
{
protected:
    TempDir dir;

    // Writes the bytes to disk at once and returns the name in the form AddFile expects.
    wxFileName Source(const std::string& name, const Bytes& bytes)
    {
        WriteFile(dir.Path(name), bytes);
        return dir.Name(name);
    }
};

} // namespace

// --- reading ----------------------------------------------------------------

TEST_F(ComposedFileTest, EmptyContainerIsFourteenBytes)
{
    // With no entries the file is 4 bytes of magic, 4 of count and the two 3-byte markers, which
    // makes 14. The other tests build on this: a container with n entries has its data at 14 + 16
    // * n.
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("empty.qor"), kKey, nullptr));
    const Bytes file = ReadFile(dir.Path("empty.qor"));
    ASSERT_EQ(file.size(), 14u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), Bytes({'Q', 'O', 'R', '3', 0, 0, 0, 0}));
    EXPECT_EQ(PlainIndex(file, kKey), Bytes({'H', 'D', 'R', 'E', 'N', 'D'}));

    TComposedFile reader;
    EXPECT_TRUE(reader.Init(dir.Name("empty.qor"), kKey, -1));
    EXPECT_EQ(reader.GetNumberOfEntries(), 0);
}

// The highest count accepted is 99999, which is also the largest entry index that fits the five
// digits of a pseudo path.
TEST_F(ComposedFileTest, EntryCountLimits)
{
    struct Case
    {
        int32_t count;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {99999, true, nullptr},
        {100000, false, "Failed to initialize the composed file '"},
        {-1, false, "Failed to initialize the composed file '"},
        {INT32_MIN, false, "Failed to initialize the composed file '"},
    };
    for (const Case& c : cases)
    {
        // Only a count that is accepted gets its full index.
        const long listed = c.ok ? c.count : 0;
        // A refused count gets a file of just 14 bytes. The count has to be turned down before its
        // index is looked at, otherwise the reader would report an invalid header instead.
        WriteFile(dir.Path("count.qor"), RawContainer(c.count, std::vector<RawEntry>(listed, {0, 0, 0, 0}), {}));
        TLogCapture capture;
        TComposedFile reader;
        EXPECT_EQ(reader.Init(dir.Name("count.qor"), kKey, -1), c.ok) << c.count;
        EXPECT_EQ(reader.GetNumberOfEntries(), listed) << c.count;
        if (c.message)
        {
            EXPECT_TRUE(capture.Has(eLogError, c.message)) << c.count;
            // Shows that the refusal came from the count itself and not from a failed check of the
            // index.
            EXPECT_FALSE(capture.Has(eLogError, "Invalid header")) << c.count;
        }
        else
        {
            EXPECT_EQ(capture.Count(-1), 0);
        }
    }
}

// The four magic bytes decide between the two failures. Seven bytes that begin with the full magic
// count as a damaged container, while three bytes of it, or a different fourth byte, mean the file
// is no container at all.
TEST_F(ComposedFileTest, NotAContainer)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        TContainerFailure failure;
    };
    const Case cases[] = {
        // The magic without its whole count: a container cut short.
        {"seven bytes", {'Q', 'O', 'R', '3', 0, 0, 0}, TContainerFailure::eDamaged},
        {"empty", {}, TContainerFailure::eNotAContainer},
        {"three bytes of the magic", {'Q', 'O', 'R'}, TContainerFailure::eNotAContainer},
        {"other magic", {'Q', 'O', 'R', '2', 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}, TContainerFailure::eNotAContainer},
    };
    for (const Case& c : cases)
    {
        WriteFile(dir.Path("short.qor"), c.bytes);
        TLogCapture capture;
        TComposedFile reader;
        EXPECT_FALSE(reader.Init(dir.Name("short.qor"), kKey, -1)) << c.name;
        EXPECT_EQ(reader.GetInitFailure(), c.failure) << c.name;
        // The reason carries the system's error text. Here the file could be read and just had the
        // wrong content, so it stays empty.
        EXPECT_EQ(reader.GetInitFailureReason(), "") << c.name;
        const wxString expected = "The file " + dir.Name("short.qor").GetFullPath() + " is not a composed file.";
        EXPECT_TRUE(capture.Has(eLogError, expected)) << c.name;
    }

    TLogCapture capture;
    TComposedFile reader;
    // A file that cannot be opened is reported differently from one with the wrong content: the
    // failure is eUnreadable and the system's text goes both into the log and into the failure
    // reason.
    EXPECT_FALSE(reader.Init(dir.Name("missing.qor"), kKey, -1));
    // With the system's reason.
    EXPECT_TRUE(capture.Has(eLogError, "Failed to initialize the composed file '" +
                                           dir.Name("missing.qor").GetFullPath() + "': " + std::strerror(ENOENT) +
                                           "."));
    EXPECT_EQ(reader.GetInitFailure(), TContainerFailure::eUnreadable);
    EXPECT_EQ(reader.GetInitFailureReason(), "No such file or directory");
    // A folder is no file to read, and says what it is.
    EXPECT_FALSE(reader.Init(wxFileName(wxString::FromUTF8(dir.Root()), ""), kKey, -1));
    EXPECT_EQ(reader.GetInitFailure(), TContainerFailure::eUnreadable);
    EXPECT_EQ(reader.GetInitFailureReason(), "Is a directory");
}

TEST_F(ComposedFileTest, WrongKeyAndEmptyKey)
{
    // One entry that fits its three data bytes exactly, so that nothing but the key can make Init
    // fail.
    WriteFile(dir.Path("game.qor"), RawContainer(1, {{0, 3, 3, 0}}, {'a', 'b', 'c'}));
    {
        TLogCapture capture;
        TComposedFile reader;
        EXPECT_FALSE(reader.Init(dir.Name("game.qor"), "OTHERKY", -1));
        EXPECT_EQ(reader.GetNumberOfEntries(), 0);
        // A wrong key turns the start marker into other bytes, and that mismatch is what the
        // reader reports as a key that does not fit.
        EXPECT_EQ(reader.GetInitFailure(), TContainerFailure::eKeyDoesNotFit);
        EXPECT_TRUE(capture.Has(eLogError, "Failed to initialize the composed file '" +
                                               dir.Name("game.qor").GetFullPath() + "'. Invalid header."));
    }

    // With an empty key the index is stored plain.
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    TMemoryBuffer data;
    Fill(data, {1, 2, 3});
    wxFileName pseudo;
    writer.AddData(data, wxFileName("data.bin"), pseudo, 0);
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("plain.qor"), wxString(), nullptr));
    const Bytes file = ReadFile(dir.Path("plain.qor"));
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 11), Bytes({'H', 'D', 'R'}));
    TComposedFile reader;
    ASSERT_TRUE(reader.Init(dir.Name("plain.qor"), wxString(), -1));
    EXPECT_EQ(reader.GetInitFailure(), TContainerFailure::eNone);
    // The entry has no flags, so its bytes are stored as they were given.
    EXPECT_EQ(StoredBytes(reader, 0), Bytes({1, 2, 3}));
}

// Each bad file breaks one rule, and the reader must then drop the whole index instead of keeping
// the entries that were fine.
TEST_F(ComposedFileTest, CorruptIndexIsRefused)
{
    // Twenty bytes of data are the yardstick for the cases below: an entry is valid if its offset
    // and stored length are not negative and their sum is at most 20.
    const Bytes data(20, 'x');
    struct Case
    {
        const char* name;
        Bytes file;
        // A damaged start of the index cannot be told from another key's.
        TContainerFailure failure = TContainerFailure::eDamaged;
    };
    // Some sums: 15 + 10 = 25 and 20 + 1 = 21 both pass the end at 20. INT32_MAX twice gives
    // 4294967294, which would wrap in 32-bit signed arithmetic and could then look small. A count
    // of 3 needs 14 + 48 = 62 bytes before any data, but that file has 14 + 16 + 20 = 50.
    const Case cases[] = {
        {"stored length past the end", RawContainer(1, {{0, 21, 21, 0}}, data)},
        {"offset past the end", RawContainer(2, {{0, 10, 10, 0}, {15, 10, 10, 0}}, data)},
        {"offset at the end with bytes", RawContainer(1, {{20, 1, 1, 0}}, data)},
        {"negative offset", RawContainer(1, {{-4, 2, 2, 0}}, data)},
        {"negative stored length", RawContainer(1, {{4, -2, 2, 0}}, data)},
        {"offset and length overflow", RawContainer(1, {{INT32_MAX, INT32_MAX, 0, 0}}, data)},
        {"count larger than the file", RawContainer(3, {{0, 1, 1, 0}}, data)},
        {"huge count, tiny file", RawContainer(99999, {}, {})},
        {"no HDR", RawContainer(1, {{0, 1, 1, 0}}, data, kKey, "HDX"), TContainerFailure::eKeyDoesNotFit},
        {"no END", RawContainer(1, {{0, 1, 1, 0}}, data, kKey, "HDR", "ENX")},
    };
    for (const Case& c : cases)
    {
        WriteFile(dir.Path("bad.qor"), c.file);
        TLogCapture capture;
        TComposedFile reader;
        EXPECT_FALSE(reader.Init(dir.Name("bad.qor"), kKey, -1)) << c.name;
        EXPECT_EQ(reader.GetNumberOfEntries(), 0) << c.name;
        // A wrong start marker is blamed on the key. A wrong end marker is blamed on damage,
        // because the start has already shown that the key fits.
        EXPECT_EQ(reader.GetInitFailure(), c.failure) << c.name;
        EXPECT_TRUE(capture.Has(eLogError, "Invalid header.")) << c.name;
    }

    // The limits themselves are fine: an entry ending exactly at the end,
    // and an empty entry at the very end. The uncompressed length sizes no
    // read of the container: a negative one is taken as it stands.
    WriteFile(dir.Path("edge.qor"), RawContainer(3, {{0, 20, 20, 0}, {20, 0, 0, 0}, {4, 2, -2, 0}}, data));
    TComposedFile reader;
    // The third entry lies inside the first one, at bytes 4 and 5, so this also shows that entries
    // may overlap.
    ASSERT_TRUE(reader.Init(dir.Name("edge.qor"), kKey, -1));
    EXPECT_EQ(StoredBytes(reader, 0), data);
    EXPECT_TRUE(StoredBytes(reader, 1).empty());
    EXPECT_EQ(reader.GetEntry(2).uncompressedLength, -2);
    EXPECT_EQ(StoredBytes(reader, 2), Bytes(2, 'x'));
}

// The same reader object is used throughout, because the point is what a failed Init does to the
// state left by an earlier good one.
TEST_F(ComposedFileTest, FailedReadLeavesNoEntries)
{
    WriteFile(dir.Path("good.qor"), RawContainer(1, {{0, 3, 3, 0}}, {'a', 'b', 'c'}));
    TComposedFile reader;
    ASSERT_TRUE(reader.Init(dir.Name("good.qor"), kKey, -1));
    ASSERT_EQ(reader.GetNumberOfEntries(), 1);
    EXPECT_EQ(reader.GetInitFailure(), TContainerFailure::eNone);
    TLogCapture capture;
    EXPECT_FALSE(reader.Init(dir.Name("missing.qor"), kKey, -1));
    EXPECT_EQ(reader.GetNumberOfEntries(), 0);
    EXPECT_EQ(reader.GetInitFailure(), TContainerFailure::eUnreadable);
    TFile file;
    // Index 0 was valid before the failed Init. Opening it must fail now, or the reader would
    // serve an entry of a container it no longer stands for.
    EXPECT_FALSE(reader.Open(file, wxFileName("a.txt#q#-01#00000#"), 0));
    // A read that succeeds again leaves no failure behind.
    ASSERT_TRUE(reader.Init(dir.Name("good.qor"), kKey, -1));
    EXPECT_EQ(reader.GetInitFailure(), TContainerFailure::eNone);
    EXPECT_EQ(reader.GetInitFailureReason(), "");
}

// A number of 0 or more is added as three digits, so scenes.qs with 2 becomes scenes.qs002. With
// -1 the name is taken as it is, and since no plain scenes.qs exists here, the second Init fails.
TEST_F(ComposedFileTest, NumberIsAppendedToTheExtension)
{
    WriteFile(dir.Path("scenes.qs002"), RawContainer(0, {}, {}));
    TComposedFile reader;
    EXPECT_TRUE(reader.Init(dir.Name("scenes.qs"), kKey, 2));
    EXPECT_EQ(reader.GetContainerPath(), dir.Name("scenes.qs002"));
    TLogCapture capture;
    EXPECT_FALSE(reader.Init(dir.Name("scenes.qs"), kKey, -1));
}

// The index on disk counts offsets from the start of the data, and the reader turns them into
// positions in the file by adding the length of everything before the data.
TEST_F(ComposedFileTest, OffsetsBecomeAbsolute)
{
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    TMemoryBuffer a, b, c;
    Fill(a, Bytes(10, 'a'));
    Fill(c, Bytes(5, 'c'));
    wxFileName pseudo;
    writer.AddData(a, wxFileName("a.txt"), pseudo, 0);
    // This buffer was never filled, which makes an empty entry. It takes no room, so the entry
    // after it gets the same offset.
    writer.AddData(b, wxFileName("b.txt"), pseudo, 0);
    writer.AddData(c, wxFileName("c.txt"), pseudo, 0);
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("three.qor"), kKey, nullptr));

    const Bytes index = PlainIndex(ReadFile(dir.Path("three.qor")), kKey);
    const long expectedOffsets[] = {0, 10, 10};
    const long expectedLengths[] = {10, 0, 5};
    for (int i = 0; i < 3; ++i)
    {
        // Entry i starts at 3 + 16 * i because of the three marker bytes. Offset, stored length
        // and uncompressed length follow at 0, 4 and 8 from there.
        EXPECT_EQ(ReadBE32s(index.data() + 3 + 16 * i), expectedOffsets[i]);
        EXPECT_EQ(ReadBE32s(index.data() + 3 + 16 * i + 4), expectedLengths[i]);
        // With no flags the content is stored unchanged, so both lengths agree.
        EXPECT_EQ(ReadBE32s(index.data() + 3 + 16 * i + 8), expectedLengths[i]);
    }

    TComposedFile reader;
    ASSERT_TRUE(reader.Init(dir.Name("three.qor"), kKey, -1));
    ASSERT_EQ(reader.GetNumberOfEntries(), 3);
    // Three entries put the data at 14 + 16 * 3 = 62. The first entry has 10 bytes, so the empty
    // second and the third both start at 72.
    const long absolute[] = {62, 72, 72};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(reader.GetEntry(i).offset, absolute[i]);
        EXPECT_EQ(reader.GetEntry(i).storedLength, expectedLengths[i]);
        // The format holds no names, so a reader knows its entries by index alone.
        EXPECT_TRUE(reader.GetEntry(i).pathString.empty());
    }
    EXPECT_EQ(StoredBytes(reader, 0), Bytes(10, 'a'));
    EXPECT_TRUE(StoredBytes(reader, 1).empty());
    EXPECT_EQ(StoredBytes(reader, 2), Bytes(5, 'c'));
}

TEST_F(ComposedFileTest, OpenOutOfRangeLeavesTheHandleAlone)
{
    WriteFile(dir.Path("game.qor"), RawContainer(1, {{0, 3, 7, 0x10}}, {'a', 'b', 'c'}));
    const wxFileName other = Source("other.txt", {'o', 't', 'h', 'e', 'r'});
    TComposedFile reader;
    ASSERT_TRUE(reader.Init(dir.Name("game.qor"), kKey, -1));
    // The container has one entry, so 1 is the first index past the end, -1 lies below the range
    // and 99999 is the largest number a pseudo path can hold.
    for (long index : {1L, -1L, 99999L})
    {
        TFile file;
        ASSERT_TRUE(file.OpenRead(other));
        file.SetOriginalPath(other);
        // Moves off the start so that a failed Open which reopened or rewound the file would show
        // in the position.
        file.Seek(2);
        EXPECT_FALSE(reader.Open(file, wxFileName("x.png#q#-01#00001#"), index)) << index;
        EXPECT_TRUE(file.IsOpened());
        EXPECT_EQ(file.GetPath(), other);
        EXPECT_EQ(file.GetOriginalPath(), other);
        EXPECT_EQ(file.GetPosition(), 2);
        EXPECT_EQ(file.GetContentFlags(), 0);
    }

    TFile file;
    const wxFileName pseudo(dir.Path("x.png#q#-01#00000#"));
    ASSERT_TRUE(reader.Open(file, pseudo, 0));
    EXPECT_EQ(file.GetFileLength(), 3);
    // The current position is counted in the container file: one entry puts the data at 14 + 16 =
    // 30. The file length above is that of the entry's window, 3, not of the container.
    EXPECT_EQ(file.GetCurrentPos(), 14 + 16);
    EXPECT_EQ(file.GetContentFlags(), 0x10);
    EXPECT_EQ(file.GetUncompressedLength(), 7);
    EXPECT_EQ(file.GetKey(), kKey);
    // An open entry has two names: the original path is the pseudo path it was asked for by, while
    // the path is the container that is really open.
    EXPECT_EQ(file.GetOriginalPath(), pseudo);
    EXPECT_EQ(file.GetPath(), dir.Name("game.qor"));
}

TEST_F(ComposedFileTest, MemoryFileHoldsTheStoredBytes)
{
    const Bytes data = RandomBytes(64, 3);
    // The first entry claims flags 0x03 and an uncompressed length of 999. The memory file must
    // ignore both and hold the 40 stored bytes, which leaves undoing the flags to its user.
    WriteFile(dir.Path("game.qor"), RawContainer(2, {{0, 40, 999, 0x03}, {40, 24, 24, 0}}, data));
    TComposedFile reader;
    ASSERT_TRUE(reader.Init(dir.Name("game.qor"), kKey, -1));

    TMemoryFile memory;
    reader.GetMemoryFile(memory, wxFileName("a.ogg#q#-01#00000#"), 0);
    ASSERT_EQ(memory.GetSize(), 40);
    EXPECT_EQ(Bytes(memory.GetBuffer(), memory.GetBuffer() + 40), Bytes(data.begin(), data.begin() + 40));

    TMemoryFile second;
    reader.GetMemoryFile(second, wxFileName("b.ogg"), 1);
    ASSERT_EQ(second.GetSize(), 24);
    EXPECT_EQ(Bytes(second.GetBuffer(), second.GetBuffer() + 24), Bytes(data.begin() + 40, data.end()));

    TMemoryFile untouched;
    TLogCapture capture;
    // GetMemoryFile returns no result, so a caller can tell a bad index just by the size staying
    // 0. Nothing is logged for it either.
    reader.GetMemoryFile(untouched, wxFileName("c.ogg"), 2);
    reader.GetMemoryFile(untouched, wxFileName("c.ogg"), -1);
    EXPECT_EQ(untouched.GetSize(), 0);
    EXPECT_EQ(capture.Count(-1), 0);
}

TEST_F(ComposedFileTest, MemoryFileTooLargeIsRefused)
{
    // An entry of 15 MiB, one byte above the memory-file limit; the file is
    // sparse, so it costs no disk space.
    const int32_t length = TMemoryFile::kMaxSize + 1;
    WriteFile(dir.Path("big.qor"), RawContainer(1, {{0, length, length, 0}}, {}));
    // Extends the file to the length its index claims. Without this Init would refuse the entry as
    // reaching past the end and the memory limit would never be tested.
    ASSERT_EQ(truncate(dir.Path("big.qor").c_str(), 14 + 16 + length), 0);
    TComposedFile reader;
    ASSERT_TRUE(reader.Init(dir.Name("big.qor"), kKey, -1));
    TLogCapture capture;
    TMemoryFile memory;
    reader.GetMemoryFile(memory, wxFileName("/data/huge.wav"), 0);
    EXPECT_EQ(memory.GetSize(), 0);
    EXPECT_TRUE(capture.Has(eLogError, "Memory for memory file /data/huge.wav with length 15728640 could not be reserved"));
}

TEST_F(ComposedFileTest, ContainerShrunkAfterInit)
{
    // Entries are checked once; a file cut later gives short windows,
    // an empty memory file, and never bytes from outside the file.
    WriteFile(dir.Path("game.qor"), RawContainer(1, {{0, 100, 100, 0}}, RandomBytes(100, 5)));
    TComposedFile reader;
    ASSERT_TRUE(reader.Init(dir.Name("game.qor"), kKey, -1));
    // Leaves 50 of the entry's 100 bytes, while the reader still holds the index it read before
    // the cut.
    ASSERT_EQ(truncate(dir.Path("game.qor").c_str(), 14 + 16 + 50), 0);
    TLogCapture capture;
    TMemoryFile memory;
    reader.GetMemoryFile(memory, wxFileName("cut.bin"), 0);
    // A memory file is all or nothing, whereas Open still succeeds and its window ends where the
    // file does.
    EXPECT_EQ(memory.GetSize(), 0);
    EXPECT_EQ(StoredBytes(reader, 0).size(), 50u);
}

TEST_F(ComposedFileTest, ExportCopiesTheStoredBytes)
{
    const Bytes data = RandomBytes(30, 8);
    WriteFile(dir.Path("game.qor"), RawContainer(2, {{0, 10, 10, 0}, {10, 20, 20, 0x02}}, data));
    TComposedFile reader;
    ASSERT_TRUE(reader.Init(dir.Name("game.qor"), kKey, -1));
    wxFileName out;
    // The name and extension come from the caller, since the container stores none. The flags of
    // the entry do not matter: this one has 0x02 and is still copied as stored.
    ASSERT_TRUE(reader.Export(1, out, "intro", "ogv"));
    EXPECT_EQ(out.GetFullName(), "intro.ogv");
    EXPECT_EQ(ReadFile(out.GetFullPath().utf8_string()), Bytes(data.begin() + 10, data.end()));
    wxFileName none;
    EXPECT_FALSE(reader.Export(2, none, "x", "y"));
    EXPECT_FALSE(reader.Export(-1, none, "x", "y"));
    // Exported files are temporary files and lie outside the fixture's folder handling, so they
    // are removed here through the list that TTempFile keeps.
    TTempFile::DeleteTempFiles();
}

// --- writing ----------------------------------------------------------------

TEST_F(ComposedFileTest, AddFileSharesAFilePackedBefore)
{
    const wxFileName source = Source("hero.png", RandomBytes(40, 1));
    TComposedFile writer;
    writer.InitForWrite(3, eContainerTypeCharacter, true);
    TStringStringMap packed;
    wxFileName first, second;
    ASSERT_TRUE(writer.AddFile(source, first, packed, 0));
    // The second call finds the source in the map and returns the pseudo path made the first time,
    // so no new entry is added.
    ASSERT_TRUE(writer.AddFile(source, second, packed, 0));
    EXPECT_EQ(writer.GetNumberOfEntries(), 1);
    EXPECT_EQ(first.GetFullPath(), second.GetFullPath());
    // The pseudo path adds to the source name the letter of the container type, its number in
    // three digits and the entry index in five: c, 003 and 00000.
    EXPECT_EQ(first.GetFullName(), "hero.png#c#003#00000#");
    EXPECT_EQ(packed.size(), 1u);
    // Both key and value use Unix separators. The lookup is by full path, so the same file name in
    // another folder is a different source.
    EXPECT_EQ(packed[source.GetFullPath(wxPATH_UNIX)], first.GetFullPath(wxPATH_UNIX));
    EXPECT_EQ(writer.Contains(source.GetFullPath(wxPATH_UNIX)), 0);
    EXPECT_EQ(writer.Contains("/elsewhere/hero.png"), -1);
    EXPECT_EQ(writer.GetEntry(0).storedLength, 40);
    // The stored length is known as soon as the file is added, but the uncompressed length of a
    // file entry stays 0 until WriteToDisk reads the source.
    EXPECT_EQ(writer.GetEntry(0).uncompressedLength, 0);

    // A map entry redirects even a file that does not exist.
    packed["/gone/old.png"] = "/gone/old.png#c#003#00007#";
    wxFileName redirected;
    EXPECT_TRUE(writer.AddFile(wxFileName("/gone/old.png"), redirected, packed, 0));
    EXPECT_EQ(redirected.GetFullPath(wxPATH_UNIX), "/gone/old.png#c#003#00007#");
    EXPECT_EQ(writer.GetNumberOfEntries(), 1);
}

// A failed AddFile must leave no trace: no entry, since that would shift the indexes of later
// ones, and no map entry, since later calls would then be sent to content that was never packed.
TEST_F(ComposedFileTest, AddFileFailures)
{
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    TStringStringMap packed;
    wxFileName out;
    {
        TLogCapture capture;
        EXPECT_FALSE(writer.AddFile(dir.Name("missing.png"), out, packed, 0));
        EXPECT_TRUE(capture.Has(eLogWarning, "Failed to load file '" + dir.Name("missing.png").GetFullPath() +
                                                 "'. File was not added."));
    }
    {
        TLogCapture capture;
        EXPECT_FALSE(writer.AddFile(wxFileName::DirName(wxString::FromUTF8(dir.Path("sub"))), out, packed, 0));
        EXPECT_TRUE(capture.Has(eLogWarning, "File was not added."));
    }
    {
        TLogCapture capture;
        // An empty file name is refused too, but without a warning, so a caller can pass an unset
        // path without filling the log.
        EXPECT_FALSE(writer.AddFile(wxFileName(), out, packed, 0));
        EXPECT_EQ(capture.Count(-1), 0);
    }
    EXPECT_EQ(writer.GetNumberOfEntries(), 0);
    EXPECT_TRUE(packed.empty());
}

TEST_F(ComposedFileTest, PseudoPathsOfEntries)
{
    struct Case
    {
        const char* name;
        long number;
        TContainerTypeEnum type;
        const char* target;
        const char* written;
        const char* secondEntry;
    };
    // The type decides how the target name is changed. Scene, character and movie containers get
    // their own extension plus the number: scenes.qs with 7 becomes scenes.qs007. Main and game
    // containers get the extension without the number, though their pseudo paths carry it, as in
    // #q#004#. Savegames and unknown types keep the name they were given, and an unknown type uses
    // the letter q.
    const Case cases[] = {
        {"savegame", -1, eContainerTypeSavegame, "slot1.sav", "slot1.sav", "pic.png#g#-01#00001#"},
        {"scene 7", 7, eContainerTypeScene, "scenes.qs", "scenes.qs007", "pic.png#s#007#00001#"},
        {"scenes single", -1, eContainerTypeScene, "scenes.x", "scenes.qs", "pic.png#s#-01#00001#"},
        {"main", 4, eContainerTypeMain, "game.bin", "game.qor", "pic.png#q#004#00001#"},
        {"characters 0", 0, eContainerTypeCharacter, "chars", "chars.qc000", "pic.png#c#000#00001#"},
        {"movies 12", 12, eContainerTypeMovie, "movies.qv", "movies.qv012", "pic.png#m#012#00001#"},
        {"interfaces", -1, eContainerTypeInterface, "ui.qi", "ui.qi", "pic.png#i#-01#00001#"},
        {"game", 2, eContainerTypeGame, "more.dat", "more.qo", "pic.png#o#002#00001#"},
        {"unknown type", 1, static_cast<TContainerTypeEnum>(9), "odd.xyz", "odd.xyz", "pic.png#q#001#00001#"},
    };
    const wxFileName picture = Source("pic.png", RandomBytes(30, 2));
    for (const Case& c : cases)
    {
        TComposedFile writer;
        writer.InitForWrite(c.number, c.type, true);
        TMemoryBuffer state;
        Fill(state, {'<', 'x', '/', '>'});
        TStringStringMap packed;
        wxFileName first, second;
        // Data entries and file entries share one numbering. The data is added first and takes
        // index 0, so the picture's pseudo path ends in 00001.
        ASSERT_TRUE(writer.AddData(state, wxFileName("qtp_savedata.xml"), first, 0));
        ASSERT_TRUE(writer.AddFile(picture, second, packed, 0));
        EXPECT_EQ(second.GetFullName(), c.secondEntry) << c.name;
        // Directory parts stay as the source had them.
        EXPECT_EQ(second.GetPath(), picture.GetPath()) << c.name;
        EXPECT_EQ(first.GetFullPath(), "qtp_savedata." + writer.GetContainerFileExtension("xml", 0)) << c.name;
        ASSERT_TRUE(writer.WriteToDisk(dir.Name(c.target), kKey, nullptr)) << c.name;
        EXPECT_TRUE(wxFileExists(dir.Name(c.written).GetFullPath())) << c.name;
        TComposedFile reader;
        // The name already contains the number here, so it is passed with -1; giving the number
        // again would add it twice.
        ASSERT_TRUE(reader.Init(dir.Name(c.written), kKey, -1)) << c.name;
        EXPECT_EQ(reader.GetNumberOfEntries(), 2) << c.name;
        EXPECT_EQ(StoredBytes(reader, 1), ReadFile(dir.Path("pic.png"))) << c.name;
        std::filesystem::remove(dir.Path(c.written));
    }
}

TEST_F(ComposedFileTest, ContentFlagsRoundTrip)
{
    // Every stored form the writer makes, for file and data entries, read
    // back through a window and undone gives the source again.
    const Bytes document = DocumentBytes(5 * 1024 * 1024 + 123, 4);
    const Bytes small = RandomBytes(1000, 9);
    struct Case
    {
        const char* name;
        const Bytes* bytes;
        long flags;
    };
    const Case cases[] = {
        {"plain", &small, 0},
        {"compressed", &document, eContentCompressed},
        {"enciphered", &small, eContentEncrypted},
        {"compressed and enciphered", &document, eContentCompressed | eContentEncrypted},
        {"header enciphered", &small, eContentHeaderEncrypted},
        {"chunked", &document, eContentCompressedChunks},
        {"chunked and enciphered", &document, eContentCompressedChunks | eContentEncrypted},
    };
    const wxFileName documentSource = Source("document.xml", document);
    const wxFileName smallSource = Source("small.bin", small);
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    TStringStringMap packed;
    std::vector<std::unique_ptr<TMemoryBuffer>> buffers;
    for (const Case& c : cases)
    {
        // The map is per flag set here so that one source can be packed in
        // several forms.
        TStringStringMap fresh;
        wxFileName out;
        ASSERT_TRUE(writer.AddFile(c.bytes == &document ? documentSource : smallSource, out, fresh,
                                   static_cast<int>(c.flags)));
        // The writer may compress and encipher the caller's buffer in place, so each data entry
        // gets its own copy of the source. Holding the buffers by pointer keeps their addresses
        // unchanged while the vector grows.
        buffers.push_back(std::make_unique<TMemoryBuffer>());
        Fill(*buffers.back(), *c.bytes);
        ASSERT_TRUE(writer.AddData(*buffers.back(), wxFileName(c.name), out, static_cast<int>(c.flags)));
    }
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("flags.qor"), kKey, nullptr));

    TComposedFile reader;
    ASSERT_TRUE(reader.Init(dir.Name("flags.qor"), kKey, -1));
    ASSERT_EQ(reader.GetNumberOfEntries(), 2 * static_cast<long>(std::size(cases)));
    // Seven cases with two entries each make 14 entries, so the data starts at 14 + 16 * 14 = 238.
    // From there the entries must follow each other without gaps.
    long expectedOffset = 14 + 16 * reader.GetNumberOfEntries();
    for (long i = 0; i < reader.GetNumberOfEntries(); ++i)
    {
        // Each case added a file entry and then a data entry, so i / 2 gives the case and i % 2
        // the kind. Entry 5 is the data entry of case 2, the enciphered one.
        const Case& c = cases[i / 2];
        const SEntryInfo& entry = reader.GetEntry(i);
        EXPECT_EQ(entry.contentFlags, c.flags) << c.name;
        EXPECT_EQ(entry.uncompressedLength, static_cast<long>(c.bytes->size())) << c.name;
        EXPECT_EQ(entry.offset, expectedOffset) << c.name;
        expectedOffset += entry.storedLength;
        TFile file;
        ASSERT_TRUE(reader.Open(file, wxFileName("x"), i));
        EXPECT_TRUE(EntryContent(file) == *c.bytes) << c.name << (i % 2 ? " (data)" : " (file)");
    }
    // After the last entry the running offset must equal the file size, which rules out stray
    // bytes at the end.
    EXPECT_EQ(expectedOffset, static_cast<long>(ReadFile(dir.Path("flags.qor")).size()));
}

TEST_F(ComposedFileTest, CompressedEncipheredDataEntry)
{
    const Bytes original = DocumentBytes(20000, 2);
    TMemoryBuffer buffer;
    Fill(buffer, original);
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeSavegame, true);
    wxFileName out;
    writer.AddData(buffer, wxFileName("state.xml"), out, eContentCompressed | eContentEncrypted);
    const wxString password = TKeySettings::kDefaultSavegamePassword;
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("slot.sav"), password, nullptr));

    TMemoryBuffer expected;
    Fill(expected, original);
    // The expected bytes are built in the writer's order, compression first. Ciphered bytes hardly
    // compress, so the other order would lose the gain as well as differ from what a reader
    // undoes.
    ASSERT_TRUE(expected.Compress());
    expected.Encrypt(password);
    // The caller's own buffer now holds the stored form. A caller that still needs the plain data
    // after writing has to keep a copy.
    EXPECT_EQ(BufferBytes(buffer), BufferBytes(expected));
    EXPECT_LT(buffer.GetLen(), original.size());

    TComposedFile reader;
    ASSERT_TRUE(reader.Init(dir.Name("slot.sav"), password, -1));
    EXPECT_EQ(reader.GetEntry(0).storedLength, static_cast<long>(buffer.GetLen()));
    // The index keeps the length from before compression, which a reader needs to unpack the
    // entry.
    EXPECT_EQ(reader.GetEntry(0).uncompressedLength, static_cast<long>(original.size()));
    EXPECT_EQ(StoredBytes(reader, 0), BufferBytes(expected));
}

TEST_F(ComposedFileTest, PngHeaderIsEncipheredWithTheBareName)
{
    // The source is random and no real picture. The header is found by its position alone, so it
    // has to be long enough but need not carry a PNG signature.
    Bytes png = RandomBytes(200, 12);
    // In a PNG file the width is stored at byte 16 and the height at byte 20, four big-endian
    // bytes each. These eight bytes are the part that gets enciphered.
    WriteBE32(png.data() + 16, 640);
    WriteBE32(png.data() + 20, 480);
    const wxFileName source = Source("hall.png", png);
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeScene, true);
    TStringStringMap packed;
    wxFileName out;
    ASSERT_TRUE(writer.AddFile(source, out, packed, eContentPNGHeaderEncrypted));
    // A second entry shows that ciphering part of the first one does not disturb where the next
    // one is written.
    TMemoryBuffer after;
    Fill(after, {'t', 'a', 'i', 'l'});
    writer.AddData(after, wxFileName("after.txt"), out, 0);
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("scenes.qs"), kKey, nullptr));

    TComposedFile reader;
    ASSERT_TRUE(reader.Init(dir.Name("scenes.qs"), kKey, -1));
    EXPECT_EQ(reader.GetEntry(0).contentFlags, eContentPNGHeaderEncrypted);
    const Bytes stored = StoredBytes(reader, 0);
    ASSERT_EQ(stored.size(), png.size());
    for (size_t i = 0; i < png.size(); ++i)
    {
        if (i < 16 || i >= 24)
        {
            EXPECT_EQ(stored[i], png[i]) << i;
        }
    }
    const Bytes header(png.begin() + 16, png.begin() + 24);
    // The key for these eight bytes is the source's name without folder and extension, here hall,
    // and not the container key. Renaming the source therefore changes the stored bytes.
    EXPECT_EQ(Bytes(stored.begin() + 16, stored.begin() + 24), Ciphered(header, "hall"));
    // Guards against a cipher that changes nothing, which the comparison with Ciphered alone would
    // not notice.
    EXPECT_NE(Bytes(stored.begin() + 16, stored.begin() + 24), header);
    EXPECT_EQ(StoredBytes(reader, 1), Bytes({'t', 'a', 'i', 'l'}));
}

TEST_F(ComposedFileTest, PngHeaderOfATooShortSourceStaysPlain)
{
    // The header to be enciphered ends at byte 24, so a source of 20 bytes does not contain all of
    // it.
    const Bytes tiny = RandomBytes(20, 1);
    const wxFileName source = Source("tiny.png", tiny);
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    TStringStringMap packed;
    wxFileName out;
    ASSERT_TRUE(writer.AddFile(source, out, packed, eContentPNGHeaderEncrypted));
    TLogCapture capture;
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("game.qor"), kKey, nullptr));
    EXPECT_TRUE(capture.Has(eLogError, "Failed to read png file '" + source.GetFullPath() +
                                           "'. Cannot encrypt header of png file in container."));
    TComposedFile reader;
    ASSERT_TRUE(reader.Init(dir.Name("game.qor"), kKey, -1));
    // The flag is dropped along with the cipher. If it stayed, a reader would try to decipher
    // bytes that are plain.
    EXPECT_EQ(reader.GetEntry(0).contentFlags, 0);
    EXPECT_EQ(StoredBytes(reader, 0), tiny);
}

TEST_F(ComposedFileTest, VanishedSourceIsListedEmpty)
{
    const wxFileName gone = Source("gone.ogg", RandomBytes(50, 1));
    const wxFileName kept = Source("kept.ogg", RandomBytes(60, 2));
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    TStringStringMap packed;
    wxFileName out;
    ASSERT_TRUE(writer.AddFile(gone, out, packed, 0));
    ASSERT_TRUE(writer.AddFile(kept, out, packed, 0));
    // AddFile has noted a length of 50 by now, but the content is read during WriteToDisk, so a
    // source can disappear between the two.
    std::filesystem::remove(dir.Path("gone.ogg"));
    TLogCapture capture;
    // A lost source does not fail the container. Its entry stays in the index with length 0,
    // because removing it would shift the indexes in pseudo paths already handed out.
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("game.qor"), kKey, nullptr));
    EXPECT_TRUE(capture.Has(eLogError, "Failed to paste file '" + gone.GetFullPath() + "' into composed file '" +
                                           dir.Name("game.qor").GetFullPath() + "'."));
    TComposedFile reader;
    ASSERT_TRUE(reader.Init(dir.Name("game.qor"), kKey, -1));
    EXPECT_EQ(reader.GetEntry(0).storedLength, 0);
    EXPECT_EQ(reader.GetEntry(0).uncompressedLength, 0);
    // Two entries make an index that ends at 14 + 32 = 46. The kept file starts right there, since
    // the lost one takes no bytes.
    EXPECT_EQ(reader.GetEntry(1).offset, 14 + 32);
    EXPECT_EQ(StoredBytes(reader, 1), ReadFile(dir.Path("kept.ogg")));
}

TEST_F(ComposedFileTest, SourceBeyondThirtyTwoBitsIsListedEmpty)
{
    // A sparse source of 2 GiB + 1 byte: its length does not fit the index.
    const std::string huge = dir.Path("huge.bin");
    {
        std::ofstream f(huge, std::ios::binary);
    }
    // The cast comes before the addition, so the sum is done in a wider type: 2147483648, one more
    // than a signed 32-bit index field can hold.
    std::filesystem::resize_file(huge, static_cast<uintmax_t>(INT32_MAX) + 1);
    const wxFileName kept = Source("kept.ogg", RandomBytes(60, 2));
    for (long flags : {0L, 0x01L, 0x10L})
    {
        TComposedFile writer;
        writer.InitForWrite(-1, eContainerTypeMain, true);
        TStringStringMap packed;
        wxFileName out;
        // Adding the source succeeds; its size is turned down when the container is written, after
        // which it is treated like a vanished one.
        ASSERT_TRUE(writer.AddFile(dir.Name("huge.bin"), out, packed, flags));
        ASSERT_TRUE(writer.AddFile(kept, out, packed, 0));
        TLogCapture capture;
        ASSERT_TRUE(writer.WriteToDisk(dir.Name("game.qor"), kKey, nullptr));
        EXPECT_TRUE(capture.Has(eLogError, "is too large for composed file")) << flags;
        TComposedFile reader;
        ASSERT_TRUE(reader.Init(dir.Name("game.qor"), kKey, -1)) << flags;
        // A length cut to 32 bits would come back negative and make Init refuse the whole
        // container, so the entry is listed as empty instead.
        EXPECT_EQ(reader.GetEntry(0).storedLength, 0) << flags;
        EXPECT_EQ(reader.GetEntry(0).uncompressedLength, 0) << flags;
        EXPECT_EQ(StoredBytes(reader, 1), ReadFile(dir.Path("kept.ogg"))) << flags;
    }
}

TEST_F(ComposedFileTest, WithoutHeaderOnlyTheBytes)
{
    TComposedFile writer;
    // The last argument leaves out magic, count and index. Such a file cannot be read back as a
    // container, so the test compares its raw bytes.
    writer.InitForWrite(-1, eContainerTypeSavegame, false);
    TMemoryBuffer a, b;
    Fill(a, {1, 2, 3});
    Fill(b, {4, 5});
    wxFileName out;
    writer.AddData(a, wxFileName("a"), out, 0);
    writer.AddData(b, wxFileName("b"), out, eContentEncrypted);
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("raw.bin"), kKey, nullptr));
    // The second entry is enciphered with the key given to WriteToDisk. The cipher starts anew at
    // that entry's first byte and does not continue from the 3 bytes before it.
    EXPECT_EQ(ReadFile(dir.Path("raw.bin")), Concat({1, 2, 3}, Ciphered({4, 5}, kKey)));
}

TEST_F(ComposedFileTest, ExecutableInFront)
{
    const Bytes exe = RandomBytes(333, 6);
    const wxFileName exeFile = Source("player", exe);
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    writer.SetExeFile(exeFile);
    TMemoryBuffer data;
    Fill(data, {9, 8, 7});
    wxFileName out;
    writer.AddData(data, wxFileName("d"), out, 0);
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("game.exe"), kKey, nullptr));
    const Bytes file = ReadFile(dir.Path("game.qor"));
    // The parts are 333 bytes of executable, 14 + 16 of header and index, 3 of data and a trailer
    // of 7, which makes 373. The target was named game.exe, but a main container is written with
    // its own extension.
    ASSERT_EQ(file.size(), 333u + 14 + 16 + 3 + 7);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 333), exe);
    const Bytes container(file.begin() + 333, file.end() - 7);
    EXPECT_EQ(PlainIndex(container, kKey).size(), 22u);
    // The offset in the index is still counted from the start of the data, so it does not change
    // with the length of the executable.
    EXPECT_EQ(ReadBE32(PlainIndex(container, kKey).data() + 3), 0u);
    EXPECT_EQ(Bytes(container.end() - 3, container.end()), Bytes({9, 8, 7}));
    // The trailer has the position of the container's magic in four big-endian bytes, then three
    // marker bytes. A reader can start from the end of the file and find the container without
    // knowing the executable's length.
    EXPECT_EQ(ReadBE32(file.data() + file.size() - 7), 333u);
    EXPECT_EQ(Bytes(file.end() - 3, file.end()), Bytes({'C', 'O', 'M'}));

    // A missing executable is left out.
    writer.SetExeFile(dir.Name("no-such-player"));
    // The same writer can write again after its settings change. The size of 14 + 16 + 3 = 33
    // shows that the trailer is left out together with the executable.
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("plain.qor"), kKey, nullptr));
    EXPECT_EQ(ReadFile(dir.Path("plain.qor")).size(), 14u + 16 + 3);
}

TEST_F(ComposedFileTest, ListingFile)
{
    const wxFileName source = Source("music.ogg", RandomBytes(10, 1));
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    TStringStringMap packed;
    TMemoryBuffer data;
    wxFileName out;
    writer.AddFile(source, out, packed, 0);
    writer.AddData(data, wxFileName(wxString::FromUTF8("/proj/Grüße.xml")), out, 0);
    {
        // The listing is closed at the end of this block, so its text is completely on disk before
        // it is read back.
        wxFile listing(wxString::FromUTF8(dir.Path("listing.txt")), wxFile::write);
        ASSERT_TRUE(writer.WriteToDisk(dir.Name("game.qor"), kKey, &listing));
    }
    const Bytes text = ReadFile(dir.Path("listing.txt"));
    const std::string dashes(80, '-');
    // Both kinds of entry are listed by full source path, one per line and in UTF-8. The literal
    // is split after \x9F because a hex escape takes in all hex digits that follow, and the e of
    // the name is one.
    const std::string expected = "Container '" + dir.Path("game.qor") + "'\n" + dashes + "\n" +
                                 dir.Path("music.ogg") + "\n/proj/Gr\xC3\xBC\xC3\x9F" "e.xml\n" + dashes + "\n\n";
    EXPECT_EQ(std::string(text.begin(), text.end()), expected);
}

TEST_F(ComposedFileTest, WritingCreatesTheFolderAndReplacesTheFile)
{
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeSavegame, true);
    TMemoryBuffer data;
    Fill(data, {1});
    wxFileName out;
    writer.AddData(data, wxFileName("a"), out, 0);
    // The folder Savegames does not exist yet, so the first write has to create it.
    const wxFileName target = dir.Name("Savegames/slot.sav");
    ASSERT_TRUE(writer.WriteToDisk(target, kKey, nullptr));
    // The old file is made longer than the new one. A write that merely went over its start would
    // leave 100 bytes, while a proper replacement gives 14 + 16 + 1 = 31.
    WriteFile(dir.Path("Savegames/slot.sav"), Bytes(100, 'o'));
    ASSERT_TRUE(writer.WriteToDisk(target, kKey, nullptr));
    EXPECT_EQ(ReadFile(dir.Path("Savegames/slot.sav")).size(), 14u + 16 + 1);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("Savegames")))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(ComposedFileTest, TooManyEntriesAreRefusedBeforeWriting)
{
    WriteFile(dir.Path("full.qor"), Bytes(10, 'k'));
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    TMemoryBuffer empty;
    wxFileName out;
    // The loop includes the limit itself, so 100000 entries are added, one more than allowed.
    // Adding them works; the check is made in WriteToDisk.
    for (int i = 0; i <= TComposedFile::kMaxEntries; ++i)
        writer.AddData(empty, wxFileName("e"), out, 0);
    TLogCapture capture;
    EXPECT_FALSE(writer.WriteToDisk(dir.Name("full.qor"), kKey, nullptr));
    EXPECT_TRUE(capture.Has(eLogError, "100000 entries"));
    // The target was there before the refused write and must keep its old content.
    EXPECT_EQ(ReadFile(dir.Path("full.qor")), Bytes(10, 'k'));
}

// A source whose read fails part-way: whatever its paste wrote is
// overwritten by the next entry (or cut off when it was the last), its entry
// is listed empty and every other entry reads back exactly, in every stored
// form.
TEST_F(ComposedFileTest, AFailedSourceIsRewound)
{
    const Bytes bad = RandomBytes(3 * 1024 * 1024 + 17, 7);
    const Bytes good = RandomBytes(5000, 8);
    const wxFileName failing = Source("failing.png", bad);
    const wxFileName kept = Source("kept.png", good);
    // The fault is tied to this one path and strikes at 2 MiB + 100 of a source slightly longer
    // than 3 MiB, so the read begins well and breaks off in the middle. The other source is not
    // affected.
    TFile::SetReadFaultForTests(failing, 2 * 1024 * 1024 + 100);
    // Both positions matter: a failed first entry must be overwritten by the ones after it, while
    // behind a failed last entry nothing follows and the file has to be shortened.
    for (const bool failingFirst : {true, false})
    {
        for (const long flags : {0L, 0x01L, 0x02L, 0x04L, 0x10L, 0x12L})
        {
            TComposedFile writer;
            writer.InitForWrite(-1, eContainerTypeMain, true);
            TStringStringMap packed;
            wxFileName out;
            TMemoryBuffer data;
            Fill(data, Bytes{'d', 'a', 't', 'a'});
            if (failingFirst)
            {
                ASSERT_TRUE(writer.AddFile(failing, out, packed, static_cast<int>(flags)));
            }
            ASSERT_TRUE(writer.AddFile(kept, out, packed, static_cast<int>(flags)));
            writer.AddData(data, wxFileName("data.bin"), out, 0);
            if (!failingFirst)
            {
                ASSERT_TRUE(writer.AddFile(failing, out, packed, static_cast<int>(flags)));
            }

            TLogCapture capture;
            ASSERT_TRUE(writer.WriteToDisk(dir.Name("game.qor"), kKey, nullptr)) << flags;
            EXPECT_TRUE(capture.Has(eLogError, "Failed to paste file '" + failing.GetFullPath()))
                << flags;

            TComposedFile reader;
            ASSERT_TRUE(reader.Init(dir.Name("game.qor"), kKey, -1)) << flags;
            ASSERT_EQ(reader.GetNumberOfEntries(), 3) << flags;
            // The order is failing, kept, data in the first round and kept, data, failing in the
            // second, so the indexes are 0, 1, 2 and 2, 0, 1.
            const long failed = failingFirst ? 0 : 2;
            const long keptIndex = failingFirst ? 1 : 0;
            const long dataIndex = failingFirst ? 2 : 1;
            EXPECT_EQ(reader.GetEntry(failed).storedLength, 0) << flags;
            EXPECT_EQ(reader.GetEntry(failed).uncompressedLength, 0) << flags;
            TFile entry;
            ASSERT_TRUE(reader.Open(entry, wxFileName("kept.png"), keptIndex));
            EXPECT_EQ(EntryContent(entry), good) << flags;
            EXPECT_EQ(StoredBytes(reader, dataIndex), (Bytes{'d', 'a', 't', 'a'})) << flags;
            // Nothing of the failed paste is left behind the data.
            long total = 0;
            for (long i = 0; i < 3; ++i)
                total += reader.GetEntry(i).storedLength;
            // The index keeps room for all three entries, so the data starts at 14 + 48 = 62, and
            // the file must end exactly after the stored lengths.
            EXPECT_EQ(static_cast<long>(ReadFile(dir.Path("game.qor")).size()), 14 + 16 * 3 + total)
                << flags;
        }
    }
    // The fault is set for the whole class and not for one file object, so it would carry over
    // into later tests if it were not cleared.
    TFile::SetReadFaultForTests(wxFileName(), -1);
}

// Pseudo paths carry a container's number in three digits, -01 for the
// single container of its kind: the writer refuses any number no reader
// can address.
// A container that the disk will not take stops at the first entry it
// cannot write, with one error record that names the entry, the container
// and the system's reason (no later entry is tried: none could be
// written); the reason stays for the caller, and the previous container is
// kept.
TEST_F(ComposedFileTest, AContainerTheDiskWillNotTakeSaysWhyOnce)
{
    TMemoryBuffer before;
    Fill(before, Bytes{'o', 'l', 'd'});
    TComposedFile previous;
    previous.InitForWrite(-1, eContainerTypeSavegame, true);
    wxFileName pseudo;
    previous.AddData(before, wxFileName("a.xml"), pseudo, 0);
    ASSERT_TRUE(previous.WriteToDisk(dir.Name("save.dat"), kKey, nullptr));
    // These bytes are compared after the failed write to show that the old savegame survives it.
    const Bytes kept = ReadFile(dir.Path("save.dat"));

    TMemoryBuffer first, second;
    Fill(first, RandomBytes(8192, 1));
    Fill(second, RandomBytes(8192, 2));
    TComposedFile container;
    container.InitForWrite(-1, eContainerTypeSavegame, true);
    container.AddData(first, wxFileName("a.xml"), pseudo, 0);
    container.AddData(second, wxFileName("b.webp"), pseudo, 0);
    TLogCapture capture;
    bool written = true;
    {
        // The limit of 1024 bytes leaves room for the 14 + 32 = 46 bytes of header and index but
        // not for the first entry of 8192, so the failure falls on a.xml. The block ends the limit
        // before the checks, which should run under normal conditions.
        TFileSizeLimit limit(1024);
        written = container.WriteToDisk(dir.Name("save.dat"), kKey, nullptr);
    }
    const std::string tooLarge = std::strerror(EFBIG);
    EXPECT_FALSE(written);
    EXPECT_EQ(container.GetWriteFailure(), tooLarge);
    // One record for two entries shows that the writer stopped at the first. A failing target is
    // thus handled differently from an unreadable source, which is skipped while the rest is
    // written.
    EXPECT_EQ(capture.Count(eLogError), 1);
    EXPECT_TRUE(capture.Has(eLogError, "Failed to paste data for 'a.xml' into composed file '" + dir.Path("save.dat") +
                                           "': " + tooLarge + "."));
    EXPECT_EQ(ReadFile(dir.Path("save.dat")), kept);
    // The folder lists nothing but the old container, so the unfinished output has been removed
    // too.
    EXPECT_EQ(FolderListing(dir.Root()), std::vector<std::string>{"save.dat"});
}

TEST_F(ComposedFileTest, ContainerNumbersMustBeAddressable)
{
    const wxFileName source = Source("a.png", RandomBytes(10, 3));
    struct Case
    {
        long number;
        bool written;
    };
    // The cases sit on both sides of each limit: -1 and 999 are the lowest and highest numbers
    // accepted, -2 and 1000 the nearest ones refused.
    for (const Case c : {Case{-2, false}, Case{-1, true}, Case{0, true}, Case{999, true},
                         Case{1000, false}, Case{123456, false}})
    {
        TComposedFile writer;
        writer.InitForWrite(c.number, eContainerTypeScene, true);
        TStringStringMap packed;
        wxFileName out;
        // AddFile accepts any of these numbers; the refusal comes from WriteToDisk, before a
        // container appears that its pseudo paths could not name.
        ASSERT_TRUE(writer.AddFile(source, out, packed, 0));
        TLogCapture capture;
        EXPECT_EQ(writer.WriteToDisk(dir.Name("scenes.qs"), kKey, nullptr), c.written) << c.number;
        EXPECT_EQ(capture.Has(eLogError, "cannot be addressed"), !c.written) << c.number;
        if (!c.written)
            continue;
        // A reader finds the container's number in the entry's pseudo path.
        TComposedFileInfo info;
        // Parses the pseudo path that the writer handed out, so the writer's format and the
        // manager's parser are checked against each other, including -1 written as -01.
        ASSERT_TRUE(TComposedFileManager::GetComposedFileInfo(out, info)) << out.GetFullPath();
        EXPECT_EQ(info.containerNumber, c.number);
    }
}

TEST(KeySettings, Defaults)
{
    TKeySettings keys;
    EXPECT_EQ(keys.GetMainContainerKey(), "TIDWLMP");
    EXPECT_EQ(keys.GetSavegamePassword(), "QSVGPWDKTRM42");
    EXPECT_EQ(keys.GetMovieKey(), "QMVKEY7X");
    keys.SetMainContainerKey("ABCDEFG");
    EXPECT_EQ(keys.GetMainContainerKey(), "ABCDEFG");
    // A new object still has the default, so a changed key belongs to the one object it was set on
    // and does not leak into others.
    EXPECT_EQ(TKeySettings().GetMainContainerKey(), "TIDWLMP");
}
