// Shared parts of the record-type tests: a fresh game database per test,
// records made the way the editor makes them, and a handler that counts
// change notifications.
#pragma once

#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"
#include "qstables/text.h"
#include "support/changeCounter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

class GameRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TQuorvellanGame::ResetForTests();
        TTText::languageId = -1;
        game = std::make_unique<TQuorvellanGame>();
    }
    void TearDown() override
    {
        reloaded.reset();
        game.reset();
        TTText::languageId = -1;
        TQuorvellanGame::ResetForTests();
    }

    TQuorvellanObject Create(int table, const TQuorvellanObject& parent, int field)
    {
        TQuorvellanObject record = game->CreateObject(table, parent, field);
        EXPECT_FALSE(record.IsEmpty()) << "table " << table;
        return record;
    }
    TQuorvellanObject Create(int table) { return Create(table, TQuorvellanObject(), -1); }

    // A Languages record under the game, made the current text language.
    TQuorvellanObject MakeCurrentLanguage(const char* name)
    {
        TQuorvellanObject language = Create(eLanguages, game->GetGame(), Fld::GameLanguages);
        language.SetName(TCharHolder(name));
        TTText::SetLanguage(language);
        return language;
    }

    // Sets the text's version in `language` to `string` (a new text has an
    // empty version for every language that existed when it was made; a
    // version is added for a newer language).
    void SetText(const TQuorvellanObject& text, const TQuorvellanObject& language, const wxString& string)
    {
        TQuorvellanObject version = TTText(text).GetTextLanguage(language.GetId().GetObjectId());
        if (version.IsEmpty())
        {
            version = Create(eTextLanguages, text, Fld::TextAll);
            version.SetLink(Fld::TextLanguageLanguage, language, false);
        }
        version.SetValue(Fld::TextLanguageText, string, eSendEventNever);
    }

    // The record as a fresh database reads it back from the game written
    // as a data file (empty when that fails).
    TQuorvellanObject Reloaded(const TQuorvellanObject& record)
    {
        filetest::TempDir dir("qvrecord");
        EXPECT_TRUE(game->SaveDataGame(dir.Name("game.qpf"), nullptr));
        TLogCapture quiet;
        reloaded = std::make_unique<TQuorvellanGame>();
        EXPECT_TRUE(reloaded->LoadDataGame(dir.Name("game.qpf"), "", eLoadingTypeComplete, false, nullptr, nullptr));
        TQuorvellanObject read;
        EXPECT_TRUE(reloaded->GetObjectById(record.GetId(), read, true));
        return read;
    }

    std::unique_ptr<TQuorvellanGame> game;
    std::unique_ptr<TQuorvellanGame> reloaded;
};

