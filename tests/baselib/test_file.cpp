// File handles: windows, reads, the window stream, writing, pasting with
// content flags, header cipher, project-file checks.
#include "baselib/byteorder.h"
#include "baselib/file.h"
#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "baselib/md5.h"
#include "support/hangGuard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace filetest;

namespace
{

// Gives the expected enciphered form of `count` bytes from `from` on; the rest stays plain. Each
// call makes a new cipher, so the key starts from its beginning at `from`. Applying it twice
// restores the bytes, which is why the chunk test also uses it to decipher.
Bytes Ciphered(Bytes bytes, const wxString& key, size_t from = 0, size_t count = SIZE_MAX)
{
    // The default count means up to the end. `from` must not exceed the size, or this subtraction
    // wraps around.
    count = std::min(count, bytes.size() - from);
    TContainerCipher(key).Apply(bytes.data() + from, count);
    return bytes;
}

// Does not clamp: `from + count` must lie within `bytes`.
Bytes Slice(const Bytes& bytes, size_t from, size_t count)
{
    return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

// Gives the expected compressed form by the library's own Compress, so comparisons with it show
// that a paste stores exactly that form, not that the form itself is right. The chunk test
// uncompresses instead.
Bytes Packed(const Bytes& bytes)
{
    TMemoryBuffer buffer;
    buffer.AppendData(bytes.data(), bytes.size());
    EXPECT_TRUE(buffer.Compress());
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLen());
}

// A disk file of 2000 numbered bytes, the usual container stand-in.
struct ContainerFile
{
    // Must stay the first member: the path in `name` and the file written by the constructor both
    // need the folder.
    TempDir dir;
    Bytes bytes = RandomBytes(2000, 11);
    wxFileName name = dir.Name("game.qor");
    ContainerFile() { WriteFile(dir.Path("game.qor"), bytes); }
};

} // namespace

// GetCurrentPos counts from the start of the disk file and GetPosition from the start of the
// window. Here the window covers bytes 1000 to 1009, so after 4 bytes the current position is 1004
// and a request for 100 gives the remaining 6.
TEST(FileWindow, EntryInsideContainer)
{
    ContainerFile container;
    TFile file;
    ASSERT_TRUE(file.OpenReadFromComposedFile(container.name, "KEY", 1000, 10));
    EXPECT_EQ(file.GetMode(), TFile::eModeRead);
    EXPECT_EQ(file.GetKey(), "KEY");
    EXPECT_EQ(file.GetFileLength(), 10);
    EXPECT_EQ(file.GetCurrentPos(), 1000);
    unsigned char bytes[100];
    EXPECT_EQ(file.ReadMem(bytes, 4), 4u);
    EXPECT_EQ(file.GetCurrentPos(), 1004);
    EXPECT_EQ(Bytes(bytes, bytes + 4), Slice(container.bytes, 1000, 4));
    EXPECT_EQ(file.ReadMem(bytes, 100), 6u);
    EXPECT_EQ(Bytes(bytes, bytes + 6), Slice(container.bytes, 1004, 6));
    // The end is reported as soon as the last byte is taken, without a failed read first, unlike
    // feof of a stdio stream.
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.ReadMem(bytes, 100), 0u);
    EXPECT_EQ(file.GetPath(), container.name);
    file.Close();
    EXPECT_FALSE(file.IsOpened());
    EXPECT_EQ(file.GetCurrentPos(), 0);
}

TEST(FileWindow, EmptyWindowReadsNothing)
{
    ContainerFile container;
    TFile file;
    ASSERT_TRUE(file.OpenReadFromComposedFile(container.name, "", 500, 0));
    // A marker value: a read that fails must leave the caller's variable as it was.
    unsigned char byte = 0x5A;
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.ReadMem(&byte, 1), 0u);
    EXPECT_FALSE(file.ReadByte(byte));
    EXPECT_EQ(byte, 0x5A);
    TMemoryBuffer buffer;
    EXPECT_EQ(file.ReadToBuf(buffer), 0u);
    EXPECT_EQ(buffer.GetLen(), 0u);
}

// Offsets from the end count backwards, unlike those of fseek: 8 from the end of a 50-byte window
// is position 42. The cases run as a chain, since those relative to the current position start
// where the case before them stopped: 20, then 20 + 5 = 25, then 25 - 10 = 15.
TEST(FileWindow, SeekModes)
{
    ContainerFile container;
    TFile file;
    ASSERT_TRUE(file.OpenReadFromComposedFile(container.name, "", 100, 50));
    struct Case
    {
        const char* name;
        unsigned long offset;
        wxSeekMode mode;
        long position;
    };
    const Case cases[] = {
        {"from start", 20, wxFromStart, 20},
        {"forward", 5, wxFromCurrent, 25},
        {"back (two's complement)", static_cast<unsigned long>(-10L), wxFromCurrent, 15},
        {"end", 0, wxFromEnd, 50},
        {"before the end", 8, wxFromEnd, 42},
        {"before the start clamps", 80, wxFromEnd, 0},
    };
    for (const Case& c : cases)
    {
        file.Seek(c.offset, c.mode);
        EXPECT_EQ(file.GetPosition(), c.position) << c.name;
        EXPECT_EQ(file.GetCurrentPos(), 100 + c.position) << c.name;
        unsigned char byte;
        if (c.position < 50)
        {
            ASSERT_TRUE(file.ReadByte(byte)) << c.name;
            EXPECT_EQ(byte, container.bytes[100 + c.position]) << c.name;
            // Takes back the byte just read, so that the next relative case starts from the
            // position in the table.
            file.Seek(static_cast<unsigned long>(-1L), wxFromCurrent);
        }
        else
        {
            // Position 50 is allowed as a place to stand, but it has nothing to read.
            EXPECT_EQ(file.ReadMem(&byte, 1), 0u) << c.name;
        }
    }
    // A closed handle ignores seeks.
    file.Close();
    file.Seek(3, wxFromStart);
    EXPECT_EQ(file.GetCurrentPos(), 0);
}

