/*
 * Sets up the type group that describes the records of the eWaySystems table; creating or reading
 * a record triggers no extra work here.
 */
#include "qstables/waySystem.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTWaySystem::typeGroup(Fld::WaySystem, eWaySystems, eSaveGameDataOnly, 99, -1, -1, -1);

void TTWaySystem::InitType(int fileVersion, int currentVersion)
{
    // Must precede AddDeclaredFields, which fills the cleared group.
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTWaySystem::OnCreate);
    typeGroup.SetInit(&TTWaySystem::OnInit);
}

void TTWaySystem::OnCreate(TQuorvellanObject& /*object*/) {}

void TTWaySystem::OnInit(TQuorvellanObject& /*object*/) {}
