// The container manager: pseudo-path parsing, container selection, entries
// and plain files opened through it, movie files, and the case-insensitive
// lookup of plain game-data paths, and the lookup that keeps inside a
// folder.
#include "baselib/composedfileManager.h"
#include "baselib/file_test_support.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "baselib/md5.h"
#include "baselib/pathlookup.h"
#include "baselib/utils.h"
#include "support/openWatch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

using namespace filetest;

namespace
{

// The tests take their keys from this one constant object, so a container is written and read back
// with the same key. SavegamePseudoPaths also counts on GetSavegamePassword and
// GetMainContainerKey differing, since it uses the second as a wrong password.
const TKeySettings kKeys;

// Copies the characters without a terminating zero, so "ogg bytes" becomes exactly 9 bytes, the
// size PlainFiles expects.
Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Writes a container of the given kind whose entry i holds the text
// "<tag> <i>"; returns the file written.
wxFileName WriteContainer(const TempDir& dir, const std::string& name, TContainerTypeEnum type, long number,
                          const std::string& tag, int entries, const wxString& key)
{
    TComposedFile writer;
    writer.InitForWrite(number, type, true);
    // The buffers sit on the heap, so their addresses stay valid while the vector grows, and they
    // live until after WriteToDisk. The helper therefore works whether or not the writer copies
    // the data it is given.
    std::vector<std::unique_ptr<TMemoryBuffer>> buffers;
    for (int i = 0; i < entries; ++i)
    {
        const std::string text = tag + " " + std::to_string(i);
        buffers.push_back(std::make_unique<TMemoryBuffer>());
        buffers.back()->AppendData(text.data(), text.size());
        wxFileName out;
        // Odd entries are stored encrypted and even ones plain, so a container with two or more
        // entries covers both. Entry 1 of the main container is encrypted, which
        // SelectsTheRightContainer relies on when it checks the flags.
        writer.AddData(*buffers.back(), wxFileName("e.txt"), out, i % 2 ? static_cast<int>(eContentEncrypted) : 0);
    }
    const wxFileName target = dir.Name(name);
    // This has to be EXPECT: ASSERT returns without a value and does not compile in a function
    // that returns one.
    EXPECT_TRUE(writer.WriteToDisk(target, key, nullptr));
    wxFileName written(target);
    // The file on disk carries an extension that depends on type and number. Callers write several
    // containers under one name such as "scenes.qs", so they need the returned name to find a
    // particular file again.
    written.SetExt(TComposedFile::GetWrittenExtension(type, number, target.GetExt()));
    return written;
}

// The stored text of the entry a path names, or "<none>".
std::string OpenText(const wxString& path)
{
    TFile file;
    // A failed open becomes a value the tables can compare, so cases that must find nothing sit
    // beside cases that must find text.
    if (!TComposedFileManager::Open(file, wxFileName(path)))
        return "<none>";
    TMemoryBuffer buffer;
    file.ReadToBuf(buffer);
    // The entry's own flag decides about decryption, and the key comes from the handle that Open
    // filled. Chunked compression is not undone here, so use this helper only for entries stored
    // without it.
    if (file.IsContentEncrypted())
        buffer.Decrypt(file.GetKey());
    // Built from a pointer range, the string takes its length from the buffer and needs no
    // terminating zero.
    return std::string(buffer.GetData(), buffer.GetData() + buffer.GetLen());
}

// The manager keeps its containers in static state shared by the whole process. The fixture resets
// it on both sides of a test, so no test sees containers left by another. TearDown runs before the
// members are destroyed, so the manager is reset while the temporary folder still exists.
class ComposedFileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { TComposedFileManager::ResetForTests(); }
    void TearDown() override { TComposedFileManager::ResetForTests(); }

