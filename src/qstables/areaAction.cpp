#include "qstables/areaAction.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTAreaAction::typeGroup(Fld::AreaAction, eAreaActions,
                                   eSaveGameDataOnly, 120, -1, -1, -1);

void TTAreaAction::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTAreaAction::OnCreate);
    typeGroup.SetInit(&TTAreaAction::OnInit);
}

void TTAreaAction::OnCreate(TQuorvellanObject& /*object*/) {}

void TTAreaAction::OnInit(TQuorvellanObject& /*object*/) {}
