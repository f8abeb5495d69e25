// The demo as a game made with an older version of the engine: its project
// rewritten by our old-version writer as the data file of version 140 and
// of version 113 (the verb bar then still the lamplighter's own, as every
// interface was before 114), loaded by the player through the migration
// and played through demo/walkthrough.input. At every check point the game
// is where the current version's run is. (Version 99 is not played: the
// demo's Lua lines are held in ActionPartString, which files of 99 lack.)
#include "demoPlay.h"
#include "oldProjectWriter.h"

#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/linkwalk.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

// The project text as the data file of `version`.
bool AsVersion(std::string& project, int version)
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
        if (version < 114 && !GiveInterfacesToTheirCharacters(db))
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
// from all of the character's comments.)
std::vector<std::string> LinkTargets(TQuorvellanGame& db)
{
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
            out.push_back(std::to_string(field) + " " + demoplay::NameOf(*record) + " -> " +
                          (target.IsAnyObject() ? std::string("<any>") : demoplay::NameOf(target)));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct TRun
{
    std::vector<std::string> links;
    std::vector<std::pair<std::string, TDemoState>> states;
};

TRun Walkthrough(int version)
{
    TempDir dir("qvdemoplay");
    TDemoPlay play(dir, [version](std::string& project) { return AsVersion(project, version); });
    TRun run;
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

// What the current version's run printed, less the lines of what a game of
// `version` cannot hold: action areas came with version 120, so the lamp
// corner's area action is not in an older file.
std::vector<std::string> PrintedInVersion(std::vector<std::string> printed, int version)
{
    if (version < 120)
        printed.erase(std::remove(printed.begin(), printed.end(),
                                  std::string("Lantern Demo: the lamplighter stepped into the lamp corner.")),
                      printed.end());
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
    EXPECT_EQ(oldRun.links, currentRun.links);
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
        EXPECT_EQ(b.printed, PrintedInVersion(a.printed, GetParam()));
        EXPECT_EQ(b.errors, a.errors);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, DemoOfVersion, ::testing::Values(140, 113));
} // namespace
