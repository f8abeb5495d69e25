/*
 * Describes area action records, each created together with an action of its own. InitType
 * registers OnCreate, which builds that child.
 */
#include "qstables/areaAction.h"

#include "datastruct/datagrp.h"
#include "datastruct/quorvellan.h"
#include "qstables/action.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTAreaAction::typeGroup(Fld::AreaAction, eAreaActions,
                                   eSaveGameDataOnly, 120, -1, -1, -1);

void TTAreaAction::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTAreaAction::OnCreate);
    typeGroup.SetInit(&TTAreaAction::OnInit);
}

void TTAreaAction::OnCreate(TQuorvellanObject& object)
{
    // The record must already belong to a database, which creates the action as its child. The
    // execution type set next ties the action to a character entering the area.
    TQuorvellanObject action = object.GetQuorvellan()->CreateObject(eActions, object, Fld::AreaActionAction);
    action.SetValue(Fld::ActionExecutionType, static_cast<int>(eExecutionTypeCharacterEntersArea),
                    eSendEventNever);
    object.SetLinkAnyObject(Fld::AreaActionCharacter, false);
}

void TTAreaAction::OnInit(TQuorvellanObject& /*object*/) {}
