// The container tool: pack, list and cat round trips, keys, and the errors
// and exit codes of bad input.
#include "qortool.h"
#include "qortool_test_support.h"

#include "baselib/byteorder.h"
#include "baselib/file_test_support.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "baselib/md5.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

using namespace filetest;
using namespace qortooltest;

namespace
{

// Drives the container tool from its command line: each test writes source files into a temporary
// directory, packs them, reads the container back with list or cat, and compares exit codes,
// output text and bytes. Most checks go through RunTool, which yields the exit code and the two
// output streams; the last test starts the real executable through a shell instead. Exit code 2
// stands for a command line that cannot be used, 1 for a file, key or entry that fails. Some tests
// also patch container bytes directly, so they depend on the file layout and on the index cipher
// being its own inverse.
std::string AsText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Fixture shared by the tests. GoogleTest builds a new one for each test, so every test has its
// own directory and can reuse names such as "a.txt" or "k.qor".
class QorToolTest : public ::testing::Test
{
protected:
    TempDir dir;

    // Writes the file and returns its full path, so a caller can append a flag suffix such as
    // ":0x03" to the result and pass it straight to pack.
    std::string Source(const std::string& name, const Bytes& bytes)
    {
        WriteFile(dir.Path(name), bytes);
        return dir.Path(name);
    }
};

} // namespace

TEST_F(QorToolTest, PackListCatRoundTrip)
{
    // Random bytes with only two fields set: a PNG holds its width at byte 16 and its height at
    // byte 20, both big-endian, so this reads as 800 by 600. The rest is no valid picture.
    Bytes png = RandomBytes(120, 1);
    WriteBE32(png.data() + 16, 800);
    WriteBE32(png.data() + 20, 600);
    struct Case
    {
        // The flags are the suffix as typed, the value is the number list must report for it.
        // Suffixes are given in decimal and in hex: ":16" comes back as 0x10, ":0x12" is 0x10 and
        // 2 together.
        const char* name;
        const char* flags;
        long value;
        Bytes bytes;
    };
    // Order matters: a case's position is its entry index, and hall.png at position 11 is expected
    // as "#00011#" in the pack output. The two empty files check that zero bytes survive with and
    // without compression and still count as separate entries. "odd:name.txt" has a colon that
    // must stay part of the name, as no number follows it.
    const std::vector<Case> cases = {
        {"plain.bin", "", 0, RandomBytes(100, 2)},
        {"empty.bin", ":0", 0, {}},
        {"zip.xml", ":1", 1, DocumentBytes(30000, 3)},
        {"zipcipher.xml", ":0x03", 3, DocumentBytes(20000, 4)},
        {"emptyzip.xml", ":1", 1, {}},
        {"cipher.bin", ":2", 2, RandomBytes(700, 5)},
        {"head.ogv", ":0x4", 4, RandomBytes(1000, 6)},
        {"headzip.xml", ":5", 5, DocumentBytes(2000, 10)},
        {"headcipher.bin", ":6", 6, RandomBytes(500, 11)},
        {"chunks.xml", ":16", 16, DocumentBytes(3 * 1024 * 1024, 7)},
        {"chunkcipher.xml", ":0x12", 0x12, DocumentBytes(100000, 8)},
        {"hall.png", ":0x08", 8, png},
        {"odd:name.txt", "", 0, RandomBytes(10, 9)},
    };
    std::vector<std::string> args = {"pack", dir.Path("game.qor")};
    for (const Case& c : cases)
        args.push_back(Source(c.name, c.bytes) + c.flags);
    const Result packed = RunTool(args);
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_NE(packed.out.find("Wrote '" + dir.Path("game.qor") + "' with 13 entries\n"), std::string::npos);
    EXPECT_NE(packed.out.find(dir.Path("hall.png#q#-01#00011#")), std::string::npos);

    const Result listed = RunTool({"list", dir.Path("game.qor")});
    ASSERT_EQ(listed.code, 0) << listed.err;
    std::istringstream lines(listed.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Container '" + dir.Path("game.qor") + "': 13 entries");
    std::getline(lines, line);
    EXPECT_EQ(line, "entry        offset      stored  uncompressed  flags");
    // The first entry's data begins after 14 fixed bytes and 16 index bytes per entry: 14 + 16 *
    // 13 = 222. Adding each stored size afterwards checks that entries lie back to back, in the
    // order packed.
    long expectedOffset = 14 + 16 * 13;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream fields(line);
        long index, offset, stored, uncompressed;
        std::string flags;
        fields >> index >> offset >> stored >> uncompressed >> flags;
        EXPECT_EQ(index, static_cast<long>(i));
        EXPECT_EQ(offset, expectedOffset) << cases[i].name;
        EXPECT_EQ(uncompressed, static_cast<long>(cases[i].bytes.size())) << cases[i].name;
        // The flags are compared as text, padded to two hex digits, so value 1 must be listed as
        // "0x01".
        char expectedFlags[8];
        snprintf(expectedFlags, sizeof expectedFlags, "0x%02lx", cases[i].value);
        EXPECT_EQ(flags, expectedFlags) << cases[i].name;
        expectedOffset += stored;

        std::vector<std::string> cat = {"cat", dir.Path("game.qor"), std::to_string(i)};
        // Only the entry with flag 0x08 needs a name to be read. The first attempt deliberately
        // gives the wrong case, "Hall".
        if (cases[i].value == 8)
            cat.insert(cat.end(), {"--name", "/authoring/Hall.png"});
        const Result content = RunTool(cat);
        EXPECT_EQ(content.code, 0) << cases[i].name << ": " << content.err;
        // The name is case-sensitive as a key: the right one is "hall".
        if (cases[i].value == 8)
        {
            // A wrong name is not reported: the exit code above is still 0, and only the bytes
            // come out different.
            EXPECT_NE(content.out, AsText(cases[i].bytes));
            // The name is the last argument, so replacing the back of the vector repeats the same
            // command with the right one. The bare file name is enough, although the file was
            // packed by its full path.
            cat.back() = "hall.png";
            EXPECT_EQ(RunTool(cat).out, AsText(cases[i].bytes)) << cases[i].name;
        }
        else
        {
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing both contents, which
            // reach 3 MB for chunks.xml.
            EXPECT_TRUE(content.out == AsText(cases[i].bytes)) << cases[i].name;
        }
    }
    // No line may follow the last entry, so a listing with extra rows fails here.
    EXPECT_FALSE(std::getline(lines, line));
}

