// The player's command set: registration, internal names, the syntax of
// every command, and close.
#include "qscommon/scripting/luaTestSupport.h"

#include "qsplayer/objects/actionGame.h"
#include "qsplayer/scripting/playercommands.h"
#include "recordingDesktop.h"

using namespace luatest;

namespace
{
// Registers the commands on a bare database with no game running. That is enough to test names,
// syntax and the registry, but not what the commands do.
class PlayerCommands : public LuaTest
{
protected:
    // The base class has to run first, because the commands are registered on the database it
    // provides.
    void SetUp() override
    {
        LuaTest::SetUp();
        ASSERT_TRUE(InitPlayerCommands(db.get(), kSettingsDir));
    }
    // Takes things down in the reverse order: started actions go first, then the commands, and the
    // base class with its database last.
    void TearDown() override
    {
        // What the calls that fit started.
        TGAction::ClearActions();
        ClosePlayerCommands();
        LuaTest::TearDown();
    }
    TRecordingDesktop desktop;
};

// A call that fits each command's syntax, and one that does not.
struct CommandCalls
{
    // The name is looked up in Lua, in the registry and in the error text, so it has to match the
    // command's spelling exactly.
    const char* name;
    const char* fits;
    // Must fail in the parse itself, by a missing, surplus or wrongly typed argument. A call that
    // parses and fails later gives a different error text.
    const char* refused;
};
// Needs one row for each command except getObject and getTime, since the tests compare the number
// of rows with the registry. Types are taken strictly: 1 is refused for a boolean and '5' for a
// number.
const CommandCalls kCommands[] = {
    {"startAction", "startAction('Scenes[Hall]')", "startAction()"},
    {"stopAction", "stopAction(emptyObject)", "stopAction(1)"},
    {"startAnimation", "startAnimation('', true)", "startAnimation('', 1)"},
    {"stopAnimation", "stopAnimation('(4,0)')", "stopAnimation({})"},
    {"getVolume", "getVolume(eMusicVolume)", "getVolume('music')"},
    {"setVolume", "setVolume(eSpeechVolume, 50)", "setVolume(eSpeechVolume)"},
    {"getCursorPos", "getCursorPos()", "getCursorPos(1)"},
    {"setCursorPos", "setCursorPos({x=512, y=384})", "setCursorPos(512, 384)"},
    {"createScreenshot", "createScreenshot('shot.png', {flags=1, clr=true})", "createScreenshot(1)"},
    {"registerEventHandler", "registerEventHandler('mouseEvent', 'f', {eEvtMouseWheelUp})",
     "registerEventHandler('mouseEvent', 'f', {'x'})"},
    {"registerHookFunction", "registerHookFunction('getActionText', 'f')",
     "registerHookFunction('getActionText')"},
    {"getSteamStat", "getSteamStat('x')", "getSteamStat()"},
    {"setSteamStat", "setSteamStat('x', 5)", "setSteamStat('x', '5')"},
    {"resetSteamStats", "resetSteamStats(true)", "resetSteamStats(true, true)"},
    {"getSteamAchievement", "getSteamAchievement('x')", "getSteamAchievement(true)"},
    {"setSteamAchievement", "setSteamAchievement('x', {flags=1, clear=true})",
     "setSteamAchievement('x', {flags=1, clear=1})"},
    {"startDefaultBrowser", "startDefaultBrowser('https://example.org')", "startDefaultBrowser()"},
    {"getProperty", "getProperty('platform')", "getProperty()"},
    {"startSound", "startSound('qorpath:a.ogg', {flags=1, volume=70, bal=-10, lop=true, ofs=1000})",
     "startSound('a.ogg', {flags=1, volume='loud'})"},
    {"stopSound", "stopSound(-1)", "stopSound('a.ogg')"},
    {"getSoundId", "getSoundId('a.ogg')", "getSoundId(3)"},
    {"getSoundProperty", "getSoundProperty(-1, 'loop')", "getSoundProperty(-1)"},
    {"setSoundProperty", "setSoundProperty(-1, {flags=1, volume=10})",
     "setSoundProperty({flags=1, volume=10})"},
    {"toggleSoundPause", "toggleSoundPause(-1)", "toggleSoundPause(-1, 2)"},
    {"setWindowTitle", "setWindowTitle('Title')", "setWindowTitle()"},
};

TEST_F(PlayerCommands, AllCommandsAreInternalFunctionsWithTheirSyntax)
{
    MakeScenes();
    // These two have no row in kCommands and account for the + 2 in the registry counts.
    const char* const common[] = {"getObject", "getTime"};
    for (const char* name : common)
    {
        EXPECT_EQ(Eval(std::string("type(") + name + ")"), "'function'") << name;
        EXPECT_TRUE(IsInternalGlobalVar(name)) << name;
    }
    for (const CommandCalls& command : kCommands)
    {
        EXPECT_EQ(Eval(std::string("type(") + command.name + ")"), "'function'") << command.name;
        EXPECT_TRUE(IsInternalGlobalVar(command.name)) << command.name;
        EXPECT_NE(FindCommandSyntax(command.name), nullptr) << command.name;

        // The call that fits passes the parse (without a running game it
        // may still fail at its work).
        EXPECT_NE(EvalMessage(command.fits), std::string("error: Invalid syntax for command ") + command.name)
            << command.fits;
        EXPECT_EQ(EvalMessage(command.refused), std::string("error: Invalid syntax for command ") + command.name)
            << command.refused;
        // Whether the call was carried out, failed or was refused by the parse, no command object
        // may be left over.
        EXPECT_EQ(TCommand::LiveCount(), 0);
    }
    // A command registered without a row in the table makes this fail, as does a row without its
    // command.
    EXPECT_EQ(RegisteredCommands.size(), std::size(kCommands) + 2);

    // A script's value under a command name is not one of its own globals.
    ASSERT_EQ(RunChunk("startSound = 5"), "");
    // The name alone decides, not the value now stored under it, so the 5 still counts as the
    // engine's.
    EXPECT_TRUE(IsInternalGlobalVar("startSound"));
}

TEST_F(PlayerCommands, SignaturesFollowTheSyntax)
{
    struct Case
    {
        const char* name;
        const char* html;
    };
    // Shows the layout: optional arguments stand in square brackets, flags follow flags=1 on lines
    // of their own, and a boolean is written as true|false. A command without arguments keeps its
    // empty parentheses.
    const Case cases[] = {
        {"getTime", "<pre class=\"command-syntax\">getTime({flags=1, \n    reset = true|false})</pre>\n"},
        {"getObject", "<pre class=\"command-syntax\">getObject(path_or_tuple [, logWarning])</pre>\n"},
        {"createScreenshot",
         "<pre class=\"command-syntax\">createScreenshot( [saveTo], {flags=1, \n    clear = true|false})</pre>\n"},
        {"setSoundProperty",
         "<pre class=\"command-syntax\">setSoundProperty(soundID, {flags=1, \n    volume = int, \n    "
         "balance = int, \n    loop = true|false, \n    offset = int})</pre>\n"},
        {"getCursorPos", "<pre class=\"command-syntax\">getCursorPos()</pre>\n"},
    };
    for (const Case& c : cases)
    {
        const TArgSyntax* syntax = FindCommandSyntax(c.name);
        // Ends the test for an unknown name, because the next line reads through the pointer.
        ASSERT_NE(syntax, nullptr) << c.name;
        EXPECT_EQ(syntax->GetLuaSyntax(c.name).utf8_string(), c.html) << c.name;
    }
    EXPECT_EQ(FindCommandSyntax("startSound")->GetMinVersion(), "3.8");
    EXPECT_EQ(FindCommandSyntax("getProperty")->GetMinVersion(), "3.7.1");
}

TEST_F(PlayerCommands, CloseEmptiesTheRegistry)
{
    // Closes what SetUp opened. The registry, the queue and the Lua state must all be gone, not
    // just emptied of scripts.
    ClosePlayerCommands();
    EXPECT_TRUE(RegisteredCommands.empty());
    EXPECT_EQ(CommandQueue, nullptr);
    EXPECT_EQ(L, nullptr);
    // Starting again registers everything once more without complaint.
    TLogCapture log;
    ASSERT_TRUE(InitPlayerCommands(db.get(), kSettingsDir));
    EXPECT_EQ(log.Count(eLogError), 0);
    // The same count as after the first start, so nothing was registered twice or left out.
    EXPECT_EQ(RegisteredCommands.size(), std::size(kCommands) + 2);
}

// Object paths take their fields' kinds from the game schema through the
// mapping the start of the player's commands installs; the close removes
// it.
TEST_F(PlayerCommands, TheStartInstallsTheGameSchemaForObjectPathsAndTheCloseRemovesIt)
{
    ClosePlayerCommands();
    // Empties the mapping by hand, so that what the loop below finds can only come from the start
    // that follows.
    SetTypeGroupMapping({});
    ASSERT_TRUE(InitPlayerCommands(db.get(), kSettingsDir));
    // Compares table by table, so a table added to the schema is covered without a change here.
    for (int table = eGame; table < eQuorvellanTableCount; ++table)
        EXPECT_EQ(GetTypeGroup(table), GetGameTypeGroup(table)) << table;
    // Builds a scene with one object in it. The path below has to find the scene by name and then
    // follow its SceneObjects field to the door.
    TQuorvellanObject hall = Create(eScenes, db->GetGame(), Fld::GameSceneLinks, "Hall");
    TQuorvellanObject door = Create(eObjects, hall, Fld::SceneObjects, "Door");
    TQuorvellanObject found;
    EXPECT_TRUE(FindObjectByName("Scenes[Hall].SceneObjects[Door]", found, true));
    EXPECT_TRUE(found == door);
    // TearDown closes once more after this, so closing twice in a row has to work.
    ClosePlayerCommands();
    EXPECT_EQ(GetTypeGroup(eScenes), nullptr);
}
} // namespace