    // A packed game: main container (3 entries), a game container, three
    // scene containers, one character container, two interface
    // containers, and movie files.
    void InitPackedGame(int sceneCount = 3, int characterCount = 1)
    {
        const wxString key = kKeys.GetMainContainerKey();
        const wxFileName main = WriteContainer(dir, "game.qor", eContainerTypeMain, -1, "main", 3, key);
        WriteContainer(dir, "game.qo", eContainerTypeGame, -1, "game", 2, key);
        // A lone scene container is written with number -1, several with 0, 1, 2 and so on. The
        // tag repeats the index: with three containers, entry 3 of number 1 holds "scene1 3", so
        // the text shows which container and entry answered.
        for (int i = 0; i < sceneCount; ++i)
            WriteContainer(dir, "scenes.qs", eContainerTypeScene, sceneCount == 1 ? -1 : i,
                           "scene" + std::to_string(i), 4, key);
        for (int i = 0; i < characterCount; ++i)
            WriteContainer(dir, "chars.qc", eContainerTypeCharacter, characterCount == 1 ? -1 : i,
                           "character" + std::to_string(i), 2, key);
        // There are always two interface containers, numbered 0 and 1, so number -1 never names
        // one of them.
        for (int i = 0; i < 2; ++i)
            WriteContainer(dir, "ui.qi", eContainerTypeInterface, i, "interface" + std::to_string(i), 2, key);
        // The main container must come first, because Init loads nothing while the game does not
        // count as packed. A failing ASSERT here leaves only this helper, not the calling test, so
        // SelectsTheRightContainer checks IsGameCompiled itself.
        ASSERT_TRUE(TComposedFileManager::InitMainContainer(main, key));
        // Counts and base names must match what was written above. For the movies only the base
        // name is given and no file exists yet; MovieFiles writes its own.
        TComposedFileManager::Init(wxFileName(), key, 1, dir.Name("game.qo"), sceneCount, dir.Name("scenes.qs"),
                                   characterCount, dir.Name("chars.qc"), 2, dir.Name("ui.qi"), 1,
                                   dir.Name("movies.qv"));
    }

    TempDir dir;
};

} // namespace

// Checks the parser alone, without any container loaded: whether a container exists plays no part
// in whether a path parses.
TEST(PseudoPath, Parsing)
{
    // The last three fields matter only when parses is true; the zeros in the failing rows are
    // fillers.
    struct Case
    {
        const char* path;
        bool parses;
        TContainerTypeEnum type;
        long number;
        long entry;
    };
    // The tail has a fixed width of 13 characters counted from the end: '#', type letter,
    // separator, three for the number, separator, five digits, '#'. In "data.s#002#00010#" the
    // last 13 are ".s#002#00010#", which do not start with '#', so the path fails. A minus may
    // only lead the number, and the entry takes digits only; forms a lenient number reader would
    // accept, such as "+01" or " 01", are refused.
    const Case cases[] = {
        {"pic.png#q#-01#00005#", true, eContainerTypeMain, -1, 5},
        {"/a/b.c/Scene Hall.png#s#002#00010#", true, eContainerTypeScene, 2, 10},
        {"data.#s#002#00010#", true, eContainerTypeScene, 2, 10},
        {"x.#c#999#99999#", true, eContainerTypeCharacter, 999, 99999},
        {"x.ogv#m#005#00000#", true, eContainerTypeMovie, 5, 0},
        {"qtp_savedata.xml#g#-01#00000#", true, eContainerTypeSavegame, -1, 0},
        {"qtp_savedata3.xml#g#-01#00000#", true, eContainerTypeSavegame, -1, 0},
        {"/saves/qtp_savepic.webp#g#-01#00001#", true, eContainerTypeSavegame, -1, 1},
        {"x.png#i#000#00001#", true, eContainerTypeInterface, 0, 1},
        {"x.png#o#-01#00003#", true, eContainerTypeGame, -1, 3},
        // The characters between the fields are not looked at.
        {"x.png#qX-01Y00005#", true, eContainerTypeMain, -1, 5},
        {"x.a#b#png#q#-01#00005#", true, eContainerTypeMain, -1, 5},
        // Not pseudo paths.
        {"data.s#002#00010#", false, eContainerTypeMain, 0, 0},
        {"pic.png", false, eContainerTypeMain, 0, 0},
        {"pic", false, eContainerTypeMain, 0, 0},
        {"", false, eContainerTypeMain, 0, 0},
        {"pic.png#x#-01#00005#", false, eContainerTypeMain, 0, 0},
        {"pic.png#Q#-01#00005#", false, eContainerTypeMain, 0, 0},
        {"pic.png#q#abc#00005#", false, eContainerTypeMain, 0, 0},
        {"pic.png#q#+01#00005#", false, eContainerTypeMain, 0, 0},
        {"pic.png#q# 01#00005#", false, eContainerTypeMain, 0, 0},
        {"pic.png#q#0-1#00005#", false, eContainerTypeMain, 0, 0},
        {"pic.png#q#---#00005#", false, eContainerTypeMain, 0, 0},
        {"pic.png#q#-01#0000x#", false, eContainerTypeMain, 0, 0},
        {"pic.png#q#-01#-0005#", false, eContainerTypeMain, 0, 0},
        {"pic.png#q#-01# 0005#", false, eContainerTypeMain, 0, 0},
        {"pic.png#q#-01#00005", false, eContainerTypeMain, 0, 0},
        {"pic.pngXq#-01#00005#", false, eContainerTypeMain, 0, 0},
        {"dir.png#q#-01#00005#/pic.png", false, eContainerTypeMain, 0, 0},
    };
    for (const Case& c : cases)
    {
        TComposedFileInfo info;
        // 77 is a marker that no row uses as its entry, so the check below can tell that a failed
        // parse left the caller's value alone.
        info.entryIndex = 77;
        const bool parsed = TComposedFileManager::GetComposedFileInfo(wxFileName(c.path), info);
        EXPECT_EQ(parsed, c.parses) << c.path;
        // The fields are compared only when parsing succeeded as expected; a mismatch has already
        // been reported by the line above.
        if (parsed && c.parses)
        {
            EXPECT_EQ(info.containerType, c.type) << c.path;
            EXPECT_EQ(info.containerNumber, c.number) << c.path;
            EXPECT_EQ(info.entryIndex, c.entry) << c.path;
        }
        else if (!parsed)
        {
            EXPECT_EQ(info.entryIndex, 77) << c.path;
        }
    }
}