// Integers are stored with the high byte first, and a long takes 4 bytes in the file whatever its
// size in memory. The signed read must extend the sign from 32 bits: 80 00 00 01 gives -2147483647
// as a long and 2147483649 as an unsigned long.
TEST(FileWindow, IntegerReads)
{
    TempDir dir;
    WriteFile(dir.Path("ints"), {0xFF, 0x80, 0x01, 0xFF, 0xFE, 0x80, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00, 0x01, 0xAB, 0xCD});
    TFile file;
    ASSERT_TRUE(file.OpenRead(dir.Name("ints")));
    char c;
    unsigned char uc;
    short s;
    unsigned short us;
    long l;
    unsigned long ul;
    ASSERT_TRUE(file.ReadByte(c));
    EXPECT_EQ(c, static_cast<char>(0xFF));
    ASSERT_TRUE(file.ReadByte(uc));
    EXPECT_EQ(uc, 0x80);
    ASSERT_TRUE(file.ReadShort(us));
    EXPECT_EQ(us, 0x01FF);
    ASSERT_TRUE(file.ReadShort(s));
    EXPECT_EQ(s, static_cast<short>(0xFE80));
    ASSERT_TRUE(file.ReadLong(l));
    EXPECT_EQ(l, 0x00000180L);
    // Goes back into the number just read, to its last byte 80, which together with the next three
    // makes a value with the top bit set.
    file.Seek(9, wxFromStart);
    ASSERT_TRUE(file.ReadLong(l));
    EXPECT_EQ(l, static_cast<long>(static_cast<int32_t>(0x80000001u)));
    file.Seek(9, wxFromStart);
    ASSERT_TRUE(file.ReadLong(ul));
    EXPECT_EQ(ul, 0x80000001ul);
    // Two bytes left: the long fails and the position ends at the window end.
    EXPECT_FALSE(file.ReadLong(ul));
    EXPECT_EQ(file.GetPosition(), 15);
    EXPECT_TRUE(file.Eof());
    // One byte is left here, which is too few for a short.
    file.Seek(14, wxFromStart);
    EXPECT_FALSE(file.ReadShort(us));
}

// A window that reaches past the end of the file still opens, but shortened and with one warning:
// offset 1990 with length 100 leaves 10 bytes of the 2000, and offset 3000 leaves none. A negative
// offset or length is refused instead.
TEST(FileWindow, WindowBeyondFileEndIsCut)
{
    ContainerFile container;
    struct Case
    {
        long offset, length, readable;
    };
    const Case cases[] = {{1990, 100, 10}, {3000, 5, 0}, {0, 2000, 2000}};
    for (const Case& c : cases)
    {
        TLogCapture capture;
        TFile file;
        ASSERT_TRUE(file.OpenReadFromComposedFile(container.name, "", c.offset, c.length));
        EXPECT_EQ(file.GetFileLength(), c.readable);
        // The third case fits exactly and must stay silent.
        EXPECT_EQ(capture.Count(eLogWarning, "reaches beyond the end"), c.readable == c.length ? 0 : 1);
        TMemoryBuffer buffer;
        EXPECT_EQ(file.ReadToBuf(buffer), static_cast<unsigned long>(c.readable));
    }
    TFile file;
    EXPECT_FALSE(file.OpenReadFromComposedFile(container.name, "", -1, 5));
    EXPECT_FALSE(file.OpenReadFromComposedFile(container.name, "", 5, -1));
    EXPECT_FALSE(file.IsOpened());
}

TEST(FileWindow, OpenFailures)
{
    TempDir dir;
    TFile file;
    EXPECT_FALSE(file.OpenRead(dir.Name("missing.xml")));
    EXPECT_FALSE(file.IsOpened());
    EXPECT_EQ(file.GetFilePointer(), nullptr);
    std::filesystem::create_directory(dir.Path("folder"));
    EXPECT_FALSE(file.OpenRead(dir.Name("folder")));
    // Even an empty window needs its file to exist.
    EXPECT_FALSE(file.OpenReadFromComposedFile(dir.Name("missing.qor"), "K", 0, 0));
}

// Only a regular file is opened for reading, and opening never waits: a
// FIFO that no one writes (or a link to one), a socket, a device and a
// folder are refused at once, each with an error record that names it and
// what it is; a missing file is refused with the system's reason and no
// record (the callers say it). Should an open wait on the FIFO after all,
// the case fails at its bound and the FIFO is then opened to let it go,
// rather than the test hanging.
TEST(FileWindow, OnlyRegularFilesAreOpenedForReading)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.Path("pipe").c_str(), 0600), 0);
    // The open follows the link, so the refusal has to judge what the link leads to.
    ASSERT_EQ(symlink(dir.Path("pipe").c_str(), dir.Path("link").c_str()), 0);
    std::filesystem::create_directory(dir.Path("folder"));
    ASSERT_TRUE(MakeSocketFile(dir.Path("socket")));
    struct TCase
    {
        std::string path;
        const char* why;
        bool recorded;
    };
    const TCase cases[] = {
        {dir.Path("pipe"), "Is a FIFO (named pipe), not a regular file", true},
        {dir.Path("link"), "Is a FIFO (named pipe), not a regular file", true},
        {dir.Path("socket"), "Is a socket, not a regular file", true},
        {"/dev/zero", "Is a character device, not a regular file", true},
        {dir.Path("folder"), "Is a directory", true},
        {dir.Path("missing"), "No such file or directory", false},
    };
    const auto release = hangguard::FifoRelease(dir.Path("pipe"));
    hangguard::THangGuard guard("the opens");
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        // A step is announced before each of the two opens of a path, so each has its own name and
        // the means to release the FIFO.
        guard.Step("TFile's open of " + c.path, release);
        TLogCapture capture;
        TFile file;
        EXPECT_FALSE(file.OpenRead(wxFileName(wxString::FromUTF8(c.path))));
        EXPECT_FALSE(file.IsOpened());
        EXPECT_EQ(file.GetOpenFailure(), c.why);
        const std::string record = "The file '" + c.path + "' is not read: " + c.why + ".";
        EXPECT_EQ(capture.Has(eLogError, wxString::FromUTF8(record)), c.recorded);
        // Together with the check above, this allows exactly one error record where one is due and
        // none for the missing file.
        EXPECT_EQ(capture.Count(eLogError), c.recorded ? 1 : 0);
        TOpenFailure failure;
        guard.Step("OpenRegularFile's open of " + c.path, release);
        EXPECT_EQ(OpenRegularFile(c.path, &failure), -1);
        EXPECT_EQ(failure.why, c.why);
        // The error number is 0 when the file was refused for its kind, the folder included, and
        // set when the system itself failed the open. It is thus the opposite of a system error
        // that the record is tied to.
        EXPECT_EQ(failure.error == 0, c.recorded);
    }
    // A regular file opens, in blocking mode, for reading or for both.
    WriteFile(dir.Path("plain"), Bytes{1, 2, 3});
    for (const bool readWrite : {false, true})
    {
        const int fd = OpenRegularFile(dir.Path("plain"), nullptr, readWrite);
        ASSERT_GE(fd, 0);
        // O_NONBLOCK is in the mask because an open that never waits may need it, yet the
        // descriptor handed out must not keep it: later reads have to block as usual.
        EXPECT_EQ(fcntl(fd, F_GETFL) & (O_NONBLOCK | O_ACCMODE), readWrite ? O_RDWR : O_RDONLY);
        // The descriptor must not pass to programs this process starts.
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        close(fd);
    }
    TFile file;
    EXPECT_TRUE(file.OpenRead(dir.Name("plain")));
    EXPECT_EQ(file.GetOpenFailure(), "");
}

