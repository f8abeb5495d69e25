// The console's verbs over a small game: what each line prints, exactly,
// and what it changes: characters, scenes, conditions, values, outfits,
// items, running actions and animations, the trace switches, the console's
// appearance, the log file and Lua.
#include "consolePeer.h"
#include "support/animationRecord.h"
#include "support/changeCounter.h"

#include "baselib/log.h"
#include "datastruct/tableids.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/playerLog.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/characterEvth.h"
#include "qsplayer/objects/sceneEvth.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/actionCommand.h"
#include "qstables/condition.h"
#include "qstables/fieldNumbers.h"

#include <fstream>
#include <functional>
#include <sstream>

extern "C" {
#include <lua.h>
}

using namespace consoletest;

namespace
{

using TLines = std::vector<std::string>;

class ConsoleVerbs : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        // The trace flags are global and outlive the fixture, so they are zeroed before and after
        // each test.
        g_traceFlags = 0;
        const TQuorvellanObject record = game.Game();
        hall = Make(eScenes, record, Fld::GameSceneLinks, "Great Hall");
        door = Make(eObjects, hall, Fld::SceneObjects, "Front Door");
        // Position and direction are given values that the CHANGE SCENE row can recognise on the
        // character afterwards.
        door.SetValue(Fld::ObjectPosition, wxPoint(120, 300), eSendEventNever);
        door.SetValue(Fld::ObjectDirection, 90, eSendEventNever);
        lamp = Make(eObjects, hall, Fld::SceneObjects, "Lamp");
        // The animation gets a real 4 x 4 picture file, since tests here show and preload it. Its
        // file must exist before the record names it.
        ASSERT_TRUE(picturedata::WriteBytes(dir.Path("glow.png"),
                                            picturedata::EncodePngRgba(4, 4, picturedata::TestPattern(4, 4))));
        glow = Make(eAnimations, lamp, Fld::ObjectAnimations, "glow");
        animationrecord::Fill(glow, {dir.Name("glow.png")}, 1);
        glow.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
        menu = Make(eScenes, record, Fld::GameSceneLinks, "Menu");
        menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
        start = Make(eObjects, menu, Fld::SceneObjects, "Start");
        start.SetValue(Fld::ObjectPosition, wxPoint(40, 50), eSendEventNever);
        // A scene without objects gives a character no place to stand, which the "Has No Objects"
        // messages need.
        Make(eScenes, record, Fld::GameSceneLinks, "Empty");
        doorOpen = Make(eConditions, hall, Fld::SceneConditions, "DoorOpen");
        doorOpen.SetValue(Fld::ConditionIsVariable, true, eSendEventNever);
        score = Make(eValues, hall, Fld::SceneValues, "Score");
        key = Make(eObjects, menu, Fld::SceneObjects, "Key");
        // Marking Key as an item is what lets ADD ITEM find it; Lamp, an object without the mark,
        // is reported as not found.
        key.SetValue(Fld::ObjectIsItem, true, eSendEventNever);

        hero = Make(eCharacters, record, Fld::GameCharacterLinks, "Hero");
        hero.SetLink(Fld::CharacterScene, hall, false);
        hero.SetValue(Fld::CharacterPosition, wxPoint(10, 400), eSendEventNever);
        TQuorvellanObject hero2 = Make(eCharacters, record, Fld::GameCharacterLinks, "Hero2");
        // Cape belongs to Hero2, so that SET OUTFIT can be tried with the wrong character and with
        // the right one.
        cape = Make(eOutfits, hero2, Fld::CharacterOutfits, "Cape");
        // The same pointer goes into the game's list of characters and becomes the current one.
        // Hero2 stays a mere record, so CHANGE CHARACTER Hero2 starts from a character that is not
        // in the list.
        auto* loaded = new THCharacter(hero);
        game.Control().GetAllCharacters().push_back(loaded);
        game.SetCurrentCharacter(loaded);
        game.Control().GetScene().ShowScene(hall, false);
    }
    void TearDown() override
    {
        g_traceFlags = 0;
        // Actions and animations are held behind static functions, so they are cleared while the
        // fixture's game still stands.
        TGAction::ClearActions();
        TGAnimation::ClearAnimations();
        ConsoleTest::TearDown();
    }

    // Runs the line; its output.
    TLines Run(const std::string& line)
    {
        // The output holds the lines of the latest run alone, which lets a test compare it whole
        // after each line.
        peer->Run(wxString::FromUTF8(line));
        return peer->Output();
    }
    TQuorvellanObject RunningScene() { return game.Control().GetScene(); }

    TQuorvellanObject hall, door, lamp, glow, menu, start, doorOpen, score, key, hero, cape;
};

