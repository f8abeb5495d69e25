// What a savegame's size costs: a Lua string of 200 MiB in a bookmark, stored
// as it is or packed into 200 KiB, loads in a process of its own whose peak
// memory stays under 1 GB (a string is carried as its bytes, never widened
// or copied twice), and a state that would unpack past the player's read
// limit is refused before anything is unpacked, the game going on as it
// was.
#include "support/headlessGame.h"

#include "baselib/composedfile.h"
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

// The peak resident memory of this process in bytes (VmHWM).
long long OwnPeakBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}

// Runs this test program again with only the child test, which loads
// bookmark `slot` from `folder` and writes what it saw into `report`;
// false when it could not be run or did not end with 0.
bool RunLoadingChild(const std::string& folder, int slot, const std::string& report, std::string& output)
{
    char exe[4096] = {};
    if (readlink("/proc/self/exe", exe, sizeof(exe) - 1) <= 0)
        return false;
    std::vector<std::string> args{exe, "--gtest_filter=SavegameSizeChild.LoadsTheBookmarkItsParentNames"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QV_SAVEGAME_SIZE_", 17) != 0 && std::strncmp(*e, "GTEST_", 6) != 0)
            env.emplace_back(*e);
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
