// A headless game set up for the game control's own tests: a game area of
// 640 x 480, the builder's holder scene as the first scene, characters
// standing on start objects and interfaces by displacement. Start() runs
// the game control's Init and shows the first scene, whose scrollable
// worktop is then set to the size asked for (no background picture needed).
#pragma once

#include "support/gameBuilder.h"
#include "support/headlessGame.h"

#include "datastruct/tableids.h"
#include "qsplayer/objects/characterGame.h"
#include "qsplayer/objects/interfaceGame.h"
#include "qstables/fieldNumbers.h"

#include <gtest/gtest.h>

namespace gametest
{

// One game; only one lives at a time (it publishes g_pGameControl).
class TGameSetup
{
public:
    TGameSetup() : build(game.Database())
    {
        build.GameRecord("Game control test", wxSize(640, 480));
        scene = build.Holder();
        Control().SetWindowSize(640, 480);
        // Scene fades play in frames of 10 ms of the test clock.
        game.Renderer().SetClock(&game.clock, 10);
    }

    THGameControl& Control() { return game.Control(); }
    THScene& Scene() { return game.Control().GetScene(); }
    TQuorvellanObject Game() { return game.Game(); }
    TQuorvellanObject Make(int table, const TQuorvellanObject& parent, int field, const char* name)
    {
        TQuorvellanObject record = game.Database().CreateObject(table, parent, field);
        record.SetName(TCharHolder(wxString(name)));
        return record;
    }

    // A character whose start object stands on `onScene` at `position`.
    TQuorvellanObject Character(const char* name, const TQuorvellanObject& onScene, const wxPoint& position,
                                int direction = -1)
    {
        TQuorvellanObject start = Make(eObjects, onScene, Fld::SceneObjects, "start");
        start.SetValue(Fld::ObjectPosition, position, eSendEventNever);
        start.SetValue(Fld::ObjectDirection, direction, eSendEventNever);
        TQuorvellanObject record = Make(eCharacters, Game(), Fld::GameCharacterLinks, name);
        record.SetLink(Fld::CharacterStartObject, start, false);
        return record;
    }
    // The hero on the first scene, the game's first character.
    TQuorvellanObject Hero(const wxPoint& position)
    {
        hero = Character("hero", scene, position);
        Game().SetLink(Fld::GameFirstCharacter, hero, false);
        return hero;
    }
    // An interface of the game (and of the character, when given).
    TQuorvellanObject Interface(const char* name, int displacement, int size, const TQuorvellanObject& of = {})
    {
        TQuorvellanObject record = Make(eInterfaces, Game(), Fld::GameInterfaces, name);
        record.SetValue(Fld::InterfaceDisplacement, displacement, eSendEventNever);
        record.SetValue(Fld::InterfaceSize, size, eSendEventNever);
        record.SetValue(Fld::InterfaceVisible, true, eSendEventNever);
        if (!of.IsEmpty())
        {
            TQuorvellanObject character = of;
            TQList links;
            character.GetLinks(Fld::CharacterInterfaces, eTypeOrderUnsorted, links);
            links.push_back(record);
            character.SetValue(Fld::CharacterInterfaces, links, false);
        }
        return record;
    }

    // Init, then the first scene shown with a scrollable worktop of `size`.
    void Start(const wxSize& size = wxSize(1280, 960))
    {
        ASSERT_TRUE(Control().Init());
        Control().InitAfterLoadingScreen();
        SetWorktop(size);
        // The mouse rests inside the window: no edge scrolling.
        Control().ScrollUpdate();
    }
    void SetWorktop(const wxSize& size)
    {
        Scene().SetWorktopArea(wxRect(0, 0, size.x, size.y), size.x, size.y);
    }
    TGCharacter& HeroCharacter() { return *Control().GetCharacterPointerEx(hero); }
    // Moves the hero as a script would (notified).
    void MoveHero(const wxPoint& position) { hero.SetValue(Fld::CharacterPosition, position, eSendEventOnChange); }
    wxRealPoint View() { return Scene().GetFloatScrollPos(); }

    headless::THeadlessGame game;
    gamebuilder::TGameBuilder build;
    TQuorvellanObject scene;
    TQuorvellanObject hero;
};

class GameTest : public ::testing::Test, public TGameSetup
{
};

} // namespace gametest