struct TVerbRow
{
    const char* line;
    TLines output;
    // Left empty when the printed lines say enough; the loop tests for that, as calling an empty
    // std::function throws.
    std::function<void()> check = nullptr;
};

TEST_F(ConsoleVerbs, LinesPrintTheirMessagesAndChangeTheGame)
{
    // Counts the change notices of Score from before the first row, so the counts in the checks
    // are totals for the whole table.
    TChangeCounter scoreNotices(score);

    // The rows run in order on one game and build on each other: the second SET VALUE Score 5
    // finds the 5 already there, and REMOVE ITEM needs the earlier ADD ITEM. Where two arguments
    // are wrong, the message shows which is examined first: "Nope MAYBE" complains of the value,
    // "Nobody Nowhere" of the character. 2147483648 is one more than a 32-bit int holds.
    const TVerbRow rows[] = {
        {"CHANGE CHARACTER Nobody", {"Object Nobody Not Found"}},
        {"CHANGE CHARACTER Hero2", {"Current Character Changed"}},
        {"CHANGE SCENE \"Great Hall\" \"Front Door\"", {},
         [&] {
             // No frame runs between the rows, and after CHANGE CHARACTER Hero2 it is still hero
             // whose position and items the checks look at.
             EXPECT_EQ(RunningScene(), hall);
             EXPECT_EQ(hero.GetPoint(Fld::CharacterPosition), wxPoint(120, 300));
             // The door's direction is 90, and 90 + 180 = 270.
             EXPECT_EQ(hero.GetInt(Fld::CharacterDirection), 270); // facing away from the door
         }},
        {"CHANGE SCENE \"Great Hall\" Window", {"Object Window Not Found"}},
        {"CHANGE SCENE Empty", {"The Scene Empty Has No Objects"}},
        {"CHANGE SCENE Nowhere", {"Object Nowhere Not Found"}},
        {"SET CONDITION Nope MAYBE", {"Invalid Command Argument"}},
        {"SET CONDITION Nope TRUE", {"Object Nope Not Found"}},
        {"SET CONDITION DoorOpen TRUE", {"Condition Changed"},
         [&] { EXPECT_TRUE(doorOpen.GetBool(Fld::ConditionValue)); }},
        {"SET CONDITION DoorOpen TRUE", {"Condition Not Changed"}},
        {"SET VALUE Nope 12abc", {"Invalid Command Value"}},
        {"SET VALUE Score 2147483648", {"Invalid Command Value"}},
        {"SET VALUE Score 5", {"Value Changed"},
         [&] {
             EXPECT_EQ(score.GetInt(Fld::ValueInt), 5);
             // One notice for the change from the old value to 5. The next row sets 5 again and
             // expects the count to stay at 1, so an equal value must not send a notice.
             EXPECT_EQ(scoreNotices.Count(Fld::ValueInt), 1);
         }},
        {"SET VALUE Score 5", {"Value Not Changed"}, [&] { EXPECT_EQ(scoreNotices.Count(Fld::ValueInt), 1); }},
        {"SET VALUE Score -7", {"Value Changed"}, [&] { EXPECT_EQ(score.GetInt(Fld::ValueInt), -7); }},
        {"SET CHARACTERTOSCENE Hero Menu", {"Scene Is Not A Playable Scene"}},
        {"SET CHARACTERTOSCENE Hero Empty", {"Scene Has No Objects"}},
        {"SET CHARACTERTOSCENE Nobody Nowhere", {"Object Nobody Not Found"}},
        {"SET CHARACTERTOSCENEOBJECT Hero Menu Start", {"Character Set To Object"},
         [&] {
             // The character moves into the menu scene at Start's position, replacing the 120,300
             // of the earlier row. The later CHARACTERTOOBJECT row brings him back to the hall,
             // which is why SHOW CHARACTER Hero at the end leads from the menu to the hall.
             EXPECT_EQ(hero.GetLink(Fld::CharacterScene), menu);
             EXPECT_EQ(hero.GetPoint(Fld::CharacterPosition), wxPoint(40, 50));
             EXPECT_EQ(RunningScene(), hall); // the running scene stays
         }},
        {"SET CHARACTERTOSCENEOBJECT Hero Menu Nope", {"Object Nope Not Found"}},
        {"SET CHARACTERTOOBJECT Hero \"Front Door\"", {"Character Set To Object"},
         [&] { EXPECT_EQ(hero.GetLink(Fld::CharacterScene), hall); }},
        {"SET CHARACTERTOOBJECT Nobody Nope", {"Object Nobody Not Found"}},
        {"SET OUTFIT Hero Cape", {"Outfit Does Not Belong To Character"}},
        {"SET OUTFIT Hero2 Cape", {"Outfit Changed"},
         [&] { EXPECT_EQ(cape.GetParent().GetLink(Fld::CharacterCurrentOutfit), cape); }},
        {"SET OUTFIT Hero Nope", {"Object Nope Not Found"}},
        {"ADD ITEM Lamp", {"Object Lamp Not Found"}},
        {"ADD ITEM Key", {"Item Added"}, [&] { EXPECT_TRUE(hero.IsLinked(Fld::CharacterItems, key)); }},
        {"ADD ITEM Key", {"Item Already Exists"}},
        {"REMOVE ITEM Key", {"Item Removed"}, [&] { EXPECT_FALSE(hero.IsLinked(Fld::CharacterItems, key)); }},
        {"REMOVE ITEM Key", {"Item Does Not Exist"}},
        {"SHOW OBJECTANIMATION Nope glow", {"Object glow Not Found"}},
        {"SHOW OBJECTANIMATION Lamp nope", {"Object nope Not Found"}},
        {"SHOW OBJECTANIMATION Lamp glow", {}, [&] { EXPECT_TRUE(TGAnimation::AnimationIsRunning(glow)); }},
        {"SHOW SCENE Menu", {}, [&] { EXPECT_EQ(RunningScene(), menu); }},
        {"SHOW CHARACTER Hero", {}, [&] { EXPECT_EQ(RunningScene(), hall); }},
        {"SHOW TEXTURES YES", {"Invalid Command Value"}},
    };
    for (const TVerbRow& row : rows)
    {
        SCOPED_TRACE(row.line);
        // EXPECT and not ASSERT: a wrong message is reported with its line from the trace, and the
        // remaining rows still run.
        EXPECT_EQ(Run(row.line), row.output);
        if (row.check)
            row.check();
    }
}

