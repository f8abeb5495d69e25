// What a savegame's size costs: a Lua string of 200 MiB in a bookmark, stored
// as it is or packed into 200 KiB, loads in a process of its own whose peak
// memory stays under 1 GB (a string is carried as its bytes, never widened
// or copied twice); 250,000 globals of one byte each cost the load of the
// globals little more than their Lua values; and a state that would unpack
// past the player's read limit is refused before anything is unpacked, the
// game going on as it was.
#include "support/headlessGame.h"

#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/file_test_support.h"
#include "baselib/keys.h"
#include "baselib/membuf.h"
#include "datastruct/dump.h"
#include "datastruct/tableids.h"
#include "datastruct/xmlwriter.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qsplayer/scripting/scriptingutils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
using filetest::TempDir;

// The string a savegame carries: 200 MiB of 'x' and "end".
constexpr size_t kBigStringLength = (size_t{200} << 20) + 3;
// The child's peak memory must stay below this many bytes.
constexpr long long kLoadPeakLimit = 1000LL * 1000 * 1000;

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void AppendLE32(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The file form of a state: "QBIN", the body's length, the packed length
// and the zlib stream of the body.
std::string StateFileForm(uint32_t length, const std::string& packed)
{
    std::string out("QBIN\0\0\0\0", 8);
    AppendLE32(out, length);
    AppendLE32(out, static_cast<uint32_t>(packed.size()));
    return out + packed;
}

// Writes `state` as the only entry of bookmark `slot`, as the player does.
void WriteStateBookmark(int slot, const std::string& state)
{
    TMemoryBuffer buffer;
    ASSERT_TRUE(buffer.AppendData(state.data(), static_cast<unsigned long>(state.size())));
    TComposedFile container;
    container.InitForWrite(-1, eContainerTypeSavegame, true);
    wxFileName out;
    ASSERT_TRUE(container.AddData(buffer, wxFileName("qtp_savedata.xml"), out, 0));
    ASSERT_TRUE(container.WriteToDisk(TMSavegame(true, slot, 0, 0).GetFileName(),
                                      PlayerKeySettings().GetSavegamePassword(), nullptr));
}

// A size of this process's memory in bytes: "VmHWM:" the peak resident
// memory, "VmRSS:" the resident memory now.
long long OwnMemoryBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atoll(line.c_str() + length) * 1024;
    return -1;
}

long long OwnPeakBytes()
{
    return OwnMemoryBytes("VmHWM:");
}

// Starts the peak resident memory anew from what is resident now.
void ResetOwnPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs this test program again with only the child test `child`, which
// loads bookmark `slot` from `folder` and writes what it saw into `report`;
// false when it could not be run or did not end with 0. `asanOptions` are
// added to the AddressSanitizer options the child inherits.
bool RunLoadingChild(const std::string& folder, int slot, const std::string& report, std::string& output,
                     const std::string& child = "SavegameSizeChild.LoadsTheBookmarkItsParentNames",
                     const std::string& asanOptions = std::string())
{
    char exe[4096] = {};
    if (readlink("/proc/self/exe", exe, sizeof(exe) - 1) <= 0)
        return false;
    std::vector<std::string> args{exe, "--gtest_filter=" + child};
    std::vector<std::string> env;
    std::string asan = "ASAN_OPTIONS=";
    for (char** e = environ; *e; ++e)
    {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
            asan = *e;
        else if (std::strncmp(*e, "QV_SAVEGAME_SIZE_", 17) != 0 && std::strncmp(*e, "GTEST_", 6) != 0)
            env.emplace_back(*e);
    }
    if (!asanOptions.empty())
        asan += (asan.size() > 13 ? ":" : "") + asanOptions;
    env.push_back(asan);
    env.push_back("QV_SAVEGAME_SIZE_FOLDER=" + folder);
    env.push_back("QV_SAVEGAME_SIZE_SLOT=" + std::to_string(slot));
    env.push_back("QV_SAVEGAME_SIZE_REPORT=" + report);
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string log = report + ".out";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&files);
    if (!started)
        return false;
    int status = 0;
    const bool waited = waitpid(pid, &status, 0) == pid;
    output = ReadWholeFile(log);
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SavegameSize : public ::testing::Test
{
protected:
    SavegameSize() { TMSavegame::SetSaveGamePath(dir.Name("game.qor")); }
    std::string Dump() { return DumpDatabaseUtf8(game.Database()); }

    TempDir dir{"qvsavesize"};
    headless::THeadlessGame game;
};

} // namespace