// Also covers where options may stand: the key is given before the command, between command and
// operands, and after them, both as "--key X" and as "--key=X".
TEST_F(QorToolTest, KeysAndTypes)
{
    const std::string file = Source("a.txt", {'a', 'b'});
    ASSERT_EQ(RunTool({"--key", "MYKEY", "pack", dir.Path("k.qor"), file + ":2"}).code, 0);
    const Result wrongKey = RunTool({"list", dir.Path("k.qor")});
    EXPECT_EQ(wrongKey.code, 1);
    EXPECT_NE(wrongKey.err.find("cannot be read as a container with the main-container key or the savegame "
                                "password (give its key with --key)"),
              std::string::npos)
        << wrongKey.err;
    const Result givenWrongKey = RunTool({"list", dir.Path("k.qor"), "--key=OTHER"});
    EXPECT_EQ(givenWrongKey.code, 1);
    // The newline in the expected text matters: with a key given, the message must end there,
    // without the hint to use --key.
    EXPECT_NE(givenWrongKey.err.find("cannot be read as a container with this key\n"), std::string::npos);
    EXPECT_EQ(RunTool({"list", dir.Path("k.qor"), "--key=MYKEY"}).code, 0);
    EXPECT_EQ(RunTool({"cat", "--key", "MYKEY", dir.Path("k.qor"), "0"}).out, "ab");

    // An empty key stores the index plain.
    ASSERT_EQ(RunTool({"pack", "--key=", dir.Path("plain.qor"), file}).code, 0);
    // The index starts at byte 8, after two 4-byte fields, and opens with the letters "HDR".
    // Finding them readable shows that no cipher was applied.
    const Bytes plain = ReadFile(dir.Path("plain.qor"));
    EXPECT_EQ(AsText(Bytes(plain.begin() + 8, plain.begin() + 11)), "HDR");

    // The default key is the main-container key.
    ASSERT_EQ(RunTool({"pack", dir.Path("d.qor"), file}).code, 0);
    const Bytes packed = ReadFile(dir.Path("d.qor"));
    Bytes index(packed.begin() + 8, packed.begin() + 11);
    // Applying the cipher a second time with the same key restores the plain bytes. It works from
    // the start of the index, so the first three bytes can be deciphered without the rest.
    TContainerCipher(TKeySettings::kDefaultMainContainerKey).Apply(index.data(), index.size());
    EXPECT_EQ(AsText(index), "HDR");

    // Type and number decide the extension.
    const Result scene = RunTool({"pack", "--type", "s", "--number", "4", dir.Path("scenes.x"), file});
    ASSERT_EQ(scene.code, 0) << scene.err;
    // The given extension is replaced: "scenes.x" with type s and number 4 becomes "scenes.qs004",
    // the number padded to three digits. Type g, used next, keeps the name as given.
    EXPECT_NE(scene.out.find("Wrote '" + dir.Path("scenes.qs004") + "'"), std::string::npos);
    EXPECT_NE(scene.out.find("a.txt#s#004#00000#"), std::string::npos);
    const Result savegame = RunTool({"pack", "--type=g", dir.Path("slot.sav"), file});
    ASSERT_EQ(savegame.code, 0);
    EXPECT_EQ(RunTool({"cat", dir.Path("slot.sav"), "0"}).out, "ab");

    // A container of the player's savegame password (as the player writes
    // its savegames) is read without a key; a key given is the only one
    // tried.
    const std::string password = TKeySettings().GetSavegamePassword().utf8_string();
    ASSERT_EQ(RunTool({"pack", "--type=g", "--key", password, dir.Path("savegame01.dat"), file + ":2"}).code, 0);
    const Result listed = RunTool({"list", dir.Path("savegame01.dat")});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_NE(listed.out.find("1 entry"), std::string::npos) << listed.out;
    // Searching the listing for the password itself guards against the tool showing which key
    // opened the container.
    EXPECT_EQ(listed.out.find(password), std::string::npos) << "the key is never printed";
    EXPECT_EQ(RunTool({"cat", dir.Path("savegame01.dat"), "0"}).out, "ab");
    EXPECT_EQ(RunTool({"list", "--key", TKeySettings::kDefaultMainContainerKey, dir.Path("savegame01.dat")}).code,
              1);
}

