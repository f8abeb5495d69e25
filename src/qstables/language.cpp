#include "qstables/language.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTLanguage::typeGroup(Fld::Language, eLanguages, eSaveGameDataOnly, 23, -1, -1, -1);

void TTLanguage::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTLanguage::OnCreate);
    typeGroup.SetInit(&TTLanguage::OnInit);
}

void TTLanguage::OnCreate(TQuorvellanObject& /*object*/) {}

void TTLanguage::OnInit(TQuorvellanObject& /*object*/) {}
