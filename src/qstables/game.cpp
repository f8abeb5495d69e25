#include "qstables/game.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTGame::typeGroup(Fld::Game, eGame, -1, -1);

void TTGame::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTGame::OnCreate);
    typeGroup.SetInit(&TTGame::OnInit);
}

void TTGame::OnCreate(TQuorvellanObject& /*object*/) {}

void TTGame::OnInit(TQuorvellanObject& /*object*/) {}
