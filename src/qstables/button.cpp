/*
 * Describes button records, creates the child records a new button needs, and answers questions
 * about its state and role. The queries read the record and its links at each call and keep
 * nothing, so they follow later changes to the condition, the type or the parent interface.
 */
#include "qstables/button.h"

#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "datastruct/quorvellan.h"
#include "qstables/condition.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"
#include "qstables/text.h"

TTypeGroup TTButton::typeGroup(Fld::Button, eButtons, eSaveGameDataOnly, -1, -1, -1, -1);

void TTButton::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTButton::OnCreate);
    typeGroup.SetInit(&TTButton::OnInit);
}

void TTButton::OnCreate(TQuorvellanObject& object)
{
    TQuorvellan* database = object.GetQuorvellan();
    // Without a database no children can be created, and the plain values below are not set
    // either.
    if (database == nullptr)
        return;
    database->CreateObject(eTexts, object, Fld::ButtonName);
    database->CreateObject(eSprites, object, Fld::ButtonActiveSprite);
    database->CreateObject(eSprites, object, Fld::ButtonInactiveSprite);
    object.SetValue(Fld::ButtonType, static_cast<int>(eButtonPlaceholder), eSendEventOnChange);
    object.SetValue(Fld::ButtonCommandType, static_cast<int>(eButtonCommandNormal), eSendEventOnChange);
    object.SetValue(Fld::ButtonUse, static_cast<int>(eButtonUseObjects), eSendEventOnChange);
    object.SetValue(Fld::ButtonDraggable, false, eSendEventOnChange);
}

void TTButton::OnInit(TQuorvellanObject& /*object*/) {}

bool TTButton::IsActive() const
{
    // The inequality works as an exclusive or: a true condition with negate set gives false, a
    // false one with negate set gives true.
    return TTCondition(GetLink(Fld::ButtonCondition)).IsTrue() != GetBool(Fld::ButtonConditionNegate);
}

bool TTButton::IsStandardCommand() const
{
    if (IsEmpty())
        return false;
    // Only an interface has a standard command; a button held by another
    // record (a command group) is none.
    const TQuorvellanObject parent = GetParent();
    if (parent.IsEmpty() || parent.GetId().GetTableId() != eInterfaces)
        return false;
    // The link is followed from the interface to the button, so changing the standard command
    // there needs no change to the buttons.
    return parent.GetLink(Fld::InterfaceStandardCommand) == *this;
}

bool TTButton::IsCommand() const
{
    // The type of the group itself, eButtonCommandGroup, is left out on purpose: only its members
    // are commands.
    const int type = GetInt(Fld::ButtonType);
    return type == eButtonCommand || type == eButtonCommandInGroup;
}

wxString TTButton::GetLanguageName() const
{
    return TTText(GetLink(Fld::ButtonName)).GetTextString();
}

wxString TTButton::GetLanguageConjunctionName() const
{
    return TTText(GetLink(Fld::ButtonConjunction)).GetTextString();
}