TEST_F(ConsoleVerbs, RunningActionsAndAnimationsAreRemovedByTheirIds)
{
    TQuorvellanObject walk = Make(eActions, hall, Fld::SceneActions, "Walk");
    TQuorvellanObject part = game.Database().CreateObject(eActionParts, walk, Fld::ActionActionParts);
    part.SetValue(Fld::ActionPartCommand, static_cast<int>(PAUSE), eSendEventNever);
    part.SetValue(Fld::ActionPartInt, 100000, eSendEventNever);
    // Each call starts another running action from the same record, so the removal by name and the
    // removals by number each get their own.
    auto start = [&] { return TGAction::AddRunningAction(walk); };
    auto stopped = [](const TGAction* action) { return action->IsFinished(); };

    const TGAction* byName = start();
    EXPECT_EQ(Run("REMOVE ACTION Walk"), TLines{"Action Removed"});
    EXPECT_TRUE(stopped(byName));
    // Clears away the action just stopped before the next one starts from the same record. The
    // pointer byName is not used beyond this point.
    TGAction::DeleteFinishedActions();

    const TGAction* byActiveId = start();
    // A running action has an id of its own, apart from that of its data record. The two must
    // differ here, or the next lines could not tell which of them REMOVE ACTION accepts.
    const int activeId = byActiveId->GetId().GetObjectId();
    const int dataId = walk.GetId().GetObjectId();
    ASSERT_NE(activeId, dataId);
    // The record's number is refused and leaves the action running; the running action's own
    // number stops it.
    EXPECT_EQ(Run("REMOVE ACTION " + std::to_string(dataId)), TLines{"Object " + std::to_string(dataId) + " Not Found"});
    EXPECT_FALSE(stopped(byActiveId));
    EXPECT_EQ(Run("REMOVE ACTION " + std::to_string(activeId)), TLines{"Action Removed"});
    EXPECT_TRUE(stopped(byActiveId));

    // Animations go by the data record's number.
    ASSERT_NE(TGAction::ShowAnimation(glow, false), nullptr);
    const std::string glowId = std::to_string(glow.GetId().GetObjectId());
    EXPECT_EQ(Run("REMOVE ANIMATION " + glowId), TLines{"Animation Stopped"});
    EXPECT_FALSE(TGAnimation::AnimationIsRunning(glow));
    TGAnimation::ContinueAnimations();
    // This time the animation is loaded without being shown, so the same verb answers "Animation
    // Unloaded" and not "Animation Stopped". After that GetAnimation returns null and a further
    // removal finds nothing.
    TGAnimation::PreloadAnimation(glow);
    ASSERT_NE(TGAnimation::GetAnimation(glow), nullptr);
    EXPECT_EQ(Run("REMOVE ANIMATION glow"), TLines{"Animation Unloaded"});
    EXPECT_EQ(TGAnimation::GetAnimation(glow), nullptr);
    EXPECT_EQ(Run("REMOVE ANIMATION glow"), TLines{"Object glow Not Found"});
}