TEST(FileWindow, ReadToBuf)
{
    TempDir dir;
    // Three full parts of 0x80000 bytes and a rest of 123, so the read has to loop and end with a
    // short part. The bytes put before and after the window would show up in the result if a read
    // left the window.
    const Bytes bytes = RandomBytes(0x80000 * 3 + 123, 12);
    WriteFile(dir.Path("big"), Concat(Bytes(77, 0xEE), Concat(bytes, Bytes(50, 0xDD))));
    struct Case
    {
        const char* name;
        long start;
        // 0 means no limit; any other value is an upper bound, cut to what the window still holds.
        unsigned long max;
        size_t expected;
    };
    const Case cases[] = {
        {"whole window", 0, 0, bytes.size()},
        {"limited", 0, 1000, 1000},
        {"exactly one part", 0, 0x80000, 0x80000},
        {"limit above the window", 0, bytes.size() + 10, bytes.size()},
        {"rest of the window", 600000, 0, bytes.size() - 600000},
    };
    for (const Case& c : cases)
    {
        TFile file;
        ASSERT_TRUE(file.OpenReadFromComposedFile(dir.Name("big"), "", 77, static_cast<long>(bytes.size())));
        file.Seek(static_cast<unsigned long>(c.start), wxFromStart);
        TMemoryBuffer buffer;
        // ReadToBuf replaces the content of the buffer: these three bytes must be gone afterwards.
        buffer.AppendData("old", 3);
        EXPECT_EQ(file.ReadToBuf(buffer, c.max), c.expected) << c.name;
        ASSERT_EQ(buffer.GetLen(), c.expected) << c.name;
        EXPECT_EQ(Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLen()),
                  Slice(bytes, static_cast<size_t>(c.start), c.expected))
            << c.name;
    }
}

// The FILE stream and the handle share one position, and the stream sees the window as if it were
// a whole file. Offsets of fseek and ftell therefore count from the window start, and SEEK_END
// means the window end.
TEST(FileWindowStream, StopsAtWindowEnd)
{
    ContainerFile container;
    TFile file;
    ASSERT_TRUE(file.OpenReadFromComposedFile(container.name, "", 1000, 10));
    FILE* stream = file.GetFilePointer();
    ASSERT_NE(stream, nullptr);
    // Asking again gives the same stream, not a second one.
    EXPECT_EQ(file.GetFilePointer(), stream);

    unsigned char bytes[500];
    EXPECT_EQ(fread(bytes, 1, sizeof bytes, stream), 10u);
    EXPECT_EQ(Bytes(bytes, bytes + 10), Slice(container.bytes, 1000, 10));
    EXPECT_TRUE(feof(stream));
    EXPECT_EQ(fgetc(stream), EOF);

    // Seeks of the stream are relative to the window.
    ASSERT_EQ(fseek(stream, 3, SEEK_SET), 0);
    EXPECT_EQ(ftell(stream), 3);
    EXPECT_EQ(fgetc(stream), container.bytes[1003]);
    // Position 4 after a seek to 3 and one byte: the stream must not read ahead, or the handle's
    // position would already be at the window end.
    EXPECT_EQ(file.GetPosition(), 4);
    ASSERT_EQ(fseek(stream, -2, SEEK_END), 0);
    EXPECT_EQ(fread(bytes, 1, sizeof bytes, stream), 2u);
    // Seeks before the window start are refused here, while the handle's own Seek clamps them to
    // 0.
    EXPECT_NE(fseek(stream, -1, SEEK_SET), 0);
    EXPECT_NE(fseek(stream, -20, SEEK_END), 0);

    // The handle's seeks move the stream too.
    file.Seek(0, wxFromStart);
    EXPECT_EQ(fgetc(stream), container.bytes[1000]);
    file.Seek(7, wxFromStart);
    EXPECT_EQ(fread(bytes, 1, sizeof bytes, stream), 3u);
    EXPECT_EQ(Bytes(bytes, bytes + 3), Slice(container.bytes, 1007, 3));

    file.Close();
    // The stream belongs to the handle and ends with it, so a pointer fetched earlier must not be
    // used after Close.
    EXPECT_EQ(file.GetFilePointer(), nullptr);
}

TEST(FileWindowStream, WholeFileAndReopen)
{
    ContainerFile container;
    TFile file;
    ASSERT_TRUE(file.OpenRead(container.name));
    FILE* stream = file.GetFilePointer();
    Bytes all(4000);
    EXPECT_EQ(fread(all.data(), 1, all.size(), stream), 2000u);
    all.resize(2000);
    EXPECT_EQ(all, container.bytes);
    // Reopening drops the old window stream and gives a new one.
    ASSERT_TRUE(file.OpenReadFromComposedFile(container.name, "", 10, 5));
    // Has to be fetched again after the reopening, as the earlier pointer is no longer valid.
    stream = file.GetFilePointer();
    EXPECT_EQ(fread(all.data(), 1, all.size(), stream), 5u);
}

