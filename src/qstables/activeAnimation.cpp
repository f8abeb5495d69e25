#include "qstables/activeAnimation.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TSAnimation::typeGroup(Fld::ActiveAnimation, eActiveAnimations,
                                  eSaveGameOnly, -1, -1, -1, -1);

void TSAnimation::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TSAnimation::OnCreate);
    typeGroup.SetInit(&TSAnimation::OnInit);
}

void TSAnimation::OnCreate(TQuorvellanObject& /*object*/) {}

void TSAnimation::OnInit(TQuorvellanObject& /*object*/) {}
