// A game project of an older data or savegame version, stated in a few
// lines at test time: the schema is set up for the old version (so old and
// current fields are both present), records are made without new-record
// defaults, and Migrate() runs what follows the read of such a file.
#pragma once

#include "datastruct/datagrp.h"
#include "datastruct/table.h"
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
