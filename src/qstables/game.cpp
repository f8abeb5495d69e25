#include "qstables/game.h"

#include "datastruct/datagrp.h"
#include "datastruct/quorvellan.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdlib>
#include <ctime>

TTypeGroup TTGame::typeGroup(Fld::Game, eGame, -1, -1);

namespace
{
// The interface classes every new game starts with, in this order.
const char* const kNewGameInterfaceClasses[] = {"MainInterface", "Inventory", "SecondaryInterface",
                                                "OptionsInterface", "Miscellaneous"};
} // namespace

void TTGame::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTGame::OnCreate);
    typeGroup.SetInit(&TTGame::OnInit);
}

void TTGame::OnCreate(TQuorvellanObject& game)
{
    TQuorvellan* database = game.GetQuorvellan();
    if (game.IsEmpty() || database == nullptr)
        return;
    const TSendEventEnum quiet = eSendEventNever;

    database->CreateObject(eLoadings, game, Fld::GameLoading);

    game.SetValue(Fld::GameFadeDelay, 600, quiet);
    game.SetValue(Fld::GameFadeEffect, 3, quiet);
    game.SetValue(Fld::GameWindowResolution, wxPoint(640, 480), quiet);
    game.SetValue(Fld::GameScrollSpeed, 300, quiet);
    game.SetValue(Fld::GameHoldTime, 600, quiet);
    game.SetValue(Fld::GameMinificationFilter, 0, quiet);
    game.SetValue(Fld::GameMagnificationFilter, 0, quiet);

    // The one language of a new game is also its current language.
    TQuorvellanObject language = database->CreateObject(eLanguages, game, Fld::GameLanguages);
    game.SetLink(Fld::GameStandardLanguage, language, false);

    game.SetValue(Fld::GameCommandBehaviour, 2, quiet);
    game.SetValue(Fld::GameRightMouseClick, 0, quiet);
    game.SetValue(Fld::GameLeftMouseDblClick, 0, quiet);
    game.SetValue(Fld::GameLeftMouseHold, 0, quiet);
    game.SetValue(Fld::GameLeftMouseHolding, 0, quiet);
    game.SetValue(Fld::GameLeftMouseClick, 0, quiet);
    game.SetValue(Fld::GameAlwaysAllowSkipText, false, quiet);
    game.SetValue(Fld::GameDrawActionText, 1, quiet);
    game.SetValue(Fld::GameSceneComposedFiles, 0, quiet);
    game.SetValue(Fld::GameCharacterComposedFiles, 0, quiet);
    game.SetValue(Fld::GameInterfaceComposedFiles, 0, quiet);
    game.SetValue(Fld::GameGameComposedFiles, 0, quiet);
    game.SetValue(Fld::GameMovieComposedFiles, 2, quiet);
    game.SetValue(Fld::GameSpeakerTextAlignment, 0, quiet);
    game.SetValue(Fld::GameTextAlignment, 2, quiet);
    game.SetValue(Fld::GameKeepCharacterSpritesDuringMenus, true, quiet);
    game.SetValue(Fld::GameDisableInteractionDuringAnim, 0, quiet);
    game.SetValue(Fld::GameAutoHideInterfacesInMenu, true, quiet);

    for (const char* name : kNewGameInterfaceClasses)
    {
        TQuorvellanObject interfaceClass =
            database->CreateObject(eInterfaceClasses, game, Fld::GameInterfaceClasses);
        interfaceClass.SetValue(Fld::InterfaceClassName, name, eSendEventOnChange);
    }

    game.SetValue(Fld::GamePictureCacheSize, 40, quiet);
    game.SetValue(Fld::GameCursorHorizontalScrollDistance, 5, quiet);
    game.SetValue(Fld::GameCursorVerticalScrollDistance, 5, quiet);
    game.SetValue(Fld::GamePreloadPicThreads, 3, quiet);
    game.SetValue(Fld::GamePreloadedPicBufferSize, 16384, quiet);
    game.SetValue(Fld::GamePicBufferSize, 40000, quiet);

    // Every new game database reseeds the process-wide generator that values
    // and scripts draw from, and takes its identity from the first draw.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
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
