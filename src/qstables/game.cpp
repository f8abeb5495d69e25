/*
 * Defines the game record's type and the values a game starts with. InitType hooks two callbacks
 * into the shared type group. OnCreate fills a new record and creates the records it owns through
 * the game's database: a loading screen, one language and the interface classes. OnInit instead
 * resets run-time fields of a record read from a data file.
 */
#include "qstables/game.h"

#include "baselib/clock.h"
#include "datastruct/datagrp.h"
#include "datastruct/quorvellan.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdlib>
#include <initializer_list>
#include <utility>

TTypeGroup TTGame::typeGroup(Fld::Game, eGame, -1, -1);

namespace
{
// The interface classes every new game starts with, in this order.
const char* const kNewGameInterfaceClasses[] = {"MainInterface", "Inventory", "SecondaryInterface",
                                                "OptionsInterface", "Miscellaneous"};
} // namespace

void TTGame::InitType(int fileVersion, int currentVersion)
{
    // Setup can run again for another version in the same process, so the group is emptied before
    // the declared fields are added.
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTGame::OnCreate);
    typeGroup.SetInit(&TTGame::OnInit);
}

void TTGame::OnCreate(TQuorvellanObject& game)
{
    TQuorvellan* database = game.GetQuorvellan();
    // The owned records below need a database to be created in, so without one the record gets no
    // defaults at all.
    if (game.IsEmpty() || database == nullptr)
        return;
    const TSendEventEnum quiet = eSendEventNever;
    // Writes field and value pairs in the order listed, without events. It carries int values;
    // bool, point and text fields call SetValue directly to keep their type.
    auto setInts = [&](std::initializer_list<std::pair<int, int>> values) {
        for (const auto& value : values)
            game.SetValue(value.first, value.second, quiet);
    };

    database->CreateObject(eLoadings, game, Fld::GameLoading);

    setInts({{Fld::GameFadeDelay, 600}, {Fld::GameFadeEffect, 3}});
    // UpdateVersion derives the scroll distances from this size on a load: 640 / 6 = 106 across
    // and 480 >> 4 = 30 down.
    game.SetValue(Fld::GameWindowResolution, wxPoint(640, 480), quiet);
    setInts({{Fld::GameScrollSpeed, 300},
             {Fld::GameHoldTime, 600},
             {Fld::GameMinificationFilter, 0},
             {Fld::GameMagnificationFilter, 0}});

    // The one language of a new game is also its current language.
    TQuorvellanObject language = database->CreateObject(eLanguages, game, Fld::GameLanguages);
    game.SetLink(Fld::GameStandardLanguage, language, false);

    setInts({{Fld::GameCommandBehaviour, 2},
             {Fld::GameRightMouseClick, 0},
             {Fld::GameLeftMouseDblClick, 0},
             {Fld::GameLeftMouseHold, 0},
             {Fld::GameLeftMouseHolding, 0},
             {Fld::GameLeftMouseClick, 0}});
    game.SetValue(Fld::GameAlwaysAllowSkipText, false, quiet);
    setInts({{Fld::GameDrawActionText, 1},
             {Fld::GameSceneComposedFiles, 0},
             {Fld::GameCharacterComposedFiles, 0},
             {Fld::GameInterfaceComposedFiles, 0},
             {Fld::GameGameComposedFiles, 0},
             {Fld::GameMovieComposedFiles, 2},
             {Fld::GameSpeakerTextAlignment, 0},
             {Fld::GameTextAlignment, 2}});
    game.SetValue(Fld::GameKeepCharacterSpritesDuringMenus, true, quiet);
    game.SetValue(Fld::GameDisableInteractionDuringAnim, 0, quiet);
    game.SetValue(Fld::GameAutoHideInterfacesInMenu, true, quiet);

    // TTInterface::OnCreate links a new interface to the front entry of this list, so the order
    // matters. The migration of old data files creates classes with the same five names and looks
    // them up by name.
    for (const char* name : kNewGameInterfaceClasses)
    {
        TQuorvellanObject interfaceClass =
            database->CreateObject(eInterfaceClasses, game, Fld::GameInterfaceClasses);
        interfaceClass.SetValue(Fld::InterfaceClassName, name, eSendEventOnChange);
    }

    // The cache size, thread count and two buffer sizes equal what UpdateVersion writes into older
    // files, so migrated and new games agree on them.
    setInts({{Fld::GamePictureCacheSize, 40},
             {Fld::GameCursorHorizontalScrollDistance, 5},
             {Fld::GameCursorVerticalScrollDistance, 5},
             {Fld::GamePreloadPicThreads, 3},
             {Fld::GamePreloadedPicBufferSize, 16384},
             {Fld::GamePicBufferSize, 40000}});

    // Every new game database reseeds the process-wide generator that values
    // and scripts draw from with the time (the player's clock's on the fixed
    // frame clock of a scripted run), and takes its identity from the first
    // draw.
    std::srand(TClock::TimeSeed());
    // The draw directly follows the seeding, so equal seeds give equal ids; another draw in
    // between would change the id. It is stored as decimal text.
    game.SetValue(Fld::GameId, wxString::Format("%d", std::rand()), quiet);
}

void TTGame::OnInit(TQuorvellanObject& game)
{
    // Run-time state a data file may carry but a started game never keeps.
    const TSendEventEnum quiet = eSendEventNever;
    game.SetValue(Fld::GameTextOutput, 0, quiet);
    game.SetValue(Fld::GameObjectTextOutput, 0, quiet);
    game.SetValue(Fld::GameHideCursor, false, quiet);
    game.SetValue(Fld::GameHideInterfaces, false, quiet);
    game.SetValue(Fld::GameQuake, false, quiet);
    game.SetValue(Fld::GameTextSpeed, 100, quiet);
    game.SetValue(Fld::GameVideoSubtitlePosition, wxPoint(-1, -1), quiet);
}