TEST_F(QorToolTest, BadInput)
{
    const std::string file = Source("a.txt", {'a'});
    const std::string png = Source("p.png", RandomBytes(40, 1));
    ASSERT_EQ(RunTool({"pack", dir.Path("ok.qor"), file, png + ":8"}).code, 0);
    WriteFile(dir.Path("junk.qor"), {'n', 'o', 'p', 'e'});
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // The code depends on where the problem is found. "1x" is no number and gives 2, while "-1"
    // parses, is looked up in the container and gives 1. Flags ":9" are 8 and 1 together, which is
    // refused because 8 must stand alone.
    const Case cases[] = {
        {"no arguments", {}, 2, "usage: qortool"},
        {"unknown command", {"unpack", "x"}, 2, "unknown command 'unpack'"},
        {"unknown option", {"--loud", "list", "x"}, 2, "unknown option '--loud'"},
        {"option without value", {"list", "x", "--key"}, 2, "option --key needs a value"},
        {"list without container", {"list"}, 2, "list takes one container"},
        {"list of a missing file", {"list", dir.Path("missing.qor")}, 1, "cannot be read: No such file"},
        {"list of a non-container", {"list", dir.Path("junk.qor")}, 1, "is not a container file"},
        {"cat index not a number", {"cat", dir.Path("ok.qor"), "one"}, 2, "cat takes a container and an entry"},
        {"cat index with junk", {"cat", dir.Path("ok.qor"), "1x"}, 2, "cat takes a container and an entry"},
        {"cat index out of range", {"cat", dir.Path("ok.qor"), "2"}, 1, "has no entry 2 (it has 2)"},
        {"cat negative index", {"cat", dir.Path("ok.qor"), "-1"}, 1, "has no entry -1"},
        {"cat picture without name", {"cat", dir.Path("ok.qor"), "1"}, 1, "give the name with --name"},
        {"pack without files is fine", {"pack", dir.Path("empty.qor")}, 0, ""},
        {"pack without output", {"pack"}, 2, "pack takes an output file"},
        {"pack of a missing file", {"pack", dir.Path("x.qor"), dir.Path("gone.txt")}, 1,
         "gone.txt' cannot be read: No such file or directory\n"},
        {"pack with unknown flags", {"pack", dir.Path("x.qor"), file + ":0x40"}, 2, "unknown content flags 0x40"},
        {"pack with 0x08 and more", {"pack", dir.Path("x.qor"), png + ":9"}, 2, "flag 0x08 is used on its own"},
        {"pack with a bad type", {"pack", "--type", "z", dir.Path("x.qor"), file}, 2, "pack takes"},
        {"pack with a bad number", {"pack", "--number", "1000", dir.Path("x.qor"), file}, 2, "pack takes"},
    };
    for (const Case& c : cases)
    {
        const Result result = RunTool(c.args);
        EXPECT_EQ(result.code, c.code) << c.name;
        // An empty message matches any text, so the successful case checks its exit code only.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
    }
    // Five cases name x.qor as their output and all fail, so none of them may leave a file behind.
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(dir.Path("x.qor"))));
}

