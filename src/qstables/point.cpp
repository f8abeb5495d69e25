/*
 * Defines the type group of the Points table and rebuilds it for a file version, clearing it
 * before fields are added; both record callbacks do nothing.
 */
#include "qstables/point.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTPoint::typeGroup(Fld::Point, ePoints, eSaveGameDataOnly, -1, -1, -1, -1);

void TTPoint::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTPoint::OnCreate);
    typeGroup.SetInit(&TTPoint::OnInit);
}

void TTPoint::OnCreate(TQuorvellanObject& /*object*/) {}

void TTPoint::OnInit(TQuorvellanObject& /*object*/) {}
