/*
 * Sets up the record type of the ActionAreas table: InitType clears the shared type group, adds
 * the declared fields and registers two callbacks, which leave the record as it is.
 */
#include "qstables/actionArea.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTActionArea::typeGroup(Fld::ActionArea, eActionAreas,
                                   eSaveGameDataOnly, 120, -1, -1, -1);

void TTActionArea::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTActionArea::OnCreate);
    typeGroup.SetInit(&TTActionArea::OnInit);
}

void TTActionArea::OnCreate(TQuorvellanObject& /*object*/) {}

void TTActionArea::OnInit(TQuorvellanObject& /*object*/) {}
