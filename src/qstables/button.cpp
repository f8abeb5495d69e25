#include "qstables/button.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTButton::typeGroup(Fld::Button, eButtons, eSaveGameDataOnly, -1, -1, -1, -1);

void TTButton::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTButton::OnCreate);
    typeGroup.SetInit(&TTButton::OnInit);
}

void TTButton::OnCreate(TQuorvellanObject& /*object*/) {}

void TTButton::OnInit(TQuorvellanObject& /*object*/) {}