// Asking for help is not a usage error: the usage goes to standard output and
// the exit code is 0, wherever "--help" stands among the arguments; after
// "--" it is a word like any other.
TEST_F(QorToolTest, HelpPrintsTheUsageAndSucceeds)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
    };
    // No x.qor is created here; the empty error output expected below shows that help is answered
    // before a missing container can be reported.
    const Case cases[] = {
        {"the option alone", {"--help"}},
        {"the command", {"help"}},
        {"the option before a command", {"--help", "list", "x.qor"}},
        {"the option after a command", {"cat", "x.qor", "--help"}},
        {"the option beside another option", {"--key", "k", "--help"}},
    };
    for (const Case& c : cases)
    {
        const Result result = RunTool(c.args);
        EXPECT_EQ(result.code, 0) << c.name << ": " << result.err;
        // Searching backwards from position 0 can only match at the start, so nothing may be
        // printed ahead of the usage.
        EXPECT_EQ(result.out.rfind("usage: qortool", 0), 0u) << c.name << ": " << result.out;
        EXPECT_NE(result.out.find("--help"), std::string::npos) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
    }
    const Result word = RunTool({"--", "--help"});
    EXPECT_EQ(word.code, 2);
    EXPECT_NE(word.err.find("unknown command '--help'"), std::string::npos) << word.err;
}

TEST_F(QorToolTest, DamagedEntriesAreRefused)
{
    const std::string doc = Source("doc.xml", DocumentBytes(5000, 1));
    // The source is given first with flag 1 and then without flags. The one entry that remains is
    // the compressed one, which the unpacking checks below rely on.
    ASSERT_EQ(RunTool({"pack", dir.Path("zip.qor"), doc + ":1", doc}).code, 0);
    Bytes file = ReadFile(dir.Path("zip.qor"));
    const wxString key = TKeySettings::kDefaultMainContainerKey;
    // The same source packed twice shares one entry.
    ASSERT_EQ(ReadBE32(file.data() + 4), 1u);

    // Claim an uncompressed length far beyond what the bytes can unpack to.
    TContainerCipher cipher(key);
    // With one entry the enciphered index is 6 + 16 = 22 bytes from byte 8. It has to be
    // deciphered, changed and enciphered again over exactly that range, or the tool could no
    // longer read the index.
    cipher.Apply(file.data() + 8, 22);
    // Byte 19 of the file: 8 to the index, 3 for "HDR", then 8 into the entry, where its
    // uncompressed length is stored big-endian. 0x7FFFFFFF is the 2147483647 expected in the
    // message.
    WriteBE32(file.data() + 8 + 3 + 8, 0x7FFFFFFF);
    cipher.Apply(file.data() + 8, 22);
    WriteFile(dir.Path("zip.qor"), file);
    const Result huge = RunTool({"cat", dir.Path("zip.qor"), "0"});
    EXPECT_EQ(huge.code, 1);
    EXPECT_NE(huge.err.find("does not unpack to its listed length 2147483647"), std::string::npos);

    // Damage the compressed bytes themselves.
    cipher.Apply(file.data() + 8, 22);
    // Puts the true length back first, so the next failure can only come from the damaged data.
    WriteBE32(file.data() + 8 + 3 + 8, 5000);
    cipher.Apply(file.data() + 8, 22);
    // The data starts at 14 + 16 = 30, so these are its eleventh and twelfth bytes. Flipping every
    // bit guarantees that both really change.
    file[40] ^= 0xFF;
    file[41] ^= 0xFF;
    WriteFile(dir.Path("zip.qor"), file);
    EXPECT_EQ(RunTool({"cat", dir.Path("zip.qor"), "0"}).code, 1);

    // A damaged chunked stream.
    ASSERT_EQ(RunTool({"pack", dir.Path("chunk.qor"), doc + ":16"}).code, 0);
    Bytes chunked = ReadFile(dir.Path("chunk.qor"));
    // The fifth byte of the stored stream, which begins at byte 30. Entry data lies outside the
    // enciphered index, so it can be changed directly.
    chunked[14 + 16 + 4] = 0x7F;
    WriteFile(dir.Path("chunk.qor"), chunked);
    const Result broken = RunTool({"cat", dir.Path("chunk.qor"), "0"});
    EXPECT_EQ(broken.code, 1);
    EXPECT_NE(broken.err.find("damaged chunked stream"), std::string::npos);
}