TEST_F(ConsoleVerbs, AppearanceSettings)
{
    struct TRow
    {
        const char* line;
        TLines output;
    };
    // The rows mark the edges of the accepted ranges: CONSOLEALPHA takes 10 but not 9 or 101,
    // while CONSOLEBGALPHA takes 0. Colours fail on letters that are not hexadecimal digits and on
    // nine digits.
    const TRow rows[] = {
        {"SET CONSOLEALPHA 9", {"Invalid Command Value"}},
        {"SET CONSOLEALPHA 101", {"Invalid Command Value"}},
        {"SET CONSOLEALPHA 10", {}},
        {"SET CONSOLEBGALPHA 0", {}},
        {"SET CONSOLEFONT 0", {"Invalid Command Value"}},
        {"SET CONSOLEFONT 2", {"Invalid Command Value"}},
        {"SET CONSOLEFONT 1", {}},
        {"SET CONSOLEBGCOLOR xyz", {"Invalid Command Value"}},
        {"SET CONSOLEBGCOLOR 123456789", {"Invalid Command Value"}},
        {"SET CONSOLETEXTWRAP YES", {"Invalid Command Argument"}},
        {"SET CONSOLETEXTWRAP OFF", {}},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(Run(row.line), row.output) << row.line;
    EXPECT_FALSE(peer->TextWrap());
    // The command counts fonts from 1, the console from 0, so SET CONSOLEFONT 1 ends up as index
    // 0.
    EXPECT_EQ(peer->ConsoleFont(), 0);

    // Colours: names in any letter case, else web hexadecimal with red and
    // blue exchanged.
    const std::pair<const char*, int> colours[] = {
        {"red", 0x0000FF},     {"RED", 0x0000FF},   {"DarkBlue", 0x800000},
        {"FF8000", 0x0080FF},  {"#FF8000", 0x0080FF}, {"0x00FF00", 0x00FF00},
        {"1", 0x010000},       {"12345678", 0x785634},
    };
    // FF8000 is split into FF, 80 and 00 and comes out reversed as 0x0080FF. "1" is read as 000001
    // and gives 0x010000. Of the eight digits 12345678 the last six count: 34, 56, 78 become
    // 0x785634.
    for (const auto& colour : colours)
    {
        EXPECT_EQ(Run(std::string("SET CONSOLECOMMANDBGCOLOR ") + colour.first), TLines{}) << colour.first;
        Open();
        Enter(" ");
        // The band's colour as drawn.
        game.Renderer().ClearCalls();
        console->Draw();
        // Without this flag the test would pass with no colour compared if the band were not drawn
        // at all.
        bool seen = false;
        // The band is recognised by its place: 10 from the top, which is the margin, and one line
        // height of 16 high. The first such box is taken.
        for (const TRenderCall& call : game.Renderer().Calls())
            if (call.kind == TRenderCall::eDrawBox && call.destination.y == 10 && call.destination.height == 16)
            {
                EXPECT_EQ(call.colour, colour.second) << colour.first;
                seen = true;
                break;
            }
        EXPECT_TRUE(seen) << colour.first;
        // While options are shown, Tab puts the selected one into the line. Escape hides them
        // first, so that Tab closes the console and the next colour starts from a closed one.
        Press(SDLK_ESCAPE);
        Press(SDLK_TAB);
    }
}

TEST_F(ConsoleVerbs, TraceSwitches)
{
    EXPECT_EQ(Run("SET TRACE ALL ON"), TLines{"Trace Added"});
    // ALL sets three bits, 1 + 2 + 4. Clearing ACTION takes away the 2 and leaves 5.
    EXPECT_EQ(g_traceFlags, 7);
    EXPECT_EQ(Run("CLEAR TRACE ACTION"), TLines{"Trace Cleared"});
    EXPECT_EQ(g_traceFlags, 5);
    EXPECT_EQ(Run("SET TRACE ACTION MAYBE"), TLines{"Invalid Command Argument"});
    EXPECT_EQ(Run("CLEAR TRACE"), TLines{"Invalid Command Argument"});
    // Neither the unknown word MAYBE nor the missing argument may touch the flags.
    EXPECT_EQ(g_traceFlags, 5);
    EXPECT_EQ(Run("CLEAR TRACE ALL"), TLines{"Trace Cleared"});
    EXPECT_EQ(g_traceFlags, 0);

    // Bit 1 makes action starts log their traces.
    EXPECT_EQ(Run("SET TRACE ACTION ON"), TLines{"Trace Added"});
    EXPECT_EQ(g_traceFlags, 2);
    TQuorvellanObject walk = Make(eActions, hall, Fld::SceneActions, "Walk");
    // Emptied so that the count below covers just the action started next.
    game.log.Clear();
    TGAction::AddRunningAction(walk);
    game.Frame();
    EXPECT_GT(game.log.Count(-1, "Walk"), 0);
    EXPECT_EQ(Run("SET TRACE ACTION OFF"), TLines{"Trace Cleared"});
    // SET TRACE with OFF clears the bit and answers with the same message as CLEAR TRACE.
    EXPECT_EQ(g_traceFlags, 0);
}

TEST_F(ConsoleVerbs, PrintRowsAreTheirServicesLines)
{
    // The expected lines come from the service itself, so the test pins that the console passes
    // them on complete, in order and unchanged; what they say is not its concern.
    std::list<wxString> expected;
    TTCondition::PrintConditions(expected, game.Database());
    std::vector<std::string> lines;
    for (const wxString& line : expected)
        lines.push_back(line.utf8_string());
    EXPECT_EQ(Run("PRINT CONDITIONS"), lines);

    TGAction::AddRunningAction(Make(eActions, hall, Fld::SceneActions, "Walk"));
    expected.clear();
    // Taken directly before the verb runs, with no frame between, so both describe the same
    // running actions.
    TGAction::PrintRunningActions(expected);
    lines.clear();
    for (const wxString& line : expected)
        lines.push_back(line.utf8_string());
    EXPECT_EQ(Run("PRINT ACTIONS"), lines);

    const TLines animations = Run("PRINT ANIMATIONS");
    // The size is unsigned: with fewer than two lines, size() - 2 would wrap round to a huge
    // index.
    ASSERT_GE(animations.size(), 2u);
    EXPECT_EQ(animations.back(), "Total size of all active animations in graphics memory: 0 Bytes");
    EXPECT_EQ(animations[animations.size() - 2], "");
}

TEST_F(ConsoleVerbs, PrintAndClearTheLog)
{
    // The log's file name is global and is put back at the end of the test. Until then it names a
    // file in the test's directory that does not exist yet, which gives the first message.
    const wxFileName saved = g_logfile;
    const std::string path = dir.Path("player.log");
    g_logfile = wxFileName(path);
    // The temporary stream truncates the file and closes it at the end of the statement, so the
    // bytes are on disk before the next line runs.
    auto write = [&](const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; };

    EXPECT_EQ(Run("PRINT LOG"), TLines{"Failed To Open Log"});
    write("");
    EXPECT_EQ(Run("PRINT LOG"), (TLines{"Log Output:", "End Of Log"}));
    write("first\nGr\xC3\xBC\xC3\x9F" "e\n");
    // A log with content is followed by one empty line before "End Of Log", whether or not its
    // last line ends in a newline; an empty log has none.
    EXPECT_EQ(Run("PRINT LOG"), (TLines{"Log Output:", "first", "Gr\xC3\xBC\xC3\x9F" "e", "", "End Of Log"}));
    // The byte FF does not occur in UTF-8. It must come out as the replacement character U+FFFD,
    // with the rest of the line kept.
    write("bad \xFF byte");
    EXPECT_EQ(Run("PRINT LOG"), (TLines{"Log Output:", "bad \xEF\xBF\xBD byte", "", "End Of Log"}));

    // Under the player's open log: the file empties and the next record
    // starts at its first byte. (The log opens only a log: the text written
    // above is not one, an empty file is.)
    write("");
    {
        TPlayerLog log;
        ASSERT_TRUE(log.SwitchTo(path));
        QLOG_ERROR("before the clear");
        EXPECT_EQ(Run("CLEAR LOG"), TLines{"Log Cleared"});
        std::ifstream cleared(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cleared), {}), "");
        QLOG_ERROR("after the clear");
        // Closed before the file is read back, so that the whole record is in it.
        log.Close();
    }
    std::ifstream after(path, std::ios::binary);
    const std::string content(std::istreambuf_iterator<char>(after), {});
    // If the open log went on writing at its old offset after the file was emptied, the gap before
    // the new record would read as zero bytes.
    EXPECT_EQ(content.find('\0'), std::string::npos);
    // One newline means one record: the text from before the clear must be gone.
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1) << content;
    EXPECT_NE(content.find("after the clear"), std::string::npos) << content;

    g_logfile = wxFileName(dir.Path(""));
    EXPECT_EQ(Run("CLEAR LOG"), TLines{"Failed To Clear Log"});
    g_logfile = saved;
}

