// The input tests' world: a headless game with one shown scene and another,
// a door (the square of 100 pixels at the origin) with an action for every
// mouse event, a controlled character on the scene, an item, two interfaces
// with leave actions, a verb bar of two commands, the game's mouse and key
// actions, a dialog and two cursors with pictures written at test time
// (the hand linked with the "Look at" command). Every record is made
// through the database's own calls.
#pragma once

#include "baselib/file_test_support.h"
#include "datastruct/tableids.h"
#include "pictureWriters.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/control/gameControlEvth.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/characterEvth.h"
#include "qsplayer/objects/interfaceGame.h"
#include "qstables/action.h"
#include "qstables/fieldNumbers.h"
#include "support/animationRecord.h"
#include "support/gameBuilder.h"
#include "support/headlessGame.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <tuple>
#include <vector>

namespace inputtest
{

class TInputWorld
{
public:
    TInputWorld()
    {
        for (int i = 0; i < 3; ++i)
        {
            const std::string name = "cursor" + std::to_string(i) + ".png";
            EXPECT_TRUE(picturedata::WriteBytes(dir.Path(name),
                                                picturedata::EncodePngRgba(10, 6, picturedata::TestPattern(10, 6))));
            pictures.push_back(dir.Name(name));
        }
        scene = build.Holder();
        otherScene = Make(eScenes, Game(), Fld::GameSceneLinks, "Elsewhere");
        // A floor around everything, so that the character can walk.
        TQuorvellanObject floor = game.Database().CreateObject(eWaySystems, TQuorvellanObject(), -1);
        floor.SetValue(Fld::WaySystemBorder,
                       std::vector<wxPoint>{wxPoint(-1000, -1000), wxPoint(2000, -1000), wxPoint(2000, 2000),
                                            wxPoint(-1000, 2000)},
                       eSendEventNever);
        scene.SetLink(Fld::SceneCurrentWaySystem, floor, false);
        on = build.Condition("on", true);

        door = Make(eObjects, scene, Fld::SceneObjects, "door");
        door.SetValue(Fld::ObjectPolygon,
                      std::vector<wxPoint>{wxPoint(0, 0), wxPoint(100, 0), wxPoint(100, 100), wxPoint(0, 100)},
                      eSendEventNever);
        door.SetLink(Fld::ObjectCondition, on, false);
        door.SetValue(Fld::ObjectVisibility, 100, eSendEventNever);
        const std::pair<int, const char*> doorActions[] = {
            {eExecutionTypeLeftMouseClickIm, "door left"},     {eExecutionTypeRightMouseClickIm, "door right"},
            {eExecutionTypeLeftMouseDblClickIm, "door dbl"},   {eExecutionTypeLeftMouseHoldIm, "door hold"},
            {eExecutionTypeMouseEntersArea, "door enters"},    {eExecutionTypeMouseLeavesArea, "door leaves"}};
        for (const auto& [type, name] : doorActions)
        {
            TQuorvellanObject action = Make(eActions, door, Fld::ObjectActions, name);
            action.SetValue(Fld::ActionExecutionType, type, eSendEventNever);
        }

        item = Make(eObjects, scene, Fld::SceneObjects, "key");
        item.SetValue(Fld::ObjectIsItem, true, eSendEventNever);

        verbs = Make(eInterfaces, Game(), Fld::GameInterfaces, "verbs");
        inventory = Make(eInterfaces, Game(), Fld::GameInterfaces, "inventory");
        Make(eActions, verbs, Fld::InterfaceLeaveAction, "verbs left");
        Make(eActions, inventory, Fld::InterfaceLeaveAction, "inventory left");
        walkTo = Command("Walk to");
        lookAt = Command("Look at");
        verbs.SetLink(Fld::InterfaceStandardCommand, walkTo, false);
        verbs.SetLink(Fld::InterfaceActiveCommand, walkTo, false);
        Game().SetLink(Fld::GameActiveCommand, walkTo, false);

        const std::pair<int, const char*> gameActions[] = {{Fld::GameLeftClickAction, "game left"},
                                                           {Fld::GameRightClickAction, "game right"},
                                                           {Fld::GameLeftDblClickAction, "game dbl"},
                                                           {Fld::GameLeftHoldAction, "game hold"},
                                                           {Fld::GameLeftHoldingAction, "game holding"}};
        for (const auto& [field, name] : gameActions)
            Make(eActions, Game(), field, name);
        dialog = build.Dialog("talk");

        arrow = Cursor("Arrow");
        hand = Cursor("Hand");
        lookAt.SetLink(Fld::ButtonCursor, hand, false);

        TQuorvellanObject heroRecord = Make(eCharacters, Game(), Fld::GameCharacterLinks, "hero");
        heroRecord.SetLink(Fld::CharacterScene, scene, false);
        heroRecord.SetValue(Fld::CharacterDestination, startDestination, eSendEventNever);
        Game().SetLink(Fld::GameCurrentCharacter, heroRecord, false);
        auto* character = new THCharacter(heroRecord);
        // Placed as the scene places its characters: it walks on the
        // scene's floor.
        character->AssignToScene(scene, wxPoint(200, 200), -1);
        heroRecord.SetValue(Fld::CharacterDestination, startDestination, eSendEventNever);
        Control().GetAllCharacters().push_back(character);
        TAccess::SetCharacter(Control(), character);
        hero = heroRecord;
    }