// Writing goes to a temporary file that takes the target's place at Close. Until then readers see
// the old content, and the permissions of the old file have to be carried over to the new one.
TEST(FileWrite, ReplacesTargetOnlyOnClose)
{
    TempDir dir;
    WriteFile(dir.Path("save.xml"), {'o', 'l', 'd'});
    chmod(dir.Path("save.xml").c_str(), 0640);
    {
        TFile file;
        // There is no folder `sub`: the path is tidied before use, so the detour must not make the
        // open fail.
        ASSERT_TRUE(file.OpenWrite(dir.Name("sub/../save.xml")));
        EXPECT_EQ(file.GetMode(), TFile::eModeWrite);
        EXPECT_EQ(file.GetFileLength(), -1);
        EXPECT_EQ(file.GetPath().GetFullPath().utf8_string(), dir.Path("save.xml"));
        TMemoryBuffer buffer;
        buffer << "new content";
        ASSERT_TRUE(file.WriteFromBuf(buffer));
        // The text is written without a terminating zero or a length: 11 characters, 11 bytes.
        EXPECT_EQ(file.GetPosition(), 11);
        EXPECT_EQ(ReadFile(dir.Path("save.xml")), Bytes({'o', 'l', 'd'}));
        EXPECT_TRUE(file.Close());
    }
    const std::string text = "new content";
    EXPECT_EQ(ReadFile(dir.Path("save.xml")), Bytes(text.begin(), text.end()));
    struct stat info;
    ASSERT_EQ(stat(dir.Path("save.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")), {}), 1);
}

// The three ways to end a write: Discard drops the temporary file and keeps the old target, while
// Close and the destructor put the new one in place. Code that leaves a scope early after a
// partial write must therefore call Discard, or the partial file replaces the target.
TEST(FileWrite, DiscardKeepsOldFileAndDestructorCommits)
{
    TempDir dir;
    WriteFile(dir.Path("a.qor"), {'o', 'l', 'd'});
    {
        TFile file;
        ASSERT_TRUE(file.OpenWrite(dir.Name("a.qor")));
        ASSERT_TRUE(file.WriteMem("xyz!", 4));
        file.Discard();
        EXPECT_FALSE(file.IsOpened());
    }
    EXPECT_EQ(ReadFile(dir.Path("a.qor")), Bytes({'o', 'l', 'd'}));
    {
        TFile file;
        ASSERT_TRUE(file.OpenWrite(dir.Name("b.qor")));
        ASSERT_TRUE(file.WriteMem("xyz!", 4));
    }
    EXPECT_EQ(ReadFile(dir.Path("b.qor")), Bytes({'x', 'y', 'z', '!'}));
    TFile file;
    EXPECT_FALSE(file.OpenWrite(dir.Name("no/such/folder/c.qor")));
}

// A process that ended (or was killed) between writing a temporary file and
// renaming it into place left it behind; the next start removes such files
// of writers that no longer run, and nothing else: not a file of another
// target than the caller's own, of another user, changed within the last
// minutes, of a running writer, a link or a folder.
TEST(FileWrite, TemporaryFilesOfEndedWritersAreRemoved)
{
    TempDir dir;
    // The child ends at once and only serves to give a process number that no longer runs.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    // Without this wait the child would stay as a zombie, and its number would still count as an
    // existing process.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string gone = std::to_string(child);
    // Captures nothing, so that `+ownTarget` below can turn it into a plain function pointer.
    const auto ownTarget = [](const std::string& target) {
        return target == "save.dat" || target == "config.ini" || target == "bookmark01.dat";
    };
    // Sets the times to twice the age limit, well past it. AT_SYMLINK_NOFOLLOW ages the link
    // itself; otherwise its target would be changed and the link would stay new.
    const auto makeOld = [&](const std::string& name) {
        const timespec old[2] = {{time(nullptr) - 2 * kStaleReplacementSeconds, 0},
                                 {time(nullptr) - 2 * kStaleReplacementSeconds, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, dir.Path(name).c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << name;
    };
    // The form that is removed: a dot, the target's name, `.tmp`, the writer's process number, an
    // underscore and a counter.
    const std::string left[] = {".save.dat.tmp" + gone + "_0", ".config.ini.tmp" + gone + "_12"};
    // Process 1 always runs; the others are not a writer's temporary files
    // of the caller's own targets.
    const std::string kept[] = {".save.dat.tmp1_0",           "save.dat.tmp" + gone + "_0",
                                ".save.dat.tmp" + gone,         ".save.dat.tmp" + gone + "_x",
                                ".tmp" + gone + "_0",           "save.dat",
                                ".notes.txt.tmp" + gone + "_0", ".game.qor.tmp" + gone + "_1"};
    for (const std::string& name : left)
        WriteFile(dir.Path(name), {'x'});
    for (const std::string& name : kept)
        WriteFile(dir.Path(name), {'x'});
    // Just written: a writer of another process-number space may be at it.
    const std::string young = ".save.dat.tmp" + gone + "_3";
    WriteFile(dir.Path(young), {'x'});
    // A link to a file elsewhere, and a folder.
    WriteFile(dir.Path("elsewhere"), {'x'});
    const std::string link = ".save.dat.tmp" + gone + "_7";
    ASSERT_EQ(symlink(dir.Path("elsewhere").c_str(), dir.Path(link).c_str()), 0);
    const std::string folder = ".save.dat.tmp" + gone + "_9";
    std::filesystem::create_directory(dir.Path(folder));
    // Another user's (made so only where this process may give it away).
    const std::string others = ".config.ini.tmp" + gone + "_5";
    WriteFile(dir.Path(others), {'x'});
    // Succeeds only with enough rights. Where it fails, the file still belongs to this user and is
    // one more to remove, so the expected count below is 3 instead of 2.
    const bool givenAway = chown(dir.Path(others).c_str(), 65534, 65534) == 0;
    // Ageing comes after all the writing, since a write sets a new time. The young file is left
    // out on purpose, while the link, the folder and the other user's file are aged so that their
    // age cannot be what saves them.
    for (const std::string& name : left)
        makeOld(name);
    for (const std::string& name : kept)
        makeOld(name);
    for (const std::string& name : {link, folder, others, std::string("elsewhere")})
        makeOld(name);
    // A write of this process under way keeps its temporary file.
    TFile writing;
    ASSERT_TRUE(writing.OpenWrite(dir.Name("bookmark01.dat")));
    ASSERT_TRUE(writing.WriteMem("new", 3));

    EXPECT_EQ(RemoveStaleReplacementFiles(wxString::FromUTF8(dir.Root()), +ownTarget), givenAway ? 2 : 3);
    for (const std::string& name : left)
        EXPECT_FALSE(std::filesystem::exists(dir.Path(name))) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir.Path(name))) << name;
    // symlink_status looks at the link itself, where a plain exists would follow it to the file
    // elsewhere.
    for (const std::string& name : {young, link, std::string("elsewhere")})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.Path(name)))) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path(folder)));
    if (givenAway)
    {
        EXPECT_TRUE(std::filesystem::exists(dir.Path(others)));
    }
    EXPECT_TRUE(writing.Close());
    // The removal ran in the middle of this write and must not have taken its temporary file, or
    // the rename at Close would have failed.
    EXPECT_EQ(ReadFile(dir.Path("bookmark01.dat")), Bytes({'n', 'e', 'w'}));
    EXPECT_EQ(RemoveStaleReplacementFiles(wxString::FromUTF8(dir.Path("no-such-folder")), +ownTarget), 0);
}

