// The interfaces' tests: a headless game with one interface record whose
// background, buttons and items have pictures written at test time, and the
// controlled character on the holder scene. Build() makes the interface as
// the game control does and shows it (the game control owns it).
//
// Pictures: the background is 300 x 60; a button's active sprite is its
// area's size, its inactive one a pixel narrower; item i is (11 + 2 i) x 7,
// so a recorded draw tells which item it was by its width.
#pragma once

#include "baselib/file_test_support.h"
#include "baselib/sprite.h"
#include "datastruct/tableids.h"
#include "pictureWriters.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/characterEvth.h"
#include "qsplayer/objects/interfaceEvth.h"
#include "qstables/fieldNumbers.h"
#include "support/gameBuilder.h"
#include "support/headlessGame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace interfacetest
{

class TInterfaceWorld
{
public:
    TInterfaceWorld()
    {
        scene = build.Holder();
        record = Make(eInterfaces, Game(), Fld::GameInterfaces, "panel");
        record.SetValue(Fld::InterfaceSprite, Sprite(300, 60, wxPoint(0, 0)), eSendEventNever);
        record.SetValue(Fld::InterfaceVisibility, 100, eSendEventNever);
        record.SetValue(Fld::InterfaceDestVisibility, 100, eSendEventNever);
        TQuorvellanObject hero = Make(eCharacters, Game(), Fld::GameCharacterLinks, "hero");
        hero.SetLink(Fld::CharacterScene, scene, false);
        character = new THCharacter(hero);
        Control().GetAllCharacters().push_back(character);
        game.SetCurrentCharacter(character);
        Game().SetLink(Fld::GameCurrentCharacter, hero, false);
    }

    TQuorvellanObject Game() { return game.Game(); }
    THGameControl& Control() { return game.Control(); }

    TQuorvellanObject Make(int table, const TQuorvellanObject& parent, int field, const std::string& name)
    {
        TQuorvellanObject made = game.Database().CreateObject(table, parent, field);
        made.SetName(TCharHolder(wxString::FromUTF8(name)));
        return made;
    }

    // A picture of the size at `position` (the file written once a size).
    TSprite Sprite(int width, int height, const wxPoint& position)
    {
        const std::string name = std::to_string(width) + "x" + std::to_string(height) + ".png";
        picturedata::WriteBytes(dir.Path(name),
                                picturedata::EncodePngRgba(width, height, picturedata::TestPattern(width, height)));
        TSprite sprite(dir.Name(name));
        sprite.SetTransparency(eTransparencyNone, 0);
        sprite.SetPosition(position, -1);
        return sprite;
    }

    // A button of the interface over `area` (its polygon and sprites).
    TQuorvellanObject Button(int type, const std::string& name, const wxRect& area)
    {
        TQuorvellanObject button = Make(eButtons, record, Fld::InterfaceButtons, name);
        button.SetValue(Fld::ButtonType, type, eSendEventNever);
        button.SetValue(Fld::ButtonPolygon,
                        std::vector<wxPoint>{area.GetTopLeft(), area.GetTopRight(), area.GetBottomRight(),
                                             area.GetBottomLeft()},
                        eSendEventNever);
        button.GetLink(Fld::ButtonActiveSprite)
            .SetValue(Fld::SpriteSprite, Sprite(area.width, area.height, area.GetTopLeft()), eSendEventNever);
        button.GetLink(Fld::ButtonInactiveSprite)
            .SetValue(Fld::SpriteSprite, Sprite(area.width - 1, area.height, area.GetTopLeft()), eSendEventNever);
        return button;
    }

    // Three place holders of 40 x 40 at x 0, 50, 100, scroll buttons at x
    // 200 (up) and 250 (down), and `count` items on the hero.
    void Inventory(int count, int step)
    {
        for (int i = 0; i < 3; ++i)
            holders.push_back(Button(0, "holder " + std::to_string(i), wxRect(50 * i, 10, 40, 40)));
        up = Button(1, "up", wxRect(200, 10, 40, 40));
        down = Button(2, "down", wxRect(250, 10, 40, 40));
        record.SetValue(Fld::InterfaceScrollStepSize, step, eSendEventNever);
        for (int i = 0; i < count; ++i)
        {
            TQuorvellanObject item = Make(eObjects, scene, Fld::SceneObjects, "item " + std::to_string(i));
            item.SetValue(Fld::ObjectIsItem, true, eSendEventNever);
            item.GetLink(Fld::ObjectSprite).SetValue(Fld::SpriteSprite, Sprite(11 + 2 * i, 7, wxPoint(0, 0)),
                                                     eSendEventNever);
            items.push_back(item);
        }
    }
    TQList ItemList(int count) const
    {
        TQList list;
        for (int i = 0; i < count && i < static_cast<int>(items.size()); ++i)
            list.push_back(items[static_cast<size_t>(i)]);
        return list;
    }

    // A variable condition of the holder scene.
    TQuorvellanObject Variable(const std::string& name, bool value) { return build.Condition(name, value); }
    // A condition of two operands.
    TQuorvellanObject Expression(const std::string& name, const TQuorvellanObject& first,
                                 const TQuorvellanObject& second)
    {
        TQuorvellanObject made = build.Condition(name, false, false);
        if (!first.IsEmpty())
            made.SetLink(Fld::ConditionCondition1, first, false);
        if (!second.IsEmpty())
            made.SetLink(Fld::ConditionCondition2, second, false);
        return made;
    }

    // The interface of the record, made as the game control makes it, shown
    // as the hero's only interface (with the items made, when asked).
    THInterface& Build(int itemsShown = 0)
    {
        auto* made = new THInterface(record);
        Control().GetAllInterfaces().push_back(made);
        Control().GetActiveInterfaces().push_back(made);
        interface = made;
        if (itemsShown > 0)
            made->UpdateItems(ItemList(itemsShown));
        return *made;
    }
    // Takes the interface out of the game control's lists and deletes it.
    void Destroy()
    {
        Control().GetAllInterfaces().remove(interface);
        Control().GetActiveInterfaces().remove(interface);
        delete interface;
        interface = nullptr;
    }

    // The run-time button of a record.
    THButton* ButtonOf(const TQuorvellanObject& button) const
    {
        return dynamic_cast<THButton*>(interface->GetObject(button));
    }
    // The numbers of the items shown (switched on), as "0 1 2".
    std::string ShownItems() const
    {
        std::string shown;
        for (size_t i = 0; i < interface->GetItems().size(); ++i)
            if (interface->GetItems()[i]->IsActive())
                shown += (shown.empty() ? "" : " ") + std::to_string(i);
        return shown;
    }

    // The names of the data actions started, in start order.
    static std::vector<std::string> Started()
    {
        std::vector<std::string> names;
        for (const THAction* action : TGAction::GetRunningActions())
            names.push_back(action->GetDataObject().GetName().c_str().utf8_string());
        return names;
    }

    // Made first, gone last: the pictures outlive the game.
    filetest::TempDir dir{"qvinterface"};
    headless::THeadlessGame game;
    gamebuilder::TGameBuilder build{game.Database()};
    TQuorvellanObject scene;
    TQuorvellanObject record;
    THCharacter* character = nullptr;
    THInterface* interface = nullptr;
    std::vector<TQuorvellanObject> holders;
    TQuorvellanObject up;
    TQuorvellanObject down;
    std::vector<TQuorvellanObject> items;
};

} // namespace interfacetest
