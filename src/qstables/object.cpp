#include "qstables/object.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTObject::typeGroup(Fld::Object, eObjects, eSaveGameBoth, 1, -1, 100, -1);

void TTObject::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTObject::OnCreate);
    typeGroup.SetInit(&TTObject::OnInit);
}

void TTObject::OnCreate(TQuorvellanObject& /*object*/) {}

void TTObject::OnInit(TQuorvellanObject& /*object*/) {}
