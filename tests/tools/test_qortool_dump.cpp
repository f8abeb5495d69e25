// qortool dump of container entries: a project stored chunked and enciphered
// in a container dumps like the plain project, a savegame's state entry is
// loaded as a savegame, and wrong entries or keys fail with exit code 1.
#include "qortool.h"
#include "qortool_test_support.h"

#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/file_test_support.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "datastruct/xmlwriter.h"
#include "qstables/gamefill.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace filetest;
using namespace qortooltest;

namespace
{
class QorToolDumpTest : public ::testing::Test
{
protected:
    void SetUp() override { TQuorvellanGame::ResetForTests(); }
    void TearDown() override
    {
        TComposedFileManager::ResetForTests();
        TQuorvellanGame::ResetForTests();
    }

    // A container holding a picture as entry 0 and `bytes` as entry 1.
    std::string Container(const std::string& name, TMemoryBuffer& bytes, int flags,
                          const wxString& key)
    {
        TMemoryBuffer picture;
        picture.AppendData("not a picture", 13);
        TComposedFile writer;
        writer.InitForWrite(-1, eContainerTypeSavegame, true);
        wxFileName out;
        writer.AddData(picture, wxFileName("p.png"), out, 0);
        writer.AddData(bytes, wxFileName("state.xml"), out, flags);
        EXPECT_TRUE(writer.WriteToDisk(dir.Name(name), key, nullptr));
        return dir.Path(name);
    }

    TempDir dir;
};
} // namespace

TEST_F(QorToolDumpTest, AProjectInsideAContainerDumpsLikeThePlainFile)
{
    std::string text;
    {
        TQuorvellanGame game;
        ASSERT_TRUE(gamefill::MakeProject(game, 2));
        gamefill::StableUnderLoad(game);
        text = game.SaveDataGameToString().utf8_string();
    }
    WriteFile(dir.Path("game.qpf"), Bytes(text.begin(), text.end()));
    const Result plain = RunTool({"dump", dir.Path("game.qpf")});
    ASSERT_EQ(plain.code, 0) << plain.err;

    TMemoryBuffer stored;
    stored.AppendData(text.data(), text.size());
    const std::string container =
        Container("game.qor", stored, eContentCompressed | eContentEncrypted, "SECRETKEY");
    const Result entry = RunTool({"dump", container + "#1", "--key", "SECRETKEY"});
    ASSERT_EQ(entry.code, 0) << entry.err;
    EXPECT_TRUE(entry.out == plain.out);

    struct Case
    {
        std::vector<std::string> args;
        const char* message;
    };
    const Case failures[] = {
        {{"dump", container + "#2", "--key", "SECRETKEY"}, "has no entry 2 (it has 2)"},
        {{"dump", container + "#1"},
         "cannot be read as a container with the main-container key or the savegame password"},
        {{"dump", container + "#1", "--key", "OTHER"}, "cannot be read as a container with this key"},
        {{"dump", container + "#x", "--key", "SECRETKEY"}, "#x' cannot be read: No such file or directory"},
        {{"dump", container + "#0", "--key", "SECRETKEY"}, "cannot be loaded as a game project"},
    };
    for (const Case& c : failures)
    {
        const Result result = RunTool(c.args);
        EXPECT_EQ(result.code, 1) << c.args[1];
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.args[1] << ": " << result.err;
    }
}

TEST_F(QorToolDumpTest, ASavegameStateEntryIsLoadedAsASavegame)
{
    const wxString password = TKeySettings().GetSavegamePassword();
    TXMLStringWriter state;
    {
        TQuorvellanGame game;
        ASSERT_TRUE(gamefill::MakeProject(game, 1));
        ASSERT_TRUE(game.SaveSaveGame(state));
    }
    ASSERT_EQ(std::string(state.GetBuffer().GetData(), 5), "QBIN0");
    const std::string container = Container("slot1.sav", state.GetBufferNonConst(), 0, password);
    const Result result = RunTool({"dump", container + "#1", "--key", password.utf8_string()});
    ASSERT_EQ(result.code, 0) << result.err;
    // The savegame's active records, on a game database that holds no data.
    EXPECT_NE(result.out.find("Table ActiveActions id=25 newId=1"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Table Scenes id=4 newId=0 versionedId=-1 objects=0"), std::string::npos);
    // The player's savegame password is tried without a key: the same.
    TComposedFileManager::ResetForTests();
    TQuorvellanGame::ResetForTests();
    const Result keyless = RunTool({"dump", container + "#1"});
    ASSERT_EQ(keyless.code, 0) << keyless.err;
    // The empty game database the tool loads a savegame onto draws its
    // GameId at random in each run: everything else is the same.
    EXPECT_NE(result.out.find("  GameId String = "), std::string::npos);
    EXPECT_EQ(WithoutGameId(keyless.out), WithoutGameId(result.out));
}