// The child of the test below: loads the bookmark its parent names and
// reports whether it loaded, the length and ends of the global "big" and
// its peak memory.
TEST(SavegameSizeChild, LoadsTheBookmarkItsParentNames)
{
    const char* folder = std::getenv("QV_SAVEGAME_SIZE_FOLDER");
    const char* slot = std::getenv("QV_SAVEGAME_SIZE_SLOT");
    const char* report = std::getenv("QV_SAVEGAME_SIZE_REPORT");
    if (!folder || !slot || !report)
        GTEST_SKIP() << "run by SavegameSize.AStringOf200MiBLoadsInAProcessThatStaysUnder1GB in a process of its own";
    std::ostringstream out;
    {
        headless::THeadlessGame game;
        TMSavegame::SetSaveGamePath(wxFileName(wxString::FromUTF8(std::string(folder) + "/game.qor")));
        const bool loaded = game.Control().LoadGame(std::atoi(slot));
        lua_getglobal(L, "big");
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        const bool ends = text && length >= 4 && text[0] == 'x' && std::memcmp(text + length - 3, "end", 3) == 0;
        lua_pop(L, 1);
        out << (loaded ? 1 : 0) << ' ' << length << ' ' << (ends ? 1 : 0) << ' ' << game.LuaGlobal("small");
    }
    out << ' ' << OwnPeakBytes();
    std::ofstream(report) << out.str();
}

TEST_F(SavegameSize, AStringOf200MiBLoadsInAProcessThatStaysUnder1GB)
{
    // The string is made and saved here; each load runs in a child process
    // of its own, whose peak memory is its own.
    game.RunLua("big = string.rep('x', 200 * 1024 * 1024) .. 'end'; small = 5");
    {
        lua_getglobal(L, "big");
        ASSERT_EQ(lua_objlen(L, -1), kBigStringLength);
        lua_pop(L, 1);
    }
    // Bookmark 8: the state as the player writes it (stored as it is).
    ASSERT_TRUE(game.Control().SaveGame(8));
    // Bookmark 9: the same state packed into its file form.
    {
        ASSERT_TRUE(SaveGlobalScriptVariables(game.Database()));
        TXMLStringWriter writer;
        ASSERT_TRUE(game.Database().SaveSaveGame(writer));
        game.Database().ResetActiveData(eScriptVariables);
        const TMemoryBuffer& state = writer.GetBuffer();
        ASSERT_GT(state.GetLen(), kBigStringLength);
        const size_t bodyLength = state.GetLen() - 16;
        uLongf packedLength = compressBound(static_cast<uLong>(bodyLength));
        std::string packed(packedLength, '\0');
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                            reinterpret_cast<const Bytef*>(state.GetData() + 16), static_cast<uLong>(bodyLength), 9),
                  Z_OK);
        packed.resize(packedLength);
        WriteStateBookmark(9, StateFileForm(static_cast<uint32_t>(bodyLength), packed));
    }
    lua_pushnil(L);
    lua_setglobal(L, "big");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LT(std::filesystem::file_size(TMSavegame(true, 9, 0, 0).GetFileName().GetFullPath().utf8_string()),
              size_t{400} << 10);

    for (const int slot : {8, 9})
    {
        SCOPED_TRACE(slot == 8 ? "stored as it is" : "packed");
        const std::string report = dir.Path("child" + std::to_string(slot) + ".txt");
        std::string output;
        ASSERT_TRUE(RunLoadingChild(dir.Root(), slot, report, output)) << output;
        std::istringstream seen(ReadWholeFile(report));
        int loaded = 0;
        size_t length = 0;
        int ends = 0;
        std::string small;
        long long peak = -1;
        seen >> loaded >> length >> ends >> small >> peak;
        EXPECT_EQ(loaded, 1) << output;
        EXPECT_EQ(length, kBigStringLength);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(small, "5");
        EXPECT_GT(peak, static_cast<long long>(kBigStringLength));
        EXPECT_LT(peak, kLoadPeakLimit) << "peak memory of the loading process in bytes";
        std::printf("bookmark %d: the loading process peaked at %lld MB\n", slot, peak / 1000000);
    }
}

