// Game records built for tests and benchmarks through the database's own
// calls (CreateObject, SetValue, SetLink), every field they use set.
//
// The builder sets up the game record and makes values, conditions,
// scripts, languages, dialogs and actions. An action is given by rows of
// part arguments, one row per action part:
//
//   builder.Action("count", {Part(SET_VALUE).Link(counter).Int(1).AltInt(1),
//                            Part(PAUSE).Int(200)});
//
// Values, conditions and actions go under one holder scene of the game
// (made on first use, the game's first and current scene).
#pragma once

#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "datastruct/tableids.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <vector>

namespace gamebuilder
{

// The arguments of one action part; unset arguments keep the defaults of a
// new part (0 and empty).
struct TPart
{
    int command = 0;
    TQuorvellanObject link;
    wxString path;
    int i = 0;
    TQuorvellanObject altLink;
    int altInt = 0;
    int altInt2 = 0;
    wxString text;

    TPart& Link(const TQuorvellanObject& object) { link = object; return *this; }
    TPart& Path(const wxString& file) { path = file; return *this; }
    TPart& Int(int value) { i = value; return *this; }
    TPart& AltLink(const TQuorvellanObject& object) { altLink = object; return *this; }
    TPart& AltInt(int value) { altInt = value; return *this; }
    TPart& AltInt2(int value) { altInt2 = value; return *this; }
    TPart& String(const wxString& value) { text = value; return *this; }
};

inline TPart Part(int command)
{
    TPart part;
    part.command = command;
    return part;
}

class TGameBuilder
{
public:
    explicit TGameBuilder(TQuorvellanGame& game) : m_game(game) {}

    TQuorvellanObject Game() { return m_game.GetGame(); }

    // The game record's name and game area.
    TGameBuilder& GameRecord(const wxString& name, const wxSize& resolution)
    {
        TQuorvellanObject game = Game();
        game.SetName(TCharHolder(name));
        game.SetValue(Fld::GameGameName, name, eSendEventNever);
        game.SetValue(Fld::GameWindowResolution, wxPoint(resolution.x, resolution.y), eSendEventNever);
        return *this;
    }

    // The scene that holds the records the builder makes.
    TQuorvellanObject Holder()
    {
        if (m_holder.IsEmpty())
        {
            m_holder = m_game.CreateObject(eScenes, Game(), Fld::GameSceneLinks);
            m_holder.SetName(TCharHolder(wxString("Fixture scene")));
            TQuorvellanObject game = Game();
            game.SetLink(Fld::GameFirstScene, m_holder, false);
            game.SetLink(Fld::GameCurrentScene, m_holder, false);
        }
        return m_holder;
    }

    TQuorvellanObject Value(const wxString& name, int value)
    {
        TQuorvellanObject record = Named(m_game.CreateObject(eValues, Holder(), Fld::SceneValues), name);
        record.SetValue(Fld::ValueInt, value, eSendEventNever);
        return record;
    }

    // A variable condition (true or false), or, with `variable` false, an
    // expression without operands.
    TQuorvellanObject Condition(const wxString& name, bool value, bool variable = true)
    {
        TQuorvellanObject record = Named(m_game.CreateObject(eConditions, Holder(), Fld::SceneConditions), name);
        record.SetValue(Fld::ConditionIsVariable, variable, eSendEventNever);
        record.SetValue(Fld::ConditionValue, value, eSendEventNever);
        return record;
    }

    // A script of the game (type 0 runs on demand, 1 at the start).
    TQuorvellanObject Script(const wxString& name, const wxString& text, int type = 0)
    {
        TQuorvellanObject record = Named(m_game.CreateObject(eScripts, Game(), Fld::GameScriptLinks), name);
        record.SetValue(Fld::ScriptScript, text, eSendEventNever);
        record.SetValue(Fld::ScriptType, type, eSendEventNever);
        return record;
    }

    TQuorvellanObject Language(const wxString& name)
    {
        return Named(m_game.CreateObject(eLanguages, Game(), Fld::GameLanguages), name);
    }

    TQuorvellanObject Dialog(const wxString& name)
    {
        return Named(m_game.CreateObject(eDialogs, TQuorvellanObject(), -1), name);
    }

    // An action of the holder scene with one part per row, in row order.
    TQuorvellanObject Action(const wxString& name, const std::vector<TPart>& parts)
    {
        TQuorvellanObject action = Named(m_game.CreateObject(eActions, Holder(), Fld::SceneActions), name);
        AddParts(action, parts);
        return action;
    }

    // The game's start action.
    TQuorvellanObject StartAction(const std::vector<TPart>& parts)
    {
        TQuorvellanObject action = m_game.CreateObject(eActions, Game(), Fld::GameStartAction);
        AddParts(action, parts);
        return action;
    }

    // Appends one part per row to the action.
    void AddParts(TQuorvellanObject& action, const std::vector<TPart>& parts)
    {
        for (const TPart& row : parts)
        {
            TQuorvellanObject part = m_game.CreateObject(eActionParts, action, Fld::ActionActionParts);
            part.SetName(TCharHolder(wxString::Format("part %d", action.GetLinksListSize(Fld::ActionActionParts))));
            part.SetValue(Fld::ActionPartCommand, row.command, eSendEventNever);
            if (!row.link.IsEmpty())
                part.SetLink(Fld::ActionPartLink, row.link, false);
            if (!row.path.empty())
                part.SetValue(Fld::ActionPartPath, wxFileName(row.path), eSendEventNever);
            part.SetValue(Fld::ActionPartInt, row.i, eSendEventNever);
            if (!row.altLink.IsEmpty())
                part.SetLink(Fld::ActionPartAltLink, row.altLink, false);
            part.SetValue(Fld::ActionPartAltInt, row.altInt, eSendEventNever);
            part.SetValue(Fld::ActionPartAltInt2, row.altInt2, eSendEventNever);
            part.SetValue(Fld::ActionPartString, row.text, eSendEventNever);
        }
    }

private:
    static TQuorvellanObject Named(TQuorvellanObject record, const wxString& name)
    {
        record.SetName(TCharHolder(name));
        return record;
    }

    TQuorvellanGame& m_game;
    TQuorvellanObject m_holder;
};

} // namespace gamebuilder
