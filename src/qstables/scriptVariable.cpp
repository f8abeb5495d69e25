/*
 * Sets up the type group for the script variables kept in savegames. InitType fills it from the
 * declaration table; both callbacks are empty, so a new or loaded record gets no values from here.
 */
#include "qstables/scriptVariable.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTScriptVariable::typeGroup(Fld::ScriptVariable, eScriptVariables,
                                       eSaveGameOnly, -1, -1, 133, -1);

void TTScriptVariable::InitType(int fileVersion, int currentVersion)
{
    // The group must be empty before the declared fields go in, or a second call would add them
    // again.
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTScriptVariable::OnCreate);
    typeGroup.SetInit(&TTScriptVariable::OnInit);
}

void TTScriptVariable::OnCreate(TQuorvellanObject& /*object*/) {}

void TTScriptVariable::OnInit(TQuorvellanObject& /*object*/) {}