TEST_F(ComposedFileManagerTest, SelectsTheRightContainer)
{
    InitPackedGame();
    ASSERT_TRUE(TComposedFileManager::IsGameCompiled());
    struct Case
    {
        const char* suffix;
        const char* text;
    };
    // Main and game containers exist once, so their number is ignored: 007 still reaches "main 2".
    // Scene containers need their exact number here because there are three, while the single
    // character container answers to both -1 and 0. The last rows cover an entry past the end, a
    // movie path, and a savegame path with no savegame set.
    const Case cases[] = {
        {"png#q#-01#00000#", "main 0"},
        {"png#q#007#00002#", "main 2"},
        {"png#o#-01#00001#", "game 1"},
        {"png#o#003#00000#", "game 0"},
        {"png#s#000#00000#", "scene0 0"},
        {"png#s#001#00003#", "scene1 3"},
        {"png#s#002#00001#", "scene2 1"},
        {"png#s#003#00001#", "<none>"},
        {"png#s#-01#00001#", "<none>"},
        {"png#c#-01#00001#", "character0 1"},
        {"png#c#000#00000#", "character0 0"},
        {"png#c#001#00000#", "<none>"},
        {"png#i#001#00001#", "interface1 1"},
        {"png#i#-01#00001#", "<none>"},
        {"png#q#-01#00003#", "<none>"},
        {"ogv#m#000#00000#", "<none>"},
        {"png#g#-01#00000#", "<none>"},
    };
    TLogCapture capture;
    for (const Case& c : cases)
        EXPECT_EQ(OpenText(wxString::FromUTF8(dir.Path("any/where.") + c.suffix)), c.text) << c.suffix;
    // A pseudo path whose container or entry is missing fails quietly.
    EXPECT_EQ(capture.Count(-1), 0);

    // The project file: the main container's last entry.
    const long last = TComposedFileManager::GetMainContainer().GetNumberOfEntries() - 1;
    // With three entries the last index is 2, which "%05ld" pads to "00002" to fill the five-digit
    // field.
    EXPECT_EQ(OpenText(wxString::Format("%s#q#-01#%05ld#", dir.Name("game.qor").GetFullPath(), last)), "main 2");
    TFile file;
    ASSERT_TRUE(TComposedFileManager::Open(file, wxFileName("/x/project.qor#q#-01#00001#")));
    // The handle reports the pseudo path it was asked for, not the container file that holds the
    // entry.
    EXPECT_EQ(file.GetOriginalPath().GetFullPath(), "/x/project.qor#q#-01#00001#");
    EXPECT_EQ(file.GetKey(), kKeys.GetMainContainerKey());
    // Entry 1 was written as encrypted, so exactly that flag is expected, with no compression flag
    // beside it.
    EXPECT_EQ(file.GetContentFlags(), eContentEncrypted);

    // CleanUp drops the scene containers but keeps the main container, which InitMainContainer
    // loaded separately.
    TComposedFileManager::CleanUp();
    EXPECT_EQ(OpenText(wxString::FromUTF8(dir.Path("x.png#s#000#00000#"))), "<none>");
    EXPECT_EQ(OpenText(wxString::FromUTF8(dir.Path("x.png#q#-01#00000#"))), "main 0");
}

