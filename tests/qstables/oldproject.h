// A game project of an older data or savegame version, stated in a few
// lines at test time: the schema is set up for the old version (so old and
// current fields are both present), records are made without new-record
// defaults, and Migrate() runs what follows the read of such a file.
#pragma once

#include "datastruct/datagrp.h"
#include "datastruct/table.h"
#include "qstables/actionCommand.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"
#include "linkwalk.h"

#include <gtest/gtest.h>

class OldProject
{
public:
    explicit OldProject(int version) : m_version(version)
    {
        game.InitWithVersion(version);
        game.TQuorvellan::NewGame();
        // As the reader does for an older file: the game record gets room
        // for the fields only that version has.
        if (version != kCurrentDataVersion)
            game.GetGame().GetDataGroup()->CreateTempData();
    }

    // A new record of `table` held in `field` of `parent`, without defaults.
    TQuorvellanObject Add(int table, const TQuorvellanObject& parent, int field, const char* name = "")
    {
        TTable* owner = nullptr;
        EXPECT_TRUE(game.GetTable(table, &owner));
        TQuorvellanObject record = owner->CreateObject(parent, field, false);
        EXPECT_FALSE(record.IsEmpty());
        if (*name)
            record.SetName(name);
        return record;
    }
    TQuorvellanObject AddToGame(int table, int field, const char* name = "")
    {
        return Add(table, game.GetGame(), field, name);
    }

    // An action part of `command` with its integer arguments, in an action
    // of the game.
    TQuorvellanObject Part(int command, int intValue = 0, int altInt = 0, int altInt2 = 0)
    {
        if (m_action.IsEmpty())
            m_action = AddToGame(eActions, Fld::GameActions, "Action");
        TQuorvellanObject part = Add(eActionParts, m_action, Fld::ActionActionParts);
        part.SetValue(Fld::ActionPartCommand, command, eSendEventNever);
        part.SetValue(Fld::ActionPartInt, intValue, eSendEventNever);
        part.SetValue(Fld::ActionPartAltInt, altInt, eSendEventNever);
        part.SetValue(Fld::ActionPartAltInt2, altInt2, eSendEventNever);
        return part;
    }

    // The steps after the read of a data file (migration, schema back at the
    // current version). Whatever the steps did, no link of the migrated
    // database names a record it no longer holds.
    bool Migrate(TLoadingTypeEnum type = eLoadingTypeComplete)
    {
        const bool result = game.FinishDataLoad(m_version, type, nullptr);
        ExpectEveryLinkResolves(game);
        return result;
    }
    // The same for a savegame.
    bool MigrateSaveGame() { return game.FinishSaveGameLoad(m_version); }

    TQuorvellanGame game;

private:
    int m_version;
    TQuorvellanObject m_action;
};

// A game of version 113 (before 114 a character held its interfaces) whose
// hero lists the game's interface "Options" first, then two of his own,
// "Verbs" (buttons "Walk" and "Look", "Look" grouped with "Walk", "Walk" the
// standard command, a condition "Seen") and "Bag" (a value "Count"), and
// records that point into his own: the door's condition and the condition
// "Both" name "Seen", and three parts of the game's action, "set bag"
// (SET_INTERFACE), "if look" (IF_COMMAND) and "set count" (SET_VALUE).
struct TMixedInterfaceList
{
    TQuorvellanObject options, hero, verbs, bag, walk, look, seen, count, door, both, setBag, ifLook, setCount;

    explicit TMixedInterfaceList(OldProject& project)
    {
        TQuorvellanObject game = project.game.GetGame();
        options = project.AddToGame(eInterfaces, Fld::GameInterfaces, "Options");
        hero = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
        game.SetLink(Fld::GameFirstCharacter, hero, false);
        hero.SetLink(Fld::CharacterInterfaces, options, false);
        verbs = project.Add(eInterfaces, hero, Fld::CharacterInterfaces, "Verbs");
        bag = project.Add(eInterfaces, hero, Fld::CharacterInterfaces, "Bag");
        // The order values put the game's interface first.
        options.SetOrder(0);
        verbs.SetOrder(1);
        bag.SetOrder(2);
        walk = project.Add(eButtons, verbs, Fld::InterfaceButtons, "Walk");
        look = project.Add(eButtons, verbs, Fld::InterfaceButtons, "Look");
        walk.SetOrder(0);
        look.SetOrder(1);
        look.SetLink(Fld::ButtonGroup, walk, false);
        verbs.SetLink(Fld::InterfaceStandardCommand, walk, false);
        seen = project.Add(eConditions, verbs, Fld::InterfaceConditions, "Seen");
        count = project.Add(eValues, bag, Fld::InterfaceValues, "Count");
        TQuorvellanObject scene = project.AddToGame(eScenes, Fld::GameSceneLinks, "Room");
        door = project.Add(eObjects, scene, Fld::SceneObjects, "Door");
        door.SetLink(Fld::ObjectCondition, seen, false);
        both = project.Add(eConditions, hero, Fld::CharacterConditions, "Both");
        both.SetLink(Fld::ConditionCondition1, seen, false);
        setBag = Part(project, SET_INTERFACE, "set bag", bag);
        ifLook = Part(project, IF_COMMAND, "if look", look);
        setCount = Part(project, SET_VALUE, "set count", count);
    }

private:
    static TQuorvellanObject Part(OldProject& project, int command, const char* name, const TQuorvellanObject& link)
    {
        TQuorvellanObject part = project.Part(command);
        part.SetName(name);
        part.SetLink(Fld::ActionPartLink, link, false);
        return part;
    }
};