// The way to write a header whose values are known only later: reserve its place, write the body,
// return and fill it in. Each long takes 4 bytes, so the header ends at 8 and the body at 12.
TEST(FileWrite, KeepPositionAndSeekBack)
{
    TempDir dir;
    TFile file;
    ASSERT_TRUE(file.OpenWrite(dir.Name("c.bin")));
    TMemoryBuffer placeholder;
    placeholder << 0L << 0L;
    ASSERT_TRUE(file.WriteFromBuf(placeholder));
    TMemoryBuffer body;
    body << "body";
    // With `true` the position goes back to where the write began, so it stays at 8 although the 4
    // body bytes are in the file.
    ASSERT_TRUE(file.WriteFromBuf(body, true));
    EXPECT_EQ(file.GetPosition(), 8);
    // Go back and fill in the placeholder, then append at the end.
    file.Seek(0, wxFromStart);
    TMemoryBuffer header;
    header << 7L << 12L;
    ASSERT_TRUE(file.WriteFromBuf(header));
    // The header write left the position at 8; without this seek the next byte would overwrite the
    // `b` of the body.
    file.Seek(0, wxFromEnd);
    EXPECT_EQ(file.GetPosition(), 12);
    ASSERT_TRUE(file.WriteMem("!", 1));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(dir.Path("c.bin")), Bytes({0, 0, 0, 7, 0, 0, 0, 12, 'b', 'o', 'd', 'y', '!'}));
}

// Copies the whole window whatever the position and without deciphering, even with a key and the
// encrypted flag set. The entry takes two full parts of 0x80000 bytes and a rest, with other bytes
// on both sides that must not be copied.
TEST(FileWrite, WriteToFileCopiesTheWindowAsStored)
{
    TempDir dir;
    const Bytes entry = RandomBytes(0x80000 * 2 + 99, 13);
    WriteFile(dir.Path("c.qor"), Concat(Bytes(33, 1), Concat(entry, Bytes(44, 2))));
    TFile file;
    ASSERT_TRUE(file.OpenReadFromComposedFile(dir.Name("c.qor"), "KEY", 33, static_cast<long>(entry.size())));
    file.SetContentFlags(eContentEncrypted);
    file.Seek(100, wxFromStart);
    ASSERT_TRUE(file.WriteToFile(dir.Name("out.bin")));
    EXPECT_EQ(ReadFile(dir.Path("out.bin")), entry);

    // A closed handle gives an empty target; a target that cannot be made fails.
    TFile closed;
    // The copy succeeds here, so a caller cannot tell a closed source from an empty one by the
    // result.
    ASSERT_TRUE(closed.WriteToFile(dir.Name("empty.bin")));
    EXPECT_TRUE(ReadFile(dir.Path("empty.bin")).empty());
    EXPECT_FALSE(file.WriteToFile(dir.Name("missing/out.bin")));
}

// A write that fails says why with the reason of the call that failed,
// whether the system refuses the bytes at once (a large write) or only when
// stdio hands on what it held (small writes, seen at the close), and later
// calls (the flush to disk, the close, the removal of the temporary file)
// neither hide it nor replace it. The previous file stays as it was, and
// no temporary file is left. The file system's own refusals (a full disk,
// a read-only one) are in the player's tests; the file size limit refuses
// a write in the same way on every machine, also for root.
TEST(FileWrite, AFailedWriteSaysTheReasonOfTheCallThatFailed)
{
    const std::string tooLarge = std::strerror(EFBIG);
    struct Case
    {
        const char* name;
        // The bytes are written in parts of this size.
        size_t part;
    };
    // 8192 bytes in one call pass the limit of 1024 at once, while parts of 16 bytes can sit in
    // the stdio buffer and fail later.
    for (const Case& c : {Case{"one large write", 8192}, Case{"small writes stdio holds", 16}})
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes previous = {'o', 'l', 'd'};
        WriteFile(dir.Path("save.dat"), previous);
        const Bytes bytes = RandomBytes(8192, 5);
        TLogCapture capture;
        TFile file;
        bool written = true;
        bool closed = true;
        {
            TFileSizeLimit limit(1024);
            ASSERT_TRUE(file.OpenWrite(dir.Name("save.dat")));
            for (size_t at = 0; at < bytes.size() && written; at += c.part)
                written = file.WriteMem(bytes.data() + at, static_cast<unsigned long>(c.part));
            closed = file.Close();
        }
        // Either call may be the one that reports the failure, depending on the buffering, so a
        // caller has to check both results.
        EXPECT_FALSE(written && closed);
        EXPECT_EQ(file.GetWriteFailure(), tooLarge);
        // One record for the whole failed write, although several later calls may fail too.
        EXPECT_EQ(capture.Count(eLogError), 1);
        EXPECT_TRUE(capture.Has(eLogError, "Failed to write file '" + dir.Path("save.dat") + "': " + tooLarge + "."));
        EXPECT_EQ(ReadFile(dir.Path("save.dat")), previous);
        EXPECT_EQ(FolderListing(dir.Root()), std::vector<std::string>{"save.dat"});
    }
    {
        SCOPED_TRACE("a file that cannot be created");
        TempDir dir;
        std::filesystem::create_directory(dir.Path("folder.dat"));
        TFile file;
        EXPECT_FALSE(file.OpenWrite(dir.Name("no/such/folder/save.dat")));
        EXPECT_EQ(file.GetWriteFailure(), std::strerror(ENOENT));
        // A folder as target is refused at the open. Otherwise the failure would come only with
        // the rename, after all the content was written.
        EXPECT_FALSE(file.OpenWrite(dir.Name("folder.dat")));
        EXPECT_EQ(file.GetWriteFailure(), std::strerror(EISDIR));
        // A write that works clears it.
        ASSERT_TRUE(file.OpenWrite(dir.Name("save.dat")));
        EXPECT_TRUE(file.GetWriteFailure().empty());
        EXPECT_TRUE(file.Close());
        EXPECT_TRUE(file.GetWriteFailure().empty());
    }
}