// A lone container is written with number -1, yet paths may name it as -1 or 000. Number 001 still
// finds nothing, so the leniency ends at zero.
TEST_F(ComposedFileManagerTest, SingleContainerAnswersToMinusOneAndZero)
{
    InitPackedGame(1, 1);
    EXPECT_EQ(OpenText("s.png#s#-01#00002#"), "scene0 2");
    EXPECT_EQ(OpenText("s.png#s#000#00002#"), "scene0 2");
    EXPECT_EQ(OpenText("s.png#s#001#00002#"), "<none>");
}

TEST_F(ComposedFileManagerTest, InitDoesNothingForAnUnpackedGame)
{
    const wxString key = kKeys.GetMainContainerKey();
    WriteContainer(dir, "scenes.qs", eContainerTypeScene, -1, "scene", 2, key);
    // The file, key and count are all valid; only the InitMainContainer call is left out. That
    // alone makes Init skip the scene container.
    TComposedFileManager::Init(wxFileName(), key, 0, wxFileName(), 1, dir.Name("scenes.qs"), 0, wxFileName(), 0,
                               wxFileName(), 0, wxFileName());
    EXPECT_FALSE(TComposedFileManager::IsGameCompiled());
    EXPECT_EQ(OpenText("s.png#s#-01#00000#"), "<none>");
}

TEST_F(ComposedFileManagerTest, ShortGameFileIsNoContainer)
{
    WriteFile(dir.Path("tiny.qor"), {'Q', 'O', 'R'});
    // Four bytes are enough for IsComposedFile, so a true result says nothing about whether the
    // rest of the file can be read.
    WriteFile(dir.Path("magic.qor"), {'Q', 'O', 'R', '3'});
    EXPECT_FALSE(TComposedFileManager::IsComposedFile(dir.Name("tiny.qor")));
    EXPECT_FALSE(TComposedFileManager::IsComposedFile(dir.Name("missing.qor")));
    EXPECT_TRUE(TComposedFileManager::IsComposedFile(dir.Name("magic.qor")));

    TLogCapture capture;
    EXPECT_FALSE(TComposedFileManager::InitMainContainer(dir.Name("tiny.qor"), kKeys.GetMainContainerKey()));
    EXPECT_FALSE(TComposedFileManager::IsGameCompiled());
    EXPECT_TRUE(capture.Has(eLogError, " is not a composed file."));
}

TEST_F(ComposedFileManagerTest, TooManyContainersAreRefused)
{
    InitPackedGame();
    TLogCapture capture;
    // This second Init runs over a loaded game with three scene containers and one character
    // container. The huge count is refused with a log entry and the negative one yields no
    // containers. The paths checked below answered before this call, so Init also discards what an
    // earlier call loaded.
    TComposedFileManager::Init(wxFileName(), kKeys.GetMainContainerKey(), 0, wxFileName(), 2000000000,
                               dir.Name("scenes.qs"), -5, wxFileName(), 0, wxFileName(), 0, wxFileName());
    EXPECT_TRUE(capture.Has(eLogError, "The game names 2000000000 scene containers; at most 1000 are possible."));
    EXPECT_EQ(OpenText("s.png#s#000#00000#"), "<none>");
    EXPECT_EQ(OpenText("s.png#c#-01#00000#"), "<none>");
}

