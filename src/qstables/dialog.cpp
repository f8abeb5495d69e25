/*
 * Registers the dialog fields and callbacks with their type group; both callbacks are empty, so
 * they change nothing in a new or loaded dialog.
 */
#include "qstables/dialog.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTDialog::typeGroup(Fld::Dialog, eDialogs, eSaveGameDataOnly, -1, -1, -1, -1);

void TTDialog::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTDialog::OnCreate);
    typeGroup.SetInit(&TTDialog::OnInit);
}

void TTDialog::OnCreate(TQuorvellanObject& /*object*/) {}

void TTDialog::OnInit(TQuorvellanObject& /*object*/) {}
