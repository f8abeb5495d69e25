/*
 * Registers the record type of loading screens with empty callbacks, so a record created by
 * TTGame::OnCreate gets no defaults here and a loaded one stays as read.
 */
#include "qstables/loading.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTLoading::typeGroup(Fld::Loading, eLoadings, eSaveGameDataOnly, 26, -1, -1, -1);

void TTLoading::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTLoading::OnCreate);
    typeGroup.SetInit(&TTLoading::OnInit);
}

void TTLoading::OnCreate(TQuorvellanObject& /*object*/) {}

void TTLoading::OnInit(TQuorvellanObject& /*object*/) {}
