#include "qstables/text.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTText::typeGroup(Fld::Text, eTexts, eSaveGameDataOnly, -1, -1, -1, -1);

void TTText::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTText::OnCreate);
    typeGroup.SetInit(&TTText::OnInit);
}

void TTText::OnCreate(TQuorvellanObject& /*object*/) {}

void TTText::OnInit(TQuorvellanObject& /*object*/) {}

TTypeGroup TSText::typeGroup(Fld::ActiveText, eActiveTexts, eSaveGameOnly, -1, -1, -1, -1);

void TSText::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TSText::OnCreate);
    typeGroup.SetInit(&TSText::OnInit);
}

void TSText::OnCreate(TQuorvellanObject& /*object*/) {}

void TSText::OnInit(TQuorvellanObject& /*object*/) {}
