// Object paths in the running player: the developer console of the unpacked
// demo (without its opening cut-scene), typed through scripted input, runs
// lines of Lua that name objects by paths with field steps.
#include "playerRun.h"

#include <sstream>
#include <string>
#include <vector>

using namespace playertest;

namespace
{

// The lines of the player's standard output that the console's print calls
// wrote: the objects' texts ("name (table,object)") or "---Empty---" (the
// start action's own line and the test hooks' lines left out).
std::vector<std::string> PrintedObjects(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("Lantern Demo:", 0) != 0 && line.rfind("snapshot: ", 0) != 0 && line.rfind("dump: ", 0) != 0)
            lines.push_back(line);
    }
    return lines;
}

// The three path forms with a field step (a Links field after a table's
// record, a field step from a script object, a Links field of the game
// record) print the objects they name, and a Link field set from such a
// path (the script object's setValue) links the record the path names: the
// game's active command becomes the verb bar's "Look" (Buttons (2,2)).
TEST(PlayerObjectPaths, PathsWithFieldStepsResolveInTheConsoleAndSetALinkField)
{
    TempDir dir("qvplayer");
    const std::string game = CopyUnpackedDemo(dir);
    ASSERT_FALSE(game.empty());
    const std::string input = "1 dump before\n2 key Tab\n"
                              "4 text exec print(getObject('Scenes[Lantern room].SceneObjects[Crate]'))\n"
                              "5 key Return\n"
                              "7 text exec print(getObject('Scenes[Lantern room]'):getObject('.SceneObjects[Crate]'))\n"
                              "8 key Return\n"
                              "10 text exec print(getObject('Game.GameSceneLinks[Lantern room]'))\n"
                              "11 key Return\n"
                              "13 text exec game:setValue(VGameActiveCommand, "
                              "'Interfaces[Verb bar].InterfaceButtons[Look]')\n"
                              "14 key Return\n"
                              "16 dump after\n";
    const TRunResult run = RunScripted(dir, game, 20, input, {"-nv"}, {"QV_TEST_FRAME_MS=20"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(PrintedObjects(run.out), (std::vector<std::string>{"Crate (6,2)", "Crate (6,2)", "Lantern room (4,0)"}))
        << run.out;

    EXPECT_EQ(DumpedField(ReadText(Shot(dir, "before.txt")), "Game 1", "GameActiveCommand"), "(2,0)");
    EXPECT_EQ(DumpedField(ReadText(Shot(dir, "after.txt")), "Game 1", "GameActiveCommand"), "(2,2)");

    const std::string log = ReadText(UserLog(dir));
    EXPECT_EQ(log.find("Unknown data-field"), std::string::npos) << log;
    EXPECT_EQ(log.find(": Error: "), std::string::npos) << log;
}

} // namespace
