// The demo as a game made with an older version of the engine: its project
// rewritten by our old-version writer as the data file of version 140, of
// version 113 (the verb bar then still the lamplighter's own, as every
// interface was before 114) and of version 99 (the forms of that version
// throughout, below), loaded by the player through the migration and
// played through demo/walkthrough.input. At every check point the game is
// where the current version's run is.
//
// A game of version 99 holds no script at all: Lua text came with version
// 100 (ActionPartString, the Scripts table and the game's list of them),
// and no step of the migration makes script of anything older. The demo's
// lines of Lua are therefore written as the action parts that do the same
// where such parts exist (the items given, the active command, the
// interfaces hidden, a walk to a point); a line that prints has none, so a
// version-99 run prints nothing, and only the printed lines of its check
// points are compared without those lines.
#include "demoPlay.h"
#include "oldProjectWriter.h"

#include "datastruct/datagrp.h"
#include "datastruct/table.h"
#include "qstables/actionCommand.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/linkwalk.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace
{
using demoplay::TDemoPlay;
using demoplay::TDemoState;
using playertest::TempDir;

// Before 114 an interface belonged to the character that listed it: each
// interface a character lists leaves the game record's list and goes under
// that character.
bool GiveInterfacesToTheirCharacters(TQuorvellanGame& db)
{
    TQuorvellanObject game = db.GetGame();
    TQList characters;
    db.GetList(eCharacters, characters, false);
    bool moved = false;
    for (TQuorvellanObject* character : characters)
    {
        TQList listed;
        character->GetLinks(Fld::CharacterInterfaces, eTypeOrderUnsorted, listed);
        if (listed.empty())
            continue;
        std::vector<TId> ids;
        for (TQuorvellanObject* entry : listed)
            ids.push_back(entry->GetId());
        TDataGroup* data = character->GetDataGroup();
        data->ClearLinks(Fld::CharacterInterfaces, false);
        auto* gameList =
            static_cast<std::vector<TLink>*>(game.GetDataGroup()->GetValue(Fld::GameInterfaces, eTypeData::Links));
        for (const TId& id : ids)
        {
            TQuorvellanObject interface;
            if (!db.GetObjectById(id, interface, false))
                return false;
            // A child link of the game record is not in the link index.
            for (auto it = gameList->begin(); it != gameList->end(); ++it)
            {
                if (it->GetId() == id)
                {
                    gameList->erase(it);
                    break;
                }
            }
            data->SetParentLink(Fld::CharacterInterfaces, id, false);
            interface.SetParent(character->GetId(), Fld::CharacterInterfaces);
            moved = true;
        }
    }
    return moved;
}

// --- The demo as a game of version 99 ---

// The record of `table` named `name`; empty when there is none.
TQuorvellanObject ByName(TQuorvellanGame& db, int table, const std::string& name)
{
    TQList records;
    db.GetList(table, records, false);
    for (const TQuorvellanObject* record : records)
    {
        if (demoplay::NameOf(*record) == name)
            return *record;
    }
    return TQuorvellanObject();
}

// What the demo's lines of Lua became in a game of version 99.
struct TWithoutLua
{
    // The lines they print, which such a game does not.
    std::vector<std::string> unprinted;
    // The names of the parts that held them, each a part of the parts made
    // for it.
    std::vector<std::string> scripted;
    // The links of the parts made for them, as LinkTargets names them.
    std::vector<std::string> links;
};

// An action part of the current form, made in place of a line of Lua.
struct TNewPart
{
    int command = 0;
    TQuorvellanObject link;
    int number = 0;
    int altInt = 0;
    int altInt2 = 0;
};

// The action parts that do what one of the demo's lines of Lua does, in
// the current form; a line that prints adds its text to `unprinted` and
// has none. False for a line not known here.
bool PartsForLua(TQuorvellanGame& db, const std::string& lua, std::vector<TNewPart>& parts,
                 std::vector<std::string>& unprinted)
{
    std::smatch match;
    if (std::regex_match(lua, match, std::regex(R"re(print\("([^"]*)"\))re")))
    {
        unprinted.push_back(match[1]);
        return true;
    }
    if (std::regex_match(lua, match, std::regex(R"(game:setValue\(VGameHideInterfaces, (true|false)\))")))
    {
        parts.push_back({HIDE_INTERFACES, TQuorvellanObject(), match[1] == "true" ? 1 : 0});
        return true;
    }
    if (std::regex_match(lua, match, std::regex(R"(game:setValue\(VGameActiveCommand, 'Buttons\[([^\]]*)\]'\))")))
    {
        const TQuorvellanObject button = ByName(db, eButtons, match[1]);
        parts.push_back({SET_COMMAND, button});
        return !button.IsEmpty();
    }
    // The current character walks there without waiting.
    if (std::regex_match(lua, match,
                         std::regex(R"(game:getLink\(VGameCurrentCharacter\):setValue\(VCharacterDestination, )"
                                    R"(\{x = (-?\d+), y = (-?\d+)\}\))")))
    {
        parts.push_back({WALK_TO_POSITION, TQuorvellanObject(), std::stoi(match[1]), std::stoi(match[2]), 0});
        return true;
    }
    // A character named by the line walks there without waiting.
    if (std::regex_match(lua, match,
                         std::regex(R"(getObject\('Characters\[([^\]]*)\]'\):setValue\(VCharacterDestination, )"
                                    R"(\{x = (-?\d+), y = (-?\d+)\}\))")))
    {
        const TQuorvellanObject character = ByName(db, eCharacters, match[1]);
        parts.push_back({WALK_TO_POSITION, character, std::stoi(match[2]), std::stoi(match[3]), 0});
        return !character.IsEmpty();
    }
    // The current character, who holds nothing at the start, gets the
    // items one by one in their order, the bar not scrolled to them.
    if (std::regex_match(lua, match,
                         std::regex(R"(game:getLink\(VGameCurrentCharacter\):setValue\(VCharacterItems, \{(.*)\}\))")))
    {
        const TQuorvellanObject first = db.GetGame().GetLink(Fld::GameFirstCharacter);
        if (first.IsEmpty() || first.GetLinksListSize(Fld::CharacterItems) != 0)
            return false;
        const std::string list = match[1];
        const std::regex item(R"('Objects\[([^\]]*)\]')");
        for (auto it = std::sregex_iterator(list.begin(), list.end(), item); it != std::sregex_iterator(); ++it)
        {
            const TQuorvellanObject object = ByName(db, eObjects, (*it)[1]);
            if (object.IsEmpty())
                return false;
            parts.push_back({ADD_REMOVE_ITEM, object, 0, 0});
        }
        return !parts.empty();
    }
    return false;
}

// Every EXECUTE_LUA_STRING part of the game in place by the parts that do
// the same (none for a print); the parts of its action keep their sequence.
bool LuaAsActionParts(TQuorvellanGame& db, TWithoutLua& out)
{
    TQList actions;
    db.GetList(eActions, actions, false);
    for (TQuorvellanObject* action : actions)
    {
        TQList list;
        action->GetLinks(Fld::ActionActionParts, eTypeOrderSorted, list);
        std::vector<TQuorvellanObject> sequence;
        std::vector<TQuorvellanObject> scripted;
        for (TQuorvellanObject* part : list)
        {
            if (part->GetInt(Fld::ActionPartCommand) != EXECUTE_LUA_STRING)
            {
                sequence.push_back(*part);
                continue;
            }
            const std::string lua = wxString(part->GetStr(Fld::ActionPartString)).utf8_string();
            std::vector<TNewPart> parts;
            if (!PartsForLua(db, lua, parts, out.unprinted))
            {
                ADD_FAILURE() << "the demo's line of Lua \"" << lua << "\" has no version-99 form here";
                return false;
            }
            for (const TNewPart& made : parts)
            {
                TQuorvellanObject record = db.CreateObject(eActionParts, *action, Fld::ActionActionParts);
                record.SetName(part->GetName());
                record.SetValue(Fld::ActionPartCommand, made.command, eSendEventNever);
                if (!made.link.IsEmpty())
                    record.SetLink(Fld::ActionPartLink, made.link, false);
                record.SetValue(Fld::ActionPartInt, made.number, eSendEventNever);
                record.SetValue(Fld::ActionPartAltInt, made.altInt, eSendEventNever);
                record.SetValue(Fld::ActionPartAltInt2, made.altInt2, eSendEventNever);
                sequence.push_back(record);
                out.links.push_back(std::to_string(Fld::ActionPartLink) + " " + demoplay::NameOf(record) +
                                    " -> " + demoplay::NameOf(made.link));
            }
            out.scripted.push_back(demoplay::NameOf(*part));
            scripted.push_back(*part);
        }
        for (TQuorvellanObject& part : scripted)
            db.RemoveObject(part);
        for (size_t i = 0; i < sequence.size(); ++i)
            sequence[i].SetOrder(static_cast<int>(i));
    }
    return true;
}

// An action part of the current form in the form of version 99: the
// migration's steps 99 to 113 undone, latest first. False for a command
// whose old form is not written here (none the demo holds).
bool PartAsVersion99(TQuorvellanObject& part)
{
    int command = part.GetInt(Fld::ActionPartCommand);
    int number = part.GetInt(Fld::ActionPartInt);
    int altInt = part.GetInt(Fld::ActionPartAltInt);
    int altInt2 = part.GetInt(Fld::ActionPartAltInt2);
    const TQuorvellanObject link = part.GetLink(Fld::ActionPartLink);
    const TQuorvellanObject altLink = part.GetLink(Fld::ActionPartAltLink);
    switch (command)
    {
    // Changed by steps 106 to 113 and later: not in the demo.
    case 56: case 90: case 112: case 137: case 138:
        return false;
    default:
        if (command > 151)
            return false;
        break;
    }
    // 109: a pause without a link counted milliseconds.
    if (command == 30)
    {
        if (link.IsEmpty())
            number *= altInt == 2 ? 60000 : altInt == 1 ? 1000 : 1;
        altInt = 0;
    }
    // 108
    if (command == 24 || command == 59 || command == 72 || command == 77)
        std::swap(number, altInt);
    if (command == 139 || command == 140)
        number = number == 0 ? 1 : 0;
    // 105: the commands of two old numbers each.
    switch (command)
    {
    case 148: command = number == 0 ? 15 : 93; number = 0; break;
    case 150: command = number == 0 ? 17 : 18; number = altInt; altInt = 0; break;
    case 19:
        if (number == 0) { number = altInt; altInt = altInt2; altInt2 = 0; }
        else { command = 20; number = 0; }
        break;
    case 23: command = number == 0 ? 23 : 101; number = 0; break;
    case 146: command = number == 1 ? 35 : 36; number = altInt; altInt = 0; break;
    case 151: command = number == 0 ? 62 : 63; number = 0; break;
    case 145: command = number == 1 ? 64 : 65; number = altInt; altInt = altInt2; altInt2 = 0; break;
    case 144: command = number == 0 ? 67 : 68; number = 0; break;
    case 71: command = altInt2 == 0 ? 71 : 102; altInt2 = 0; break;
    case 147: command = 74 + std::clamp(number, 0, 2); number = altInt; altInt = altInt2; altInt2 = 0; break;
    case 143: command = number == 0 ? 108 : 109; number = altInt; altInt = altInt2; altInt2 = 0; break;
    case 149: command = number == 0 ? 128 : 129; number = 0; break;
    case 141: case 142: number = number == 0 ? 1 : 0; break;
    default: break;
    }
    // 104
    if (command == 141 || command == 142)
    {
        command = command == 141 ? (number == 1 ? 41 : 42) : (number == 1 ? 43 : 44);
        number = 0;
    }
    else if (command == 31 && number == 1)
    {
        command = 119;
        number = 0;
    }
    else if (command == 47 && altInt2 == 1)
    {
        command = 120;
        altInt2 = 0;
    }
    // 100
    if (command == 139 || command == 140)
    {
        command = command == 139 ? (number == 1 ? 1 : 2) : (number == 1 ? 3 : 4);
        number = 0;
    }
    part.SetValue(Fld::ActionPartCommand, command, eSendEventNever);
    part.SetValue(Fld::ActionPartInt, number, eSendEventNever);
    part.SetValue(Fld::ActionPartAltInt, altInt, eSendEventNever);
    part.SetValue(Fld::ActionPartAltInt2, altInt2, eSendEventNever);
    // 99: these commands held their two links the other way round, and 80
    // its one link in the second place.
    if (command == 31 || command == 50 || command == 81 || command == 97 || command == 119 || command == 80)
    {
        part.ClearLink(Fld::ActionPartLink, false);
        part.ClearLink(Fld::ActionPartAltLink, false);
        if (command != 80 && !altLink.IsEmpty())
            part.SetLink(Fld::ActionPartLink, altLink, false);
        if (!link.IsEmpty())
            part.SetLink(Fld::ActionPartAltLink, link, false);
    }
    return true;
}

// The records of the game in the forms of version 99 (the schema set up
// for it, every record with room for the fields only that version has):
// the parts' old commands, the buttons' and dialog lines' old fields, the
// cursors' hot spots, the animations' old flags. False, with a failure, for what the demo holds and
// this does not write in the old form.
bool RecordsAsVersion99(TQuorvellanGame& db)
{
    db.InitWithVersion(99);
    db.GetGame().GetDataGroup()->CreateTempData();
    for (TTable* table : db.GetTablesInCreationOrder())
    {
        TQList records;
        db.GetList(table->GetIdentifier(), records, false);
        for (TQuorvellanObject* record : records)
            record->GetDataGroup()->CreateTempData();
    }
    auto each = [&db](int table, const std::function<bool(TQuorvellanObject&)>& change) {
        TQList records;
        db.GetList(table, records, false);
        for (TQuorvellanObject* record : records)
        {
            if (!change(*record))
            {
                ADD_FAILURE() << "no version-99 form is written here for " << demoplay::NameOf(*record);
                return false;
            }
        }
        return true;
    };
    return each(eActionParts, PartAsVersion99) &&
           each(eButtons,
                [](TQuorvellanObject& r) {
                    r.SetValue(Fld::ButtonAction, r.GetInt(Fld::ButtonType), eSendEventNever);
                    r.SetValue(Fld::ButtonType, r.GetInt(Fld::ButtonCommandType), eSendEventNever);
                    r.SetValue(Fld::ButtonUseOnOwnCharacter, r.GetBool(Fld::ButtonUseOnCurrentCharacter),
                               eSendEventNever);
                    return true;
                }) &&
           // A line's own action came in its old field before 103: none
           // in the demo.
           each(eDialogParts,
                [](TQuorvellanObject& r) {
                    r.SetValue(Fld::DialogPartConditionValue, !r.GetBool(Fld::DialogPartConditionNegate),
                               eSendEventNever);
                    return r.GetLink(Fld::DialogPartLinkedAction).IsEmpty();
                }) &&
           // An item's actions of types 20 and 17 had the types 3 and 6.
           each(eObjects,
                [](TQuorvellanObject& r) {
                    if (!r.GetBool(Fld::ObjectIsItem))
                        return true;
                    TQList actions;
                    r.GetLinks(Fld::ObjectActions, eTypeOrderUnsorted, actions);
                    for (TQuorvellanObject* action : actions)
                    {
                        const int type = action->GetInt(Fld::ActionExecutionType);
                        if (type == 3 || type == 6)
                            return false;
                        if (type == 20 || type == 17)
                            action->SetValue(Fld::ActionExecutionType, type == 20 ? 3 : 6, eSendEventNever);
                    }
                    return true;
                }) &&
           // The hot spot was the cursor's; both its animations take it.
           each(eCursors,
                [](TQuorvellanObject& r) {
                    const TQuorvellanObject active = r.GetLink(Fld::CursorActiveAnimation);
                    const TQuorvellanObject inactive = r.GetLink(Fld::CursorInactiveAnimation);
                    const wxPoint spot = (active.IsEmpty() ? inactive : active).GetPoint(Fld::AnimationCenter);
                    r.SetValue(Fld::CursorHotspot, spot, eSendEventNever);
                    return inactive.IsEmpty() || active.IsEmpty() ||
                           inactive.GetPoint(Fld::AnimationCenter) == spot;
                }) &&
           // The replay mode came from two flags; a position reset asked
           // for no frame action to set the position. A mode never set
           // (-1, the 3D automaton's animations) is the normal one.
           each(eAnimations,
                [](TQuorvellanObject& r) {
                    const int replay = r.GetInt(Fld::AnimationReplay);
                    r.SetValue(Fld::AnimationRandomOrder, replay == 2, eSendEventNever);
                    r.SetValue(Fld::AnimationOppositeDirection, replay == 1, eSendEventNever);
                    r.SetValue(Fld::AnimationResetPosition, true, eSendEventNever);
                    return replay >= -1 && replay <= 2;
                });
}

// The project text as the data file of `version`; `withoutLua` gets what
// became of the demo's lines of Lua when the version has none.
bool AsVersion(std::string& project, int version, TWithoutLua& withoutLua)
{
    if (version == kCurrentDataVersion)
        return true;
    filetest::TempDir work("qvdemoold");
    playertest::WriteText(work.Path("current.qpf"), project);
    const wxFileName old = work.Name("old.qpf");
    {
        TQuorvellanGame db;
        if (!db.LoadDataGame(work.Name("current.qpf"), wxString(), eLoadingTypeComplete, false, nullptr, nullptr))
            return false;
        if (version < 100 && !LuaAsActionParts(db, withoutLua))
            return false;
        if (version < 114 && !GiveInterfacesToTheirCharacters(db))
            return false;
        if (version < 100 && !RecordsAsVersion99(db))
            return false;
        if (!WriteProjectOfVersion(db, version, old))
            return false;
    }
    project = playertest::ReadText(old.GetFullPath().utf8_string());
    return project.find("version=\"" + std::to_string(version) + "\"") != std::string::npos;
}

// Where the links that point into the verb bar and at conditions lead,
// by the names of the records they name ("<field> <holder> -> <target>"),
// sorted: a link that the migration loses reads as an empty target. (A
// lost comment command does not always show: the comment is then drawn
// from all of the character's comments.) A dialog line is named by its
// dialog and place: the migration names the lines of a game older than 108
// anew.
std::vector<std::string> LinkTargets(TQuorvellanGame& db)
{
    auto holderName = [](const TQuorvellanObject& record) {
        if (record.GetId().GetTableId() != eDialogParts)
            return demoplay::NameOf(record);
        return demoplay::NameOf(record.GetParent()) + " line " + std::to_string(record.GetOrder());
    };
    static const std::pair<int, int> kFields[] = {
        {eCommentSetEntries, Fld::CommentSetEntryCommand},
        {eActions, Fld::ActionCommand},
        {eInterfaces, Fld::InterfaceStandardCommand},
        {eButtons, Fld::ButtonCondition},
        {eButtons, Fld::ButtonAnimation},
        {eButtons, Fld::ButtonCursor},
        {eObjects, Fld::ObjectCondition},
        {eDialogParts, Fld::DialogPartCondition},
        {eActionParts, Fld::ActionPartLink},
    };
    std::vector<std::string> out;
    for (const auto& [table, field] : kFields)
    {
        if (!FindGameField(table, field))
            continue;
        TQList records;
        db.GetList(table, records, false);
        for (const TQuorvellanObject* record : records)
        {
            const TQuorvellanObject target = record->GetLink(field);
            out.push_back(std::to_string(field) + " " + holderName(*record) + " -> " +
                          (target.IsAnyObject() ? std::string("<any>") : demoplay::NameOf(target)));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct TRun
{
    TWithoutLua withoutLua;
    std::vector<std::string> links;
    std::vector<std::pair<std::string, TDemoState>> states;
};

TRun Walkthrough(int version)
{
    TempDir dir("qvdemoplay");
    TRun run;
    TDemoPlay play(dir, [&](std::string& project) { return AsVersion(project, version, run.withoutLua); });
    if (!play.Loaded())
    {
        ADD_FAILURE() << "the demo of version " << version << " does not load";
        return run;
    }
    // The migrated game names no record it does not hold (a comment's
    // command lost that way makes the comment a random one of all).
    {
        SCOPED_TRACE(version);
        ExpectEveryLinkResolves(play.game().Database());
    }
    run.links = LinkTargets(play.game().Database());
    TTestInput script;
    wxString error;
    if (!script.Load(QV_DEMO_WALKTHROUGH, error))
    {
        ADD_FAILURE() << error;
        return run;
    }
    play.Play(script, TDemoPlay::LastFrame(script),
              [&](const std::string& name, const TDemoState& state) { run.states.emplace_back(name, state); });
    return run;
}

// The links of the current version's run as a game without Lua has them:
// the parts made for its lines in place of the parts that held them.
std::vector<std::string> LinksInVersion(std::vector<std::string> links, const TWithoutLua& withoutLua)
{
    const std::string prefix = std::to_string(Fld::ActionPartLink) + " ";
    for (const std::string& name : withoutLua.scripted)
        links.erase(std::remove(links.begin(), links.end(), prefix + name + " -> "), links.end());
    links.insert(links.end(), withoutLua.links.begin(), withoutLua.links.end());
    std::sort(links.begin(), links.end());
    return links;
}

// What the current version's run printed, less the lines of what a game of
// `version` cannot hold: action areas came with version 120, so the lamp
// corner's area action is not in an older file; before 100 no line is
// printed (`unprinted`).
std::vector<std::string> PrintedInVersion(std::vector<std::string> printed, int version,
                                          const std::vector<std::string>& unprinted)
{
    auto drop = [&printed](const std::string& line) {
        printed.erase(std::remove(printed.begin(), printed.end(), line), printed.end());
    };
    if (version < 120)
        drop("Lantern Demo: the lamplighter stepped into the lamp corner.");
    for (const std::string& line : unprinted)
        drop(line);
    return printed;
}

class DemoOfVersion : public ::testing::TestWithParam<int>
{
};

TEST_P(DemoOfVersion, PlaysTheWalkthroughAsTheCurrentVersionDoes)
{
    const TRun currentRun = Walkthrough(kCurrentDataVersion);
    const TRun oldRun = Walkthrough(GetParam());
    ASSERT_FALSE(currentRun.links.empty());
    EXPECT_EQ(oldRun.links, LinksInVersion(currentRun.links, oldRun.withoutLua));
    const auto& current = currentRun.states;
    const auto& old = oldRun.states;
    ASSERT_FALSE(current.empty());
    ASSERT_EQ(old.size(), current.size());
    for (size_t i = 0; i < current.size(); ++i)
    {
        const TDemoState& a = current[i].second;
        const TDemoState& b = old[i].second;
        SCOPED_TRACE(current[i].first);
        EXPECT_EQ(old[i].first, current[i].first);
        EXPECT_EQ(b.scene, a.scene);
        EXPECT_EQ(b.character, a.character);
        EXPECT_EQ(b.hero, a.hero);
        EXPECT_EQ(b.direction, a.direction);
        EXPECT_EQ(b.items, a.items);
        EXPECT_EQ(b.command, a.command);
        EXPECT_EQ(b.cutscene, a.cutscene);
        EXPECT_EQ(b.interfacesHidden, a.interfacesHidden);
        EXPECT_EQ(b.dialog, a.dialog);
        EXPECT_EQ(b.text, a.text);
        EXPECT_EQ(b.menu, a.menu);
        EXPECT_EQ(b.fadeFrames, a.fadeFrames);
        EXPECT_EQ(b.blackFrames, a.blackFrames);
        EXPECT_EQ(b.blackFades, a.blackFades);
        EXPECT_EQ(b.savegames, a.savegames);
        EXPECT_EQ(b.printed, PrintedInVersion(a.printed, GetParam(), oldRun.withoutLua.unprinted));
        EXPECT_EQ(b.errors, a.errors);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, DemoOfVersion, ::testing::Values(140, 113, 99));
} // namespace
