#include "qstables/interface.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTInterface::typeGroup(Fld::Interface, eInterfaces, eSaveGameBoth, 1, -1, 100, -1);

void TTInterface::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTInterface::OnCreate);
    typeGroup.SetInit(&TTInterface::OnInit);
}

void TTInterface::OnCreate(TQuorvellanObject& /*object*/) {}

void TTInterface::OnInit(TQuorvellanObject& /*object*/) {}