TEST_F(ComposedFileManagerTest, SavegamePseudoPaths)
{
    const wxString password = kKeys.GetSavegamePassword();
    const Bytes picture = RandomBytes(300, 4);
    WriteFile(dir.Path("snapshot.webp"), picture);
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeSavegame, true);
    TMemoryBuffer state;
    state.AppendData("QBIN0", 5);
    TStringStringMap packed;
    wxFileName out;
    writer.AddData(state, wxFileName("qtp_savedata.xml"), out, 0);
    // The writer hands back the pseudo path of the entry it has just added: number -1 becomes
    // "-01" and the first entry is 00000. The picture added next is therefore entry 00001, the
    // index used further down.
    EXPECT_EQ(out.GetFullPath(), "qtp_savedata.xml#g#-01#00000#");
    writer.AddFile(dir.Name("snapshot.webp"), out, packed, 0);
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("slot3.sav"), password, nullptr));

    // The savegame is opened under exactly the name it was written with, unlike the numbered
    // containers, whose extension WriteContainer has to work out.
    ASSERT_TRUE(TComposedFileManager::SetSavegameFile(dir.Name("slot3.sav"), password));
    EXPECT_EQ(OpenText("qtp_savedata.xml#g#-01#00000#"), "QBIN0");
    // The file name in front of the tail plays no part in the lookup, so a name with a slot number
    // reaches the same entry.
    EXPECT_EQ(OpenText("qtp_savedata3.xml#g#-01#00000#"), "QBIN0");
    TMemoryFile memory;
    TComposedFileManager::GetMemoryFile(memory, wxFileName("qtp_savepic.webp#g#-01#00001#"));
    // ASSERT stops the test on a wrong size, because the next line reads 300 bytes straight from
    // the buffer.
    ASSERT_EQ(memory.GetSize(), 300);
    EXPECT_EQ(Bytes(memory.GetBuffer(), memory.GetBuffer() + 300), picture);

    wxFileName exported;
    // Export reports the file it wrote through its last argument. The requested folder does not
    // exist, so callers must use the returned path; only the file name is checked against the
    // request.
    ASSERT_TRUE(TComposedFileManager::Export(wxFileName("qtp_savepic.webp#g#-01#00001#"),
                                             wxFileName("/somewhere/preview.webp"), exported));
    EXPECT_EQ(exported.GetFullName(), "preview.webp");
    EXPECT_EQ(ReadFile(exported.GetFullPath().utf8_string()), picture);
    // Export refuses a path that is not a pseudo path, and on the next line one whose container is
    // not loaded.
    EXPECT_FALSE(TComposedFileManager::Export(wxFileName("plain.webp"), wxFileName("p.webp"), exported));
    EXPECT_FALSE(TComposedFileManager::Export(wxFileName("x.webp#s#000#00001#"), wxFileName("p.webp"), exported));
    // The exported picture is a temporary file, removed here once its content has been compared.
    TTempFile::DeleteTempFiles();

    // A wrong password fails the read; the old entries are gone with it.
    TLogCapture capture;
    EXPECT_FALSE(TComposedFileManager::SetSavegameFile(dir.Name("slot3.sav"), kKeys.GetMainContainerKey()));
    EXPECT_TRUE(capture.Has(eLogError, "Invalid header."));
    EXPECT_EQ(OpenText("qtp_savedata.xml#g#-01#00000#"), "<none>");
}

TEST_F(ComposedFileManagerTest, PlainFiles)
{
    WriteFile(dir.Path("music.ogg"), Text("ogg bytes"));
    EXPECT_EQ(OpenText(wxString::FromUTF8(dir.Path("music.ogg"))), "ogg bytes");
    TFile file;
    ASSERT_TRUE(TComposedFileManager::Open(file, dir.Name("music.ogg")));
    EXPECT_EQ(file.GetOriginalPath(), dir.Name("music.ogg"));
    EXPECT_EQ(file.GetContentFlags(), 0);
    // A handle that held an enciphered, chunked entry forgets its flags.
    file.Close();
    // Sets stale flags by hand on the closed handle. If Open left them in place, a reader like
    // OpenText would decrypt plain bytes.
    file.SetContentFlags(eContentEncrypted | eContentCompressedChunks);
    ASSERT_TRUE(TComposedFileManager::Open(file, dir.Name("music.ogg")));
    EXPECT_EQ(file.GetContentFlags(), 0);

    TMemoryFile memory;
    TComposedFileManager::GetMemoryFile(memory, dir.Name("music.ogg"));
    ASSERT_EQ(memory.GetSize(), 9);
    EXPECT_EQ(std::string(memory.GetBuffer(), 9), "ogg bytes");

    // Missing plain files, and pseudo paths that do not parse (taken as
    // plain files), are logged.
    const char* missing[] = {"missing.ogg", "bad.png#z#-01#00000#", "bad.png#q#abc#00000#", "bad.png#q#-01#0000"};
    for (const char* name : missing)
    {
        // A fresh capture for each name keeps the count below separate from the messages of
        // earlier names.
        TLogCapture capture;
        TFile handle;
        EXPECT_FALSE(TComposedFileManager::Open(handle, dir.Name(name))) << name;
        EXPECT_TRUE(capture.Has(eLogError, "Could not open file '" + dir.Name(name).GetFullPath() + "'")) << name;
        TMemoryFile none;
        TComposedFileManager::GetMemoryFile(none, dir.Name(name));
        EXPECT_EQ(none.GetSize(), 0) << name;
        // Two messages are expected: one from Open and one from GetMemoryFile.
        EXPECT_EQ(capture.Count(eLogError, "Could not open file"), 2) << name;
    }

    // A pseudo path without its container leaves the memory file untouched.
    TLogCapture capture;
    TMemoryFile untouched;
    TComposedFileManager::GetMemoryFile(untouched, wxFileName("x.ogg#s#004#00000#"));
    EXPECT_EQ(untouched.GetSize(), 0);
    EXPECT_EQ(capture.Count(-1), 0);
}