namespace
{

// Pastes `source` with `flags` after a three-byte prefix; returns the bytes
// the paste wrote and checks that the position advanced by all of them.
struct PasteResult
{
    bool ok;
    // Goes in as the size of the source and comes out as the size in the target, which differs for
    // the compressed forms.
    unsigned long stored;
    Bytes written;
};

// A null `source` stands for a file that does not exist; the paste then gets a name at which
// nothing was written.
PasteResult PasteSource(TempDir& dir, const Bytes* source, long flags, const wxString& key)
{
    if (source)
        WriteFile(dir.Path("source.bin"), *source);
    PasteResult result{false, source ? source->size() : 0, {}};
    TFile out;
    EXPECT_TRUE(out.OpenWrite(dir.Name("target.qor")));
    // Makes the paste start at position 3, so one that assumed the start of the file would damage
    // the prefix or give a wrong position.
    EXPECT_TRUE(out.WriteMem("PRE", 3));
    result.ok = out.PasteFile(dir.Name(source ? "source.bin" : "missing.bin"), key, flags, result.stored);
    const long position = out.GetPosition();
    EXPECT_TRUE(out.Close());
    const Bytes all = ReadFile(dir.Path("target.qor"));
    EXPECT_EQ(static_cast<size_t>(position), all.size());
    result.written = Bytes(all.begin() + 3, all.end());
    return result;
}

} // namespace

// The forms that keep the length, so `stored` must come back unchanged. The header flag enciphers
// the first 300 bytes, or all of a shorter file. The large source takes more than one part, and
// the cipher has to go on from part to part: starting it again at the second part would give other
// bytes than the single call that makes the expected value.
TEST(FilePaste, CopiedForms)
{
    const Bytes small = RandomBytes(100, 21);
    const Bytes medium = RandomBytes(1000, 22);
    const Bytes large = RandomBytes(0x80000 + 0x80000 / 2 + 7, 23);
    struct Case
    {
        const char* name;
        const Bytes* source;
        long flags;
        Bytes expected;
    };
    const Case cases[] = {
        {"plain", &medium, 0, medium},
        {"PNG header flag is copied unchanged", &medium, eContentPNGHeaderEncrypted, medium},
        {"header flag, 100 bytes: all enciphered", &small, eContentHeaderEncrypted, Ciphered(small, "KEY")},
        {"header flag, 1000 bytes: first 300", &medium, eContentHeaderEncrypted, Ciphered(medium, "KEY", 0, 300)},
        {"enciphered over several parts equals one call", &large, eContentEncrypted, Ciphered(large, "KEY")},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        const PasteResult result = PasteSource(dir, c.source, c.flags, "KEY");
        EXPECT_TRUE(result.ok) << c.name;
        EXPECT_EQ(result.stored, c.source->size()) << c.name;
        EXPECT_TRUE(result.written == c.expected) << c.name;
    }
}

TEST(FilePaste, CompressedWhole)
{
    const Bytes text = DocumentBytes(300000);
    for (long flags : {long(eContentCompressed), long(eContentCompressed | eContentEncrypted)})
    {
        TempDir dir;
        const PasteResult result = PasteSource(dir, &text, flags, "KEY");
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.stored, result.written.size());
        // Compression comes first and the cipher second, so a reader has to decipher before it
        // uncompresses.
        const Bytes expected = flags & eContentEncrypted ? Ciphered(Packed(text), "KEY") : Packed(text);
        EXPECT_TRUE(result.written == expected) << flags;
    }
}

// The stream is a row of chunks, each with its raw length, its packed length and the packed bytes,
// closed by a fixed mark of 8 bytes. A raw chunk holds at most 2 MiB, so 5 MiB split into 2 + 2 +
// 1. An empty source gives the closing mark alone.
TEST(FilePaste, ChunkedForms)
{
    const Bytes empty;
    const Bytes fiveMiB = DocumentBytes(5 * 1024 * 1024, 3);
    struct Case
    {
        const Bytes* source;
        long flags;
        std::vector<uint32_t> rawLengths;
    };
    const Case cases[] = {
        {&empty, eContentCompressedChunks, {}},
        {&fiveMiB, eContentCompressedChunks, {0x200000, 0x200000, 0x100000}},
        {&fiveMiB, eContentCompressedChunks | eContentEncrypted, {0x200000, 0x200000, 0x100000}},
        // Flag 0x10 wins over 0x01.
        {&fiveMiB, eContentCompressedChunks | eContentCompressed, {0x200000, 0x200000, 0x100000}},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        const PasteResult result = PasteSource(dir, c.source, c.flags, "KEY");
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.stored, result.written.size());

        // Walk the chunks: raw lengths, packed bytes (enciphered per chunk).
        size_t at = 0;
        for (uint32_t raw : c.rawLengths)
        {
            ASSERT_LE(at + 8, result.written.size());
            EXPECT_EQ(ReadBE32(&result.written[at]), raw);
            const uint32_t packed = ReadBE32(&result.written[at + 4]);
            Bytes chunk = Slice(result.written, at + 8, packed);
            if (c.flags & eContentEncrypted)
                chunk = Ciphered(chunk, "KEY");
            TMemoryBuffer buffer;
            buffer.AppendData(chunk.data(), chunk.size());
            ASSERT_TRUE(buffer.Uncompress(raw));
            EXPECT_EQ(buffer.GetLen(), raw);
            at += 8 + packed;
        }
        // The mark must be all that is left: a chunk too many or stray bytes after it would fail
        // here.
        EXPECT_EQ(Slice(result.written, at, result.written.size() - at),
                  Bytes({0xFF, 0xEE, 0xFF, 0xEE, 0, 0, 0, 0}));
        if (c.source->empty())
        {
            EXPECT_EQ(result.stored, 8u);
        }
    }
}

