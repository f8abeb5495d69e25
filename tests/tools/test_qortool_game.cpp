// qortool on game projects: dump prints what the game database loads,
// convert goes between the XML and binary forms by the output's extension,
// and bad or newer projects fail with exit code 1.
#include "qortool.h"
#include "qortool_test_support.h"

#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "datastruct/dump.h"
#include "qstables/gamefill.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>

#include <sstream>

using namespace filetest;
using namespace qortooltest;

namespace
{

std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class QorToolGameTest : public ::testing::Test
{
protected:
    void SetUp() override { TQuorvellanGame::ResetForTests(); }
    void TearDown() override { TQuorvellanGame::ResetForTests(); }

    // A small project with every table and field filled, written as XML.
    std::string Project(const std::string& name)
    {
        TQuorvellanGame game;
        EXPECT_TRUE(gamefill::MakeProject(game, 2));
        gamefill::StableUnderLoad(game);
        const std::string text = game.SaveDataGameToString().utf8_string();
        WriteFile(dir.Path(name), Bytes(text.begin(), text.end()));
        return dir.Path(name);
    }

    TempDir dir;
};

} // namespace

TEST_F(QorToolGameTest, DumpPrintsTheLoadedProject)
{
    const std::string project = Project("game.qpf");
    const Result dumped = RunTool({"dump", project});
    ASSERT_EQ(dumped.code, 0) << dumped.err;

    TQuorvellanGame game;
    {
        TLogCapture quiet;
        ASSERT_TRUE(game.LoadDataGame(dir.Name("game.qpf"), "", eLoadingTypeComplete, false, nullptr, nullptr));
    }
    wxString expected;
    DumpDatabase(game, expected);
    EXPECT_TRUE(dumped.out == expected.utf8_string());
    EXPECT_NE(dumped.out.find("Table Scenes id=4"), std::string::npos);
    EXPECT_NE(dumped.out.find("GameDescription String = \"Text "), std::string::npos);
}

TEST_F(QorToolGameTest, ConvertGoesToBinaryAndBackToTheSameDocument)
{
    const std::string project = Project("game.qpf");
    const std::string cwd = wxGetCwd().utf8_string();

    const Result toBinary = RunTool({"convert", project, dir.Path("game.qpb")});
    ASSERT_EQ(toBinary.code, 0) << toBinary.err;
    EXPECT_EQ(toBinary.out, "Wrote '" + dir.Path("game.qpb") + "' in the binary form, data version 163\n");
    EXPECT_EQ(Text(ReadFile(dir.Path("game.qpb"))).compare(0, 4, "QBIN"), 0);

    const Result toXml = RunTool({"convert", dir.Path("game.qpb"), dir.Path("back.qpf")});
    ASSERT_EQ(toXml.code, 0) << toXml.err;
    EXPECT_TRUE(Text(ReadFile(dir.Path("back.qpf"))) == Text(ReadFile(project)));
    // Both forms dump alike.
    EXPECT_TRUE(RunTool({"dump", dir.Path("game.qpb")}).out == RunTool({"dump", project}).out);
    EXPECT_EQ(wxGetCwd().utf8_string(), cwd);

    // Writing over a file keeps the previous one as a backup.
    ASSERT_EQ(RunTool({"convert", project, dir.Path("back.qpf")}).code, 0);
    EXPECT_TRUE(wxFileExists(wxString::FromUTF8(dir.Path("back.qpf.bck"))));
}

TEST_F(QorToolGameTest, ProjectsThatCannotBeLoadedFail)
{
    std::string newer = Text(ReadFile(Project("game.qpf")));
    newer.replace(newer.find("version=\"163\">"), 14, "version=\"170\">");
    WriteFile(dir.Path("newer.qpf"), Bytes(newer.begin(), newer.end()));
    WriteFile(dir.Path("broken.qpf"), Bytes{'<', 'Q', 'u'});
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"dump without file", {"dump"}, 2, "dump takes one project file"},
        {"dump of two files", {"dump", "a", "b"}, 2, "dump takes one project file"},
        {"convert without output", {"convert", dir.Path("game.qpf")}, 2, "convert takes an input and an output"},
        {"missing project", {"dump", dir.Path("gone.qpf")}, 1, "does not exist"},
        {"broken project", {"dump", dir.Path("broken.qpf")}, 1, "cannot be loaded as a game project"},
        {"newer project", {"convert", dir.Path("newer.qpf"), dir.Path("out.qpb")}, 1,
         "cannot be loaded as a game project"},
        {"unwritable output", {"convert", dir.Path("game.qpf"), dir.Path("no/such/dir/out.qpb")}, 1,
         "cannot write"},
    };
    for (const Case& c : cases)
    {
        const Result result = RunTool(c.args);
        EXPECT_EQ(result.code, c.code) << c.name;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        EXPECT_TRUE(result.out.empty()) << c.name;
    }
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(dir.Path("out.qpb"))));
}
