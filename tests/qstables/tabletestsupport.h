// Shared pieces of the game-table tests: a fixture that starts every test
// with fresh process-wide state, records of a game made in one call, and a
// sound manager stand-in behind the signal slot.
#pragma once

#include "baselib/signalslot.h"
#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"
#include "qstables/text.h"

#include <gtest/gtest.h>

#include <vector>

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

// The sound manager as the displayed texts see it: answers whether sounds
// are disabled (4099), the speech volume (4101) and whether a file plays
// (4096); keeps every request.
class TFakeSoundSlot : public TSignalSlot
{
public:
    bool soundsDisabled = false;
    int speechVolume = 80;
    bool playing = true;
    std::vector<TSignalData> requests;

    void Signal(const TSignalData& request, TSignalData& reply) override
    {
        requests.push_back(request);
        reply = TSignalData();
        switch (request.id)
        {
        case eSignalSoundsDisabled:
            reply.id = request.id;
            reply.value1 = soundsDisabled ? 1 : 0;
            break;
        case eSignalSpeechVolume:
            reply.id = request.id;
            reply.value1 = speechVolume;
            break;
        case eSignalSoundIsPlaying:
            reply.id = request.id;
            reply.value1 = playing ? 1 : 0;
            break;
        default:
            break;
        }
    }

    std::vector<TSignalData> Requests(int id) const
    {
        std::vector<TSignalData> found;
        for (const TSignalData& request : requests)
            if (request.id == id)
                found.push_back(request);
        return found;
    }
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const TSignalData& request : requests)
            ids.push_back(request.id);
        return ids;
    }
};