// The chunked form must not write its closing mark either, as that would pass for a valid empty
// entry.
TEST(FilePaste, MissingSourceWritesNothing)
{
    for (long flags : {0L, long(eContentCompressed), long(eContentCompressedChunks), long(eContentEncrypted)})
    {
        TempDir dir;
        const PasteResult result = PasteSource(dir, nullptr, flags, "KEY");
        EXPECT_FALSE(result.ok) << flags;
        EXPECT_TRUE(result.written.empty()) << flags;
    }
}

// PasteData works on the caller's buffer itself and leaves the stored form in it. A caller that
// still needs the plain data has to copy it first, and pasting the same buffer again would
// encipher or compress it twice.
TEST(FilePaste, DataForms)
{
    const Bytes text = DocumentBytes(20000);
    struct Case
    {
        const char* name;
        long flags;
        Bytes expected;
        bool storedChanges;
    };
    const Case cases[] = {
        {"plain", 0, text, false},
        {"enciphered", eContentEncrypted, Ciphered(text, "KEY"), false},
        {"compressed", eContentCompressed, Packed(text), true},
        {"compressed and enciphered", eContentCompressed | eContentEncrypted, Ciphered(Packed(text), "KEY"), true},
        {"header enciphered", eContentHeaderEncrypted, Ciphered(text, "KEY", 0, 300), false},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        TMemoryBuffer buffer;
        buffer.AppendData(text.data(), text.size());
        // Preset to the plain size: only the compressing forms have to set a new value.
        unsigned long stored = text.size();
        TFile out;
        ASSERT_TRUE(out.OpenWrite(dir.Name("t")));
        ASSERT_TRUE(out.PasteData(buffer, "KEY", c.flags, stored)) << c.name;
        EXPECT_EQ(out.GetPosition(), static_cast<long>(c.expected.size())) << c.name;
        ASSERT_TRUE(out.Close());
        EXPECT_TRUE(ReadFile(dir.Path("t")) == c.expected) << c.name;
        // The caller's buffer keeps the stored form.
        EXPECT_TRUE(Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLen()) == c.expected) << c.name;
        EXPECT_EQ(stored, c.storedChanges ? c.expected.size() : text.size()) << c.name;
    }
}

// Reads back what was written, across a chunk border: 3 MiB make a chunk of 2 MiB and one of 1
// MiB. `stored` starts at 0 here, so the full size including lengths and closing mark must come
// from the paste.
TEST(FilePaste, DataAsChunkedStream)
{
    TempDir dir;
    const Bytes text = DocumentBytes(3 * 1024 * 1024);
    TMemoryBuffer buffer;
    buffer.AppendData(text.data(), text.size());
    unsigned long stored = 0;
    TFile out;
    ASSERT_TRUE(out.OpenWrite(dir.Name("t")));
    ASSERT_TRUE(out.PasteData(buffer, "KEY", eContentCompressedChunks | eContentEncrypted, stored));
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(stored, ReadFile(dir.Path("t")).size());

    TFile in;
    ASSERT_TRUE(in.OpenReadFromComposedFile(dir.Name("t"), "KEY", 0, static_cast<long>(stored)));
    // The stream does not say whether it is enciphered; the reading handle has to be given the
    // same flags and key as the paste.
    in.SetContentFlags(eContentCompressedChunks | eContentEncrypted);
    TMemoryBuffer back;
    ASSERT_TRUE(ReadChunkedStream(in, back));
    EXPECT_TRUE(Bytes(back.GetData(), back.GetData() + back.GetLen()) == text);
}

// Both calls do the same thing, because the cipher is its own inverse: DecryptHeader on plain
// bytes enciphers them and EncryptHeader brings them back. The file is changed in place, so one
// call too many leaves it enciphered.
TEST(FileHeaderCipher, TwiceRestoresAndOnlyFirst300Change)
{
    struct Case
    {
        size_t size;
        size_t changed;
    };
    for (const Case& c : {Case{200, 200}, Case{300, 300}, Case{1000, 300}, Case{1, 1}})
    {
        TempDir dir;
        const Bytes original = RandomBytes(c.size, static_cast<unsigned>(c.size));
        WriteFile(dir.Path("movie.qv"), original);
        ASSERT_TRUE(TFile::DecryptHeader(dir.Name("movie.qv"), "MOVIE7KY"));
        EXPECT_EQ(ReadFile(dir.Path("movie.qv")), Ciphered(original, "MOVIE7KY", 0, c.changed)) << c.size;
        ASSERT_TRUE(TFile::EncryptHeader(dir.Name("movie.qv"), "MOVIE7KY"));
        EXPECT_EQ(ReadFile(dir.Path("movie.qv")), original) << c.size;
    }
    TempDir dir;
    WriteFile(dir.Path("empty"), {});
    // An empty file has no header to change and counts as a failure, just like a missing one.
    EXPECT_FALSE(TFile::DecryptHeader(dir.Name("empty"), "K"));
    EXPECT_FALSE(TFile::DecryptHeader(dir.Name("missing"), "K"));
    if (geteuid() != 0) // root may write read-only files
    {
        WriteFile(dir.Path("ro"), {1, 2, 3});
        chmod(dir.Path("ro").c_str(), 0444);
        EXPECT_FALSE(TFile::DecryptHeader(dir.Name("ro"), "K"));
        EXPECT_EQ(ReadFile(dir.Path("ro")), Bytes({1, 2, 3}));
    }
}

