// qortool on game projects: dump prints what the game database loads,
// convert goes between the XML and binary forms by the output's extension
// and brings an older project up to date as the player's load does, and bad
// or newer projects fail with exit code 1.
#include "qortool.h"
#include "qortool_test_support.h"

#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "datastruct/dump.h"
#include "oldProjectWriter.h"
#include "qstables/actionCommand.h"
#include "qstables/gamefill.h"
#include "qstables/linkwalk.h"
#include "qstables/oldproject.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>

#include <sstream>

using namespace filetest;
using namespace qortooltest;

namespace
{

// Runs the tool through RunTool on projects written into a temporary folder and checks exit codes,
// the two output streams and the files left behind. The fixture fills a game in memory, saves it
// as XML and hands back the path. The tests then load that project, or the tool's output, through
// TQuorvellanGame or run the tool again, and compare the results. TQuorvellanGame keeps state
// outside its objects, so it is reset around the tests and again between writing the old project
// and converting it.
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
        // Without this step the project would hold random values that are drawn anew on loading,
        // and comparisons between two loads of the same file would fail.
        gamefill::StableUnderLoad(game);
        const std::string text = game.SaveDataGameToString().utf8_string();
        WriteFile(dir.Path(name), Bytes(text.begin(), text.end()));
        return dir.Path(name);
    }

    // googletest builds a new fixture object for each test, so files written by one test are not
    // seen by the next.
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
        // The inner scope ends the log capture right after the load, before the comparisons run.
        TLogCapture quiet;
        ASSERT_TRUE(game.LoadDataGame(dir.Name("game.qpf"), "", eLoadingTypeComplete, false, nullptr, nullptr));
    }
    wxString expected;
    DumpDatabase(game, expected);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole dumps.
    EXPECT_TRUE(dumped.out == expected.utf8_string());
    // The comparison above would also hold for two equally empty dumps; these two searches pin
    // down a table and a filled text field that must appear.
    EXPECT_NE(dumped.out.find("Table Scenes id=4"), std::string::npos);
    EXPECT_NE(dumped.out.find("GameDescription String = \"Text "), std::string::npos);
}

TEST_F(QorToolGameTest, ConvertGoesToBinaryAndBackToTheSameDocument)
{
    const std::string project = Project("game.qpf");
    // Taken before the first run, so the check further down notices a run that changes the working
    // directory and does not restore it.
    const std::string cwd = wxGetCwd().utf8_string();

    const Result toBinary = RunTool({"convert", project, dir.Path("game.qpb")});
    ASSERT_EQ(toBinary.code, 0) << toBinary.err;
    EXPECT_EQ(toBinary.out, "Wrote '" + dir.Path("game.qpb") + "' in the binary form, data version 163\n");
    // compare returns 0 only if the first four bytes are exactly QBIN; a file shorter than that
    // gives a nonzero result instead of an exception.
    EXPECT_EQ(Text(ReadFile(dir.Path("game.qpb"))).compare(0, 4, "QBIN"), 0);

    const Result toXml = RunTool({"convert", dir.Path("game.qpb"), dir.Path("back.qpf")});
    ASSERT_EQ(toXml.code, 0) << toXml.err;
    // The XML must survive the round trip byte for byte, which relies on the project having no
    // values that change on loading.
    EXPECT_TRUE(Text(ReadFile(dir.Path("back.qpf"))) == Text(ReadFile(project)));
    // Both forms dump alike.
    EXPECT_TRUE(RunTool({"dump", dir.Path("game.qpb")}).out == RunTool({"dump", project}).out);
    EXPECT_EQ(wxGetCwd().utf8_string(), cwd);

    // Writing over a file keeps the previous one as a backup.
    ASSERT_EQ(RunTool({"convert", project, dir.Path("back.qpf")}).code, 0);
    // back.qpf already exists from the conversion back to XML, so the second write to it has a
    // file to keep; .bck is appended after the full name.
    EXPECT_TRUE(wxFileExists(wxString::FromUTF8(dir.Path("back.qpf.bck"))));
}

TEST_F(QorToolGameTest, ProjectsThatCannotBeLoadedFail)
{
    std::string newer = Text(ReadFile(Project("game.qpf")));
    // The search text is 14 characters long and so is its replacement, so only the number changes,
    // from the current 163 to 170. If the text is not found, replace throws out_of_range and the
    // test fails here.
    newer.replace(newer.find("version=\"163\">"), 14, "version=\"170\">");
    WriteFile(dir.Path("newer.qpf"), Bytes(newer.begin(), newer.end()));
    // An opening tag cut off after three bytes.
    WriteFile(dir.Path("broken.qpf"), Bytes{'<', 'Q', 'u'});
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        // 2 stands for a wrong number of arguments, 1 for files that cannot be read, loaded or
        // written.
        int code;
        const char* message;
    };
    // The files a and b do not exist, yet the expected code is 2: the argument count has to be
    // refused before a file is opened. The game.qpf used below was written by the Project call
    // above.
    const Case cases[] = {
        {"dump without file", {"dump"}, 2, "dump takes one project file"},
        {"dump of two files", {"dump", "a", "b"}, 2, "dump takes one project file"},
        {"convert without output", {"convert", dir.Path("game.qpf")}, 2, "convert takes an input and an output"},
        {"missing project", {"dump", dir.Path("gone.qpf")}, 1, "cannot be read: No such file or directory"},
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
    // The newer project names this output, so a failed load must not leave a file there.
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(dir.Path("out.qpb"))));
}

