#include "qstables/dialogPart.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTDialogPart::typeGroup(Fld::DialogPart, eDialogParts, -1, -1);

void TTDialogPart::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTDialogPart::OnCreate);
    typeGroup.SetInit(&TTDialogPart::OnInit);
}

void TTDialogPart::OnCreate(TQuorvellanObject& /*object*/) {}

void TTDialogPart::OnInit(TQuorvellanObject& /*object*/) {}
