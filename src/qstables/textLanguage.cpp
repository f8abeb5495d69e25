/*
 * Sets up the type group that describes the records of the eTextLanguages table; both record
 * callbacks do nothing.
 */
#include "qstables/textLanguage.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTTextLanguage::typeGroup(Fld::TextLanguage, eTextLanguages,
                                     eSaveGameDataOnly, 23, -1, -1, -1);

void TTTextLanguage::InitType(int fileVersion, int currentVersion)
{
    // Cleared before the fields are added, so a repeated call does not start from the previous
    // list.
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTTextLanguage::OnCreate);
    typeGroup.SetInit(&TTTextLanguage::OnInit);
}

void TTTextLanguage::OnCreate(TQuorvellanObject& /*object*/) {}

void TTTextLanguage::OnInit(TQuorvellanObject& /*object*/) {}
