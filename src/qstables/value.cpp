#include "qstables/value.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTValue::typeGroup(Fld::Value, eValues, 24, -1);

void TTValue::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTValue::OnCreate);
    typeGroup.SetInit(&TTValue::OnInit);
}

void TTValue::OnCreate(TQuorvellanObject& /*object*/) {}

void TTValue::OnInit(TQuorvellanObject& /*object*/) {}