TEST_F(ComposedFileManagerTest, PlainFileTooLargeForMemory)
{
    WriteFile(dir.Path("huge.wav"), {});
    // truncate extends the empty file to one byte over the limit without writing any data. ASSERT
    // is needed because a file left empty would not reach the size check at all.
    ASSERT_EQ(truncate(dir.Path("huge.wav").c_str(), TMemoryFile::kMaxSize + 1), 0);
    TLogCapture capture;
    TMemoryFile memory;
    TComposedFileManager::GetMemoryFile(memory, dir.Name("huge.wav"));
    EXPECT_EQ(memory.GetSize(), 0);
    EXPECT_TRUE(capture.Has(eLogError, "Memory for memory file '" + dir.Name("huge.wav").GetFullPath() +
                                           "' with length 15728640 could not be reserved"));
}

TEST_F(ComposedFileManagerTest, MovieFiles)
{
    InitPackedGame();
    const Bytes movie = RandomBytes(1000, 7);
    // The movie name is the base name given to Init plus the container number in three digits, so
    // number 5 belongs to "movies.qv005".
    WriteFile(dir.Path("movies.qv005"), movie);

    wxFileName name;
    // The entry index 9 is ignored, since a movie file is one whole file without entries. The
    // calls below show that number -1, another container type and a plain name are all turned
    // down.
    EXPECT_TRUE(TComposedFileManager::GetComposedMovieFileName(wxFileName("intro.ogv#m#005#00009#"), name));
    EXPECT_EQ(name, dir.Name("movies.qv005"));
    EXPECT_FALSE(TComposedFileManager::GetComposedMovieFileName(wxFileName("intro.ogv#m#-01#00000#"), name));
    EXPECT_FALSE(TComposedFileManager::GetComposedMovieFileName(wxFileName("intro.ogv#s#005#00000#"), name));
    EXPECT_FALSE(TComposedFileManager::GetComposedMovieFileName(wxFileName("intro.ogv"), name));
    TFile file;
    // Open does not serve movies even when the file exists; callers get the file name from
    // GetComposedMovieFileName instead.
    EXPECT_FALSE(TComposedFileManager::Open(file, wxFileName("intro.ogv#m#005#00000#")));

    const wxString key = kKeys.GetMovieKey();
    wxFileName deciphered;
    // The file is changed in place, so the name returned is the movie file itself and a caller
    // must encrypt it again afterwards.
    ASSERT_TRUE(TComposedFileManager::DecryptComposedFile(wxFileName("intro.ogv#m#005#00000#"), deciphered, key));
    EXPECT_EQ(deciphered, dir.Name("movies.qv005"));
    Bytes expected = movie;
    // Only the first 300 of the 1000 bytes pass through the cipher; the rest must stay as they
    // were. The input is random data, so what counts is that decrypting applies the cipher and
    // encrypting afterwards restores the original bytes.
    TContainerCipher(key).Apply(expected.data(), 300);
    EXPECT_EQ(ReadFile(dir.Path("movies.qv005")), expected);
    ASSERT_TRUE(TComposedFileManager::EncryptComposedFile(wxFileName("intro.ogv#m#005#00000#"), key));
    EXPECT_EQ(ReadFile(dir.Path("movies.qv005")), movie);

    // Number 006 is a well-formed movie path, but no such file was written, so this fails at the
    // file and not at the parsing.
    EXPECT_FALSE(TComposedFileManager::DecryptComposedFile(wxFileName("intro.ogv#m#006#00000#"), deciphered, key));
    EXPECT_FALSE(TComposedFileManager::EncryptComposedFile(wxFileName("intro.ogv"), key));

    // Without a movie path no movie file is named.
    TComposedFileManager::ResetForTests();
    EXPECT_FALSE(TComposedFileManager::GetComposedMovieFileName(wxFileName("intro.ogv#m#005#00009#"), name));
}

