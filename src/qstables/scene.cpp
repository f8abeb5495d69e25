#include "qstables/scene.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTScene::typeGroup(Fld::Scene, eScenes, eSaveGameBoth, 1, -1, 43, -1);

void TTScene::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTScene::OnCreate);
    typeGroup.SetInit(&TTScene::OnInit);
}

void TTScene::OnCreate(TQuorvellanObject& /*object*/) {}

void TTScene::OnInit(TQuorvellanObject& /*object*/) {}