TEST(FileInfo, PathsAndTimes)
{
    TempDir dir;
    WriteFile(dir.Path("f"), {1});
    const wxDateTime time = TFile::GetFileTime(dir.Name("f"));
    ASSERT_TRUE(time.IsValid());
    EXPECT_LE(std::abs((wxDateTime::Now() - time).GetSeconds().ToLong()), 60);
    EXPECT_FALSE(TFile::GetFileTime(dir.Name("missing")).IsValid());

    TFile file;
    file.SetOriginalPath(wxFileName(wxString("pics\\scene\\room.png#s#001#00004#")));
    EXPECT_EQ(file.GetOriginalPath().GetFullPath(), "pics/scene/room.png#s#001#00004#");
    // Backslashes are taken as folder separators. The name ends at the dot, so the `#` suffix
    // belongs to the extension and does not disturb the name.
    EXPECT_EQ(file.GetOriginalPath().GetName(), "room");

    file.SetContentFlags(eContentCompressedChunks | eContentEncrypted);
    EXPECT_TRUE(file.IsContentCompressedChunks());
    EXPECT_TRUE(file.IsContentEncrypted());
    // The chunked form has a flag of its own and does not count as compressed, so code that
    // handles both has to ask for both.
    EXPECT_FALSE(file.IsContentCompressed());
    EXPECT_FALSE(file.IsPNGHeaderEncrypted());
}

// The extension `.qpb`, in lower case only, is enough whatever the content. With other names the
// first four bytes must be QBIN, and a file shorter than that is not binary.
TEST(QpfFile, CheckBinary)
{
    struct Case
    {
        const char* name;
        Bytes content;
        bool binary;
    };
    const Case cases[] = {
        {"p.qpb", {'<', '?', 'x', 'm', 'l'}, true},
        {"p.QPB", {'<', '?', 'x', 'm', 'l'}, false},
        {"p.xml", {'Q', 'B', 'I', 'N', '0', 0, 0, 0}, true},
        {"p.xml", {'Q', 'B', 'I', 'N'}, true},
        {"p.xml", {'Q', 'B', 'I'}, false},
        {"p.xml", {'q', 'b', 'i', 'n'}, false},
        {"p.xml", {}, false},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        WriteFile(dir.Path(c.name), c.content);
        TQpfFile file;
        ASSERT_TRUE(file.OpenRead(dir.Name(c.name)));
        EXPECT_EQ(file.CheckBinary(), c.binary) << c.name;
        EXPECT_EQ(file.IsBinary(), c.binary) << c.name;
        // The next read starts where it did before the check.
        EXPECT_EQ(file.GetPosition(), 0) << c.name;
        unsigned char first;
        if (!c.content.empty())
        {
            ASSERT_TRUE(file.ReadByte(first));
            EXPECT_EQ(first, c.content[0]);
        }
    }

    // Inside a container window the check reads only the window.
    TempDir dir;
    WriteFile(dir.Path("c.qor"), {'x', 'Q', 'B', 'I', 'N'});
    TQpfFile file;
    // The window holds only QBI; the N that would complete the mark lies just behind it in the
    // container.
    ASSERT_TRUE(file.OpenReadFromComposedFile(dir.Name("c.qor"), "", 1, 3));
    EXPECT_FALSE(file.CheckBinary());
    ASSERT_TRUE(file.OpenReadFromComposedFile(dir.Name("c.qor"), "", 1, 4));
    // The handle is reused, so the answer from the smaller window must not stick.
    EXPECT_TRUE(file.CheckBinary());
}

// The minimum is included and the maximum is not: 163 passes 100 to 164 but fails 100 to 163. A
// maximum of -1 means no upper limit, while a minimum of -1 is an ordinary number, which a version
// of -1 just reaches.
TEST(QpfFile, GetVersionOk)
{
    struct Case
    {
        int version;
        int min, max;
        bool ok;
    };
    const Case cases[] = {
        {163, 99, -1, true},   {163, 100, 163, false}, {163, 100, 164, true}, {163, 163, -1, true},
        {163, 164, -1, false}, {-1, 0, -1, false},     {-1, -1, -1, true},    {99, 99, 100, true},
    };
    for (const Case& c : cases)
    {
        TQpfFile file;
        // The write version is far from the tested ranges, so using it by mistake would change
        // several of the results.
        file.SetVersion(c.version, 12345);
        EXPECT_EQ(file.GetVersionOk(c.min, c.max), c.ok) << c.version << " " << c.min << " " << c.max;
    }
    // Open for writing, the write version decides.
    TempDir dir;
    TQpfFile file;
    file.SetVersion(99, 163);
    EXPECT_FALSE(file.GetVersionOk(100, -1));
    ASSERT_TRUE(file.OpenWrite(dir.Name("out.xml")));
    EXPECT_TRUE(file.GetVersionOk(100, -1));
    file.Close();
    // After Close the read version 99 counts again, so the answer depends on the state of the
    // handle at the time of the call.
    EXPECT_FALSE(file.GetVersionOk(100, -1));
    EXPECT_FALSE(file.IsSaveGame());
    file.SetSaveGame(true);
    EXPECT_TRUE(file.IsSaveGame());
}

TEST(FileWindow, ExtremeSeeksStayRepresentable)
{
    // Offsets a decoder takes from a damaged file may be anything; the
    // stream position (window offset + position) must never overflow.
    ContainerFile container;
    TFile file;
    ASSERT_TRUE(file.OpenReadFromComposedFile(container.name, "", 1000, 10));
    file.Seek(static_cast<unsigned long>(LONG_MAX), wxFromStart);
    // The window starts at 1000, so the position may be at most LONG_MAX - 1000 for the sum of
    // both to fit a long.
    EXPECT_LE(file.GetPosition(), LONG_MAX - 1000);
    unsigned char byte;
    EXPECT_EQ(file.ReadMem(&byte, 1), 0u);
    // The length minus LONG_MIN does not fit a long, so a plain subtraction would overflow; the
    // result must still not be negative.
    file.Seek(static_cast<unsigned long>(LONG_MIN), wxFromEnd);
    EXPECT_GE(file.GetPosition(), 0);

    FILE* stream = file.GetFilePointer();
    ASSERT_NE(stream, nullptr);
    // Adding the window offset of 1000 to this position would overflow, so the stream has to
    // refuse it. The refused seek must leave the stream usable, which the next two lines check.
    EXPECT_NE(fseeko(stream, LLONG_MAX - 5, SEEK_SET), 0);
    EXPECT_EQ(fseeko(stream, 3, SEEK_SET), 0);
    EXPECT_EQ(fgetc(stream), container.bytes[1003]);
}
