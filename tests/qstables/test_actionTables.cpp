// Actions, action parts and running actions: new-record defaults, the
// execution-type and command predicates, list names and the formatting of
// an action's parts.
#include "recordTestSupport.h"

#include "qstables/action.h"
#include "qstables/actionPart.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <set>
#include <string>
#include <vector>

namespace
{
// Adds to the per-test database of GameRecordTest what the action tests need: a builder for an
// action with a given sequence of parts, a reader for the names those parts end up with, and the
// clearing of the command names, which are static and so outlive the database.
class ActionTablesTest : public GameRecordTest
{
protected:
    void TearDown() override
    {
        // Names registered by one test would otherwise still be there in the next, where a part's
        // list name would depend on the order the tests run in.
        TTActionPart::Strings.clear();
        GameRecordTest::TearDown();
    }

    // An action with parts of these commands and names, in this order.
    TQuorvellanObject MakeAction(std::initializer_list<std::pair<int, const char*>> parts)
    {
        TQuorvellanObject action = Create(eActions);
        for (const auto& [command, name] : parts)
        {
            // The parts are made one at a time in the same field, and the Format tests rely on the
            // list keeping that order, since both numbers and indentation follow from it. The name
            // is set last, over whatever name the new record came with.
            TQuorvellanObject part = Create(eActionParts, action, Fld::ActionActionParts);
            part.SetValue(Fld::ActionPartCommand, command, eSendEventNever);
            part.SetName(TCharHolder(name));
        }
        return action;
    }

    // Reads the names back from the database records, so a test sees what Format stored there and
    // not a state of the TTAction it called.
    std::vector<std::string> PartNames(const TQuorvellanObject& action)
    {
        TQList parts;
        action.GetList(Fld::ActionActionParts, parts);
        std::vector<std::string> names;
        for (TQuorvellanObject* part : parts)
            names.push_back(wxString(part->GetName()).utf8_string());
        return names;
    }
};
} // namespace

TEST_F(ActionTablesTest, PredicatesHoldExactlyForTheirValues)
{
    // `trueFor` is the complete set of values the predicate accepts; a value missing from it is
    // expected to give false.
    struct Predicate
    {
        const char* name;
        std::function<bool(int)> test;
        std::set<int> trueFor;
    };
    // The values are plain numbers and not enumerators, so renumbering the enums fails here even
    // where the predicates were renumbered along with them.
    const std::vector<Predicate> predicates = {
        {"IsImmediateExecutionType",
         [](int v) { return TTAction::IsImmediateExecutionType(static_cast<TypeActionExecution>(v)); },
         {1, 2, 7, 13, 15, 16, 18, 19, 20, 22, 24, 26, 28}},
        {"IsIFActionPart", [](int v) { return TTActionPart::IsIFActionPart(static_cast<eCommand>(v)); },
         {69, 79, 84, 92, 95, 103, 123, 140}},
        {"HasSoundControls", [](int v) { return TTActionPart::HasSoundControls(static_cast<eCommand>(v)); },
         {24, 59, 72}},
    };
    // Every value an execution type or command can take, and some beyond.
    for (const Predicate& predicate : predicates)
    {
        // Comparing with membership checks both directions: for IsIFActionPart 69 is in the set
        // and must give true, 70 is not and must give false. The range starts at -2 so that
        // negative values are covered too.
        for (int value = -2; value <= 200; ++value)
            EXPECT_EQ(predicate.test(value), predicate.trueFor.count(value) == 1) << predicate.name << "(" << value << ")";
    }
}