TEST_F(ComposedFileManagerTest, CaseInsensitivePaths)
{
    std::filesystem::create_directories(dir.Path("Data/Scenes"));
    WriteFile(dir.Path("Data/Scenes/Hall.png"), Text("hall"));
    // A decoy that begins with the name asked for below; the lookup has to match whole names, not
    // prefixes.
    WriteFile(dir.Path("Data/Scenes/hall.PNG.bak"), Text("backup"));
    EXPECT_EQ(OpenText(wxString::FromUTF8(dir.Path("data/SCENES/hall.PNG"))), "hall");
    TMemoryFile memory;
    TComposedFileManager::GetMemoryFile(memory, dir.Name("DATA/scenes/HALL.png"));
    EXPECT_EQ(memory.GetSize(), 4);

    // The containers a game names are found the same way.
    const wxString key = kKeys.GetMainContainerKey();
    const wxFileName main = WriteContainer(dir, "game.qor", eContainerTypeMain, -1, "main", 1, key);
    // The containers go into the Data folder created above. The request below spells both folder
    // and extension differently, so the lookup has to work on the numbered file names too.
    WriteContainer(dir, "Data/Scenes.qs", eContainerTypeScene, 0, "scene0", 1, key);
    WriteContainer(dir, "Data/Scenes.qs", eContainerTypeScene, 1, "scene1", 1, key);
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(main, key));
    TComposedFileManager::Init(wxFileName(), key, 0, wxFileName(), 2, dir.Name("data/scenes.QS"), 0, wxFileName(), 0,
                               wxFileName(), 0, wxFileName());
    EXPECT_EQ(OpenText("x.png#s#001#00000#"), "scene1 0");
}

TEST(PathLookup, FindsPathsIgnoringCase)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path("Game/Sounds"));
    std::filesystem::create_directories(dir.Path("Game/sounds2"));
    WriteFile(dir.Path("Game/Sounds/Door.OGG"), {1});
    // Differs from the file above only in case, so this test needs a file system that tells the
    // two names apart.
    WriteFile(dir.Path("Game/Sounds/door.ogg"), {2});
    // The bytes C3 A4 are a lower-case a with two dots in UTF-8, and C3 84 in the table is its
    // capital, so folding must go beyond ASCII. A hex escape swallows any hex digits that follow
    // it; the letter u ends it here, but a letter from a to f would not.
    WriteFile(dir.Path("Game/Sounds/Kn\xC3\xA4uel.ogg"), {3});
    WriteFile(dir.Path("Game/sounds2/Wind.ogg"), {4});
    struct Case
    {
        std::string asked;
        std::string found;
    };
    // An exact match wins over one that differs in case; without one, "DOOR.ogg" yields
    // "Door.OGG". Doubled separators collapse, while "." and ".." stay and the names around them
    // are still corrected. If any part is missing, the path comes back as asked, without
    // correcting even the folders that exist.
    const Case cases[] = {
        {"Game/Sounds/door.ogg", "Game/Sounds/door.ogg"},
        {"GAME/SOUNDS/DOOR.ogg", "Game/Sounds/Door.OGG"},
        {"game/sounds/KN\xC3\x84UEL.OGG", "Game/Sounds/Kn\xC3\xA4uel.ogg"},
        {"game/sounds2/wind.OGG", "Game/sounds2/Wind.ogg"},
        {"game/./Sounds2/../sounds/Door.ogg", "Game/./sounds2/../Sounds/Door.OGG"},
        {"game//sounds2/wind.ogg", "Game/sounds2/Wind.ogg"},
        {"game/sounds/", "Game/Sounds/"},
        {"game/sounds/missing.ogg", "game/sounds/missing.ogg"},
        {"game/nothing/door.ogg", "game/nothing/door.ogg"},
    };
    for (const Case& c : cases)
    {
        const wxString asked = wxString::FromUTF8(dir.Path(c.asked));
        const wxString found = FindPathIgnoringCase(asked);
        EXPECT_EQ(found.utf8_string(), dir.Path(c.found)) << c.asked;
    }

    // Relative paths are looked up from the working directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The working directory belongs to the whole process. The checks below use EXPECT so that a
    // failure still reaches the line that restores it.
    std::filesystem::current_path(dir.Path("Game"));
    EXPECT_EQ(FindPathIgnoringCase(wxString("SOUNDS/door.OGG")), "Sounds/Door.OGG");
    EXPECT_EQ(FindPathIgnoringCase(wxFileName("sounds2/WIND.ogg")).GetFullPath(), "sounds2/Wind.ogg");
    EXPECT_EQ(FindPathIgnoringCase(wxString()), "");
    // Restored before the temporary folder goes out of scope, so the process is not left standing
    // in it.
    std::filesystem::current_path(previous);
}