// The globals of the test below: v1 to v250000, each the string "x".
constexpr int kManyGlobals = 250000;

// The child of the test below: reads the records of the bookmark its
// parent names, then turns them into the game's globals as a load does,
// and reports the records read, the globals that hold "x", the memory
// before the load, its peak while the records were read, what was resident
// after that and the peak while the globals were made.
TEST(SavegameSizeChild, LoadsManyGlobalsPhaseByPhase)
{
    const char* folder = std::getenv("QV_SAVEGAME_SIZE_FOLDER");
    const char* slot = std::getenv("QV_SAVEGAME_SIZE_SLOT");
    const char* report = std::getenv("QV_SAVEGAME_SIZE_REPORT");
    if (!folder || !slot || !report)
        GTEST_SKIP() << "run by SavegameSize.AGlobalCostsItsLoadLittleMoreThanItsLuaValue in a process of its own";
    std::ostringstream out;
    headless::THeadlessGame game;
    TMSavegame::SetSaveGamePath(wxFileName(wxString::FromUTF8(std::string(folder) + "/game.qor")));
    const wxString& password = PlayerKeySettings().GetSavegamePassword();
    const long long before = OwnMemoryBytes("VmRSS:");
    ResetOwnPeak();
    // What TGameControl::LoadGame does, in its two parts: the state entry
    // of the bookmark read into the database, then the running game (the
    // globals among it) made from the records.
    const bool read =
        TComposedFileManager::SetSavegameFile(TMSavegame(true, std::atoi(slot), 0, 0).GetFileName(), password) &&
        game.Database().LoadSaveGame(wxFileName("qtp_savedata.xml#g#-01#00000#"), password);
    const long long readPeak = OwnPeakBytes();
    const int records = game.Database().GetListSize(eScriptVariables);
    const long long afterRead = OwnMemoryBytes("VmRSS:");
    ResetOwnPeak();
    game.Control().Load();
    const long long globalsPeak = OwnPeakBytes();
    int loaded = 0;
    for (int i = 1; i <= kManyGlobals; ++i)
    {
        lua_getglobal(L, ("v" + std::to_string(i)).c_str());
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        loaded += text && length == 1 && text[0] == 'x' ? 1 : 0;
        lua_pop(L, 1);
    }
    out << (read ? 1 : 0) << ' ' << records << ' ' << loaded << ' ' << before << ' ' << readPeak << ' ' << afterRead
        << ' ' << globalsPeak;
    std::ofstream(report) << out.str();
}