TEST_F(ConsoleVerbs, ExecRunsLuaAndKeepsNoResults)
{
    ASSERT_NE(L, nullptr);
    // The depth of the Lua stack before any script. Every line run below must come back to it,
    // whether it succeeds, fails while running or does not compile.
    const int top = lua_gettop(L);
    // error({}) raises a table, which has no text to add after the colon. The level 0 in the other
    // call stops Lua from putting the position before the message, so the text arrives bare.
    const std::pair<const char*, std::string> rows[] = {
        {"EXEC return 1, 2, 3", "Success Executing Script"},
        {"EXEC consoleSeen = 'Gr\xC3\xBC\xC3\x9F" "e'", "Success Executing Script"},
        {"EXEC error({})", "Script Execution Failed:"},
        {"EXEC error('Gr\xC3\xBC\xC3\x9F" "e', 0)", "Script Execution Failed:Gr\xC3\xBC\xC3\x9F" "e"},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(Run(row.first), TLines{row.second}) << row.first;
        // The three values returned by the first script would leave the stack at top + 3 if they
        // were not dropped.
        EXPECT_EQ(lua_gettop(L), top) << row.first;
    }
    // Reading the global back shows that the script really ran and that the UTF-8 text reached Lua
    // byte for byte.
    EXPECT_EQ(game.LuaGlobal("consoleSeen"), "Gr\xC3\xBC\xC3\x9F" "e");

    const TLines syntax = Run("EXEC x =");
    ASSERT_EQ(syntax.size(), 1u);
    // Lua names a chunk loaded from a string after its source and adds the line, here 1. The
    // wording that follows is Lua's own, so just the beginning is compared: rfind from position 0
    // returns 0 when the text starts that way.
    EXPECT_EQ(syntax[0].rfind("Script Execution Failed:[string \"x =\"]:1:", 0), 0u) << syntax[0];
    EXPECT_EQ(lua_gettop(L), top);
}

} // namespace