TEST_F(ActionTablesTest, NewRecordsGetTheirDefaultsByWhereTheyAreMade)
{
    TQuorvellanObject gameRecord = game->GetGame();
    TQuorvellanObject scene = Create(eScenes, gameRecord, Fld::GameSceneLinks);
    TQuorvellanObject object = Create(eObjects, scene, Fld::SceneObjects);
    TQuorvellanObject character = Create(eCharacters, gameRecord, Fld::GameCharacterLinks);

    // The holder decides the defaults. Of the actions made in this test, the one held by an object
    // is the one expected to start as a command action; the others differ in type, in name or in
    // both.
    const TTAction ofObject(Create(eActions, object, Fld::ObjectActions));
    EXPECT_EQ(ofObject.GetTypeAction(), eExecutionTypeActionCommand);
    EXPECT_EQ(wxString(ofObject.GetName()), "Unnamed");

    const TTAction ofCharacter(Create(eActions, character, Fld::CharacterActions));
    EXPECT_EQ(wxString(ofCharacter.GetName()), "Action");
    EXPECT_NE(ofCharacter.GetTypeAction(), eExecutionTypeActionCommand);

    // Both fields belong to the game record, so the field number is streamed to tell which of them
    // failed.
    for (int field : {Fld::GameRightClickAction, Fld::GameStartAction})
    {
        const TTAction ofGame(Create(eActions, gameRecord, field));
        EXPECT_EQ(wxString(ofGame.GetName()), "Action") << field;
        EXPECT_NE(ofGame.GetTypeAction(), eExecutionTypeActionCommand) << field;
    }
    const TTAction ofScene(Create(eActions, scene, Fld::SceneActions));
    EXPECT_EQ(wxString(ofScene.GetName()), "Unnamed");
    EXPECT_NE(ofScene.GetTypeAction(), eExecutionTypeActionCommand);

    const TQuorvellanObject part = Create(eActionParts, ofObject, Fld::ActionActionParts);
    for (int field : {Fld::ActionPartCommand, Fld::ActionPartInt, Fld::ActionPartAltInt, Fld::ActionPartAltInt2})
        EXPECT_EQ(part.GetInt(field), 0) << field;

    // The part index starts at -1, which is no position in a list, so a new running action does
    // not look as if it were already at its first part, index 0.
    const TQuorvellanObject running = Create(eActiveActions);
    EXPECT_EQ(running.GetInt(Fld::ActionActionPartIndex), -1);
    EXPECT_EQ(running.GetInt(Fld::ActionContinueWaitForEndIfElse), 0);
    EXPECT_FALSE(running.GetBool(Fld::ActionTimerStarted));
    EXPECT_FALSE(running.GetBool(Fld::ActionActionPartStarted));
}

TEST_F(ActionTablesTest, TheCommandAndItemOfAnActionAreItsLinks)
{
    TQuorvellanObject action = Create(eActions);
    TQuorvellanObject button = Create(eButtons);
    TQuorvellanObject item = Create(eObjects);
    action.SetLink(Fld::ActionCommand, button, false);
    action.SetLink(Fld::ActionFixture, item, false);
    EXPECT_EQ(TTAction(action).GetCommand(), button);
    EXPECT_EQ(TTAction(action).GetFixture(), item);
    // A TTAction without a record can still be asked: it answers with an empty handle and with
    // type -1, a value distinct from 0.
    EXPECT_TRUE(TTAction().GetCommand().IsEmpty());
    EXPECT_EQ(TTAction().GetTypeAction(), -1);
}

TEST_F(ActionTablesTest, FormatNumbersAndIndentsIfElseBlocksTheSameWayEveryRun)
{
    // Each name becomes a number two characters wide, a space, and two spaces per open block. ELSE
    // goes back to the level of its IF, while END_IF keeps the indentation of the block it closes,
    // so "end" gives " 5   end" and the part after it is the first one back at the margin.
    const TQuorvellanObject action = MakeAction({{IF_CONDITION, "if"},
                                                 {PLAY_SOUND, "then"},
                                                 {ELSE, "else"},
                                                 {DISPLAY_TEXT, "otherwise"},
                                                 {END_IF, "end"},
                                                 {PAUSE, "after"}});

    TTAction formatted(action);
    const std::vector<std::string> numbered = {" 1 if", " 2   then", " 3 else", " 4   otherwise", " 5   end", " 6 after"};
    formatted.Format(true);
    EXPECT_EQ(PartNames(action), numbered);
    // A second run must replace the old prefix, not add to it; otherwise the first part would read
    // " 1  1 if".
    formatted.Format(true);
    EXPECT_EQ(PartNames(action), numbered);

    // Without numbers the earlier numbers and indentation go.
    formatted.Format(false);
    // The numbers are gone, but the indentation is made anew from the blocks, so "then" keeps its
    // two spaces.
    EXPECT_EQ(PartNames(action), (std::vector<std::string>{"if", "  then", "else", "  otherwise", "  end", "after"}));
}

