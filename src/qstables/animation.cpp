#include "qstables/animation.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTAnimation::typeGroup(Fld::Animation, eAnimations, eSaveGameDataOnly, -1, -1, -1, -1);

void TTAnimation::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTAnimation::OnCreate);
    typeGroup.SetInit(&TTAnimation::OnInit);
}

void TTAnimation::OnCreate(TQuorvellanObject& /*object*/) {}

void TTAnimation::OnInit(TQuorvellanObject& /*object*/) {}
