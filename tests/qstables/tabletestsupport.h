// Shared parts of the game-table tests: a fixture that starts every test
// with fresh process-wide state and records of a game made in one call.
#pragma once

#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"
#include "qstables/text.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Every test starts without names, schema or chosen languages, as a fresh
// process would.
class GameTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TQuorvellanGame::ResetForTests();
        TTText::ResetForTests();
    }
    void TearDown() override
    {
        TQuorvellanGame::ResetForTests();
        TTText::ResetForTests();
    }
};

// Seeds the C library's generator, which a game's random values and its
// identity draw from, for the rest of a test, and seeds it at the test's end
// as a fresh process has it (srand(1)): what it was before cannot be read
// back, and the tests after this one must not draw from a seed of its own.
class TRandSeed
{
public:
    explicit TRandSeed(unsigned seed) { std::srand(seed); }
    ~TRandSeed() { std::srand(1); }
    TRandSeed(const TRandSeed&) = delete;
    TRandSeed& operator=(const TRandSeed&) = delete;
};

// A new named record of `table`, held in `field` of `parent`.
inline TQuorvellanObject NewRecord(TQuorvellanGame& game, int table, const TQuorvellanObject& parent,
                                   int field, const char* name)
{
    TQuorvellanObject record = game.CreateObject(table, parent, field);
    EXPECT_FALSE(record.IsEmpty()) << name;
    record.SetName(name);
    return record;
}

// A language of the game, listed in GameLanguages.
inline TQuorvellanObject NewLanguage(TQuorvellanGame& game, const char* name)
{
    return NewRecord(game, eLanguages, game.GetGame(), Fld::GameLanguages, name);
}

// A value of the game, held by a scene of its own (values belong to
// scenes, characters and objects).
inline TQuorvellanObject NewValue(TQuorvellanGame& game, const char* name, int number,
                                  const char* text = "")
{
    TQuorvellanObject scene = NewRecord(game, eScenes, game.GetGame(), Fld::GameSceneLinks, "Scene");
    TQuorvellanObject value = NewRecord(game, eValues, scene, Fld::SceneValues, name);
    value.SetValue(Fld::ValueInt, number, eSendEventNever);
    value.SetValue(Fld::ValueString, text, eSendEventNever);
    return value;
}

// A text without versions, the name text of a new scene.
inline TTText NewBareText(TQuorvellanGame& game, const char* name)
{
    TQuorvellanObject scene = NewRecord(game, eScenes, game.GetGame(), Fld::GameSceneLinks, "Room");
    TQuorvellanObject text = NewRecord(game, eTexts, scene, Fld::SceneName, name);
    TQList versions;
    text.GetLinks(Fld::TextAll, eTypeOrderUnsorted, versions);
    for (TQuorvellanObject* version : versions)
        game.RemoveObject(*version);
    return TTText(text);
}

// Adds a version of `text` in `language` (none for an empty handle).
inline TQuorvellanObject AddVersion(TQuorvellanGame& game, TTText& text,
                                    const TQuorvellanObject& language, const char* string,
                                    const char* speech = "")
{
    TQuorvellanObject version = game.CreateObject(eTextLanguages, text, Fld::TextAll);
    if (!language.IsEmpty())
        version.SetLink(Fld::TextLanguageLanguage, language, false);
    version.SetValue(Fld::TextLanguageText, string, eSendEventNever);
    if (*speech)
        version.SetValue(Fld::TextLanguageSound, wxFileName(speech), eSendEventNever);
    return version;
}
