// The managed objects' tests: a headless game with a scene, objects with
// actions, an interface of commands and a controlled character, all made
// through the database's own calls.
#pragma once

#include "datastruct/tableids.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/characterEvth.h"
#include "qsplayer/objects/objectEvth.h"
#include "qstables/fieldNumbers.h"
#include "qstables/text.h"
#include "support/gameBuilder.h"
#include "support/headlessGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace managedtest
{

// A scene object that records the action info of every post-execution,
// counts ReceiveItem calls (answering `receives`) and can change the
// active command while its actions are matched, as a started action might.
class TRecordingObject : public THObject
{
public:
    using THObject::THObject;

    void ExecuteEvent(TGEventInfo& info) override
    {
        events.push_back(info);
        if (journal)
            journal->push_back(label + ":" + std::to_string(info.event));
        THObject::ExecuteEvent(info);
    }
    void GetActionList(TQList& actions) const override
    {
        if (!commandDuringMatching.IsEmpty())
            GetGameRecord().SetLink(Fld::GameActiveCommand, commandDuringMatching, true);
        THObject::GetActionList(actions);
    }
    void HandlePostExecution(TGEventInfo& info, const TGActionInfo& action) override
    {
        post.push_back(action);
        THObject::HandlePostExecution(info, action);
    }
    bool ReceiveItem(TGEventInfo&) override
    {
        ++receiveCalls;
        return receives;
    }

    std::vector<TGEventInfo> events;
    std::vector<TGActionInfo> post;
    // Where the events of several objects are written in order, as
    // "<label>:<event>".
    std::vector<std::string>* journal = nullptr;
    std::string label;
    int receiveCalls = 0;
    bool receives = false;
    TQuorvellanObject commandDuringMatching;
};

// What an action's item (ActionFixture) and command name.
enum TFixture
{
    eNoFixture,
    eFixtureItem,   // the test's item
    eFixtureAny,    // the any-object link
    eFixtureObject, // the test's scene object (for the item's own actions)
    eFixtureOther   // another object
};
enum TCommand
{
    eNoCommand,
    eStandard,
    eOther,
    eGive
};

// The game's used item.
enum TItemUse
{
    eNoItem,
    eItemUsed,
    eItemHeld
};

struct TActionRow
{
    int type;
    TFixture fixture;
    TCommand command;
    const char* name;
};

// One game with the interface, the item and another object; a test makes
// a fresh one for each case of a table.
class TManagedWorld
{
public:
    TManagedWorld()
    {
        TQuorvellanObject language = Make(eLanguages, build.Game(), Fld::GameLanguages, "English");
        TTText::SetLanguage(language);
        m_language = language;
        m_interface = Make(eInterfaces, build.Game(), Fld::GameInterfaces, "verbs");
        m_commands[eStandard] = Command("Walk to", 0);
        m_commands[eOther] = Command("Look at", 0);
        m_commands[eGive] = Command("Give", 2);
        m_interface.SetLink(Fld::InterfaceStandardCommand, m_commands[eStandard], false);
        m_interface.SetLink(Fld::InterfaceActiveCommand, m_commands[eOther], false);
        m_item = ObjectRecord("key", wxPoint(0, 0));
        m_item.SetValue(Fld::ObjectIsItem, true, eSendEventNever);
        m_other = ObjectRecord("rock", wxPoint(0, 0));
        // A floor around everything, so that characters can walk.
        TQuorvellanObject floor = game.Database().CreateObject(eWaySystems, TQuorvellanObject(), -1);
        floor.SetValue(Fld::WaySystemBorder,
                       std::vector<wxPoint>{wxPoint(-1000, -1000), wxPoint(2000, -1000), wxPoint(2000, 2000),
                                            wxPoint(-1000, 2000)},
                       eSendEventNever);
        Scene().SetLink(Fld::SceneCurrentWaySystem, floor, false);
    }

    TQuorvellanObject Game() { return game.Game(); }
    TQuorvellanObject Scene() { return build.Holder(); }

    TQuorvellanObject Make(int table, const TQuorvellanObject& parent, int field, const char* name)
    {
        TQuorvellanObject record = game.Database().CreateObject(table, parent, field);
        record.SetName(TCharHolder(wxString(name)));
        return record;
    }

    // Sets the text record's version in the test language.
    void SetText(const TQuorvellanObject& text, const wxString& string)
    {
        TQuorvellanObject version = TTText(text).GetTextLanguage(m_language.GetId().GetObjectId());
        if (version.IsEmpty())
        {
            version = game.Database().CreateObject(eTextLanguages, text, Fld::TextAll);
            version.SetLink(Fld::TextLanguageLanguage, m_language, false);
        }
        version.SetValue(Fld::TextLanguageText, string, eSendEventNever);
    }

    // A command button of the interface, named in the test language.
    TQuorvellanObject Command(const char* name, int commandType)
    {
        TQuorvellanObject button = Make(eButtons, m_interface, Fld::InterfaceButtons, name);
        button.SetValue(Fld::ButtonType, 3, eSendEventNever);
        button.SetValue(Fld::ButtonCommandType, commandType, eSendEventNever);
        SetText(button.GetLink(Fld::ButtonName), name);
        return button;
    }
    TQuorvellanObject CommandOf(TCommand command) { return command == eNoCommand ? TQuorvellanObject() : m_commands[command]; }

    // An object of the scene standing at `position`, hit inside the square
    // of 100 pixels at (0,0).
    TQuorvellanObject ObjectRecord(const char* name, const wxPoint& position)
    {
        TQuorvellanObject record = Make(eObjects, Scene(), Fld::SceneObjects, name);
        record.SetValue(Fld::ObjectPosition, position, eSendEventNever);
        record.SetValue(Fld::ObjectPolygon,
                        std::vector<wxPoint>{wxPoint(0, 0), wxPoint(100, 0), wxPoint(100, 100), wxPoint(0, 100)},
                        eSendEventNever);
        record.SetValue(Fld::ObjectVisibility, 100, eSendEventNever);
        record.SetValue(Fld::ObjectDestVisibility, 100, eSendEventNever);
        return record;
    }

    // An action of `owner` (an object's ObjectActions).
    TQuorvellanObject Action(TQuorvellanObject owner, const TActionRow& row, const TQuorvellanObject& object)
    {
        TQuorvellanObject action = Make(eActions, owner, Fld::ObjectActions, row.name);
        action.SetValue(Fld::ActionExecutionType, row.type, eSendEventNever);
        switch (row.fixture)
        {
        case eFixtureItem: action.SetLink(Fld::ActionFixture, m_item, false); break;
        case eFixtureAny: action.SetLinkAnyObject(Fld::ActionFixture, false); break;
        case eFixtureObject: action.SetLink(Fld::ActionFixture, object, false); break;
        case eFixtureOther: action.SetLink(Fld::ActionFixture, m_other, false); break;
        case eNoFixture: break;
        }
        if (row.command != eNoCommand)
            action.SetLink(Fld::ActionCommand, CommandOf(row.command), false);
        return action;
    }

    // The controlled character at `position`, on the scene or elsewhere; the
    // game control owns it.
    TGCharacter* Character(const wxPoint& position, bool onScene = true)
    {
        TQuorvellanObject record = Make(eCharacters, build.Game(), Fld::GameCharacterLinks, "hero");
        record.SetValue(Fld::CharacterPosition, position, eSendEventNever);
        if (onScene)
            record.SetLink(Fld::CharacterScene, Scene(), false);
        auto* character = new THCharacter(record);
        game.Control().GetAllCharacters().push_back(character);
        // Placed as the scene places its characters: it walks on the
        // scene's way system.
        if (onScene)
            character->AssignToScene(Scene(), position, -1);
        SetCurrentCharacter(game.Control(), character);
        Game().SetLink(Fld::GameCurrentCharacter, record, false);
        return character;
    }

    // The names of the data actions started, in start order.
    static std::vector<std::string> Started()
    {
        std::vector<std::string> names;
        for (const THAction* action : TGAction::GetRunningActions())
            names.push_back(action->GetDataObject().GetName().c_str().utf8_string());
        return names;
    }

    // The game's item state: in use, held.
    void UseItem(bool held)
    {
        Game().SetLink(Fld::GameUsedItem, m_item, false);
        Game().SetValue(Fld::GameUsedItemPicked, held, eSendEventNever);
    }
    void SetActiveCommand(TCommand command)
    {
        if (command == eNoCommand)
            Game().ClearLink(Fld::GameActiveCommand, false);
        else
            Game().SetLink(Fld::GameActiveCommand, CommandOf(command), false);
    }
    void SetMenu(bool menu) { Scene().SetValue(Fld::SceneIsMenu, menu, eSendEventNever); }
    TGObjectManager& Manager() { return game.Control().GetObjectManager(); }

    headless::THeadlessGame game;
    gamebuilder::TGameBuilder build{game.Database()};
    TQuorvellanObject m_language;
    TQuorvellanObject m_interface;
    TQuorvellanObject m_commands[4];
    TQuorvellanObject m_item;
    TQuorvellanObject m_other;

private:
    // The game control's current character, set as the character change
    // does (that change comes with the characters).
    struct TCharacterAccess : THGameControl
    {
        static void Set(TGameControl& control, TGCharacter* character)
        {
            control.*(&TCharacterAccess::m_pCurrentCharacter) = character;
        }
    };
    static void SetCurrentCharacter(TGameControl& control, TGCharacter* character)
    {
        TCharacterAccess::Set(control, character);
    }
};

} // namespace managedtest