TEST_F(ActionTablesTest, FormatIndentsNestedBlocksAndCountsPastTen)
{
    // Two different IF commands open blocks here. "deep" lies in both and gets four spaces, "inner
    // else" drops back to two, "inner end" is at four again and "outer end" at two, each END_IF
    // taking effect from the next part on.
    const TQuorvellanObject action =
        MakeAction({{IF_VALUE, "outer"},      {IF_LANGUAGE, "inner"}, {SET_VALUE, "deep"}, {ELSE, "inner else"},
                    {END_IF, "inner end"},    {END_IF, "outer end"},  {PAUSE, "wait"},     {PAUSE, "wait"},
                    {PAUSE, "wait"},          {PAUSE, "wait"},        {PAUSE, "12 monkeys"}});

    TTAction(action).Format(true);
    // From 10 on the number fills both columns, so the names stay aligned. Digits at the start of
    // a name count as an earlier number: "12 monkeys" as the eleventh part becomes "11 monkeys".
    EXPECT_EQ(PartNames(action),
              (std::vector<std::string>{" 1 outer", " 2   inner", " 3     deep", " 4   inner else", " 5     inner end",
                                        " 6   outer end", " 7 wait", " 8 wait", " 9 wait", "10 wait", "11 monkeys"}));
}

TEST_F(ActionTablesTest, ListNameJoinsCommandLinksAndFileName)
{
    // Registers in ascending order from 0, because command 0 empties the list. PLAY_SOUND is 24,
    // which makes 25 names.
    for (int command = 0; command <= PLAY_SOUND; ++command)
        TTActionPart::SetString(static_cast<eCommand>(command), wxString::Format("command %d", command));
    ASSERT_EQ(TTActionPart::Strings.size(), 25u);

    TQuorvellanObject action = Create(eActions);
    TQuorvellanObject part = Create(eActionParts, action, Fld::ActionActionParts);
    part.SetValue(Fld::ActionPartCommand, static_cast<int>(PLAY_SOUND), eSendEventNever);
    part.SetValue(Fld::ActionPartPath, wxFileName("sounds/door.ogg"), eSendEventNever);
    // The path adds its file name without the folder, in quotes; links not yet set leave no gap or
    // empty quotes.
    EXPECT_EQ(TTActionPart::GetNameInList(part), "command 24 'door.ogg'");

    TQuorvellanObject door = Create(eObjects);
    door.SetName(TCharHolder("Door"));
    part.SetLink(Fld::ActionPartLink, door, false);
    // The type group's list-name callback is this one.
    EXPECT_EQ(part.GetNameInList(), "command 24 'Door' 'door.ogg'");

    TQuorvellanObject hall = Create(eScenes);
    hall.SetName(TCharHolder("Hall"));
    part.SetLink(Fld::ActionPartAltLink, hall, false);
    TTActionPart typed(part);
    typed.SetName();
    // SetName without an argument stores the list name as the part's own name. The order is fixed:
    // command, link, second link, file name.
    EXPECT_EQ(wxString(part.GetName()), "command 24 'Door' 'Hall' 'door.ogg'");
    // The description takes the first link and leaves out "Hall", although the second link is set.
    EXPECT_EQ(typed.MakeDescrLink("Open", "now"), "Open 'Door' now");
    EXPECT_EQ(typed.MakeDescrPath("Play"), "Play 'door.ogg'");

    // A command without registered name contributes nothing.
    part.SetValue(Fld::ActionPartCommand, static_cast<int>(CALL_ACTION), eSendEventNever);
    // The leading space remains because each quoted piece brings its own space in front.
    EXPECT_EQ(TTActionPart::GetNameInList(part), " 'Door' 'Hall' 'door.ogg'");
    // Registering command 0 starts the list afresh.
    TTActionPart::SetString(static_cast<eCommand>(0), "nothing");
    EXPECT_EQ(TTActionPart::Strings.size(), 1u);
}
