/*
 * Registers the record type of interface classes; both callbacks are empty, and a new class gets
 * its name from the code that creates it, such as TTGame::OnCreate.
 */
#include "qstables/interfaceClass.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTInterfaceClass::typeGroup(Fld::InterfaceClass, eInterfaceClasses,
                                       eSaveGameDataOnly, 114, -1, -1, -1);

void TTInterfaceClass::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTInterfaceClass::OnCreate);
    typeGroup.SetInit(&TTInterfaceClass::OnInit);
}

void TTInterfaceClass::OnCreate(TQuorvellanObject& /*object*/) {}

void TTInterfaceClass::OnInit(TQuorvellanObject& /*object*/) {}
