#include "qstables/action.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTAction::typeGroup(Fld::Action, eActions, eSaveGameDataOnly, -1, -1, -1, -1);

void TTAction::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTAction::OnCreate);
    typeGroup.SetInit(&TTAction::OnInit);
}

void TTAction::OnCreate(TQuorvellanObject& /*object*/) {}

void TTAction::OnInit(TQuorvellanObject& /*object*/) {}