// Runs the built program, which also covers its real exit status and what reaches the two streams.
// Without QORTOOL in the environment the test is skipped, not failed.
TEST_F(QorToolTest, TheExecutable)
{
    const char* tool = std::getenv("QORTOOL");
    if (!tool)
        GTEST_SKIP() << "QORTOOL is not set (run through ctest)";
    const std::string file = Source("hello.txt", {'h', 'i', '\n'});
    // Each run overwrites "out" and "err", so they must be read before the next call. The
    // arguments reach the shell unquoted, so paths and keys must not contain spaces or shell
    // characters.
    auto run = [&](const std::string& arguments) {
        const std::string command = std::string(tool) + " " + arguments + " >" + dir.Path("out") + " 2>" +
                                    dir.Path("err");
        const int status = std::system(command.c_str());
        // A program ended by a signal gives -1, which matches no expected code, so a crash cannot
        // pass for an ordinary failure.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("pack " + dir.Path("t.qor") + " " + file + ":0x3"), 0);
    EXPECT_EQ(run("cat " + dir.Path("t.qor") + " 0"), 0);
    // The whole output is compared, so cat may write nothing besides the entry's bytes.
    EXPECT_EQ(AsText(ReadFile(dir.Path("out"))), "hi\n");
    // A failure is one line on standard error, the tool's own, without the
    // library's records (with --verbose: those too, without time stamps).
    EXPECT_EQ(run("list " + dir.Path("junk")), 1);
    EXPECT_EQ(AsText(ReadFile(dir.Path("err"))), "qortool: '" + dir.Path("junk") + "' cannot be read: No such file or directory\n");
    EXPECT_EQ(run("list --verbose " + dir.Path("junk")), 1);
    EXPECT_EQ(AsText(ReadFile(dir.Path("err"))),
              "qortool: Failed to initialize the composed file '" + dir.Path("junk") + "': No such file or directory.\n" +
                  "qortool: '" + dir.Path("junk") + "' cannot be read: No such file or directory\n");
    // The savegame password reads a savegame without a word about the
    // main-container key that did not.
    const std::string password = TKeySettings().GetSavegamePassword().utf8_string();
    EXPECT_EQ(run("pack --type=g --key=" + password + " " + dir.Path("savegame01.dat") + " " + file), 0);
    EXPECT_EQ(run("list " + dir.Path("savegame01.dat")), 0);
    EXPECT_EQ(AsText(ReadFile(dir.Path("err"))), "");
    EXPECT_EQ(run("pack --key=MYKEY " + dir.Path("k.qor") + " " + file), 0);
    EXPECT_EQ(run("list " + dir.Path("k.qor")), 1);
    EXPECT_EQ(AsText(ReadFile(dir.Path("err"))),
              "qortool: '" + dir.Path("k.qor") +
                  "' cannot be read as a container with the main-container key or the savegame password (give its "
                  "key with --key)\n");
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run("--help"), 0);
    EXPECT_EQ(AsText(ReadFile(dir.Path("out"))).rfind("usage: qortool", 0), 0u);
    EXPECT_EQ(AsText(ReadFile(dir.Path("err"))), "");
}
