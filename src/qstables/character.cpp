#include "qstables/character.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTCharacter::typeGroup(Fld::Character, eCharacters, -1, -1);

void TTCharacter::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTCharacter::OnCreate);
    typeGroup.SetInit(&TTCharacter::OnInit);
}

void TTCharacter::OnCreate(TQuorvellanObject& /*object*/) {}

void TTCharacter::OnInit(TQuorvellanObject& /*object*/) {}
