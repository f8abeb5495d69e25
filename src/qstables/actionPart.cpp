#include "qstables/actionPart.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTActionPart::typeGroup(Fld::ActionPart, eActionParts,
                                   eSaveGameDataOnly, -1, -1, -1, -1);

void TTActionPart::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTActionPart::OnCreate);
    typeGroup.SetInit(&TTActionPart::OnInit);
}

void TTActionPart::OnCreate(TQuorvellanObject& /*object*/) {}

void TTActionPart::OnInit(TQuorvellanObject& /*object*/) {}
