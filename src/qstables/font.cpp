#include "qstables/font.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTFont::typeGroup(Fld::Font, eFonts, eSaveGameDataOnly, -1, -1, -1, -1);

void TTFont::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTFont::OnCreate);
    typeGroup.SetInit(&TTFont::OnInit);
}

void TTFont::OnCreate(TQuorvellanObject& /*object*/) {}

void TTFont::OnInit(TQuorvellanObject& /*object*/) {}
