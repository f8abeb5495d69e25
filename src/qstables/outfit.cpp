#include "qstables/outfit.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTOutfit::typeGroup(Fld::Outfit, eOutfits, eSaveGameBoth, 23, -1, 100, -1);

void TTOutfit::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTOutfit::OnCreate);
    typeGroup.SetInit(&TTOutfit::OnInit);
}

void TTOutfit::OnCreate(TQuorvellanObject& /*object*/) {}

void TTOutfit::OnInit(TQuorvellanObject& /*object*/) {}
