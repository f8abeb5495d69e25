/*
 * Sets up the type group of the Scripts table and gives new script records their starting type.
 * InitType has to run before the group describes any fields, and again when the file version
 * changes.
 */
#include "qstables/script.h"

#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTScript::typeGroup(Fld::Script, eScripts, eSaveGameDataOnly, 100, -1, -1, -1);

void TTScript::InitType(int fileVersion, int currentVersion)
{
    // Clearing comes first, because the declared fields are added to whatever the group already
    // holds.
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTScript::OnCreate);
    typeGroup.SetInit(&TTScript::OnInit);
}

void TTScript::OnCreate(TQuorvellanObject& object)
{
    // A new script runs on demand until its type is changed, so creating one does not alter what
    // happens at game start.
    object.SetValue(Fld::ScriptType, static_cast<int>(eScriptTypeExecution), eSendEventOnChange);
}

void TTScript::OnInit(TQuorvellanObject& /*object*/) {}