// A savegame of 250,000 globals that each hold a one-byte string (10 MB
// as the player writes it) loads in a process of its own: reading its
// records costs a few hundred bytes a record, and making the globals from
// them costs little more than the Lua values themselves (about 100 bytes a
// global: the name's string and its place in the globals' table), no handle,
// set node or copy per value. Measured with AddressSanitizer's quarantine of
// freed blocks off, which would otherwise count what the load gave back.
TEST_F(SavegameSize, AGlobalCostsItsLoadLittleMoreThanItsLuaValue)
{
    game.RunLua("for i = 1, " + std::to_string(kManyGlobals) + " do _G['v' .. i] = 'x' end");
    ASSERT_TRUE(game.Control().SaveGame(7));
    game.RunLua("for i = 1, " + std::to_string(kManyGlobals) + " do _G['v' .. i] = nil end");
    lua_gc(L, LUA_GCCOLLECT, 0);

    const std::string report = dir.Path("child7.txt");
    std::string output;
    ASSERT_TRUE(RunLoadingChild(dir.Root(), 7, report, output, "SavegameSizeChild.LoadsManyGlobalsPhaseByPhase",
                                "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"))
        << output;
    std::istringstream seen(ReadWholeFile(report));
    int read = 0;
    int records = 0;
    int loaded = 0;
    long long before = -1;
    long long readPeak = -1;
    long long afterRead = -1;
    long long globalsPeak = -1;
    seen >> read >> records >> loaded >> before >> readPeak >> afterRead >> globalsPeak;
    ASSERT_EQ(read, 1) << output;
    EXPECT_EQ(records, kManyGlobals + 1) << "the globals and the record of the scripts' state";
    EXPECT_EQ(loaded, kManyGlobals);
    const double readPerRecord = static_cast<double>(readPeak - before) / kManyGlobals;
    const double globalsPerGlobal = static_cast<double>(globalsPeak - afterRead) / kManyGlobals;
    std::printf("reading the records: %.0f bytes a record; making the globals: %.0f bytes a global\n",
                readPerRecord, globalsPerGlobal);
    // Measured: about 370 bytes a record (520 with AddressSanitizer) and
    // 140 bytes a global (165); a handle and set nodes per value made that
    // 300 (400).
    EXPECT_LT(readPerRecord, 1500.0);
    EXPECT_LT(globalsPerGlobal, 220.0);
}

TEST_F(SavegameSize, AStateThatWouldUnpackPastTheReadLimitIsRefusedAndTheGameGoesOn)
{
    game.RunLua("score = 42; name = 'kept'");
    ASSERT_TRUE(game.Control().SaveGame(1));
    game.RunLua("score = 43; extra = true");

    // A real zlib stream of one byte more than the limit (zeros pack into
    // about 1 MiB), in the file form.
    const uint32_t length = static_cast<uint32_t>(kDefaultMaxUnpackedLength + 1);
    std::string packed;
    {
        z_stream stream{};
        ASSERT_EQ(deflateInit(&stream, 1), Z_OK);
        const std::vector<unsigned char> zeros(1 << 20, 0);
        std::vector<unsigned char> out(1 << 16);
        uint64_t left = length;
        int flush = Z_NO_FLUSH;
        do
        {
            const uInt part = static_cast<uInt>(std::min<uint64_t>(left, zeros.size()));
            stream.next_in = const_cast<unsigned char*>(zeros.data());
            stream.avail_in = part;
            left -= part;
            flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
            do
            {
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
                deflate(&stream, flush);
                packed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
            } while (stream.avail_out == 0);
        } while (flush != Z_FINISH);
        deflateEnd(&stream);
    }
    WriteStateBookmark(2, StateFileForm(length, packed));

    const std::string before = Dump();
    game.log.Clear();
    EXPECT_FALSE(game.Control().LoadGame(2));
    EXPECT_TRUE(game.log.Has(eLogError, "the savegame's state would unpack to 1073741825 bytes, more than the "
                                        "1073741824 bytes this load reads."));
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(game.LuaGlobal("score"), "43");
    EXPECT_EQ(game.LuaGlobal("extra"), "true");
    EXPECT_EQ(game.Database().GetListSize(eScriptVariables), 0);
    // The game goes on, and a good savegame still loads.
    game.Frames(3, 100);
    ASSERT_TRUE(game.Control().LoadGame(1));
    EXPECT_EQ(game.LuaGlobal("score"), "42");
    EXPECT_EQ(game.LuaGlobal("name"), "kept");
    EXPECT_EQ(game.LuaGlobal("extra"), "nil");
}