    TQuorvellanObject Game() { return game.Game(); }
    THGameControl& Control() { return game.Control(); }
    THScene& Scene() { return Control().GetScene(); }

    TQuorvellanObject Make(int table, const TQuorvellanObject& parent, int field, const char* name)
    {
        TQuorvellanObject record = game.Database().CreateObject(table, parent, field);
        record.SetName(TCharHolder(wxString(name)));
        return record;
    }
    TQuorvellanObject Command(const char* name)
    {
        TQuorvellanObject button = Make(eButtons, verbs, Fld::InterfaceButtons, name);
        button.SetValue(Fld::ButtonType, 3, eSendEventNever);
        return button;
    }
    TQuorvellanObject Cursor(const char* name)
    {
        TQuorvellanObject cursor = Make(eCursors, Game(), Fld::GameCursors, name);
        TQuorvellanObject active = Make(eAnimations, cursor, Fld::CursorActiveAnimation, "active");
        TQuorvellanObject inactive = Make(eAnimations, cursor, Fld::CursorInactiveAnimation, "inactive");
        animationrecord::Fill(active, pictures, 2);
        animationrecord::Fill(inactive, pictures, 3);
        return cursor;
    }

    // Shows the scene, a menu or not.
    void Show(bool menu)
    {
        scene.SetValue(Fld::SceneIsMenu, menu, eSendEventNever);
        Scene().ShowScene(scene, false);
        TGAction::ClearActions();
    }
    // An active interface of the record over the rectangle; the game control
    // owns it.
    TGInterface& AddInterface(const TQuorvellanObject& record, const wxRect& area)
    {
        auto* interface = new TGInterface(record);
        // Without a background picture the border outline gives the area.
        interface->SetPolygon({wxPoint(0, 0), wxPoint(area.width - 1, 0), wxPoint(area.width - 1, area.height - 1),
                               wxPoint(0, area.height - 1)});
        interface->SetOrigin(area.x, area.y);
        interface->SetVisibleSize(area.width, area.height);
        interface->SetActive(true);
        Control().GetAllInterfaces().push_back(interface);
        Control().GetActiveInterfaces().push_back(interface);
        return *interface;
    }
    TManagedObject* DoorObject() { return Scene().GetObject(door); }
    void SetLastMousePos(const wxPoint& point) { TAccess::SetLastMousePos(Control(), point); }

    // The names of the data actions started, in start order.
    static std::vector<std::string> Started()
    {
        std::vector<std::string> names;
        for (const THAction* action : TGAction::GetRunningActions())
            names.push_back(action->GetDataObject().GetName().c_str().utf8_string());
        return names;
    }

    headless::THeadlessGame game;
    gamebuilder::TGameBuilder build{game.Database()};
    filetest::TempDir dir{"qvinput"};
    std::vector<wxFileName> pictures;
    const wxPoint startDestination{-5, -5};
    TQuorvellanObject scene, otherScene, on, door, item, verbs, inventory, walkTo, lookAt, dialog, arrow, hand,
        hero;

private:
    // The game control's state that the game's own set-up writes.
    struct TAccess : THGameControl
    {
        static void SetCharacter(TGameControl& control, TGCharacter* character)
        {
            control.*(&TAccess::m_pCurrentCharacter) = character;
        }
        static void SetLastMousePos(TGameControl& control, const wxPoint& point)
        {
            control.*(&TAccess::m_lastMousePos) = point;
        }
    };
};

} // namespace inputtest