namespace
{
// The record of `table` named `name` in the game; empty when there is none.
TQuorvellanObject Named(TQuorvellanGame& game, int table, const char* name)
{
    // The lookup's return value is dropped; callers recognise a miss by IsEmpty on the record.
    TQuorvellanObject found;
    game.GetObjectByName(wxString::FromUTF8(name), table, found);
    return found;
}
} // namespace

TEST_F(QorToolGameTest, ConvertOfAVersion113GameKeepsEveryLinkIntoTheCharactersInterfaces)
{
    // Before version 114 a character held its interfaces. The hero lists the
    // game's options first, then two of his own; everything that points into
    // his own interfaces (an object's and a condition's condition, the
    // standard command, a button group, SET_INTERFACE, IF_COMMAND and
    // SET_VALUE parts) must name the game's copies in the converted project.
    {
        // The list object is not read afterwards; it is constructed on the project before the
        // project is written. The block ends both before the reset below.
        OldProject project(113);
        const TMixedInterfaceList old(project);
        TLogCapture quiet;
        ASSERT_TRUE(WriteProjectOfVersion(project.game, 113, dir.Name("old.qpf")));
    }
    TQuorvellanGame::ResetForTests();
    const Result converted = RunTool({"convert", dir.Path("old.qpf"), dir.Path("new.qpb")});
    ASSERT_EQ(converted.code, 0) << converted.err;

    TQuorvellanGame game;
    {
        TLogCapture quiet;
        ASSERT_TRUE(game.LoadDataGame(dir.Name("new.qpb"), "", eLoadingTypeComplete, false, nullptr, nullptr));
    }
    // A general check that no link dangles; the cases below then check that particular links reach
    // the right record.
    ExpectEveryLinkResolves(game);
    const TQuorvellanObject record = game.GetGame();
    const TQuorvellanObject verbs = Named(game, eInterfaces, "Verbs");
    const TQuorvellanObject bag = Named(game, eInterfaces, "Bag");
    // Checked before the parents are compared, since a comparison with an empty record would prove
    // nothing.
    ASSERT_FALSE(verbs.IsEmpty());
    ASSERT_FALSE(bag.IsEmpty());
    // The parent must now be the game record, no longer the hero.
    EXPECT_EQ(verbs.GetParent(), record);
    EXPECT_EQ(bag.GetParent(), record);
    const TQuorvellanObject walk = Named(game, eButtons, "Walk");
    const TQuorvellanObject look = Named(game, eButtons, "Look");
    const TQuorvellanObject seen = Named(game, eConditions, "Seen");
    const TQuorvellanObject count = Named(game, eValues, "Count");
    EXPECT_EQ(walk.GetParent(), verbs);
    EXPECT_EQ(look.GetParent(), verbs);
    EXPECT_EQ(seen.GetParent(), verbs);
    EXPECT_EQ(count.GetParent(), bag);

    TQList listed;
    Named(game, eCharacters, "Hero").GetLinks(Fld::CharacterInterfaces, eTypeOrderSorted, listed);
    // Stops the test on a wrong count, as the indexes below need three entries. The order matters
    // too: the game's options, then Verbs, then Bag.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.at(0)->GetName(), TCharHolder("Options"));
    EXPECT_EQ(*listed.at(1), verbs);
    EXPECT_EQ(*listed.at(2), bag);
    struct TLinkCase
    {
        const char* holder;
        int table;
        int field;
        TQuorvellanObject target;
    };
    // ActionPartLink appears three times because the same field leads to an interface, a button or
    // a value, depending on the action part.
    const TLinkCase cases[] = {
        {"Door", eObjects, Fld::ObjectCondition, seen},
        {"Both", eConditions, Fld::ConditionCondition1, seen},
        {"Verbs", eInterfaces, Fld::InterfaceStandardCommand, walk},
        {"set bag", eActionParts, Fld::ActionPartLink, bag},
        {"if look", eActionParts, Fld::ActionPartLink, look},
        {"set count", eActionParts, Fld::ActionPartLink, count},
    };
    for (const TLinkCase& c : cases)
    {
        const TQuorvellanObject holder = Named(game, c.table, c.holder);
        // Names the holder that is missing, which would otherwise show up only as a wrong link.
        ASSERT_FALSE(holder.IsEmpty()) << c.holder;
        EXPECT_EQ(holder.GetLink(c.field), c.target) << c.holder << " field " << c.field;
    }
    TQList group;
    // The group is a list of links, so it is read with GetLinks apart from the single links above;
    // Look's group must hold just the converted Walk.
    look.GetLinks(Fld::ButtonGroup, eTypeOrderUnsorted, group);
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(*group.at(0), walk);
}
