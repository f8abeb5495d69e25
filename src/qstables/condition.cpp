#include "qstables/condition.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTCondition::typeGroup(Fld::Condition, eConditions, -1, -1);

void TTCondition::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTCondition::OnCreate);
    typeGroup.SetInit(&TTCondition::OnInit);
}

void TTCondition::OnCreate(TQuorvellanObject& /*object*/) {}

void TTCondition::OnInit(TQuorvellanObject& /*object*/) {}
