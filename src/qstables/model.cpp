/*
 * Registers the Models table: InitType clears the one static type group before adding fields and
 * callbacks, and both callbacks leave the record as it is.
 */
#include "qstables/model.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTModel::typeGroup(Fld::Model, eModels, eSaveGameBoth, 140, 143, 140, 145);

void TTModel::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTModel::OnCreate);
    typeGroup.SetInit(&TTModel::OnInit);
}

void TTModel::OnCreate(TQuorvellanObject& /*object*/) {}

void TTModel::OnInit(TQuorvellanObject& /*object*/) {}