// Paths inside the game's folder are found (without regard to case, through
// links that stay inside); paths that climb out, absolute paths elsewhere
// and links leading out are outside, and nothing outside is listed, opened
// or read on the way.
TEST(PathLookup, FindsPathsInsideAFolderAndNothingOutsideIt)
{
    TempDir dir;
    // Results come back with links resolved, so the expected strings must start from the real
    // path. Otherwise the comparison would fail wherever the temporary folder is itself reached
    // through a link.
    const std::string root = std::filesystem::canonical(dir.Root()).string();
    const std::string game = root + "/Game";
    const std::string outside = root + "/Outside";
    std::filesystem::create_directories(game + "/Models/Folder");
    std::filesystem::create_directories(outside);
    WriteFile(game + "/Models/Figure.bin", {1});
    WriteFile(outside + "/secret.bin", {2});
    std::filesystem::create_symlink("Figure.bin", game + "/Models/Alias.bin");
    // A relative link is resolved from the folder that holds it: two steps up from Game/Models is
    // the root, and from there the path leads into Outside.
    std::filesystem::create_symlink("../../Outside/secret.bin", game + "/Models/Away.bin");
    std::filesystem::create_symlink(outside, game + "/Shared");
    // The target does not exist, and the table expects eMissing for it rather than eOutside.
    std::filesystem::create_symlink("/nowhere/at/all", game + "/Models/Dangling.bin");

    const std::string figure = game + "/Models/Figure.bin";
    // Climbs more levels than the folder is deep. Going up from "/" stays at "/", so the rest is
    // read as the absolute path of the outside file.
    const std::string climb = "../../../../../../../../../../../../../../../.." + outside + "/secret.bin";
    struct Case
    {
        std::string path;
        TPathInside where;
        std::string found;
    };
    // An absolute path is accepted when it lies inside, and a link inside yields its target rather
    // than its own name. Folders count as missing because only files are found, which also covers
    // "." and the empty path. Climbing out gives eOutside even when the spelling differs in case
    // from the real name.
    const Case cases[] = {
        {"Models/Figure.bin", TPathInside::eFound, figure},
        {"models/FIGURE.BIN", TPathInside::eFound, figure},
        {"./Models/../Models//Figure.bin", TPathInside::eFound, figure},
        {figure, TPathInside::eFound, figure},
        {"Models/Alias.bin", TPathInside::eFound, figure},
        {"Models/missing.bin", TPathInside::eMissing, ""},
        {"Models/Folder", TPathInside::eMissing, ""},
        {"Models/Dangling.bin", TPathInside::eMissing, ""},
        {".", TPathInside::eMissing, ""},
        {"", TPathInside::eMissing, ""},
        {"../Outside/secret.bin", TPathInside::eOutside, ""},
        {"Models/../../Outside/secret.bin", TPathInside::eOutside, ""},
        {"Models/../../outside/SECRET.BIN", TPathInside::eOutside, ""},
        {climb, TPathInside::eOutside, ""},
        {outside + "/secret.bin", TPathInside::eOutside, ""},
        {"/etc/passwd", TPathInside::eOutside, ""},
        {"Models/Away.bin", TPathInside::eOutside, ""},
        {"Shared/secret.bin", TPathInside::eOutside, ""},
        {"shared/SECRET.BIN", TPathInside::eOutside, ""},
        {"..", TPathInside::eOutside, ""},
    };
    // Started after the outside file was created, so that writing it does not show up as an event.
    TOpenWatch watch(outside);
    for (const Case& c : cases)
    {
        // The marker shows that a failed lookup clears the result and does not leave an old path
        // behind.
        std::string found = "stale";
        EXPECT_EQ(FindPathInside(game, c.path, found), c.where) << c.path;
        EXPECT_EQ(found, c.found) << c.path;
        // Checked after each case, so an unexpected event is reported with the path that caused
        // it.
        EXPECT_EQ(watch.Take(), "") << c.path;
    }
    // The folder given with a trailing separator is the same folder; a
    // folder that is not absolute has no inside.
    std::string found;
    EXPECT_EQ(FindPathInside(game + "/", "Models/Figure.bin", found), TPathInside::eFound);
    EXPECT_EQ(FindPathInside("Game", "Models/Figure.bin", found), TPathInside::eOutside);
    // The watch sees what it should not have seen above.
    EXPECT_EQ(ReadFile(outside + "/secret.bin"), Bytes{2});
    // Without this the empty results above would prove little, since a watch that reports nothing
    // at all would pass them too.
    EXPECT_NE(watch.Take().find("secret.bin opened"), std::string::npos);
}
