/*
 * Sets up the record type of the ActiveActions table, whose group is marked eSaveGameOnly, and
 * gives each new record its starting state through the OnCreate callback that InitType registers.
 */
#include "qstables/activeAction.h"

#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TSAction::typeGroup(Fld::ActiveAction, eActiveActions, eSaveGameOnly, -1, -1, -1, -1);

void TSAction::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TSAction::OnCreate);
    typeGroup.SetInit(&TSAction::OnInit);
}

void TSAction::OnCreate(TQuorvellanObject& object)
{
    // Positions in a list count from 0, so -1 points at no part yet.
    object.SetValue(Fld::ActionActionPartIndex, -1, eSendEventNever);
    object.SetValue(Fld::ActionContinueWaitForEndIfElse, 0, eSendEventNever);
    object.SetValue(Fld::ActionTimerStarted, false, eSendEventNever);
    object.SetValue(Fld::ActionActionPartStarted, false, eSendEventNever);
}

void TSAction::OnInit(TQuorvellanObject& /*object*/) {}
